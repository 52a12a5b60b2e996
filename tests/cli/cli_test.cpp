// tarvimo-cli end to end: the real executable on an installation made by `instalar`, as a
// script would drive it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "directorio_temporal.h"
#include "document/doc.h"
#include "ejecutar.h"
#include "entorno_prueba.h"
#include "proceso_hijo.h"
#include "store/configuracion.h"

namespace {

const std::string kCli = std::string(TARVIMO_BINARY_DIR) + "/bin/tarvimo-cli";
const std::string kEjemplo = std::string(TARVIMO_SOURCE_DIR) + "/tests/cli/familia.csv";

// Gives each test its own temporary directory with an installation made by the executable under
// test, so tests share no tables and no settings. Commands run as separate processes: whatever one
// test step leaves for the next has to be in the files.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = dir.Ruta() + "config/tarvimo.INI";
    EscribirFichero(dir.Ruta() + "previo.INI", "");
    const CEjecucion r = Ejecutar({kCli, "--ini", ini, "instalar", dir.Ruta() + "inst"});
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs its commands
    // against an installation that was not made.
    ASSERT_EQ(r.estado, 0) << r.errores;
  }

  // Runs one command on this test's installation. The arguments are taken by value because the
  // executable and its --ini option are put in front of them; entrada is what the command reads as
  // its input, which the session tests use to send several orders to one process.
  CEjecucion Cli_(std::vector<std::string> args, const std::string& entrada = "") {
    args.insert(args.begin(), {kCli, "--ini", ini});
    return Ejecutar(args, entrada);
  }

  CDirectorioTemporal dir;
  std::string ini;
};

TEST_F(Cli, InstalarCreaLasTablasYNoLasSobrescribe) {
  EXPECT_TRUE(ExisteRuta(dir.Ruta() + "inst/datos/CARTERAS.DBF"));
  EXPECT_TRUE(ExisteRuta(dir.Ruta() + "inst/datos/OPERACIONES.DBF"));
  EXPECT_TRUE(ExisteRuta(dir.Ruta() + "inst/local/ERRORESE.DBF"));
  const std::string ajustes = LeerFichero(ini);
  EXPECT_NE(ajustes.find("DirBDRed=" + dir.Ruta() + "inst/datos/"), std::string::npos) << ajustes;
  EXPECT_NE(ajustes.find("DirBDLocal=" + dir.Ruta() + "inst/local/"), std::string::npos);
  // It brings the four language libraries, and offers the four languages.
  CConfiguracion ajustes_leidos(ini);
  ajustes_leidos.LeerDisponibilidad();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ajustes_leidos.IdiomaDisponible(i)) << ajustes;
  // The new holder makes CARTERAS differ from a freshly created table. Without it, a second
  // installation that wrote empty tables again could leave the same bytes and pass the comparison
  // below.
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  const std::string antes = LeerFichero(dir.Ruta() + "inst/datos/CARTERAS.DBF");
  const CEjecucion otra = Cli_({"instalar", dir.Ruta() + "inst"});
  EXPECT_EQ(otra.estado, 1);
  EXPECT_EQ(LeerFichero(dir.Ruta() + "inst/datos/CARTERAS.DBF"), antes);
}

TEST_F(Cli, InstalarConservaLasDemasClaves) {
  const std::string otro = dir.Ruta() + "otro.INI";
  // The file has one key that the installation must replace, DirBDRed, and one that it has no
  // reason to touch, IdiomaV. Afterwards the language must still be there and the old directory
  // must be gone.
  EscribirFichero(otro, "[Idioma]\nIdiomaV=c\n[Directorios]\nDirBDRed=/viejo/\n");
  ASSERT_EQ(Ejecutar({kCli, "--ini", otro, "instalar", dir.Ruta() + "dos"}).estado, 0);
  const std::string ajustes = LeerFichero(otro);
  EXPECT_NE(ajustes.find("IdiomaV=c"), std::string::npos);
  EXPECT_EQ(ajustes.find("/viejo/"), std::string::npos);
}

TEST_F(Cli, Titulares) {
  // With no name given the program makes one up and prints it, so a script can learn from standard
  // output which holder it has just created.
  EXPECT_EQ(Cli_({"nuevo-titular"}).salida, "Nuevo titular 1\n");
  EXPECT_EQ(Cli_({"nuevo-titular", "FAMILIA GARCÍA"}).salida, "FAMILIA GARCÍA\n");
  // A refused name creates nothing.
  const CEjecucion repetido = Cli_({"nuevo-titular", "FAMILIA GARCÍA"});
  EXPECT_EQ(repetido.estado, 1);
  EXPECT_FALSE(repetido.errores.empty());
  // This is the text the program shows where there is no holder, so a holder with that name could
  // not be told from none.
  EXPECT_EQ(Cli_({"nuevo-titular", "Sin titular"}).estado, 1);
  // The first renaming works; the next two fail for different reasons: the new name belongs to
  // another holder, and the holder to rename does not exist. LUIS must therefore keep its name in
  // the list below.
  EXPECT_EQ(Cli_({"renombrar", "Nuevo titular 1", "LUIS"}).estado, 0);
  EXPECT_EQ(Cli_({"renombrar", "LUIS", "FAMILIA GARCÍA"}).estado, 1);
  EXPECT_EQ(Cli_({"renombrar", "NADIE", "OTRO"}).estado, 1);

  const CEjecucion lista = Cli_({"titulares"});
  ASSERT_EQ(lista.estado, 0);
  // In identifier order (creation order), name and identifier separated by a tab.
  ASSERT_EQ(lista.salida.substr(0, 5), "LUIS\t");
  const size_t segunda = lista.salida.find('\n') + 1;
  // The length is in bytes: the accented letter takes two in UTF-8, so the 14 letters and blank of
  // the name make 15 bytes and the tab is the 16th.
  EXPECT_EQ(lista.salida.substr(segunda, 16), "FAMILIA GARCÍA\t");
  // After the name and its tab, 20 bytes remain for the identifier and the line end. The exact
  // total also proves that no third holder follows, such as one left by the refused commands.
  EXPECT_EQ(lista.salida.size(), segunda + 16 + 20);

  // Without --si, and nobody to answer, nothing is deleted.
  EXPECT_EQ(Cli_({"borrar-titular", "LUIS"}).estado, 1);
  EXPECT_EQ(Cli_({"borrar-titular", "LUIS", "--si"}).estado, 0);
  EXPECT_EQ(Cli_({"titulares"}).salida.find("LUIS"), std::string::npos);
}

TEST_F(Cli, LosMensajesSalenEnElIdiomaDeLaConfiguracion) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  // ANA exists already, so this second creation is refused; it is simply an easy way to get a
  // message. Comparing rfind(text, 0) with 0 asks whether the output starts with the text.
  const std::string castellano = Cli_({"nuevo-titular", "ANA"}).errores;
  EXPECT_EQ(castellano.rfind("Nombre: El nombre no es válido", 0), 0u) << castellano;
  // The installation's settings already have an "Idioma" section (the languages it offers).
  ASSERT_TRUE(CConfiguracion(ini).EscribirTexto("Idioma", "IdiomaV", "c"));
  // The same refusal after changing just the setting: the language is read from the settings file
  // when the command starts, with nothing to reinstall.
  const std::string catalan = Cli_({"nuevo-titular", "ANA"}).errores;
  EXPECT_EQ(catalan.rfind("Nom: El nom no és vàlid", 0), 0u) << catalan;
  // The no-holder text of the language is refused as a name too.
  EXPECT_EQ(Cli_({"nuevo-titular", "Sense titular"}).estado, 1);
}

