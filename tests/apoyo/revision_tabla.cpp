/*
 * Checks a table's tags against its records: RevisarTabla reads the records by number, then
 * Revisar walks each tag and seeks each live key, collecting the disagreements in fallos.
 * RegistrosCrudos and CuentaCabecera work on the file's bytes with no engine involved. COtraCopia
 * keeps a forked process that answers one path at a time with the locks it meets there. The engine
 * calls name no table, so they depend on the one RevisarTabla has just opened being the current
 * one.
 */
#include "revision_tabla.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "directorio_temporal.h"
#include "proceso_hijo.h"
#include "xbase/engine.h"
#include "xbase/file.h"
#include "xbase/locks.h"
#include "xbase/paths.h"

namespace {

xbase::Engine& Motor() { return xbase::Engine::Instance(); }

// Builds a little-endian number: bytes 2C 01 00 00 give 300. The casts to unsigned char keep bytes
// from 0x80 up from sign-extending. The caller must make sure that pos + 3 lies inside b.
uint32_t Leer32(const std::string& b, size_t pos) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[pos])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[pos + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[pos + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[pos + 3])) << 24;
}

uint32_t Leer16(const std::string& b, size_t pos) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[pos])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[pos + 1])) << 8;
}

std::string Campo(const CFilaRevisada& fila, const std::string& nombre) {
  const auto it = fila.campos.find(nombre);
  return it == fila.campos.end() ? std::string() : it->second;
}

// STR(n, 4) of the number an N(4) field holds.
std::string Str4(const std::string& texto) {
  // Blank text converts to 0 and so gives "   0".
  const long n = std::strtol(texto.c_str(), nullptr, 10);
  // Four columns hold -999 to 9999: 12 gives "  12", 10000 gives "****".
  if (n > 9999 || n < -999) return "****";
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%4ld", n);
  return buffer;
}

// Works in two passes. The walk finds entries the tag should not have, repeats and wrong order;
// the seeks then find live records that are missing or that their key does not reach. It needs
// filas complete and in record order, since it looks rows up by record number.
void Revisar(const CEtiquetaRevisada& etiqueta, const std::vector<CFilaRevisada>& filas,
             std::vector<std::string>* fallos) {
  const auto fallo = [&](const std::string& texto) {
    fallos->push_back("etiqueta " + etiqueta.nombre + ": " + texto);
  };
  const int orden = Motor().OrderOfTag(etiqueta.nombre);
  if (orden == 0) {
    fallo("no existe");
    return;
  }
  Motor().SetOrder(orden);
  std::set<int32_t> vistos;
  std::string anterior;
  Motor().GoTop();
  for (size_t paso = 0; !Motor().Eof(); ++paso) {
    // Stops a walk that goes round in circles in a damaged index. Over 3 records a sound tag takes
    // at most 3 turns, paso 0 to 2, so reaching paso 4 means it is not ending.
    if (paso > filas.size()) {
      fallo("el recorrido no termina");
      return;
    }
    const int32_t r = Motor().RecNo();
    // Record numbers start at 1 and filas at 0, and the number comes from the index under test, so
    // it is checked before it is used as a position.
    if (r < 1 || static_cast<size_t>(r) > filas.size()) {
      fallo("lleva al registro " + std::to_string(r) + ", que no existe");
      return;
    }
    const CFilaRevisada& fila = filas[static_cast<size_t>(r - 1)];
    if (fila.borrada) fallo("lleva al registro borrado " + std::to_string(r));
    if (!vistos.insert(r).second) fallo("lleva dos veces al registro " + std::to_string(r));
    const std::string clave = etiqueta.clave(fila);
    // Only a drop is wrong, as equal keys may follow each other. std::string compares bytes as
    // unsigned values.
    if (clave < anterior) fallo("desordenada en el registro " + std::to_string(r));
    anterior = clave;
    Motor().Skip(1);
  }
  // A walk cut short by an error can look like a normal end, so the engine's last failure is asked
  // for as well.
  if (Motor().LastFailure() != xbase::Failure::kNone)
    fallo("el recorrido falla: " + Motor().LastError());
  for (const CFilaRevisada& fila : filas) {
    if (fila.borrada) continue;
    if (vistos.count(fila.registro) == 0)
      fallo("le falta el registro " + std::to_string(fila.registro));
    const std::string clave = etiqueta.clave(fila);
    Motor().SetApproximateSeek(false);
    if (!Motor().Seek(clave) || !Motor().Found()) {
      fallo("no encuentra la clave del registro " + std::to_string(fila.registro));
      continue;
    }
    const int32_t r = Motor().RecNo();
    // Rows may share a key and the seek may stop at any of them, so keys are compared, not record
    // numbers. If records 2 and 5 have the same key, the seek made for 5 may land on 2 and still
    // passes.
    if (r < 1 || static_cast<size_t>(r) > filas.size() ||
        etiqueta.clave(filas[static_cast<size_t>(r - 1)]) != clave)
      fallo("la clave del registro " + std::to_string(fila.registro) + " lleva a otro");
  }
}

}  // namespace

