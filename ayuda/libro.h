#pragma once
// CLibroAyuda is one help book ZE99V_X.HLP in memory: HTML pages addressed by context number,
// one of them the book's contents page (format in ayuda/README.md). The help window reads books
// through it, the build's tarvimo-ayuda writes them with EscribirLibro. Qt-free; a book is loaded
// and then only read, from the interface thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/contenedor.h"
#include "xbase/contract.h"

// The book's layout; every number little-endian. ayuda/README.md is the byte table.
namespace formato_libro {
using namespace formato_contenedor;
inline constexpr char kMagia[8] = {'T', 'V', 'A', 'Y', '\r', '\n', '\x1A', '\n'};
// Header: the container's common 24 bytes (store/contenedor.h), then the book's own.
inline constexpr size_t kPosContenido = 24;   // u32, context number of the contents page
inline constexpr size_t kPosReservado2 = 28;  // u32, 0
inline constexpr size_t kTamCabecera = 32;
// Entry table, right after the header, sorted by context number, each number once.
inline constexpr size_t kTamEntrada = 16;
inline constexpr size_t kEntNumero = 0;      // u32, the context number
inline constexpr size_t kEntPosicion = 4;    // u32, from the start of the file
inline constexpr size_t kEntLongitud = 8;    // u32, bytes
inline constexpr size_t kEntReservado = 12;  // u32, 0
inline constexpr CTipoContenedor kTipo{kMagia, kTamCabecera, kTamEntrada};
}  // namespace formato_libro

// One page of a book as the writer receives it: the context numbers that open it (a page may
// answer several, as the four language commands share one) and its whole HTML text in UTF-8.
struct CPaginaAyuda {
  std::vector<uint32_t> numeros;
  std::string html;
};

class CLibroAyuda {
 public:
  // Loads the book at ruta (its name resolved without regard to case), replacing the one held.
  // On failure the book is empty and *error (when not null) gets the system's error code for a
  // file that cannot be read, or EINVAL for one that is not a valid book; 0 on success.
  bool Cargar(const std::string& ruta, long* error = nullptr);
  // The same from bytes in memory. Every length and offset is checked before it is used.
  bool CargarContenido(std::string_view bytes, long* error = nullptr);
  bool Cargado() const { return !entradas.empty(); }

  // The context number of the contents page. REQUIRES: Cargado().
  uint32_t Contenido() const {
    REQUIRES(Cargado());
    return contenido;
  }
  // The context numbers of the book, ascending.
  std::vector<uint32_t> Numeros() const;
  bool Tiene(uint32_t numero) const;
  // The HTML page of a context number (UTF-8); empty when the book has none.
  std::string Pagina(uint32_t numero) const;
  // The text of the page's <title>, entities decoded; empty when the book has no such page.
  std::string Titulo(uint32_t numero) const;

  // The context numbers whose page holds every word of `consulta` (UTF-8) in its visible text,
  // without regard to case or accents ("SITUACION" finds "situación"), in ascending order and
  // each page once (under its lowest number). An empty query finds nothing.
  std::vector<uint32_t> Buscar(std::string_view consulta) const;

 private:
  struct CEntrada {
    uint32_t numero;
    uint32_t posicion;
    uint32_t longitud;
  };
  const CEntrada* Entrada(uint32_t numero) const;

  std::string imagen;
  std::vector<CEntrada> entradas;
  uint32_t contenido = 0;
};

// The file image of a book. REQUIRES: every number in one page only, the contents number among
// them, the total under kTamanoMaximo (the builder checks them before it calls).
std::string EscribirLibro(uint32_t contenido, const std::vector<CPaginaAyuda>& paginas);

// The visible text of an HTML page: tags dropped (the contents of <head>, <script> and <style>
// too), the entities &amp; &lt; &gt; &quot; &apos; &nbsp; and numeric ones decoded, blanks kept.
std::string TextoVisible(std::string_view html);
// Lower case without accents, for comparing words of Castilian, Catalan, Galician and
// Valencian: "Àü·Ç" becomes "au·c"; other characters are kept.
std::string Plegar(std::string_view utf8);
