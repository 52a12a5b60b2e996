// The import through the desktop program, as a user does it: Ctrl+I, the preview of the file
// with a refused line and its reason, the file fixed and read again, "Importar", the grid and the
// status bar; the encoding found and switched; a file imported already; Cancel while reading a
// large file; and the holdings at 31/12/1999 of what was imported.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include "directorio_temporal.h"
#include "document/doc.h"
#include "modal_apoyo.h"
#include "programa_apoyo.h"
#include "shell/dlg_cartera.h"
#include "shell/dlg_importar.h"
#include "shell/main_frame.h"

namespace {

const char kCabecera[] = "descripcion,codigo,fecha,titulos,importe\n";
// The sales leave part of a lot in both securities. TELEFONICA buys 200 and 150 and sells 250,
// leaving 100; REPSOL holds 100 + 10 and sells 40, leaving 70. The amounts expected further down
// follow from these figures.
const char kFilas[] =
    "telefonica,ADQ,12/03/1991,200,2150000\n"
    "telefonica,ADQ,04/11/1996,150,3412500\n"
    "telefonica,TRS,22/02/1999,250,9875000\n"
    "repsol,ADQ,10/01/1998,100,350000\n"
    "repsol,ACL,15/03/1999,10,\n"
    "repsol,TRS,15/06/1999,40,245000\n";

// Reads the cell as the grid shows it, with its thousands separators, and not the stored value.
QString Celda(const CDlgImportar& d, int fila, int columna) {
  return d.Modelo()->data(d.Modelo()->index(fila, columna), Qt::DisplayRole).toString();
}

// The dialog is the active window, so its access keys reach it; it closes when the step ends,
// whether the step got to its end or not.
struct CActiva {
  explicit CActiva(QWidget* w_) : w(w_) {
    w->activateWindow();
    // Activation is granted by the window system some time after the request, so it is awaited;
    // callers check activo before they send keys.
    activo = QTest::qWaitFor([this] { return QApplication::activeWindow() == w; });
  }
  ~CActiva() {
    // Queued, so the dialog is rejected after the running callback has unwound. If the dialog is
    // destroyed first, Qt drops the pending call.
    if (w && w->isVisible()) QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
  }
  // Becomes null if the dialog is deleted before this object, which the destructor checks.
  QPointer<QWidget> w;
  bool activo = false;
};

// Looks only at whether the model gives the row a foreground colour, not at which one. Accepted
// rows give none.
bool EnRojo(const CDlgImportar& d, int fila) {
  return d.Modelo()->data(d.Modelo()->index(fila, 0), Qt::ForegroundRole).isValid();
}

// The program with holder ANA selected.
bool Preparar(CProgramaPrueba& p) {
  p.CrearTitulares({"ANA"});
  if (!p.Iniciar()) return false;
  p.Clic(p.Item("ANA"));
  // The click is not taken as enough: the document must name ANA before a test imports into it.
  return QTest::qWaitFor([&] { return p.Doc().NombreTitular() == "ANA"; });
}

}  // namespace

// Each test starts its own program with holder ANA and writes its files to a temporary directory.
// Some drive the dialog through the program's modal loop; others construct it and call it
// directly.
class DlgImportarPrueba : public QObject {
  Q_OBJECT
 private slots:
  void UnaLineaRechazadaSeCorrigeYSeImporta();
  void LaCodificacionSeDetectaYSeCambia();
  void UnFicheroYaImportadoSoloSeRepiteSiSePide();
  void CancelarLaLecturaNoDejaNada();
  void CarteraDeLoImportado();
};

