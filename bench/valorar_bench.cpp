// `tarvimo-cli valorar` and `tarvimo-cli operaciones` as whole processes, as a script runs them:
// wall time and the process's peak resident memory, medians of several runs.
// - valorar of a 5,000-operation holder among 200,000 rows, and of a 100,000-operation holder;
// - the first valorar after `tarvimo-cli importar` of 5,000 rows (every row takes a new order
//   number and its lot: the whole holder is stored back), the tables put back as the import
//   left them before each run;
// - operaciones of a 1,000,000-operation holder (200 securities), the first run after its import
//   and the next.
// Goals: 5,000 operations <= 12 ms; 100,000 <= 150 ms and <= 40 MB; the first valorar after an
// import of 5,000 <= 30 ms more than a valorar that stores nothing; operaciones of 1,000,000
// <= 400 MB. Never passes or fails.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "directorio_temporal.h"
#include "document/doc.h"
#include "historias.h"
#include "instalacion_prueba.h"

namespace {

using namespace historias;

// Where the benchmark keeps the figures of each run: a directory of its own for the whole run.
const CDirectorioTemporal& DirectorioDelBanco() {
  static const CDirectorioTemporal directorio;
  return directorio;
}

struct CMedida {
  double ms = 0;
  double mb = 0;
  int estado = -1;
};

// One run of tarvimo-cli with its output thrown away. Its peak memory is what /usr/bin/time
// reports: a child of this process would count this process's pages, shared at the fork, as its
// own until it runs the program.
CMedida Correr(const std::vector<std::string>& argumentos) {
  static const std::string pico = DirectorioDelBanco().Ruta() + "pico";
  std::fflush(stdout);
  const auto inicio = Reloj::now();
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    const int nulo = ::open("/dev/null", O_WRONLY);
    ::dup2(nulo, 1);
    ::dup2(nulo, 2);
    std::vector<std::string> todo = {"/usr/bin/time", "-f", "%M", "-o", pico};
    todo.insert(todo.end(), argumentos.begin(), argumentos.end());
    std::vector<char*> argv;
    for (const std::string& a : todo) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  CMedida m;
  m.ms = std::chrono::duration<double, std::milli>(Reloj::now() - inicio).count();
  m.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  // The last line is the figure (a program that failed has a line of its own before it).
  std::string linea, ultima;
  std::ifstream f(pico);
  while (std::getline(f, linea))
    if (!linea.empty()) ultima = linea;
  m.mb = std::atof(ultima.c_str()) / 1024.0;
  return m;
}

// Medians of `veces` runs; antes runs before each (untimed).
CMedida Mediana(int veces, const std::vector<std::string>& argumentos,
                const std::function<void()>& antes = nullptr) {
  std::vector<CMedida> ms;
  for (int i = 0; i < veces; ++i) {
    if (antes) antes();
    ms.push_back(Correr(argumentos));
  }
  CMedida m;
  std::vector<double> t, mb;
  for (const CMedida& x : ms) {
    t.push_back(x.ms);
    mb.push_back(x.mb);
    m.estado = std::max(m.estado, x.estado);
  }
  std::sort(t.begin(), t.end());
  std::sort(mb.begin(), mb.end());
  m.ms = t[t.size() / 2];
  m.mb = mb[mb.size() / 2];
  return m;
}

// A file's bytes and modification time, put back as they were (the index remembers the time).
struct CCopia {
  std::string ruta, bytes;
  struct timespec hora {};
};

CCopia Copiar(const std::string& ruta) {
  CCopia c{ruta, LeerFichero(ruta), {}};
  struct stat st {};
  if (::stat(ruta.c_str(), &st) == 0) c.hora = st.st_mtim;
  return c;
}

void Reponer(const CCopia& c) {
  EscribirFichero(c.ruta, c.bytes);
  const struct timespec horas[2] = {c.hora, c.hora};
  ::utimensat(AT_FDCWD, c.ruta.c_str(), horas, 0);
}

// A CSV for tarvimo-cli importar: the acquisitions and sales of `valores` histories of
// `porValor` operations, each its own security.
void EscribirCsv(const std::string& ruta, int valores, int porValor, uint32_t semilla) {
  std::ofstream f(ruta);
  f << "descripcion,codigo,fecha,titulos,importe\n";
  for (int v = 0; v < valores; ++v) {
    for (const COperacion& op : Historia(porValor, semilla + static_cast<uint32_t>(v))) {
      if (op.operac != "ADQ" && op.operac != "TRS") continue;
      f << "V" << v << " " << op.descrip << ',' << op.operac << ',' << op.fecha.substr(6, 2) << '/'
        << op.fecha.substr(4, 2) << '/' << op.fecha.substr(0, 4) << ','
        << static_cast<long>(op.ntitul_1) << ',' << static_cast<long>(op.importe) << '\n';
    }
  }
}

void Linea(const char* que, const CMedida& m, const char* objetivo) {
  std::printf("  %-58s %8.1f ms %7.1f MB  estado %d  (%s)\n", que, m.ms, m.mb, m.estado, objetivo);
}

}  // namespace

