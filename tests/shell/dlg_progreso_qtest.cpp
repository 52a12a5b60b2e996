// The progress window of the reorganisation: the table's line, the bar, and the wait for "Salir"
// with the interface running.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "instalacion_prueba.h"
#include "shell/dlg_progreso.h"

class DlgProgresoPrueba : public QObject {
  Q_OBJECT
 private slots:
  void LineaBarraYSalir() {
    CInstalacionPrueba inst;
    QWidget principal;
    principal.setGeometry(0, 0, 1000, 700);
    principal.show();
    CDlgProgreso progreso(inst.Entorno(), &principal);
    progreso.Iniciar("CARTERAS");
    QVERIFY(progreso.isVisible());
    QCOMPARE(progreso.LineaTabla()->text(), QStringLiteral("Reindexando el fichero CARTERAS"));
    QCOMPARE(progreso.windowTitle(), QStringLiteral("Indexando la base de datos ..."));
    QVERIFY(!progreso.Finalizado()->isVisible());
    QVERIFY(!progreso.BotonSalir()->isVisible());
    for (int n : {0, 40, 100}) {
      progreso.Avanzar(n);
      QCOMPARE(progreso.Barra()->value(), n);
    }
    progreso.Avanzar(250);
    QCOMPARE(progreso.Barra()->value(), 100);
    // Escape before the end leaves the window up.
    QTest::keyClick(&progreso, Qt::Key_Escape);
    QVERIFY(progreso.isVisible());

    // While it waits for "Salir", the rest of the interface runs: a timer fires, the window
    // stays with its two new items, and only "Salir" ends the wait.
    bool visibleAlEsperar = false;
    int ticks = 0;
    QTimer otro;
    connect(&otro, &QTimer::timeout, [&] { ++ticks; });
    otro.start(5);
    QTimer::singleShot(0, [&] {
      QTRY_VERIFY(ticks >= 3);
      visibleAlEsperar = progreso.isVisible() && progreso.Finalizado()->isVisible() &&
                         progreso.BotonSalir()->isVisible();
      QTest::mouseClick(progreso.BotonSalir(), Qt::LeftButton);
    });
    progreso.Terminar();
    QVERIFY(visibleAlEsperar);
    QVERIFY(!progreso.isVisible());
    QVERIFY(!progreso.EnMarcha());

    // The next table starts afresh.
    progreso.Iniciar("OPERACIONES");
    QCOMPARE(progreso.LineaTabla()->text(), QStringLiteral("Reindexando el fichero OPERACIONES"));
    QCOMPARE(progreso.Barra()->value(), 0);
    QVERIFY(!progreso.BotonSalir()->isVisible());
    QTimer::singleShot(0, [&] { QTest::keyClick(&progreso, Qt::Key_Escape); });
    progreso.Terminar();
    QVERIFY(!progreso.isVisible());
  }

  void CentradaEnLaVentanaPrincipal() {
    CInstalacionPrueba inst;
    QWidget principal;
    principal.setGeometry(40, 60, 1000, 700);
    principal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&principal));
    CDlgProgreso progreso(inst.Entorno(), &principal);
    progreso.Iniciar("CARTERAS");
    const QPoint d = progreso.geometry().center() - principal.frameGeometry().center();
    QVERIFY(d.manhattanLength() <= 4);
    QTimer::singleShot(0, [&] { QTest::mouseClick(progreso.BotonSalir(), Qt::LeftButton); });
    progreso.Terminar();
  }

  // Last: a quit request ends the wait and stays pending for the main loop (it ends every
  // event loop started after it, so no test may follow in this program).
  void PeticionDeSalidaTerminaLaEspera() {
    CInstalacionPrueba inst;
    CDlgProgreso progreso(inst.Entorno(), nullptr);
    progreso.Iniciar("OPERACIONES");
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    progreso.Terminar();
    QVERIFY(!progreso.isVisible());
    QVERIFY(!progreso.EnMarcha());
  }
};

QTEST_MAIN(DlgProgresoPrueba)
#include "dlg_progreso_qtest.moc"
