#include "shell/ayuda.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <algorithm>
#include <cerrno>
#include <set>

#include "grid/texto.h"
#include "store/base_datos.h"
#include "store/entorno.h"
#include "store/recursos.h"

namespace {

// Strings of the help window.
constexpr int kTitulo = 23000;
constexpr int kContenido = 23001;
constexpr int kAtras = 23002;
constexpr int kAdelante = 23003;
constexpr int kBuscar = 23004;
constexpr int kPalabras = 23005;
constexpr int kEncontrados = 23006;
constexpr int kNoExiste = 23007;
constexpr int kNoSeLee = 23008;
constexpr int kDanado = 23009;
constexpr int kSinTema = 23010;
constexpr int kTemas = 23011;

constexpr const char* kEsquema = "tema";

QString Texto(CEntorno& entorno, int numero) { return DesdeCp1252(entorno.Cadena(numero)); }

QUrl UrlDeTema(uint32_t numero) {
  QUrl url;
  url.setScheme(kEsquema);
  url.setPath(QString::number(numero));
  return url;
}

// The context number of a "tema:N" address; false for any other.
bool NumeroDeUrl(const QUrl& url, uint32_t* numero) {
  if (url.scheme() != QLatin1String(kEsquema)) return false;
  bool bien = false;
  const qulonglong n = url.path().toULongLong(&bien);
  if (!bien || n > 0xFFFFFFFFull) return false;
  *numero = static_cast<uint32_t>(n);
  return true;
}

long long FechaFichero(const std::string& ruta) {
  const QFileInfo info(QString::fromStdString(ResolverRuta(ruta)));
  return info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
}

// Tells the user why the book at `ruta` could not be opened.
void AvisarFallo(CEntorno& entorno, const std::string& ruta, long error) {
  std::string texto;
  if (error == ENOENT || error == ENOTDIR)
    texto = RellenarTexto(entorno.Cadena(kNoExiste), {ruta});
  else if (error == EINVAL)
    texto = RellenarTexto(entorno.Cadena(kDanado), {ruta});
  else
    texto = RellenarTexto(entorno.Cadena(kNoSeLee), {ruta, error});
  entorno.CajaMensaje(texto, ICONO_EXCLAMACION);
}

// A book read on its own, for the pop-up, which must not disturb the window's history.
bool LeerLibro(CEntorno& entorno, const std::string& ruta, CLibroAyuda* libro) {
  long error = 0;
  if (libro->Cargar(ruta, &error)) return true;
  AvisarFallo(entorno, ruta, error);
  return false;
}

QPointer<CVentanaAyuda> ventanaUnica;

}  // namespace

CNavegadorAyuda::CNavegadorAyuda(const CLibroAyuda& libro_, QWidget* padre)
    : QTextBrowser(padre), libro(libro_) {
  // Links are followed here, never handed to the desktop: a book leads only to its own pages.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    uint32_t numero = 0;
    if (NumeroDeUrl(url, &numero) && libro.Tiene(numero)) setSource(url);
  });
}

QVariant CNavegadorAyuda::loadResource(int tipo, const QUrl& nombre) {
  uint32_t numero = 0;
  if (tipo == QTextDocument::HtmlResource && NumeroDeUrl(nombre, &numero))
    return QString::fromUtf8(libro.Pagina(numero));
  // Nothing outside the book is ever loaded: no file, no network.
  return QVariant();
}

