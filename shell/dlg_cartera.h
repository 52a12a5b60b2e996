#pragma once
// CDlgCartera, the modal "Cartera a 31/12/1999" window: what the current holder still holds at
// the end of 1999, per security (shares and the acquisition value that remains for them) with
// each of its lots below (date, shares, remaining value), as the last valuation left the lots
// (CDoc::CarteraAFinDeAnio; nothing is valued here). It prints (print dialog), copies the
// command line's text to the clipboard and exports a spreadsheet's CSV. Interface thread only.

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "document/cartera_final.h"

class CDoc;
class QLabel;
class QPushButton;
class QTreeWidget;

class CDlgCartera : public QDialog {
  Q_OBJECT
 public:
  // REQUIRES: doc has a current holder and outlives the dialog.
  CDlgCartera(CDoc& doc, QWidget* padre);

  const std::vector<CValorFinal>& Cartera() const { return cartera; }
  QTreeWidget* Arbol() const { return arbol; }
  QLabel* Cabecera() const { return cabecera; }
  QPushButton* BotonImprimir() const { return imprimir; }
  QPushButton* BotonCopiar() const { return copiar; }
  QPushButton* BotonExportar() const { return exportar; }
  QPushButton* BotonSalir() const { return salir; }
  // What "&Imprimir" prints, as HTML: the holder, the date, the table and its notes.
  QString Html() const;
  // Writes the CSV to `ruta`; false when it could not be written (said).
  bool ExportarA(const QString& ruta);
  // Tests: when set, gives the file "&Exportar..." writes to instead of the file dialog.
  std::function<QString()> elegirFichero;

 public slots:
  void Copiar();
  void Imprimir();
  void Exportar();

 private:
  QString T(int numero) const;
  void Llenar();

  CDoc& doc;
  std::vector<CValorFinal> cartera;
  QLabel* cabecera = nullptr;
  QTreeWidget* arbol = nullptr;
  QLabel* nota = nullptr;
  QPushButton* imprimir = nullptr;
  QPushButton* copiar = nullptr;
  QPushButton* exportar = nullptr;
  QPushButton* salir = nullptr;
};
