#pragma once
// CMainFrame is the program's only top-level window: menu bar (menu 128 of the language
// resources), tool bar, status bar with the operation counter, and a two-pane splitter with the
// holder tree on the left and the operations pane on the right. It owns no data: every command
// is one QAction whose enabling rule sits beside it and is evaluated when a menu opens, on idle
// and again before the command runs, so a disabled command is never carried out. Interface
// thread.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

class CDoc;
class CEntornoQt;
class CLeftView;
class QLabel;
class QSplitter;
class QTimer;

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  // The right pane is made by `crear_derecha` (the operations view), or left empty.
  using CreadorPanel = std::function<QWidget*(CDoc& doc, QWidget* padre)>;
  CMainFrame(CEntornoQt& entorno, CDoc& doc, const CreadorPanel& crear_derecha = nullptr);
  ~CMainFrame() override;

  CLeftView* Arbol() const { return arbol; }
  QWidget* Derecha() const { return derecha; }
  QSplitter* Divisor() const { return divisor; }
  QLabel* Contador() const { return contador; }
  QAction* Accion(int id) const;

  // What the frame asks of the operations pane and what the commands it does not carry out
  // itself call; the application and the panes fill them in.
  std::function<bool()> puedeBorrarOperacion;  // the operations view's own test
  std::function<void()> borrarOperacion;       // 57603
  std::function<int()> filaActual;             // the counter's n, counted from 1
  std::function<void()> resultados;            // 32774
  std::function<void()> ayuda;                 // 32778
  std::function<void()> acercaDe;              // 57664
  std::function<void(char)> cambiarIdioma;     // 32779..32782
  // The import (32810) picks its file with this when set, instead of the file dialog (tests).
  std::function<QString(const QString& carpeta)> elegirFicheroImportar;
  // The widget of the right pane that F6 gives the focus to while it is shown.
  QPointer<QWidget> focoDerecha;

  // Menu 128, accelerator table 128, the title, prompts and tooltips from the current resources.
  void AplicarMenu();
  // The enabling of every command, the counter, the caption: what the idle update does.
  void ActualizarEstado();
  // True when the command's rule holds now.
  bool Habilitada(int id) const;
  // Carries out the command if its rule holds (the route of menus, keys and buttons).
  void Ejecutar(int id);
  // Timer 1: the network refresh of the holder list, every ten minutes.
  void IniciarTemporizador();
  bool TemporizadorActivo() const;
  // The window's size and place and the tree's width, as the settings keep them ("Aplicacion":
  // VentanaX, VentanaY, VentanaAncho, VentanaAlto, VentanaMaximizada, AnchoArbol): shown
  // maximised when none were kept, as the program always started.
  void RestaurarDisposicion();
  void GuardarDisposicion();
  // Widens the tree to its longest holder name, up to a third of the window; never narrows it.
  void AjustarArbol();
  // The pane that last had the keyboard focus: the tree, the right pane, or none.
  QWidget* PanelActivo() const { return panelActivo; }

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;
  void showEvent(QShowEvent* evento) override;
  // F1 that no pane took (the grid takes it for its column's help): the help contents. Delete
  // that the operations pane left (no cell being edited): "Borrar operación".
  void keyPressEvent(QKeyEvent* evento) override;

 private:
  struct CAccion {
    QAction* accion = nullptr;
    std::function<bool()> regla;
    std::function<void()> orden;
  };
  void CrearAcciones();
  void CrearBarraHerramientas();
  void CrearBarraEstado();
  void CrearPaneles(const CreadorPanel& crear_derecha);
  void Accion(int id, std::function<bool()> regla, std::function<void()> orden);
  bool HayTitular() const;
  void CambiarPanel();
  // Ctrl+I: the file, the preview, the store; the status bar says how many were imported.
  void ImportarOperaciones();
  void ProgramarActualizacion();
  void ProgramarAjusteArbol();

  CEntornoQt& entorno;
  CDoc& doc;
  std::map<int, CAccion> acciones;
  QSplitter* divisor = nullptr;
  CLeftView* arbol = nullptr;
  QWidget* derecha = nullptr;
  QPointer<QWidget> panelActivo;
  QLabel* preparado = nullptr;
  QLabel* mayusculas = nullptr;
  QLabel* numerico = nullptr;
  QLabel* desplazamiento = nullptr;
  QLabel* contador = nullptr;
  QTimer* inactivo = nullptr;
  QTimer* temporizador = nullptr;
  bool ajustePendiente = false;
  // Every hint of the document brings the caption, the counter and the enabling up to date as
  // soon as the change is over.
  std::unique_ptr<class CVista> avisos;
};
