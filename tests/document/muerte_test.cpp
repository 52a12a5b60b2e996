// Crashes of a copy of the program, at document level. A copy in a child process works on its
// holders at random (CCopiaPrueba), announcing each change before it starts and when it has
// returned; it is killed with SIGKILL after a random delay or at an exact file operation (the
// engine's fault seam). Then the next copy, in the parent, must find: the tables open at once
// and their tags agree with full scans; every holder and operation whose store had returned is
// there with its values and under its own holder; the change under way is there whole or not at
// all (a changed operation may hold a first part of its new fields); the dead copy's portfolio
// lock is gone, so its holder opens at once; and a reorganisation finds the tables free, keeps
// only the live records and rebuilds correct tags.
//
// TARVIMO_MUERTES sets how many timed kills each timed test makes, and TARVIMO_MUERTE_PASO
// every how many file operations the sweep kills (1: every one), for runs by hand.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "copia_prueba.h"
#include "document/doc.h"
#include "instalacion_prueba.h"
#include "proceso_hijo.h"
#include "puesto_prueba.h"
#include "tablas_prueba.h"
#include "xbase/engine.h"
#include "xbase/fault.h"

namespace {

namespace fs = std::filesystem;

int Variable(const char* nombre, int defecto) {
  const char* v = std::getenv(nombre);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : defecto;
}

std::vector<std::string> Partir(const std::string& linea) {
  std::vector<std::string> partes;
  std::stringstream s(linea);
  for (std::string p; std::getline(s, p, '\t');) partes.push_back(p);
  return partes;
}

std::string Unir(const std::vector<std::string>& p, size_t desde, size_t n) {
  std::string t;
  for (size_t i = desde; i < desde + n && i < p.size(); ++i) t += (i > desde ? "|" : "") + p[i];
  return t;
}

const std::string kSinTitular(19, ' ');

// What the tables hold, read from the files.
struct CEstado {
  std::map<std::string, std::string> titulares;                   // live: id -> name
  std::map<std::string, std::multiset<std::string>> operaciones;  // live: idtitular -> keys
  int borradas = 0;                                               // records marked deleted
};

CEstado Leer(const std::string& datos, std::vector<std::string>* problemas) {
  CEstado e;
  std::vector<CFilaLeida> filas;
  std::string error;
  if (!LeerFilas(datos + "CARTERAS.DBF", &filas, &error)) problemas->push_back(error);
  for (const CFilaLeida& f : filas) {
    if (f.borrada) {
      ++e.borradas;
      continue;
    }
    if (!e.titulares.emplace(f.campos.at("idtitular"), f.Texto("cartera")).second)
      problemas->push_back("two live holders have the identifier " + f.campos.at("idtitular"));
  }
  if (!LeerFilas(datos + "OPERACIONES.DBF", &filas, &error)) problemas->push_back(error);
  for (const CFilaLeida& f : filas) {
    if (f.borrada) {
      ++e.borradas;
      continue;
    }
    e.operaciones[f.campos.at("idtitular")].insert(CCopiaPrueba::ClaveOperacion(f));
  }
  return e;
}

// The parent's model: what the copies' changes that returned left, and the change under way.
struct CModelo {
  struct CTitular {
    std::string nombre;
    bool vivo = true;
    std::multiset<std::string> operaciones;
  };
  std::map<std::string, CTitular> titulares;  // by id
  int sueltas = 0;                            // rows that crashes left with no holder

  struct CCambio {
    std::string tipo, id, clave;
    std::vector<std::string> nuevos;  // C: the five new fields
  };
  std::optional<CCambio> enCurso;
  std::map<std::string, int> empezados;

