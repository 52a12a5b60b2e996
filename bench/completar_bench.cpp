// Quick-fill of the description column with 5,000 distinct descriptions in OPERACIONES (500 of
// them the holder's own): the time of one key typed into the description cell's editor (the
// completion asked of the document and shown inline), the document's completion alone, the typo
// check that follows an accepted description, and the first key, which reads OPERACIONES once.
//
// Goal: one key <= 5 ms, median. Never passes or fails.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdio>
#include <set>
#include <string>

#include "document/doc.h"
#include "grid/cartera_vw.h"
#include "historias.h"
#include "instalacion_prueba.h"

using namespace historias;

namespace {

constexpr int kTitulares = 10;
constexpr int kPorTitular = 500;

// Names that read like companies and share their beginnings as real ones do.
std::vector<std::string> Nombres(int n) {
  static const char* const silabas[] = {
      "TE",  "LE", "FO", "NI", "CA", "BAN", "CO",  "RE", "PSOL", "EN",  "DE", "SA", "IBER",
      "DRO", "LA", "A",  "CE", "RI", "NOX", "GAS", "NA", "TU",   "RAL", "AL", "BA", "MA"};
  static const char* const finales[] = {"", " S.A.", " INTERNACIONAL", " HOLDING", " 2"};
  CAzar azar(7);
  std::set<std::string> vistos;
  std::vector<std::string> nombres;
  while (static_cast<int>(nombres.size()) < n) {
    std::string nombre;
    const int partes = 2 + azar.Hasta(3);
    for (int i = 0; i < partes; ++i) nombre += silabas[azar.Hasta(26)];
    nombre += finales[azar.Hasta(5)];
    if (nombre.size() > 30 || !vistos.insert(nombre).second) continue;
    nombres.push_back(nombre);
  }
  return nombres;
}

void Llenar(CDoc& doc, const std::vector<std::string>& nombres) {
  for (int t = 0; t < kTitulares; ++t) {
    const std::string nombre = t == 0 ? "MEDIDO" : "OTRO " + std::to_string(t);
    const std::string creado = doc.NuevoTitular();
    doc.RenombrarTitular(creado, nombre);
    doc.AbrirTitular(nombre);
    doc.SeleccionarTitular(nombre);
    std::vector<COperacion> ops;
    for (int i = 0; i < kPorTitular; ++i) {
      COperacion op;
      op.descrip = nombres[static_cast<size_t>(t * kPorTitular + i)];
      op.operac = "ADQ";
      op.fecha = "19950101";
      op.ntitul_1 = 10;
      op.importe = 1000;
      ops.push_back(op);
    }
    doc.ImportarOperaciones(ops);
    doc.CerrarTitular(nombre);
  }
}

double Mediana(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

double Percentil95(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() * 95 / 100];
}

}  // namespace

int main(int argc, char** argv) {
  CInstalacionPrueba inst;
  const std::vector<std::string> nombres = Nombres(kTitulares * kPorTitular);
  {
    CDoc doc(inst.Entorno());
    doc.NuevoDocumento();
    doc.CargarTitulares(true);
    Llenar(doc, nombres);
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  CDoc doc(inst.Entorno());
  doc.NuevoDocumento();
  doc.CargarTitulares(true);
  auto vista = std::make_unique<CCarteraVw>(doc, nullptr);
  vista->resize(1180, 640);
  vista->show();
  QApplication::processEvents();
  doc.AbrirTitular("MEDIDO");
  doc.SeleccionarTitular("MEDIDO");
  CVSFlexGrid& g = vista->Grid();
  std::printf("Rellenado de descripciones, %d descripciones distintas (%d del titular)\n",
              kTitulares * kPorTitular, kPorTitular);

  // Keys typed into the description cell of the empty row, as a user types them: the first
  // letters of descriptions of the holder and of others, and letters that match nothing.
  std::vector<double> teclas;
  std::vector<double> aperturas;
  double primera = -1;
  CAzar azar(11);
  for (int vez = 0; vez < 200; ++vez) {
    std::string texto = nombres[static_cast<size_t>(azar.Hasta(static_cast<int>(nombres.size())))];
    texto = texto.substr(0, std::min<size_t>(texto.size(), 3 + static_cast<size_t>(azar.Hasta(6))));
    if (vez % 10 == 9) texto += "QX";
    g.MoverA(g.Filas() - 1, 0);
    bool abre = true;
    for (char ch : texto) {
      QWidget* foco = QApplication::focusWidget();
      if (!foco) foco = &g;
      const QString letra(QChar::fromLatin1(ch));
      QKeyEvent pulsada(QEvent::KeyPress, letra.toUpper()[0].unicode(), Qt::NoModifier, letra);
      const auto inicio = Reloj::now();
      QApplication::sendEvent(foco, &pulsada);
      // What a key redraws: the cell's editor (the grid around it does not change).
      if (QWidget* editor = QApplication::focusWidget()) editor->repaint();
      const double ms = std::chrono::duration<double, std::milli>(Reloj::now() - inicio).count();
      if (primera < 0)
        primera = ms;
      else
        (abre ? aperturas : teclas).push_back(ms);
      abre = false;
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    if (QWidget* foco = QApplication::focusWidget()) QApplication::sendEvent(foco, &escape);
    QApplication::processEvents();
  }
  std::printf(
      "  una tecla en la celda (completada y mostrada): mediana %6.3f ms, p95 %6.3f ms"
      "  (objetivo <= 5 ms; %zu teclas)\n",
      Mediana(teclas), Percentil95(teclas), teclas.size());
  std::printf("  la tecla que abre el editor (su lista incluida): mediana %6.3f ms, p95 %6.3f ms\n",
              Mediana(aperturas), Percentil95(aperturas));
  std::printf("  la primera tecla, que lee OPERACIONES una vez:  %8.2f ms\n", primera);

  std::vector<std::string> prefijos;
  for (int i = 0; i < 400; ++i) {
    const std::string& n =
        nombres[static_cast<size_t>(azar.Hasta(static_cast<int>(nombres.size())))];
    prefijos.push_back(n.substr(0, 1 + static_cast<size_t>(i % 6)));
  }
  size_t k = 0;
  const double completar = Medir(400, [&] { doc.CompletarDescripcion(prefijos[k++ % 400], 200); });
  std::printf("  el documento solo, hasta 200 completaciones:     %8.3f ms\n", completar);
  k = 0;
  const double parecida = Medir(400, [&] {
    std::string t = nombres[k++ % nombres.size()];
    t[t.size() / 2] = 'Q';
    doc.DescripcionParecida(t);
  });
  std::printf("  la comprobacion de erratas (%d propias):       %8.3f ms\n", kPorTitular, parecida);
  vista.reset();
  return 0;
}
