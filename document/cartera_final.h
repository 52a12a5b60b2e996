#pragma once
// What a holder still holds at the end of 1999, per security: the shares of every lot the
// valuation left with shares, and the acquisition value that remains attached to them, as the
// valuation leaves them in the lots (ntitul_2 and valor of every "ADQ"). Nothing is valued
// here: the figures are the lots' own, and a security's figures are the sums of its lots'.
// It is what the next year's return and the wealth-tax return start from. Pure functions.

#include <string>
#include <vector>

#include "document/operacion.h"

struct CLoteFinal {
  std::string fecha;  // YYYYMMDD, as stored
  double titulos = 0;
  double valor = 0;
};

struct CValorFinal {
  std::string descripcion;  // Windows-1252, without trailing blanks
  double titulos = 0;       // the sum of its lots' shares
  double valor = 0;         // the sum of its lots' remaining values
  // The valuation found an inconsistency in this security: its lots are as far as it got.
  bool inconsistente = false;
  std::vector<CLoteFinal> lotes;  // in the list's order (date, then order number)
};

// From operations as a valuation hands them back (one holder's, in stored order): every
// security with a lot that still holds shares, in that order.
std::vector<CValorFinal> CarteraFinal(const std::vector<COperacion>& valoradas);

// The holdings as a CSV a Spanish spreadsheet opens as it is (the results' writer, csv:: of
// tabla_resultados.h: UTF-8 with a byte-order mark, ";" between fields, decimal comma, CRLF line
// ends), one header line (`cabecera`: the four column names, Windows-1252), then one line per
// lot: security, date dd/mm/yyyy, shares, remaining value.
std::string CsvCarteraFinal(const std::vector<CValorFinal>& cartera,
                            const std::vector<std::string>& cabecera);

// The holdings as text (UTF-8), as tarvimo-cli prints them and the clipboard receives them: per
// security a line "security TAB shares TAB value TAB mark" ("*" when inconsistent), then per lot
// "TAB dd/mm/yyyy TAB shares TAB value"; figures without group separators, a decimal point.
std::string TextoCarteraFinal(const std::vector<CValorFinal>& cartera);

// A lot's date as dd/mm/yyyy (empty for an empty date).
std::string FechaLoteFinal(const CLoteFinal& lote);
