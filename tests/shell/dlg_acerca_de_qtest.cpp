// The About box and its links: version data from the language library or the template's texts,
// the title cut at 22 characters, links opened through the desktop's handlers, and the warning
// when an address cannot be opened.
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QUrl>

#include "ejecutar.h"
#include "instalacion_prueba.h"
#include "modal_apoyo.h"
#include "shell/dlg_acerca_de.h"
#include "shell/enlace.h"

namespace {

// Stands for the desktop's handler of a scheme.
class CManejador : public QObject {
  Q_OBJECT
 public:
  // Holds each URL the handler was given, in order, so comparing the whole list also shows up a
  // second opening.
  QList<QUrl> abiertas;
 public slots:
  // It has to be a slot taking a QUrl: QDesktopServices finds it by the name passed to
  // setUrlHandler and calls it through the meta-object.
  void Abrir(const QUrl& url) { abiertas << url; }
};

// Clicks the link and returns the warning's text, or empty when none came up.
QString ClicYAviso(CEnlace* enlace) {
  // Filled by the callback below, which captures it by reference and so must not run once this
  // function has returned.
  QString texto;
  auto espera = AlAbrirseModal(
      [&](QWidget* w) {
        // A modal window of another kind is left alone and texto stays empty.
        if (auto* caja = qobject_cast<QMessageBox*>(w)) {
          texto = caja->text();
          // Accepting the box ends its modal loop; without it the click below would not return.
          caja->accept();
        }
      },
      2);
  // The point lies two pixels in from the left edge at half height, so it falls on the link even
  // after it has shrunk to a short text.
  QTest::mouseClick(enlace, Qt::LeftButton, {}, QPoint(2, enlace->height() / 2));
  *espera = false;
  return texto;
}

}  // namespace

// Each test makes its own CInstalacionPrueba. A test that changes the language library does so
// before it constructs the dialog, because the constructor already leaves the texts in place.
class DlgAcercaDePrueba : public QObject {
  Q_OBJECT
 private slots:
  void TextosDeFallo_data() {
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("texto");
    QTest::newRow("31")
        << 31
        << "Imposible abrir el enlace:\n\nNo hay ninguna aplicación asociada\ncon la "
           "extensión del nombre de archivo proporcionado.";
    QTest::newRow("0") << 0
                       << "Imposible abrir el enlace:\n\nNo tiene suficiente memoria o recursos.";
    QTest::newRow("5")
        << 5
        << "Imposible abrir el enlace:\n\nEl sistema oprativo no permite\nel acceso a "
           "este archivo.";
    // A code without a text of its own is told by its number: 99 gives "Error desconocido (99)."
    QTest::newRow("otro") << 99 << "Imposible abrir el enlace:\n\nError desconocido (99).";
    // 1 lies between the known codes 0 and 5 and is still unknown, so codes are matched one by one
    // and not by range.
    QTest::newRow("1") << 1 << "Imposible abrir el enlace:\n\nError desconocido (1).";
  }
  void TextosDeFallo() {
    QFETCH(int, codigo);
    QFETCH(QString, texto);
    CInstalacionPrueba inst;
    // The text is asked for directly, without a link or a click, so codes that no click here
    // produces are covered too.
    QCOMPARE(CEnlace::TextoFallo(inst.Entorno(), codigo), texto);
  }

