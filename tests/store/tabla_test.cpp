// CTabla and CBaseDatos on real tables in a temporary directory: opens, typed field access,
// navigation, locks and the retry questions, with a second process where another copy of the
// program is needed.

#include "store/tabla.h"

#include <gtest/gtest.h>

#include <cstring>

#include "directorio_temporal.h"
#include "entorno_prueba.h"
#include "proceso_hijo.h"
#include "store/base_datos.h"
#include "store/mensaje.h"
#include "xbase/engine.h"
#include "xbase/fault.h"

namespace {

using xbase::Engine;

// PRUEBA: a 40-character text, an integer, a number and a float, with tag NOMBRE on the text.
void CrearPrueba(const std::string& dir, const std::string& nombre = "PRUEBA") {
  // The order and types of these fields matter to the tests below:
  // LeerCamposSigueALaTablaAbiertaYALosCamposPedidos sets them against another table with the same
  // names in other places and of other types.
  ASSERT_TRUE(Engine::Instance().CreateTable(dir + nombre + ".DBF", {{"NOMBRE", 'C', 40, 0},
                                                                     {"ENTERO", 'I', 4, 0},
                                                                     {"NUMERO", 'N', 10, 2},
                                                                     {"REAL", 'F', 12, 3}}));
  // The name serves as file name and alias. CreateTag names no table and works on the one opened
  // here.
  const int area = Engine::Instance().Open(dir + nombre + ".DBF", nombre, xbase::kModeExclusive);
  ASSERT_NE(area, 0);
  // Deleted records stay out of the tag, so walking or searching by NOMBRE does not meet them;
  // BorrarSoloElRegistroPedido depends on that.
  ASSERT_TRUE(Engine::Instance().CreateTag("", "NOMBRE", "NOMBRE", 1, false, ".NOT.DELETED()"));
  // The exclusive opening has to end here, since the tests open the table in shared mode and some
  // do so from a second process.
  Engine::Instance().Close();
}

class TablaTest : public ::testing::Test {
 protected:
  // With 0 as second argument the base keeps a single attempt, and the empty extension becomes
  // DBF. The message directory holds no catalogue, so the messages in these tests show their extra
  // text or values, not catalogue wording.
  void SetUp() override {
    base.Configurar(dir.Ruta(), 0, 1, "");
    FijarDirectorioMensajes(dir.Ruta());
    CrearPrueba(dir.Ruta());
  }
  // Runs before the members are destroyed, so no table is still open in the shared engine when its
  // directory goes.
  void TearDown() override { Engine::Instance().CloseAll(); }

  // Appends a record with NOMBRE = nombre.
  void Anadir(CTabla& tabla, const std::string& nombre) {
    // Leaves the new record as the current one, and tests go on to write its other fields without
    // moving. A failed ASSERT ends this helper but not the test that called it.
    ASSERT_EQ(tabla.AnadirRegistro(), 1);
    ASSERT_EQ(tabla.EscribirTexto("NOMBRE", nombre), 1);
  }

  // The order of these three matters: entorno takes its path from dir and base is built on
  // entorno. They are destroyed the other way round.
  CDirectorioTemporal dir;
  CEntornoPrueba entorno{dir.Ruta() + "tarvimo.INI"};
  CBaseDatos base{entorno};
};

TEST(BaseDatos, ConfigurarNormalizaLaExtensionYLosReintentos) {
  struct Caso {
    int usar;
    int reintentos;
    std::string extension;
    int reintentosEsperados;
    std::string extensionEsperada;
  };
  // With usar 0 the retries are always 1, whatever was asked. The extension loses a leading dot,
  // is cut to three characters and keeps its capitals: ".dbfx" gives "dbf". Empty gives "DBF".
  const Caso casos[] = {
      {0, 5, "", 1, "DBF"},
      {1, 5, ".dbfx", 5, "dbf"},
      {1, 3, "TABLA", 3, "TAB"},
      {0, 7, ".X", 1, "X"},
  };
  CDirectorioTemporal dir;
  CEntornoPrueba entorno{dir.Ruta() + "tarvimo.INI"};
  for (const Caso& c : casos) {
    CBaseDatos base{entorno};
    EXPECT_EQ(base.EstaConfigurada(), 0);
    base.Configurar("dir/", c.usar, c.reintentos, c.extension);
    EXPECT_EQ(base.EstaConfigurada(), 1);
    EXPECT_EQ(base.Reintentos(), c.reintentosEsperados) << c.extension;
    EXPECT_EQ(base.Extension(), c.extensionEsperada) << c.extension;
    EXPECT_EQ(base.Directorio(), "dir/");
  }
}

// The arguments are mode, tag, table and whether Cerrar really closes the table. With both names
// empty there is nothing to name in a message, so the result is 0 and neither a message nor a box
// appears.
TEST_F(TablaTest, AbrirSinNombreNiAliasFallaSinMensaje) {
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  EXPECT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "", 1), 0);
  EXPECT_TRUE(entorno.mensajes.empty());
  EXPECT_TRUE(entorno.cajas.empty());
}

