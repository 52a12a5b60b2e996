#pragma once
// CDlgProgreso, the progress window of the reorganisation: one table at a time, the line
// "Reindexando el fichero " and the table's name, a bar fed by the engine's progress (0..100),
// then "Proceso finalizado" and "Salir". The Qt CEntorno owns one, child of the main window, and
// maps IniciarProgreso / AvanzarProgreso / TerminarProgreso onto Iniciar / Avanzar / Terminar.
// The engine reports progress through the document's sink straight to Avanzar, so no hidden edit
// relays it. Interface thread only.

#include <QDialog>
#include <QPointer>
#include <string>

class CEntorno;
class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

class CDlgProgreso : public QDialog {
  Q_OBJECT
 public:
  // REQUIRES: entorno (whose strings it shows) outlives the window.
  CDlgProgreso(CEntorno& entorno, QWidget* principal);

  // Shows the window for `tabla` (Windows-1252), centred on the main window, bar at 0.
  void Iniciar(const std::string& tabla);
  // Moves the bar to `posicion`, held within 0..100.
  void Avanzar(int posicion);
  // Shows "Proceso finalizado" and "Salir" and returns when the user has pressed "Salir" (or
  // closed the window), the rest of the interface running meanwhile. When the program is asked
  // to quit during the wait, the wait ends and the request goes on to the main loop. The window
  // is hidden on return.
  void Terminar();
  // The window is up (set by Iniciar, cleared by "Salir").
  bool EnMarcha() const { return enMarcha; }

  QProgressBar* Barra() const { return barra; }
  QPushButton* BotonSalir() const { return salir; }
  QLabel* Finalizado() const { return finalizado; }
  QLabel* LineaTabla() const { return linea; }

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* evento) override;
  void changeEvent(QEvent* evento) override;

 private:
  void PonerTextos();
  void Salir();

  CEntorno& entorno;
  QPointer<QWidget> principal;
  QLabel* linea = nullptr;
  QProgressBar* barra = nullptr;
  QLabel* finalizado = nullptr;
  QPushButton* salir = nullptr;
  class QGroupBox* grupo = nullptr;
  QEventLoop* espera = nullptr;
  std::string tablaActual;
  bool enMarcha = false;
  bool terminado = false;
};
