#pragma once
// The lexical layer shared by every installation-data source of data/ (format in
// data/README.md): UTF-8 text split into lines, each line into pieces, bare words or quoted
// texts with escapes, comments dropped. The readers of layouts, rows and code tables build on
// it. Pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

struct CLineaFuente {
  int numero = 0;                   // 1-based line number in its file
  std::vector<std::string> piezas;  // UTF-8, escapes resolved; never empty
};

// Splits texto into its non-blank, non-comment lines. False, with *error = "fuente:line:
// reason", for an unterminated quote, an unknown escape, a quote inside a bare word or a
// control character other than a tab between pieces.
bool LeerFuente(std::string_view texto, const std::string& fuente,
                std::vector<CLineaFuente>* lineas, std::string* error);

// "fuente:line: que", the form of every error of the data readers.
std::string ErrorFuente(const std::string& fuente, int linea, const std::string& que);

// UTF-8 to Windows-1252 for a value that must be kept exactly: false when a character has no
// Windows-1252 form or the text is not UTF-8.
bool ConvertirValor(const std::string& utf8, std::string* cp1252);

// a and b equal when ASCII letters are compared without regard to case (names of fields,
// tags and tables).
bool IgualesSinCaso(std::string_view a, std::string_view b);
