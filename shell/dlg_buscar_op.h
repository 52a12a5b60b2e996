#pragma once
// CDlgBuscarOp, dialog 179 "Buscar una operacion": the descriptions of the current holder's
// operations (each once, whatever its case, sorted) in a combo box with an edit field, and a date
// from 01/01/1900 to 31/12/1999, initially 31/12/1999. "Buscar" builds the search key the
// operations view looks for: the description without surrounding blanks followed by the date as
// DDMMYYYY. Modal, one use; interface thread.

#include <QDialog>
#include <string>

class CDoc;
class CEntornoQt;
class QComboBox;
class QDateEdit;

class CDlgBuscarOp : public QDialog {
  Q_OBJECT
 public:
  CDlgBuscarOp(CEntornoQt& entorno, CDoc& doc, QWidget* padre);

  // The search key, in Windows-1252; built when the dialog closes with "Buscar".
  const std::string& Clave() const { return clave; }
  QComboBox* Combo() const { return combo; }
  QDateEdit* Fecha() const { return fecha; }

  void accept() override;

 private:
  QComboBox* combo;
  QDateEdit* fecha;
  std::string clave;
};
