/*
 * Reads, searches and writes the image of a help book. Both ways of loading end in
 * CargarContenido, which checks the whole entry table before it keeps anything, so the lookups can
 * cut pages out of imagen without checking offsets again. Entrada, a binary search over the sorted
 * entradas, is behind every lookup by number. Buscar reduces pages and query to the same plain
 * form with TextoVisible and Plegar, then compares bytes. EscribirLibro produces the layout that
 * CargarContenido accepts, with one entry per number and each page stored once.
 */
#include "ayuda/libro.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "store/base_datos.h"
#include "store/recursos.h"

namespace {

using namespace formato_libro;

// One code point from UTF-8 at s[*i]; a byte that does not start a well-formed sequence comes
// back as itself, so that damaged text is compared byte by byte instead of being lost.
uint32_t SiguienteCodigo(std::string_view s, size_t* i) {
  const unsigned char c = static_cast<unsigned char>(s[*i]);
  const int resto = c >= 0xF0 && c < 0xF5   ? 3
                    : c >= 0xE0 && c < 0xF0 ? 2
                    : c >= 0xC2 && c < 0xE0 ? 1
                                            : 0;
  if (resto == 0 || *i + resto >= s.size()) {
    ++*i;
    return c;
  }
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // bytes to follow. For "é" (C3 A9), C3 gives 3, and 3 << 6 | 0x29 is 0xE9.
  uint32_t codigo = c & (0x3F >> resto);
  for (int k = 1; k <= resto; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[*i + k]);
    // Only the lead byte is consumed, so the byte that broke the sequence is read afresh by the
    // next call and may start a character itself.
    if ((d & 0xC0) != 0x80) {
      ++*i;
      return c;
    }
    codigo = codigo << 6 | (d & 0x3F);
  }
  *i += resto + 1;
  return codigo;
}

// The reverse of SiguienteCodigo: 0xF1 (ñ) gives C0 | 3 = C3 and 80 | 31 = B1. The value is not
// checked; callers pass at most 0x10FFFF.
void AnadirUtf8(std::string* s, uint32_t c) {
  if (c < 0x80) {
    *s += static_cast<char>(c);
  } else if (c < 0x800) {
    *s += static_cast<char>(0xC0 | c >> 6);
    *s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *s += static_cast<char>(0xE0 | c >> 12);
    *s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *s += static_cast<char>(0xF0 | c >> 18);
    *s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The base letter of the accented letters the four languages write; 0 for any other.
char LetraBase(uint32_t c) {
  // Setting bit 0x20 turns É (0xC9) into é (0xE9), so the switch lists lower-case codes only. The
  // signs × (0xD7) and ÷ (0xF7) both end in the default, and Plegar keeps them.
  if (c >= 0xC0 && c <= 0xFF) c |= 0x20;  // the upper-case half of Latin-1 folds onto the lower
  switch (c) {
    case 0xE0:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xE4:
    case 0xE5:
      return 'a';
    case 0xE7:
      return 'c';
    case 0xE8:
    case 0xE9:
    case 0xEA:
    case 0xEB:
      return 'e';
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF:
      return 'i';
    case 0xF1:
      return 'n';
    case 0xF2:
    case 0xF3:
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF8:
      return 'o';
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
      return 'u';
    case 0xFD:
    case 0xFF:
      return 'y';
    default:
      return 0;
  }
}

// Only texto is lowered, so buscado must already be in lower case. Folding ASCII alone is enough
// for tag names.
bool EmpiezaSinMayusculas(std::string_view texto, size_t pos, std::string_view buscado) {
  if (pos + buscado.size() > texto.size()) return false;
  for (size_t k = 0; k < buscado.size(); ++k) {
    char a = texto[pos + k];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != buscado[k]) return false;
  }
  return true;
}

// Returns an offset into texto itself, not one relative to desde. The bound is written as a sum
// because texto.size() - buscado.size() would wrap when texto is the shorter.
size_t BuscarSinMayusculas(std::string_view texto, std::string_view buscado, size_t desde) {
  for (size_t p = desde; p + buscado.size() <= texto.size(); ++p)
    if (EmpiezaSinMayusculas(texto, p, buscado)) return p;
  return std::string_view::npos;
}

// Decodes the entity at html[*i] == '&'; *i ends after it. An unknown one is kept as typed.
void AnadirEntidad(std::string_view html, size_t* i, std::string* salida) {
  // The limit of ten leaves room for the longest code points, &#x10FFFF; and &#1114111;, whose
  // semicolon is 9 bytes on. A bare & with a semicolon far behind it is plain text.
  const size_t fin = html.find(';', *i);
  if (fin == std::string_view::npos || fin - *i > 10) {
    *salida += '&';
    ++*i;
    return;
  }
  const std::string_view nombre = html.substr(*i + 1, fin - *i - 1);
  uint32_t codigo = 0;
  if (nombre == "amp")
    codigo = '&';
  else if (nombre == "lt")
    codigo = '<';
  else if (nombre == "gt")
    codigo = '>';
  else if (nombre == "quot")
    codigo = '"';
  else if (nombre == "apos")
    codigo = '\'';
  else if (nombre == "nbsp")
    codigo = 0xA0;
  else if (nombre.size() > 1 && nombre[0] == '#') {
    const bool hex = nombre[1] == 'x' || nombre[1] == 'X';
    unsigned long v = 0;
    // Demands at least one digit after # or #x.
    bool bien = nombre.size() > (hex ? 2u : 1u);
    for (size_t k = hex ? 2 : 1; k < nombre.size() && bien; ++k) {
      const char d = nombre[k];
      int digito = d >= '0' && d <= '9'          ? d - '0'
                   : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                   : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                 : -1;
      // v is tested before each multiplication, so it never exceeds 0x10FFFF * 16 + 15 and a long
      // number cannot wrap round into a valid one. For &#xE9; it goes 14, then 14 * 16 + 9 = 233.
      if (digito < 0 || v > 0x10FFFF)
        bien = false;
      else
        v = v * (hex ? 16 : 10) + digito;
    }
    if (bien && v > 0 && v <= 0x10FFFF) codigo = static_cast<uint32_t>(v);
  }
  // 0 means not recognised, so &#0; ends up here too. Only the & is consumed, and TextoVisible
  // copies the rest as ordinary characters.
  if (codigo == 0) {
    *salida += '&';
    ++*i;
    return;
  }
  AnadirUtf8(salida, codigo);
  *i = fin + 1;
}

}  // namespace

