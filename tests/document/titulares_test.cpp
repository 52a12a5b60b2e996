// Holders and portfolio locks on a real installation, with a second process for another copy.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "acceso_doc.h"
#include "doc_prueba.h"
#include "document/resultado.h"
#include "proceso_hijo.h"
#include "store/tabla.h"
#include "xbase/engine.h"

namespace {

using Titulares = DocTest;

// Another copy of the program on the same installation: it makes its own document, opens
// `titular` (when not empty) with its portfolio lock, tells the parent, and waits for "fin".
int OtraCopia(CProcesoHijo& yo, const std::string& ini, const std::string& crear,
              const std::string& titular) {
  // A child forked after the parent opened its tables starts afresh: its own opens, its own
  // locks (closing the inherited descriptors leaves the parent's locks where they are).
  xbase::Engine::Instance().CloseAll();
  CEntornoPrueba entorno(ini);
  CDoc doc(entorno);
  if (!doc.NuevoDocumento()) return 10;
  doc.CargarTitulares(true);
  if (!crear.empty()) {
    const std::string nuevo = doc.NuevoTitular();
    if (!doc.RenombrarTitular(nuevo, crear)) return 11;
  }
  if (!titular.empty() && !doc.AbrirTitular(titular)) return 12;
  yo.Avisar("listo");
  if (yo.Esperar() != "fin") return 13;
  doc.CerrarDocumento();
  return 0;
}

TEST_F(Titulares, NuevoTitularTomaElPrimerNumeroLibre) {
  EXPECT_EQ(doc.NuevoTitular(), "Nuevo titular 1");
  EXPECT_EQ(doc.NuevoTitular(), "Nuevo titular 2");
  EXPECT_EQ(doc.NuevoTitular(), "Nuevo titular 3");
  ASSERT_TRUE(doc.RenombrarTitular("Nuevo titular 2", "GARCIA"));
  vista.avisos.clear();
  vista.nombres.clear();
  EXPECT_EQ(doc.NuevoTitular(), "Nuevo titular 2");
  EXPECT_EQ(doc.NumeroTitulares(), 4);
  EXPECT_EQ(vista.avisos, (std::vector<int>{AVISO_TITULARES_RECARGADOS, AVISO_TITULAR_CREADO}));
  EXPECT_EQ(vista.nombres, std::vector<std::string>{"Nuevo titular 2"});
}

TEST_F(Titulares, LosIdentificadoresSonDistintosAunqueCoincidaElMilisegundo) {
  std::set<std::string> ids;
  for (int i = 0; i < 40; ++i) {
    const std::string nombre = doc.NuevoTitular();
    const CCartera* c = doc.Titulares().Buscar(nombre);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->id.size(), 19u);
    EXPECT_EQ(c->id.find_first_not_of("0123456789"), std::string::npos);
    ids.insert(c->id);
  }
  EXPECT_EQ(ids.size(), 40u);
}

TEST_F(Titulares, SeleccionarUnNombreDesconocido) {
  CrearTitular("LOPEZ");
  Guardar(Teclear("REPSOL", "ADQ", "10011998", 100, 350000));
  vista.avisos.clear();
  doc.SeleccionarTitular("NADIE");
  EXPECT_EQ(doc.NumeroOperaciones(), 1);  // the list stays as it was
  EXPECT_TRUE(vista.avisos.empty());
  EXPECT_EQ(doc.Titulo(), "Sin titular");
  EXPECT_EQ(doc.NombreTitular(), "");
  doc.SeleccionarTitular("");
  EXPECT_EQ(doc.NumeroOperaciones(), 0);
  EXPECT_EQ(vista.avisos, std::vector<int>{AVISO_SIN_TITULAR});
}

