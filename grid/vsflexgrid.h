#pragma once
// CVSFlexGrid is the grid control of the grid views and the results dialog: fixed rows and
// columns, cell texts and row tags, ranges of cell settings, drop-down lists, an edit mask and
// display formats, and the events of one edit (before edit, each key, before accept, after
// edit) and of one move of the current cell (before, which may refuse it; after). It is a
// QTableView over a table model of its own that keeps only cell texts and settings; the view
// asks for the cells on screen alone. A view whose rows are records held elsewhere gives the
// grid a CFuenteGrid instead: the data rows' cells are then asked of it when they are drawn, and
// the grid keeps only what was typed or set into a cell since its row was last refreshed. Rows
// and columns count from 0, fixed ones first; the fixed rows are drawn as the header and never
// scroll. Interface thread only.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <cstdint>
#include <memory>
#include <vector>

class QLineEdit;
class QComboBox;
class CModeloGrid;
class CCabeceraGrid;

// What a grid tells its owner. Rows and columns are grid numbers. A handler may call the grid
// again (move the current cell, change cells); the grid is in a consistent state at each call.
class CEventosGrid {
 public:
  virtual ~CEventosGrid() = default;
  // Before the current cell moves from (fv, cv) to (fn, cn); setting *cancelar refuses it.
  virtual void AntesDeMover(int fv, int cv, int fn, int cn, bool* cancelar);
  // After it moved.
  virtual void DespuesDeMover(int fv, int cv, int fn, int cn);
  // Before the editor opens on (f, c); setting *cancelar keeps it closed.
  virtual void AntesDeEditar(int f, int c, bool* cancelar);
  // Each character typed into the editor (a Windows-1252 byte): replace it, or 0 drops it.
  virtual void TeclaEditor(int f, int c, int* caracter);
  // Before the editor's text is accepted into the cell: may rewrite it (FijarTextoEditor) or
  // refuse it, which keeps the editor open with the text.
  virtual void ValidarEdicion(int f, int c, bool* cancelar);
  // After the text was accepted; the cell holds it.
  virtual void DespuesDeEditar(int f, int c);
  // The texts that complete `tecleado` in a column set to complete (FijarCompletarColumna),
  // best first. None by default.
  virtual QStringList Completaciones(int f, int c, const QString& tecleado);
  // Escape on row f with no cell being edited: the owner may abandon what was typed into the
  // row. True when it did something with the key.
  virtual bool AbandonarFila(int f);
  // The editor's text changed (typed, pasted, chosen from the list).
  virtual void TextoEditorCambiado(int f, int c);
  // A key whose text Windows-1252 cannot hold was kept out of the editor.
  virtual void TeclaRechazada(int f, int c, const QString& texto);
  // The editor closed, its text accepted or dropped.
  virtual void EditorCerrado(int f, int c);
};

// Where the data rows' cells come from when a view's rows are records held elsewhere (the
// operations of the document): the grid asks for the cells it draws or is asked about, so the
// texts are formatted then, for the rows on screen, and never copied row by row. Rows and
// columns are grid numbers; only data rows (after the fixed ones) are asked about. A cell given
// a text or colour of its own (typed, or set with FijarTextoCelda / FijarCeldas) shows that
// instead until its row is refreshed (CVSFlexGrid::RefrescarFilas).
class CFuenteGrid {
 public:
  virtual ~CFuenteGrid() = default;
  virtual QString TextoFuente(int fila, int columna) const = 0;
  virtual uint32_t ColorFuente(int fila, int columna) const = 0;
  virtual uint32_t FondoFuente(int fila, int columna) const = 0;
  // The row's tag, which BuscarEtiqueta compares.
  virtual QString EtiquetaFuente(int fila) const = 0;
};

// Colours as the grid's settings take them: lowest byte red, then green and blue; 0x80000000 |
// n is the system colour n. A background of 0 is the grid's own.
QColor ColorDeGrid(uint32_t color);
inline constexpr uint32_t COLOR_SISTEMA_ESPACIO_TRABAJO = 0x8000000C;

class CVSFlexGrid : public QTableView {
  Q_OBJECT

 public:
  // The cell range settings.
  enum ERango { kTexto = 0, kAlineacion = 2, kFondo = 6, kColorTexto = 7, kNegrita = 13 };
  // Alignment codes: 0..8 left/centre/right by top/centre/bottom, 9 general (numbers to the
  // right, texts to the left).
  static constexpr int kAlineacionGeneral = 9;

  explicit CVSFlexGrid(QWidget* padre = nullptr);
  ~CVSFlexGrid() override;

  void FijarEventos(CEventosGrid* eventos) { this->eventos = eventos; }
  // From now on the data rows' cells come from `fuente` (null: from the grid's own cells again).
  // REQUIRES: fuente outlives the grid or is unset first.
  void FijarFuente(CFuenteGrid* fuente);
  // The source's rows f1..f2 changed: their cells forget the texts and text colours of their
  // own (backgrounds set stay) and are drawn again.
  void RefrescarFilas(int f1, int f2);
  // The source's cells of that range look otherwise now (values, colours): drawn again, what the
  // cells hold of their own kept.
  void Redibujar(int f1, int c1, int f2, int c2);

  int Filas() const;
  void FijarFilas(int filas);
  int Columnas() const;
  void FijarColumnas(int columnas);
  int FilasFijas() const;
  void FijarFilasFijas(int n);
  int ColumnasFijas() const;
  void FijarColumnasFijas(int n);