void DlgImportarPrueba::UnaLineaRechazadaSeCorrigeYSeImporta() {
  CProgramaPrueba p;
  QVERIFY(Preparar(p));
  CMainFrame& marco = p.Marco();
  CDirectorioTemporal dir;
  const std::string ruta = dir.Ruta() + "operaciones.csv";
  QVERIFY(EscribirFichero(ruta, std::string(kCabecera) + kFilas + "repsol,XXX,20/06/1999,1,1\n"));
  QString carpetaOfrecida;
  // Takes the place of the file chooser, and keeps the folder it was offered for the check near
  // the end.
  marco.elegirFicheroImportar = [&](const QString& carpeta) {
    carpetaOfrecida = carpeta;
    return QString::fromStdString(ruta);
  };
  // A QVERIFY that fails inside the callback leaves only the callback, so the test learns from
  // this flag that the steps were completed.
  bool visto = false;
  // Registered before Ctrl+I, since the dialog then runs its own loop and the steps have to happen
  // within it.
  AlAbrirseModal([&](QWidget* w) {
    auto* d = qobject_cast<CDlgImportar*>(w);
    QVERIFY(d);
    CActiva activa(d);
    QVERIFY(activa.activo);
    QCOMPARE(d->Modelo()->rowCount(), 7);
    // The refused row: its line, its fields as typed, the command line's reason, in red.
    QCOMPARE(Celda(*d, 6, CModeloPrevision::kLinea), QString("8"));
    QCOMPARE(Celda(*d, 6, CModeloPrevision::kCodigo), QString("XXX"));
    QCOMPARE(Celda(*d, 6, CModeloPrevision::kMotivo),
             QString::fromUtf8("código de operación no válido (ADQ, TRS, VD, ACL o DA)"));
    QVERIFY(EnRojo(*d, 6));
    QVERIFY(!EnRojo(*d, 0));
    // One refused line blocks the whole import, although the other six are good.
    QVERIFY(!d->BotonImportar()->isEnabled());
    QVERIFY(d->Resumen()->text().contains(QString::fromUtf8("Líneas rechazadas: 1.")));
    // The rows as they would be stored.
    QCOMPARE(Celda(*d, 0, CModeloPrevision::kDescripcion), QString("TELEFONICA"));
    QCOMPARE(Celda(*d, 0, CModeloPrevision::kFecha), QString("12/03/1991"));
    QCOMPARE(Celda(*d, 0, CModeloPrevision::kImporte), QString("2.150.000"));
    QCOMPARE(Celda(*d, 4, CModeloPrevision::kCodigo), QString("ACL"));
    // The ACL line has no amount, and the cell stays empty instead of showing a zero.
    QCOMPARE(Celda(*d, 4, CModeloPrevision::kImporte), QString());
    // The user fixes the file and reads it again, by keys.
    QVERIFY(EscribirFichero(ruta, std::string(kCabecera) + kFilas + "repsol,ADQ,20/06/1999,1,1\n"));
    QTest::keyClick(d, Qt::Key_V, Qt::AltModifier);
    // The access key takes effect a little later, so the second reading is awaited through the
    // button it enables.
    QTRY_VERIFY(d->BotonImportar()->isEnabled());
    QCOMPARE(d->Modelo()->rowCount(), 7);
    QVERIFY(!EnRojo(*d, 6));
    QVERIFY(d->Resumen()->text().contains(QString::fromUtf8("Operaciones que se importarán: 7.")));
    // Set before the import is launched, as the last check made on the dialog's contents has
    // passed by now.
    visto = true;
    // An access key clicks its button a moment later, as a click would look.
    QTest::keyClick(d, Qt::Key_I, Qt::AltModifier);
    QTRY_VERIFY(!d->isVisible());
  });
  QTest::keyClick(&marco, Qt::Key_I, Qt::ControlModifier);
  QTRY_VERIFY(visto);
  QTRY_COMPARE(p.Doc().NumeroOperaciones(), 7);
  QCOMPARE(marco.statusBar()->currentMessage(), QString::fromUtf8("Operaciones importadas: 7."));
  // Valued: the lot sold in part holds what is left of it.
  COperacion op;
  // With the corrected line REPSOL has four operations, at 0 to 3, and TELEFONICA takes 4 to 6 by
  // date, so 5 is the purchase of 1996.
  p.Doc().LeerOperacion(5, op);  // REPSOL first, then TELEFONICA
  QCOMPARE(op.fecha, std::string("19961104"));
  // The 250 sold use up the first lot of 200 and then 50 of this one: 150 - 50 = 100.
  QCOMPARE(op.ntitul_2, 100.0);
  // The cost falls in proportion: 3412500 * 100 / 150 = 2275000.
  QCOMPARE(op.valor, 2275000.0);
  // The folder is remembered for the next import.
  QVERIFY(!carpetaOfrecida.isEmpty());
  QString otra;
  // This time no path is returned, as only the folder offered matters.
  marco.elegirFicheroImportar = [&](const QString& carpeta) {
    otra = carpeta;
    return QString();
  };
  marco.activateWindow();
  // A shortcut is matched only in the active window, so the frame must have become active again
  // after the dialog.
  QTRY_VERIFY(QApplication::activeWindow() == &marco);
  QTest::keyClick(&marco, Qt::Key_I, Qt::ControlModifier);
  // The folder is offered without a final slash, while Ruta() ends in one.
  QTRY_COMPARE(otra + "/", QString::fromStdString(dir.Ruta()));
}

