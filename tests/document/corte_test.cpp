// Power cuts through the document. Each user action (a new operation, a changed one from the
// grid, a deletion of an operation, an import of 3,000 rows, a rename, a reorganisation) runs in a
// child process whose file layer records what reached the disk; the power goes just before each of
// the action's syncs in turn, and once more after the action said it was done, dropping what was
// not synced in several ways (nothing kept, everything kept, each file cut short half-way through
// its unsynced pages — the import's case of a table whose header and mark row reached the disk and
// its later pages not — and random choices of whole and torn pages). Then another copy opens the
// installation, as the program would after the cut: it must find the state before the action or
// after it, never one between, and after it whenever the action had said it was done; every tag
// agrees with a scan and every live operation belongs to a holder. Not here: the deletion of a
// holder, which deletes its operations and then its row one change at a time, so that a cut between
// leaves the holder with part of its operations (it needs a mark, as the import has, to be finished
// or undone).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "directorio_temporal.h"
#include "document/doc.h"
#include "instalacion_prueba.h"
#include "proceso_hijo.h"
#include "revision_tabla.h"
#include "xbase/fault.h"

namespace {

// The holders' names and each one's live operations, as a copy that opens them reads them
// (an unfinished import is undone by that open).
using CEstado = std::map<std::string, std::vector<std::string>>;

std::string Describir(const CEstado& e) {
  std::string t;
  for (const auto& [nombre, ops] : e) {
    t += "[" + nombre + "] " + std::to_string(ops.size()) + " operations";
    for (size_t i = 0; i < ops.size() && i < 4; ++i) t += "\n  " + ops[i];
    t += "\n";
  }
  return t;
}

COperacion Operacion(const std::string& descrip, const std::string& operac,
                     const std::string& aaaammdd, double titulos, double importe) {
  COperacion op;
  op.descrip = descrip;
  op.operac = operac;
  op.fecha = aaaammdd;
  op.ntitul_1 = titulos;
  op.importe = importe;
  return op;
}

void CopiarConFechas(const std::string& origen, const std::string& destino) {
  for (const auto& e : std::filesystem::directory_iterator(origen)) {
    const std::string a = destino + e.path().filename().string();
    std::filesystem::copy_file(e.path(), a, std::filesystem::copy_options::overwrite_existing);
    struct stat st {};
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    const struct timespec tiempos[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), tiempos, 0), 0);
  }
}

bool Importar(CDoc& d, int filas) {
  std::vector<COperacion> nuevas;
  for (int i = 0; i < filas; ++i) {
    nuevas.push_back(
        Operacion("VALOR " + std::to_string(100 + i % 97), "ADQ",
                  "1998" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(1 + i % 12) + "15",
                  1 + i, 10.0 * (1 + i)));
  }
  return d.ImportarOperaciones(nuevas) == filas;
}

struct CAccion {
  std::string nombre;
  bool abreAna = true;  // the action runs with ANA open and current
  std::function<bool(CDoc&)> ejecutar;
};

const std::vector<CAccion>& Acciones() {
  static const std::vector<CAccion> acciones = {
      {"anadir", true,
       [](CDoc& d) {
         COperacion op = Operacion("TELEFONICA", "ADQ", "19990401", 10, 150);
         return d.GuardarOperacion(op, d.NumeroOperaciones()) == 1;
       }},
      {"guardar_desde_la_rejilla", true,
       [](CDoc& d) {
         COperacion op;
         d.LeerOperacion(0, op);
         op.importe = 1100;
         op.ntitul_1 = 90;
         return d.GuardarOperacion(op, 0) == 1;
       }},
      {"borrar_operacion", true,
       [](CDoc& d) {
         const int antes = d.NumeroOperaciones();
         d.BorrarOperacion(0);
         return d.NumeroOperaciones() == antes - 1;
       }},
      // Two batches of rows, the second short.
      {"importar", true, [](CDoc& d) { return Importar(d, 600); }},
      {"renombrar", true, [](CDoc& d) { return d.RenombrarTitular("ANA", "ANA MARIA"); }},
      {"reorganizar", false,
       [](CDoc& d) {
         d.ReorganizarDatos();
         return true;
       }},
  };
  return acciones;
}

// What the disk may keep of the unsynced writes at a cut (see xbase::ArmPowerCut).
constexpr uint32_t kPatrones[] = {0, 1, 2, 7, 1999};

