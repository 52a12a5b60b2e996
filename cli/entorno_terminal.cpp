#include "cli/entorno_terminal.h"

#include <unistd.h>

#include <iostream>

#include "store/base_datos.h"
#include "store/codificacion.h"
#include "store/mensaje.h"

CEntornoTerminal::CEntornoTerminal(const std::string& ruta_ini) : configuracion(ruta_ini) {}

void CEntornoTerminal::AplicarIdioma() {
  const char letra = configuracion.IdiomaActual();
  FijarDirectorioMensajes(configuracion.DirectorioLocal());
  FijarIdiomaMensajes(letra);
  std::string biblioteca = "RKD99W_X.DLL";
  biblioteca[7] = letra;
  long error = 0;
  if (!recursos.CargarBiblioteca(ResolverRuta(configuracion.DirectorioLocal() + biblioteca),
                                 &error)) {
    CajaMensaje(RellenarTexto("No se ha podido cargar DLL de idioma. \nError: %ld", {error}),
                ICONO_EXCLAMACION);
  }
}

namespace {

// Catalogue messages that name a menu of the windowed program, and the command that does the
// same here.
struct COrdenDeMenu {
  const char* clave;
  const char* orden;
};
constexpr COrdenDeMenu kOrdenesDeMenu[] = {
    {"WIN052 ", "tarvimo-cli reorganizar"},
    {"NOCORT ", "tarvimo-cli reorganizar"},
    {"NOSOBR ", "tarvimo-cli reorganizar"},
};

// Messages that say what a command did, not that it failed.
constexpr const char* kInformes[] = {"NORECU ", "NOPERD "};
// Failures the catalogue shows with the information icon.
constexpr const char* kFallosInformativos[] = {"WIN048 "};

}  // namespace

int CEntornoTerminal::PresentarMensaje(const CMensajeCompuesto& mensaje) {
  ++mensajesMostrados;
  if (mensaje.icono == ICONO_EXCLAMACION || mensaje.icono == ICONO_STOP) ++fallosMostrados;
  for (const char* clave : kFallosInformativos) {
    if (mensaje.clave == clave) ++fallosMostrados;
  }
  for (const char* clave : kInformes) {
    if (mensaje.clave == clave) ++informesMostrados;
  }
  std::string texto = mensaje.texto;
  // The retry question of a refused open is answered here as a user who does not retry: asked
  // on a terminal it would wait for an answer that never comes.
  if (mensaje.clave == "WIN055 ") {
    const size_t pregunta = texto.find('\n');
    if (pregunta != std::string::npos) {
      texto.erase(pregunta);
      while (!texto.empty() && texto.back() == ' ') texto.pop_back();
    }
  }
  std::string linea = mensaje.titulo.empty() ? texto : mensaje.titulo + ": " + texto;
  for (const COrdenDeMenu& o : kOrdenesDeMenu) {
    if (mensaje.clave != o.clave) continue;
    // The menu is the windowed program's; on the command line the command does it. The words
    // around it are the catalogue's, in the interface language.
    CDlgMensaje dlg(*this);
    if (dlg.CargarMensaje("NOMENU ", true)) {
      linea += " " + RellenarTexto(dlg.Texto(), {o.orden});
    } else {
      linea += std::string(" (") + o.orden + ")";
    }
  }
  // Each table the command opens again would say it again: once is enough.
  if (linea != ultimaLinea) std::cerr << AUtf8(linea) << std::endl;
  ultimaLinea = linea;
  // A retry question is answered as a user who does not retry.
  return 2;
}

void CEntornoTerminal::CajaMensaje(const std::string& texto, Icono icono) {
  ++mensajesMostrados;
  if (icono == ICONO_EXCLAMACION || icono == ICONO_STOP) ++fallosMostrados;
  std::cerr << AUtf8(texto) << std::endl;
}

bool CEntornoTerminal::PreguntarSiNo(const std::string& texto) {
  std::cerr << AUtf8(texto) << " [s/N] " << std::flush;
  if (sinPreguntas || !::isatty(STDIN_FILENO)) {
    std::cerr << std::endl;
    return false;
  }
  std::string respuesta;
  if (!std::getline(std::cin, respuesta)) return false;
  return !respuesta.empty() &&
         (respuesta[0] == 's' || respuesta[0] == 'S' || respuesta[0] == 'y' || respuesta[0] == 'Y');
}

void CEntornoTerminal::IniciarProgreso(const std::string& tabla) {
  tablaProgreso = tabla;
  ultimaPosicion = -1;
  DibujarBarra(0);
}

void CEntornoTerminal::AvanzarProgreso(int posicion) { DibujarBarra(posicion); }

void CEntornoTerminal::TerminarProgreso() {
  if (::isatty(STDERR_FILENO)) {
    DibujarBarra(100);
    std::cerr << std::endl;
  } else {
    // A log gets one line per table, not a bar redrawn in place.
    std::cerr << AUtf8(Cadena(22001)) << tablaProgreso << AUtf8(Cadena(63017)) << std::endl;
  }
}

void CEntornoTerminal::DibujarBarra(int posicion) {
  if (!::isatty(STDERR_FILENO)) return;
  if (posicion < 0) posicion = 0;
  if (posicion > 100) posicion = 100;
  if (posicion == ultimaPosicion) return;
  ultimaPosicion = posicion;
  const int llenos = posicion / 5;
  std::cerr << '\r' << AUtf8(Cadena(22001)) << tablaProgreso << " [" << std::string(llenos, '#')
            << std::string(20 - llenos, ' ') << "] " << posicion << "%" << std::flush;
}

bool CEntornoTerminal::ElegirTitular(std::string*) { return false; }

bool CEntornoTerminal::ElegirOperacion(std::string*) { return false; }
