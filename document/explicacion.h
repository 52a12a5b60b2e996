#pragma once
// The texts of a valuation's trail: the explanation of one result row, with its arithmetic
// written out as a person checks it with a calculator, and the two-month warning of a loss row.
// Texts come from the string resources of the interface language (CEntorno::Cadena) and are
// Windows-1252, one line per "\n"; the results dialog shows them beside the selected row,
// tarvimo-cli converts them to UTF-8. Pure apart from the string lookups; interface thread.

#include <string>

class CEntorno;
class CValoracion;

// Numbers of the string resources of the explanations (resources/*/cadenas.txt).
inline constexpr int CADENA_EXPLICACION_PRIMERA = 62001;
// Units with their plurals and the pieces some lines are written with.
inline constexpr int CADENA_EXPLICACION_PIEZAS = 62050;

// The explanation of row `fila` (0 first) of group `grupo` (0 F2, 1 F3) of the run: a heading
// line ("F2, fila 1: REPSOL") and the steps, indented. Empty when the run kept no trail or has
// no such row. The warning, when the row has one, is not included (TextoAviso).
std::string TextoExplicacion(const CValoracion& valoracion, int grupo, int fila, CEntorno& entorno);

// The two-month warning of that row: the reason, then one line per purchase that causes it.
// Empty when the row has no warning.
std::string TextoAviso(const CValoracion& valoracion, int grupo, int fila, CEntorno& entorno);

// The short reason the results dialog shows as the row's mark; empty without a warning.
std::string MarcaAviso(const CValoracion& valoracion, int grupo, int fila, CEntorno& entorno);

// A figure as the explanations write it, the same in the four languages: thousands grouped with
// points and decimals after a comma (1.210.000; 1,0312), no exponent, at most four decimals, no
// trailing zeros.
std::string CifraExplicada(double valor);
// The same figure as a machine reads it: a decimal point and no grouping (tarvimo-cli's lists).
std::string CifraPlana(double valor);

// The line `avisos` prints when no loss row has a warning.
std::string TextoSinAvisos(CEntorno& entorno);
