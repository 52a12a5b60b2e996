// tarvimo: the desktop program. `tarvimo [--ini FICHERO]` finds its settings as tarvimo-cli does
// (--ini, else $TARVIMO_INI, else the user's configuration directory).

#include <QApplication>
#include <cstring>
#include <string>

#include "shell/aplicacion.h"
#include "store/configuracion.h"

int main(int argc, char** argv) {
  QStringList argumentos;
  std::string ini;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ini") == 0 && i + 1 < argc) {
      ini = argv[++i];
    } else {
      argumentos << QString::fromLocal8Bit(argv[i]);
    }
  }
  // No automation on this platform: end at once, before any window or display is needed.
  if (CAplicacion::PideAutomatizacion(argumentos)) return 0;
  if (ini.empty()) ini = CConfiguracion::RutaPorDefecto();

  QApplication qt(argc, argv);
  QApplication::setApplicationName("tarvimo");
  int salida = 0;
  {
    CAplicacion app(ini);
    const int inicio = app.Iniciar();
    if (inicio >= 0) return inicio;
    salida = QApplication::exec();
    app.Terminar();
  }
  return salida;
}
