// The main frame: the enabling of every command in each state, the counter, the caption, the
// accelerators and F6 between the panes.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <fstream>

#include "ayuda/libro.h"
#include "document/doc.h"
#include "modal_apoyo.h"
#include "programa_apoyo.h"
#include "shell/ayuda.h"
#include "shell/dlg_progreso.h"
#include "shell/dlg_resultados.h"
#include "shell/entorno_qt.h"
#include "shell/left_view.h"
#include "shell/main_frame.h"
#include "store/configuracion.h"

namespace {

// Every command of menu 128 and the tool bar.
const int kOrdenes[] = {57600, 57601, 32787, 32774, 57603, 57665, 59392, 59393, 32783,
                        32784, 32779, 32780, 32781, 32782, 32796, 32777, 32778, 57664};

void EscribirResultado(const std::string& local) { std::ofstream(local + "GANPERF3.DAT") << "x"; }

// A holder "ANA" with four stored acquisitions, shown, and the keys in the grid on its first row.
void AbrirConOperaciones(CProgramaPrueba& p) {
  p.CrearTitulares({"ANA"});
  QVERIFY(p.Iniciar());
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(p.Doc().NombreTitular(), std::string("ANA"));
  std::vector<COperacion> nuevas;
  for (const char* fecha : {"19980105", "19980210", "19980315", "19980420"}) {
    COperacion op;
    op.descrip = "BANCO";
    op.operac = "ADQ";
    op.fecha = fecha;
    op.ntitul_1 = 10;
    op.importe = 1000;
    nuevas.push_back(op);
  }
  QCOMPARE(p.Doc().ImportarOperaciones(nuevas), 4);
  p.Doc().SeleccionarTitular("ANA");
  p.Arbol().setFocus();
  QTest::keyClick(&p.Arbol(), Qt::Key_F6);
  QTRY_VERIFY(p.Marco().PanelActivo() == p.Marco().Derecha());
}

QMenu* MenuArchivo(CMainFrame& marco) { return marco.menuBar()->actions().front()->menu(); }

}  // namespace

class MarcoPrueba : public QObject {
  Q_OBJECT
 private slots:
  void HabilitacionEnCadaEstado_data();
  void HabilitacionEnCadaEstado();
  void ElLimiteDeTitularesApagaNuevoTitularYSuTecla();
  void ContadorDeOperaciones();
  void ContadorYBorrarOperacionConLaRejilla();
  void TituloYPanelesAlArrancar();
  void F6PasaDeUnPanelAlOtro();
  void UnaOrdenDeshabilitadaNoSeEjecutaNiConSuTecla();
  void AyudaDelIdiomaConF1YElMenu();
  void BarrasQueSeMuestranYSeOcultan();
  void ReorganizarDesdeElMenu();
  void BorrarOperacionConElMenuAbiertoPorTecladoYConSupr();
  void TrasUnDialogoElFocoVuelveDondeEstaba();
  void LaAyudaDeResultadosSaleDelanteConElFoco();
  void DisposicionGuardadaEnLaConfiguracion();
  void ElArbolSeEnsanchaHastaUnTercio_data();
  void ElArbolSeEnsanchaHastaUnTercio();
  void CambiarElNombreDesdeElMenu();
};

void MarcoPrueba::HabilitacionEnCadaEstado_data() {
  QTest::addColumn<int>("estado");
  QTest::addColumn<QList<int>>("habilitadas");
  // Always: Salir, both bars, Castellano (only "1000" offered), help, About.
  const QList<int> siempre = {57665, 59392, 59393, 32779, 32778, 57664};
  // 0: root selected, tree focused, holders exist, no results file.
  QTest::newRow("raiz") << 0 << (siempre + QList<int>{57600, 32783, 32796});
  // 1: a holder selected, tree focused, no results file.
  QTest::newRow("titular, foco en el arbol")
      << 1 << (siempre + QList<int>{57600, 57601, 32787, 32783, 32784});
  // 2: a holder selected, the focus in the right pane: "Borrar titular" goes grey.
  QTest::newRow("titular, foco a la derecha") << 2 << (siempre + QList<int>{57600, 32783, 32784});
  // 3: a holder selected and a results file present.
  QTest::newRow("titular con resultados")
      << 3 << (siempre + QList<int>{57600, 57601, 32787, 32774, 32783, 32784});
  // 4: root selected with a results file: "Resultados" needs a holder.
  QTest::newRow("raiz con resultados") << 4 << (siempre + QList<int>{57600, 32783, 32796});
  // 5: Catalan, every language offered, no holder: the same rules in another language.
  QTest::newRow("catalan sin titular")
      << 5 << (siempre + QList<int>{57600, 32783, 32796, 32780, 32781, 32782});
}

