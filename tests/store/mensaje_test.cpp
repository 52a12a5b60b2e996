// CDlgMensaje over a small hand-made catalogue: key normalisation, title, text with the extra
// text, buttons by name, the message shown while another is on the screen.

#include "store/mensaje.h"

#include <gtest/gtest.h>

#include "directorio_temporal.h"
#include "entorno_prueba.h"
#include "store/base_datos.h"
#include "store/tabla.h"
#include "xbase/engine.h"

namespace {

using xbase::Engine;

// One catalogue record as the tests write it. botones goes to NUMBOTONES and nombres to
// TEXTBOTONE, where '@' ends or separates the button names, as in ACEPTAR@CANCELAR. CODERROR has
// no member here, so it stays as AppendBlank leaves it.
struct CFila {
  std::string clave, titulo, texto;
  int botones;
  std::string nombres;
};

// Creates the table, opens it, builds the tag and then appends the rows, so the tag exists before
// the first key is written. Write and AppendBlank name no table: they act on the one opened here.
// A failed ASSERT returns from this helper only, and SetUp carries on with its next statement.
void CrearCatalogo(const std::string& ruta, const std::vector<CFila>& filas) {
  Engine& motor = Engine::Instance();
  ASSERT_TRUE(motor.CreateTable(ruta, {{"CLAVE", 'C', 7, 0},
                                       {"CODERROR", 'C', 10, 0},
                                       {"TITUERROR", 'C', 15, 0},
                                       {"TEXTERROR", 'C', 120, 0},
                                       {"NUMBOTONES", 'N', 1, 0},
                                       {"TEXTBOTONE", 'C', 40, 0}}));
  ASSERT_NE(motor.Open(ruta, "CATALOGO", xbase::kModeExclusive), 0);
  ASSERT_TRUE(motor.CreateTag("", "CLAVE", "CLAVE", 1, false, ".NOT.DELETED()"));
  for (const CFila& f : filas) {
    ASSERT_EQ(motor.AppendBlank(), xbase::kAppendOk);
    ASSERT_TRUE(motor.Write("CLAVE", xbase::kKindText, f.clave.c_str()));
    ASSERT_TRUE(motor.Write("TITUERROR", xbase::kKindText, f.titulo.c_str()));
    ASSERT_TRUE(motor.Write("TEXTERROR", xbase::kKindText, f.texto.c_str()));
    // Write takes the address of the value, so the int is first copied into a variable of exactly
    // 32 bits, the width that goes with kKindInteger.
    const int32_t n = f.botones;
    ASSERT_TRUE(motor.Write("NUMBOTONES", xbase::kKindInteger, &n));
    ASSERT_TRUE(motor.Write("TEXTBOTONE", xbase::kKindText, f.nombres.c_str()));
  }
  // Gives up the exclusive opening before the code under test needs the same file.
  motor.Close();
}

class MensajeTest : public ::testing::Test {
 protected:
  // The directory and the language are set through free functions, not on a dialog, so they
  // outlive a test. Both are set again here because ElIdiomaEligeElCatalogo leaves the language at
  // 'c'.
  void SetUp() override {
    FijarDirectorioMensajes(dir.Ruta());
    FijarIdiomaMensajes('e');
    CrearCatalogo(
        dir.Ruta() + "ERRORESE.DBF",
        {{"WIN05  ", "Corto", "Clave de cinco letras", 1, "ACEPTAR@"},
         {"WIN055 ", "Tabla bloqueada", "No se puede abrir:", 2, "ACEPTAR@CANCELAR"},
         {"WIN048 ", "Aviso", "Falta el fichero%s; revise la instalaci\xF3n", 1, "ACEPTAR@"},
         {"KD00001", "Venta", "Venta sin compra (100%d)", 2, "VERIFICAR@CANCELAR"},
         {"KD00002", "TituloLargo1234", "", 1, "NADA@"},
         {"KD00003", " Blanco", "Con   ", 1, "BORRAR@"},
         {"NOCORT ", "Tabla", "La tabla %s cuenta %d y guarda %u.", 1, "ACEPTAR@"}});
    // Shares the key KD00001 with the other catalogue but differs in title, text and buttons, so a
    // test can tell which of the two files was read.
    CrearCatalogo(dir.Ruta() + "ERRORESC.DBF",
                  {{"KD00001", "Venda", "Venda sense compra", 1, "ACCEPTAR@"}});
  }
  // The engine is a single instance shared by the tests, and TearDown runs before the members are
  // destroyed, so tables are closed while their directory still exists.
  void TearDown() override { Engine::Instance().CloseAll(); }