  // Applies the announcements of a copy; "F" lines are failures it found.
  void Aplicar(const std::vector<std::string>& lineas, std::vector<std::string>* fallos) {
    for (const std::string& l : lineas) {
      const std::vector<std::string> p = Partir(l);
      if (p.empty()) continue;
      if (p[0] == "F") fallos->push_back(l.substr(2));
      if (p[0] == "N") enCurso.reset();
      if (p[0] == "B" && p.size() >= 2) {
        CCambio c;
        c.tipo = p[1];
        if (p.size() >= 3) c.id = p[2];
        if (c.tipo == "A") c.clave = Unir(p, 3, 5);
        if (c.tipo == "D" && p.size() >= 4) c.clave = p[3];
        if (c.tipo == "C" && p.size() >= 9) {
          c.clave = p[3];
          c.nuevos.assign(p.begin() + 4, p.begin() + 9);
        }
        ++empezados[c.tipo];
        enCurso = c;
      }
      if (p[0] == "E" && enCurso) {
        const CCambio& c = *enCurso;
        if (c.tipo == "T" && p.size() >= 4) titulares[p[3]] = {p[2], true, {}};
        if (c.tipo == "A") titulares[c.id].operaciones.insert(c.clave);
        if (c.tipo == "C") {
          Quitar(&titulares[c.id].operaciones, c.clave);
          titulares[c.id].operaciones.insert(Unir(c.nuevos, 0, 5));
        }
        if (c.tipo == "D") Quitar(&titulares[c.id].operaciones, c.clave);
        if (c.tipo == "X") titulares[c.id] = {titulares[c.id].nombre, false, {}};
        enCurso.reset();
      }
    }
  }

  static void Quitar(std::multiset<std::string>* ops, const std::string& clave) {
    const auto it = ops->find(clave);
    if (it != ops->end()) ops->erase(it);
  }

  // The ways the change under way may have left the operations of holder id.
  std::vector<std::multiset<std::string>> Admitidas(const std::string& id) const {
    const auto it = titulares.find(id);
    std::multiset<std::string> antes;
    if (it != titulares.end() && it->second.vivo) antes = it->second.operaciones;
    std::vector<std::multiset<std::string>> admitidas{antes};
    if (!enCurso || enCurso->id != id) return admitidas;
    const CCambio& c = *enCurso;
    if (c.tipo == "A") {
      admitidas.push_back(antes);
      admitidas.back().insert(c.clave);
    } else if (c.tipo == "D") {
      admitidas.push_back(antes);
      Quitar(&admitidas.back(), c.clave);
    } else if (c.tipo == "C") {
      // The fields are written one by one, in the order of the key: any first part of them new.
      std::vector<std::string> v;
      std::stringstream s(c.clave);
      for (std::string x; std::getline(s, x, '|');) v.push_back(x);
      for (size_t j = 1; j <= 5 && v.size() == 5; ++j) {
        std::vector<std::string> mezcla = v;
        for (size_t k = 0; k < j; ++k) mezcla[k] = c.nuevos[k];
        admitidas.push_back(antes);
        Quitar(&admitidas.back(), c.clave);
        admitidas.back().insert(Unir(mezcla, 0, 5));
      }
    }
    return admitidas;
  }