void MarcoPrueba::HabilitacionEnCadaEstado() {
  QFETCH(int, estado);
  QFETCH(QList<int>, habilitadas);
  CProgramaPrueba p;
  p.CrearTitulares({"ANA", "LUIS"});
  if (estado == 5)
    p.Instalacion().Entorno().Configuracion().EscribirTexto("Idioma", "IdioDisp", "1111");
  QVERIFY(p.Iniciar());
  CMainFrame& marco = p.Marco();
  p.Arbol().setFocus();
  if (estado == 1 || estado == 2 || estado == 3) {
    p.Clic(p.Item("ANA"));
    QTRY_COMPARE(p.Marco().windowTitle(), QString("ANA - Tarvimo 99"));
  }
  if (estado == 2) marco.Derecha()->setFocus();
  if (estado == 3 || estado == 4) EscribirResultado(p.Instalacion().Local());
  if (estado == 5) p.App().CambiarIdioma('c');
  QTRY_VERIFY(marco.PanelActivo() == (estado == 2 ? marco.Derecha() : marco.Arbol()));
  marco.ActualizarEstado();
  for (int id : kOrdenes) {
    const bool esperada = habilitadas.contains(id);
    QVERIFY2(marco.Habilitada(id) == esperada, qPrintable(QString::number(id)));
    QVERIFY2(marco.Accion(id)->isEnabled() == esperada, qPrintable(QString::number(id)));
  }
}

void MarcoPrueba::ElLimiteDeTitularesApagaNuevoTitularYSuTecla() {
  CProgramaPrueba p;
  p.CrearTitulares({"A", "B", "C"});
  p.Instalacion().Entorno().Configuracion().EscribirEntero("Parametros", "MaxDeclar", 3);
  QVERIFY(p.Iniciar());
  p.Arbol().setFocus();
  p.Marco().ActualizarEstado();
  QVERIFY(!p.Marco().Accion(57600)->isEnabled());
  QTest::keyClick(&p.Arbol(), Qt::Key_N, Qt::ControlModifier);
  QTest::qWait(0);
  QCOMPARE(p.Doc().NumeroTitulares(), 3);
  // One fewer allowed than held is no way round either; four allowed lets Ctrl+N create one.
  p.Config().EscribirEntero("Parametros", "MaxDeclar", 4);
  QTest::keyClick(&p.Arbol(), Qt::Key_N, Qt::ControlModifier);
  QTRY_COMPARE(p.Doc().NumeroTitulares(), 4);
}

void MarcoPrueba::ContadorDeOperaciones() {
  CProgramaPrueba p;
  p.CrearTitulares({"ANA"});
  QVERIFY(p.Iniciar());
  int fila = 5;
  p.Marco().filaActual = [&] { return fila; };
  p.Marco().ActualizarEstado();
  // No holder: empty.
  QCOMPARE(p.Marco().Contador()->text(), QString());
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(p.Marco().windowTitle(), QString("ANA - Tarvimo 99"));
  // No operations and the cursor on the fifth row: the larger of the two is the total.
  p.Marco().ActualizarEstado();
  QCOMPARE(p.Marco().Contador()->text(), QString::fromUtf8("Operación 5 de 5"));
  fila = 1;
  p.Marco().ActualizarEstado();
  QCOMPARE(p.Marco().Contador()->text(), QString::fromUtf8("Operación 1 de 1"));
  // The pane is as wide as its widest text.
  QVERIFY(p.Marco().Contador()->minimumWidth() >=
          p.Marco().Contador()->fontMetrics().horizontalAdvance(
              QString::fromUtf8("Operación 99999 de 99999")));
}