TEST_F(TablaTest, UnAliasYaAbiertoFallaPeroLaTablaSeLee) {
  CTabla primera{entorno};
  primera.FijarBaseDatos(&base);
  ASSERT_EQ(primera.Abrir(MODO_COMPARTIDO, "NOMBRE", "prueba", 1), 1);
  Anadir(primera, "UNO");

  CTabla segunda{entorno};
  segunda.FijarBaseDatos(&base);
  // The alias is compared without regard to case, as the first opening used "prueba". The result
  // is 0, yet the object is attached to the table already open and can read it.
  EXPECT_EQ(segunda.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 0), 0);
  EXPECT_TRUE(segunda.EstaAbierta());
  ASSERT_EQ(segunda.Primero(""), 1);
  std::string nombre;
  ASSERT_EQ(segunda.LeerTexto("NOMBRE", &nombre), 1);
  // The text comes back at the full width of the field: 3 letters and 37 blanks make 40.
  EXPECT_EQ(nombre, "UNO" + std::string(37, ' '));
  // cerrarAlLiberar 0: closing the second leaves the table open for the first.
  segunda.Cerrar();
  EXPECT_TRUE(primera.EstaAbierta());
}

// The two objects share one engine area. When the first closes it and another table takes it over,
// the second must notice that its table is gone, or it would read and move OTRA as if it were
// PRUEBA.
TEST_F(TablaTest, UnaTablaQueOtraCerroNoSeLeeAunqueSuAreaSeUseDeNuevo) {
  ASSERT_TRUE(Engine::Instance().CreateTable(dir.Ruta() + "OTRA.DBF", {{"NOMBRE", 'C', 8, 0}}));
  CTabla primera{entorno};
  primera.FijarBaseDatos(&base);
  ASSERT_EQ(primera.Abrir(MODO_COMPARTIDO, "NOMBRE", "PRUEBA", 1), 1);
  Anadir(primera, "UNO");
  CTabla segunda{entorno};
  segunda.FijarBaseDatos(&base);
  EXPECT_EQ(segunda.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 0), 0);
  std::string nombre;
  // A first successful read shows that segunda was attached and knew its fields before the table
  // was closed.
  ASSERT_EQ(segunda.LeerCampos({{"NOMBRE", TIPO_TEXTO, &nombre}}), 1);
  EXPECT_EQ(nombre.substr(0, 3), "UNO");
  EXPECT_EQ(segunda.NumRegistro(), 1);

  // Closed by the first, then its area taken by another table, which becomes current.
  primera.Cerrar();
  CTabla otra{entorno};
  otra.FijarBaseDatos(&base);
  ASSERT_EQ(otra.Abrir(MODO_COMPARTIDO, "", "OTRA", 1), 1);
  ASSERT_EQ(otra.AnadirRegistro(), 1);
  ASSERT_EQ(otra.EscribirTexto("NOMBRE", "OTRO"), 1);
  EXPECT_EQ(segunda.Seleccionar(), 0);
  EXPECT_FALSE(segunda.EstaAbierta());
  EXPECT_EQ(segunda.NumRegistro(), 0);
  // The calls on segunda must not have disturbed OTRA, whose record 1 is still the current one.
  EXPECT_EQ(otra.NumRegistro(), 1);
}

TEST_F(TablaTest, UnaTablaQueNoExisteDaWIN048ConLaRuta) {
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  EXPECT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "NOEXISTE", 1), 0);
  ASSERT_EQ(entorno.Claves(), std::vector<std::string>{"WIN048 "});
  EXPECT_EQ(entorno.mensajes[0].icono, ICONO_INFORMACION);
  // Without a catalogue the extra text is shown: a blank and the path.
  EXPECT_EQ(entorno.mensajes[0].texto, " " + dir.Ruta() + "NOEXISTE.DBF");
}