// The results files are the current holder's last valuation: with no holder current there are
// none, whoever made the document leave it (the tree, the command line).
TEST_F(Titulares, SinTitularNoQuedanResultados) {
  CrearTitular("LOPEZ");
  Guardar(Teclear("REPSOL", "ADQ", "10011998", 100, 350000));
  Guardar(Teclear("REPSOL", "TRS", "15061999", 40, 245000));
  const std::string f2 = RutaResultados(inst.Local(), 0);
  ASSERT_TRUE(std::filesystem::exists(f2));
  doc.SeleccionarTitular("NADIE");  // no holder of that name: nothing changes
  EXPECT_TRUE(std::filesystem::exists(f2));
  doc.SeleccionarTitular("");
  EXPECT_FALSE(std::filesystem::exists(f2));
  EXPECT_FALSE(std::filesystem::exists(RutaResultados(inst.Local(), 1)));
}

TEST_F(Titulares, CerrarConElCandadoDeOtroTitular) {
  struct Caso {
    const char* cerrar;
    bool cerrado;
    std::vector<std::string> claves;
  };
  const std::vector<Caso> casos = {
      // BEA's row is not the one locked: nothing is released.
      {"BEA", false, {}},
      // A holder no longer in the list: KD00002.
      {"NADIE", false, {"KD00002"}},
      // ANA's own row: released.
      {"ANA", true, {}},
  };
  CrearTitular("BEA", false);
  CrearTitular("ANA");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.cerrar);
    inst.Entorno().Olvidar();
    EXPECT_EQ(doc.CerrarTitular(c.cerrar), c.cerrado);
    EXPECT_EQ(inst.Entorno().Claves(), c.claves);
  }
  // Released: another copy can open ANA now.
  CProcesoHijo otra([&](CProcesoHijo& yo) { return OtraCopia(yo, inst.Ini(), "", "ANA"); });
  EXPECT_EQ(otra.Esperar(), "listo");
  otra.Avisar("fin");
  EXPECT_EQ(otra.Terminar(), 0);
}

TEST_F(Titulares, UnNombreRepetidoEnLaTablaSeQuedaConElUltimo) {
  CrearTitular("ANA", false);
  CrearTitular("BEA", false);
  const std::string idBea = doc.Titulares().Buscar("BEA")->id;
  ASSERT_GT(idBea, doc.Titulares().Buscar("ANA")->id);
  // Another tool renames BEA's row to ANA: two rows hold the name.
  CBaseDatos base{inst.Entorno()};
  base.Configurar(inst.Datos(), 0, 1, "");
  {
    CTabla tabla{inst.Entorno()};
    tabla.FijarBaseDatos(&base);
    tabla.Abrir(MODO_COMPARTIDO, "ID", "carteras", 0);
    ASSERT_EQ(tabla.Buscar(idBea, 0, "ID", 0), 1);
    ASSERT_EQ(tabla.EscribirTexto("cartera", "ANA"), 1);
  }
  doc.CargarTitulares(true);
  // Read in identifier order, the later row replaces the earlier entry.
  EXPECT_EQ(doc.NumeroTitulares(), 1);
  ASSERT_NE(doc.Titulares().Buscar("ANA"), nullptr);
  EXPECT_EQ(doc.Titulares().Buscar("ANA")->id, idBea);
}

TEST_F(Titulares, ElIdentificadorSeSellaEnUTC) {
  // Seven hours east of Greenwich: local time would give another hour.
  const char* antes = std::getenv("TZ");
  const std::string tz = antes != nullptr ? antes : "";
  ::setenv("TZ", "TVX-07", 1);
  ::tzset();
  auto horaUtc = [] {
    const std::time_t ahora = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&ahora, &utc);
    char texto[16];
    std::strftime(texto, sizeof texto, "%Y%m%d%H", &utc);
    return std::string(texto);
  };
  const std::string desde = horaUtc();
  const std::string id = CAccesoDoc::SellarHora(doc);
  const std::string hasta = horaUtc();
  if (antes != nullptr)
    ::setenv("TZ", tz.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  ASSERT_EQ(id.size(), 19u);
  EXPECT_TRUE(id.substr(0, 10) == desde || id.substr(0, 10) == hasta) << id << " " << desde;
}

