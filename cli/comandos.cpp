/*
 * Carries out the commands of a terminal program on one document: the first word and the number of
 * words choose a method, which prints its data on standard output and returns the exit status. A
 * session runs line after line through that same choice, so the selected holder and the message
 * counters live on from one command to the next. For that reason commands note the failure counter
 * before opening a holder and compare it afterwards, which tells a table that could not be read
 * from an empty one. Text arrives and leaves in UTF-8, while the document works in Windows-1252,
 * so names and fields are converted on entry and refused when they do not fit.
 */
#include "cli/comandos.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/entorno_terminal.h"
#include "cli/palabras.h"
#include "document/doc.h"
#include "document/entrada.h"
#include "document/explicacion.h"
#include "document/importacion.h"
#include "document/importacion_csv.h"
#include "document/lector_csv.h"
#include "document/resultado.h"
#include "document/valoracion.h"
#include "store/base_datos.h"
#include "store/codificacion.h"
#include "store/configuracion.h"
#include "store/mensaje.h"
#include "store/recursos.h"
#include "store/textos.h"

namespace {

void Mensaje(CEntorno& entorno, const char* clave, Icono icono = ICONO_INFORMACION,
             const std::string& extra = "") {
  CDlgMensaje dlg(entorno);
  dlg.Mostrar(clave, icono, extra);
}

void Error(const std::string& texto_utf8) { std::cerr << texto_utf8 << std::endl; }

// tarvimo-cli's own texts (strings 63001-63099) in the interface language, in UTF-8; the
// placeholders take UTF-8 texts as they are.
enum : int {
  // Each name takes the number after the one before it, so kComillas is 63004 and the list ends at
  // 63028. A name put in the middle would shift every later one onto the wrong text; new ones go
  // at the end.
  kOrdenDesconocida = 63003,
  kComillas,
  kNoEnSesion,
  kGrupoDesconocido,
  kFilaNoValida,
  kGrupoSinFila,
  kUnaImportada,
  kImportadas,
  kResultadosNoGuardados,
  kSinResultadosDeGrupo,
  kNoHayResultadosDeGrupo,
  kSinVentas,
  kNoHayResultados,
  kRegistroIncompleto,
  kTerminado,
  kNingunaImportada,
  kUnaRechazadaMas,
  kRechazadasMas,
  kMaximoTitulares,
  kNadaBorrado,
  kTitularSigue,
  kNoEsUtf8,
  kInterrumpida,
  kFicheroCambiado,
  kOperacionNoValida,
  kSinOperacion,  // 63028
};
// The template is converted to UTF-8 before it is filled, because the arguments are UTF-8 already
// and would be spoilt by a second conversion.
std::string TextoCli(CEntorno& entorno, int cadena, std::initializer_list<CArgumento> args = {}) {
  return RellenarTexto(AUtf8(entorno.Cadena(cadena)), args);
}

// "20240315" becomes "15/03/2024". Eight blanks, or a text of any other length, give an empty
// string; the digits themselves are not checked.
std::string FechaConBarras(const std::string& aaaammdd) {
  if (aaaammdd.size() != 8 || aaaammdd == "        ") return "";
  return aaaammdd.substr(6, 2) + "/" + aaaammdd.substr(4, 2) + "/" + aaaammdd.substr(0, 4);
}

// On failure the reason is said here, after `que` as its subject, so callers just return without a
// message of their own.
bool ConvertirTexto(const std::string& utf8, std::string* cp1252, const std::string& que) {
  CFalloUtf8 fallo;
  if (DeUtf8Exacto(utf8, cp1252, &fallo)) return true;
  Error(que + ": " + DescribirFalloUtf8(fallo));
  return false;
}

}  // namespace

// Takes an errno value and gives a clause without capital or full stop, since Importar sets it
// after a colon and closes the sentence itself.
std::string MotivoLectura(int error) {
  switch (error) {
    case ENOENT:
      return "no existe";
    case EACCES:
    case EPERM:
      return "no tiene permiso para leerlo";
    case ENOTDIR:
      return "una parte de la ruta no es un directorio";
    case ENAMETOOLONG:
      return "la ruta es demasiado larga";
    case ELOOP:
      return "la ruta tiene demasiados enlaces simbólicos";
    default:
      return "el sistema no deja leerlo (error " + std::to_string(error) + ")";
  }
}

CComandos::CComandos(CEntornoTerminal& entorno_, CDoc& doc_) : entorno(entorno_), doc(doc_) {}

