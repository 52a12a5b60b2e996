// The help window on the books of a temporary installation, driven as a reader drives it: the
// contents, a link followed from the keyboard, back and forward, a topic by number, the search,
// the book of another language, and the messages for a missing topic, a missing book and a
// damaged one.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWhatsThis>
#include <memory>

#include "directorio_temporal.h"
#include "instalacion_prueba.h"
#include "shell/ayuda.h"

class AyudaPrueba : public QObject {
  Q_OBJECT

  std::unique_ptr<CInstalacionPrueba> instalacion;
  std::unique_ptr<CVentanaAyuda> ventana;

  std::string Libro(char letra) { return instalacion->Local() + "ZE99V_" + letra + ".HLP"; }
  template <typename T>
  T* Hijo(const char* nombre) {
    T* w = ventana->findChild<T*>(nombre);
    if (w == nullptr) qFatal("no widget %s", nombre);
    return w;
  }
  static QWidget* Emergente() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && QByteArray(w->metaObject()->className()) == "QWhatsThat") return w;
    return nullptr;
  }
  QString Pagina() { return Hijo<QTextBrowser>("navegador")->toPlainText(); }

 private slots:
  void init() {
    instalacion = std::make_unique<CInstalacionPrueba>();
    ventana = std::make_unique<CVentanaAyuda>(instalacion->Entorno());
  }
  void cleanup() {
    ventana.reset();
    instalacion.reset();
  }

  void ContenidoEnlaceAtrasYAdelante() {
    QVERIFY(ventana->MostrarContenido(Libro('e')));
    QVERIFY(ventana->isVisible());
    QCOMPARE(ventana->TemaActual(), 1u);
    QVERIFY(Pagina().contains(QStringLiteral("Primeros pasos")));
    QVERIFY(ventana->windowTitle().contains(QStringLiteral("Ayuda de Tarvimo 99")));
    auto* atras = Hijo<QPushButton>("atras");
    auto* adelante = Hijo<QPushButton>("adelante");
    QVERIFY(!atras->isEnabled());
    QVERIFY(!adelante->isEnabled());

    // Tab reaches the first link of the page, Return follows it: "Primeros pasos".
    auto* navegador = Hijo<QTextBrowser>("navegador");
    navegador->setFocus();
    QTest::keyClick(navegador, Qt::Key_Tab);
    QTest::keyClick(navegador, Qt::Key_Return);
    QTRY_COMPARE(ventana->TemaActual(), 2u);
    QVERIFY2(ventana->windowTitle().startsWith(QStringLiteral("Primeros pasos")),
             qPrintable(ventana->windowTitle()));
    QVERIFY(atras->isEnabled());

    QTest::mouseClick(atras, Qt::LeftButton);
    QTRY_COMPARE(ventana->TemaActual(), 1u);
    QVERIFY(adelante->isEnabled());
    QTest::mouseClick(adelante, Qt::LeftButton);
    QTRY_COMPARE(ventana->TemaActual(), 2u);

    // A topic by number joins the history; "Contenido" goes home.
    QVERIFY(ventana->MostrarTema(Libro('e'), 203));
    QCOMPARE(ventana->TemaActual(), 203u);
    QVERIFY(Pagina().contains(QStringLiteral("31/12/1999")));
    QTest::mouseClick(Hijo<QPushButton>("contenido"), Qt::LeftButton);
    QTRY_COMPARE(ventana->TemaActual(), 1u);
    QTest::mouseClick(atras, Qt::LeftButton);
    QTRY_COMPARE(ventana->TemaActual(), 203u);
    QVERIFY(instalacion->Entorno().cajas.empty());

    // The same from the keyboard: Alt+Left, Alt+Right, Ctrl+F to the search field, Escape.
    ventana->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ventana.get()));
    navegador->setFocus();
    QTest::keyClick(navegador, Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE(ventana->TemaActual(), 2u);
    QTest::keyClick(navegador, Qt::Key_Right, Qt::AltModifier);
    QTRY_COMPARE(ventana->TemaActual(), 203u);
    QTest::keyClick(navegador, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Hijo<QLineEdit>("busqueda")));
    QTest::keyClick(Hijo<QLineEdit>("busqueda"), Qt::Key_Escape);
    QTRY_VERIFY(!ventana->isVisible());
  }

  // Every topic the program opens answers, in every language, with its own page.
  void TemasDelPrograma_data() {
    QTest::addColumn<char>("letra");
    QTest::addColumn<uint>("numero");
    for (char letra : {'e', 'c', 'g', 'v'})
      for (uint numero : {10u, 201u, 207u, 57600u, 32782u})
        QTest::addRow("%c %u", letra, numero) << letra << numero;
  }
  void TemasDelPrograma() {
    QFETCH(char, letra);
    QFETCH(uint, numero);
    QVERIFY(ventana->MostrarTema(Libro(letra), numero));
    QCOMPARE(ventana->TemaActual(), numero);
    const QString titulo = QString::fromStdString(ventana->Libro().Titulo(numero));
    QVERIFY(!titulo.isEmpty());
    QVERIFY(Pagina().startsWith(titulo));
    QVERIFY(instalacion->Entorno().cajas.empty());
  }

  void BuscaEnElLibro() {
    QVERIFY(ventana->MostrarContenido(Libro('e')));
    auto* lista = Hijo<QListWidget>("lista");
    const int todos = lista->count();
    // Topics that share a page are listed once: fewer entries than context numbers.
    QVERIFY(todos > 20);
    QVERIFY(todos < static_cast<int>(ventana->Libro().Numeros().size()));

    auto* busqueda = Hijo<QLineEdit>("busqueda");
    QTest::keyClicks(busqueda, QStringLiteral("CANDADO red"));
    QTest::keyClick(busqueda, Qt::Key_Return);
    QTRY_COMPARE(lista->count(), 1);
    QCOMPARE(ventana->TemaActual(), 3u);
    QCOMPARE(Hijo<QLabel>("encontrados")->text(), QStringLiteral("Temas encontrados: 1"));

    busqueda->clear();
    QTest::keyClicks(busqueda, QStringLiteral("devolucion"));  // no accent typed
    QTest::mouseClick(Hijo<QPushButton>("buscar"), Qt::LeftButton);
    QTRY_VERIFY(lista->count() >= 2);
    for (int i = 0; i < lista->count(); ++i) {
      const uint n = lista->item(i)->data(Qt::UserRole).toUInt();
      QVERIFY(ventana->Libro().Buscar("devolución") == ventana->Libro().Buscar("DEVOLUCION"));
      QVERIFY(QString::fromStdString(ventana->Libro().Pagina(n))
                  .contains(QStringLiteral("evoluci"), Qt::CaseInsensitive));
    }

    busqueda->clear();
    QTest::keyClicks(busqueda, QStringLiteral("zzzz"));
    QTest::keyClick(busqueda, Qt::Key_Return);
    QTRY_COMPARE(lista->count(), 0);
    QCOMPARE(Hijo<QLabel>("encontrados")->text(), QStringLiteral("Temas encontrados: 0"));

    // An empty search lists the whole book again.
    busqueda->clear();
    QTest::keyClick(busqueda, Qt::Key_Return);
    QTRY_COMPARE(lista->count(), todos);
    QCOMPARE(Hijo<QLabel>("encontrados")->text(), QStringLiteral("Temas"));

    // Clicking a topic in the list opens it.
    QListWidgetItem* elemento = lista->item(todos - 1);
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                      lista->visualItemRect(elemento).center());
    QTRY_COMPARE(ventana->TemaActual(), elemento->data(Qt::UserRole).toUInt());
  }

  // After a language switch the frame hands the other language's path: the window shows that
  // book, and the pages of the old one are no longer behind "Atrás".
  void OtroIdiomaOtroLibro() {
    QVERIFY(ventana->MostrarTema(Libro('e'), 201));
    QVERIFY(ventana->MostrarTema(Libro('e'), 202));
    const QString castellano = Pagina();
    QVERIFY(ventana->MostrarTema(Libro('v'), 202));
    QCOMPARE(ventana->TemaActual(), 202u);
    QVERIFY(Pagina() != castellano);
    QVERIFY(!Hijo<QPushButton>("atras")->isEnabled());
  }

  void TemaQueNoExiste() {
    QVERIFY(!ventana->MostrarTema(Libro('e'), 999));
    const auto& cajas = instalacion->Entorno().cajas;
    QCOMPARE(cajas.size(), size_t{1});
    QCOMPARE(QString::fromLatin1(cajas[0].c_str()),
             QStringLiteral("El archivo de ayuda no tiene el tema 999."));
    // The reader is left on the contents rather than on nothing.
    QVERIFY(ventana->isVisible());
    QCOMPARE(ventana->TemaActual(), 1u);
  }

  void LibroQueFaltaOEstaDanado_data() {
    QTest::addColumn<QByteArray>("contenido");  // empty: no file at all
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("no existe") << QByteArray()
                               << QStringLiteral("No se encuentra el archivo de ayuda %1.");
    QTest::newRow("texto")
        << QByteArray("<html>no es un libro</html>")
        << QStringLiteral("El archivo de ayuda %1 est\u00e1 da\u00f1ado y no se puede mostrar.");
    QTest::newRow("cortado")
        << QByteArray("TVAY\r\n\x1A\n\x01", 9)
        << QStringLiteral("El archivo de ayuda %1 est\u00e1 da\u00f1ado y no se puede mostrar.");
  }
  void LibroQueFaltaOEstaDanado() {
    QFETCH(QByteArray, contenido);
    QFETCH(QString, mensaje);
    CDirectorioTemporal dir;
    const std::string ruta = dir.Ruta() + "ZE99V_E.HLP";
    if (!contenido.isEmpty()) QVERIFY(EscribirFichero(ruta, contenido.toStdString()));
    // A good book first: a refused one must not leave the old pages on show.
    QVERIFY(ventana->MostrarContenido(Libro('e')));
    QVERIFY(!ventana->MostrarContenido(ruta));
    QVERIFY(!ventana->MostrarTema(ruta, 10));
    const auto& cajas = instalacion->Entorno().cajas;
    QCOMPARE(cajas.size(), size_t{2});
    QCOMPARE(QString::fromLatin1(cajas[0].c_str()), mensaje.arg(QString::fromStdString(ruta)));
    QVERIFY(!ventana->isVisible());
    QCOMPARE(ventana->TemaActual(), 0u);
    QVERIFY(!MostrarAyudaEmergente(instalacion->Entorno(), ruta, 201, QPoint(10, 10)));
    QCOMPARE(cajas.size(), size_t{3});
  }

  // A column's help as a pop-up: the topic's text, with no help window opened for it.
  void AyudaEmergente() {
    QVERIFY(MostrarAyudaEmergente(instalacion->Entorno(), Libro('g'), 203, QPoint(40, 40)));
    QWidget* emergente = nullptr;
    QTRY_VERIFY((emergente = Emergente()) != nullptr);
    QVERIFY(emergente->isVisible());
    QVERIFY(!ventana->isVisible());
    QWhatsThis::hideText();
    QVERIFY(!MostrarAyudaEmergente(instalacion->Entorno(), Libro('g'), 998, QPoint(40, 40)));
    QCOMPARE(instalacion->Entorno().cajas.size(), size_t{1});
  }

  // Help left open does not keep the program running once its main window is closed.
  void LaAyudaNoRetieneElPrograma() {
    QWidget principal;
    principal.show();
    QVERIFY(AbrirAyudaContenido(instalacion->Entorno(), Libro('e')));
    QVERIFY(VentanaAyuda(instalacion->Entorno()).isVisible());
    bool terminado = false;
    connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { terminado = true; });
    QTimer::singleShot(0, &principal, &QWidget::close);
    // Quitting is the test's own end; stop it before it ends the event loop for good.
    QSignalSpy fin(qApp, &QCoreApplication::aboutToQuit);
    QTimer::singleShot(2000, qApp, [] { QCoreApplication::exit(1); });
    const int salida = QCoreApplication::exec();
    QCOMPARE(salida, 0);
    QVERIFY(terminado);
    QCOMPARE(fin.count(), 1);
  }

  // The program's one window speaks for the environment that asked for it: another environment
  // gets a window of its own, with its texts and its message box, and a window goes with the
  // environment it was made for, never outliving it.
  void LaVentanaUnicaEsDeSuEntorno() {
    CInstalacionPrueba otra;
    otra.Entorno().cadenas[23001] = "Indice";
    QVERIFY(AbrirAyudaContenido(instalacion->Entorno(), Libro('e')));
    QPointer<CVentanaAyuda> primera = &VentanaAyuda(instalacion->Entorno());
    QVERIFY(primera->isVisible());
    QVERIFY(!AbrirAyudaTema(otra.Entorno(), Libro('e'), 998));
    QVERIFY(primera.isNull());
    QPointer<CVentanaAyuda> segunda = &VentanaAyuda(otra.Entorno());
    QCOMPARE(&segunda->Entorno(), static_cast<CEntorno*>(&otra.Entorno()));
    QCOMPARE(segunda->findChild<QPushButton*>("contenido")->text(), QStringLiteral("Indice"));
    QCOMPARE(otra.Entorno().cajas.size(), size_t{1});
    QVERIFY(instalacion->Entorno().cajas.empty());
    CerrarVentanaAyuda(instalacion->Entorno());
    QVERIFY(!segunda.isNull());
    CerrarVentanaAyuda(otra.Entorno());
    QVERIFY(segunda.isNull());
  }

  // A book rewritten on disk (an update of the installation) is read again on the next call.
  void LibroCambiadoSeLeeOtraVez() {
    CDirectorioTemporal dir;
    const std::string ruta = dir.Ruta() + "ZE99V_E.HLP";
    QVERIFY(EscribirFichero(ruta, EscribirLibro(1, {{{1}, "<title>Uno</title>uno"}})));
    QVERIFY(ventana->MostrarContenido(ruta));
    QVERIFY(!ventana->Libro().Tiene(2));
    QVERIFY(EscribirFichero(
        ruta, EscribirLibro(1, {{{1}, "<title>Uno</title>uno"}, {{2}, "<title>Dos</title>dos"}})));
    // The modification time must move for the change to be seen; set it ahead.
    QFile f(QString::fromStdString(ruta));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(
        f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    f.close();
    QVERIFY(ventana->MostrarTema(ruta, 2));
    QCOMPARE(ventana->TemaActual(), 2u);
  }
};

QTEST_MAIN(AyudaPrueba)
#include "ayuda_qtest.moc"