TEST_F(TablaTest, SinCatalogoSeAvisaConUnaCajaYNoPorElCatalogo) {
  // This constructor opens the table itself. The missing file is the message catalogue, so a
  // message looked up in it could not tell the user; a plain box does.
  CTabla tabla(base, "ERRORESE");
  EXPECT_FALSE(tabla.EstaAbierta());
  ASSERT_EQ(entorno.cajas.size(), 1u);
  EXPECT_EQ(entorno.cajas[0], "El fichero " + dir.Ruta() + "ERRORESE.DBF no se ha encontrado.");
  EXPECT_TRUE(entorno.mensajes.empty());
}

TEST_F(TablaTest, ElNombreDeLaTablaSeEncuentraEnCualquierCaja) {
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  // The file was created as PRUEBA.DBF, so on a case-sensitive file system the name has to be
  // searched for and not just opened.
  EXPECT_EQ(tabla.Abrir(MODO_LECTURA, "", "prueba", 1), 1);
  EXPECT_EQ(tabla.Modo(), MODO_LECTURA);
}

TEST_F(TablaTest, LeerCampoExigeElTamanoYElTipo) {
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 1), 1);
  Anadir(tabla, "ACERINOX");
  const int32_t entero = 7;
  const double numero = 1234.5;
  ASSERT_EQ(tabla.EscribirCampo("ENTERO", &entero, TIPO_ENTERO, 4), 1);
  ASSERT_EQ(tabla.EscribirCampo("NUMERO", &numero, TIPO_DOBLE, 8), 1);

  char texto[64];
  // The size for a text must include the closing NUL: 40 is refused for a field of 40 characters
  // and 41 is accepted.
  EXPECT_EQ(tabla.LeerCampo("NOMBRE", texto, TIPO_TEXTO, 40), 0);
  ASSERT_EQ(tabla.LeerCampo("NOMBRE", texto, TIPO_TEXTO, 41), 1);
  EXPECT_EQ(std::strlen(texto), 40u);

  int32_t leido = 0;
  EXPECT_EQ(tabla.LeerCampo("NOMBRE", &leido, TIPO_ENTERO, 4), 0);
  EXPECT_EQ(tabla.LeerCampo("ENTERO", &leido, TIPO_ENTERO, 3), 0);
  // For reading, an integer field accepts TIPO_LARGO as well as TIPO_ENTERO, always with 4 bytes.
  // Writing is stricter: EscribirCampo refuses TIPO_LARGO for this same field.
  ASSERT_EQ(tabla.LeerCampo("ENTERO", &leido, TIPO_LARGO, 4), 1);
  EXPECT_EQ(leido, 7);
  double real = 0;
  ASSERT_EQ(tabla.LeerCampo("NUMERO", &real, TIPO_DOBLE, 8), 1);
  EXPECT_EQ(real, 1234.5);
  // An integer field is not converted to a double, an unknown type is refused, and so is a missing
  // field; each gives 0 without a message being needed.
  EXPECT_EQ(tabla.LeerCampo("ENTERO", &real, TIPO_DOBLE, 8), 0);
  EXPECT_EQ(tabla.LeerCampo("NUMERO", &real, 99, 8), 0);
  EXPECT_EQ(tabla.LeerCampo("FALTA", &real, TIPO_DOBLE, 8), 0);
}