int main() {
  const std::string cli = std::string(TARVIMO_BINARY_DIR) + "/bin/tarvimo-cli";
  {
    CInstalacionPrueba inst;
    {
      CDoc doc(inst.Entorno());
      doc.NuevoDocumento();
      doc.CargarTitulares(true);
      CrearTitular(doc, "CINCO MIL", 5000, 11);
      CrearTitular(doc, "CIEN MIL", 100000, 12);
      int filas = 105000;
      for (int t = 0; filas < kFilasTotales; ++t) {
        const int n = std::min(5000, kFilasTotales - filas);
        CrearTitular(doc, "OTRO " + std::to_string(t), n, 100 + static_cast<uint32_t>(t));
        filas += n;
      }
      CrearTitular(doc, "IMPORTADO", 0, 13);
      doc.SeleccionarTitular("");
      doc.CerrarDocumento();
    }
    const std::string csv = inst.Raiz() + "cinco_mil.csv";
    EscribirCsv(csv, 1, 7000, 14);
    const CMedida importar = Correr({cli, "--ini", inst.Ini(), "importar", "IMPORTADO", csv});
    const CCopia tabla = Copiar(inst.Datos() + "OPERACIONES.DBF");
    const CCopia indice = Copiar(inst.Datos() + "OPERACIONES.TVX");

    std::printf("tarvimo-cli valorar, proceso entero (mediana), OPERACIONES con %d filas\n",
                kFilasTotales + 5000);
    Linea("5.000 operaciones", Mediana(21, {cli, "--ini", inst.Ini(), "valorar", "CINCO MIL"}),
          "objetivo <= 12 ms");
    Linea("100.000 operaciones", Mediana(7, {cli, "--ini", inst.Ini(), "valorar", "CIEN MIL"}),
          "objetivo <= 150 ms, <= 40 MB");
    auto reponer = [&] {
      Reponer(tabla);
      Reponer(indice);
    };
    std::printf("  (importar de ~5.000 filas: estado %d)\n", importar.estado);
    Linea("la primera tras importar ~5.000 (lo guarda todo)",
          Mediana(11, {cli, "--ini", inst.Ini(), "valorar", "IMPORTADO"}, reponer),
          "objetivo <= 30 ms mas que la siguiente");
    Linea("la siguiente (no guarda nada)",
          Mediana(11, {cli, "--ini", inst.Ini(), "valorar", "IMPORTADO"}),
          "la referencia de la anterior");
  }
  {
    CInstalacionPrueba inst;
    {
      CDoc doc(inst.Entorno());
      doc.NuevoDocumento();
      doc.CargarTitulares(true);
      CrearTitular(doc, "MILLON", 0, 21);
      doc.SeleccionarTitular("");
      doc.CerrarDocumento();
    }
    const std::string csv = inst.Raiz() + "millon.csv";
    // 200 securities of about 5,000 operations each, acquisitions and sales only.
    EscribirCsv(csv, 200, 7000, 1000);
    const CMedida importar = Correr({cli, "--ini", inst.Ini(), "importar", "MILLON", csv});
    std::printf(
        "tarvimo-cli operaciones de un titular de ~1.000.000 (importar: %.1f s, estado %d)\n",
        importar.ms / 1000, importar.estado);
    Linea("la primera tras importar (lo guarda todo)",
          Correr({cli, "--ini", inst.Ini(), "operaciones", "MILLON"}), "objetivo <= 400 MB");
    Linea("la siguiente", Correr({cli, "--ini", inst.Ini(), "operaciones", "MILLON"}),
          "objetivo <= 400 MB");
  }
  return 0;
}
