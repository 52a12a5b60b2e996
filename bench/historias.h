#pragma once
// What the benchmarks of the valuation and of the grid share: a median timer, a deterministic
// generator and the histories a user could have typed (20 securities, the five codes in date
// order, never selling more than is held).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "document/doc.h"
#include "document/operacion.h"

namespace historias {

using Reloj = std::chrono::steady_clock;

constexpr int kValores = 20;
constexpr int kFilasTotales = 200000;

// Median time of one call of f, in milliseconds.
inline double Medir(int veces, const std::function<void()>& f) {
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
inline std::vector<COperacion> Historia(int n, uint32_t semilla) {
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

// A holder of the name given, made, opened and filled with a history of n operations.
inline void CrearTitular(CDoc& doc, const std::string& nombre, int operaciones, uint32_t semilla) {
  const std::string creado = doc.NuevoTitular();
  doc.RenombrarTitular(creado, nombre);
  doc.AbrirTitular(nombre);
  doc.SeleccionarTitular(nombre);
  std::vector<COperacion> ops = Historia(operaciones, semilla);
  if (doc.ImportarOperaciones(ops) != operaciones)
    std::fprintf(stderr, "%s: no se importaron sus %d operaciones\n", nombre.c_str(), operaciones);
}

}  // namespace historias
