/*
 * Turns source lines, already split into pieces, into table rows or into the text of a code table,
 * stopping at the first fault with its line number. LeerRegistros keeps one row open at a time:
 * each value is converted, checked for fit and stored by layout position, and the row is judged
 * when the next one starts or the lines end. On failure it leaves the rows read so far, whereas
 * LeerTablaCodigos hands over its text only when complete.
 */
#include "data/registros.h"

#include <algorithm>

#include "data/fuente.h"

bool LeerRegistros(const std::vector<CLineaFuente>& lineas, const std::string& fuente,
                   const std::string& tabla, const CEstructuraTabla& estructura,
                   std::vector<CRegistroDatos>* registros, std::string* error) {
  registros->clear();
  auto fallar = [&](int n, const std::string& que) {
    *error = ErrorFuente(fuente, n, que);
    return false;
  };
  if (lineas.empty() || lineas[0].piezas.size() != 2 || lineas[0].piezas[0] != "tabla" ||
      !IgualesSinCaso(lineas[0].piezas[1], tabla)) {
    return fallar(lineas.empty() ? 1 : lineas[0].numero,
                  "the source must open with: tabla " + tabla);
  }
  std::vector<bool> dados;
  // Passes when no row is open, so a source with just its header gives zero rows and true.
  auto cerrar = [&](int n) {
    if (!registros->empty() && std::find(dados.begin(), dados.end(), true) == dados.end()) {
      return fallar(n, "a row without fields");
    }
    return true;
  };
  for (size_t k = 1; k < lineas.size(); ++k) {
    const auto& l = lineas[k];
    const auto& p = l.piezas;
    if (p[0] == "registro" && p.size() == 1) {
      if (!cerrar(l.numero)) return false;
      registros->push_back({l.numero, std::vector<std::string>(estructura.campos.size())});
      // Presence is tracked apart from valores, so a field given an empty value still counts as
      // given.
      dados.assign(estructura.campos.size(), false);
      continue;
    }
    if (registros->empty()) return fallar(l.numero, "a \"registro\" line must come first");
    if (p.size() != 2) return fallar(l.numero, "expected: FIELD VALUE (quote a value with blanks)");
    const int i = estructura.Campo(p[0]);
    if (i < 0) return fallar(l.numero, "no field " + p[0] + " in " + estructura.nombre);
    if (dados[static_cast<size_t>(i)]) return fallar(l.numero, "field " + p[0] + " given twice");
    std::string valor;
    if (!ConvertirValor(p[1], &valor))
      return fallar(l.numero, "a character Windows-1252 cannot hold");
    std::string motivo;
    // Fit is checked after conversion, on Windows-1252 bytes: "ñ" counts as one there but as two
    // in UTF-8.
    if (!ValorCabe(estructura.campos[static_cast<size_t>(i)], valor, &motivo)) {
      return fallar(l.numero, p[0] + ": " + motivo);
    }
    registros->back().valores[static_cast<size_t>(i)] = std::move(valor);
    dados[static_cast<size_t>(i)] = true;
  }
  // The last row has no following "registro" to close it. lineas cannot be empty here, since the
  // header check has passed.
  return cerrar(lineas.back().numero);
}

bool LeerTablaCodigos(const std::vector<CLineaFuente>& lineas, const std::string& fuente,
                      std::string* contenido, std::string* error) {
  std::string resultado;
  for (const auto& l : lineas) {
    if (l.piezas[0] != "linea" || l.piezas.size() < 2) {
      *error = ErrorFuente(fuente, l.numero, "expected: linea PIECE...");
      return false;
    }
    std::string utf8;
    for (size_t i = 1; i < l.piezas.size(); ++i) utf8 += l.piezas[i];
    std::string linea;
    if (utf8.find_first_of("\r\n") != std::string::npos || !ConvertirValor(utf8, &linea)) {
      *error =
          ErrorFuente(fuente, l.numero, "a line break or a character Windows-1252 cannot hold");
      return false;
    }
    resultado += linea + "\n";
  }
  *contenido = std::move(resultado);
  return true;
}
