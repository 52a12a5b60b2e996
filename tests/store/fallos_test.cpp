// Full disks and I/O errors through the table layer. Each case is a short sequence of CTabla
// calls (append and fill a record, change fields, delete), run once to count the engine's file
// operations and then once per operation with that operation failing (no space, I/O error,
// short write), on a file system that shares one page cache and on one that does not (then the
// index header goes through the file layer too). After each run: every failed call showed its
// catalogue message and every call that answered 1 did what it said, the table holds exactly
// what the calls reported (earlier records byte for byte), its tag agrees with a scan, and
// another process finds no lock left behind and can open the table exclusively once it is
// closed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "directorio_temporal.h"
#include "entorno_prueba.h"
#include "proceso_hijo.h"
#include "revision_tabla.h"
#include "store/base_datos.h"
#include "store/mensaje.h"
#include "store/tabla.h"
#include "xbase/engine.h"
#include "xbase/fault.h"
#include "xbase/file.h"
#include "xbase/locks.h"

namespace {

using xbase::Engine;
using xbase::FaultEffect;
using xbase::FaultOp;

constexpr int kAnchoNombre = 20;

std::string Relleno(const std::string& t, int ancho) {
  std::string r = t;
  r.resize(static_cast<size_t>(ancho), ' ');
  return r;
}

// What the table must hold: per record its name, its number as stored, deleted or not.
struct CRegistroEsperado {
  std::string nombre = Relleno("", kAnchoNombre);
  std::string numero = Relleno("", 10);
  bool borrado = false;
  bool operator==(const CRegistroEsperado&) const = default;
};

// One CTabla call of a case and what it does to the expected table when it answers 1.
struct CPaso {
  std::string descripcion;
  std::string clave;  // the message a failure of this call shows
  std::function<int(CTabla&)> llamada;
  std::function<void(std::vector<CRegistroEsperado>&, CTabla&)> efecto;
  bool detiene = false;  // a failure ends the case, as callers give up after a failed append
};

CPaso Anadir() {
  return {"anadir", "WIN051 ", [](CTabla& t) { return t.AnadirRegistro(); },
          [](std::vector<CRegistroEsperado>& m, CTabla&) { m.emplace_back(); }, true};
}

CPaso EscribirNombre(const std::string& nombre) {
  return {"nombre " + nombre, "WIN057 ",
          [nombre](CTabla& t) { return t.EscribirTexto("NOMBRE", nombre); },
          [nombre](std::vector<CRegistroEsperado>& m, CTabla& t) {
            m[static_cast<size_t>(t.NumRegistro() - 1)].nombre = Relleno(nombre, kAnchoNombre);
          }};
}

CPaso EscribirNumero(double valor, const std::string& como_queda) {
  return {"numero " + como_queda, "WIN057 ",
          [valor](CTabla& t) { return t.EscribirCampo("NUMERO", &valor, TIPO_DOBLE, 8); },
          [como_queda](std::vector<CRegistroEsperado>& m, CTabla& t) {
            m[static_cast<size_t>(t.NumRegistro() - 1)].numero = como_queda;
          }};
}

CPaso IrA(int32_t registro) {
  return {"ir a " + std::to_string(registro), "",
          [registro](CTabla& t) { return t.IrARegistro(registro); },
          [](std::vector<CRegistroEsperado>&, CTabla&) {}};
}

CPaso Borrar(int32_t registro) {
  return {"borrar " + std::to_string(registro), "WIN057 ",
          [registro](CTabla& t) { return t.BorrarRegistro(registro); },
          [registro](std::vector<CRegistroEsperado>& m, CTabla&) {
            m[static_cast<size_t>(registro - 1)].borrado = true;
          }};
}

struct CCaso {
  std::string nombre;
  std::vector<CPaso> pasos;
};

const std::vector<CCaso>& Casos() {
  static const std::vector<CCaso> casos = {
      {"una fila nueva", {Anadir(), EscribirNombre("CUATRO"), EscribirNumero(4.5, "      4.50")}},
      {"cambios de campos",
       {IrA(2), EscribirNombre("ZZ DOS"), EscribirNumero(-2, "     -2.00"), IrA(1),
        EscribirNombre("AA UNO")}},
      {"un borrado", {Borrar(2)}},
      {"de todo", {Anadir(), EscribirNombre("CINCO"), Borrar(1), IrA(3), EscribirNombre("B")}},
  };
  return casos;
}

// The names of the three records every case starts from.
const char* const kIniciales[] = {"UNO", "DOS", "TRES"};

// One run of a case in a directory of its own, with or without a fault.
class CEjecucion {
 public:
  // relleno: records added after the first three, named in rising order after them.
  explicit CEjecucion(bool cache_compartida, int relleno = 0) {
    xbase::SetPageCacheSharingForTesting(cache_compartida ? 1 : 0);
    base.Configurar(dir.Ruta(), 0, 1, "");
    FijarDirectorioMensajes(dir.Ruta());
    CrearTabla(relleno);
  }
  ~CEjecucion() {
    xbase::DisarmFault();
    Engine::Instance().CloseAll();
    xbase::SetPageCacheSharingForTesting(-1);
  }

