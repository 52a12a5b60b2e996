// tarvimo-lote-pdf: the batch PDF from a command line, `[--ini FICHERO] --pdf SALIDA.pdf
// TITULAR`, until the desktop program's own executable takes the same arguments. Runs on the
// offscreen platform: no window, no display needed.
#include <QApplication>
#include <cstdlib>
#include <iostream>

#include "shell/lote_pdf.h"

int main(int argc, char** argv) {
  std::string ini, salida, titular;
  if (!ArgumentosLotePdf(argc, argv, &ini, &salida, &titular)) {
    std::cerr << "Uso: tarvimo-lote-pdf [--ini FICHERO] --pdf SALIDA.pdf TITULAR\n";
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication aplicacion(argc, argv);
  return EjecutarLotePdf(ini, salida, titular);
}
