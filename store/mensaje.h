#pragma once
// The message catalogue and CDlgMensaje. Errors, warnings and questions are keys ("WIN055 ",
// "KD00003") looked up, at the moment of showing, in the catalogue table ERRORES + language
// letter of the catalogue directory: a title, a text and the buttons to offer. CDlgMensaje
// composes the message (key, icon, the caller's extra text) and hands it to the environment to be
// drawn; it returns the button chosen. Create one on the stack per message. Interface thread only.

#include <memory>
#include <string>

#include "store/entorno.h"
#include "store/recursos.h"

class CBaseDatos;

// Program-wide state of the catalogue: its directory (initially empty) and language letter
// (initially 'e'; a letter outside "ecgvECGV" is ignored).
void FijarDirectorioMensajes(const std::string& directorio);
void FijarIdiomaMensajes(char letra);
char IdiomaMensajes();
const std::string& DirectorioMensajes();

class CDlgMensaje {
 public:
  // The message is drawn by entorno. With no database one is made; an unconfigured one is set
  // up on the catalogue directory.
  explicit CDlgMensaje(CEntorno& entorno, CBaseDatos* base_datos = nullptr);
  virtual ~CDlgMensaje();
  CDlgMensaje(const CDlgMensaje&) = delete;
  CDlgMensaje& operator=(const CDlgMensaje&) = delete;

  // Shows the message of `clave` with `icono` and the caller's extra text; returns the button
  // chosen (1 Aceptar ... 7 Borrar, 2 when closed), or -1 when another message is being shown.
  int Mostrar(const std::string& clave, Icono icono, const std::string& extra);
  // As Mostrar, for a catalogue text with several placeholders (%s, %d, %u), each filled in
  // order by RellenarTexto. A key missing from the catalogue shows the key and the values.
  int MostrarCon(const std::string& clave, Icono icono,
                 std::initializer_list<CArgumento> argumentos);
  // Loads title, text and (unless solo_textos) buttons of `clave`; true when found.
  bool CargarMensaje(const std::string& clave, bool solo_textos);

  const std::string& Titulo() const { return titulo; }
  const std::string& Texto() const { return texto; }
  unsigned Botones() const { return botones; }

 private:
  void BotonPorNombre(const std::string& nombre);
  // Hands the composed message to the environment.
  int Presentar(const std::string& clave, Icono icono);

  CEntorno& entorno;
  CBaseDatos* baseDatos = nullptr;
  std::unique_ptr<CBaseDatos> baseDatosPropia;
  std::string titulo;
  std::string texto;
  unsigned botones = 0;
  int resultado = -1;
};

// The first word of t: the characters before its first blank (all of t without one; empty when
// t starts with a blank).
std::string PrimeraPalabra(const std::string& t);
