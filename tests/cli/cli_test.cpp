// tarvimo-cli end to end: the real executable on an installation made by `instalar`, as a
// script would drive it.

#include <gtest/gtest.h>

#include "store/configuracion.h"

#include "directorio_temporal.h"
#include "document/doc.h"
#include "ejecutar.h"
#include "entorno_prueba.h"
#include "proceso_hijo.h"

namespace {

const std::string kCli = std::string(TARVIMO_BINARY_DIR) + "/bin/tarvimo-cli";
const std::string kEjemplo = std::string(TARVIMO_SOURCE_DIR) + "/tests/cli/familia.csv";

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = dir.Ruta() + "config/tarvimo.INI";
    EscribirFichero(dir.Ruta() + "previo.INI", "");
    const CEjecucion r = Ejecutar({kCli, "--ini", ini, "instalar", dir.Ruta() + "inst"});
    ASSERT_EQ(r.estado, 0) << r.errores;
  }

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
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  const std::string antes = LeerFichero(dir.Ruta() + "inst/datos/CARTERAS.DBF");
  const CEjecucion otra = Cli_({"instalar", dir.Ruta() + "inst"});
  EXPECT_EQ(otra.estado, 1);
  EXPECT_EQ(LeerFichero(dir.Ruta() + "inst/datos/CARTERAS.DBF"), antes);
}

TEST_F(Cli, InstalarConservaLasDemasClaves) {
  const std::string otro = dir.Ruta() + "otro.INI";
  EscribirFichero(otro, "[Idioma]\nIdiomaV=c\n[Directorios]\nDirBDRed=/viejo/\n");
  ASSERT_EQ(Ejecutar({kCli, "--ini", otro, "instalar", dir.Ruta() + "dos"}).estado, 0);
  const std::string ajustes = LeerFichero(otro);
  EXPECT_NE(ajustes.find("IdiomaV=c"), std::string::npos);
  EXPECT_EQ(ajustes.find("/viejo/"), std::string::npos);
}

TEST_F(Cli, Titulares) {
  EXPECT_EQ(Cli_({"nuevo-titular"}).salida, "Nuevo titular 1\n");
  EXPECT_EQ(Cli_({"nuevo-titular", "FAMILIA GARCÍA"}).salida, "FAMILIA GARCÍA\n");
  // A refused name creates nothing.
  const CEjecucion repetido = Cli_({"nuevo-titular", "FAMILIA GARCÍA"});
  EXPECT_EQ(repetido.estado, 1);
  EXPECT_FALSE(repetido.errores.empty());
  EXPECT_EQ(Cli_({"nuevo-titular", "Sin titular"}).estado, 1);
  EXPECT_EQ(Cli_({"renombrar", "Nuevo titular 1", "LUIS"}).estado, 0);
  EXPECT_EQ(Cli_({"renombrar", "LUIS", "FAMILIA GARCÍA"}).estado, 1);
  EXPECT_EQ(Cli_({"renombrar", "NADIE", "OTRO"}).estado, 1);

  const CEjecucion lista = Cli_({"titulares"});
  ASSERT_EQ(lista.estado, 0);
  // In identifier order (creation order), name and identifier separated by a tab.
  ASSERT_EQ(lista.salida.substr(0, 5), "LUIS\t");
  const size_t segunda = lista.salida.find('\n') + 1;
  EXPECT_EQ(lista.salida.substr(segunda, 16), "FAMILIA GARCÍA\t");
  EXPECT_EQ(lista.salida.size(), segunda + 16 + 20);

  // Without --si, and nobody to answer, nothing is deleted.
  EXPECT_EQ(Cli_({"borrar-titular", "LUIS"}).estado, 1);
  EXPECT_EQ(Cli_({"borrar-titular", "LUIS", "--si"}).estado, 0);
  EXPECT_EQ(Cli_({"titulares"}).salida.find("LUIS"), std::string::npos);
}

TEST_F(Cli, LosMensajesSalenEnElIdiomaDeLaConfiguracion) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  const std::string castellano = Cli_({"nuevo-titular", "ANA"}).errores;
  EXPECT_EQ(castellano.rfind("Nombre: El nombre no es válido", 0), 0u) << castellano;
  // The installation's settings already have an "Idioma" section (the languages it offers).
  ASSERT_TRUE(CConfiguracion(ini).EscribirTexto("Idioma", "IdiomaV", "c"));
  const std::string catalan = Cli_({"nuevo-titular", "ANA"}).errores;
  EXPECT_EQ(catalan.rfind("Nom: El nom no és vàlid", 0), 0u) << catalan;
  // The no-holder text of the language is refused as a name too.
  EXPECT_EQ(Cli_({"nuevo-titular", "Sense titular"}).estado, 1);
}