TEST_F(Cli, AnadirOperacionesYValorar) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  // The input is normalised before it is stored: the lower-case security is listed below as REPSOL
  // and the year 98 as 1998. The sale that follows uses the other spelling and must still find
  // this purchase.
  EXPECT_EQ(Cli_({"anadir", "ANA", "repsol", "ADQ", "10/01/98", "100", "1000"}).estado, 0);
  EXPECT_EQ(Cli_({"anadir", "ANA", "REPSOL", "TRS", "15/06/1999", "40", "700"}).estado, 0);
  const CEjecucion ops = Cli_({"operaciones", "ANA"});
  ASSERT_EQ(ops.estado, 0) << ops.errores;
  // The two figures after the amount are what is left of the purchase: 100 - 40 = 60 shares, worth
  // 1000 - 1000 * 40 / 100 = 600. They are there before valorar is run, because adding an
  // operation values the holder too. A sale leaves both columns empty.
  EXPECT_EQ(ops.salida,
            "1\tREPSOL\tADQ\t10/01/1998\t100\t1000\t60\t600\t\n"
            "2\tREPSOL\tTRS\t15/06/1999\t40\t700\t\t\t\n");
  EXPECT_EQ(Cli_({"valorar", "ANA"}).estado, 0);
  const CEjecucion f2 = Cli_({"resultados", "F2"});
  ASSERT_EQ(f2.estado, 0);
  // The first line is a heading and is skipped. In the row, 700 is the amount of the sale and 400
  // the cost of the 40 shares sold, 1000 * 40 / 100.
  EXPECT_EQ(f2.salida.substr(f2.salida.find('\n') + 1),
            "REPSOL         \t40\t10/01/1998\t15/06/1999\t700\t400\t\n");
  // Asking for a group without rows is a failure, while asking for no group lists those that have
  // rows and leaves F3 out without failing.
  EXPECT_EQ(Cli_({"resultados", "F3"}).estado, 1);
  const CEjecucion ambos = Cli_({"resultados"});
  EXPECT_EQ(ambos.salida.substr(0, 3), "F2\n");
  EXPECT_EQ(ambos.salida.find("F3\n"), std::string::npos);

  // Refusals of the entry rules.
  EXPECT_EQ(Cli_({"anadir", "ANA", "REPSOL", "XYZ", "15/06/1999", "1", "1"}).estado, 1);
  EXPECT_EQ(Cli_({"anadir", "ANA", "REPSOL", "TRS", "01/01/2000", "1", "1"}).estado, 1);
  const CEjecucion da = Cli_({"anadir", "ANA", "REPSOL", "DA", "31/12/1991", "", "5"});
  EXPECT_EQ(da.estado, 1);
  EXPECT_FALSE(da.errores.empty());
  // A sale with no earlier purchase: exit status 3, and the sale marked.
  EXPECT_EQ(Cli_({"anadir", "ANA", "ENDESA", "TRS", "08/04/1999", "150", "594000"}).estado, 0);
  // Status 3 sets this apart from a failure: the valuation was made, but a sale lacks the
  // purchases that should cover it. The asterisk in the last column of the listing shows which
  // one.
  EXPECT_EQ(Cli_({"valorar", "ANA"}).estado, 3);
  const CEjecucion marcada = Cli_({"operaciones", "ANA"});
  EXPECT_NE(marcada.salida.find("ENDESA\tTRS\t08/04/1999\t150\t594000\t\t\t*\n"), std::string::npos)
      << marcada.salida;

  EXPECT_EQ(Cli_({"borrar-operacion", "ANA", "1"}).estado, 0);
  EXPECT_EQ(Cli_({"borrar-operacion", "ANA", "9"}).estado, 1);
  // Three operations were accepted, the REPSOL purchase and sale and the ENDESA sale, and one has
  // been deleted. Two lines therefore also prove that the refused entries above stored nothing and
  // that deleting number 9 removed nothing.
  const CEjecucion quedan = Cli_({"operaciones", "ANA"});
  EXPECT_EQ(std::count(quedan.salida.begin(), quedan.salida.end(), '\n'), 2);
}

TEST_F(Cli, ExplicarYAvisos) {
  // The data give one gain and one loss. REPSOL sells 40 of 100 shares bought for 1000 and gets
  // 700, a gain of 300; ENDESA sells for 500 what cost 1000, a loss of 500, and buys again two
  // months later, which calls for the warning.
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  ASSERT_EQ(Cli_({"anadir", "ANA", "REPSOL", "ADQ", "10/01/1998", "100", "1000"}).estado, 0);
  ASSERT_EQ(Cli_({"anadir", "ANA", "REPSOL", "TRS", "15/06/1999", "40", "700"}).estado, 0);
  ASSERT_EQ(Cli_({"anadir", "ANA", "ENDESA", "ADQ", "10/01/1999", "100", "1000"}).estado, 0);
  ASSERT_EQ(Cli_({"anadir", "ANA", "ENDESA", "TRS", "31/03/1999", "100", "500"}).estado, 0);
  ASSERT_EQ(Cli_({"anadir", "ANA", "ENDESA", "ADQ", "31/05/1999", "10", "60"}).estado, 0);
  // ENDESA (bucket 9) before REPSOL (13).
  const CEjecucion fila = Cli_({"explicar", "ANA", "F2", "2"});
  ASSERT_EQ(fila.estado, 0) << fila.errores;
  // The whole text is compared, so the arithmetic shown to the user is checked together with its
  // wording. The shares were held from 10/01/1998 to 15/06/1999: the second year has begun, so it
  // counts as two and the row belongs to F2.
  EXPECT_EQ(
      fila.salida,
      "F2, fila 2: REPSOL\n"
      "  Venta del 15/06/1999: 40 títulos por 700 ptas.\n"
      "  Lote comprado el 10/01/1998: 100 títulos por 1.000 ptas.\n"
      "  Cuando se vende, el lote tiene 100 títulos y vale 1.000 ptas.\n"
      "  Este lote cubre 40 títulos de la venta: el valor de adquisición es la parte "
      "proporcional del valor del lote, 1.000 × 40 ÷ 100 = 400 ptas., y el de transmisión, el "
      "importe de la venta, 700 ptas.\n"
      "  Ganancia de 300 ptas.: el valor de transmisión, 700 ptas., supera al de adquisición, "
      "400 ptas.\n"
      "  Del 10/01/1998 al 15/06/1999 los títulos estuvieron en cartera 2 años, contando cada "
      "año empezado: grupo F2, el de 2 años o menos.\n");
  const CEjecucion todas = Cli_({"explicar", "ANA"});
  ASSERT_EQ(todas.estado, 0);
  // Position 0 means that nothing is printed before the first explanation. The next check looks
  // for the blank line that separates one row's explanation from the following one.
  EXPECT_EQ(todas.salida.find("F2, fila 1: ENDESA\n"), 0u) << todas.salida;
  EXPECT_NE(todas.salida.find("\n\nF2, fila 2: REPSOL\n"), std::string::npos);
  EXPECT_NE(todas.salida.find("  Pérdida de 500 ptas.: el valor de adquisición, 1.000 ptas., "
                              "supera al de transmisión, 500 ptas.\n"),
            std::string::npos);
  // Two months either side of the sale of 31/03/1999 reach from 31/01/1999 to 31/05/1999. The
  // purchase of 31/05 lies on the last day and is reported, so the limits are inclusive; the
  // purchase of 10/01/1999 is outside, and is the lot that was sold.
  const std::string aviso =
      "  Aviso: entre el 31/01/1999 y el 31/05/1999 (dos meses antes o después de la venta) se "
      "compraron títulos homogéneos que no se habían vendido al hacerla. Según la Ley 40/1998, "
      "art. 31.5.f, esta pérdida puede no ser computable este año: se integraría a medida que se "
      "vendan esos títulos. Las cifras no cambian.\n"
      "    compra del 31/05/1999: 10 títulos por 60 ptas.\n";
  EXPECT_NE(todas.salida.find(aviso), std::string::npos) << todas.salida;
  // The same warning must come out of avisos, preceded by the group, the row number and the row
  // itself. Reusing the string keeps both commands to one wording.
  const CEjecucion avisos = Cli_({"avisos", "ANA"});
  ASSERT_EQ(avisos.estado, 0);
  EXPECT_EQ(
      avisos.salida,
      "F2, fila 1: ENDESA\n  ENDESA         \t100\t10/01/1999\t31/03/1999\t500\t1000\n" + aviso);

  // Status 2 is for arguments that make no sense whatever the data are, an unknown group or row 0.
  // Status 1 is for well-formed requests that the data cannot meet: F2 has two rows, so there is
  // no row 3, and NADIE is not a holder.
  EXPECT_EQ(Cli_({"explicar", "ANA", "F4"}).estado, 2);
  EXPECT_EQ(Cli_({"explicar", "ANA", "F2", "0"}).estado, 2);
  EXPECT_EQ(Cli_({"explicar", "ANA", "F2", "3"}).estado, 1);
  EXPECT_EQ(Cli_({"explicar", "NADIE"}).estado, 1);

  // In the interface language (the installation's settings already have an [Idioma] section).
  const std::string ajustes = LeerFichero(ini);
  ASSERT_TRUE(CConfiguracion(ini).EscribirTexto("Idioma", "IdiomaV", "c"));
  const CEjecucion catalan = Cli_({"explicar", "ANA", "F2", "2"});
  ASSERT_EQ(catalan.estado, 0) << catalan.errores;
  EXPECT_NE(catalan.salida.find("  Venda del 15/06/1999: 40 títols per 700 ptes.\n"),
            std::string::npos)
      << catalan.salida;
  ASSERT_TRUE(CConfiguracion(ini).EscribirTexto("Idioma", "IdiomaV", "g"));
  EXPECT_NE(
      Cli_({"avisos", "ANA"}).salida.find("    compra do 31/05/1999: 10 títulos por 60 ptas.\n"),
      std::string::npos);
  ASSERT_TRUE(CConfiguracion(ini).EscribirTexto("Idioma", "IdiomaV", "v"));
  EXPECT_NE(
      Cli_({"explicar", "ANA", "F2", "2"}).salida.find("  Este lot cobrix 40 títols de la venda: "),
      std::string::npos);

  // Without a loss with purchases around it.
  EscribirFichero(ini, ajustes);
  ASSERT_EQ(Cli_({"borrar-operacion", "ANA", "3"}).estado, 0);  // ENDESA's purchase of 31/05
  // The loss on ENDESA is still there; what has gone is the purchase within two months of the
  // sale. Having nothing to warn about is a normal answer, so it goes to standard output with
  // status 0.
  const CEjecucion ninguno = Cli_({"avisos", "ANA"});
  EXPECT_EQ(ninguno.estado, 0);
  EXPECT_EQ(ninguno.salida,
            "Ninguna pérdida tiene compras de títulos homogéneos, dos meses antes o después de la "
            "venta, que puedan dejarla sin computar este año.\n");
}

