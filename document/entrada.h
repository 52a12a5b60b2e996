#pragma once
// The rules by which a typed operation becomes one the document stores, as the empty row of the
// operations grid applies them: a description (upper case, as the grid's editor types it), one
// of the five codes, a valid date not after 31/12/1999 completed as the grid completes it (05/03/99
// is 05/03/1999, 05/03/05 is 05/03/1905), a "DA " not dated before 01/01/1992, and numbers; "ACL"
// has no amount and "DA " no number of titles. Used by the grid and by tarvimo-cli.

#include <string>

#include "document/operacion.h"

enum class EFalloEntrada {
  kNinguno,
  kDescripcionVacia,
  kDescripcionLarga,
  kCodigo,
  kFecha,         // not a date, or after 31/12/1999
  kFechaDA,       // a "DA " dated before 01/01/1992 (message KD00006)
  kTitulos,
  kImporte,
};

// What the user typed, in Windows-1252.
struct COperacionTecleada {
  std::string descripcion;
  std::string codigo;   // "VD" and "DA" mean "VD " and "DA "; any case
  std::string fecha;    // D/M/Y with one to four year digits, or DDMMYYYY
  std::string titulos;  // decimal point or comma; empty is 0
  std::string importe;
};

// Completes a date typed in the grid's date cell (day, month and year parts, "/" between them,
// "_" for places not typed). Returns DD/MM/YYYY, or empty with *valida false when the date is not
// a valid date up to 31/12/1999; an empty text gives empty with *valida true.
std::string CompletarFechaTecleada(const std::string& tecleada, bool* valida);

// Checks t and, when it passes, fills *op (descrip upper case, padded to ancho_descripcion;
// operac, fecha as YYYYMMDD, ntitul_1, importe) ready for CDoc::GuardarOperacion.
EFalloEntrada ComprobarEntrada(const COperacionTecleada& t, int ancho_descripcion, COperacion* op);