CVentanaAyuda::CVentanaAyuda(CEntorno& entorno_, QWidget* padre)
    : QWidget(padre, Qt::Window), entorno(entorno_) {
  // The help window stands beside the main window, never instead of it: closing the main window
  // ends the program even while help is open.
  setAttribute(Qt::WA_QuitOnClose, false);
  navegador = new CNavegadorAyuda(libro, this);
  botonContenido = new QPushButton(this);
  botonAtras = new QPushButton(this);
  botonAdelante = new QPushButton(this);
  busqueda = new QLineEdit(this);
  botonBuscar = new QPushButton(this);
  encontrados = new QLabel(this);
  lista = new QListWidget(this);
  for (QWidget* w :
       std::initializer_list<QWidget*>{navegador, botonContenido, botonAtras, botonAdelante,
                                       busqueda, botonBuscar, encontrados, lista})
    w->setObjectName(w == navegador        ? "navegador"
                     : w == botonContenido ? "contenido"
                     : w == botonAtras     ? "atras"
                     : w == botonAdelante  ? "adelante"
                     : w == busqueda       ? "busqueda"
                     : w == botonBuscar    ? "buscar"
                     : w == encontrados    ? "encontrados"
                                           : "lista");

  auto* barra = new QHBoxLayout;
  barra->addWidget(botonContenido);
  barra->addWidget(botonAtras);
  barra->addWidget(botonAdelante);
  barra->addSpacing(16);
  barra->addWidget(busqueda, 1);
  barra->addWidget(botonBuscar);

  auto* izquierda = new QWidget(this);
  auto* columna = new QVBoxLayout(izquierda);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->addWidget(encontrados);
  columna->addWidget(lista);
  auto* division = new QSplitter(this);
  division->addWidget(izquierda);
  division->addWidget(navegador);
  division->setStretchFactor(1, 1);
  division->setSizes({200, 560});

  auto* todo = new QVBoxLayout(this);
  todo->addLayout(barra);
  todo->addWidget(division, 1);

  botonAtras->setEnabled(false);
  botonAdelante->setEnabled(false);
  connect(navegador, &QTextBrowser::backwardAvailable, botonAtras, &QWidget::setEnabled);
  connect(navegador, &QTextBrowser::forwardAvailable, botonAdelante, &QWidget::setEnabled);
  connect(botonAtras, &QPushButton::clicked, navegador, &QTextBrowser::backward);
  connect(botonAdelante, &QPushButton::clicked, navegador, &QTextBrowser::forward);
  // The keys a reader knows from any browser: Alt+Left and Alt+Right through the history,
  // Ctrl+F to the search field, Escape to put the window away.
  auto* atras = new QShortcut(QKeySequence::Back, this);
  connect(atras, &QShortcut::activated, navegador, &QTextBrowser::backward);
  auto* adelante = new QShortcut(QKeySequence::Forward, this);
  connect(adelante, &QShortcut::activated, navegador, &QTextBrowser::forward);
  auto* buscar = new QShortcut(QKeySequence::Find, this);
  connect(buscar, &QShortcut::activated, busqueda, [this] {
    busqueda->setFocus(Qt::ShortcutFocusReason);
    busqueda->selectAll();
  });
  auto* cerrar = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(cerrar, &QShortcut::activated, this, &QWidget::close);
  connect(botonContenido, &QPushButton::clicked, this, [this] { Ir(libro.Contenido()); });
  connect(botonBuscar, &QPushButton::clicked, this, &CVentanaAyuda::Buscar);
  connect(busqueda, &QLineEdit::returnPressed, this, &CVentanaAyuda::Buscar);
  connect(lista, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* elemento) { Ir(elemento->data(Qt::UserRole).toUInt()); });
  connect(lista, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* elemento) { Ir(elemento->data(Qt::UserRole).toUInt()); });
  // The window title follows the page on show; the history signal comes once the move is done.
  connect(navegador, &QTextBrowser::historyChanged, this, &CVentanaAyuda::PonerTitulo);

  AplicarTextos();
  resize(800, 560);
}

void CVentanaAyuda::PonerTitulo() {
  const QString general = Texto(entorno, kTitulo);
  const QString tema = QString::fromStdString(libro.Titulo(TemaActual()));
  setWindowTitle(tema.isEmpty() || tema == general ? general
                                                   : tema + QStringLiteral(" - ") + general);
}

void CVentanaAyuda::AplicarTextos() {
  botonContenido->setText(Texto(entorno, kContenido));
  botonAtras->setText(Texto(entorno, kAtras));
  botonAdelante->setText(Texto(entorno, kAdelante));
  botonBuscar->setText(Texto(entorno, kBuscar));
  busqueda->setPlaceholderText(Texto(entorno, kPalabras));
  PonerTitulo();
  if (encontrados->property("busqueda").toBool())
    encontrados->setText(DesdeCp1252(
        RellenarTexto(entorno.Cadena(kEncontrados), {static_cast<int>(lista->count())})));
  else
    encontrados->setText(Texto(entorno, kTemas));
}

void CVentanaAyuda::changeEvent(QEvent* evento) {
  if (evento->type() == QEvent::LanguageChange) AplicarTextos();
  QWidget::changeEvent(evento);
}

bool CVentanaAyuda::AbrirLibro(const std::string& ruta) {
  const long long fecha = FechaFichero(ruta);
  if (libro.Cargado() && ruta == rutaLibro && fecha == fechaLibro) return true;
  long error = 0;
  const bool bien = libro.Cargar(ruta, &error);
  // A different book: the pages seen belong to the old one.
  navegador->clear();
  navegador->clearHistory();
  rutaLibro = bien ? ruta : std::string();
  fechaLibro = bien ? fecha : -1;
  if (!bien) {
    lista->clear();
    hide();
    AvisarFallo(entorno, ruta, error);
    return false;
  }
  busqueda->clear();
  LlenarLista(libro.Numeros());
  return true;
}

void CVentanaAyuda::LlenarLista(const std::vector<uint32_t>& numeros) {
  lista->clear();
  // Topics that share a page appear once; the contents lead, the rest go by title, as a reader
  // looks for them.
  std::set<std::string> vistas;
  std::vector<std::pair<QString, uint32_t>> filas;
  for (uint32_t n : numeros) {
    if (!vistas.insert(libro.Pagina(n)).second) continue;
    filas.emplace_back(QString::fromStdString(libro.Titulo(n)), n);
  }
  const uint32_t contenido = libro.Contenido();
  std::stable_sort(filas.begin(), filas.end(), [contenido](const auto& a, const auto& b) {
    if ((a.second == contenido) != (b.second == contenido)) return a.second == contenido;
    return QString::localeAwareCompare(a.first, b.first) < 0;
  });
  for (const auto& [titulo, n] : filas) {
    auto* elemento = new QListWidgetItem(titulo, lista);
    elemento->setData(Qt::UserRole, n);
  }
}

