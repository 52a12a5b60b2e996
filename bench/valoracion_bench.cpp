// The user's edit of one operation: CDoc::GuardarOperacion of a changed amount stores it,
// values the holder, writes the results files and stores every operation back. Measured for
// holders of 100, 1,000 and 10,000 operations (20 securities, a mix of the five codes) kept
// among other holders so that OPERACIONES holds 200,000 rows.
//
// Prints the time per edit for each size and the ratio of (time / operations) at 10,000 to the
// same at 1,000 (goal: at most 1.5); goal for 1,000 operations: well under 50 ms. Never passes
// or fails.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "document/doc.h"
#include "historias.h"
#include "instalacion_prueba.h"

namespace {

using namespace historias;

// Median time of GuardarOperacion of a changed amount (an acquisition in the middle of the
// list, its amount moved up and down by one unit), in milliseconds.
double MedirEdicion(CDoc& doc, const std::string& nombre, int veces) {
  doc.AbrirTitular(nombre);
  doc.SeleccionarTitular(nombre);
  int i = doc.NumeroOperaciones() / 2;
  COperacion op;
  for (;; ++i) {
    doc.LeerOperacion(i, op);
    if (op.operac == "ADQ") break;
  }
  int vez = 0;
  return Medir(veces, [&] {
    COperacion editada;
    doc.LeerOperacion(i, editada);
    editada.importe += (vez++ % 2 == 0) ? 1 : -1;
    doc.GuardarOperacion(editada, i);
  });
}

}  // namespace

int main() {
  CInstalacionPrueba inst;
  CDoc doc(inst.Entorno());
  doc.NuevoDocumento();
  doc.CargarTitulares(true);

  const int tamanos[] = {100, 1000, 10000};
  int filas = 0;
  uint32_t semilla = 1;
  for (int n : tamanos) {
    CrearTitular(doc, "MEDIDO " + std::to_string(n), n, semilla++);
    filas += n;
  }
  // The other holders, so that the holder's rows are found among 200,000.
  for (int t = 0; filas < kFilasTotales; ++t) {
    const int n = std::min(5000, kFilasTotales - filas);
    CrearTitular(doc, "OTRO " + std::to_string(t), n, semilla++);
    filas += n;
  }
  inst.Entorno().Olvidar();

  std::printf("CDoc::GuardarOperacion de un importe cambiado (mediana), OPERACIONES con %d filas\n",
              filas);
  double porOperacion[3] = {};
  for (int k = 0; k < 3; ++k) {
    const int n = tamanos[k];
    const double ms = MedirEdicion(doc, "MEDIDO " + std::to_string(n), n >= 10000 ? 5 : 21);
    porOperacion[k] = ms / n;
    std::printf("  %6d operaciones: %9.2f ms por edicion  (%.2f us por operacion)\n", n, ms,
                1000.0 * porOperacion[k]);
  }
  std::printf("  objetivo con 1.000 operaciones: muy por debajo de 50 ms\n");
  std::printf("  (tiempo / operaciones) con 10.000 frente a 1.000: %.2f  (objetivo <= 1,5)\n",
              porOperacion[2] / porOperacion[1]);
  std::printf("  mensajes mostrados durante las ediciones: %zu", inst.Entorno().mensajes.size());
  for (const std::string& clave : inst.Entorno().Claves()) std::printf(" %s", clave.c_str());
  std::printf("\n");
  return 0;
}