void MarcoPrueba::ContadorYBorrarOperacionConLaRejilla() {
  CProgramaPrueba p;
  p.CrearTitulares({"ANA"});
  QVERIFY(p.Iniciar());
  CMainFrame& marco = p.Marco();
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(p.Doc().NombreTitular(), std::string("ANA"));
  std::vector<COperacion> nuevas;
  for (const char* fecha : {"19980105", "19980210", "19980315", "19980420"}) {
    COperacion op;
    op.descrip = "BANCO";
    op.operac = "ADQ";
    op.fecha = fecha;
    op.ntitul_1 = 10;
    op.importe = 1000;
    nuevas.push_back(op);
  }
  QCOMPARE(p.Doc().ImportarOperaciones(nuevas), 4);
  // As the holder is shown again after an import.
  p.Doc().SeleccionarTitular("ANA");
  p.Arbol().setFocus();
  QTest::keyClick(&p.Arbol(), Qt::Key_F6);
  QTRY_VERIFY(marco.PanelActivo() == marco.Derecha());
  QWidget* rejilla = QApplication::focusWidget();
  QVERIFY(rejilla);
  marco.ActualizarEstado();
  QCOMPARE(marco.Contador()->text(), QString::fromUtf8("Operación 1 de 4"));
  QVERIFY(marco.Accion(57603)->isEnabled());
  QVERIFY(!marco.Accion(57601)->isEnabled());
  // On the empty row after the last operation: five of five, and nothing to delete.
  for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  marco.ActualizarEstado();
  QCOMPARE(marco.Contador()->text(), QString::fromUtf8("Operación 5 de 5"));
  QVERIFY(!marco.Accion(57603)->isEnabled());
}

void MarcoPrueba::TituloYPanelesAlArrancar() {
  CProgramaPrueba p;
  QVERIFY(p.Iniciar());
  QCOMPARE(p.Marco().windowTitle(), QString("Sin titular - Tarvimo 99"));
  QCOMPARE(p.Marco().Divisor()->sizes().front(), 140);
  QVERIFY(!p.Marco().windowIcon().isNull());
  QVERIFY(p.Marco().windowIcon().availableSizes().contains(QSize(256, 256)));
  QStringList menus;
  for (QAction* a : p.Marco().menuBar()->actions()) menus << a->text();
  QCOMPARE(menus, (QStringList{"&Archivo", "&Ver", "Idioma", "&Herramientas", "Ay&uda"}));
  QCOMPARE(p.Marco().Accion(57600)->text(), QString("&Nuevo titular\tCtrl+N"));
  QCOMPARE(p.Marco().Accion(57600)->shortcut(), QKeySequence("Ctrl+N"));
  QCOMPARE(p.Marco().Accion(32774)->shortcut(), QKeySequence("F9"));
  QCOMPARE(p.Marco().Accion(57681)->shortcut(), QKeySequence("Shift+F6"));
  QCOMPARE(p.Marco().Accion(57600)->toolTip(), QString("Nuevo titular"));
  QCOMPARE(p.Marco().Accion(57600)->statusTip(), QString("Crea un nuevo titular "));
}

void MarcoPrueba::F6PasaDeUnPanelAlOtro() {
  CProgramaPrueba p;
  QVERIFY(p.Iniciar());
  p.Arbol().setFocus();
  QTRY_VERIFY(p.Marco().PanelActivo() == p.Marco().Arbol());
  QTest::keyClick(&p.Arbol(), Qt::Key_F6);
  QTRY_VERIFY(p.Marco().PanelActivo() == p.Marco().Derecha());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
  QTRY_VERIFY(p.Marco().PanelActivo() == p.Marco().Arbol());
}

