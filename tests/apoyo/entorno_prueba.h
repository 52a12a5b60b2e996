#pragma once
// CEntornoPrueba is the tests' CEntorno: it records every message, box, question and progress
// step, answers messages and questions from a script (when the script runs out: 2 to a message,
// as a user who declines to retry; No to a question), and serves the compiled-in Castilian
// strings unless a test overrides one. Its settings are a CConfiguracion on a file the test
// chooses. A test hands it to what it builds (CDoc, CBaseDatos, CTabla, CDlgMensaje, and the
// interface's dialogs and windows).

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store/configuracion.h"
#include "store/entorno.h"

class CEntornoPrueba : public CEntorno {
 public:
  explicit CEntornoPrueba(const std::string& ruta_ini);

  int PresentarMensaje(const CMensajeCompuesto& mensaje) override;
  void CajaMensaje(const std::string& texto, Icono icono) override;
  bool PreguntarSiNo(const std::string& texto) override;
  void CursorEspera(bool activo) override;
  void IniciarProgreso(const std::string& linea) override;
  void AvanzarProgreso(int posicion) override;
  void TerminarProgreso() override;
  bool ElegirTitular(std::string* nombre) override;
  bool ElegirOperacion(std::string* clave) override;
  std::string Cadena(int numero) override;
  CConfiguracion& Configuracion() override { return configuracion; }

  // Script.
  std::deque<int> respuestas;                   // to PresentarMensaje
  std::deque<bool> respuestasSiNo;              // to PreguntarSiNo
  std::deque<std::string> titularesElegidos;    // to ElegirTitular (empty deque: cancelled)
  std::deque<std::string> operacionesElegidas;  // to ElegirOperacion
  std::map<int, std::string> cadenas;           // overrides of string resources
  // When set, answers a message instead of the script (after it is recorded).
  std::function<int(const CMensajeCompuesto&)> alPresentar;

  // Record.
  std::vector<CMensajeCompuesto> mensajes;
  std::vector<std::string> cajas;
  std::vector<std::string> preguntas;
  std::vector<std::string> progreso;  // "inicio:<line>", "<n>", "fin"
  int cursorEspera = 0;               // depth of nested wait cursors
  int cursoresMostrados = 0;

  // The keys of the messages shown, in order.
  std::vector<std::string> Claves() const;
  void Olvidar();

 private:
  CConfiguracion configuracion;
};
