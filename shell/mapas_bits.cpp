/*
 * Paints two small pictures with QPainter and hands one out by its exact, case-sensitive name.
 * Nothing is cached, so each call with a known name paints afresh.
 */
#include "shell/mapas_bits.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Must equal the colour CTextoDesplazable masks out, or the corners around the shapes would show
// when pictures are transparent.
const QColor kGrisClaro(192, 192, 192);

// A dark blue tile with rising bars and a gold line: gains over time.
QPixmap Logo() {
  QPixmap mapa(96, 72);
  mapa.fill(kGrisClaro);
  QPainter p(&mapa);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fondo(0, 0, 0, 72);
  fondo.setColorAt(0, QColor(20, 50, 120));
  fondo.setColorAt(1, QColor(8, 24, 70));
  p.setPen(Qt::NoPen);
  p.setBrush(fondo);
  p.drawRoundedRect(QRectF(2, 2, 92, 68), 10, 10);
  const int alturas[] = {14, 22, 18, 32, 40};
  for (int i = 0; i < 5; ++i) {
    p.setBrush(QColor(90, 150, 230));
    // Bars stand on y = 60, 14 apart and 9 wide: the last (i = 4) spans x 70 to 79 and y 20 to 60.
    p.drawRect(QRectF(14 + i * 14, 60 - alturas[i], 9, alturas[i]));
  }
  QPainterPath linea;
  linea.moveTo(12, 50);
  linea.lineTo(30, 40);
  linea.lineTo(46, 44);
  linea.lineTo(62, 26);
  linea.lineTo(84, 14);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(250, 200, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(linea);
  return mapa;
}

// A seal: a gold ring around a red and yellow disc.
QPixmap Emblema() {
  QPixmap mapa(48, 48);
  mapa.fill(kGrisClaro);
  QPainter p(&mapa);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(180, 140, 20), 3));
  p.setBrush(QColor(200, 20, 30));
  p.drawEllipse(QRectF(3, 3, 42, 42));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 200, 0));
  // The band's corners lie about 19.3 from the centre, just within the ring's inner edge at 19.5.
  p.drawRect(QRectF(6, 17, 36, 14));
  return mapa;
}

}  // namespace

QPixmap MapaDeBits(const QString& nombre) {
  if (nombre == QLatin1String("IDB_LOGO1")) return Logo();
  if (nombre == QLatin1String("195")) return Emblema();
  return QPixmap();
}
