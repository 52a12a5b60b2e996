// The drawn message: its buttons, its results, its size and place, and the click that led to it,
// which must not act on it.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "instalacion_prueba.h"
#include "modal_apoyo.h"
#include "shell/apoyo_dialogos.h"
#include "shell/dlg_mensaje.h"
#include "store/mensaje.h"

namespace {

// Counts the left-button releases that reach it, which shows whether a click was delivered and
// when.
class CReceptor : public QWidget {
 public:
  int soltados = 0;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) ++soltados;
  }
};

// Captions in the order of Botones(), which the data rows compare as well as the texts.
QStringList Rotulos(CVentanaMensaje* v) {
  QStringList l;
  for (QPushButton* b : v->Botones()) l << b->text();
  return l;
}

}  // namespace

class DlgMensajePrueba : public QObject {
  Q_OBJECT
 private slots:
  // pulsado is an index into Botones(), and resultado is what DibujarMensaje returns once that
  // button has been clicked.
  void Botones_data() {
    QTest::addColumn<unsigned>("mascara");
    QTest::addColumn<QStringList>("rotulos");
    QTest::addColumn<int>("pulsado");
    QTest::addColumn<int>("resultado");
    QTest::newRow("aceptar") << BOTON_ACEPTAR << QStringList{"Aceptar"} << 0 << 1;
    QTest::newRow("aceptar y cancelar, cancelar")
        << (BOTON_ACEPTAR | BOTON_CANCELAR) << QStringList{"Aceptar", "Cancelar"} << 1 << 2;
    // The mask names Corregir first, yet the buttons come out in the table's order, so index 1 is
    // Corregir and gives 5.
    QTest::newRow("corregir y cancelar, en el orden de la tabla")
        << (BOTON_CORREGIR | BOTON_CANCELAR) << QStringList{"Cancelar", "Corregir"} << 1 << 5;
    QTest::newRow("continuar") << (BOTON_CONTINUAR | BOTON_CANCELAR)
                               << QStringList{"Cancelar", "Continuar"} << 1 << 3;
    // The result belongs to the button and not to its position: alone in the row at index 0,
    // Confirmar still gives 6.
    QTest::newRow("confirmar") << BOTON_CONFIRMAR << QStringList{"Confirmar"} << 0 << 6;
    // 63 is 1 + 2 + 4 + 8 + 16 + 32, one bit for each of the six buttons.
    QTest::newRow("borrar de todos")
        << 63u << QStringList{"Aceptar", "Cancelar", "Continuar", "Corregir", "Confirmar", "Borrar"}
        << 5 << 7;
  }
  void Botones() {
    QFETCH(unsigned, mascara);
    QFETCH(QStringList, rotulos);
    QFETCH(int, pulsado);
    QFETCH(int, resultado);
    CInstalacionPrueba inst;
    QWidget principal;
    principal.setGeometry(100, 100, 800, 600);
    principal.show();
    QStringList vistos;
    int medio = -1;
    // Registered beforehand, because DibujarMensaje does not return until the dialog is closed.
    AlAbrirseModal([&](QWidget* w) {
      auto* v = qobject_cast<CVentanaMensaje*>(w);
      QVERIFY(v != nullptr);
      vistos = Rotulos(v);
      // The row is centred in the dialog.
      const auto b = v->Botones();
      // Zero when centred, give or take the rounding of the halves. A row from 80 to 219 in a
      // dialog 300 wide gives 299 / 2 - 150 = -1, hence the tolerance of one pixel.
      medio = (b.first()->geometry().left() + b.last()->geometry().right()) / 2 - v->width() / 2;
      QTest::mouseClick(b[pulsado], Qt::LeftButton);
    });
    CMensajeCompuesto m;
    m.titulo = "Aviso";
    m.texto = "Texto del aviso";
    m.botones = mascara;
    QCOMPARE(DibujarMensaje(inst.Entorno(), m, &principal), resultado);
    QCOMPARE(vistos, rotulos);
    QVERIFY2(std::abs(medio) <= 1, qPrintable(QString::number(medio)));
  }

  void SinBotonesSeCierraConEscape() {
    CInstalacionPrueba inst;
    int botones = -1;
    AlAbrirseModal([&](QWidget* w) {
      // The count is taken while the dialog is open and checked after it has closed.
      botones = int(qobject_cast<CVentanaMensaje*>(w)->Botones().size());
      QTest::keyClick(w, Qt::Key_Escape);
    });
    CMensajeCompuesto m;
    m.texto = "Sin botones";
    // Escape gives 2, the same result as Cancelar, even with no such button.
    QCOMPARE(DibujarMensaje(inst.Entorno(), m, nullptr), 2);
    QCOMPARE(botones, 0);
  }