// tarvimo-cli's own texts speak the interface language too, with counts written as the grid
// writes figures and the right plural.
TEST_F(Cli, LosTextosPropiosSalenEnElIdioma) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  ASSERT_EQ(Cli_({"nuevo-titular", "BEA"}).estado, 0);
  // Three holders let the same small file be imported for ANA and later for EVA. A second import
  // of it for one holder would be refused as a repetition.
  ASSERT_EQ(Cli_({"nuevo-titular", "EVA"}).estado, 0);
  const std::string cabecera = "descripcion,codigo,fecha,titulos,importe\n";
  const std::string una = dir.Ruta() + "una.csv";
  EscribirFichero(una, cabecera + "REPSOL,ADQ,10/01/1998,100,1000\n");
  std::string texto = cabecera;
  // 1234 rows are enough for the count to need a thousands separator, so the expected message can
  // tell 1.234 from 1234, besides asking for the plural.
  for (int i = 0; i < 1234; ++i)
    texto += "REPSOL,ADQ,10/01/1998,1," + std::to_string(100 + i) + "\n";
  const std::string muchas = dir.Ruta() + "muchas.csv";
  EscribirFichero(muchas, texto);
  struct Caso {
    char idioma;
    std::vector<std::string> args;
    int estado;
    bool errores;  // what is said goes to standard error (else standard output)
    std::string dice;
  };
  // The cases run in this order on one installation and lean on it: ANA has her single operation
  // from the first case when row 9 of F3 and operation 9 are asked for. The language is set again
  // before each case, so their order does not matter for the language.
  const std::vector<Caso> casos = {
      {'e', {"importar", "ANA", una}, 0, false, "1 operación importada\n"},
      {'e', {"importar", "BEA", muchas}, 0, false, "1.234 operaciones importadas\n"},
      {'e', {"explicar", "ANA", "F3", "9"}, 1, true, "El grupo F3 no tiene la fila 9.\n"},
      {'c', {"explicar", "ANA", "F3", "9"}, 1, true, "El grup F3 no té la fila 9.\n"},
      {'g', {"explicar", "ANA", "F3", "9"}, 1, true, "O grupo F3 non ten a fila 9.\n"},
      {'v', {"explicar", "ANA", "F4"}, 2, true, "Grup desconegut: F4 (F2 o F3).\n"},
      {'v', {"importar", "EVA", una}, 0, false, "1 operació importada\n"},
      {'c', {"--desconeguda"}, 2, true, "Opció desconeguda: --desconeguda\n\nÚs: tarvimo-cli"},
      {'g', {"--axuda-non"}, 2, true, "Opción descoñecida: --axuda-non\n\nUso: tarvimo-cli"},
      {'v',
       {"--help"},
       0,
       false,
       "  explicar NOM [F2|F3] [N]           valora el titular i explica"},
      {'g', {"reorganizar"}, 0, true, "Reindexando o ficheiro OPERACIONES: rematado\n"},
      {'e', {"reorganizar"}, 0, true, "Reindexando el fichero OPERACIONES: terminado\n"},
      {'c', {"borrar-operacion", "ANA", "9"}, 1, true, "El titular no té l'operació 9.\n"},
      {'g', {"borrar-operacion", "ANA", "x"}, 2, true, "número de operación non válido: x\n"},
      {'v', {"borrar-titular", "EVA"}, 1, true, "No s'ha esborrat res.\n"},
  };
  // What a command reports about its own progress, as reorganizar does, goes to standard error
  // even when it succeeds. That is why the stream to search is given in the table and not deduced
  // from the exit status.
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(1, c.idioma) + " " + c.args[0]);
    ASSERT_TRUE(CConfiguracion(ini).EscribirTexto("Idioma", "IdiomaV", std::string(1, c.idioma)));
    const CEjecucion r = Cli_(c.args);
    EXPECT_EQ(r.estado, c.estado) << r.errores;
    const std::string& dicho = c.errores ? r.errores : r.salida;
    EXPECT_NE(dicho.find(c.dice), std::string::npos) << dicho;
  }
}

TEST_F(Cli, ImportarTodoONada) {
  ASSERT_EQ(Cli_({"nuevo-titular", "FAMILIA"}).estado, 0);
  const std::string malo = dir.Ruta() + "malo.csv";
  EscribirFichero(malo,
                  "descripcion,codigo,fecha,titulos,importe\n"
                  "REPSOL,ADQ,10/01/1998,100,350000\n"
                  "REPSOL,XXX,15/06/1999,40,245000\n"
                  "BBVA,DA,30/06/1991,0,60000\n"
                  "BBVA,ADQ,31/02/1999,1,1\n");
  const CEjecucion r = Cli_({"importar", "FAMILIA", malo});
  EXPECT_EQ(r.estado, 1);
  // All the bad rows are reported in one run, so the user can correct the file in one go; the
  // check does not stop at the first. The good row must not be mentioned.
  EXPECT_NE(r.errores.find("línea 3:"), std::string::npos) << r.errores;
  EXPECT_NE(r.errores.find("línea 4:"), std::string::npos);
  EXPECT_NE(r.errores.find("línea 5:"), std::string::npos);
  EXPECT_EQ(r.errores.find("línea 2:"), std::string::npos);
  EXPECT_EQ(Cli_({"operaciones", "FAMILIA"}).salida, "");

  const CEjecucion bien = Cli_({"importar", "FAMILIA", kEjemplo});
  ASSERT_EQ(bien.estado, 0) << bien.errores;
  const CEjecucion ops = Cli_({"operaciones", "FAMILIA"});
  // The sample file holds 21 operations. The failed import before it added none, or the count
  // would be higher.
  EXPECT_EQ(std::count(ops.salida.begin(), ops.salida.end(), '\n'), 21);
}

// The holdings at the end of 1999 against figures worked out by hand: a lot sold out goes, a lot
// sold in part keeps its shares and value less the part sold (3412500 - 3412500 * 50 / 150), a
// bonus issue adds shares at the same value (350000 over 110 shares, 40 sold: 350000 - 127272,73
// rounded), a security sold out is not listed.
TEST_F(Cli, CarteraA31DeDiciembre) {
  ASSERT_EQ(Cli_({"nuevo-titular", "LUIS"}).estado, 0);
  const std::string fichero = dir.Ruta() + "mano.csv";
  EscribirFichero(fichero,
                  "descripcion,codigo,fecha,titulos,importe\n"
                  "telefonica,ADQ,12/03/1991,200,2150000\n"
                  "telefonica,ADQ,04/11/1996,150,3412500\n"
                  "telefonica,TRS,22/02/1999,250,9875000\n"
                  "repsol,ADQ,10/01/1998,100,350000\n"
                  "repsol,ACL,15/03/1999,10,\n"
                  "repsol,TRS,15/06/1999,40,245000\n"
                  "bbva,ADQ,05/05/1995,500,1825000\n"
                  "bbva,TRS,14/12/1999,500,4290000\n");
  ASSERT_EQ(Cli_({"importar", "LUIS", fichero}).estado, 0);
  const CEjecucion texto = Cli_({"cartera", "LUIS"});
  EXPECT_EQ(texto.estado, 0) << texto.errores;
  // A sale uses up the oldest lot first. The 250 shares of telefonica take the 200 of 1991 and
  // then 50 of the 150 of 1996, so that second lot is the one left, with 100 shares. A security's
  // line has its totals, and the lines under it, starting with a tab, are its lots.
  EXPECT_EQ(texto.salida,
            "REPSOL\t70\t222727\t\n"
            "\t10/01/1998\t70\t222727\n"
            "TELEFONICA\t100\t2275000\t\n"
            "\t04/11/1996\t100\t2275000\n");
  // The option may stand before or after the name.
  for (const auto& args : {std::vector<std::string>{"cartera", "LUIS", "--csv"},
                           std::vector<std::string>{"cartera", "--csv", "LUIS"}}) {
    const CEjecucion csv = Cli_(args);
    EXPECT_EQ(csv.estado, 0) << csv.errores;
    // The CSV form starts with a UTF-8 byte order mark, separates with semicolons and ends lines
    // with CR LF. It has one row for each lot, with the security repeated, and no totals.
    EXPECT_EQ(csv.salida,
              "\xEF\xBB\xBFValor;Fecha de adquisición;Títulos;Valor de adquisición\r\n"
              "REPSOL;10/01/1998;70;222727\r\n"
              "TELEFONICA;04/11/1996;100;2275000\r\n");
  }
  // A holder that does not exist, and wrong usage.
  EXPECT_EQ(Cli_({"cartera", "NADIE"}).estado, 1);
  EXPECT_EQ(Cli_({"cartera", "LUIS", "--otra"}).estado, 2);
}

