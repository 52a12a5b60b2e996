// Start-up and languages: one copy per user, the language library of the letter, the run-time
// switch in all four languages, the automation flags, and the results files gone at exit.

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cctype>
#include <fstream>
#include <memory>

#include "directorio_temporal.h"
#include "document/doc.h"
#include "programa_apoyo.h"
#include "shell/entorno_qt.h"
#include "shell/left_view.h"
#include "shell/main_frame.h"
#include "store/configuracion.h"
#include "store/mensaje.h"

// Most of these tests run the program's objects inside the test process. The second copy and the
// automation flags need the built executable, which is started as a child process.
class AplicacionPrueba : public QObject {
  Q_OBJECT
 private slots:
  void CambioDeIdioma_data();
  void CambioDeIdioma();
  void LetraMayusculaCargaSuBibliotecaSinMarca();
  void LetraSinBibliotecaAvisaYSigueEnCastellano();
  void SinFicheroDeConfiguracion();
  void SegundaCopiaTraeLaPrimeraYTermina();
  void AutomatizacionTerminaEnSeguidaConExito();
  void AlSalirNoQuedanResultados();
  void IntroduccionSegunLaConfiguracion();
  void RedRemotaArrancaElTemporizador();
  void DialogosDeQtEnElIdioma_data();
  void DialogosDeQtEnElIdioma();
};

// Catalan and Valencian expect the same texts, so those two rows differ only in the letter, which
// the checks on the setting, the message language and the help file tell apart.
void AplicacionPrueba::CambioDeIdioma_data() {
  QTest::addColumn<char>("letra");
  QTest::addColumn<QString>("archivo");
  QTest::addColumn<QString>("raiz");
  QTest::addColumn<QString>("sinTitular");
  QTest::addColumn<QString>("prompt");
  QTest::addColumn<QString>("contador");
  QTest::newRow("catalan") << 'c' << "&Arxiu"
                           << "Titulars"
                           << "Sense titular"
                           << "Crea un titular nou" << QString::fromUtf8("Operació 1 de 1");
  QTest::newRow("gallego") << 'g' << "&Arquivo"
                           << "Titulares"
                           << "Sen titular"
                           << "Crea un novo titular" << QString::fromUtf8("Operación 1 de 1");
  QTest::newRow("valenciano") << 'v' << "&Arxiu"
                              << "Titulars"
                              << "Sense titular"
                              << "Crea un titular nou" << QString::fromUtf8("Operació 1 de 1");
  QTest::newRow("castellano") << 'e' << "&Archivo"
                              << "Titulares"
                              << "Sin titular"
                              << "Crea un nuevo titular" << QString::fromUtf8("Operación 1 de 1");
}

void AplicacionPrueba::CambioDeIdioma() {
  QFETCH(char, letra);
  QFETCH(QString, archivo);
  QFETCH(QString, raiz);
  QFETCH(QString, sinTitular);
  QFETCH(QString, prompt);
  QFETCH(QString, contador);
  CProgramaPrueba p;
  p.CrearTitulares({"ANA"});
  // Written before Iniciar, so that the start finds all four languages available; with no
  // settings, SinFicheroDeConfiguracion sees only the first command enabled.
  p.Instalacion().Entorno().Configuracion().EscribirTexto("Idioma", "IdioDisp", "1111");
  QVERIFY(p.Iniciar());
  // Starting from another language than the one chosen, so that every text has to change.
  p.App().CambiarIdioma(letra == 'c' ? 'g' : 'c');
  CMainFrame& marco = p.Marco();
  // The commands follow the order of "ecgv": 'e' is 32779, 'c' 32780, 'g' 32781 and 'v' 32782.
  QAction* menu_idioma = marco.Accion(32779 + std::string("ecgv").find(letra));
  menu_idioma->trigger();
  QCOMPARE(p.Config().LeerTexto("Idioma", "IdiomaV", ""), std::string(1, letra));
  QCOMPARE(marco.menuBar()->actions().front()->text(), archivo);
  QCOMPARE(p.Arbol().Raiz()->text(0), raiz);
  QCOMPARE(marco.windowTitle(), sinTitular + " - Tarvimo 99");
  QVERIFY2(marco.Accion(57600)->statusTip().startsWith(prompt),
           qPrintable(marco.Accion(57600)->statusTip()));
  QCOMPARE(IdiomaMensajes(), letra);
  QVERIFY(menu_idioma->isChecked());
  // Exactly one of the four may be checked, so the mark of the language left behind must have
  // gone.
  for (int i = 0; i < 4; ++i)
    QCOMPARE(marco.Accion(32779 + i)->isChecked(), 32779 + i == menu_idioma->data().toInt());
  // The holder's pop-up menu follows too.
  QCOMPARE(p.Arbol().MenuEmergente(1)->actions().front()->text(),
           marco.Accion(57600)->text().section('\t', 0, 0));
  // The title follows the click through the event loop, hence the retrying comparison before the
  // counter is looked at.
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(marco.windowTitle(), QString("ANA - Tarvimo 99"));
  // The frame asks this function for the current row; a fixed 1 makes the counter independent of
  // where the grid's cursor is.
  marco.filaActual = [] { return 1; };
  marco.ActualizarEstado();
  QCOMPARE(marco.Contador()->text(), contador);
  // The help file of the language, in the local directory.
  // The help file of the language, in the local directory, named as the file is (ZE99V_E.HLP).
  QCOMPARE(p.App().RutaAyuda(),
           p.Instalacion().Local() + "ZE99V_" + char(std::toupper(letra)) + ".HLP");
}

