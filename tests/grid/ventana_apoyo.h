#pragma once
// CVentanaPrueba is the operations view on a temporary installation, as a user meets it: a
// document on the installation's tables, the holder made and filled by tarvimo-cli (another
// process, as a user's import would be), the view shown and active, and the keys typed into
// whatever has the keyboard focus (the grid, or the cell editor a key opened).

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "document/doc.h"
#include "grid/cartera_vw.h"
#include "instalacion_prueba.h"

class CVentanaPrueba {
 public:
  CVentanaPrueba();
  ~CVentanaPrueba();

  // tarvimo-cli with the installation's settings; its exit status.
  int Cli(const std::vector<std::string>& argumentos, std::string* salida = nullptr);
  // Makes the holder with tarvimo-cli and imports the CSV rows given (header line added).
  bool CrearTitular(const std::string& nombre, const std::string& filas_csv = "");
  bool ImportarEjemplo(const std::string& nombre);
  // The document, then the view, opened on the holder (locked and selected).
  bool Abrir(const std::string& nombre);

  CDoc& Doc() { return *doc; }
  CCarteraVw& Vista() { return *vista; }
  CVSFlexGrid& Grid() { return vista->Grid(); }
  CInstalacionPrueba& Instalacion() { return instalacion; }
  CEntornoPrueba& Entorno() { return instalacion.Entorno(); }

  // Keys to the focus widget, one by one (an editor opened by the first one gets the rest).
  void Teclear(const QString& texto);
  void Tecla(int tecla, Qt::KeyboardModifiers modificadores = Qt::NoModifier);
  // The cell shown, as text: descrip trimmed, everything else as displayed.
  QString Celda(int fila, int columna) const;
  // Moves to a cell as a click would.
  void Pulsar(int fila, int columna);

 private:
  CInstalacionPrueba instalacion;
  std::unique_ptr<CDoc> doc;
  std::unique_ptr<CCarteraVw> vista;
};

// The example holder of the shared examples, as CSV rows (no header).
extern const char* const kFilasEjemplo;
