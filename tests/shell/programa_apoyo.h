#pragma once
// The desktop program on a temporary installation of real tables, for the interface tests: the
// application started as main.cpp starts it (introduction off unless asked), its one-copy server
// in a runtime directory of the test's own, and helpers to act on the window as a user would.

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "instalacion_prueba.h"
#include "shell/aplicacion.h"

class CLeftView;
class QTreeWidgetItem;

class CProgramaPrueba {
 public:
  // Makes the installation; holders are created through the core before Iniciar when given.
  CProgramaPrueba();
  ~CProgramaPrueba();

  // Creates holders in the tables (as another session of the program would have).
  void CrearTitulares(std::initializer_list<const char*> nombres);
  // The start-up; QVERIFY-friendly: true when the main window is up.
  bool Iniciar();

  CInstalacionPrueba& Instalacion() { return *instalacion; }
  CAplicacion& App() { return *app; }
  CMainFrame& Marco() { return *app->Marco(); }
  CLeftView& Arbol();
  CDoc& Doc() { return *app->Doc(); }
  CEntornoQt& Entorno() { return app->Entorno(); }
  CConfiguracion& Config();
  static const QString& DirectorioEjecucion();

  // Selects a holder by clicking its item (the root opened first when needed).
  void Clic(QTreeWidgetItem* item);
  QTreeWidgetItem* Item(const char* nombre);

 private:
  std::unique_ptr<CInstalacionPrueba> instalacion;
  std::unique_ptr<CAplicacion> app;
};
