/*
 * Plays a user at random against a document while keeping its own account of what should be
 * stored, and turns the disagreements it finds into lines of fallos. A change takes its mark from
 * Empezar, announces its start, calls the document and updates titulares from the outcome before
 * announcing the end. Comprobar then judges the messages shown since the mark, Explicado tells
 * whether a refusal had a visible cause, and ComprobarLista compares the document's list with the
 * account. Iniciar must run before any step, since it makes the environment and the document. The
 * account outlives Terminar, so the next Iniciar can check against it.
 */
#include "copia_prueba.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "acceso_doc.h"
#include "document/entrada.h"
#include "store/mensaje.h"
#include "xbase/engine.h"

namespace {

// What a change may show with another copy about: an open refused while it reorganises (with
// the retry question), a lock taken in between, rows renumbered by its reorganisation; and the
// valuation's own findings on operations typed at random.
const std::set<std::string> kExplicables = {"WIN055 ", "WIN046 ", "KD00008", "KD00001", "KD00003"};

// Takes off trailing blanks only. For a text of nothing but blanks find_last_not_of gives npos,
// and npos + 1 wraps to 0, so the whole text is erased.
std::string SinBlancos(std::string t) {
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

std::string Numero(const char* formato, double v) {
  char texto[64];
  std::snprintf(texto, sizeof texto, formato, v);
  return texto;
}

// An operation as the announcements carry it.
std::string Campos(const COperacion& op) {
  return SinBlancos(op.descrip) + "\t" + SinBlancos(op.operac) + "\t" + op.fecha + "\t" +
         Numero("%.4f", op.ntitul_1) + "\t" + Numero("%.2f", op.importe);
}

// std::set_difference needs sorted input, which the multisets give, and it counts repeats: {a, a,
// b} against {a, c} gives " +a +b -c". Equal sets give an empty text.
std::string Diferencia(const std::multiset<std::string>& tiene,
                       const std::multiset<std::string>& debe) {
  std::vector<std::string> sobran, faltan;
  std::set_difference(tiene.begin(), tiene.end(), debe.begin(), debe.end(),
                      std::back_inserter(sobran));
  std::set_difference(debe.begin(), debe.end(), tiene.begin(), tiene.end(),
                      std::back_inserter(faltan));
  std::string t;
  for (const std::string& s : sobran) t += " +" + s;
  for (const std::string& s : faltan) t += " -" + s;
  return t;
}

}  // namespace

// Both overloads must build the same text for the same operation, with the same trimming and the
// same decimals: a change to one has to be made in the other.
std::string CCopiaPrueba::ClaveOperacion(const COperacion& op) {
  return SinBlancos(op.descrip) + "|" + SinBlancos(op.operac) + "|" + op.fecha + "|" +
         Numero("%.4f", op.ntitul_1) + "|" + Numero("%.2f", op.importe);
}

std::string CCopiaPrueba::ClaveOperacion(const CFilaLeida& f) {
  std::string fecha = f.campos.at("fecha");
  if (fecha.find_first_not_of("0123456789") != std::string::npos) fecha = std::string(8, ' ');
  return f.Texto("descrip") + "|" + f.Texto("operac") + "|" + fecha + "|" +
         Numero("%.4f", f.Numero("ntitul_1")) + "|" + Numero("%.2f", f.Numero("importe"));
}

// Copy 2 with seed 1005 starts at 30,000,000 + 5 * 10,000 + 1 = 30,050,001. That leaves 10,000
// amounts before the range of the next seed begins, and the highest seed range still ends where
// the next copy's starts.
CCopiaPrueba::CCopiaPrueba(const CPuestoPrueba& puesto_, int numero_, uint32_t semilla,
                           std::function<void(const std::string&)> avisar_)
    : puesto(puesto_), numero(numero_), azar(semilla), avisar(std::move(avisar_)) {
  // Amounts set apart by copy and by seed, so that each one typed anywhere is unique.
  siguienteImporte = (numero + 1) * int64_t{10'000'000} + (semilla % 1000) * int64_t{10'000} + 1;
}

// doc is null before Iniciar and again after Terminar, so a copy already ended is not closed
// twice.
CCopiaPrueba::~CCopiaPrueba() {
  if (doc != nullptr) Terminar();
}

bool CCopiaPrueba::Iniciar() {
  entorno = puesto.CrearEntorno();
  // Explicado reads negativas[i] for the message at mensajes[i], so the list has to start again
  // along with the new environment.
  negativas.clear();
  // A user who mostly retries an open refused while another copy reorganises, and declines
  // every other question.
  entorno->alPresentar = [this](const CMensajeCompuesto& m) {
    int respuesta = 2;
    // Retries in 8 draws of 10 and at most 40 times per change, so a table held for long ends in a
    // refusal instead of an endless wait. responderNo is tested before Azar, so a reorganisation's
    // refusals use up no random number.
    if (m.clave == "WIN055 " && !responderNo && reintentos < 40 && Azar(10) < 8) {
      ::usleep(2000);
      ++reintentos;
      respuesta = 1;
    }
    // Every message presented adds an entry, even one that asks nothing, or the indexes would
    // drift apart. Only a declined WIN055 or WIN046 is marked true, as other declined questions do
    // not explain a refused change.
    negativas.push_back(respuesta != 1 && (m.clave == "WIN055 " || m.clave == "WIN046 "));
    if (m.clave == "KD00008") ++renumeradas;
    return respuesta;
  };
  doc = std::make_unique<CDoc>(*entorno);
  if (!doc->NuevoDocumento()) {
    fallos.push_back("the document could not be created");
    return false;
  }
  doc->CargarTitulares(true);
  // The closing T ends the number: copy 1 looks for "C1T", which does not match "C11T4" of copy
  // 11.
  const std::string prefijo = "C" + std::to_string(numero) + "T";
  if (!iniciada) {
    std::vector<CCartera> suyos;
    doc->Titulares().Recorrer([&](const std::string& nombre, const CCartera& c) {
      if (nombre.rfind(prefijo, 0) == 0) suyos.push_back(c);
    });
    for (const CCartera& c : suyos) {
      CTitular t;
      t.nombre = c.nombre;
      t.id = c.id;
      std::vector<COperacion> ops;
      CAccesoDoc::LeerOperacionesTitular(*doc, c.id, &ops);
      for (const COperacion& op : ops) t.operaciones.insert(ClaveOperacion(op));
      titulares[c.id] = t;
      // New names go on after the highest number found: "C3T7" gives 7, so the next holder is at
      // least "C3T8".
      siguienteTitular =
          std::max(siguienteTitular, std::atoi(c.nombre.c_str() + prefijo.size()) + 1);
    }
    iniciada = true;
  } else {
    // A holder is matched by name and identifier together. A deleted holder's name found again
    // under another identifier is therefore no failure.
    for (const auto& [id, t] : titulares) {
      const CCartera* c = doc->Titulares().Buscar(t.nombre);
      if (t.vivo && (c == nullptr || c->id != id))
        fallos.push_back("after a new start holder " + t.nombre + " is gone");
      if (!t.vivo && c != nullptr && c->id == id)
        fallos.push_back("after a new start deleted holder " + t.nombre + " is back");
    }
  }
  return true;
}

// Needs a document, since doc is used without a test. The current holder is closed first, while
// the document can still give its lock back.
void CCopiaPrueba::Terminar() {
  Cerrar();
  doc->CerrarDocumento();
  // The document was built on *entorno, so it is released before it.
  doc.reset();
  entorno.reset();
}

size_t CCopiaPrueba::Empezar() {
  reintentos = 0;
  return entorno->mensajes.size();
}

void CCopiaPrueba::Comprobar(size_t desde, const std::set<std::string>& admitidas,
                             const std::string& que) {
  int renumeradasAqui = 0;
  for (size_t i = desde; i < entorno->mensajes.size(); ++i) {
    const CMensajeCompuesto& m = entorno->mensajes[i];
    // Keys are compared whole. The shorter ones carry a trailing blank that makes them seven
    // characters, so "WIN055" without it would match nothing.
    if (admitidas.count(m.clave) == 0)
      fallos.push_back(que + ": message " + m.clave + " " + m.texto);
    if (m.clave == "KD00008") ++renumeradasAqui;
  }
  // One change tells the user once that the rows moved, however many of them did.
  if (renumeradasAqui > 1)
    fallos.push_back(que + ": KD00008 shown " + std::to_string(renumeradasAqui) + " times");
}

bool CCopiaPrueba::Explicado(size_t desde) const {
  for (size_t i = desde; i < entorno->mensajes.size(); ++i) {
    if (negativas[i] || entorno->mensajes[i].clave == "KD00008") return true;
  }
  return false;
}

// Callers report the loss before the document call and the gain after it, so the listener is not
// left believing in a lock that has already gone. alCambiarCandado may be unset.
void CCopiaPrueba::Candado(const std::string& id) {
  if (alCambiarCandado) alCambiarCandado(id);
}

// Compares multisets, so the order of the list does not matter but the number of equal operations
// does. An operation of another holder is reported by itself and still enters the comparison.
void CCopiaPrueba::ComprobarLista(const std::string& que) {
  if (actual.empty()) return;
  const CTitular& t = titulares.at(actual);
  std::multiset<std::string> lista;
  for (int i = 0; i < doc->NumeroOperaciones(); ++i) {
    COperacion op;
    doc->LeerOperacion(i, op);
    if (op.idtitular != t.id)
      fallos.push_back(que + ": the list of " + t.nombre + " holds an operation of holder '" +
                       op.idtitular + "': " + ClaveOperacion(op));
    lista.insert(ClaveOperacion(op));
  }
  if (lista != t.operaciones)
    fallos.push_back(que + ": the list of " + t.nombre +
                     " differs from what was stored:" + Diferencia(lista, t.operaciones));
}

COperacion CCopiaPrueba::Teclear(const std::string& codigo_dado, const std::string& valor_dado) {
  static const char* kValores[] = {"REPSOL", "ENDESA", "TELEFONICA", "BBVA"};
  std::string codigo = codigo_dado;
  if (codigo.empty()) {
    const int c = Azar(100);
    // Out of 100 draws, 55 give ADQ, 25 TRS, 7 VD, 7 DA and 6 ACL.
    codigo = c < 55 ? "ADQ" : c < 80 ? "TRS" : c < 87 ? "VD" : c < 94 ? "DA" : "ACL";
  }
  const bool da = codigo == "DA" || codigo == "DA ";
  const bool acl = codigo == "ACL";
  char fecha[48];
  // Days stop at 28, so every month drawn has the date. DA gets years 1992 to 1999, the other
  // codes 1990 to 1999.
  std::snprintf(fecha, sizeof fecha, "%02d/%02d/%04d", 1 + Azar(28), 1 + Azar(12),
                da ? 1992 + Azar(8) : 1990 + Azar(10));
  COperacionTecleada t;
  t.descripcion = valor_dado.empty() ? kValores[Azar(4)] : valor_dado;
  t.codigo = codigo;
  t.fecha = fecha;
  t.titulos = da ? "" : std::to_string(1 + Azar(codigo == "ADQ" ? 500 : 200));
  // An ACL has no amount and takes none from the counter, so two of them can share one key. The
  // multisets and the counting in Borrar allow for that.
  t.importe = acl ? "" : std::to_string(siguienteImporte++);
  COperacion op;
  const EFalloEntrada fallo = ComprobarEntrada(t, doc->AnchoDescripcion(), &op);
  if (fallo != EFalloEntrada::kNinguno)
    fallos.push_back("a typed operation was refused: " + t.descripcion + " " + t.codigo + " " +
                     t.fecha);
  return op;
}

// With a holder open and operations in its list, the draw gives 3 in 100 to creating, 7 to
// opening, 38 to appending, 15 to changing, 12 to deleting, 11 to valuing, 1 to deleting a holder
// and the last 13 to appending again. With three live holders the creating share goes to opening,
// and with a single one the share for deleting a holder goes to appending.
void CCopiaPrueba::Paso() {
  std::vector<std::string> vivos;
  for (const auto& [id, t] : titulares) {
    if (t.vivo) vivos.push_back(id);
  }
  if (vivos.empty()) return CrearTitular();
  if (actual.empty()) {
    Abrir(vivos[static_cast<size_t>(Azar(static_cast<int>(vivos.size())))]);
    return;
  }
  const int c = Azar(100);
  if (c < 3 && vivos.size() < 3) return CrearTitular();
  if (c < 10) {
    // The draw may pick the current holder, and then Abrir returns at once and the step changes
    // nothing.
    Abrir(vivos[static_cast<size_t>(Azar(static_cast<int>(vivos.size())))]);
    return;
  }
  // The test for an empty list must come before Cambiar and Borrar: they call Azar with the number
  // of operations, and Azar(0) would divide by zero.
  if (c < 48 || doc->NumeroOperaciones() == 0) return Anadir();
  if (c < 63) return Cambiar();
  if (c < 75) return Borrar();
  if (c < 86) return Valorar();
  if (c < 87 && vivos.size() >= 2) return BorrarTitular();
  Anadir();
}

// Shares are 50 in 100 for appending, 20 for changing, 15 for deleting and 15 for valuing. An
// empty list leads to an append whatever the draw.
void CCopiaPrueba::PasoEnElTitularActual() {
  if (actual.empty()) return;
  const int c = Azar(100);
  if (c < 50 || doc->NumeroOperaciones() == 0) return Anadir();
  if (c < 70) return Cambiar();
  if (c < 85) return Borrar();
  Valorar();
}

// Does nothing without a current holder or a document. actual is cleared last because the holder's
// name is looked up through it.
void CCopiaPrueba::Cerrar() {
  if (actual.empty() || doc == nullptr) return;
  Candado("");
  doc->CerrarTitular(titulares.at(actual).nombre);
  doc->SeleccionarTitular("");
  actual.clear();
}

bool CCopiaPrueba::Abrir(const std::string& id) {
  const auto it = titulares.find(id);
  if (it == titulares.end() || !it->second.vivo) return false;
  if (actual == id) return true;
  const size_t desde = Empezar();
  // Taking another record's lock gives up the one held: it may go from here on.
  Candado("");
  bool abierto = false;
  // Up to 20 tries with a pause of a millisecond after each failure, so a lock that is held only
  // briefly does not count as a refusal.
  for (int intento = 0; intento < 20 && !abierto; ++intento) {
    abierto = doc->AbrirTitular(it->second.nombre);
    // Another copy may be trying it; it gives it back at once.
    if (!abierto) ::usleep(1000);
  }
  if (!abierto) {
    // A refused lock leaves the earlier one held.
    if (!actual.empty()) Candado(actual);
    Comprobar(desde, {"WIN046 "}, "open " + it->second.nombre);
    ++rechazados["O"];
    return false;
  }
  actual = id;
  Candado(id);
  // A second mark, taken once the lock is held. Two tries declined with WIN046 before a third
  // succeeds lie before it, so Explicado(carga) sees only what loading the operations showed.
  const size_t carga = entorno->mensajes.size();
  doc->SeleccionarTitular(it->second.nombre);
  Comprobar(desde, {"WIN055 ", "WIN046 "}, "open " + it->second.nombre);
  if (Explicado(carga)) {
    // Its operations could not be read (the user declined to retry): back to the root.
    ++rechazados["O"];
    // actual already names the new holder, so this gives up the new lock. The holder that was open
    // before is not opened again.
    Cerrar();
    return false;
  }
  ComprobarLista("open");
  ++hechos["O"];
  return true;
}

bool CCopiaPrueba::Entrometerse(const std::string& nombre) {
  const size_t desde = Empezar();
  Candado("");
  const bool obtenido = doc->AbrirTitular(nombre);
  if (obtenido) {
    // It was free: the lock on it replaced the copy's own. Give it back, take its own again.
    doc->CerrarTitular(nombre);
    if (!actual.empty()) {
      // Tried once only: another copy may have taken the lock in the meantime. The copy then goes
      // back to the root with no current holder, and the listener has already been told that the
      // lock is gone.
      if (doc->AbrirTitular(titulares.at(actual).nombre)) {
        Candado(actual);
      } else {
        doc->SeleccionarTitular("");
        actual.clear();
      }
    }
  } else if (!actual.empty()) {
    Candado(actual);
  }
  // Opening a holder first undoes an import a crash cut off, which reads OPERACIONES: while
  // another copy reorganises it, that read is refused (WIN055) like every other step's.
  Comprobar(desde, {"WIN046 ", "WIN055 "}, "peek at " + nombre);
  return obtenido;
}

void CCopiaPrueba::CrearTitular() {
  const size_t desde = Empezar();
  // The number is used up even when the creation fails, so names may skip numbers but do not
  // repeat.
  const std::string nombre =
      "C" + std::to_string(numero) + "T" + std::to_string(siguienteTitular++);
  Candado("");
  // Announces the name the holder will end up with. NuevoTitular creates it under another one,
  // returned in creado, and the renaming comes later, so a copy killed in between can leave the
  // holder under the first name.
  Avisar("B\tT\t" + nombre);
  const std::string creado = doc->NuevoTitular();
  const CCartera* c = doc->Titulares().Buscar(creado);
  if (c == nullptr) {
    Avisar("N\tT");
    ++rechazados["T"];
    if (!Explicado(desde)) fallos.push_back("creating a holder failed");
    if (!actual.empty()) Candado(actual);
    Comprobar(desde, {"WIN046 ", "WIN055 "}, "create");
    return;
  }
  // Copied now because c points at the document's own entry, and opening and renaming the holder
  // come next.
  const std::string id = c->id;
  CTitular t;
  t.nombre = creado;
  t.id = id;
  if (!doc->AbrirTitular(creado)) {
    // The holder exists although it could not be opened, so it enters the account and is announced
    // as done. The holder that was current stays current.
    titulares[id] = t;
    Avisar("E\tT\t" + creado + "\t" + id);
    fallos.push_back("a new holder could not be opened: " + creado);
    if (!actual.empty()) Candado(actual);
    return;
  }
  actual = id;
  Candado(id);
  doc->SeleccionarTitular(creado);
  if (doc->RenombrarTitular(creado, nombre)) {
    t.nombre = nombre;
  } else {
    fallos.push_back("a new holder could not be renamed " + nombre);
  }
  // actual has named this holder since the lock was obtained, but titulares has no entry for it
  // until here. Calls that use titulares.at(actual), such as ComprobarLista or Cerrar, would throw
  // before this line.
  titulares[id] = t;
  Avisar("E\tT\t" + t.nombre + "\t" + id);
  ++hechos["T"];
  Comprobar(desde, {"WIN046 ", "WIN055 "}, "create");
}

// Needs a current holder, or titulares.at(actual) throws. The same holds for Cambiar and Borrar.
void CCopiaPrueba::Anadir() {
  const size_t desde = Empezar();
  COperacion op = Teclear();
  // The key is taken from the operation as typed, so nothing the document does to op while storing
  // it can alter what is expected.
  const std::string clave = ClaveOperacion(op);
  Avisar("B\tA\t" + actual + "\t" + Campos(op));
  // The index one past the last operation asks for an append, while Cambiar passes the index of an
  // existing one.
  if (doc->GuardarOperacion(op, doc->NumeroOperaciones())) {
    titulares.at(actual).operaciones.insert(clave);
    Avisar("E\tA");
    ++hechos["A"];
  } else {
    Avisar("N\tA");
    ++rechazados["A"];
    if (!Explicado(desde)) {
      // What the document knew of its holder then, and the engine's last word: enough to tell
      // a holder list that lost the holder from a store the engine refused.
      const std::string titular = doc->NombreTitular();
      fallos.push_back("an append was refused with no reason shown (holder \"" + titular + "\"" +
                       (doc->Titulares().Buscar(titular) != nullptr ? "" : ", not in the list") +
                       "; engine: " + xbase::Engine::Instance().LastError() + ")");
    }
  }
  Comprobar(desde, kExplicables, "append");
  ComprobarLista("append");
}

void CCopiaPrueba::Cambiar() {
  const size_t desde = Empezar();
  const int i = Azar(doc->NumeroOperaciones());
  COperacion viejo;
  doc->LeerOperacion(i, viejo);
  const std::string claveVieja = ClaveOperacion(viejo);
  // A cell edit: same code, the description kept or not, a new date, number and amount.
  COperacion nuevo =
      Teclear(SinBlancos(viejo.operac), Azar(2) == 0 ? SinBlancos(viejo.descrip) : "");
  // Teclear starts from a fresh COperacion, so the fields that a cell edit leaves alone are
  // carried over from the operation read. None of them is part of the key.
  nuevo.idtitular = viejo.idtitular;
  nuevo.n_orden = viejo.n_orden;
  nuevo.registro = viejo.registro;
  nuevo.ntitul_2 = viejo.ntitul_2;
  nuevo.valor = viejo.valor;
  const std::string claveNueva = ClaveOperacion(nuevo);
  Avisar("B\tC\t" + actual + "\t" + claveVieja + "\t" + Campos(nuevo));
  if (doc->GuardarOperacion(nuevo, i)) {
    std::multiset<std::string>& ops = titulares.at(actual).operaciones;
    const auto it = ops.find(claveVieja);
    // Erasing by iterator takes out one operation. Erasing by key would drop every equal one as
    // well.
    if (it != ops.end()) ops.erase(it);
    ops.insert(claveNueva);
    Avisar("E\tC");
    ++hechos["C"];
  } else {
    Avisar("N\tC");
    ++rechazados["C"];
    if (!Explicado(desde)) fallos.push_back("a change was refused with no reason shown");
  }
  Comprobar(desde, kExplicables, "change");
  ComprobarLista("change");
}

void CCopiaPrueba::Borrar() {
  const size_t desde = Empezar();
  const int n = doc->NumeroOperaciones();
  const int i = Azar(n);
  COperacion viejo;
  doc->LeerOperacion(i, viejo);
  const std::string clave = ClaveOperacion(viejo);
  Avisar("B\tD\t" + actual + "\t" + clave);
  // Deleting answers nothing, and the valuation that follows may show KD00008 for rows another
  // copy's reorganisation moved: what tells is the list, which holds the operation once fewer
  // (erased, or read again from the table after KD00008) or as often as before.
  auto veces = [&] {
    int v = 0;
    for (int k = 0; k < doc->NumeroOperaciones(); ++k) {
      COperacion op;
      doc->LeerOperacion(k, op);
      v += ClaveOperacion(op) == clave;
    }
    return v;
  };
  const int antes = veces();
  doc->BorrarOperacion(i);
  const int despues = veces();
  // With two equal operations in the list, 2 then 1 is a delete done and 2 then 2 a refusal. Other
  // counts are announced as refused and also recorded as a failure.
  if (despues == antes - 1) {
    std::multiset<std::string>& ops = titulares.at(actual).operaciones;
    const auto it = ops.find(clave);
    if (it != ops.end()) ops.erase(it);
    Avisar("E\tD");
    ++hechos["D"];
  } else {
    Avisar("N\tD");
    ++rechazados["D"];
    if (despues != antes)
      fallos.push_back("a delete left the operation " + std::to_string(despues) +
                       " times in the list");
    if (!Explicado(desde)) fallos.push_back("a delete was refused with no reason shown");
  }
  Comprobar(desde, kExplicables, "delete");
  ComprobarLista("delete");
}

// The account is left as it was, so ComprobarLista also proves that valuing altered none of the
// five values in the key. The outcome is not asked for, so there is no N line.
void CCopiaPrueba::Valorar() {
  const size_t desde = Empezar();
  Avisar("B\tV\t" + actual);
  doc->Valorar();
  Avisar("E\tV");
  ++hechos["V"];
  Comprobar(desde, kExplicables, "value");
  ComprobarLista("value");
}

void CCopiaPrueba::BorrarTitular() {
  std::vector<std::string> otros;
  for (const auto& [id, t] : titulares) {
    // The current holder is left out, so with no other live one the step does nothing.
    if (t.vivo && id != actual) otros.push_back(id);
  }
  if (otros.empty()) return;
  const std::string id = otros[static_cast<size_t>(Azar(static_cast<int>(otros.size())))];
  // As the tree and tarvimo-cli do: the holder is opened first, then deleted.
  if (!Abrir(id)) return;
  // The mark is taken after Abrir, which checks its own messages and resets the retries itself.
  const size_t desde = Empezar();
  CTitular& t = titulares.at(id);
  Candado("");
  Avisar("B\tX\t" + id);
  doc->BorrarTitular(t.nombre);
  // The holder's absence from the list is what counts as success.
  if (doc->Titulares().Buscar(t.nombre) == nullptr) {
    // The entry stays, marked as not alive, so that a later Iniciar can notice the holder coming
    // back.
    t.vivo = false;
    t.operaciones.clear();
    actual.clear();
    Avisar("E\tX");
    ++hechos["X"];
  } else {
    // Some of its operations may be gone: what is left is what the tables hold.
    Avisar("N\tX");
    ++rechazados["X"];
    if (!Explicado(desde)) fallos.push_back("deleting holder " + t.nombre + " failed");
    // The account is rebuilt from the tables before Cerrar, so later checks start from the
    // operations that remain.
    std::vector<COperacion> quedan;
    CAccesoDoc::LeerOperacionesTitular(*doc, id, &quedan);
    t.operaciones.clear();
    for (const COperacion& op : quedan) t.operaciones.insert(ClaveOperacion(op));
    Cerrar();
  }
  Comprobar(desde, kExplicables, "delete holder");
}

bool CCopiaPrueba::Reorganizar(std::vector<std::string>* tablas) {
  Cerrar();
  const size_t desde = Empezar();
  responderNo = true;
  Avisar("B\tR");
  doc->ReorganizarDatos();
  responderNo = false;
  // Both tables count as rebuilt until a NOABRO message names one. A single one naming OPERACIONES
  // leaves *tablas with "CARTERAS" alone, and the announcement says the same.
  bool carteras = true, operaciones = true, explicados = true;
  for (size_t i = desde; i < entorno->mensajes.size(); ++i) {
    const CMensajeCompuesto& m = entorno->mensajes[i];
    if (m.clave == "NOABRO " && m.texto.find("OPERACIONES") != std::string::npos) {
      operaciones = false;
    } else if (m.clave == "NOABRO " && m.texto.find("CARTERAS") != std::string::npos) {
      carteras = false;
    } else if (m.clave != "WIN055 ") {
      explicados = false;
      fallos.push_back("reorganising: message " + m.clave + " " + m.texto);
    }
  }
  tablas->clear();
  if (carteras) tablas->push_back("CARTERAS");
  if (operaciones) tablas->push_back("OPERACIONES");
  // The end is announced as done even when neither table was rebuilt, and the list of names is
  // then empty.
  Avisar(std::string("E\tR\t") + (carteras ? "CARTERAS " : "") +
         (operaciones ? "OPERACIONES" : ""));
  ++hechos["R"];
  return explicados;
}
