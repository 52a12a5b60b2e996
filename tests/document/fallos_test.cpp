// Full disks and I/O errors through the document. Each user action (creating and renaming a
// holder, storing a new or a changed operation, deleting one, a valuation that stores every
// operation back, a reorganisation) runs once without a fault, to count the engine's file
// operations and to know what it should leave, and then once per operation with that one
// failing (no space, I/O error, short write), on a shared and on a private page cache.
// After each run: a failure the user was not told of left exactly what the clean run left; a
// store reported failed left the list as it was; the document's lists and the tables agree,
// the other holder's records are untouched byte for byte, every tag agrees with a scan;
// another process meets no lock but the current holder's portfolio lock; and repeating the
// action without the fault succeeds. Then: the portfolio lock kept when another CARTERAS row is
// deleted; the results files, written with plain file I/O, under a real file-size limit; and
// an import file with a row its fields cannot hold.
//
// By hand, TARVIMO_FALLOS_OPERACIONES=n gives the current holder n more operations (in other
// securities), so that its tag spans several pages and stores split them under the faults.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "directorio_temporal.h"
#include "doc_prueba.h"
#include "document/entrada.h"
#include "document/resultado.h"
#include "proceso_hijo.h"
#include "revision_tabla.h"
#include "store/configuracion.h"
#include "store/mensaje.h"
#include "xbase/engine.h"
#include "xbase/fault.h"
#include "xbase/file.h"
#include "xbase/locks.h"

namespace {

using xbase::FaultEffect;
using xbase::FaultOp;

// An operation as the list holds it and as the table must hold it (record number aside).
struct COperacionVista {
  std::string descrip, operac, fecha;
  int32_t n_orden = 0;
  double ntitul_1 = 0, importe = 0, ntitul_2 = 0, valor = 0;
  bool operator==(const COperacionVista&) const = default;
};

COperacionVista Vista(const COperacion& op) {
  return {op.descrip,  op.operac,  op.fecha,    op.n_orden,
          op.ntitul_1, op.importe, op.ntitul_2, op.valor};
}

// What the document shows: its holders' names and the current holder's list. (Identifiers
// are creation stamps: two runs never give the same.)
struct CEstadoDoc {
  std::set<std::string> titulares;
  std::vector<COperacionVista> operaciones;
  bool operator==(const CEstadoDoc&) const = default;
};

std::string Describir(const CEstadoDoc& e) {
  std::string t;
  for (const std::string& nombre : e.titulares) t += "[" + nombre + "]";
  for (const COperacionVista& o : e.operaciones)
    t += "\n  " + o.descrip + "|" + o.operac + "|" + o.fecha + "|" + std::to_string(o.n_orden) +
         "|" + std::to_string(o.ntitul_1) + "|" + std::to_string(o.importe) + "|" +
         std::to_string(o.ntitul_2) + "|" + std::to_string(o.valor);
  return t;
}

// The number an N field's text holds equals the list's value, as the field rounds it.
bool MismoNumero(const std::string& texto, double valor, int decimales) {
  const double guardado = std::strtod(texto.c_str(), nullptr);
  return std::fabs(guardado - valor) <= 0.5 * std::pow(10.0, -decimales) + 1e-9;
}

// Copies the files of directory origen into destino keeping their modification times, so an
// index still describes its table.
void CopiarConFechas(const std::string& origen, const std::string& destino) {
  for (const auto& e : std::filesystem::directory_iterator(origen)) {
    const std::string a = destino + e.path().filename().string();
    ASSERT_TRUE(EscribirFichero(a, LeerFichero(e.path().string())));
    struct stat st {};
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    const struct timespec tiempos[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), tiempos, 0), 0);
  }
}

// One document on an installation of its own. The other copy is forked by the test before
// this process opens any table, and serves every run.
class CPartida {
 public:
  CPartida(bool compartida, COtraCopia& otra_) : otra(otra_) {
    xbase::SetPageCacheSharingForTesting(compartida ? 1 : 0);
  }
  ~CPartida() {
    xbase::DisarmFault();
    doc.reset();
    xbase::SetPageCacheSharingForTesting(-1);
  }

  std::string Carteras() const { return inst.Datos() + "CARTERAS.DBF"; }
  std::string Operaciones() const { return inst.Datos() + "OPERACIONES.DBF"; }
  CEntornoPrueba& Entorno() { return inst.Entorno(); }

