// The results dialog as a table ready for the return: the holder and the year in its header,
// each row's difference, the group's totals, the clipboard text with the mark of a warned loss,
// "Imprimir todo" with both groups, and "Exportar…" driven by keys through its file dialog.
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "directorio_temporal.h"
#include "document/doc.h"
#include "document/explicacion.h"
#include "document/tabla_resultados.h"
#include "document/valoracion.h"
#include "grid/texto.h"
#include "modal_apoyo.h"
#include "resultados_apoyo.h"
#include "shell/dlg_resultados.h"
#include "shell/impresion_resultados.h"
#include "store/codificacion.h"

namespace {

// F2: a REPSOL loss (140,000 paid for the 40 shares, 100,000 received) with 10 REPSOL bought 16
// days after the sale (the two-month warning), and an ENDESA gain of 60,000. F3: a TELEFONICA
// gain of 6,235,000.
const std::vector<COperacionEscrita> kOperaciones = {
    {"REPSOL", "ADQ", "10/01/1998", 100, 350000},
    {"REPSOL", "TRS", "15/06/1999", 40, 100000},
    {"REPSOL", "ADQ", "01/07/1999", 10, 30000},
    {"ENDESA", "ADQ", "05/02/1998", 50, 150000},
    {"ENDESA", "TRS", "20/04/1999", 50, 210000},
    {"TELEFONICA", "ADQ", "12/03/1991", 210, 2060000},
    {"TELEFONICA", "TRS", "22/02/1999", 210, 8295000}};

// Sets up a scene per test: it writes the holder through CrearTitular, then reopens him in a
// document of its own and values him there. The constructor gives no error; it returns at the step
// that failed, so a test must check Lista() before it touches `doc`. `inst` is declared before
// `doc`, so the document is destroyed while its installation still exists.
struct CEscena {
  CInstalacionPrueba inst;
  std::unique_ptr<CDoc> doc;
  CEscena() {
    if (!CrearTitular(inst, "FAMILIA GARCIA", kOperaciones)) return;
    doc = std::make_unique<CDoc>(inst.Entorno());
    if (!doc->NuevoDocumento()) return;
    doc->CargarTitulares(true);
    if (!doc->AbrirTitular("FAMILIA GARCIA")) return;
    doc->SeleccionarTitular("FAMILIA GARCIA");
    // Set before Valorar(), so the valuation runs with explanations on; the clipboard test later
    // takes the warning's text from UltimaValoracion().
    doc->FijarExplicaciones(true);
    doc->Valorar();
    inst.Entorno().Olvidar();
  }
  ~CEscena() {
    // `doc` is still null when CrearTitular failed, hence the test.
    if (doc) doc->CerrarDocumento();
  }
  bool Lista() const { return doc != nullptr && !doc->NombreTitular().empty(); }
  // Text `n` of the installation, converted from Windows-1252. The expected labels are read here
  // rather than spelled out, so the tests do not depend on their wording.
  QString Cadena(int n) { return DesdeCp1252(inst.Entorno().Cadena(n)); }
};

QStringList Fila(QTableWidget* t, int r) {
  QStringList l;
  // A cell without an item reads as an empty string, the same as an item with no text, so the
  // expected lists write "" for both.
  for (int c = 0; c < t->columnCount(); ++c)
    l << (t->item(r, c) != nullptr ? t->item(r, c)->text() : QString());
  return l;
}

// First row whose description matches once its blanks are trimmed, or -1. Rows are read without a
// null check, so each one up to the match must have an item in column 0.
int FilaDe(QTableWidget* t, const QString& descripcion) {
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0)->text().trimmed() == descripcion) return r;
  return -1;
}

}  // namespace

