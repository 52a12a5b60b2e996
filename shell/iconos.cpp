/*
 * Paints the icons with QPainter from a few shape helpers, each of which fits its drawing to the
 * rectangle or centre it is given. Later strokes cover earlier ones, so the order of the calls
 * inside a helper decides what is seen in front. ImagenDeArbol makes the 16-pixel pictures, which
 * IconoTitular and IconoRaiz turn into icons with a normal and a selected state. IconoBarra
 * combines shapes on a 32-pixel canvas according to the command number. IconoPrograma draws only
 * as a fallback and reuses the closed briefcase.
 */
#include "shell/iconos.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A new QPixmap has undefined contents, so it must be cleared before anything is painted on it;
// transparency also lets one picture be laid over another.
QPixmap Lienzo(int lado) {
  QPixmap p(lado, lado);
  p.fill(Qt::transparent);
  return p;
}

const QColor kCuero(150, 90, 40);
const QColor kCueroClaro(205, 140, 75);
const QColor kCarton(196, 160, 96);
const QColor kCartonClaro(232, 204, 148);
const QColor kTinta(40, 40, 40);

// A briefcase in the rectangle r; open shows its lid lifted and papers inside.
void Cartera(QPainter& g, const QRectF& r, bool abierta) {
  const qreal w = r.width(), h = r.height();
  // Line widths follow the size of r: about 0.9 pixels in the 15-wide tree picture and 2.9 in a
  // 47-wide one.
  g.setPen(QPen(kTinta, w / 16.0));
  // Handle.
  g.setBrush(Qt::NoBrush);
  g.drawRoundedRect(QRectF(r.left() + w * 0.35, r.top() + h * 0.08, w * 0.3, h * 0.22), 1.5, 1.5);
  const QRectF cuerpo(r.left() + w * 0.05, r.top() + h * 0.28, w * 0.9, h * 0.64);
  if (abierta) {
    g.setBrush(Qt::white);
    // The paper goes first so that the body hides its foot. It runs from 0.12h above the top of
    // cuerpo to 0.28h below it, and the open body starts 0.16h below, which leaves the upper 0.28h
    // of the sheet in view.
    g.drawRect(QRectF(cuerpo.left() + w * 0.12, cuerpo.top() - h * 0.12, w * 0.6, h * 0.4));
  }
  g.setBrush(abierta ? kCueroClaro : kCuero);
  // Opening lowers only the top edge; the bottom stays where it is, so both states stand on the
  // same line.
  g.drawRoundedRect(abierta ? cuerpo.adjusted(0, h * 0.16, 0, 0) : cuerpo, 2, 2);
  g.setPen(QPen(kCueroClaro.lighter(130), w / 16.0));
  // The seam's height also places the clasp, which is centred on y; moving one moves the other.
  const qreal y = abierta ? cuerpo.top() + h * 0.34 : cuerpo.top() + h * 0.22;
  g.drawLine(QPointF(cuerpo.left() + w * 0.06, y), QPointF(cuerpo.right() - w * 0.06, y));
  g.setPen(QPen(kTinta, w / 16.0));
  g.setBrush(QColor(230, 200, 60));
  g.drawRect(QRectF(r.left() + w * 0.44, y - h * 0.06, w * 0.12, h * 0.12));
}