TEST_F(Cli, UnTitularAbiertoPorOtraCopiaSeRechaza) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  ASSERT_EQ(Cli_({"nuevo-titular", "LUIS"}).estado, 0);
  const std::string ajustes = ini;
  // The other copy is a real second process, since what is tested is a lock between processes. It
  // opens ANA, says "listo" and waits, holding her open until it is told to end. The values 10 and
  // 11 tell which step failed if it cannot get that far.
  CProcesoHijo otra([&](CProcesoHijo& yo) {
    CEntornoPrueba entorno(ajustes);
    CDoc doc(entorno);
    if (!doc.NuevoDocumento()) return 10;
    doc.CargarTitulares(true);
    if (!doc.AbrirTitular("ANA")) return 11;
    yo.Avisar("listo");
    yo.Esperar();
    return 0;
  });
  // Waiting for the message before running anything makes the order certain; without it the next
  // command could reach ANA before the child has opened her.
  ASSERT_EQ(otra.Esperar(), "listo");
  const CEjecucion rechazo = Cli_({"anadir", "ANA", "REPSOL", "ADQ", "10/01/1998", "100", "1000"});
  EXPECT_EQ(rechazo.estado, 1);
  EXPECT_FALSE(rechazo.errores.empty());
  // The lock is on the holder and not on the whole table: in one session ANA is refused and LUIS,
  // whom nobody has open, is opened.
  EXPECT_EQ(Cli_({"sesion"}, "abrir ANA\nabrir LUIS\n").salida, "error 1\nok\n");
  EXPECT_EQ(Cli_({"anadir", "LUIS", "REPSOL", "ADQ", "10/01/1998", "100", "1000"}).estado, 0);
  // The other copy keeps CARTERAS open: the reorganisation says so, and asks no question that
  // the terminal would never wait for.
  const CEjecucion reorganizar = Cli_({"reorganizar"});
  EXPECT_EQ(reorganizar.estado, 1);
  EXPECT_NE(reorganizar.errores.find("CARTERAS.DBF bloqueado.\n"), std::string::npos)
      << reorganizar.errores;
  EXPECT_EQ(reorganizar.errores.find("reintentar"), std::string::npos) << reorganizar.errores;
  otra.Avisar("fin");
  // Ending the child releases ANA, and its status 0 confirms that it did hold her during the
  // checks. The same operation that was refused above must now be accepted.
  EXPECT_EQ(otra.Terminar(), 0);
  EXPECT_EQ(Cli_({"anadir", "ANA", "REPSOL", "ADQ", "10/01/1998", "100", "1000"}).estado, 0);
}

TEST_F(Cli, UnaSesionRespondeACadaOrden) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  // A session reads one order a line and accepts names in quotes. Each order is answered with ok
  // or with error and its status, after whatever it prints, so a script can pair answers with
  // orders.
  const CEjecucion r = Cli_({"sesion"},
                            "abrir \"ANA\"\n"
                            "anadir ANA REPSOL ADQ 10/01/1998 100 1000\n"
                            "operaciones ANA\n"
                            "abrir NADIE\n"
                            "cerrar\n"
                            "reorganizar\n");
  EXPECT_EQ(r.estado, 1);  // one command (abrir NADIE) failed
  // Seven lines for six orders, as operaciones prints a row before its ok. The refusal of NADIE
  // does not end the session: cerrar and reorganizar are still carried out, and the failure shows
  // in the exit status.
  EXPECT_EQ(r.salida,
            "ok\nok\n1\tREPSOL\tADQ\t10/01/1998\t100\t1000\t100\t1000\t\nok\nerror 1\nok\nok\n");
}

}  // namespace

namespace {

const std::string kCabecera = "descripcion,codigo,fecha,titulos,importe\n";

// Each bad input is refused with its reason and its line, and nothing is stored.
TEST_F(Cli, ImportarRechazaLoQueAntesCambiaba) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  struct Caso {
    std::string contenido;
    std::vector<std::string> opciones;
    std::string error;
  };
  // Literals are split after some hexadecimal escapes because a letter such as A or d right behind
  // would be read as one more hexadecimal digit. In the amounts a dot is a decimal point, so 1.234
  // has three decimals and is refused instead of being taken for a thousand.
  const Caso casos[] = {
      {kCabecera + "\"REPSOL\nSA\",ADQ,10/01/1998,1,1\n",
       {},
       "línea 2: unas comillas abiertas no se cierran en la misma línea, sino en la 3 (un campo"},
      {kCabecera + "\"REPSOL,ADQ,10/01/1998,1,1\n", {}, "antes del final del fichero"},
      {kCabecera + "REPSOL,ADQ,10/01/1998,10,1.234\n",
       {},
       "línea 2: el importe tiene más de 2 decimales"},
      {kCabecera + "REPSOL,ADQ,10/01/1998,0x10,1\n",
       {},
       "línea 2: el número de títulos no es un número"},
      {kCabecera + "REPSOL,ADQ,10/01/1998,,\n", {}, "línea 2: falta el número de títulos"},
      {kCabecera + "REPSOL,TRS,10/01/1999,-5,100\n",
       {},
       "línea 2: el número de títulos no puede ser negativo"},
      {kCabecera + "REPSOL,ADQ,10/01/1998,1,1000000000000\n",
       {},
       "línea 2: el importe 1000000000000.00 es demasiado grande"},
      {kCabecera + "\"A\tB\",ADQ,10/01/1998,1,1\n",
       {},
       "línea 2: la descripción tiene un tabulador"},
      {kCabecera + std::string(31, 'D') + ",ADQ,10/01/1998,1,1\n",
       {},
       "línea 2: la descripción es demasiado larga (como mucho 30 caracteres)"},
      {kCabecera + "OK,ADQ,10/01/1998,1,1\n\xC5\x81\xC3\xB3"
                   "d\xC5\xBA,ADQ,10/01/1998,1,1\n",
       {},
       "línea 3: la descripción: el carácter «Ł» (U+0141"},
      {kCabecera + "R\xCD"
                   "A,ADQ,10/01/1998,1,1\n",
       {},
       "importar --latin1"},
      // A UTF-8 file said to be Latin-1 would store "RÃ\x8DA" for "RÍA".
      {kCabecera + "OK,ADQ,10/01/1998,1,1\nR\xC3\x8D"
                   "A,ADQ,10/01/1998,1,1\n",
       {"--latin1"},
       "línea 3: «RÍA» está en UTF-8: el fichero no es Latin-1 ni Windows-1252; impórtelo sin "
       "--latin1."},
  };
  // Files are numbered from 1 in the order of the table, and the name caso11.csv is used again
  // further down for the Latin-1 file. A case put in before that one changes its number.
  int n = 0;
  for (const Caso& c : casos) {
    const std::string fichero = dir.Ruta() + "caso" + std::to_string(++n) + ".csv";
    EscribirFichero(fichero, c.contenido);
    std::vector<std::string> args = {"importar", "ANA", fichero};
    args.insert(args.end(), c.opciones.begin(), c.opciones.end());
    const CEjecucion r = Cli_(args);
    EXPECT_EQ(r.estado, 1) << c.contenido;
    EXPECT_NE(r.errores.find(c.error), std::string::npos) << c.contenido << "\n" << r.errores;
    EXPECT_NE(r.errores.find("No se ha importado nada."), std::string::npos) << r.errores;
  }
  // Checked once after all the cases. The files with a valid row before the bad one would show
  // here if their first row had been stored.
  EXPECT_EQ(Cli_({"operaciones", "ANA"}).salida, "");
  const CEjecucion directorio = Cli_({"importar", "ANA", dir.Ruta()});
  EXPECT_EQ(directorio.estado, 1);
  EXPECT_NE(directorio.errores.find("es un directorio"), std::string::npos) << directorio.errores;
  // The lines of a field cut by a line end are that row's: the next line is never refused for a
  // quote of its own, and the row after it is read as a row.
  const std::string partido = dir.Ruta() + "partido.csv";
  EscribirFichero(partido,
                  kCabecera + "\"REPSOL\nSA\",ADQ,10/01/1998,1,1\nOK,ADQ,10/01/1998,1,x\n");
  EXPECT_EQ(Cli_({"importar", "ANA", partido}).errores,
            "línea 2: unas comillas abiertas no se cierran en la misma línea, sino en la 3 (un "
            "campo entre comillas no puede tener saltos de línea)\n"
            "línea 4: el importe no es un número (solo cifras y, si acaso, una coma o un punto "
            "decimal; sin puntos de millares)\nNo se ha importado nada.\n");

  // A Latin-1 file is taken when the user says so.
  const CEjecucion latin1 = Cli_({"importar", "ANA", dir.Ruta() + "caso11.csv", "--latin1"});
  EXPECT_EQ(latin1.estado, 0) << latin1.errores;
  // The name comes out in UTF-8 whatever the encoding of the imported file. Seven bytes cover the
  // number, two tabs and the name, whose accented letter takes two.
  EXPECT_EQ(Cli_({"operaciones", "ANA"}).salida.substr(0, 7), "1\tRÍA\t");
}

TEST_F(Cli, NombresYArgumentosQueLasTablasNoPuedenGuardar) {
  struct Caso {
    std::vector<std::string> args;
    std::string error;
  };
  // The refusals must name the true cause. A holder with a letter the tables cannot store is
  // refused for that letter, not as an unknown holder, and a byte that is not UTF-8 is shown by
  // its value because there is no character to print.
  const Caso casos[] = {
      {{"nuevo-titular", "   "}, "El nombre no es válido"},
      {{"nuevo-titular", "ANA\tLUIS"}, "no puede contener tabuladores"},
      {{"nuevo-titular", "Łukasz"}, "«Ł» (U+0141"},
      {{"nuevo-titular",
        "R\xF3"
        "a"},
       "el byte 0xF3"},
      {{"anadir", "Żukasz", "X", "ADQ", "01/01/1998", "1", "1"}, "«Ż» (U+017B"},
      {{"anadir", "ANA", "REPSOL", "ADQ", "01/01/1998", "1.000", "1.234"},
       "el importe tiene más de 2 decimales"},
      {{"anadir", "ANA", "REPSOL", "ADQ", "01/01/1998", "", ""}, "falta el número de títulos"},
  };
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  for (const Caso& c : casos) {
    const CEjecucion r = Cli_(c.args);
    EXPECT_EQ(r.estado, 1) << c.args[1];
    EXPECT_NE(r.errores.find(c.error), std::string::npos) << c.args[1] << "\n" << r.errores;
  }
  // The first line end is the last byte of the output, so there is exactly one holder: none of the
  // refused names was created.
  EXPECT_EQ(Cli_({"titulares"}).salida.find('\n'), Cli_({"titulares"}).salida.size() - 1);
  EXPECT_EQ(Cli_({"operaciones", "ANA"}).salida, "");
}

