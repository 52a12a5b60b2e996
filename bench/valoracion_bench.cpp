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
#include "instalacion_prueba.h"

namespace {

using Reloj = std::chrono::steady_clock;

constexpr int kValores = 20;
constexpr int kFilasTotales = 200000;

// Median time of one call of f, in milliseconds.
double Medir(int veces, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < veces; ++i) {
    const auto inicio = Reloj::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Reloj::now() - inicio).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// A small deterministic generator, so every run builds the same histories.
class CAzar {
 public:
  explicit CAzar(uint32_t semilla) : estado(semilla) {}
  uint32_t Siguiente() {
    estado = estado * 1664525u + 1013904223u;
    return estado >> 8;
  }
  int Hasta(int n) { return static_cast<int>(Siguiente() % static_cast<uint32_t>(n)); }

 private:
  uint32_t estado;
};

// n operations over 20 securities, each security's history in date order from 1985 to 1999:
// purchases, sales of part of what is held, rights sales, bonus issues and "DA " amounts, never
// selling more than is held.
std::vector<COperacion> Historia(int n, uint32_t semilla) {
  CAzar azar(semilla);
  std::vector<COperacion> ops;
  ops.reserve(static_cast<size_t>(n));
  for (int v = 0; v < kValores; ++v) {
    const int cuantas = n / kValores + (v < n % kValores ? 1 : 0);
    char descrip[32];
    std::snprintf(descrip, sizeof descrip, "VALOR %02d", v);
    double tenidos = 0;
    for (int k = 0; k < cuantas; ++k) {
      COperacion op;
      op.descrip = descrip;
      // Dates spread evenly over 15 years of 12 months of 30 days (the 29th and 30th on the
      // 28th), so they grow with k; a few fall on the same day.
      const int dia = k * 15 * 360 / std::max(cuantas, 1);
      char fecha[40];  // room for any int in each field: no truncation warning at any -O
      std::snprintf(fecha, sizeof fecha, "%04d%02d%02d", 1985 + dia / 360, 1 + dia / 30 % 12,
                    1 + std::min(dia % 30, 27));
      op.fecha = fecha;
      const int tirada = azar.Hasta(100);
      if (k == 0 || tenidos < 10 || tirada < 40) {
        op.operac = "ADQ";
        op.ntitul_1 = 10 + azar.Hasta(500);
        op.importe = op.ntitul_1 * (800 + azar.Hasta(4000));
        tenidos += op.ntitul_1;
      } else if (tirada < 70) {
        op.operac = "TRS";
        op.ntitul_1 = 1 + azar.Hasta(static_cast<int>(tenidos / 2));
        op.importe = op.ntitul_1 * (900 + azar.Hasta(5000));
        tenidos -= op.ntitul_1;
      } else if (tirada < 80) {
        op.operac = "VD ";
        op.ntitul_1 = tenidos;
        op.importe = tenidos * (5 + azar.Hasta(60));
      } else if (tirada < 90) {
        op.operac = "ACL";
        op.ntitul_1 = 1 + azar.Hasta(static_cast<int>(tenidos / 10) + 1);
        tenidos += op.ntitul_1;
      } else {
        op.operac = "DA ";
        op.importe = 100 + azar.Hasta(20000);
      }
      ops.push_back(op);
    }
  }
  return ops;
}

void CrearTitular(CDoc& doc, const std::string& nombre, int operaciones, uint32_t semilla) {
  const std::string creado = doc.NuevoTitular();
  doc.RenombrarTitular(creado, nombre);
  doc.AbrirTitular(nombre);
  doc.SeleccionarTitular(nombre);
  std::vector<COperacion> ops = Historia(operaciones, semilla);
  if (doc.ImportarOperaciones(ops) != operaciones)
    std::fprintf(stderr, "%s: no se importaron sus %d operaciones\n", nombre.c_str(), operaciones);
}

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