TEST_F(Titulares, CerrarSinCandadoEsCierto) {
  EXPECT_TRUE(doc.CerrarTitular("NADIE"));
  CrearTitular("LOPEZ");
  EXPECT_TRUE(doc.CerrarTitular("LOPEZ"));
  EXPECT_TRUE(inst.Entorno().mensajes.empty());
}

TEST_F(Titulares, UnNombreDemasiadoLargoSeRechazaSinTocarLaTabla) {
  const std::string creado = doc.NuevoTitular();
  const std::string largo(41, 'N');
  EXPECT_FALSE(doc.RenombrarTitular(creado, largo));
  EXPECT_EQ(inst.Entorno().Claves(), std::vector<std::string>{"KD00009"});
  doc.CargarTitulares(true);
  EXPECT_NE(doc.Titulares().Buscar(creado), nullptr);
  EXPECT_TRUE(doc.RenombrarTitular(creado, std::string(40, 'N')));
}

TEST_F(Titulares, RenombrarEscribeYSelecciona) {
  CrearTitular("LOPEZ");
  ASSERT_TRUE(doc.RenombrarTitular("LOPEZ", "LOPEZ PEREZ"));
  EXPECT_EQ(doc.NombreTitular(), "LOPEZ PEREZ");
  EXPECT_EQ(doc.Titulo(), "LOPEZ PEREZ");
  EXPECT_EQ(doc.Titulares().Buscar("LOPEZ"), nullptr);
  doc.CargarTitulares(true);
  EXPECT_NE(doc.Titulares().Buscar("LOPEZ PEREZ"), nullptr);
  EXPECT_EQ(doc.NumeroTitulares(), 1);
  EXPECT_FALSE(doc.RenombrarTitular("NADIE", "X"));
}

TEST_F(Titulares, CambioDeIdiomaRecargaAlTitularActual) {
  CrearTitular("LOPEZ");
  Guardar(Teclear("REPSOL", "ADQ", "10011998", 100, 350000));
  vista.avisos.clear();
  inst.Entorno().cadenas[126] = "Sense titular";
  doc.CambioDeIdioma();
  EXPECT_EQ(doc.NombreTitular(), "LOPEZ");
  EXPECT_EQ(doc.NumeroOperaciones(), 1);
  EXPECT_EQ(vista.avisos, (std::vector<int>{AVISO_OPERACIONES_CARGADAS, AVISO_CAMBIO_IDIOMA}));
  doc.SeleccionarTitular("");
  EXPECT_EQ(doc.Titulo(), "Sense titular");
}

// Without the operations tag the holder's operations are not found: the holder is not deleted,
// which would leave them live with nobody to see them.
TEST_F(Titulares, SinLaEtiquetaDeLasOperacionesNoSeBorraElTitular) {
  CrearTitular("ANA");
  Guardar(Teclear("REPSOL", "ADQ", "10011998", 100, 350000));
  CrearTitular("LUIS");
  // OPERACIONES is open only while it is used: its index can go between two uses.
  ASSERT_EQ(::unlink((inst.Datos() + "OPERACIONES.TVX").c_str()), 0);
  inst.Entorno().mensajes.clear();
  doc.BorrarTitular("ANA");
  EXPECT_NE(doc.Titulares().Buscar("ANA"), nullptr);
  EXPECT_EQ(inst.Entorno().Claves().back(), "WIN052 ");
  doc.ActualizarTitulares();
  EXPECT_NE(doc.Titulares().Buscar("ANA"), nullptr) << "the holder's row is still live";
}