  // Compares what the tables hold with the model; then the model takes what they hold.
  void Comprobar(const CEstado& e, std::vector<std::string>* problemas) {
    const bool creando = enCurso && enCurso->tipo == "T";
    const bool borrandoTitular = enCurso && enCurso->tipo == "X";
    int nuevos = 0;
    for (const auto& [id, nombre] : e.titulares) {
      const auto it = titulares.find(id);
      if (it == titulares.end()) {
        if (!creando || ++nuevos > 1)
          problemas->push_back("an unknown holder appeared: " + nombre + " " + id);
      } else if (!it->second.vivo) {
        problemas->push_back("deleted holder " + it->second.nombre + " is back");
      } else if (it->second.nombre != nombre) {
        problemas->push_back("holder " + it->second.nombre + " is now called " + nombre);
      }
    }
    for (const auto& [id, t] : titulares) {
      if (t.vivo && e.titulares.count(id) == 0 && !(borrandoTitular && enCurso->id == id))
        problemas->push_back("holder " + t.nombre + " is gone");
    }
    std::set<std::string> ids;
    for (const auto& [id, t] : titulares) ids.insert(id);
    for (const auto& [id, ops] : e.operaciones) ids.insert(id);
    ids.erase(kSinTitular);
    for (const std::string& id : ids) {
      const auto it = e.operaciones.find(id);
      const std::multiset<std::string> tiene =
          it == e.operaciones.end() ? std::multiset<std::string>() : it->second;
      const std::vector<std::multiset<std::string>> admitidas = Admitidas(id);
      bool bien = std::find(admitidas.begin(), admitidas.end(), tiene) != admitidas.end();
      if (!bien && borrandoTitular && enCurso->id == id)
        bien = std::includes(admitidas[0].begin(), admitidas[0].end(), tiene.begin(), tiene.end());
      if (!bien) {
        std::string t, d;
        for (const std::string& k : tiene) t += "\n    " + k;
        for (const std::string& k : admitidas[0]) d += "\n    " + k;
        problemas->push_back(
            "holder " + (titulares.count(id) ? titulares[id].nombre : id) + " holds" + t +
            "\n  where the changes that returned leave" + d +
            (enCurso ? "\n  with " + enCurso->tipo + " " + enCurso->clave + " under way" : ""));
      }
    }
    const auto sueltasAhora = e.operaciones.find(kSinTitular);
    const int n =
        sueltasAhora == e.operaciones.end() ? 0 : static_cast<int>(sueltasAhora->second.size());
    if (n > sueltas + (enCurso && enCurso->tipo == "A" ? 1 : 0))
      problemas->push_back(std::to_string(n) + " operations belong to no holder");

    // What the tables hold becomes the model.
    for (auto& [id, t] : titulares) {
      if (e.titulares.count(id) == 0) {
        t.vivo = false;
        t.operaciones.clear();
      }
    }
    for (const auto& [id, nombre] : e.titulares) {
      CTitular& t = titulares[id];
      t.nombre = nombre;
      t.vivo = true;
      const auto ops = e.operaciones.find(id);
      t.operaciones = ops == e.operaciones.end() ? std::multiset<std::string>() : ops->second;
    }
    sueltas = n;
    enCurso.reset();
  }
};

// The next copy of the program, in the parent: it starts, every holder opens at once (the dead
// copy's lock went with it) and shows what the tables hold; then, when asked, it reorganises.
void ComoLaSiguienteCopia(CInstalacionPrueba& inst, const CEstado& estado, bool reorganizar,
                          std::vector<std::string>* problemas) {
  inst.Entorno().Olvidar();
  {
    CDoc doc(inst.Entorno());
    if (!doc.NuevoDocumento()) {
      problemas->push_back("the next copy cannot start");
      return;
    }
    doc.CargarTitulares(true);
    for (const auto& [id, nombre] : estado.titulares) {
      if (nombre.empty() || doc.Titulares().Buscar(nombre) == nullptr ||
          doc.Titulares().Buscar(nombre)->id != id)
        continue;
      if (!doc.AbrirTitular(nombre)) {
        problemas->push_back("holder " + nombre + " does not open at once");
        continue;
      }
      doc.SeleccionarTitular(nombre);
      std::multiset<std::string> lista;
      for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
        COperacion op;
        doc.LeerOperacion(i, op);
        lista.insert(CCopiaPrueba::ClaveOperacion(op));
      }
      const auto ops = estado.operaciones.find(id);
      if (lista != (ops == estado.operaciones.end() ? std::multiset<std::string>() : ops->second))
        problemas->push_back("the next copy's list of " + nombre + " differs from the table");
      doc.CerrarTitular(nombre);
      doc.SeleccionarTitular("");
    }
    if (reorganizar) doc.ReorganizarDatos();
    doc.CerrarDocumento();
  }
  for (const CMensajeCompuesto& m : inst.Entorno().mensajes)
    problemas->push_back("the next copy was shown " + m.clave + " " + m.texto);
  xbase::Engine::Instance().CloseAll();
}