TEST_F(Cli, UnFicheroYaImportadoSoloSeRepiteSiSePide) {
  ASSERT_EQ(Cli_({"nuevo-titular", "FAMILIA"}).estado, 0);
  ASSERT_EQ(Cli_({"importar", "FAMILIA", kEjemplo}).estado, 0);
  const CEjecucion otra = Cli_({"importar", "FAMILIA", kEjemplo});
  EXPECT_EQ(otra.estado, 1);
  // The refusal also tells the user which option to give when the repetition is intended, for
  // example after two equal purchases.
  EXPECT_NE(otra.errores.find("importar --repetir"), std::string::npos) << otra.errores;
  const CEjecucion repetida = Cli_({"importar", "FAMILIA", kEjemplo, "--repetir"});
  EXPECT_EQ(repetida.estado, 0) << repetida.errores;
  const CEjecucion ops = Cli_({"operaciones", "FAMILIA"});
  // Twice the 21 operations of the file: one import at the start and one with --repetir. The
  // refused attempt between them added nothing.
  EXPECT_EQ(std::count(ops.salida.begin(), ops.salida.end(), '\n'), 42);
}

TEST_F(Cli, ElLimiteDeOperacionesDeUnValorSeDiceConSuLinea) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  std::string contenido = kCabecera;
  for (int i = 0; i < 10000; ++i) contenido += "REPSOL,ADQ,10/01/1998,1,1\n";
  const std::string fichero = dir.Ruta() + "grande.csv";
  EscribirFichero(fichero, contenido);
  const CEjecucion r = Cli_({"importar", "ANA", fichero});
  EXPECT_EQ(r.estado, 1);
  EXPECT_NE(r.errores.find("línea 10001: un titular puede tener como mucho 9.999 operaciones de "
                           "un mismo valor, y con esta línea REPSOL tendría más"),
            std::string::npos)
      << r.errores;
  EXPECT_EQ(Cli_({"operaciones", "ANA"}).salida, "");
}

// A file the tables cannot hold is refused before anything is stored, with the reason: here the
// process's file-size limit (the disk's free space is checked the same way).
TEST_F(Cli, UnFicheroQueNoCabeSeRechazaAntesDeEmpezar) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  std::string contenido = kCabecera;
  // Spreading the rows over 97 securities gives each one at most 207, far from the limit of 9.999
  // operations, so the size of the file is the reason left for a refusal.
  for (int i = 0; i < 20000; ++i)
    contenido +=
        "VALOR" + std::to_string(i % 97) + ",ADQ,10/01/1998," + std::to_string(1 + i) + ",1\n";
  const std::string fichero = dir.Ruta() + "grande.csv";
  EscribirFichero(fichero, contenido);
  // After bash -c and its script, the first argument becomes $0 and the rest $@, so the command
  // line passes through without being quoted again. The exec replaces the shell, and the limit
  // applies to the program itself. 1000 blocks of 1024 bytes are about 1 MB, less than the 2,5 MB
  // needed.
  const CEjecucion r = Ejecutar({"/bin/bash", "-c", "ulimit -f 1000; exec \"$0\" \"$@\"", kCli,
                                 "--ini", ini, "importar", "ANA", fichero});
  EXPECT_EQ(r.estado, 1);
  EXPECT_NE(r.errores.find("El fichero tiene 20.000 operaciones: hacen falta unos 2,5 MB y el "
                           "límite de tamaño de fichero de este proceso deja"),
            std::string::npos)
      << r.errores;
  EXPECT_EQ(Cli_({"operaciones", "ANA"}).salida, "");
}

TEST_F(Cli, ResultadosHonrados) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  ASSERT_EQ(Cli_({"anadir", "ANA", "REPSOL", "ADQ", "10/01/98", "100", "1000"}).estado, 0);
  // A valuation with no sale of 1999.
  const CEjecucion ninguna = Cli_({"resultados"});
  EXPECT_EQ(ninguna.estado, 1);
  EXPECT_NE(ninguna.errores.find("no tiene ventas en 1999"), std::string::npos) << ninguna.errores;

  ASSERT_EQ(Cli_({"anadir", "ANA", "REPSOL", "TRS", "15/06/1999", "40", "700"}).estado, 0);
  ASSERT_EQ(Cli_({"resultados", "F2"}).estado, 0);
  const std::string local = dir.Ruta() + "inst/local/";
  // A record that no valuation writes makes the file damaged; a cut last one is only warned of.
  std::string bytes = LeerFichero(local + "GANPERF2.DAT");
  // One sale covered by one lot makes one record of 72 bytes. The changes below rely on that size:
  // three bytes added are an incomplete second record, and position 48 falls inside the first.
  ASSERT_EQ(bytes.size(), 72u);
  EscribirFichero(local + "GANPERF2.DAT", bytes + "xyz");
  const CEjecucion cortado = Cli_({"resultados", "F2"});
  EXPECT_EQ(cortado.estado, 0);
  EXPECT_NE(cortado.errores.find("registro incompleto de 3 bytes"), std::string::npos);
  // The damaged copy has the right length, so the file can be found faulty just by looking at what
  // the record holds. Unlike the cut tail above, this shows no rows at all.
  std::string danado = bytes;
  std::memcpy(&danado[48], "AB/CD/EF", 8);
  EscribirFichero(local + "GANPERF2.DAT", danado);
  const CEjecucion malo = Cli_({"resultados", "F2"});
  EXPECT_EQ(malo.estado, 1);
  EXPECT_NE(malo.errores.find("GANPERF2.DAT está dañado: el registro 1"), std::string::npos)
      << malo.errores;
  EXPECT_EQ(malo.salida, "");

  // The results cannot be written: the valuation fails, and the old files are never shown.
  EscribirFichero(local + "GANPERF2.DAT", bytes);
  // With the directory moved away there is nowhere to write the results. The good file was put
  // back first, so the refusal after the directory returns cannot come from the damage tried
  // before.
  std::filesystem::rename(local, dir.Ruta() + "inst/apartado");
  EXPECT_EQ(Cli_({"valorar", "ANA"}).estado, 1);
  std::filesystem::rename(dir.Ruta() + "inst/apartado", local);
  // The directory is back with readable results from the earlier valuation. They must still be
  // refused, because the latest valuation did not manage to replace them; the next successful
  // valorar makes them available again.
  const CEjecucion viejos = Cli_({"resultados"});
  EXPECT_EQ(viejos.estado, 1);
  EXPECT_EQ(viejos.salida, "");
  EXPECT_NE(viejos.errores.find("no pudo guardar sus resultados"), std::string::npos);
  EXPECT_EQ(Cli_({"valorar", "ANA"}).estado, 0);
  EXPECT_EQ(Cli_({"resultados", "F2"}).estado, 0);

  // An operation stored before the results failed: a script is told it is there, so that it
  // does not add it again.
  std::filesystem::rename(local, dir.Ruta() + "inst/apartado");
  // The tables are in the other directory, so the operation itself can be stored and just the
  // saving of results fails. The status is 1 in spite of the stored operation, hence the need for
  // the explicit message.
  const CEjecucion anadida = Cli_({"anadir", "ANA", "REPSOL", "ADQ", "11/01/98", "1", "10"});
  std::filesystem::rename(dir.Ruta() + "inst/apartado", local);
  EXPECT_EQ(anadida.estado, 1);
  EXPECT_NE(anadida.errores.find("La operación se ha añadido, pero no se han podido guardar los "
                                 "resultados de la valoración."),
            std::string::npos)
      << anadida.errores;
}

