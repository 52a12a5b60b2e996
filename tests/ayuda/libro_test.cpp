// Help books: what the writer puts in comes back by context number; a damaged file is refused
// whole, never half-read; the search finds words as a reader types them; the four books the
// build made carry every topic the program opens, translated; the compiler stops at faults of
// a source.
#include "ayuda/libro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "directorio_temporal.h"
#include "ejecutar.h"
#include "store/recursos.h"

namespace {

using namespace formato_libro;

std::string Pagina(const std::string& titulo, const std::string& cuerpo) {
  return "<html><head><title>" + titulo + "</title><style>p{oculto: 1}</style></head><body>" +
         cuerpo + "</body></html>";
}

std::string LibroDePrueba() {
  return EscribirLibro(
      1, {{{1}, Pagina("Contenido", "<p>Ir a <a href=\"tema:10\">F2</a></p>")},
          {{10}, Pagina("Resultados &amp; grupos", "<p>Situación del <b>grupo</b> F2</p>")},
          {{32779, 32780, 32781}, Pagina("Idioma", "<p>Catal&#224; y más</p>")}});
}

void Poner32(std::string* b, size_t pos, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*b)[pos + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}
void RehacerCrc(std::string* b) { Poner32(b, kPosCrc, formato_rkd::CrcDeImagen(*b)); }

TEST(LibroAyuda, DevuelvePaginasYTitulosPorNumero) {
  CLibroAyuda libro;
  long error = -1;
  ASSERT_TRUE(libro.CargarContenido(LibroDePrueba(), &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(libro.Contenido(), 1u);
  EXPECT_EQ(libro.Numeros(), (std::vector<uint32_t>{1, 10, 32779, 32780, 32781}));
  EXPECT_EQ(libro.Titulo(10), "Resultados & grupos");
  EXPECT_NE(libro.Pagina(10).find("Situación del <b>grupo</b>"), std::string::npos);
  // The three language commands open one page.
  EXPECT_EQ(libro.Pagina(32779), libro.Pagina(32781));
  EXPECT_FALSE(libro.Tiene(11));
  EXPECT_EQ(libro.Pagina(11), "");
  EXPECT_EQ(libro.Titulo(11), "");
}

TEST(LibroAyuda, RechazaUnFicheroDanadoEntero) {
  struct Caso {
    const char* nombre;
    std::function<void(std::string*)> danar;
    bool rehacerCrc;
  };
  const size_t entrada1 = kTamCabecera + kTamEntrada;  // the entry of topic 10
  const std::vector<Caso> casos = {
      {"vacio", [](std::string* b) { b->clear(); }, false},
      {"solo cabecera", [](std::string* b) { b->resize(kTamCabecera); }, false},
      {"magia", [](std::string* b) { (*b)[3] = 'X'; }, true},
      {"fin de linea traducido", [](std::string* b) { b->erase(4, 1); }, false},
      {"version", [](std::string* b) { (*b)[kPosVersion] = 2; }, true},
      {"reservado", [](std::string* b) { (*b)[kPosReservado2] = 1; }, true},
      {"tamano declarado", [](std::string* b) { Poner32(b, kPosTamano, 10); }, true},
      {"cortado", [](std::string* b) { b->resize(b->size() - 1); }, false},
      {"crc", [](std::string* b) { b->back() ^= 1; }, false},
      {"sin entradas", [](std::string* b) { Poner32(b, kPosEntradas, 0); }, true},
      {"tabla fuera", [](std::string* b) { Poner32(b, kPosEntradas, 0x10000000); }, true},
      {"desordenadas", [&](std::string* b) { Poner32(b, entrada1 + kEntNumero, 0); }, true},
      {"repetida", [&](std::string* b) { Poner32(b, entrada1 + kEntNumero, 1); }, true},
      {"pagina en la tabla", [&](std::string* b) { Poner32(b, entrada1 + kEntPosicion, 8); }, true},
      {"pagina fuera", [&](std::string* b) { Poner32(b, entrada1 + kEntLongitud, 0xFFFFFFF0u); },
       true},
      {"sin contenido", [](std::string* b) { Poner32(b, kPosContenido, 2); }, true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    std::string bytes = LibroDePrueba();
    caso.danar(&bytes);
    if (caso.rehacerCrc) RehacerCrc(&bytes);
    CLibroAyuda libro;
    ASSERT_TRUE(libro.CargarContenido(LibroDePrueba()));
    long error = 0;
    EXPECT_FALSE(libro.CargarContenido(bytes, &error));
    EXPECT_EQ(error, EINVAL);
    // The book held before is gone too: a window never shows pages of a book it refused.
    EXPECT_FALSE(libro.Cargado());
    EXPECT_EQ(libro.Pagina(1), "");
  }
}

TEST(LibroAyuda, FicheroQueNoExisteDaElErrorDelSistema) {
  CDirectorioTemporal dir;
  CLibroAyuda libro;
  long error = 0;
  EXPECT_FALSE(libro.Cargar(dir.Ruta() + "ZE99V_E.HLP", &error));
  EXPECT_EQ(error, ENOENT);
  // The name is found in any case, as every file name the program builds.
  ASSERT_TRUE(EscribirFichero(dir.Ruta() + "ze99v_e.hlp", LibroDePrueba()));
  EXPECT_TRUE(libro.Cargar(dir.Ruta() + "ZE99V_E.HLP", &error));
  EXPECT_EQ(error, 0);
}

TEST(LibroAyuda, BuscaPalabrasSinMayusculasNiAcentos) {
  CLibroAyuda libro;
  ASSERT_TRUE(libro.CargarContenido(LibroDePrueba()));
  struct Caso {
    const char* consulta;
    std::vector<uint32_t> esperado;
  };
  const std::vector<Caso> casos = {
      {"SITUACION", {10}},
      {"situación grupo", {10}},  // every word, across a tag
      {"f2", {1, 10}},            // a link's text is text
      {"grupo contenido", {}},    // words of two different pages
      {"catala", {32779}},        // a numeric entity, the shared page once
      {"MÁS", {32779}},
      {"href", {}},    // markup is not text
      {"oculto", {}},  // nor is the head's style sheet
      {"", {}},
      {"   ", {}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.consulta);
    EXPECT_EQ(libro.Buscar(caso.consulta), caso.esperado);
  }
}

// The help numbers of the grid columns, as the dictionary source of a language gives them.
std::set<uint32_t> NumerosDeColumnas(const std::string& fuente) {
  std::ifstream entrada(fuente);
  std::set<uint32_t> numeros;
  std::string linea;
  const std::regex patron(R"(^\s*INDICEAYUD\s+(\d+))");
  std::smatch m;
  while (std::getline(entrada, linea))
    if (std::regex_search(linea, m, patron)) numeros.insert(std::stoul(m[1]));
  return numeros;
}

TEST(LibrosInstalados, CadaIdiomaTieneTodosLosTemasQueElProgramaAbre) {
  const std::string local = std::string(TARVIMO_BINARY_DIR) + "/instalacion/local/";
  const std::string datos = std::string(TARVIMO_SOURCE_DIR) + "/data/";
  // The results dialog, and every command of the main menu by its id.
  const std::vector<uint32_t> fijos = {10,    57600, 57601, 32774, 57603, 57665,
                                       59392, 59393, 32783, 32784, 32779, 32780,
                                       32781, 32782, 32796, 32777, 32778, 57664};
  struct Idioma {
    const char* letra;
    const char* carpeta;
  };
  CLibroAyuda castellano;
  ASSERT_TRUE(castellano.Cargar(local + "ZE99V_E.HLP"));
  for (const Idioma& idioma : {Idioma{"E", "castellano"}, Idioma{"C", "catalan"},
                               Idioma{"G", "gallego"}, Idioma{"V", "valenciano"}}) {
    SCOPED_TRACE(idioma.letra);
    CLibroAyuda libro;
    long error = 0;
    ASSERT_TRUE(libro.Cargar(local + "ZE99V_" + idioma.letra + ".HLP", &error)) << error;
    EXPECT_TRUE(libro.Tiene(libro.Contenido()));
    for (uint32_t n : fijos) EXPECT_TRUE(libro.Tiene(n)) << n;
    const std::set<uint32_t> columnas =
        NumerosDeColumnas(datos + idioma.carpeta + "/CAMPOS_" + idioma.letra + ".txt");
    EXPECT_EQ(columnas.size(), 7u);
    for (uint32_t n : columnas) EXPECT_TRUE(libro.Tiene(n)) << n;
    // The same topics in every language, each with a title.
    EXPECT_EQ(libro.Numeros(), castellano.Numeros());
    for (uint32_t n : libro.Numeros()) EXPECT_FALSE(libro.Titulo(n).empty()) << n;
    // A translation is not the Castilian book under another name.
    if (std::string(idioma.letra) != "E") {
      for (uint32_t n : {1u, 10u, 201u, 57600u})
        EXPECT_NE(libro.Pagina(n), castellano.Pagina(n)) << n;
    }
  }
}

// A newcomer finds the topics on importing, on the totals and the export, and on the holdings
// by the word they would type, in each language; each is reached from the contents page.
TEST(LibroAyuda, LaBusquedaEncuentraImportarExportarTotalesYCartera) {
  const std::string local = std::string(TARVIMO_BINARY_DIR) + "/instalacion/local/";
  struct Caso {
    const char* letra;
    std::vector<std::pair<const char*, uint32_t>> busquedas;
  };
  const std::vector<Caso> casos = {
      {"E", {{"importar", 11}, {"exportar", 12}, {"total", 12}, {"cartera", 13}}},
      {"C", {{"importar", 11}, {"exportar", 12}, {"total", 12}, {"cartera", 13}}},
      {"G", {{"importar", 11}, {"exportar", 12}, {"total", 12}, {"carteira", 13}}},
      {"V", {{"importar", 11}, {"exportar", 12}, {"total", 12}, {"cartera", 13}}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.letra);
    CLibroAyuda libro;
    ASSERT_TRUE(libro.Cargar(local + "ZE99V_" + caso.letra + ".HLP"));
    const std::string contenido = libro.Pagina(libro.Contenido());
    for (const auto& [palabra, tema] : caso.busquedas) {
      SCOPED_TRACE(palabra);
      const std::vector<uint32_t> halladas = libro.Buscar(palabra);
      EXPECT_NE(std::find(halladas.begin(), halladas.end(), tema), halladas.end());
      EXPECT_NE(contenido.find("tema:" + std::to_string(tema) + "\""), std::string::npos);
    }
  }
}

struct CasoFuente {
  const char* nombre;
  const char* fuente;
  const char* mensaje;  // part of what the compiler must say, after "FILE:LINE: "
};

TEST(CompiladorAyuda, ParaEnLosFallosDeLaFuenteConFicheroYLinea) {
  const std::vector<CasoFuente> casos = {
      {"enlace roto", "contenido 1\ntema 1 \"A\"\n<a href=\"tema:2\">b</a>\n",
       ":2: a link leads to tema:2"},
      {"enlace fuera", "contenido 1\ntema 1 \"A\"\n<a href=\"https://x.example/\">b</a>\n",
       ":2: a link leads to \"https://x.example/\""},
      {"numero repetido", "contenido 1\ntema 1 \"A\"\nx\ntema 2 1 \"B\"\ny\n",
       ":4: context number 1 given twice"},
      {"sin contenido", "tema 1 \"A\"\nx\n", "no \"contenido\" line"},
      {"contenido ausente", "contenido 5\ntema 1 \"A\"\nx\n", "the contents page 5 is not a topic"},
      {"tema vacio", "contenido 1\ntema 1 \"A\"\n\n", ":2: the topic has no text"},
      {"sin titulo", "contenido 1\ntema 1\nx\n", ":2: the topic has no title"},
      {"no utf8", "contenido 1\ntema 1 \"A\"\n\xe9t\xe9\n", ":3: the line is not UTF-8"},
      {"control", "contenido 1\ntema 1 \"A\"\na\x01z\n", ":3: a control character"},
  };
  CDirectorioTemporal dir;
  const std::string compilador = std::string(TARVIMO_BINARY_DIR) + "/bin/tarvimo-ayuda";
  for (const CasoFuente& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const std::string fuente = dir.Ruta() + "temas.txt";
    const std::string salida = dir.Ruta() + "ZE99V_E.HLP";
    ASSERT_TRUE(EscribirFichero(fuente, caso.fuente));
    const CEjecucion r = Ejecutar({compilador, fuente, salida});
    EXPECT_EQ(r.estado, 1);
    EXPECT_NE(r.errores.find(fuente), std::string::npos) << r.errores;
    EXPECT_NE(r.errores.find(caso.mensaje), std::string::npos) << r.errores;
    EXPECT_FALSE(ExisteRuta(salida));
  }
  // A sound source gives a book that loads, links intact and the title wrapped in the page.
  const std::string fuente = dir.Ruta() + "temas.txt";
  ASSERT_TRUE(EscribirFichero(fuente,
                              "# comentario\ncontenido 7\ntema 7 \"Índice & más\"\n"
                              "<a href=\"tema:8\">otro</a>\ntema 8 9 \"Otro\"\n<p>Texto</p>\n"));
  const CEjecucion r = Ejecutar({compilador, fuente, dir.Ruta() + "L.HLP"});
  ASSERT_EQ(r.estado, 0) << r.errores;
  CLibroAyuda libro;
  ASSERT_TRUE(libro.Cargar(dir.Ruta() + "L.HLP"));
  EXPECT_EQ(libro.Contenido(), 7u);
  EXPECT_EQ(libro.Numeros(), (std::vector<uint32_t>{7, 8, 9}));
  EXPECT_EQ(libro.Titulo(7), "Índice & más");
  EXPECT_NE(libro.Pagina(7).find("<h1>Índice &amp; más</h1>"), std::string::npos);
  EXPECT_EQ(libro.Pagina(8), libro.Pagina(9));
}

}  // namespace
