// The string tables: the Castilian set holds the quoted texts byte for byte, and the three
// translated libraries carry the same numbers with the same placeholders.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "data/instalacion.h"
#include "store/codificacion.h"
#include "store/recursos.h"

namespace {

// Gives the string library of one language, loading it from the build tree the first time its
// letter is asked for, so the libraries must be built before these tests run. The map lives as
// long as the program and std::map does not move its elements, so the returned reference stays
// good while other letters are loaded.
const CRecursos& Biblioteca(char letra) {
  static std::map<char, CRecursos> cargadas;
  auto [it, nueva] = cargadas.try_emplace(letra);
  // Only a new entry is loaded. If loading fails, the entry stays in the map and later calls
  // return it without another try, so the failure is reported just in the test that asked first.
  if (nueva) {
    const std::string ruta =
        std::string(TARVIMO_BINARY_DIR) + "/instalacion/local/RKD99W_" + letra + ".DLL";
    long error = 0;
    EXPECT_TRUE(it->second.CargarBiblioteca(ruta, &error)) << ruta << " " << error;
  }
  return it->second;
}

// One expected string. The text is UTF-8 like this source, so the table's own string goes through
// AUtf8 before the two are compared.
struct CasoCadena {
  int numero;
  const char* texto;  // UTF-8
};

// Every numbered string the program's design quotes, exactly as quoted.
const CasoCadena kCitadas[] = {
    {1,
     "F2. Otras ganancias y pérdidas patrimoniales con período de generación igual o inferior a 2 "
     "años. "
     "(Según denominación de la página 8 del modelo D-100 de declaración del IRPF)"},
    {2,
     "F3. Otras ganancias y pérdidas patrimoniales con período de generación superior a 2 años.\n"
     " (según denominación de la página 9 del modelo D-100 de declaración del IRPF)"},
    {100,
     "Error de inicialización OLE. Cerciórese de tener la versión correcta de las bibliotecas "
     "OLE."},
    {101, "Aceptar"},
    {103, "Cancelar"},
    {105, "Continuar"},
    {108, "Corregir"},
    {110, "Confirmar"},
    {111, "Borrar"},
    {119, "Se dispone a borrar el titular %s.\n ¿Desea continuar?"},
    {123, "Se dispone a borrar la operación %d.\n ¿Desea continuar?"},
    {124, "Operación 99999 de 99999"},
    {125, "Operación %d de %d"},
    {126, "Sin titular"},
    {127, "OPERACIONES DEL TITULAR: %s"},
    {128, "Tarvimo 99\n\nTarvimo 99\n\n\nKd32.Document\nKd32 Document"},
    {32774, "Resultados de las operaciones efectuadas\nResultados"},
    {32777, "Actualizar la lista de titulares\nActualizar titulares"},
    {57344, "Tarvimo 99"},
    {57345, "Preparado"},
    {57600, "Crea un nuevo titular \nNuevo titular"},
    {57601, "Borra el titular actual con sus operaciones\nBorrar titular"},
    {57603, "Borra la operación actual\nBorrar operación"},
    {57664, "Muestra información del programa, número de versión y copyright\nAcerca de"},
    {57665, "Sale de la aplicación\nSalir"},
    {57680, "Cambia a la siguiente sección de ventana\nSiguiente sección"},
    {57681, "Vuelve a la sección de ventana anterior\nSección anterior"},
    {59137, "MAY"},
    {59138, "NUM"},
    {59139, "DESP"},
    {59392, "Muestra u oculta la barra de herramientas\nAlternar Barra de herramientas"},
    {59393, "Muestra u oculta la barra de estado\nAlternar Barra de estado"},
    {61212, "Titular:"},
    {61214, "DESCRIPCION"},
    {61216, "OPE"},
    {61217, "FECHA"},
    {61218, "Nº TITULOS"},
    {61219, "IMPORTE"},
    {61220, "Nº TITULOS (*)"},
    {61221, "VALOR"},
    {61234, "Pág:"},
    {61235, "Norvel"},
    {61236, "Datos relativos a las ganancias y pérdidas patrimoniales"},
    {61237, "generadas como consecuencia de las transmisiones de los valores reflejados."},
    {61238, "Apartado F2: Ganancias y pérdidas patrimoniales con período de generación"},
    {61239, "igual o inferior a dos años."},
    {61240, "Apartado F3:  Ganancias y pérdidas patrimoniales con período de generación"},
    {61241, "superior a dos años."},
    {61247,
     "Descripción\tNº Títulos\tFecha Adquisición\tFechaTransmisión\tValor transmisión\tValor "
     "Adquisición"},
    {61447, "Nuevo titular %d"},
    {61450, "Titulares"},
    {61451, "VALORES ACTUALIZADOS"},
};

// Checks the built-in Castilian set directly, without loading a library. A change to a quoted
// string has to be made in kCitadas too, down to its spaces and line breaks.
TEST(Cadenas, ElConjuntoCastellanoDiceLoCitado) {
  for (const auto& c : kCitadas) {
    const char* t = CRecursos::CadenaCastellana(c.numero);
    // Fatal on purpose: a number that is not in the set gives null, which must not reach AUtf8.
    ASSERT_NE(t, nullptr) << c.numero;
    EXPECT_EQ(AUtf8(t), c.texto) << c.numero;
  }
  // The two addresses of the About box, which the design leaves to the installation.
  EXPECT_EQ(std::string(CRecursos::CadenaCastellana(61448)).rfind("mailto:", 0), 0u);
  // rfind from position 0 can match only at the start, so a result of 0 means the string has that
  // prefix; otherwise it is npos.
  EXPECT_EQ(std::string(CRecursos::CadenaCastellana(61449)).rfind("https://", 0), 0u);
}

// The whole collections are compared, so a number missing from a library fails, and so does one
// that only the library has.
TEST(Cadenas, LasCuatroBibliotecasLlevanLosMismosNumeros) {
  const auto numeros = CRecursos::NumerosCastellanos();
  for (const auto& idioma : kIdiomasDatos) {
    EXPECT_EQ(Biblioteca(idioma.letra).NumerosBiblioteca(), numeros) << idioma.carpeta;
  }
}

// The Castilian set is the reference for each number. A translated template has to take the same
// arguments as the original: 125, for example, has two %d, and 119 one %s.
TEST(Cadenas, LasTraduccionesGuardanLosMarcadores) {
  for (const auto& idioma : kIdiomasDatos) {
    for (int n : CRecursos::NumerosCastellanos()) {
      const std::string propia = Biblioteca(idioma.letra).Cadena(n);
      EXPECT_EQ(Marcadores(propia), Marcadores(CRecursos::CadenaCastellana(n)))
          << idioma.carpeta << " " << n;
      // Needed besides the placeholder check, because an empty translation of a string without
      // placeholders would pass that one.
      EXPECT_FALSE(propia.empty()) << idioma.carpeta << " " << n;
      // Line breaks belong to the layout of prompts, tooltips and questions: same count.
      const std::string castellana = CRecursos::CadenaCastellana(n);
      EXPECT_EQ(std::count(propia.begin(), propia.end(), '\n'),
                std::count(castellana.begin(), castellana.end(), '\n'))
          << idioma.carpeta << " " << n;
      // Tabs separate columns: 61247 has five of them for its six headings, and a translation with
      // one fewer would run two headings together.
      EXPECT_EQ(std::count(propia.begin(), propia.end(), '\t'),
                std::count(castellana.begin(), castellana.end(), '\t'))
          << idioma.carpeta << " " << n;
    }
  }
}

// String 124 is 125 filled with the widest counter, 99999 twice: "Operación %d de %d" becomes
// "Operación 99999 de 99999". Whoever rewords one of them in a language must reword the other to
// match.
TEST(Cadenas, ElContadorCabeEnSuPlantillaDeAncho) {
  for (const auto& idioma : kIdiomasDatos) {
    const CRecursos& r = Biblioteca(idioma.letra);
    EXPECT_EQ(RellenarTexto(r.Cadena(125), {99999, 99999}), r.Cadena(124)) << idioma.carpeta;
  }
}

// The captions are compared in capitals, so two that differ only in case count as the same. The
// set starts afresh for each language, since the same word may serve in two of them.
TEST(Cadenas, BotonesDistintosYSinBlancos) {
  for (const auto& idioma : kIdiomasDatos) {
    std::set<std::string> vistos;
    for (int n : {101, 103, 105, 108, 110, 111}) {
      const std::string mayusculas = MayusculasCp1252(Biblioteca(idioma.letra).Cadena(n));
      // find_first_of looks for any one of the three characters, so a single space, @ or & in a
      // caption is enough to fail.
      EXPECT_EQ(mayusculas.find_first_of(" @&"), std::string::npos) << idioma.carpeta << " " << n;
      EXPECT_NE(mayusculas, "VERIFICAR") << idioma.carpeta;
      // insert returns false in second when the caption is already in the set, that is, when an
      // earlier button of this language has it.
      EXPECT_TRUE(vistos.insert(mayusculas).second) << idioma.carpeta << " " << n;
    }
  }
}

// These strings must match the Castilian ones byte for byte, with no conversion on either side;
// among them are the program's name and the two addresses of the About box.
TEST(Cadenas, LoQueNoSeTraduce) {
  for (const auto& idioma : kIdiomasDatos) {
    for (int n : {128, 57344, 61235, 61448, 61449}) {
      EXPECT_EQ(Biblioteca(idioma.letra).Cadena(n), CRecursos::CadenaCastellana(n))
          << idioma.carpeta << " " << n;
    }
  }
}

// Each comparison adds 1 when the two texts differ. Five is only a floor against one library being
// built from the other's texts; string 108, checked by its exact wording below, is one of the
// differences.
TEST(Cadenas, ElValencianoNoEsUnaCopiaDelCatalan) {
  size_t distintas = 0;
  for (int n : CRecursos::NumerosCastellanos())
    distintas += Biblioteca('C').Cadena(n) != Biblioteca('V').Cadena(n);
  EXPECT_GE(distintas, 5u);
  EXPECT_EQ(AUtf8(Biblioteca('V').Cadena(108)), "Corregix");
  EXPECT_EQ(AUtf8(Biblioteca('C').Cadena(108)), "Corregeix");
}

}  // namespace