// The pointers lead into filas, so they last only while this CRevision lives and filas is not
// changed. Calling this on a temporary result leaves them dangling.
std::vector<const CFilaRevisada*> CRevision::Vivas() const {
  std::vector<const CFilaRevisada*> vivas;
  for (const CFilaRevisada& f : filas)
    if (!f.borrada) vivas.push_back(&f);
  return vivas;
}

CRevision RevisarTabla(const std::string& ruta, const std::vector<CEtiquetaRevisada>& etiquetas) {
  static int numero = 0;
  CRevision revision;
  // The counter gives each review in this process a different alias.
  const std::string alias = "REVISION" + std::to_string(++numero);
  const int area = Motor().Open(ruta, alias, xbase::kModeReadOnly);
  if (area == 0) {
    revision.error = Motor().LastError();
    return revision;
  }
  revision.abierta = true;
  const int32_t total = Motor().RecordCount();
  std::vector<std::string> nombres;
  for (int i = 1; i <= Motor().FieldCount(); ++i) nombres.push_back(Motor().FieldName(i));
  // Going by number reaches deleted records too, and puts record r at filas[r - 1], which Revisar
  // relies on.
  for (int32_t r = 1; r <= total; ++r) {
    Motor().GoTo(r);
    CFilaRevisada fila;
    fila.registro = r;
    fila.borrada = Motor().Deleted();
    for (const std::string& nombre : nombres) {
      std::string texto;
      if (Motor().FieldType(nombre) == "I") {
        int32_t valor = 0;
        Motor().ReadInteger(nombre, &valor);
        texto = std::to_string(valor);
      } else if (!Motor().ReadText(nombre, &texto)) {
        // A field that cannot be read is noted and the scan goes on.
        revision.fallos.push_back("no se lee " + nombre + " del registro " + std::to_string(r) +
                                  ": " + Motor().LastError());
      }
      fila.campos[nombre] = texto;
    }
    revision.filas.push_back(std::move(fila));
  }
  for (const CEtiquetaRevisada& etiqueta : etiquetas)
    Revisar(etiqueta, revision.filas, &revision.fallos);
  Motor().Select(area);
  Motor().Close();
  return revision;
}

std::vector<CEtiquetaRevisada> EtiquetasCarteras() {
  return {{"ID", [](const CFilaRevisada& f) { return Campo(f, "IDTITULAR"); }},
          {"TITULAR", [](const CFilaRevisada& f) { return Campo(f, "CARTERA"); }}};
}

std::vector<CEtiquetaRevisada> EtiquetasOperaciones() {
  return {{"PRIMERO", [](const CFilaRevisada& f) {
             // Str4 aligns the number to the right so that text order follows numeric order: "
             // 9" sorts before "  10", while a bare "9" would sort after "10".
             return Campo(f, "IDTITULAR") + Campo(f, "DESCRIP") + Campo(f, "FECHA") +
                    Str4(Campo(f, "N_ORDEN")) + Campo(f, "OPERAC");
           }}};
}

