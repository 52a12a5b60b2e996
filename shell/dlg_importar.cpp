/*
 * Previews a CSV file of operations row by row and stores them only when the user confirms. Each
 * reading throws away the previous one, checks the rows one at a time, hands them to a table model
 * and works out whether something stands in the way; the summary and the import button follow from
 * that state. Storing takes the accepted rows back from the model, so what is stored is what was
 * shown. While reading or storing a large file the code lets events run, which is why cancelling
 * and re-entry are dealt with explicitly. The import command wraps all this with the choice of
 * file and the remembered folder.
 */
#include "shell/dlg_importar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <fstream>
#include <limits>

#include "document/ajustar.h"
#include "document/doc.h"
#include "document/explicacion.h"
#include "grid/texto.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/textos.h"

namespace {

// Strings of the dialog.
enum : int {
  // String numbers in the environment's table. The headings are read as kCabeceras + column, so
  // they must follow the order of CModeloPrevision::EColumna.
  kTitulo = 22700,
  kFichero = 22701,
  kCodificacion = 22702,
  kUtf8 = 22703,
  kWindows1252 = 22704,
  kReleer = 22705,
  kImportar = 22706,
  kCancelar = 22707,
  kCabeceras = 22708,  // seven, 22708..22714
  kPorImportar = 22715,
  kRechazadas = 22716,
  kDetectada = 22717,
  kRepetidas = 22718,
  kRepetir = 22719,
  kNoUtf8 = 22720,
  kUtf8ComoLatin1 = 22721,
  kLeyendo = 22722,
  kGuardando = 22723,
  kImportadas = 22724,
  kCancelada = 22725,
  kFiltroCsv = 22726,
  kFiltroTodos = 22727,
  kIlegible = 22728,
};

constexpr const char* kSeccionAjustes = "Aplicacion";
constexpr const char* kClaveCarpeta = "DirImportar";
// Rows read between two looks at the bar and the events.
constexpr int kFilasPorVistazo = 2048;

// "%s" by "%s", in order.
QString Rellenar(QString plantilla, const QStringList& valores) {
  for (const QString& v : valores) {
    const qsizetype i = plantilla.indexOf(QStringLiteral("%s"));
    if (i < 0) break;
    plantilla.replace(i, 2, v);
  }
  return plantilla;
}

// A figure as the grid shows it: "." between thousands, "," before the decimals.
QString ConSeparadores(double valor) { return QString::fromStdString(CifraExplicada(valor)); }

// Puts bars into the eight-character form: "31121999" becomes "31/12/1999". A result of another
// length, or eight blanks, gives an empty text.
QString FechaConBarras(const std::string& aaaammdd) {
  const std::string f = FechaDDMMAAAA(aaaammdd);
  if (f.size() != 8 || f == "        ") return QString();
  return QString::fromLatin1(f.substr(0, 2) + "/" + f.substr(2, 2) + "/" + f.substr(4, 4));
}

// For bytes straight from the file, whose encoding depends on the reading; the fields of an
// accepted operation are shown through DesdeCp1252 instead.
QString DesdeFichero(const std::string& bytes, bool latin1) {
  return latin1 ? DesdeCp1252(bytes) : QString::fromUtf8(bytes);
}

}  // namespace

CModeloPrevision::CModeloPrevision(CDoc& doc_, QObject* padre)
    : QAbstractTableModel(padre), doc(doc_) {}

int CModeloPrevision::rowCount(const QModelIndex& padre) const {
  // A table has no children, so a valid parent has no rows or columns.
  return padre.isValid() ? 0 : static_cast<int>(filas.size());
}

int CModeloPrevision::columnCount(const QModelIndex& padre) const {
  return padre.isValid() ? 0 : kColumnas;
}

