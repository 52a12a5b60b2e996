/*
 * Implements an editable grid on top of QTableView. Rows are numbered with the fixed ones
 * included, while Qt's model and view count data rows only, so FilasFijas() is added or subtracted
 * at each crossing between the two. CModeloGrid keeps the cells and turns to the source for what a
 * cell was not given; the header paints the fixed rows from the same model. Keys, clicks and the
 * setters of the current cell go through MoverA, which settles an open edit and asks the event
 * handler first. An edit runs from AbrirEditor through the key filter to AceptarEdicion, which
 * validates, closes the editor and then writes the cell.
 */
#include "grid/vsflexgrid.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "grid/texto.h"

// These defaults let everything through: the cancel flags stay as the grid passed them, typed
// characters are unchanged and no completions are offered. With AbandonarFila answering false,
// Escape goes on to the parent widget.
void CEventosGrid::AntesDeMover(int, int, int, int, bool*) {}
void CEventosGrid::DespuesDeMover(int, int, int, int) {}
void CEventosGrid::AntesDeEditar(int, int, bool*) {}
void CEventosGrid::TeclaEditor(int, int, int*) {}
QStringList CEventosGrid::Completaciones(int, int, const QString&) { return {}; }
void CEventosGrid::ValidarEdicion(int, int, bool*) {}
void CEventosGrid::DespuesDeEditar(int, int) {}
bool CEventosGrid::AbandonarFila(int) { return false; }
void CEventosGrid::TextoEditorCambiado(int, int) {}
void CEventosGrid::TeclaRechazada(int, int, const QString&) {}
void CEventosGrid::EditorCerrado(int, int) {}