// Each test builds its own CEscena, so what they share is the clipboard, which the test that reads
// it clears first. The scene is declared before the dialog, so the dialog, built on the scene's
// document, is destroyed first.
class TablaResultadosPrueba : public QObject {
  Q_OBJECT
 private slots:
  void CabeceraConTitularYEjercicio() {
    CEscena e;
    QVERIFY(e.Lista());
    CDlgResultados dlg(*e.doc, nullptr);
    dlg.show();
    // The year is that of the sales in kOperaciones, not of the purchases, which go back to 1991.
    const QString esperada = QStringLiteral("FAMILIA GARCIA \u2014 1999");
    QCOMPARE(dlg.Cabecera()->text(), esperada);
    QVERIFY(dlg.windowTitle().endsWith(esperada));
    QVERIFY(dlg.Cabecera()->isVisible());
  }

  // Every row shows its signed difference; the totals under it are the group's, in both groups.
  void DiferenciasYTotalesPorGrupo_data() {
    QTest::addColumn<int>("pulsaciones");  // Down keys on the group list
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("diferencia");
    QTest::addColumn<QStringList>("ganancias");
    QTest::addColumn<QStringList>("perdidas");
    QTest::addColumn<QStringList>("total");
    // REPSOL cost 350,000 / 100 x 40 = 140,000, so its loss is 100,000 - 140,000 = -40,000. With
    // ENDESA the group received 100,000 + 210,000 = 310,000 against 140,000 + 150,000 = 290,000,
    // which leaves 20,000. Gains and losses fill just the last column; the first three cells are
    // blank in all three rows.
    QTest::newRow("F2, una pérdida") << 0 << "REPSOL"
                                     << "-40.000" << QStringList{"", "", "", "", "", "60.000"}
                                     << QStringList{"", "", "", "", "", "-40.000"}
                                     << QStringList{"", "", "", "310.000", "290.000", "20.000"};
    // 8,295,000 - 2,060,000 = 6,235,000. A group with no loss shows "0" in that row, not a blank.
    QTest::newRow("F3, una ganancia")
        << 1 << "TELEFONICA"
        << "6.235.000" << QStringList{"", "", "", "", "", "6.235.000"}
        << QStringList{"", "", "", "", "", "0"}
        << QStringList{"", "", "", "8.295.000", "2.060.000", "6.235.000"};
  }
  void DiferenciasYTotalesPorGrupo() {
    QFETCH(int, pulsaciones);
    QFETCH(QString, descripcion);
    QFETCH(QString, diferencia);
    QFETCH(QStringList, ganancias);
    QFETCH(QStringList, perdidas);
    QFETCH(QStringList, total);
    CEscena e;
    QVERIFY(e.Lista());
    CDlgResultados dlg(*e.doc, nullptr);
    dlg.show();
    dlg.ListaGrupos()->setFocus();
    // No key press leaves the list on its first entry, F2, and one press moves it to F3; the index
    // is checked next, so the figures are not read from the wrong group.
    for (int i = 0; i < pulsaciones; ++i) QTest::keyClick(dlg.ListaGrupos(), Qt::Key_Down);
    QTRY_COMPARE(dlg.ListaGrupos()->currentIndex(), pulsaciones);
    QTableWidget* t = dlg.Rejilla();
    QCOMPARE(t->columnCount(), 7);
    const int r = FilaDe(t, descripcion);
    QVERIFY(r >= 0);
    QCOMPARE(t->item(r, 6)->text(), diferencia);
    // Masked, because textAlignment() also carries the vertical flags.
    QCOMPARE(t->item(r, 6)->textAlignment() & Qt::AlignRight, int(Qt::AlignRight));
    QTableWidget* tot = dlg.Totales();
    QCOMPARE(tot->rowCount(), 3);
    // The label stands in column 0 and the six expected texts after it, which makes up the seven
    // columns.
    QCOMPARE(Fila(tot, 0), QStringList{e.Cadena(22472)} + ganancias);
    QCOMPARE(Fila(tot, 1), QStringList{e.Cadena(22473)} + perdidas);
    QCOMPARE(Fila(tot, 2), QStringList{e.Cadena(22474)} + total);
    // The totals stand in the grid's columns.
    for (int c = 0; c < 7; ++c) QCOMPARE(tot->columnWidth(c), t->columnWidth(c));
    QVERIFY(tot->geometry().top() > t->geometry().bottom());
  }

