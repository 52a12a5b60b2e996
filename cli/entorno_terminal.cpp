#include "cli/entorno_terminal.h"

#include <unistd.h>

#include <iostream>
#include <utility>
#include <vector>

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

// The buttons of a message and the string resources of their labels, as the dialog shows them.
constexpr std::pair<unsigned, int> kCadenasDeBotones[] = {
    {BOTON_ACEPTAR, 101},  {BOTON_CANCELAR, 103},  {BOTON_CONTINUAR, 105},
    {BOTON_CORREGIR, 108}, {BOTON_CONFIRMAR, 110}, {BOTON_BORRAR, 111},
};

std::string Mayusculas(const std::string& cp1252) {
  std::string sin;
  for (char c : cp1252)
    if (c != '&') sin += c;
  return MayusculasCp1252(sin);
}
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
  // Aceptar and Cancelar are the dialog's; the terminal answers as a user who does not retry.
  if ((mensaje.botones & (mensaje.botones - 1)) != 0) {
    std::vector<std::string> nombres;
    for (const auto& [bit, cadena] : kCadenasDeBotones)
      if ((mensaje.botones & bit) != 0) nombres.push_back(Cadena(cadena));
    texto = SinIndicacionDeBotones(texto, nombres);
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

std::string SinIndicacionDeBotones(const std::string& texto,
                                   const std::vector<std::string>& botones) {
  std::vector<std::string> nombres;
  for (const std::string& b : botones)
    if (!Mayusculas(b).empty()) nombres.push_back(Mayusculas(b));
  std::string salida;
  size_t inicio = 0;
  while (inicio < texto.size()) {
    // A sentence ends after ". " or at a line break, or with the text.
    size_t fin = inicio;
    while (fin < texto.size() && texto[fin] != '\n' &&
           !(texto[fin] == '.' && (fin + 1 == texto.size() || texto[fin + 1] == ' ')))
      ++fin;
    if (fin < texto.size()) ++fin;  // the full stop or the line break belongs to it
    const std::string frase = texto.substr(inicio, fin - inicio);
    const std::string mayusculas = Mayusculas(frase);
    int nombrados = 0;
    for (const std::string& n : nombres)
      if (mayusculas.find(n) != std::string::npos) ++nombrados;
    if (nombrados < 2) salida += frase;
    inicio = fin;
  }
  while (!salida.empty() && (salida.back() == ' ' || salida.back() == '\n')) salida.pop_back();
  return salida.empty() ? texto : salida;
}
