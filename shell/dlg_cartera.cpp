/*
 * Shows the current holder's year-end portfolio as a two-level tree, securities above their lots,
 * and sends the same data to the printer, the clipboard or a CSV file. The constructor takes the
 * portfolio from the document once; the tree, the copied text, the printed page and the CSV are
 * then all made from that one list. Filling the window also sets the heading and the note, which
 * the printed page reads back from their labels, so it must come before printing. Nothing here
 * changes the document.
 */
#include "shell/dlg_cartera.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "document/doc.h"
#include "document/explicacion.h"
#include "grid/texto.h"
#include "store/codificacion.h"
#include "store/entorno.h"

namespace {

// String numbers in the environment's table. The column titles are read as kColumnas + i, so those
// four must stay consecutive and in column order.
enum : int {
  kTitulo = 22740,
  kTitular = 22741,
  kColumnas = 22742,  // four, 22742..22745
  kImprimir = 22746,
  kCopiar = 22747,
  kExportar = 22748,
  kSalir = 22749,
  kVacia = 22750,
  kInconsistente = 22751,
  kNota = 22752,
  kFiltroCsv = 22753,
  kNoEscrito = 22754,
};

// A figure as the grid shows it: "." between thousands, "," before the decimals.
QString ConSeparadores(double valor) { return QString::fromStdString(CifraExplicada(valor)); }

// Replaces the first "%s" only; a template without one comes back unchanged.
QString ConMarcador(QString plantilla, const QString& valor) {
  const qsizetype i = plantilla.indexOf(QStringLiteral("%s"));
  if (i >= 0) plantilla.replace(i, 2, valor);
  return plantilla;
}

}  // namespace

CDlgCartera::CDlgCartera(CDoc& doc_, QWidget* padre) : QDialog(padre), doc(doc_) {
  setObjectName("dlgCartera");
  // A copy kept for the life of the dialog: what is printed or exported is what the tree shows.
  cartera = doc.CarteraAFinDeAnio();
  cabecera = new QLabel(this);
  QFont negrita = cabecera->font();
  negrita.setBold(true);
  cabecera->setFont(negrita);
  arbol = new QTreeWidget(this);
  arbol->setColumnCount(4);
  arbol->setRootIsDecorated(true);
  arbol->setUniformRowHeights(true);
  arbol->setAlternatingRowColors(true);
  arbol->setSelectionMode(QAbstractItemView::SingleSelection);
  nota = new QLabel(this);
  nota->setWordWrap(true);
  imprimir = new QPushButton(this);
  copiar = new QPushButton(this);
  exportar = new QPushButton(this);
  salir = new QPushButton(this);
  // Buttons in a dialog are auto-default and would take over Enter when focused; with that off,
  // Enter stays with `salir`.
  for (QPushButton* b : {imprimir, copiar, exportar}) b->setAutoDefault(false);
  salir->setDefault(true);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  for (QPushButton* b : {imprimir, copiar, exportar, salir}) botones->addWidget(b);
  auto* todo = new QVBoxLayout(this);
  todo->addWidget(cabecera);
  todo->addWidget(arbol, 1);
  todo->addWidget(nota);
  todo->addLayout(botones);
  connect(imprimir, &QPushButton::clicked, this, &CDlgCartera::Imprimir);
  connect(copiar, &QPushButton::clicked, this, &CDlgCartera::Copiar);
  connect(exportar, &QPushButton::clicked, this, &CDlgCartera::Exportar);
  connect(salir, &QPushButton::clicked, this, &QDialog::accept);
  // Needs every widget above and `cartera` in place, since it fills them all.
  Llenar();
  resize(fontMetrics().averageCharWidth() * 100, fontMetrics().height() * 28);
  arbol->setFocus();
}

QString CDlgCartera::T(int numero) const { return DesdeCp1252(doc.Entorno().Cadena(numero)); }