void MarcoPrueba::UnaOrdenDeshabilitadaNoSeEjecutaNiConSuTecla() {
  CProgramaPrueba p;
  p.CrearTitulares({"ANA"});
  QVERIFY(p.Iniciar());
  bool abiertos = false;
  p.Marco().resultados = [&] { abiertos = true; };
  p.Arbol().setFocus();
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(p.Marco().windowTitle(), QString("ANA - Tarvimo 99"));
  // The action still looks enabled from an earlier update, but no results file exists now.
  p.Marco().Accion(32774)->setEnabled(true);
  p.Marco().Accion(32774)->trigger();
  QVERIFY(!abiertos);
  EscribirResultado(p.Instalacion().Local());
  QTest::keyClick(&p.Arbol(), Qt::Key_F9);
  QTRY_VERIFY(abiertos);
}

void MarcoPrueba::AyudaDelIdiomaConF1YElMenu() {
  CProgramaPrueba p;
  p.Instalacion().Entorno().Configuracion().EscribirTexto("Idioma", "IdioDisp", "1111");
  QVERIFY(p.Iniciar());
  p.Arbol().setFocus();
  // F1 in the tree, which has no help of its own: the book's contents.
  QTest::keyClick(&p.Arbol(), Qt::Key_F1);
  QTRY_VERIFY(VentanaAyuda(p.Entorno()).isVisible());
  QVERIFY(p.Entorno().cajas.empty());
  const CLibroAyuda& libro = VentanaAyuda(p.Entorno()).Libro();
  QVERIFY(libro.Cargado());
  const std::string castellano = libro.Titulo(libro.Contenido());
  QVERIFY(!castellano.empty());
  VentanaAyuda(p.Entorno()).hide();
  // After a switch, the menu command opens the book of the new language.
  p.App().CambiarIdioma('v');
  p.Marco().Ejecutar(32778);
  QTRY_VERIFY(VentanaAyuda(p.Entorno()).isVisible());
  QVERIFY(libro.Titulo(libro.Contenido()) != castellano);
  QCOMPARE(p.App().RutaAyuda(), p.Instalacion().Local() + "ZE99V_V.HLP");
  VentanaAyuda(p.Entorno()).hide();
}

void MarcoPrueba::BarrasQueSeMuestranYSeOcultan() {
  CProgramaPrueba p;
  QVERIFY(p.Iniciar());
  CMainFrame& marco = p.Marco();
  QToolBar* barra = marco.findChild<QToolBar*>();
  QVERIFY(barra && barra->isVisible() && marco.statusBar()->isVisible());
  QCOMPARE(barra->actions().size(), 8);  // six buttons and two gaps
  QVERIFY(!barra->isMovable());
  QCOMPARE(barra->iconSize(), QSize(32, 32));
  marco.ActualizarEstado();
  QVERIFY(marco.Accion(59392)->isChecked() && marco.Accion(59393)->isChecked());
  marco.Accion(59392)->trigger();
  marco.Accion(59393)->trigger();
  marco.ActualizarEstado();
  QVERIFY(!barra->isVisible() && !marco.statusBar()->isVisible());
  QVERIFY(!marco.Accion(59392)->isChecked() && !marco.Accion(59393)->isChecked());
  marco.Accion(59392)->trigger();
  marco.ActualizarEstado();
  QVERIFY(barra->isVisible() && marco.Accion(59392)->isChecked());
}

