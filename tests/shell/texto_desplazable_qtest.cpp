// The scrolling text and the introduction screen: the order in which lines and pictures enter,
// the column that widens during the first pass, the styles, the missing picture, and the four
// languages' texts.
#include <QCheckBox>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "instalacion_prueba.h"
#include "shell/dlg_introduccion.h"
#include "shell/texto_desplazable.h"
#include "store/recursos.h"

namespace {

// Pixels of the column that are not the background.
int Pintados(const CTextoDesplazable& t, QColor fondo) {
  const QImage& img = t.ImagenFueraDePantalla();
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) != fondo) ++n;
  return n;
}

// Pixels near `color` (within 60 in every channel).
int Cercanos(const QImage& img, QColor color) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (std::abs(c.red() - color.red()) < 60 && std::abs(c.green() - color.green()) < 60 &&
          std::abs(c.blue() - color.blue()) < 60)
        ++n;
    }
  return n;
}

// Ticks until the current line is `texto` (at most `maximo`); the ticks taken, or -1.
int HastaLinea(CTextoDesplazable& t, const QString& texto, int maximo = 5000) {
  for (int i = 1; i <= maximo; ++i) {
    t.Avanzar();
    if (t.TextoActual() == texto) return i;
  }
  return -1;
}

QPixmap Rectangulo(int ancho, int alto, QColor color) {
  QPixmap p(ancho, alto);
  p.fill(color);
  return p;
}

// The style marker of a line: its last character when it is one of the four, else 0.
QChar Marca(const QString& linea) {
  if (linea.isEmpty()) return QChar();
  const QChar c = linea.back();
  return c == QChar(9) || c == QChar(10) || c == QChar(13) || c == QLatin1Char('^') ? c : QChar();
}

// The font a line is drawn in, from its marker: Arial 19 bold for tab and line feed, 17 bold for
// carriage return, 15 light otherwise.
QFont FuenteDeLinea(const QString& linea) {
  QFont f(QStringLiteral("Arial"));
  const QChar m = Marca(linea);
  f.setPixelSize(m == QChar(9) || m == QChar(10) ? 19 : m == QChar(13) ? 17 : 15);
  f.setWeight(m.isNull() ? QFont::Thin : QFont::Bold);
  return f;
}

// The width a line's ink and advance take in its own font, without its marker.
int AnchoEnSuFuente(const QString& linea) {
  const QString texto = Marca(linea).isNull() ? linea : linea.left(linea.size() - 1);
  const QFontMetrics m(FuenteDeLinea(linea));
  return m.boundingRect(texto).united(QRect(0, 0, m.horizontalAdvance(texto), 1)).width();
}

// The columns between the leftmost and the rightmost pixel of `filas` of `img` that are not the
// background, as a width (0 when all are background).
int AnchoTinta(const QImage& img, int desde, int hasta, QColor fondo) {
  int izquierda = img.width(), derecha = -1;
  for (int y = std::max(0, desde); y < std::min(hasta, img.height()); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) != fondo) {
        izquierda = std::min(izquierda, x);
        derecha = std::max(derecha, x);
      }
  return derecha < izquierda ? 0 : derecha - izquierda + 1;
}

}  // namespace

class TextoDesplazablePrueba : public QObject {
  Q_OBJECT
 private slots:
  void PartirEnLineas() {
    CTextoDesplazable t;
    QVERIFY(!t.Iniciar());  // no lines yet
    t.FijarTexto(QStringLiteral("a||b|"), QLatin1Char('|'));
    QCOMPARE(t.Lineas(), (QStringList{"a", "", "b", ""}));
    QVERIFY(t.Iniciar());
    QVERIFY(t.EnMarcha());
    QCOMPARE(t.Periodo(), 30);
    t.FijarVelocidad(0, 55);
    QCOMPARE(t.Periodo(), 55);
  }