// A command is matched by name and word count together, so a known name with the wrong number of
// words falls through to the last lines and ends as a usage error. The methods that receive the
// whole vector count from the command's name: p[1] is the first argument.
int CComandos::Ejecutar(const std::vector<std::string>& p, bool confirmado) {
  if (p.empty()) return SALIDA_USO;
  const std::string& c = p[0];
  const size_t n = p.size();
  if (c == "titulares" && n == 1) return Titulares();
  if (c == "nuevo-titular" && n <= 2) return NuevoTitular(p);
  if (c == "renombrar" && n == 3) return Renombrar(p[1], p[2]);
  // Consent comes from the caller for the whole run or from a third word that is exactly --si; any
  // other third word is a usage error and deletes nothing.
  if (c == "borrar-titular" && (n == 2 || (n == 3 && p[2] == "--si")))
    return BorrarTitular(p[1], confirmado || n == 3);
  if (c == "operaciones" && n == 2) return Operaciones(p[1]);
  if (c == "anadir" && n == 7) return Anadir(p);
  if (c == "importar" && n >= 3) {
    // Options may stand anywhere after the command's name.
    std::vector<std::string> resto;
    bool latin1 = false;
    bool repetir = false;
    for (size_t i = 1; i < n; ++i) {
      if (p[i] == "--latin1") {
        latin1 = true;
      } else if (p[i] == "--repetir") {
        repetir = true;
      } else {
        resto.push_back(p[i]);
      }
    }
    // Exactly two words must remain once the options are taken out. "importar --latin1 ANA a.csv"
    // leaves ANA and a.csv; "importar ANA --latin1" leaves one and ends as a usage error.
    if (resto.size() == 2) return Importar(resto[0], resto[1], latin1, repetir);
  }
  if (c == "borrar-operacion" && n == 3) return BorrarOperacion(p[1], p[2]);
  if (c == "reorganizar" && n == 1) return Reorganizar();
  if (c == "valorar" && n == 2) return Valorar(p[1]);
  if (c == "resultados" && n <= 2) return Resultados(p);
  if (c == "explicar" && n >= 2 && n <= 4) return Explicar(p);
  if (c == "cartera" && n == 2) return Cartera(p[1], false);
  if (c == "cartera" && n == 3 && (p[1] == "--csv" || p[2] == "--csv"))
    return Cartera(p[1] == "--csv" ? p[2] : p[1], true);
  if (c == "avisos" && n == 2) return Avisos(p[1]);
  if (c == "abrir" && n == 2) return Abrir(p[1]);
  if (c == "cerrar" && n == 1) return Cerrar();
  Error(TextoCli(entorno, kOrdenDesconocida, {c}));
  return SALIDA_USO;
}

// Every line that holds words gets one closing line, "ok" or "error" with the status, after the
// command's own output and flushed, so a program driving the session knows when to send the next.
// A failed line does not stop the session, but makes its final status SALIDA_FALLO whatever the
// line's own status was.
int CComandos::Sesion(bool confirmado) {
  // Standard input carries the commands here, so a question that read its answer from it would
  // swallow the next command.
  entorno.FijarSinPreguntas(true);
  int salida = SALIDA_BIEN;
  std::string linea;
  while (std::getline(std::cin, linea)) {
    std::vector<std::string> palabras;
    int estado;
    if (!PartirPalabras(linea, &palabras)) {
      Error(TextoCli(entorno, kComillas));
      estado = SALIDA_USO;
    } else if (palabras.empty()) {
      // A blank line gets no reply at all; whoever counts replies must not count it.
      continue;
    } else if (palabras[0] == "sesion" || palabras[0] == "instalar") {
      Error(TextoCli(entorno, kNoEnSesion, {palabras[0]}));
      estado = SALIDA_USO;
    } else {
      entorno.OlvidarUltimoMensaje();
      estado = Ejecutar(palabras, confirmado);
    }
    if (estado == SALIDA_BIEN) {
      std::cout << "ok" << std::endl;
    } else {
      std::cout << "error " << estado << std::endl;
      salida = SALIDA_FALLO;
    }
    std::cerr << std::flush;
  }
  return salida;
}

// Opens the holder and also selects it, which the callers depend on: the valuation and the list of
// operations they use afterwards are those of the selected holder. When opening fails, whether the
// name exists decides which of the two messages is shown.
bool CComandos::AbrirTitular(const std::string& nombre_utf8) {
  std::string nombre;
  // A name the tables cannot hold is no holder's name: never look up its "?" form.
  if (!ConvertirTexto(nombre_utf8, &nombre, "el nombre «" + nombre_utf8 + "»")) return false;
  if (doc.AbrirTitular(nombre)) {
    doc.SeleccionarTitular(nombre);
    return true;
  }
  if (doc.ExisteTitular(nombre)) {
    Mensaje(entorno, "KD00004");
  } else {
    Mensaje(entorno, "KD00002");
  }
  return false;
}

// Expects the name already in Windows-1252, where a character is one byte, so its size can be
// compared with the column width. The checks stop at the first objection, so one message is shown
// per name. The text of string 126 is refused like a name already taken.
bool CComandos::NombreValido(const std::string& nombre) {
  if (TieneControl(nombre)) {
    Mensaje(entorno, "KD00011");
    return false;
  }
  if (!NombreTitularValido(nombre) || nombre == entorno.Cadena(126) || doc.ExisteTitular(nombre)) {
    Mensaje(entorno, "KD00005");
    return false;
  }
  if (static_cast<int>(nombre.size()) > doc.AnchoCartera()) {
    Mensaje(entorno, "KD00009", ICONO_INFORMACION, std::to_string(doc.AnchoCartera()));
    return false;
  }
  return true;
}

