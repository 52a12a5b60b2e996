#pragma once
// CCarteraVw is the operations view, the right pane of the main window: the current holder's
// operations, one row per operation in the document's order, then one empty row for a new
// operation. The user types into the rows; a row is handed to the document when the cursor
// leaves it complete, and every store or delete makes the document value the holder again, after
// which all rows are rewritten (values of the last run, inconsistent operations in red). CDoc is
// its only source of data; it registers itself with the document and follows its hints.
// Interface thread only.

#include "document/doc.h"
#include "document/operacion.h"
#include "document/vista.h"
#include "grid/vsgrid_view.h"

class CCarteraVw : public CVSGridView, public CVista {
  Q_OBJECT

 public:
  // REQUIRES: doc outlives the view.
  CCarteraVw(CDoc& doc, QWidget* padre);
  ~CCarteraVw() override;

  void Actualizar(int aviso, const void* objeto) override;

  // "Borrar operación": the grid is shown and its current row holds an operation (the frame
  // adds that the operations pane was the one in use).
  bool PuedeBorrar() const;
  // Asks (string 123) and deletes the current row's operation unless the answer is No.
  void BorrarOperacion();
  // For the status bar: the current row's position among the operations, from 0.
  int FilaOperacionActual() const { return IndiceFila(); }

  const COperacion& OperacionActual() const { return operacion_actual; }

 protected:
  bool HayCambios() override;
  std::string DirectorioCampos() override;
  void PrepararGrid() override;
  void MostrarFila(int fila) override;
  void CambioDeFila(int vieja, int nueva) override;

  void DespuesDeMover(int fv, int cv, int fn, int cn) override;
  void ValidarEdicion(int f, int c, bool* cancelar) override;
  void DespuesDeEditar(int f, int c) override;

 private:
  void Enlazar();
  void EtiquetaFila(int fila);
  void ColorearFila(int fila, uint32_t color);
  bool FilaCompleta(int fila) const;
  void EstadoColumnas();
  bool ColumnasCompletas() const { return columnas.size() >= 7; }
  std::string Cadena(int numero) const;
  void FijarLetraIdioma();

  void CargarOperaciones();
  void OcultarOperaciones();
  void QuitarFila();
  void RefrescarFilas();
  void BuscarOperacion(const std::string& clave);
  void RecargarDiccionario();
  void LeerActual();

  CDoc& doc;
  COperacion operacion_actual;
  COperacion operacion_leida;
  // Counts the reloads of the rows: a store that made the document read the holder again (its
  // rows were renumbered by another copy) has already rebuilt everything the move would touch.
  int recargas = 0;
  // Set while the cursor is put back on a row whose store failed.
  bool volviendo = false;
};