// Everything the parent checks after a copy died; the model then takes what the tables hold.
void ComprobarTrasLaMuerte(CInstalacionPrueba& inst, CModelo* modelo,
                           const std::vector<std::string>& lineas, bool reorganizar,
                           const std::string& cuando) {
  std::vector<std::string> problemas;
  modelo->Aplicar(lineas, &problemas);
  for (const std::string& p : ComprobarEtiquetas(inst.Datos())) problemas.push_back(p);
  const CEstado estado = Leer(inst.Datos(), &problemas);
  modelo->Comprobar(estado, &problemas);
  ComoLaSiguienteCopia(inst, estado, reorganizar, &problemas);
  if (reorganizar) {
    for (const std::string& p : ComprobarEtiquetas(inst.Datos()))
      problemas.push_back("after reorganising: " + p);
    const CEstado despues = Leer(inst.Datos(), &problemas);
    if (despues.borradas != 0)
      problemas.push_back("after reorganising " + std::to_string(despues.borradas) +
                          " deleted records remain");
    if (despues.titulares != estado.titulares || despues.operaciones != estado.operaciones)
      problemas.push_back("reorganising changed the live records");
  }
  for (const std::string& p : problemas) ADD_FAILURE() << cuando << ": " << p;
}

// Every line the child wrote, after its end.
std::vector<std::string> Lineas(CProcesoHijo& hijo, std::vector<std::string> ya) {
  for (std::string l; !(l = hijo.Esperar(5)).empty();) ya.push_back(l);
  return ya;
}

struct CPlan {
  uint32_t semilla = 1;
  int pasos = -1;             // changes to make; -1: until killed
  bool mismoTitular = false;  // work on the first holder only, never letting its lock go
  bool reorganizar = false;   // reorganise now and then (3 changes in 100)
  int64_t matarEn = 0;        // > 0: SIGKILL at that file operation after the start
};

// The copy in the child: starts, tells "listo", works, and reports what it found wrong.
int Copia(CProcesoHijo& yo, const CPuestoPrueba& puesto, const CPlan& plan) {
  xbase::Engine::Instance().CloseAll();
  CCopiaPrueba copia(puesto, 0, plan.semilla, [&](const std::string& l) { yo.Avisar(l); });
  copia.alCambiarCandado = [&](const std::string& id) {
    if (!id.empty()) yo.Avisar("L\t" + id);
  };
  size_t contados = 0;
  auto informar = [&] {
    for (; contados < copia.fallos.size(); ++contados) yo.Avisar("F\t" + copia.fallos[contados]);
  };
  if (!copia.Iniciar()) {
    informar();
    return 10;
  }
  if (plan.mismoTitular && copia.Titulares().empty()) copia.Paso();  // creates its holder
  if (plan.mismoTitular && !copia.Abrir(copia.Titulares().begin()->first)) {
    informar();
    return 12;
  }
  yo.Avisar("listo");
  const int64_t antes = xbase::FaultOperationCount(xbase::FaultOp::kAny);
  if (plan.matarEn > 0)
    xbase::ArmFault(xbase::FaultOp::kAny, plan.matarEn, xbase::FaultEffect::kKill);
  std::mt19937 azar(plan.semilla);
  for (int paso = 0; plan.pasos < 0 || paso < plan.pasos; ++paso) {
    std::vector<std::string> tablas;
    if (plan.reorganizar && (azar() % 100 < 3 || (plan.pasos > 0 && paso == plan.pasos / 2)))
      copia.Reorganizar(&tablas);
    else if (plan.mismoTitular)
      copia.PasoEnElTitularActual();
    else
      copia.Paso();
    informar();
  }
  yo.Avisar("operaciones\t" +
            std::to_string(xbase::FaultOperationCount(xbase::FaultOp::kAny) - antes));
  copia.Terminar();
  informar();
  return copia.fallos.empty() ? 0 : 11;
}

