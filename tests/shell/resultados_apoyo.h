#pragma once
// What the dialog and batch tests share: a holder with typed operations stored in a test
// installation through the document, the rows its valuation writes, and the text of a PDF as
// pdftotext -layout reads it back.

#include <string>
#include <vector>

#include "document/resultado.h"
#include "instalacion_prueba.h"

struct COperacionEscrita {
  std::string descripcion;
  std::string codigo;
  std::string fecha;  // DD/MM/YYYY
  double titulos;
  double importe;
};

// Creates holder `nombre` (Windows-1252) with `operaciones` and values it once, then closes
// the document, so that no table stays open. False on any failure.
bool CrearTitular(CInstalacionPrueba& inst, const std::string& nombre,
                  const std::vector<COperacionEscrita>& operaciones);

// Values holder `nombre` through a document of its own and returns the rows of group
// (0 F2, 1 F3) as the results file holds them.
std::vector<CResultado> ValorarYLeer(CInstalacionPrueba& inst, const std::string& nombre,
                                     int grupo);

// pdftotext -layout of pages primera..ultima (0: to the end); empty when it fails.
std::string TextoPdf(const std::string& ruta, int primera = 1, int ultima = 0);
// Pages of a PDF, from pdfinfo; 0 when it fails.
int PaginasPdf(const std::string& ruta);

// The lines of `texto` that hold a row of the table (two dates DD/MM/YYYY), each as its words;
// the blanks inside a description are not told from those between cells, so the tests use
// one-word descriptions.
std::vector<std::vector<std::string>> FilasDelTexto(const std::string& texto);
// The words a printed row of `fila` is made of: the cell texts, amounts without separators,
// empty cells left out, and the difference.
std::vector<std::string> PalabrasDeFila(const CResultado& fila);
// Removes the group separators the printout puts in the amounts.
std::string SinSeparadores(const std::string& palabra);