bool CLibroAyuda::Cargar(const std::string& ruta, long* error) {
  // Emptied first, so each early return below leaves no book loaded.
  imagen.clear();
  entradas.clear();
  const std::string real = ResolverRuta(ruta);
  std::FILE* f = std::fopen(real.c_str(), "rb");
  if (f == nullptr) {
    if (error) *error = errno != 0 ? errno : ENOENT;
    return false;
  }
  std::string bytes;
  char bloque[65536];
  size_t leidos;
  bool grande = false;
  while ((leidos = std::fread(bloque, 1, sizeof bloque, f)) > 0) {
    bytes.append(bloque, leidos);
    // Reading stops at the first block past the limit, so a huge file is never held whole; at most
    // one block more than the limit is in memory.
    if (bytes.size() > kTamanoMaximo) {
      grande = true;
      break;
    }
  }
  // Both are taken before fclose, which may change errno.
  const bool fallo = std::ferror(f) != 0;
  const int codigo = errno;
  std::fclose(f);
  if (fallo && !grande) {
    if (error) *error = codigo != 0 ? codigo : EIO;
    return false;
  }
  if (grande) {
    if (error) *error = EINVAL;
    return false;
  }
  return CargarContenido(bytes, error);
}

bool CLibroAyuda::CargarContenido(std::string_view bytes, long* error) {
  imagen.clear();
  entradas.clear();
  // Every refusal goes through here. It empties the book again because the last check runs when
  // imagen and entradas are already filled.
  auto rechazar = [&] {
    imagen.clear();
    entradas.clear();
    if (error) *error = EINVAL;
    return false;
  };
  const int64_t comprobadas = ComprobarContenedor(bytes, kTipo);
  // The result of the container check serves as the number of entries, so a book without entries
  // is refused along with a damaged one.
  if (comprobadas <= 0 || Leer32(bytes, kPosReservado2) != 0) return rechazar();
  const uint64_t n = static_cast<uint64_t>(comprobadas);
  const uint64_t finTabla = kTamCabecera + n * kTamEntrada;
  std::vector<CEntrada> leidas;
  leidas.reserve(n);
  for (uint64_t k = 0; k < n; ++k) {
    const size_t e = kTamCabecera + k * kTamEntrada;
    const CEntrada entrada{Leer32(bytes, e + kEntNumero), Leer32(bytes, e + kEntPosicion),
                           Leer32(bytes, e + kEntLongitud)};
    if (Leer32(bytes, e + kEntReservado) != 0) return rechazar();
    // Strictly ascending order is what the binary search in Entrada depends on; it also rules out
    // a number listed twice.
    if (!leidas.empty() && entrada.numero <= leidas.back().numero) return rechazar();
    // A page must start after the table and end within the file. The sum is made in 64 bits:
    // 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass. Entries may share a page, so
    // overlaps are not refused.
    if (entrada.posicion < finTabla ||
        static_cast<uint64_t>(entrada.posicion) + entrada.longitud > bytes.size())
      return rechazar();
    leidas.push_back(entrada);
  }
  contenido = Leer32(bytes, kPosContenido);
  imagen.assign(bytes);
  entradas = std::move(leidas);
  // Entrada searches the member table, so this has to wait until entradas is in place.
  if (Entrada(contenido) == nullptr) return rechazar();
  if (error) *error = 0;
  return true;
}

