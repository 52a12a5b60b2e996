// Opening the tables on a file system that keeps locks on this machine alone warns the user
// once, in the interface language, naming the directory; elsewhere nothing is said.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/doc.h"
#include "instalacion_prueba.h"
#include "store/configuracion.h"
#include "store/mensaje.h"

namespace {

TEST(BloqueosDeRed, UnAvisoPorDirectorioAlAbrir) {
  CInstalacionPrueba inst;
  CEntornoPrueba& entorno = inst.Entorno();
  int sondeos = 0;
  entorno.Configuracion().FijarSondaBloqueos([&sondeos](const std::string&) {
    ++sondeos;
    return true;
  });
  {
    CDoc doc(entorno);
    ASSERT_TRUE(doc.NuevoDocumento()) << "a warning, not a refusal: the user may work alone";
    doc.CerrarDocumento();
  }
  ASSERT_EQ(entorno.Claves(), std::vector<std::string>{"NOALCA "});
  EXPECT_EQ(entorno.mensajes[0].icono, ICONO_EXCLAMACION);
  EXPECT_NE(entorno.mensajes[0].texto.find(inst.Datos()), std::string::npos)
      << entorno.mensajes[0].texto;
  EXPECT_EQ(entorno.mensajes[0].texto.find("%s"), std::string::npos);

  // The same directory again in this process: not again.
  entorno.Olvidar();
  {
    CDoc doc(entorno);
    ASSERT_TRUE(doc.NuevoDocumento());
    doc.CerrarDocumento();
  }
  EXPECT_TRUE(entorno.Claves().empty());
  EXPECT_EQ(sondeos, 1);
}

TEST(BloqueosDeRed, SinAvisoDondeLosBloqueosLleganAOtrosEquipos) {
  CInstalacionPrueba inst;
  inst.Entorno().Configuracion().FijarSondaBloqueos([](const std::string&) { return false; });
  CDoc doc(inst.Entorno());
  ASSERT_TRUE(doc.NuevoDocumento());
  EXPECT_TRUE(inst.Entorno().Claves().empty());
  doc.CerrarDocumento();
}

// The catalogue of each language has its own words for it, with the directory in its place.
TEST(BloqueosDeRed, ElAvisoEnLasCuatroLenguas) {
  CInstalacionPrueba inst;
  std::vector<std::string> textos;
  for (char letra : {'e', 'c', 'g', 'v'}) {
    FijarDirectorioMensajes(inst.Local());
    FijarIdiomaMensajes(letra);
    CDlgMensaje dlg(inst.Entorno());
    dlg.Mostrar("NOALCA ", ICONO_EXCLAMACION, " /srv/tablas/");
    ASSERT_FALSE(inst.Entorno().mensajes.empty());
    const std::string texto = inst.Entorno().mensajes.back().texto;
    EXPECT_EQ(inst.Entorno().mensajes.back().clave, "NOALCA ") << letra;
    EXPECT_NE(texto.find(" /srv/tablas/"), std::string::npos) << letra << ": " << texto;
    EXPECT_EQ(texto.find("%s"), std::string::npos) << letra << ": " << texto;
    textos.push_back(texto);
  }
  FijarIdiomaMensajes('e');
  for (size_t i = 0; i < textos.size(); ++i)
    for (size_t j = i + 1; j < textos.size(); ++j) EXPECT_NE(textos[i], textos[j]);
}

}  // namespace
