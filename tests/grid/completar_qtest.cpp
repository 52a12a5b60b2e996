// Quick-fill of the description column and the typo hint, driven by keys: the completion shown
// inline after what was typed (Tab or Enter accepts it, typing on replaces it, Backspace takes
// it away), Alt+Down listing the holder's own descriptions first and then other holders', and
// the status-bar hint for a description two letters from one the holder has.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTest>

#include "store/textos.h"
#include "ventana_apoyo.h"

namespace {

enum { kDescrip = 0, kOperac = 1, kFecha = 2 };

// ANA holds TELEFONICA and BBVA; BEA, another holder, TELECINCO and TEKA.
bool Preparar(CVentanaPrueba& v) {
  return v.CrearTitular("BEA", "TELECINCO,ADQ,01/02/1995,10,1000\nTEKA,ADQ,01/02/1995,10,1000\n") &&
         v.CrearTitular("ANA",
                        "TELEFONICA,ADQ,01/02/1995,10,1000\nBBVA,ADQ,01/02/1995,10,1000\n") &&
         v.Abrir("ANA");
}

// The open cell editor's line (the description column's editor is a combo box).
QLineEdit* Linea(CVSFlexGrid& g) {
  QComboBox* combo = g.viewport()->findChild<QComboBox*>();
  return combo ? combo->lineEdit() : g.viewport()->findChild<QLineEdit*>();
}

}  // namespace

class CompletarPrueba : public QObject {
  Q_OBJECT
 private slots:
  void CompletaEnLaLinea_data();
  void CompletaEnLaLinea();
  void AltAbajoListaLasCoincidencias();
  void UnaErrataSeAvisaYLaFilaSeGuarda();
};

void CompletarPrueba::CompletaEnLaLinea_data() {
  QTest::addColumn<QString>("tecleado");
  QTest::addColumn<QString>("mostrado");      // the editor's text
  QTest::addColumn<QString>("seleccionado");  // the completion, selected
  QTest::addColumn<int>("tecla");             // then this key
  QTest::addColumn<QString>("celda");         // and the cell holds
  // The holder's own first; lower case typed is upper case in this column.
  QTest::newRow("tab acepta") << "tel"
                              << "TELEFONICA"
                              << "EFONICA" << int(Qt::Key_Tab) << "TELEFONICA";
  QTest::newRow("enter acepta") << "bb"
                                << "BBVA"
                                << "VA" << int(Qt::Key_Return) << "BBVA";
  // Typing on replaces the completion; another holder's completes when the holder has none.
  QTest::newRow("sigue tecleando") << "telec"
                                   << "TELECINCO"
                                   << "INCO" << int(Qt::Key_Tab) << "TELECINCO";
  QTest::newRow("sin coincidencia") << "telex"
                                    << "TELEX"
                                    << "" << int(Qt::Key_Tab) << "TELEX";
  QTest::newRow("todo tecleado") << "telefonica"
                                 << "TELEFONICA"
                                 << "" << int(Qt::Key_Tab) << "TELEFONICA";
  // Backspace takes the completion away and leaves what was typed.
  QTest::newRow("retroceso") << "tel"
                             << "TELEFONICA"
                             << "EFONICA" << int(Qt::Key_Backspace) << "TEL";
}

void CompletarPrueba::CompletaEnLaLinea() {
  QFETCH(QString, tecleado);
  QFETCH(QString, mostrado);
  QFETCH(QString, seleccionado);
  QFETCH(int, tecla);
  QFETCH(QString, celda);
  CVentanaPrueba v;
  QVERIFY(Preparar(v));
  CVSFlexGrid& g = v.Grid();
  v.Tecla(Qt::Key_End, Qt::ControlModifier);
  const int fila = g.FilaActual();
  QCOMPARE(fila, g.Filas() - 1);
  v.Teclear(tecleado);
  QTRY_VERIFY(g.EditorAbierto());
  QLineEdit* linea = Linea(g);
  QVERIFY(linea);
  QCOMPARE(linea->text(), mostrado);
  QCOMPARE(linea->selectedText(), seleccionado);
  if (!seleccionado.isEmpty()) QCOMPARE(linea->selectionStart(), int(tecleado.size()));
  v.Tecla(tecla);
  if (tecla == Qt::Key_Backspace) {
    QCOMPARE(linea->text(), celda);
    QVERIFY(!linea->hasSelectedText());
    v.Tecla(Qt::Key_Tab);
  }
  QTRY_VERIFY(!g.EditorAbierto());
  QCOMPARE(g.TextoCelda(fila, kDescrip).trimmed(), celda);
  QCOMPARE(g.ColumnaActual(), int(kOperac));
}