// The cut points for an action of n syncs: before each of them and after the last. An import
// ends with the valuation storing each valued row back, one change of a few syncs per row,
// hundreds of changes of one kind: past the first `todos` syncs (the mark, every batch of rows
// and the mark's deletion) and before the last 5 they are sampled, `muestras` of them.
std::vector<int64_t> Cortes(int64_t n, int64_t todos, int64_t muestras) {
  std::vector<int64_t> cortes;
  for (int64_t c = 1; c <= n + 1; ++c) {
    if (c <= todos || c > n - 5 || c % std::max<int64_t>(1, n / muestras) == 0) {
      cortes.push_back(c);
    }
  }
  return cortes;
}

class CCorte : public ::testing::Test {
 protected:
  // OTRO with two operations; ANA with four, one of them deleted again (a row for the
  // reorganisation to remove). Left in `plantilla`, every table closed.
  // Every table is opened in a child of its own: what a process keeps of an index it closed
  // must not stand in for what the disk holds.
  void SetUp() override {
    // The disk here is the seam's model of it: a real sync would only make the sweep wait.
    xbase::SetRealSyncsForTesting(false);
    CInstalacionPrueba inst;
    CProcesoHijo hijo([&](CProcesoHijo&) {
      Preparar(inst);
      return ::testing::Test::HasFailure() ? 1 : 0;
    });
    ASSERT_EQ(hijo.Terminar(120), 0);
    CopiarConFechas(inst.Datos(), plantilla.Ruta());
  }

  void TearDown() override { xbase::SetRealSyncsForTesting(true); }

  static void Preparar(CInstalacionPrueba& inst) {
    {
      CDoc doc(inst.Entorno());
      ASSERT_TRUE(doc.NuevoDocumento());
      doc.CargarTitulares(true);
      for (const char* nombre : {"OTRO", "ANA"}) {
        const std::string creado = doc.NuevoTitular();
        ASSERT_TRUE(doc.RenombrarTitular(creado, nombre));
        ASSERT_TRUE(doc.AbrirTitular(nombre));
        doc.SeleccionarTitular(nombre);
        std::vector<COperacion> ops = {Operacion("REPSOL", "ADQ", "19960510", 40, 700),
                                       Operacion("REPSOL", "TRS", "19990611", 10, 300)};
        if (std::string(nombre) == "ANA") {
          ops = {Operacion("TELEFONICA", "ADQ", "19970201", 100, 1000),
                 Operacion("BBV", "ADQ", "19970301", 5, 50),
                 Operacion("TELEFONICA", "ADQ", "19980301", 50, 600),
                 Operacion("TELEFONICA", "TRS", "19990601", 90, 2000)};
        }
        for (COperacion& op : ops) ASSERT_EQ(doc.GuardarOperacion(op, doc.NumeroOperaciones()), 1);
        if (std::string(nombre) == "ANA") doc.BorrarOperacion(1);
        ASSERT_TRUE(doc.CerrarTitular(nombre));
        doc.SeleccionarTitular("");
      }
    }
  }

  // Another copy's view of the installation, read in a child: holders, their operations, and
  // what is wrong.
  static CEstado Leer(CInstalacionPrueba& inst, std::vector<std::string>* fallos) {
    const std::string informe = inst.Raiz() + "/lectura";
    std::filesystem::remove(informe);
    CProcesoHijo hijo([&](CProcesoHijo&) {
      std::vector<std::string> suyos;
      const CEstado e = LeerAqui(inst, &suyos);
      FILE* f = std::fopen(informe.c_str(), "w");
      if (f == nullptr) return 1;
      for (const auto& [nombre, ops] : e) {
        std::fprintf(f, "T%s\n", nombre.c_str());
        for (const std::string& op : ops) std::fprintf(f, "O%s\n", op.c_str());
      }
      for (const std::string& fallo : suyos) std::fprintf(f, "F%s\n", fallo.c_str());
      return std::fclose(f) == 0 ? 0 : 1;
    });
    CEstado e;
    if (hijo.Terminar(120) != 0) {
      fallos->push_back("the reading copy failed");
      return e;
    }
    std::string nombre;
    for (const std::string& linea : Lineas(informe)) {
      if (linea[0] == 'T') e[nombre = linea.substr(1)];
      if (linea[0] == 'O') e[nombre].push_back(linea.substr(1));
      if (linea[0] == 'F') fallos->push_back(linea.substr(1));
    }
    return e;
  }

