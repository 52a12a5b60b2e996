#pragma once
// The rows of an installation table and the lines of a code table, read from their sources in
// data/<language>/ (format in data/README.md) and converted to Windows-1252, every value checked
// against its field. Read by the installation generator and the data tests; pure functions,
// any thread.

#include <string>
#include <vector>

#include "data/estructura.h"
#include "data/fuente.h"

struct CRegistroDatos {
  int linea = 0;                     // where its "registro" line is, for messages
  std::vector<std::string> valores;  // one per field of the layout, in its order; empty: blank
};

// Reads a table's rows. The source opens with "tabla NAME" (NAME = tabla, case ignored); each
// row is a "registro" line followed by "FIELD VALUE" lines. A field left out of a row is blank.
// False, with *error naming file and line, for an unknown or repeated field, a value that does
// not fit (ValorCabe) or has no Windows-1252 form, or a row without fields.
bool LeerRegistros(const std::vector<CLineaFuente>& lineas, const std::string& fuente,
                   const std::string& tabla, const CEstructuraTabla& estructura,
                   std::vector<CRegistroDatos>* registros, std::string* error);

// Reads a code table: each "linea PIECE..." gives one line of the installed file, its pieces
// joined with nothing between them (for type L: the code, blank-padded to CLAVETAB, then the
// description). The result is the installed file: Windows-1252 lines, each ended by LF. False
// for another kind of line, a piece with a line break or a character without Windows-1252 form.
bool LeerTablaCodigos(const std::vector<CLineaFuente>& lineas, const std::string& fuente,
                      std::string* contenido, std::string* error);
