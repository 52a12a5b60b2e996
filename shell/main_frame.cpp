/*
 * Builds the main window around one document: a tree pane, a second pane supplied by the caller,
 * and the menu, tool bar and status bar. Every command lives in one table, by number, with a rule
 * that says whether it may run and an order that runs it. Menu, tool bar and keys share its
 * QAction, and Ejecutar asks the rule again before obeying. Document notices, focus changes, input
 * events and a timer all end in ActualizarEstado, which recomputes what the window shows from the
 * document, the settings and the active pane.
 */
#include "shell/main_frame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "document/doc.h"
#include "document/importacion_csv.h"
#include "document/vista.h"
#include "grid/texto.h"
#include "grid/vsgrid_view.h"
#include "shell/dlg_cartera.h"
#include "shell/dlg_importar.h"
#include "shell/entorno_qt.h"
#include "shell/iconos.h"
#include "shell/left_view.h"
#include "shell/luces_teclado.h"
#include "shell/menus.h"
#include "store/configuracion.h"
#include "store/recursos.h"

namespace {

// Tree width in pixels while the settings hold no AnchoArbol.
constexpr int kAnchoArbol = 140;
constexpr int kPeriodoRed = 600000;  // ten minutes
// The idle update runs once the events of a user's act are done, and also at this pace, so the
// tool bar follows changes no event announces (a results file written, a lock released).
constexpr int kPeriodoInactivo = 500;

// Tool bar order, where 0 stands for a separator. Any other number must be registered in
// CrearAcciones, because its action is used without a null check.
constexpr int kBotonesBarra[] = {57600, 57601, 57603, 0, 32810, 32774, 0, 32777};
// These numbers too must be registered in CrearAcciones: AplicarMenu dereferences the action of
// each one.
constexpr int kOrdenesConIndicacion[] = {57600, 57601, 32787, 57603, 32774, 32777, 57664,
                                         57665, 59392, 59393, 57680, 57681, 32810, 32811};
// How long the status bar keeps the count of an import.
constexpr int kMensajeImportacion = 15000;

// Lets the frame listen to the document without being a view itself: whatever the notice and its
// data, it only calls the function given, and the frame then reads the state afresh.
class CAvisosMarco : public CVista {
 public:
  explicit CAvisosMarco(std::function<void()> alAvisar_) : alAvisar(std::move(alAvisar_)) {}
  void Actualizar(int, const void*) override { alAvisar(); }

 private:
  std::function<void()> alAvisar;
};

}  // namespace

// The order matters: the tool bar takes its actions from the table, and AplicarMenu ends in
// ActualizarEstado, which needs the actions, the status labels and the panes to exist already.
CMainFrame::CMainFrame(CEntornoQt& entorno_, CDoc& doc_, const CreadorPanel& crear_derecha)
    : entorno(entorno_), doc(doc_) {
  setWindowIcon(IconoPrograma());
  CrearAcciones();
  CrearBarraHerramientas();
  CrearBarraEstado();
  CrearPaneles(crear_derecha);
  AplicarMenu();
  inactivo = new QTimer(this);
  inactivo->setInterval(kPeriodoInactivo);
  connect(inactivo, &QTimer::timeout, this, &CMainFrame::ActualizarEstado);
  inactivo->start();
  qApp->installEventFilter(this);
  avisos = std::make_unique<CAvisosMarco>([this] { ProgramarActualizacion(); });
  doc.AnadirVista(avisos.get());
  // Climbs from the newly focused widget to the pane that holds it. When focus goes elsewhere,
  // such as to a menu, or to nothing, panelActivo keeps the last pane, so a command chosen from
  // the menu still applies to the pane the user was in.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* ahora) {
    for (QWidget* w = ahora; w; w = w->parentWidget()) {
      if (w == arbol || (derecha && w == derecha)) {
        panelActivo = w;
        break;
      }
    }
    ProgramarActualizacion();
  });
}

// The document must outlive the frame, since the view is withdrawn from it here. The filter is
// removed before the members go, so no application event reaches a half-destroyed window.
CMainFrame::~CMainFrame() {
  doc.QuitarVista(avisos.get());
  qApp->removeEventFilter(this);
  if (temporizador) temporizador->stop();
}