  // The text box: the text's width on one line spread over as many lines as the template's box
  // needs, one more line in height; the dialog changes by as much. Nothing of the text is cut.
  void TamanoDeLaCaja_data() {
    QTest::addColumn<int>("repeticiones");
    QTest::newRow("una linea corta") << 1;
    QTest::newRow("varias lineas") << 30;
  }
  void TamanoDeLaCaja() {
    QFETCH(int, repeticiones);
    CInstalacionPrueba inst;
    CMensajeCompuesto m;
    for (int i = 0; i < repeticiones; ++i) m.texto += "palabra ";
    // Drops the final space, which would otherwise add to the measured width.
    m.texto.pop_back();
    m.botones = BOTON_ACEPTAR;
    // The window is never shown: its sizes must already be right when the constructor ends.
    CVentanaMensaje v(inst.Entorno(), m, nullptr);
    QLabel* caja = v.CajaTexto();
    const QFontMetrics fm(caja->font());
    const int l = fm.height() + fm.leading();
    const int w = fm.horizontalAdvance(caja->text());
    const int b = UnidadesX(v.font(), 246);
    // A text 1000 wide in a box of 400 gives 1000 / 400 + 1 = 3 lines. One exactly as wide as the
    // box stays at 1, since the comparison is strict.
    const int n = w > b ? w / b + 1 : 1;
    // Makes sure that with the fonts in use the short row does fit on one line and the long one
    // does not.
    QCOMPARE(n > 1, repeticiones > 1);
    QVERIFY(caja->width() <= b);
    QVERIFY(caja->height() >= (n + 1) * l);
    // Wrapping at words can need more lines than the division gives, so the label's own height for
    // this width is checked too.
    QVERIFY(caja->heightForWidth(caja->width()) <= caja->height());
    if (n == 1) {
      QCOMPARE(caja->height(), 2 * l);
      // A short message gives a smaller dialog than the template's.
      QVERIFY(v.height() < UnidadesY(v.font(), 136));
    }
    // The buttons lie below the text.
    QVERIFY(v.Botones().first()->geometry().top() > caja->geometry().bottom());
    QVERIFY(v.Botones().first()->geometry().bottom() < v.height());
  }

  void CentradoEnLaVentanaPrincipal() {
    CInstalacionPrueba inst;
    QWidget principal;
    principal.setGeometry(50, 80, 900, 640);
    principal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&principal));
    QPoint centro, esperado = principal.frameGeometry().center();
    AlAbrirseModal([&](QWidget* w) {
      centro = w->geometry().center();
      // Return presses Aceptar, the only button, which gives the 1 expected below.
      QTest::keyClick(w, Qt::Key_Return);
    });
    CMensajeCompuesto m;
    m.texto = "Centrado";
    m.botones = BOTON_ACEPTAR;
    QCOMPARE(DibujarMensaje(inst.Entorno(), m, &principal), 1);
    // The sum of the horizontal and vertical offsets may reach four pixels.
    QVERIFY2((centro - esperado).manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2").arg(centro.x()).arg(centro.y())));
  }

  // The release of the click that led to the message waits until the dialog has closed.
  void LaLiberacionDelClicEsperaAlCierre() {
    CInstalacionPrueba inst;
    CReceptor receptor;
    receptor.resize(200, 100);
    receptor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&receptor));
    const QPointF punto(10, 10);
    // The event is only queued here, and Qt takes ownership of it. Nothing delivers it before an
    // event loop runs, and the first to run is the dialog's own.
    QCoreApplication::postEvent(
        &receptor, new QMouseEvent(QEvent::MouseButtonRelease, punto, receptor.mapToGlobal(punto),
                                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    // Starts at -1 so that a callback that never ran is not mistaken for a count of 0.
    int duranteElDialogo = -1;
    AlAbrirseModal([&](QWidget* w) {
      duranteElDialogo = receptor.soltados;
      QTest::keyClick(w, Qt::Key_Escape);
    });
    CMensajeCompuesto m;
    m.texto = "Tras un clic";
    m.botones = BOTON_ACEPTAR;
    QCOMPARE(DibujarMensaje(inst.Entorno(), m, &receptor), 2);
    QCOMPARE(duranteElDialogo, 0);
    // The release is delayed and not lost: it arrives once events are processed after the closing.
    QTRY_COMPARE(receptor.soltados, 1);
  }

  // Through the catalogue, as the program shows a message.
  void DesdeElCatalogo_data() {
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("comienzo");
    QTest::newRow("KD00003") << "KD00003"
                             << ""
                             << "Inconsistencia"
                             << "Las operaciones no son coherentes";
    // A key the catalogue lacks still shows a message, with the extra text as its body and an
    // empty title.
    QTest::newRow("clave ausente con texto") << "ZZ99999"
                                             << "Texto propio"
                                             << ""
                                             << "Texto propio";
  }
  void DesdeElCatalogo() {
    QFETCH(QString, clave);
    QFETCH(QString, extra);
    QFETCH(QString, titulo);
    QFETCH(QString, comienzo);
    CInstalacionPrueba inst;
    QWidget principal;
    principal.resize(640, 480);
    // CDlgMensaje composes the message and this hook draws it, so what the hook returns comes back
    // from Mostrar.
    inst.Entorno().alPresentar = [&](const CMensajeCompuesto& m) {
      return DibujarMensaje(inst.Entorno(), m, &principal);
    };
    QString tituloVisto, textoVisto;
    QStringList rotulos;
    AlAbrirseModal([&](QWidget* w) {
      auto* v = qobject_cast<CVentanaMensaje*>(w);
      tituloVisto = v->windowTitle();
      textoVisto = v->CajaTexto()->text();
      rotulos = Rotulos(v);
      QTest::mouseClick(v->Botones().first(), Qt::LeftButton);
    });
    CDlgMensaje dlg(inst.Entorno());
    QCOMPARE(dlg.Mostrar(clave.toStdString(), ICONO_INFORMACION, extra.toStdString()), 1);
    QCOMPARE(tituloVisto, titulo);
    // Only the beginning is compared, and the whole text is printed if it does not match.
    QVERIFY2(textoVisto.startsWith(comienzo), qPrintable(textoVisto));
    QCOMPARE(rotulos, QStringList{"Aceptar"});
  }
};

QTEST_MAIN(DlgMensajePrueba)
#include "dlg_mensaje_qtest.moc"
