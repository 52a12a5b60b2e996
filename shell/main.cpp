// tarvimo: the desktop program. `tarvimo [--ini FICHERO]` finds its settings as tarvimo-cli does
// (--ini, relative to the current directory, else $TARVIMO_INI, else the user's configuration
// directory). `tarvimo [--ini FICHERO] --pdf SALIDA.pdf TITULAR [--grupo F2|F3] [--explicaciones]`,
// options in any order, writes a holder's results (both groups, or the one named) to a PDF without
// a window or display. A first start without settings, with a window or for a PDF, makes the
// user's default installation.

#include <QApplication>
#include <QMessageBox>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "document/instalacion.h"
#include "shell/aplicacion.h"
#include "shell/lote_pdf.h"
#include "store/configuracion.h"

namespace {

// A settings file named on the command line is the one of the directory the user typed it in.
std::string Absoluta(const std::string& ruta) {
  if (ruta.empty()) return ruta;
  std::error_code e;
  const std::filesystem::path absoluta = std::filesystem::absolute(ruta, e);
  return e ? ruta : absoluta.lexically_normal().string();
}

// Started from the desktop menu (or for a batch PDF) with no settings yet, the program makes the
// user's installation from the data installed with it, as scripts/run does for the build.
bool InstalacionPreparada(const std::string& ini, bool con_ventana) {
  std::string motivo;
  if (PrepararInstalacionPorDefecto(ini, &motivo)) return true;
  std::cerr << motivo << std::endl;
  if (con_ventana)
    QMessageBox::critical(nullptr, QStringLiteral("Tarvimo 99"), QString::fromStdString(motivo));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A command line that names --pdf is a batch run: it never opens a window, and needs no display.
  if (PideLotePdf(argc, argv)) {
    std::string ini_lote, salida_lote, titular_lote;
    COpcionesLotePdf opciones;
    if (!ArgumentosLotePdf(argc, argv, &ini_lote, &salida_lote, &titular_lote, &opciones)) {
      std::cerr << kUsoLotePdf;
      return 2;
    }
    ini_lote = ini_lote.empty() ? CConfiguracion::RutaPorDefecto() : Absoluta(ini_lote);
    if (!InstalacionPreparada(ini_lote, false)) return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    return EjecutarLotePdf(ini_lote, salida_lote, titular_lote, opciones);
  }
  QStringList argumentos;
  std::string ini;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ini") == 0 && i + 1 < argc) {
      ini = Absoluta(argv[++i]);
    } else {
      argumentos << QString::fromLocal8Bit(argv[i]);
    }
  }
  // No automation on this platform: end at once, before any window or display is needed.
  if (CAplicacion::PideAutomatizacion(argumentos)) return 0;
  if (ini.empty()) ini = CConfiguracion::RutaPorDefecto();

  QApplication qt(argc, argv);
  QApplication::setApplicationName("tarvimo");
  if (!InstalacionPreparada(ini, true)) return 1;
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