// Registers a command. The trigger carries only the number and goes through Ejecutar, so menu,
// button and key all pass the same rule check.
void CMainFrame::Accion(int id, std::function<bool()> regla, std::function<void()> orden) {
  auto* accion = new QAction(this);
  accion->setData(id);
  addAction(accion);  // its key works while the menu bar is closed, and without a menu item
  connect(accion, &QAction::triggered, this, [this, id] { Ejecutar(id); });
  acciones[id] = CAccion{accion, std::move(regla), std::move(orden)};
}

// Null for a number not registered, which AplicarMenu relies on to skip menu items that have no
// command here.
QAction* CMainFrame::Accion(int id) const {
  const auto it = acciones.find(id);
  return it == acciones.end() ? nullptr : it->second.accion;
}

// The document's title tells whether a holder is open: while it equals catalogue text 126 there is
// none. Both sides are compared as raw catalogue strings, before any conversion for display.
bool CMainFrame::HayTitular() const { return doc.Titulo() != entorno.Cadena(126); }

void CMainFrame::CrearAcciones() {
  auto siempre = [] { return true; };
  // Strictly less, so that the limit itself can be reached: with a maximum of 10 the command is
  // enabled at 9 holders and disabled at 10.
  Accion(
      57600, [this] { return doc.NumeroTitulares() < entorno.Configuracion().MaximoTitulares(); },
      [this] { doc.NuevoTitular(); });
  // Needs the tree to be the active pane as well as a holder selected in it, so the command does
  // not act on a selection the user has left for the other pane.
  Accion(
      57601, [this] { return panelActivo == arbol && arbol && arbol->HolderSeleccionado(); },
      [this] { arbol->BorrarTitularSeleccionado(); });
  Accion(
      32787, [this] { return panelActivo == arbol && arbol && arbol->HolderSeleccionado(); },
      [this] {
        // Once the menu that chose it has closed and given the focus back: the editor would
        // otherwise lose it at once and close.
        QTimer::singleShot(0, arbol, [this] { arbol->CambiarNombreSeleccionado(); });
      });
  Accion(
      32774, [this] { return HayTitular() && entorno.Configuracion().ExistenResultados(); },
      [this] {
        if (resultados) resultados();
      });
  Accion(
      32810, [this] { return HayTitular(); }, [this] { ImportarOperaciones(); });
  Accion(
      32811, [this] { return HayTitular(); },
      [this] {
        CDlgCartera dialogo(doc, this);
        dialogo.exec();
      });
  // The pane supplied by the caller is known here only through hooks. Until puedeBorrarOperacion
  // is set the rule is false, and the command stays disabled.
  Accion(
      57603,
      [this] {
        return derecha && panelActivo == derecha && puedeBorrarOperacion && puedeBorrarOperacion();
      },
      [this] {
        if (borrarOperacion) borrarOperacion();
      });
  Accion(57665, siempre, [this] { close(); });
  Accion(59392, siempre, [this] {
    for (QToolBar* barra : findChildren<QToolBar*>()) barra->setVisible(!barra->isVisible());
  });
  Accion(59393, siempre, [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
  Accion(
      32783, [this] { return doc.NumeroTitulares() > 0; }, [this] { doc.IrATitular(); });
  Accion(
      32784, [this] { return HayTitular(); }, [this] { doc.IrAOperacion(); });
  // Position links three things: the command (32779 + i), the index given to IdiomaDisponible and
  // the letter given to cambiarIdioma. Thus i = 2 is command 32781 and 'g'. ActualizarEstado
  // repeats this list and must keep the same order.
  const char letras[] = {'e', 'c', 'g', 'v'};
  for (int i = 0; i < 4; ++i) {
    const char letra = letras[i];
    Accion(
        32779 + i, [this, i] { return entorno.Configuracion().IdiomaDisponible(i); },
        [this, letra] {
          if (cambiarIdioma) cambiarIdioma(letra);
        });
    // Qt flips the check mark on a click by itself; the update queued by Ejecutar then sets it to
    // the language really in use, so a change that did not happen leaves no false mark.
    Accion(32779 + i)->setCheckable(true);
  }
  // The reverse of most rules here: the data can be reorganised only while no holder is open.
  Accion(
      32796, [this] { return !HayTitular(); }, [this] { doc.ReorganizarDatos(); });
  Accion(
      32777, [this] { return entorno.Configuracion().RedEsRemota(); },
      [this] { doc.ActualizarTitulares(); });
  Accion(32778, siempre, [this] {
    if (ayuda) ayuda();
  });
  Accion(57664, siempre, [this] {
    if (acercaDe) acercaDe();
  });
  Accion(57680, siempre, [this] { CambiarPanel(); });
  Accion(57681, siempre, [this] { CambiarPanel(); });
  Accion(59392)->setCheckable(true);
  Accion(59393)->setCheckable(true);
}

void CMainFrame::CrearBarraHerramientas() {
  auto* barra = new QToolBar(this);
  barra->setObjectName("barra128");
  barra->setMovable(false);
  barra->setFloatable(false);
  barra->setIconSize(QSize(32, 32));
  // The bar is shown and hidden by command 59392 alone, so Qt's own toggle is hidden here and the
  // window's context menu, which would list the tool bars, is turned off below.
  barra->toggleViewAction()->setVisible(false);
  for (int id : kBotonesBarra) {
    if (id == 0) {
      barra->addSeparator();
      continue;
    }
    QAction* accion = Accion(id);
    accion->setIcon(IconoBarra(id));
    barra->addAction(accion);
  }
  addToolBar(Qt::TopToolBarArea, barra);
  setContextMenuPolicy(Qt::NoContextMenu);
}

void CMainFrame::CrearBarraEstado() {
  QStatusBar* barra = statusBar();
  preparado = new QLabel(this);
  barra->addWidget(preparado, 1);
  auto panel = [&](const QString& muestra) {
    auto* etiqueta = new QLabel(this);
    etiqueta->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    etiqueta->setAlignment(Qt::AlignCenter);
    // The width is fixed from a sample text plus a margin, because ActualizarEstado empties these
    // labels and the others would otherwise shift each time a light goes off.
    etiqueta->setMinimumWidth(etiqueta->fontMetrics().horizontalAdvance(muestra) + 12);
    barra->addPermanentWidget(etiqueta);
    return etiqueta;
  };
  mayusculas = panel(entorno.Texto(59137));
  numerico = panel(entorno.Texto(59138));
  desplazamiento = panel(entorno.Texto(59139));
  contador = panel(entorno.Texto(124));
}

void CMainFrame::CrearPaneles(const CreadorPanel& crear_derecha) {
  divisor = new QSplitter(Qt::Horizontal, this);
  divisor->setChildrenCollapsible(false);
  arbol = new CLeftView(entorno, doc, divisor);
  derecha = crear_derecha ? crear_derecha(doc, divisor) : nullptr;
  // Without a pane from the caller an empty one takes its place. It accepts focus, so changing
  // panes and tracking the active one work the same.
  if (!derecha) {
    derecha = new QWidget(divisor);
    derecha->setFocusPolicy(Qt::StrongFocus);
    derecha->setAutoFillBackground(true);
    derecha->setBackgroundRole(QPalette::Base);
  }
  // Sets the order, tree first: AjustarArbol and GuardarDisposicion take size 0 as the tree's. The
  // stretch factors below give extra window width to the right pane.
  divisor->addWidget(arbol);
  divisor->addWidget(derecha);
  divisor->setStretchFactor(0, 0);
  divisor->setStretchFactor(1, 1);
  arbol->setMinimumWidth(60);
  const int ancho = entorno.Configuracion().LeerEntero("Aplicacion", "AnchoArbol", kAnchoArbol);
  // A saved width below the tree's minimum is raised to it: 20 becomes 60.
  divisor->setSizes({std::max(60, ancho), 180});
  setCentralWidget(divisor);
  // A holder's name is never cut while a third of the window would show it: the tree widens as
  // holders come and are renamed.
  auto ajustar = [this] { ProgramarAjusteArbol(); };
  connect(arbol->model(), &QAbstractItemModel::rowsInserted, this, ajustar);
  connect(arbol->model(), &QAbstractItemModel::dataChanged, this, ajustar);
  connect(arbol, &QTreeWidget::itemExpanded, this, ajustar);
  // Why what is being typed cannot be taken is said here, at once, and goes with its cause.
  if (auto* vista = qobject_cast<CVSGridView*>(derecha)) {
    connect(vista, &CVSGridView::AvisoEntrada, this, [this](const QString& texto) {
      if (texto.isEmpty())
        statusBar()->clearMessage();
      else
        statusBar()->showMessage(texto);
    });
  }
}

// Loading many holders raises many signals; the flag folds those of one turn of the event loop
// into a single adjustment. It is cleared before adjusting, so a change that arrives meanwhile can
// ask for another.
void CMainFrame::ProgramarAjusteArbol() {
  if (ajustePendiente) return;
  ajustePendiente = true;
  QTimer::singleShot(0, this, [this] {
    ajustePendiente = false;
    AjustarArbol();
  });
}

// Only widens, up to a third of the window. In a window 900 wide, a tree of 140 that needs 350
// gets 300, and the right pane loses those 160; a tree already at 320 is left alone. While the
// window is hidden the sizes mean little, so it waits for showEvent.
void CMainFrame::AjustarArbol() {
  if (!arbol || !divisor || !isVisible()) return;
  QList<int> tam = divisor->sizes();
  if (tam.size() < 2) return;
  const int total = tam[0] + tam[1];
  const int limite = width() / 3;
  const int ancho = std::min(arbol->AnchoNecesario(), limite);
  if (ancho <= tam[0]) return;
  divisor->setSizes({ancho, std::max(0, total - ancho)});
}

// Shows the window as well as placing it. With nothing saved the size reads 0 and the maximised
// flag 1, so a first start opens maximised.
void CMainFrame::RestaurarDisposicion() {
  CConfiguracion& config = entorno.Configuracion();
  const int ancho = config.LeerEntero("Aplicacion", "VentanaAncho", 0);
  const int alto = config.LeerEntero("Aplicacion", "VentanaAlto", 0);
  const bool maximizada = config.LeerEntero("Aplicacion", "VentanaMaximizada", 1) != 0;
  QScreen* pantalla = QGuiApplication::primaryScreen();
  const QRect disponible = pantalla ? pantalla->availableGeometry() : QRect();
  if (ancho > 0 && alto > 0 && !disponible.isEmpty()) {
    // Kept inside today's screen, which may be smaller than the one it was saved on.
    QRect r(config.LeerEntero("Aplicacion", "VentanaX", disponible.x()),
            config.LeerEntero("Aplicacion", "VentanaY", disponible.y()),
            std::min(ancho, disponible.width()), std::min(alto, disponible.height()));
    // The size already fits, so moving is enough. On a screen 1280 wide starting at 0, a window
    // saved at x = 1000 with width 800 has its right edge moved from 1799 to 1279 and its left
    // edge lands at 480. Left and top go last, so the title side wins.
    r.moveRight(std::min(r.right(), disponible.right()));
    r.moveBottom(std::min(r.bottom(), disponible.bottom()));
    r.moveLeft(std::max(r.left(), disponible.left()));
    r.moveTop(std::max(r.top(), disponible.top()));
    setGeometry(r);
    if (!maximizada) {
      show();
      // The window's frame, known once shown, stays inside the screen too.
      const QSize borde = frameGeometry().size() - size();
      if (!disponible.contains(frameGeometry())) {
        // The window's size excludes its frame, so the frame's share is taken off the room
        // available before the position is corrected.
        resize(std::min(width(), disponible.width() - borde.width()),
               std::min(height(), disponible.height() - borde.height()));
        QRect f = frameGeometry();
        f.moveRight(std::min(f.right(), disponible.right()));
        f.moveBottom(std::min(f.bottom(), disponible.bottom()));
        f.moveLeft(std::max(f.left(), disponible.left()));
        f.moveTop(std::max(f.top(), disponible.top()));
        // move() places the frame's corner, whereas setGeometry above places the area inside it;
        // hence the frame rectangle is the one corrected here.
        move(f.topLeft());
      }
      return;
    }
  } else if (!disponible.isEmpty()) {
    // Without a window manager "maximised" means nothing: the window takes the screen itself.
    setGeometry(disponible);
  }
  showMaximized();
}

void CMainFrame::GuardarDisposicion() {
  CConfiguracion& config = entorno.Configuracion();
  // A maximised window would save the screen's size; its normal geometry is what un-maximising
  // must give back. If that is not valid, the values saved earlier stay.
  const QRect r = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
  if (r.isValid()) {
    config.EscribirEntero("Aplicacion", "VentanaX", r.x());
    config.EscribirEntero("Aplicacion", "VentanaY", r.y());
    config.EscribirEntero("Aplicacion", "VentanaAncho", r.width());
    config.EscribirEntero("Aplicacion", "VentanaAlto", r.height());
  }
  config.EscribirEntero("Aplicacion", "VentanaMaximizada", isMaximized() ? 1 : 0);
  if (divisor && !divisor->sizes().isEmpty())
    config.EscribirEntero("Aplicacion", "AnchoArbol", divisor->sizes().front());
}

// Repeats the adjustment that AjustarArbol refuses while the window is not visible.
void CMainFrame::showEvent(QShowEvent* evento) {
  QMainWindow::showEvent(evento);
  ProgramarAjusteArbol();
}

// Rebuilds menus, keys and texts from the resources now in use, on the same QAction objects, so it
// can run again over an earlier menu. Only one level is built: a popup inside a popup is skipped,
// as is an item whose number has no action.
void CMainFrame::AplicarMenu() {
  menuBar()->clear();
  const std::vector<CElementoMenu> menu =
      LeerMenu(entorno.Recursos().Recurso(formato_rkd::kTipoMenu, 128));
  for (const CElementoMenu& popup : menu) {
    if (popup.clase != CElementoMenu::POPUP) continue;
    QMenu* submenu = menuBar()->addMenu(popup.texto);
    // Rules are asked as the menu opens, so its items are not up to half a second out of date.
    connect(submenu, &QMenu::aboutToShow, this, &CMainFrame::ActualizarEstado);
    for (const CElementoMenu& e : popup.hijos) {
      if (e.clase == CElementoMenu::SEPARADOR) {
        submenu->addSeparator();
      } else if (QAction* accion = Accion(e.id); accion && e.clase == CElementoMenu::ORDEN) {
        accion->setText(e.texto);
        submenu->addAction(accion);
      }
    }
  }
  // Accelerators: the keys of the table, and none for a command it leaves out.
  const std::map<int, QKeySequence> teclas =
      LeerAceleradores(entorno.Recursos().Recurso(formato_rkd::kTipoAceleradores, 128));
  // Goes through all the commands rather than the table's keys, so a key left from an earlier
  // table is cleared.
  for (auto& [id, a] : acciones) {
    const auto it = teclas.find(id);
    a.accion->setShortcut(it == teclas.end() ? QKeySequence() : it->second);
  }
  // Prompts: the status-bar text before "\n", the tooltip after it.
  for (int id : kOrdenesConIndicacion) {
    const QString indicacion = entorno.Texto(id);
    // "Deletes the holder\nDelete" gives the first part to the status bar and "Delete" to the
    // tooltip. Without a line break the whole text goes to the status bar, and Qt falls back on
    // the action's text for the tooltip.
    const qsizetype salto = indicacion.indexOf('\n');
    QAction* accion = Accion(id);
    accion->setStatusTip(salto < 0 ? indicacion : indicacion.left(salto));
    accion->setToolTip(salto < 0 ? QString() : indicacion.mid(salto + 1));
  }
  preparado->setText(entorno.Texto(57345));
  ActualizarEstado();
}

bool CMainFrame::Habilitada(int id) const {
  const auto it = acciones.find(id);
  return it != acciones.end() && it->second.regla && it->second.regla();
}

// Also called directly by keyPressEvent, where no QAction has filtered a disabled command, so the
// check here is the one that counts.
void CMainFrame::Ejecutar(int id) {
  const auto it = acciones.find(id);
  if (it == acciones.end() || !Habilitada(id)) return;
  // A command that only shows a dialog gives the keys back where they were when it is done,
  // so the arrow keys after Escape go on moving in the grid rather than changing holder.
  const bool devolverFoco = id == 32784 || id == 32774 || id == 57664;
  // A QPointer, because the command may destroy the focused widget; it then reads as null and
  // nothing is restored.
  const QPointer<QWidget> foco = devolverFoco ? QApplication::focusWidget() : nullptr;
  // The rule is asked again just before: the state may have changed since the last update.
  if (it->second.orden) it->second.orden();
  if (foco && foco->window() == this && foco->isVisible() && foco->isEnabled()) {
    // Without a window manager nothing else gives the window its activation back.
    if (!QApplication::activeWindow()) activateWindow();
    foco->setFocus(Qt::OtherFocusReason);
  }
  ProgramarActualizacion();
}

// Calls each rule without testing that it is set, so every command must be registered with one. It
// runs twice a second and before key commands, so the rules must stay quick and change nothing.
void CMainFrame::ActualizarEstado() {
  for (auto& [id, a] : acciones) a.accion->setEnabled(a.regla());
  const char letra = entorno.Configuracion().IdiomaActual();
  const char letras[] = {'e', 'c', 'g', 'v'};
  for (int i = 0; i < 4; ++i) Accion(32779 + i)->setChecked(letra == letras[i]);
  Accion(59392)->setChecked(!findChildren<QToolBar*>().isEmpty() &&
                            findChildren<QToolBar*>().front()->isVisible());
  Accion(59393)->setChecked(statusBar()->isVisible());

  mayusculas->setText(LuzTeclado("Caps Lock") ? entorno.Texto(59137) : QString());
  numerico->setText(LuzTeclado("Num Lock") ? entorno.Texto(59138) : QString());
  desplazamiento->setText(LuzTeclado("Scroll Lock") ? entorno.Texto(59139) : QString());
  if (!HayTitular()) {
    contador->clear();
  } else {
    // The row can be one past the last operation, where a new one is typed; the total is then
    // raised to match. With 5 operations, row 2 gives 2 and 5, and row 6 gives 6 and 6.
    const int n = filaActual ? filaActual() : doc.OperacionActual() + 1;
    const int m = doc.NumeroOperaciones();
    contador->setText(DesdeCp1252(RellenarTexto(entorno.Cadena(125), {n, std::max(n, m)})));
  }
  setWindowTitle(DesdeCp1252(doc.Titulo()) + " - " + entorno.Texto(57344));
}

// Waits until the current event is dealt with, so the update sees its result. With the frame as
// context, a pending call is dropped if the frame is destroyed first.
void CMainFrame::ProgramarActualizacion() {
  QTimer::singleShot(0, this, &CMainFrame::ActualizarEstado);
}

void CMainFrame::ImportarOperaciones() {
  const int64_t n = OrdenImportar(doc, this, elegirFicheroImportar);
  // Zero or less means nothing was imported, and the status bar is left as it was.
  if (n <= 0) return;
  QString texto = DesdeCp1252(doc.Entorno().Cadena(22724));
  const qsizetype marcador = texto.indexOf(QStringLiteral("%s"));
  if (marcador >= 0) texto.replace(marcador, 2, QString::fromStdString(ConMillares(n)));
  statusBar()->showMessage(texto, kMensajeImportacion);
}

// Only moves the focus; panelActivo follows through the focusChanged connection. When no pane has
// been active yet, the tree is chosen.
void CMainFrame::CambiarPanel() {
  // Two panes: the next and the previous one are the same, the other.
  QWidget* destino = panelActivo == arbol ? derecha : static_cast<QWidget*>(arbol);
  if (destino == derecha && focoDerecha && focoDerecha->isVisible()) destino = focoDerecha;
  if (destino) destino->setFocus(Qt::OtherFocusReason);
}

// Installed on the application, so it sees the events of every object, dialogs included. It only
// observes: the event goes on to its receiver.
bool CMainFrame::eventFilter(QObject* objeto, QEvent* evento) {
  switch (evento->type()) {
    case QEvent::ShortcutOverride:
      // A key command is looked up right after this: its enabling must be today's.
      ActualizarEstado();
      break;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
      ProgramarActualizacion();
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(objeto, evento);
}

// Receives the keys that the focused widget did not accept. Delete in the right pane ends here
// even when the rule of 57603 refuses it.
void CMainFrame::keyPressEvent(QKeyEvent* evento) {
  if (evento->key() == Qt::Key_F1 && evento->modifiers() == Qt::NoModifier) {
    Ejecutar(32778);
    return;
  }
  // Delete that the grid left to its window (no cell being edited): "Borrar operación".
  if (evento->key() == Qt::Key_Delete && evento->modifiers() == Qt::NoModifier && derecha &&
      panelActivo == derecha) {
    Ejecutar(57603);
    return;
  }
  QMainWindow::keyPressEvent(evento);
}

// The timer is made on first use. Calling this again while it runs starts the ten minutes over
// instead of adding a second timer.
void CMainFrame::IniciarTemporizador() {
  if (!temporizador) {
    temporizador = new QTimer(this);
    connect(temporizador, &QTimer::timeout, this, [this] { doc.ActualizarTitulares(); });
  }
  temporizador->start(kPeriodoRed);
}

bool CMainFrame::TemporizadorActivo() const { return temporizador && temporizador->isActive(); }