  void CrearTitular(const std::string& nombre) {
    const std::string creado = doc->NuevoTitular();
    ASSERT_TRUE(doc->RenombrarTitular(creado, nombre));
    ASSERT_TRUE(doc->AbrirTitular(nombre));
    doc->SeleccionarTitular(nombre);
  }

  void Guardar(const std::string& descrip, const std::string& operac, const std::string& ddmmaaaa,
               double titulos, double importe) {
    COperacion op;
    op.descrip = descrip;
    op.operac = operac;
    op.fecha = ddmmaaaa.substr(4, 4) + ddmmaaaa.substr(2, 2) + ddmmaaaa.substr(0, 2);
    op.ntitul_1 = titulos;
    op.importe = importe;
    ASSERT_EQ(doc->GuardarOperacion(op, doc->NumeroOperaciones()), 1);
  }

  // OTRO with two operations, closed; ANA with three, open and current. The tables are left
  // in `plantilla` for the runs to start from.
  void Preparar(const std::string& plantilla) {
    Abrir();
    CrearTitular("OTRO");
    Guardar("REPSOL", "ADQ", "10051996", 40, 700);
    Guardar("REPSOL", "TRS", "11061999", 10, 300);
    ASSERT_TRUE(doc->CerrarTitular("OTRO"));
    doc->SeleccionarTitular("");
    CrearTitular("ANA");
    Guardar("TELEFONICA", "ADQ", "01021997", 100, 1000);
    Guardar("TELEFONICA", "ADQ", "01031998", 50, 600);
    Guardar("TELEFONICA", "TRS", "01061999", 90, 2000);
    std::vector<COperacion> mas;
    for (int i = 0; i < OperacionesDeMas(); ++i) {
      COperacion op;
      op.descrip = "VALOR " + std::to_string(100 + i % 97);
      op.operac = "ADQ";
      op.fecha = "1998" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(1 + i % 12) + "15";
      op.ntitul_1 = 1 + i;
      op.importe = 10.0 * (1 + i);
      mas.push_back(op);
    }
    if (!mas.empty()) {
      ASSERT_EQ(doc->ImportarOperaciones(mas), OperacionesDeMas());
    }
    ASSERT_EQ(doc->NumeroOperaciones(), 3 + OperacionesDeMas());
    doc.reset();
    CopiarConFechas(inst.Datos(), plantilla);
  }

  // The tables of `plantilla`, with ANA open and current, as the program would find them.
  void Partir(const std::string& plantilla) {
    CopiarConFechas(plantilla, inst.Datos());
    Abrir();
    ASSERT_TRUE(doc->AbrirTitular("ANA"));
    doc->SeleccionarTitular("ANA");
    ASSERT_EQ(doc->NumeroOperaciones(), 3 + OperacionesDeMas());
  }

  static int OperacionesDeMas() {
    const char* n = std::getenv("TARVIMO_FALLOS_OPERACIONES");
    return n != nullptr ? std::atoi(n) : 0;
  }

  CEstadoDoc Estado() const {
    CEstadoDoc e;
    doc->Titulares().Recorrer(
        [&](const std::string& nombre, const CCartera&) { e.titulares.insert(nombre); });
    for (int i = 0; i < doc->NumeroOperaciones(); ++i) {
      COperacion op;
      doc->LeerOperacion(i, op);
      e.operaciones.push_back(Vista(op));
    }
    return e;
  }

  std::string IdDe(const std::string& nombre) const {
    const CCartera* c = doc->Titulares().Buscar(nombre);
    return c != nullptr ? c->id : std::string();
  }

  COtraCopia& otra;
  CInstalacionPrueba inst;
  std::unique_ptr<CDoc> doc;
  CVistaPrueba vista;

 private:
  void Abrir() {
    doc = std::make_unique<CDoc>(inst.Entorno());
    ASSERT_TRUE(doc->NuevoDocumento());
    doc->CargarTitulares(true);
    doc->AnadirVista(&vista);
  }
};

// The raw records of one holder's operations, found by its identifier.
std::vector<std::string> FilasDe(const std::string& ruta, const std::string& id) {
  std::vector<std::string> filas;
  for (const std::string& r : RegistrosCrudos(ruta))
    if (r.compare(1, id.size(), id) == 0) filas.push_back(r);
  return filas;
}

std::vector<std::string> Vivas(std::vector<std::string> filas) {
  filas.erase(
      std::remove_if(filas.begin(), filas.end(), [](const std::string& f) { return f[0] == '*'; }),
      filas.end());
  std::sort(filas.begin(), filas.end());
  return filas;
}