// Without the tags of CARTERAS the names it holds cannot be seen: no holder is created, which
// could take the name of one that exists.
TEST(TitularesSinIndice, NoSeCreaNingunTitular) {
  CInstalacionPrueba inst;
  {
    CDoc doc(inst.Entorno());
    ASSERT_TRUE(doc.NuevoDocumento());
    doc.CargarTitulares(true);
    ASSERT_TRUE(doc.RenombrarTitular(doc.NuevoTitular(), "ANA"));
    doc.CerrarDocumento();
  }
  xbase::Engine::Instance().CloseAll();
  ASSERT_EQ(::unlink((inst.Datos() + "CARTERAS.TVX").c_str()), 0);
  CDoc doc(inst.Entorno());
  ASSERT_TRUE(doc.NuevoDocumento());
  doc.CargarTitulares(true);
  inst.Entorno().mensajes.clear();
  EXPECT_EQ(doc.NuevoTitular(), "");
  EXPECT_EQ(inst.Entorno().Claves(), std::vector<std::string>{"WIN052 "});
  // The table still holds ANA alone: its header counts one record.
  std::ifstream carteras(inst.Datos() + "CARTERAS.DBF", std::ios::binary);
  unsigned char cabecera[8] = {};
  ASSERT_TRUE(carteras.read(reinterpret_cast<char*>(cabecera), sizeof cabecera));
  EXPECT_EQ(cabecera[4] | cabecera[5] << 8 | cabecera[6] << 16 | cabecera[7] << 24, 1);
  doc.CerrarDocumento();
}

TEST_F(Titulares, BorrarUnTitularQueNoEsElActualBorraSoloLoSuyo) {
  CrearTitular("ANA");
  Guardar(Teclear("REPSOL", "ADQ", "10011998", 100, 350000));
  CrearTitular("LUIS");
  Guardar(Teclear("BBVA", "ADQ", "05051995", 500, 1825000));
  Guardar(Teclear("BBVA", "TRS", "14121999", 100, 900000));
  // LUIS is current; ANA is deleted from the tree's pop-up menu.
  doc.BorrarTitular("ANA");
  EXPECT_EQ(doc.Titulares().Buscar("ANA"), nullptr);
  EXPECT_EQ(vista.avisos.back(), AVISO_TITULAR_BORRADO);
  EXPECT_EQ(doc.NumeroOperaciones(), 2);
  doc.SeleccionarTitular("LUIS");
  EXPECT_EQ(doc.NumeroOperaciones(), 2);
  // ANA's operation is gone from the table: only LUIS's two rows are live.
  CTabla tabla{inst.Entorno()};
  CBaseDatos base{inst.Entorno()};
  base.Configurar(inst.Datos(), 0, 1, "");
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_LECTURA, "", "OPERACIONES", 1), 1);
  int vivas = 0;
  for (int ok = tabla.Primero(""); ok; ok = tabla.Siguiente("")) ++vivas;
  EXPECT_EQ(vivas, 2);
}

TEST_F(Titulares, CerrarElDocumentoVaciaElCampoBloqueo) {
  CrearTitular("ANA");
  CBaseDatos base{inst.Entorno()};
  base.Configurar(inst.Datos(), 0, 1, "");
  {
    CTabla tabla{inst.Entorno()};
    tabla.FijarBaseDatos(&base);
    // The document holds CARTERAS open under its alias; this one shares it.
    tabla.Abrir(MODO_COMPARTIDO, "ID", "carteras", 0);
    ASSERT_EQ(tabla.Buscar(doc.Titulares().Buscar("ANA")->id, 0, "ID", 0), 1);
    ASSERT_EQ(tabla.EscribirTexto("bloqueo", "X"), 1);
  }
  doc.CerrarDocumento();
  CTabla tabla{inst.Entorno()};
  tabla.FijarBaseDatos(&base);
  tabla.Abrir(MODO_COMPARTIDO, "ID", "carteras", 0);
  ASSERT_EQ(tabla.Buscar(doc.Titulares().Buscar("ANA")->id, 0, "ID", 0), 1);
  std::string bloqueo;
  ASSERT_EQ(tabla.LeerTexto("bloqueo", &bloqueo), 1);
  EXPECT_EQ(bloqueo, " ");
}