void DlgImportarPrueba::LaCodificacionSeDetectaYSeCambia() {
  CProgramaPrueba p;
  QVERIFY(Preparar(p));
  CDirectorioTemporal dir;
  // The same word "café" in two encodings: é is the single byte E9 in Windows-1252 and the pair C3
  // A9 in UTF-8. E9 followed by a comma is not valid UTF-8, which is how the two can be told
  // apart.
  struct Caso {
    const char* nombre;
    std::string fila;
    ECodificacionImportacion detectada;
    // Null for the UTF-8 file: its bytes also decode as Windows-1252, so no row has a decoding
    // error and the summary has to tell the user.
    const char* rechazo;  // reason once switched to the other encoding
  } casos[] = {
      {"windows-1252", "caf\xE9,ADQ,01/02/1999,10,100\n", ECodificacionImportacion::kWindows1252,
       "la descripción: el byte 0xE9 (carácter 4) no es UTF-8"},
      {"utf-8", "caf\xC3\xA9,ADQ,01/02/1999,10,100\n", ECodificacionImportacion::kUtf8, nullptr},
  };
  for (const Caso& c : casos) {
    const std::string ruta = dir.Ruta() + c.nombre + ".csv";
    QVERIFY(EscribirFichero(ruta, kCabecera + c.fila));
    CDlgImportar d(p.Doc(), QString::fromStdString(ruta), &p.Marco());
    d.show();
    QCOMPARE(d.Detectada(), c.detectada);
    QCOMPARE(Celda(d, 0, CModeloPrevision::kDescripcion), QString::fromUtf8("CAFÉ"));
    QVERIFY(d.BotonImportar()->isEnabled());
    // The other encoding, chosen by keys.
    d.Codificacion()->setFocus();
    // UTF-8 stands above Windows-1252 in the list, so Down leaves the first and Up leaves the
    // second.
    QTest::keyClick(d.Codificacion(),
                    c.detectada == ECodificacionImportacion::kUtf8 ? Qt::Key_Down : Qt::Key_Up);
    QTRY_VERIFY(!d.BotonImportar()->isEnabled());
    if (c.rechazo) {
      QCOMPARE(Celda(d, 0, CModeloPrevision::kMotivo), QString::fromUtf8(c.rechazo));
      QVERIFY(d.Resumen()->text().contains("no está en UTF-8"));
    } else {
      // UTF-8 read as Windows-1252: said, never stored as "CAFÃ©".
      QVERIFY(d.Resumen()->text().contains(QString::fromUtf8("está en UTF-8")));
    }
    QCOMPARE(p.Doc().NumeroOperaciones(), 0);
  }
}

void DlgImportarPrueba::UnFicheroYaImportadoSoloSeRepiteSiSePide() {
  CProgramaPrueba p;
  QVERIFY(Preparar(p));
  CDirectorioTemporal dir;
  const std::string ruta = dir.Ruta() + "f.csv";
  QVERIFY(EscribirFichero(ruta, std::string(kCabecera) + kFilas));
  {
    // This dialog ends with the block, so the second one meets the file as already stored.
    CDlgImportar d(p.Doc(), QString::fromStdString(ruta), &p.Marco());
    // isHidden() is used because the dialog is not shown, and isVisible() would be false in any
    // case.
    QVERIFY(d.CasillaRepetir()->isHidden());
    d.Importar();
    QCOMPARE(d.Importadas(), int64_t{6});
  }
  QCOMPARE(p.Doc().NumeroOperaciones(), 6);
  CDlgImportar d(p.Doc(), QString::fromStdString(ruta), &p.Marco());
  d.show();
  CActiva activa(&d);
  QVERIFY(activa.activo);
  QVERIFY(!d.BotonImportar()->isEnabled());
  QVERIFY(d.CasillaRepetir()->isVisible());
  QVERIFY(d.Resumen()->text().contains("parece importado ya"));
  QTest::keyClick(&d, Qt::Key_O, Qt::AltModifier);
  QTRY_VERIFY(d.CasillaRepetir()->isChecked());
  // Ticking the box is what enables the button for a file already imported.
  QTRY_VERIFY(d.BotonImportar()->isEnabled());
  d.Importar();
  // The repeat adds the six operations again, 6 + 6, and does not replace the first ones.
  QCOMPARE(p.Doc().NumeroOperaciones(), 12);
}

