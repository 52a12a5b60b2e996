// The installation data as the sources in data/ give it: layouts, the four message catalogues,
// dictionaries and code tables, read through tarvimo_data and checked against each other and
// against the language libraries of the build.

#include "data/instalacion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/entrada.h"
#include "store/codificacion.h"
#include "store/recursos.h"

namespace {

// Loads the data on the first call and shares that one constant object among the tests, so the
// pointers and references taken from it stay valid until the program ends. A load failure is
// reported in whichever test calls first; later tests get the same object without a second report.
const CDatosInstalacion& Datos() {
  static const CDatosInstalacion datos = [] {
    CDatosInstalacion d;
    std::string error;
    EXPECT_TRUE(CargarDatosInstalacion(std::string(TARVIMO_SOURCE_DIR) + "/data", &d, &error))
        << error;
    return d;
  }();
  return datos;
}

// The strings of a language as its built library carries them.
const CRecursos& Biblioteca(char letra) {
  // One library per letter, kept between tests. Inserting into a std::map does not move the
  // entries already there, so references returned earlier stay valid.
  static std::map<char, CRecursos> cargadas;
  // try_emplace builds the CRecursos in place when the letter is new and otherwise finds the
  // existing one; the flag tells whether the library still has to be loaded.
  auto [it, nueva] = cargadas.try_emplace(letra);
  if (nueva) {
    const std::string ruta =
        std::string(TARVIMO_BINARY_DIR) + "/instalacion/local/RKD99W_" + letra + ".DLL";
    // After a failed load the entry stays in the map, so later calls for that letter return it
    // without trying again.
    EXPECT_TRUE(it->second.CargarBiblioteca(ruta)) << ruta;
  }
  return it->second;
}

// Works on its own copy and turns "WIN046 " into "WIN046"; a text of blanks becomes empty.
std::string SinBlancosFinales(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// The rows of a table as maps from field name to value.
std::vector<std::map<std::string, std::string>> Filas(const CTablaDatos& t) {
  std::vector<std::map<std::string, std::string>> filas;
  for (const auto& r : t.registros) {
    std::map<std::string, std::string> fila;
    // Values are matched to fields by position. The tests then read a row with at(), which throws
    // on a name the layout lacks, so a renamed field cannot pass as an empty value.
    for (size_t i = 0; i < t.estructura.campos.size(); ++i)
      fila[t.estructura.campos[i].nombre] = r.valores[i];
    filas.push_back(fila);
  }
  return filas;
}

// Writes a whole layout as one text, so a single comparison covers names, types, widths, decimals,
// labels and the order of them all. The field importe, type N, 15 wide with 2 decimals, gives
// "importe N15,2; ".
std::string Disposicion(const CEstructuraTabla& e) {
  std::string d;
  for (const auto& c : e.campos) {
    d += c.nombre + " " + c.tipo + std::to_string(c.ancho) + "," + std::to_string(c.decimales) +
         "; ";
  }
  for (const auto& t : e.etiquetas)
    d += "[" + t.nombre + ": " + t.expresion + " FOR " + t.condicion + "] ";
  return d;
}

// The 40 keys in the order each catalogue must hold them. Each has seven characters, the
// six-letter ones with their blank. Other tests rely on the order: WIN048 must be the second row,
// and two catalogues are compared row by row.
const std::vector<std::string> kClaves = {
    "WIN046 ", "WIN048 ", "WIN050 ", "WIN051 ", "WIN052 ", "WIN053 ", "WIN054 ", "WIN055 ",
    "WIN056 ", "WIN057 ", "NOCORT ", "NOSOBR ", "NOTABL ", "NOPERM ", "NOCAMP ", "NOESTR ",
    "NORECU ", "NOPERD ", "NOMENU ", "WIN131 ", "NOABRO ", "NOMEMO ", "NOESPA ", "ERRO003",
    "KD00001", "KD00002", "KD00003", "KD00004", "KD00005", "KD00006", "KD00007", "KD00008",
    "KD00009", "KD00010", "KD00011", "KD00012", "KD00013", "KD00014", "NOALCA ", "NOIDIO "};
// Keys whose message offers two buttons, the first of them to retry. The button test requires a
// single button for every key outside this set, so a new message with a retry must be added here.
const std::set<std::string> kReintento = {"WIN046 ", "WIN050 ", "WIN051 ", "WIN055 "};
// Keys whose caller passes an extra text that the catalogue places with "%s".
const std::set<std::string> kConTexto = {"WIN048 ", "WIN056 ", "WIN057 ", "NOTABL ",
                                         "NOPERM ", "NOMENU ", "NOABRO ", "KD00009",
                                         "KD00010", "KD00012", "NOALCA ", "NOIDIO "};
// Keys whose caller fills several values in order (CDlgMensaje::MostrarCon): their placeholders.
const std::map<std::string, std::string> kConValores = {
    {"NOCORT ", "sdd"}, {"NOSOBR ", "sdd"}, {"NOCAMP ", "sss"}, {"NOESTR ", "ssss"},
    {"NORECU ", "sd"},  {"NOPERD ", "sd"},  {"KD00013", "ss"},  {"KD00014", "ss"}};

TEST(Instalacion, TablasVaciasConSusDisposiciones) {
  const CTablaDatos* carteras = Datos().Tabla("CARTERAS");
  const CTablaDatos* operaciones = Datos().Tabla("OPERACIONES");
  // Both pointers are checked before use, as a missing table would otherwise end the whole run
  // instead of failing this test.
  ASSERT_TRUE(carteras && operaciones);
  EXPECT_TRUE(carteras->registros.empty());
  EXPECT_TRUE(operaciones->registros.empty());
  EXPECT_EQ(Disposicion(carteras->estructura),
            "idtitular C19,0; cartera C40,0; bloqueo C1,0; "
            "[ID: idtitular FOR .NOT.DELETED()] [TITULAR: cartera FOR .NOT.DELETED()] ");
  // The index key is text, so its parts must sort as text: DTOS gives the date as year, month,
  // day, and STR(n_orden,4) pads the number on the left, which puts 2 before 10. The 4 is the
  // width of the field n_orden.
  EXPECT_EQ(
      Disposicion(operaciones->estructura),
      "idtitular C19,0; descrip C30,0; operac C3,0; fecha D8,0; n_orden N4,0; ntitul_1 N15,4; "
      "importe N15,2; ntitul_2 N15,4; valor N15,2; "
      "[PRIMERO: idtitular+descrip+DTOS(fecha)+STR(n_orden,4)+operac FOR .NOT.DELETED()] ");
}

TEST(Instalacion, LosImportesYTitulosCaben) {
  const CEstructuraTabla& e = Datos().Tabla("OPERACIONES")->estructura;
  std::string motivo;
  // The entry rules refuse more decimals than these fields hold.
  EXPECT_EQ(e.campos[static_cast<size_t>(e.Campo("ntitul_1"))].decimales, DECIMALES_TITULOS);
  // Campo gives -1 for an unknown name, so the names used as subscripts here must be in the layout
  // that the previous test pins down.
  EXPECT_EQ(e.campos[static_cast<size_t>(e.Campo("importe"))].decimales, DECIMALES_IMPORTE);
  // Hundreds of millions of pesetas with a sign; millions of shares with four decimals.
  EXPECT_TRUE(
      ValorCabe(e.campos[static_cast<size_t>(e.Campo("importe"))], "-987654321.55", &motivo))
      << motivo;
  EXPECT_TRUE(ValorCabe(e.campos[static_cast<size_t>(e.Campo("valor"))], "99999999999.99", &motivo))
      << motivo;
  // This value takes exactly the fifteen characters of the field: a sign, nine digits, the point
  // and four decimals. One more digit would not fit.
  EXPECT_TRUE(
      ValorCabe(e.campos[static_cast<size_t>(e.Campo("ntitul_1"))], "-123456789.1234", &motivo))
      << motivo;
  EXPECT_TRUE(ValorCabe(e.campos[static_cast<size_t>(e.Campo("n_orden"))], "9999", &motivo))
      << motivo;
}

TEST(Instalacion, CadaIdiomaTieneSusTablasYFicheros) {
  std::vector<std::string> tablas;
  for (const auto& t : Datos().tablas) tablas.push_back(t.nombre);
  // The two common tables come first, then the message catalogue and the dictionary of each
  // language, in the order E, C, G, V. The comparison is of the whole list, so an extra table
  // fails as well as a missing one.
  EXPECT_EQ(tablas,
            (std::vector<std::string>{"CARTERAS", "OPERACIONES", "ERRORESE", "CAMPOS_E", "ERRORESC",
                                      "CAMPOS_C", "ERRORESG", "CAMPOS_G", "ERRORESV", "CAMPOS_V"}));
  std::vector<std::string> ficheros;
  for (const auto& f : Datos().ficheros) ficheros.push_back(f.nombre);
  EXPECT_EQ(ficheros, (std::vector<std::string>{"OPERAC_E.TAB", "OPERAC_C.TAB", "OPERAC_G.TAB",
                                                "OPERAC_V.TAB"}));
}

TEST(Catalogos, MismasClavesEnLosCuatroYTodasLasQueSeUsan) {
  for (const auto& idioma : kIdiomasDatos) {
    const std::string nombre = std::string("ERRORES") + idioma.letra;
    const CTablaDatos* t = Datos().Tabla(nombre);
    ASSERT_NE(t, nullptr) << nombre;
    EXPECT_EQ(t->estructura.etiquetas.size(), 1u);
    EXPECT_EQ(t->estructura.etiquetas[0].nombre, "CLAVE");
    EXPECT_EQ(t->estructura.etiquetas[0].expresion, "CLAVE");
    std::vector<std::string> claves;
    for (const auto& f : Filas(*t)) claves.push_back(f.at("CLAVE"));
    // Comparing whole vectors catches a missing, added, repeated or moved key in one step.
    EXPECT_EQ(claves, kClaves) << nombre << ": every key, once, in the same order";
  }
}

TEST(Catalogos, TitulosTextosYMarcadores) {
  for (const auto& idioma : kIdiomasDatos) {
    const std::string nombre = std::string("ERRORES") + idioma.letra;
    for (const auto& f : Filas(*Datos().Tabla(nombre))) {
      const std::string& clave = f.at("CLAVE");
      const std::string donde = nombre + " " + clave;
      ASSERT_EQ(clave.size(), 7u) << donde;
      // coderror repeats the key without its padding, so a row copied from another one and changed
      // in just one of the two fields is caught.
      EXPECT_EQ(f.at("coderror"), SinBlancosFinales(clave)) << donde;
      const std::string& titulo = f.at("TituError");
      EXPECT_FALSE(titulo.empty()) << donde;
      EXPECT_EQ(titulo.find(' '), std::string::npos) << donde << ": the title is one word";
      const std::string texto = SinBlancosFinales(f.at("TextError"));
      // Trailing blanks were removed above, so padding cannot make a short text reach the length.
      EXPECT_GT(texto.size(), 40u) << donde << ": says what happened and what to do";
      EXPECT_EQ(texto.find('\n'), std::string::npos) << donde;
      // The text is data, never a format: "%s" once where an extra text goes, no other "%".
      const bool con_texto = kConTexto.count(clave) != 0;
      const auto valores = kConValores.find(clave);
      // Picks the expected placeholders: the list for several values first, then a lone "s" for
      // keys with an extra text, and otherwise none. For "NOCORT " that is "sdd", a text followed
      // by two numbers.
      const std::string marcadores = valores != kConValores.end() ? valores->second
                                     : con_texto                  ? "s"
                                                                  : "";
      EXPECT_EQ(Marcadores(texto), marcadores) << donde;
      size_t porcientos = 0;
      for (char c : texto) porcientos += c == '%';
      // Counting the signs catches a "%" that is no placeholder. A text with "%s" and also "50%"
      // has two signs against one expected marker and fails.
      EXPECT_EQ(porcientos, marcadores.size()) << donde;
    }
  }
}

TEST(Catalogos, ElTextoDeWin048LlevaLaRutaPegada) {
  for (const auto& idioma : kIdiomasDatos) {
    const auto filas = Filas(*Datos().Tabla(std::string("ERRORES") + idioma.letra));
    // Takes the second row by position, which holds while kClaves keeps WIN048 second; the
    // assertion on the key stops the test if that changes.
    const std::string texto = SinBlancosFinales(filas[1].at("TextError"));
    ASSERT_EQ(filas[1].at("CLAVE"), "WIN048 ");
    // The extra text is " " + path: "%s" follows a letter directly, so one blank separates them.
    const size_t s = texto.find("%s");
    ASSERT_NE(s, std::string::npos);
    // The check below reads the character before "%s", so the marker must not open the text.
    ASSERT_GT(s, 0u);
    EXPECT_NE(texto[s - 1], ' ') << idioma.carpeta;
  }
}

// The upper-cased captions of the six buttons (strings 101, 103, 105, 108, 110, 111), in the
// order of the button table, as BotonPorNombre compares them.
std::vector<std::string> Botones(char letra) {
  std::vector<std::string> b;
  // Only the first two captions are used below: 101 to accept or retry, 103 to cancel. The
  // upper-casing follows code page 1252, so accented letters in the captions are converted too.
  for (int n : {101, 103, 105, 108, 110, 111})
    b.push_back(MayusculasCp1252(Biblioteca(letra).Cadena(n)));
  return b;
}

TEST(Catalogos, LosBotonesSonLosDelIdioma) {
  for (const auto& idioma : kIdiomasDatos) {
    const std::vector<std::string> botones = Botones(idioma.letra);
    const std::string nombre = std::string("ERRORES") + idioma.letra;
    for (const auto& f : Filas(*Datos().Tabla(nombre))) {
      const std::string& clave = f.at("CLAVE");
      const std::string donde = nombre + " " + clave;
      const std::string nombres = f.at("TextBotone");
      ASSERT_EQ(nombres.find(' '), std::string::npos) << donde;
      if (kReintento.count(clave)) {
        EXPECT_EQ(f.at("numbotones"), "2") << donde;
        // The two names are joined by "@" in button order, so swapping them would give the retry
        // position to Cancelar.
        EXPECT_EQ(nombres, botones[0] + "@" + botones[1])
            << donde << ": Aceptar (1, retry) and Cancelar";
        // The text names the two buttons as the dialog shows them.
        const std::string texto = f.at("TextError");
        if (clave != "WIN055 ") {  // WIN055's question comes with its extra text
          // The text is searched for the captions as the library holds them, not upper-cased.
          // Changing string 101 or 103 of a language therefore means changing these messages as
          // well.
          EXPECT_NE(texto.find(Biblioteca(idioma.letra).Cadena(101)), std::string::npos) << donde;
          EXPECT_NE(texto.find(Biblioteca(idioma.letra).Cadena(103)), std::string::npos) << donde;
        }
      } else {
        EXPECT_EQ(f.at("numbotones"), "1") << donde;
        // At least two characters are needed, since the next check drops the last one and a name
        // must remain.
        ASSERT_GE(nombres.size(), 2u) << donde;
        // The last character is cut off without being checked; what stands before it must be the
        // whole caption of the first button.
        EXPECT_EQ(nombres.substr(0, nombres.size() - 1), botones[0]) << donde << ": Aceptar alone";
      }
    }
  }
}

TEST(Catalogos, KD00005NombraElTextoSinTitularDelIdioma) {
  for (const auto& idioma : kIdiomasDatos) {
    const auto filas = Filas(*Datos().Tabla(std::string("ERRORES") + idioma.letra));
    // Searches by key instead of position, so this test does not depend on where KD00005 stands in
    // the catalogue.
    const auto kd00005 = std::find_if(filas.begin(), filas.end(),
                                      [](const auto& f) { return f.at("CLAVE") == "KD00005"; });
    ASSERT_NE(kd00005, filas.end());
    // The message must quote string 126 of its own language letter for letter, so the two have to
    // be changed together.
    EXPECT_NE(kd00005->at("TextError").find(Biblioteca(idioma.letra).Cadena(126)),
              std::string::npos)
        << idioma.carpeta;
  }
}

TEST(Catalogos, ElValencianoNoEsUnaCopiaDelCatalan) {
  const auto catalan = Filas(*Datos().Tabla("ERRORESC"));
  const auto valenciano = Filas(*Datos().Tabla("ERRORESV"));
  ASSERT_EQ(catalan.size(), valenciano.size());
  size_t distintos = 0;
  // Rows are paired by position, which is sound because both catalogues keep the same key order.
  // Each differing text adds one.
  for (size_t i = 0; i < catalan.size(); ++i)
    distintos += catalan[i].at("TextError") != valenciano[i].at("TextError");
  // Doubling the count avoids a division that would round down: of 40 messages, at least 20 must
  // differ.
  EXPECT_GE(distintos * 2, catalan.size()) << "Valencian texts follow their own standard";
}

TEST(Diccionarios, LasSieteColumnasDeLaVistaDeOperaciones) {
  // What a column of the operations view must say in the dictionary. The values are texts because
  // the rows hold texts.
  struct Columna {
    const char* tipo;
    const char* tamano;
    const char* solo_salida;
    const char* clave_tab;
  };
  // The second column is the one with a code table and a tab key, and the last two are output
  // only.
  const Columna esperadas[] = {
      {"T", "30", "0", ""}, {"L", "3", "0", "3"}, {"F", "8", "0", ""},  {"9", "15", "0", ""},
      {"9", "15", "0", ""}, {"N", "15", "1", ""}, {"N", "15", "1", ""},
  };
  // The entry rules take a minus sign only where the grid's column type lets one be typed.
  static_assert(TIPO_COLUMNA_TITULOS == '9' && TIPO_COLUMNA_IMPORTE == '9');
  // The caption numbers are listed because they do not run on: 61215 is skipped after 61214.
  const int titulos[] = {61214, 61216, 61217, 61218, 61219, 61220, 61221};
  for (const auto& idioma : kIdiomasDatos) {
    const std::string nombre = std::string("CAMPOS_") + idioma.letra;
    const CTablaDatos* t = Datos().Tabla(nombre);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->estructura.etiquetas.size(), 1u);
    EXPECT_EQ(t->estructura.etiquetas[0].nombre, "CLAVEGRID");
    EXPECT_EQ(t->estructura.etiquetas[0].expresion, "CLAVEGRID+tiporeg+orden");
    const auto filas = Filas(*t);
    ASSERT_EQ(filas.size(), 7u) << nombre;
    std::string clave_anterior;
    for (size_t i = 0; i < filas.size(); ++i) {
      const auto& f = filas[i];
      const std::string donde = nombre + " column " + std::to_string(i);
      // The seek of "11" lands on column 0 and the index order is the column order.
      const std::string clave = f.at("CLAVEGRID") + f.at("tiporeg") + f.at("orden");
      EXPECT_EQ(clave.substr(0, 2), "11") << donde;
      // Starting from an empty key, each row must sort strictly after the one before. Equal keys
      // fail too, as their order in the index would not be settled by the key.
      EXPECT_LT(clave_anterior, clave) << donde;
      clave_anterior = clave;
      EXPECT_EQ(f.at("TIPODATO"), esperadas[i].tipo) << donde;
      EXPECT_EQ(f.at("TAMANO"), esperadas[i].tamano) << donde;
      EXPECT_EQ(f.at("SOLOSALIDA"), esperadas[i].solo_salida) << donde;
      EXPECT_EQ(f.at("CLAVETAB"), esperadas[i].clave_tab) << donde;
      EXPECT_EQ(f.at("DESCCORTA"), Biblioteca(idioma.letra).Cadena(titulos[i])) << donde;
      EXPECT_FALSE(f.at("DESCLARGA").empty()) << donde;
      // The help numbers follow the column position, from 201 for column 0 to 207 for column 6.
      EXPECT_EQ(f.at("INDICEAYUD"), std::to_string(201 + i)) << donde;
      const std::string tabla = f.at("FICHEROTAB");
      if (i == 1) {
        // The dictionary names the code table without its extension, while the data files are
        // listed with ".TAB"; the next line joins the two.
        EXPECT_EQ(tabla, std::string("OPERAC_") + idioma.letra) << donde;
        EXPECT_NE(Datos().Fichero(tabla + ".TAB"), nullptr) << donde;
      } else {
        EXPECT_EQ(tabla, "") << donde;
      }
    }
  }
}

TEST(TablasDeCodigos, LosCincoCodigosEnCadaIdioma) {
  for (const auto& idioma : kIdiomasDatos) {
    const std::string nombre = std::string("OPERAC_") + idioma.letra + ".TAB";
    const CFicheroDatos* f = Datos().Fichero(nombre);
    ASSERT_NE(f, nullptr) << nombre;
    std::vector<std::string> codigos;
    size_t inicio = 0;
    // Takes one line per LF found. Text after the last LF is not visited here and is caught by the
    // check on inicio after the loop.
    for (size_t fin; (fin = f->contenido.find('\n', inicio)) != std::string::npos;
         inicio = fin + 1) {
      const std::string linea = f->contenido.substr(inicio, fin - inicio);
      // Stops before linea[3] is read on a line too short to hold a three-character code and a
      // description.
      ASSERT_GT(linea.size(), 4u) << nombre;
      codigos.push_back(linea.substr(0, 3));
      EXPECT_NE(linea[3], ' ') << nombre << ": the description starts right after the code";
    }
    // After the last LF, inicio equals the size when nothing follows; an unfinished last line
    // leaves it smaller.
    EXPECT_EQ(inicio, f->contenido.size()) << nombre << ": every line ends with LF";
    EXPECT_EQ(codigos, (std::vector<std::string>{"ADQ", "TRS", "VD ", "ACL", "DA "})) << nombre;
  }
  const std::string& castellano = Datos().Fichero("OPERAC_E.TAB")->contenido;
  // The leading line break ties the match to the start of a line. It works because VD is the third
  // code, not the first.
  EXPECT_NE(castellano.find("\nVD Venta de derechos\n"), std::string::npos);
  // The contents are held in the code page, with one byte for ó, so the UTF-8 literal has to be
  // converted before the search.
  EXPECT_NE(castellano.find(DeUtf8("ADQAdquisición\n")), std::string::npos);
}

}  // namespace
