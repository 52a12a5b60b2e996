#pragma once
// The program's own help window: one help book ZE99V_X.HLP (ayuda/libro.h) shown page by page,
// with its contents, back and forward through the pages seen, the book's topic list and a search
// in the book. The program keeps one window, as the platform's help system did, reached through
// the functions at the end: the main frame's "Ay&uda" > "&Tarvimo" opens the contents, the
// results dialog topic 10, the operations grid the column's help number. Interface thread only.

#include <QPointer>
#include <QTextBrowser>
#include <QWidget>
#include <cstdint>
#include <string>

#include "ayuda/libro.h"

class CEntorno;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The page area: follows the book's "tema:N" links and keeps the history of pages seen.
class CNavegadorAyuda : public QTextBrowser {
  Q_OBJECT
 public:
  CNavegadorAyuda(const CLibroAyuda& libro, QWidget* padre);
  QVariant loadResource(int tipo, const QUrl& nombre) override;

 private:
  const CLibroAyuda& libro;
};

class CVentanaAyuda : public QWidget {
  Q_OBJECT
 public:
  // entorno: whose strings the window shows and whose message box tells of a failure.
  // REQUIRES: entorno outlives the window.
  explicit CVentanaAyuda(CEntorno& entorno, QWidget* padre = nullptr);

  // ruta: the application's help file path (DirectorioLocal + "ZE99V_X.HLP", or the bare name
  // when no language library has loaded). The book is (re)read when the path differs from the
  // one shown or the file has changed since, so a language switch brings the new book. Each
  // shows the window in front. False when the book cannot be opened (the user is told which
  // file and why, by a plain message box of the environment, and the window stays hidden) or,
  // for MostrarTema, when the book lacks the topic (the user is told; the contents are shown).
  bool MostrarContenido(const std::string& ruta);
  bool MostrarTema(const std::string& ruta, uint32_t numero);

  // The topic on show; 0 when none.
  uint32_t TemaActual() const;
  const CLibroAyuda& Libro() const { return libro; }
  CEntorno& Entorno() const { return entorno; }

  // Lists the topics holding every word of the search field (all topics when it is empty).
  void Buscar();
  // Reloads the window's own texts from the string resources of the current language.
  void AplicarTextos();

 protected:
  void changeEvent(QEvent* evento) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  // Back to a window of its own once the modal dialog it was opened from goes.
  void Liberar();
  bool AbrirLibro(const std::string& ruta);
  void Ir(uint32_t numero);
  void LlenarLista(const std::vector<uint32_t>& numeros);
  void MostrarDelante();
  void PonerTitulo();

  CEntorno& entorno;
  CLibroAyuda libro;
  std::string rutaLibro;
  long long fechaLibro = -1;  // modification time of the file read, in ms
  CNavegadorAyuda* navegador;
  QPushButton* botonContenido;
  QPushButton* botonAtras;
  QPushButton* botonAdelante;
  QLineEdit* busqueda;
  QPushButton* botonBuscar;
  QLabel* encontrados;
  QListWidget* lista;
  QPointer<QWidget> dialogoDueno;  // the modal dialog it belongs to while that is up
};

// The program's one help window, for `entorno`: made at the first call (again when the call
// names another environment) and destroyed with the application or by CerrarVentanaAyuda.
CVentanaAyuda& VentanaAyuda(CEntorno& entorno);
// Destroys the help window when it is `entorno`'s: the environment is about to go.
void CerrarVentanaAyuda(CEntorno& entorno);
// What the frame and the dialogs call: the contents, or topic `numero`, of the book at `ruta`.
bool AbrirAyudaContenido(CEntorno& entorno, const std::string& ruta);
bool AbrirAyudaTema(CEntorno& entorno, const std::string& ruta, uint32_t numero);
// A topic's text as a small pop-up at `punto` (global coordinates), the way a column's help is
// shown from the operations grid. False, with the user told, as AbrirAyudaTema.
bool MostrarAyudaEmergente(CEntorno& entorno, const std::string& ruta, uint32_t numero,
                           const QPoint& punto);
