// The price of durability: every change is on the disk before it is reported done. The user's
// edit of one operation (CDoc::GuardarOperacion of a changed amount: the store, the valuation,
// the results files, the rows stored back) of a holder of 1,000 operations, and the import of
// 5,000 rows into a new holder, each with the syncs it made. Goals: the edit under 10 ms
// (median). Never passes or fails.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "document/doc.h"
#include "historias.h"
#include "instalacion_prueba.h"
#include "xbase/fault.h"

namespace {

using namespace historias;
using Reloj = std::chrono::steady_clock;

int64_t Syncs() { return xbase::FaultOperationCount(xbase::FaultOp::kSync); }

}  // namespace

int main() {
  CInstalacionPrueba inst;
  CDoc doc(inst.Entorno());
  doc.NuevoDocumento();
  doc.CargarTitulares(true);
  CrearTitular(doc, "MEDIDO", 1000, 1);
  doc.AbrirTitular("MEDIDO");
  doc.SeleccionarTitular("MEDIDO");
  int i = doc.NumeroOperaciones() / 2;
  for (COperacion op;; ++i) {
    doc.LeerOperacion(i, op);
    if (op.operac == "ADQ") break;
  }
  int vez = 0;
  const int veces = 41;
  const int64_t antes = Syncs();
  int guardadas = 0;
  const double ms = Medir(veces, [&] {
    COperacion editada;
    doc.LeerOperacion(i, editada);
    editada.importe += (vez++ % 2 == 0) ? 1 : -1;
    guardadas += doc.GuardarOperacion(editada, i) == 1;
  });
  std::printf("  (%d de %d guardadas)\n", guardadas, veces);
  std::printf("CDoc::GuardarOperacion de un importe cambiado, titular de 1.000 operaciones\n");
  std::printf(
      "  %.2f ms por edicion (mediana), %.1f sincronizaciones por edicion  (objetivo < 10 ms)\n",
      ms, static_cast<double>(Syncs() - antes) / veces);

  const int filas = 5000;
  const std::string creado = doc.NuevoTitular();
  doc.RenombrarTitular(creado, "IMPORTADO");
  doc.AbrirTitular("IMPORTADO");
  doc.SeleccionarTitular("IMPORTADO");
  std::vector<COperacion> ops = Historia(filas, 2);
  const int64_t antesImportar = Syncs();
  const auto inicio = Reloj::now();
  const int importadas = doc.ImportarOperaciones(ops);
  const double s = std::chrono::duration<double>(Reloj::now() - inicio).count();
  std::printf("CDoc::ImportarOperaciones de %d filas (y su valoracion)\n", filas);
  std::printf("  %.2f s, %d importadas, %lld sincronizaciones\n", s, importadas,
              static_cast<long long>(Syncs() - antesImportar));
  std::printf("  mensajes: %zu\n", inst.Entorno().mensajes.size());
  return 0;
}
