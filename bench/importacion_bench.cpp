// The desktop program's import of a 100,000-row file, under the offscreen platform: the preview
// (the file read and checked, the rows in the dialog's model) and the store (one change, the
// holder read again and valued), each a median over fresh holders, and the peak memory. Goals:
// the preview under 2 s, the store under 3 s, in an optimised build.
//
// Prints each figure; never passes or fails.

#include <sys/resource.h>

#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "document/ajustar.h"
#include "document/doc.h"
#include "historias.h"
#include "instalacion_prueba.h"
#include "shell/dlg_importar.h"
#include "store/textos.h"

using namespace historias;

namespace {

constexpr int kFilas = 100000;
constexpr int kVeces = 3;

// A history as an import file of kFilas rows: descripcion,codigo,fecha,titulos,importe.
void EscribirCsv(const std::string& ruta) {
  std::ofstream f(ruta, std::ios::binary);
  f << "descripcion,codigo,fecha,titulos,importe\n";
  char numeros[64];
  int escritas = 0;
  for (const COperacion& op : Historia(kFilas + kFilas / 5, 7)) {
    // Entry refuses a "DA " before 1992; the file is one a user's import takes whole.
    if (op.operac == "DA " && op.fecha < "19920101") continue;
    if (escritas++ == kFilas) break;
    const std::string d = FechaDDMMAAAA(op.fecha);
    std::snprintf(numeros, sizeof numeros, "%.4f,%.2f", op.ntitul_1, op.importe);
    f << SinBlancosFinales(op.descrip) << ',' << SinBlancosFinales(op.operac) << ','
      << d.substr(0, 2) << '/' << d.substr(2, 2) << '/' << d.substr(4, 4) << ',' << numeros << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  CInstalacionPrueba inst;
  const std::string fichero = inst.Raiz() + "cien_mil.csv";
  EscribirCsv(fichero);
  CDoc doc(inst.Entorno());
  doc.NuevoDocumento();
  doc.CargarTitulares(true);
  std::vector<double> previas, guardados, valoraciones;
  int64_t filas = 0;
  for (int i = 0; i < kVeces; ++i) {
    const std::string nombre = "IMPORTA " + std::to_string(i);
    CrearTitular(doc, nombre, 0, 1);
    double previa = 0;
    double guardado = 0;
    {
      const auto inicio = std::chrono::steady_clock::now();
      CDlgImportar dialogo(doc, QString::fromStdString(fichero), nullptr);
      previa = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio)
                   .count();
      if (!dialogo.PuedeImportar()) {
        std::fprintf(stderr, "importacion_bench: %s\n",
                     dialogo.Resumen()->text().toUtf8().constData());
        for (const CFilaImportada& f : dialogo.Modelo()->Filas())
          if (!f.motivo.empty()) {
            std::fprintf(stderr, "  linea %d: %s\n", f.linea, f.motivo.c_str());
            break;
          }
        return 1;
      }
      const auto antes = std::chrono::steady_clock::now();
      dialogo.Importar();
      guardado = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - antes)
                     .count();
      filas = dialogo.Importadas();
    }
    // What a valuation of the imported holder alone costs (the store ends with one).
    valoraciones.push_back(Medir(1, [&] { doc.Valorar(); }));
    previas.push_back(previa);
    guardados.push_back(guardado);
    inst.Entorno().Olvidar();
  }
  std::sort(previas.begin(), previas.end());
  std::sort(guardados.begin(), guardados.end());
  std::sort(valoraciones.begin(), valoraciones.end());
  struct rusage uso {};
  getrusage(RUSAGE_SELF, &uso);
  std::printf("Importacion de %d filas en el programa (offscreen), mediana de %d titulares\n",
              kFilas, kVeces);
  std::printf("  vista previa:   %8.0f ms (objetivo < 2000)\n", previas[previas.size() / 2]);
  std::printf("  guardar:        %8.0f ms (objetivo < 3000; %lld filas, con la valoracion)\n",
              guardados[guardados.size() / 2], static_cast<long long>(filas));
  std::printf("  de ello, valorar: %6.0f ms (una valoracion del titular importado, a solas)\n",
              valoraciones[valoraciones.size() / 2]);
  std::printf("  memoria maxima: %8.0f MB\n", static_cast<double>(uso.ru_maxrss) / 1024.0);
  return 0;
}