void CVentanaAyuda::Ir(uint32_t numero) {
  if (!libro.Tiene(numero)) return;
  navegador->setSource(UrlDeTema(numero), QTextDocument::HtmlResource);
}

void CVentanaAyuda::MostrarDelante() {
  // Asked for from a modal dialog (the results' "Ayuda"), the window would open behind it and
  // take no keys: while that dialog is up the window is one of its own, so the user can read
  // and search it; it becomes free again, still open, when the dialog goes.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != this && modal != parentWidget() && !modal->isAncestorOf(this)) {
    const QRect sitio = geometry();
    const bool visible = isVisible();
    setParent(modal, Qt::Window);
    if (visible) setGeometry(sitio);
    modal->installEventFilter(this);
    dialogoDueno = modal;
  }
  show();
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
  // The keys come here: to the page, where they scroll and Tab reaches the links and fields.
  if (!isAncestorOf(QApplication::focusWidget())) navegador->setFocus(Qt::ActiveWindowFocusReason);
}

bool CVentanaAyuda::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == dialogoDueno && evento->type() == QEvent::Hide) Liberar();
  return QWidget::eventFilter(objeto, evento);
}

void CVentanaAyuda::Liberar() {
  if (!dialogoDueno) return;
  dialogoDueno->removeEventFilter(this);
  dialogoDueno = nullptr;
  const QRect sitio = geometry();
  const bool visible = isVisible();
  setParent(nullptr, Qt::Window);
  if (visible) {
    setGeometry(sitio);
    show();
  }
}

bool CVentanaAyuda::MostrarContenido(const std::string& ruta) {
  if (!AbrirLibro(ruta)) return false;
  Ir(libro.Contenido());
  MostrarDelante();
  return true;
}

bool CVentanaAyuda::MostrarTema(const std::string& ruta, uint32_t numero) {
  if (!AbrirLibro(ruta)) return false;
  if (!libro.Tiene(numero)) {
    Ir(libro.Contenido());
    MostrarDelante();
    entorno.CajaMensaje(RellenarTexto(entorno.Cadena(kSinTema), {static_cast<long>(numero)}),
                        ICONO_EXCLAMACION);
    return false;
  }
  Ir(numero);
  MostrarDelante();
  return true;
}

uint32_t CVentanaAyuda::TemaActual() const {
  uint32_t numero = 0;
  return libro.Cargado() && NumeroDeUrl(navegador->source(), &numero) ? numero : 0;
}

void CVentanaAyuda::Buscar() {
  if (!libro.Cargado()) return;
  const QString consulta = busqueda->text().trimmed();
  if (consulta.isEmpty()) {
    encontrados->setProperty("busqueda", false);
    LlenarLista(libro.Numeros());
  } else {
    encontrados->setProperty("busqueda", true);
    LlenarLista(libro.Buscar(consulta.toStdString()));
    if (lista->count() > 0) {
      lista->setCurrentRow(0);
      Ir(lista->item(0)->data(Qt::UserRole).toUInt());
    }
  }
  AplicarTextos();
}

CVentanaAyuda& VentanaAyuda(CEntorno& entorno) {
  // The window speaks for the environment it was made with: another one gets a window of its own.
  if (!ventanaUnica.isNull() && &ventanaUnica->Entorno() != &entorno) delete ventanaUnica.data();
  if (ventanaUnica.isNull()) {
    ventanaUnica = new CVentanaAyuda(entorno);
    // A window without parent would outlive the application's widgets; it goes with them.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, ventanaUnica.data(),
                     &QObject::deleteLater);
  }
  return *ventanaUnica;
}

void CerrarVentanaAyuda(CEntorno& entorno) {
  if (!ventanaUnica.isNull() && &ventanaUnica->Entorno() == &entorno) delete ventanaUnica.data();
}

bool AbrirAyudaContenido(CEntorno& entorno, const std::string& ruta) {
  return VentanaAyuda(entorno).MostrarContenido(ruta);
}

bool AbrirAyudaTema(CEntorno& entorno, const std::string& ruta, uint32_t numero) {
  return VentanaAyuda(entorno).MostrarTema(ruta, numero);
}

bool MostrarAyudaEmergente(CEntorno& entorno, const std::string& ruta, uint32_t numero,
                           const QPoint& punto) {
  CLibroAyuda libro;
  if (!LeerLibro(entorno, ruta, &libro)) return false;
  if (!libro.Tiene(numero)) {
    entorno.CajaMensaje(RellenarTexto(entorno.Cadena(kSinTema), {static_cast<long>(numero)}),
                        ICONO_EXCLAMACION);
    return false;
  }
  QWhatsThis::showText(punto, QString::fromUtf8(libro.Pagina(numero)));
  return true;
}
