// The find dialogs: the holders offered, the descriptions each once whatever their case, the date
// range and initial value, the search key, and the commands around them (Ctrl+T, Ctrl+P).

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "document/doc.h"
#include "programa_apoyo.h"
#include "shell/dlg_buscar_op.h"
#include "shell/dlg_buscar_titular.h"
#include "shell/entorno_qt.h"
#include "shell/left_view.h"
#include "shell/main_frame.h"

namespace {

// Reads the entries in the order the combo shows them, so a caller can check sorting as well as
// content.
QStringList Lista(QComboBox* combo) {
  QStringList textos;
  for (int i = 0; i < combo->count(); ++i) textos << combo->itemText(i);
  return textos;
}

// Stores operations of the current holder the way an import does.
void Operaciones(CDoc& doc, std::initializer_list<const char*> descripciones) {
  std::vector<COperacion> nuevas;
  for (const char* d : descripciones) {
    COperacion op;
    op.descrip = d;
    op.operac = "ADQ";
    op.fecha = "19980105";
    op.ntitul_1 = 10;
    op.importe = 1000;
    nuevas.push_back(op);
  }
  // All the operations go in with a single call, so repeated descriptions reach the document in
  // the same batch.
  doc.ImportarOperaciones(nuevas);
}

// Types into the modal dialog that `accion` opens, then presses Return (or Escape).
void EnElDialogo(const std::function<void()>& accion, const QString& texto, bool cancelar = false) {
  // The timer has to be queued before `accion` runs: a modal dialog holds the caller in its own
  // event loop, and that loop is what fires this. Both values are captured by copy.
  QTimer::singleShot(0, [texto, cancelar] {
    QWidget* dialogo = nullptr;
    QTRY_VERIFY((dialogo = QApplication::activeModalWidget()) != nullptr);
    // Found by type rather than by name, so the same helper serves the holder dialog and the
    // operation dialog.
    QComboBox* combo = dialogo->findChild<QComboBox*>();
    QTest::keyClicks(combo->lineEdit(), texto);
    QTest::keyClick(combo->lineEdit(), cancelar ? Qt::Key_Escape : Qt::Key_Return);
  });
  // Comes back once the dialog has closed, so callers can check the outcome on the next line.
  accion();
}

}  // namespace

// Each test builds its own CProgramaPrueba, so no holders, operations or messages pass from one
// test to the next.
class BuscarPrueba : public QObject {
  Q_OBJECT
 private slots:
  void ClaveDeLaOperacion_data();
  void ClaveDeLaOperacion();
  void DescripcionesUnaVezPorMayusculas();
  void TitularesOrdenadosYBusquedaExacta();
  void CtrlPBuscaEnLaVista();
};

// The key is the trimmed description followed by the date as ddMMyyyy, with day and month padded:
// 5 March 1999 gives 05031999. An invalid QDate means the date is left as the dialog sets it.
void BuscarPrueba::ClaveDeLaOperacion_data() {
  QTest::addColumn<QString>("descripcion");
  QTest::addColumn<QDate>("fecha");
  QTest::addColumn<QString>("clave");
  QTest::newRow("vacia, fecha inicial") << "" << QDate() << "31121999";
  QTest::newRow("blancos alrededor") << "  REPSOL " << QDate(1999, 2, 1) << "REPSOL01021999";
  QTest::newRow("cinco de marzo") << "TELEFONICA" << QDate(1999, 3, 5) << "TELEFONICA05031999";
  QTest::newRow("antes del rango") << "A" << QDate(1899, 6, 1) << "A01011900";
}

void BuscarPrueba::ClaveDeLaOperacion() {
  QFETCH(QString, descripcion);
  QFETCH(QDate, fecha);
  QFETCH(QString, clave);
  CProgramaPrueba p;
  QVERIFY(p.Iniciar());
  CDlgBuscarOp dialogo(p.Entorno(), p.Doc(), &p.Marco());
  QCOMPARE(dialogo.windowTitle(), QString("Buscar una operacion"));
  QCOMPARE(dialogo.Fecha()->date(), QDate(1999, 12, 31));
  QCOMPARE(dialogo.Fecha()->minimumDate(), QDate(1900, 1, 1));
  QCOMPARE(dialogo.Fecha()->maximumDate(), QDate(1999, 12, 31));
  QCOMPARE(dialogo.Fecha()->displayFormat(), QString("dd/MM/yyyy"));
  dialogo.show();
  QTest::keyClicks(dialogo.Combo()->lineEdit(), descripcion);
  // A date before the minimum is held at the limit, so 1 June 1899 becomes 1 January 1900 and the
  // key ends in 01011900.
  if (fecha.isValid()) dialogo.Fecha()->setDate(fecha);
  // The dialog was opened with show(), not exec(), so the key is handled here directly and
  // result() can be read at once.
  QTest::keyClick(dialogo.Combo()->lineEdit(), Qt::Key_Return);
  QCOMPARE(dialogo.result(), int(QDialog::Accepted));
  QCOMPARE(QString::fromStdString(dialogo.Clave()), clave);
}

