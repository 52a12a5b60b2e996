// An import and a holder's deletion are one change for the user. A copy importing in a child
// process is killed at every file operation in turn (the engine's fault seam): the next copy that
// opens the holder finds none of the file's rows or all of them. A deletion that meets a disk
// failure at any of its file operations leaves the holder with all its operations, or neither.

#include "document/importacion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "document/doc.h"
#include "instalacion_prueba.h"
#include "proceso_hijo.h"
#include "revision_tabla.h"
#include "tablas_prueba.h"
#include "xbase/engine.h"
#include "xbase/fault.h"

namespace {

// Copies the files of directory origen into destino keeping their modification times, so an
// index still describes its table.
void CopiarConFechas(const std::string& origen, const std::string& destino) {
  std::filesystem::create_directories(destino);
  for (const auto& e : std::filesystem::directory_iterator(origen)) {
    const std::string a = destino + e.path().filename().string();
    ASSERT_TRUE(EscribirFichero(a, LeerFichero(e.path().string())));
    struct stat st {};
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    const struct timespec tiempos[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), tiempos, 0), 0);
  }
}

COperacion Op(const std::string& descrip, const std::string& operac, const std::string& fecha,
              double titulos, double importe) {
  COperacion op;
  op.descrip = descrip;
  op.operac = operac;
  op.fecha = fecha;
  op.ntitul_1 = titulos;
  op.importe = importe;
  return op;
}

// The rows of the file: enough to span several index pages.
std::vector<COperacion> Fichero() {
  std::vector<COperacion> filas;
  for (int i = 0; i < 40; ++i)
    filas.push_back(Op("VALOR " + std::to_string(i % 7), "ADQ",
                       "1998" + std::string(1, '0') + std::to_string(1 + i % 9) + "15", 1 + i,
                       100.0 * (1 + i)));
  return filas;
}

// ANA with two operations and OTRO with one, all closed.
void Preparar(CInstalacionPrueba& inst) {
  CDoc doc(inst.Entorno());
  ASSERT_TRUE(doc.NuevoDocumento());
  doc.CargarTitulares(true);
  for (const char* nombre : {"OTRO", "ANA"}) {
    const std::string creado = doc.NuevoTitular();
    ASSERT_TRUE(doc.RenombrarTitular(creado, nombre));
    ASSERT_TRUE(doc.AbrirTitular(nombre));
    doc.SeleccionarTitular(nombre);
    COperacion a = Op("REPSOL", "ADQ", "19960510", 40, 700);
    ASSERT_EQ(doc.GuardarOperacion(a, doc.NumeroOperaciones()), 1);
    if (std::string(nombre) == "ANA") {
      COperacion b = Op("REPSOL", "TRS", "19990611", 10, 300);
      ASSERT_EQ(doc.GuardarOperacion(b, doc.NumeroOperaciones()), 1);
    }
    ASSERT_TRUE(doc.CerrarTitular(nombre));
    doc.SeleccionarTitular("");
  }
}

// The child: opens ANA and imports the file, killed at file operation `matarEn` (0: never).
int Importar(CInstalacionPrueba& inst, int64_t matarEn, CProcesoHijo& yo) {
  xbase::Engine::Instance().CloseAll();
  CDoc doc(inst.Entorno());
  if (!doc.NuevoDocumento()) return 10;
  doc.CargarTitulares(true);
  if (!doc.AbrirTitular("ANA")) return 11;
  doc.SeleccionarTitular("ANA");
  std::vector<COperacion> filas = Fichero();
  const int64_t antes = xbase::FaultOperationCount(xbase::FaultOp::kAny);
  if (matarEn > 0) xbase::ArmFault(xbase::FaultOp::kAny, matarEn, xbase::FaultEffect::kKill);
  const int guardadas = doc.ImportarOperaciones(filas);
  yo.Avisar(std::to_string(xbase::FaultOperationCount(xbase::FaultOp::kAny) - antes));
  return guardadas == static_cast<int>(filas.size()) ? 0 : 12;
}

struct CVisto {
  int operaciones = -1;
  std::vector<std::string> claves;
};

CVisto Abrir(CInstalacionPrueba& inst, const std::string& nombre) {
  CVisto v;
  CDoc doc(inst.Entorno());
  if (!doc.NuevoDocumento()) return v;
  doc.CargarTitulares(true);
  inst.Entorno().Olvidar();
  if (!doc.AbrirTitular(nombre)) return v;
  v.claves = inst.Entorno().Claves();
  doc.SeleccionarTitular(nombre);
  v.operaciones = doc.NumeroOperaciones();
  doc.CerrarTitular(nombre);
  return v;
}