// An upper-case C in the settings brings the Catalan texts without any warning box, yet none of
// the four language commands is checked.
void AplicacionPrueba::LetraMayusculaCargaSuBibliotecaSinMarca() {
  CProgramaPrueba p;
  p.Instalacion().Entorno().Configuracion().EscribirTexto("Idioma", "IdiomaV", "C");
  QVERIFY(p.Iniciar());
  QCOMPARE(p.App().NombreBiblioteca(), std::string("RKD99W_C.DLL"));
  QCOMPARE(p.Marco().menuBar()->actions().front()->text(), QString("&Arxiu"));
  QVERIFY(p.Entorno().cajas.empty());
  for (int i = 0; i < 4; ++i) QVERIFY(!p.Marco().Accion(32779 + i)->isChecked());
}

void AplicacionPrueba::LetraSinBibliotecaAvisaYSigueEnCastellano() {
  CProgramaPrueba p;
  p.Instalacion().Entorno().Configuracion().EscribirTexto("Idioma", "IdiomaV", "x");
  QVERIFY(p.Iniciar());
  // Loaded twice in a normal start: start-up and the tree's initial update.
  // The message names the library it looked for and the way back to the language.
  QVERIFY(!p.Entorno().mensajes.empty());
  // The trailing blank belongs to the key: it fills it to seven characters, the length of keys
  // such as KD00004.
  QCOMPARE(p.Entorno().mensajes.front().clave, std::string("NOIDIO "));
  const std::string texto = p.Entorno().mensajes.front().texto;
  // The message shows the letter as the settings have it, in lower case, after the local
  // directory.
  QVERIFY2(texto.find(p.Instalacion().Local() + "RKD99W_x.DLL") != std::string::npos,
           texto.c_str());
  QVERIFY2(texto.find("vuelva a instalar") != std::string::npos, texto.c_str());
  QCOMPARE(p.Marco().menuBar()->actions().front()->text(), QString("&Archivo"));
  // The help name keeps the unknown letter, raised to X and with no directory in front, although
  // the messages have gone back to 'e'.
  QCOMPARE(p.App().RutaAyuda(), std::string("ZE99V_X.HLP"));
  QCOMPARE(IdiomaMensajes(), 'e');
}

