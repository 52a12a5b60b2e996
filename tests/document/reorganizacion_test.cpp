// Reorganisation of the shared tables and the two find commands.

#include <gtest/gtest.h>

#include "doc_prueba.h"
#include "proceso_hijo.h"
#include "store/tabla.h"
#include "xbase/engine.h"

namespace {

using Reorganizacion = DocTest;

// Live records of a table in the order of `etiqueta`, by the given text field. Opened by the
// engine under an alias of its own: the document keeps CARTERAS open under its name.
std::vector<std::string> Recorrer(const std::string& datos, const std::string& tabla,
                                  const std::string& etiqueta, const std::string& campo) {
  xbase::Engine& motor = xbase::Engine::Instance();
  std::vector<std::string> valores;
  if (motor.Open(datos + tabla + ".DBF", "RECORRIDO", xbase::kModeReadOnly) == 0) return valores;
  motor.SetOrder(motor.OrderOfTag(etiqueta));
  for (motor.GoTop(); !motor.Eof(); motor.Skip(1)) {
    std::string v;
    motor.ReadText(campo, &v);
    valores.push_back(v.substr(0, v.find_last_not_of(' ') + 1));
  }
  motor.Close();
  return valores;
}

int32_t Registros(const std::string& ruta) {
  xbase::Engine& motor = xbase::Engine::Instance();
  if (motor.Open(ruta, "CUENTA", xbase::kModeReadOnly) == 0) return -1;
  const int32_t n = motor.RecordCount();
  motor.Close();
  return n;
}

TEST_F(Reorganizacion, LoBorradoDesapareceYLasEtiquetasSeRehacen) {
  CrearTitular("BEATRIZ");
  Guardar(Teclear("REPSOL", "ADQ", "10011998", 100, 1000));
  Guardar(Teclear("ENDESA", "ADQ", "21101997", 120, 420000));
  doc.BorrarOperacion(0);
  CrearTitular("ANA");
  Guardar(Teclear("BBVA", "ADQ", "05051995", 500, 1825000));
  CrearTitular("CARLOS");
  doc.CerrarTitular("CARLOS");
  doc.SeleccionarTitular("");
  doc.BorrarTitular("BEATRIZ");
  ASSERT_EQ(Registros(inst.Datos() + "CARTERAS.DBF"), 3);
  ASSERT_EQ(Registros(inst.Datos() + "OPERACIONES.DBF"), 3);

  inst.Entorno().Olvidar();
  vista.avisos.clear();
  doc.ReorganizarDatos();
  EXPECT_TRUE(inst.Entorno().mensajes.empty());
  EXPECT_EQ(vista.avisos, std::vector<int>{AVISO_TITULARES_RECARGADOS});
  EXPECT_EQ(Registros(inst.Datos() + "CARTERAS.DBF"), 2);
  EXPECT_EQ(Registros(inst.Datos() + "OPERACIONES.DBF"), 1);
  EXPECT_EQ(Recorrer(inst.Datos(), "CARTERAS", "TITULAR", "cartera"),
            (std::vector<std::string>{"ANA", "CARLOS"}));
  EXPECT_EQ(Recorrer(inst.Datos(), "OPERACIONES", "PRIMERO", "descrip"),
            std::vector<std::string>{"BBVA"});
  // The progress of each table, ending with the wait for "Salir".
  const auto& p = inst.Entorno().progreso;
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p.front(), "inicio:CARTERAS");
  EXPECT_EQ(p.back(), "fin");
  EXPECT_NE(std::find(p.begin(), p.end(), "inicio:OPERACIONES"), p.end());
  EXPECT_NE(std::find(p.begin(), p.end(), "100"), p.end());
  // The document works on after it, with its holder list reloaded.
  EXPECT_EQ(doc.NumeroTitulares(), 2);
  ASSERT_TRUE(doc.AbrirTitular("ANA"));
  doc.SeleccionarTitular("ANA");
  EXPECT_EQ(doc.NumeroOperaciones(), 1);
}