  // The warned loss carries the mark and its footnote; lines have no trailing tab or blank.
  void PortapapelesConMarcaYTotales() {
    CEscena e;
    QVERIFY(e.Lista());
    CDlgResultados dlg(*e.doc, nullptr);
    dlg.show();
    // Emptied first, so that the wait below cannot end on text that was there before the key
    // press.
    QGuiApplication::clipboard()->clear();
    dlg.BotonPortapapeles()->setFocus();
    QTest::keyClick(dlg.BotonPortapapeles(), Qt::Key_Space);
    QTRY_VERIFY(!QGuiApplication::clipboard()->text().isEmpty());
    const QStringList lineas = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    QVERIFY(lineas.at(0).endsWith(QLatin1Char('\t') + e.Cadena(22471)));
    // The mark follows the description inside the same cell, and amounts go without separators:
    // -40000 here where the grid shows -40.000. Each contains() compares a whole line.
    QVERIFY(lineas.contains(
        QStringLiteral("REPSOL *\t40\t10/01/1998\t15/06/1999\t100000\t140000\t-40000")));
    QVERIFY(lineas.contains(
        QStringLiteral("ENDESA\t50\t05/02/1998\t20/04/1999\t210000\t150000\t60000")));
    // Four tabs between the label and the first amount: three empty cells, as in the totals table.
    QVERIFY(lineas.contains(e.Cadena(22474) + QStringLiteral("\t\t\t\t310000\t290000\t20000")));
    // The grid's row number is used as the row of group 0 in the valuation, so both must keep the
    // same order.
    const QString marca = DesdeCp1252(MarcaAviso(
        *e.doc->UltimaValoracion(), 0, FilaDe(dlg.Rejilla(), "REPSOL"), e.inst.Entorno()));
    QVERIFY(!marca.isEmpty());
    bool nota = false;
    for (const QString& l : lineas) {
      QVERIFY2(!l.endsWith(QLatin1Char('\t')) && !l.endsWith(QLatin1Char(' ')), qPrintable(l));
      // The footnote is the line that starts with "* " and holds the warning's text; REPSOL's own
      // line has its asterisk after the name and does not count.
      nota = nota || (l.startsWith(QStringLiteral("* ")) && l.contains(marca));
    }
    QVERIFY(nota);
    QVERIFY(lineas.contains(e.Cadena(22475)));
  }

  // "Imprimir todo": both groups, each from its own page on, the pages numbered on.
  void ImprimirTodoLosDosGrupos() {
    CEscena e;
    QVERIFY(e.Lista());
    CDlgResultados dlg(*e.doc, nullptr);
    dlg.show();
    const CImpresionResultados todo = dlg.ImpresionTodo();
    QCOMPARE(todo.grupos.size(), size_t(2));
    QCOMPARE(todo.grupos[0].grupo, std::string("F2"));
    QCOMPARE(todo.grupos[1].grupo, std::string("F3"));
    QCOMPARE(todo.titular, std::string("FAMILIA GARCIA"));
    // The warned loss is marked in the printout as well.
    const int perdida = FilaDe(dlg.Rejilla(), "REPSOL");
    // `marcadas` runs parallel to the grid's rows; at() throws if it is shorter, instead of
    // reading past its end.
    QVERIFY(todo.grupos[0].marcadas.at(static_cast<size_t>(perdida)));
    QVERIFY(!todo.grupos[0].marca.empty());
    // Stays at -1 if the preview never opens, so the final comparison fails.
    int paginas = -1;
    // Registered before the key press, because the preview is modal: the click returns once
    // reject() has closed it, and the page count is compared straight after.
    AlAbrirseModal([&](QWidget* w) {
      auto* vista = qobject_cast<QPrintPreviewDialog*>(w);
      QVERIFY(vista != nullptr);
      auto* widget = vista->findChild<QPrintPreviewWidget*>();
      QVERIFY(widget != nullptr);
      // The preview lays out its pages after it opens, so the count has to be waited for.
      QTRY_VERIFY(widget->pageCount() > 0);
      paginas = widget->pageCount();
      vista->reject();
    });
    dlg.BotonImprimirTodo()->setFocus();
    QTest::keyClick(dlg.BotonImprimirTodo(), Qt::Key_Space);
    QCOMPARE(paginas, 2);
  }

