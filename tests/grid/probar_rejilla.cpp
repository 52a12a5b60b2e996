// probar-rejilla: the operations grid alone in a window, on the installation of a settings file,
// to try it by hand and to take pictures of it until the main window holds it.
//   probar-rejilla [--ini FICHERO] [--captura FICHERO.png] [--fila N] TITULAR
// The settings file is found as tarvimo-cli finds it (TARVIMO_INI included). Messages and
// questions are plain Qt message boxes.
#include <QApplication>
#include <QCursor>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "document/doc.h"
#include "grid/cartera_vw.h"
#include "grid/texto.h"
#include "store/codificacion.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"
#include "store/recursos.h"

namespace {

// The document and the view put their messages and questions to the user through this class. Texts
// arrive in Windows-1252 and pass through DesdeCp1252 before a box shows them; a key typed by the
// user goes the other way through ACp1252. The progress calls do nothing, and ElegirTitular
// answers as if the user had cancelled.
class CEntornoVentana : public CEntorno {
 public:
  explicit CEntornoVentana(const std::string& ini) : configuracion(ini) {}

  // Gives 1 for OK and 2 for Cancel. When OK is the only button, Qt takes Escape or closing the
  // box as OK, so 2 comes back only if the message asked for a Cancel button.
  int PresentarMensaje(const CMensajeCompuesto& m) override {
    if (automatico) {
      std::fprintf(stderr, "%s: %s\n", m.clave.c_str(), AUtf8(m.texto).c_str());
      return 1;
    }
    QMessageBox caja(Icono(m.icono), DesdeCp1252(m.titulo), DesdeCp1252(m.texto));
    QPushButton* aceptar = caja.addButton(QMessageBox::Ok);
    if (m.botones & BOTON_CANCELAR) caja.addButton(QMessageBox::Cancel);
    caja.exec();
    return caja.clickedButton() == static_cast<QAbstractButton*>(aceptar) ? 1 : 2;
  }
  void CajaMensaje(const std::string& texto, Icono icono) override {
    QMessageBox caja(Icono(icono), QStringLiteral("Tarvimo 99"), DesdeCp1252(texto));
    caja.exec();
  }
  // Escape or closing the box counts as No, so true needs an explicit Yes.
  bool PreguntarSiNo(const std::string& texto) override {
    return QMessageBox::question(nullptr, QStringLiteral("Tarvimo 99"), DesdeCp1252(texto)) ==
           QMessageBox::Yes;
  }
  // Qt stacks override cursors, so each call with true needs its own call with false before the
  // normal cursor returns.
  void CursorEspera(bool activo) override {
    if (activo)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  }
  void IniciarProgreso(const std::string&) override {}
  void AvanzarProgreso(int) override {}
  void TerminarProgreso() override {}
  bool ElegirTitular(std::string*) override { return false; }
  // *clave is written only if the box was accepted and the text fits the code page; on cancel the
  // conversion is not even tried.
  bool ElegirOperacion(std::string* clave) override {
    bool ok = false;
    const QString t =
        QInputDialog::getText(nullptr, QStringLiteral("Tarvimo 99"),
                              QStringLiteral("DESCRIPCIONDDMMAAAA"), QLineEdit::Normal, {}, &ok);
    return ok && ACp1252(t, clave);
  }
  std::string Cadena(int numero) override { return recursos.Cadena(numero); }
  CConfiguracion& Configuracion() override { return configuracion; }
  // The language library of the settings' language, from the local directory.
  void CargarIdioma() {
    // The file name carries the letter in upper case: a setting of 'e' loads RKD99W_E.DLL, which
    // matters where file names are case-sensitive.
    const char letra = static_cast<char>(std::toupper(configuracion.IdiomaActual()));
    recursos.CargarBiblioteca(configuracion.DirectorioLocal() + "RKD99W_" + letra + ".DLL");
  }

  // Taking a picture: messages go to standard error instead of waiting for a click.
  bool automatico = false;

 private:
  // The leading :: is needed because this function has the same name as the enumeration and hides
  // it inside the class.
  static QMessageBox::Icon Icono(::Icono i) {
    switch (i) {
      case ICONO_STOP:
        return QMessageBox::Critical;
      case ICONO_PREGUNTA:
        return QMessageBox::Question;
      case ICONO_EXCLAMACION:
        return QMessageBox::Warning;
      default:
        return QMessageBox::Information;
    }
  }
  CConfiguracion configuracion;
  CRecursos recursos;
};

}  // namespace

// Exit status: 2 if a name cannot be written in Windows-1252, 1 if the tables or the holder cannot
// be opened, otherwise that of the event loop. If several names are given, the last one counts.
int main(int argc, char** argv) {
  // Built before the loop below because QApplication takes Qt's own options, such as -platform,
  // out of argv; they would otherwise be read as holder names.
  QApplication app(argc, argv);
  std::string ini = CConfiguracion::RutaPorDefecto();
  std::string captura;
  std::string titular;
  int fila = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ini") == 0 && i + 1 < argc) {
      ini = argv[++i];
    } else if (std::strcmp(argv[i], "--captura") == 0 && i + 1 < argc) {
      captura = argv[++i];
    } else if (std::strcmp(argv[i], "--fila") == 0 && i + 1 < argc) {
      fila = std::atoi(argv[++i]);
    } else {
      std::string t;
      if (!ACp1252(QString::fromLocal8Bit(argv[i]), &t)) return 2;
      titular = t;
    }
  }
  CEntornoVentana entorno(ini);
  // Set before the language library is loaded, so that a message presented from here on does not
  // stop a picture run.
  entorno.automatico = !captura.empty();
  entorno.CargarIdioma();
  FijarDirectorioMensajes(entorno.Configuracion().DirectorioLocal());
  FijarIdiomaMensajes(entorno.Configuracion().IdiomaActual());
  CDoc doc(entorno);
  if (!doc.NuevoDocumento()) {
    std::fprintf(stderr, "probar-rejilla: no se puede abrir CARTERAS\n");
    return 1;
  }
  doc.CargarTitulares(true);
  CCarteraVw vista(doc, nullptr);
  vista.setWindowTitle(QStringLiteral("Tarvimo 99 - ") + DesdeCp1252(titular));
  vista.resize(1180, 640);
  vista.show();
  // The holder is opened first and selected only if that worked; the view already exists by then,
  // as in CVentanaPrueba::Abrir.
  if (!titular.empty()) {
    if (!doc.AbrirTitular(titular)) return 1;
    doc.SeleccionarTitular(titular);
  }
  // The initial -1 means that no --fila was given, so row 0 can still be asked for.
  if (fila >= 0) vista.Grid().MoverA(fila, 0);
  vista.Grid().setFocus();
  if (!captura.empty()) {
    // The timer can only fire inside app.exec(), and the 300 ms leave the window time to be laid
    // out and painted. The captured references stay valid because the locals of main outlive the
    // event loop.
    QTimer::singleShot(300, &app, [&] {
      vista.grab().save(QString::fromLocal8Bit(captura.c_str()));
      app.quit();
    });
  }
  const int r = app.exec();
  doc.CerrarTitular(titular);
  return r;
}
