// The results dialog over results files written for the test: the groups offered, the rows and
// cells shown, the clipboard text, the print preview and the results command's warning.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "document/doc.h"
#include "modal_apoyo.h"
#include "resultados_apoyo.h"
#include "shell/dlg_resultados.h"
#include "store/codificacion.h"
#include "store/configuracion.h"

namespace {

// Dates go in as eight digits, day, month and year with no separators: "12031991" is shown by the
// dialog as 12/03/1991. The sign follows the amounts, 'I' when the transfer value is strictly
// greater and 'D' otherwise, so equal amounts give 'D'.
CResultado Fila(const char* descrip, double titulos, const char* adq, const char* trans,
                double valor_trans, double valor_adq) {
  CResultado r;
  r.FijarDescripcion(descrip);
  r.ntitulos = titulos;
  r.FijarFechaAdquisicion(adq);
  r.FijarFechaTransmision(trans);
  r.valor_trans = valor_trans;
  r.valor_adq = valor_adq;
  r.signo = valor_trans > valor_adq ? 'I' : 'D';
  return r;
}

// Records are written back to back with nothing between them. WriteOnly truncates an existing
// file, and the file is closed when f goes out of scope, so a dialog built after the call reads
// complete contents. A failed QVERIFY returns from this helper only, not from the test that called
// it.
void Escribir(CInstalacionPrueba& inst, const char* nombre, const std::vector<CResultado>& filas) {
  QFile f(QString::fromStdString(inst.Local() + nombre));
  QVERIFY(f.open(QIODevice::WriteOnly));
  for (const CResultado& r : filas) {
    const auto bytes = CodificarResultado(r);
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  }
}

// Every column must hold an item, even where the cell looks empty: item() returns null for a cell
// that was never set, and the result is dereferenced here.
QStringList Celdas(QTableWidget* t, int fila) {
  QStringList l;
  for (int c = 0; c < t->columnCount(); ++c) l << t->item(fila, c)->text();
  return l;
}

QStringList Grupos(QComboBox* c) {
  QStringList l;
  for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
  return l;
}

// The first row differs by 8,295,000 - 2,060,000 = 6,235,000, the figure expected in the last
// column of the grid.
const std::vector<CResultado> kF2 = {
    Fila("TELEFONICA", 210, "12031991", "22021999", 8295000, 2060000),
    Fila("REPSOL", 40, "31121998", "15061999", 245000, 140000)};
const std::vector<CResultado> kF3 = {Fila("IBERDROLA", 0, "02021994", "15031999", 90000, 0)};

}  // namespace

