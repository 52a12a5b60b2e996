#pragma once
// CDlgResultados, the modal "Resultados" dialog: the rows of group F2 or F3 as the last valuation
// wrote them to the results files, the group's explanation in red, and the buttons to print
// (print preview, print dialog, PDF), copy the rows to the clipboard, open the help topic and
// leave. It only reads the results files, when it opens and at every change of group.
// OrdenResultados is the results command (F9) for the main frame. Interface thread only.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "document/resultado.h"
#include "shell/impresion_resultados.h"

class CDoc;
class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QTableWidget;

// What the valuation can tell about row `fila` of group `grupo` (0 F2, 1 F3) of the last run, in
// Windows-1252: its arithmetic and its two-month warning; empty for nothing. When set, every cell
// of the row carries it as its tooltip. The program sets it once, where the valuation keeps its
// trail (the texts of the explanation and the warning over the document's last valuation).
using CExplicadorFila = std::function<std::string(CDoc& doc, int grupo, int fila)>;
void FijarExplicadorFilas(CExplicadorFila explicador);

// The results command: KD00003 first when the last valuation found inconsistencies, then the
// dialog, modal over `padre`.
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
  // What "&Imprimir" prints: the holder, the group shown and its rows.
  CImpresionResultados Impresion() const;

  QComboBox* ListaGrupos() const { return grupos; }
  QTableWidget* Rejilla() const { return rejilla; }
  QLabel* Explicacion() const { return explicacion; }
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

  CDoc& doc;
  QLabel* rotulo = nullptr;
  QComboBox* grupos = nullptr;
  QTableWidget* rejilla = nullptr;
  QLabel* explicacion = nullptr;
  QPushButton* imprimir = nullptr;
  QPushButton* portapapeles = nullptr;
  QPushButton* ayuda = nullptr;
  QPushButton* salir = nullptr;
  std::vector<CResultado> filas;
};
