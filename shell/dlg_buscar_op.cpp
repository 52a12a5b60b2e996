/*
 * Fills the search dialog from the document's operations and, on acceptance, joins its two fields
 * into one key. The constructor reads each operation once to gather the descriptions; accept()
 * stores the key in clave before closing, so Clave() is ready when the dialog returns.
 */
#include "shell/dlg_buscar_op.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>

#include "document/doc.h"
#include "grid/texto.h"
#include "shell/dlg_buscar_titular.h"
#include "shell/entorno_qt.h"

CDlgBuscarOp::CDlgBuscarOp(CEntornoQt& entorno, CDoc& doc, QWidget* padre) : QDialog(padre) {
  setWindowTitle(entorno.Texto(21004));
  combo = CrearComboTexto(this, 0);
  // Descriptions that differ only in case are one entry, written as met first.
  QStringList descripciones;
  for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
    COperacion op;
    doc.LeerOperacion(i, op);
    // As stored the field carries its trailing blanks, which the search key drops anyway.
    const size_t fin = op.descrip.find_last_not_of(' ');
    // An all-blank description has no last character to keep, becomes empty and is skipped below.
    const QString d = DesdeCp1252(fin == std::string::npos ? "" : op.descrip.substr(0, fin + 1));
    if (d.isEmpty()) continue;
    if (!descripciones.contains(d, Qt::CaseInsensitive)) descripciones << d;
  }
  OrdenarComoLista(descripciones);
  combo->addItems(descripciones);
  // Adding items to an empty combo selects the first, so the choice is undone here.
  combo->setCurrentIndex(-1);
  combo->setEditText(QString());

  fecha = new QDateEdit(this);
  fecha->setDisplayFormat("dd/MM/yyyy");
  fecha->setDateRange(QDate(1900, 1, 1), QDate(1999, 12, 31));
  fecha->setDate(QDate(1999, 12, 31));
  fecha->setCalendarPopup(true);

  auto* formulario = new QFormLayout;
  formulario->addRow(new QLabel(entorno.Texto(21005), this), combo);
  formulario->addRow(new QLabel(entorno.Texto(21006), this), fecha);
  MontarDialogoBusqueda(this, entorno, formulario);
  combo->setFocus();
}

void CDlgBuscarOp::accept() {
  std::string descripcion;
  ACp1252(combo->currentText(), &descripcion);
  const size_t inicio = descripcion.find_first_not_of(" \t");
  const size_t fin = descripcion.find_last_not_of(" \t");
  // A blank description leaves the date alone as key. With "  luz " and 31/12/1999 the result is
  // "luz31121999".
  clave =
      inicio == std::string::npos ? std::string() : descripcion.substr(inicio, fin - inicio + 1);
  std::string dia;
  ACp1252(fecha->date().toString("ddMMyyyy"), &dia);
  clave += dia;
  QDialog::accept();
}
