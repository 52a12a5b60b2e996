#pragma once
// The layouts of the installation's tables as data/estructuras.txt declares them: fields in
// order (name, xBase type, width, decimals) and index tags (name, key expression, FOR
// condition). A layout whose name ends in "X" (ERRORESX, CAMPOS_X) serves every language, the X
// standing for the language letter. Read by the installation generator and the data tests; pure
// functions, any thread.

#include <string>
#include <string_view>
#include <vector>

#include "data/fuente.h"

struct CCampoTabla {
  std::string nombre;  // as written, at most 10 characters
  char tipo = 'C';     // 'C', 'N', 'F', 'D', 'L' or 'I'
  int ancho = 0;
  int decimales = 0;
};

struct CEtiquetaTabla {
  std::string nombre;
  std::string expresion;
  std::string condicion;  // empty: every record
};

struct CEstructuraTabla {
  std::string nombre;
  std::vector<CCampoTabla> campos;
  std::vector<CEtiquetaTabla> etiquetas;

  // Index of the field named nombre (ASCII case ignored), -1 when none.
  int Campo(std::string_view nombre) const;
};

// Reads the layouts of a source. The lines are "tabla NAME", then for that table
// "campo NAME TYPE WIDTH [DECIMALS]" and "etiqueta NAME EXPRESSION [CONDITION]". False, with
// *error naming file and line, for an unknown line, a field name that is not 1 to 10 letters,
// digits or "_" starting with a letter, a width the type does not allow (C 1..254; N and F
// 1..20 with fewer decimals than width - 1; D 8; L 1; I 4), a name given twice, or a table
// without fields.
bool LeerEstructuras(const std::vector<CLineaFuente>& lineas, const std::string& fuente,
                     std::vector<CEstructuraTabla>* estructuras, std::string* error);

// Whether valor (Windows-1252) can be stored in campo as the installation writes it: C at most
// ancho bytes; N and F an optional "-", digits and, when the field has decimals, "." and at most
// that many digits, all within the width; D eight digits of a real date YYYYMMDD; L one of
// "TtFfYyNn"; I a 32-bit integer. An empty value (a blank field) always fits. *motivo says why not.
bool ValorCabe(const CCampoTabla& campo, const std::string& valor, std::string* motivo);