void BuscarPrueba::DescripcionesUnaVezPorMayusculas() {
  CProgramaPrueba p;
  p.CrearTitulares({"ANA"});
  QVERIFY(p.Iniciar());
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(p.Doc().NombreTitular(), std::string("ANA"));
  Operaciones(p.Doc(), {"ACERIAS NORTE", "Acerias Norte", "BANCO", "ACERIAS NORTE"});
  CDlgBuscarOp dialogo(p.Entorno(), p.Doc(), &p.Marco());
  const QStringList lista = Lista(dialogo.Combo());
  QCOMPARE(lista.size(), 2);
  // Counts without regard to case because either spelling may be the one kept; four operations
  // leave two entries.
  QCOMPARE(lista.filter("acerias norte", Qt::CaseInsensitive).size(), 1);
  QVERIFY(lista.contains("BANCO"));
  // Nothing is preselected. EnElDialogo relies on this, since its keystrokes are added to whatever
  // the field holds.
  QCOMPARE(dialogo.Combo()->currentText(), QString());
}

void BuscarPrueba::TitularesOrdenadosYBusquedaExacta() {
  CProgramaPrueba p;
  p.CrearTitulares({"luis", "ANA", "Beatriz"});
  QVERIFY(p.Iniciar());
  {
    CDlgBuscarTitular dialogo(p.Entorno(), p.Doc(), &p.Marco());
    QCOMPARE(dialogo.windowTitle(), QString("Buscar un titular"));
    QCOMPARE(Lista(dialogo.Combo()), (QStringList{"ANA", "Beatriz", "luis"}));
    QCOMPARE(dialogo.Combo()->currentText(), QString());
  }
  CMainFrame& marco = p.Marco();
  marco.ActualizarEstado();
  // Different case: not found, KD00002; the selection stays on the root.
  EnElDialogo([&] { marco.Ejecutar(32783); }, "beatriz");
  QCOMPARE(p.Entorno().Claves(), std::vector<std::string>{"KD00002"});
  QCOMPARE(p.Arbol().currentItem(), p.Arbol().Raiz());
  // Cancelled: nothing happens.
  EnElDialogo([&] { marco.Ejecutar(32783); }, "Beatriz", true);
  QCOMPARE(p.Arbol().currentItem(), p.Arbol().Raiz());
  // The exact name selects it: caption follows.
  EnElDialogo([&] { marco.Ejecutar(32783); }, "Beatriz");
  QCOMPARE(p.Arbol().currentItem(), p.Item("Beatriz"));
  // The selection is checked at once, but the caption is given time to follow through the event
  // loop.
  QTRY_COMPARE(marco.windowTitle(), QString("Beatriz - Tarvimo 99"));
}

void BuscarPrueba::CtrlPBuscaEnLaVista() {
  CProgramaPrueba p;
  p.CrearTitulares({"ANA"});
  QVERIFY(p.Iniciar());
  // A view that records the key of hint -10, as the operations view gets it.
  struct CVistaClave : CVista {
    std::string clave;
    void Actualizar(int aviso, const void* objeto) override {
      // `objeto` is cast for this hint alone, as its type depends on the hint. The string is
      // copied so that it can be compared after the dialog has gone.
      if (aviso == AVISO_BUSCAR_OPERACION) clave = *static_cast<const std::string*>(objeto);
    }
  } vista;
  p.Doc().AnadirVista(&vista);
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(p.Doc().NombreTitular(), std::string("ANA"));
  p.Marco().ActualizarEstado();
  // The blanks around the text are dropped and the date is untouched, so " REPSOL " gives
  // REPSOL31121999.
  EnElDialogo([&] { QTest::keyClick(&p.Arbol(), Qt::Key_P, Qt::ControlModifier); }, " REPSOL ");
  QCOMPARE(vista.clave, std::string("REPSOL31121999"));
  // `vista` is declared after `p` and so destroyed before it; without this call the document would
  // outlive a view it still has registered.
  p.Doc().QuitarVista(&vista);
}

QTEST_MAIN(BuscarPrueba)
#include "buscar_qtest.moc"
