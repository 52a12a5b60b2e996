/*
 * Builds a grid's columns from field definitions and moves values between those fields and the
 * cells. ActualizacionInicial drives the setup through overridable steps: PrepararGrid loads
 * `columnas`, sizes the grid and writes the headings, and CambioDeFila then announces the first
 * data row. MostrarFila carries field texts out to a row. An edit comes back through the grid's
 * events: AntesDeEditar admits it, TeclaEditor filters its keys and GuardarCelda puts the accepted
 * text into the field. IndiceFila and IndiceColumna translate grid numbers for all of this, and a
 * fixed row or column gives a negative index.
 */
#include "grid/vsgrid_view.h"

#include <QFontMetrics>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "grid/texto.h"
#include "store/configuracion.h"
#include "store/entorno.h"

CVSGridView::CVSGridView(CEntorno& entorno_, QWidget* padre) : QWidget(padre), entorno(entorno_) {
  grid = new CVSFlexGrid(this);
  grid->setObjectName(QStringLiteral("grid101"));
  auto* marco = new QVBoxLayout(this);
  marco->setContentsMargins(0, 0, 0, 0);
  marco->addWidget(grid);
  grid->FijarEventos(this);
  connect(grid, &CVSFlexGrid::AyudaPedida, this, [this] {
    // A column with topic -1, or a current cell in the fixed column, emits nothing.
    if (ContextoAyuda() != -1) emit AyudaPedida(ContextoAyuda());
  });
}

int CVSGridView::ContextoAyuda() const {
  const int i = IndiceColumna();
  if (i < 0 || i >= static_cast<int>(columnas.size())) return -1;
  return columnas[static_cast<size_t>(i)].INDICEAYUD;
}

// The grid is a child widget, deleted only by the QWidget base destructor, when the CEventosGrid
// part of this object is already gone; unhooking here keeps it from calling a dead handler.
CVSGridView::~CVSGridView() { grid->FijarEventos(nullptr); }

int CVSGridView::IndiceFila(int fila) const {
  return (fila == -1 ? grid->FilaActual() : fila) - grid->FilasFijas();
}

int CVSGridView::IndiceColumna(int columna) const {
  return (columna == -1 ? grid->ColumnaActual() : columna) - grid->ColumnasFijas();
}

bool CVSGridView::EsEditable(int i) const {
  if (i < 0 || i >= static_cast<int>(columnas.size())) return false;
  const CCampoGrid& c = columnas[static_cast<size_t>(i)];
  return !c.SOLOSALIDA && c.editable;
}

std::string CVSGridView::DirectorioCampos() { return entorno.Configuracion().DirectorioLocal(); }

void CVSGridView::CargarDiccionario() {
  // While `tipo_registro` is -1 nothing is loaded and `columnas` stays as it was.
  if (tipo_registro == -1) return;
  ::CargarDiccionario(entorno, DirectorioCampos(), tabla_campos, indice_campos, clave_grid,
                      std::to_string(tipo_registro), &columnas);
}

void CVSGridView::ActualizacionInicial() {
  PrepararGrid();
  AjustarGrid();
  grid->MoverA(grid->FilasFijas(), grid->ColumnasFijas());
  // Called directly with the same row as old and new, so the first row is announced even if the
  // move above changed nothing or was refused.
  CambioDeFila(grid->FilasFijas(), grid->FilasFijas());
  preparado = true;
}

int CVSGridView::AnchoTexto(const std::string& texto) const {
  QFont fuente = grid->font();
  // The size is rounded up to whole points, so 8.25 is measured as 9.
  fuente.setPointSizeF(std::ceil(grid->TamanoFuente()));
  return QFontMetrics(fuente, grid).horizontalAdvance(DesdeCp1252(texto));
}

void CVSGridView::PrepararGrid() {
  if (dos_filas_fijas) grid->FijarFilasFijas(2);
  grid->FijarAltoFilas(350);
  grid->FijarAlineacionColumna(0, 7);
  CargarDiccionario();
  grid->FijarAnchoColumna(0, grid->Twips(32));
  // One data row to begin with.
  grid->FijarFilas(grid->FilasFijas() + 1);
  grid->FijarColumnasFijas(columna_fija ? 1 : 0);
  const int fijas = columna_fija ? 1 : 0;
  grid->FijarColumnas(static_cast<int>(columnas.size()) + fijas);
  grid->FijarColumnasFijas(fijas);
  // The headings go into the last fixed row: row 1 of two, row 0 of one. With no fixed rows this
  // is -1 and the headings are skipped.
  const int cabecera = grid->FilasFijas() - 1;
  if (cabecera >= 0 && grid->Columnas() > fijas) {
    grid->FijarCeldas(CVSFlexGrid::kNegrita, cabecera, fijas, cabecera, grid->Columnas() - 1, 1);
    grid->FijarCeldas(CVSFlexGrid::kAlineacion, cabecera, fijas, cabecera, grid->Columnas() - 1, 1);
  }
  const int anchoW = AnchoTexto("W");
  // The cell draws its text inside margins of its own: without them a full date is cut short.
  const int margen =
      2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 4;
  for (size_t i = 0; i < columnas.size(); ++i) {
    const CCampoGrid& c = columnas[i];
    const int col = fijas + static_cast<int>(i);
    if (cabecera >= 0) grid->FijarTextoCelda(cabecera, col, DesdeCp1252(c.DESCCORTA));
    // The wider of heading and sample wins. With W 10 pixels wide and a margin of 10, a heading of
    // 40 needs 70 and a sample of 66 needs 76, so the column gets 76, converted to twips.
    grid->FijarAnchoColumna(col, std::max(grid->Twips(AnchoTexto(c.DESCCORTA) + 3 * anchoW),
                                          grid->Twips(AnchoTexto(c.MuestraAncho()) + margen)));
    if (c.TIPODATO == 'B' || c.TIPODATO == 'L') grid->FijarAlineacionColumna(col, 4);
    if (c.TIPODATO == 'T') grid->FijarAlineacionColumna(col, 1);
  }
  for (size_t i = 0; i < columnas.size(); ++i) PrepararColumna(static_cast<int>(i));
}

