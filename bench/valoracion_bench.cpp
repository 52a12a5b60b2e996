// The user's edit of one operation: CDoc::GuardarOperacion of a changed amount stores it,
// values the holder, writes the results files and stores every operation back. Measured for
// holders of 100, 1,000 and 10,000 operations (20 securities, a mix of the five codes) kept
// among other holders so that OPERACIONES holds 200,000 rows. Then CDoc::Valorar alone, without
// and with the explanation trail, and `tarvimo-cli valorar` of a 5,000-operation holder as a
// whole process (start, open, load, value, store, exit), as a script would run it.
//
// Goals (medians): an edit at most 2 us per operation at 1,000 and at 10,000 operations, and the
// cost per operation at 10,000 at most 1.2 times that at 1,000; the trail adds at most 10 %; the
// whole process at most 25 ms. Never passes or fails.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/doc.h"
#include "ejecutar.h"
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

// Median times of CDoc::Valorar of the holder without and with the trail, in milliseconds,
// measured in turns so that a change of the machine's load weighs on both alike.
std::pair<double, double> MedirValoracion(CDoc& doc, const std::string& nombre, int veces) {
  doc.AbrirTitular(nombre);
  doc.SeleccionarTitular(nombre);
  std::vector<double> sin, con;
  for (int i = 0; i < veces; ++i) {
    for (bool explicar : {false, true}) {
      doc.FijarExplicaciones(explicar);
      const auto inicio = Reloj::now();
      doc.Valorar();
      (explicar ? con : sin)
          .push_back(std::chrono::duration<double, std::milli>(Reloj::now() - inicio).count());
    }
  }
  doc.FijarExplicaciones(false);
  std::sort(sin.begin(), sin.end());
  std::sort(con.begin(), con.end());
  return {sin[sin.size() / 2], con[con.size() / 2]};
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
  CrearTitular(doc, "PROCESO", 5000, semilla++);
  filas += 5000;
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
  std::printf("  objetivo: <= 2 us por operacion con 1.000 y con 10.000\n");
  std::printf("  (tiempo / operaciones) con 10.000 frente a 1.000: %.2f  (objetivo <= 1,2)\n",
              porOperacion[2] / porOperacion[1]);

  std::printf("CDoc::Valorar sin y con la explicacion de cada fila (mediana)\n");
  for (int k = 1; k < 3; ++k) {
    const int n = tamanos[k];
    const std::string nombre = "MEDIDO " + std::to_string(n);
    const auto [sin, con] = MedirValoracion(doc, nombre, n >= 10000 ? 21 : 41);
    std::printf("  %6d operaciones: %8.2f ms sin, %8.2f ms con: %+.1f %%  (objetivo <= +10 %%)\n",
                n, sin, con, 100.0 * (con - sin) / sin);
  }

  // The whole process: the document lets go of every holder first, as closing the program does.
  doc.SeleccionarTitular("");
  doc.CerrarDocumento();
  const std::string cli = std::string(TARVIMO_BINARY_DIR) + "/bin/tarvimo-cli";
  int estado = 0;
  const double proceso = Medir(21, [&] {
    estado = Ejecutar({cli, "--ini", inst.Ini(), "valorar", "PROCESO"}).estado;
  });
  std::printf(
      "tarvimo-cli valorar de un titular de 5.000 operaciones (proceso entero, mediana): "
      "%.1f ms  (objetivo <= 25 ms; estado %d)\n",
      proceso, estado);
  std::printf("  mensajes mostrados durante las ediciones: %zu", inst.Entorno().mensajes.size());
  for (const std::string& clave : inst.Entorno().Claves()) std::printf(" %s", clave.c_str());
  std::printf("\n");
  return 0;
}