// The pointer leads into entradas and lasts until the next load; null means the book lacks the
// number.
const CLibroAyuda::CEntrada* CLibroAyuda::Entrada(uint32_t numero) const {
  auto it = std::lower_bound(entradas.begin(), entradas.end(), numero,
                             [](const CEntrada& e, uint32_t n) { return e.numero < n; });
  return it != entradas.end() && it->numero == numero ? &*it : nullptr;
}

std::vector<uint32_t> CLibroAyuda::Numeros() const {
  std::vector<uint32_t> numeros;
  for (const CEntrada& e : entradas) numeros.push_back(e.numero);
  return numeros;
}

bool CLibroAyuda::Tiene(uint32_t numero) const { return Entrada(numero) != nullptr; }

std::string CLibroAyuda::Pagina(uint32_t numero) const {
  const CEntrada* e = Entrada(numero);
  // Returns a copy. CargarContenido has checked the range, so substr can neither throw nor cut the
  // page short.
  return e ? imagen.substr(e->posicion, e->longitud) : std::string();
}

std::string CLibroAyuda::Titulo(uint32_t numero) const {
  const std::string html = Pagina(numero);
  const size_t inicio = BuscarSinMayusculas(html, "<title>", 0);
  if (inicio == std::string::npos) return "";
  const size_t fin = BuscarSinMayusculas(html, "</title>", inicio);
  if (fin == std::string::npos) return "";
  // Only the inside of the element is passed, since TextoVisible skips the whole head of a page.
  // The 7 is the length of "<title>". This undoes the compiler's escaping: "A &amp; B" comes back
  // as "A & B".
  std::string titulo = TextoVisible(std::string_view(html).substr(inicio + 7, fin - inicio - 7));
  // Line breaks inside the title element are layout of the source, not of the title.
  std::replace(titulo.begin(), titulo.end(), '\n', ' ');
  return titulo;
}

std::vector<uint32_t> CLibroAyuda::Buscar(std::string_view consulta) const {
  std::vector<std::string> palabras;
  const std::string plegada = Plegar(consulta);
  size_t p = 0;
  // Splits the folded query at blanks. A non-breaking space separates words too, since Plegar has
  // already made it a plain space.
  while (p < plegada.size()) {
    while (p < plegada.size() && std::strchr(" \t\r\n", plegada[p]) != nullptr) ++p;
    size_t q = p;
    while (q < plegada.size() && std::strchr(" \t\r\n", plegada[q]) == nullptr) ++q;
    if (q > p) palabras.push_back(plegada.substr(p, q - p));
    p = q;
  }
  std::vector<uint32_t> halladas;
  // all_of is true for an empty list, so without this return a blank query would match every page.
  if (palabras.empty()) return halladas;
  std::vector<uint32_t> vistas;  // pages already examined, by offset
  for (const CEntrada& e : entradas) {
    // Numbers that share a page share its offset. The entries ascend by number, so the first one
    // met, and the one reported, is the lowest.
    if (std::find(vistas.begin(), vistas.end(), e.posicion) != vistas.end()) continue;
    vistas.push_back(e.posicion);
    const std::string texto =
        Plegar(TextoVisible(std::string_view(imagen).substr(e.posicion, e.longitud)));
    // Words may appear in any order and match inside longer ones: "venta" also finds "inventario".
    const bool todas = std::all_of(palabras.begin(), palabras.end(), [&](const std::string& w) {
      return texto.find(w) != std::string::npos;
    });
    if (todas) halladas.push_back(e.numero);
  }
  return halladas;
}

