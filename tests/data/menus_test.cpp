// The menus and accelerator tables of the language libraries: every language carries menu 128,
// menu 178 and accelerator table 128 with the same popups, items, ids and keys in the same order
// as the Castilian set compiled into the program; only the texts differ.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "store/recursos.h"

namespace {

// The shape of a menu: each line without its text ("popup", "item 57600", "separator", "end").
std::vector<std::string> Forma(const std::string& datos) {
  std::vector<std::string> forma;
  std::istringstream entrada(datos);
  std::string linea;
  while (std::getline(entrada, linea)) {
    if (linea.rfind("popup ", 0) == 0) {
      forma.push_back("popup");
    } else if (linea.rfind("item ", 0) == 0) {
      forma.push_back(linea.substr(0, linea.find(' ', 5)));
    } else {
      forma.push_back(linea);
    }
  }
  return forma;
}

std::string Biblioteca(char letra) {
  return std::string(TARVIMO_BINARY_DIR) + "/instalacion/local/RKD99W_" + letra + ".DLL";
}

}  // namespace

TEST(Menus, LasCuatroBibliotecasTienenLosMismosMenusYTeclas) {
  using namespace formato_rkd;
  const char* menu128 = CRecursos::RecursoCastellano(kTipoMenu, 128);
  const char* menu178 = CRecursos::RecursoCastellano(kTipoMenu, 178);
  const char* teclas = CRecursos::RecursoCastellano(kTipoAceleradores, 128);
  ASSERT_TRUE(menu128 && menu178 && teclas);
  EXPECT_NE(std::string(menu128).find("item 57600 &Nuevo titular\tCtrl+N\n"), std::string::npos);
  EXPECT_NE(std::string(teclas).find("57681 Shift+F6\n"), std::string::npos);
  for (char letra : {'E', 'C', 'G', 'V'}) {
    CRecursos r;
    long error = 0;
    ASSERT_TRUE(r.CargarBiblioteca(Biblioteca(letra), &error)) << letra << " " << error;
    EXPECT_EQ(Forma(r.Recurso(kTipoMenu, 128)), Forma(menu128)) << letra;
    EXPECT_EQ(Forma(r.Recurso(kTipoMenu, 178)), Forma(menu178)) << letra;
    EXPECT_EQ(r.Recurso(kTipoAceleradores, 128), teclas) << letra;
    if (letra == 'E') {
      EXPECT_EQ(r.Recurso(kTipoMenu, 128), menu128);
    } else {
      EXPECT_NE(r.Recurso(kTipoMenu, 128), menu128) << letra << " not translated";
    }
  }
}

TEST(Menus, SinBibliotecaSirvenLosCastellanos) {
  CRecursos r;
  EXPECT_EQ(r.Recurso(formato_rkd::kTipoMenu, 128), CRecursos::RecursoCastellano(formato_rkd::kTipoMenu, 128));
  EXPECT_EQ(r.Recurso(formato_rkd::kTipoMenu, 999), "");
}