void MarcoPrueba::ReorganizarDesdeElMenu() {
  CProgramaPrueba p;
  p.CrearTitulares({"ANA", "LUIS"});
  QVERIFY(p.Iniciar());
  p.Entorno().alPreguntar = [](const std::string&) { return true; };
  p.Arbol().setFocus();
  p.Clic(p.Item("LUIS"));
  QTRY_COMPARE(p.Doc().NombreTitular(), std::string("LUIS"));
  p.Marco().Ejecutar(57601);
  QCOMPARE(p.Doc().NumeroTitulares(), 1);
  // The progress window of each table waits for "Salir": the user presses it.
  int salidas = 0;
  QTimer pulsador;
  connect(&pulsador, &QTimer::timeout, [&] {
    for (CDlgProgreso* d : p.Marco().findChildren<CDlgProgreso*>()) {
      if (d->isVisible() && d->BotonSalir()->isVisible()) {
        ++salidas;
        QTest::mouseClick(d->BotonSalir(), Qt::LeftButton);
      }
    }
  });
  pulsador.start(20);
  p.Marco().ActualizarEstado();
  QVERIFY(p.Marco().Accion(32796)->isEnabled());
  p.Marco().Ejecutar(32796);
  pulsador.stop();
  QCOMPARE(salidas, 2);  // CARTERAS, then OPERACIONES
  QCOMPARE(p.Entorno().Claves(), std::vector<std::string>{});
  // The tables reopened shared: the remaining holder is there and can be opened.
  QCOMPARE(p.Doc().NumeroTitulares(), 1);
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(p.Doc().NombreTitular(), std::string("ANA"));
}

void MarcoPrueba::BorrarOperacionConElMenuAbiertoPorTecladoYConSupr() {
  CProgramaPrueba p;
  AbrirConOperaciones(p);
  CMainFrame& marco = p.Marco();
  QWidget* rejilla = QApplication::focusWidget();
  QVERIFY(rejilla && marco.Derecha()->isAncestorOf(rejilla));
  // Alt+A opens "Archivo" from the grid: the menu takes the focus, the grid stays the pane in
  // use, and "Borrar operación" is there to choose.
  QTest::keyClick(rejilla, Qt::Key_A, Qt::AltModifier);
  QMenu* archivo = MenuArchivo(marco);
  QTRY_VERIFY(archivo->isVisible());
  QVERIFY(marco.Accion(57603)->isEnabled());
  QVERIFY(!marco.Accion(57601)->isEnabled());
  std::vector<std::string> preguntas;
  p.Entorno().alPreguntar = [&](const std::string& texto) {
    preguntas.push_back(texto);
    return true;
  };
  // Chosen by its letter, it deletes the current (first) operation after asking.
  QTest::keyClick(archivo, Qt::Key_O);
  QTRY_COMPARE(p.Doc().NumeroOperaciones(), 3);
  QCOMPARE(preguntas.size(), size_t(1));
  // The menu opened from the tree greys it, as before.
  p.Arbol().setFocus();
  QTRY_VERIFY(marco.PanelActivo() == marco.Arbol());
  QTest::keyClick(&p.Arbol(), Qt::Key_A, Qt::AltModifier);
  QTRY_VERIFY(archivo->isVisible());
  QVERIFY(!marco.Accion(57603)->isEnabled());
  QTest::keyClick(archivo, Qt::Key_Escape);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTRY_VERIFY(!archivo->isVisible());
  // Delete in the tree deletes nothing; in the grid, outside a cell's editor, it asks and
  // deletes; No keeps the operation.
  p.Arbol().setFocus();
  QTRY_VERIFY(marco.PanelActivo() == marco.Arbol());
  QTest::keyClick(&p.Arbol(), Qt::Key_Delete);
  QCOMPARE(preguntas.size(), size_t(1));
  rejilla->setFocus();
  QTRY_VERIFY(marco.PanelActivo() == marco.Derecha());
  QTest::keyClick(rejilla, Qt::Key_Delete);
  QTRY_COMPARE(p.Doc().NumeroOperaciones(), 2);
  QCOMPARE(preguntas.size(), size_t(2));
  p.Entorno().alPreguntar = [&](const std::string& texto) {
    preguntas.push_back(texto);
    return false;
  };
  QTest::keyClick(rejilla, Qt::Key_Delete);
  QCOMPARE(preguntas.size(), size_t(3));
  QCOMPARE(p.Doc().NumeroOperaciones(), 2);
  // In a cell's editor, Delete is the editor's: it removes a character, nothing is asked.
  QTest::keyClick(rejilla, Qt::Key_X);
  QLineEdit* editor = nullptr;
  QTRY_VERIFY((editor = rejilla->findChild<QLineEdit*>()) != nullptr && editor->hasFocus());
  QTest::keyClick(editor, Qt::Key_Home);
  QTest::keyClick(editor, Qt::Key_Delete);
  QCOMPARE(editor->text(), QString());
  QCOMPARE(preguntas.size(), size_t(3));
  QCOMPARE(p.Doc().NumeroOperaciones(), 2);
  QTest::keyClick(editor, Qt::Key_Escape);
}

