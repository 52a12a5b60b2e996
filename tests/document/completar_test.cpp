// Quick-fill of descriptions and the typo hint: the matching rules on tables of cases, then the
// document's lists (the holder's own first, all holders' from OPERACIONES, kept current as the
// document stores).

#include "document/completar.h"

#include <gtest/gtest.h>

#include "doc_prueba.h"
#include "store/tabla.h"

namespace {

// Windows-1252 bytes of the accented letters used below.
const std::string kTelefonicaAcento = "TELEF\xD3NICA";  // TELEFÓNICA
const std::string kEspana =
    "ESPA\xD1"
    "A";  // ESPAÑA

// A row of another holder written straight into OPERACIONES, as another copy would.
void FilaDeOtro(CEntorno& entorno, const std::string& datos, const std::string& id,
                const std::string& descrip) {
  CBaseDatos base{entorno};
  base.Configurar(datos, 0, 1, "");
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1), 1);
  ASSERT_EQ(tabla.AnadirRegistro(), 1);
  ASSERT_EQ(tabla.EscribirTexto("idtitular", id), 1);
  ASSERT_EQ(tabla.EscribirTexto("descrip", descrip), 1);
  ASSERT_EQ(tabla.EscribirTexto("operac", "ADQ"), 1);
  ASSERT_EQ(tabla.EscribirTexto("fecha", "19950505"), 1);
}

CIndiceDescripciones Indice(const std::vector<std::string>& textos) {
  CIndiceDescripciones i;
  i.AnadirVarias(textos);
  return i;
}

}  // namespace

TEST(Completar, LaClaveIgnoraMayusculasAcentosYBlancos) {
  struct Caso {
    std::string texto;
    std::string clave;
  } casos[] = {
      {"telefonica", "TELEFONICA"},
      {"  Telef\xF3nica  ", "TELEFONICA"},
      {"espa\xF1"
       "a",
       "ESPANA"},
      {"\xC0\xC1\xC2\xC3\xC4\xC5\xE0\xE1\xE2\xE3\xE4\xE5", "AAAAAAAAAAAA"},
      {"\xC8\xC9\xCA\xCB\xE8\xE9\xEA\xEB", "EEEEEEEE"},
      {"\xCC\xCD\xCE\xCF\xEC\xED\xEE\xEF", "IIIIIIII"},
      {"\xD2\xD3\xD4\xD5\xD6\xD8\xF2\xF3\xF4\xF5\xF6\xF8", "OOOOOOOOOOOO"},
      {"\xD9\xDA\xDB\xDC\xF9\xFA\xFB\xFC", "UUUUUUUU"},
      {"\xC7\xE7\x8A\x9A\x8E\x9E\x9F\xDD\xFD\xFF", "CCSSZZYYYY"},
      // Neither digits, signs nor letters without a base letter change.
      {"B.B.V. 1-2 \xAA\xBA\xD7\xF7", "B.B.V. 1-2 \xAA\xBA\xD7\xF7"},
      {"   ", ""},
  };
  for (const Caso& c : casos) EXPECT_EQ(ClaveDescripcion(c.texto), c.clave) << c.texto;
}

