/*
 * Converts dialog layout units, twips and resource texts into what Qt widgets take, passes help
 * requests to one handler held for the whole program, and refits dialogs too big for the screen.
 * The conversions share one horizontal base unit measured from the font, so sizes follow the font
 * in use. Refitting moves the dialog's children into a scrolling canvas and a button row that
 * stays in view, so it comes after the children are placed and the dialog has its natural size.
 */
#include "shell/apoyo_dialogos.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "grid/texto.h"
#include "store/entorno.h"

QString TextoRecurso(CEntorno& entorno, int numero) { return DesdeCp1252(entorno.Cadena(numero)); }

namespace {
// The horizontal base unit as the dialogs' layouts measure it: the mean width of the 52 Latin
// letters, rounded, rather than the font's declared average (narrower, digits and blanks
// included), so that the lines the layouts were made to hold still fit.
int BaseX(const QFont& fuente) {
  const int ancho = QFontMetrics(fuente).horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // ancho / 26 is twice the mean letter width, so adding 1 and halving rounds to nearest: 390
  // gives 15, then 8 for a mean of 7.5.
  return (ancho / 26 + 1) / 2;
}
}  // namespace

// Four units make one base width; multiplying first loses less to truncation: 50 units at base 7
// give 350 / 4 = 87.
int UnidadesX(const QFont& fuente, int unidades) { return unidades * BaseX(fuente) / 4; }

int UnidadesY(const QFont& fuente, int unidades) {
  return unidades * QFontMetrics(fuente).height() / 8;
}

QRect RectUnidades(const QFont& fuente, int x, int y, int ancho, int alto) {
  return QRect(UnidadesX(fuente, x), UnidadesY(fuente, y), UnidadesX(fuente, ancho),
               UnidadesY(fuente, alto));
}

namespace {
CManejadorAyuda& Manejador() {
  // Built on first use, so it exists however early a caller sets it. While it is empty, PedirAyuda
  // does nothing.
  static CManejadorAyuda manejador;
  return manejador;
}
}  // namespace

void FijarManejadorAyuda(CManejadorAyuda manejador) { Manejador() = std::move(manejador); }

void PedirAyuda(QWidget* padre, int tema) {
  if (Manejador()) Manejador()(padre, tema);
}

// Follows the font, not the screen's resolution: 900 twips give 60 pixels at base 6 and 80 at base
// 8.
int TwipsEnPantalla(const QFont& fuente, int twips) { return twips * BaseX(fuente) / 90; }

// Only widens, about the button's centre, so a longer translated caption fits; height and y stay.
void AjustarBoton(QPushButton* boton) {
  const int necesario = boton->sizeHint().width();
  if (necesario <= boton->width()) return;
  const QRect r = boton->geometry();
  boton->setGeometry(r.center().x() - necesario / 2, r.y(), necesario, r.height());
}

// Room kept for the window frame, which a dialog's size() leaves out.
QSize MargenMarco() { return QSize(16, 40); }

void EncajarEnPantalla(QDialog* dialogo) {
  const QScreen* pantalla =
      dialogo->parentWidget() != nullptr ? dialogo->parentWidget()->screen() : dialogo->screen();
  if (pantalla == nullptr) pantalla = QGuiApplication::primaryScreen();
  if (pantalla == nullptr) return;
  EncajarEnPantalla(dialogo, pantalla->availableGeometry());
}

namespace {
// The button row under a fitted dialog: as laid out while the dialog is as wide as it was made;
// narrower, its controls close up side by side, centred, and shrink together only when even
// that is too wide, so that no button ever leaves the screen.
class CFilaBotones : public QWidget {
 public:
  // Call once the controls are in the row at their natural places: only the children present now
  // are recorded and later arranged.
  void Fijar(int ancho, int alto) {
    anchoNatural = ancho;
    setFixedHeight(alto);
    setMinimumWidth(0);
    for (QObject* o : children())
      if (auto* w = qobject_cast<QWidget*>(o)) naturales.append({w, w->geometry()});
  }