  std::string Ruta() const { return dir.Ruta() + "PRUEBA.DBF"; }

  void CrearTabla(int relleno) {
    Engine& motor = Engine::Instance();
    ASSERT_TRUE(
        motor.CreateTable(Ruta(), {{"NOMBRE", 'C', kAnchoNombre, 0}, {"NUMERO", 'N', 10, 2}}));
    ASSERT_NE(motor.Open(Ruta(), "PRUEBA", xbase::kModeExclusive), 0);
    ASSERT_TRUE(motor.CreateTag("", "NOMBRE", "NOMBRE", 1, false, ".NOT.DELETED()"));
    motor.Close();
    CTabla tabla{base.Entorno()};
    tabla.FijarBaseDatos(&base);
    ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 1), 1);
    std::vector<std::string> nombres(std::begin(kIniciales), std::end(kIniciales));
    for (int i = 0; i < relleno; ++i) nombres.push_back("V" + std::to_string(10000 + i));
    for (const std::string& nombre : nombres) {
      ASSERT_EQ(tabla.AnadirRegistro(), 1);
      ASSERT_EQ(tabla.EscribirTexto("NOMBRE", nombre), 1);
      CRegistroEsperado r;
      r.nombre = Relleno(nombre, kAnchoNombre);
      esperado.push_back(r);
    }
    iniciales = esperado;
  }

  int64_t TamanoIndice() const {
    return static_cast<int64_t>(LeerFichero(dir.Ruta() + "PRUEBA.TVX").size());
  }

  // Runs the case with the nth file operation failing (0: none); answers how many operations
  // the case made.
  int64_t Ejecutar(const CCaso& caso, int64_t n, FaultEffect efecto) {
    antes = RegistrosCrudos(Ruta());
    tabla.FijarBaseDatos(&base);
    EXPECT_EQ(tabla.Abrir(MODO_COMPARTIDO, "NOMBRE", "PRUEBA", 1), 1);
    entorno.Olvidar();
    const int64_t inicio = xbase::FaultOperationCount(FaultOp::kAny);
    if (n > 0) xbase::ArmFault(FaultOp::kAny, n, efecto);
    for (const CPaso& paso : caso.pasos) {
      const size_t mensajes = entorno.mensajes.size();
      const int resultado = paso.llamada(tabla);
      resultados.push_back(resultado);
      if (resultado == 1) {
        paso.efecto(esperado, tabla);
        // Only a failure the user chose to retry may have shown a message.
        for (size_t m = mensajes; m < entorno.mensajes.size(); ++m)
          EXPECT_EQ(entorno.mensajes[m].clave, paso.clave) << paso.descripcion << " answered 1";
        if (!reintentar) {
          EXPECT_EQ(entorno.mensajes.size(), mensajes) << paso.descripcion;
        }
      } else {
        EXPECT_FALSE(paso.clave.empty()) << paso.descripcion << " failed";
        EXPECT_EQ(entorno.mensajes.size(), mensajes + 1) << paso.descripcion;
        if (entorno.mensajes.size() > mensajes) {
          EXPECT_EQ(entorno.mensajes.back().clave, paso.clave) << paso.descripcion;
        }
        if (paso.detiene) break;
      }
    }
    xbase::DisarmFault();
    return xbase::FaultOperationCount(FaultOp::kAny) - inicio;
  }

  // Everything the table and the other copy must show after a run.
  void Comprobar(COtraCopia& otra) {
    const CBloqueosAjenos abierta = otra.Preguntar(Ruta());
    ASSERT_TRUE(abierta.respondio);
    EXPECT_FALSE(abierta.actualizacion) << "the update lock stayed taken";
    EXPECT_TRUE(abierta.registros.empty()) << "a record lock stayed taken";
    tabla.Cerrar();
    const CBloqueosAjenos cerrada = otra.Preguntar(Ruta());
    EXPECT_TRUE(cerrada.exclusiva) << "another copy cannot open the closed table exclusively";

    // The three first records, byte for byte, unless a call reported changing them.
    const std::vector<std::string> despues = RegistrosCrudos(Ruta());
    EXPECT_EQ(CuentaCabecera(Ruta()), static_cast<int64_t>(esperado.size()));
    ASSERT_GE(despues.size(), antes.size());
    for (size_t i = 0; i < antes.size(); ++i) {
      if (esperado[i] == iniciales[i]) {
        EXPECT_EQ(despues[i], antes[i]) << "record " << i + 1;
      }
    }
    const CRevision revision = RevisarTabla(
        Ruta(), {{"NOMBRE", [](const CFilaRevisada& f) { return f.campos.at("NOMBRE"); }}});
    ASSERT_TRUE(revision.abierta) << revision.error;
    EXPECT_TRUE(revision.fallos.empty()) << ::testing::PrintToString(revision.fallos);
    ASSERT_EQ(revision.filas.size(), esperado.size());
    for (size_t i = 0; i < esperado.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i + 1));
      EXPECT_EQ(revision.filas[i].campos.at("NOMBRE"), esperado[i].nombre);
      EXPECT_EQ(revision.filas[i].campos.at("NUMERO"), esperado[i].numero);
      EXPECT_EQ(revision.filas[i].borrada, esperado[i].borrado);
    }
  }

  CDirectorioTemporal dir;
  CEntornoPrueba entorno{dir.Ruta() + "tarvimo.INI"};
  CBaseDatos base{entorno};
  CTabla tabla{entorno};
  std::vector<CRegistroEsperado> esperado;
  std::vector<CRegistroEsperado> iniciales;
  std::vector<std::string> antes;
  std::vector<int> resultados;
  bool reintentar = false;  // the script answers 1 (retry) to the first message
};

