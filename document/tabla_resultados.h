#pragma once
// The results as a table ready for the return: each row's difference (transmission value less
// acquisition value, signed), each group's totals, the clipboard text and the CSV export. These
// figures are derived when shown, never stored: the results files keep their 72-byte records.
// The differences are raw, before any reduction the return itself applies (lots bought before
// 1995, for instance); the texts that show them say so. Pure functions; any thread. Texts in and
// out are Windows-1252, except the CSV, which is UTF-8 as a spreadsheet opens it.

#include <string>
#include <vector>

#include "document/resultado.h"

// transmission value less acquisition value; a rights-sale row (no acquisition value) gives
// its gain.
double Diferencia(const CResultado& fila);

struct CTotalesGrupo {
  double transmision = 0;  // sum of the transmission values
  double adquisicion = 0;  // sum of the acquisition values
  double ganancias = 0;    // sum of the positive differences
  double perdidas = 0;     // sum of the negative differences (zero or negative)
  double neto = 0;         // ganancias + perdidas
};
CTotalesGrupo TotalesGrupo(const std::vector<CResultado>& filas);

// A whole amount as the table shows it: "%.0f", signed, "0" for zero (never "-0").
std::string TextoImporte(double valor);

// The description of a row without the blanks that pad it as held.
std::string DescripcionSinRelleno(const CResultado& fila);

// The texts of the interface language the table needs, Windows-1252.
struct CTextosTabla {
  std::string cabecera;                    // string 61247: the six headings, tab-separated
  std::string diferencia;                  // the heading of the difference column, one line
  std::string ganancias, perdidas, total;  // the labels of the three totals rows
  std::string nota_diferencia;             // the footnote on raw differences
  std::string nota_aviso;  // the footnote on the mark of a warned loss row (after MARCA_AVISO)
};

// The mark a loss row the two-month rule warns about carries in the printout, the clipboard
// and the footnote that explains it.
inline constexpr const char* MARCA_AVISO = "*";

// The clipboard text of a group: the heading line with the difference heading, one line per
// row (description without its padding, followed by " *" when avisos[i] is true; the six cells
// as the grid shows them; the difference), the three totals lines, then after an empty line
// the footnotes (the mark's only when a row carries it). Tab-separated, lines end in a line
// feed, no trailing tab and no padding blank. avisos may be shorter than filas (missing: no
// mark).
std::string TextoTablaPortapapeles(const std::vector<CResultado>& filas,
                                   const std::vector<bool>& avisos, const CTextosTabla& textos);

// One group for the CSV export.
struct CGrupoCsv {
  std::string grupo;  // "F2" or "F3"
  std::vector<CResultado> filas;
  std::vector<std::string> avisos = {};  // per row, Windows-1252: the mark's reason, or empty
};

// The cells of a CSV file as a Spanish spreadsheet opens it: a UTF-8 byte-order mark at the
// start (Cabecera), ";" between fields, CR LF line ends, decimal comma, no group separators.
// Texts are quoted when they need it ("" for a quote inside), and a text a spreadsheet would
// take for a formula (starting with =, +, -, @ or a tab) is kept a text with a leading '.
namespace csv {
inline constexpr const char* BOM = "\xEF\xBB\xBF";
// A text field from Windows-1252.
std::string Texto(const std::string& cp1252);
// A number: at most four decimals, no trailing zeros, decimal comma, "0" for zero.
std::string Cifra(double valor);
// The fields joined with ";" and CR LF at the end.
std::string Linea(const std::vector<std::string>& campos);
}  // namespace csv

// The CSV export of the results: the byte-order mark, one heading line (grupo_cabecera, the six
// headings of `textos.cabecera`, the difference heading and aviso_cabecera), then every row of
// every group in order with its group, its figures (empty cells as 0 apart from the dates)
// and its mark's reason. Totals are not exported: the spreadsheet sums.
std::string CsvResultados(const std::vector<CGrupoCsv>& grupos, const CTextosTabla& textos,
                          const std::string& grupo_cabecera, const std::string& aviso_cabecera);
