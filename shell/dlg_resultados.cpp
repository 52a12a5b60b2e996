#include "shell/dlg_resultados.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <array>

#include "document/doc.h"
#include "grid/texto.h"
#include "shell/apoyo_dialogos.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"

namespace {

constexpr std::array<int, 6> kAnchosTwips = {1815, 1155, 1140, 1110, 1440, 1605};
constexpr std::array<int, 6> kCabeceras = {22040, 22041, 22042, 22043, 22044, 22045};
constexpr int kTemaAyuda = 10;

void Mensaje(CEntorno& entorno, const char* clave) {
  CDlgMensaje dlg(entorno);
  dlg.Mostrar(clave, ICONO_INFORMACION, "");
}

bool EsCifra(int columna) { return columna == 1 || columna == 4 || columna == 5; }

CExplicadorFila& Explicador() {
  static CExplicadorFila explicador;
  return explicador;
}

}  // namespace

void FijarExplicadorFilas(CExplicadorFila explicador) { Explicador() = std::move(explicador); }

void OrdenResultados(CDoc& doc, QWidget* padre) {
  if (doc.Inconsistente()) Mensaje(doc.Entorno(), "KD00003");
  CDlgResultados dialogo(doc, padre);
  dialogo.exec();
}

CDlgResultados::CDlgResultados(CDoc& doc_, QWidget* padre) : QDialog(padre), doc(doc_) {
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  const QFont f = font();
  rotulo = new QLabel(this);
  rotulo->setGeometry(RectUnidades(f, 110, 19, 86, 10));
  rotulo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grupos = new QComboBox(this);
  grupos->setEditable(false);
  grupos->setGeometry(RectUnidades(f, 201, 17, 70, 13));
  rotulo->setBuddy(grupos);

  rejilla = new QTableWidget(0, 6, this);
  rejilla->setGeometry(RectUnidades(f, 7, 51, 378, 140));
  rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
  rejilla->verticalHeader()->hide();
  rejilla->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
  QFont negrita = rejilla->horizontalHeader()->font();
  negrita.setBold(true);
  rejilla->horizontalHeader()->setFont(negrita);
  rejilla->horizontalHeader()->setMinimumHeight(QFontMetrics(negrita).height() * 2 + 8);
  for (int c = 0; c < 6; ++c)
    rejilla->setColumnWidth(c, TwipsEnPantalla(f, kAnchosTwips[c]));

  explicacion = new QLabel(this);
  explicacion->setGeometry(RectUnidades(f, 7, 208, 378, 45));
  explicacion->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  explicacion->setWordWrap(true);
  explicacion->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  explicacion->setMargin(4);
  QPalette rojo = explicacion->palette();
  rojo.setColor(QPalette::WindowText, QColor(255, 0, 0));
  explicacion->setPalette(rojo);

  imprimir = new QPushButton(this);
  imprimir->setGeometry(RectUnidades(f, 60, 261, 50, 14));
  portapapeles = new QPushButton(this);
  portapapeles->setGeometry(RectUnidades(f, 132, 261, 54, 14));
  ayuda = new QPushButton(this);
  ayuda->setGeometry(RectUnidades(f, 208, 261, 50, 14));
  salir = new QPushButton(this);
  salir->setGeometry(RectUnidades(f, 280, 261, 50, 14));
  salir->setDefault(true);
  for (QPushButton* b : {imprimir, portapapeles, ayuda}) b->setAutoDefault(false);

  connect(salir, &QPushButton::clicked, this, &QDialog::accept);
  connect(imprimir, &QPushButton::clicked, this, &CDlgResultados::Imprimir);
  connect(portapapeles, &QPushButton::clicked, this, &CDlgResultados::CopiarAlPortapapeles);
  connect(ayuda, &QPushButton::clicked, this, [this] { PedirAyuda(this, kTemaAyuda); });
  setFixedSize(UnidadesX(f, 392), UnidadesY(f, 282));
  PonerTextos();
  AnchosDeColumna();

  // The groups whose file exists, F2 before F3, the first one selected.
  const CConfiguracion& cfg = doc.Entorno().Configuracion();
  const bool f2 = cfg.ExisteResultadoF2();
  if (f2) grupos->insertItem(0, QStringLiteral("F2"));
  if (cfg.ExisteResultadoF3()) grupos->insertItem(f2 ? 1 : 0, QStringLiteral("F3"));
  grupos->setCurrentIndex(grupos->count() > 0 ? 0 : -1);
  connect(grupos, &QComboBox::currentTextChanged, this, &CDlgResultados::MostrarGrupo);
  MostrarGrupo();
}

void CDlgResultados::PonerTextos() {
  setWindowTitle(TextoRecurso(22010));
  rotulo->setText(TextoRecurso(22011));
  QStringList cabeceras;
  for (int n : kCabeceras) cabeceras << TextoRecurso(n);
  rejilla->setHorizontalHeaderLabels(cabeceras);
  imprimir->setText(TextoRecurso(22012));
  portapapeles->setText(TextoRecurso(22013));
  ayuda->setText(TextoRecurso(22014));
  salir->setText(TextoRecurso(22015));
  for (QPushButton* b : {imprimir, portapapeles, ayuda, salir}) AjustarBoton(b);
  const QString g = Grupo();
  if (g == QLatin1String("F2")) explicacion->setText(TextoRecurso(1));
  if (g == QLatin1String("F3")) explicacion->setText(TextoRecurso(2));
}