 protected:
  void resizeEvent(QResizeEvent* evento) override {
    QWidget::resizeEvent(evento);
    QList<std::pair<QWidget*, QRect>> orden;
    // isHidden, unlike isVisible, is not true merely because the dialog has yet to be shown.
    for (const auto& [w, r] : naturales)
      if (!w->isHidden()) orden.append({w, r});
    std::sort(orden.begin(), orden.end(),
              [](const auto& a, const auto& b) { return a.second.x() < b.second.x(); });
    const int desplazamiento = (width() - anchoNatural) / 2;
    if (width() >= anchoNatural) {
      for (const auto& [w, r] : orden) w->move(r.x() + desplazamiento, r.y());
      return;
    }
    const int hueco = UnidadesX(font(), 4);
    int anchos = 0;
    for (const auto& [w, r] : orden) anchos += r.width();
    // Counts a gap at both ends too; total below drops those two. Three 80-pixel buttons with gap
    // 8 in a width of 212 leave 180 for 240, scale 0.75: each gets 60, at x 8, 76 and 144.
    const int huecos = orden.isEmpty() ? 0 : (static_cast<int>(orden.size()) + 1) * hueco;
    const double escala =
        anchos + huecos <= width() ? 1.0 : std::max(0.0, double(width() - huecos) / anchos);
    int total = huecos - 2 * hueco;
    for (const auto& [w, r] : orden) total += static_cast<int>(r.width() * escala);
    int x = std::max(hueco, (width() - total) / 2);
    for (const auto& [w, r] : orden) {
      const int a = static_cast<int>(r.width() * escala);
      w->setGeometry(x, r.y(), a, r.height());
      x += a + hueco;
    }
  }

 private:
  int anchoNatural = 0;
  // Geometries as first laid out; each resize computes from them, so rounding does not build up.
  QList<std::pair<QWidget*, QRect>> naturales;
};
}  // namespace

// The dialog must have no layout of its own yet, as one is installed here. If it already fits,
// nothing changes.
void EncajarEnPantalla(QDialog* dialogo, const QRect& disponible) {
  const QSize natural = dialogo->size();
  const QSize cabe = disponible.size() - MargenMarco();
  if (natural.width() <= cabe.width() && natural.height() <= cabe.height()) return;

  // The button row begins at the highest button; whatever sits beside it (a check box next to
  // "Aceptar") stays with it.
  QList<QWidget*> hijos;
  int arriba = natural.height();
  // Children are gathered first because setParent below alters the list being walked. With no
  // button, arriba stays at the full height.
  for (QObject* o : dialogo->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr || w->isWindow()) continue;
    hijos.append(w);
    if (qobject_cast<QPushButton*>(w) != nullptr) arriba = std::min(arriba, w->y());
  }
  auto* lienzo = new QWidget;
  lienzo->setObjectName(QStringLiteral("lienzo"));
  auto* pie = new CFilaBotones;
  pie->setObjectName(QStringLiteral("pie"));
  int altoLienzo = 0;
  for (QWidget* w : hijos) {
    const QRect r = w->geometry();
    // Read before setParent, which hides the widget, and put back afterwards.
    const bool visible = !w->isHidden();
    if (r.y() >= arriba) {
      w->setParent(pie);
      w->move(r.x(), r.y() - arriba);
    } else {
      w->setParent(lienzo);
      w->move(r.topLeft());
      altoLienzo = std::max(altoLienzo, r.bottom() + 1);
    }
    w->setVisible(visible);
  }
  lienzo->setFixedSize(natural.width(), std::max(altoLienzo, 1));
  pie->Fijar(natural.width(), natural.height() - arriba);

  auto* desplazable = new QScrollArea(dialogo);
  desplazable->setObjectName(QStringLiteral("desplazable"));
  desplazable->setFrameShape(QFrame::NoFrame);
  desplazable->setWidget(lienzo);
  desplazable->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  auto* capas = new QVBoxLayout(dialogo);
  capas->setContentsMargins(0, 0, 0, 0);
  capas->setSpacing(0);
  capas->addWidget(desplazable, 1);
  capas->addWidget(pie, 0);

  // One scroll bar's thickness is added so that a bar in one direction does not force the other:
  // 600x900 with room for 1008x728 and a 16-pixel bar gives 616x728.
  const int barra = desplazable->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QSize maximo(std::min(natural.width() + barra, cabe.width()),
                     std::min(natural.height() + barra, cabe.height()));
  // Capped by maximo so that the minimum cannot exceed the maximum on a very small screen. Both
  // limits precede resize, which is bounded by them.
  dialogo->setMinimumSize(
      std::min(UnidadesX(dialogo->font(), 120), maximo.width()),
      std::min(pie->height() + UnidadesY(dialogo->font(), 40), maximo.height()));
  dialogo->setMaximumSize(maximo);
  dialogo->resize(maximo);
  dialogo->setSizeGripEnabled(true);
}