class FallosTabla : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { xbase::SetUpdateLockWaitMsForTesting(2000); }
  void TearDown() override { xbase::SetUpdateLockWaitMsForTesting(10000); }
};

TEST_P(FallosTabla, CadaOperacionQueFallaSeAvisaYNoDejaNadaAMedias) {
  const bool compartida = GetParam();
  int64_t inyectados = 0;
  for (const CCaso& caso : Casos()) {
    SCOPED_TRACE(caso.nombre);
    int64_t operaciones = 0;
    {
      COtraCopia otra;
      CEjecucion limpia(compartida);
      operaciones = limpia.Ejecutar(caso, 0, FaultEffect::kIo);
      for (int r : limpia.resultados) ASSERT_EQ(r, 1);
      limpia.Comprobar(otra);
    }
    ASSERT_GT(operaciones, 0);
    for (int64_t n = 1; n <= operaciones; ++n) {
      for (FaultEffect efecto :
           {FaultEffect::kNoSpace, FaultEffect::kIo, FaultEffect::kShortWrite}) {
        SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(operaciones) +
                     ": " + xbase::FaultEffectName(efecto));
        COtraCopia otra;
        CEjecucion e(compartida);
        e.Ejecutar(caso, n, efecto);
        e.Comprobar(otra);
        ++inyectados;
        if (HasFatalFailure()) return;
      }
    }
    std::printf("table layer, %s, %s cache: %lld operations\n", caso.nombre.c_str(),
                compartida ? "shared" : "private", static_cast<long long>(operaciones));
  }
  std::printf("table layer, %s cache: %lld faults injected\n", compartida ? "shared" : "private",
              static_cast<long long>(inyectados));
}

INSTANTIATE_TEST_SUITE_P(Cache, FallosTabla, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? std::string("Compartida") : std::string("Propia");
                         });

// How many records fill the first leaf of the tag: one more, and the leaf splits (the index
// file grows by the pages of the split).
int RegistrosQueLlenanUnaHoja() {
  CEjecucion e(true);
  const int64_t antes = e.TamanoIndice();
  e.tabla.FijarBaseDatos(&e.base);
  EXPECT_EQ(e.tabla.Abrir(MODO_COMPARTIDO, "NOMBRE", "PRUEBA", 1), 1);
  for (int n = 4; n < 1000; ++n) {
    if (e.tabla.AnadirRegistro() != 1) return -1;
    if (e.TamanoIndice() != antes) return n - 1;
  }
  return -1;
}