struct CAccion {
  std::string nombre;
  // Brings the document to where the action starts (no fault armed).
  std::function<void(CPartida&)> preparar;
  // The action; answers false when it reported that it did not do what was asked.
  std::function<bool(CPartida&)> ejecutar;
  // Keys the action may show for a failure.
  std::set<std::string> claves = {"WIN051 ", "WIN057 "};
  bool reorganiza = false;
};

void Desordenar(CPartida& p) {
  // The rows as an older run left them: other order numbers and lot values never computed.
  CBaseDatos base{p.Entorno()};
  base.Configurar(p.inst.Datos(), 0, 1, "");
  CTabla tabla{base.Entorno()};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "operaciones", 1), 1);
  const std::string id = p.IdDe("ANA");
  for (int32_t r = 1; r <= 5; ++r) {
    ASSERT_EQ(tabla.IrARegistro(r), 1);
    std::string suyo;
    ASSERT_EQ(tabla.LeerTexto("idtitular", &suyo), 1);
    if (suyo != id) continue;
    const int32_t orden = 20 + r;
    const double cero = 0;
    ASSERT_EQ(tabla.EscribirCampo("n_orden", &orden, TIPO_ENTERO, 4), 1);
    ASSERT_EQ(tabla.EscribirCampo("ntitul_2", &cero, TIPO_DOBLE, 8), 1);
    ASSERT_EQ(tabla.EscribirCampo("valor", &cero, TIPO_DOBLE, 8), 1);
  }
  tabla.Cerrar();
  p.doc->SeleccionarTitular("ANA");
}

const std::vector<CAccion>& Acciones() {
  static const std::vector<CAccion> acciones = {
      {"crear un titular", [](CPartida&) {},
       [](CPartida& p) {
         const std::string nombre = p.doc->NuevoTitular();
         return p.doc->Titulares().Buscar(nombre) != nullptr;
       }},
      {"renombrar el titular", [](CPartida&) {},
       [](CPartida& p) { return p.doc->RenombrarTitular("ANA", "ANA MARIA"); }},
      {"guardar una operacion nueva", [](CPartida&) {},
       [](CPartida& p) {
         COperacion op;
         op.descrip = "TELEFONICA";
         op.operac = "ADQ";
         op.fecha = "19990401";
         op.ntitul_1 = 10;
         op.importe = 150;
         return p.doc->GuardarOperacion(op, p.doc->NumeroOperaciones()) == 1;
       }},
      {"guardar una operacion cambiada", [](CPartida&) {},
       [](CPartida& p) {
         COperacion op;
         p.doc->LeerOperacion(0, op);
         op.importe = 1100;
         op.ntitul_1 = 90;
         return p.doc->GuardarOperacion(op, 0) == 1;
       }},
      {"borrar una operacion", [](CPartida&) {},
       [](CPartida& p) {
         const int antes = p.doc->NumeroOperaciones();
         p.doc->BorrarOperacion(1);
         return p.doc->NumeroOperaciones() == antes - 1;
       }},
      {"valorar y guardarlo todo", Desordenar,
       [](CPartida& p) {
         p.doc->Valorar();
         return true;
       }},
      {"reorganizar",
       [](CPartida& p) {
         p.doc->BorrarOperacion(1);
         ASSERT_TRUE(p.doc->CerrarTitular("ANA"));
         p.doc->SeleccionarTitular("");
       },
       [](CPartida& p) {
         p.doc->ReorganizarDatos();
         return true;
       },
       {"WIN057 "},
       true},
  };
  return acciones;
}

// What a run of an action left, to compare with the clean run.
struct CResultadoAccion {
  bool hecho = false;
  CEstadoDoc estado;
  std::vector<std::string> mensajes;
  int64_t operaciones = 0;
};

