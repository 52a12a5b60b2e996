/*
 * Walks the line once, character by character, with comilla holding the quote now open; blanks end
 * a word only outside quotes.
 */
#include "cli/palabras.h"

bool PartirPalabras(const std::string& linea, std::vector<std::string>* palabras) {
  palabras->clear();
  std::string palabra;
  // Set by an opening quote as well as by text, so '' gives an empty word while a run of blanks
  // gives none.
  bool hayPalabra = false;
  char comilla = '\0';
  for (size_t i = 0; i < linea.size(); ++i) {
    const char c = linea[i];
    if (comilla == '\'') {
      if (c == '\'')
        comilla = '\0';
      else
        palabra += c;
      continue;
    }
    if (comilla == '"') {
      if (c == '"') {
        comilla = '\0';
      } else if (c == '\\' && i + 1 < linea.size() &&
                 (linea[i + 1] == '"' || linea[i + 1] == '\\' || linea[i + 1] == '$' ||
                  linea[i + 1] == '`')) {
        // Between double quotes a backslash escapes only these four characters; before any other
        // it stays in the word, so "a\n" keeps the backslash and the n.
        palabra += linea[++i];
      } else {
        palabra += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (hayPalabra) palabras->push_back(palabra);
      palabra.clear();
      hayPalabra = false;
    } else if (c == '"' || c == '\'') {
      comilla = c;
      hayPalabra = true;
    } else if (c == '\\') {
      if (i + 1 < linea.size()) palabra += linea[++i];
      hayPalabra = true;
    } else {
      palabra += c;
      hayPalabra = true;
    }
  }
  if (comilla != '\0') return false;
  if (hayPalabra) palabras->push_back(palabra);
  return true;
}
