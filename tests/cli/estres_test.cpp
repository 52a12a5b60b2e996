// Many copies of the program at once on one database directory. Eight processes, each a copy
// of the program on a machine of its own (CCopiaPrueba on a CPuestoPrueba), work for a bounded
// time on holders of their own: they create them, open them with the portfolio lock, append,
// change and delete operations and value them, all at random, while each also tries now and then
// to open the holders the others hold, which must be refused. Copy 0 reorganises now and then:
// CARTERAS is always refused (every other copy keeps it open), OPERACIONES only while another
// copy has it open; twice it asks every other copy to close its document and then both tables
// must be rebuilt. Meanwhile the test itself runs tarvimo-cli against held holders, which must
// answer KD00004. Each copy keeps its own record of what it believes stored; afterwards the
// tables must hold exactly that, under the right holders, with tags that agree with full scans
// and lot values that a fresh valuation gives again, before and after a last reorganisation.
//
// The same run is made again the way the engine works on a network disk (no shared page cache:
// every read under the update lock), for half the time.
//
// TARVIMO_ESTRES_SEGUNDOS sets how long the copies work (20 seconds unless set).

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <sstream>

#include "copia_prueba.h"
#include "document/doc.h"
#include "ejecutar.h"
#include "instalacion_prueba.h"
#include "proceso_hijo.h"
#include "puesto_prueba.h"
#include "store/codificacion.h"
#include "store/mensaje.h"
#include "tablas_prueba.h"
#include "xbase/engine.h"
#include "xbase/file.h"