// A non-empty `motivo` marks a refused row: it turns red and shows its raw fields, while an
// accepted row shows the converted operation.
QVariant CModeloPrevision::data(const QModelIndex& indice, int rol) const {
  if (!indice.isValid() || indice.row() >= static_cast<int>(filas.size())) return QVariant();
  const CFilaImportada& f = filas[static_cast<size_t>(indice.row())];
  const bool rechazada = !f.motivo.empty();
  const int c = indice.column();
  if (rol == Qt::ForegroundRole) return rechazada ? QColor(200, 0, 0) : QVariant();
  if (rol == Qt::TextAlignmentRole) {
    const bool numero = c == kLinea || c == kTitulos || c == kImporte;
    return QVariant::fromValue(Qt::AlignVCenter | (numero ? Qt::AlignRight : Qt::AlignLeft));
  }
  // The tooltip repeats the cell's text, so a reason or description cut off by the column width
  // can still be read.
  if (rol != Qt::DisplayRole && rol != Qt::ToolTipRole) return QVariant();
  if (c == kLinea) return f.linea;
  if (c == kMotivo) return QString::fromUtf8(f.motivo);
  if (rechazada) {
    // The fields as the file has them, so the user finds what to fix.
    const size_t campo = static_cast<size_t>(c - kDescripcion);
    // Field 0 belongs to kDescripcion, which is column 1, so kFecha (column 3) reads field 2. A
    // refused row may have fewer fields than columns; the missing ones show blank.
    if (campo >= f.campos.size()) return QString();
    return DesdeFichero(f.campos[campo], latin1);
  }
  switch (c) {
    case kDescripcion:
      return DesdeCp1252(SinBlancosFinales(f.op.descrip));
    case kCodigo:
      return DesdeCp1252(SinBlancosFinales(f.op.operac));
    case kFecha:
      return FechaConBarras(f.op.fecha);
    // As the grid shows them: an "ACL" has no amount and a "DA " no titles.
    case kTitulos:
      // Codes are padded to three characters, hence the blank in "DA ". Only a zero is hidden: a
      // figure other than zero is shown even where none is expected.
      return f.op.operac == "DA " && f.op.ntitul_1 == 0 ? QString() : ConSeparadores(f.op.ntitul_1);
    case kImporte:
      return f.op.operac == "ACL" && f.op.importe == 0 ? QString() : ConSeparadores(f.op.importe);
    default:
      return QVariant();
  }
}

QVariant CModeloPrevision::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
  if (orientacion != Qt::Horizontal || rol != Qt::DisplayRole || seccion < 0 ||
      seccion >= kColumnas)
    return QAbstractTableModel::headerData(seccion, orientacion, rol);
  // Read from the table at each call, so a change of language needs only the signal sent by
  // CambioDeIdioma. Example: kFecha is 3 and takes string 22711.
  return DesdeCp1252(doc.Entorno().Cadena(kCabeceras + seccion));
}

void CModeloPrevision::Reemplazar(std::vector<CFilaImportada> nuevas, bool latin1_) {
  // Rows and encoding change together inside the reset, so no view can draw the new rows with the
  // old encoding.
  beginResetModel();
  latin1 = latin1_;
  filas = std::move(nuevas);
  endResetModel();
}

void CModeloPrevision::CambioDeIdioma() {
  emit headerDataChanged(Qt::Horizontal, 0, kColumnas - 1);
}