  // The logo rises first; the title follows a band after it; after the last line the text
  // starts again with the logo, and the first pass is over.
  void ElLogoPrimeroYElBucle() {
    CTextoDesplazable t;
    t.resize(500, 300);
    t.FijarCargadorMapas([](const QString& n) {
      return n == QLatin1String("LOGO") ? Rectangulo(40, 30, Qt::blue) : QPixmap();
    });
    t.FijarTexto(QStringLiteral("LOGO^|Titulo\n|uno|dos\t"), QLatin1Char('|'));
    t.Iniciar();
    QCOMPARE(HastaLinea(t, QStringLiteral("LOGO^")), 15);  // the first band of 15 pixels
    QVERIFY(t.ImagenEnCurso());
    int subida = 1;
    while (t.ImagenEnCurso()) {
      t.Avanzar();
      ++subida;
    }
    QCOMPARE(subida, 30);  // the picture's height, a pixel per tick
    QCOMPARE(HastaLinea(t, QStringLiteral("Titulo\n")), 15);
    QVERIFY(t.PrimeraPasada());
    // The band of a line-feed line: the whole cell of its font (Arial 19 pixels, bold).
    QFont titulo(QStringLiteral("Arial"));
    titulo.setPixelSize(19);
    titulo.setBold(true);
    const int banda = QFontMetrics(titulo).height();
    QVERIFY(banda >= 19);
    QCOMPARE(HastaLinea(t, QStringLiteral("uno")), banda);
    QFont normal(QStringLiteral("Arial"));
    normal.setPixelSize(15);
    normal.setWeight(QFont::Thin);
    QCOMPARE(HastaLinea(t, QStringLiteral("dos\t")), QFontMetrics(normal).height());
    QVERIFY(t.PrimeraPasada());
    QCOMPARE(HastaLinea(t, QStringLiteral("LOGO^")), banda);  // after a tab line, as high
    QVERIFY(!t.PrimeraPasada());
  }

  void LaColumnaSeEnsanchaEnLaPrimeraPasada() {
    CTextoDesplazable t;
    t.resize(600, 200);
    t.FijarCargadorMapas([](const QString&) { return QPixmap(); });
    t.FijarTexto(
        QStringLiteral("corta\t|una línea bastante más larga que la primera\t|media línea\t"),
        QLatin1Char('|'));
    t.Iniciar();
    QList<int> anchos;
    for (int i = 0; i < 3; ++i) {
      t.Avanzar();
      HastaLinea(t, t.Lineas()[i]);
      t.Avanzar();
      anchos << t.AnchoColumna();
    }
    QVERIFY(anchos[0] > 0);
    QVERIFY(anchos[1] > anchos[0]);
    QCOMPARE(anchos[2], anchos[1]);  // a shorter line never narrows it
    QVERIFY(anchos[1] <= t.width());
    // Later passes keep it.
    for (int i = 0; i < 200; ++i) t.Avanzar();
    QVERIFY(!t.PrimeraPasada());
    QCOMPARE(t.AnchoColumna(), anchos[1]);
    // The column is centred.
    QVERIFY(std::abs(t.Columna().center().x() - t.width() / 2) <= 1);
  }

  // What a line shows is its whole text in its font: a marker is not drawn, but an unmarked
  // line keeps its last letter, and the column's edges shave nothing off.
  void DibujaLaLineaEntera_data() {
    QTest::addColumn<QString>("linea");
    QTest::addColumn<QString>("visible");
    QTest::newRow("sin marca") << QStringLiteral("deberán ser trasladados al apartado")
                               << QStringLiteral("deberán ser trasladados al apartado");
    QTest::newRow("sin marca, punto")
        << QStringLiteral("y de transmisión.") << QStringLiteral("y de transmisión.");
    QTest::newRow("tabulador") << QStringLiteral("Este programa, desde su adquisición,\t")
                               << QStringLiteral("Este programa, desde su adquisición,");
    QTest::newRow("salto") << QStringLiteral("Tarvimo 99\n") << QStringLiteral("Tarvimo 99");
    QTest::newRow("retorno") << QStringLiteral("Versión 1.0\r") << QStringLiteral("Versión 1.0");
  }
  void DibujaLaLineaEntera() {
    QFETCH(QString, linea);
    QFETCH(QString, visible);
    const QColor fondo(192, 192, 192);
    const QFont fuente = FuenteDeLinea(linea);
    const int banda = QFontMetrics(fuente).height();
    // The same text drawn freely, far from any edge.
    QImage libre(1200, banda, QImage::Format_RGB32);
    libre.fill(fondo);
    {
      QPainter p(&libre);
      p.setFont(fuente);
      p.setPen(Qt::white);
      p.drawText(QRect(0, 0, libre.width(), banda), Qt::AlignHCenter | Qt::AlignTop, visible);
    }
    const int esperado = AnchoTinta(libre, 0, banda, fondo);
    QVERIFY(esperado > 0);

    CTextoDesplazable t;
    t.resize(esperado + 40, 3 * banda);
    t.FijarColor(0, fondo);
    t.FijarTexto(linea, QLatin1Char('|'));
    t.Iniciar();
    QVERIFY(HastaLinea(t, linea) > 0);
    for (int i = 1; i < banda; ++i) t.Avanzar();  // the whole band has entered
    const QImage& img = t.ImagenFueraDePantalla();
    QVERIFY(std::abs(AnchoTinta(img, img.height() - banda, img.height(), fondo) - esperado) <= 1);
  }

