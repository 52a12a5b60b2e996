#pragma once
// CAplicacion is the first and last code of the desktop program: one copy per user (a local
// server named after the window class "KD3299"), the settings, the language letter and its
// language library, the introduction, the document with its main frame and views, the network
// refresh timer, the run-time language switch, and the results files deleted at exit. It owns
// the environment, the document and the frame. Interface thread.

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "shell/main_frame.h"

class CDoc;
class CEntornoQt;

class CAplicacion : public QObject {
  Q_OBJECT
 public:
  explicit CAplicacion(const std::string& ruta_ini);
  ~CAplicacion() override;

  // The start-up sequence. Returns -1 when the program goes on with its main window shown, or
  // the exit status to end with at once: 0 when another copy was brought to the front instead,
  // 1 when the document could not be created.
  int Iniciar();
  // The end: the document closed, the results files deleted.
  void Terminar();

  // "Embedding" or "Automation" after "-" or "/": the automation server of the Windows program,
  // which this platform does not have; the program then ends at once with success.
  static bool PideAutomatizacion(const QStringList& argumentos);
  // The local server's full name: the user's runtime directory followed by "/KD3299".
  static QString NombreServidor();

  // The run-time language switch: a letter of "ECGVecgv", lower-cased; any other is ignored.
  void CambiarIdioma(char letra);
  // Writes the letter to the settings, reloads the language resources and replaces menus,
  // accelerators, titles and every visible text.
  void AplicarIdioma();
  void CargarRecursosIdioma();
  void MostrarIntroduccion();
  void AcercaDe();

  // The help file of the current language: the bare name until a library has loaded, then the
  // local directory followed by it.
  const std::string& RutaAyuda() const { return rutaAyuda; }
  const std::string& NombreBiblioteca() const { return nombreBiblioteca; }
  char Letra() const { return letra; }

  CEntornoQt& Entorno() { return *entorno; }
  CDoc* Doc() { return doc.get(); }
  CMainFrame* Marco() { return marco.get(); }

  // What the other screens plug in: the right pane, the introduction screen (true when the
  // user asked not to see it again), the About box, help contents, the results dialog.
  CMainFrame::CreadorPanel crearDerecha;
  std::function<bool(CAplicacion&)> introduccion;
  std::function<void(CAplicacion&)> acercaDe;
  std::function<void(CAplicacion&)> resultados;
  std::function<void(CAplicacion&)> ayuda;
  // Set in each second copy's start that brought this one forward (tests read it).
  int activaciones = 0;

 private:
  bool AvisarOtraCopia();
  void Escuchar();
  void Activar();

  std::unique_ptr<CEntornoQt> entorno;
  std::unique_ptr<CDoc> doc;
  std::unique_ptr<CMainFrame> marco;
  QLocalServer servidor;
  std::string nombreBiblioteca = "RKD99W_X.DLL";
  std::string nombreAyuda = "ZE99V_X.HLP";
  std::string rutaAyuda;
  char letra = 'e';
  bool terminada = false;
};
