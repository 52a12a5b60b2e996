// The operations grid, among 200,000 rows of OPERACIONES: opening a
// holder of 10,000 operations into the grid, and one edit typed into a cell and left (store,
// valuation, the cells it changed drawn again) for holders of 1,000 and 10,000 operations;
// beside each, the same work of the document alone (no view registered), and the resident
// memory of the program with the 10,000-operation holder open. It draws on the platform that
// QT_QPA_PLATFORM names, offscreen when none is named: bench/run runs it offscreen and again on a
// real X server (Xvfb), where painting costs what it costs on a desktop.
//
// Goals, on the X server: edit with its redraw <= 15 ms (1,000) and <= 40 ms (10,000), median;
// opening and painting 10,000 <= 100 ms; resident memory with them open <= 40 MB. Never passes or
// fails.

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdio>
#include <fstream>
#include <string>

#include "document/doc.h"
#include "grid/cartera_vw.h"
#include "historias.h"
#include "instalacion_prueba.h"

using namespace historias;

namespace {

constexpr int kImporte = 4;

// VmRSS of this process, in MB.
double MemoriaResidente() {
  std::ifstream f("/proc/self/status");
  std::string linea;
  while (std::getline(f, linea))
    if (linea.rfind("VmRSS:", 0) == 0) return std::stod(linea.substr(6)) / 1024.0;
  return -1;
}

// The installation is filled by a child process, so that the figures of memory are those of a
// program that only opened it.
bool Llenar(CInstalacionPrueba& inst) {
  const pid_t pid = fork();
  if (pid == 0) {
    CDoc doc(inst.Entorno());
    doc.NuevoDocumento();
    doc.CargarTitulares(true);
    int filas = 0;
    uint32_t semilla = 1;
    for (int n : {1000, 10000}) {
      CrearTitular(doc, "MEDIDO " + std::to_string(n), n, semilla++);
      filas += n;
    }
    for (int t = 0; filas < kFilasTotales; ++t) {
      const int n = std::min(5000, kFilasTotales - filas);
      CrearTitular(doc, "OTRO " + std::to_string(t), n, semilla++);
      filas += n;
    }
    doc.SeleccionarTitular("");
    _exit(0);
  }
  int estado = 0;
  waitpid(pid, &estado, 0);
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

// The row of an acquisition in the middle of the holder's list.
int FilaDeCompra(CDoc& doc) {
  COperacion op;
  int i = doc.NumeroOperaciones() / 2;
  for (; i < doc.NumeroOperaciones(); ++i) {
    doc.LeerOperacion(i, op);
    if (op.operac == "ADQ") break;
  }
  return i;
}

// One edit as the user makes it: the amount cell edited, Enter (which leaves the row, as the
// columns after the amount are output only), the grid drawn (what the valuation changed). The
// cursor is put back outside the timing.
double MedirEdicionRejilla(CCarteraVw& vista, CDoc& doc, int veces) {
  CVSFlexGrid& g = vista.Grid();
  const int i = FilaDeCompra(doc);
  int vez = 0;
  std::vector<double> t;
  for (int k = 0; k < veces; ++k) {
    g.MoverA(2 + i, kImporte);
    g.Editar();
    COperacion op;
    doc.LeerOperacion(i, op);
    g.FijarTextoEditor(QString::number(op.importe + ((vez++ % 2 == 0) ? 1 : -1), 'f', 0));
    QLineEdit* editor = g.viewport()->findChild<QLineEdit*>();
    const auto inicio = Reloj::now();
    QKeyEvent intro(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &intro);
    g.viewport()->repaint();
    t.push_back(std::chrono::duration<double, std::milli>(Reloj::now() - inicio).count());
    QApplication::processEvents();
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

double MedirEdicionDocumento(CDoc& doc, int veces) {
  const int i = FilaDeCompra(doc);
  int vez = 0;
  return Medir(veces, [&] {
    COperacion editada;
    doc.LeerOperacion(i, editada);
    editada.importe += (vez++ % 2 == 0) ? 1 : -1;
    doc.GuardarOperacion(editada, i);
  });
}

}  // namespace

int main(int argc, char** argv) {
  CInstalacionPrueba inst;
  if (!Llenar(inst)) {
    std::fprintf(stderr, "rejilla_bench: no se pudo llenar la instalacion\n");
    return 1;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double antes = MemoriaResidente();
  CDoc doc(inst.Entorno());
  doc.NuevoDocumento();
  doc.CargarTitulares(true);
  auto vista = std::make_unique<CCarteraVw>(doc, nullptr);
  vista->resize(1180, 640);
  vista->show();
  QApplication::processEvents();
  inst.Entorno().Olvidar();

  std::printf("Rejilla de operaciones (%s), OPERACIONES con %d filas\n",
              qPrintable(QGuiApplication::platformName()), kFilasTotales);
  // Opening: the holder read, valued and shown, the grid drawn.
  const std::string grande = "MEDIDO 10000";
  doc.AbrirTitular(grande);
  const double abrir = Medir(5, [&] {
    doc.SeleccionarTitular(grande);
    vista->Grid().viewport()->repaint();
  });
  const double memoria = MemoriaResidente();
  std::printf("  abrir 10.000 operaciones en la rejilla: %8.2f ms  (objetivo <= 100 ms)\n", abrir);
  std::printf(
      "  memoria residente con ellas abiertas:   %8.1f MB  (objetivo <= 40 MB; %.1f MB "
      "antes de abrir la tabla)\n",
      memoria, antes);

  for (int n : {1000, 10000}) {
    const std::string nombre = "MEDIDO " + std::to_string(n);
    doc.AbrirTitular(nombre);
    doc.SeleccionarTitular(nombre);
    const int veces = n >= 10000 ? 9 : 31;
    const double rejilla = MedirEdicionRejilla(*vista, doc, veces);
    doc.QuitarVista(vista.get());
    const double solo = MedirEdicionDocumento(doc, veces);
    doc.AnadirVista(vista.get());
    std::printf(
        "  %6d operaciones: edicion en la rejilla %8.2f ms (objetivo <= %d ms); "
        "el documento solo %8.2f ms; la rejilla anade %6.2f ms\n",
        n, rejilla, n >= 10000 ? 40 : 15, solo, rejilla - solo);
  }
  std::printf("  mensajes mostrados: %zu", inst.Entorno().mensajes.size());
  for (const std::string& clave : inst.Entorno().Claves()) std::printf(" %s", clave.c_str());
  std::printf("\n");
  vista.reset();
  return 0;
}