TEST_F(Cli, AnadirOperacionesYValorar) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  EXPECT_EQ(Cli_({"anadir", "ANA", "repsol", "ADQ", "10/01/98", "100", "1000"}).estado, 0);
  EXPECT_EQ(Cli_({"anadir", "ANA", "REPSOL", "TRS", "15/06/1999", "40", "700"}).estado, 0);
  const CEjecucion ops = Cli_({"operaciones", "ANA"});
  ASSERT_EQ(ops.estado, 0) << ops.errores;
  EXPECT_EQ(ops.salida,
            "1\tREPSOL\tADQ\t10/01/1998\t100\t1000\t60\t600\t\n"
            "2\tREPSOL\tTRS\t15/06/1999\t40\t700\t\t\t\n");
  EXPECT_EQ(Cli_({"valorar", "ANA"}).estado, 0);
  const CEjecucion f2 = Cli_({"resultados", "F2"});
  ASSERT_EQ(f2.estado, 0);
  EXPECT_EQ(f2.salida.substr(f2.salida.find('\n') + 1),
            "REPSOL         \t40\t10/01/1998\t15/06/1999\t700\t400\t\n");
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
  EXPECT_EQ(Cli_({"valorar", "ANA"}).estado, 3);
  const CEjecucion marcada = Cli_({"operaciones", "ANA"});
  EXPECT_NE(marcada.salida.find("ENDESA\tTRS\t08/04/1999\t150\t594000\t\t\t*\n"), std::string::npos)
      << marcada.salida;

  EXPECT_EQ(Cli_({"borrar-operacion", "ANA", "1"}).estado, 0);
  EXPECT_EQ(Cli_({"borrar-operacion", "ANA", "9"}).estado, 1);
  const CEjecucion quedan = Cli_({"operaciones", "ANA"});
  EXPECT_EQ(std::count(quedan.salida.begin(), quedan.salida.end(), '\n'), 2);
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
  EXPECT_NE(r.errores.find("línea 3:"), std::string::npos) << r.errores;
  EXPECT_NE(r.errores.find("línea 4:"), std::string::npos);
  EXPECT_NE(r.errores.find("línea 5:"), std::string::npos);
  EXPECT_EQ(r.errores.find("línea 2:"), std::string::npos);
  EXPECT_EQ(Cli_({"operaciones", "FAMILIA"}).salida, "");

  const CEjecucion bien = Cli_({"importar", "FAMILIA", kEjemplo});
  ASSERT_EQ(bien.estado, 0) << bien.errores;
  const CEjecucion ops = Cli_({"operaciones", "FAMILIA"});
  EXPECT_EQ(std::count(ops.salida.begin(), ops.salida.end(), '\n'), 21);
}

TEST_F(Cli, UnTitularAbiertoPorOtraCopiaSeRechaza) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  ASSERT_EQ(Cli_({"nuevo-titular", "LUIS"}).estado, 0);
  const std::string ajustes = ini;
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
  ASSERT_EQ(otra.Esperar(), "listo");
  const CEjecucion rechazo = Cli_({"anadir", "ANA", "REPSOL", "ADQ", "10/01/1998", "100", "1000"});
  EXPECT_EQ(rechazo.estado, 1);
  EXPECT_FALSE(rechazo.errores.empty());
  EXPECT_EQ(Cli_({"sesion"}, "abrir ANA\nabrir LUIS\n").salida, "error 1\nok\n");
  EXPECT_EQ(Cli_({"anadir", "LUIS", "REPSOL", "ADQ", "10/01/1998", "100", "1000"}).estado, 0);
  otra.Avisar("fin");
  EXPECT_EQ(otra.Terminar(), 0);
  EXPECT_EQ(Cli_({"anadir", "ANA", "REPSOL", "ADQ", "10/01/1998", "100", "1000"}).estado, 0);
}

TEST_F(Cli, UnaSesionRespondeACadaOrden) {
  ASSERT_EQ(Cli_({"nuevo-titular", "ANA"}).estado, 0);
  const CEjecucion r = Cli_({"sesion"},
                            "abrir \"ANA\"\n"
                            "anadir ANA REPSOL ADQ 10/01/1998 100 1000\n"
                            "operaciones ANA\n"
                            "abrir NADIE\n"
                            "cerrar\n"
                            "reorganizar\n");
  EXPECT_EQ(r.estado, 1);  // one command (abrir NADIE) failed
  EXPECT_EQ(r.salida,
            "ok\nok\n1\tREPSOL\tADQ\t10/01/1998\t100\t1000\t100\t1000\t\nok\nerror 1\nok\nok\n");
}

}  // namespace
