#include "shell/aplicacion.h"

#include <QApplication>
#include <QDialog>
#include <QLocalSocket>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <cctype>
#include <cstring>

#include "document/doc.h"
#include "grid/cartera_vw.h"
#include "grid/texto.h"
#include "shell/apoyo_dialogos.h"
#include "shell/ayuda.h"
#include "shell/dlg_acerca_de.h"
#include "shell/dlg_introduccion.h"
#include "shell/dlg_resultados.h"
#include "shell/enlace.h"
#include "shell/entorno_qt.h"
#include "shell/left_view.h"
#include "shell/traducciones_qt.h"
#include "store/base_datos.h"
#include "store/mensaje.h"
#include "store/recursos.h"

namespace {

constexpr const char* kClaseVentana = "KD3299";
constexpr int kEsperaOtraCopia = 2000;  // ms

// The introduction screen; true when closed with "Aceptar" and its check box ticked.
bool Introduccion(CAplicacion& app) {
  CDlgIntroduccion dialogo(app.Entorno(), app.Marco());
  return dialogo.exec() == QDialog::Accepted && dialogo.NoVolverAMostrar();
}

}  // namespace

CAplicacion::CAplicacion(const std::string& ruta_ini)
    : crearDerecha([](CDoc& d, QWidget* padre) { return new CCarteraVw(d, padre); }),
      introduccion(Introduccion),
      acercaDe([](CAplicacion& app) {
        CDlgAcercaDe dialogo(app.Entorno(), app.Marco());
        dialogo.exec();
      }),
      resultados([](CAplicacion& app) { OrdenResultados(*app.Doc(), app.Marco()); }),
      ayuda([](CAplicacion& app) { AbrirAyudaContenido(app.Entorno(), app.RutaAyuda()); }),
      entorno(std::make_unique<CEntornoQt>(ruta_ini)) {}

CAplicacion::~CAplicacion() {
  Terminar();
  servidor.close();
}

bool CAplicacion::PideAutomatizacion(const QStringList& argumentos) {
  for (const QString& a : argumentos) {
    if (a.size() < 2 || (a[0] != '-' && a[0] != '/')) continue;
    const QString palabra = a.mid(1);
    if (palabra.compare("Embedding", Qt::CaseInsensitive) == 0 ||
        palabra.compare("Automation", Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

QString CAplicacion::NombreServidor() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  return dir + "/" + kClaseVentana;
}

bool CAplicacion::AvisarOtraCopia() {
  QLocalSocket socket;
  socket.connectToServer(NombreServidor());
  if (!socket.waitForConnected(kEsperaOtraCopia)) return false;
  socket.write("activar\n");
  socket.waitForBytesWritten(kEsperaOtraCopia);
  // The first copy answers once it has come to the front, so this one ends after it.
  socket.waitForReadyRead(kEsperaOtraCopia);
  socket.disconnectFromServer();
  return true;
}

void CAplicacion::Escuchar() {
  // Only this user reaches the socket; a socket left by a copy that crashed is taken over (no
  // copy answered on it, or AvisarOtraCopia would have found it).
  servidor.setSocketOptions(QLocalServer::UserAccessOption);
  if (!servidor.listen(NombreServidor())) {
    QLocalServer::removeServer(NombreServidor());
    servidor.listen(NombreServidor());
  }
  connect(&servidor, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = servidor.nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->readAll().contains("activar")) return;
        Activar();
        socket->write("hecho\n");
        socket->flush();
      });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

void CAplicacion::Activar() {
  ++activaciones;
  if (!marco) return;
  if (marco->isMinimized()) marco->showMaximized();
  // The last active pop-up (a modal dialog) or the window itself comes to the foreground.
  QWidget* delante = QApplication::activeModalWidget();
  if (!delante) delante = marco.get();
  delante->raise();
  delante->activateWindow();
}

namespace {

// The help books are installed as ZE99V_E.HLP ... ZE99V_V.HLP: the name the program opens and
// names in its messages is the file's own, whatever the case of the settings' letter.
char Mayuscula(char letra) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(letra)));
}

}  // namespace

