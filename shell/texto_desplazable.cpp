#include "shell/texto_desplazable.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QPainter>
#include <QTimerEvent>
#include <cstring>

#include "shell/mapas_bits.h"

namespace {

constexpr QChar kTab(9), kSaltoLinea(10), kRetorno(13), kImagen('^');

QFont Arial(int pixeles, QFont::Weight peso) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(pixeles);
  f.setWeight(peso);
  return f;
}

}  // namespace

CTextoDesplazable::CTextoDesplazable(QWidget* padre) : QWidget(padre), cargador(MapaDeBits) {
  // Only the off-screen image is ever drawn: no background erase between ticks, no flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void CTextoDesplazable::FijarTexto(const QString& texto, QChar separador) {
  lineas = texto.split(separador);
  siguiente = 0;
  textoActual.clear();
  contadorBanda = 1;
  mostrados = 0;
}

void CTextoDesplazable::FijarVelocidad(int indice, int periodo) {
  if (indice < 0 || indice > 2) return;
  velocidad = indice;
  if (periodo != 0) periodos[static_cast<size_t>(indice)] = periodo;
  if (reloj.isActive()) reloj.start(Periodo(), this);
}

void CTextoDesplazable::FijarColor(int indice, QColor color) {
  if (indice == 0) {
    fondo = color;
  } else if (indice >= 1 && indice <= 4) {
    colores[static_cast<size_t>(indice - 1)] = color;
  }
}

void CTextoDesplazable::FijarImagenesTransparentes(bool t) { transparentes = t; }

void CTextoDesplazable::FijarCargadorMapas(CCargadorMapas c) { cargador = std::move(c); }

bool CTextoDesplazable::Iniciar() {
  if (lineas.isEmpty()) return false;
  fuera = QImage();
  reloj.start(Periodo(), this);
  siguiente = 0;
  contadorBanda = 1;
  mostrados = 0;
  return true;
}

void CTextoDesplazable::timerEvent(QTimerEvent* evento) {
  if (evento->timerId() == reloj.timerId()) {
    Avanzar();
  } else {
    QWidget::timerEvent(evento);
  }
}

CTextoDesplazable::CEstilo CTextoDesplazable::Estilo(const QString& linea) const {
  CEstilo e;
  const QChar ultimo = linea.isEmpty() ? QChar() : linea.back();
  if (ultimo == kTab) {
    e.fuente = Arial(19, QFont::Bold);  // the same height as a line-feed line
    e.color = colores[0];
  } else if (ultimo == kSaltoLinea) {
    e.fuente = Arial(19, QFont::Bold);
    e.color = colores[1];
  } else if (ultimo == kRetorno) {
    e.fuente = Arial(17, QFont::Bold);
    e.color = colores[2];
  } else if (ultimo == kImagen) {
    e.imagen = true;
  } else {
    e.fuente = Arial(15, QFont::Thin);
    e.color = colores[3];
  }
  return e;
}

QRect CTextoDesplazable::Columna() const {
  return QRect((width() - anchoColumna) / 2, 0, anchoColumna, height());
}

void CTextoDesplazable::Ensanchar(int ancho) {
  anchoColumna = std::min(std::max(anchoColumna, ancho), width());
}

void CTextoDesplazable::Avanzar() {
  if (lineas.isEmpty()) return;
  // 1. The next line begins when the band of the current one has gone by.
  if (imagen.isNull()) {
    const int valor = contadorBanda++;
    if (valor % altoBanda == 0) {
      contadorBanda = 1;
      if (siguiente >= lineas.size()) {
        siguiente = 0;  // the text loops for ever
        primeraPasada = false;
      }
      textoActual = lineas[siguiente++];
      mostrados = 0;
      medir = primeraPasada;
      imagenProbada = false;
    }
  }

  // 3. The column's content moves up one pixel; the strip it uncovers gets the background.
  if (fuera.size() != size()) {
    fuera = QImage(size(), QImage::Format_RGB32);
    fuera.fill(fondo);
  }
  QRect columna = Columna();
  if (columna.width() > 0 && fuera.height() > 1) {
    const int x = columna.x() * 4, bytes = columna.width() * 4;
    for (int y = 0; y + 1 < fuera.height(); ++y)
      std::memmove(fuera.scanLine(y) + x, fuera.constScanLine(y + 1) + x, size_t(bytes));
  }
  {
    QPainter p(&fuera);
    p.fillRect(0, fuera.height() - 1, fuera.width(), 1, fondo);
  }
  ++mostrados;

  // 4. The style of the current line; a line of text sets the band and, on the first pass,
  // widens the column.
  if (textoActual.isEmpty()) {
    update();
    return;
  }
  const CEstilo estilo = Estilo(textoActual);
  const QString sinMarca = textoActual.left(textoActual.size() - 1);
  QPainter p(&fuera);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (!estilo.imagen) {
    // The band is the font's whole cell (ascent and descent), as a font's height is meant
    // where the layout was made: a band of only its pixel size would cut the descenders off
    // when the next line takes over.
    altoBanda = QFontMetrics(estilo.fuente).height();
    if (medir) {
      Ensanchar(QFontMetrics(estilo.fuente).horizontalAdvance(sinMarca));
      medir = false;
      columna = Columna();
    }
    // 5. The text rises a pixel per tick from the column's foot.
    p.setFont(estilo.fuente);
    p.setPen(estilo.color);
    p.drawText(QRect(columna.x(), height() - mostrados, columna.width(),
                     QFontMetrics(estilo.fuente).height()),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, sinMarca);
    update();
    return;
  }

  // 6. A picture line: the bitmap named before the "^", rising like a text.
  if (!imagenProbada) {
    imagenProbada = true;
    QPixmap cargada = cargador ? cargador(sinMarca) : QPixmap();
    if (!cargada.isNull()) {
      if (transparentes) cargada.setMask(cargada.createMaskFromColor(QColor(192, 192, 192)));
      imagen = cargada;
      if (primeraPasada) Ensanchar(imagen.width());
      columna = Columna();
    } else if (primeraPasada) {
      Ensanchar(fontMetrics().horizontalAdvance(textoActual));
      columna = Columna();
    }
  }
  if (imagen.isNull()) {
    // A bitmap that does not load: the line's own text, marker included, in the plain font.
    p.setFont(font());
    p.setPen(colores[3]);
    p.drawText(QRect(columna.x(), height() - mostrados, columna.width(), fontMetrics().height()),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, textoActual);
    update();
    return;
  }
  imagenIzquierda = columna.center().x() + 1 - imagen.width() / 2;
  p.drawPixmap(imagenIzquierda, height() - mostrados, imagen);
  if (mostrados >= imagen.height()) {
    imagen = QPixmap();
    textoActual.clear();
    mostrados = 0;
    contadorBanda = 1;
  }
  update();
}

void CTextoDesplazable::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (fuera.isNull()) {
    p.fillRect(rect(), fondo);
  } else {
    p.drawImage(0, 0, fuera);
  }
}
