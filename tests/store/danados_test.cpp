// Damaged tables and indexes through the table layer: a table of hand-made damages, each done
// to a good table (400 records, a text, a number and a date field, one tag) and then opened
// with CTabla::Abrir and read from end to end. A table the engine refuses gives the message
// that says why in the user's words (WIN056, NOTABL, NOCORT, NOSOBR); any other gives what it can
// read and a tag that agrees with a scan (its index rebuilt where needed). Never a crash, and the
// table file keeps every byte it had.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "directorio_temporal.h"
#include "entorno_prueba.h"
#include "instalacion_prueba.h"
#include "revision_tabla.h"
#include "store/base_datos.h"
#include "store/mensaje.h"
#include "store/tabla.h"
#include "xbase/dbf.h"
#include "xbase/engine.h"
#include "xbase/index_header.h"
#include "xbase/page_store.h"

namespace {

using xbase::Engine;
namespace dbf = xbase::dbf;
namespace tvx = xbase::tvx;

constexpr int kRegistros = 400;  // enough for a tag of several pages
constexpr int kLongitudRegistro = 1 + 10 + 10 + 8;
constexpr int kCabecera = 32 + 3 * 32 + 1;

void Poner16(std::string& b, size_t pos, uint32_t v) {
  b[pos] = static_cast<char>(v & 0xFF);
  b[pos + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Poner32(std::string& b, size_t pos, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[pos + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Where field f (0-based) of record r (1-based) starts in the file.
size_t PosicionCampo(int r, int desplazamiento) {
  return static_cast<size_t>(kCabecera + (r - 1) * kLongitudRegistro + desplazamiento);
}

// Creates the good table at dir + nombre + ".DBF": NOMBRE C(10) with tag NOMBRE, IMPORTE
// N(10,2), FECHA D.
void CrearTabla(const std::string& dir, const std::string& nombre, int registros) {
  Engine& motor = Engine::Instance();
  const std::string ruta = dir + nombre + ".DBF";
  ASSERT_TRUE(motor.CreateTable(
      ruta, {{"NOMBRE", 'C', 10, 0}, {"IMPORTE", 'N', 10, 2}, {"FECHA", 'D', 8, 0}}));
  ASSERT_NE(motor.Open(ruta, nombre, xbase::kModeExclusive), 0);
  ASSERT_TRUE(motor.CreateTag("", "NOMBRE", "NOMBRE", 1, false, ".NOT.DELETED()"));
  for (int r = 1; r <= registros; ++r) {
    ASSERT_EQ(motor.AppendBlank(), xbase::kAppendOk);
    char texto[16];
    std::snprintf(texto, sizeof texto, "N%05d", (r * 7919) % 1000);  // not in record order
    ASSERT_TRUE(motor.Write("NOMBRE", xbase::kKindText, texto));
    const double importe = r * 1.25;
    ASSERT_TRUE(motor.Write("IMPORTE", xbase::kKindDouble, &importe));
    ASSERT_TRUE(motor.Write("FECHA", xbase::kKindText, "19990315"));
    if (r % 10 == 0) {
      ASSERT_TRUE(motor.Delete());
    }
  }
  motor.Close();
}

enum class Resultado {
  kRechazada,   // WIN056 with the reason
  kAbre,        // opens; its tag agrees with a scan
  kSinEtiqueta  // opens in record order; WIN052 says the tag is missing
};

struct CDanado {
  std::string nombre;
  std::function<void(std::string& tabla, std::string& indice, const std::string& dir)> danar;
  Resultado resultado;
  std::string clave;   // kRechazada: the message that says what is wrong
  int registros = -1;  // kAbre: the records the table shows (-1: all it had)
};

std::vector<CDanado> Casos() {
  const auto cabecera = [](uint32_t longitud) {
    return [longitud](std::string& t, std::string&, const std::string&) {
      Poner16(t, dbf::kHeaderLength, longitud);
    };
  };
  return {
      {"header cut short", [](std::string& t, std::string&, const std::string&) { t.resize(20); },
       Resultado::kRechazada, "NOTABL "},
      {"header cut in the field descriptors",
       [](std::string& t, std::string&, const std::string&) { t.resize(80); },
       Resultado::kRechazada, "WIN056 "},
      {"header length past the end", cabecera(60000), Resultado::kRechazada, "WIN056 "},
      {"header length shorter than one field", cabecera(33), Resultado::kRechazada, "WIN056 "},
      {"record count larger than the file",
       [](std::string& t, std::string&, const std::string&) {
         Poner32(t, dbf::kRecordCount, 100000);
       },
       Resultado::kRechazada, "NOCORT "},
      {"record count smaller than the file",
       [](std::string& t, std::string&, const std::string&) { Poner32(t, dbf::kRecordCount, 37); },
       Resultado::kRechazada, "NOSOBR "},
      {"one record past the count, as a crashed append leaves it",
       [](std::string& t, std::string&, const std::string&) {
         Poner32(t, dbf::kRecordCount, kRegistros - 1);
       },
       Resultado::kAbre, "", kRegistros - 1},
      // Read from where the header says, every record would be the end of one and the start
      // of the next.
      {"header length that runs on into the records", cabecera(kCabecera + kLongitudRegistro),
       Resultado::kRechazada, "WIN056 "},
      {"record length shorter than the fields",
       [](std::string& t, std::string&, const std::string&) { Poner16(t, dbf::kRecordLength, 20); },
       Resultado::kRechazada, "WIN056 "},
      {"record length longer than the fields",
       [](std::string& t, std::string&, const std::string&) {
         Poner16(t, dbf::kRecordLength, kLongitudRegistro + 3);
       },
       Resultado::kRechazada, "NOCORT "},
      {"no 0x0D after the descriptors",
       [](std::string& t, std::string&, const std::string&) { t[kCabecera - 1] = 'X'; },
       Resultado::kAbre, ""},
      {"no 0x1A at the end", [](std::string& t, std::string&, const std::string&) { t.pop_back(); },
       Resultado::kAbre, ""},
      {"the last record cut short",
       [](std::string& t, std::string&, const std::string&) { t.resize(t.size() - 12); },
       Resultado::kRechazada, "NOCORT "},
      {"zero fields",
       [](std::string& t, std::string&, const std::string&) {
         t[32] = static_cast<char>(dbf::kTerminator);
       },
       Resultado::kRechazada, "WIN056 "},
      {"a field name without its NUL",
       [](std::string& t, std::string&, const std::string&) {
         std::memcpy(&t[32], "NOMBREXXXXX", 11);
       },
       Resultado::kRechazada, "WIN056 "},
      {"a field name padded with blanks instead of NULs",
       [](std::string& t, std::string&, const std::string&) {
         std::memcpy(&t[32], "NOMBRE     ", 11);
       },
       Resultado::kAbre, ""},
      {"a field name that is not text",
       [](std::string& t, std::string&, const std::string&) { t[34] = '\x01'; },
       Resultado::kRechazada, "WIN056 "},
      {"a date field of width 7",
       [](std::string& t, std::string&, const std::string&) {
         t[32 + 2 * 32 + dbf::kFieldWidth] = 7;
       },
       Resultado::kRechazada, "WIN056 "},
      {"not a table at all",
       [](std::string& t, std::string&, const std::string&) { t.assign(5000, 'Z'); },
       Resultado::kRechazada, "NOTABL "},
      {"garbage in N and D fields",
       [](std::string& t, std::string&, const std::string&) {
         for (int r : {1, 2, 3, 150}) {
           std::memcpy(&t[PosicionCampo(r, 11)], "1x.3-$$E9!", 10);
           std::memcpy(&t[PosicionCampo(r, 21)],
                       "19A9\xFF"
                       "13 ",
                       8);
         }
       },
       Resultado::kAbre, ""},
      {"an index of a table with other fields",
       [](std::string&, std::string& i, const std::string& dir) {
         Engine& motor = Engine::Instance();
         ASSERT_TRUE(motor.CreateTable(dir + "OTRA.DBF", {{"CLAVE", 'C', 5, 0}}));
         ASSERT_NE(motor.Open(dir + "OTRA.DBF", "OTRA", xbase::kModeExclusive), 0);
         ASSERT_TRUE(motor.CreateTag("", "CLAVE", "CLAVE", 1, false, ""));
         motor.Close();
         i = LeerFichero(dir + "OTRA.TVX");
       },
       Resultado::kSinEtiqueta, ""},
      {"an index of a table with the same fields",
       [](std::string&, std::string& i, const std::string& dir) {
         CrearTabla(dir, "GEMELA", 30);
         i = LeerFichero(dir + "GEMELA.TVX");
       },
       Resultado::kAbre, ""},
      {"an index cut in the middle of a page",
       [](std::string&, std::string& i, const std::string&) {
         i.resize(i.size() - xbase::kPageSize / 2);
       },
       Resultado::kAbre, ""},
      {"an index cut in the middle of its header",
       [](std::string&, std::string& i, const std::string&) { i.resize(1000); },
       Resultado::kSinEtiqueta, ""},
      {"an empty index", [](std::string&, std::string& i, const std::string&) { i.clear(); },
       Resultado::kSinEtiqueta, ""},
      {"an index of garbage",
       [](std::string&, std::string& i, const std::string&) {
         for (size_t k = 0; k < i.size(); ++k) i[k] = static_cast<char>((k * 131 + 7) & 0xFF);
       },
       Resultado::kSinEtiqueta, ""},
      {"an index whose tag definitions are damaged",
       [](std::string&, std::string& i, const std::string&) {
         i[tvx::kDefinitionsA + tvx::kDefEntries] ^= 0x55;
         i[xbase::kPageSize + tvx::kDefEntries] ^= 0x55;
       },
       Resultado::kSinEtiqueta, ""},
      {"an index that describes the table but whose tree pages are damaged",
       [](std::string&, std::string& i, const std::string&) {
         // Every tree page past the first leaf: garbage in its entries, its header kept.
         for (size_t p = xbase::kFirstTreePage + 1; (p + 1) * xbase::kPageSize <= i.size(); ++p)
           for (size_t k = 64; k < xbase::kPageSize; k += 3) i[p * xbase::kPageSize + k] = '\x7F';
       },
       Resultado::kAbre, ""},
      {"an index entry that names a record past the end of the table",
       [](std::string&, std::string& i, const std::string&) {
         // The first leaf's sixth entry (10-byte key, then the record number).
         for (size_t p = xbase::kFirstTreePage; (p + 1) * xbase::kPageSize <= i.size(); ++p) {
           if (i[p * xbase::kPageSize] != 1) continue;
           const size_t entrada = p * xbase::kPageSize + 16 + 5 * 14;
           std::memcpy(&i[entrada + 10], "\x7F\xFF\x00\x2A", 4);
           break;
         }
       },
       Resultado::kAbre, ""},
      {"an index entry naming a record past the end, beside a stale key",
       [](std::string&, std::string& i, const std::string&) {
         // In the first leaf (10-byte keys, then the record number, big-endian): entry j takes
         // the key of entry j - 1, which keeps the leaf in order, and entry j - 1 names a
         // record the table does not have. A step back from j's record meets the second, and
         // seeking that record's place again finds j.
         const auto registro = [&](size_t e) {
           return static_cast<uint32_t>(static_cast<unsigned char>(i[e + 10])) << 24 |
                  static_cast<uint32_t>(static_cast<unsigned char>(i[e + 11])) << 16 |
                  static_cast<uint32_t>(static_cast<unsigned char>(i[e + 12])) << 8 |
                  static_cast<uint32_t>(static_cast<unsigned char>(i[e + 13]));
         };
         for (size_t p = xbase::kFirstTreePage; (p + 1) * xbase::kPageSize <= i.size(); ++p) {
           if (i[p * xbase::kPageSize] != 1) continue;
           for (size_t j = 2; j < 200; ++j) {
             const size_t e = p * xbase::kPageSize + 16 + j * 14;
             if (registro(e) <= registro(e - 14)) continue;
             std::memcpy(&i[e], &i[e - 14], 10);
             std::memcpy(&i[e - 14 + 10], "\x7F\xFF\x00\x2A", 4);
             return;
           }
         }
       },
       Resultado::kAbre, ""},
      {"an index whose root names a page past its end",
       [](std::string&, std::string& i, const std::string&) {
         Poner32(i, tvx::kTagStates, 999999);
       },
       Resultado::kAbre, ""},
  };
}

class Danados : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    base.Configurar(dir.Ruta(), 0, 1, "");
    // The installation's Castilian catalogue, so that the messages are those the user reads.
    for (const char* f : {"ERRORESE.DBF", "ERRORESE.TVX"}) {
      ASSERT_TRUE(EscribirFichero(catalogo.Ruta() + f,
                                  LeerFichero(CInstalacionPrueba::Origen() + "local/" + f)));
    }
    FijarDirectorioMensajes(catalogo.Ruta());
  }
  void TearDown() override { Engine::Instance().CloseAll(); }

  CDirectorioTemporal dir;
  CDirectorioTemporal catalogo;
  CEntornoPrueba entorno{dir.Ruta() + "tarvimo.INI"};
  CBaseDatos base{entorno};
};

// Reads every record the table shows, field by field, in the order it is open in; answers
// how many it saw.
int LeerTodo(CTabla& tabla, const std::string& etiqueta) {
  int vistos = 0;
  for (int ok = tabla.Primero(etiqueta); ok && vistos <= 100000; ok = tabla.Siguiente(etiqueta)) {
    std::string nombre, fecha;
    double importe = -1;
    EXPECT_EQ(tabla.LeerTexto("NOMBRE", &nombre), 1);
    EXPECT_EQ(tabla.LeerTexto("FECHA", &fecha), 1);
    EXPECT_EQ(tabla.LeerCampo("IMPORTE", &importe, TIPO_DOBLE, 8), 1);
    EXPECT_EQ(nombre.size(), 10u);
    EXPECT_EQ(fecha.size(), 8u);
    ++vistos;
  }
  return vistos;
}

// Walks the current table's order from its last record back to its first through the engine
// (the table layer only walks forwards); answers the records seen, each once, or 0 when a step
// failed to move or saw a record twice.
size_t AtrasEnLaEtiqueta() {
  Engine& motor = Engine::Instance();
  std::vector<bool> visto(kRegistros + 1, false);
  size_t n = 0;
  motor.GoBottom();
  while (!motor.Bof() && !motor.Eof() && n <= kRegistros) {
    const int32_t r = motor.RecNo();
    if (r < 1 || r > kRegistros || visto[static_cast<size_t>(r)]) return 0;
    visto[static_cast<size_t>(r)] = true;
    ++n;
    motor.Skip(-1);
  }
  return n;
}

TEST_P(Danados, UnFicheroDanadoDaUnMensajeClaroOUnIndiceReparadoYNoSeToca) {
  const CDanado caso = Casos()[GetParam()];
  CrearTabla(dir.Ruta(), "PRUEBA", kRegistros);
  const std::string ruta = dir.Ruta() + "PRUEBA.DBF";
  const std::string rutaIndice = dir.Ruta() + "PRUEBA.TVX";
  std::string tabla = LeerFichero(ruta);
  std::string indice = LeerFichero(rutaIndice);
  ASSERT_FALSE(tabla.empty());
  ASSERT_FALSE(indice.empty());
  const std::string tablaBuena = tabla;
  const std::string indiceBueno = indice;
  caso.danar(tabla, indice, dir.Ruta());
  ASSERT_FALSE(HasFatalFailure());
  // Only what was damaged is written again: rewriting the table would give it a new
  // modification time, and its index would be rebuilt at open without its pages ever being read.
  if (tabla != tablaBuena) {
    ASSERT_TRUE(EscribirFichero(ruta, tabla));
  }
  if (indice != indiceBueno) {
    ASSERT_TRUE(EscribirFichero(rutaIndice, indice));
  }

  const auto revisar = [&]() {
    const CRevision revision = RevisarTabla(
        ruta, {{"NOMBRE", [](const CFilaRevisada& f) { return f.campos.at("NOMBRE"); }}});
    EXPECT_TRUE(revision.abierta) << revision.error;
    EXPECT_TRUE(revision.fallos.empty()) << ::testing::PrintToString(revision.fallos);
    return revision;
  };
  for (int modo : {MODO_LECTURA, MODO_COMPARTIDO, MODO_EXCLUSIVO}) {
    SCOPED_TRACE("mode " + std::to_string(modo));
    entorno.Olvidar();
    CTabla t{base.Entorno()};
    t.FijarBaseDatos(&base);
    const int abierta = t.Abrir(modo, "NOMBRE", "PRUEBA", 1);
    if (caso.resultado == Resultado::kRechazada) {
      EXPECT_EQ(abierta, 0);
      ASSERT_EQ(entorno.Claves(), std::vector<std::string>{caso.clave});
      // The catalogue's words, with the path once: the engine's English reason is for
      // diagnostics only.
      const std::string& texto = entorno.mensajes[0].texto;
      const size_t en = texto.find(ruta);
      ASSERT_NE(en, std::string::npos) << texto;
      EXPECT_EQ(texto.find(ruta, en + 1), std::string::npos) << texto;
      EXPECT_EQ(texto.find(" the "), std::string::npos) << texto;
      EXPECT_EQ(texto.find('%'), std::string::npos) << texto;
    } else if (caso.resultado == Resultado::kSinEtiqueta) {
      ASSERT_EQ(abierta, 1);
      EXPECT_EQ(entorno.Claves(), std::vector<std::string>{"WIN052 "});
      EXPECT_EQ(LeerTodo(t, ""), kRegistros - kRegistros / 10);
    } else {
      ASSERT_EQ(abierta, 1);
      EXPECT_TRUE(entorno.mensajes.empty()) << ::testing::PrintToString(entorno.Claves());
      // Backwards first, on the index as it was found; then forwards through the table layer.
      const size_t atras = AtrasEnLaEtiqueta();
      const int vistos = LeerTodo(t, "NOMBRE");
      EXPECT_EQ(atras, static_cast<size_t>(vistos));
      t.Cerrar();
      const CRevision revision = revisar();
      EXPECT_EQ(static_cast<int>(revision.filas.size()),
                caso.registros >= 0 ? caso.registros : kRegistros);
      EXPECT_EQ(vistos, static_cast<int>(revision.Vivas().size()));
    }
  }
  EXPECT_EQ(LeerFichero(ruta), tabla) << "the table file changed";
  if (caso.resultado == Resultado::kSinEtiqueta) {
    // What the message asks for, a reorganisation, builds the tag again.
    Engine& motor = Engine::Instance();
    ASSERT_NE(motor.Open(ruta, "PRUEBA", xbase::kModeExclusive), 0);
    ASSERT_TRUE(motor.CreateTag("", "NOMBRE", "NOMBRE", 1, false, ".NOT.DELETED()"));
    motor.Close();
    revisar();
    EXPECT_EQ(LeerFichero(ruta), tabla) << "the table file changed";
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, Danados, ::testing::Range<size_t>(0, Casos().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                           std::string nombre = Casos()[i.param].nombre;
                           for (char& c : nombre)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return nombre;
                         });

}  // namespace