int CComandos::Titulares() {
  // The list was read at start-up; a failure said then (a damaged CARTERAS) is this command's.
  if (entorno.FallosMostrados() > 0) return SALIDA_FALLO;
  std::vector<const CCartera*> lista;
  // Only addresses are kept for sorting, so the document's list must not change until they have
  // been printed.
  doc.Titulares().Recorrer([&](const std::string&, const CCartera& c) { lista.push_back(&c); });
  std::sort(lista.begin(), lista.end(),
            [](const CCartera* a, const CCartera* b) { return a->id < b->id; });
  for (const CCartera* c : lista) std::cout << AUtf8(c->nombre) << '\t' << c->id << '\n';
  std::cout << std::flush;
  return SALIDA_BIEN;
}

int CComandos::NuevoTitular(const std::vector<std::string>& args) {
  // The list is refreshed before it is counted, so that the limit and the check for a repeated
  // name both work on its present contents.
  doc.ActualizarTitulares();
  if (doc.NumeroTitulares() >= entorno.Configuracion().MaximoTitulares()) {
    Error(TextoCli(entorno, kMaximoTitulares,
                   {ConMillares(entorno.Configuracion().MaximoTitulares())}));
    return SALIDA_FALLO;
  }
  const bool conNombre = args.size() == 2;
  std::string deseado;
  if (conNombre && !ConvertirTexto(args[1], &deseado, "el nombre «" + args[1] + "»"))
    return SALIDA_FALLO;
  // The wanted name is checked first, so a refused name creates nothing.
  if (conNombre && !NombreValido(deseado)) return SALIDA_FALLO;

  const std::string creado = doc.NuevoTitular();
  // Success is judged by finding the new name in the list, not by the returned text alone.
  if (doc.Titulares().Buscar(creado) == nullptr) return SALIDA_FALLO;
  if (!conNombre) {
    std::cout << AUtf8(creado) << std::endl;
    return SALIDA_BIEN;
  }
  // As the tree does with a new holder: select it (taking its lock), then rename it.
  if (!doc.AbrirTitular(creado)) {
    Mensaje(entorno, "KD00004");
    return SALIDA_FALLO;
  }
  doc.SeleccionarTitular(creado);
  if (!doc.RenombrarTitular(creado, deseado)) return SALIDA_FALLO;
  std::cout << AUtf8(deseado) << std::endl;
  return SALIDA_BIEN;
}

int CComandos::Renombrar(const std::string& viejo, const std::string& nuevo_utf8) {
  std::string nuevo;
  if (!ConvertirTexto(nuevo_utf8, &nuevo, "el nombre «" + nuevo_utf8 + "»")) return SALIDA_FALLO;
  // The new name is checked before the old holder is opened, so a refused name leaves the
  // session's selected holder as it was.
  if (!NombreValido(nuevo)) return SALIDA_FALLO;
  if (!AbrirTitular(viejo)) return SALIDA_FALLO;
  // DeUtf8 cannot lose a character here: AbrirTitular has already refused names without an exact
  // conversion. BorrarTitular relies on the same.
  return doc.RenombrarTitular(DeUtf8(viejo), nuevo) ? SALIDA_BIEN : SALIDA_FALLO;
}

int CComandos::BorrarTitular(const std::string& nombre_utf8, bool confirmado) {
  if (!AbrirTitular(nombre_utf8)) return SALIDA_FALLO;
  const std::string nombre = DeUtf8(nombre_utf8);
  // Template and name are both in Windows-1252 here, so they are filled in directly, not through
  // TextoCli, which would need the name in UTF-8.
  if (!confirmado && !entorno.PreguntarSiNo(RellenarTexto(entorno.Cadena(119), {nombre}))) {
    Error(TextoCli(entorno, kNadaBorrado));
    return SALIDA_FALLO;
  }
  doc.BorrarTitular(nombre);
  // The deletion is confirmed by looking the name up again; if it is still listed, the command
  // reports that and fails.
  if (doc.Titulares().Buscar(nombre) == nullptr) return SALIDA_BIEN;
  Error(TextoCli(entorno, kTitularSigue, {nombre_utf8}));
  return SALIDA_FALLO;
}