TEST(Completar, DistanciaDeEdicion) {
  struct Caso {
    const char* a;
    const char* b;
    int limite;
    int distancia;
  } casos[] = {
      {"TELEFONICA", "TELEFONICA", 2, 0},
      {"TELEFONCA", "TELEFONICA", 2, 1},   // one left out
      {"TELEFONICA", "TELEFONCA", 2, 1},   // either order
      {"TELEFONIKA", "TELEFONICA", 2, 1},  // one changed
      {"TELEFOINCA", "TELEFONICA", 2, 2},  // two swapped: two changes
      {"TELEFONICAS", "TELEFONICA", 2, 1},
      {"", "ABC", 5, 3},
      {"KITTEN", "SITTING", 5, 3},
      // Beyond the limit the answer is limit + 1, whatever the true distance.
      {"KITTEN", "SITTING", 2, 3},
      {"REPSOL", "TELEFONICA", 2, 3},
      {"A", "ABCDEFGH", 1, 2},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(DistanciaEdicion(c.a, c.b, c.limite), c.distancia) << c.a << " / " << c.b;
}

TEST(Completar, PropiasPrimeroLuegoLasDeTodosCadaGrupoPorOrden) {
  const CIndiceDescripciones propias = Indice({"TELEFONICA", "BBVA", "TELE 5", "TELEFONICA  "});
  const CIndiceDescripciones todas =
      Indice({"TELEPIZZA", "TELEFONICA", "TEKA", "TELECINCO", kTelefonicaAcento, "BBVA", "REPSOL"});
  struct Caso {
    std::string tecleado;
    size_t maximo;
    std::vector<std::string> esperadas;
  } casos[] = {
      // The holder's own first, alphabetical; then the others not already given, alphabetical
      // by key (an accented spelling sits beside its plain one, after it).
      {"TEL", 10, {"TELE 5", "TELEFONICA", "TELECINCO", kTelefonicaAcento, "TELEPIZZA"}},
      // Case and accents aside, on either side.
      {"tel\xE9"
       "f",
       10,
       {"TELEFONICA", kTelefonicaAcento}},
      {"te", 10, {"TELE 5", "TELEFONICA", "TEKA", "TELECINCO", kTelefonicaAcento, "TELEPIZZA"}},
      {"TEL", 2, {"TELE 5", "TELEFONICA"}},
      {"TEL", 3, {"TELE 5", "TELEFONICA", "TELECINCO"}},
      // Leading blanks are dropped; a trailing one is typed text.
      {"  bb", 10, {"BBVA"}},
      {"TELE ", 10, {"TELE 5"}},
      {"TELEX", 10, {}},
      {"", 3, {"BBVA", "TELE 5", "TELEFONICA"}},
      {"",
       10,
       {"BBVA", "TELE 5", "TELEFONICA", "REPSOL", "TEKA", "TELECINCO", kTelefonicaAcento,
        "TELEPIZZA"}},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(Completaciones(c.tecleado, propias, todas, c.maximo), c.esperadas)
        << "«" << c.tecleado << "» hasta " << c.maximo;
}

TEST(Completar, ElIndiceGuardaCadaDescripcionUnaVezYEnOrden) {
  CIndiceDescripciones i;
  for (const char* d : {"ZETA", "  ALFA ", "ALFA", "", "   ", "beta", "ALFA"}) i.Anadir(d);
  i.AnadirVarias({"ZETA", "GAMMA", "  "});
  ASSERT_EQ(i.Tamano(), 4u);
  std::vector<std::string> textos;
  for (const auto& e : i.Entradas()) textos.push_back(e.second);
  EXPECT_EQ(textos, (std::vector<std::string>{"ALFA", "beta", "GAMMA", "ZETA"}));
  EXPECT_TRUE(i.Contiene("ALFA   "));
  EXPECT_TRUE(i.Contiene("beta"));
  // Exact text: the valuation tells "beta" and "BETA" apart.
  EXPECT_FALSE(i.Contiene("BETA"));
}

TEST(Completar, DescripcionParecidaAUnaDelTitular) {
  const CIndiceDescripciones propias =
      Indice({"TELEFONICA", "TELEPIZZA", "BBVA", "REPSOL", kEspana, "ENDESA"});
  struct Caso {
    std::string tecleada;
    std::string parecida;
  } casos[] = {
      {"TELEFONCA", "TELEFONICA"},
      {"TELEFONIKA", "TELEFONICA"},
      {"TELEFOINCA", "TELEFONICA"},
      {"  TELEFONCA  ", "TELEFONICA"},
      // Another spelling of one the holder has is another security for the valuation.
      {"telefonica", "TELEFONICA"},
      {kTelefonicaAcento, "TELEFONICA"},
      {"ESPANA", kEspana},
      // One it uses: nothing to say.
      {"TELEFONICA", ""},
      {"TELEFONICA   ", ""},
      {kEspana, ""},
      // Three letters apart, or another name altogether.
      {"TELEFUNKEN", ""},
      {"IBERDROLA", ""},
      // Too short for two letters to mean a typo.
      {"BBV", ""},
      {"", ""},
      // The closest wins: one letter from ENDESA, two from REPSOL.
      {"RENDESA", "ENDESA"},
      // Equally close (one letter): the first alphabetically.
      {"TELEPONICA", "TELEFONICA"},
      {"TELEPIZZ", "TELEPIZZA"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(DescripcionParecida(c.tecleada, propias), c.parecida) << c.tecleada;
  EXPECT_EQ(DescripcionParecida("TELEFONCA", Indice({})), "");
}

// The document: the holder's own descriptions from its operations, all holders' read from
// OPERACIONES once, and what it stores added as it stores.
class DescripcionesDoc : public DocTest {};

TEST_F(DescripcionesDoc, LasDelTitularPrimeroLuegoLasDeTodosAlDia) {
  CrearTitular("BEA", false);
  CrearTitular("ANA");
  const std::string bea = doc.Titulares().Buscar("BEA")->id;
  FilaDeOtro(inst.Entorno(), inst.Datos(), bea, "TELEPIZZA");
  FilaDeOtro(inst.Entorno(), inst.Datos(), bea, "TELEFONICA");
  Guardar(Teclear("TELEFONICA", "ADQ", "01021995", 10, 1000));
  EXPECT_EQ(doc.CompletarDescripcion("tel", 10),
            (std::vector<std::string>{"TELEFONICA", "TELEPIZZA"}));
  // Stored now, after the first read: added without reading the table again.
  FilaDeOtro(inst.Entorno(), inst.Datos(), bea, "TELECINCO");
  Guardar(Teclear("TEKA", "ADQ", "01021995", 10, 1000));
  EXPECT_EQ(doc.CompletarDescripcion("te", 10),
            (std::vector<std::string>{"TEKA", "TELEFONICA", "TELEPIZZA"}));
  EXPECT_EQ(doc.DescripcionParecida("TEKAS"), "TEKA");
  EXPECT_EQ(doc.DescripcionParecida("TELEPIZZA"), "");
  // Another holder's own come first once it is the current one.
  doc.CerrarTitular("ANA");
  ASSERT_TRUE(doc.AbrirTitular("BEA"));
  doc.SeleccionarTitular("BEA");
  EXPECT_EQ(doc.CompletarDescripcion("te", 10),
            (std::vector<std::string>{"TELECINCO", "TELEFONICA", "TELEPIZZA", "TEKA"}));
  EXPECT_EQ(doc.DescripcionParecida("TEKAS"), "");
  EXPECT_EQ(doc.DescripcionParecida("TELECINKO"), "TELECINCO");
  // A deleted operation is no longer the holder's own.
  doc.BorrarOperacion(0);
  EXPECT_EQ(doc.DescripcionParecida("TELECINKO"), "");
}
