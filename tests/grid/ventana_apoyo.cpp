/*
 * Drives the operations view from tests the way a user would. Data gets in through separate runs
 * of tarvimo-cli on the temporary installation; Abrir then builds a document and a view in this
 * process on the same tables. After that, keys and clicks are delivered to the widgets, and Celda
 * reads back what the grid shows. Abrir has to succeed before the typing, clicking and reading
 * methods are used, since they work on the view it creates.
 */
#include "ventana_apoyo.h"

#include <QApplication>
#include <QTest>

#include "directorio_temporal.h"
#include "ejecutar.h"

namespace {
const std::string kCli = std::string(TARVIMO_BINARY_DIR) + "/bin/tarvimo-cli";
}

// The fields are description, operation code, day/month/year date, shares and amount, in the order
// of the header that CrearTitular puts in front. Dates repeat within a holding: ENDESA has three
// operations on 21/10/1997, so name and date alone do not identify a row.
const char* const kFilasEjemplo =
    "TELEFONICA,ADQ,12/03/1991,200,2150000\n"
    "TELEFONICA,ADQ,04/11/1996,150,3412500\n"
    "TELEFONICA,VD,20/06/1997,350,157500\n"
    "TELEFONICA,ACL,15/01/1998,18,0\n"
    "TELEFONICA,TRS,22/02/1999,250,9875000\n"
    "TELEFONICA,TRS,03/11/1999,80,3496000\n"
    "BBVA,ADQ,05/05/1995,500,1825000\n"
    "BBVA,ADQ,17/09/1998,300,1620000\n"
    "BBVA,DA,30/06/1999,0,60000\n"
    "BBVA,TRS,14/12/1999,600,4290000\n"
    "REPSOL,ADQ,10/01/1998,100,350000\n"
    "REPSOL,TRS,15/06/1999,40,245000\n"
    "ENDESA,ADQ,21/10/1997,120,420000\n"
    "ENDESA,ADQ,21/10/1997,80,282000\n"
    "ENDESA,TRS,21/10/1997,50,176500\n"
    "ENDESA,TRS,08/04/1999,150,594000\n"
    "IBERDROLA,ADQ,02/02/1994,1000,1210000\n"
    "IBERDROLA,VD,15/03/1999,1000,1300000\n"
    "IBERDROLA,TRS,29/10/1999,400,880000\n"
    "ACERINOX,TRS,12/05/1999,50,310000\n"
    "ACERINOX,ADQ,20/05/1999,50,298000\n";

CVentanaPrueba::CVentanaPrueba() = default;

// The view was built on a reference to the document, so it has to go first.
CVentanaPrueba::~CVentanaPrueba() {
  vista.reset();
  doc.reset();
}

// A failed run only leaves its error text as a warning in the test log; the caller has to check
// the status returned.
int CVentanaPrueba::Cli(const std::vector<std::string>& argumentos, std::string* salida) {
  std::vector<std::string> a = {kCli, "--ini", instalacion.Ini()};
  a.insert(a.end(), argumentos.begin(), argumentos.end());
  const CEjecucion r = Ejecutar(a);
  if (salida) *salida = r.salida;
  if (r.estado != 0) qWarning("tarvimo-cli: %s", r.errores.c_str());
  return r.estado;
}

// Without rows the holder is made and left empty. A failure of either run gives false, and a
// failed import leaves the holder made.
bool CVentanaPrueba::CrearTitular(const std::string& nombre, const std::string& filas_csv) {
  if (Cli({"nuevo-titular", nombre}) != 0) return false;
  if (filas_csv.empty()) return true;
  const std::string csv = instalacion.Raiz() + "filas.csv";
  EscribirFichero(csv, "descripcion,codigo,fecha,titulos,importe\n" + filas_csv);
  return Cli({"importar", nombre, csv}) == 0;
}

bool CVentanaPrueba::ImportarEjemplo(const std::string& nombre) {
  return CrearTitular(nombre, kFilasEjemplo);
}

bool CVentanaPrueba::Abrir(const std::string& nombre) {
  doc = std::make_unique<CDoc>(instalacion.Entorno());
  if (!doc->NuevoDocumento()) return false;
  doc->CargarTitulares(true);
  vista = std::make_unique<CCarteraVw>(*doc, nullptr);
  vista->resize(1100, 600);
  vista->show();
  // Keyboard focus exists only in an active window, and the typing methods look for the focus
  // widget, so the wait comes before any of them can be used.
  if (!QTest::qWaitForWindowActive(vista.get())) return false;
  if (!doc->AbrirTitular(nombre)) return false;
  doc->SeleccionarTitular(nombre);
  Grid().setFocus();
  return true;
}

void CVentanaPrueba::Teclear(const QString& texto) {
  for (QChar ch : texto) {
    // Looked up again for each character, because the first key may open an editor that must get
    // the rest.
    QWidget* foco = QApplication::focusWidget();
    if (!foco) foco = &Grid();
    // Qt's key codes of the Latin-1 characters are their upper-case codes.
    const char16_t u = ch.toUpper().unicode();
    // For example, "ñ" becomes 0xD1, which is Qt::Key_Ntilde, while "€" (0x20AC) goes as
    // Key_unknown and is carried by the event's text alone.
    const int tecla = u < 0x100 ? static_cast<int>(u) : static_cast<int>(Qt::Key_unknown);
    QKeyEvent pulsada(QEvent::KeyPress, tecla, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(foco, &pulsada);
    QKeyEvent soltada(QEvent::KeyRelease, tecla, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(foco, &soltada);
  }
}

void CVentanaPrueba::Tecla(int tecla, Qt::KeyboardModifiers modificadores) {
  QWidget* foco = QApplication::focusWidget();
  QTest::keyClick(foco ? foco : &Grid(), static_cast<Qt::Key>(tecla), modificadores);
}

QString CVentanaPrueba::Celda(int fila, int columna) const {
  return vista->Grid().TextoMostrado(fila, columna).trimmed();
}

void CVentanaPrueba::Pulsar(int fila, int columna) {
  CVSFlexGrid& g = vista->Grid();
  // A cell scrolled out of sight has no point inside the viewport to click, so it is brought into
  // view first.
  g.MostrarCelda(fila, columna);
  // Grid rows count the fixed ones and model rows do not: with one fixed row, grid row 1 is model
  // row 0.
  const QRect r = g.visualRect(g.model()->index(fila - g.FilasFijas(), columna));
  QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}