std::vector<std::string> RegistrosCrudos(const std::string& ruta) {
  const std::string b = LeerFichero(ruta);
  std::vector<std::string> registros;
  // The three values read below end at byte 11, so a shorter file has no usable header.
  if (b.size() < 12) return registros;
  const uint32_t cuenta = Leer32(b, 4);
  const uint32_t cabecera = Leer16(b, 8);
  const uint32_t longitud = Leer16(b, 10);
  // With a length of 0 the end-of-file test below might never stop the loop, and a damaged count
  // could add billions of empty strings.
  if (longitud == 0) return registros;
  for (uint64_t i = 0; i < cuenta; ++i) {
    // The sum is done in 64 bits and so cannot wrap on a damaged count. With a header of 97 bytes
    // and records of 50, i = 2 starts at 197.
    const uint64_t desde = cabecera + i * longitud;
    if (desde + longitud > b.size()) break;
    registros.push_back(b.substr(desde, longitud));
  }
  return registros;
}

int64_t CuentaCabecera(const std::string& ruta) {
  const std::string b = LeerFichero(ruta);
  return b.size() < 8 ? -1 : Leer32(b, 4);
}

COtraCopia::COtraCopia()
    : hijo(std::make_unique<CProcesoHijo>([](CProcesoHijo& yo) {
        // The child serves one path per turn. An empty line ends it: the one the destructor sends,
        // the parent's end closing, or 120 seconds without a question.
        for (;;) {
          const std::string ruta = yo.Esperar(120);
          if (ruta.empty()) return 0;
          bool actualizacion = false;
          for (const std::string& fichero : {ruta, xbase::IndexPathFor(ruta)}) {
            xbase::File f;
            bool tomado = false;
            // The update lock counts as held if it is found on either the table or its index; a
            // file that cannot be opened or tested adds nothing.
            if (xbase::File::Open(fichero, O_RDONLY, 0, &f).ok() &&
                xbase::HeldByAnother(f, xbase::lock_bytes::kUpdate, &tomado).ok())
              actualizacion = actualizacion || tomado;
          }
          const bool exclusiva = Motor().Open(ruta, "AJENA", xbase::kModeExclusive) != 0;
          if (exclusiva) Motor().Close();
          // The answer is one line that Preguntar parses: "0 1 3 7" means no exclusive open,
          // update lock held, records 3 and 7 locked.
          std::ostringstream respuesta;
          respuesta << (exclusiva ? 1 : 0) << ' ' << (actualizacion ? 1 : 0);
          if (Motor().Open(ruta, "AJENA", xbase::kModeShared) != 0) {
            for (int32_t r = 1; r <= Motor().RecordCount(); ++r)
              if (Motor().RecordLocked(r)) respuesta << ' ' << r;
            Motor().Close();
          }
          yo.Avisar(respuesta.str());
        }
      })) {}

COtraCopia::~COtraCopia() {
  // The empty line makes the child's loop return; Terminar then reaps it, killing it if it takes
  // over 10 seconds.
  hijo->Avisar("");
  hijo->Terminar(10);
}

CBloqueosAjenos COtraCopia::Preguntar(const std::string& ruta) {
  CBloqueosAjenos b;
  hijo->Avisar(ruta);
  std::istringstream respuesta(hijo->Esperar(60));
  int exclusiva = 0, actualizacion = 0;
  // An empty answer, from a timeout or a child that is gone, fails here and leaves respondio
  // false, so the other fields say nothing about the table.
  if (!(respuesta >> exclusiva >> actualizacion)) return b;
  b.respondio = true;
  b.exclusiva = exclusiva != 0;
  b.actualizacion = actualizacion != 0;
  for (int32_t r; respuesta >> r;) b.registros.push_back(r);
  return b;
}
