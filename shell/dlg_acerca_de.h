#pragma once
// CDlgAcercaDe, the About box: version data read from the current language library (its version
// strings, when the library carries them; the template texts otherwise), the program's name
// painted embossed as the title, the bitmaps, and two links, to the configured mail and web
// addresses. Opened modally by the "Acerca de" command over the main window. Interface thread
// only.

#include <QDialog>
#include <QFont>
#include <map>

class CEntorno;
class CEnlace;
class QLabel;

class CDlgAcercaDe : public QDialog {
  Q_OBJECT
 public:
  // REQUIRES: entorno outlives the dialog.
  explicit CDlgAcercaDe(CEntorno& entorno, QWidget* padre = nullptr);

  // The control of the template with this id (1083, 1028, 1038, 1041, 1029, 1026, 1042, 1057,
  // 1037), or null.
  QLabel* Control(int id) const;
  CEnlace* Enlace(int id) const { return id == 1040 ? correo : id == 1045 ? web : nullptr; }
  // Whether the language library had version data.
  bool HayVersion() const { return hayVersion; }
  // The title as painted: the text of control 1083, at most 22 characters.
  QString Titulo() const;
  const QFont& FuenteTitulo() const { return fuenteTitulo; }

 protected:
  void paintEvent(QPaintEvent* evento) override;

 private:
  bool LeerVersion();

  CEntorno& entorno;
  std::map<int, QLabel*> controles;
  CEnlace* correo = nullptr;
  CEnlace* web = nullptr;
  bool hayVersion = false;
  QFont fuenteTitulo;
};