// Bit 31 marks a system colour whose index is in the low byte: 0x8000000F gives 15, the button
// colour of the palette. Indexes without a case fall back to the window colour.
QColor ColorDeGrid(uint32_t color) {
  if (color & 0x80000000u) {
    // The system colours the grid is given; 12 is the application work space, the grey of a
    // cell that cannot be typed into.
    const QPalette paleta = QApplication::palette();
    switch (color & 0xFF) {
      case 5:
        return paleta.color(QPalette::Base);
      case 8:
        return paleta.color(QPalette::Text);
      case 12:
        return paleta.color(QPalette::Window).darker(112);
      case 15:
        return paleta.color(QPalette::Button);
      default:
        return paleta.color(QPalette::Window);
    }
  }
  // Red is the lowest byte and blue the third, so 0x0000FF is pure red and 0xFF0000 pure blue, the
  // reverse of the usual HTML order.
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

namespace {

// What a cell was given of its own: on a grid with a source the rest comes from the source.
enum : uint8_t { kPropioTexto = 1, kPropioColor = 2, kPropioFondo = 4 };

struct CCelda {
  QString texto;
  // Zero means no fill: data() and the header then keep the normal background instead of painting
  // black.
  uint32_t fondo = 0;
  uint32_t color = 0;
  bool negrita = false;
  // -1 leaves the alignment to the column, and after that to the kind of row; see
  // CModeloGrid::Alineacion.
  int8_t alineacion = -1;
  uint8_t propios = 0;
};

// A row keeps its cells only once one is set: the rows of a source's records, and those added
// for new operations, cost nothing.
struct CFilaGrid {
  // Empty until the first write, and it can be shorter than the column list when columns were
  // added later. Celda() answers for the missing ones and CeldaEscribible() fills them in.
  std::vector<CCelda> celdas;
  QString etiqueta;
};

struct CColumnaGrid {
  int alineacion = -1;
  int ancho = -1;  // twips; -1 the grid's default
  // Only "," has an effect: the data rows are then shown through ConSeparadores, while the stored
  // text stays as it is.
  QString formato;
  QString mascara;
  // Items separated by "|". An item may be a code, a tab and a description; the code alone goes
  // into the cell.
  QString lista;
  bool completar = false;
};

// Celda() returns a reference to this for a cell that is out of range or was never set, so it has
// to outlive the calls and stay constant.
const CCelda kCeldaVacia;

// Codes 0 to 8 go down each column of a three by three square: the quotient by 3 picks left,
// centre or right, the remainder top, middle or bottom. Code 7 gives 2 and 1, so right and middle.
// Other codes mean general alignment, decided by the text.
Qt::Alignment AlineacionQt(int codigo, const QString& texto) {
  if (codigo < 0 || codigo > 8) {
    // General: what reads as a number goes to the right, as amounts do on paper.
    const QString t = texto.trimmed();
    // The test looks at the characters and not at their order, so "12-05" and a lone "-" also go
    // to the right. An empty text goes to the left.
    bool numero = !t.isEmpty();
    for (QChar ch : t)
      if (!(ch.isDigit() || ch == u'.' || ch == u',' || ch == u'-')) numero = false;
    return (numero ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  }
  const Qt::Alignment h[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  const Qt::Alignment v[3] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
  return h[codigo / 3] | v[codigo % 3];
}

// "," shows a number with group separators: the Spanish way, "." between thousands and ","
// before decimals.
QString ConSeparadores(const QString& texto) {
  // The first "." or "," is taken as the decimal mark, so the text must come without group
  // separators: "-1234567.5" becomes "-1.234.567,5".
  const QString t = texto.trimmed();
  if (t.isEmpty()) return texto;
  int i = 0;
  QString signo;
  if (t[0] == u'-') {
    signo = QStringLiteral("-");
    i = 1;
  }
  QString entera;
  QString decimal;
  bool enDecimal = false;
  for (; i < t.size(); ++i) {
    const QChar ch = t[i];
    if (ch.isDigit()) {
      (enDecimal ? decimal : entera) += ch;
    } else if ((ch == u'.' || ch == u',') && !enDecimal) {
      enDecimal = true;
    } else {
      // A second mark or any other character means that this is not a plain number, and the text
      // is returned as it came, with its spaces.
      return texto;
    }
  }
  // A text without digits before the mark, such as ".5" or "-", is left alone too.
  if (entera.isEmpty()) return texto;
  QString agrupada;
  for (int k = 0; k < entera.size(); ++k) {
    // A point goes in wherever the digits still to come are a multiple of three. With the seven
    // digits of 1234567 that happens at k = 1 and k = 4.
    if (k > 0 && (entera.size() - k) % 3 == 0) agrupada += u'.';
    agrupada += entera[k];
  }
  return signo + agrupada + (enDecimal ? QStringLiteral(",") + decimal : QString());
}

}  // namespace

// The cells of every row, fixed rows included; the view sees the data rows only (the fixed
// ones are the header's). With a source, a data row's text, text colour and background are the
// cell's own when it was given one, else the source's, asked when the view draws the cell.
class CModeloGrid : public QAbstractTableModel {
 public:
  // The grid is also the QObject parent, so the model is destroyed with it.
  explicit CModeloGrid(CVSFlexGrid* grid) : QAbstractTableModel(grid), grid(grid) {}

  int rowCount(const QModelIndex& padre = {}) const override {
    // The table is flat, so a valid parent has no children. The clamp covers a table left with
    // fewer rows than fixed ones.
    return padre.isValid() ? 0 : std::max(0, static_cast<int>(filas.size()) - fijas);
  }
  int columnCount(const QModelIndex& padre = {}) const override {
    return padre.isValid() ? 0 : static_cast<int>(columnas.size());
  }

  // Takes grid coordinates and accepts any: a bad row, a negative column or a column past the
  // row's cells gives the empty cell. Callers may read without checking, but must not keep the
  // reference across a change of rows or columns.
  const CCelda& Celda(int f, int c) const {
    if (f < 0 || f >= static_cast<int>(filas.size()) || c < 0) return kCeldaVacia;
    const CFilaGrid& fila = filas[static_cast<size_t>(f)];
    return static_cast<size_t>(c) < fila.celdas.size() ? fila.celdas[static_cast<size_t>(c)]
                                                       : kCeldaVacia;
  }
  // Creates the row's cells on the first write, as many as there are columns. Null when the cell
  // is outside the table. The pointer holds only until the rows or columns are next resized.
  CCelda* CeldaEscribible(int f, int c) {
    if (f < 0 || f >= static_cast<int>(filas.size()) || c < 0 ||
        c >= static_cast<int>(columnas.size()))
      return nullptr;
    CFilaGrid& fila = filas[static_cast<size_t>(f)];
    if (fila.celdas.size() < columnas.size()) fila.celdas.resize(columnas.size());
    return &fila.celdas[static_cast<size_t>(c)];
  }

  // True when the source has to answer: there is one, the cell is in an existing data row and
  // column, and its bit in `que` is not set. A row with no cells yet reads as the empty cell,
  // whose bits are all clear, so it comes whole from the source.
  bool DeLaFuente(int f, int c, uint8_t que) const {
    return grid->fuente != nullptr && f >= fijas && f < static_cast<int>(filas.size()) && c >= 0 &&
           c < static_cast<int>(columnas.size()) && (Celda(f, c).propios & que) == 0;
  }
  QString Texto(int f, int c) const {
    return DeLaFuente(f, c, kPropioTexto) ? grid->fuente->TextoFuente(f, c) : Celda(f, c).texto;
  }
  uint32_t Color(int f, int c) const {
    return DeLaFuente(f, c, kPropioColor) ? grid->fuente->ColorFuente(f, c) : Celda(f, c).color;
  }
  uint32_t Fondo(int f, int c) const {
    return DeLaFuente(f, c, kPropioFondo) ? grid->fuente->FondoFuente(f, c) : Celda(f, c).fondo;
  }

  // The number format is for data rows only: a heading "1000" stays "1000", while the same text
  // below it shows as "1.000".
  QString Mostrado(int f, int c) const {
    const QString texto = Texto(f, c);
    if (c >= 0 && c < static_cast<int>(columnas.size()) && f >= fijas &&
        columnas[static_cast<size_t>(c)].formato == QStringLiteral(","))
      return ConSeparadores(texto);
    return texto;
  }

  // The cell's own code wins, then the column's, then centred for a fixed row. Code 9 is not
  // negative, so it stops this search, yet being above 8 it ends as general alignment.
  Qt::Alignment Alineacion(int f, int c) const {
    const CCelda& celda = Celda(f, c);
    int codigo = celda.alineacion;
    if (codigo < 0 && c >= 0 && c < static_cast<int>(columnas.size()))
      codigo = columnas[static_cast<size_t>(c)].alineacion;
    if (codigo < 0 && f < fijas) codigo = 4;
    // Only the general alignment looks at the text.
    if (codigo >= 0 && codigo <= 8) return AlineacionQt(codigo, QString());
    return AlineacionQt(codigo, Texto(f, c));
  }

  QVariant data(const QModelIndex& indice, int rol) const override {
    // The index comes from the view, which does not count the fixed rows; from here on the row is
    // a grid row.
    const int f = indice.row() + fijas;
    const int c = indice.column();
    switch (rol) {
      case Qt::DisplayRole:
        return Mostrado(f, c);
      case Qt::TextAlignmentRole:
        return QVariant::fromValue(Alineacion(f, c));
      case Qt::BackgroundRole: {
        const uint32_t fondo = Fondo(f, c);
        // The cell's or source's own fill goes first. Without one, a fixed column takes the button
        // colour and other cells keep the view's background.
        if (fondo != 0) return ColorDeGrid(fondo);
        if (c < columnasFijas) return grid->palette().color(QPalette::Button);
        return {};
      }
      case Qt::ForegroundRole:
        return ColorDeGrid(Color(f, c));
      case Qt::FontRole:
        if (Celda(f, c).negrita) {
          QFont fuente = grid->font();
          fuente.setBold(true);
          return fuente;
        }
        return {};
      default:
        return {};
    }
  }

  // Changes that the view must hear of; silent while drawing is off (the view is redrawn whole
  // when it resumes).
  void Cambiado(int f1, int c1, int f2, int c2) {
    if (!grid->dibujando) return;
    // The fixed rows have no index in the model, so dataChanged cannot speak for them and the
    // header is repainted instead.
    if (f1 < fijas) grid->horizontalHeader()->viewport()->update();
    // With one fixed row, grid rows 0 to 3 become view rows 0 to 2. A range of fixed rows only
    // gives b below a, and there is nothing more to announce.
    const int a = std::max(f1, fijas) - fijas;
    const int b = f2 - fijas;
    if (b < a || columnas.empty()) return;
    emit dataChanged(index(a, std::max(c1, 0)),
                     index(b, std::min(c2, static_cast<int>(columnas.size()) - 1)));
  }

  // Tells the view only about rows it can see. With one fixed row, growing from 1 to 4 rows is an
  // insertion of view rows 0 to 2. The resize has to sit between the begin and end calls, or the
  // view's row count would disagree with the model's.
  void FijarFilas(int n) {
    const int antes = static_cast<int>(filas.size());
    if (n == antes) return;
    const int visiblesAntes = std::max(0, antes - fijas);
    const int visibles = std::max(0, n - fijas);
    if (visibles > visiblesAntes) {
      beginInsertRows({}, visiblesAntes, visibles - 1);
      filas.resize(static_cast<size_t>(n));
      endInsertRows();
    } else if (visibles < visiblesAntes) {
      beginRemoveRows({}, visibles, visiblesAntes - 1);
      filas.resize(static_cast<size_t>(n));
      endRemoveRows();
    } else {
      // The change stays within the fixed rows, so the view's rows are the same as before.
      filas.resize(static_cast<size_t>(n));
    }
  }

  void QuitarFila(int f) {
    if (f < 0 || f >= static_cast<int>(filas.size())) return;
    if (f >= fijas) {
      beginRemoveRows({}, f - fijas, f - fijas);
      filas.erase(filas.begin() + f);
      endRemoveRows();
    } else {
      // The number of fixed rows does not change here, so the first data row, if there is one,
      // moves up among them. That is more than one row leaving the view, and a reset announces it.
      beginResetModel();
      filas.erase(filas.begin() + f);
      endResetModel();
    }
  }

  void FijarColumnas(int n) {
    beginResetModel();
    columnas.resize(static_cast<size_t>(std::max(0, n)));
    // Rows are cut to the new width so that the cells of a dropped column do not reappear if
    // columns are added again. Shorter rows are left for CeldaEscribible to extend.
    for (CFilaGrid& fila : filas)
      if (fila.celdas.size() > columnas.size()) fila.celdas.resize(columnas.size());
    endResetModel();
  }

  // Moving the boundary changes which grid row each view row stands for, hence the reset. Rows are
  // added when there are fewer than `n`, so the fixed rows exist.
  void FijarFijas(int n) {
    beginResetModel();
    fijas = n;
    if (static_cast<int>(filas.size()) < n) filas.resize(static_cast<size_t>(n));
    endResetModel();
  }

  CVSFlexGrid* grid;
  // The grid starts with one row and one column, both fixed, so it has no cell that can be current
  // or edited until it is given more.
  std::vector<CFilaGrid> filas = std::vector<CFilaGrid>(1);
  std::vector<CColumnaGrid> columnas = std::vector<CColumnaGrid>(1);
  // One flag per grid row, possibly fewer than there are rows; a missing one counts as not
  // combined.
  std::vector<bool> combinar;
  int fijas = 1;
  int columnasFijas = 1;
};

// The fixed rows, drawn over the columns as the header: they stay while the rows scroll. A row
// set to combine shows adjacent cells of equal text as one.
class CCabeceraGrid : public QHeaderView {
 public:
  explicit CCabeceraGrid(CVSFlexGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
  }

  // The fixed rows are as tall as the data rows, since both use the vertical header's default
  // size.
  int AltoFila() const { return grid->verticalHeader()->defaultSectionSize(); }

  QSize sizeHint() const override {
    QSize s = QHeaderView::sizeHint();
    // One row height for each fixed row: two of them at 20 pixels make a header of 40. With none
    // the height is 0 and the header takes no room.
    s.setHeight(std::max(1, grid->modelo->fijas) * AltoFila());
    if (grid->modelo->fijas == 0) s.setHeight(0);
    return s;
  }

 protected:
  // Replaces the painting of QHeaderView, which knows a single row of sections. Each fixed row is
  // walked from left to right, and in a combined row a run of equal texts becomes one rectangle:
  // "A", "A", "B" gives one cell over columns 0 and 1 and another over 2. Empty neighbours join as
  // well.
  void paintEvent(QPaintEvent*) override {
    QPainter p(viewport());
    const CModeloGrid& m = *grid->modelo;
    const int alto = AltoFila();
    const int n = static_cast<int>(m.columnas.size());
    for (int f = 0; f < m.fijas; ++f) {
      const bool combinar = f < static_cast<int>(m.combinar.size()) && m.combinar[f];
      for (int c = 0; c < n;) {
        int hasta = c;
        if (combinar) {
          const QString& t = m.Celda(f, c).texto;
          while (hasta + 1 < n && m.Celda(f, hasta + 1).texto == t) ++hasta;
        }
        int x = sectionViewportPosition(c);
        int ancho = 0;
        // Hidden columns add no width, so a run with some of them hidden covers just the visible
        // ones, and a run with all of them hidden is not painted.
        for (int k = c; k <= hasta; ++k) ancho += isSectionHidden(k) ? 0 : sectionSize(k);
        const QRect r(x, f * alto, ancho, alto);
        if (ancho > 0 && r.right() >= 0 && r.left() <= viewport()->width()) Pintar(p, r, f, c);
        c = hasta + 1;
      }
    }
  }

 private:
  void Pintar(QPainter& p, const QRect& r, int f, int c) {
    const CCelda& celda = grid->modelo->Celda(f, c);
    QStyleOptionHeader opcion;
    initStyleOption(&opcion);
    opcion.rect = r;
    opcion.section = c;
    opcion.position = QStyleOptionHeader::Middle;
    // The style draws only the section's background and border. The text comes later, because its
    // font, colour and alignment belong to the cell.
    opcion.text.clear();
    style()->drawControl(QStyle::CE_HeaderSection, &opcion, &p, this);
    // The fill is one pixel short on each side so the border drawn by the style stays visible.
    if (celda.fondo != 0) p.fillRect(r.adjusted(1, 1, -1, -1), ColorDeGrid(celda.fondo));
    QFont fuente = grid->font();
    fuente.setBold(celda.negrita);
    p.setFont(fuente);
    p.setPen(ColorDeGrid(celda.color));
    p.drawText(r.adjusted(4, 0, -4, 0), static_cast<int>(grid->modelo->Alineacion(f, c)),
               celda.texto.trimmed());
  }

  CVSFlexGrid* grid;
};

namespace {

// Draws the current cell with a frame that the row colours do not hide.
class CDelegadoGrid : public QStyledItemDelegate {
 public:
  explicit CDelegadoGrid(CVSFlexGrid* grid) : QStyledItemDelegate(grid), grid(grid) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opcion,
             const QModelIndex& indice) const override {
    QStyleOptionViewItem o = opcion;
    // Without these two states the style does not paint its selection or focus over the row's
    // colours; the frame below marks the current cell instead.
    o.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
    QStyledItemDelegate::paint(p, o, indice);
    if (indice.row() + grid->FilasFijas() == grid->FilaActual() &&
        indice.column() == grid->ColumnaActual()) {
      p->save();
      QPen pluma(grid->palette().color(QPalette::Highlight));
      pluma.setWidth(2);
      p->setPen(pluma);
      // The inset of one pixel keeps the two-pixel pen inside the cell, so the neighbours do not
      // paint over it.
      p->drawRect(opcion.rect.adjusted(1, 1, -1, -1));
      p->restore();
    }
  }

 private:
  CVSFlexGrid* grid;
};

}  // namespace

CVSFlexGrid::CVSFlexGrid(QWidget* padre) : QTableView(padre) {
  // The model comes first because the header reads it for its height and its painting.
  // FijarAltoFilas comes last because it needs the headers in place.
  modelo = new CModeloGrid(this);
  cabecera = new CCabeceraGrid(this);
  setHorizontalHeader(cabecera);
  setModel(modelo);
  setItemDelegate(new CDelegadoGrid(this));
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The grid keeps its own current cell and opens its own editors, so Qt's selection and edit
  // triggers are turned off.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  // Scrolling by item makes the scroll bar's value a row number, which FijarPrimeraFilaVisible
  // relies on.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFocusPolicy(Qt::StrongFocus);
  FijarAltoFilas(300);
}

CVSFlexGrid::~CVSFlexGrid() = default;

int CVSFlexGrid::Filas() const { return static_cast<int>(modelo->filas.size()); }

// An edit in a row that is going away is cancelled while its row still exists, and the fixed rows
// are lowered when fewer than that remain. The current row is pulled back without asking the event
// handler: cutting 10 rows to 4 with row 7 current leaves row 3 current.
void CVSFlexGrid::FijarFilas(int filas) {
  filas = std::max(0, filas);
  if (editor && filaEditor >= filas) CancelarEdicion();
  if (filas < modelo->fijas) modelo->FijarFijas(filas);
  modelo->FijarFilas(filas);
  if (filaActual >= filas) filaActual = std::max(filas - 1, 0);
  SincronizarActual();
  AjustarCabecera();
}

int CVSFlexGrid::Columnas() const { return static_cast<int>(modelo->columnas.size()); }

void CVSFlexGrid::FijarColumnas(int columnas) {
  if (editor) CancelarEdicion();
  modelo->FijarColumnas(columnas);
  if (modelo->columnasFijas > columnas) modelo->columnasFijas = columnas;
  // The model was reset, so the widths given earlier are applied again. Columns still at -1 have
  // none to restore.
  for (int c = 0; c < columnas; ++c)
    if (modelo->columnas[static_cast<size_t>(c)].ancho >= 0)
      setColumnWidth(c, Pixeles(modelo->columnas[static_cast<size_t>(c)].ancho));
  if (columnaActual >= columnas) columnaActual = std::max(columnas - 1, 0);
  SincronizarActual();
  AjustarCabecera();
}

int CVSFlexGrid::FilasFijas() const { return modelo->fijas; }

void CVSFlexGrid::FijarFilasFijas(int n) {
  if (editor) CancelarEdicion();
  n = std::max(0, n);
  modelo->FijarFijas(n);
  // A current row that has just become fixed gives way to the first data row, if there is one.
  if (filaActual < n && Filas() > n) filaActual = n;
  SincronizarActual();
  AjustarCabecera();
}

int CVSFlexGrid::ColumnasFijas() const { return modelo->columnasFijas; }

// Fixed columns remain ordinary columns of the view and scroll with it. They only get another
// background and are closed to the current cell, so no model reset is needed.
void CVSFlexGrid::FijarColumnasFijas(int n) {
  modelo->columnasFijas = std::clamp(n, 0, Columnas());
  if (columnaActual < modelo->columnasFijas && Columnas() > modelo->columnasFijas)
    columnaActual = modelo->columnasFijas;
  SincronizarActual();
  viewport()->update();
}

int CVSFlexGrid::PrimeraFilaVisible() const {
  // rowAt gives -1 when no row lies at the top, as in an empty grid; the answer is then the first
  // data row's number.
  const int r = rowAt(0);
  return (r < 0 ? 0 : r) + FilasFijas();
}

void CVSFlexGrid::FijarPrimeraFilaVisible(int fila) {
  const int r = fila - FilasFijas();
  if (r < 0 || r >= modelo->rowCount()) return;
  verticalScrollBar()->setValue(r);
}

// Both setters tell whether the grid accepted the move; false means a cell out of reach or a
// refusal by the event handler.
bool CVSFlexGrid::FijarFilaActual(int fila) { return MoverA(fila, columnaActual); }
bool CVSFlexGrid::FijarColumnaActual(int columna) { return MoverA(filaActual, columna); }

// The cell must be a data cell outside the fixed columns, or the move is refused with the open
// edit untouched. True means that the cell asked for is the current one at the end, whether or not
// it already was.
bool CVSFlexGrid::MoverA(int fila, int columna) {
  if (fila < FilasFijas() || fila >= Filas() || columna < ColumnasFijas() || columna >= Columnas())
    return false;
  // An open edit is accepted before leaving, and dropped if it is refused. While AceptarEdicion is
  // running the step is skipped, so a handler that moves the cell does not start a second
  // acceptance.
  if (editor && !aceptando && !AceptarEdicion()) CancelarEdicion();
  // Asking for the current cell succeeds without any events, though the edit has been settled by
  // then.
  if (fila == filaActual && columna == columnaActual) return true;
  const int fv = filaActual;
  const int cv = columnaActual;
  bool cancelar = false;
  if (eventos) eventos->AntesDeMover(fv, cv, fila, columna, &cancelar);
  if (cancelar) return false;
  // The handler may have removed rows or columns in AntesDeMover, so the target is tested again
  // before it is stored.
  if (fila >= Filas() || columna >= Columnas()) return false;
  filaActual = fila;
  columnaActual = columna;
  // The new position is in place before DespuesDeMover, whose handler can therefore read the new
  // cell as the current one.
  SincronizarActual();
  scrollTo(modelo->index(fila - FilasFijas(), columna));
  if (eventos) eventos->DespuesDeMover(fv, cv, fila, columna);
  return true;
}

// Copies the grid's current cell to the view's current index, in that direction only. A position
// among the fixed rows or outside the table has no index, and the view then keeps the one it had.
void CVSFlexGrid::SincronizarActual() {
  if (!selectionModel()) return;
  if (filaActual >= FilasFijas() && filaActual < Filas() && columnaActual < Columnas())
    selectionModel()->setCurrentIndex(modelo->index(filaActual - FilasFijas(), columnaActual),
                                      QItemSelectionModel::NoUpdate);
  // The delegate draws the frame, so both the cell left and the cell entered need painting.
  if (dibujando) viewport()->update();
}

QString CVSFlexGrid::TextoActual() const { return TextoCelda(filaActual, columnaActual); }

QString CVSFlexGrid::TextoCelda(int fila, int columna) const {
  return modelo->Texto(fila, columna);
}

void CVSFlexGrid::FijarTextoCelda(int fila, int columna, const QString& texto) {
  if (fila < 0 || fila >= Filas() || columna < 0 || columna >= Columnas()) return;
  // Writing the text already shown does nothing. In particular the cell is not marked as having
  // its own text, and goes on following the source.
  if (modelo->Texto(fila, columna) == texto) return;
  CCelda* celda = modelo->CeldaEscribible(fila, columna);
  celda->texto = texto;
  // From here the cell's text hides the source's, until RefrescarFilas gives it back.
  celda->propios |= kPropioTexto;
  modelo->Cambiado(fila, columna, fila, columna);
}

// The grid keeps the pointer and does not take ownership, so the source must live as long as it is
// set. Null returns to the cells' own contents. Cells already marked as having their own text or
// colours keep them.
void CVSFlexGrid::FijarFuente(CFuenteGrid* nueva) {
  fuente = nueva;
  viewport()->update();
}

// Hands the texts and text colours of these data rows back to the source. Backgrounds, bold and
// alignment stay. With no source set, the texts written to the cells are simply emptied.
void CVSFlexGrid::RefrescarFilas(int f1, int f2) {
  f1 = std::max(f1, FilasFijas());
  f2 = std::min(f2, Filas() - 1);
  if (f2 < f1) return;
  for (int f = f1; f <= f2; ++f)
    for (CCelda& celda : modelo->filas[static_cast<size_t>(f)].celdas) {
      if (celda.propios & kPropioTexto) celda.texto.clear();
      celda.propios &= static_cast<uint8_t>(~(kPropioTexto | kPropioColor));
    }
  modelo->Cambiado(f1, 0, f2, Columnas() - 1);
}

// Only the rows are cut to the table here; Cambiado cuts the columns.
void CVSFlexGrid::Redibujar(int f1, int c1, int f2, int c2) {
  f1 = std::max(f1, 0);
  f2 = std::min(f2, Filas() - 1);
  if (f2 < f1) return;
  modelo->Cambiado(f1, c1, f2, c2);
}

QString CVSFlexGrid::TextoConFormato(int columna, const QString& texto) const {
  if (columna >= 0 && columna < Columnas() &&
      modelo->columnas[static_cast<size_t>(columna)].formato == QStringLiteral(","))
    return ConSeparadores(texto);
  return texto;
}

QString CVSFlexGrid::TextoMostrado(int fila, int columna) const {
  return modelo->Mostrado(fila, columna);
}

// The line edit where the typing happens, inside the combo box or the editor itself. Null when no
// editor is open, which is how several callers test for one.
QLineEdit* CVSFlexGrid::Linea() const {
  if (combo) return combo->lineEdit();
  return qobject_cast<QLineEdit*>(editor);
}

QString CVSFlexGrid::TextoEditor() const {
  QLineEdit* linea = Linea();
  if (!linea) return {};
  // Under a mask, text() leaves out the blanks, which would shift what follows. displayText()
  // keeps every position: with "99/99" and only a 1 typed it gives "1_/__".
  return linea->inputMask().isEmpty() ? linea->text() : linea->displayText();
}

void CVSFlexGrid::FijarTextoEditor(const QString& texto) {
  if (QLineEdit* linea = Linea()) linea->setText(texto);
}

bool CVSFlexGrid::EditorAbierto() const { return editor != nullptr; }

// The calls are not counted: one call with true resumes drawing after any number with false.
// Cambiado says nothing in the meantime, so both the cells and the header are repainted whole on
// resuming.
void CVSFlexGrid::FijarDibujo(bool dibujar) {
  if (dibujar == dibujando) return;
  dibujando = dibujar;
  setUpdatesEnabled(dibujar);
  if (dibujar) {
    viewport()->update();
    cabecera->viewport()->update();
  }
}

QString CVSFlexGrid::NombreFuente() const { return font().family(); }

double CVSFlexGrid::TamanoFuente() const {
  const QFont f = font();
  // A font set in pixels has no point size and is converted: 16 pixels at 96 dots per inch are 12
  // points.
  return f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 72.0 / logicalDpiY();
}

void CVSFlexGrid::FijarAlineacionColumna(int columna, int codigo) {
  if (columna < 0 || columna >= Columnas()) return;
  modelo->columnas[static_cast<size_t>(columna)].alineacion = codigo;
  viewport()->update();
}

int CVSFlexGrid::AlineacionColumna(int columna) const {
  if (columna < 0 || columna >= Columnas()) return -1;
  return modelo->columnas[static_cast<size_t>(columna)].alineacion;
}

// There are 1440 twips to an inch, so a pixel is 15 of them at 96 dots per inch. Both divisions
// drop the remainder: 100 twips become 6 pixels, which read back as 90.
int CVSFlexGrid::Twips(int pixeles) const { return pixeles * 1440 / std::max(1, logicalDpiX()); }
int CVSFlexGrid::Pixeles(int twips) const { return twips * std::max(1, logicalDpiX()) / 1440; }

void CVSFlexGrid::FijarAltoFilas(int twips) {
  // The height asked for is a minimum that yields to the font: 300 twips are 20 pixels at 96 dots
  // per inch, but a font 18 pixels high needs 24.
  const int alto = std::max(twips * std::max(1, logicalDpiY()) / 1440, fontMetrics().height() + 6);
  verticalHeader()->setMinimumSectionSize(alto);
  verticalHeader()->setDefaultSectionSize(alto);
  AjustarCabecera();
}

void CVSFlexGrid::FijarAnchoColumna(int columna, int twips) {
  if (columna < 0 || columna >= Columnas()) return;
  // The twips are kept, and not just applied, so FijarColumnas can set the width again after its
  // reset.
  modelo->columnas[static_cast<size_t>(columna)].ancho = twips;
  setColumnWidth(columna, Pixeles(twips));
}

int CVSFlexGrid::AnchoColumna(int columna) const {
  if (columna < 0 || columna >= Columnas()) return 0;
  // This is the width on screen, so it reflects a column dragged by the user and the rounding to
  // whole pixels.
  return Twips(columnWidth(columna));
}

void CVSFlexGrid::FijarEtiquetaFila(int fila, const QString& etiqueta) {
  if (fila < 0 || fila >= Filas()) return;
  modelo->filas[static_cast<size_t>(fila)].etiqueta = etiqueta;
}

QString CVSFlexGrid::EtiquetaFila(int fila) const {
  if (fila < 0 || fila >= Filas()) return {};
  // With a source, the labels of data rows come from it, and a label stored by FijarEtiquetaFila
  // is seen only for a fixed row.
  if (fuente && fila >= FilasFijas()) return fuente->EtiquetaFuente(fila);
  return modelo->filas[static_cast<size_t>(fila)].etiqueta;
}

// Compares exactly, row by row from `desde`, and returns the first match or -1. Fixed rows take
// part when the search starts among them.
int CVSFlexGrid::BuscarEtiqueta(const QString& clave, int desde) const {
  for (int f = std::max(0, desde); f < Filas(); ++f)
    if (EtiquetaFila(f) == clave) return f;
  return -1;
}

bool CVSFlexGrid::FilaEnPantalla(int fila) const {
  if (fila < FilasFijas() || fila >= Filas()) return false;
  const int y = rowViewportPosition(fila - FilasFijas());
  // The whole row has to fit: one cut off at the bottom edge counts as not on screen.
  return y >= 0 && y + rowHeight(fila - FilasFijas()) <= viewport()->height();
}

void CVSFlexGrid::MostrarCelda(int fila, int columna) {
  if (fila < FilasFijas() || fila >= Filas()) return;
  scrollTo(modelo->index(fila - FilasFijas(), std::clamp(columna, 0, Columnas() - 1)));
}

void CVSFlexGrid::QuitarFila(int fila) {
  // A negative row stands for the last one.
  if (fila < 0) fila = Filas() - 1;
  if (fila < 0 || fila >= Filas()) return;
  // Rows below the removed one are renumbered, so an edit there would end up on another row; it is
  // cancelled as well. An edit above goes on.
  if (editor && filaEditor >= fila) CancelarEdicion();
  modelo->QuitarFila(fila);
  // The current cell follows its row: with row 5 current, removing row 3 makes it 4. Removing the
  // current row itself leaves the number alone, so the next row becomes current, or the previous
  // one at the end of the table.
  if (filaActual > fila || filaActual >= Filas()) filaActual = std::max(0, filaActual - 1);
  SincronizarActual();
}

void CVSFlexGrid::FijarFormatoColumna(int columna, const QString& formato) {
  if (columna < 0 || columna >= Columnas()) return;
  modelo->columnas[static_cast<size_t>(columna)].formato = formato;
  viewport()->update();
}

void CVSFlexGrid::FijarMascaraColumna(int columna, const QString& mascara) {
  if (columna < 0 || columna >= Columnas()) return;
  modelo->columnas[static_cast<size_t>(columna)].mascara = mascara;
}

// The list is read when an editor opens; one already open keeps the items it has.
void CVSFlexGrid::FijarListaColumna(int columna, const QString& lista) {
  if (columna < 0 || columna >= Columnas()) return;
  modelo->columnas[static_cast<size_t>(columna)].lista = lista;
}

void CVSFlexGrid::FijarCompletarColumna(int columna, bool completar) {
  if (columna < 0 || columna >= Columnas()) return;
  modelo->columnas[static_cast<size_t>(columna)].completar = completar;
}

QString CVSFlexGrid::ListaColumna(int columna) const {
  if (columna < 0 || columna >= Columnas()) return {};
  return modelo->columnas[static_cast<size_t>(columna)].lista;
}

void CVSFlexGrid::FijarCeldas(ERango que, int f1, int c1, int f2, int c2, uint32_t valor) {
  // The corners may come in any order, and the part outside the table is ignored.
  if (f1 > f2) std::swap(f1, f2);
  if (c1 > c2) std::swap(c1, c2);
  f1 = std::max(f1, 0);
  c1 = std::max(c1, 0);
  f2 = std::min(f2, Filas() - 1);
  c2 = std::min(c2, Columnas() - 1);
  if (f2 < f1 || c2 < c1) return;
  for (int f = f1; f <= f2; ++f)
    for (int c = c1; c <= c2; ++c) {
      CCelda* celda = modelo->CeldaEscribible(f, c);
      switch (que) {
        case kAlineacion:
          // Codes 0 to 9 are stored, 9 being general alignment. Any larger value, such as a -1
          // passed as unsigned, becomes -1 and the column decides.
          celda->alineacion = static_cast<int8_t>(valor <= 9 ? valor : -1);
          break;
        case kFondo:
          celda->fondo = valor;
          // The source is no longer asked for this cell's background, and RefrescarFilas does not
          // undo that.
          celda->propios |= kPropioFondo;
          break;
        case kColorTexto:
          celda->color = valor;
          celda->propios |= kPropioColor;
          break;
        case kNegrita:
          celda->negrita = valor != 0;
          break;
        // A text does not fit in `valor`; FijarTextoCeldas writes those.
        case kTexto:
          break;
      }
    }
  modelo->Cambiado(f1, c1, f2, c2);
}

// The corners must come in order here: a reversed range writes nothing. The cells are marked as
// having their own text even if it equals the source's, unlike in FijarTextoCelda.
void CVSFlexGrid::FijarTextoCeldas(int f1, int c1, int f2, int c2, const QString& texto) {
  for (int f = std::max(f1, 0); f <= std::min(f2, Filas() - 1); ++f)
    for (int c = std::max(c1, 0); c <= std::min(c2, Columnas() - 1); ++c)
      if (CCelda* celda = modelo->CeldaEscribible(f, c)) {
        celda->texto = texto;
        celda->propios |= kPropioTexto;
      }
  modelo->Cambiado(f1, c1, f2, c2);
}

uint32_t CVSFlexGrid::ColorTextoCelda(int fila, int columna) const {
  return modelo->Color(fila, columna);
}
uint32_t CVSFlexGrid::FondoCelda(int fila, int columna) const {
  return modelo->Fondo(fila, columna);
}
bool CVSFlexGrid::NegritaCelda(int fila, int columna) const {
  // The source has no say in bold; it is a property of the cell alone.
  return modelo->Celda(fila, columna).negrita;
}

// The flags grow to reach the row, which need not exist yet. Only the header reads them when
// painting, so they show on fixed rows.
void CVSFlexGrid::FijarCombinarFila(int fila, bool combinar) {
  if (fila < 0) return;
  if (modelo->combinar.size() <= static_cast<size_t>(fila))
    modelo->combinar.resize(static_cast<size_t>(fila) + 1);
  modelo->combinar[static_cast<size_t>(fila)] = combinar;
  cabecera->viewport()->update();
}

bool CVSFlexGrid::CombinarFila(int fila) const {
  return fila >= 0 && static_cast<size_t>(fila) < modelo->combinar.size() &&
         modelo->combinar[static_cast<size_t>(fila)];
}

// Needed after a change in the number or height of the fixed rows: the header's size hint is asked
// again and the cells are laid out below its new edge.
void CVSFlexGrid::AjustarCabecera() {
  cabecera->updateGeometry();
  updateGeometries();
  cabecera->viewport()->update();
}

void CVSFlexGrid::resizeEvent(QResizeEvent* evento) {
  QTableView::resizeEvent(evento);
  // The editor is placed by hand over its cell, so it has to be put back when the layout changes;
  // scrollContentsBy does the same for scrolling.
  if (editor && filaEditor >= FilasFijas())
    editor->setGeometry(visualRect(modelo->index(filaEditor - FilasFijas(), columnaEditor)));
}

void CVSFlexGrid::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  if (editor && filaEditor >= FilasFijas())
    editor->setGeometry(visualRect(modelo->index(filaEditor - FilasFijas(), columnaEditor)));
}

// ---- Editing ----

bool CVSFlexGrid::Editar(bool lista) { return AbrirEditor(nullptr, lista, true); }

// Opens an editor on the current cell. `primera` is the key that caused it, or null; `lista` drops
// the list down at once; `conTexto` starts from the cell's text and not from nothing. False when
// an editor is already open, the cell is fixed or outside the table, or the handler refuses.
bool CVSFlexGrid::AbrirEditor(QKeyEvent* primera, bool lista, bool conTexto) {
  if (editor) return false;
  const int f = filaActual;
  const int c = columnaActual;
  if (f < FilasFijas() || f >= Filas() || c < ColumnasFijas() || c >= Columnas()) return false;
  // Cleared before the handler is asked, so a maximum length set in AntesDeEditar applies to this
  // edit and not to the next.
  longitudMaxima = 0;
  bool cancelar = false;
  if (eventos) eventos->AntesDeEditar(f, c, &cancelar);
  // The handler may have moved the current cell; the editor is not opened on a cell other than the
  // one it was asked about.
  if (cancelar || f != filaActual || c != columnaActual) return false;

  const CColumnaGrid& columna = modelo->columnas[static_cast<size_t>(c)];
  // Typing on a cell replaces its text, while F2, F4 and a double click edit the existing one,
  // less its trailing spaces.
  QString inicial = conTexto ? TextoCelda(f, c) : QString();
  while (inicial.endsWith(u' ')) inicial.chop(1);
  QLineEdit* linea = nullptr;
  tecleado.clear();
  completando = false;
  if (!columna.lista.isEmpty() || columna.completar) {
    combo = new QComboBox(viewport());
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The combo box's own completer would work on its items and interfere with the completion done
    // in CompletarEditor.
    combo->setCompleter(nullptr);
    // An editable combo box takes a text that matches an item for a choice when its line loses
    // the focus, which it does to its own list: the list would accept the edit as it opens. Only
    // a choice in the list, or Enter and Tab, accept.
    QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
    combo->setMaxVisibleItems(12);
    // A completing column's list is made of the completions when it opens (MostrarLista).
    const QStringList items = columna.completar ? QStringList() : columna.lista.split(u'|');
    for (const QString& item : items) {
      // An item "A1", tab, "First" is shown as "A1  First" and carries "A1" as its data, which is
      // what the choice puts in the line.
      const qsizetype tab = item.indexOf(u'\t');
      if (tab >= 0)
        combo->addItem(item.left(tab) + QStringLiteral("  ") + item.mid(tab + 1), item.left(tab));
      else
        combo->addItem(item, item);
    }
    // No item is chosen at the start, since filling an empty combo box can select the first one.
    combo->setCurrentIndex(-1);
    // The list shows code and description whole, wider than the cell if need be.
    combo->view()->setTextElideMode(Qt::ElideNone);
    combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
    linea = combo->lineEdit();
    editor = combo;
    // The signal comes from a choice by the user, not from setCurrentIndex. The code replaces the
    // visible text and the edit is accepted at once, without Enter.
    connect(combo, &QComboBox::activated, this, [this](int i) {
      if (!combo) return;
      completando = false;
      combo->lineEdit()->setText(combo->itemData(i).toString());
      AceptarEdicion();
    });
    // textEdited reports typing but not setText, so the texts that CompletarEditor writes do not
    // call it again.
    if (columna.completar)
      connect(linea, &QLineEdit::textEdited, this, &CVSFlexGrid::CompletarEditor);
  } else {
    linea = new QLineEdit(viewport());
    editor = linea;
  }
  linea->setFrame(false);
  if (!columna.mascara.isEmpty()) {
    QString mascara;
    for (QChar ch : columna.mascara) mascara += ch;
    // The part after the semicolon makes "_" the mark of an unfilled position. A mask already
    // fixes the length, so the maximum length is used only without one.
    linea->setInputMask(mascara + QStringLiteral(";_"));
  } else if (longitudMaxima > 0) {
    linea->setMaxLength(longitudMaxima);
  }
  // Set before textChanged is connected below, so opening the editor does not reach the handler as
  // a change of text.
  linea->setText(inicial);
  tecleado = inicial;
  // The key that opened the editor must land on the first position of the mask.
  if (!columna.mascara.isEmpty() && !conTexto) linea->setCursorPosition(0);
  connect(linea, &QLineEdit::textChanged, this, [this] {
    if (eventos && editor) eventos->TextoEditorCambiado(filaEditor, columnaEditor);
  });
  linea->setAlignment(modelo->Alineacion(f, c) & Qt::AlignHorizontal_Mask);
  filaEditor = f;
  columnaEditor = c;
  editor->setGeometry(visualRect(modelo->index(f - FilasFijas(), c)));
  // A combo box takes the focus itself and hands keys to its line edit directly: the keys are
  // filtered where they arrive.
  linea->installEventFilter(this);
  // With a combo box there are two widgets that can receive keys, and both are watched.
  if (editor != linea) editor->installEventFilter(this);
  editor->show();
  linea->setFocus();
  // The opening key becomes the editor's first input, after the same filter that later keys meet.
  if (primera && !FiltrarTeclaEditor(primera)) QCoreApplication::sendEvent(linea, primera);
  if (lista && combo) MostrarLista();
  return true;
}

// Returns what the user typed, without the completion proposed: with "ma" typed and "maDRID"
// shown, "DRID" being selected to the end, it is "ma". Once that selection is gone the whole text
// counts as typed.
QString CVSFlexGrid::TecleadoEditor() const {
  QLineEdit* linea = Linea();
  if (!linea) return {};
  if (completando && linea->hasSelectedText() &&
      linea->selectionStart() + linea->selectedText().size() == linea->text().size())
    return tecleado;
  return linea->text();
}

// Runs after each edit by the user and keeps `tecleado` as the text without the completion. The
// first completion offered supplies the rest, which is added selected so that the next character
// replaces it.
void CVSFlexGrid::CompletarEditor(const QString& texto) {
  QLineEdit* linea = Linea();
  if (!linea || !eventos) return;
  // A character typed over the completion replaced it: what was typed is the text typed before
  // plus that character, in the case it was typed in.
  QString ahora = texto;
  if (completando && texto.size() > tecleado.size() &&
      texto.left(tecleado.size()).compare(tecleado, Qt::CaseInsensitive) == 0)
    ahora = tecleado + texto.mid(tecleado.size());
  // Growth is measured against what was typed before, not against the completed text, which was
  // longer.
  const bool creciendo = ahora.size() > tecleado.size() && linea->cursorPosition() == texto.size();
  tecleado = ahora;
  completando = false;
  // Only typing at the end completes: a deletion or an edit inside the text leaves it as is.
  if (!creciendo) {
    if (ahora != texto) linea->setText(ahora);
    return;
  }
  const QStringList completas = eventos->Completaciones(filaEditor, columnaEditor, ahora);
  const QString primera = completas.isEmpty() ? QString() : completas.first();
  // The proposal must be longer than the typed text and begin with it, in any case; otherwise
  // nothing is added.
  if (primera.size() <= ahora.size() || primera.left(ahora.size()).toUpper() != ahora.toUpper()) {
    if (ahora != texto) linea->setText(ahora);
    return;
  }
  // The typed part keeps its case: "ma" with the proposal "MADRID" shows "maDRID" with the last
  // four letters selected.
  linea->setText(ahora + primera.mid(ahora.size()));
  linea->setSelection(static_cast<int>(ahora.size()),
                      static_cast<int>(primera.size() - ahora.size()));
  completando = true;
}

// Drops the list down, and does nothing for a plain line edit. In a completing column the items
// are built again on each call, because they depend on what has been typed by then.
void CVSFlexGrid::MostrarLista() {
  if (!combo) return;
  if (modelo->columnas[static_cast<size_t>(columnaEditor)].completar && eventos) {
    // The list is the completions of what was typed, the text and its completion kept.
    QLineEdit* linea = combo->lineEdit();
    const QString texto = linea->text();
    const int inicio = linea->hasSelectedText() ? linea->selectionStart() : -1;
    const qsizetype largo = linea->selectedText().size();
    const QStringList completas =
        eventos->Completaciones(filaEditor, columnaEditor, TecleadoEditor());
    // Emptying and refilling the list alters the combo box's line and current item, so its signals
    // are held back; the text and selection saved above are then restored.
    const QSignalBlocker bloqueo(combo);
    combo->clear();
    for (const QString& t : completas) combo->addItem(t, t);
    combo->setCurrentIndex(-1);
    linea->setText(texto);
    if (inicio >= 0) linea->setSelection(inicio, static_cast<int>(largo));
    combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
  }
  // An empty list is not dropped down.
  if (combo->count() > 0) combo->showPopup();
}

// True means the key is dealt with and must not reach the line edit; false lets it through as it
// came.
bool CVSFlexGrid::FiltrarTeclaEditor(QKeyEvent* evento) {
  // The replacement key sent below passes through the event filter again, and this stops it from
  // being offered to the handler a second time.
  if (reenviando) return false;
  const QString texto = evento->text();
  // Keys without text, such as the arrows, and shortcuts with Control are left to the line edit;
  // so are control characters, such as that of Delete, in the loop below.
  if (texto.isEmpty() || (evento->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
    return false;
  for (QChar ch : texto)
    if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) return false;
  std::string bytes;
  if (!ACp1252(texto, &bytes)) {
    // The tables hold Windows-1252: a character it lacks would be stored as "?".
    QApplication::beep();
    if (eventos) eventos->TeclaRechazada(filaEditor, columnaEditor, texto);
    return true;
  }
  QString nuevo;
  for (char b : bytes) {
    // The handler gets the Windows-1252 code, 0 to 255, and may change it: turning 97 into 65
    // makes an "a" arrive as "A", and 0 drops the character.
    int caracter = static_cast<unsigned char>(b);
    if (eventos) eventos->TeclaEditor(filaEditor, columnaEditor, &caracter);
    if (caracter != 0) nuevo += DesdeCp1252(std::string(1, static_cast<char>(caracter)));
  }
  if (nuevo == texto) return false;
  if (!nuevo.isEmpty()) {
    QLineEdit* linea = Linea();
    // The text of the original event cannot be changed, so a new one with the same key and
    // modifiers goes to the line edit and the original is consumed.
    QKeyEvent reemplazo(QEvent::KeyPress, evento->key(), evento->modifiers(), nuevo);
    reenviando = true;
    QCoreApplication::sendEvent(linea, &reemplazo);
    reenviando = false;
  }
  return true;
}

// True when no edit remains open, including when there was none. False leaves the editor open with
// the focus, unless the handler closed it. A call made while another is in progress is refused.
bool CVSFlexGrid::AceptarEdicion() {
  if (!editor) return true;
  if (aceptando) return false;
  aceptando = true;
  const int f = filaEditor;
  const int c = columnaEditor;
  if (combo) {
    // A code typed rather than chosen counts as chosen: "vd" is the item "VD ".
    const QString tecleado = combo->lineEdit()->text().trimmed();
    // The first item that matches wins, either by its code, ignoring case and outer spaces, or by
    // its whole visible text. A text that matches none is kept as typed.
    for (int i = 0; i < combo->count(); ++i) {
      const QString codigo = combo->itemData(i).toString();
      if (!tecleado.isEmpty() && (codigo.trimmed().compare(tecleado, Qt::CaseInsensitive) == 0 ||
                                  combo->itemText(i) == tecleado)) {
        combo->lineEdit()->setText(codigo);
        break;
      }
    }
  }
  bool cancelar = false;
  // The editor is still open here, so the handler can read its text or replace it; that is why the
  // text is taken only afterwards.
  if (eventos) eventos->ValidarEdicion(f, c, &cancelar);
  QString texto = TextoEditor();
  // A pasted text does not go through the key filter, so the whole text is tested once more.
  if (!cancelar && !CabeEnCp1252(texto)) {
    QApplication::beep();
    cancelar = true;
  }
  // The handler may have closed the editor itself, and that counts as a refusal, with nothing left
  // to focus.
  if (cancelar || !editor) {
    if (editor) Linea()->setFocus();
    aceptando = false;
    return false;
  }
  if (!modelo->columnas[static_cast<size_t>(c)].mascara.isEmpty()) {
    // A mask left unfilled still gives its blanks and separators, as in "__/__". With no letter or
    // digit in it, the cell gets an empty text.
    bool algo = false;
    for (QChar ch : texto)
      if (ch.isLetterOrNumber()) algo = true;
    if (!algo) texto.clear();
  }
  // Closing clears filaEditor and columnaEditor, hence the copies in `f` and `c`. EditorCerrado
  // reaches the handler before the cell has its new text, and DespuesDeEditar after.
  CerrarEditor();
  FijarTextoCelda(f, c, texto);
  // Lowered before the last event, so the handler can open another edit and have it accepted.
  aceptando = false;
  if (eventos) eventos->DespuesDeEditar(f, c);
  return true;
}

// The typed text is lost and the cell is unchanged; of the handler's events only EditorCerrado is
// raised, with no validation.
void CVSFlexGrid::CancelarEdicion() { CerrarEditor(); }

void CVSFlexGrid::CerrarEditor() {
  if (!editor) return;
  QWidget* viejo = editor;
  if (QLineEdit* linea = Linea()) linea->removeEventFilter(this);
  viejo->removeEventFilter(this);
  const int f = filaEditor;
  const int c = columnaEditor;
  // The members are cleared before hiding the widget and moving the focus, since both can bring
  // events back into the grid, which must then find no editor open.
  editor = nullptr;
  combo = nullptr;
  filaEditor = -1;
  columnaEditor = -1;
  viejo->hide();
  // This can run inside a signal or key event of the editor itself, so the widget is destroyed
  // later, from the event loop.
  viejo->deleteLater();
  setFocus();
  if (eventos) eventos->EditorCerrado(f, c);
}

// Receives the keys of the open editor before the editor does. Returning true consumes the key, so
// the editor does not see it; events other than key presses go to the base class.
bool CVSFlexGrid::eventFilter(QObject* objeto, QEvent* evento) {
  QLineEdit* linea = Linea();
  if (!linea || (objeto != linea && objeto != editor) || evento->type() != QEvent::KeyPress)
    return QTableView::eventFilter(objeto, evento);
  auto* tecla = static_cast<QKeyEvent*>(evento);
  const bool alt = tecla->modifiers() & Qt::AltModifier;
  switch (tecla->key()) {
    case Qt::Key_Escape:
      CancelarEdicion();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      // The move happens only if the edit was accepted. If not, the key is still consumed and the
      // editor stays on the cell.
      if (AceptarEdicion())
        SiguienteCelda(tecla->key() == Qt::Key_Tab && (tecla->modifiers() & Qt::ShiftModifier));
      return true;
    case Qt::Key_Backtab:
      if (AceptarEdicion()) SiguienteCelda(true);
      return true;
    case Qt::Key_F4:
      MostrarLista();
      return true;
    case Qt::Key_Backspace:
      // Backspace takes away the completion shown, and leaves what was typed.
      if (completando && linea->hasSelectedText()) {
        completando = false;
        linea->setText(tecleado);
        return true;
      }
      return FiltrarTeclaEditor(tecla);
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (alt && combo && tecla->key() == Qt::Key_Down) {
        MostrarLista();
        return true;
      }
      // Up, Down and the page keys leave the cell, so a combo box does not use them to change its
      // item. Left and Right are not among these cases and move the cursor within the text.
      if (AceptarEdicion()) MoverPorTecla(tecla->key());
      return true;
    default:
      return FiltrarTeclaEditor(tecla);
  }
}

// ---- Keyboard and mouse without an editor ----

void CVSFlexGrid::SiguienteCelda(bool atras) {
  // Tries the cells one after another, so one that the handler refuses is skipped. Past the end of
  // the row it goes on at the start of the next, or backwards at the end of the previous. Only
  // that one neighbouring row is tried, and at the edge of the table the cell stays.
  const int paso = atras ? -1 : 1;
  for (int c = columnaActual + paso; c >= ColumnasFijas() && c < Columnas(); c += paso)
    if (MoverA(filaActual, c)) return;
  const int fila = filaActual + paso;
  if (fila < FilasFijas() || fila >= Filas()) return;
  if (atras) {
    for (int c = Columnas() - 1; c >= ColumnasFijas(); --c)
      if (MoverA(fila, c)) return;
  } else {
    for (int c = ColumnasFijas(); c < Columnas(); ++c)
      if (MoverA(fila, c)) return;
  }
}

void CVSFlexGrid::MoverPorTecla(int tecla) {
  // A page is one row less than fits, so that a row of context remains: 400 pixels with rows of 20
  // give 19. It is at least 1, and a height of 0 in an empty grid does not divide.
  const int pagina = std::max(1, viewport()->height() / std::max(1, rowHeight(0)) - 1);
  switch (tecla) {
    case Qt::Key_Up:
      // Steps past an edge need no check, because MoverA refuses them; the page keys are limited
      // to the first and last data rows so that they still move.
      MoverA(filaActual - 1, columnaActual);
      break;
    case Qt::Key_Down:
      MoverA(filaActual + 1, columnaActual);
      break;
    case Qt::Key_Left:
      MoverA(filaActual, columnaActual - 1);
      break;
    case Qt::Key_Right:
      MoverA(filaActual, columnaActual + 1);
      break;
    case Qt::Key_PageUp:
      MoverA(std::max(FilasFijas(), filaActual - pagina), columnaActual);
      break;
    case Qt::Key_PageDown:
      MoverA(std::min(Filas() - 1, filaActual + pagina), columnaActual);
      break;
    case Qt::Key_Home:
      MoverA(filaActual, ColumnasFijas());
      break;
    case Qt::Key_End:
      MoverA(filaActual, Columnas() - 1);
      break;
    default:
      break;
  }
}

void CVSFlexGrid::keyPressEvent(QKeyEvent* evento) {
  const bool ctrl = evento->modifiers() & Qt::ControlModifier;
  const bool alt = evento->modifiers() & Qt::AltModifier;
  switch (evento->key()) {
    case Qt::Key_F1:
      emit AyudaPedida();
      return;
    case Qt::Key_F2:
      AbrirEditor(nullptr, false, true);
      return;
    case Qt::Key_F4:
      // The same editor as with F2, with its list dropped down if the column has one.
      AbrirEditor(nullptr, true, true);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      SiguienteCelda(evento->key() == Qt::Key_Tab && (evento->modifiers() & Qt::ShiftModifier));
      return;
    case Qt::Key_Backtab:
      SiguienteCelda(true);
      return;
    case Qt::Key_Escape:
      // The first Escape drops the cell's edit (the editor's filter); one more, the row's.
      if (eventos && filaActual >= FilasFijas() && eventos->AbandonarFila(filaActual)) return;
      // When the handler has no row to abandon, Escape ends in ignore() below and passes to the
      // parent, for example a dialog.
      break;
    case Qt::Key_Down:
      if (alt) {
        AbrirEditor(nullptr, true, true);
        return;
      }
      [[fallthrough]];
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      MoverPorTecla(evento->key());
      return;
    case Qt::Key_Home:
      // With Control, Home goes to the first data cell of the table, while End goes to the last
      // row in the same column.
      if (ctrl)
        MoverA(FilasFijas(), ColumnasFijas());
      else
        MoverPorTecla(evento->key());
      return;
    case Qt::Key_End:
      if (ctrl)
        MoverA(Filas() - 1, columnaActual);
      else
        MoverPorTecla(evento->key());
      return;
    default:
      break;
  }
  const QString texto = evento->text();
  // A printable character starts an edit that replaces the cell's text, and is passed along so
  // that it is not lost.
  if (!texto.isEmpty() && texto[0].isPrint() && !ctrl) {
    AbrirEditor(evento, false, false);
    return;
  }
  evento->ignore();
}

// The base class is not called, so Qt does not move its own current index; MoverA decides. A click
// while an edit is refused leaves the editor and the current cell where they were.
void CVSFlexGrid::mousePressEvent(QMouseEvent* evento) {
  setFocus();
  if (editor && !AceptarEdicion()) return;
  // Looked up after the edit is settled, because the handler may have added or removed rows in
  // accepting it.
  const QModelIndex indice = indexAt(evento->pos());
  if (indice.isValid()) MoverA(indice.row() + FilasFijas(), indice.column());
}

void CVSFlexGrid::mouseDoubleClickEvent(QMouseEvent* evento) {
  const QModelIndex indice = indexAt(evento->pos());
  // The first press of the double click has already tried to move here. If that was refused the
  // cell is not the current one, and no editor opens.
  if (indice.isValid() && indice.row() + FilasFijas() == filaActual &&
      indice.column() == columnaActual)
    AbrirEditor(nullptr, false, true);
}