TEST(ImportacionAtomica, UnaCopiaMuertaEnCualquierPuntoDejaNingunaOTodas) {
  CInstalacionPrueba inst;
  Preparar(inst);
  xbase::Engine::Instance().CloseAll();
  const std::string plantilla = inst.Raiz() + "plantilla/";
  CopiarConFechas(inst.Datos(), plantilla);

  int64_t operaciones = 0;
  {
    CProcesoHijo hijo([&](CProcesoHijo& yo) { return Importar(inst, 0, yo); });
    operaciones = std::stoll(hijo.Esperar());
    ASSERT_EQ(hijo.Terminar(), 0);
  }
  ASSERT_GT(operaciones, 40);
  ASSERT_EQ(Abrir(inst, "ANA").operaciones, 42);

  const size_t total = Fichero().size();
  int ninguna = 0, todas = 0;
  for (int64_t n = 1; n <= operaciones && !::testing::Test::HasFailure(); ++n) {
    CopiarConFechas(plantilla, inst.Datos());
    CProcesoHijo hijo([&](CProcesoHijo& yo) { return Importar(inst, n, yo); });
    EXPECT_EQ(hijo.Terminar(), -1) << "killed at operation " << n;
    const CVisto visto = Abrir(inst, "ANA");
    if (visto.operaciones == 2) {
      ++ninguna;
    } else {
      EXPECT_EQ(visto.operaciones, static_cast<int>(2 + total)) << "killed at operation " << n;
      ++todas;
    }
    // Rows of a cut import were said to be discarded, once; then the holder is clean.
    if (!visto.claves.empty()) {
      EXPECT_EQ(visto.claves, std::vector<std::string>{"KD00012"});
    }
    EXPECT_TRUE(Abrir(inst, "ANA").claves.empty()) << "killed at operation " << n;
    EXPECT_EQ(Abrir(inst, "OTRO").operaciones, 1) << "killed at operation " << n;
    for (const std::string& p : ComprobarEtiquetas(inst.Datos()))
      ADD_FAILURE() << "killed at operation " << n << ": " << p;
  }
  // The sweep met both ends: before the final step and after it.
  EXPECT_GT(ninguna, 0);
  EXPECT_GT(todas, 0);
}

// OPERACIONES as the file holds it: live rows of a holder, by identifier.
std::map<std::string, std::multiset<std::string>> Vivas(const std::string& datos) {
  std::map<std::string, std::multiset<std::string>> vivas;
  std::vector<CFilaLeida> filas;
  std::string error;
  EXPECT_TRUE(LeerFilas(datos + "OPERACIONES.DBF", &filas, &error)) << error;
  for (const CFilaLeida& f : filas) {
    if (f.borrada) continue;
    vivas[f.campos.at("idtitular")].insert(f.Texto("descrip") + "|" + f.Texto("operac") + "|" +
                                           f.Texto("fecha") + "|" + f.campos.at("ntitul_1") + "|" +
                                           f.campos.at("importe"));
  }
  return vivas;
}

TEST(BorrarTitular, UnFalloDeDiscoEnCualquierPuntoDejaTodoONada) {
  CInstalacionPrueba inst;
  Preparar(inst);
  xbase::Engine::Instance().CloseAll();
  const std::string plantilla = inst.Raiz() + "plantilla/";
  CopiarConFechas(inst.Datos(), plantilla);
  std::string idAna;
  {
    CDoc doc(inst.Entorno());
    ASSERT_TRUE(doc.NuevoDocumento());
    doc.CargarTitulares(true);
    idAna = doc.Titulares().Buscar("ANA")->id;
  }
  xbase::Engine::Instance().CloseAll();
  const auto antes = Vivas(inst.Datos());
  ASSERT_EQ(antes.at(idAna).size(), 2u);

  for (xbase::FaultOp tipo :
       {xbase::FaultOp::kWrite, xbase::FaultOp::kExtend, xbase::FaultOp::kSync}) {
    for (int n = 1; n <= 40 && !::testing::Test::HasFailure(); ++n) {
      CopiarConFechas(plantilla, inst.Datos());
      bool sigue;
      {
        CDoc doc(inst.Entorno());
        ASSERT_TRUE(doc.NuevoDocumento());
        doc.CargarTitulares(true);
        ASSERT_TRUE(doc.AbrirTitular("ANA"));
        doc.SeleccionarTitular("ANA");
        xbase::ArmFault(tipo, n, xbase::FaultEffect::kIo);
        doc.BorrarTitular("ANA");
        xbase::DisarmFault();
        sigue = doc.Titulares().Buscar("ANA") != nullptr;
        // Still there: its list is whole and its lock still held.
        if (sigue) {
          EXPECT_EQ(doc.NumeroOperaciones(), 2) << n;
        }
      }
      xbase::Engine::Instance().CloseAll();
      const auto despues = Vivas(inst.Datos());
      const CVisto visto = Abrir(inst, "ANA");
      if (sigue) {
        EXPECT_EQ(visto.operaciones, 2) << "fault at " << n;
        EXPECT_EQ(despues.at(idAna), antes.at(idAna)) << "fault at " << n;
      } else {
        EXPECT_EQ(visto.operaciones, -1) << "fault at " << n;
        EXPECT_EQ(despues.count(idAna), 0u) << "fault at " << n << ": its operations stayed";
      }
      for (const auto& [id, filas] : antes) {
        if (id != idAna) {
          EXPECT_EQ(despues.at(id), filas) << "fault at " << n;
        }
      }
      xbase::Engine::Instance().CloseAll();
    }
  }
}

}  // namespace