// Everything the tables and the other copy must show while the document is still open.
// lotes_sin_guardar: how many rows may hold other lot values (ntitul_2, valor) than the list:
// the valuation's store of one operation failed and said so; the list keeps what the valuation
// computed, the table what it held, and the next valuation stores them.
void Comprobar(CPartida& p, const CAccion& accion, const std::string& idAna,
               const std::string& idOtro, const std::vector<std::string>& otras_antes,
               const std::vector<std::string>& vivas_antes, int lotes_sin_guardar) {
  const std::string actual = p.doc->NombreTitular();
  const CCartera* cartera = actual.empty() ? nullptr : p.doc->Titulares().Buscar(actual);

  // Locks: OPERACIONES is closed between actions; CARTERAS is open, locked only for the
  // current holder.
  const CBloqueosAjenos operaciones = p.otra.Preguntar(p.Operaciones());
  ASSERT_TRUE(operaciones.respondio);
  EXPECT_TRUE(operaciones.exclusiva) << "OPERACIONES stayed open";
  EXPECT_FALSE(operaciones.actualizacion);
  EXPECT_TRUE(operaciones.registros.empty());
  const CBloqueosAjenos carteras = p.otra.Preguntar(p.Carteras());
  ASSERT_TRUE(carteras.respondio);
  EXPECT_FALSE(carteras.actualizacion) << "the update lock of CARTERAS stayed taken";
  EXPECT_FALSE(carteras.exclusiva) << "the document no longer has CARTERAS open";
  std::vector<int32_t> bloqueados;
  if (cartera != nullptr) bloqueados.push_back(cartera->registro);
  EXPECT_EQ(carteras.registros, bloqueados);

  // CARTERAS holds the document's holders and nothing else, every tag right.
  const CRevision rc = RevisarTabla(p.Carteras(), EtiquetasCarteras());
  ASSERT_TRUE(rc.abierta) << rc.error;
  EXPECT_TRUE(rc.fallos.empty()) << ::testing::PrintToString(rc.fallos);
  std::map<std::string, std::string> enTabla;
  for (const CFilaRevisada* f : rc.Vivas()) {
    std::string nombre = f->campos.at("CARTERA");
    nombre.erase(nombre.find_last_not_of(' ') + 1);
    enTabla[nombre] = f->campos.at("IDTITULAR");
    const CCartera* c = p.doc->Titulares().Buscar(nombre);
    EXPECT_TRUE(c != nullptr && c->registro == f->registro) << "holder row " << f->registro;
  }
  std::map<std::string, std::string> enDocumento;
  p.doc->Titulares().Recorrer(
      [&](const std::string& nombre, const CCartera& c) { enDocumento[nombre] = c.id; });
  EXPECT_EQ(enTabla, enDocumento);

  // OPERACIONES: the other holder's rows untouched, the current holder's live rows are the list.
  const CRevision ro = RevisarTabla(p.Operaciones(), EtiquetasOperaciones());
  ASSERT_TRUE(ro.abierta) << ro.error;
  EXPECT_TRUE(ro.fallos.empty()) << ::testing::PrintToString(ro.fallos);
  for (const CFilaRevisada* f : ro.Vivas()) {
    bool deAlguien = false;
    p.doc->Titulares().Recorrer([&](const std::string&, const CCartera& c) {
      deAlguien = deAlguien || c.id == f->campos.at("IDTITULAR");
    });
    EXPECT_TRUE(deAlguien) << "live operation row " << f->registro << " belongs to no holder";
  }
  const std::vector<std::string> otras = FilasDe(p.Operaciones(), idOtro);
  if (accion.reorganiza) {
    EXPECT_EQ(Vivas(otras), Vivas(otras_antes));
    EXPECT_EQ(Vivas(FilasDe(p.Operaciones(), idAna)), vivas_antes);
    return;
  }
  EXPECT_EQ(otras, otras_antes) << "another holder's rows changed";
  // Matched by record number: a new operation joins the end of the list, not its tag place.
  const std::string key_id = cartera != nullptr ? cartera->id : std::string();
  std::map<int32_t, const CFilaRevisada*> suyas;
  for (const CFilaRevisada* f : ro.Vivas())
    if (f->campos.at("IDTITULAR") == key_id) suyas[f->registro] = f;
  ASSERT_EQ(static_cast<int>(suyas.size()), p.doc->NumeroOperaciones())
      << "the list and the table disagree";
  for (int i = 0; i < p.doc->NumeroOperaciones(); ++i) {
    SCOPED_TRACE("operation " + std::to_string(i));
    COperacion op;
    p.doc->LeerOperacion(i, op);
    const auto it = suyas.find(op.registro);
    ASSERT_NE(it, suyas.end()) << "record " << op.registro << " is not the holder's live row";
    const CFilaRevisada& f = *it->second;
    EXPECT_EQ(op.idtitular, f.campos.at("IDTITULAR"));
    EXPECT_EQ(op.descrip, f.campos.at("DESCRIP"));
    EXPECT_EQ(op.operac, f.campos.at("OPERAC"));
    EXPECT_EQ(op.fecha, f.campos.at("FECHA"));
    EXPECT_EQ(op.n_orden, std::atoi(f.campos.at("N_ORDEN").c_str()));
    EXPECT_TRUE(MismoNumero(f.campos.at("NTITUL_1"), op.ntitul_1, 4));
    EXPECT_TRUE(MismoNumero(f.campos.at("IMPORTE"), op.importe, 2));
    if (!MismoNumero(f.campos.at("NTITUL_2"), op.ntitul_2, 4) ||
        !MismoNumero(f.campos.at("VALOR"), op.valor, 2)) {
      EXPECT_GT(lotes_sin_guardar--, 0)
          << "lot values " << f.campos.at("NTITUL_2") << " " << f.campos.at("VALOR") << " stored, "
          << op.ntitul_2 << " " << op.valor << " in the list";
    }
  }
}