  // Declared before entorno, whose initialiser calls dir.Ruta(); swapping the two would use dir
  // before it is constructed.
  CDirectorioTemporal dir;
  CEntornoPrueba entorno{dir.Ruta() + "tarvimo.INI"};
};

// A short key is padded with blanks and a long one is cut: "WIN05" finds "WIN05  " and not "WIN055
// ", while "WIN055 X" loses its eighth character and finds "WIN055 ". An empty key loads nothing.
TEST_F(MensajeTest, LaClaveSeAjustaASieteCaracteres) {
  CDlgMensaje corta{entorno};
  EXPECT_TRUE(corta.CargarMensaje("WIN05", false));
  EXPECT_EQ(corta.Texto(), "Clave de cinco letras");
  CDlgMensaje larga{entorno};
  EXPECT_TRUE(larga.CargarMensaje("WIN055 X", false));
  // The title is cut at its first blank, so "Tabla bloqueada" gives "Tabla".
  EXPECT_EQ(larga.Titulo(), "Tabla");
  CDlgMensaje vacia{entorno};
  EXPECT_FALSE(vacia.CargarMensaje("", false));
}

TEST_F(MensajeTest, TituloTextoYBotones) {
  struct Caso {
    std::string clave;
    std::string titulo;
    std::string texto;
    unsigned botones;
  };
  // The expected mask is the OR of the names in TEXTBOTONE. The name VERIFICAR gives the
  // BOTON_CORREGIR bit, so the catalogue word and the constant differ.
  const Caso casos[] = {
      {"WIN055 ", "Tabla", "No se puede abrir:", BOTON_ACEPTAR | BOTON_CANCELAR},
      {"KD00001", "Venta", "Venta sin compra (100%d)", BOTON_CORREGIR | BOTON_CANCELAR},
      {"WIN05  ", "Corto", "Clave de cinco letras", BOTON_ACEPTAR},
      // A one-word title filling its field is kept whole; an unknown name adds no button.
      {"KD00002", "TituloLargo1234", "", 0},
      // A title starting with a blank has no first word; trailing blanks leave the text.
      {"KD00003", "", "Con", BOTON_BORRAR},
  };
  for (const Caso& c : casos) {
    CDlgMensaje dlg{entorno};
    ASSERT_TRUE(dlg.CargarMensaje(c.clave, false)) << c.clave;
    EXPECT_EQ(dlg.Titulo(), c.titulo) << c.clave;
    EXPECT_EQ(dlg.Texto(), c.texto) << c.clave;
    EXPECT_EQ(dlg.Botones(), c.botones) << c.clave;
  }
  // With true as second argument the record is found but its buttons are left out: WIN055 names
  // two and the mask stays 0.
  CDlgMensaje soloTextos{entorno};
  ASSERT_TRUE(soloTextos.CargarMensaje("WIN055 ", true));
  EXPECT_EQ(soloTextos.Botones(), 0u);
}

// With a %s in the catalogue text the extra goes in its place with nothing added, which is why
// this extra brings its own leading blank. Without a %s it goes at the end after one blank: "No se
// puede abrir:" plus "OPERACIONES" gives "No se puede abrir: OPERACIONES".
TEST_F(MensajeTest, ElTextoExtraVaEnSuHuecoODetras) {
  CDlgMensaje hueco{entorno};
  hueco.Mostrar("WIN048 ", ICONO_INFORMACION, " /datos/CARTERAS.DBF");
  CDlgMensaje detras{entorno};
  detras.Mostrar("WIN055 ", ICONO_EXCLAMACION, "OPERACIONES");
  CDlgMensaje formato{entorno};
  // The catalogue's text is never a format: "%d" prints as typed.
  formato.Mostrar("KD00001", ICONO_INFORMACION, "");
  ASSERT_EQ(entorno.mensajes.size(), 3u);
  EXPECT_EQ(entorno.mensajes[0].texto,
            "Falta el fichero /datos/CARTERAS.DBF; revise la instalaci\xF3n");
  EXPECT_EQ(entorno.mensajes[1].texto, "No se puede abrir: OPERACIONES");
  EXPECT_EQ(entorno.mensajes[1].icono, ICONO_EXCLAMACION);
  EXPECT_EQ(entorno.mensajes[2].texto, "Venta sin compra (100%d)");
  EXPECT_EQ(entorno.mensajes[2].clave, "KD00001");
}

TEST_F(MensajeTest, VariosValoresVanCadaUnoASuHueco) {
  CDlgMensaje con_valores{entorno};
  // The values are taken in order by %s, %d and %u, so the list must follow the order of the
  // placeholders in the catalogue text.
  con_valores.MostrarCon("NOCORT ", ICONO_EXCLAMACION, {"/d/OPERACIONES.DBF", 7L, 3L});
  // A value that looks like a placeholder is text, never read again.
  CDlgMensaje raro{entorno};
  raro.MostrarCon("NOCORT ", ICONO_EXCLAMACION, {"%s%d", 1L, 2L});
  // Missing from the catalogue: the key and the values, so nothing is lost.
  CDlgMensaje sin_clave{entorno};
  sin_clave.MostrarCon("NOESTA ", ICONO_INFORMACION, {"A", 2L});
  ASSERT_EQ(entorno.mensajes.size(), 3u);
  EXPECT_EQ(entorno.mensajes[0].texto, "La tabla /d/OPERACIONES.DBF cuenta 7 y guarda 3.");
  EXPECT_EQ(entorno.mensajes[0].titulo, "Tabla");
  EXPECT_EQ(entorno.mensajes[0].clave, "NOCORT ");
  EXPECT_EQ(entorno.mensajes[0].icono, ICONO_EXCLAMACION);
  EXPECT_EQ(entorno.mensajes[1].texto, "La tabla %s%d cuenta 1 y guarda 2.");
  // Two blanks follow NOESTA: one is the seventh character of the key, the other separates the key
  // from the first value.
  EXPECT_EQ(entorno.mensajes[2].texto, "NOESTA  A 2");
  EXPECT_EQ(entorno.mensajes[2].botones, BOTON_ACEPTAR);
}

// When no record is found the text is the extra, or the key if there is no extra. The title is
// then empty and ACEPTAR is the one button, so the message can still be answered.
TEST_F(MensajeTest, UnaClaveQueNoEstaMuestraElExtraOLaClave) {
  CDlgMensaje conExtra{entorno};
  // The answer queued here comes back as the result of Mostrar.
  entorno.respuestas = {1};
  EXPECT_EQ(conExtra.Mostrar("NOESTA ", ICONO_INFORMACION, "algo pasa"), 1);
  CDlgMensaje sinExtra{entorno};
  sinExtra.Mostrar("NOESTA ", ICONO_INFORMACION, "");
  CDlgMensaje sinClave{entorno};
  sinClave.Mostrar("", ICONO_INFORMACION, "solo texto");
  ASSERT_EQ(entorno.mensajes.size(), 3u);
  for (const auto& m : entorno.mensajes) {
    EXPECT_EQ(m.titulo, "");
    EXPECT_EQ(m.botones, BOTON_ACEPTAR);
  }
  EXPECT_EQ(entorno.mensajes[0].texto, "algo pasa");
  EXPECT_EQ(entorno.mensajes[1].texto, "NOESTA ");
  EXPECT_EQ(entorno.mensajes[2].texto, "solo texto");
}

TEST_F(MensajeTest, ElIdiomaEligeElCatalogo) {
  FijarIdiomaMensajes('x');
  EXPECT_EQ(IdiomaMensajes(), 'e');
  FijarIdiomaMensajes('c');
  // The Catalan record spells its button ACCEPTAR, which is not the Castilian name. String 101
  // supplies that word, in other capitals, and the button still becomes BOTON_ACEPTAR.
  entorno.cadenas[101] = "Acceptar";
  CDlgMensaje dlg{entorno};
  ASSERT_TRUE(dlg.CargarMensaje("KD00001", false));
  EXPECT_EQ(dlg.Texto(), "Venda sense compra");
  EXPECT_EQ(dlg.Botones(), BOTON_ACEPTAR);
}

// The callback runs while the outer message is being presented. The inner Mostrar must return -1
// at once and leave no second entry in entorno.mensajes, while the outer one still returns its own
// answer, 2.
TEST_F(MensajeTest, UnMensajeMientrasOtroEstaEnPantallaNoSeMuestra) {
  int interior = 0;
  entorno.alPresentar = [&](const CMensajeCompuesto&) {
    // The outer message is already recorded when the callback runs, so the size is 1 then. If the
    // inner message were presented after all, the size would be 2 and the guard would stop an
    // endless recursion.
    if (entorno.mensajes.size() == 1) {
      CDlgMensaje otro{entorno};
      interior = otro.Mostrar("KD00001", ICONO_INFORMACION, "");
    }
    return 2;
  };
  CDlgMensaje dlg{entorno};
  EXPECT_EQ(dlg.Mostrar("WIN055 ", ICONO_EXCLAMACION, ""), 2);
  EXPECT_EQ(interior, -1);
  EXPECT_EQ(entorno.mensajes.size(), 1u);
}

// The cut is at the first blank, so a leading blank gives an empty word and a text without blanks
// is returned whole.
TEST(PrimeraPalabra, Casos) {
  EXPECT_EQ(PrimeraPalabra("Error grave"), "Error");
  EXPECT_EQ(PrimeraPalabra("Aviso"), "Aviso");
  EXPECT_EQ(PrimeraPalabra(" Aviso"), "");
  EXPECT_EQ(PrimeraPalabra(""), "");
}

}  // namespace