void AplicacionPrueba::SinFicheroDeConfiguracion() {
  CDirectorioTemporal vacio;
  // The result is dropped, so the call is made for its effect: this test builds CAplicacion
  // itself, without a CProgramaPrueba.
  CProgramaPrueba::DirectorioEjecucion();
  CAplicacion app(vacio.Ruta() + "no-existe.INI");
  // These two functions answer in place of boxes that would wait for a click nobody makes.
  app.Entorno().alCaja = [](const std::string&) {};
  app.Entorno().alPresentar = [](const CMensajeCompuesto&) { return 2; };
  bool introduccion = false;
  // The comma expression records that the introduction was asked for and then returns false.
  app.introduccion = [&](CAplicacion&) { return introduccion = true, false; };
  // With no settings the tables are looked for in the current directory: the program starts
  // there with an installation's tables.
  const QString antes = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(CInstalacionPrueba::Origen() + "datos"));
  const int inicio = app.Iniciar();
  // Restored before the first check, because a failing QCOMPARE returns at once and would leave
  // the later tests in the wrong directory.
  QDir::setCurrent(antes);
  QCOMPARE(inicio, -1);
  QVERIFY(introduccion);
  QCOMPARE(app.Letra(), 'e');
  QCOMPARE(app.Entorno().Configuracion().MaximoTitulares(), 50);
  // Brings the commands' enabled state up to date before it is read.
  app.Marco()->ActualizarEstado();
  QVERIFY(app.Marco()->Accion(32779)->isEnabled());
  for (int i = 1; i < 4; ++i) QVERIFY(!app.Marco()->Accion(32779 + i)->isEnabled());
  QVERIFY(!app.Marco()->Accion(32777)->isEnabled());
  QVERIFY(!app.Marco()->TemporizadorActivo());
  app.Terminar();
}

void AplicacionPrueba::SegundaCopiaTraeLaPrimeraYTermina() {
  CProgramaPrueba p;
  QVERIFY(p.Iniciar());
  // Minimized so that the last check can see the second copy's start bring the window back.
  p.Marco().showMinimized();
  QProcess segunda;
  QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
  // Both processes get the same runtime directory; the child would otherwise take whatever the
  // test's environment holds and might not meet the first copy.
  entorno.insert("XDG_RUNTIME_DIR", CProgramaPrueba::DirectorioEjecucion());
  entorno.insert("QT_QPA_PLATFORM", "offscreen");
  segunda.setProcessEnvironment(entorno);
  segunda.start(QString(TARVIMO_BINARY_DIR) + "/bin/tarvimo",
                {"--ini", QString::fromStdString(p.Instalacion().Ini())});
  QVERIFY(segunda.waitForStarted());
  // The retrying macros keep this process's event loop turning, which the first copy needs to
  // answer; a blocking wait for the child here would hold up that answer.
  QTRY_COMPARE_WITH_TIMEOUT(p.App().activaciones, 1, 20000);
  QTRY_COMPARE_WITH_TIMEOUT(segunda.state(), QProcess::NotRunning, 20000);
  QCOMPARE(segunda.exitStatus(), QProcess::NormalExit);
  QCOMPARE(segunda.exitCode(), 0);
  QVERIFY(!p.Marco().isMinimized());
}

void AplicacionPrueba::AutomatizacionTerminaEnSeguidaConExito() {
  // The flag counts with a dash or a slash and in any letter case.
  for (const char* bandera : {"-Embedding", "/Automation", "/embedding"}) {
    QProcess copia;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    // No display at all: the program must not need one to end.
    entorno.remove("DISPLAY");
    // Unlike offscreen, the xcb platform needs an X display, so a program that created its
    // QApplication before looking at the flags would abort instead of ending with 0.
    entorno.insert("QT_QPA_PLATFORM", "xcb");
    copia.setProcessEnvironment(entorno);
    copia.start(QString(TARVIMO_BINARY_DIR) + "/bin/tarvimo", {bandera});
    QVERIFY(copia.waitForFinished(20000));
    QCOMPARE(copia.exitCode(), 0);
  }
  // The whole word must match: a missing dash or slash, or one letter too many, is not a request
  // for automation.
  QVERIFY(!CAplicacion::PideAutomatizacion({"Embedding", "-Embeddings"}));
}

void AplicacionPrueba::AlSalirNoQuedanResultados() {
  CProgramaPrueba p;
  QVERIFY(p.Iniciar());
  const std::string local = p.Instalacion().Local();
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the program exits. The two names differ in case because both spellings have to be
  // removed.
  std::ofstream(local + "GANPERF2.DAT") << "x";
  std::ofstream(local + "ganperf3.dat") << "x";
  p.Marco().Accion(57665)->trigger();
  QTRY_VERIFY(!p.Marco().isVisible());
  // The files are looked for only after Terminar, once both the window and the application have
  // finished.
  p.App().Terminar();
  QVERIFY(!QFile::exists(QString::fromStdString(local + "GANPERF2.DAT")));
  QVERIFY(!QFile::exists(QString::fromStdString(local + "ganperf3.dat")));
}