namespace {

constexpr int kCopias = 8;
constexpr int kHuecos = 32;  // holders a copy can publish on the board
const std::string kCli = std::string(TARVIMO_BINARY_DIR) + "/bin/tarvimo-cli";

int64_t AhoraMs() {
  struct timespec t {};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// Shared by the test and every copy (an anonymous shared mapping made before the forks).
//
// candado[c] says which of copy c's holders it holds locked: (sequence << 8) | hole + 1, with
// hole 0 for none, the hole naming ids[c][hole]. The copy sets it just after it obtained a lock
// and clears it just before anything that may give the lock up, each time with a new sequence;
// so when a reader sees one value before and the same value after an attempt of its own, the
// lock was held all along and the attempt must have been refused.
struct CTablero {
  std::atomic<uint64_t> candado[kCopias];
  std::atomic<int> publicados[kCopias];
  char ids[kCopias][kHuecos][20];
  std::atomic<int> listas;  // copies started
  std::atomic<int> salida;  // 1: go
  std::atomic<int64_t> inicio, fin;
  std::atomic<int> calma;    // 1: copy 0 asks everyone else to close the document
  std::atomic<int> enCalma;  // those who did (the copies and the test)
  std::atomic<int> pausa;    // 1: copy 0 asks everyone else to stop between two changes
  std::atomic<int> enPausa;  // those who did (the copies and the test)
};

CTablero* CrearTablero() {
  void* p =
      ::mmap(nullptr, sizeof(CTablero), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  return new (p) CTablero();
}

void Publicar(CTablero* t, int copia, const std::string& id) {
  const uint64_t secuencia = (t->candado[copia].load() >> 8) + 1;
  uint64_t hueco = 0;
  if (!id.empty()) {
    const int n = t->publicados[copia].load();
    for (int i = 0; i < n && hueco == 0; ++i) {
      if (id == t->ids[copia][i]) hueco = static_cast<uint64_t>(i + 1);
    }
    if (hueco == 0 && n < kHuecos) {
      std::snprintf(t->ids[copia][n], sizeof t->ids[copia][n], "%s", id.c_str());
      t->publicados[copia].store(n + 1);
      hueco = static_cast<uint64_t>(n + 1);
    }
  }
  t->candado[copia].store(secuencia << 8 | hueco);
}

// The intrusions a copy made, and how they ended.
struct CIntrusiones {
  int intentos = 0;
  int sobreRetenidos = 0;  // tried while the board showed the holder held all along
  int rechazadas = 0;      // ... and refused, as they must be
  int libres = 0;          // obtained while the holder was free
};

// Copy `numero` tries a holder of another copy, and checks against the board.
void Entrometerse(CCopiaPrueba& copia, CTablero* t, int numero, std::mt19937& azar,
                  CIntrusiones* cuenta) {
  const int otra = (numero + 1 + static_cast<int>(azar() % (kCopias - 1))) % kCopias;
  const uint64_t antes = t->candado[otra].load();
  int hueco = static_cast<int>(antes & 0xff);
  const int publicados = t->publicados[otra].load();
  // Mostly a held one; now and then any of its holders.
  if ((hueco == 0 || azar() % 4 == 0) && publicados > 0)
    hueco = 1 + static_cast<int>(azar() % static_cast<uint32_t>(publicados));
  if (hueco == 0) return;
  const std::string id = t->ids[otra][hueco - 1];
  copia.Doc().ActualizarTitulares();
  std::string nombre;
  copia.Doc().Titulares().Recorrer([&](const std::string& n, const CCartera& c) {
    if (c.id == id) nombre = n;
  });
  if (nombre.empty() || nombre.rfind("C", 0) != 0) return;
  ++cuenta->intentos;
  const bool obtenido = copia.Entrometerse(nombre);
  const bool retenido = static_cast<int>(antes & 0xff) == hueco && t->candado[otra].load() == antes;
  if (!retenido) {
    if (obtenido) ++cuenta->libres;
    return;
  }
  ++cuenta->sobreRetenidos;
  if (obtenido) {
    copia.fallos.push_back("copy " + std::to_string(numero) + " obtained the lock of " + nombre +
                           " while copy " + std::to_string(otra) + " held it");
  } else {
    ++cuenta->rechazadas;
  }
}

// Every other copy (and the test) closes its document; then both tables must be rebuilt.
void ReorganizarEnCalma(CCopiaPrueba& copia, CTablero* t, int* enCalma) {
  t->calma.store(1);
  const int64_t limite = AhoraMs() + 30000;
  while (t->enCalma.load() < kCopias && AhoraMs() < limite) ::usleep(1000);
  if (t->enCalma.load() < kCopias) {
    copia.fallos.push_back("the other copies did not close their documents");
  } else {
    std::vector<std::string> tablas;
    copia.Reorganizar(&tablas);
    if (tablas.size() != 2)
      copia.fallos.push_back("with no other copy open, a reorganisation rebuilt only " +
                             std::to_string(tablas.size()) + " tables");
    ++*enCalma;
  }
  t->calma.store(0);
  // Until every other copy has its document open again, CARTERAS is not theirs to refuse.
  for (int64_t hasta = AhoraMs() + 30000; t->enCalma.load() > 0 && AhoraMs() < hasta;)
    ::usleep(500);
}

// Every other copy (and the test) stops between two changes, keeping its document and its
// holder open: then OPERACIONES, which nobody has open, must be rebuilt under their feet, and
// CARTERAS, which they all keep open, refused.
void ReorganizarEnPausa(CCopiaPrueba& copia, CTablero* t, int* enPausa) {
  t->pausa.store(1);
  const int64_t limite = AhoraMs() + 30000;
  while (t->enPausa.load() < kCopias && AhoraMs() < limite && AhoraMs() < t->fin.load())
    ::usleep(500);
  if (t->enPausa.load() < kCopias) {
    // Past the end the others go instead of stopping.
    if (AhoraMs() < t->fin.load()) copia.fallos.push_back("the other copies did not stop");
  } else {
    std::vector<std::string> tablas;
    copia.Reorganizar(&tablas);
    if (tablas != std::vector<std::string>{"OPERACIONES"})
      copia.fallos.push_back("with every other copy stopped, a reorganisation rebuilt " +
                             std::to_string(tablas.size()) + " tables, not OPERACIONES alone");
    ++*enPausa;
  }
  t->pausa.store(0);
}

// A copy other than 0 closes its document while copy 0 reorganises, then starts again.
void EsperarCalma(CCopiaPrueba& copia, CTablero* t) {
  copia.Terminar();
  t->enCalma.fetch_add(1);
  const int64_t limite = AhoraMs() + 60000;
  while (t->calma.load() == 1 && AhoraMs() < limite) ::usleep(1000);
  copia.Iniciar();
  t->enCalma.fetch_sub(1);
}

int Trabajar(const CPuestoPrueba& puesto, int numero, CTablero* t, const std::string& registro,
             bool comoEnRed) {
  xbase::Engine::Instance().CloseAll();
  // As on a network disk: no shared page cache, so every read takes the update lock.
  if (comoEnRed) xbase::SetPageCacheSharingForTesting(0);
  // With TARVIMO_ESTRES_TRAZAS naming a directory, its announcements go to a trace there, for
  // whoever has to read a failure (the test's own directory goes at its end).
  const char* trazas = std::getenv("TARVIMO_ESTRES_TRAZAS");
  std::ofstream traza;
  if (trazas != nullptr)
    traza.open(std::string(trazas) + "/copia" + std::to_string(numero) + ".txt");
  CCopiaPrueba copia(puesto, numero, static_cast<uint32_t>(1000 + numero),
                     [&traza](const std::string& l) {
                       if (traza.is_open()) traza << l << "\n";
                     });
  copia.alCambiarCandado = [&](const std::string& id) { Publicar(t, numero, id); };
  if (!copia.Iniciar()) return 10;
  t->listas.fetch_add(1);
  for (int64_t limite = AhoraMs() + 60000; t->salida.load() == 0 && AhoraMs() < limite;)
    ::usleep(1000);
  std::mt19937 azar(static_cast<uint32_t>(7 * numero + 1));
  CIntrusiones intrusiones;
  int reorganizaciones = 0, operacionesRehechas = 0, enCalma = 0, enPausa = 0;
  const int64_t duracion = t->fin.load() - t->inicio.load();
  int64_t siguienteReorganizacion = t->inicio.load() + 1000;
  bool calmas[2] = {false, false};
  size_t trazados = 0;
  while (AhoraMs() < t->fin.load()) {
    if (numero == 0) {
      int cual = -1;
      for (int i = 0; i < 2; ++i) {
        if (!calmas[i] && AhoraMs() > t->inicio.load() + duracion * (i + 1) / 3) cual = i;
      }
      if (cual >= 0) {
        calmas[cual] = true;
        ReorganizarEnCalma(copia, t, &enCalma);
        continue;
      }
      const bool hayTiempo = AhoraMs() < t->fin.load() - 1000;
      if (AhoraMs() > siguienteReorganizacion && hayTiempo &&
          (reorganizaciones + enPausa) % 2 == 1) {
        ReorganizarEnPausa(copia, t, &enPausa);
        siguienteReorganizacion = AhoraMs() + 300 + static_cast<int64_t>(azar() % 600);
        continue;
      }
      if (AhoraMs() > siguienteReorganizacion) {
        std::vector<std::string> tablas;
        copia.Reorganizar(&tablas);
        ++reorganizaciones;
        if (std::count(tablas.begin(), tablas.end(), "CARTERAS") != 0)
          copia.fallos.push_back("CARTERAS was reorganised while other copies had it open");
        operacionesRehechas +=
            static_cast<int>(std::count(tablas.begin(), tablas.end(), "OPERACIONES"));
        siguienteReorganizacion = AhoraMs() + 300 + static_cast<int64_t>(azar() % 600);
        continue;
      }
    } else if (t->calma.load() == 1) {
      EsperarCalma(copia, t);
      continue;
    } else if (t->pausa.load() == 1) {
      t->enPausa.fetch_add(1);
      for (int64_t limite = AhoraMs() + 60000; t->pausa.load() == 1 && AhoraMs() < limite;)
        ::usleep(500);
      t->enPausa.fetch_sub(1);
      continue;
    }
    if (azar() % 100 < 8) {
      Entrometerse(copia, t, numero, azar, &intrusiones);
    } else {
      copia.Paso();
    }
    for (; trazados < copia.fallos.size() && traza.is_open(); ++trazados)
      traza << "F\t" << copia.fallos[trazados] << "\n";
  }
  copia.Terminar();

  std::ofstream f(registro);
  for (const std::string& fallo : copia.fallos) f << "fallo\t" << fallo << "\n";
  for (const auto& [id, titular] : copia.Titulares()) {
    f << "titular\t" << id << "\t" << titular.nombre << "\t" << (titular.vivo ? 1 : 0) << "\n";
    for (const std::string& clave : titular.operaciones) f << "op\t" << id << "\t" << clave << "\n";
  }
  for (const auto& [tipo, n] : copia.hechos) f << "hecho\t" << tipo << "\t" << n << "\n";
  for (const auto& [tipo, n] : copia.rechazados) f << "rechazado\t" << tipo << "\t" << n << "\n";
  f << "cuenta\tintentos\t" << intrusiones.intentos << "\n"
    << "cuenta\tsobreRetenidos\t" << intrusiones.sobreRetenidos << "\n"
    << "cuenta\trechazadas\t" << intrusiones.rechazadas << "\n"
    << "cuenta\tlibres\t" << intrusiones.libres << "\n"
    << "cuenta\treorganizaciones\t" << reorganizaciones << "\n"
    << "cuenta\toperacionesRehechas\t" << operacionesRehechas << "\n"
    << "cuenta\tenCalma\t" << enCalma << "\n"
    << "cuenta\tenPausa\t" << enPausa << "\n"
    << "cuenta\trenumeradas\t" << copia.renumeradas << "\n";
  return f ? 0 : 12;
}

// What one copy believes it stored, read back from its record.
struct CRegistro {
  std::vector<std::string> fallos;
  std::map<std::string, CCopiaPrueba::CTitular> titulares;
  std::map<std::string, int> hechos, rechazados, cuentas;
};

CRegistro LeerRegistro(const std::string& ruta) {
  CRegistro r;
  std::ifstream f(ruta);
  for (std::string linea; std::getline(f, linea);) {
    std::vector<std::string> p;
    std::stringstream s(linea);
    for (std::string x; std::getline(s, x, '\t');) p.push_back(x);
    if (p.size() >= 2 && p[0] == "fallo") r.fallos.push_back(linea.substr(6));
    if (p.size() == 4 && p[0] == "titular") {
      CCopiaPrueba::CTitular& t = r.titulares[p[1]];
      t.id = p[1];
      t.nombre = p[2];
      t.vivo = p[3] == "1";
    }
    if (p.size() == 3 && p[0] == "op") r.titulares[p[1]].operaciones.insert(p[2]);
    if (p.size() == 3 && p[0] == "hecho") r.hechos[p[1]] = std::atoi(p[2].c_str());
    if (p.size() == 3 && p[0] == "rechazado") r.rechazados[p[1]] = std::atoi(p[2].c_str());
    if (p.size() == 3 && p[0] == "cuenta") r.cuentas[p[1]] = std::atoi(p[2].c_str());
  }
  return r;
}

std::string Numero(const char* formato, double v) {
  char texto[64];
  std::snprintf(texto, sizeof texto, formato, v);
  return texto;
}

// The tables against the copies' records. Returns the number of live operations.
size_t CompararConLosRegistros(const std::string& datos, const std::vector<CRegistro>& registros,
                               const std::string& cuando) {
  // Whose is each holder, and what each copy believes about it.
  std::map<std::string, std::pair<int, const CCopiaPrueba::CTitular*>> suyos;
  for (int c = 0; c < kCopias; ++c) {
    for (const auto& [id, t] : registros[static_cast<size_t>(c)].titulares) suyos[id] = {c, &t};
  }
  std::vector<CFilaLeida> filas;
  std::string error;
  EXPECT_TRUE(LeerFilas(datos + "CARTERAS.DBF", &filas, &error)) << error;
  std::set<std::string> vivos;
  for (const CFilaLeida& f : filas) {
    if (f.borrada) continue;
    const std::string id = f.campos.at("idtitular");
    vivos.insert(id);
    const auto it = suyos.find(id);
    if (it == suyos.end()) {
      ADD_FAILURE() << cuando << ": a holder no copy created: " << f.Texto("cartera") << " " << id;
    } else if (!it->second.second->vivo) {
      ADD_FAILURE() << cuando << ": copy " << it->second.first << " deleted "
                    << it->second.second->nombre << ", but it is there";
    } else {
      EXPECT_EQ(f.Texto("cartera"), it->second.second->nombre) << cuando << ": holder " << id;
    }
  }
  for (const auto& [id, s] : suyos) {
    if (s.second->vivo && vivos.count(id) == 0)
      ADD_FAILURE() << cuando << ": holder " << s.second->nombre << " of copy " << s.first
                    << " is gone";
  }

  EXPECT_TRUE(LeerFilas(datos + "OPERACIONES.DBF", &filas, &error)) << error;
  std::map<std::string, std::multiset<std::string>> tienen;
  size_t vivas = 0;
  for (const CFilaLeida& f : filas) {
    if (f.borrada) continue;
    ++vivas;
    const std::string id = f.campos.at("idtitular");
    tienen[id].insert(CCopiaPrueba::ClaveOperacion(f));
    // Each copy types amounts of its own: the copy that typed it owns the holder it is under.
    const double importe = f.Numero("importe");
    const int tecleo = importe >= 1e7 ? static_cast<int>(importe / 1e7) - 1 : -1;
    const auto it = suyos.find(id);
    if (it == suyos.end()) {
      ADD_FAILURE() << cuando << ": an operation under no known holder: '" << id << "' "
                    << CCopiaPrueba::ClaveOperacion(f);
    } else if (tecleo >= 0 && tecleo != it->second.first) {
      ADD_FAILURE() << cuando << ": an operation typed by copy " << tecleo << " is under "
                    << it->second.second->nombre << " of copy " << it->second.first << ": "
                    << CCopiaPrueba::ClaveOperacion(f);
    }
  }
  for (const auto& [id, s] : suyos) {
    const std::multiset<std::string>& debe = s.second->operaciones;
    const auto it = tienen.find(id);
    const std::multiset<std::string> tiene =
        it == tienen.end() ? std::multiset<std::string>() : it->second;
    if (tiene == debe) continue;
    std::vector<std::string> sobran, faltan;
    std::set_difference(tiene.begin(), tiene.end(), debe.begin(), debe.end(),
                        std::back_inserter(sobran));
    std::set_difference(debe.begin(), debe.end(), tiene.begin(), tiene.end(),
                        std::back_inserter(faltan));
    std::string d;
    for (const std::string& x : faltan) d += "\n  stored but missing: " + x;
    for (const std::string& x : sobran) d += "\n  there but not stored (or deleted): " + x;
    ADD_FAILURE() << cuando << ": holder " << s.second->nombre << " of copy " << s.first << d;
  }
  for (const std::string& p : ComprobarEtiquetas(datos)) ADD_FAILURE() << cuando << ": " << p;
  return vivas;
}

// The lot values of a holder as stored, and as a fresh valuation gives them.
std::pair<std::vector<std::string>, std::vector<std::string>> LotesGuardadosYFrescos(
    CDoc& doc, const std::string& nombre) {
  auto lotes = [&] {
    std::vector<std::string> v;
    for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
      COperacion op;
      doc.LeerOperacion(i, op);
      // Compared as the fields hold them: a valuation may leave -0 in memory (Redondear of a
      // small negative value keeps its sign), which the field stores as 0; adding +0 makes -0 +0.
      if (op.operac == "ADQ")
        v.push_back(CCopiaPrueba::ClaveOperacion(op) + " -> " + Numero("%.4f", op.ntitul_2 + 0.0) +
                    " " + Numero("%.2f", op.valor + 0.0));
    }
    std::sort(v.begin(), v.end());
    return v;
  };
  doc.SeleccionarTitular(nombre);
  const std::vector<std::string> guardados = lotes();
  doc.Valorar();
  return {guardados, lotes()};
}

// Each holder's stored lot values against a fresh valuation of it.
void ComprobarValoraciones(CInstalacionPrueba& inst, int* titulares, int* diferentes) {
  inst.Entorno().Olvidar();
  CDoc doc(inst.Entorno());
  ASSERT_TRUE(doc.NuevoDocumento());
  doc.CargarTitulares(true);
  std::vector<std::string> nombres;
  doc.Titulares().Recorrer([&](const std::string& n, const CCartera&) { nombres.push_back(n); });
  for (const std::string& nombre : nombres) {
    ASSERT_TRUE(doc.AbrirTitular(nombre)) << nombre;
    const auto [guardados, frescos] = LotesGuardadosYFrescos(doc, nombre);
    ++*titulares;
    if (guardados != frescos) {
      ++*diferentes;
      std::string d;
      for (size_t i = 0; i < guardados.size() && i < frescos.size(); ++i) {
        if (guardados[i] != frescos[i])
          d += "\n  stored " + guardados[i] + "\n  valued " + frescos[i];
      }
      ADD_FAILURE() << "holder " << nombre << ": the stored lot values are not a fresh valuation's"
                    << d;
    }
    doc.CerrarTitular(nombre);
    doc.SeleccionarTitular("");
  }
  doc.CerrarDocumento();
}

// Eight copies create holders as fast as they can, all starting together: many are created in
// the same millisecond, yet every holder must get an identifier of its own.
TEST(Estres, TitularesCreadosALaVezTienenIdentificadoresDistintos) {
  constexpr int kPorCopia = 25;
  CInstalacionPrueba inst;
  xbase::Engine::Instance().CloseAll();
  CTablero* tablero = CrearTablero();
  ASSERT_NE(tablero, nullptr);
  std::vector<std::unique_ptr<CPuestoPrueba>> puestos;
  std::vector<std::unique_ptr<CProcesoHijo>> copias;
  for (int c = 0; c < kCopias; ++c) {
    puestos.push_back(std::make_unique<CPuestoPrueba>(inst, "puesto" + std::to_string(c)));
    const CPuestoPrueba& puesto = *puestos.back();
    copias.push_back(std::make_unique<CProcesoHijo>([&puesto, tablero, c](CProcesoHijo& yo) {
      xbase::Engine::Instance().CloseAll();
      std::unique_ptr<CEntornoPrueba> entorno = puesto.CrearEntorno();
      CDoc doc(*entorno);
      if (!doc.NuevoDocumento()) return 10;
      doc.CargarTitulares(true);
      tablero->listas.fetch_add(1);
      while (tablero->salida.load() == 0) {
      }
      for (int i = 0; i < kPorCopia; ++i) {
        const std::string creado = doc.NuevoTitular();
        const CCartera* cartera = doc.Titulares().Buscar(creado);
        if (cartera == nullptr) return 11;
        const std::string id = cartera->id;
        // Named at once, as the tree has the user do, so that names never stay alike.
        const std::string nombre = "C" + std::to_string(c) + "T" + std::to_string(i);
        if (!doc.AbrirTitular(creado)) return 12;
        if (!doc.RenombrarTitular(creado, nombre)) return 13;
        yo.Avisar(id + "\t" + nombre);
      }
      doc.CerrarDocumento();
      return 0;
    }));
  }
  for (int64_t limite = AhoraMs() + 60000; tablero->listas.load() < kCopias && AhoraMs() < limite;)
    ::usleep(1000);
  tablero->salida.store(1);
  std::map<std::string, std::string> dados;  // id -> name, as each copy was given them
  int repetidos = 0;
  for (auto& copia : copias) {
    for (std::string l; !(l = copia->Esperar(30)).empty();) {
      const size_t tab = l.find('\t');
      if (!dados.emplace(l.substr(0, tab), l.substr(tab + 1)).second) ++repetidos;
    }
    EXPECT_EQ(copia->Terminar(), 0);
  }
  EXPECT_EQ(repetidos, 0) << "identifiers given to two holders";
  std::vector<CFilaLeida> filas;
  std::string error;
  ASSERT_TRUE(LeerFilas(inst.Datos() + "CARTERAS.DBF", &filas, &error)) << error;
  std::map<std::string, std::string> guardados;
  for (const CFilaLeida& f : filas) {
    if (f.borrada) continue;
    EXPECT_TRUE(guardados.emplace(f.campos.at("idtitular"), f.Texto("cartera")).second)
        << "two holders hold the identifier " << f.campos.at("idtitular");
  }
  EXPECT_EQ(guardados.size(), size_t{kCopias * kPorCopia});
  EXPECT_EQ(guardados, dados);
  ::munmap(tablero, sizeof(CTablero));
}

// Another copy reorganises while a valuation runs, between its reading of the holder's
// operations and its storing of the lots (the valuation's own message KD00001 marks the moment):
// the rows are renumbered under it, and what it stores must still be a valuation's of them.
TEST(Estres, UnaReorganizacionEnMedioDeUnaValoracion) {
  CInstalacionPrueba inst;
  xbase::Engine::Instance().CloseAll();
  const CPuestoPrueba otro(inst, "otro");
  CProcesoHijo otra([&](CProcesoHijo& yo) {
    xbase::Engine::Instance().CloseAll();
    if (yo.Esperar(30) != "reorganiza") return 10;
    std::unique_ptr<CEntornoPrueba> entorno = otro.CrearEntorno();
    CDoc doc(*entorno);
    if (!doc.NuevoDocumento()) return 11;
    doc.CargarTitulares(true);
    doc.ReorganizarDatos();
    // CARTERAS is refused (the other copy keeps it open); OPERACIONES, closed between the
    // valuation's load and its store, is packed.
    const std::vector<std::string> claves = entorno->Claves();
    yo.Avisar(claves == std::vector<std::string>{"WIN055 ", "NOABRO "} ? "hecho" : "mal");
    doc.CerrarDocumento();
    return 0;
  });

  CDoc doc(inst.Entorno());
  ASSERT_TRUE(doc.NuevoDocumento());
  doc.CargarTitulares(true);
  auto crear = [&](const std::string& nombre) {
    const std::string creado = doc.NuevoTitular();
    ASSERT_TRUE(doc.AbrirTitular(creado));
    doc.SeleccionarTitular(creado);
    ASSERT_TRUE(doc.RenombrarTitular(creado, nombre));
  };
  auto guardar = [&](const char* descrip, const char* operac, const char* fecha, double titulos,
                     double importe) {
    COperacion op;
    op.descrip = descrip;
    op.descrip.resize(static_cast<size_t>(doc.AnchoDescripcion()), ' ');
    op.operac = operac;
    op.fecha = fecha;
    op.ntitul_1 = titulos;
    op.importe = importe;
    ASSERT_EQ(doc.GuardarOperacion(op, doc.NumeroOperaciones()), 1);
  };
  // LUIS's operations come first in the table and are deleted: the pack moves ANA's rows.
  crear("LUIS");
  for (int i = 0; i < 3; ++i) guardar("TELEFONICA", "ADQ", "19950101", 10 + i, 1000 + i);
  crear("ANA");
  guardar("BBVA", "ADQ", "19950310", 100, 500000);
  guardar("BBVA", "ADQ", "19960712", 50, 300000);
  guardar("BBVA", "ACL", "19970101", 30, 0);
  guardar("ENDESA", "TRS", "19980101", 10, 20000);  // sold with nothing bought: KD00001
  ASSERT_TRUE(doc.AbrirTitular("LUIS"));
  doc.SeleccionarTitular("LUIS");
  while (doc.NumeroOperaciones() > 0) doc.BorrarOperacion(0);
  ASSERT_TRUE(doc.AbrirTitular("ANA"));
  doc.SeleccionarTitular("ANA");
  // A new lot: every lot's share of the bonus shares changes.
  COperacion nuevo;
  nuevo.descrip = "BBVA";
  nuevo.descrip.resize(static_cast<size_t>(doc.AnchoDescripcion()), ' ');
  nuevo.operac = "ADQ";
  nuevo.fecha = "19960101";
  nuevo.ntitul_1 = 200;
  nuevo.importe = 900000;

  bool reorganizada = false;
  inst.Entorno().Olvidar();
  inst.Entorno().alPresentar = [&](const CMensajeCompuesto& m) {
    if (m.clave == "KD00001" && !reorganizada) {
      reorganizada = true;
      otra.Avisar("reorganiza");
      EXPECT_EQ(otra.Esperar(30), "hecho");
    }
    return 2;
  };
  ASSERT_EQ(doc.GuardarOperacion(nuevo, doc.NumeroOperaciones()), 1);
  ASSERT_TRUE(reorganizada);
  // The rows did move under the valuation.
  const std::vector<std::string> claves = inst.Entorno().Claves();
  EXPECT_NE(std::find(claves.begin(), claves.end(), "KD00008"), claves.end());
  inst.Entorno().alPresentar = nullptr;

  const auto [guardados, frescos] = LotesGuardadosYFrescos(doc, "ANA");
  EXPECT_EQ(guardados, frescos);
  EXPECT_EQ(guardados.size(), 3u);
  doc.CerrarDocumento();
  EXPECT_EQ(otra.Terminar(), 0);
}

void OchoCopias(int segundos, bool comoEnRed) {
  CInstalacionPrueba inst;
  xbase::Engine::Instance().CloseAll();
  // The text tarvimo-cli prints for a holder another copy holds.
  std::string ocupado;
  {
    CDlgMensaje dlg{inst.Entorno()};
    ASSERT_TRUE(dlg.CargarMensaje("KD00004", true));
    ocupado = AUtf8(dlg.Titulo() + ": " + dlg.Texto());
  }
  xbase::Engine::Instance().CloseAll();
  CTablero* tablero = CrearTablero();
  ASSERT_NE(tablero, nullptr);
  std::vector<std::unique_ptr<CPuestoPrueba>> puestos;
  for (int c = 0; c < kCopias; ++c)
    puestos.push_back(std::make_unique<CPuestoPrueba>(inst, "puesto" + std::to_string(c)));
  const CPuestoPrueba terminal(inst, "terminal");
  std::vector<std::unique_ptr<CProcesoHijo>> copias;
  for (int c = 0; c < kCopias; ++c) {
    const std::string registro = puestos[static_cast<size_t>(c)]->Local() + "registro.txt";
    const CPuestoPrueba& puesto = *puestos[static_cast<size_t>(c)];
    copias.push_back(
        std::make_unique<CProcesoHijo>([&puesto, c, tablero, registro, comoEnRed](CProcesoHijo&) {
          return Trabajar(puesto, c, tablero, registro, comoEnRed);
        }));
  }
  for (int64_t limite = AhoraMs() + 60000; tablero->listas.load() < kCopias && AhoraMs() < limite;)
    ::usleep(1000);
  ASSERT_EQ(tablero->listas.load(), kCopias);
  tablero->inicio.store(AhoraMs());
  tablero->fin.store(AhoraMs() + int64_t{segundos} * 1000);
  tablero->salida.store(1);

  // Meanwhile: tarvimo-cli, a program of its own, asks for held holders.
  std::mt19937 azar(99);
  int cliIntentos = 0, cliRechazos = 0;
  bool enCalma = false, enPausa = false;
  while (AhoraMs() < tablero->fin.load()) {
    if (tablero->calma.load() == 1) {
      if (!enCalma) tablero->enCalma.fetch_add(1);
      enCalma = true;
      ::usleep(500);
      continue;
    }
    if (enCalma) tablero->enCalma.fetch_sub(1);
    enCalma = false;
    if (tablero->pausa.load() == 1) {
      if (!enPausa) tablero->enPausa.fetch_add(1);
      enPausa = true;
      ::usleep(500);
      continue;
    }
    if (enPausa) tablero->enPausa.fetch_sub(1);
    enPausa = false;
    const int otra = static_cast<int>(azar() % kCopias);
    const uint64_t antes = tablero->candado[otra].load();
    const int hueco = static_cast<int>(antes & 0xff);
    if (hueco == 0) {
      ::usleep(20000);
      continue;
    }
    const std::string id = tablero->ids[otra][hueco - 1];
    std::vector<CFilaLeida> filas;
    std::string error, nombre;
    LeerFilas(inst.Datos() + "CARTERAS.DBF", &filas, &error);
    for (const CFilaLeida& f : filas) {
      if (!f.borrada && f.campos.at("idtitular") == id) nombre = f.Texto("cartera");
    }
    if (nombre.rfind("C", 0) != 0) continue;
    const CEjecucion r = Ejecutar({kCli, "--ini", terminal.Ini(), "abrir", nombre}, "", {}, 30);
    if (tablero->candado[otra].load() == antes) {
      ++cliIntentos;
      EXPECT_EQ(r.estado, 1) << "tarvimo-cli opened " << nombre << " while copy " << otra
                             << " held it";
      if (r.errores.find(ocupado) != std::string::npos) {
        ++cliRechazos;
      } else {
        ADD_FAILURE() << "tarvimo-cli abrir " << nombre << " answered: " << r.errores;
      }
    }
    ::usleep(20000);
  }

  std::vector<CRegistro> registros;
  for (int c = 0; c < kCopias; ++c) {
    EXPECT_EQ(copias[static_cast<size_t>(c)]->Terminar(segundos + 120), 0) << "copy " << c;
    registros.push_back(LeerRegistro(puestos[static_cast<size_t>(c)]->Local() + "registro.txt"));
    for (const std::string& f : registros.back().fallos) ADD_FAILURE() << "copy " << c << ": " << f;
  }
  copias.clear();

  const size_t vivas = CompararConLosRegistros(inst.Datos(), registros, "after the run");
  int titulares = 0, diferentes = 0;
  ComprobarValoraciones(inst, &titulares, &diferentes);
  // A last reorganisation, with nobody else about: nothing may change but what was deleted.
  {
    inst.Entorno().Olvidar();
    CDoc doc(inst.Entorno());
    ASSERT_TRUE(doc.NuevoDocumento());
    doc.CargarTitulares(true);
    doc.ReorganizarDatos();
    doc.CerrarDocumento();
    EXPECT_TRUE(inst.Entorno().Claves().empty());
  }
  xbase::Engine::Instance().CloseAll();
  EXPECT_EQ(CompararConLosRegistros(inst.Datos(), registros, "after the last reorganisation"),
            vivas);
  std::vector<CFilaLeida> filas;
  std::string error;
  for (const char* tabla : {"CARTERAS.DBF", "OPERACIONES.DBF"}) {
    LeerFilas(inst.Datos() + tabla, &filas, &error);
    EXPECT_EQ(
        std::count_if(filas.begin(), filas.end(), [](const CFilaLeida& f) { return f.borrada; }), 0)
        << tabla;
  }

  std::map<std::string, int> hechos, rechazados, cuentas;
  for (const CRegistro& r : registros) {
    for (const auto& [k, n] : r.hechos) hechos[k] += n;
    for (const auto& [k, n] : r.rechazados) rechazados[k] += n;
    for (const auto& [k, n] : r.cuentas) cuentas[k] += n;
  }
  std::printf(
      "[ figures  ] %d copies for %d s: %d holders created, %d deleted; operations "
      "appended %d (refused %d), changed %d (%d), deleted %d (%d); %d valuations; %zu "
      "operations live at the end\n",
      kCopias, segundos, hechos["T"], hechos["X"], hechos["A"], rechazados["A"], hechos["C"],
      rechazados["C"], hechos["D"], rechazados["D"], hechos["V"], vivas);
  std::printf(
      "[ figures  ] portfolio locks: %d opens, %d refused; %d tries at held holders by "
      "other copies, all %d refused; %d at free ones obtained; tarvimo-cli refused %d of "
      "%d held holders with KD00004\n",
      hechos["O"], rechazados["O"], cuentas["sobreRetenidos"], cuentas["rechazadas"],
      cuentas["libres"], cliRechazos, cliIntentos);
  std::printf(
      "[ figures  ] reorganisations with the others at work: %d (CARTERAS refused every time, "
      "OPERACIONES rebuilt %d times); with the others stopped, holders open: %d (OPERACIONES "
      "rebuilt, CARTERAS refused); with everyone else closed: %d (both rebuilt); %d changes "
      "found their rows renumbered (KD00008)\n",
      cuentas["reorganizaciones"], cuentas["operacionesRehechas"], cuentas["enPausa"],
      cuentas["enCalma"], cuentas["renumeradas"]);
  std::printf(
      "[ figures  ] lot values of %d holders checked against a fresh valuation, %d differed\n",
      titulares, diferentes);
  ::munmap(tablero, sizeof(CTablero));
}

int Segundos() {
  const char* variable = std::getenv("TARVIMO_ESTRES_SEGUNDOS");
  return variable != nullptr && std::atoi(variable) > 0 ? std::atoi(variable) : 20;
}

TEST(Estres, OchoCopiasALaVez) { OchoCopias(Segundos(), false); }

// The engine's way on a network disk (NFS, SMB), on the local one: the index header is read and
// written with pread/pwrite and every read takes the update lock. For half the time.
TEST(Estres, OchoCopiasALaVezComoEnUnDiscoDeRed) { OchoCopias((Segundos() + 1) / 2, true); }

}  // namespace
