// The document's per-holder work must not depend on how many other holders share the tables:
// loading one holder (SeleccionarTitular) and storing one changed operation
// (CDoc::EscribirOperacion alone) with 50 holders of 2,000 operations in OPERACIONES, against
// the same with that one holder alone; `importar` of a 10,000-row file; and of files of
// 200,000 and 1,000,000 rows, time and peak memory, each in a process of its own.
//
// Prints each figure and the ratios; never passes or fails.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "acceso_doc.h"
#include "cli/comandos.h"
#include "cli/entorno_terminal.h"
#include "document/doc.h"
#include "instalacion_prueba.h"
#include "xbase/engine.h"

namespace {

using Reloj = std::chrono::steady_clock;

// Median time of one call of f, in microseconds.
double Medir(int veces, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < veces; ++i) {
    const auto inicio = Reloj::now();
    f();
    t.push_back(std::chrono::duration<double, std::micro>(Reloj::now() - inicio).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

const char* kValores[] = {"TELEFONICA", "BBVA",      "REPSOL",    "ENDESA",      "IBERDROLA",
                          "ACERINOX",   "SANTANDER", "FERROVIAL", "GAS NATURAL", "INDRA"};

// n operations of one holder: purchases and sales spread over ten securities and ten years.
std::vector<COperacion> Historia(int n) {
  std::vector<COperacion> ops;
  for (int i = 0; i < n; ++i) {
    COperacion op;
    op.descrip = kValores[i % 10];
    op.descrip.resize(30, ' ');
    const bool compra = (i / 10) % 3 != 2;
    op.operac = compra ? "ADQ" : "TRS";
    // Dates grow with i over ten years, so every security starts with its purchases and never
    // sells more than it holds: the history is one a user could have typed.
    const int dia = static_cast<int>(int64_t{i} * 10 * 360 / n);
    // Room for any int in each field, so that no build type warns of truncation; the text is
    // always the 8 digits.
    char fecha[40];
    std::snprintf(fecha, sizeof fecha, "%04d%02d%02d", 1990 + dia / 360, 1 + dia / 30 % 12,
                  1 + dia % 30 % 28);
    op.fecha = fecha;
    op.ntitul_1 = compra ? 100 : 50;
    op.importe = 1000 + i;
    ops.push_back(op);
  }
  return ops;
}

struct CMedida {
  double cargar;
  double escribir;
};

// Loads holder `nombre` and stores one changed operation, many times.
CMedida MedirTitular(CDoc& doc, const std::string& nombre) {
  doc.AbrirTitular(nombre);
  CMedida m;
  m.cargar = Medir(30, [&] { doc.SeleccionarTitular(nombre); });
  int i = 0;
  m.escribir = Medir(200, [&] {
    COperacion op;
    doc.LeerOperacion(i % doc.NumeroOperaciones(), op);
    op.importe += 1;
    CAccesoDoc::EscribirOperacion(doc, op, i % doc.NumeroOperaciones());
    ++i;
  });
  return m;
}

void CrearTitular(CDoc& doc, const std::string& nombre, int operaciones) {
  const std::string creado = doc.NuevoTitular();
  doc.RenombrarTitular(creado, nombre);
  doc.AbrirTitular(nombre);
  doc.SeleccionarTitular(nombre);
  std::vector<COperacion> ops = Historia(operaciones);
  doc.ImportarOperaciones(ops);
}

}  // namespace

int main() {
  std::printf("Carga de un titular y guardado de una operación (mediana, microsegundos)\n");
  CMedida solo;
  {
    CInstalacionPrueba inst;
    CDoc doc(inst.Entorno());
    doc.NuevoDocumento();
    doc.CargarTitulares(true);
    CrearTitular(doc, "SOLO", 2000);
    solo = MedirTitular(doc, "SOLO");
  }
  CMedida entreMuchos;
  {
    CInstalacionPrueba inst;
    CDoc doc(inst.Entorno());
    doc.NuevoDocumento();
    doc.CargarTitulares(true);
    for (int t = 0; t < 50; ++t) CrearTitular(doc, "TITULAR " + std::to_string(t), 2000);
    entreMuchos = MedirTitular(doc, "TITULAR 25");
  }
  std::printf("  %-38s %10s %10s %7s\n", "", "2.000", "100.000", "ratio");
  std::printf("  %-38s %10.0f %10.0f %7.2f  (objetivo <= 1,5)\n", "SeleccionarTitular (2.000 ops)",
              solo.cargar, entreMuchos.cargar, entreMuchos.cargar / solo.cargar);
  std::printf("  %-38s %10.1f %10.1f %7.2f  (objetivo <= 1,5)\n", "CDoc::EscribirOperacion",
              solo.escribir, entreMuchos.escribir, entreMuchos.escribir / solo.escribir);

  {
    CInstalacionPrueba inst;
    const std::string csv = inst.Raiz() + "diezmil.csv";
    std::ofstream f(csv);
    f << "descripcion,codigo,fecha,titulos,importe\n";
    for (const COperacion& op : Historia(10000)) {
      f << op.descrip.substr(0, op.descrip.find_last_not_of(' ') + 1) << ',' << op.operac << ','
        << op.fecha.substr(6, 2) << '/' << op.fecha.substr(4, 2) << '/' << op.fecha.substr(0, 4)
        << ',' << op.ntitul_1 << ',' << op.importe << '\n';
    }
    f.close();
    xbase::Engine::Instance().CloseAll();
    CEntornoTerminal entorno(inst.Ini());
    entorno.AplicarIdioma();
    CDoc doc(entorno);
    doc.NuevoDocumento();
    doc.CargarTitulares(true);
    CComandos comandos(entorno, doc);
    comandos.Ejecutar({"nuevo-titular", "IMPORTADO"}, false);
    const auto inicio = Reloj::now();
    const int estado = comandos.Ejecutar({"importar", "IMPORTADO", csv}, false);
    const double ms = std::chrono::duration<double, std::milli>(Reloj::now() - inicio).count();
    std::printf(
        "\nimportar de un fichero de 10.000 filas: %.0f ms (estado %d; objetivo: muy por "
        "debajo de 1 s)\n",
        ms, estado);
  }
  // A large import streams its file: its time grows with the rows, its memory does not. Each
  // import runs in a child process of its own, whose peak resident size the kernel reports.
  // TARVIMO_BENCH_FILAS adds a size (rows) to the two measured by default.
  std::vector<long> tamanos = {200000, 1000000};
  if (const char* extra = std::getenv("TARVIMO_BENCH_FILAS")) tamanos.push_back(std::atol(extra));
  std::printf(
      "\nimportar de un fichero grande, en un proceso aparte (objetivos: 1.000.000 de filas "
      "<= 15 s, memoria <= 200 MB para cualquier tamaño)\n");
  std::printf("  %12s %10s %10s %10s %7s\n", "filas", "MB fichero", "segundos", "MB memoria",
              "estado");
  for (long filas : tamanos) {
    CInstalacionPrueba inst;
    const std::string csv = inst.Raiz() + "grande.csv";
    {
      std::ofstream f(csv);
      f << "descripcion,codigo,fecha,titulos,importe\n";
      char linea[96];
      // Many securities, so that the order numbers fit (at most 9,999 per security).
      const long valores = std::max(500L, filas / 5000 + 1);
      for (long i = 0; i < filas; ++i) {
        std::snprintf(linea, sizeof linea, "VALOR %ld,ADQ,%02ld/%02ld/199%ld,%ld,%ld\n",
                      i % valores, 1 + i % 28, 1 + i % 12, i % 10, 1 + i % 100, 1000 + i);
        f << linea;
      }
    }
    const double mb = static_cast<double>(std::filesystem::file_size(csv)) / 1e6;
    xbase::Engine::Instance().CloseAll();
    // The child must not write out again what the parent has not flushed yet.
    std::fflush(stdout);
    std::cout.flush();
    const auto inicio = Reloj::now();
    const pid_t hijo = ::fork();
    if (hijo == 0) {
      CEntornoTerminal entorno(inst.Ini());
      entorno.AplicarIdioma();
      CDoc doc(entorno);
      doc.NuevoDocumento();
      doc.CargarTitulares(true);
      CComandos comandos(entorno, doc);
      // Its own output is no figure of the benchmark.
      if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(99);
      comandos.Ejecutar({"nuevo-titular", "GRANDE"}, false);
      ::_exit(comandos.Ejecutar({"importar", "GRANDE", csv}, false));
    }
    int estado = -1;
    struct rusage uso {};
    ::wait4(hijo, &estado, 0, &uso);
    const double s = std::chrono::duration<double>(Reloj::now() - inicio).count();
    std::printf("  %12ld %10.1f %10.2f %10.1f %7d\n", filas, mb, s,
                static_cast<double>(uso.ru_maxrss) / 1024.0,
                WIFEXITED(estado) ? WEXITSTATUS(estado) : -1);
  }
  return 0;
}