// Runs accion from the tables of plantilla with the nth file operation failing (0: none) and
// checks what it left.
CResultadoAccion Jugar(const CAccion& accion, bool compartida, COtraCopia& otra,
                       const std::string& plantilla, int64_t n, FaultEffect efecto,
                       const CResultadoAccion* limpia) {
  CResultadoAccion r;
  CPartida p(compartida, otra);
  p.Partir(plantilla);
  accion.preparar(p);
  if (::testing::Test::HasFatalFailure()) return r;
  const CEstadoDoc antes = p.Estado();
  const std::string idAna = p.IdDe("ANA");
  const std::string idOtro = p.IdDe("OTRO");
  const std::vector<std::string> otras_antes = FilasDe(p.Operaciones(), idOtro);
  const std::vector<std::string> vivas_antes = Vivas(FilasDe(p.Operaciones(), idAna));
  p.Entorno().Olvidar();

  const int64_t inicio = xbase::FaultOperationCount(FaultOp::kAny);
  if (n > 0) xbase::ArmFault(FaultOp::kAny, n, efecto);
  r.hecho = accion.ejecutar(p);
  xbase::DisarmFault();
  r.operaciones = xbase::FaultOperationCount(FaultOp::kAny) - inicio;
  r.mensajes = p.Entorno().Claves();
  r.estado = p.Estado();
  const bool golpeado = n > 0 && r.operaciones >= n;

  for (const std::string& clave : r.mensajes)
    EXPECT_EQ(accion.claves.count(clave), 1u) << "message " << clave;
  if (limpia != nullptr && r.mensajes.empty()) {
    // Nobody was told of a failure: the action did all it should.
    EXPECT_TRUE(r.hecho);
    if (!accion.reorganiza) {
      EXPECT_EQ(r.estado, limpia->estado)
          << Describir(r.estado) << "\nclean:" << Describir(limpia->estado);
    }
    for (const std::string& tabla : {p.Carteras(), p.Operaciones()}) {
      if (!accion.reorganiza) break;
      for (const std::string& fila : RegistrosCrudos(tabla))
        EXPECT_NE(fila[0], '*') << tabla << " was not packed, and nobody was told";
    }
  }
  if (!r.hecho) {
    EXPECT_TRUE(golpeado) << "failed without a fault";
    EXPECT_FALSE(r.mensajes.empty()) << "failed without telling the user";
    EXPECT_EQ(r.estado, antes) << "a store reported failed changed the list\n"
                               << Describir(r.estado);
  }
  const int avisos = static_cast<int>(std::count(r.mensajes.begin(), r.mensajes.end(), "WIN057 "));
  Comprobar(p, accion, idAna, idOtro, otras_antes, vivas_antes, std::min(avisos, 1));
  if (::testing::Test::HasFailure() || limpia == nullptr) return r;

  // The user repeats the action once the disk has room again.
  if (!r.hecho) {
    p.Entorno().Olvidar();
    EXPECT_TRUE(accion.ejecutar(p)) << "the repeated action failed";
    EXPECT_TRUE(p.Entorno().mensajes.empty());
    Comprobar(p, accion, idAna, idOtro, otras_antes, vivas_antes, 0);
  }
  return r;
}

struct CCifras {
  int ejecuciones = 0;  // runs with a fault armed
  int golpeadas = 0;    // ... in which it struck
  int avisadas = 0;     // ... in which the user was shown a message
  int fallidas = 0;     // ... in which the action reported that it did not do what was asked
};

// (action, shared page cache)
class FallosDocumento : public ::testing::TestWithParam<std::tuple<size_t, bool>> {
 protected:
  void SetUp() override { xbase::SetUpdateLockWaitMsForTesting(2000); }
  void TearDown() override { xbase::SetUpdateLockWaitMsForTesting(10000); }
};

