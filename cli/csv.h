#pragma once
// Reads the import file of tarvimo-cli: UTF-8 text, a header line
// "descripcion,codigo,fecha,titulos,importe" (comma or semicolon separated: the header's
// separator is the file's), then one operation per line. Fields may be quoted with double quotes
// ("" inside a quoted field is one quote). A byte-order mark, CR line ends and blank lines are
// accepted. Pure parsing: the entry rules are checked by the caller.

#include <string>
#include <vector>

struct CFilaCsv {
  int linea = 0;  // the header is line 1
  std::vector<std::string> campos;
};

struct CFicheroCsv {
  std::vector<CFilaCsv> filas;
  std::string error;  // empty when the file could be read
  int lineaError = 0;
};

// Parses the whole text of a file.
CFicheroCsv LeerCsv(const std::string& texto);