// A cardboard box; open shows its flaps up.
void Caja(QPainter& g, const QRectF& r, bool abierta) {
  const qreal w = r.width(), h = r.height();
  g.setPen(QPen(kTinta, w / 16.0));
  const QRectF cuerpo(r.left() + w * 0.1, r.top() + h * 0.38, w * 0.8, h * 0.55);
  if (abierta) {
    g.setBrush(kCartonClaro);
    // Each flap leans outwards from the top edge of the body. Their inner feet fall at 0.45w and
    // 0.55w, so a gap of 0.1w stays open between them.
    QPolygonF izq({cuerpo.topLeft(), QPointF(r.left(), r.top() + h * 0.12),
                   QPointF(r.left() + w * 0.3, r.top() + h * 0.12),
                   QPointF(cuerpo.left() + w * 0.35, cuerpo.top())});
    QPolygonF der({cuerpo.topRight(), QPointF(r.right(), r.top() + h * 0.12),
                   QPointF(r.right() - w * 0.3, r.top() + h * 0.12),
                   QPointF(cuerpo.right() - w * 0.35, cuerpo.top())});
    g.drawPolygon(izq);
    g.drawPolygon(der);
  }
  g.setBrush(kCarton);
  g.drawRect(cuerpo);
  if (!abierta) {
    g.setBrush(kCartonClaro);
    // The lid ends at 0.40h while the body starts at 0.38h; the small overlap leaves no slit
    // between them, and the lid is drawn later so that its edge shows.
    g.drawRect(QRectF(r.left() + w * 0.05, r.top() + h * 0.22, w * 0.9, h * 0.18));
  }
  g.setPen(QPen(kCarton.darker(140), w / 16.0));
  g.drawLine(QPointF(r.center().x(), cuerpo.top()), QPointF(r.center().x(), cuerpo.bottom()));
}

void Candado(QPainter& g, const QRectF& r) {
  const qreal w = r.width(), h = r.height();
  g.setPen(QPen(kTinta, w / 9.0));
  g.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
  // the upper half of the ellipse. Its ends lie at 0.35h, where the two straight legs begin; the
  // legs run to 0.5h and the body, painted afterwards from 0.45h, covers their tips.
  g.drawArc(QRectF(r.left() + w * 0.22, r.top(), w * 0.56, h * 0.7), 0, 180 * 16);
  g.drawLine(QPointF(r.left() + w * 0.22, r.top() + h * 0.35),
             QPointF(r.left() + w * 0.22, r.top() + h * 0.5));
  g.drawLine(QPointF(r.right() - w * 0.22, r.top() + h * 0.35),
             QPointF(r.right() - w * 0.22, r.top() + h * 0.5));
  g.setPen(QPen(kTinta, w / 12.0));
  g.setBrush(QColor(240, 200, 40));
  g.drawRoundedRect(QRectF(r.left() + w * 0.08, r.top() + h * 0.45, w * 0.84, h * 0.52), 1.5, 1.5);
  g.setBrush(kTinta);
  g.drawEllipse(QPointF(r.center().x(), r.top() + h * 0.68), w * 0.08, w * 0.08);
}

// A person's head and shoulders, for the holder buttons.
void Persona(QPainter& g, const QRectF& r, const QColor& color) {
  const qreal w = r.width(), h = r.height();
  g.setPen(QPen(kTinta, 1.5));
  g.setBrush(color);
  QPainterPath hombros;
  hombros.moveTo(r.left() + w * 0.08, r.bottom());
  // Both control points are at 0.55h, but the curve rises only to about 0.66h (0.25 * 1 + 0.75 *
  // 0.55), which keeps the shoulders below the head, whose lower edge is at 0.48h.
  hombros.cubicTo(r.left() + w * 0.08, r.top() + h * 0.55, r.right() - w * 0.08, r.top() + h * 0.55,
                  r.right() - w * 0.08, r.bottom());
  hombros.closeSubpath();
  g.drawPath(hombros);
  g.setBrush(QColor(245, 210, 170));
  g.drawEllipse(QRectF(r.left() + w * 0.28, r.top(), w * 0.44, h * 0.48));
}

// A round badge: a white cross on red when cruz is true, a white plus on green otherwise. The
// white outline separates it from the picture underneath.
void Marca(QPainter& g, const QPointF& centro, qreal radio, bool cruz) {
  g.setPen(QPen(Qt::white, 1.5));
  g.setBrush(cruz ? QColor(200, 30, 30) : QColor(30, 140, 40));
  g.drawEllipse(centro, radio, radio);
  g.setPen(QPen(Qt::white, radio / 2.6, Qt::SolidLine, Qt::RoundCap));
  // With radio 7, d is 3.5: the diagonal strokes reach 4.95 from the centre, and the round cap of
  // the 2.7-wide pen takes them to 6.3, still inside the disc.
  const qreal d = radio * 0.5;
  if (cruz) {
    g.drawLine(centro + QPointF(-d, -d), centro + QPointF(d, d));
    g.drawLine(centro + QPointF(-d, d), centro + QPointF(d, -d));
  } else {
    g.drawLine(centro + QPointF(-d, 0), centro + QPointF(d, 0));
    g.drawLine(centro + QPointF(0, -d), centro + QPointF(0, d));
  }
}

