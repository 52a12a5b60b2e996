#pragma once
// The printout of the results: our own tabular print of the columns of one or more groups (the
// grid's six and the raw difference, a warned loss row marked), each group's totals and
// footnotes under its table,
// each page opening with the page header of the results (rules, maker, date and page number,
// the two lines on the transmissions, "Titular:" and the holder, the group's two lines, the
// double rule), the heading row at the top of the table on every page, top and bottom margins of
// 2440 twips, amounts right-aligned with group separators; after a group's table, when asked,
// the explanation of each of its rows. The results dialog paints it onto the
// printer or preview the user chose; the batch PDF onto a PDF file. Interface thread only.

#include <QDate>
#include <string>
#include <vector>

#include "document/resultado.h"
#include "document/tabla_resultados.h"

class CEntorno;
class CValoracion;
class QPagedPaintDevice;
class QPainter;

struct CGrupoImpreso {
  std::string grupo;  // "F2", or any other text for the F3 lines of the header
  std::vector<CResultado> filas;
  // When not empty, one per row (same index), Windows-1252, lines split by "\n": the row's
  // explanation and its two-month warning, printed after the group's table, the warning in
  // bold. Empty texts print nothing.
  std::vector<std::string> explicaciones = {};
  std::vector<std::string> avisos = {};
  // One per row (same index; missing: false): the rows the two-month rule warns about, which
  // carry the mark and a footnote with `marca`, the reason the core gives (Windows-1252).
  std::vector<bool> marcadas = {};
  std::string marca = {};
};

struct CImpresionResultados {
  std::string titular;                // the document's title, Windows-1252
  std::vector<CGrupoImpreso> grupos;  // each starts on a new page; page numbers run on
  std::string aviso;  // Windows-1252; when not empty, drawn in red on the first page
  QDate fecha = QDate::currentDate();
};

// Paints the printout onto `dispositivo` (a QPrinter, or a QPdfWriter) with a painter of its
// own, its fixed texts in `entorno`'s language. Returns the number of pages, or 0 when the
// painter could not begin or end (an output file that cannot be written).
int ImprimirResultados(QPagedPaintDevice& dispositivo, const CImpresionResultados& datos,
                       CEntorno& entorno);
// The same onto a painter already begun on `dispositivo` (a print preview's).
int PintarResultados(QPainter& pintor, QPagedPaintDevice& dispositivo,
                     const CImpresionResultados& datos, CEntorno& entorno);

// The text of an amount column of the grid and the printout: the cell text ("%.0f", empty for
// 0) with the group separators of the Spanish convention ("2.150.000").
std::string ConSeparadores(const std::string& cifra);

// True when `filas`, read from group `grupo`'s results file (0 F2, 1 F3), are exactly the rows
// run `valoracion` wrote there with their trail, so its explanations are theirs, row by row.
bool RastroDeFilas(const CValoracion* valoracion, int grupo, const std::vector<CResultado>& filas);
// Fills the explanations and warnings of `impreso` from the run's trail, in the interface
// language; nothing when the rows are not the run's (RastroDeFilas). True when filled.
bool AnadirExplicaciones(CGrupoImpreso& impreso, int grupo, const CValoracion* valoracion,
                         CEntorno& entorno);

// The rows of `filas` (group `grupo`'s file) that the run's two-month rule warns about, and in
// *marca the reason the core gives for the mark (when it is still empty); nothing when the rows
// are not the run's (RastroDeFilas).
std::vector<bool> FilasMarcadas(const CValoracion* valoracion, int grupo,
                                const std::vector<CResultado>& filas, std::string* marca,
                                CEntorno& entorno);
// The footnote after the mark: the core's reason and where the purchases are told.
std::string NotaMarca(const std::string& marca, CEntorno& entorno);
// The texts the table of the results needs in `entorno`'s language; `marca` as above.
CTextosTabla TextosTabla(CEntorno& entorno, const std::string& marca);