TEST(TitularesEntreCopias, UnTitularAbiertoPorOtraCopiaSeRechazaYOtroSeAbre) {
  CInstalacionPrueba inst;
  const std::string ini = inst.Ini();
  xbase::Engine::Instance().CloseAll();
  CProcesoHijo otra([&](CProcesoHijo& yo) { return OtraCopia(yo, ini, "ANA", "ANA"); });
  ASSERT_EQ(otra.Esperar(), "listo");

  CDoc doc(inst.Entorno());
  ASSERT_TRUE(doc.NuevoDocumento());
  doc.CargarTitulares(true);
  ASSERT_EQ(doc.NumeroTitulares(), 1);
  EXPECT_TRUE(doc.TitularBloqueado("ANA"));
  EXPECT_FALSE(doc.AbrirTitular("ANA"));
  EXPECT_TRUE(inst.Entorno().mensajes.empty());  // refused without a message here
  const std::string otro = doc.NuevoTitular();
  EXPECT_FALSE(doc.TitularBloqueado(otro));
  EXPECT_TRUE(doc.AbrirTitular(otro));
  // Deleting a holder another user works on is refused and deletes nothing.
  doc.BorrarTitular("ANA");
  EXPECT_EQ(inst.Entorno().Claves(), std::vector<std::string>{"KD00004"});
  EXPECT_NE(doc.Titulares().Buscar("ANA"), nullptr);

  otra.Avisar("fin");
  EXPECT_EQ(otra.Terminar(), 0);
  EXPECT_FALSE(doc.TitularBloqueado("ANA"));
  EXPECT_TRUE(doc.AbrirTitular("ANA"));
}

TEST(TitularesEntreCopias, ElCandadoDeUnaCopiaQueMuereSeLibera) {
  CInstalacionPrueba inst;
  const std::string ini = inst.Ini();
  xbase::Engine::Instance().CloseAll();
  CProcesoHijo otra([&](CProcesoHijo& yo) { return OtraCopia(yo, ini, "ANA", "ANA"); });
  ASSERT_EQ(otra.Esperar(), "listo");
  CDoc doc(inst.Entorno());
  ASSERT_TRUE(doc.NuevoDocumento());
  doc.CargarTitulares(true);
  EXPECT_FALSE(doc.AbrirTitular("ANA"));
  otra.Matar();
  EXPECT_TRUE(doc.AbrirTitular("ANA"));
}

TEST(TitularesEntreCopias, ExisteTitularVeLosCreadosPorOtraCopia) {
  CInstalacionPrueba inst;
  const std::string ini = inst.Ini();
  xbase::Engine::Instance().CloseAll();
  CDoc doc(inst.Entorno());
  ASSERT_TRUE(doc.NuevoDocumento());
  doc.CargarTitulares(true);
  CVistaPrueba vista;
  doc.AnadirVista(&vista);
  const std::string largo = std::string(40, 'L');
  {
    CProcesoHijo otra([&](CProcesoHijo& yo) { return OtraCopia(yo, ini, largo, ""); });
    ASSERT_EQ(otra.Esperar(), "listo");
    otra.Avisar("fin");
    ASSERT_EQ(otra.Terminar(), 0);
  }
  EXPECT_EQ(doc.NumeroTitulares(), 0);
  // Only the first 40 characters count for a holder not yet in the list.
  EXPECT_TRUE(doc.ExisteTitular(largo + "MAS"));
  EXPECT_EQ(vista.avisos, std::vector<int>{AVISO_TITULARES_RECARGADOS});
  EXPECT_EQ(doc.NumeroTitulares(), 1);
  EXPECT_FALSE(doc.ExisteTitular("OTRO"));
}

}  // namespace