void MarcoPrueba::TrasUnDialogoElFocoVuelveDondeEstaba() {
  CProgramaPrueba p;
  AbrirConOperaciones(p);
  QWidget* rejilla = QApplication::focusWidget();
  QVERIFY(rejilla);
  struct Caso {
    QKeySequence tecla;
    const char* que;
  };
  EscribirResultado(p.Instalacion().Local());
  for (const Caso& caso :
       {Caso{QKeySequence("Ctrl+P"), "Ir a operación"}, Caso{QKeySequence("F9"), "Resultados"}}) {
    rejilla->setFocus();
    QTRY_VERIFY(rejilla->hasFocus());
    bool cerrado = false;
    auto espera = AlAbrirseModal([&](QWidget* w) {
      QTest::keyClick(w, Qt::Key_Escape);
      cerrado = true;
    });
    QTest::keySequence(rejilla, caso.tecla);
    QTRY_VERIFY2(cerrado, caso.que);
    *espera = false;
    QTRY_VERIFY2(QApplication::activeModalWidget() == nullptr, caso.que);
    QTRY_VERIFY2(QApplication::focusWidget() == rejilla, caso.que);
    // The arrow keys go on in the grid: the holder stays.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(p.Doc().NombreTitular(), std::string("ANA"));
  }
}

void MarcoPrueba::LaAyudaDeResultadosSaleDelanteConElFoco() {
  CProgramaPrueba p;
  AbrirConOperaciones(p);
  EscribirResultado(p.Instalacion().Local());
  bool visto = false;
  bool delante = false;
  bool conFoco = false;
  bool resultadosAbiertos = false;
  QString escrito;
  auto espera = AlAbrirseModal([&](QWidget* w) {
    auto* dlg = qobject_cast<CDlgResultados*>(w);
    if (!dlg) {
      QTest::keyClick(w, Qt::Key_Return);  // a message before the dialog
      return;
    }
    QTest::mouseClick(dlg->BotonAyuda(), Qt::LeftButton);
    CVentanaAyuda& ayuda = VentanaAyuda(p.Entorno());
    visto = QTest::qWaitFor([&] { return ayuda.isVisible() && ayuda.isActiveWindow(); });
    delante = ayuda.isActiveWindow();
    QWidget* foco = QApplication::focusWidget();
    conFoco = foco && ayuda.isAncestorOf(foco);
    // Keys typed now, as the window system hands them to the help window, are its own (no
    // modal dialog blocks it): Ctrl+F and a word go to its search field; the results stay.
    QTest::keyClick(ayuda.windowHandle(), Qt::Key_F, Qt::ControlModifier);
    for (char c : std::string("zzz")) QTest::keyClick(ayuda.windowHandle(), c);
    auto* busqueda = ayuda.findChild<QLineEdit*>();
    escrito = busqueda ? busqueda->text() : QString();
    QTest::keyClick(ayuda.windowHandle(), Qt::Key_Return);
    resultadosAbiertos = dlg->isVisible();
    QTest::keyClick(dlg->BotonSalir(), Qt::Key_Space);
  });
  p.Marco().Ejecutar(32774);
  *espera = false;
  QVERIFY(visto);
  QVERIFY(delante);
  QVERIFY(conFoco);
  QVERIFY(resultadosAbiertos);
  QCOMPARE(escrito, QStringLiteral("zzz"));
  // Once the results are gone the help window is still open, a window of its own.
  CVentanaAyuda& ayuda = VentanaAyuda(p.Entorno());
  QTRY_VERIFY(ayuda.isVisible());
  QVERIFY(ayuda.isWindow());
  QVERIFY(ayuda.parentWidget() == nullptr);
  ayuda.hide();
}