  int PrimeraFilaVisible() const;
  void FijarPrimeraFilaVisible(int fila);
  int FilaActual() const { return filaActual; }
  int ColumnaActual() const { return columnaActual; }
  // Moves the current cell with the move events; false when the cell does not exist or a
  // handler refused the move.
  bool FijarFilaActual(int fila);
  bool FijarColumnaActual(int columna);
  bool MoverA(int fila, int columna);

  QString TextoActual() const;
  QString TextoCelda(int fila, int columna) const;
  void FijarTextoCelda(int fila, int columna, const QString& texto);
  // The open editor's text ("_" in the unfilled places of a mask); empty without an editor.
  QString TextoEditor() const;
  void FijarTextoEditor(const QString& texto);
  bool EditorAbierto() const;

  // 0 stops drawing during bulk changes, 1 resumes and draws once.
  void FijarDibujo(bool dibujar);
  QString NombreFuente() const;
  double TamanoFuente() const;
  // Maximum length of the text being edited (0: none).
  void FijarLongitudMaxima(int n) { longitudMaxima = n; }

  void FijarAlineacionColumna(int columna, int codigo);
  int AlineacionColumna(int columna) const;
  void FijarAnchoColumna(int columna, int twips);
  int AnchoColumna(int columna) const;  // twips
  int Twips(int pixeles) const;
  int Pixeles(int twips) const;
  // Smallest height of a row, in twips.
  void FijarAltoFilas(int twips);

  void FijarEtiquetaFila(int fila, const QString& etiqueta);
  QString EtiquetaFila(int fila) const;
  // The first row from `desde` whose tag equals `clave`, else -1.
  int BuscarEtiqueta(const QString& clave, int desde) const;
  bool FilaEnPantalla(int fila) const;
  void MostrarCelda(int fila, int columna);
  // Removes that row; -1 removes the last one.
  void QuitarFila(int fila = -1);

  // "," group separators; "dd/mm/yyyy". Texts are kept as set; only their display changes.
  void FijarFormatoColumna(int columna, const QString& formato);
  // A data cell's text as column `columna` shows it (thousands separators for the "," format).
  QString TextoConFormato(int columna, const QString& texto) const;
  // "00/00/0000": the editor keeps "_" in the places not typed.
  void FijarMascaraColumna(int columna, const QString& mascara);
  // Items joined by "|"; an item "code<TAB>description" puts only the code into the cell.
  void FijarListaColumna(int columna, const QString& lista);
  QString ListaColumna(int columna) const;
  // Typing at the end of that column's editor completes the text inline from the handler's
  // Completaciones: the rest of the first one is put after the cursor, selected, so that Tab or
  // Enter accepts it, typing on replaces it and Backspace takes it away; F4 or Alt+Down lists
  // every completion of what was typed.
  void FijarCompletarColumna(int columna, bool completar);

  void FijarCeldas(ERango que, int f1, int c1, int f2, int c2, uint32_t valor);
  void FijarTextoCeldas(int f1, int c1, int f2, int c2, const QString& texto);
  uint32_t ColorTextoCelda(int fila, int columna) const;
  uint32_t FondoCelda(int fila, int columna) const;
  bool NegritaCelda(int fila, int columna) const;
  // Fixed row whose adjacent cells of equal text are drawn as one.
  void FijarCombinarFila(int fila, bool combinar);
  bool CombinarFila(int fila) const;

  // The text a cell shows (its text through the column's display format).
  QString TextoMostrado(int fila, int columna) const;

  // Opens the editor on the current cell as F2 does; with `lista` the drop-down opens too.
  bool Editar(bool lista = false);

 signals:
  // F1 in the grid.
  void AyudaPedida();

 protected:
  void keyPressEvent(QKeyEvent* evento) override;
  void mousePressEvent(QMouseEvent* evento) override;
  void mouseDoubleClickEvent(QMouseEvent* evento) override;
  void keyboardSearch(const QString&) override {}
  bool eventFilter(QObject* objeto, QEvent* evento) override;
  void resizeEvent(QResizeEvent* evento) override;
  bool focusNextPrevChild(bool) override { return false; }
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class CModeloGrid;
  friend class CCabeceraGrid;

  // Opens the editor; `primera` is the key event that started it (typed into it), or null.
  bool AbrirEditor(QKeyEvent* primera, bool lista, bool conTexto);
  // Validates and accepts the editor's text; false when refused (the editor stays open).
  bool AceptarEdicion();
  void CancelarEdicion();
  void CerrarEditor();
  QLineEdit* Linea() const;
  // The move of Enter and Tab: the next cell to the right that the handler lets the cursor
  // into, else the first such cell of the next row.
  void SiguienteCelda(bool atras);
  void MoverPorTecla(int tecla);
  void SincronizarActual();
  void AjustarCabecera();
  bool FiltrarTeclaEditor(QKeyEvent* evento);
  // Inline completion of the editor's text after an edit by the user (completing columns).
  void CompletarEditor(const QString& texto);
  // What the user typed, without the completion shown after it.
  QString TecleadoEditor() const;
  // Opens the editor's list; in a completing column it lists the completions of what was typed.
  void MostrarLista();

  CModeloGrid* modelo;
  CCabeceraGrid* cabecera;
  CEventosGrid* eventos = nullptr;
  CFuenteGrid* fuente = nullptr;
  int filaActual = 0;
  int columnaActual = 0;
  int longitudMaxima = 0;
  bool dibujando = true;

  QWidget* editor = nullptr;
  QComboBox* combo = nullptr;
  int filaEditor = -1;
  int columnaEditor = -1;
  bool reenviando = false;  // a replaced character on its way into the editor
  bool aceptando = false;
  // The editor's text as typed, before the selected completion that follows it; completando
  // while that completion is shown.
  QString tecleado;
  bool completando = false;
};
