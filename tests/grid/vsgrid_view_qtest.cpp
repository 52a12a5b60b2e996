// The grid view framework on its own: a view without a dictionary, and the operations
// dictionary under a plain view (no entry rules), for the rules that belong to the framework:
// output-only and switched-off columns, the key rule of each type, the list of values met, help
// per column, widths from the headings.
#include <QSignalSpy>
#include <QTest>

#include "grid/texto.h"
#include "grid/vsgrid_view.h"
#include "instalacion_prueba.h"
#include "store/configuracion.h"

namespace {

// The operations grid's dictionary bound to a record of its own, shown in one row.
class CVistaSimple : public CVSGridView {
 public:
  CVistaSimple(CEntorno& entorno, int tipo) : CVSGridView(entorno) {
    tabla_campos = "CAMPOS_E";
    indice_campos = "CLAVEGRID";
    clave_grid = "1";
    tipo_registro = tipo;
    ActualizacionInicial();
    if (columnas.size() == 7) {
      columnas[0].Enlazar(&descrip);
      columnas[3].Enlazar(&numero);
    }
  }
  void Mostrar(int fila) { MostrarFila(fila); }
  std::vector<CCampoGrid>& Descriptores() { return columnas; }
  std::string descrip;
  double numero = 0;
};

}  // namespace

class VistaGridPrueba : public QObject {
  Q_OBJECT
 private slots:
  void SinDiccionarioSoloLaColumnaFija() {
    CInstalacionPrueba inst;
    CVistaSimple vista(inst.Entorno(), -1);
    CVSFlexGrid& g = vista.Grid();
    QCOMPARE(g.Columnas(), 1);
    QCOMPARE(g.ColumnasFijas(), 1);
    QCOMPARE(g.Filas(), 2);
    QCOMPARE(vista.Columnas().size(), size_t(0));
    QVERIFY(vista.Preparado());
  }

  void ReglasDeLasColumnas() {
    CInstalacionPrueba inst;
    CVistaSimple vista(inst.Entorno(), 1);
    vista.resize(1200, 300);
    vista.show();
    QVERIFY(QTest::qWaitForWindowActive(&vista));
    CVSFlexGrid& g = vista.Grid();
    g.setFocus();
    QCOMPARE(g.Columnas(), 8);  // the fixed column and the seven of the dictionary
    QCOMPARE(g.TextoCelda(0, 1), QStringLiteral("DESCRIPCION"));
    // Widths: the data width, or the heading plus three W when that is wider ("OPE" of 3).
    QVERIFY(g.AnchoColumna(2) >=
            g.Twips(vista.fontMetrics().horizontalAdvance(QStringLiteral("OPEWWW"))) - 15);
    QVERIFY(g.AnchoColumna(1) > g.AnchoColumna(2));

    // Output-only column 6 (grid column 6 + 1): neither keys nor the cursor get in.
    QVERIFY(g.MoverA(1, 5));
    QVERIFY(!g.MoverA(1, 6));
    QCOMPARE(g.ColumnaActual(), 5);
    // A switched-off column may be entered but not edited.
    vista.Descriptores()[3].editable = false;
    QVERIFY(g.MoverA(1, 4));
    QTest::keyClick(&g, '5');
    QVERIFY(!g.EditorAbierto());
    vista.Descriptores()[3].editable = true;
    // Type 9 (the shares column): digits only, no minus sign; the number is stored when the
    // edit is accepted.
    QTest::keyClick(&g, '4');
    QVERIFY(g.EditorAbierto());
    QWidget* editor = QApplication::focusWidget();
    QTest::keyClicks(editor, "-a2");
    QCOMPARE(g.TextoEditor(), QStringLiteral("42"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(vista.numero, 42.0);
    // Type T: upper case, and a new text joins the column's list once.
    QVERIFY(g.MoverA(1, 1));
    QTest::keyClick(&g, 'a');
    QTest::keyClicks(QApplication::focusWidget(), "cerias norte");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(vista.descrip.substr(0, 13), std::string("ACERIAS NORTE"));
    QCOMPARE(vista.descrip.size(), size_t(30));
    const QString lista = g.ListaColumna(1);
    QVERIFY(lista.endsWith(QStringLiteral("|ACERIAS NORTE")));
    QVERIFY(g.MoverA(1, 1));
    QTest::keyClick(&g, 'a');
    QTest::keyClicks(QApplication::focusWidget(), "cerias");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(g.ListaColumna(1), lista);
    // The output-only cells of a row shown are pale yellow.
    vista.Mostrar(1);
    QCOMPARE(g.FondoCelda(1, 6), 0xC0FFFFu);
    QCOMPARE(g.FondoCelda(1, 4), 0u);
    // F1: the help topic of the current column.
    QSignalSpy ayuda(&vista, &CVSGridView::AyudaPedida);
    QVERIFY(g.MoverA(1, 3));
    QTest::keyClick(&g, Qt::Key_F1);
    QCOMPARE(ayuda.size(), 1);
    QCOMPARE(ayuda.at(0).at(0).toInt(), 203);
    QCOMPARE(vista.ContextoAyuda(), 203);
  }
};

QTEST_MAIN(VistaGridPrueba)
#include "vsgrid_view_qtest.moc"
