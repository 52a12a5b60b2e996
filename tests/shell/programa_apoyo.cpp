#include "programa_apoyo.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include "document/doc.h"
#include "shell/entorno_qt.h"
#include "shell/left_view.h"
#include "store/configuracion.h"

const QString& CProgramaPrueba::DirectorioEjecucion() {
  // One per test process, so that the one-copy server of a test never meets a real program.
  static QTemporaryDir directorio;
  static const bool fijado = [] {
    qputenv("XDG_RUNTIME_DIR", directorio.path().toLocal8Bit());
    return true;
  }();
  (void)fijado;
  static const QString ruta = directorio.path();
  return ruta;
}

CProgramaPrueba::CProgramaPrueba() : instalacion(std::make_unique<CInstalacionPrueba>()) {
  DirectorioEjecucion();
  instalacion->Entorno().Configuracion().EscribirEntero("Aplicacion", "Introduccion", 0);
}

CProgramaPrueba::~CProgramaPrueba() { app.reset(); }

void CProgramaPrueba::CrearTitulares(std::initializer_list<const char*> nombres) {
  CDoc doc(instalacion->Entorno());
  doc.NuevoDocumento();
  doc.CargarTitulares(true);
  for (const char* nombre : nombres) {
    const std::string generado = doc.NuevoTitular();
    doc.RenombrarTitular(generado, nombre);
  }
  doc.SeleccionarTitular("");
  doc.CerrarTitular("");
}

bool CProgramaPrueba::Iniciar() {
  app = std::make_unique<CAplicacion>(instalacion->Ini());
  // No dialog may wait for a user who is not there: messages and boxes are recorded and answered
  // as a user who declines (a test that needs another answer sets its own).
  app->Entorno().alPresentar = [](const CMensajeCompuesto&) { return 2; };
  app->Entorno().alPreguntar = [](const std::string&) { return false; };
  app->Entorno().alCaja = [](const std::string&) {};
  if (app->Iniciar() != -1) return false;
  QApplication::setActiveWindow(app->Marco());
  return QTest::qWaitForWindowExposed(app->Marco());
}

CLeftView& CProgramaPrueba::Arbol() { return *app->Marco()->Arbol(); }

CConfiguracion& CProgramaPrueba::Config() { return app->Entorno().Configuracion(); }

QTreeWidgetItem* CProgramaPrueba::Item(const char* nombre) {
  return Arbol().BuscarItem(QString::fromUtf8(nombre));
}

void CProgramaPrueba::Clic(QTreeWidgetItem* item) {
  CLeftView& arbol = Arbol();
  if (item != arbol.Raiz() && !arbol.Raiz()->isExpanded()) arbol.expandItem(arbol.Raiz());
  const QRect r = arbol.visualItemRect(item);
  QTest::mouseClick(arbol.viewport(), Qt::LeftButton, {}, r.center());
}