void CompletarPrueba::AltAbajoListaLasCoincidencias() {
  CVentanaPrueba v;
  QVERIFY(Preparar(v));
  CVSFlexGrid& g = v.Grid();
  v.Tecla(Qt::Key_End, Qt::ControlModifier);
  const int fila = g.FilaActual();
  v.Teclear(QStringLiteral("te"));
  QPointer<QComboBox> combo = g.viewport()->findChild<QComboBox*>();
  QVERIFY(combo);
  v.Tecla(Qt::Key_Down, Qt::AltModifier);
  QVERIFY(combo);
  QVERIFY(g.EditorAbierto());
  QTRY_VERIFY(combo->view()->isVisible());
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  // The holder's own first, then the other holders', each alphabetical.
  QCOMPARE(items, (QStringList{"TELEFONICA", "TEKA", "TELECINCO"}));
  // The list keeps what was typed and its completion.
  QCOMPARE(combo->lineEdit()->text(), QStringLiteral("TELEFONICA"));
  // Choosing the third by keys puts it into the cell.
  QTest::keyClick(combo->view(), Qt::Key_Down);
  QTest::keyClick(combo->view(), Qt::Key_Down);
  QTest::keyClick(combo->view(), Qt::Key_Down);
  QTest::keyClick(combo->view(), Qt::Key_Return);
  QTRY_VERIFY(!g.EditorAbierto());
  QCOMPARE(g.TextoCelda(fila, kDescrip).trimmed(), QStringLiteral("TELECINCO"));
}

void CompletarPrueba::UnaErrataSeAvisaYLaFilaSeGuarda() {
  CVentanaPrueba v;
  QVERIFY(Preparar(v));
  // In the main window the hint reaches its status bar.
  QMainWindow ventana;
  ventana.setCentralWidget(&v.Vista());
  ventana.resize(1100, 600);
  ventana.show();
  QVERIFY(QTest::qWaitForWindowActive(&ventana));
  CVSFlexGrid& g = v.Grid();
  g.setFocus();
  v.Tecla(Qt::Key_End, Qt::ControlModifier);
  const int fila = g.FilaActual();
  const int antes = v.Doc().NumeroOperaciones();
  // "TELEFON" completes; the C typed over the completion and the A after it make the typo.
  v.Teclear(QStringLiteral("telefonca"));
  QCOMPARE(Linea(g)->text(), QStringLiteral("TELEFONCA"));
  QVERIFY(ventana.statusBar()->currentMessage().isEmpty());
  v.Tecla(Qt::Key_Tab);
  QCOMPARE(g.TextoCelda(fila, kDescrip).trimmed(), QStringLiteral("TELEFONCA"));
  QTRY_VERIFY(ventana.statusBar()->currentMessage().contains(QStringLiteral("TELEFONICA")));
  QVERIFY(ventana.statusBar()->currentMessage().contains(QStringLiteral("TELEFONCA")));
  QCOMPARE(v.Vista().AvisoDescripcion(), ventana.statusBar()->currentMessage());
  // The user goes on: the row is stored as typed, and the hint goes with the row.
  v.Teclear(QStringLiteral("adq"));
  v.Tecla(Qt::Key_Tab);
  v.Teclear(QStringLiteral("010299"));
  v.Tecla(Qt::Key_Tab);
  QVERIFY(!ventana.statusBar()->currentMessage().isEmpty());
  v.Tecla(Qt::Key_Down);
  QTRY_COMPARE(v.Doc().NumeroOperaciones(), antes + 1);
  QTRY_VERIFY(ventana.statusBar()->currentMessage().isEmpty());
  bool guardada = false;
  for (int i = 0; i < v.Doc().NumeroOperaciones(); ++i) {
    COperacion op;
    v.Doc().LeerOperacion(i, op);
    if (SinBlancos(op.descrip) == "TELEFONCA") guardada = true;
  }
  QVERIFY(guardada);
  // A description the holder has, or one far from all of them, says nothing.
  for (const QString& texto : {QStringLiteral("bbva"), QStringLiteral("iberdrola")}) {
    v.Tecla(Qt::Key_End, Qt::ControlModifier);
    v.Teclear(texto);
    v.Tecla(Qt::Key_Tab);
    QTRY_VERIFY(!g.EditorAbierto());
    QVERIFY2(v.Vista().AvisoDescripcion().isEmpty(), qPrintable(texto));
    QVERIFY(ventana.statusBar()->currentMessage().isEmpty());
    v.Tecla(Qt::Key_Escape);
    v.Tecla(Qt::Key_Up);
  }
  ventana.takeCentralWidget();
}

QTEST_MAIN(CompletarPrueba)
#include "completar_qtest.moc"
