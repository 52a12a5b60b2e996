/*
 * Both cut the text by the positions of its outermost kept characters, and a text with none gives
 * an empty string.
 */
#include "store/textos.h"

std::string SinBlancosFinales(std::string_view t) {
  const size_t fin = t.find_last_not_of(' ');
  return fin == std::string_view::npos ? std::string() : std::string(t.substr(0, fin + 1));
}

std::string SinBlancos(std::string_view t) {
  const size_t inicio = t.find_first_not_of(" \t");
  if (inicio == std::string_view::npos) return "";
  return std::string(t.substr(inicio, t.find_last_not_of(" \t") - inicio + 1));
}
