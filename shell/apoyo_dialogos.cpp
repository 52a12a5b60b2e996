#include "shell/apoyo_dialogos.h"

#include <QFontMetrics>
#include <QPushButton>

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
  return (ancho / 26 + 1) / 2;
}
}  // namespace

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
  static CManejadorAyuda manejador;
  return manejador;
}
}  // namespace

void FijarManejadorAyuda(CManejadorAyuda manejador) { Manejador() = std::move(manejador); }

void PedirAyuda(QWidget* padre, int tema) {
  if (Manejador()) Manejador()(padre, tema);
}

int TwipsEnPantalla(const QFont& fuente, int twips) { return twips * BaseX(fuente) / 90; }

void AjustarBoton(QPushButton* boton) {
  const int necesario = boton->sizeHint().width();
  if (necesario <= boton->width()) return;
  const QRect r = boton->geometry();
  boton->setGeometry(r.center().x() - necesario / 2, r.y(), necesario, r.height());
}