void AplicacionPrueba::IntroduccionSegunLaConfiguracion() {
  struct Caso {
    int valor;
    bool noVolver;
    bool mostrada;
    int despues;
  };
  // Only the value 1 shows the introduction. Answering true then turns the setting to 0, and
  // answering false leaves it at 1; with 0 or 2 nothing is shown and the value stays.
  const Caso casos[] = {
      {1, true, true, 0}, {1, false, true, 1}, {0, true, false, 0}, {2, true, false, 2}};
  for (const Caso& c : casos) {
    CProgramaPrueba p;
    p.Instalacion().Entorno().Configuracion().EscribirEntero("Aplicacion", "Introduccion", c.valor);
    bool mostrada = false;
    // p only provides the installation and is never started; the application under test is this
    // one, built after the setting has been written.
    CAplicacion app(p.Instalacion().Ini());
    app.Entorno().alCaja = [](const std::string&) {};
    app.introduccion = [&](CAplicacion&) { return mostrada = true, c.noVolver; };
    QCOMPARE(app.Iniciar(), -1);
    QCOMPARE(mostrada, c.mostrada);
    // The default of -1 matches no expected value, so a lost entry cannot pass for a kept one.
    QCOMPARE(app.Entorno().Configuracion().LeerEntero("Aplicacion", "Introduccion", -1), c.despues);
    app.Terminar();
  }
}

void AplicacionPrueba::RedRemotaArrancaElTemporizador() {
  for (const bool remota : {false, true}) {
    CProgramaPrueba p;
    CAplicacion app(p.Instalacion().Ini());
    app.Entorno().alCaja = [](const std::string&) {};
    // The database directory as a network file system would answer for it.
    app.Entorno().Configuracion().FijarSondaRed([remota](const std::string&) { return remota; });
    QCOMPARE(app.Iniciar(), -1);
    QCOMPARE(app.Marco()->TemporizadorActivo(), remota);
    app.Marco()->ActualizarEstado();
    QCOMPARE(app.Marco()->Accion(32777)->isEnabled(), remota);
    app.Terminar();
  }
}

// Galician expects the same word as Spanish, and Valencian the same as Catalan.
void AplicacionPrueba::DialogosDeQtEnElIdioma_data() {
  QTest::addColumn<char>("letra");
  QTest::addColumn<QString>("imprimir");  // the print dialog's button, mnemonic left out
  QTest::newRow("castellano") << 'e' << QStringLiteral("Imprimir");
  QTest::newRow("catalan") << 'c' << QStringLiteral("Imprimeix");
  QTest::newRow("gallego") << 'g' << QStringLiteral("Imprimir");
  QTest::newRow("valenciano") << 'v' << QStringLiteral("Imprimeix");
}

void AplicacionPrueba::DialogosDeQtEnElIdioma() {
  QFETCH(char, letra);
  QFETCH(QString, imprimir);
  CProgramaPrueba p;
  p.Instalacion().Entorno().Configuracion().EscribirTexto("Idioma", "IdioDisp", "1111");
  QVERIFY(p.Iniciar());
  // The language is changed before the dialog is built, so its buttons are created with the new
  // translations already in place.
  p.App().CambiarIdioma(letra);
  QPrinter impresora;
  QPrintDialog dialogo(&impresora, &p.Marco());
  QStringList botones;
  for (QPushButton* b : dialogo.findChildren<QPushButton*>()) botones << b->text().remove('&');
  QVERIFY2(botones.contains(imprimir), qPrintable(botones.join('|')));
  // A button left in English would mean that Qt's own texts were not translated, even if the print
  // button was.
  for (const char* ingles : {"Print", "Cancel", "Properties", "Options >>"})
    QVERIFY2(!botones.contains(QLatin1String(ingles)), qPrintable(botones.join('|')));
  // A line editor's pop-up menu too.
  QLineEdit linea;
  // Qt hands this menu over to the caller, so the unique_ptr has to delete it.
  std::unique_ptr<QMenu> menu(linea.createStandardContextMenu());
  QStringList entradas;
  // Mnemonic and shortcut are cut off before comparing: "&Copy\tCtrl+C" would be listed as "Copy".
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) entradas << a->text().remove('&').section('\t', 0, 0);
  QVERIFY2(
      !entradas.contains(QStringLiteral("Copy")) && !entradas.contains(QStringLiteral("Paste")),
      qPrintable(entradas.join('|')));
}

QTEST_MAIN(AplicacionPrueba)
#include "aplicacion_qtest.moc"