TEST(ReorganizacionEntreCopias, ConUnaTablaAbiertaPorOtraCopia) {
  struct Caso {
    const char* abierta;      // the table another copy keeps open
    int32_t carterasDespues;  // CARTERAS' records after the reorganisation
  };
  const std::vector<Caso> casos = {
      // The retry question of the open, then NOABRO for OPERACIONES; CARTERAS was still packed:
      // the holder deleted before is gone.
      {"OPERACIONES", 0},
      // NOABRO for CARTERAS, which keeps its deleted record; OPERACIONES is rebuilt.
      {"CARTERAS", 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.abierta);
    CInstalacionPrueba inst;
    xbase::Engine::Instance().CloseAll();
    const std::string ruta = inst.Datos() + c.abierta + ".DBF";
    CProcesoHijo otra([&](CProcesoHijo& yo) {
      if (xbase::Engine::Instance().Open(ruta, c.abierta, xbase::kModeShared) == 0) return 10;
      yo.Avisar("listo");
      yo.Esperar();
      return 0;
    });
    ASSERT_EQ(otra.Esperar(), "listo");
    {
      CDoc doc(inst.Entorno());
      ASSERT_TRUE(doc.NuevoDocumento());
      doc.CargarTitulares(true);
      const std::string creado = doc.NuevoTitular();
      doc.BorrarTitular(creado);
      CVistaPrueba vista;
      doc.AnadirVista(&vista);
      doc.ReorganizarDatos();
      EXPECT_EQ(inst.Entorno().Claves(), (std::vector<std::string>{"WIN055 ", "NOABRO "}));
      ASSERT_EQ(inst.Entorno().mensajes.size(), 2u);
      EXPECT_NE(inst.Entorno().mensajes[1].texto.find(c.abierta), std::string::npos);
      EXPECT_EQ(vista.avisos, std::vector<int>{AVISO_TITULARES_RECARGADOS});
      EXPECT_EQ(Registros(inst.Datos() + "CARTERAS.DBF"), c.carterasDespues);
      doc.QuitarVista(&vista);
    }
    otra.Avisar("fin");
    EXPECT_EQ(otra.Terminar(), 0);
    xbase::Engine::Instance().CloseAll();
  }
}

TEST_F(Reorganizacion, IrATitular) {
  CrearTitular("ANA", false);
  CrearTitular("LUIS", false);
  inst.Entorno().titularesElegidos = {"LUIS", "NADIE"};
  doc.IrATitular();
  EXPECT_EQ(vista.avisos.back(), AVISO_SELECCIONAR_TITULAR);
  EXPECT_EQ(vista.nombres.back(), "LUIS");
  vista.avisos.clear();
  doc.IrATitular();
  EXPECT_TRUE(vista.avisos.empty());
  EXPECT_EQ(inst.Entorno().Claves(), std::vector<std::string>{"KD00002"});
  doc.IrATitular();  // cancelled
  EXPECT_TRUE(vista.avisos.empty());
}

TEST_F(Reorganizacion, IrATitularEnRedRecargaPrimero) {
  inst.Entorno().Configuracion().FijarSondaRed([](const std::string&) { return true; });
  inst.Entorno().titularesElegidos = {"NADIE"};
  doc.IrATitular();
  EXPECT_EQ(vista.avisos, std::vector<int>{AVISO_TITULARES_RECARGADOS});
}

TEST_F(Reorganizacion, IrAOperacion) {
  doc.IrAOperacion();
  EXPECT_TRUE(vista.avisos.empty());
  inst.Entorno().operacionesElegidas = {"REPSOL15061999"};
  doc.IrAOperacion();
  EXPECT_EQ(vista.avisos, std::vector<int>{AVISO_BUSCAR_OPERACION});
  EXPECT_EQ(vista.nombres, std::vector<std::string>{"REPSOL15061999"});
}

}  // namespace

namespace {

// A reorganisation says why a table it cannot use did not open; "NOABRO " (another copy holds
// it) is only for a table that another copy holds.
TEST_F(Reorganizacion, UnaTablaDanadaSeRecuperaONoSeCulpaAOtraCopia) {
  CrearTitular("BEATRIZ");
  Guardar(Teclear("TELEFONICA", "ADQ", "01011998", 10, 1000));
  Guardar(Teclear("REPSOL", "ADQ", "02011998", 5, 500));
  ASSERT_TRUE(doc.CerrarTitular("BEATRIZ"));
  doc.SeleccionarTitular("");
  const std::string ruta = inst.Datos() + "OPERACIONES.DBF";
  const std::string buena = LeerFichero(ruta);
  std::string cuenta_cero = buena;
  for (int i = 4; i < 8; ++i) cuenta_cero[static_cast<size_t>(i)] = '\0';
  struct Caso {
    const char* nombre;
    std::string bytes;  // empty: no file
    std::vector<std::string> claves;
    int32_t registros;  // what OPERACIONES holds afterwards (-1: it does not open)
  };
  const Caso casos[] = {
      {"count 0", cuenta_cero, {"NORECU "}, 2},
      {"not a table", std::string(700, 'Z'), {"NOTABL "}, -1},
      {"missing", "", {"WIN048 "}, -1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ::unlink(ruta.c_str());
    if (!c.bytes.empty()) {
      ASSERT_TRUE(EscribirFichero(ruta, c.bytes));
    }
    inst.Entorno().Olvidar();
    doc.ReorganizarDatos();
    EXPECT_EQ(inst.Entorno().Claves(), c.claves);
    EXPECT_EQ(Registros(ruta), c.registros);
    EXPECT_TRUE(doc.ExisteTitular("BEATRIZ")) << "CARTERAS reopened and reloaded";
  }
}

}  // namespace