  static std::vector<std::string> Lineas(const std::string& ruta) {
    std::vector<std::string> lineas;
    FILE* f = std::fopen(ruta.c_str(), "r");
    if (f == nullptr) return lineas;
    std::string linea;
    for (int c; (c = std::fgetc(f)) != EOF;) {
      if (c != '\n') {
        linea += static_cast<char>(c);
      } else if (!linea.empty()) {
        lineas.push_back(linea);
        linea.clear();
      }
    }
    std::fclose(f);
    return lineas;
  }

  static CEstado LeerAqui(CInstalacionPrueba& inst, std::vector<std::string>* fallos) {
    CEstado e;
    CDoc doc(inst.Entorno());
    if (!doc.NuevoDocumento()) {
      fallos->push_back("the document could not be made");
      return e;
    }
    doc.CargarTitulares(true);
    std::vector<std::string> nombres;
    doc.Titulares().Recorrer(
        [&](const std::string& nombre, const CCartera&) { nombres.push_back(nombre); });
    for (const std::string& nombre : nombres) {
      if (!doc.AbrirTitular(nombre)) {
        fallos->push_back("holder " + nombre + " does not open");
        continue;
      }
      doc.SeleccionarTitular(nombre);
      std::vector<std::string>& ops = e[nombre];
      for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
        COperacion op;
        doc.LeerOperacion(i, op);
        char cifras[64];
        std::snprintf(cifras, sizeof cifras, "|%.4f|%.2f", op.ntitul_1, op.importe);
        ops.push_back(op.descrip + "|" + op.operac + "|" + op.fecha + cifras);
      }
      std::sort(ops.begin(), ops.end());
      doc.CerrarTitular(nombre);
      doc.SeleccionarTitular("");
    }
    for (const auto& [tabla, etiquetas] :
         {std::pair{inst.Datos() + "CARTERAS.DBF", EtiquetasCarteras()},
          std::pair{inst.Datos() + "OPERACIONES.DBF", EtiquetasOperaciones()}}) {
      const CRevision r = RevisarTabla(tabla, etiquetas);
      if (!r.abierta) fallos->push_back(tabla + ": " + r.error);
      for (const std::string& f : r.fallos) fallos->push_back(tabla + ": " + f);
    }
    const CRevision carteras = RevisarTabla(inst.Datos() + "CARTERAS.DBF", EtiquetasCarteras());
    std::vector<std::string> ids;
    for (const CFilaRevisada* f : carteras.Vivas()) ids.push_back(f->campos.at("IDTITULAR"));
    const CRevision ops = RevisarTabla(inst.Datos() + "OPERACIONES.DBF", EtiquetasOperaciones());
    for (const CFilaRevisada* f : ops.Vivas()) {
      if (std::find(ids.begin(), ids.end(), f->campos.at("IDTITULAR")) == ids.end())
        fallos->push_back("live operation row " + std::to_string(f->registro) +
                          " belongs to no holder");
    }
    return e;
  }

  // Runs the action in a child on a fresh copy of the template. corte 0: no cut, the child
  // reports the action's syncs in *sincronizaciones; otherwise the power goes before the
  // corte-th sync, or after the action if it has fewer. *hecho: the action said it was done.
  void Jugar(CInstalacionPrueba& inst, const CAccion& accion, int64_t corte, uint32_t patron,
             bool* hecho, int64_t* sincronizaciones) {
    CopiarConFechas(plantilla.Ruta(), inst.Datos());
    const std::string informe = inst.Raiz() + "/informe";
    std::filesystem::remove(informe);
    CProcesoHijo hijo([&](CProcesoHijo&) {
      xbase::StartPowerCutRecording();
      CDoc doc(inst.Entorno());
      if (!doc.NuevoDocumento()) return 10;
      doc.CargarTitulares(true);
      if (accion.abreAna) {
        if (!doc.AbrirTitular("ANA")) return 11;
        doc.SeleccionarTitular("ANA");
      }
      const int64_t antes = xbase::FaultOperationCount(xbase::FaultOp::kSync);
      if (corte > 0) xbase::ArmPowerCut(corte, patron);
      const bool bien = accion.ejecutar(doc);
      const int64_t syncs = xbase::FaultOperationCount(xbase::FaultOp::kSync) - antes;
      FILE* f = std::fopen(informe.c_str(), "w");
      if (f == nullptr) return 12;
      std::fprintf(f, "%d %lld\n", bien ? 1 : 0, static_cast<long long>(syncs));
      std::fclose(f);
      if (corte > 0) xbase::CutPowerNow(patron);
      return 0;
    });
    hijo.Terminar(120);
    *hecho = false;
    *sincronizaciones = -1;
    if (FILE* f = std::fopen(informe.c_str(), "r")) {
      int h = 0;
      long long s = 0;
      if (std::fscanf(f, "%d %lld", &h, &s) == 2) {
        *hecho = h == 1;
        *sincronizaciones = s;
      }
      std::fclose(f);
    }
  }

  // Runs accion once to learn its syncs and the state after it, then cut at each point of
  // cortes(syncs) with each pattern; checks what the next open finds.
  void Barrer(const CAccion& accion, const std::function<std::vector<int64_t>(int64_t)>& cortes) {
    CInstalacionPrueba inst;
    std::vector<std::string> fallos;
    CopiarConFechas(plantilla.Ruta(), inst.Datos());
    const CEstado antes = Leer(inst, &fallos);
    ASSERT_TRUE(fallos.empty()) << ::testing::PrintToString(fallos);

    bool hecho = false;
    int64_t sincronizaciones = 0;
    Jugar(inst, accion, 0, 0, &hecho, &sincronizaciones);
    ASSERT_TRUE(hecho);
    ASSERT_GT(sincronizaciones, 0) << "the action synced nothing";
    const CEstado despues = Leer(inst, &fallos);
    ASSERT_TRUE(fallos.empty()) << ::testing::PrintToString(fallos);
    if (accion.nombre != "reorganizar") {
      ASSERT_NE(antes, despues);
    }

    int dadosPorHechos = 0;
    const std::vector<int64_t> puntos = cortes(sincronizaciones);
    for (int64_t corte : puntos) {
      for (uint32_t patron : kPatrones) {
        SCOPED_TRACE("cut before sync " + std::to_string(corte) + " of " +
                     std::to_string(sincronizaciones) + ", pattern " + std::to_string(patron));
        int64_t ignorado = 0;
        Jugar(inst, accion, corte, patron, &hecho, &ignorado);
        fallos.clear();
        const CEstado visto = Leer(inst, &fallos);
        EXPECT_TRUE(fallos.empty()) << ::testing::PrintToString(fallos);
        if (hecho) {
          ++dadosPorHechos;
          EXPECT_EQ(visto, despues) << "a change reported done was lost:\n" << Describir(visto);
        } else {
          EXPECT_TRUE(visto == antes || visto == despues) << "neither before nor after:\n"
                                                          << Describir(visto) << "before:\n"
                                                          << Describir(antes) << "after:\n"
                                                          << Describir(despues);
        }
        if (HasFailure()) return;
      }
    }
    // Only the cuts after the last sync come after the action said it was done.
    EXPECT_EQ(dadosPorHechos,
              puntos.back() > sincronizaciones ? static_cast<int>(std::size(kPatrones)) : 0);
  }

  CDirectorioTemporal plantilla;
};