// A sheet with rows, the operations and results.
void Hoja(QPainter& g, const QRectF& r, bool resaltada) {
  g.setPen(QPen(kTinta, 1.2));
  g.setBrush(Qt::white);
  g.drawRect(r);
  g.setPen(QPen(QColor(120, 150, 200), 1));
  // Lines fall at each fifth of the height, four in all: 5, 10, 15 and 20 below the top for a
  // height of 25. The 1 taken off the limit keeps rounding in the repeated sum from adding a fifth
  // line on the bottom border.
  for (qreal y = r.top() + r.height() / 5; y < r.bottom() - 1; y += r.height() / 5)
    g.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
  if (resaltada) {
    g.setPen(Qt::NoPen);
    // The highlight fills the third of the five bands, from 0.4 to 0.6 of the height. It is partly
    // transparent, so the row lines under it still show.
    g.setBrush(QColor(255, 220, 80, 200));
    g.drawRect(QRectF(r.left() + 1, r.top() + r.height() * 0.4, r.width() - 2, r.height() / 5));
  }
}

}  // namespace

QPixmap ImagenDeArbol(int indice) {
  QPixmap p = Lienzo(16);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // The half-pixel offset puts the outer edges on pixel centres, so thin strokes stay sharp and
  // are not cut at the border of the canvas.
  const QRectF r(0.5, 0.5, 15, 15);
  switch (indice) {
    case IMG_CAJA:
    case IMG_CAJA_ABIERTA:
      Caja(g, r, indice == IMG_CAJA_ABIERTA);
      break;
    case IMG_CARTERA:
    case IMG_CARTERA_ABIERTA:
      Cartera(g, r, indice == IMG_CARTERA_ABIERTA);
      break;
    case IMG_CANDADO:
      // The padlock keeps to the lower right corner and the rest stays transparent, so
      // IconoTitular can lay the whole picture over a briefcase at 0, 0. An unknown index gives an
      // empty picture.
      Candado(g, QRectF(7, 6, 9, 10));
      break;
    default:
      break;
  }
  return p;
}

QIcon IconoTitular(bool candado) {
  QIcon icono;
  for (int indice : {IMG_CARTERA, IMG_CARTERA_ABIERTA}) {
    QPixmap p = ImagenDeArbol(indice);
    if (candado) {
      // This painter ends with the block, before addPixmap takes p.
      QPainter g(&p);
      g.drawPixmap(0, 0, ImagenDeArbol(IMG_CANDADO));
    }
    icono.addPixmap(p, indice == IMG_CARTERA ? QIcon::Normal : QIcon::Selected);
  }
  return icono;
}

QIcon IconoRaiz(bool abierta) {
  const QPixmap p = ImagenDeArbol(abierta ? IMG_CAJA_ABIERTA : IMG_CAJA);
  QIcon icono(p);
  // Without a picture of its own for the selected state, Qt would derive one from the normal
  // picture through the style, usually tinted.
  icono.addPixmap(p, QIcon::Selected);
  return icono;
}

