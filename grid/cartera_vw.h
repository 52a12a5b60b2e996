#pragma once
// CCarteraVw is the operations view, the right pane of the main window: the current holder's
// operations, one row per operation in the document's order, then one empty row for a new
// operation. The user types into the rows; a row is handed to the document when the cursor
// leaves it complete, and every store or delete makes the document value the holder again, after
// which the rows whose values the run changed are drawn again (values of the last run,
// inconsistent operations in red). CDoc is its only source of data: the grid asks the view for
// the cells it draws, and the view formats them then from the document's operation of the row
// (row f shows operation f - 2), or from the record being typed on the row it belongs to; the
// grid keeps no copy of the operations. The view registers itself with the document and follows
// its hints. Interface thread only.

#include "document/doc.h"
#include "document/operacion.h"
#include "document/vista.h"
#include "grid/vsgrid_view.h"

class CCarteraVw : public CVSGridView, public CVista, private CFuenteGrid {
  Q_OBJECT

 public:
  // REQUIRES: doc outlives the view.
  CCarteraVw(CDoc& doc, QWidget* padre);
  ~CCarteraVw() override;

  void Actualizar(int aviso, const void* objeto) override;

  // "Borrar operación": the grid is shown and its current row holds an operation (the frame
  // adds that the operations pane was the one in use).
  bool PuedeBorrar() const;
  // The question before deleting operation i, naming it by its description, code, date, titles
  // and amount as the grid shows them.
  std::string PreguntaBorrar(int i) const;
  // Asks (PreguntaBorrar) and deletes the current row's operation unless the answer is No.
  void BorrarOperacion();
  // For the status bar: the current row's position among the operations, from 0.
  int FilaOperacionActual() const { return IndiceFila(); }

  const COperacion& OperacionActual() const { return operacion_actual; }
  // The hint on the status bar about the description typed (close to one the holder has);
  // empty when none is shown.
  const QString& AvisoDescripcion() const { return aviso_descripcion; }

  // Rows and operations: grid row `fila` shows the document's operation OperacionDeFila(fila)
  // (-1 for a fixed row); the rows after the last operation are the empty row(s) of a new one.
  static int OperacionDeFila(int fila) { return fila - kFilasFijas; }
  static int FilaDeOperacion(int i) { return i + kFilasFijas; }
  // Draws the row of operation i again from the document, dropping what was typed into it.
  void RefrescarOperacion(int i);

 protected:
  bool HayCambios() override;
  std::string DirectorioCampos() override;
  void PrepararGrid() override;
  void MostrarFila(int fila) override;
  void CambioDeFila(int vieja, int nueva) override;

  void DespuesDeMover(int fv, int cv, int fn, int cn) override;
  void ValidarEdicion(int f, int c, bool* cancelar) override;
  void DespuesDeEditar(int f, int c) override;
  // The description column completes from the document's descriptions.
  QStringList Completaciones(int f, int c, const QString& tecleado) override;
  // Escape on a row being typed: a new row goes, a stored one shows its stored values again;
  // nothing is stored.
  bool AbandonarFila(int f) override;
  void AntesDeEditar(int f, int c, bool* cancelar) override;
  void TextoEditorCambiado(int f, int c) override;
  void TeclaRechazada(int f, int c, const QString& texto) override;
  void EditorCerrado(int f, int c) override;

 private:
  static constexpr int kFilasFijas = 2;

  // The grid's source: the record a row shows, formatted by its column.
  QString TextoFuente(int fila, int columna) const override;
  uint32_t ColorFuente(int fila, int columna) const override;
  uint32_t FondoFuente(int fila, int columna) const override;
  QString EtiquetaFuente(int fila) const override;
  // The record row `fila` shows: the one being typed on its row, else the document's operation,
  // copied into *copia; null for an empty row.
  const COperacion* RegistroDeFila(int fila, COperacion* copia) const;
  // Makes operacion_actual the record of row `fila`: the document's operation, or empty.
  void LeerFila(int fila);
  // The descriptions of operations desde..hasta-1 the description column's list lacks, added.
  void AnadirDescripciones(int desde, int hasta);

  void Enlazar();
  bool FilaCompleta(int fila) const;
  void EstadoColumnas();
  bool ColumnasCompletas() const { return columnas.size() >= 7; }
  std::string Cadena(int numero) const;
  void FijarLetraIdioma();

  void CargarOperaciones();
  void OcultarOperaciones();
  void QuitarFila();
  void RefrescarFilas(const CValoresCambiados* cambios);
  void BuscarOperacion(const std::string& clave);
  void RecargarDiccionario();
  void LeerActual();
  // The status-bar hint when the description typed is a near miss of one the holder uses (the
  // valuation would take it for another security); the row is stored all the same.
  void AvisarDescripcionParecida();
  void MostrarAviso(const QString& texto);

  // The status bar's reason for the editor's text in column c (kNinguno when it may be taken);
  // `aceptando` as AvisoCeldaTecleada has it.
  int AvisoCelda(int c, const QString& texto, bool aceptando) const;
  // Tells the reason (its text, with the typed text in it), or that the cause is gone.
  void Avisar(int aviso, const QString& texto = {});

  CDoc& doc;
  COperacion operacion_actual;
  COperacion operacion_leida;
  // The row operacion_actual belongs to (it shows that record, typed changes and all); -1 none.
  int fila_actual_registro = -1;
  // The cursor's row is blue on arrival, even an inconsistent one; once drawn again from its
  // record it shows that record's red.
  bool roja_actual = false;
  // Counts the reloads of the rows: a store that made the document read the holder again (its
  // rows were renumbered by another copy) has already rebuilt everything the move would touch.
  int recargas = 0;
  // Set while the cursor is put back on a row whose store failed.
  bool volviendo = false;
  QString aviso_descripcion;
  // The reason on show in the status bar (an EAvisoEntrada), and whether it stays once the
  // editor closes (a warning about a cell that was taken, a row that was left).
  int aviso_mostrado = 0;
  bool aviso_queda = false;
};