// A copy of the database directory, put back byte for byte (with the modification times the
// indexes remember) before each run of a script.
class CFoto {
 public:
  explicit CFoto(const std::string& datos) : datos(datos) {
    for (const auto& e : fs::directory_iterator(datos)) {
      struct stat st {};
      ::stat(e.path().c_str(), &st);
      ficheros[e.path().string()] = {LeerFichero(e.path().string()), st.st_mtim};
    }
  }
  void Reponer() const {
    for (const auto& e : fs::directory_iterator(datos)) {
      if (ficheros.count(e.path().string()) == 0) fs::remove(e.path());
    }
    for (const auto& [ruta, f] : ficheros) {
      EscribirFichero(ruta, f.first);
      const struct timespec t[2] = {f.second, f.second};
      ::utimensat(AT_FDCWD, ruta.c_str(), t, 0);
    }
  }

 private:
  std::string datos;
  std::map<std::string, std::pair<std::string, struct timespec>> ficheros;
};

// A copy that dies while it holds a holder's lock and works on it: the lock goes at once, and
// everything it stored is there.
TEST(MuerteDeUnaCopia, SuCandadoSeVaAlMomentoYLoGuardadoQueda) {
  CInstalacionPrueba inst;
  xbase::Engine::Instance().CloseAll();
  const CPuestoPrueba puesto(inst, "victima");
  CModelo modelo;
  std::mt19937 azar(42);
  const int rondas = Variable("TARVIMO_MUERTES", 12);
  for (int ronda = 0; ronda < rondas && !::testing::Test::HasFailure(); ++ronda) {
    CPlan plan;
    plan.semilla = static_cast<uint32_t>(ronda + 1);
    plan.mismoTitular = true;
    CProcesoHijo hijo([&](CProcesoHijo& yo) { return Copia(yo, puesto, plan); });
    std::vector<std::string> lineas;
    std::string id;
    for (std::string l; (l = hijo.Esperar(20)) != "listo";) {
      ASSERT_FALSE(l.empty()) << "the copy did not start";
      if (l.rfind("L\t", 0) == 0) id = l.substr(2);
      lineas.push_back(l);
    }
    // While it works on, its holder is refused to another copy.
    {
      CDoc doc(inst.Entorno());
      ASSERT_TRUE(doc.NuevoDocumento());
      doc.CargarTitulares(true);
      std::string nombre;
      doc.Titulares().Recorrer([&](const std::string& n, const CCartera& c) {
        if (c.id == id) nombre = n;
      });
      ASSERT_FALSE(nombre.empty());
      EXPECT_TRUE(doc.TitularBloqueado(nombre));
      EXPECT_FALSE(doc.AbrirTitular(nombre));
      std::this_thread::sleep_for(std::chrono::milliseconds(azar() % 30));
      hijo.Matar();
      // At once: one call, no retry, no message.
      inst.Entorno().Olvidar();
      EXPECT_FALSE(doc.TitularBloqueado(nombre));
      EXPECT_TRUE(doc.AbrirTitular(nombre)) << "round " << ronda;
      EXPECT_TRUE(inst.Entorno().mensajes.empty());
      doc.CerrarTitular(nombre);
      doc.CerrarDocumento();
    }
    xbase::Engine::Instance().CloseAll();
    ComprobarTrasLaMuerte(inst, &modelo, Lineas(hijo, lineas), ronda % 3 == 2,
                          "round " + std::to_string(ronda));
  }
  std::printf(
      "[ figures  ] %d copies killed holding their lock; %d appends, %d changes, %d "
      "deletes, %d valuations started\n",
      rondas, modelo.empezados["A"], modelo.empezados["C"], modelo.empezados["D"],
      modelo.empezados["V"]);
}

