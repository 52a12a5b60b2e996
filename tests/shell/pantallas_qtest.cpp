// Every dialog on small screens: a 1024x600 netbook and a 1366x768 laptop at scale factor 2 (an
// area of 683x384 logical pixels). The frame fits the screen's available area and every shown
// button is wholly in sight, the rest of the dialog reachable by scrolling.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "document/doc.h"
#include "instalacion_prueba.h"
#include "programa_apoyo.h"
#include "shell/dlg_acerca_de.h"
#include "shell/dlg_buscar_op.h"
#include "shell/dlg_buscar_titular.h"
#include "shell/dlg_introduccion.h"
#include "shell/dlg_mensaje.h"
#include "shell/dlg_progreso.h"
#include "shell/dlg_resultados.h"
#include "shell/entorno_qt.h"
#include "shell/main_frame.h"

namespace {
// The offscreen platform's screens, side by side, as its configuration file gives them.
const char* const kPantallas = R"({"screens": [
  {"name": "netbook", "x": 0, "y": 0, "width": 1024, "height": 600, "logicalDpi": 96},
  {"name": "escala2", "x": 1024, "y": 0, "width": 683, "height": 384, "logicalDpi": 96}]})";

// Returns null for an unknown name; CadaDialogoCabe checks for that before it uses the screen.
QScreen* Pantalla(const QString& nombre) {
  for (QScreen* s : QGuiApplication::screens())
    if (s->name() == nombre) return s;
  return nullptr;
}

using CFabrica = std::function<std::unique_ptr<QDialog>(QWidget* padre)>;

// Whether every shown button of `d` lies wholly inside the part of it that is drawn.
bool BotonesALaVista(QDialog& d) {
  const auto botones = d.findChildren<QPushButton*>();
  // A dialog without buttons counts as a failure, so that a search that finds nothing cannot pass.
  if (botones.isEmpty()) return false;
  for (QPushButton* b : botones) {
    // Skips buttons hidden on purpose. One that is only scrolled out of view still counts as
    // visible to the dialog, so it goes on to the checks below.
    if (!b->isVisibleTo(&d)) continue;
    const QRect en(b->mapTo(&d, QPoint(0, 0)), b->size());
    if (!d.rect().contains(en)) return false;
    // The rectangle alone is not enough: a button inside a scroll area can lie within the dialog's
    // bounds and still be clipped by the viewport.
    if (b->visibleRegion() != QRegion(b->rect())) return false;
  }
  return true;
}
}  // namespace

Q_DECLARE_METATYPE(CFabrica)

class PantallasPrueba : public QObject {
  Q_OBJECT
 private slots:
  // Shows that the platform took the configuration file, so a bad setup is not mistaken for a
  // dialog that does not fit.
  void PantallasDeLaPrueba() {
    QVERIFY(Pantalla(QStringLiteral("netbook")) != nullptr);
    QCOMPARE(Pantalla(QStringLiteral("escala2"))->availableGeometry().size(), QSize(683, 384));
  }