int CAplicacion::Iniciar() {
  // 1-2. One copy per user.
  if (AvisarOtraCopia()) return 0;
  Escuchar();

  // 4-9. Settings, language letter, catalogue.
  CConfiguracion& config = entorno->Configuracion();
  config.LeerDisponibilidad();
  FijarDirectorioMensajes(config.DirectorioLocal());
  letra = config.IdiomaActual();
  // "IdiomaI" is read by the same rule; nothing depends on it.
  (void)config.LeerTexto("Idioma", "IdiomaI", "e");
  FijarIdiomaMensajes(letra);
  nombreBiblioteca[7] = letra;
  nombreAyuda[6] = Mayuscula(letra);
  rutaAyuda = nombreAyuda;

  // 10-11.
  CargarRecursosIdioma();
  MostrarIntroduccion();

  // 12-14. The document, the frame and its views.
  doc = std::make_unique<CDoc>(*entorno);
  if (!doc->NuevoDocumento()) return 1;
  // Every run keeps its trail (a few per cent of a run), so the results dialog explains every
  // row, an inconsistent holder's included, without valuing again.
  doc->FijarExplicaciones(true);
  entorno->FijarDocumento(doc.get());
  marco = std::make_unique<CMainFrame>(*entorno, *doc, crearDerecha);
  entorno->FijarVentana(marco.get());
  if (auto* operaciones = qobject_cast<CCarteraVw*>(marco->Derecha())) {
    // F6 lands in the grid, whose focus the view's delete rule asks for.
    marco->focoDerecha = &operaciones->Grid();
    marco->puedeBorrarOperacion = [operaciones] { return operaciones->PuedeBorrar(); };
    marco->borrarOperacion = [operaciones] { operaciones->BorrarOperacion(); };
    marco->filaActual = [operaciones] { return operaciones->FilaOperacionActual() + 1; };
    // A column's help, by its number, as a pop-up beside the current cell.
    connect(operaciones, &CVSGridView::AyudaPedida, this, [this, operaciones](int contexto) {
      CVSFlexGrid& grid = operaciones->Grid();
      const QRect celda = grid.visualRect(grid.currentIndex());
      MostrarAyudaEmergente(*entorno, RutaAyuda(), static_cast<uint32_t>(contexto),
                            grid.viewport()->mapToGlobal(celda.bottomLeft()));
    });
  }
  marco->cambiarIdioma = [this](char l) { CambiarIdioma(l); };
  marco->acercaDe = [this] { AcercaDe(); };
  marco->ayuda = [this] {
    if (ayuda) ayuda(*this);
  };
  marco->resultados = [this] {
    if (resultados) resultados(*this);
  };
  // The About box's links: the desktop's launcher, whose exit status tells a link no program
  // took (a desktop without a browser or mail program).
  FijarLanzadorEnlaces(LanzadorEscritorio());
  // The dialogs' "Ayuda" buttons (the results dialog's topic 10) open the book of the language.
  FijarManejadorAyuda([this](QWidget*, int tema) {
    AbrirAyudaTema(*entorno, RutaAyuda(), static_cast<uint32_t>(tema));
  });
  marco->Arbol()->ActualizacionInicial([this] { AplicarIdioma(); });

  // 15-16.
  marco->RestaurarDisposicion();
  marco->repaint();
  if (config.RedEsRemota()) marco->IniciarTemporizador();
  return -1;
}

void CAplicacion::Terminar() {
  if (terminada) return;
  terminada = true;
  FijarManejadorAyuda(nullptr);
  FijarLanzadorEnlaces(nullptr);
  CerrarVentanaAyuda(*entorno);
  if (marco) marco->GuardarDisposicion();
  marco.reset();
  if (doc) doc->CerrarDocumento();
  doc.reset();
  entorno->Configuracion().BorrarResultados();
}

void CAplicacion::CargarRecursosIdioma() {
  nombreBiblioteca[7] = letra;
  nombreAyuda[6] = Mayuscula(letra);
  FijarIdiomaMensajes(letra);
  CargarTraduccionesQt(letra);
  const std::string local = entorno->Configuracion().DirectorioLocal();
  long error = 0;
  if (!entorno->Recursos().CargarBiblioteca(local + nombreBiblioteca, &error)) {
    // The program's own Castilian set serves; the help path stays as it was.
    AvisarFalloBiblioteca(*entorno, ResolverRuta(local + nombreBiblioteca), error);
    return;
  }
  rutaAyuda = local + nombreAyuda;
}

void CAplicacion::CambiarIdioma(char l) {
  if (l == 0 || !std::strchr("ECGVecgv", l)) return;
  letra = static_cast<char>(l >= 'A' && l <= 'Z' ? l - 'A' + 'a' : l);
  AplicarIdioma();
}

void CAplicacion::AplicarIdioma() {
  entorno->Configuracion().EscribirTexto("Idioma", "IdiomaV", std::string(1, letra));
  CargarRecursosIdioma();
  if (marco) marco->AplicarMenu();
  if (doc) doc->CambioDeIdioma();
  if (marco) marco->ActualizarEstado();
}

void CAplicacion::MostrarIntroduccion() {
  CConfiguracion& config = entorno->Configuracion();
  if (config.LeerEntero("Aplicacion", "Introduccion", 1) != 1 || !introduccion) return;
  if (introduccion(*this)) config.EscribirEntero("Aplicacion", "Introduccion", 0);
}

void CAplicacion::AcercaDe() {
  if (acercaDe) acercaDe(*this);
}