void MarcoPrueba::DisposicionGuardadaEnLaConfiguracion() {
  struct Caso {
    const char* clave;
    int valor;
  };
  {
    CProgramaPrueba p;
    CConfiguracion& config = p.Instalacion().Entorno().Configuracion();
    // Nothing kept: maximised over the screen, the tree at its first width.
    {
      CProgramaPrueba q;
      QVERIFY(q.Iniciar());
      QVERIFY(q.Marco().isMaximized());
      QCOMPARE(q.Marco().Divisor()->sizes().front(), 140);
    }
    config.EscribirEntero("Aplicacion", "VentanaX", 30);
    config.EscribirEntero("Aplicacion", "VentanaY", 40);
    config.EscribirEntero("Aplicacion", "VentanaAncho", 600);
    config.EscribirEntero("Aplicacion", "VentanaAlto", 400);
    config.EscribirEntero("Aplicacion", "VentanaMaximizada", 0);
    config.EscribirEntero("Aplicacion", "AnchoArbol", 170);
    QVERIFY(p.Iniciar());
    CMainFrame& marco = p.Marco();
    QVERIFY(!marco.isMaximized());
    QCOMPARE(marco.geometry(), QRect(30, 40, 600, 400));
    QCOMPARE(marco.Divisor()->sizes().front(), 170);
    // The user moves the window and the divider; the end of the program keeps them.
    marco.setGeometry(50, 60, 640, 420);
    const int total = marco.Divisor()->sizes()[0] + marco.Divisor()->sizes()[1];
    marco.Divisor()->setSizes({190, total - 190});
    p.App().Terminar();
    for (const Caso& c :
         {Caso{"VentanaX", 50}, Caso{"VentanaY", 60}, Caso{"VentanaAncho", 640},
          Caso{"VentanaAlto", 420}, Caso{"VentanaMaximizada", 0}, Caso{"AnchoArbol", 190}})
      QVERIFY2(config.LeerEntero("Aplicacion", c.clave, -1) == c.valor, c.clave);
  }
  // A window kept larger than today's screen comes back inside it.
  CProgramaPrueba r;
  CConfiguracion& otra = r.Instalacion().Entorno().Configuracion();
  for (const Caso& c : {Caso{"VentanaX", 5000}, Caso{"VentanaY", -300}, Caso{"VentanaAncho", 9000},
                        Caso{"VentanaAlto", 9000}, Caso{"VentanaMaximizada", 0}})
    otra.EscribirEntero("Aplicacion", c.clave, c.valor);
  QVERIFY(r.Iniciar());
  const QRect pantalla = QGuiApplication::primaryScreen()->availableGeometry();
  QVERIFY(pantalla.contains(r.Marco().frameGeometry()));
}

void MarcoPrueba::ElArbolSeEnsanchaHastaUnTercio_data() {
  QTest::addColumn<QString>("nombre");
  QTest::addColumn<bool>("entero");  // the whole name fits within a third of the window
  QTest::newRow("corto") << QStringLiteral("ANA") << true;
  QTest::newRow("mediano") << QStringLiteral("JOSE M. GARCIA") << true;
  QTest::newRow("largo") << QStringLiteral("MARIA DE LAS MERCEDES FERNANDEZ VILLAVERDE") << false;
}