CDlgImportar::CDlgImportar(CDoc& doc_, const QString& ruta_, QWidget* padre)
    : QDialog(padre), doc(doc_), ruta(ruta_) {
  setObjectName("dlgImportar");
  modelo = new CModeloPrevision(doc, this);
  fichero = new QLabel(this);
  fichero->setTextInteractionFlags(Qt::TextSelectableByMouse);
  etiquetaCodificacion = new QLabel(this);
  codificacion = new QComboBox(this);
  // Two blank entries, named later by PonerTextos. Their positions carry the meaning: 0 is UTF-8
  // and 1 is Windows-1252, as Prever and MostrarResumen read them.
  codificacion->addItems({QString(), QString()});
  etiquetaCodificacion->setBuddy(codificacion);
  detectadaTexto = new QLabel(this);
  releer = new QPushButton(this);
  releer->setAutoDefault(false);
  tabla = new QTableView(this);
  tabla->setModel(modelo);
  tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
  tabla->setSelectionMode(QAbstractItemView::SingleSelection);
  tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tabla->verticalHeader()->hide();
  tabla->verticalHeader()->setDefaultSectionSize(tabla->fontMetrics().height() + 6);
  tabla->setWordWrap(false);
  tabla->horizontalHeader()->setStretchLastSection(true);
  resumen = new QLabel(this);
  resumen->setWordWrap(true);
  resumen->setTextFormat(Qt::PlainText);
  repetir = new QCheckBox(this);
  importar = new QPushButton(this);
  importar->setDefault(true);
  cancelar = new QPushButton(this);
  cancelar->setAutoDefault(false);

  auto* arriba = new QHBoxLayout;
  arriba->addWidget(etiquetaCodificacion);
  arriba->addWidget(codificacion);
  arriba->addWidget(detectadaTexto, 1);
  arriba->addWidget(releer);
  auto* botones = new QHBoxLayout;
  botones->addWidget(repetir);
  botones->addStretch(1);
  botones->addWidget(importar);
  botones->addWidget(cancelar);
  auto* todo = new QVBoxLayout(this);
  todo->addWidget(fichero);
  todo->addLayout(arriba);
  todo->addWidget(tabla, 1);
  todo->addWidget(resumen);
  todo->addLayout(botones);
  setTabOrder(codificacion, releer);
  setTabOrder(releer, tabla);
  setTabOrder(tabla, repetir);
  setTabOrder(repetir, importar);
  setTabOrder(importar, cancelar);

  PonerTextos();
  resize(fontMetrics().averageCharWidth() * 120, fontMetrics().height() * 30);
  connect(releer, &QPushButton::clicked, this, &CDlgImportar::Prever);
  // Choosing another encoding reads the file again at once.
  connect(codificacion, &QComboBox::currentIndexChanged, this, [this] { Prever(); });
  // The rows do not depend on this box, so only the objection is worked out again, without another
  // reading. There is no forecast to ask after a failed or cancelled reading.
  connect(repetir, &QCheckBox::toggled, this, [this] {
    if (prevision)
      objecion = prevision->Objecion(AUtf8(doc.NombreTitular()),
                                     std::numeric_limits<int64_t>::max(), repetir->isChecked());
    MostrarResumen();
  });
  connect(importar, &QPushButton::clicked, this, &CDlgImportar::Importar);
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

  // The encoding the file reads in comes first; the user may switch it.
  {
    // If the file does not open, `detectada` keeps its initial UTF-8 and the Prever below reports
    // the failure.
    std::ifstream entrada(QFile::encodeName(ruta).toStdString(), std::ios::binary);
    if (entrada) detectada = DetectarCodificacion(entrada);
  }
  // The signal is already connected to Prever; unblocked, selecting entry 1 here would read the
  // file once more than needed.
  const QSignalBlocker sinAviso(codificacion);
  codificacion->setCurrentIndex(detectada == ECodificacionImportacion::kUtf8 ? 0 : 1);
  Prever();
  tabla->setFocus();
}

CDlgImportar::~CDlgImportar() = default;

QString CDlgImportar::T(int numero) const { return DesdeCp1252(doc.Entorno().Cadena(numero)); }

void CDlgImportar::PonerTextos() {
  setWindowTitle(T(kTitulo));
  fichero->setText(Rellenar(T(kFichero), {QDir::toNativeSeparators(ruta)}));
  etiquetaCodificacion->setText(T(kCodificacion));
  codificacion->setItemText(0, T(kUtf8));
  codificacion->setItemText(1, T(kWindows1252));
  detectadaTexto->setText(Rellenar(
      T(kDetectada), {T(detectada == ECodificacionImportacion::kUtf8 ? kUtf8 : kWindows1252)}));
  releer->setText(T(kReleer));
  repetir->setText(T(kRepetir));
  importar->setText(T(kImportar));
  cancelar->setText(T(kCancelar));
  modelo->CambioDeIdioma();
}