TEST_F(TablaTest, LeerCamposComoLeerCampoUnoAUno) {
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 1), 1);
  Anadir(tabla, "ACERINOX");
  const int32_t entero = 7;
  // Both values have an exact binary form and fit the decimals of their fields, so the comparisons
  // below can use plain equality.
  const double numero = 1234.5, real = -0.125;
  ASSERT_EQ(tabla.EscribirCampo("ENTERO", &entero, TIPO_ENTERO, 4), 1);
  ASSERT_EQ(tabla.EscribirCampo("NUMERO", &numero, TIPO_DOBLE, 8), 1);
  ASSERT_EQ(tabla.EscribirCampo("REAL", &real, TIPO_DOBLE, 8), 1);

  std::string nombre;
  // The -1 marks variables that must not be touched; a refused read that wrote a 0 would be seen.
  int32_t leido = 0, noLeido = -1;
  double n = 0, r = 0, falta = -1, mal = -1;
  // The wrong kinds and a missing field are not read and keep what they held.
  EXPECT_EQ(tabla.LeerCampos({{"NOMBRE", TIPO_TEXTO, &nombre},
                              {"ENTERO", TIPO_ENTERO, &leido},
                              {"NUMERO", TIPO_DOBLE, &n},
                              {"REAL", TIPO_DOBLE, &r},
                              {"NOMBRE", TIPO_ENTERO, &noLeido},
                              {"ENTERO", TIPO_DOBLE, &mal},
                              {"FALTA", TIPO_DOBLE, &falta}}),
            4);
  std::string uno;
  ASSERT_EQ(tabla.LeerTexto("NOMBRE", &uno), 1);
  EXPECT_EQ(nombre, uno);
  EXPECT_EQ(nombre.size(), 40u);
  EXPECT_EQ(leido, 7);
  EXPECT_EQ(n, 1234.5);
  EXPECT_EQ(r, -0.125);
  EXPECT_EQ(noLeido, -1);
  EXPECT_EQ(mal, -1);
  EXPECT_EQ(falta, -1);

  // A table object that is not open reads the engine's current table, as LeerCampo does.
  CTabla otra{entorno};
  std::string nombreOtra;
  int32_t enteroOtra = 0;
  EXPECT_EQ(
      otra.LeerCampos({{"NOMBRE", TIPO_TEXTO, &nombreOtra}, {"ENTERO", TIPO_ENTERO, &enteroOtra}}),
      2);
  EXPECT_EQ(nombreOtra, uno);
  EXPECT_EQ(enteroOtra, 7);
}

// The same object reads with changing lists and over two tables, so whatever LeerCampos keeps from
// one call must not be reused once the table or the requested fields change.
TEST_F(TablaTest, LeerCamposSigueALaTablaAbiertaYALosCamposPedidos) {
  // OTRA holds fields of PRUEBA's names in other places and of other types.
  ASSERT_TRUE(Engine::Instance().CreateTable(dir.Ruta() + "OTRA.DBF",
                                             {{"REAL", 'C', 6, 0}, {"NOMBRE", 'N', 8, 1}}));
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 1), 1);
  Anadir(tabla, "ACERINOX");
  const double real = 2.5;
  ASSERT_EQ(tabla.EscribirCampo("REAL", &real, TIPO_DOBLE, 8), 1);
  std::string nombre;
  double r = 0;
  ASSERT_EQ(tabla.LeerCampos({{"NOMBRE", TIPO_TEXTO, &nombre}, {"REAL", TIPO_DOBLE, &r}}), 2);
  EXPECT_EQ(nombre.substr(0, 8), "ACERINOX");
  EXPECT_EQ(r, 2.5);
  // Other fields, or the same ones in another order, from the same object.
  int32_t entero = -1;
  double n = -1;
  EXPECT_EQ(
      tabla.LeerCampos(
          {{"REAL", TIPO_DOBLE, &r}, {"NUMERO", TIPO_DOBLE, &n}, {"NOMBRE", TIPO_ENTERO, &entero}}),
      2);
  EXPECT_EQ(r, 2.5);
  // NUMERO was never written in this record; a blank number reads as 0 and counts as read.
  EXPECT_EQ(n, 0.0);
  EXPECT_EQ(entero, -1);
  tabla.Cerrar();

  // The same object and the same list over another table: its own fields are read.
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "OTRA", 1), 1);
  ASSERT_EQ(tabla.AnadirRegistro(), 1);
  ASSERT_EQ(tabla.EscribirTexto("REAL", "abc"), 1);
  const double numero = 12.5;
  ASSERT_EQ(tabla.EscribirCampo("NOMBRE", &numero, TIPO_DOBLE, 8), 1);
  r = n = -1;
  // Against OTRA, REAL is text and NUMERO does not exist, so NOMBRE, here an N(8,1), is the one
  // field read. Its 12.5 loses the decimals and gives 12.
  EXPECT_EQ(
      tabla.LeerCampos(
          {{"REAL", TIPO_DOBLE, &r}, {"NUMERO", TIPO_DOBLE, &n}, {"NOMBRE", TIPO_ENTERO, &entero}}),
      1);
  EXPECT_EQ(r, -1) << "a text field is not read as a number";
  EXPECT_EQ(n, -1) << "OTRA has no NUMERO";
  EXPECT_EQ(entero, 12);
  nombre = "antes";
  EXPECT_EQ(tabla.LeerCampos({{"NOMBRE", TIPO_TEXTO, &nombre}}), 1);
  // A numeric field can be read as text and comes out as stored, right-aligned in its 8
  // characters.
  EXPECT_EQ(nombre, "    12.5");
}

