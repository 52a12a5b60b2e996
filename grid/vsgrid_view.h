#pragma once
// CVSGridView is a view whose whole area is one grid control: its columns come from the field
// dictionary, each bound to one field of the record on show, and a derived view supplies the
// dictionary's name and key, the records, and the rules that make an edited row a stored
// record. The framework sets the grid up, writes records into rows, turns typed cell text into
// field values, keeps the cursor out of output-only columns and edits out of columns that may
// not be edited, filters keys by column type and asks for help per column. Interface thread.

#include <QWidget>
#include <string>
#include <vector>

#include "grid/campo_grid.h"
#include "grid/vsflexgrid.h"

class CEntorno;

class CVSGridView : public QWidget, protected CEventosGrid {
  Q_OBJECT

 public:
  // REQUIRES: entorno outlives the view.
  explicit CVSGridView(CEntorno& entorno, QWidget* padre = nullptr);
  ~CVSGridView() override;

  CVSFlexGrid& Grid() { return *grid; }
  const std::vector<CCampoGrid>& Columnas() const { return columnas; }
  bool Preparado() const { return preparado; }

  // Row r shows record r - fixed rows; grid column c shows data column c - fixed columns; -1
  // stands for the current row or column.
  int IndiceFila(int fila = -1) const;
  int IndiceColumna(int columna = -1) const;
  // Neither output only nor switched off for the record on show.
  bool EsEditable(int i) const;
  // The help topic (INDICEAYUD) of the current column; -1 without one. What F1 asks for, for a
  // frame whose own help command takes the key first.
  int ContextoAyuda() const;

 signals:
  // F1 in the grid: the help topic of the current column.
  void AyudaPedida(int contexto);
  // Why what is being typed cannot be taken, for the status bar; an empty text when the cause
  // is gone.
  void AvisoEntrada(const QString& texto);

 protected:
  // The initial update: the grid set up and fitted, the first data cell current, `preparado`.
  // A derived view calls it once its own members are ready.
  void ActualizacionInicial();

  virtual bool HayCambios() { return true; }
  virtual std::string DirectorioCampos();
  virtual void CargarDiccionario();
  virtual void CambioDeFila(int /*vieja*/, int /*nueva*/) {}
  virtual void MostrarFila(int fila);
  virtual void PrepararGrid();
  virtual void AjustarGrid() {}

  void PrepararColumna(int i);
  void CargarLista(int i);
  void GuardarCelda(int fila, int columna);
  // Width of a text (Windows-1252) in the grid's font, in pixels.
  int AnchoTexto(const std::string& texto) const;

  // The grid's events.
  void AntesDeMover(int fv, int cv, int fn, int cn, bool* cancelar) override;
  void AntesDeEditar(int f, int c, bool* cancelar) override;
  void TeclaEditor(int f, int c, int* caracter) override;
  void DespuesDeEditar(int f, int c) override { GuardarCelda(f, c); }

  CEntorno& entorno;
  CVSFlexGrid* grid;
  std::vector<CCampoGrid> columnas;
  std::string tabla_campos;
  std::string indice_campos;
  std::string clave_grid;
  int tipo_registro = -1;
  bool columna_fija = true;
  bool dos_filas_fijas = false;
  bool preparado = false;
};