  void ConDatosDeVersion() {
    CInstalacionPrueba inst;
    CDlgAcercaDe dlg(inst.Entorno());
    QVERIFY(dlg.HayVersion());
    // This value and the date below differ from the template's "1.00" and "noviembre, 1999", so
    // they can only match if the library was read.
    QCOMPARE(dlg.Control(1026)->text(), QStringLiteral("1.01"));
    QCOMPARE(dlg.Control(1029)->text(), QStringLiteral("diciembre, 2026"));
    // The dialog has not been shown yet, so isVisible() would be false for any child.
    // isVisibleTo() tells whether the control would appear once the dialog does.
    QVERIFY(!dlg.Control(1083)->isVisible() && !dlg.Control(1083)->isVisibleTo(&dlg));
    // The title is held apart from hidden control 1083, with a font of its own.
    QCOMPARE(dlg.Titulo(), QStringLiteral("Tarvimo 99"));
    QCOMPARE(dlg.FuenteTitulo().family(), QStringLiteral("Verdana"));
    QCOMPARE(dlg.FuenteTitulo().pixelSize(), 25);
    QVERIFY(dlg.FuenteTitulo().bold() && dlg.FuenteTitulo().italic());
    QCOMPARE(dlg.Enlace(1040)->Direccion(), QStringLiteral("mailto:tarvimo@norvel.example"));
    QCOMPARE(dlg.Enlace(1045)->Direccion(), QStringLiteral("https://www.norvel.example/tarvimo/"));
    QCOMPARE(dlg.Enlace(1045)->toolTip(), dlg.Enlace(1045)->Direccion());
    QCOMPARE(dlg.Enlace(1045)->cursor().shape(), Qt::PointingHandCursor);

    // The web link opens through the desktop's handler of its scheme and becomes visited.
    CManejador navegador;
    // With this handler registered, openUrl() for https calls navegador and starts no browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &navegador, "Abrir");
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Taken before the click, because opening the link changes its colour.
    const QColor antes = dlg.Enlace(1045)->ColorActual();
    QCOMPARE(ClicYAviso(dlg.Enlace(1045)), QString());
    // Handlers are registered for the whole process while navegador is a local, so the entry goes
    // before the checks that follow.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(navegador.abiertas,
             QList<QUrl>{QUrl(QStringLiteral("https://www.norvel.example/tarvimo/"))});
    QVERIFY(dlg.Enlace(1045)->Visitado());
    QCOMPARE(antes, QColor(0, 0, 238));
    // Blue before the click and purple after it: the colour follows Visitado().
    QCOMPARE(dlg.Enlace(1045)->ColorActual(), QColor(85, 26, 139));
  }

  void SinBibliotecaLasPlantillas() {
    CInstalacionPrueba inst;
    // Removed before the dialog is constructed. The QVERIFY also proves that the file was there,
    // so its absence is what the test sees.
    QVERIFY(QFile::remove(QString::fromStdString(inst.Local() + "RKD99W_E.DLL")));
    CDlgAcercaDe dlg(inst.Entorno());
    QVERIFY(!dlg.HayVersion());
    QCOMPARE(dlg.Control(1026)->text(), QStringLiteral("1.00"));
    QCOMPARE(dlg.Control(1029)->text(), QStringLiteral("noviembre, 1999"));
    // Each link carries its caption as address, so a click reports the failure.
    CEnlace* correo = dlg.Enlace(1040);
    QCOMPARE(correo->Direccion(), QStringLiteral("Correo de la Norvel"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(ClicYAviso(correo),
             QStringLiteral("Imposible abrir el enlace:\n\nArchivo no encontrado."));
    // Only a successful opening marks a link as visited.
    QVERIFY(!correo->Visitado());
  }

  void EnlaceSinProgramaQueLoAbra() {
    CInstalacionPrueba inst;
    QWidget ventana;
    CEnlace enlace(inst.Entorno(), &ventana);
    enlace.setText(QStringLiteral("Enlace"));
    // The address has a scheme, so the failure is a missing application and not the "Archivo no
    // encontrado." that a plain caption gives.
    enlace.FijarDireccion(QStringLiteral("esquemadesconocido:algo"));
    // Called once text and address are set, since it fills in an empty one from the other.
    enlace.Adjuntar();
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    const QString aviso = ClicYAviso(&enlace);
    QVERIFY2(aviso.startsWith(QStringLiteral(
                 "Imposible abrir el enlace:\n\nNo hay ninguna aplicación asociada\n")),
             qPrintable(aviso));
    QVERIFY(!enlace.Visitado());
  }

  // The desktop's launcher run for real (a stand-in program here): its exit status says
  // whether a program took the address, and a failure is told as the program's own warning.
  void LanzadorDelEscritorio_data() {
    QTest::addColumn<int>("salida");
    QTest::addColumn<QString>("aviso");  // empty: opened, the link visited
    QTest::newRow("abierto") << 0 << QString();
    QTest::newRow("sin programa")
        << 3
        << QStringLiteral(
               "Imposible abrir el enlace:\n\nNo hay ninguna aplicación asociada\ncon la "
               "extensión del nombre de archivo proporcionado.");
    QTest::newRow("no existe") << 2
                               << QStringLiteral(
                                      "Imposible abrir el enlace:\n\nArchivo no encontrado.");
    // Status 4 gives the same text as 3; of the failures listed here only 2 has its own.
    QTest::newRow("fallo")
        << 4
        << QStringLiteral(
               "Imposible abrir el enlace:\n\nNo hay ninguna aplicación asociada\ncon la "
               "extensión del nombre de archivo proporcionado.");
  }
  void LanzadorDelEscritorio() {
    QFETCH(int, salida);
    QFETCH(QString, aviso);
    CInstalacionPrueba inst;
    // The stand-in writes the argument it got, so the address is seen to arrive whole.
    const QString programa = QString::fromStdString(inst.Raiz() + "/abrir");
    const QString recibido = QString::fromStdString(inst.Raiz() + "/recibido");
    QFile f(programa);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // arg() fills %1 with the output path and %2 with the status, so the row "sin programa" ends
    // in "exit 3". printf '%s' writes the argument without adding a newline, which the final
    // comparison relies on.
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                .arg(recibido)
                .arg(salida)
                .toUtf8());
    // Closing flushes the script to disk, and Linux refuses to execute a file that is still open
    // for writing.
    f.close();
    QVERIFY(
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The launcher is a process-wide setting, so it is put back with nullptr before the last
    // checks.
    FijarLanzadorEnlaces(LanzadorEscritorio(programa));
    QWidget ventana;
    CEnlace enlace(inst.Entorno(), &ventana);
    // The characters & and $( ) mean something to a shell. If the address passed through one on
    // its way, it would be cut at & or lose $(true), and the file would not match.
    const QString direccion = QStringLiteral("https://a.example/x?a=1&b=$(true)");
    enlace.FijarDireccion(direccion);
    enlace.Adjuntar();
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    QString texto;
    bool cerrada = false;
    auto espera = AlAbrirseModal([&](QWidget* w) {
      if (auto* caja = qobject_cast<QMessageBox*>(w)) texto = caja->text();
      cerrada = true;
      QTest::keyClick(w, Qt::Key_Return);
    });
    QTest::mouseClick(&enlace, Qt::LeftButton, {}, QPoint(2, enlace.height() / 2));
    if (aviso.isEmpty()) {
      // The exit status may arrive after the click has returned, so the result is awaited and not
      // read at once.
      QTRY_VERIFY(enlace.Visitado());
    } else {
      // The callback writes texto before it sets cerrada, so the text is ready once this wait
      // ends.
      QTRY_VERIFY(cerrada);
      QCOMPARE(texto, aviso);
      QVERIFY(!enlace.Visitado());
    }
    *espera = false;
    FijarLanzadorEnlaces(nullptr);
    QFile r(recibido);
    QVERIFY(r.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(r.readAll()), direccion);
  }

  void EnlaceSeAjustaASuTexto() {
    CInstalacionPrueba inst;
    QWidget ventana;
    CEnlace enlace(inst.Entorno(), &ventana);
    enlace.setGeometry(10, 10, 400, 60);
    enlace.FijarDireccion(QStringLiteral("https://a.example/"));
    enlace.Adjuntar();
    // An empty caption takes the address.
    QCOMPARE(enlace.text(), QStringLiteral("https://a.example/"));
    QCOMPARE(enlace.x(), 10);
    // The width shrinks from 400 but never below what the caption needs on one line.
    QVERIFY(enlace.width() < 400 &&
            enlace.width() >= enlace.fontMetrics().horizontalAdvance(enlace.text()));
    QVERIFY(enlace.height() < 60);
    // Right-aligned, it keeps its right edge.
    CEnlace derecha(inst.Entorno(), &ventana);
    derecha.setAlignment(Qt::AlignRight | Qt::AlignTop);
    derecha.setGeometry(10, 100, 400, 20);
    derecha.setText(QStringLiteral("Norvel"));
    derecha.Adjuntar();
    // QRect::right() is x + width - 1, so the original edge is 10 + 400 - 1 = 409.
    QCOMPARE(derecha.geometry().right(), 409);
    QCOMPARE(derecha.Direccion(), QStringLiteral("Norvel"));
  }

  // A product name longer than 22 characters is painted cut after the 22nd.
  void TituloCortado() {
    CInstalacionPrueba inst;
    const std::string fuente = inst.Raiz() + "/cadenas.txt";
    QFile f(QString::fromStdString(fuente));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The bytes c3 b3 are the UTF-8 form of "ó". This is the only string given, so the library
    // built from it lacks the version and the date.
    f.write("22223 \"Tarvimo 99 Edici\xc3\xb3n Profesional para asesores\"\n");
    f.close();
    // The tool writes over the installation's library, before the dialog reads it.
    const CEjecucion e = Ejecutar({TARVIMO_BINARY_DIR "/bin/tarvimo-recursos", "biblioteca", fuente,
                                   inst.Local() + "RKD99W_E.DLL"});
    QCOMPARE(e.estado, 0);
    CDlgAcercaDe dlg(inst.Entorno());
    QVERIFY(dlg.HayVersion());
    QCOMPARE(dlg.Control(1083)->text(),
             QStringLiteral("Tarvimo 99 Edición Profesional para asesores"));
    // "Tarvimo 99 " is 11 characters, "Edición " 8 and "Pro" 3, which makes 22. The "ó" counts as
    // one although it takes two bytes in the file. The control above keeps the whole name.
    QCOMPARE(dlg.Titulo(), QStringLiteral("Tarvimo 99 Edición Pro"));
    // Values the library lacks keep the template's text.
    QCOMPARE(dlg.Control(1026)->text(), QStringLiteral("1.00"));
  }
};

QTEST_MAIN(DlgAcercaDePrueba)
#include "dlg_acerca_de_qtest.moc"