// Each in turn of a fixed script's file operations (or every n-th, for CI) is where the copy
// dies; after each, a reorganisation.
TEST(MuerteDeUnaCopia, EnCadaOperacionDeFicheroDeUnGuion) {
  CInstalacionPrueba inst;
  xbase::Engine::Instance().CloseAll();
  const CPuestoPrueba puesto(inst, "victima");
  // The tables the script starts from: two holders with operations, some deleted.
  CModelo inicio;
  {
    CPlan relleno;
    relleno.semilla = 3;
    relleno.pasos = 40;
    CProcesoHijo hijo([&](CProcesoHijo& yo) { return Copia(yo, puesto, relleno); });
    const std::vector<std::string> lineas = Lineas(hijo, {});
    ASSERT_EQ(hijo.Terminar(), 0) << lineas.back();
    ComprobarTrasLaMuerte(inst, &inicio, lineas, false, "filling");
  }
  ASSERT_FALSE(::testing::Test::HasFailure());
  const CFoto foto(inst.Datos());

  CPlan guion;
  guion.semilla = 9;
  guion.pasos = 16;
  guion.reorganizar = true;
  int64_t operaciones = 0;
  {
    CModelo modelo = inicio;
    foto.Reponer();
    CProcesoHijo hijo([&](CProcesoHijo& yo) { return Copia(yo, puesto, guion); });
    const std::vector<std::string> lineas = Lineas(hijo, {});
    ASSERT_EQ(hijo.Terminar(), 0);
    for (const std::string& l : lineas) {
      if (l.rfind("operaciones\t", 0) == 0) operaciones = std::atoll(l.c_str() + 12);
    }
    ComprobarTrasLaMuerte(inst, &modelo, lineas, false, "the script without a kill");
  }
  ASSERT_GT(operaciones, 50);
  const int64_t paso = Variable("TARVIMO_MUERTE_PASO", static_cast<int>(operaciones / 160 + 1));
  int muertes = 0;
  for (int64_t n = 1; n <= operaciones && !::testing::Test::HasFailure(); n += paso) {
    foto.Reponer();
    CModelo modelo = inicio;
    CPlan plan = guion;
    plan.matarEn = n;
    CProcesoHijo hijo([&](CProcesoHijo& yo) { return Copia(yo, puesto, plan); });
    const std::vector<std::string> lineas = Lineas(hijo, {});
    ASSERT_EQ(hijo.Terminar(), -1) << "the copy was not killed at file operation " << n;
    ++muertes;
    ComprobarTrasLaMuerte(
        inst, &modelo, lineas, true,
        "killed at file operation " + std::to_string(n) + " of " + std::to_string(operaciones));
  }
  std::printf(
      "[ figures  ] %d copies killed, at every %lld-th of the script's %lld file "
      "operations\n",
      muertes, static_cast<long long>(paso), static_cast<long long>(operaciones));
}

// Killed after a random delay, again and again on the same tables, some while they start (and
// repair what the previous one left), some while they reorganise.
TEST(MuerteDeUnaCopia, EnMomentosAlAzar) {
  CInstalacionPrueba inst;
  xbase::Engine::Instance().CloseAll();
  const CPuestoPrueba puesto(inst, "victima");
  CModelo modelo;
  std::mt19937 azar(7);
  const int rondas = Variable("TARVIMO_MUERTES", 60);
  for (int ronda = 0; ronda < rondas && !::testing::Test::HasFailure(); ++ronda) {
    CPlan plan;
    plan.semilla = static_cast<uint32_t>(100 + ronda);
    plan.reorganizar = true;
    CProcesoHijo hijo([&](CProcesoHijo& yo) { return Copia(yo, puesto, plan); });
    std::vector<std::string> lineas;
    if (ronda % 4 != 0) {
      for (std::string l; (l = hijo.Esperar(20)) != "listo";) {
        ASSERT_FALSE(l.empty()) << "the copy did not start";
        lineas.push_back(l);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(azar() % 40));
    hijo.Matar();
    ComprobarTrasLaMuerte(inst, &modelo, Lineas(hijo, lineas), ronda % 2 == 1,
                          "round " + std::to_string(ronda));
  }
  size_t vivas = 0;
  for (const auto& [id, t] : modelo.titulares) vivas += t.operaciones.size();
  std::printf(
      "[ figures  ] %d copies killed; changes started: %d holders, %d appends, %d "
      "changes, %d deletes, %d valuations, %d holder deletions, %d reorganisations; "
      "%zu operations at the end\n",
      rondas, modelo.empezados["T"], modelo.empezados["A"], modelo.empezados["C"],
      modelo.empezados["D"], modelo.empezados["V"], modelo.empezados["X"], modelo.empezados["R"],
      vivas);
}

}  // namespace