TEST_P(FallosDocumento, CadaFalloDeDiscoSeAvisaYNadaSeDaPorGuardadoSinEstarlo) {
  const CAccion& accion = Acciones()[std::get<0>(GetParam())];
  const bool compartida = std::get<1>(GetParam());
  COtraCopia otra;  // before this process opens any table
  CDirectorioTemporal plantilla;
  {
    CPartida p(compartida, otra);
    p.Preparar(plantilla.Ruta());
    ASSERT_FALSE(HasFailure());
  }
  const CResultadoAccion limpia =
      Jugar(accion, compartida, otra, plantilla.Ruta(), 0, FaultEffect::kIo, nullptr);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(limpia.hecho);
  ASSERT_TRUE(limpia.mensajes.empty()) << ::testing::PrintToString(limpia.mensajes);
  ASSERT_GT(limpia.operaciones, 0);
  CCifras cifras;
  for (int64_t n = 1; n <= limpia.operaciones; ++n) {
    for (FaultEffect efecto : {FaultEffect::kNoSpace, FaultEffect::kIo, FaultEffect::kShortWrite}) {
      SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(limpia.operaciones) +
                   ": " + xbase::FaultEffectName(efecto));
      const CResultadoAccion r =
          Jugar(accion, compartida, otra, plantilla.Ruta(), n, efecto, &limpia);
      if (HasFailure()) return;
      ++cifras.ejecuciones;
      cifras.golpeadas += r.operaciones >= n;
      cifras.avisadas += !r.mensajes.empty();
      cifras.fallidas += !r.hecho;
    }
  }
  // The sweep is worth something only if faults reached the user.
  EXPECT_GT(cifras.avisadas, 0);
  std::printf(
      "%s, %s cache: %lld operations, %d faults injected, %d struck, %d shown, %d refused\n",
      accion.nombre.c_str(), compartida ? "shared" : "private",
      static_cast<long long>(limpia.operaciones), cifras.ejecuciones, cifras.golpeadas,
      cifras.avisadas, cifras.fallidas);
}

INSTANTIATE_TEST_SUITE_P(Acciones, FallosDocumento,
                         ::testing::Combine(::testing::Range<size_t>(0, Acciones().size()),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, bool>>& i) {
                           std::string nombre;
                           for (char c : Acciones()[std::get<0>(i.param)].nombre)
                             nombre += c == ' ' ? '_' : c;
                           return nombre + (std::get<1>(i.param) ? "_compartida" : "_propia");
                         });

// Deleting a CARTERAS row takes that row's lock, and the engine keeps one record lock per table:
// the current holder's portfolio lock must come back at once, or another copy could open the
// holder this document is working on.
TEST(FallosBloqueoCartera, ElTitularAbiertoSigueBloqueadoTrasBorrarOtraFilaDeCarteras) {
  COtraCopia otra;
  CDirectorioTemporal plantilla;
  {
    CPartida p(true, otra);
    p.Preparar(plantilla.Ruta());
  }
  const auto bloqueoDeAna = [&](CPartida& p, int32_t registro) {
    EXPECT_EQ(p.otra.Preguntar(p.Carteras()).registros, std::vector<int32_t>{registro});
    EXPECT_EQ(p.doc->NombreTitular(), "ANA");
  };
  {
    SCOPED_TRACE("another holder deleted");
    CPartida p(true, otra);
    p.Partir(plantilla.Ruta());
    const int32_t registro = p.doc->Titulares().Buscar("ANA")->registro;
    p.doc->BorrarTitular("OTRO");
    ASSERT_EQ(p.doc->Titulares().Buscar("OTRO"), nullptr);
    bloqueoDeAna(p, registro);
  }
  // A new holder whose record could not be appended: the first file operation of the creation
  // that makes it show WIN051 alone. No record is left behind, nameless or not.
  const auto cuantos = [](CDoc& doc) {
    int n = 0;
    doc.Titulares().Recorrer([&](const std::string&, const CCartera&) { ++n; });
    return n;
  };
  bool visto = false;
  for (int64_t n = 1; n <= 20 && !visto; ++n) {
    SCOPED_TRACE("a new holder not appended, operation " + std::to_string(n));
    CPartida p(true, otra);
    p.Partir(plantilla.Ruta());
    p.Entorno().Olvidar();
    const int32_t registro = p.doc->Titulares().Buscar("ANA")->registro;
    const int antes = cuantos(*p.doc);
    xbase::ArmFault(FaultOp::kAny, n, FaultEffect::kIo);
    p.doc->NuevoTitular();
    xbase::DisarmFault();
    if (p.Entorno().Claves() != std::vector<std::string>{"WIN051 "}) continue;
    visto = true;
    bloqueoDeAna(p, registro);
    p.doc->ActualizarTitulares();
    EXPECT_EQ(cuantos(*p.doc), antes);
    EXPECT_EQ(p.doc->Titulares().Buscar(""), nullptr);
  }
  EXPECT_TRUE(visto);
}

