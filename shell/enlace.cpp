/*
 * Turns a label into a clickable link: it sizes and paints its own text, opens the address on a
 * left click, and shows the outcome as the visited colour or a warning. Abrir rejects an address
 * without a scheme, then hands it to the launcher shared by the program's links or, when none is
 * set, to the desktop services. Either path ends in Terminado, at once or when the launcher calls
 * back. LanzadorEscritorio builds a launcher that runs a program and turns its exit status into
 * the same result codes.
 */
#include "shell/enlace.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <array>
#include <memory>
#include <utility>

#include "grid/texto.h"
#include "shell/apoyo_dialogos.h"
#include "store/entorno.h"
#include "store/recursos.h"

namespace {

// The lowest code that Terminado counts as success, since it tests for above 32.
constexpr int kExito = 33;
constexpr int kNoEncontrado = 2;
constexpr int kSinAplicacion = 31;

// A function-local static is built on first use, so a launcher can be set at any point of
// start-up.
CLanzadorEnlaces& Lanzador() {
  static CLanzadorEnlaces lanzador;
  return lanzador;
}

// The result codes of the "open" action and the strings that explain them.
constexpr std::array<std::pair<int, int>, 13> kTextosFallo = {{{0, 22301},
                                                               {2, 22302},
                                                               {3, 22303},
                                                               {5, 22304},
                                                               {8, 22305},
                                                               {11, 22306},
                                                               {26, 22307},
                                                               {27, 22308},
                                                               {28, 22309},
                                                               {29, 22310},
                                                               {30, 22311},
                                                               {31, 22312},
                                                               {32, 22313}}};

}  // namespace

CEnlace::CEnlace(CEntorno& entorno_, QWidget* padre) : QLabel(padre), entorno(entorno_) {
  setCursor(Qt::ArrowCursor);
  setAttribute(Qt::WA_TranslucentBackground);
}

// The address is filled first, so when both are empty both stay empty.
void CEnlace::Adjuntar() {
  if (direccion.isEmpty()) direccion = text();
  if (text().isEmpty()) setText(direccion);
  setToolTip(direccion);
  Ajustar();
}

void CEnlace::FijarDireccion(const QString& d) {
  direccion = d;
  setToolTip(direccion);
  Ajustar();
}

void CEnlace::FijarVisitado(bool v) {
  visitado = v;
  update();
}

void CEnlace::FijarSubrayado(bool s) {
  subrayado = s;
  Ajustar();
  update();
}

void CEnlace::FijarCursor(const QCursor& c) { setCursor(c); }

QFont CEnlace::FuenteEnlace() const {
  QFont f = font();
  f.setUnderline(subrayado);
  return f;
}

// Keeps the aligned edge in place while the size changes. QRect::right() is x + width - 1, hence
// the + 1: a right-aligned label at x 100, width 80, whose fitted width is 50 moves to x 130 and
// still ends at 179.
void CEnlace::Ajustar() {
  if (!ajustarAlTexto) return;
  const QSize tam = QFontMetrics(FuenteEnlace()).size(Qt::TextSingleLine, text()) + QSize(2, 2);
  QRect r = geometry();
  const Qt::Alignment a = alignment();
  int x = r.x();
  if (a & Qt::AlignRight)
    x = r.right() + 1 - tam.width();
  else if (a & Qt::AlignHCenter)
    x = r.center().x() - tam.width() / 2;
  int y = r.y();
  if (a & Qt::AlignVCenter) y = r.center().y() - tam.height() / 2;
  setGeometry(x, y, tam.width(), tam.height());
}

// Alignment is ignored here because Ajustar has already applied it by moving the widget.
void CEnlace::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(FuenteEnlace());
  p.setPen(ColorActual());
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

// The release must fall inside the label, so dragging off before letting go cancels the click.
void CEnlace::mouseReleaseEvent(QMouseEvent* evento) {
  if (evento->button() == Qt::LeftButton && rect().contains(evento->position().toPoint())) {
    Abrir();
    return;
  }
  QLabel::mouseReleaseEvent(evento);
}