void DlgImportarPrueba::CancelarLaLecturaNoDejaNada() {
  CProgramaPrueba p;
  QVERIFY(Preparar(p));
  CDirectorioTemporal dir;
  const std::string ruta = dir.Ruta() + "grande.csv";
  std::string texto = kCabecera;
  // Grows the text just past the size limit, so that the reading shows a progress bar.
  while (texto.size() <= static_cast<size_t>(CDlgImportar::kBytesConProgreso))
    texto += "BANCO,ADQ,05/01/1998,10,1000\n";
  // Lines less the header, the number of rows expected in the grid.
  const int filas = static_cast<int>(std::count(texto.begin(), texto.end(), '\n')) - 1;
  QVERIFY(EscribirFichero(ruta, texto));
  bool cancelar = true;
  int barras = 0;
  CDlgImportar grande(p.Doc(), QString::fromStdString(ruta), &p.Marco());
  grande.alProgreso = [&](QProgressDialog* barra) {
    ++barras;
    // Cancels as soon as the bar is handed over.
    if (cancelar) barra->cancel();
  };
  grande.Prever();
  QCOMPARE(barras, 1);
  QVERIFY(!grande.BotonImportar()->isEnabled());
  // Rows read before the cancellation are not kept as a partial preview.
  QCOMPARE(grande.Modelo()->rowCount(), 0);
  QVERIFY(grande.Resumen()->text().contains("cancelada"));
  // Importing after a cancelled reading must store nothing, even when called directly and not
  // through the disabled button.
  grande.Importar();
  QCOMPARE(p.Doc().NumeroOperaciones(), 0);
  // Read to the end, then stored with a bar that has no Cancel.
  cancelar = false;
  bool sinCancelar = false;
  grande.alProgreso = [&](QProgressDialog* barra) {
    ++barras;
    // The Cancel of a QProgressDialog is a child QPushButton, so finding none means that this bar
    // cannot be cancelled.
    if (barra->findChild<QPushButton*>() == nullptr) sinCancelar = true;
  };
  grande.Prever();
  QCOMPARE(grande.Modelo()->rowCount(), filas);
  QVERIFY(grande.BotonImportar()->isEnabled());
  grande.Importar();
  QVERIFY(sinCancelar);
  QCOMPARE(grande.Importadas(), int64_t{filas});
  QCOMPARE(p.Doc().NumeroOperaciones(), filas);
}

void DlgImportarPrueba::CarteraDeLoImportado() {
  CProgramaPrueba p;
  QVERIFY(Preparar(p));
  CDirectorioTemporal dir;
  const std::string ruta = dir.Ruta() + "f.csv";
  QVERIFY(EscribirFichero(ruta, std::string(kCabecera) + kFilas));
  {
    CDlgImportar d(p.Doc(), QString::fromStdString(ruta), &p.Marco());
    d.Importar();
  }
  bool visto = false;
  const std::string csv = dir.Ruta() + "cartera.csv";
  AlAbrirseModal([&](QWidget* w) {
    auto* d = qobject_cast<CDlgCartera*>(w);
    QVERIFY(d);
    CActiva activa(d);
    QVERIFY(activa.activo);
    QTreeWidget* arbol = d->Arbol();
    QCOMPARE(arbol->topLevelItemCount(), 2);
    QCOMPARE(arbol->topLevelItem(0)->text(0), QString("REPSOL"));
    // 110 held less 40 sold leaves 70, and 350000 * 70 / 110 = 222727.27, shown without decimals.
    QCOMPARE(arbol->topLevelItem(0)->text(3), QString("222.727"));
    QCOMPARE(arbol->topLevelItem(0)->child(0)->text(1), QString("10/01/1998"));
    QCOMPARE(arbol->topLevelItem(1)->text(2), QString("100"));
    QCOMPARE(arbol->topLevelItem(1)->text(3), QString("2.275.000"));
    QVERIFY(d->Cabecera()->text().contains("ANA"));
    QTest::keyClick(d, Qt::Key_C, Qt::AltModifier);
    // The copy is separated by tabs and has amounts without thousands dots. A lot's line starts
    // with an empty field, under the line of its security.
    QTRY_COMPARE(QApplication::clipboard()->text(),
                 QString("REPSOL\t70\t222727\t\n\t10/01/1998\t70\t222727\n"
                         "TELEFONICA\t100\t2275000\t\n\t04/11/1996\t100\t2275000\n"));
    d->elegirFichero = [&] { return QString::fromStdString(csv); };
    QTest::keyClick(d, Qt::Key_E, Qt::AltModifier);
    // Waits for the export to appear; its contents are compared after the dialog has closed.
    QTRY_VERIFY(QFile::exists(QString::fromStdString(csv)));
    QVERIFY(d->Html().contains("2.275.000"));
    visto = true;
    QTest::keyClick(d, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(!d->isVisible());
  });
  p.Marco().Ejecutar(32811);
  QTRY_VERIFY(visto);
  // The file starts with the UTF-8 byte order mark, uses semicolons and CRLF, and repeats the
  // security's name on each lot instead of having a line of totals.
  QCOMPARE(LeerFichero(csv), std::string("\xEF\xBB\xBFValor;Fecha de adquisición;Títulos;Valor "
                                         "de adquisición\r\nREPSOL;10/01/1998;70;222727\r\n"
                                         "TELEFONICA;04/11/1996;100;2275000\r\n"));
}

QTEST_MAIN(DlgImportarPrueba)
#include "dlg_importar_qtest.moc"