// Each test sets up its own CInstalacionPrueba and builds its document and dialog from it, after
// writing the files, because the constructor already fills the group list and the grid. What
// outlives a test is process-wide: the clipboard and the function set with FijarExplicadorFilas.
class DlgResultadosPrueba : public QObject {
  Q_OBJECT
 private slots:
  void GruposOfrecidos_data() {
    QTest::addColumn<bool>("f2");
    QTest::addColumn<bool>("f3");
    QTest::addColumn<QStringList>("lista");
    QTest::addColumn<int>("filas");
    // The id of the string expected as explanation, 1 for F2 and 2 for F3; 0 means that no text is
    // expected. With both files F2 is selected, hence 1.
    QTest::addColumn<int>("explicacion");
    QTest::newRow("los dos") << true << true << QStringList{"F2", "F3"} << 2 << 1;
    QTest::newRow("solo F3") << false << true << QStringList{"F3"} << 1 << 2;
    QTest::newRow("solo F2") << true << false << QStringList{"F2"} << 2 << 1;
    QTest::newRow("ninguno") << false << false << QStringList{} << 0 << 0;
  }
  void GruposOfrecidos() {
    QFETCH(bool, f2);
    QFETCH(bool, f3);
    QFETCH(QStringList, lista);
    QFETCH(int, filas);
    QFETCH(int, explicacion);
    CInstalacionPrueba inst;
    if (f2) Escribir(inst, "GANPERF2.DAT", kF2);
    if (f3) Escribir(inst, "ganperf3.dat", kF3);  // any case of the name
    CDoc doc(inst.Entorno());
    CDlgResultados dlg(doc, nullptr);
    QCOMPARE(Grupos(dlg.ListaGrupos()), lista);
    // The first group offered is the one selected on opening; with no files the name is an empty
    // string.
    QCOMPARE(dlg.Grupo(), lista.isEmpty() ? QString() : lista.first());
    QCOMPARE(dlg.Rejilla()->rowCount(), filas);
    const QString esperada =
        explicacion == 0 ? QString()
                         : QString::fromStdString(AUtf8(inst.Entorno().Cadena(explicacion)));
    QCOMPARE(dlg.Explicacion()->text(), esperada);
    QCOMPARE(dlg.Explicacion()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  }

  void CambioDeGrupoYCeldas() {
    CInstalacionPrueba inst;
    Escribir(inst, "GANPERF2.DAT", kF2);
    Escribir(inst, "GANPERF3.DAT", kF3);
    CDoc doc(inst.Entorno());
    CDlgResultados dlg(doc, nullptr);
    dlg.show();
    // The parentheses around the list are needed: the preprocessor does not treat braces as
    // grouping, so the commas would otherwise split it into extra macro arguments.
    QCOMPARE(Celdas(dlg.Rejilla(), 0), (QStringList{"TELEFONICA", "210", "12/03/1991", "22/02/1999",
                                                    "8.295.000", "2.060.000", "6.235.000"}));
    QCOMPARE(dlg.Rejilla()->item(1, 2)->text(), QStringLiteral("31/12/1998"));
    // The alignment value also carries vertical flags, so it is masked before the comparison.
    QCOMPARE(dlg.Rejilla()->item(0, 4)->textAlignment() & Qt::AlignRight, int(Qt::AlignRight));
    // The user picks F3 with the keyboard.
    dlg.ListaGrupos()->setFocus();
    QTest::keyClick(dlg.ListaGrupos(), Qt::Key_Down);
    QTRY_COMPARE(dlg.Grupo(), QStringLiteral("F3"));
    QCOMPARE(dlg.Rejilla()->rowCount(), 1);
    // A rights-sale gain: no shares and no acquisition value, both cells empty; the difference
    // is the gain.
    QCOMPARE(Celdas(dlg.Rejilla(), 0),
             (QStringList{"IBERDROLA", "", "02/02/1994", "15/03/1999", "90.000", "", "90.000"}));
    QVERIFY(dlg.Explicacion()->text().startsWith(QStringLiteral("F3. Otras ganancias")));
    QVERIFY(dlg.Explicacion()->text().contains(QLatin1Char('\n')));
  }

  // Tab leaves the grid for the controls below it and comes back with Shift+Tab; the arrows
  // keep walking the rows.
  void TabSaleDeLaRejilla() {
    CInstalacionPrueba inst;
    Escribir(inst, "GANPERF2.DAT", kF2);
    CDoc doc(inst.Entorno());
    CDlgResultados dlg(doc, nullptr);
    dlg.show();
    // Keyboard focus is only given to widgets of the active window, so the focus checks below have
    // to wait for it.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.Rejilla()->setFocus();
    QTRY_VERIFY(dlg.Rejilla()->hasFocus());
    QTest::keyClick(dlg.Rejilla(), Qt::Key_Down);
    QCOMPARE(dlg.Rejilla()->currentRow(), 1);
    QTest::keyClick(dlg.Rejilla(), Qt::Key_Tab);
    QVERIFY(!dlg.Rejilla()->hasFocus());
    // Row and column are both unchanged, which shows that Tab left the grid instead of stepping to
    // the next cell.
    QCOMPARE(dlg.Rejilla()->currentRow(), 1);
    QCOMPARE(dlg.Rejilla()->currentColumn(), 0);
    // On with Tab through the tick box to every button, each reached once.
    QList<QWidget*> vistos;
    // The limit of eight steps makes a broken tab chain fail the checks below instead of looping
    // for ever. The loop stops on the exit button without recording it, so it is added afterwards.
    for (int i = 0; i < 8 && QApplication::focusWidget() != dlg.BotonSalir(); ++i) {
      vistos << QApplication::focusWidget();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    vistos << QApplication::focusWidget();
    for (QWidget* w :
         {static_cast<QWidget*>(dlg.CasillaExplicaciones()),
          static_cast<QWidget*>(dlg.BotonImprimir()),
          static_cast<QWidget*>(dlg.BotonPortapapeles()), static_cast<QWidget*>(dlg.BotonAyuda()),
          static_cast<QWidget*>(dlg.BotonSalir())})
      QVERIFY2(vistos.contains(w), qPrintable(w->metaObject()->className()));
    // And back to the grid with Shift+Tab.
    for (int i = 0; i < 8 && !dlg.Rejilla()->hasFocus(); ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(dlg.Rejilla()->hasFocus());
    QCOMPARE(dlg.Rejilla()->currentRow(), 1);
  }

  // The valuation's trail of each row, when the program gives one, is the row's tooltip.
  void ExplicacionDeCadaFila() {
    CInstalacionPrueba inst;
    Escribir(inst, "GANPERF2.DAT", kF2);
    Escribir(inst, "GANPERF3.DAT", kF3);
    // The function is global, so it is installed just before the dialog is built and removed right
    // after. Removing it before the checks matters: a failed QCOMPARE returns at once and would
    // leave it installed for the following tests. The tooltips survive the removal because their
    // text is already stored in the items.
    FijarExplicadorFilas([](CDoc&, int grupo, int fila) {
      return "grupo " + std::to_string(grupo) + " fila " + std::to_string(fila);
    });
    CDoc doc(inst.Entorno());
    CDlgResultados dlg(doc, nullptr);
    FijarExplicadorFilas(nullptr);
    QCOMPARE(dlg.Rejilla()->item(1, 0)->toolTip(), QStringLiteral("grupo 0 fila 1"));
    QCOMPARE(dlg.Rejilla()->item(1, 5)->toolTip(), QStringLiteral("grupo 0 fila 1"));
    FijarExplicadorFilas([](CDoc&, int grupo, int fila) {
      return grupo == 1 && fila == 0 ? std::string("venta de derechos") : std::string();
    });
    // Changing the index refills the grid before this call returns, so the function can be removed
    // on the next line. Group index 1 is F3, as both files exist.
    dlg.ListaGrupos()->setCurrentIndex(1);
    FijarExplicadorFilas(nullptr);
    QCOMPARE(dlg.Rejilla()->item(0, 3)->toolTip(), QStringLiteral("venta de derechos"));
  }

  // Amounts are copied without thousands separators, 90000 where the grid shows 90.000. The zero
  // shares and zero acquisition value are empty in the row, but the totals do print 0.
  void Portapapeles() {
    CInstalacionPrueba inst;
    Escribir(inst, "GANPERF3.DAT", kF3);
    CDoc doc(inst.Entorno());
    CDlgResultados dlg(doc, nullptr);
    dlg.show();
    // Emptied first, so that text left by an earlier copy cannot satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(dlg.BotonPortapapeles(), Qt::LeftButton);
    // The rows with their difference, the totals and the note on raw differences; no line
    // ends in a tab.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("Descripción\tNº Títulos\tFecha Adquisición\tFechaTransmisión\t"
                            "Valor transmisión\tValor Adquisición\tDiferencia sin reducciones\n"
                            "IBERDROLA\t\t02/02/1994\t15/03/1999\t90000\t\t90000\n"
                            "Suma de ganancias\t\t\t\t\t\t90000\n"
                            "Suma de pérdidas\t\t\t\t\t\t0\n"
                            "Total\t\t\t\t90000\t0\t90000\n\n") +
                 QString::fromStdString(AUtf8(inst.Entorno().Cadena(22475))) +
                 QStringLiteral("\n"));
  }

  void ArchivoIlegibleDejaLaRejillaVacia() {
    CInstalacionPrueba inst;
    // A directory under the file's name exists but cannot be read as a file.
    QVERIFY(QDir().mkpath(QString::fromStdString(inst.Local() + "GANPERF2.DAT")));
    Escribir(inst, "GANPERF3.DAT", kF3);
    CDoc doc(inst.Entorno());
    CDlgResultados dlg(doc, nullptr);
    // The unreadable F2 is not offered at all, so F3 becomes the first group and its single row
    // fills the grid.
    QCOMPARE(Grupos(dlg.ListaGrupos()), QStringList{"F3"});
    QCOMPARE(dlg.Rejilla()->rowCount(), 1);
    QVERIFY(inst.Entorno().mensajes.empty());
  }

  // Sixty rows do not fit one page: the preview shows the printout over more than one.
  void VistaPreviaDeSesentaFilas() {
    CInstalacionPrueba inst;
    std::vector<CResultado> filas;
    for (int i = 0; i < 60; ++i)
      filas.push_back(Fila("VALOR", 10 + i, "01011998", "15061999", 1000 * i, 900 * i));
    Escribir(inst, "GANPERF2.DAT", filas);
    CDoc doc(inst.Entorno());
    CDlgResultados dlg(doc, nullptr);
    dlg.show();
    QCOMPARE(dlg.Impresion().grupos.at(0).filas.size(), size_t(60));
    // Stays at -1 if the preview never opens or a check inside the callback fails, and the final
    // check then fails too.
    int paginas = -1;
    // Must be set before the click, which does not return until the modal preview is closed; the
    // callback runs meanwhile and ends it with reject().
    AlAbrirseModal([&](QWidget* w) {
      auto* vista = qobject_cast<QPrintPreviewDialog*>(w);
      QVERIFY(vista != nullptr);
      auto* widget = vista->findChild<QPrintPreviewWidget*>();
      QVERIFY(widget != nullptr);
      // The preview lays out its pages from the event loop, so the count may still be zero when
      // the window appears.
      QTRY_VERIFY(widget->pageCount() > 0);
      paginas = widget->pageCount();
      vista->reject();
    });
    QTest::mouseClick(dlg.BotonImprimir(), Qt::LeftButton);
    QVERIFY2(paginas >= 2, qPrintable(QString::number(paginas)));
  }

  void OrdenConInconsistenciasAvisaAntes() {
    CInstalacionPrueba inst;
    // ACERINOX is sold without any purchase, which makes it inconsistent. REPSOL sells 40 of the
    // 100 shares it bought, so it still yields one row.
    QVERIFY(CrearTitular(inst, "GARCIA",
                         {{"ACERINOX", "TRS", "12/05/1999", 50, 310000},
                          {"REPSOL", "ADQ", "10/01/1998", 100, 350000},
                          {"REPSOL", "TRS", "15/06/1999", 40, 245000}}));
    CDoc doc(inst.Entorno());
    QVERIFY(doc.NuevoDocumento());
    doc.CargarTitulares(true);
    QVERIFY(doc.AbrirTitular("GARCIA"));
    doc.SeleccionarTitular("GARCIA");
    QVERIFY(!doc.Valorar());
    // Drops the messages gathered while opening and valuing, so that only those of the results
    // command are left to compare.
    inst.Entorno().Olvidar();
    bool abierto = false;
    std::string texto;
    AlAbrirseModal([&](QWidget* w) {
      auto* d = qobject_cast<CDlgResultados*>(w);
      QVERIFY(d != nullptr);
      // The message came first; the dialog still opens, with the consistent rows.
      abierto = inst.Entorno().Claves() == std::vector<std::string>{"KD00003"} &&
                d->Rejilla()->rowCount() == 1;
      // It names the first operation in red, by security and date.
      texto = inst.Entorno().mensajes.empty() ? std::string() : inst.Entorno().mensajes[0].texto;
      // Closing the dialog lets OrdenResultados return; the values captured here are checked after
      // that.
      QTest::mouseClick(d->BotonSalir(), Qt::LeftButton);
    });
    OrdenResultados(doc, nullptr);
    QVERIFY(abierto);
    // The message is compared as raw Windows-1252 bytes, where \xf3 is the accented o. Only its
    // ending is checked, and the strict size comparison requires some text before it.
    const std::string cola =
        "La primera operaci\xf3n incoherente es la de ACERINOX del 12/05/1999.";
    QVERIFY2(texto.size() > cola.size() &&
                 texto.compare(texto.size() - cola.size(), cola.size(), cola) == 0,
             texto.c_str());
    doc.CerrarDocumento();
  }
};

// The .moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(DlgResultadosPrueba)
#include "dlg_resultados_qtest.moc"
