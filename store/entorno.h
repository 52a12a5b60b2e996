#pragma once
// CEntorno is everything the core asks of the world outside it: drawing a composed catalogue
// message and returning the button chosen, a plain message box, the wait cursor, the progress of
// a long task, choosing a holder or an operation to find, the string resources of the current
// language and the settings of the installation. The interface implements it with Qt, tarvimo-cli
// with the terminal, the tests with a scripted fake that records every message.
//
// The core holds no environment of its own: the document gets one at creation and hands it to
// its databases, tables and messages, which never outlive it. Not owned by the core. Interface
// thread only.

#include <string>

class CConfiguracion;

enum Icono { ICONO_EXCLAMACION, ICONO_INFORMACION, ICONO_STOP, ICONO_PREGUNTA };

// Bits of the message dialog's button mask, in the order of its button table.
inline constexpr unsigned BOTON_ACEPTAR = 1;
inline constexpr unsigned BOTON_CANCELAR = 2;
inline constexpr unsigned BOTON_CONTINUAR = 4;
inline constexpr unsigned BOTON_CORREGIR = 8;
inline constexpr unsigned BOTON_CONFIRMAR = 16;
inline constexpr unsigned BOTON_BORRAR = 32;

// A catalogue message as CDlgMensaje composed it, ready to be drawn. Texts in Windows-1252.
struct CMensajeCompuesto {
  std::string clave;  // the key as looked up (7 characters); empty for a message without key
  std::string titulo;
  std::string texto;
  Icono icono = ICONO_INFORMACION;
  unsigned botones = 0;  // BOTON_* bits
};

class CEntorno {
 public:
  virtual ~CEntorno() = default;

  // Shows the message modally. Returns the result of the button pressed (Aceptar 1, Cancelar 2,
  // Continuar 3, Corregir 5, Confirmar 6, Borrar 7), or 2 when the dialog was closed otherwise.
  virtual int PresentarMensaje(const CMensajeCompuesto& mensaje) = 0;
  // A plain message box with an OK button (texts that cannot come from the catalogue).
  virtual void CajaMensaje(const std::string& texto, Icono icono) = 0;
  // A question with Yes and No buttons; true for Yes.
  virtual bool PreguntarSiNo(const std::string& texto) = 0;

  virtual void CursorEspera(bool activo) = 0;

  // Progress of the reorganisation of one table: Iniciar shows that `tabla` is being rebuilt,
  // Avanzar moves the bar (0..100), Terminar shows that the work ended and returns when the user
  // has acknowledged it (the interface waits for "Salir").
  virtual void IniciarProgreso(const std::string& tabla) = 0;
  virtual void AvanzarProgreso(int posicion) = 0;
  virtual void TerminarProgreso() = 0;

  // Choosers of the find commands: the holder name, or the search key of an operation
  // (description without surrounding blanks followed by the date as DDMMYYYY). False when the
  // user cancelled.
  virtual bool ElegirTitular(std::string* nombre) = 0;
  virtual bool ElegirOperacion(std::string* clave) = 0;

  // String resource `numero` in the current language (the program's Castilian set when the
  // language library lacks it); empty when neither has it.
  virtual std::string Cadena(int numero) = 0;
  virtual CConfiguracion& Configuracion() = 0;
};
