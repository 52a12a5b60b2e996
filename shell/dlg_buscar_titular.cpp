/*
 * Asks for a holder's name in a combo box filled from the document and gives back the text of its
 * edit field. The constructor collects the names, sorts them, leaves the field empty and hands its
 * form to the shared layout function, which wires the buttons to accept and reject. The name is
 * read from the field on request, and no lookup is done here.
 */
#include "shell/dlg_buscar_titular.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

#include "document/doc.h"
#include "grid/texto.h"
#include "shell/entorno_qt.h"

namespace {

// Refuses a character the code page cannot hold, so a name typed here can match a stored one.
class CValidadorCp1252 : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& texto, int&) const override {
    return CabeEnCp1252(texto) ? Acceptable : Invalid;
  }
};

}  // namespace

QComboBox* CrearComboTexto(QWidget* padre, int ancho) {
  auto* combo = new QComboBox(padre);
  // lineEdit() is null until the box is editable, so this comes before the validator and the
  // length limit.
  combo->setEditable(true);
  // Enter in the field must not add the typed text to the list.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->lineEdit()->setValidator(new CValidadorCp1252(combo));
  if (ancho > 0) combo->lineEdit()->setMaxLength(ancho);
  // The lookup after "Buscar" is exact: a completion that changed the case of what was typed
  // would find a holder the user did not name.
  if (combo->completer()) combo->completer()->setCaseSensitivity(Qt::CaseSensitive);
  combo->setMinimumContentsLength(30);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return combo;
}

void OrdenarComoLista(QStringList& textos) {
  // Stable, so names that differ only in case keep the order they came in.
  std::stable_sort(textos.begin(), textos.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
}

CDlgBuscarTitular::CDlgBuscarTitular(CEntornoQt& entorno, CDoc& doc, QWidget* padre)
    : QDialog(padre) {
  setWindowTitle(entorno.Texto(21000));
  combo = CrearComboTexto(this, 0);
  QStringList nombres;
  doc.Titulares().Recorrer(
      [&](const std::string& nombre, const CCartera&) { nombres << DesdeCp1252(nombre); });
  OrdenarComoLista(nombres);
  combo->addItems(nombres);
  // Filling an empty box selects its first name, so the choice and the text are both cleared to
  // open blank.
  combo->setCurrentIndex(-1);
  combo->setEditText(QString());

  auto* formulario = new QFormLayout;
  formulario->addRow(new QLabel(entorno.Texto(21001), this), combo);
  MontarDialogoBusqueda(this, entorno, formulario);
  combo->setFocus();
}

std::string CDlgBuscarTitular::Nombre() const {
  std::string nombre;
  ACp1252(combo->currentText(), &nombre);
  return nombre;
}

void MontarDialogoBusqueda(QDialog* dialogo, CEntornoQt& entorno, QFormLayout* formulario) {
  auto* botones = new QDialogButtonBox(dialogo);
  QPushButton* buscar = botones->addButton(entorno.Texto(21002), QDialogButtonBox::AcceptRole);
  botones->addButton(entorno.Texto(21003), QDialogButtonBox::RejectRole);
  buscar->setDefault(true);
  QObject::connect(botones, &QDialogButtonBox::accepted, dialogo, &QDialog::accept);
  QObject::connect(botones, &QDialogButtonBox::rejected, dialogo, &QDialog::reject);
  // The layout takes over `formulario`, so the caller must not have installed it elsewhere.
  auto* capas = new QVBoxLayout(dialogo);
  capas->addLayout(formulario);
  capas->addWidget(botones);
}
