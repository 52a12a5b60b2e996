#include "shell/dlg_mensaje.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <array>
#include <memory>

#include "grid/texto.h"
#include "shell/apoyo_dialogos.h"

namespace {

struct CBoton {
  unsigned bit;
  int cadena;
  int resultado;
};
// The button table: mask bit, caption string, result (the control id of the resource).
constexpr std::array<CBoton, 6> kBotones = {{{BOTON_ACEPTAR, 101, 1},
                                             {BOTON_CANCELAR, 103, 2},
                                             {BOTON_CONTINUAR, 105, 3},
                                             {BOTON_CORREGIR, 108, 5},
                                             {BOTON_CONFIRMAR, 110, 6},
                                             {BOTON_BORRAR, 111, 7}}};

// Dialog template, in dialog units: 302 x 136, the icon at the top left, the text box beside it,
// the buttons at the foot.
constexpr int kAncho = 302, kAlto = 136;
constexpr int kIconoX = 12, kIconoY = 14;
constexpr int kTextoX = 44, kTextoY = 14, kTextoAncho = 246, kTextoAlto = 80;
constexpr int kBotonY = 112, kBotonAncho = 50, kBotonAlto = 14, kSeparacion = 10;

QStyle::StandardPixmap PixmapDe(Icono icono) {
  switch (icono) {
    case ICONO_EXCLAMACION:
      return QStyle::SP_MessageBoxWarning;
    case ICONO_STOP:
      return QStyle::SP_MessageBoxCritical;
    case ICONO_PREGUNTA:
      return QStyle::SP_MessageBoxQuestion;
    case ICONO_INFORMACION:
      break;
  }
  return QStyle::SP_MessageBoxInformation;
}

// Takes the events already waiting before the dialog opens, holding back a left release.
class CEsperaPrevia : public QObject {
 public:
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (retenida == nullptr && evento->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton && objeto->isWidgetType()) {
      destino = static_cast<QWidget*>(objeto);
      retenida.reset(static_cast<QMouseEvent*>(evento)->clone());
      if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) d->interrupt();
      return true;
    }
    return false;
  }

  void Esperar() {
    qApp->installEventFilter(this);
    // Returns as soon as nothing is waiting any more, or at once after a held release.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    qApp->removeEventFilter(this);
  }

  // Delivers the held release again, to its window, if that still exists.
  void Devolver() {
    if (retenida != nullptr && destino != nullptr)
      QCoreApplication::postEvent(destino, retenida.release());
  }

 private:
  QPointer<QWidget> destino;
  std::unique_ptr<QMouseEvent> retenida;
};

}  // namespace

CVentanaMensaje::CVentanaMensaje(CEntorno& entorno_, const CMensajeCompuesto& mensaje,
                                 QWidget* principal_)
    : QDialog(principal_), entorno(entorno_), principal(principal_) {
  setModal(true);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  Componer(mensaje);
  EncajarEnPantalla(this);
}

void CVentanaMensaje::Componer(const CMensajeCompuesto& mensaje) {
  const QFont f = font();
  setWindowTitle(DesdeCp1252(mensaje.titulo));
  resize(UnidadesX(f, kAncho), UnidadesY(f, kAlto));

  icono = new QLabel(this);
  const int lado = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icono->setPixmap(
      style()->standardIcon(PixmapDe(mensaje.icono), nullptr, this).pixmap(lado, lado));
  icono->setGeometry(UnidadesX(f, kIconoX), UnidadesY(f, kIconoY), lado, lado);

  caja = new QLabel(DesdeCp1252(mensaje.texto), this);
  caja->setObjectName(QStringLiteral("texto"));
  caja->setWordWrap(true);
  caja->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  caja->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // The box gets the text's width on one line spread over as many lines as the template's box
  // width needs, and one line more in height; the dialog grows or shrinks by as much.
  const QFontMetrics medida(caja->font());
  const int l = medida.height() + medida.leading();
  const int w = medida.horizontalAdvance(caja->text());
  const int b = UnidadesX(f, kTextoAncho);
  const int n = w > b ? w / b + 1 : 1;
  int anchoCaja = std::max(w / n, 1);
  int altoCaja = (n + 1) * l;
  // Explicit line breaks and long words can need more lines than the rule counts: the box then
  // grows to hold them, so no line of the message is ever cut off.
  anchoCaja = std::max(anchoCaja, std::min(b, caja->sizeHint().width()));
  altoCaja = std::max(altoCaja, caja->heightForWidth(anchoCaja));
  const int dx = anchoCaja - b;
  const int dy = altoCaja - UnidadesY(f, kTextoAlto);
  caja->setGeometry(UnidadesX(f, kTextoX), UnidadesY(f, kTextoY), anchoCaja, altoCaja);
  int anchoDialogo = std::max(width() + dx, UnidadesX(f, kTextoX) + anchoCaja + UnidadesX(f, 12));
  const int altoDialogo = height() + dy;

  // The buttons of the mask in table order, one row centred in the dialog.
  int ab = UnidadesX(f, kBotonAncho);
  const int hb = UnidadesY(f, kBotonAlto);
  const int sep = UnidadesX(f, kSeparacion);
  for (const CBoton& b : kBotones) {
    if ((mensaje.botones & b.bit) == 0) continue;
    auto* boton = new QPushButton(TextoRecurso(entorno, b.cadena), this);
    boton->setObjectName(QStringLiteral("boton%1").arg(b.resultado));
    const int r = b.resultado;
    connect(boton, &QPushButton::clicked, this, [this, r] {
      resultado = r;
      done(r);
    });
    botones.append(boton);
  }
  if (!botones.isEmpty()) {
    botones.first()->setDefault(true);
    botones.first()->setFocus();
  }
  // Every button as wide as the widest caption needs in this style, the row kept even.
  for (QPushButton* boton : botones) ab = std::max(ab, boton->sizeHint().width());
  const int k = static_cast<int>(botones.size());
  const int fila = k * ab + (k > 0 ? (k - 1) * sep : 0);
  anchoDialogo = std::max(anchoDialogo, fila + 2 * UnidadesX(f, 7));
  int x = (anchoDialogo - fila) / 2;
  const int y = UnidadesY(f, kBotonY) + dy;
  for (QPushButton* boton : botones) {
    boton->setGeometry(x, y, ab, hb);
    x += ab + sep;
  }
  setFixedSize(anchoDialogo, altoDialogo);
}

void CVentanaMensaje::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  // Centred on the main window (the screen when there is none).
  QRect marco = principal != nullptr
                    ? principal->window()->frameGeometry()
                    : (screen() != nullptr ? screen()->availableGeometry() : QRect());
  if (marco.isValid())
    move(marco.x() + marco.width() / 2 - width() / 2,
         marco.y() + marco.height() / 2 - height() / 2);
}

void CVentanaMensaje::reject() {
  resultado = 2;
  QDialog::reject();
}

int DibujarMensaje(CEntorno& entorno, const CMensajeCompuesto& mensaje, QWidget* principal) {
  CEsperaPrevia espera;
  espera.Esperar();
  // A window holding the mouse would keep the clicks from the dialog.
  QPointer<QWidget> captura = QWidget::mouseGrabber();
  if (captura != nullptr) captura->releaseMouse();
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  int resultado = 2;
  {
    CVentanaMensaje ventana(entorno, mensaje, principal);
    ventana.exec();
    resultado = ventana.Resultado();
  }
  QApplication::restoreOverrideCursor();
  if (captura != nullptr && captura->isVisible()) captura->grabMouse();
  if (principal != nullptr) principal->update();
  espera.Devolver();
  return resultado;
}
