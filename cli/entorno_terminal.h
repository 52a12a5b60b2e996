#pragma once
// CEntornoTerminal is tarvimo-cli's CEntorno: catalogue messages and plain boxes go to standard
// error as "title: text" (a message that names a menu of the windowed program also names the
// command that does the same; one just shown is not shown again at once), every retry question
// is answered as a user who declines to retry, yes/no questions are read from the terminal (no
// answer means no), and the reorganisation's progress is a bar on standard error. Texts reach the
// terminal in UTF-8. The string resources are those of the language library of the settings file's
// language.

#include <cstdio>
#include <string>
#include <vector>

#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/recursos.h"

class CEntornoTerminal : public CEntorno {
 public:
  explicit CEntornoTerminal(const std::string& ruta_ini);

  int PresentarMensaje(const CMensajeCompuesto& mensaje) override;
  void CajaMensaje(const std::string& texto, Icono icono) override;
  bool PreguntarSiNo(const std::string& texto) override;
  void CursorEspera(bool) override {}
  void IniciarProgreso(const std::string& tabla) override;
  void AvanzarProgreso(int posicion) override;
  void TerminarProgreso() override;
  bool ElegirTitular(std::string* nombre) override;
  bool ElegirOperacion(std::string* clave) override;
  std::string Cadena(int numero) override { return recursos.Cadena(numero); }
  CConfiguracion& Configuracion() override { return configuracion; }

  // Loads the language library of the settings' language and points the message catalogue at
  // the local directory and that language.
  void AplicarIdioma();
  // Questions get no answer from the terminal (a session reads its commands there): always no.
  void FijarSinPreguntas(bool sin) { sinPreguntas = sin; }
  // Messages shown so far (so a session can tell a refused command).
  int MensajesMostrados() const { return mensajesMostrados; }
  // Of them, those that report a failure (exclamation or stop icon): a table or index that is
  // missing, damaged or refused, a write that failed.
  int FallosMostrados() const { return fallosMostrados; }
  // Of them, those that only report what was done (a reorganisation that recovered records).
  int InformesMostrados() const { return informesMostrados; }
  // A message is not repeated right after itself; the next command may say it again.
  void OlvidarUltimoMensaje() { ultimaLinea.clear(); }

 private:
  void DibujarBarra(int posicion);

  CConfiguracion configuracion;
  CRecursos recursos;
  bool sinPreguntas = false;
  int mensajesMostrados = 0;
  int fallosMostrados = 0;
  int informesMostrados = 0;
  std::string ultimaLinea;
  std::string tablaProgreso;
  int ultimaPosicion = -1;
};

// A terminal has no buttons: the sentences of a catalogue text (Windows-1252) that tell which of
// the dialog's buttons to press, those that name two or more of `botones` (their labels as the
// string resources give them, "&" marks ignored, case ignored), are left out; the rest stays
// as it is.
std::string SinIndicacionDeBotones(const std::string& texto,
                                   const std::vector<std::string>& botones);