QIcon IconoBarra(int orden) {
  QPixmap p = Lienzo(32);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  switch (orden) {
    case 57600:  // new holder
      Persona(g, QRectF(3, 3, 22, 26), QColor(70, 110, 190));
      // In the three commands that use it, the badge reaches x 31 and y 30, just inside the
      // 32-pixel canvas, and covers the lower right of the main shape.
      Marca(g, QPointF(24, 23), 7, false);
      break;
    case 57601:  // delete holder
      Persona(g, QRectF(3, 3, 22, 26), QColor(70, 110, 190));
      Marca(g, QPointF(24, 23), 7, true);
      break;
    case 57603:  // delete operation
      Hoja(g, QRectF(3, 4, 22, 24), true);
      Marca(g, QPointF(24, 23), 7, true);
      break;
    case 32810: {  // import: an arrow bringing rows into the sheet
      Hoja(g, QRectF(9, 3, 20, 25), false);
      g.setPen(QPen(QColor(30, 140, 40), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // The tip at x 17 lies 8 pixels inside the sheet, whose left edge is at 9; the sheet is
      // drawn first so that the arrow passes over it.
      g.drawLine(QPointF(2, 16), QPointF(17, 16));
      g.drawLine(QPointF(12, 11), QPointF(17, 16));
      g.drawLine(QPointF(12, 21), QPointF(17, 16));
      break;
    }
    case 32774: {  // results: a sheet and a rising bar chart
      Hoja(g, QRectF(3, 3, 20, 25), false);
      g.setPen(QPen(kTinta, 1));
      const QColor barras[] = {QColor(220, 60, 60), QColor(60, 160, 60), QColor(60, 100, 200)};
      for (int i = 0; i < 3; ++i) {
        g.setBrush(barras[i]);
        // The heights are 7, 13 and 19, all standing on y 30. The bars start at x 14, 19 and 24,
        // and a width of 4.5 leaves half a pixel between them.
        const qreal alto = 7 + 6 * i;
        g.drawRect(QRectF(14 + 5 * i, 30 - alto, 4.5, alto));
      }
      break;
    }
    case 32777: {  // refresh the holder list: two arrows in a circle
      g.setPen(QPen(QColor(30, 120, 60), 3.2, Qt::SolidLine, Qt::RoundCap));
      g.setBrush(Qt::NoBrush);
      const QRectF aro(6, 6, 20, 20);
      // The arcs cover 30 to 180 and 210 to 360 degrees. The arrowheads sit by the two gaps, and
      // each is the other turned half a circle about the centre, 16, 16: the tip at 25, 4 becomes
      // 7, 28.
      g.drawArc(aro, 30 * 16, 150 * 16);
      g.drawArc(aro, 210 * 16, 150 * 16);
      g.setPen(Qt::NoPen);
      g.setBrush(QColor(30, 120, 60));
      g.drawPolygon(QPolygonF({QPointF(25, 4), QPointF(30, 13), QPointF(20, 13)}));
      g.drawPolygon(QPolygonF({QPointF(7, 28), QPointF(2, 19), QPointF(12, 19)}));
      break;
    }
    default:
      return QIcon();
  }
  // Painting must finish before QIcon takes the pixmap, as a pixmap should not be copied while a
  // painter is active on it.
  g.end();
  return QIcon(p);
}

QIcon IconoPrograma() {
  // The desktop entry's pictures, compiled in; drawn here only if they are missing.
  QIcon escritorio;
  for (const char* ruta :
       {":/icono/tarvimo-48.png", ":/icono/tarvimo-128.png", ":/icono/tarvimo-256.png"}) {
    const QPixmap p(ruta);
    // A picture that cannot be loaded gives a null pixmap and is skipped, so a single one found is
    // enough to avoid the drawing below.
    if (!p.isNull()) escritorio.addPixmap(p);
  }
  if (!escritorio.isNull()) return escritorio;
  QIcon icono;
  // Each size is drawn afresh instead of scaled from one picture, so that strokes and digits keep
  // their proportions; the font size goes from 4 points at 16 pixels to 16 at 64.
  for (int lado : {16, 32, 48, 64}) {
    QPixmap p = Lienzo(lado);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    Cartera(g, QRectF(0.5, 0.5, lado - 1, lado - 1), false);
    g.setPen(QPen(QColor(250, 250, 250), lado / 14.0));
    g.setFont(QFont("Sans", lado / 4, QFont::Bold));
    g.drawText(QRectF(0, lado * 0.4, lado, lado * 0.5), Qt::AlignCenter, "99");
    g.end();
    icono.addPixmap(p);
  }
  return icono;
}