// The same sweep over an append whose entry splits the tag's leaf: a fault in the middle of a
// split leaves the tag right (repaired at the next read) and the records as they were.
TEST_P(FallosTabla, UnaFilaNuevaQueParteLaHojaDelIndice) {
  const bool compartida = GetParam();
  const int llena = RegistrosQueLlenanUnaHoja();
  ASSERT_GT(llena, 10);
  const CCaso caso{"una fila que parte la hoja", {Anadir(), EscribirNombre("ZZZ")}};
  int64_t operaciones = 0;
  {
    COtraCopia otra;
    CEjecucion limpia(compartida, llena - 3);
    const int64_t antes = limpia.TamanoIndice();
    operaciones = limpia.Ejecutar(caso, 0, FaultEffect::kIo);
    ASSERT_GT(limpia.TamanoIndice(), antes) << "the append did not split the leaf";
    limpia.Comprobar(otra);
  }
  for (int64_t n = 1; n <= operaciones; ++n) {
    for (FaultEffect efecto : {FaultEffect::kNoSpace, FaultEffect::kIo, FaultEffect::kShortWrite}) {
      SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(operaciones) + ": " +
                   xbase::FaultEffectName(efecto));
      COtraCopia otra;
      CEjecucion e(compartida, llena - 3);
      e.Ejecutar(caso, n, efecto);
      e.Comprobar(otra);
      if (HasFatalFailure()) return;
    }
  }
  std::printf(
      "table layer, an append that splits a leaf of %d entries, %s cache: %lld operations, "
      "%lld faults injected\n",
      llena, compartida ? "shared" : "private", static_cast<long long>(operaciones),
      static_cast<long long>(3 * operaciones));
}

TEST(FallosTablaReintento, UnaAnadidaReintentadaTrasElFalloSeGuardaUnaSolaVez) {
  for (bool compartida : {true, false}) {
    COtraCopia otra;
    CEjecucion e(compartida);
    e.entorno.respuestas = {1};
    e.reintentar = true;
    const CCaso caso{"reintento", {Anadir(), EscribirNombre("CUATRO")}};
    e.Ejecutar(caso, 1, FaultEffect::kNoSpace);
    EXPECT_EQ(e.entorno.Claves(), std::vector<std::string>{"WIN051 "});
    e.Comprobar(otra);
    EXPECT_EQ(e.esperado.size(), 4u);
  }
}

TEST(FallosTablaConfirmacion, UnFalloYaAvisadoNoVuelveAAvisarseEnLaSiguienteEscritura) {
  COtraCopia otra;
  CEjecucion e(true);
  e.tabla.FijarBaseDatos(&e.base);
  ASSERT_EQ(e.tabla.Abrir(MODO_COMPARTIDO, "NOMBRE", "PRUEBA", 1), 1);
  ASSERT_EQ(e.tabla.IrARegistro(1), 1);
  xbase::ArmFault(FaultOp::kWrite, 1, FaultEffect::kIo);
  EXPECT_EQ(e.tabla.EscribirTexto("NOMBRE", "FALLA"), 0);
  xbase::DisarmFault();
  EXPECT_EQ(e.entorno.Claves(), std::vector<std::string>{"WIN057 "});
  // The next write goes through and says so, with no second message.
  e.entorno.Olvidar();
  EXPECT_EQ(e.tabla.EscribirTexto("NOMBRE", "BIEN"), 1);
  EXPECT_TRUE(e.entorno.mensajes.empty());

  // The same after an append the user did not retry: the next append and write succeed silently.
  xbase::ArmFault(FaultOp::kExtend, 1, FaultEffect::kNoSpace);
  EXPECT_EQ(e.tabla.AnadirRegistro(), 0);
  xbase::DisarmFault();
  EXPECT_EQ(e.entorno.Claves(), std::vector<std::string>{"WIN051 "});
  e.entorno.Olvidar();
  ASSERT_EQ(e.tabla.AnadirRegistro(), 1);
  EXPECT_EQ(e.tabla.EscribirTexto("NOMBRE", "NUEVO"), 1);
  EXPECT_EQ(e.tabla.BorrarRegistro(2), 1);
  EXPECT_TRUE(e.entorno.mensajes.empty());
}

// A process that ends (exit, static destructors and all) with a table still open, as a copy
// of the program does when it is closed in the middle of its work, ends cleanly.
TEST(FallosTablaSalida, UnProcesoQueTerminaConUnaTablaAbiertaTerminaBien) {
  CDirectorioTemporal dir;
  Engine::Instance();  // the engine exists before any table is opened, as in the program
  CProcesoHijo hijo([&](CProcesoHijo&) -> int {
    Engine& motor = Engine::Instance();
    if (!motor.CreateTable(dir.Ruta() + "T.DBF", {{"A", 'C', 4, 0}})) return 10;
    if (motor.Open(dir.Ruta() + "T.DBF", "T", xbase::kModeShared) == 0) return 11;
    std::exit(0);
  });
  EXPECT_EQ(hijo.Terminar(), 0);
}

}  // namespace
