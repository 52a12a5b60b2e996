#pragma once
// CDlgBuscarTitular, dialog 181 "Buscar un titular": a combo box with an edit field offering the
// names of the document's holders, sorted; the user types or picks a name and presses "Buscar".
// The caller (CDoc::IrATitular, through the environment) looks the name up exactly. Modal, one
// use; interface thread.

#include <QDialog>
#include <string>

class CDoc;
class CEntornoQt;
class QComboBox;
class QFormLayout;

class CDlgBuscarTitular : public QDialog {
  Q_OBJECT
 public:
  CDlgBuscarTitular(CEntornoQt& entorno, CDoc& doc, QWidget* padre);

  // The name as the edit field shows it, unchanged, in Windows-1252.
  std::string Nombre() const;
  QComboBox* Combo() const { return combo; }

 private:
  QComboBox* combo;
};

// An editable combo box whose edit field takes only what Windows-1252 can hold, as the tables do,
// up to `ancho` characters (0: no limit).
QComboBox* CrearComboTexto(QWidget* padre, int ancho);
// Sorts the texts as the list of a sorted combo box: case-blind alphabetical order.
void OrdenarComoLista(QStringList& textos);
// Lays out a find dialog: its fields (`formulario`) above the row of "Buscar" (the default
// button, accepting) and "Cancelar" (rejecting), in the texts of the current language.
void MontarDialogoBusqueda(QDialog* dialogo, CEntornoQt& entorno, QFormLayout* formulario);
