#pragma once
// CEnlace, a text that behaves as a link: drawn in the link colour (the visited colour once it
// opened), underlined, fitted to its text, with its address as tooltip. A click opens the
// address through QDesktopServices (the desktop's own handler for its scheme; no command line is
// ever built from an address) or the launcher the program sets; a failure beeps and warns with
// the text for the failure.
// Owned by its dialog; interface thread only.

#include <QColor>
#include <QLabel>
#include <functional>

class CEntorno;
class QUrl;

// What opens a link's address: starts the opening and calls `hecho` once it is known how it went,
// with the "open" action's code (above 32 when a program took the address). Without one set, the
// links go through QDesktopServices, which cannot tell whether a program took the address.
using CLanzadorEnlaces = std::function<void(const QUrl& url, std::function<void(int)> hecho)>;
void FijarLanzadorEnlaces(CLanzadorEnlaces lanzador);
// The desktop's launcher program (xdg-open), run with the address as its one argument; its exit
// status says whether a program took it.
CLanzadorEnlaces LanzadorEscritorio(const QString& programa = QStringLiteral("xdg-open"));

class CEnlace : public QLabel {
  Q_OBJECT
 public:
  // REQUIRES: entorno (whose strings word a failure) outlives the control.
  explicit CEnlace(CEntorno& entorno, QWidget* padre = nullptr);

  // What attaching the control does, once its caption is set: an empty address takes the
  // caption, an empty caption the address; the control is fitted to its text.
  void Adjuntar();
  void FijarDireccion(const QString& direccion);  // refits and updates the tooltip
  void FijarVisitado(bool visitado);
  void FijarSubrayado(bool subrayado);
  void FijarCursor(const QCursor& cursor);
  const QString& Direccion() const { return direccion; }
  bool Visitado() const { return visitado; }
  QColor ColorActual() const { return visitado ? colorVisitado : colorEnlace; }

  // Opens the address. Returns the result in the codes of the system's "open" action: above 32
  // on success or, with a launcher set, once the opening has started (the link becomes visited
  // when it opened); 2 for an address that names nothing to open (no scheme, as a caption taken
  // as address), 31 when no program handles its scheme. On failure, at once or when the
  // launcher reports it, the user is warned with TextoFallo.
  int Abrir();
  // The warning's text: "Imposible abrir el enlace:" and a blank line, then the text for `codigo`.
  static QString TextoFallo(CEntorno& entorno, int codigo);

 protected:
  void paintEvent(QPaintEvent* evento) override;
  void mouseReleaseEvent(QMouseEvent* evento) override;

 private:
  void Ajustar();
  void Terminado(int resultado);
  void Avisar(int resultado);
  QFont FuenteEnlace() const;

  CEntorno& entorno;
  QString direccion;
  QColor colorEnlace = QColor(0, 0, 238);
  QColor colorVisitado = QColor(85, 26, 139);
  bool visitado = false;
  bool subrayado = true;
  bool ajustarAlTexto = true;
};