void MarcoPrueba::ElArbolSeEnsanchaHastaUnTercio() {
  QFETCH(QString, nombre);
  QFETCH(bool, entero);
  CProgramaPrueba p;
  CConfiguracion& config = p.Instalacion().Entorno().Configuracion();
  config.EscribirEntero("Aplicacion", "VentanaAncho", 600);
  config.EscribirEntero("Aplicacion", "VentanaAlto", 400);
  config.EscribirEntero("Aplicacion", "VentanaMaximizada", 0);
  const std::string n = nombre.toStdString().substr(0, 40);
  const QString etiqueta = QString::fromStdString(n);
  p.CrearTitulares({n.c_str()});
  QVERIFY(p.Iniciar());
  CMainFrame& marco = p.Marco();
  CLeftView& arbol = p.Arbol();
  p.Clic(p.Item(n.c_str()));
  QTRY_COMPARE(p.Doc().NombreTitular(), n);
  QTreeWidgetItem* item = p.Item(n.c_str());
  const int texto = arbol.fontMetrics().horizontalAdvance(etiqueta);
  const int izquierda =
      arbol.visualItemRect(item).left() + arbol.indentation() + arbol.iconSize().width();
  QCOMPARE(entero, izquierda + texto <= marco.width() / 3);
  if (entero) {
    QTRY_VERIFY(izquierda + texto <= arbol.viewport()->width());
  } else {
    QTRY_VERIFY(std::abs(marco.Divisor()->sizes().front() - marco.width() / 3) <= 1);
  }
  QVERIFY(marco.Divisor()->sizes().front() >= 140);
  // Whatever the width, the whole name is a glance away.
  QCOMPARE(item->toolTip(0), etiqueta);
}

void MarcoPrueba::CambiarElNombreDesdeElMenu() {
  CProgramaPrueba p;
  p.CrearTitulares({"ANTONIO GARCIA PEREZ DE LA SIERRA", "LUIS"});
  QVERIFY(p.Iniciar());
  CMainFrame& marco = p.Marco();
  CLeftView& arbol = p.Arbol();
  p.Clic(p.Item("ANTONIO GARCIA PEREZ DE LA SIERRA"));
  QTRY_COMPARE(p.Doc().NombreTitular(), std::string("ANTONIO GARCIA PEREZ DE LA SIERRA"));
  // Narrow, so the name is longer than its editor.
  marco.Divisor()->setSizes({90, marco.width() - 90});
  arbol.setFocus();
  QTRY_VERIFY(marco.PanelActivo() == marco.Arbol());
  QCOMPARE(marco.Accion(32787)->text(), QStringLiteral("&Cambiar el nombre del titular\tF2"));
  marco.ActualizarEstado();
  QVERIFY(marco.Accion(32787)->isEnabled());
  // As the menu item runs it (the menu itself is opened by keys at the end: the offscreen
  // platform hands a closed menu's activation back late, which closes any editor).
  marco.Ejecutar(32787);
  QLineEdit* editor = nullptr;
  QTRY_VERIFY((editor = arbol.viewport()->findChild<QLineEdit*>()) != nullptr &&
              editor->isVisible());
  // The editor shows the name from its start, all of it selected.
  QTRY_COMPARE(editor->cursorPosition(), 0);
  QCOMPARE(editor->selectedText(), QStringLiteral("ANTONIO GARCIA PEREZ DE LA SIERRA"));
  QTest::keyClicks(editor, "ANTONIA");
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_COMPARE(p.Doc().NombreTitular(), std::string("ANTONIA"));
  QVERIFY(p.Item("ANTONIA") != nullptr);
  // With the operations pane in use the command is grey.
  QTest::keyClick(&arbol, Qt::Key_F6);
  QTRY_VERIFY(marco.PanelActivo() == marco.Derecha());
  marco.ActualizarEstado();
  QVERIFY(!marco.Accion(32787)->isEnabled());
  // In the menu opened by keys from the tree it is there to choose.
  arbol.setFocus();
  QTRY_VERIFY(marco.PanelActivo() == marco.Arbol());
  QTest::keyClick(&arbol, Qt::Key_A, Qt::AltModifier);
  QMenu* archivo = MenuArchivo(marco);
  QTRY_VERIFY(archivo->isVisible());
  QVERIFY(marco.Accion(32787)->isEnabled());
  QVERIFY(archivo->actions().contains(marco.Accion(32787)));
  archivo->close();
}

QTEST_MAIN(MarcoPrueba)
#include "marco_qtest.moc"