  // Two screens by seven dialogs give 14 rows. The number in each row is the case of the switch in
  // CadaDialogoCabe, so the names must keep its order: "progreso" is 3 there and here.
  void CadaDialogoCabe_data() {
    QTest::addColumn<QString>("pantalla");
    QTest::addColumn<int>("dialogo");
    const char* const nombres[] = {"resultados",    "introduccion",   "acerca de",       "progreso",
                                   "mensaje largo", "buscar titular", "buscar operacion"};
    for (const char* p : {"netbook", "escala2"})
      for (int i = 0; i < 7; ++i)
        QTest::newRow(
            qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(p), QLatin1String(nombres[i]))))
            << QString::fromLatin1(p) << i;
  }

  void CadaDialogoCabe() {
    QFETCH(QString, pantalla);
    QFETCH(int, dialogo);
    QScreen* s = Pantalla(pantalla);
    QVERIFY(s != nullptr);
    CProgramaPrueba p;
    QVERIFY(p.Iniciar());
    p.Marco().hide();
    p.Marco().setScreen(s);
    // Leaves the window a little smaller than its screen: 663x344 on escala2.
    p.Marco().setGeometry(s->availableGeometry().adjusted(0, 0, -20, -40));
    p.Marco().show();
    QTRY_VERIFY(p.Marco().isVisible());
    // Declared after p so that it is destroyed first: the dialog leaves its parent window while
    // that window still exists, and is not deleted a second time as its child.
    std::unique_ptr<QDialog> d;
    CMensajeCompuesto largo;
    largo.titulo = "Aviso";
    // Forty lines need 400 pixels even at 10 pixels a line, more than the 384 of escala2, so the
    // text cannot all show at once there.
    for (int i = 0; i < 40; ++i)
      largo.texto += "Una linea del aviso bastante larga para partirse.\n";
    largo.botones = BOTON_ACEPTAR | BOTON_CANCELAR | BOTON_CONTINUAR;
    switch (dialogo) {
      case 0:
        d = std::make_unique<CDlgResultados>(p.Doc(), &p.Marco());
        break;
      case 1:
        d = std::make_unique<CDlgIntroduccion>(p.Entorno(), &p.Marco());
        break;
      case 2:
        d = std::make_unique<CDlgAcercaDe>(p.Entorno(), &p.Marco());
        break;
      case 3:
        d = std::make_unique<CDlgProgreso>(p.Entorno(), &p.Marco());
        break;
      case 4:
        d = std::make_unique<CVentanaMensaje>(p.Entorno(), largo, &p.Marco());
        break;
      case 5:
        d = std::make_unique<CDlgBuscarTitular>(p.Entorno(), p.Doc(), &p.Marco());
        break;
      default:
        d = std::make_unique<CDlgBuscarOp>(p.Entorno(), p.Doc(), &p.Marco());
        break;
    }
    d->show();
    QTRY_VERIFY(d->isVisible());
    const QRect area = s->availableGeometry();
    // The size is checked before the position, and a failure prints the frame's measures.
    QVERIFY2(
        d->frameGeometry().width() <= area.width() && d->frameGeometry().height() <= area.height(),
        qPrintable(QStringLiteral("%1x%2")
                       .arg(d->frameGeometry().width())
                       .arg(d->frameGeometry().height())));
    // With the frame at the area's corner, only its size decides whether it is contained. The
    // check retries because a window move may take effect later.
    d->move(area.topLeft());
    QTRY_VERIFY(area.contains(d->frameGeometry()));
    QVERIFY(BotonesALaVista(*d));
    // What scrolls can be reached: the scroll area's content is never cut off for good.
    if (auto* a = d->findChild<QScrollArea*>(QStringLiteral("desplazable"))) {
      QVERIFY(d->maximumWidth() <= area.width() && d->maximumHeight() <= area.height());
      const QWidget* lienzo = a->widget();
      // The furthest scroll position must bring the last pixel into view: content 900 high in a
      // viewport of 300 needs a scroll bar maximum of at least 600.
      QVERIFY(lienzo->height() <= a->viewport()->height() + a->verticalScrollBar()->maximum());
      QVERIFY(lienzo->width() <= a->viewport()->width() + a->horizontalScrollBar()->maximum());
    }
    d->reject();
  }
};

int main(int argc, char** argv) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath(QStringLiteral("pantallas.json"));
  QFile f(ruta);
  if (!f.open(QIODevice::WriteOnly) || f.write(kPantallas) < 0) return 1;
  // Closing flushes the buffered text, so the platform plugin finds the whole file.
  f.close();
  // Must come before QApplication, which loads the platform plugin as it is constructed.
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + ruta).toLocal8Bit());
  QApplication app(argc, argv);
  PantallasPrueba prueba;
  return QTest::qExec(&prueba, argc, argv);
}

#include "pantallas_qtest.moc"