TEST_F(TablaTest, EscribirCampoComprueba) {
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 1), 1);
  Anadir(tabla, "X");
  const int32_t entero = 42;
  EXPECT_EQ(tabla.EscribirCampo("ENTERO", &entero, TIPO_LARGO, 4), 0);
  EXPECT_EQ(tabla.EscribirCampo("ENTERO", &entero, TIPO_ENTERO, 4), 1);
  EXPECT_EQ(tabla.EscribirCampo("NUMERO", &entero, TIPO_LARGO, 4), 1);
  const double real = 2.25;
  EXPECT_EQ(tabla.EscribirCampo("REAL", &real, TIPO_DOBLE, 8), 1);
  EXPECT_EQ(tabla.EscribirCampo("ENTERO", &real, TIPO_DOBLE, 8), 0);
  // A number too wide for N(10,2) is refused, not stored as asterisks.
  const double enorme = 1e12;
  // With two decimals 1e12 needs 16 characters and the field has 10. The 42 written before must
  // still be there afterwards.
  EXPECT_EQ(tabla.EscribirCampo("NUMERO", &enorme, TIPO_DOBLE, 8), 0);
  double leido = 0;
  ASSERT_EQ(tabla.LeerCampo("NUMERO", &leido, TIPO_DOBLE, 8), 1);
  EXPECT_EQ(leido, 42);
  EXPECT_EQ(tabla.LongitudCampo("NOMBRE"), 40);
  EXPECT_EQ(tabla.DecimalesCampo("NUMERO"), 2);
  EXPECT_EQ(tabla.LongitudCampo("FALTA"), 0);
}

TEST_F(TablaTest, VariosCamposDeUnaVez) {
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 1), 1);
  Anadir(tabla, "ANTES");
  const int32_t entero = 9;
  const double numero = 12.5;
  ASSERT_EQ(tabla.EscribirCampos({{"NOMBRE", "DESPUES", TIPO_TEXTO},
                                  {"ENTERO", &entero, TIPO_ENTERO},
                                  {"NUMERO", &numero, TIPO_DOBLE}}),
            1);
  std::string nombre;
  int32_t e = 0;
  double n = 0;
  ASSERT_EQ(tabla.LeerTexto("NOMBRE", &nombre), 1);
  ASSERT_EQ(tabla.LeerCampo("ENTERO", &e, TIPO_ENTERO, 4), 1);
  ASSERT_EQ(tabla.LeerCampo("NUMERO", &n, TIPO_DOBLE, 8), 1);
  EXPECT_EQ(nombre.substr(0, 8), "DESPUES ");
  EXPECT_EQ(e, 9);
  EXPECT_EQ(n, 12.5);
  // A kind the field does not take, or a value that does not fit, writes none of them.
  const double otro = 3;
  // ENTERO does not take a double, and NOMBRE must stay unwritten even though it comes first in
  // the list: the whole list is checked before anything is stored.
  EXPECT_EQ(tabla.EscribirCampos({{"NOMBRE", "OTRO", TIPO_TEXTO}, {"ENTERO", &otro, TIPO_DOBLE}}),
            0);
  const double enorme = 1e12;
  EXPECT_EQ(tabla.EscribirCampos({{"NOMBRE", "OTRO", TIPO_TEXTO}, {"NUMERO", &enorme, TIPO_DOBLE}}),
            0);
  ASSERT_EQ(tabla.LeerTexto("NOMBRE", &nombre), 1);
  EXPECT_EQ(nombre.substr(0, 8), "DESPUES ");
  // A refusal for type or width shows no message; the result 0 is all the caller gets.
  EXPECT_TRUE(entorno.mensajes.empty());
  // A write the disk refuses is shown with the fields it concerned.
  xbase::ArmFault(xbase::FaultOp::kWrite, 1, xbase::FaultEffect::kIo);
  EXPECT_EQ(
      tabla.EscribirCampos({{"NOMBRE", "OTRO", TIPO_TEXTO}, {"ENTERO", &entero, TIPO_ENTERO}}), 0);
  // Disarmed at once so that no later write, such as those made when the table is closed, can meet
  // the fault.
  xbase::DisarmFault();
  ASSERT_EQ(entorno.Claves(), std::vector<std::string>{"WIN057 "});
  EXPECT_NE(entorno.mensajes[0].texto.find("NOMBRE, ENTERO"), std::string::npos);
}