// Prints nine fields per operation, separated by tabs. The first is the position counted from 1,
// the number that BorrarOperacion expects; the last is "*" when the valuation marked the row as
// not consistent, which is one reason to value before listing.
int CComandos::Operaciones(const std::string& nombre) {
  const int fallos = entorno.FallosMostrados();
  if (!AbrirTitular(nombre)) return SALIDA_FALLO;
  if (OperacionesIlegibles(fallos)) return SALIDA_FALLO;
  // As the operations view does when it loads a holder.
  doc.Valorar();
  // A table or index that could not be read has been said: an empty list would look like a
  // holder without operations.
  if (entorno.FallosMostrados() > fallos) return SALIDA_FALLO;
  for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
    COperacion op;
    doc.LeerOperacion(i, op);
    // The second share count and the value are printed just for acquisitions. Other rows leave
    // both fields empty but keep their tabs, so the columns stay in place.
    const bool lote = op.operac == "ADQ";
    std::cout << i + 1 << '\t' << AUtf8(SinBlancosFinales(op.descrip)) << '\t'
              << SinBlancosFinales(op.operac) << '\t' << FechaConBarras(op.fecha) << '\t'
              << CifraPlana(op.ntitul_1) << '\t' << CifraPlana(op.importe) << '\t'
              << (lote ? CifraPlana(op.ntitul_2) : "") << '\t' << (lote ? CifraPlana(op.valor) : "")
              << '\t' << (op.consistente == 0 ? "*" : "") << '\n';
  }
  std::cout << std::flush;
  // The list has been printed by now; a failure to store the results shows in the status and on
  // the error output.
  return ResultadosGuardados() ? SALIDA_BIEN : SALIDA_FALLO;
}

