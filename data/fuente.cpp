/*
 * Splits source text into numbered lines of pieces and supplies the comparison, conversion and
 * error format its readers share. LeerFuente cuts one line at a time and hands each piece that
 * starts with a quote to LeerEntrecomillado, which moves the shared index past it. Reading stops
 * at the first error.
 */
#include "data/fuente.h"

#include <cctype>

#include "store/codificacion.h"

std::string ErrorFuente(const std::string& fuente, int linea, const std::string& que) {
  return fuente + ":" + std::to_string(linea) + ": " + que;
}

bool ConvertirValor(const std::string& utf8, std::string* cp1252) {
  // Converting back and comparing exposes any loss: a character that was replaced or dropped on
  // the way makes the two texts differ.
  std::string convertido = DeUtf8(utf8);
  if (AUtf8(convertido) != utf8) return false;
  *cp1252 = std::move(convertido);
  return true;
}

namespace {

bool EsBlanco(char c) { return c == ' ' || c == '\t'; }

// Reads the quoted piece that starts at l[*i] == '"'.
bool LeerEntrecomillado(std::string_view l, size_t* i, std::string* pieza, std::string* que) {
  // *i moves only on success, to the character after the closing quote. A raw tab is refused here,
  // although between pieces it is a blank.
  for (size_t j = *i + 1; j < l.size(); ++j) {
    const char c = l[j];
    if (c == '"') {
      *i = j + 1;
      return true;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      *que = "a control character inside quotes; write it as \\n, \\t or \\r";
      return false;
    }
    if (c != '\\') {
      *pieza += c;
      continue;
    }
    // A backslash at the end of the line has nothing to escape, so it is reported as a missing
    // closing quote.
    if (++j == l.size()) break;
    switch (l[j]) {
      case 'n':
        *pieza += '\n';
        break;
      case 't':
        *pieza += '\t';
        break;
      case 'r':
        *pieza += '\r';
        break;
      case '"':
        *pieza += '"';
        break;
      case '\\':
        *pieza += '\\';
        break;
      default:
        *que = std::string("unknown escape \\") + l[j];
        return false;
    }
  }
  *que = "no closing quote";
  return false;
}

}  // namespace

bool LeerFuente(std::string_view texto, const std::string& fuente,
                std::vector<CLineaFuente>* lineas, std::string* error) {
  // A UTF-8 byte order mark would otherwise become part of the first word.
  if (texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);
  lineas->clear();
  int numero = 0;
  while (!texto.empty()) {
    // Blank and comment lines are counted too, so the numbers in errors match the file.
    ++numero;
    const size_t lf = texto.find('\n');
    std::string_view l = texto.substr(0, lf);
    texto.remove_prefix(lf == std::string_view::npos ? texto.size() : lf + 1);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);

    CLineaFuente linea;
    linea.numero = numero;
    size_t i = 0;
    for (;;) {
      while (i < l.size() && EsBlanco(l[i])) ++i;
      // "#" starts a comment only where a piece could start: a#b is one word, while a #b is the
      // word a and a comment.
      if (i == l.size() || l[i] == '#') break;
      std::string pieza;
      std::string que;
      if (l[i] == '"') {
        if (!LeerEntrecomillado(l, &i, &pieza, &que)) {
          *error = ErrorFuente(fuente, numero, que);
          return false;
        }
        // Without this test "a"b would silently become two pieces.
        if (i < l.size() && !EsBlanco(l[i])) {
          *error = ErrorFuente(fuente, numero, "a blank must follow a closing quote");
          return false;
        }
      } else {
        while (i < l.size() && !EsBlanco(l[i])) {
          const char c = l[i++];
          if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            *error = ErrorFuente(fuente, numero, "a quote or control character in a bare word");
            return false;
          }
          pieza += c;
        }
      }
      // A quoted "" is kept as an empty piece, so a line can state an empty value.
      linea.piezas.push_back(std::move(pieza));
    }
    if (!linea.piezas.empty()) lineas->push_back(std::move(linea));
  }
  return true;
}

bool IgualesSinCaso(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast matters because tolower is undefined for negative values, which bytes above 0x7F
    // have where char is signed.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}