// Leaves the dialog in one of four states: unreadable file, no import opened, cancelled, or read
// with its rows in the model. Each way out replaces the model's rows and refreshes the summary, so
// the button never reflects an earlier reading.
void CDlgImportar::Prever() {
  // What a reading before this one foresaw is forgotten: a new import is foreseen afresh.
  prevision.reset();
  importacion.reset();
  objecion = CObjecionImportacion();
  leido = cancelada = false;
  errorLectura.clear();
  const bool latin1 = codificacion->currentIndex() == 1;
  std::vector<CFilaImportada> filas;
  std::ifstream entrada(QFile::encodeName(ruta).toStdString(), std::ios::binary);
  if (!entrada) {
    errorLectura = Rellenar(T(kIlegible), {QDir::toNativeSeparators(ruta)});
    modelo->Reemplazar({}, latin1);
    MostrarResumen();
    return;
  }
  importacion = std::make_unique<CImportacion>(doc);
  if (!importacion->Abierta()) {
    // The table layer has said why.
    importacion.reset();
    modelo->Reemplazar({}, latin1);
    MostrarResumen();
    return;
  }
  prevision = std::make_unique<CPrevisionImportacion>(doc, *importacion, latin1);
  const qint64 tamano = QFileInfo(ruta).size();
  std::unique_ptr<QProgressDialog> barra;
  // Above 200 * 1024 = 204800 bytes. The bar counts thousandths of the file, and since it exists
  // only for such sizes, the division by `tamano` below cannot be by zero.
  if (tamano > kBytesConProgreso) {
    barra = std::make_unique<QProgressDialog>(T(kLeyendo), T(kCancelar), 0, 1000, this);
    barra->setWindowModality(Qt::WindowModal);
    barra->setMinimumDuration(0);
    barra->setValue(0);
    if (alProgreso) alProgreso(barra.get());
  }
  CLectorCsv lector(entrada);
  if (!lector.LeerCabecera()) {
    // A bad header is shown as a single refused row with its line and reason. No data row is read
    // and `leido` stays false, so importing stays disabled.
    CFilaImportada f;
    f.linea = lector.LineaError();
    f.motivo = lector.Error();
    filas.push_back(std::move(f));
    objecion.clase = CObjecionImportacion::kRechazadas;
  } else {
    CFilaCsv leida;
    int vistas = 0;
    while (lector.Siguiente(&leida)) {
      // The row is added first and filled in place; accepted or refused, it stays in the list in
      // file order.
      filas.emplace_back();
      prevision->Revisar(leida, &filas.back());
      if (barra && ++vistas % kFilasPorVistazo == 0) {
        const std::streamoff donde = entrada.tellg();
        // tellg() gives -1 once the stream has failed, for instance at its end, and the bar then
        // keeps its value. At byte 100000 of 400000 it shows 250.
        if (donde > 0) barra->setValue(static_cast<int>(donde * 1000 / tamano));
        // Lets the bar repaint and a click on Cancel arrive; without it wasCanceled() might not
        // see the click until the reading was over.
        QCoreApplication::processEvents();
        if (barra->wasCanceled()) {
          cancelada = true;
          break;
        }
      }
    }
    // The closing check and the objection need the whole file, so a cancelled reading skips them.
    // FinDeFichero may add one last row of its own.
    if (!cancelada) {
      CFilaImportada fin;
      if (prevision->FinDeFichero(lector, &fin)) filas.push_back(std::move(fin));
      leido = true;
      objecion = prevision->Objecion(AUtf8(doc.NombreTitular()),
                                     std::numeric_limits<int64_t>::max(), repetir->isChecked());
    }
  }
  // The bar goes before the table is filled and measured.
  barra.reset();
  if (cancelada) {
    // Nothing read is kept: what was foreseen is not what the file holds.
    filas.clear();
    prevision.reset();
    importacion.reset();
  }
  modelo->Reemplazar(std::move(filas), latin1);
  tabla->resizeColumnsToContents();
  MostrarResumen();
}

// Every condition must hold: the file read to its end, a forecast alive, no objection at all and
// at least one row to store. Importar asks again, so calling it directly obeys the same rule as
// the button.
bool CDlgImportar::PuedeImportar() const {
  return leido && !cancelada && prevision && errorLectura.isEmpty() &&
         objecion.clase == CObjecionImportacion::kNinguna && prevision->Previstas() > 0;
}

// Rebuilds the summary, its colour, the repeat box and the import button from the current state;
// call it after any change to that state.
void CDlgImportar::MostrarResumen() {
  QStringList lineas;
  if (!errorLectura.isEmpty()) lineas << errorLectura;
  if (cancelada) lineas << T(kCancelada);
  const int64_t rechazadas = prevision ? prevision->Rechazadas() : 0;
  if (prevision && leido)
    lineas << Rellenar(T(kPorImportar),
                       {QString::fromStdString(ConMillares(prevision->Previstas()))});
  switch (objecion.clase) {
    case CObjecionImportacion::kNinguna:
      break;
    case CObjecionImportacion::kRechazadas: {
      // A refused header never went through Revisar, so the forecast's count is still zero
      // although one line is shown in red.
      int64_t n = rechazadas;
      if (n == 0) n = 1;  // the header
      lineas << Rellenar(T(kRechazadas), {QString::fromStdString(ConMillares(n))});
      // The hint makes sense only while the file is being read as UTF-8.
      if (objecion.noUtf8 && codificacion->currentIndex() == 0) lineas << T(kNoUtf8);
      break;
    }
    case CObjecionImportacion::kUtf8ComoLatin1:
      lineas << Rellenar(T(kUtf8ComoLatin1),
                         {QString::fromUtf8(objecion.texto), QString::number(objecion.linea)});
      break;
    case CObjecionImportacion::kRepetidas:
      lineas << T(kRepetidas);
      break;
    // The remaining classes bring their own texts, one line each.
    default:
      for (const std::string& t : objecion.textos) lineas << QString::fromUtf8(t);
      break;
  }
  resumen->setText(lineas.join(u'\n'));
  // Repeated rows still disable the button, but they are not shown in red because the user can
  // settle them with the box.
  const bool bloqueo = objecion.clase != CObjecionImportacion::kNinguna &&
                       objecion.clase != CObjecionImportacion::kRepetidas;
  resumen->setStyleSheet(bloqueo || !errorLectura.isEmpty() ? QStringLiteral("color: #c80000;")
                                                            : QString());
  // Offered only when the whole file is a repeat: 12 foreseen, 12 repeated and none refused shows
  // the box; 11 repeated hides it.
  const bool hayRepetidas = prevision && leido && prevision->Previstas() > 0 &&
                            prevision->Repetidas() == prevision->Previstas() && rechazadas == 0;
  repetir->setVisible(hayRepetidas);
  importar->setEnabled(PuedeImportar());
}

