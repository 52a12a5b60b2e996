#pragma once
// CDlgResultados, the modal "Resultados" dialog: the rows of group F2 or F3 as the last valuation
// wrote them to the results files, the group's explanation in red, the explanation of the
// selected row (where its figures come from, and the two-month warning of a loss row, marked in
// the grid too), and the buttons to print (print preview, print dialog, PDF; the explanations
// appended when the user ticks the box), copy the rows to the clipboard, open the help topic and
// leave. It only reads the results files, when it opens and at every change of group, and the
// trail the document kept of the run that wrote them; it never values anything itself.
// OrdenResultados is the results command (F9) for the main frame. Interface thread only.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "document/resultado.h"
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
  // The explanation of row `fila` of the group shown, with its warning, Windows-1252; empty
  // when the document kept no trail of the run that wrote these rows.
  std::string ExplicacionFila(int fila) const;
  // True when row `fila` carries the two-month warning.
  bool FilaConAviso(int fila) const;

  QComboBox* ListaGrupos() const { return grupos; }
  QTableWidget* Rejilla() const { return rejilla; }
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
  // The run whose trail explains the rows shown, or null: the document's last run, when it kept
  // the trail and wrote exactly these rows to the group's file.
  const CValoracion* Valoracion() const;
  const CValoracion* RastroDeLasFilas() const;
  int NumeroGrupo() const;

  CDoc& doc;
  QLabel* rotulo = nullptr;
  QComboBox* grupos = nullptr;
  QTableWidget* rejilla = nullptr;
  QLabel* explicacion = nullptr;
  QTextEdit* detalle = nullptr;
  QCheckBox* conExplicaciones = nullptr;
  QPushButton* imprimir = nullptr;
  QPushButton* portapapeles = nullptr;
  QPushButton* ayuda = nullptr;
  QPushButton* salir = nullptr;
  std::vector<CResultado> filas;
  const CValoracion* rastro = nullptr;  // the run that explains `filas`, or null
};
