/*
 * Offers completions for a partly typed description and finds a close match for one that may be
 * mistyped. Both work on the key from ClaveDescripcion, in capitals and without accents.
 * CIndiceDescripciones keeps pairs of key and original text sorted and unique, so lookups are
 * binary searches and the matches of a prefix lie side by side; anything that adds entries must
 * keep that order. DescripcionParecida instead walks the whole index, measuring each key with
 * DistanciaEdicion.
 */
#include "document/completar.h"

#include <algorithm>

#include "store/textos.h"

namespace {

// Windows-1252 letters from 0x80 up, as their unaccented capital (0 for any other byte).
char LetraBase(unsigned char b) {
  switch (b) {
    case 0x8A:
    case 0x9A:
      return 'S';
    case 0x8E:
    case 0x9E:
      return 'Z';
    case 0x9F:
    case 0xDD:
    case 0xFD:
    case 0xFF:
      return 'Y';
    case 0xC7:
    case 0xE7:
      return 'C';
    case 0xD1:
    case 0xF1:
      return 'N';
    case 0xD8:
    case 0xF8:
      return 'O';
    default:
      break;
  }
  // From 0xE0 up, small letters sit 0x20 above their capitals: 0xE9 becomes 0xC9 and falls in the
  // E range.
  const unsigned char m = b >= 0xE0 ? static_cast<unsigned char>(b - 0x20) : b;
  if (m >= 0xC0 && m <= 0xC5) return 'A';
  if (m >= 0xC8 && m <= 0xCB) return 'E';
  if (m >= 0xCC && m <= 0xCF) return 'I';
  if (m >= 0xD2 && m <= 0xD6) return 'O';
  if (m >= 0xD9 && m <= 0xDC) return 'U';
  return 0;
}

// Two letters apart is a typo only in a text long enough that two letters do not make it
// another word altogether.
constexpr int kDistanciaParecida = 2;
constexpr size_t kLongitudMinimaParecida = 4;

}  // namespace

// "Peñón" gives "PENON". A byte with no base letter is kept, so digits and signs still tell
// descriptions apart.
std::string ClaveDescripcion(std::string_view cp1252) {
  const std::string texto = SinBlancos(cp1252);
  std::string clave;
  clave.reserve(texto.size());
  for (char ch : texto) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 'a' && b <= 'z')
      clave += static_cast<char>(b - 'a' + 'A');
    else if (const char base = b >= 0x80 ? LetraBase(b) : 0)
      clave += base;
    else
      clave += ch;
  }
  return clave;
}

// Counts the single-byte insertions, deletions and replacements that turn one text into the other;
// any result above limite is reported as limite + 1.
int DistanciaEdicion(std::string_view a, std::string_view b, int limite) {
  if (a.size() < b.size()) std::swap(a, b);
  // The distance is at least the difference in length, so a large one settles the answer without
  // the table.
  const auto diferencia = static_cast<int>(a.size() - b.size());
  if (diferencia > limite) return limite + 1;
  // One row of the table, over the shorter text.
  std::vector<int> fila(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) fila[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous row's value at j - 1, which fila has already overwritten by the time it
    // is needed.
    int diagonal = fila[0];
    fila[0] = static_cast<int>(i);
    int menor = fila[0];
    for (size_t j = 1; j <= b.size(); ++j) {
      const int arriba = fila[j];
      const int cambio = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      fila[j] = std::min({arriba + 1, fila[j - 1] + 1, cambio});
      diagonal = arriba;
      menor = std::min(menor, fila[j]);
    }
    // Later rows cannot go below this row's minimum, so the limit is already exceeded for good.
    if (menor > limite) return limite + 1;
  }
  return std::min(fila[b.size()], limite + 1);
}

