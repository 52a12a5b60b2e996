#pragma once
// CDlgResultados, the modal "Resultados" dialog: the holder and the year, the rows of group F2 or
// F3 as the last valuation wrote them to the results files with each row's raw difference and
// the group's totals, the group's explanation in red, the explanation of the
// selected row (where its figures come from, and the two-month warning of a loss row, marked in
// the grid too), and the buttons to print (print preview, print dialog, PDF; the explanations
// appended when the user ticks the box), print both groups in one document, copy the rows to the
// clipboard, export both groups to a CSV file, open the help topic and leave. It only reads the
// results files, when it opens and at every change of group, and the trail the document kept of the
// run that wrote them; it never values anything itself. OrdenResultados is the results command (F9)
// for the main frame. Interface thread only.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "document/resultado.h"
#include "document/tabla_resultados.h"
#include "shell/impresion_resultados.h"

class CDoc;
class CValoracion;
class QCheckBox;
class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QTableWidget;
class QTextEdit;

// A text for row `fila` of group `grupo` (0 F2, 1 F3) of the last run, in Windows-1252; empty for
// nothing. When set, every cell of the row carries it as its tooltip instead of the reason of the
// row's two-month mark. The dialog shows the explanation and the warning of the selected row by
// itself (from the document's last valuation); this is only for a program that wants other
// tooltips.
using CExplicadorFila = std::function<std::string(CDoc& doc, int grupo, int fila)>;
void FijarExplicadorFilas(CExplicadorFila explicador);

// The results command: KD00003 first when the last valuation found inconsistencies, then the
// dialog, modal over `padre`. From then on the document keeps the trail of every run; when the
// last run of the holder shown kept none and was consistent, the holder is valued again first
// (the same figures and files, now explained).
void OrdenResultados(CDoc& doc, QWidget* padre);

class CDlgResultados : public QDialog {
  Q_OBJECT
 public:
  // REQUIRES: doc outlives the dialog.
  CDlgResultados(CDoc& doc, QWidget* padre);

  // The selected group, "F2", "F3" or empty.
  QString Grupo() const;
  // The rows of the group shown, as read from its file.
  const std::vector<CResultado>& Filas() const { return filas; }
  // What "&Imprimir" prints: the holder, the group shown and its rows, and their explanations
  // when the box is ticked.
  CImpresionResultados Impresion() const;
  // The printout of both groups ("Imprimir todo"): each group whose file exists, F2 first.
  CImpresionResultados ImpresionTodo() const;
  // The clipboard text of the group shown: the rows with their difference, the warned ones
  // marked, the totals and the footnotes.
  std::string TextoPortapapelesGrupo() const;
  // The rows of both groups the export writes, each with its mark's reason.
  std::vector<CGrupoCsv> GruposExportados() const;
  // Writes the CSV of both groups to `ruta`; false (and a message) when it cannot.
  bool ExportarA(const QString& ruta);
  // "FAMILIA GARCIA — 1999": the holder and the tax year, the dialog's header.
  QString TitularYEjercicio() const;
  // The explanation of row `fila` of the group shown, with its warning, Windows-1252; empty
  // when the document kept no trail of the run that wrote these rows.
  std::string ExplicacionFila(int fila) const;
  // True when row `fila` carries the two-month warning.
  bool FilaConAviso(int fila) const;

  QComboBox* ListaGrupos() const { return grupos; }
  QTableWidget* Rejilla() const { return rejilla; }
  // The totals of the group shown: gains, losses, and the sums with the net.
  QTableWidget* Totales() const { return totales; }
  QLabel* Cabecera() const { return cabecera; }
  QPushButton* BotonImprimirTodo() const { return imprimirTodo; }
  QPushButton* BotonExportar() const { return exportar; }
  QLabel* Explicacion() const { return explicacion; }
  QTextEdit* Detalle() const { return detalle; }
  QCheckBox* CasillaExplicaciones() const { return conExplicaciones; }
  QPushButton* BotonImprimir() const { return imprimir; }
  QPushButton* BotonPortapapeles() const { return portapapeles; }
  QPushButton* BotonAyuda() const { return ayuda; }
  QPushButton* BotonSalir() const { return salir; }

 public slots:
  void MostrarGrupo();
  void CopiarAlPortapapeles();
  void Imprimir();
  void ImprimirTodo();
  // Asks where (a file dialog) and writes the CSV there.
  void Exportar();

 signals:
  // The print preview is up (tests reach it through this).
  void VistaPreviaAbierta(QDialog* vista);

 protected:
  void changeEvent(QEvent* evento) override;

 private:
  void PonerTextos();
  void AnchosDeColumna();
  void AnadirFila(const CResultado& fila, int grupo);
  void MostrarDetalle();
  void MostrarTotales();
  void ColocarBotones();
  void Previsualizar(const CImpresionResultados& datos, const QString& grupos_);
  CGrupoImpreso GrupoImpreso(int grupo, const std::vector<CResultado>& de) const;
  // The rows of `de` (group `grupo`'s file) the last run's two-month rule warns about.
  std::vector<bool> Marcadas(int grupo, const std::vector<CResultado>& de,
                             std::string* marca) const;
  // The run whose trail explains the rows shown, or null: the document's last run, when it kept
  // the trail and wrote exactly these rows to the group's file.
  const CValoracion* Valoracion() const;
  const CValoracion* RastroDeLasFilas() const;
  int NumeroGrupo() const;

  CDoc& doc;
  QLabel* cabecera = nullptr;
  QLabel* rotulo = nullptr;
  QComboBox* grupos = nullptr;
  QTableWidget* rejilla = nullptr;
  QTableWidget* totales = nullptr;
  QLabel* explicacion = nullptr;
  QTextEdit* detalle = nullptr;
  QCheckBox* conExplicaciones = nullptr;
  QPushButton* imprimir = nullptr;
  QPushButton* imprimirTodo = nullptr;
  QPushButton* exportar = nullptr;
  QPushButton* portapapeles = nullptr;
  QPushButton* ayuda = nullptr;
  QPushButton* salir = nullptr;
  std::vector<CResultado> filas;
  const CValoracion* rastro = nullptr;  // the run that explains `filas`, or null
};
