// The code against the data: every message key the program's sources show, and every string
// number they load, must exist in all four languages. A key typed in the code and forgotten in a
// catalogue would show the user the bare key.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "data/instalacion.h"
#include "store/recursos.h"

namespace {

namespace fs = std::filesystem;

// The sources of the program itself (not the tests).
std::vector<std::string> Fuentes() {
  std::vector<std::string> textos;
  for (const char* carpeta : {"xbase", "store", "document", "cli", "data", "grid", "shell"}) {
    const fs::path dir = fs::path(TARVIMO_SOURCE_DIR) / carpeta;
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream f(e.path());
      std::ostringstream s;
      s << f.rdbuf();
      textos.push_back(s.str());
    }
  }
  return textos;
}

std::set<std::string> ClavesDelCodigo() {
  // Keys are seven characters: WIN046 with its blank, KD00001, NOABRO with its blank, ERRO003.
  const std::regex clave("\"((WIN[0-9]{3} )|(KD[0-9]{5})|(NO[A-Z]{4} )|(ERRO[0-9]{3}))\"");
  std::set<std::string> claves;
  for (const std::string& texto : Fuentes()) {
    for (auto it = std::sregex_iterator(texto.begin(), texto.end(), clave);
         it != std::sregex_iterator(); ++it)
      claves.insert((*it)[1]);
  }
  return claves;
}

std::set<int> CadenasDelCodigo() {
  const std::regex cadena("Cadena\\(([0-9]+)\\)");
  std::set<int> numeros;
  for (const std::string& texto : Fuentes()) {
    for (auto it = std::sregex_iterator(texto.begin(), texto.end(), cadena);
         it != std::sregex_iterator(); ++it)
      numeros.insert(std::stoi((*it)[1]));
  }
  return numeros;
}

TEST(CodigoYDatos, CadaClaveDelCodigoEstaEnLosCuatroCatalogos) {
  CDatosInstalacion datos;
  std::string error;
  ASSERT_TRUE(CargarDatosInstalacion(std::string(TARVIMO_SOURCE_DIR) + "/data", &datos, &error))
      << error;
  const std::set<std::string> claves = ClavesDelCodigo();
  // The walk must find the keys the code is known to use, or it proves nothing.
  for (const char* conocida : {"WIN046 ", "WIN055 ", "KD00001", "KD00003", "NOABRO ", "WIN057 "})
    EXPECT_EQ(claves.count(conocida), 1u) << conocida;
  for (const CIdiomaDatos& idioma : kIdiomasDatos) {
    const CTablaDatos* catalogo = datos.Tabla(std::string("ERRORES") + idioma.letra);
    ASSERT_NE(catalogo, nullptr) << idioma.letra;
    const int campo = catalogo->estructura.Campo("CLAVE");
    ASSERT_GE(campo, 0);
    std::set<std::string> presentes;
    for (const CRegistroDatos& r : catalogo->registros) presentes.insert(r.valores[campo]);
    for (const std::string& c : claves)
      EXPECT_EQ(presentes.count(c), 1u) << "key \"" << c << "\" missing in ERRORES" << idioma.letra;
  }
}

TEST(CodigoYDatos, CadaCadenaDelCodigoEstaEnLosCuatroIdiomas) {
  const std::set<int> numeros = CadenasDelCodigo();
  EXPECT_EQ(numeros.count(126), 1u);  // the walk finds what the code is known to load
  EXPECT_EQ(numeros.count(61447), 1u);
  for (const CIdiomaDatos& idioma : kIdiomasDatos) {
    CRecursos recursos;
    const std::string ruta =
        std::string(TARVIMO_BINARY_DIR) + "/instalacion/local/RKD99W_" + idioma.letra + ".DLL";
    ASSERT_TRUE(recursos.CargarBiblioteca(ruta)) << ruta;
    for (int n : numeros) {
      EXPECT_NE(CRecursos::CadenaCastellana(n), nullptr) << n;
      EXPECT_TRUE(recursos.EnBiblioteca(n)) << "string " << n << " missing in " << ruta;
    }
  }
}

}  // namespace