TEST_F(TablaTest, NavegacionEnTablaVaciaYAlFinal) {
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "NOMBRE", "PRUEBA", 1), 1);
  // In an empty table there is no first record, and the result is 0 with no message.
  EXPECT_EQ(tabla.Primero("NOMBRE"), 0);
  Anadir(tabla, "B");
  Anadir(tabla, "A");
  ASSERT_EQ(tabla.Primero("NOMBRE"), 1);
  EXPECT_EQ(tabla.NumRegistro(), 2);  // "A" first in the tag
  EXPECT_EQ(tabla.Siguiente(""), 1);
  EXPECT_EQ(tabla.NumRegistro(), 1);
  // Moving on from the last record gives 0 and leaves the table at the end of the file, not on the
  // last record.
  EXPECT_EQ(tabla.Siguiente(""), 0);
  EXPECT_TRUE(tabla.FinFichero());
  // Past the end lands on the first record of the order.
  EXPECT_EQ(tabla.IrARegistro(99), 1);
  EXPECT_EQ(tabla.NumRegistro(), 2);
  EXPECT_EQ(tabla.IrARegistro(1), 1);
  EXPECT_EQ(tabla.NumRegistro(), 1);
}

TEST_F(TablaTest, BuscarYQuejarse) {
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "NOMBRE", "PRUEBA", 1), 1);
  Anadir(tabla, "ENDESA");
  Anadir(tabla, "REPSOL");
  // The arguments are the key, whether to stop near it, the tag, and whether to complain when it
  // is not found.
  EXPECT_EQ(tabla.Buscar("REPSOL", 0, "NOMBRE", 1), 1);
  EXPECT_EQ(tabla.NumRegistro(), 2);
  EXPECT_EQ(tabla.Buscar("REP", 0, "NOMBRE", 1), 1);  // a shorter key is the start of a key
  EXPECT_TRUE(entorno.mensajes.empty());
  EXPECT_EQ(tabla.Buscar("FERROVIAL", 0, "NOMBRE", 0), 0);
  EXPECT_TRUE(entorno.mensajes.empty());
  // The approximate search still returns 0, but the position moves: FERROVIAL lies between ENDESA
  // and REPSOL, so it stops on REPSOL, record 2.
  EXPECT_EQ(tabla.Buscar("FERROVIAL", 1, "NOMBRE", 1), 0);
  EXPECT_EQ(tabla.NumRegistro(), 2);  // approximate: stopped on the next greater key
  EXPECT_EQ(entorno.Claves(), std::vector<std::string>{"WIN053 "});
  entorno.Olvidar();
  // A missing tag has its own message, WIN052, so it is not mistaken for a key that was not found,
  // WIN053.
  EXPECT_EQ(tabla.Buscar("ENDESA", 0, "NOHAY", 1), 0);
  EXPECT_EQ(entorno.Claves(), std::vector<std::string>{"WIN052 "});
}

TEST_F(TablaTest, UnaEtiquetaQueFaltaAbreEnOrdenNatural) {
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  // The opening succeeds with a warning. Without the tag the order is that of the records, so "B",
  // added first, comes before "A".
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "NOHAY", "PRUEBA", 1), 1);
  EXPECT_EQ(entorno.Claves(), std::vector<std::string>{"WIN052 "});
  Anadir(tabla, "B");
  Anadir(tabla, "A");
  ASSERT_EQ(tabla.Primero(""), 1);
  EXPECT_EQ(tabla.NumRegistro(), 1);
}

TEST_F(TablaTest, CumpleCondicion) {
  CTabla cerrada{entorno};
  // A table that is not open meets any condition, and the expression is not evaluated.
  EXPECT_TRUE(cerrada.CumpleCondicion("NOMBRE = 'X'"));
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 1), 1);
  Anadir(tabla, "IBERDROLA");
  ASSERT_EQ(tabla.Primero(""), 1);
  EXPECT_TRUE(tabla.CumpleCondicion(""));
  EXPECT_TRUE(tabla.CumpleCondicion("NOMBRE = 'IBERDROLA'"));
  // The comparison ignores the field's trailing blanks but needs the whole text, unlike Buscar,
  // which accepts the start of a key.
  EXPECT_FALSE(tabla.CumpleCondicion("NOMBRE = 'IBER'"));
  EXPECT_TRUE(entorno.mensajes.empty());
  // A condition must give a logical value. A bare text field does not, so the answer is false,
  // with WIN054.
  EXPECT_FALSE(tabla.CumpleCondicion("NOMBRE"));
  EXPECT_EQ(entorno.Claves(), std::vector<std::string>{"WIN054 "});
  tabla.Siguiente("");
  // After the only record the table is at its end, where even the empty condition, true on a
  // record, fails.
  EXPECT_FALSE(tabla.CumpleCondicion(""));
}

