#pragma once
// The rules by which a typed operation becomes one the document stores, as the empty row of the
// operations grid applies them: a description (upper case, as the grid's editor types it), one
// of the five codes, a valid date not after 31/12/1999 completed as the grid completes it (05/03/99
// is 05/03/1999, 05/03/05 is 05/03/1905), a "DA " not dated before 01/01/1992, and numbers; "ACL"
// has no amount and "DA " no number of titles. One implementation for the grid, tarvimo-cli's
// commands and its import, so a row is taken or refused alike wherever it is typed.
//
// Texts (descriptions, holder names): no control character (a tab or a line end would break
// every listing and the clipboard text), and not blanks only. Numbers: digits with at most one
// decimal separator ("," or "."), no group separators, no exponent or base prefix, no more
// significant decimals than the field holds (so "1.234" as an amount is refused, never taken as
// 1.23 or 1234), a minus sign only where the grid's column type lets one be typed (type N; the
// titles and amount columns are type 9), and an empty value only where the code leaves the field
// out ("ACL" its amount, "DA " its titles). Pure functions; any thread.

#include <string>
#include <string_view>

#include "document/operacion.h"

enum class EFalloEntrada {
  kNinguno,
  kDescripcionVacia,
  kDescripcionLarga,
  kCodigo,
  kFecha,    // not a date, or after 31/12/1999
  kFechaDA,  // a "DA " dated before 01/01/1992 (message KD00006)
  kTitulos,  // see the EFalloNumero of ComprobarEntrada for why
  kImporte,
  kDescripcionControl,  // a control character in the description
};

// Why a typed number was refused.
enum class EFalloNumero {
  kNinguno,
  kVacio,       // nothing typed where the operation needs the number
  kNoEsNumero,  // anything but digits and one separator ("1.234,5", "0x10", "1e3", "diez")
  kSigno,       // a minus sign where the column takes none
  kDecimales,   // more significant decimals than the field holds
};

// What the user typed, in Windows-1252.
struct COperacionTecleada {
  std::string descripcion;
  std::string codigo;   // "VD" and "DA" mean "VD " and "DA "; any case
  std::string fecha;    // D/M/Y with one to four year digits, or DDMMYYYY
  std::string titulos;  // decimal point or comma; empty only for "DA "
  std::string importe;  // empty only for "ACL"
};

// The grid's column types of the titles and amount columns (the installation's dictionary
// CAMPOS_X holds the same letters; tests/data checks them) and the decimals their fields of
// OPERACIONES hold (ntitul_1 N 15 4, importe N 15 2).
inline constexpr char TIPO_COLUMNA_TITULOS = '9';
inline constexpr char TIPO_COLUMNA_IMPORTE = '9';
inline constexpr int DECIMALES_TITULOS = 4;
inline constexpr int DECIMALES_IMPORTE = 2;

// Whether a column of the grid of that type letter lets a minus sign be typed (type N only).
bool ColumnaAdmiteSigno(char tipo_columna);

// Completes a date typed in the grid's date cell (day, month and year parts, "/" between them,
// "_" for places not typed). Returns DD/MM/YYYY, or empty with *valida false when the date is not
// a valid date up to 31/12/1999; an empty text gives empty with *valida true.
std::string CompletarFechaTecleada(const std::string& tecleada, bool* valida);

// The one check of the "DA " date rule, for the grid's cells, ComprobarEntrada and so the
// command line and its import: false for code "DA " (as stored) with a date (DDMMYYYY) before
// 01/01/1992; any other code, or an empty code or date, passes (the other rules judge those).
bool FechaAdmitidaParaCodigo(const std::string& codigo, const std::string& ddmmaaaa);

// Reads a typed number (blanks around it ignored) by the rules above: `decimales` the decimals
// the field holds (zeros beyond them change nothing and are taken), `admite_signo` whether a
// minus sign may lead. An empty text gives kVacio and *valor 0; the caller decides whether empty
// is allowed there.
EFalloNumero LeerNumeroTecleado(const std::string& texto, int decimales, bool admite_signo,
                                double* valor);

// True when the Windows-1252 text holds a control character: bytes 0x00..0x1F, 0x7F, and the
// five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
bool TieneControl(const std::string& cp1252);

// The rule for a holder name as typed: not empty once blanks are removed and no control
// character. (The width, the duplicate and the name string 126 are the tree's own checks.)
bool NombreTitularValido(const std::string& cp1252);

// Checks t and, when it passes, fills *op (descrip upper case, padded to ancho_descripcion;
// operac, fecha as YYYYMMDD, ntitul_1, importe) ready for CDoc::GuardarOperacion. For kTitulos
// and kImporte, *numero (when not null) says why.
EFalloEntrada ComprobarEntrada(const COperacionTecleada& t, int ancho_descripcion, COperacion* op,
                               EFalloNumero* numero = nullptr);

// Why a typed cell or row cannot be taken, for the status bar of the grid that types it: the
// same rules as above, told while the user types so that nothing is refused without a word.
enum class EAvisoEntrada {
  kNinguno,
  kDescripcionVacia,
  kCaracter,           // a character Windows-1252 cannot hold (or bytes that are not UTF-8)
  kControl,            // a control character
  kFechaInexistente,   // "31/02/1999": no such day
  kFechaFueraDeSiglo,  // a year before 1900 or after 1999
  kFechaDA,            // a "DA " dated before 01/01/1992
  kTitulosFalta,
  kImporteFalta,
  kNoEsNumero,
  kSigno,
  kDecimalesTitulos,  // more decimals than the titles hold (4)
  kDecimalesImporte,  // more decimals than the amount holds (2)
  kSinTitulos,        // keys typed into the titles of a "DA ", which has none
  kSinImporte,        // keys typed into the amount of an "ACL", which has none
};

enum class ECeldaEntrada { kDescripcion, kCodigo, kFecha, kTitulos, kImporte };

// The reason a cell's text (UTF-8, as the editor holds it) cannot be taken; `codigo` the row's
// code as stored ("DA ", "ACL", ... or empty) and `fecha` its date (DDMMYYYY or empty), which the
// code and date cells are judged against. With `aceptando` false (the user is still typing) only
// what more typing cannot mend is told: a date with all its places typed, too many decimals, a
// character that is not part of a number; an empty cell and a date half typed wait for the
// acceptance.
EAvisoEntrada AvisoCeldaTecleada(ECeldaEntrada celda, std::string_view utf8,
                                 const std::string& codigo, const std::string& fecha,
                                 bool aceptando);

// The reason of a ComprobarEntrada refusal, for the status bar (kNinguno for kNinguno).
EAvisoEntrada AvisoDeFallo(EFalloEntrada fallo, EFalloNumero numero, const std::string& fecha);