void CDlgImportar::Importar() {
  if (!PuedeImportar()) return;
  std::vector<COperacion> operaciones;
  operaciones.reserve(static_cast<size_t>(prevision->Previstas()));
  // The model may also hold rows with a reason, which have no operation to store.
  for (const CFilaImportada& f : modelo->Filas())
    if (f.motivo.empty()) operaciones.push_back(f.op);
  std::unique_ptr<QProgressDialog> barra;
  if (QFileInfo(ruta).size() > kBytesConProgreso) {
    // No Cancel: the store is one change, never cut off half way.
    barra = std::make_unique<QProgressDialog>(T(kGuardando), QString(), 0,
                                              static_cast<int>(operaciones.size()), this);
    barra->setCancelButton(nullptr);
    barra->setWindowModality(Qt::WindowModal);
    barra->setMinimumDuration(0);
    barra->setValue(0);
    if (alProgreso) alProgreso(barra.get());
  }
  // The callback below runs events while storing, so the dialog is disabled to keep its buttons
  // from starting another reading or import.
  setEnabled(false);
  // `n` moves a bar whose range is the number of operations; for a small file there is no bar and
  // the callback does nothing.
  importadas = GuardarPrevistas(*importacion, operaciones, [&barra](int64_t n) {
    if (!barra) return;
    barra->setValue(static_cast<int>(n));
    // Painted, but no key or click reaches the program until the store is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  barra.reset();
  setEnabled(true);
  // Both are spent after a store, whatever its result; Prever makes new ones if the dialog stays
  // open.
  prevision.reset();
  importacion.reset();
  if (importadas > 0) {
    accept();
  } else {
    // Nothing is live; what the file holds may be read again.
    Prever();
  }
}

// Picks a file, remembers its folder and runs the preview over it.
int64_t OrdenImportar(CDoc& doc, QWidget* padre,
                      const std::function<QString(const QString& carpeta)>& elegir) {
  CConfiguracion& ajustes = doc.Entorno().Configuracion();
  QString carpeta = QString::fromStdString(ajustes.LeerTexto(kSeccionAjustes, kClaveCarpeta, ""));
  // The remembered folder may be gone or never set; the home folder stands in for it.
  if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir()) carpeta = QDir::homePath();
  auto T = [&doc](int n) { return DesdeCp1252(doc.Entorno().Cadena(n)); };
  QString ruta;
  if (elegir) {
    ruta = elegir(carpeta);
  } else {
    QFileDialog dialogo(padre, T(kTitulo), carpeta,
                        T(kFiltroCsv) + QStringLiteral(";;") + T(kFiltroTodos));
    dialogo.setObjectName("dlgFicheroImportar");
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
      ruta = dialogo.selectedFiles().front();
  }
  if (ruta.isEmpty()) return 0;
  // Saved as soon as a file is chosen, so the folder is remembered even if the import is then
  // cancelled.
  ajustes.EscribirTexto(kSeccionAjustes, kClaveCarpeta,
                        QFileInfo(ruta).absolutePath().toStdString());
  CDlgImportar dlg(doc, ruta, padre);
  dlg.exec();
  // The count starts at zero and only Importar sets it, so closing the preview without importing
  // returns 0.
  return dlg.Importadas();
}