std::string EscribirLibro(uint32_t contenido, const std::vector<CPaginaAyuda>& paginas) {
  struct CFila {
    uint32_t numero;
    size_t pagina;
  };
  // One row per context number, holding the index of its page, so sorting by number leaves the
  // pages in the order given.
  std::vector<CFila> filas;
  for (size_t k = 0; k < paginas.size(); ++k)
    for (uint32_t n : paginas[k].numeros) filas.push_back({n, k});
  std::sort(filas.begin(), filas.end(),
            [](const CFila& a, const CFila& b) { return a.numero < b.numero; });
  // adjacent_find sees only neighbours, so it finds repeated numbers only because the rows have
  // just been sorted.
  REQUIRES(std::adjacent_find(filas.begin(), filas.end(), [](const CFila& a, const CFila& b) {
             return a.numero == b.numero;
           }) == filas.end());
  REQUIRES(std::any_of(filas.begin(), filas.end(),
                       [&](const CFila& f) { return f.numero == contenido; }));
  // Where the first page starts: three numbers give 32 + 3 * 16 = 80. The table needs its full
  // size now because page offsets count from the start of the file.
  const size_t finTabla = kTamCabecera + filas.size() * kTamEntrada;
  // The zero fill also sets the reserved fields, which nothing below writes and CargarContenido
  // requires to be 0.
  std::string imagen(finTabla, '\0');
  std::vector<uint32_t> posiciones;
  for (const CPaginaAyuda& pagina : paginas) {
    // Taken before the page is appended, so it is the offset of its first byte. Indexed by page,
    // not by row.
    posiciones.push_back(static_cast<uint32_t>(imagen.size()));
    imagen += pagina.html;
  }
  Poner32(&imagen, kPosContenido, contenido);
  for (size_t k = 0; k < filas.size(); ++k) {
    const size_t e = kTamCabecera + k * kTamEntrada;
    Poner32(&imagen, e + kEntNumero, filas[k].numero);
    Poner32(&imagen, e + kEntPosicion, posiciones[filas[k].pagina]);
    Poner32(&imagen, e + kEntLongitud, static_cast<uint32_t>(paginas[filas[k].pagina].html.size()));
  }
  // The count is of context numbers, not of pages: two pages opened by five numbers in all give 5.
  SellarContenedor(&imagen, kTipo, static_cast<uint32_t>(filas.size()));
  return imagen;
}

std::string TextoVisible(std::string_view html) {
  std::string texto;
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      // Elements whose content is not shown are skipped whole.
      bool saltado = false;
      for (std::string_view oculto : {"head", "script", "style"}) {
        const std::string abre = "<" + std::string(oculto);
        // The character after the name must end it; otherwise "<header>" would be taken for
        // "<head" and its text lost.
        if (EmpiezaSinMayusculas(html, i, abre) && i + abre.size() < html.size() &&
            std::strchr("> \t\r\n", html[i + abre.size()]) != nullptr) {
          const size_t cierre = BuscarSinMayusculas(html, "</" + std::string(oculto), i);
          const size_t fin =
              cierre == std::string_view::npos ? std::string_view::npos : html.find('>', cierre);
          // With no closing tag, the rest of the page counts as hidden and the loop ends.
          i = fin == std::string_view::npos ? html.size() : fin + 1;
          saltado = true;
          break;
        }
      }
      if (saltado) continue;
      const size_t fin = html.find('>', i);
      i = fin == std::string_view::npos ? html.size() : fin + 1;
      texto += ' ';  // a tag separates words ("<li>uno</li><li>dos</li>")
      continue;
    }
    if (c == '&') {
      // Moves i on by at least one in every case, so the loop cannot stall on a stray &.
      AnadirEntidad(html, &i, &texto);
      continue;
    }
    texto += c;
    ++i;
  }
  return texto;
}

// Works on code points, not bytes, because an accented letter takes two bytes in UTF-8: "Ñ" (C3
// 91) is read as 0xD1 and becomes the single byte "n". Offsets in the result therefore do not
// match those of the input.
std::string Plegar(std::string_view utf8) {
  std::string salida;
  size_t i = 0;
  while (i < utf8.size()) {
    const uint32_t c = SiguienteCodigo(utf8, &i);
    if (c >= 'A' && c <= 'Z') {
      salida += static_cast<char>(c - 'A' + 'a');
    } else if (const char base = LetraBase(c); base != 0) {
      salida += base;
    } else if (c == 0xA0) {
      // Lets a phrase typed with a plain space match one that the page joins with &nbsp;.
      salida += ' ';
    } else {
      AnadirUtf8(&salida, c);
    }
  }
  return salida;
}