namespace {

// Checks one typed operation; a refusal is reported on the terminal, prefixed when importing.
bool Comprobar(CEntorno& entorno, const COperacionTecleada& t, int ancho, COperacion* op,
               const std::string& prefijo) {
  EFalloNumero numero = EFalloNumero::kNinguno;
  const EFalloEntrada fallo = ComprobarEntrada(t, ancho, op, &numero);
  if (fallo == EFalloEntrada::kNinguno) return true;
  // The date message has no room for a prefix, so it is used only when there is none; with a
  // prefix the reason goes out as text and the prefix is kept.
  if (fallo == EFalloEntrada::kFechaDA && prefijo.empty()) {
    Mensaje(entorno, "KD00006", ICONO_STOP);
  } else {
    Error(prefijo + MotivoFalloEntrada(fallo, numero, ancho));
  }
  return false;
}

// The five fields in Windows-1252; false (said, with the prefix) when one cannot be held.
bool Tecleada(const std::vector<std::string>& campos, bool latin1, const std::string& prefijo,
              COperacionTecleada* t) {
  const char* nombres[] = {"la descripción", "el código", "la fecha", "el número de títulos",
                           "el importe"};
  // Destinations and names run in parallel, in the order in which the command takes its words:
  // description, code, date, shares, amount. Changing one array without the other would store a
  // field in the wrong place or blame the wrong one. `campos` must hold at least five elements.
  std::string* destinos[] = {&t->descripcion, &t->codigo, &t->fecha, &t->titulos, &t->importe};
  for (size_t i = 0; i < 5; ++i) {
    if (latin1) {
      *destinos[i] = campos[i];
    } else if (!ConvertirTexto(campos[i], destinos[i], prefijo + nombres[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

int CComandos::Anadir(const std::vector<std::string>& args) {
  const int fallos = entorno.FallosMostrados();
  if (!AbrirTitular(args[1])) return SALIDA_FALLO;
  // The holder's operations could not be read (said): the new one would be valued alone.
  if (entorno.FallosMostrados() > fallos) return SALIDA_FALLO;
  COperacion op;
  // Ejecutar lets this command through with exactly seven words, so dropping the command and the
  // holder leaves the five fields that Tecleada reads.
  const std::vector<std::string> campos(args.begin() + 2, args.end());
  COperacionTecleada t;
  if (!Tecleada(campos, false, "", &t)) return SALIDA_FALLO;
  if (!Comprobar(entorno, t, doc.AnchoDescripcion(), &op, "")) return SALIDA_FALLO;
  // An index equal to the number of operations is one past the last, which makes this an addition
  // and not a change to an existing row.
  if (!doc.GuardarOperacion(op, doc.NumeroOperaciones())) return SALIDA_FALLO;
  return ResultadosGuardados("La operación se ha añadido") ? SALIDA_BIEN : SALIDA_FALLO;
}

namespace {

// Ctrl-C or SIGTERM while the rows are being stored: the import stops and takes them out again.
volatile sig_atomic_t interrumpida = 0;
// Sets the flag and nothing else, as little more is allowed inside a signal handler. The loop in
// Importar looks at the flag and does the undoing in normal code.
void AlInterrumpir(int) { interrumpida = 1; }

// Holds the two signal handlers for as long as the object lives and puts the previous ones back on
// every way out of the block, so Ctrl-C has its former effect again after an import.
class CInterrupcion {
 public:
  CInterrupcion() {
    // The flag outlives the object; without this reset, an interrupted import would stop the next
    // one in the same session at its first row.
    interrumpida = 0;
    struct sigaction accion {};
    accion.sa_handler = AlInterrumpir;
    sigemptyset(&accion.sa_mask);
    sigaction(SIGINT, &accion, &antesInt);
    sigaction(SIGTERM, &accion, &antesTerm);
  }
  ~CInterrupcion() {
    sigaction(SIGINT, &antesInt, nullptr);
    sigaction(SIGTERM, &antesTerm, nullptr);
  }
  // A copy would put the old handlers back when it was destroyed, while the original was still
  // meant to be catching the signals.
  CInterrupcion(const CInterrupcion&) = delete;
  CInterrupcion& operator=(const CInterrupcion&) = delete;

 private:
  struct sigaction antesInt {};
  struct sigaction antesTerm {};
};

// At most this many refused rows are listed; the rest are counted.
constexpr int kErroresMostrados = 50;

}  // namespace

// Reads the file twice: the first pass decides whether the whole file is acceptable, the second
// stores it. The outcome is all or nothing, so a failure in the second pass goes through Deshacer,
// and the rows count only once Confirmar succeeds.
int CComandos::Importar(const std::string& nombre, const std::string& fichero, bool latin1,
                        bool repetir) {
  struct stat estado {};
  if (::stat(fichero.c_str(), &estado) != 0) {
    Error("No se puede leer el fichero " + fichero + ": " + MotivoLectura(errno) + ".");
    return SALIDA_FALLO;
  }
  // On Linux a directory can be opened for reading and fails only when read, so it is recognised
  // here, where the message can say what it is.
  if (S_ISDIR(estado.st_mode)) {
    Error(fichero + " es un directorio, no un fichero CSV.");
    return SALIDA_FALLO;
  }
  // The file has to be rewound for the second pass, which a pipe or a terminal does not allow.
  if (!S_ISREG(estado.st_mode)) {
    Error(fichero + " no es un fichero normal.");
    return SALIDA_FALLO;
  }
  std::ifstream entrada(fichero, std::ios::binary);
  if (!entrada) {
    Error("No se puede leer el fichero " + fichero + ": " + MotivoLectura(errno) + ".");
    return SALIDA_FALLO;
  }
  const int fallos = entorno.FallosMostrados();
  if (!AbrirTitular(nombre)) return SALIDA_FALLO;
  // Nor is a file imported beside operations that could not be read (said): whether it was
  // imported already could not be told.
  if (entorno.FallosMostrados() > fallos) {
    Error(TextoCli(entorno, kNingunaImportada));
    return SALIDA_FALLO;
  }
  CImportacion importacion(doc);
  if (!importacion.Abierta()) return SALIDA_FALLO;

  CPrevisionImportacion prevision(doc, importacion, latin1);

  // First pass: every row is checked and counted, and nothing is stored.
  CLectorCsv lector(entrada);
  if (!lector.LeerCabecera()) {
    Error("línea " + std::to_string(lector.LineaError()) + ": " + lector.Error());
    return SALIDA_FALLO;
  }
  CFilaCsv fila;
  CFilaImportada revisada;
  while (lector.Siguiente(&fila)) {
    // Taken before the row is checked, because checking it may raise the count. With 49 refusals
    // so far the next one is the 50th and is listed; with 50 it is not.
    const bool decir = prevision.Rechazadas() < kErroresMostrados;
    prevision.Revisar(fila, &revisada);
    if (revisada.motivo.empty()) continue;
    if (decir) {
      Error("línea " + std::to_string(revisada.linea) + ": " + revisada.motivo);
    } else if (revisada.deCodificacion) {
      // Past the rows listed, a field that cannot be held is still said, without its line.
      Error(revisada.motivo);
    }
  }
  if (prevision.FinDeFichero(lector, &revisada))
    Error("línea " + std::to_string(revisada.linea) + ": " + revisada.motivo);
  const CObjecionImportacion objecion = prevision.Objecion(nombre, kErroresMostrados, repetir);
  if (objecion.clase == CObjecionImportacion::kRechazadas) {
    // A file that is not UTF-8 is most likely Latin-1 or Windows-1252: never guessed.
    if (objecion.noUtf8) Error(TextoCli(entorno, kNoEsUtf8));
    // With 53 refusals 3 were not listed and the plural text is used; 51 leaves 1 and takes the
    // singular; up to 50 nothing is added.
    const int64_t mas = prevision.Rechazadas() - kErroresMostrados;
    if (mas > 0)
      Error(TextoCli(entorno, mas == 1 ? kUnaRechazadaMas : kRechazadasMas, {ConMillares(mas)}));
    Error(TextoCli(entorno, kNingunaImportada));
    return SALIDA_FALLO;
  }
  if (objecion.clase != CObjecionImportacion::kNinguna) {
    for (const std::string& texto : objecion.textos) Error(texto);
    return SALIDA_FALLO;
  }

  // Second pass: the same rows, stored; none of them is live until the end.
  entrada.clear();
  // The first pass ran to the end and left the stream in a failed state, in which seekg does
  // nothing; that is why the state is cleared first.
  entrada.seekg(0);
  CLectorCsv segundo(entrada);
  bool bien = segundo.LeerCabecera() && importacion.Empezar();
  {
    // The block reaches past Deshacer, so a second Ctrl-C while the rows are being taken out sets
    // the flag again instead of killing the process halfway.
    CInterrupcion interrupcion;
    while (bien && segundo.Siguiente(&fila)) {
      if (interrumpida) {
        Error(TextoCli(entorno, kInterrumpida));
        bien = false;
      } else if (!prevision.Releer(fila, &revisada)) {
        Error("línea " + std::to_string(revisada.linea) + ": " + revisada.motivo);
        Error(TextoCli(entorno, kFicheroCambiado));
        bien = false;
      } else if (!importacion.Anadir(revisada.op)) {
        bien = false;
      }
    }
    // Flushing is pointless after an interruption, as the rows are about to be taken out again.
    if (bien && !interrumpida && !importacion.Volcar()) bien = false;
    // Catches a file that became shorter between the passes: each row still there may pass, yet 98
    // stored against 100 foreseen shows that some are gone.
    if (bien && importacion.Guardadas() != importacion.Previstas()) {
      Error(TextoCli(entorno, kFicheroCambiado));
      bien = false;
    }
    // Covers a signal that came after the loop's last look at the flag, for instance during
    // Volcar. An interruption seen inside the loop has already cleared `bien`, so it is not
    // announced twice.
    if (bien && interrumpida) {
      Error(TextoCli(entorno, kInterrumpida));
      bien = false;
    }
    // Also reached when the header could not be read again or Empezar failed, so Deshacer must
    // cope with having nothing to take out.
    if (!bien) importacion.Deshacer();
  }
  if (!bien || !importacion.Confirmar(false)) {
    Error(TextoCli(entorno, kNingunaImportada));
    return SALIDA_FALLO;
  }
  const int64_t guardadas = importacion.Guardadas();
  std::cout << TextoCli(entorno, guardadas == 1 ? kUnaImportada : kImportadas,
                        {ConMillares(guardadas)})
            << std::endl;
  return SALIDA_BIEN;
}

int CComandos::BorrarOperacion(const std::string& nombre, const std::string& numero) {
  char* fin = nullptr;
  const long n = std::strtol(numero.c_str(), &fin, 10);
  // Refuses an empty text and one with anything after the digits, such as "12x". A number too
  // large for a long is held at the limit by strtol and then refused below as an operation the
  // holder does not have.
  if (fin == numero.c_str() || *fin != '\0') {
    Error(TextoCli(entorno, kOperacionNoValida, {numero}));
    return SALIDA_USO;
  }
  const int fallos = entorno.FallosMostrados();
  if (!AbrirTitular(nombre)) return SALIDA_FALLO;
  // Operations that could not be read are not operations the holder lacks.
  if (entorno.FallosMostrados() > fallos) return SALIDA_FALLO;
  if (n < 1 || n > doc.NumeroOperaciones()) {
    Error(TextoCli(entorno, kSinOperacion, {numero}));
    return SALIDA_FALLO;
  }
  const int antes = doc.NumeroOperaciones();
  // The user counts from 1 and the document from 0. The range check above also guarantees that the
  // value fits in an int.
  doc.BorrarOperacion(static_cast<int>(n - 1));
  // The count must have gone down by exactly one; otherwise the operation is taken as not deleted.
  if (doc.NumeroOperaciones() != antes - 1) return SALIDA_FALLO;
  return ResultadosGuardados("La operación se ha borrado") ? SALIDA_BIEN : SALIDA_FALLO;
}

int CComandos::Reorganizar() {
  // Matters in a session, where an earlier command may have left a holder selected.
  if (!doc.NombreTitular().empty()) {
    Error("Cierre el titular abierto antes de reorganizar los datos.");
    return SALIDA_FALLO;
  }
  // Counts messages that are not reports. With 5 messages and 2 reports before, a reorganisation
  // that adds one report gives 6 - 3 = 3, the same as before, and succeeds; any other message
  // raises the difference.
  const int antes = entorno.MensajesMostrados() - entorno.InformesMostrados();
  doc.ReorganizarDatos();
  // Saying what was recovered is not a failure; any other message is.
  return entorno.MensajesMostrados() - entorno.InformesMostrados() == antes ? SALIDA_BIEN
                                                                            : SALIDA_FALLO;
}

// The four column headings of the holdings (strings 22742..22745).
constexpr int kCabeceraCartera = 22742;

int CComandos::Cartera(const std::string& nombre, bool csv) {
  const int fallos = entorno.FallosMostrados();
  if (!AbrirTitular(nombre)) return SALIDA_FALLO;
  if (OperacionesIlegibles(fallos)) return SALIDA_FALLO;
  doc.Valorar();
  // Lots that could not be read are not lots sold.
  if (entorno.FallosMostrados() > fallos) return SALIDA_FALLO;
  const std::vector<CValorFinal> cartera = doc.CarteraAFinDeAnio();
  if (csv) {
    // The headings of the holdings window, in the interface language.
    std::vector<std::string> cabecera;
    for (int n = kCabeceraCartera; n < kCabeceraCartera + 4; ++n)
      cabecera.push_back(entorno.Cadena(n));
    std::cout << CsvCarteraFinal(cartera, cabecera);
  } else {
    std::cout << TextoCarteraFinal(cartera);
  }
  std::cout << std::flush;
  return ResultadosGuardados() ? SALIDA_BIEN : SALIDA_FALLO;
}

int CComandos::Valorar(const std::string& nombre) {
  const int fallos = entorno.FallosMostrados();
  if (!AbrirTitular(nombre)) return SALIDA_FALLO;
  if (OperacionesIlegibles(fallos)) return SALIDA_FALLO;
  // An inconsistent valuation has a status of its own, but a failure to read or to store comes
  // first, since the figures would then rest on incomplete data.
  const bool consistente = doc.Valorar();
  // Operations that could not be read are not a holder without operations.
  if (!ResultadosGuardados() || entorno.FallosMostrados() > fallos) return SALIDA_FALLO;
  return consistente ? SALIDA_BIEN : SALIDA_INCONSISTENTE;
}

// `hecho` names what was already done, so the user learns that the operation itself stands: "La
// operación se ha añadido, pero no se han podido guardar...". Without it, just the failure is
// said.
bool CComandos::ResultadosGuardados(const std::string& hecho) {
  if (doc.ResultadosGuardados()) return true;
  Error(hecho.empty() ? "No se han podido guardar los resultados de la valoración."
                      : hecho + ", pero no se han podido guardar los resultados de la valoración.");
  return false;
}

// Needs the counter as it was before the holder was opened. When something failed since then, it
// removes the stored results and marks them as failed, so that a later Resultados does not show
// those of an earlier valuation as if they were this holder's.
bool CComandos::OperacionesIlegibles(int fallos_antes) {
  if (entorno.FallosMostrados() == fallos_antes) return false;
  CConfiguracion& cfg = entorno.Configuracion();
  cfg.BorrarResultados();
  cfg.EscribirTexto(ESTADO_RESULTADOS_SECCION, ESTADO_RESULTADOS_CLAVE, ESTADO_RESULTADOS_FALLIDOS);
  return true;
}

// Opens no holder: it shows the files left by the last valuation, using the state in the settings
// to explain a missing one. That state is "?" when unknown, the failure mark, empty when no group
// had results, or a text containing the names of the groups that did.
int CComandos::Resultados(const std::vector<std::string>& args) {
  CConfiguracion& cfg = entorno.Configuracion();
  if (args.size() == 2 && args[1] != "F2" && args[1] != "F3") {
    Error(TextoCli(entorno, kGrupoDesconocido, {args[1]}));
    return SALIDA_USO;
  }
  // What the last valuation left, when the settings know it ("?" when they do not).
  const std::string estado = cfg.LeerTexto(ESTADO_RESULTADOS_SECCION, ESTADO_RESULTADOS_CLAVE, "?");
  if (estado == ESTADO_RESULTADOS_FALLIDOS) {
    Error(TextoCli(entorno, kResultadosNoGuardados));
    return SALIDA_FALLO;
  }
  struct CGrupo {
    const char* nombre;
    const char* fichero;
    bool existe;
  };
  const CGrupo grupos[] = {{"F2", "GANPERF2.DAT", cfg.ExisteResultadoF2()},
                           {"F3", "GANPERF3.DAT", cfg.ExisteResultadoF3()}};
  const std::string cabecera = entorno.Cadena(61247);
  // The files of that valuation are gone (the program removes them when it ends).
  const bool borrados =
      estado != "?" && std::any_of(std::begin(grupos), std::end(grupos), [&](const CGrupo& g) {
        return estado.find(g.nombre) != std::string::npos && !g.existe;
      });
  const bool sinVentas = estado.empty() && !borrados;
  // Output is gathered and written only at the end, so a damaged second group does not leave the
  // first one printed as if the command had worked.
  std::string salida;
  bool mostrado = false;
  for (const CGrupo& g : grupos) {
    if (args.size() == 2 && args[1] != g.nombre) continue;
    if (!g.existe) {
      if (args.size() == 2) {
        // If the state names only F2 and its file is there, asking for F3 gets the definite answer
        // that the group has no results. With an unknown state or removed files, it can only be
        // said that there are none to show.
        if (sinVentas || (estado != "?" && !borrados)) {
          Error(TextoCli(entorno, kSinResultadosDeGrupo, {g.nombre}));
        } else {
          Error(TextoCli(entorno, kNoHayResultadosDeGrupo, {g.nombre}));
        }
        return SALIDA_FALLO;
      }
      continue;
    }
    std::vector<CResultado> filas;
    size_t sobrante = 0;
    LeerResultados(ResolverRuta(cfg.DirectorioLocal() + g.fichero), &filas, &sobrante);
    // One invalid record refuses the whole output, whereas an incomplete one at the end of the
    // file is just reported and the whole rows before it are still shown.
    for (size_t i = 0; i < filas.size(); ++i) {
      std::string motivo;
      if (!ResultadoValido(filas[i], &motivo)) {
        Error(std::string("El fichero de resultados ") + g.fichero + " está dañado: el registro " +
              std::to_string(i + 1) + " no es una fila de resultados (" + motivo +
              "). Valore de nuevo el titular.");
        return SALIDA_FALLO;
      }
    }
    if (sobrante != 0)
      Error(TextoCli(entorno, kRegistroIncompleto, {g.fichero, std::to_string(sobrante)}));
    if (args.size() == 1) salida += std::string(g.nombre) + '\n';
    salida += AUtf8(TextoPortapapeles(filas, cabecera));
    mostrado = true;
  }
  if (!mostrado) {
    if (sinVentas) {
      Error(TextoCli(entorno, kSinVentas));
    } else {
      Error(TextoCli(entorno, kNoHayResultados));
    }
    return SALIDA_FALLO;
  }
  std::cout << salida << std::flush;
  return SALIDA_BIEN;
}

int CComandos::Explicar(const std::vector<std::string>& args) {
  int grupo = -1;   // both
  long numero = 0;  // every row
  if (args.size() >= 3) {
    if (args[2] == "F2") {
      grupo = 0;
    } else if (args[2] == "F3") {
      grupo = 1;
    } else {
      Error(TextoCli(entorno, kGrupoDesconocido, {args[2]}));
      return SALIDA_USO;
    }
  }
  if (args.size() == 4) {
    char* fin = nullptr;
    numero = std::strtol(args[3].c_str(), &fin, 10);
    // An empty text needs its own test, because strtol leaves `fin` at its terminating null just
    // as after a good number. Zero and negative numbers are refused too, as rows count from 1.
    if (args[3].empty() || *fin != '\0' || numero < 1) {
      Error(TextoCli(entorno, kFilaNoValida, {args[3]}));
      return SALIDA_USO;
    }
  }
  if (!AbrirTitular(args[1])) return SALIDA_FALLO;
  // The trail is switched on for this valuation alone; in a session the following commands would
  // otherwise go on recording it.
  doc.FijarExplicaciones(true);
  const bool bien = doc.Valorar();
  doc.FijarExplicaciones(false);
  const CValoracion* valoracion = doc.UltimaValoracion();
  if (valoracion == nullptr) return SALIDA_FALLO;
  // A row number can only follow a group on the command line, so `grupo` is 0 or 1 whenever this
  // call to Filas is reached, never the -1 that stands for both.
  if (numero > 0 && static_cast<size_t>(numero) > valoracion->Filas(grupo).size()) {
    Error(TextoCli(entorno, kGrupoSinFila, {grupo == 0 ? "F2" : "F3", args[3]}));
    return SALIDA_FALLO;
  }
  bool primero = true;
  for (int g = 0; g < 2; ++g) {
    if (grupo >= 0 && g != grupo) continue;
    for (size_t i = 0; i < valoracion->Filas(g).size(); ++i) {
      if (numero > 0 && i + 1 != static_cast<size_t>(numero)) continue;
      const int fila = static_cast<int>(i);
      if (!primero) std::cout << '\n';
      primero = false;
      std::cout << AUtf8(TextoExplicacion(*valoracion, g, fila, entorno))
                << AUtf8(TextoAviso(*valoracion, g, fila, entorno));
    }
  }
  std::cout << std::flush;
  return bien ? SALIDA_BIEN : SALIDA_INCONSISTENTE;
}

// Values with the trail on, as Explicar does, but goes through both groups and prints only the
// rows that have a notice.
int CComandos::Avisos(const std::string& nombre) {
  if (!AbrirTitular(nombre)) return SALIDA_FALLO;
  doc.FijarExplicaciones(true);
  const bool bien = doc.Valorar();
  doc.FijarExplicaciones(false);
  const CValoracion* valoracion = doc.UltimaValoracion();
  if (valoracion == nullptr) return SALIDA_FALLO;
  bool alguno = false;
  for (int g = 0; g < 2; ++g) {
    for (size_t i = 0; i < valoracion->Filas(g).size(); ++i) {
      const std::string aviso = TextoAviso(*valoracion, g, static_cast<int>(i), entorno);
      if (aviso.empty()) continue;
      if (alguno) std::cout << '\n';
      alguno = true;
      // The row as the results show it (its six cells), then the reason and the purchases.
      const std::string cabecera = TextoExplicacion(*valoracion, g, static_cast<int>(i), entorno);
      // Keeps the first line of the explanation with its line break. If there were none, npos + 1
      // wraps to 0 and nothing is printed.
      std::cout << AUtf8(cabecera.substr(0, cabecera.find('\n') + 1));
      std::string celdas;
      for (const std::string& t : TextosCeldas(valoracion->Filas(g)[i])) celdas += t + '\t';
      // Each cell was followed by a tab, so the last one is removed: six cells keep five tabs.
      celdas.pop_back();
      std::cout << "  " << AUtf8(celdas) << '\n' << AUtf8(aviso);
    }
  }
  if (!alguno) std::cout << AUtf8(TextoSinAvisos(entorno)) << '\n';
  std::cout << std::flush;
  return bien ? SALIDA_BIEN : SALIDA_INCONSISTENTE;
}

int CComandos::Abrir(const std::string& nombre) {
  return AbrirTitular(nombre) ? SALIDA_BIEN : SALIDA_FALLO;
}

int CComandos::Cerrar() {
  // The holder is deselected only after it has closed; if closing is refused, it stays selected
  // and the session can go on with it.
  if (!doc.CerrarTitular(doc.NombreTitular())) return SALIDA_FALLO;
  doc.SeleccionarTitular("");
  return SALIDA_BIEN;
}