class CorteDeLuz : public CCorte, public ::testing::WithParamInterface<size_t> {};

TEST_P(CorteDeLuz, TrasElCorteSeVeElAntesOElDespuesYNuncaSePierdeLoDadoPorHecho) {
  Barrer(Acciones()[GetParam()], [](int64_t n) { return Cortes(n, 60, 10); });
}

// The import of 3,000 rows that reported success with nothing on the disk: cut at every sync of
// the import itself (the mark, six batches, the mark's deletion: the first 40; a cut that keeps
// the table's header and mark row and not its later pages is pattern 2) and after it ended.
using CorteDeLuzImportacion = CCorte;
TEST_F(CorteDeLuzImportacion, TresMilFilasTodasONingunaEnCadaCorte) {
  const CAccion importar{"importar 3000", true, [](CDoc& d) { return Importar(d, 3000); }};
  Barrer(importar, [](int64_t n) {
    std::vector<int64_t> cortes;
    for (int64_t c = 1; c <= std::min<int64_t>(n, 40); ++c) cortes.push_back(c);
    cortes.push_back(n + 1);
    return cortes;
  });
}

INSTANTIATE_TEST_SUITE_P(Acciones, CorteDeLuz, ::testing::Range<size_t>(0, Acciones().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                           return Acciones()[i.param].nombre;
                         });

}  // namespace