  void ElAnchoNoPasaDelControl() {
    CTextoDesplazable t;
    t.resize(80, 100);
    t.FijarTexto(QString(200, QLatin1Char('W')) + QChar(9), QLatin1Char('|'));
    t.Iniciar();
    for (int i = 0; i < 20; ++i) t.Avanzar();
    QCOMPARE(t.AnchoColumna(), 80);
  }

  void ColoresPorMarca_data() {
    QTest::addColumn<QString>("linea");
    QTest::addColumn<QColor>("color");
    QTest::newRow("tabulador rojo") << QStringLiteral("MMMM\t") << QColor(255, 0, 0);
    QTest::newRow("salto amarillo") << QStringLiteral("MMMM\n") << QColor(255, 255, 0);
    QTest::newRow("retorno cian") << QStringLiteral("MMMM\r") << QColor(0, 255, 255);
    QTest::newRow("sin marca blanco") << QStringLiteral("MMMMM") << QColor(255, 255, 255);
  }
  void ColoresPorMarca() {
    QFETCH(QString, linea);
    QFETCH(QColor, color);
    CTextoDesplazable t;
    t.resize(300, 100);
    t.FijarTexto(linea, QLatin1Char('|'));
    t.Iniciar();
    for (int i = 0; i < 15 + 30; ++i) t.Avanzar();
    QVERIFY(Cercanos(t.ImagenFueraDePantalla(), color) > 5);
    // No other style's colour.
    for (QColor otro : {QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 255, 255)})
      if (otro != color && color != QColor(255, 255, 255))
        QVERIFY(Cercanos(t.ImagenFueraDePantalla(), otro) == 0);
  }

  void Imagenes_data() {
    QTest::addColumn<bool>("carga");
    QTest::addColumn<bool>("transparentes");
    QTest::addColumn<bool>("pintado");
    QTest::newRow("no carga: su texto") << false << true << true;
    QTest::newRow("gris transparente") << true << true << false;
    QTest::newRow("gris opaco") << true << false << true;
  }
  void Imagenes() {
    QFETCH(bool, carga);
    QFETCH(bool, transparentes);
    QFETCH(bool, pintado);
    CTextoDesplazable t;
    t.resize(300, 120);
    t.FijarCargadorMapas([carga](const QString&) {
      return carga ? Rectangulo(60, 40, QColor(192, 192, 192)) : QPixmap();
    });
    t.FijarImagenesTransparentes(transparentes);
    t.FijarTexto(QStringLiteral("FALTA^"), QLatin1Char('|'));
    t.Iniciar();
    for (int i = 0; i < 15 + 25; ++i) t.Avanzar();
    QCOMPARE(Pintados(t, QColor(0, 0, 0)) > 0, pintado);
    QCOMPARE(t.TextoActual(), QStringLiteral("FALTA^"));
  }

  // The same 30 lines with the same markers in every language.
  void LosCuatroTextos() {
    CInstalacionPrueba inst;
    QStringList castellano;
    for (const char* letra : {"E", "C", "G", "V"}) {
      CRecursos r;
      QVERIFY(r.CargarBiblioteca(inst.Local() + "RKD99W_" + letra + ".DLL"));
      const QStringList lineas =
          QString::fromLatin1(r.Cadena(22110).c_str()).split(QLatin1Char('|'));
      QCOMPARE(lineas.size(), 30);
      if (castellano.isEmpty()) castellano = lineas;
      for (int i = 0; i < 30; ++i) {
        QCOMPARE(Marca(lineas[i]), Marca(castellano[i]));
        QCOMPARE(lineas[i].isEmpty(), castellano[i].isEmpty());
      }
      QCOMPARE(lineas[0], QStringLiteral("IDB_LOGO1^"));
    }
  }

  void Introduccion_data() {
    QTest::addColumn<QString>("idioma");
    QTest::addColumn<QString>("linea5");
    QTest::newRow("gallego") << "G"
                             << "Este programa ten como finalidade";
    QTest::newRow("castellano") << "E"
                                << "Este programa tiene como finalidad";
    QTest::newRow("catalan") << "C"
                             << "Aquest programa";
    QTest::newRow("valenciano") << "V"
                                << "Este programa té";
  }
  void Introduccion() {
    QFETCH(QString, idioma);
    QFETCH(QString, linea5);
    CInstalacionPrueba inst;
    CRecursos r;
    QVERIFY(r.CargarBiblioteca(inst.Local() + "RKD99W_" + idioma.toStdString() + ".DLL"));
    for (int n : r.NumerosBiblioteca()) inst.Entorno().cadenas[n] = r.Cadena(n);
    CDlgIntroduccion dlg(inst.Entorno());
    QVERIFY(dlg.Texto()->Lineas().size() == 30);
    QVERIFY(dlg.Texto()->Lineas()[4].startsWith(linea5));
    QCOMPARE(dlg.Texto()->Periodo(), 10);
    QVERIFY(dlg.Texto()->EnMarcha());
    dlg.show();
    // The timer drives it: the logo enters.
    QTRY_VERIFY(dlg.Texto()->ImagenEnCurso());
  }

  // Every line of every language is read whole: after the first pass the column holds each
  // line's width in its own style's font, the column lies inside the control, and the control
  // inside its frame and the dialog, clear of the check box and the button.
  void LasLineasCabenEnteras_data() {
    QTest::addColumn<QString>("idioma");
    for (const char* letra : {"E", "C", "G", "V"}) QTest::newRow(letra) << QString(letra);
  }
  void LasLineasCabenEnteras() {
    QFETCH(QString, idioma);
    CInstalacionPrueba inst;
    CRecursos r;
    QVERIFY(r.CargarBiblioteca(inst.Local() + "RKD99W_" + idioma.toStdString() + ".DLL"));
    for (int n : r.NumerosBiblioteca()) inst.Entorno().cadenas[n] = r.Cadena(n);
    CDlgIntroduccion dlg(inst.Entorno());
    CTextoDesplazable& t = *dlg.Texto();
    QCOMPARE(t.Lineas().size(), 30);
    for (int i = 0; i < 20000 && t.PrimeraPasada(); ++i) t.Avanzar();
    QVERIFY(!t.PrimeraPasada());
    const QRect columna = t.Columna();
    QVERIFY(t.rect().contains(columna));
    for (const QString& linea : t.Lineas()) {
      if (linea.isEmpty() || Marca(linea) == QLatin1Char('^')) continue;
      const int ancho = AnchoEnSuFuente(linea);
      if (ancho > columna.width())
        QFAIL(qPrintable(QStringLiteral("%1 px in a column of %2: \"%3\"")
                             .arg(ancho)
                             .arg(columna.width())
                             .arg(linea.trimmed())));
    }
    const QRect control = t.geometry();
    QVERIFY(dlg.rect().contains(control));
    QVERIFY(dlg.findChild<QGroupBox*>()->geometry().contains(control));
    QVERIFY(!control.intersects(dlg.Casilla()->geometry()));
    QVERIFY(!control.intersects(dlg.BotonAceptar()->geometry()));
    QVERIFY(dlg.rect().contains(dlg.BotonAceptar()->geometry()));
    QVERIFY(dlg.rect().contains(dlg.Casilla()->geometry()));
    QVERIFY(!dlg.Casilla()->geometry().intersects(dlg.BotonAceptar()->geometry()));
  }

  void CasillaSoloConAceptar_data() {
    QTest::addColumn<bool>("aceptar");
    QTest::addColumn<bool>("valor");
    QTest::newRow("aceptar") << true << true;
    QTest::newRow("escape") << false << false;
  }
  void CasillaSoloConAceptar() {
    QFETCH(bool, aceptar);
    QFETCH(bool, valor);
    CInstalacionPrueba inst;
    CDlgIntroduccion dlg(inst.Entorno());
    dlg.show();
    QTest::mouseClick(dlg.Casilla(), Qt::LeftButton, {}, QPoint(4, dlg.Casilla()->height() / 2));
    QVERIFY(dlg.Casilla()->isChecked());
    if (aceptar) {
      QTest::mouseClick(dlg.BotonAceptar(), Qt::LeftButton);
    } else {
      QTest::keyClick(&dlg, Qt::Key_Escape);
    }
    QCOMPARE(dlg.result(), aceptar ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dlg.NoVolverAMostrar(), valor);
  }
};

QTEST_MAIN(TextoDesplazablePrueba)
#include "texto_desplazable_qtest.moc"