void CDlgCartera::Llenar() {
  setWindowTitle(T(kTitulo));
  cabecera->setText(ConMarcador(T(kTitular), DesdeCp1252(doc.NombreTitular())) +
                    QStringLiteral(" \u2014 ") + T(kTitulo));
  QStringList columnas;
  for (int i = 0; i < 4; ++i) columnas << T(kColumnas + i);
  arbol->setHeaderLabels(columnas);
  arbol->clear();
  bool hayInconsistente = false;
  for (const CValorFinal& v : cartera) {
    auto* valor = new QTreeWidgetItem(arbol);
    // The asterisk repeats the red colour in text, so the mark also reaches the printed page,
    // where Html() sets no colours.
    valor->setText(0, DesdeCp1252(v.descripcion) + (v.inconsistente ? QStringLiteral(" *") : ""));
    // Column 1, the lot date, stays empty on a security's row, just as column 0 stays empty on its
    // lots.
    valor->setText(2, ConSeparadores(v.titulos));
    valor->setText(3, ConSeparadores(v.valor));
    QFont f = valor->font(0);
    f.setBold(true);
    for (int c = 0; c < 4; ++c) valor->setFont(c, f);
    if (v.inconsistente) {
      hayInconsistente = true;
      for (int c = 0; c < 4; ++c) valor->setForeground(c, QColor(200, 0, 0));
    }
    for (const CLoteFinal& l : v.lotes) {
      auto* lote = new QTreeWidgetItem(valor);
      lote->setText(1, QString::fromStdString(FechaLoteFinal(l)));
      lote->setText(2, ConSeparadores(l.titulos));
      lote->setText(3, ConSeparadores(l.valor));
    }
    // Runs after the lots are added, because it also right-aligns the figures of the child rows.
    for (int c = 2; c < 4; ++c) {
      valor->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
      for (int i = 0; i < valor->childCount(); ++i)
        valor->child(i)->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  // Expanded before the columns are measured, so that the widths take the lot rows into account.
  arbol->expandAll();
  for (int c = 0; c < 4; ++c) arbol->resizeColumnToContents(c);
  if (arbol->topLevelItemCount() > 0) arbol->setCurrentItem(arbol->topLevelItem(0));
  QString texto = cartera.empty() ? T(kVacia) : T(kNota);
  // The explanation of the asterisk goes on its own line, and only if some row carries one.
  if (hayInconsistente) texto += QStringLiteral("\n") + T(kInconsistente);
  nota->setText(texto);
  imprimir->setText(T(kImprimir));
  copiar->setText(T(kCopiar));
  exportar->setText(T(kExportar));
  salir->setText(T(kSalir));
  // An empty portfolio has nothing to copy or export. Printing stays enabled and gives the
  // headings with the "empty" note.
  copiar->setEnabled(!cartera.empty());
  exportar->setEnabled(!cartera.empty());
}

void CDlgCartera::Copiar() {
  QApplication::clipboard()->setText(QString::fromUtf8(TextoCarteraFinal(cartera)));
}

// Builds the page from `cartera` and from the texts already in `cabecera` and `nota`, with the
// tree's columns and row order. Every text put in is escaped, so a name holding "&" or "<" prints
// as it is written.
QString CDlgCartera::Html() const {
  QString h = QStringLiteral("<h3>") + cabecera->text().toHtmlEscaped() + QStringLiteral("</h3>");
  h +=
      QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>");
  for (int i = 0; i < 4; ++i)
    h += QStringLiteral("<th>") + T(kColumnas + i).toHtmlEscaped() + QStringLiteral("</th>");
  h += QStringLiteral("</tr>");
  // One table cell: `derecha` aligns figures to the right, `negrita` marks a security's row as
  // against its lots.
  auto celda = [](const QString& t, bool derecha, bool negrita) {
    QString c = derecha ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
    return c + (negrita ? QStringLiteral("<b>") : QString()) + t.toHtmlEscaped() +
           (negrita ? QStringLiteral("</b>") : QString()) + QStringLiteral("</td>");
  };
  for (const CValorFinal& v : cartera) {
    h += QStringLiteral("<tr>") +
         celda(DesdeCp1252(v.descripcion) + (v.inconsistente ? QStringLiteral(" *") : ""), false,
               true) +
         celda(QString(), false, true) + celda(ConSeparadores(v.titulos), true, true) +
         celda(ConSeparadores(v.valor), true, true) + QStringLiteral("</tr>");
    for (const CLoteFinal& l : v.lotes)
      h += QStringLiteral("<tr>") + celda(QString(), false, false) +
           celda(QString::fromStdString(FechaLoteFinal(l)), false, false) +
           celda(ConSeparadores(l.titulos), true, false) +
           celda(ConSeparadores(l.valor), true, false) + QStringLiteral("</tr>");
  }
  // Escaping comes first: done after the line breaks were put in, it would print the break tags as
  // text.
  h += QStringLiteral("</table><p>") + nota->text().toHtmlEscaped().replace(u'\n', "<br>") +
       QStringLiteral("</p>");
  return h;
}

void CDlgCartera::Imprimir() {
  QPrinter impresora(QPrinter::HighResolution);
  QPrintDialog dialogo(&impresora, this);
  if (dialogo.exec() != QDialog::Accepted) return;
  QTextDocument documento;
  documento.setHtml(Html());
  documento.print(&impresora);
}

// The titles go to the CSV as the table's own bytes, not through QString as on screen, and the
// result is written byte for byte.
bool CDlgCartera::ExportarA(const QString& ruta) {
  std::vector<std::string> columnas;
  for (int i = 0; i < 4; ++i) columnas.push_back(doc.Entorno().Cadena(kColumnas + i));
  const std::string csv = CsvCarteraFinal(cartera, columnas);
  QFile salida(ruta);
  // Each step runs only if the one before it succeeded. A short write counts as a failure, and
  // flush() brings out an error that buffering would otherwise hide until the file is closed.
  const bool bien = salida.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    salida.write(csv.data(), static_cast<qint64>(csv.size())) ==
                        static_cast<qint64>(csv.size()) &&
                    salida.flush();
  salida.close();
  if (!bien) {
    std::string ruta_cp;
    // The message box takes Windows-1252 text, so the path is converted before it replaces the
    // "%s".
    ACp1252(QDir::toNativeSeparators(ruta), &ruta_cp);
    std::string texto = doc.Entorno().Cadena(kNoEscrito);
    const size_t i = texto.find("%s");
    if (i != std::string::npos) texto.replace(i, 2, ruta_cp);
    doc.Entorno().CajaMensaje(texto, ICONO_STOP);
  }
  return bien;
}

void CDlgCartera::Exportar() {
  QString ruta;
  if (elegirFichero) {
    ruta = elegirFichero();
  } else {
    // The button's text serves as the caption, without the "&" that marks its shortcut key.
    QFileDialog dialogo(this, T(kExportar).remove(u'&'), QDir::homePath(), T(kFiltroCsv));
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets one: "cartera" becomes "cartera.csv".
    dialogo.setDefaultSuffix(QStringLiteral("csv"));
    if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
      ruta = dialogo.selectedFiles().front();
  }
  // An empty path means the user cancelled. The result is not looked at because ExportarA has
  // already shown any failure.
  if (!ruta.isEmpty()) ExportarA(ruta);
}