TEST_F(TablaTest, BorrarSoloElRegistroPedido) {
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "NOMBRE", "PRUEBA", 1), 1);
  Anadir(tabla, "A");
  Anadir(tabla, "B");
  // A record number that does not exist deletes nothing (going there would land on another).
  EXPECT_EQ(tabla.BorrarRegistro(7), 0);
  EXPECT_EQ(tabla.BorrarRegistro(-1), 0);
  // Record 2 is only marked as deleted; the tag's filter hides it, which is why the walk below
  // finds record 1 alone.
  EXPECT_EQ(tabla.BorrarRegistro(2), 1);
  ASSERT_EQ(tabla.Primero("NOMBRE"), 1);
  EXPECT_EQ(tabla.NumRegistro(), 1);
  EXPECT_EQ(tabla.Siguiente(""), 0);
  EXPECT_EQ(tabla.BorrarPorClave("A", 0, "NOMBRE"), 1);
  EXPECT_EQ(tabla.Primero("NOMBRE"), 0);
  // The record deleted just before is out of the tag, so the same key finds nothing the second
  // time.
  EXPECT_EQ(tabla.BorrarPorClave("A", 0, "NOMBRE"), 0);
}

TEST_F(TablaTest, UnaAnadidaFallidaPreguntaYReintenta) {
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 1), 1);
  // The disk is full for the first attempt; answering 1 appends again, and it goes through.
  xbase::ArmFault(xbase::FaultOp::kExtend, 1, xbase::FaultEffect::kNoSpace);
  // One queued answer, 1, meets the single question asked after the failure and means try again.
  entorno.respuestas = {1};
  EXPECT_EQ(tabla.AnadirRegistro(), 1);
  xbase::DisarmFault();
  EXPECT_EQ(entorno.Claves(), std::vector<std::string>{"WIN051 "});
  // One record and not two: the failed attempt must leave nothing in the table's count.
  EXPECT_EQ(Engine::Instance().RecordCount(), 1);
  // Not retried: nothing appended.
  entorno.Olvidar();
  xbase::ArmFault(xbase::FaultOp::kExtend, 1, xbase::FaultEffect::kIo);
  // No answer is queued this time, so the question is not answered with 1 and the append is given
  // up.
  EXPECT_EQ(tabla.AnadirRegistro(), 0);
  xbase::DisarmFault();
  EXPECT_EQ(entorno.Claves(), std::vector<std::string>{"WIN051 "});
  EXPECT_EQ(Engine::Instance().RecordCount(), 1);
}

TEST_F(TablaTest, UnaEscrituraFallidaSeAvisa) {
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 1), 1);
  Anadir(tabla, "ANTES");
  xbase::ArmFault(xbase::FaultOp::kWrite, 1, xbase::FaultEffect::kIo);
  EXPECT_EQ(tabla.EscribirTexto("NOMBRE", "DESPUES"), 0);
  xbase::DisarmFault();
  ASSERT_EQ(entorno.Claves(), std::vector<std::string>{"WIN057 "});
  EXPECT_NE(entorno.mensajes[0].texto.find("PRUEBA.NOMBRE"), std::string::npos);
  std::string nombre;
  // Goes to the record again before reading, so the check is on the record as the table gives it
  // after the failure: the old text must be whole, with no part of "DESPUES".
  ASSERT_EQ(tabla.IrARegistro(1), 1);
  ASSERT_EQ(tabla.LeerTexto("NOMBRE", &nombre), 1);
  EXPECT_EQ(nombre.substr(0, 6), "ANTES ");
}