int CEnlace::Abrir() {
  const QUrl url(direccion, QUrl::StrictMode);
  // An address without a scheme names no file or program here (the caption that stands in for
  // a missing address is such a one).
  if (!url.isValid() || url.scheme().isEmpty()) {
    Avisar(kNoEncontrado);
    return kNoEncontrado;
  }
  if (!Lanzador()) {
    const int resultado = QDesktopServices::openUrl(url) ? kExito : kSinAplicacion;
    Terminado(resultado);
    return resultado;
  }
  // The launcher says later whether a program took the address; the link may be gone by then.
  QPointer<CEnlace> yo(this);
  // With a launcher, the kExito returned below means only that the opening was handed over; a
  // failure reaches the user through Terminado.
  Lanzador()(url, [yo](int resultado) {
    if (yo) yo->Terminado(resultado);
  });
  return kExito;
}

void CEnlace::Terminado(int resultado) {
  if (resultado > 32)
    FijarVisitado(true);
  else
    Avisar(resultado);
}

void CEnlace::Avisar(int resultado) {
  QApplication::beep();
  QMessageBox aviso(QMessageBox::Warning, window()->windowTitle(), TextoFallo(entorno, resultado),
                    QMessageBox::Ok, this);
  aviso.setObjectName(QStringLiteral("avisoEnlace"));
  aviso.exec();
}

QString CEnlace::TextoFallo(CEntorno& entorno, int codigo) {
  QString texto;
  for (const auto& [c, cadena] : kTextosFallo) {
    if (c == codigo) texto = TextoRecurso(entorno, cadena);
  }
  // A code outside the table, such as 7, gets the general text with the number filled in.
  if (texto.isEmpty()) texto = DesdeCp1252(RellenarTexto(entorno.Cadena(22314), {codigo}));
  return TextoRecurso(entorno, 22300) + texto;
}

void FijarLanzadorEnlaces(CLanzadorEnlaces lanzador) { Lanzador() = std::move(lanzador); }

// The process belongs to the application, so it outlives the link that started it. Its result
// arrives through signals, which need a running event loop.
CLanzadorEnlaces LanzadorEscritorio(const QString& programa) {
  return [programa](const QUrl& url, std::function<void(int)> hecho) {
    // The address is one argument of a fixed program: no shell reads it.
    auto* proceso = new QProcess(qApp);
    // Shared because each connection holds its own copy of fin; whichever runs first reports, and
    // hecho is called once.
    auto avisado = std::make_shared<bool>(false);
    auto fin = [proceso, hecho, avisado](int resultado) {
      if (*avisado) return;
      *avisado = true;
      // Deferred deletion, as fin runs inside one of the process's own signals.
      proceso->deleteLater();
      hecho(resultado);
    };
    // A program that fails to start never emits finished, so it is reported here; a crash emits
    // both signals and is left to finished.
    QObject::connect(proceso, &QProcess::errorOccurred, proceso, [fin](QProcess::ProcessError e) {
      if (e == QProcess::FailedToStart) fin(kSinAplicacion);
    });
    QObject::connect(proceso, &QProcess::finished, proceso,
                     [fin](int estado, QProcess::ExitStatus como) {
                       // The launcher's codes: 2 the file does not exist, 3 no program for it,
                       // 4 the program failed.
                       if (como == QProcess::NormalExit && estado == 0)
                         fin(kExito);
                       else if (como == QProcess::NormalExit && estado == 2)
                         fin(kNoEncontrado);
                       else
                         fin(kSinAplicacion);
                     });
    proceso->setProcessChannelMode(QProcess::ForwardedChannels);
    // Started after the connections so that an immediate failure is not missed. Full encoding
    // turns a space into %20.
    proceso->start(programa, {url.toString(QUrl::FullyEncoded)});
  };
}