void CDlgResultados::changeEvent(QEvent* evento) {
  if (evento->type() == QEvent::LanguageChange) PonerTextos();
  QDialog::changeEvent(evento);
}

void CDlgResultados::AnchosDeColumna() {
  // The grid's widths, or what a date, an amount of millions and the bold headings need in this
  // font when that is more; the dialog widens by what the grid then lacks.
  const QFontMetrics celdas(rejilla->font());
  const QFontMetrics cabeceras(rejilla->horizontalHeader()->font());
  const int relleno = celdas.averageCharWidth() * 2;
  int total = 0;
  for (int c = 0; c < 6; ++c) {
    int ancho = TwipsEnPantalla(font(), kAnchosTwips[static_cast<size_t>(c)]);
    const QString muestra = c == 0                ? QString(15, QLatin1Char('M'))
                            : c == 2 || c == 3    ? QStringLiteral("00/00/0000")
                            : c == 1              ? QStringLiteral("000.000")
                                                  : QStringLiteral("000.000.000");
    if (c != 0) ancho = std::max(ancho, celdas.horizontalAdvance(muestra) + relleno);
    for (const QString& linea : rejilla->horizontalHeaderItem(c)->text().split(QLatin1Char('\n')))
      ancho = std::max(ancho, cabeceras.horizontalAdvance(linea.trimmed()) + relleno);
    rejilla->setColumnWidth(c, ancho);
    total += ancho;
  }
  const int falta = total + 2 * rejilla->frameWidth() +
                    rejilla->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - rejilla->width();
  if (falta <= 0) return;
  for (QWidget* w : {static_cast<QWidget*>(rejilla), static_cast<QWidget*>(explicacion)})
    w->resize(w->width() + falta, w->height());
  for (QWidget* w : std::initializer_list<QWidget*>{rotulo, grupos, imprimir, portapapeles, ayuda, salir})
    w->move(w->x() + falta / 2, w->y());
  setFixedSize(width() + falta, height());
}

QString CDlgResultados::Grupo() const { return grupos->currentText(); }

void CDlgResultados::MostrarGrupo() {
  const QString g = Grupo();
  int cadena = 0;
  int grupo = -1;
  if (g == QLatin1String("F2")) {
    cadena = 1;
    grupo = 0;
  } else if (g == QLatin1String("F3")) {
    cadena = 2;
    grupo = 1;
  } else {
    return;
  }
  rejilla->setRowCount(0);
  filas.clear();
  const std::string ruta = RutaResultados(doc.Entorno().Configuracion().DirectorioLocal(), grupo);
  // A file that cannot be opened leaves the grid empty, without a message.
  if (LeerResultados(ruta, &filas)) {
    rejilla->setUpdatesEnabled(false);
    for (const CResultado& fila : filas) AnadirFila(fila, grupo);
    rejilla->setUpdatesEnabled(true);
  }
  explicacion->setText(TextoRecurso(cadena));
}

void CDlgResultados::AnadirFila(const CResultado& fila, int grupo) {
  const int r = rejilla->rowCount();
  rejilla->insertRow(r);
  const QString explicacion_ =
      Explicador() ? DesdeCp1252(Explicador()(doc, grupo, r)) : QString();
  const std::array<std::string, 6> textos = TextosCeldas(fila);
  for (int c = 0; c < 6; ++c) {
    const std::string& t = textos[static_cast<size_t>(c)];
    auto* celda = new QTableWidgetItem(DesdeCp1252(EsCifra(c) ? ConSeparadores(t) : t));
    // The cell keeps the text the results file gives, which the clipboard copies.
    celda->setData(Qt::UserRole, DesdeCp1252(t));
    if (!explicacion_.isEmpty()) celda->setToolTip(explicacion_);
    celda->setTextAlignment(EsCifra(c) ? (Qt::AlignRight | Qt::AlignVCenter)
                            : c == 0   ? (Qt::AlignLeft | Qt::AlignVCenter)
                                       : Qt::AlignCenter);
    rejilla->setItem(r, c, celda);
  }
}

void CDlgResultados::CopiarAlPortapapeles() {
  QClipboard* portapapeles_ = QGuiApplication::clipboard();
  if (portapapeles_ == nullptr) {
    Mensaje(doc.Entorno(), "ERRO003");
    return;
  }
  const std::string texto = TextoPortapapeles(filas, doc.Entorno().Cadena(61247));
  portapapeles_->setText(DesdeCp1252(texto), QClipboard::Clipboard);
}

CImpresionResultados CDlgResultados::Impresion() const {
  CImpresionResultados datos;
  datos.titular = doc.Titulo();
  datos.grupos.push_back({Grupo().toStdString(), filas});
  return datos;
}

void CDlgResultados::Imprimir() {
  if (Grupo().isEmpty()) return;
  const CImpresionResultados datos = Impresion();
  QPrinter impresora(QPrinter::HighResolution);
  impresora.setDocName(TextoRecurso(22010) + QLatin1Char(' ') + Grupo());
  // The preview's own print button opens the print dialog, which also prints to a PDF file.
  QPrintPreviewDialog vista(&impresora, this);
  vista.setWindowTitle(TextoRecurso(22010) + QLatin1Char(' ') + Grupo());
  connect(&vista, &QPrintPreviewDialog::paintRequested, this, [&datos](QPrinter* p) {
    QPainter pintor(p);
    PintarResultados(pintor, *p, datos);
  });
  vista.resize(900, 700);
  emit VistaPreviaAbierta(&vista);
  vista.exec();
}