// The results files under a real file-size limit. In a child process (the limit is the
// process's): a holder with seven rows of group F2 in two securities is valued once without a
// limit, which gives the whole file, and then again with RLIMIT_FSIZE set and SIGXFSZ ignored,
// so that writes past the limit fail with EFBIG. The child writes what it saw into `informe`
// files for the parent to check.
int ValorarConLimite(const std::string& informe, rlim_t limite) {
  CInstalacionPrueba inst;
  CDoc doc(inst.Entorno());
  if (!doc.NuevoDocumento()) return 10;
  doc.CargarTitulares(true);
  const std::string creado = doc.NuevoTitular();
  if (!doc.RenombrarTitular(creado, "ANA") || !doc.AbrirTitular("ANA")) return 11;
  doc.SeleccionarTitular("ANA");
  struct Op {
    const char* descrip;
    const char* operac;
    const char* fecha;
    double titulos, importe;
  };
  const Op ops[] = {
      {"TELEFONICA", "ADQ", "19980105", 100, 1000}, {"TELEFONICA", "TRS", "19990201", 10, 150},
      {"TELEFONICA", "TRS", "19990301", 10, 160},   {"TELEFONICA", "TRS", "19990401", 10, 170},
      {"TELEFONICA", "TRS", "19990501", 10, 180},   {"TELEFONICA", "TRS", "19990601", 10, 190},
      {"REPSOL", "ADQ", "19980310", 50, 500},       {"REPSOL", "TRS", "19990710", 5, 70},
      {"REPSOL", "TRS", "19990810", 5, 80},
  };
  for (const Op& o : ops) {
    COperacion op;
    op.descrip = o.descrip;
    op.operac = o.operac;
    op.fecha = o.fecha;
    op.ntitul_1 = o.titulos;
    op.importe = o.importe;
    if (doc.GuardarOperacion(op, doc.NumeroOperaciones()) != 1) return 12;
  }
  const std::string ruta = inst.Local() + "GANPERF2.DAT";
  doc.Valorar();
  const std::string referencia = LeerFichero(ruta);
  inst.Entorno().Olvidar();
  // The installation's copy of the catalogue has new file times, so its first open rebuilds
  // its index: done now, the count below is the valuation's alone.
  CDlgMensaje catalogo{inst.Entorno()};
  if (!catalogo.CargarMensaje("NOESPA ", true)) return 16;

  rlimit antes{};
  ::getrlimit(RLIMIT_FSIZE, &antes);
  ::signal(SIGXFSZ, SIG_IGN);
  const int64_t operaciones = xbase::FaultOperationCount(FaultOp::kAny);
  rlimit limitado = antes;
  limitado.rlim_cur = limite;
  if (::setrlimit(RLIMIT_FSIZE, &limitado) != 0) return 13;
  doc.Valorar();
  if (::setrlimit(RLIMIT_FSIZE, &antes) != 0) return 14;
  const int64_t enTablas = xbase::FaultOperationCount(FaultOp::kAny) - operaciones;

  std::string claves;
  for (const std::string& c : inst.Entorno().Claves()) claves += c + "\n";
  const bool escrito =
      EscribirFichero(informe + "referencia", referencia) &&
      EscribirFichero(informe + "final", LeerFichero(ruta)) &&
      EscribirFichero(informe + "claves", claves) &&
      EscribirFichero(informe + "tablas", std::to_string(enTablas)) &&
      EscribirFichero(informe + "f3", ExisteRuta(inst.Local() + "GANPERF3.DAT") ? "1" : "0");
  return escrito ? 0 : 15;
}