void CIndiceDescripciones::Anadir(std::string_view descripcion) {
  std::string texto = SinBlancos(descripcion);
  if (texto.empty()) return;
  std::pair<std::string, std::string> entrada{ClaveDescripcion(texto), std::move(texto)};
  // Pairs order by key and then by text, so spellings that differ only in accents or case are kept
  // as neighbours.
  const auto donde = std::lower_bound(entradas.begin(), entradas.end(), entrada);
  if (donde != entradas.end() && *donde == entrada) return;
  entradas.insert(donde, std::move(entrada));
}

void CIndiceDescripciones::AnadirVarias(const std::vector<std::string>& descripciones) {
  entradas.reserve(entradas.size() + descripciones.size());
  for (const std::string& d : descripciones) {
    std::string texto = SinBlancos(d);
    if (texto.empty()) continue;
    std::string clave = ClaveDescripcion(texto);
    entradas.emplace_back(std::move(clave), std::move(texto));
  }
  // Sorting once after adding everything avoids the shifting that Anadir does for each insertion.
  std::sort(entradas.begin(), entradas.end());
  entradas.erase(std::unique(entradas.begin(), entradas.end()), entradas.end());
}

bool CIndiceDescripciones::Contiene(std::string_view descripcion) const {
  const std::string texto = SinBlancos(descripcion);
  const std::pair<std::string, std::string> entrada{ClaveDescripcion(texto), texto};
  return std::binary_search(entradas.begin(), entradas.end(), entrada);
}

void CIndiceDescripciones::Buscar(std::string_view prefijo, size_t maximo,
                                  std::vector<std::string>* salida,
                                  const CIndiceDescripciones* excluir) const {
  // The key of the typed text, its leading blanks dropped but not a trailing one: "BANCO " must
  // not complete to "BANCOSUR".
  size_t inicio = 0;
  while (inicio < prefijo.size() && prefijo[inicio] == ' ') ++inicio;
  std::string clave = ClaveDescripcion(prefijo.substr(inicio));
  // Puts back the trailing blanks that the key has lost: "BANCO " searches for "BANCO" plus one
  // blank. A text of blanks only leaves an empty key, which matches every entry.
  const size_t finales = prefijo.size() - inicio - SinBlancosFinales(prefijo.substr(inicio)).size();
  clave.append(finales, ' ');
  auto desde = std::lower_bound(entradas.begin(), entradas.end(), clave,
                                [](const std::pair<std::string, std::string>& e,
                                   const std::string& c) { return e.first < c; });
  // maximo limits the size of salida as a whole, so the second search in Completaciones only fills
  // the places left by the first.
  for (auto it = desde; it != entradas.end() && salida->size() < maximo; ++it) {
    // Entries are sorted by key, so the first one without the prefix ends the matches.
    if (it->first.compare(0, clave.size(), clave) != 0) break;
    // Exclusion goes by exact text, so another spelling with the same key is still offered.
    if (excluir && excluir->Contiene(it->second)) continue;
    salida->push_back(it->second);
  }
}

std::vector<std::string> Completaciones(std::string_view tecleado,
                                        const CIndiceDescripciones& propias,
                                        const CIndiceDescripciones& todas, size_t maximo) {
  std::vector<std::string> salida;
  propias.Buscar(tecleado, maximo, &salida);
  todas.Buscar(tecleado, maximo, &salida, &propias);
  return salida;
}

std::string DescripcionParecida(std::string_view descripcion, const CIndiceDescripciones& propias) {
  const std::string texto = SinBlancos(descripcion);
  if (texto.size() < kLongitudMinimaParecida || propias.Contiene(texto)) return "";
  const std::string clave = ClaveDescripcion(texto);
  std::string mejor;
  int distancia = kDistanciaParecida + 1;
  for (const auto& [suya, original] : propias.Entradas()) {
    // The limit tightens with each better match, starting at 2. A later entry at an equal distance
    // does not replace the earlier one.
    const int d = DistanciaEdicion(clave, suya, distancia - 1);
    if (d < distancia) {
      distancia = d;
      mejor = original;
      // Zero means equal keys with different texts, such as another accent, and nothing can be
      // closer.
      if (d == 0) break;
    }
  }
  return mejor;
}
