#pragma once
// CRecursos holds the resources of the interface language: the strings, menus and accelerator
// tables of the loaded language library "RKD99W_X.DLL" (a data-only container, format in
// resources/README.md and below) over the program's own Castilian set, compiled in. Interface
// thread only.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/contenedor.h"

// The language library's layout; every number little-endian. resources/README.md is the byte
// table; the loader and the resource compiler both take their offsets from here.
namespace formato_rkd {
using namespace formato_contenedor;
inline constexpr char kMagia[8] = {'T', 'V', 'R', 'K', '\r', '\n', '\x1A', '\n'};
// Header: the container's common 24 bytes (store/contenedor.h), nothing more.
inline constexpr size_t kTamCabecera = kTamComun;
// Entry table, right after the header, sorted by (type, number), no pair twice.
inline constexpr size_t kTamEntrada = 16;
inline constexpr size_t kEntTipo = 0;       // u16
inline constexpr size_t kEntReservado = 2;  // u16, 0
inline constexpr size_t kEntNumero = 4;     // u32, the resource number
inline constexpr size_t kEntPosicion = 8;   // u32, from the start of the file
inline constexpr size_t kEntLongitud = 12;  // u32, bytes
// Types (the numbers Windows gives the same kinds of resource); a loader skips the types it does
// not know, so dialogs, icons and bitmaps may take further numbers later.
inline constexpr uint16_t kTipoCadena = 1;  // Windows-1252 text, no terminating NUL, no NUL in it
// A menu: Windows-1252 lines "popup TEXT", "item ID TEXT", "separator", "end"
// (resources/README.md).
inline constexpr uint16_t kTipoMenu = 4;
// An accelerator table: Windows-1252 lines "ID KEY", the key as Qt's portable text ("Ctrl+N").
inline constexpr uint16_t kTipoAceleradores = 9;
using ::Crc32;
using ::CrcDeImagen;
inline constexpr CTipoContenedor kTipo{kMagia, kTamCabecera, kTamEntrada};
}  // namespace formato_rkd

class CRecursos {
 public:
  // Loads the library at ruta (its name resolved without regard to case), replacing the one
  // loaded. On failure the Castilian set serves and *error (when not null) gets the system's
  // error code (errno) for a file that cannot be read, or EINVAL for one that is not a valid
  // library; on success *error is 0.
  bool CargarBiblioteca(const std::string& ruta, long* error = nullptr);
  // The same from the bytes of a library already in memory (tests, fuzzing). Every length and
  // offset is checked before it is used: a bad magic, version, size, CRC, entry table or text
  // fails with EINVAL.
  bool CargarContenido(std::string_view bytes, long* error = nullptr);
  void Descargar();
  bool HayBiblioteca() const { return cargada; }

  // String `numero` from the library, else from the Castilian set; empty when neither has it.
  std::string Cadena(int numero) const;
  // Whether the loaded library itself carries string `numero`.
  bool EnBiblioteca(int numero) const;
  // The numbers the loaded library carries, ascending.
  std::vector<int> NumerosBiblioteca() const;

  // Menu or accelerator table `numero` (tipo kTipoMenu or kTipoAceleradores) from the library,
  // else from the Castilian set; empty when neither has it.
  std::string Recurso(uint16_t tipo, int numero) const;

  // The Castilian set alone; null when it has no such string.
  static const char* CadenaCastellana(int numero);
  static const char* RecursoCastellano(uint16_t tipo, int numero);
  // The numbers of the Castilian set, ascending.
  static std::vector<int> NumerosCastellanos();

 private:
  std::map<int, std::string> cadenas;
  std::map<std::pair<uint16_t, int>, std::string> otros;  // menus and accelerator tables
  bool cargada = false;
};

// The plain-box text shown when a language library does not load (its placeholder filled with
// the error code), in Windows-1252: "No se ha podido cargar DLL de idioma. \nError: %ld".
class CEntorno;
std::string TextoFalloBiblioteca(long error);
// Tells the user that the language library at `ruta` could not be loaded, naming the file and
// the way back to the language (catalogue message NOIDIO in the interface language; without a
// catalogue, TextoFalloBiblioteca followed by the path).
void AvisarFalloBiblioteca(CEntorno& entorno, const std::string& ruta, long error);

// Fills a resource text safely: each "%d", "%i", "%ld", "%li", "%u", "%lu", "%s" (with optional
// flags "-+ 0#", a width and a precision, such as "%2d" or "%-40.40s"; widths and precisions up
// to 1000) takes the next argument in order, "%%" is one "%", and anything else is copied as
// typed. A placeholder with no argument left, or whose argument is of the other kind (a number
// for "%s", a text for "%d"), is copied as typed; it still uses its argument up, so the ones
// after it keep theirs. Arguments left over are ignored. Numbers are written as printf writes
// a long. Never a format string for printf.
struct CArgumento {
  CArgumento(long n) : esNumero(true), numero(n) {}
  CArgumento(int n) : esNumero(true), numero(n) {}
  CArgumento(const std::string& t) : esNumero(false), texto(t) {}
  CArgumento(const char* t) : esNumero(false), texto(t ? t : "") {}
  bool esNumero;
  long numero = 0;
  std::string texto;
};
std::string RellenarTexto(const std::string& plantilla,
                          std::initializer_list<CArgumento> argumentos);

// The placeholders of a resource text as RellenarTexto reads them, one letter each in order:
// 'd' for %d, %i, %ld, %li; 'u' for %u, %lu; 's' for %s. A translation must give the same
// letters as its Castilian text.
std::string Marcadores(const std::string& plantilla);
