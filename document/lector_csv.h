#pragma once
// Reads the import file of tarvimo-cli: a header line "descripcion,codigo,fecha,titulos,importe"
// (comma or semicolon separated: the header's separator is the file's), then one operation per
// line. Fields may be quoted with double quotes ("" inside a quoted field is one quote); a
// quoted field ends on its own line (a line end inside quotes is an error of that row, and a
// quote still open at the end of the file an error of the file). A byte-order mark, CR line
// ends and blank lines are accepted. CLectorCsv reads one row at a time, so that a file of any
// size is never held in memory. Pure parsing, bytes as they are: the encoding and the entry
// rules are the caller's.

#include <istream>
#include <string>
#include <vector>

struct CFilaCsv {
  int linea = 0;  // the header is line 1
  std::vector<std::string> campos;
  std::string error;  // why the line is no row of five fields to check (empty: it is one)
};

class CLectorCsv {
 public:
  // REQUIRES: entrada outlives the reader.
  explicit CLectorCsv(std::istream& entrada);
  // Reads up to the header. False with Error() set when there is none or it is not the one above.
  bool LeerCabecera();
  // The next row; false at the end of the file (Error() set when the file ends inside quotes).
  bool Siguiente(CFilaCsv* fila);
  const std::string& Error() const { return error; }
  int LineaError() const { return lineaError; }
  // The header's line, as read (bytes).
  const std::string& Cabecera() const { return cabecera; }

 private:
  bool LeerLinea(std::string* linea);

  std::istream& entrada;
  int numero = 0;
  char separador = ',';
  std::string error;
  int lineaError = 0;
  std::string cabecera;
};

struct CFicheroCsv {
  std::vector<CFilaCsv> filas;
  std::string error;  // empty when the file could be read
  int lineaError = 0;
};

// Parses the whole text of a file.
CFicheroCsv LeerCsv(const std::string& texto);