TEST_F(Cli, UnaImportacionInterrumpidaNoDejaNada) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  std::string contenido = kCabecera;
  // The import must last long enough to be caught halfway. Over 97 securities, 120000 rows are
  // fewer than 1.240 for each, within the limit for one security.
  for (int i = 0; i < 120000; ++i)
    contenido +=
        "VALOR" + std::to_string(i % 97) + ",ADQ,10/01/1998," + std::to_string(1 + i) + ",1\n";
  const std::string fichero = dir.Ruta() + "grande.csv";
  EscribirFichero(fichero, contenido);
  // A process can catch SIGTERM and tidy up, but SIGKILL gives it no chance to run anything. In
  // the second case whatever keeps the rows from being listed has to work from what is on disk,
  // after the import has died.
  for (int senal : {SIGTERM, SIGKILL}) {
    // execv keeps the process number, so the signal sent to the child's pid reaches tarvimo-cli
    // itself and no shell or wrapper in between. It returns just when it fails, and then 99 tells
    // so.
    CProcesoHijo hijo([&](CProcesoHijo&) {
      const char* args[] = {kCli.c_str(), "--ini",         ini.c_str(), "importar",
                            "ANA",        fichero.c_str(), nullptr};
      ::execv(kCli.c_str(), const_cast<char* const*>(args));
      return 99;
    });
    // Stopped while it stores its rows: some are in the table by then.
    const std::string datos = dir.Ruta() + "inst/datos/OPERACIONES.DBF";
    // Measured again for each signal, so the growth is counted from whatever size the previous
    // round left.
    const auto inicial = std::filesystem::file_size(datos);
    // The first pass (checking, nothing stored) comes before; a sanitizer build is slow.
    for (int i = 0; i < 36000 && std::filesystem::file_size(datos) < inicial + 125 * 10000; ++i)
      ::usleep(5000);
    // The wait lasts at most 36000 pauses of 5 ms, about 180 seconds. If the table has not grown
    // by 10000 rows of 125 bytes by then, the test stops here, since an empty listing would prove
    // nothing about rows already written.
    ASSERT_GT(std::filesystem::file_size(datos), inicial + 125 * 10000);
    ::kill(hijo.Pid(), senal);
    hijo.Terminar(180);
    const CEjecucion ops = Cli_({"operaciones", "ANA"});
    EXPECT_EQ(ops.salida, "") << "after signal " << senal;
  }
}

}  // namespace

