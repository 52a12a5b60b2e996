// The grid over a source of rows: the data rows' cells are asked of the source when drawn or
// asked about, a cell's own text or colour wins until its row is refreshed, a background set
// stays, and the tags the search compares are the source's.

#include <QSignalSpy>
#include <QtTest>

#include "grid/vsflexgrid.h"

namespace {

// Rows of "r<row>c<column>", red on the rows in `rojas`, a background on column 2.
class CFuenteContada : public CFuenteGrid {
 public:
  QString TextoFuente(int fila, int columna) const override {
    ++preguntas;
    return QStringLiteral("r%1c%2").arg(fila).arg(columna) + sufijo;
  }
  uint32_t ColorFuente(int fila, int) const override { return rojas.contains(fila) ? 0xFF : 0; }
  uint32_t FondoFuente(int, int columna) const override { return columna == 2 ? 0xC0FFFF : 0; }
  QString EtiquetaFuente(int fila) const override { return QStringLiteral("T%1").arg(fila); }

  QString sufijo;
  QList<int> rojas;
  mutable int preguntas = 0;
};

}  // namespace

class FuentePrueba : public QObject {
  Q_OBJECT

 private slots:
  void CeldasDeLaFuenteYPropias() {
    CVSFlexGrid g;
    g.FijarColumnas(3);
    g.FijarColumnasFijas(0);
    g.FijarFilasFijas(1);
    g.FijarFilas(1 + 1000);
    g.FijarTextoCelda(0, 0, QStringLiteral("CABECERA"));
    CFuenteContada fuente;
    fuente.rojas = {5};
    g.FijarFuente(&fuente);

    // Asked, not copied: nothing is asked until a cell is.
    QCOMPARE(fuente.preguntas, 0);
    QCOMPARE(g.TextoCelda(7, 1), QStringLiteral("r7c1"));
    QCOMPARE(g.TextoCelda(0, 0), QStringLiteral("CABECERA"));  // fixed rows are the grid's
    QCOMPARE(g.ColorTextoCelda(5, 0), 0xFFu);
    QCOMPARE(g.ColorTextoCelda(6, 0), 0u);
    QCOMPARE(g.FondoCelda(6, 2), 0xC0FFFFu);
    QCOMPARE(g.EtiquetaFila(9), QStringLiteral("T9"));
    QCOMPARE(g.BuscarEtiqueta(QStringLiteral("T900"), 1), 900);

    // What is set into a cell shows instead, until its row is refreshed; a background set stays.
    g.FijarTextoCelda(7, 1, QStringLiteral("TECLEADO"));
    g.FijarCeldas(CVSFlexGrid::kColorTexto, 7, 0, 7, 2, 0xFF0000);
    g.FijarCeldas(CVSFlexGrid::kFondo, 7, 0, 7, 0, 0x808080);
    QCOMPARE(g.TextoCelda(7, 1), QStringLiteral("TECLEADO"));
    QCOMPARE(g.TextoCelda(7, 0), QStringLiteral("r7c0"));
    QCOMPARE(g.ColorTextoCelda(7, 2), 0xFF0000u);
    fuente.sufijo = QStringLiteral("'");
    QCOMPARE(g.TextoCelda(8, 1), QStringLiteral("r8c1'"));  // never a stale copy
    QSignalSpy cambios(g.model(), &QAbstractItemModel::dataChanged);
    g.RefrescarFilas(7, 7);
    QCOMPARE(g.TextoCelda(7, 1), QStringLiteral("r7c1'"));
    QCOMPARE(g.ColorTextoCelda(7, 2), 0u);
    QCOMPARE(g.FondoCelda(7, 0), 0x808080u);
    QCOMPARE(cambios.size(), 1);
    QCOMPARE(cambios[0][0].toModelIndex().row(), 6);  // model rows leave the fixed one out
    QCOMPARE(cambios[0][1].toModelIndex().row(), 6);

    // A redraw tells the view of the cells named, and keeps what the cells hold of their own.
    g.FijarTextoCelda(8, 1, QStringLiteral("PROPIO"));
    cambios.clear();
    g.Redibujar(8, 2, 9, 2);
    QCOMPARE(cambios.size(), 1);
    QCOMPARE(cambios[0][0].toModelIndex().column(), 2);
    QCOMPARE(cambios[0][1].toModelIndex().row(), 8);
    QCOMPARE(g.TextoCelda(8, 1), QStringLiteral("PROPIO"));

    // Without the source the grid's own cells again: empty where nothing was set.
    g.FijarFuente(nullptr);
    QCOMPARE(g.TextoCelda(9, 1), QString());
    QCOMPARE(g.TextoCelda(8, 1), QStringLiteral("PROPIO"));
  }

  // Drawing asks for the rows on screen only, however many rows there are.
  void DibujarPideSoloLasFilasVisibles() {
    CVSFlexGrid g;
    g.FijarColumnas(3);
    g.FijarColumnasFijas(0);
    g.FijarFilasFijas(1);
    g.FijarFilas(1 + 100000);
    CFuenteContada fuente;
    g.FijarFuente(&fuente);
    g.resize(400, 300);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    fuente.preguntas = 0;
    g.viewport()->repaint();
    QVERIFY(fuente.preguntas > 0);
    const int visibles = g.viewport()->height() / g.rowHeight(0) + 2;
    QVERIFY2(fuente.preguntas <= visibles * 3 * 8, qPrintable(QString::number(fuente.preguntas)));
  }
};

QTEST_MAIN(FuentePrueba)
#include "fuente_qtest.moc"