TEST(FallosResultados, UnDiscoLlenoDaNOESPAYElFicheroGuardaLasFilasEnterasEscritasAntes) {
  struct Caso {
    rlim_t limite;
    size_t filas;  // whole rows the file keeps
  };
  const Caso casos[] = {
      {3 * TAMANO_RESULTADO + 30, 3},  // the limit falls inside the fourth row
      {3 * TAMANO_RESULTADO, 3},       // ... exactly after the third
      {TAMANO_RESULTADO - 1, 0},       // not even one row fits
      {0, 0},                          // nothing at all can be written
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE("limit " + std::to_string(caso.limite));
    CDirectorioTemporal informe;
    CProcesoHijo hijo([&](CProcesoHijo&) { return ValorarConLimite(informe.Ruta(), caso.limite); });
    ASSERT_EQ(hijo.Terminar(60), 0);
    const std::string referencia = LeerFichero(informe.Ruta() + "referencia");
    ASSERT_EQ(referencia.size(), 7u * TAMANO_RESULTADO);
    // The valuation stored nothing new in the tables, so only the results file met the limit.
    EXPECT_EQ(LeerFichero(informe.Ruta() + "tablas"), "0");
    // The rows written before the failure, whole, in the order they were written.
    EXPECT_EQ(LeerFichero(informe.Ruta() + "final"),
              referencia.substr(0, caso.filas * TAMANO_RESULTADO));
    const std::string claves = LeerFichero(informe.Ruta() + "claves");
    EXPECT_NE(claves.find("NOESPA \n"), std::string::npos) << claves;
    std::string solo = claves;
    for (size_t at; (at = solo.find("NOESPA \n")) != std::string::npos;) solo.erase(at, 8);
    EXPECT_EQ(solo, "") << "other messages: " << claves;
    EXPECT_EQ(LeerFichero(informe.Ruta() + "f3"), "0");
  }
}

TEST(FallosResultados, UnFicheroDeResultadosQueNoSePuedeAbrirDaWIN131YLaValoracionSigue) {
  CInstalacionPrueba inst;
  CDoc doc(inst.Entorno());
  ASSERT_TRUE(doc.NuevoDocumento());
  doc.CargarTitulares(true);
  const std::string creado = doc.NuevoTitular();
  ASSERT_TRUE(doc.RenombrarTitular(creado, "ANA"));
  ASSERT_TRUE(doc.AbrirTitular("ANA"));
  doc.SeleccionarTitular("ANA");
  // In its place a directory, which no open for writing takes.
  ASSERT_TRUE(std::filesystem::create_directory(inst.Local() + "GANPERF2.DAT"));
  for (const char* fecha : {"19980105", "19990201"}) {
    COperacion op;
    op.descrip = "TELEFONICA";
    op.operac = std::string(fecha) == "19980105" ? "ADQ" : "TRS";
    op.fecha = fecha;
    op.ntitul_1 = 10;
    op.importe = 100;
    inst.Entorno().Olvidar();
    ASSERT_EQ(doc.GuardarOperacion(op, doc.NumeroOperaciones()), 1);
  }
  // The sale's row of group F2 could not be written; the operations are stored all the same.
  EXPECT_EQ(inst.Entorno().Claves(), std::vector<std::string>{"WIN131 "});
  EXPECT_EQ(doc.NumeroOperaciones(), 2);
  EXPECT_TRUE(std::filesystem::is_directory(inst.Local() + "GANPERF2.DAT"));
}

// A hostile import file: one row whose number passes the entry rules but does not fit its
// field. The file is imported whole or not at all, as for a row the entry rules refuse.
TEST(FallosImportacion, UnaFilaQueNoCabeEnSusCamposNoDejaLaImportacionAMedias) {
  CInstalacionPrueba inst;
  CDoc doc(inst.Entorno());
  ASSERT_TRUE(doc.NuevoDocumento());
  doc.CargarTitulares(true);
  const std::string creado = doc.NuevoTitular();
  ASSERT_TRUE(doc.RenombrarTitular(creado, "ANA"));
  ASSERT_TRUE(doc.AbrirTitular("ANA"));
  doc.SeleccionarTitular("ANA");
  std::vector<COperacion> nuevas;
  for (double titulos : {10.0, 20.0, 1e12, 30.0}) {
    COperacion op;
    ASSERT_EQ(ComprobarEntrada({"TELEFONICA", "ADQ", "01/02/1998", std::to_string(titulos), "100"},
                               30, &op),
              EFalloEntrada::kNinguno);
    nuevas.push_back(op);
  }
  inst.Entorno().Olvidar();
  EXPECT_EQ(doc.ImportarOperaciones(nuevas), 0);
  EXPECT_EQ(inst.Entorno().Claves(), std::vector<std::string>{"KD00010"});
  EXPECT_EQ(doc.NumeroOperaciones(), 0);
  const CRevision revision = RevisarTabla(inst.Datos() + "OPERACIONES.DBF", EtiquetasOperaciones());
  ASSERT_TRUE(revision.abierta);
  EXPECT_TRUE(revision.Vivas().empty()) << revision.Vivas().size() << " rows were imported";
}

}  // namespace