namespace {

// Little-endian, as the table header stores its header length at byte 8 and its record length at
// byte 10: 353 is written as 61 01.
void Poner16(std::string& b, size_t pos, uint32_t v) {
  b[pos] = static_cast<char>(v & 0xFF);
  b[pos + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// The four-byte version, used to change the record count that the header keeps at byte 4. Setting
// it to 0 leaves all the records in the file but uncounted.
void Poner32(std::string& b, size_t pos, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[pos + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

}  // namespace

// Damaged tables seen from the command line: every command that reads them fails with a message
// in the user's words, and the reorganisation recovers what the file holds.
class CliDanada : public Cli {
 protected:
  void SetUp() override {
    // The base class must make the installation first. The order of what follows matters too:
    // ANA's operation becomes record 1 and LUIS's record 2, so cutting the end of the table
    // damages LUIS's alone.
    Cli::SetUp();
    ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
    ASSERT_EQ(Cli_({"nuevo-titular", "LUIS"}).estado, 0);
    ASSERT_EQ(Cli_({"anadir", "ANA", "TEL", "ADQ", "01/01/1998", "10", "100"}).estado, 0);
    ASSERT_EQ(Cli_({"anadir", "LUIS", "REP", "ADQ", "01/01/1998", "5", "50"}).estado, 0);
    operaciones = dir.Ruta() + "inst/datos/OPERACIONES.DBF";
    carteras = dir.Ruta() + "inst/datos/CARTERAS.DBF";
  }
  std::string operaciones, carteras;
};

TEST_F(CliDanada, CadaOrdenQueLeeUnaTablaDanadaFallaYLoDice) {
  const std::string buena = LeerFichero(operaciones);
  std::string cuenta_cero = buena;
  Poner32(cuenta_cero, 4, 0);
  // Twenty bytes are less than one record, so the second record is left incomplete and the first
  // whole, while the header still counts two.
  std::string cortada = buena.substr(0, buena.size() - 20);
  std::string importe_texto = buena;
  // The descriptor of importe (the seventh field): type N turned C, as one flipped byte does.
  ASSERT_EQ(importe_texto[32 + 6 * 32 + 11], 'N');
  // Descriptors are 32 bytes each after a 32-byte header start, and the type is at byte 11 of a
  // descriptor: 32 + 6 * 32 + 11 = 235. The check before it makes sure that importe is still the
  // seventh field.
  importe_texto[32 + 6 * 32 + 11] = 'C';
  // The terminal adds this to messages that advise the menu, which it does not have. The third
  // case lacks it because its advice is a backup or a new installation, not a reorganisation.
  const std::string reorganizar =
      " En la línea de órdenes, en lugar del menú, escriba: tarvimo-cli reorganizar.";
  struct Caso {
    const char* nombre;
    std::string bytes;
    std::string mensaje;
  };
  const Caso casos[] = {
      {"header count 0", cuenta_cero,
       "Tabla: La tabla " + operaciones +
           " está dañada: registros en el fichero, 2; según su cabecera, solo 0. "
           "Reorganice los datos (menú Herramientas) para recuperarlos todos; antes haga una "
           "copia de seguridad." +
           reorganizar},
      {"last record cut", cortada,
       "Tabla: La tabla " + operaciones +
           " está dañada: registros según su cabecera, 2; completos en el fichero, 1. "
           "Reorganice los datos (menú Herramientas) para guardar todos los "
           "completos; antes haga una copia de seguridad." +
           reorganizar},
      {"importe of type C", importe_texto,
       "Estructura: La tabla " + operaciones +
           " no tiene la estructura de las tablas del programa: su campo importe es C(15) y "
           "debe ser N(15,2). Recupere el fichero de una copia de seguridad o vuelva a instalar "
           "el programa."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Written whole before each case, so one kind of damage does not pile up on another.
    ASSERT_TRUE(EscribirFichero(operaciones, c.bytes));
    for (const std::vector<std::string>& orden :
         {std::vector<std::string>{"operaciones", "LUIS"},
          {"valorar", "LUIS"},
          {"anadir", "LUIS", "X", "ADQ", "01/01/1998", "1", "1"}}) {
      const CEjecucion r = Cli_(orden);
      EXPECT_EQ(r.estado, 1) << orden[0] << ": " << r.errores;
      EXPECT_EQ(r.salida, "") << orden[0];
      // Only the first line is compared: it must be the true cause, whatever the command adds
      // after it.
      EXPECT_EQ(r.errores.substr(0, r.errores.find('\n')), c.mensaje) << orden[0];
    }
    EXPECT_EQ(LeerFichero(operaciones), c.bytes) << "nothing written into a damaged table";
  }
  // A damaged CARTERAS: titulares fails too.
  const std::string holders = LeerFichero(carteras);
  std::string holders_cero = holders;
  Poner32(holders_cero, 4, 0);
  ASSERT_TRUE(EscribirFichero(carteras, holders_cero));
  const CEjecucion t = Cli_({"titulares"});
  EXPECT_EQ(t.estado, 1);
  EXPECT_EQ(t.salida, "");
  EXPECT_NE(t.errores.find("según su cabecera, solo 0."), std::string::npos) << t.errores;
  // With a count of 0 a new record would take the first place, which is ANA's. The creation must
  // therefore be refused, and the file must keep its bytes.
  EXPECT_EQ(Cli_({"nuevo-titular", "PEPE"}).estado, 1);
  EXPECT_EQ(LeerFichero(carteras), holders_cero) << "no holder written over another";
}

TEST_F(CliDanada, ReorganizarRecuperaLosRegistrosPasadaLaCuenta) {
  std::string bytes = LeerFichero(operaciones);
  Poner32(bytes, 4, 0);
  ASSERT_TRUE(EscribirFichero(operaciones, bytes));
  const CEjecucion r = Cli_({"reorganizar"});
  EXPECT_EQ(r.estado, 0) << r.errores;
  // The message gives the number of records recovered, both operations, because they were in the
  // file past the count of 0. It must not suggest that another copy is using the tables.
  EXPECT_NE(r.errores.find("Reorganización: La reorganización de la tabla OPERACIONES ha "
                           "recuperado registros que su cabecera no contaba: 2."),
            std::string::npos)
      << r.errores;
  EXPECT_EQ(r.errores.find("otra copia"), std::string::npos) << r.errores;
  const CEjecucion luis = Cli_({"operaciones", "LUIS"});
  EXPECT_EQ(luis.estado, 0) << luis.errores;
  EXPECT_EQ(luis.salida, "1\tREP\tADQ\t01/01/1998\t5\t50\t5\t50\t\n");
  // And the next append overwrites nothing.
  ASSERT_EQ(Cli_({"anadir", "LUIS", "NUEVA", "ADQ", "02/01/1998", "1", "1"}).estado, 0);
  // ANA's operation is record 1, the place where an append would land if the count were still 0.
  // Seeing it intact after adding NUEVA shows that the header was put right.
  EXPECT_EQ(Cli_({"operaciones", "ANA"}).salida, "1\tTEL\tADQ\t01/01/1998\t10\t100\t10\t100\t\n");
}

// Header and record lengths that do not add up with the fields put every record somewhere
// else: the table is refused, and the reorganisation leaves it as it is instead of keeping
// those bytes as records.
TEST_F(CliDanada, LongitudesQueNoCuadranConLosCamposNoSeReorganizan) {
  const std::string buena = LeerFichero(operaciones);
  // The casts to an unsigned byte matter: where char is signed, a length byte of 80 or more in
  // hexadecimal would extend its sign and spoil the number.
  const uint32_t cabecera = static_cast<uint8_t>(buena[8]) | static_cast<uint8_t>(buena[9]) << 8;
  const uint32_t registro = static_cast<uint8_t>(buena[10]) | static_cast<uint8_t>(buena[11]) << 8;
  std::string cabecera_larga = buena;
  // One descriptor more than the header has, which moves the start of the records 32 bytes on. The
  // other copy makes each record 5 bytes longer than its fields, so the second record and those
  // after it would be read from the wrong place.
  Poner16(cabecera_larga, 8, cabecera + 32);
  std::string registro_largo = buena;
  Poner16(registro_largo, 10, registro + 5);
  const std::string mensaje = "Tabla: La tabla " + operaciones +
                              " está dañada y no se puede abrir. Recupere el fichero de una "
                              "copia de seguridad o avise a quien instaló el programa.";
  for (const std::string& bytes : {cabecera_larga, registro_largo}) {
    SCOPED_TRACE(bytes == cabecera_larga ? "header length" : "record length");
    ASSERT_TRUE(EscribirFichero(operaciones, bytes));
    // Both orders run on the same bytes, reorganizar last. The comparison after the loop shows
    // that it did not rewrite a table whose record positions cannot be known.
    for (const std::vector<std::string>& orden :
         {std::vector<std::string>{"operaciones", "LUIS"}, {"reorganizar"}}) {
      const CEjecucion r = Cli_(orden);
      EXPECT_EQ(r.estado, 1) << orden[0] << ": " << r.errores;
      EXPECT_EQ(r.salida, "") << orden[0];
      EXPECT_NE(r.errores.find(mensaje), std::string::npos) << orden[0] << ": " << r.errores;
    }
    EXPECT_EQ(LeerFichero(operaciones), bytes) << "the table is left for its backup";
  }
}

// A valuation whose operations could not be read is no valuation of a holder without sales:
// `resultados` says it failed, and no command speaks of operations the holder lacks.
TEST_F(CliDanada, LasOperacionesIlegiblesNoSonUnaValoracionSinVentas) {
  // Selling 2 of the 5 shares gives LUIS a row in F2, and resultados shows it while the table is
  // sound. These are the older results that must not appear once the table is damaged.
  ASSERT_EQ(Cli_({"anadir", "LUIS", "REP", "TRS", "15/06/1999", "2", "40"}).estado, 0);
  ASSERT_EQ(Cli_({"resultados", "F2"}).estado, 0);
  std::string bytes = LeerFichero(operaciones);
  Poner32(bytes, 4, 0);
  ASSERT_TRUE(EscribirFichero(operaciones, bytes));
  for (const std::vector<std::string>& orden :
       {std::vector<std::string>{"valorar", "LUIS"}, {"operaciones", "LUIS"}}) {
    EXPECT_EQ(Cli_(orden).estado, 1) << orden[0];
    // Run after each failing order, since both value the holder. The answer must be that the
    // valuation failed; a message about having no sales in 1999 would be a statement about data
    // nobody could read.
    const CEjecucion r = Cli_({"resultados"});
    EXPECT_EQ(r.estado, 1) << orden[0];
    EXPECT_EQ(r.salida, "") << orden[0] << ": the older valuation's rows";
    EXPECT_EQ(r.errores.find("ventas"), std::string::npos) << orden[0] << ": " << r.errores;
    EXPECT_NE(r.errores.find("no pudo guardar sus resultados"), std::string::npos) << r.errores;
  }
  const CEjecucion borrar = Cli_({"borrar-operacion", "LUIS", "1"});
  EXPECT_EQ(borrar.estado, 1);
  // Operation 1 does exist, so the refusal must not claim that LUIS lacks it.
  EXPECT_EQ(borrar.errores.find("no tiene la operación"), std::string::npos) << borrar.errores;
  // Even with the operations table damaged, a missing input file has to be reported as missing.
  const CEjecucion falta = Cli_({"importar", "LUIS", dir.Ruta() + "no-esta.csv"});
  EXPECT_EQ(falta.estado, 1);
  EXPECT_NE(falta.errores.find("no-esta.csv: no existe."), std::string::npos) << falta.errores;
}

TEST_F(CliDanada, ReorganizarUnaTablaQueNoEsTablaNoCulpaAOtraCopia) {
  // 600 bytes are more than a table header needs, so the refusal comes from the contents and not
  // from the file being too short.
  ASSERT_TRUE(EscribirFichero(operaciones, std::string(600, 'Z')));
  const CEjecucion r = Cli_({"reorganizar"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_NE(r.errores.find("Fichero: El fichero " + operaciones +
                           " no es una tabla de datos y no se puede abrir."),
            std::string::npos)
      << r.errores;
  EXPECT_EQ(r.errores.find("otra copia"), std::string::npos) << r.errores;
}

TEST_F(Cli, UnFicheroDeConfiguracionQueNoSirveLoDice) {
  // The length is given because the text has a zero byte inside; without it the string would end
  // there with two bytes.
  EscribirFichero(dir.Ruta() + "binario.INI", std::string("\x01\x02\0\x03", 4));
  EscribirFichero(dir.Ruta() + "sin_red.INI", "[Idioma]\nIdiomaV=e\n");
  struct Caso {
    std::vector<std::string> args;
    int estado;
    std::string errores;  // the first line
  };
  // Problems with the settings file end with status 1 and an unknown option with 2. The last case
  // uses the good settings file, so the option is the one thing wrong with it.
  const Caso casos[] = {
      {{kCli, "--ini", dir.Ruta() + "nada.INI", "titulares"},
       1,
       "El fichero de configuración " + dir.Ruta() + "nada.INI no existe."},
      {{kCli, "--ini", dir.Ruta(), "titulares"},
       1,
       "El fichero de configuración " + dir.Ruta() + " es un directorio, no un fichero."},
      {{kCli, "--ini", dir.Ruta() + "binario.INI", "titulares"},
       1,
       "El fichero de configuración " + dir.Ruta() +
           "binario.INI no es un fichero de configuración: contiene datos binarios."},
      {{kCli, "--ini", dir.Ruta() + "sin_red.INI", "titulares"},
       1,
       "El fichero de configuración " + dir.Ruta() +
           "sin_red.INI no dice dónde están las tablas: le falta la clave DirBDRed de la "
           "sección [Directorios]."},
      {{kCli, "--ini", ini, "--desconocida", "titulares"}, 2, "Opción desconocida: --desconocida"},
  };
  for (const Caso& c : casos) {
    const CEjecucion r = Ejecutar(c.args);
    EXPECT_EQ(r.estado, c.estado) << c.errores;
    EXPECT_EQ(r.errores.substr(0, r.errores.find('\n')), c.errores);
    EXPECT_EQ(r.salida, "");
  }
  EXPECT_NE(Ejecutar({kCli, "--desconocida"}).errores.find("Uso: tarvimo-cli"), std::string::npos);
}

namespace {

// Sets or clears the immutable flag, which refuses writes with EPERM even to root. False when
// the file system has no such flag.
bool Inmutable(const std::string& ruta, bool si) {
  const int fd = ::open(ruta.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first and one bit is changed in them, so any other attribute the
  // file has is kept.
  bool hecho = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (hecho) {
    flags = si ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    // This fails as well when the process lacks the privilege to change the flag, even on a file
    // system that has it. Callers take false as a reason to skip the test, not as an error.
    hecho = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return hecho;
}

}  // namespace

TEST_F(CliDanada, UnPermisoNegadoNoSeConfundeConOtraCopia) {
  if (!Inmutable(operaciones, true)) GTEST_SKIP() << "no immutable files here";
  const CEjecucion r = Cli_({"anadir", "LUIS", "X", "ADQ", "01/01/1998", "1", "1"});
  const CEjecucion lista = Cli_({"operaciones", "LUIS"});
  const CEjecucion reorganizar = Cli_({"reorganizar"});
  // An immutable file cannot be deleted, even by root. All the commands are run first and the flag
  // is cleared before the checks, so the temporary directory can be removed however they turn out.
  Inmutable(operaciones, false);
  EXPECT_EQ(r.estado, 1);
  EXPECT_EQ(r.errores.substr(0, r.errores.find('\n')),
            "Permiso: El sistema no deja usar el fichero " + operaciones +
                ": no tiene permiso para leerlo o modificarlo, o está en un disco de solo "
                "lectura. Compruebe los permisos del fichero y de su directorio.");
  // Reading needs no write: the list is still shown.
  EXPECT_EQ(lista.estado, 0) << lista.errores;
  EXPECT_EQ(reorganizar.estado, 1);
  EXPECT_NE(reorganizar.errores.find("Permiso: "), std::string::npos) << reorganizar.errores;
  for (const CEjecucion* e : {&r, &reorganizar}) {
    EXPECT_EQ(e->errores.find("otra copia"), std::string::npos) << e->errores;
    EXPECT_EQ(e->errores.find("disco está lleno"), std::string::npos) << e->errores;
  }
}

// An index the system does not let us write, beside a table it does: the change is refused
// before anything is written, and the message names the index, not a full disk.
TEST_F(CliDanada, UnIndiceQueNoSePuedeEscribirSeNombra) {
  for (const std::string& tabla : {operaciones, carteras}) {
    // The index has the table's name with another extension: the last three letters, DBF, are
    // replaced by TVX.
    const std::string indice = tabla.substr(0, tabla.size() - 3) + "TVX";
    SCOPED_TRACE(indice);
    const std::string antes = LeerFichero(tabla);
    if (!Inmutable(indice, true)) GTEST_SKIP() << "no immutable files here";
    // A change of the table: a new operation, or a new holder.
    const CEjecucion anadir = tabla == operaciones
                                  ? Cli_({"anadir", "LUIS", "X", "ADQ", "01/01/1998", "1", "1"})
                                  : Cli_({"nuevo-titular", "PEPE"});
    // Deleting a holder changes both tables, the holder's record and his operations, so it must
    // meet the locked index in either round of the loop.
    const CEjecucion borrar = Cli_({"borrar-titular", "LUIS", "--si"});
    Inmutable(indice, false);
    for (const CEjecucion* e : {&anadir, &borrar}) {
      EXPECT_EQ(e->estado, 1) << e->errores;
      EXPECT_NE(e->errores.find("Permiso: El sistema no deja usar el fichero " + indice + ":"),
                std::string::npos)
          << e->errores;
      EXPECT_EQ(e->errores.find("disco está lleno"), std::string::npos) << e->errores;
    }
    EXPECT_EQ(LeerFichero(tabla), antes) << "nothing written";
    // LUIS's operation is listed through the index once it can be written again, which shows that
    // table and index still agree after the two refusals.
    EXPECT_EQ(Cli_({"operaciones", "LUIS"}).salida, "1\tREP\tADQ\t01/01/1998\t5\t50\t5\t50\t\n");
  }
}

TEST_F(CliDanada, SinLaTablaOSuIndiceLasOrdenesQueLaLeenFallan) {
  const std::string indice = dir.Ruta() + "inst/datos/OPERACIONES.TVX";
  const std::string sin_etiqueta =
      "Índice: A la tabla le falta una etiqueta de índice. Reorganice los datos (menú "
      "Herramientas); si el problema continúa, vuelva a instalar el programa. En la línea de "
      "órdenes, en lugar del menú, escriba: tarvimo-cli reorganizar.\n";
  // The name appears in lower case because it is the one the program asks for; the file on disk is
  // OPERACIONES.DBF.
  const std::string sin_tabla = "Fichero: No se ha encontrado el fichero " + dir.Ruta() +
                                "inst/datos/operaciones.DBF. Compruebe los directorios del "
                                "fichero de configuración o vuelva a instalar el programa.\n";
  struct Caso {
    const char* nombre;
    std::string quitar;
    std::string errores;  // the whole of standard error: each message once
  };
  // The order counts, because nothing is restored between cases: in the second one the index is
  // missing as well, and the missing table must be the message given.
  const Caso casos[] = {{"index missing", indice, sin_etiqueta},
                        {"table missing", operaciones, sin_tabla}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_EQ(::unlink(c.quitar.c_str()), 0);
    for (const char* orden : {"operaciones", "valorar"}) {
      const CEjecucion r = Cli_({orden, "LUIS"});
      EXPECT_EQ(r.estado, 1) << orden;
      EXPECT_EQ(r.salida, "") << orden;
      // Comparing all of standard error catches a message printed twice, once by the reading and
      // again by the valuation.
      EXPECT_EQ(r.errores, c.errores) << orden;
    }
  }
}

// Without the operations tag a holder's operations cannot be found: no command that changes
// them goes on as if the holder had none (a deleted holder would leave them all live).
TEST_F(CliDanada, SinLaEtiquetaNadaCambiaLasOperaciones) {
  ASSERT_EQ(::unlink((dir.Ruta() + "inst/datos/OPERACIONES.TVX").c_str()), 0);
  const std::string antes = LeerFichero(operaciones);
  const std::string csv = dir.Ruta() + "filas.csv";
  ASSERT_TRUE(
      EscribirFichero(csv, "descripcion,codigo,fecha,titulos,importe\nREP,ADQ,01/01/1998,5,50\n"));
  for (const std::vector<std::string>& orden :
       {std::vector<std::string>{"anadir", "LUIS", "X", "ADQ", "01/01/1998", "1", "1"},
        {"importar", "LUIS", csv},
        {"borrar-titular", "LUIS", "--si"}}) {
    const CEjecucion r = Cli_(orden);
    EXPECT_EQ(r.estado, 1) << orden[0] << ": " << r.errores;
    EXPECT_NE(r.errores.find("le falta una etiqueta"), std::string::npos) << r.errores;
    // Compared inside the loop, so a failure names the command that changed the table.
    EXPECT_EQ(LeerFichero(operaciones), antes) << orden[0];
  }
  // The deletion must stop before the holder's own record as well, or his operations would stay in
  // the table with nobody to show them.
  EXPECT_NE(Cli_({"titulares"}).salida.find("LUIS\t"), std::string::npos);
}

// Nor does one create a holder when the tags of CARTERAS are gone: it could take a name that
// exists.
TEST_F(CliDanada, SinLasEtiquetasDeCarterasNoSeCreaUnTitular) {
  ASSERT_EQ(::unlink((dir.Ruta() + "inst/datos/CARTERAS.TVX").c_str()), 0);
  const std::string antes = LeerFichero(carteras);
  // Once with a name that is taken and once with none, where the program has to find a free
  // default name. Both need the tags to know which names exist.
  for (const std::vector<std::string>& orden :
       {std::vector<std::string>{"nuevo-titular", "ANA"}, {"nuevo-titular"}}) {
    const CEjecucion r = Cli_(orden);
    EXPECT_EQ(r.estado, 1) << r.errores;
    EXPECT_EQ(r.salida, "");
    EXPECT_NE(r.errores.find("le falta una etiqueta"), std::string::npos) << r.errores;
  }
  EXPECT_EQ(LeerFichero(carteras), antes);
}

// A permission refused with EACCES, as a user who is not the files' owner meets it: run as
// "nobody" (only root can do that here).
TEST_F(CliDanada, UnUsuarioSinPermisoLoLee) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  // The directories are opened to everyone so that the other user can reach the files. The refusal
  // then comes from the files' own permissions and the message can name one of them.
  for (const std::string& d : {dir.Ruta(), dir.Ruta() + "inst/", dir.Ruta() + "inst/datos/",
                               dir.Ruta() + "inst/local/", dir.Ruta() + "config/"})
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0) << d;
  // Runs the command with user and group 65534 and no supplementary groups, so that nothing is
  // left of root's rights over the files.
  const auto como_otro = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                               "--clear-groups", kCli, "--ini", ini});
    return Ejecutar(args);
  };
  const CEjecucion r = como_otro({"anadir", "ANA", "X", "ADQ", "01/01/1998", "1", "1"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_EQ(r.errores.substr(0, r.errores.find('\n')),
            "Permiso: El sistema no deja usar el fichero " + carteras +
                ": no tiene permiso para leerlo o modificarlo, o está en un disco de solo "
                "lectura. Compruebe los permisos del fichero y de su directorio.");
  // Now the settings file itself cannot be read by the other user. The command must stop there
  // with that single message, before it looks for any table.
  ASSERT_EQ(::chmod(ini.c_str(), 0600), 0);
  const CEjecucion t = como_otro({"titulares"});
  EXPECT_EQ(t.estado, 1);
  EXPECT_EQ(t.errores, "No se puede leer el fichero de configuración " + ini +
                           ": no tiene permiso para leerlo.\n");
}

TEST_F(CliDanada, ReorganizarDiceLoQueRecuperaYLoQueNoPudoGuardar) {
  const std::string ops = LeerFichero(operaciones);
  const std::string holders = LeerFichero(carteras);
  std::string holders_cero = holders;
  Poner32(holders_cero, 4, 0);
  struct Caso {
    const char* nombre;
    std::string tabla;
    std::string bytes;
    std::string informe;    // the line the reorganisation says
    std::string ana, luis;  // what operaciones then lists
  };
  // The listings of ANA and LUIS while nothing is wrong. The cases below say which of them must
  // survive the reorganisation.
  const std::string tel = "1\tTEL\tADQ\t01/01/1998\t10\t100\t10\t100\t\n";
  const std::string rep = "1\tREP\tADQ\t01/01/1998\t5\t50\t5\t50\t\n";
  const Caso casos[] = {
      {"CARTERAS counting 0", carteras, holders_cero,
       "Reorganización: La reorganización de la tabla CARTERAS ha recuperado registros que su "
       "cabecera no contaba: 2.",
       tel, rep},
      // LUIS's operation was the second record: cut short, it is not kept.
      {"OPERACIONES cut short", operaciones, ops.substr(0, ops.size() - 30),
       "Reorganización: Faltaban en la tabla OPERACIONES registros que su cabecera contaba (1): "
       "la reorganización ha guardado los completos y ha descartado el resto.",
       tel, ""},
  };
  // Both tables are written back from the sound copies before the damage is done, so the second
  // case does not start from what the first one recovered or lost.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_TRUE(EscribirFichero(operaciones, ops));
    ASSERT_TRUE(EscribirFichero(carteras, holders));
    ASSERT_TRUE(EscribirFichero(c.tabla, c.bytes));
    const CEjecucion r = Cli_({"reorganizar"});
    // Status 0 even when a record was lost: the reorganisation did all that could be done, and the
    // loss is told in the message.
    EXPECT_EQ(r.estado, 0) << r.errores;
    EXPECT_NE(r.errores.find(c.informe + "\n"), std::string::npos) << r.errores;
    EXPECT_EQ(Cli_({"operaciones", "ANA"}).salida, c.ana);
    const CEjecucion luis = Cli_({"operaciones", "LUIS"});
    // Losing his one operation leaves LUIS a holder with an empty list, which is a success. It
    // must not look like the failure that a damaged table gives.
    EXPECT_EQ(luis.estado, 0) << luis.errores;
    EXPECT_EQ(luis.salida, c.luis);
  }
}