void CVSGridView::PrepararColumna(int i) {
  const CCampoGrid& c = columnas[static_cast<size_t>(i)];
  const int col = i + grid->ColumnasFijas();
  // Amounts and share counts alike read better with group separators (the dictionary's number
  // columns are of type N).
  if (c.TIPODATO == '9' || c.TIPODATO == 'N')
    grid->FijarFormatoColumna(col, QString::fromStdString(c.FormatoColumna()));
  if (c.TIPODATO == 'F') {
    // The mask governs typing and the format only the display, so a date column needs both.
    grid->FijarMascaraColumna(col, QString::fromStdString(c.MascaraColumna()));
    grid->FijarFormatoColumna(col, QString::fromStdString(c.FormatoColumna()));
  }
  if (c.TieneLista()) CargarLista(i);
}

void CVSGridView::CargarLista(int i) {
  if (i < 0 || i >= static_cast<int>(columnas.size())) return;
  CCampoGrid& c = columnas[static_cast<size_t>(i)];
  if (c.TIPODATO == 'C' || c.TIPODATO == 'L') LeerTablaCodigos(DirectorioCampos(), &c);
  if (c.TieneLista()) grid->FijarListaColumna(i + grid->ColumnasFijas(), DesdeCp1252(c.lista));
}

// The values come from the fields in `columnas`; `fila` only chooses where they land, so the
// fields must already hold that row's record.
void CVSGridView::MostrarFila(int fila) {
  if (fila == -1) fila = grid->FilaActual();
  const int fijas = grid->ColumnasFijas();
  for (size_t i = 0; i < columnas.size(); ++i) {
    CCampoGrid& c = columnas[i];
    const int col = fijas + static_cast<int>(i);
    c.Mostrar();
    grid->FijarTextoCelda(fila, col, DesdeCp1252(c.Texto()));
    // The lowest byte is red, so 0xC0FFFF is full red and green with blue C0, a pale yellow.
    if (c.SOLOSALIDA) grid->FijarCeldas(CVSFlexGrid::kFondo, fila, col, fila, col, 0xC0FFFF);
    if (c.TIPODATO == 'T' && !c.EnLista(c.Texto())) {
      c.ComponerLista(c.Texto());
      // The list belongs to the whole column, so this replaces it for the other rows too.
      grid->FijarListaColumna(col, DesdeCp1252(c.lista));
    }
  }
}

// The text is read from the current cell, not from `fila`, so the edited cell must still be the
// current one.
void CVSGridView::GuardarCelda(int /*fila*/, int columna) {
  const int i = IndiceColumna(columna);
  if (i < 0 || i >= static_cast<int>(columnas.size())) return;
  CCampoGrid& c = columnas[static_cast<size_t>(i)];
  const QString texto = grid->TextoActual();
  std::string bytes;
  // Text that Windows-1252 cannot hold leaves the field with its previous value.
  if (!ACp1252(texto, &bytes)) return;
  c.Asignar(bytes);
  if (c.TIPODATO == 'T') {
    const QString lista = grid->ListaColumna(columna);
    if (!lista.contains(texto)) grid->FijarListaColumna(columna, lista + u'|' + texto);
  }
}

// Only SOLOSALIDA refuses the cursor; a column that is merely switched off can still be entered,
// and AntesDeEditar then keeps its editor closed.
void CVSGridView::AntesDeMover(int, int, int, int cn, bool* cancelar) {
  const int i = IndiceColumna(cn);
  if (i >= 0 && i < static_cast<int>(columnas.size()) &&
      columnas[static_cast<size_t>(i)].SOLOSALIDA)
    *cancelar = true;
}

void CVSGridView::AntesDeEditar(int, int c, bool* cancelar) {
  const int i = IndiceColumna(c);
  if (!EsEditable(i)) {
    *cancelar = true;
    return;
  }
  // The grid has a single length limit for all columns, so it is set anew before each edit.
  grid->FijarLongitudMaxima(columnas[static_cast<size_t>(i)].TAMANO);
}

void CVSGridView::TeclaEditor(int, int c, int* caracter) {
  const int i = IndiceColumna(c);
  if (i < 0 || i >= static_cast<int>(columnas.size())) return;
  *caracter = columnas[static_cast<size_t>(i)].FiltrarTecla(*caracter);
}