  // "Exportar…" by keys: the file dialog takes the name typed, the CSV holds both groups.
  void ExportarPorTeclado() {
    CEscena e;
    QVERIFY(e.Lista());
    CDirectorioTemporal dir;
    const QString ruta = QString::fromStdString(dir.Ruta()) + QStringLiteral("garcia.csv");
    CDlgResultados dlg(*e.doc, nullptr);
    dlg.show();
    // The "&" marks the letter that works with Alt, which makes the button reachable by keyboard.
    QVERIFY(dlg.BotonExportar()->text().contains(QLatin1Char('&')));
    bool visto = false;
    AlAbrirseModal([&](QWidget* w) {
      auto* archivo = qobject_cast<QFileDialog*>(w);
      QVERIFY(archivo != nullptr);
      visto = true;
      // The name field inside Qt's own file dialog. A native dialog of the platform has no such
      // child, so the export must use Qt's.
      QLineEdit* nombre = archivo->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(nombre != nullptr);
      QTRY_VERIFY(nombre->hasFocus());
      // The typed path replaces whatever name the dialog proposes.
      nombre->selectAll();
      QTest::keyClicks(nombre, ruta);
      QTest::keyClick(nombre, Qt::Key_Return);
    });
    dlg.BotonExportar()->setFocus();
    QTest::keyClick(dlg.BotonExportar(), Qt::Key_Space);
    QVERIFY(visto);
    QFile f(ruta);
    QTRY_VERIFY(f.exists());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // The file must equal, byte for byte, what CsvResultados makes of the dialog's groups. That
    // alone would not notice an error inside CsvResultados, so the checks after it look at the
    // lines themselves.
    QCOMPARE(bytes.toStdString(),
             CsvResultados(dlg.GruposExportados(), TextosTabla(e.inst.Entorno(), ""),
                           e.inst.Entorno().Cadena(22477), e.inst.Entorno().Cadena(22478)));
    // Skips the three bytes of the byte order mark; the empty piece after the last line end is
    // dropped.
    const QStringList lineas =
        QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lineas.size(), 4);  // the heading and three rows, no totals
    QVERIFY(lineas[0].startsWith(e.Cadena(22477) + QLatin1Char(';')));
    // The closing semicolon leaves the last field, the warning, empty.
    QVERIFY(
        lineas.contains(QStringLiteral("F3;TELEFONICA;210;12/03/1991;22/02/1999;8295000;"
                                       "2060000;6235000;")));
    bool aviso = false;
    // REPSOL's line must not end in a semicolon: its warning fills the last field.
    for (const QString& l : lineas)
      aviso = aviso || (l.startsWith(QStringLiteral("F2;REPSOL;40;")) && !l.endsWith(';'));
    QVERIFY(aviso);
  }

  // A file that cannot be written says so and leaves nothing behind.
  void ExportarAUnSitioImposible() {
    CEscena e;
    QVERIFY(e.Lista());
    CDlgResultados dlg(*e.doc, nullptr);
    const QString ruta = QStringLiteral("/nonexistent-dir/garcia.csv");
    // Calls the export directly, without the file dialog; the directory does not exist, so the
    // file cannot be created.
    QVERIFY(!dlg.ExportarA(ruta));
    QVERIFY(!QFile::exists(ruta));
    QCOMPARE(e.inst.Entorno().cajas.size(), size_t(1));
  }
};

// Supplies main() with a QApplication. The .moc is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(TablaResultadosPrueba)
#include "tabla_resultados_qtest.moc"