// Another copy of the program, holding the table or a record until told to let go.
class OtraCopia {
 public:
  // A separate process is needed because fcntl locks do not conflict within one process. The
  // constructor waits for "listo", so once it returns the table is open in the child and, if
  // bloquear is above 0, that record is locked. The opening mode goes straight to the engine.
  OtraCopia(const std::string& dir, int modo, int32_t bloquear)
      : hijo([dir, modo, bloquear](CProcesoHijo& yo) {
          const int area = Engine::Instance().Open(dir + "PRUEBA.DBF", "PRUEBA", modo);
          // The exit codes tell failures apart: 10 for the opening, 11 for the lock. In both cases
          // "listo" is never sent, so the constructor's check fails too.
          if (area == 0) return 10;
          if (bloquear > 0) {
            Engine::Instance().GoTo(bloquear);
            if (!Engine::Instance().LockRecord(bloquear)) return 11;
          }
          yo.Avisar("listo");
          yo.Esperar();
          // Closes before answering "suelto", so when Soltar returns the parent can count on the
          // locks being gone.
          Engine::Instance().CloseAll();
          yo.Avisar("suelto");
          return 0;
        }) {
    EXPECT_EQ(hijo.Esperar(), "listo");
  }
  // To be called once at most: the child answers a single time and then ends.
  void Soltar() {
    hijo.Avisar("suelta");
    EXPECT_EQ(hijo.Esperar(), "suelto");
  }
  ~OtraCopia() { EXPECT_EQ(hijo.Terminar(), 0); }

 private:
  CProcesoHijo hijo;
};

TEST_F(TablaTest, UnaTablaEnUsoExclusivoPreguntaSiReintentar) {
  {
    // The inner block ends the life of this table object before the other copy asks for exclusive
    // use, which an opening still held here would prevent.
    CTabla tabla{entorno};
    tabla.FijarBaseDatos(&base);
    ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 1), 1);
    Anadir(tabla, "A");
  }
  OtraCopia otra(dir.Ruta(), xbase::kModeExclusive, 0);
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  EXPECT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 1), 0);
  ASSERT_EQ(entorno.Claves(), std::vector<std::string>{"WIN055 "});
  EXPECT_EQ(entorno.mensajes[0].texto,
            "Fichero " + dir.Ruta() + "PRUEBA.DBF bloqueado. \n \xBF Desea reintentar apertura ?");
  // Answering 1 tries again; the other copy lets go meanwhile.
  entorno.Olvidar();
  // The callback runs while the question is on the screen, which places the release between the
  // failed attempt and the new one. A single WIN055 afterwards shows that the second attempt
  // succeeded.
  entorno.alPresentar = [&](const CMensajeCompuesto&) {
    otra.Soltar();
    return 1;
  };
  EXPECT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 1), 1);
  EXPECT_EQ(entorno.Claves(), std::vector<std::string>{"WIN055 "});
}

TEST_F(TablaTest, UnRegistroBloqueadoPorOtraCopia) {
  {
    CTabla tabla{entorno};
    tabla.FijarBaseDatos(&base);
    ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "", "PRUEBA", 1), 1);
    Anadir(tabla, "A");
    Anadir(tabla, "B");
  }
  // The other copy opens in shared mode and locks record 1, which holds "A", so the table itself
  // can still be opened here.
  OtraCopia otra(dir.Ruta(), xbase::kModeShared, 1);
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "NOMBRE", "PRUEBA", 1), 1);
  EXPECT_TRUE(tabla.RegistroBloqueado("A", 0, "NOMBRE"));
  EXPECT_FALSE(tabla.RegistroBloqueado("B", 0, "NOMBRE"));
  // A key that does not exist counts as not locked, so false does not prove that the record is
  // there.
  EXPECT_FALSE(tabla.RegistroBloqueado("C", 0, "NOMBRE"));
  ASSERT_EQ(tabla.Buscar("A", 0, "NOMBRE", 0), 1);
  EXPECT_EQ(tabla.BloquearRegistro(), 0);
  EXPECT_EQ(entorno.Claves(), std::vector<std::string>{"WIN046 "});
  // Answering 1 locks again, and succeeds once the other copy let go.
  entorno.Olvidar();
  entorno.alPresentar = [&](const CMensajeCompuesto&) {
    otra.Soltar();
    return 1;
  };
  // BloquearRegistro takes no record number and locks the current one, so the search places the
  // table on "A" again before the new attempt.
  ASSERT_EQ(tabla.Buscar("A", 0, "NOMBRE", 0), 1);
  EXPECT_EQ(tabla.BloquearRegistro(), 1);
  EXPECT_EQ(entorno.Claves(), std::vector<std::string>{"WIN046 "});
  // Our own lock is not "locked by another".
  EXPECT_FALSE(tabla.RegistroBloqueado("A", 0, "NOMBRE"));
}

}  // namespace
