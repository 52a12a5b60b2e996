// tarvimo-introduccion: the introduction screen on its own, `E|C|G|V`, for looking at it by
// hand (the language's library of a temporary installation), until the desktop program's own
// executable shows it at start-up.
#include <QApplication>
#include <iostream>
#include <string>

#include "instalacion_prueba.h"
#include "shell/dlg_introduccion.h"
#include "store/recursos.h"

int main(int argc, char** argv) {
  const std::string letra = argc == 2 ? argv[1] : "";
  if (letra != "E" && letra != "C" && letra != "G" && letra != "V") {
    std::cerr << "Uso: tarvimo-introduccion E|C|G|V\n";
    return 2;
  }
  QApplication aplicacion(argc, argv);
  CInstalacionPrueba instalacion;
  CRecursos recursos;
  if (!recursos.CargarBiblioteca(instalacion.Local() + "RKD99W_" + letra + ".DLL")) {
    std::cerr << "No se puede cargar la biblioteca del idioma " << letra << "\n";
    return 1;
  }
  for (int n : recursos.NumerosBiblioteca()) instalacion.Entorno().cadenas[n] = recursos.Cadena(n);
  CDlgIntroduccion dialogo(instalacion.Entorno());
  return dialogo.exec() == QDialog::Accepted ? 0 : 1;
}
