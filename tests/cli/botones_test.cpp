// The terminal has no Aceptar or Cancelar: a catalogue text's instruction to press them is left
// out, in every language, and nothing else of the text changes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/entorno_terminal.h"
#include "instalacion_prueba.h"
#include "store/codificacion.h"
#include "store/mensaje.h"

namespace {

TEST(BotonesEnElTerminal, FrasesQueNombranLosBotones) {
  struct Caso {
    const char* texto;  // UTF-8
    std::vector<std::string> botones;
    const char* queda;
  };
  const Caso casos[] = {
      {"No se ha podido bloquear el registro porque otra copia del programa lo está usando. "
       "Pulse Aceptar para intentarlo de nuevo o Cancelar para desistir.",
       {"Aceptar", "Cancelar"},
       "No se ha podido bloquear el registro porque otra copia del programa lo está usando."},
      {"No s'ha pogut afegir el registre: el disc és ple o l'escriptura ha fallat. Allibereu "
       "espai i premeu Accepta per tornar-ho a provar, o Cancel·la per desistir.",
       {"&Accepta", "Cancel·la"},
       "No s'ha pogut afegir el registre: el disc és ple o l'escriptura ha fallat."},
      // The instruction in the middle; the rest keeps its sentences and line breaks.
      {"Primera.\nPULSE aceptar o cancelar.\nTercera. Cuarta.",
       {"Aceptar", "Cancelar"},
       "Primera.\nTercera. Cuarta."},
      // One button named is no instruction to choose; no buttons, nothing to leave out.
      {"Pulse Aceptar. Otra cosa.", {"Aceptar", "Cancelar"}, "Pulse Aceptar. Otra cosa."},
      {"Aceptar o Cancelar.", {}, "Aceptar o Cancelar."},
      // A text that is nothing but the instruction stays whole rather than vanish.
      {"Pulse Aceptar o Cancelar.", {"Aceptar", "Cancelar"}, "Pulse Aceptar o Cancelar."},
  };
  for (const auto& c : casos) {
    std::vector<std::string> botones;
    for (const std::string& b : c.botones) botones.push_back(DeUtf8(b));
    EXPECT_EQ(AUtf8(SinIndicacionDeBotones(DeUtf8(c.texto), botones)), c.queda) << c.texto;
  }
}

// The retry question of a refused record lock, as tarvimo-cli prints it in each language.
TEST(BotonesEnElTerminal, ElMensajeImpresoEnLasCuatroLenguas) {
  CInstalacionPrueba inst;
  struct Caso {
    const char* idioma;
    const char* boton;  // the word that must not be printed
  };
  for (const Caso c :
       {Caso{"e", "Aceptar"}, Caso{"c", "Accepta"}, Caso{"g", "Aceptar"}, Caso{"v", "Accepta"}}) {
    CConfiguracion(inst.Ini()).EscribirTexto("Idioma", "IdiomaV", c.idioma);
    CEntornoTerminal entorno(inst.Ini());
    entorno.AplicarIdioma();
    testing::internal::CaptureStderr();
    CDlgMensaje dlg(entorno);
    EXPECT_EQ(dlg.Mostrar("WIN046 ", ICONO_EXCLAMACION, ""), 2) << c.idioma;
    const std::string impreso = testing::internal::GetCapturedStderr();
    EXPECT_GT(impreso.size(), 40u) << c.idioma << ": " << impreso;
    EXPECT_EQ(impreso.find(c.boton), std::string::npos) << c.idioma << ": " << impreso;
    EXPECT_EQ(impreso.find("Cancel"), std::string::npos) << c.idioma << ": " << impreso;
  }
  FijarIdiomaMensajes('e');
}

}  // namespace
