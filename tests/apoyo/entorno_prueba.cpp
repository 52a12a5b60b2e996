/*
 * Plays the user's part for the code under test: messages, boxes, questions and progress steps are
 * appended to lists, and each answer is taken from the front of a queue the test filled
 * beforehand. An empty queue gives a refusal or a cancellation, so an unscripted prompt never
 * blocks.
 */
#include "entorno_prueba.h"

#include "store/recursos.h"

CEntornoPrueba::CEntornoPrueba(const std::string& ruta_ini) : configuracion(ruta_ini) {}

int CEntornoPrueba::PresentarMensaje(const CMensajeCompuesto& mensaje) {
  mensajes.push_back(mensaje);
  // The message is already the last in mensajes when the hook runs, and respuestas is left
  // untouched.
  if (alPresentar) return alPresentar(mensaje);
  if (respuestas.empty()) return 2;
  const int r = respuestas.front();
  respuestas.pop_front();
  return r;
}

void CEntornoPrueba::CajaMensaje(const std::string& texto, Icono) { cajas.push_back(texto); }

bool CEntornoPrueba::PreguntarSiNo(const std::string& texto) {
  preguntas.push_back(texto);
  if (respuestasSiNo.empty()) return false;
  const bool r = respuestasSiNo.front();
  respuestasSiNo.pop_front();
  return r;
}

void CEntornoPrueba::CursorEspera(bool activo) {
  // Balanced calls bring the depth back to 0, while cursoresMostrados only grows and so still
  // tells that a cursor was shown.
  cursorEspera += activo ? 1 : -1;
  if (activo) ++cursoresMostrados;
}

void CEntornoPrueba::IniciarProgreso(const std::string& linea) {
  progreso.push_back("inicio:" + linea);
}

void CEntornoPrueba::AvanzarProgreso(int posicion) { progreso.push_back(std::to_string(posicion)); }

void CEntornoPrueba::TerminarProgreso() { progreso.push_back("fin"); }

bool CEntornoPrueba::ElegirTitular(std::string* nombre) {
  // On a cancellation *nombre keeps what the caller had in it.
  if (titularesElegidos.empty()) return false;
  *nombre = titularesElegidos.front();
  titularesElegidos.pop_front();
  return true;
}

bool CEntornoPrueba::ElegirOperacion(std::string* clave) {
  if (operacionesElegidas.empty()) return false;
  *clave = operacionesElegidas.front();
  operacionesElegidas.pop_front();
  return true;
}

std::string CEntornoPrueba::Cadena(int numero) {
  const auto it = cadenas.find(numero);
  // An override wins even when it is an empty string.
  if (it != cadenas.end()) return it->second;
  const char* castellana = CRecursos::CadenaCastellana(numero);
  return castellana != nullptr ? castellana : "";
}

std::vector<std::string> CEntornoPrueba::Claves() const {
  std::vector<std::string> claves;
  for (const auto& m : mensajes) claves.push_back(m.clave);
  return claves;
}

// Clears the four lists only: queued answers, string overrides and the cursor counts carry over.
void CEntornoPrueba::Olvidar() {
  mensajes.clear();
  cajas.clear();
  preguntas.clear();
  progreso.clear();
}
