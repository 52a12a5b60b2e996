// tarvimo: the desktop program. `tarvimo [--ini FICHERO]` finds its settings as tarvimo-cli does
// (--ini, else $TARVIMO_INI, else the user's configuration directory). `tarvimo [--ini FICHERO]
// --pdf SALIDA.pdf [--grupo F2|F3] [--explicaciones] TITULAR` writes a holder's results (both
// groups, or the one named) to a PDF without a window. A first start without settings makes the
// user's default installation.

#include <QApplication>
#include <QMessageBox>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/instalacion.h"
#include "shell/aplicacion.h"
#include "shell/lote_pdf.h"
#include "store/configuracion.h"

int main(int argc, char** argv) {
  std::string ini_lote, salida_lote, titular_lote;
  COpcionesLotePdf opciones;
  if (ArgumentosLotePdf(argc, argv, &ini_lote, &salida_lote, &titular_lote, &opciones)) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    return EjecutarLotePdf(ini_lote, salida_lote, titular_lote, opciones);
  }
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
  // Started from the desktop menu with no settings yet, the program makes the user's
  // installation from the data installed with it, as scripts/run does for the build.
  std::string motivo;
  if (!PrepararInstalacionPorDefecto(ini, &motivo)) {
    std::cerr << motivo << std::endl;
    QMessageBox::critical(nullptr, QStringLiteral("Tarvimo 99"), QString::fromStdString(motivo));
    return 1;
  }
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
