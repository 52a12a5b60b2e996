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
      // The search for a blank starts after "item ", so it finds the one behind the number: "item
      // 57600 &Nuevo titular" becomes "item 57600". With no second blank the whole line is kept.
      forma.push_back(linea.substr(0, linea.find(' ', 5)));
    } else {
      // Separators and "end" lines stay as they are, so a popup closed in another place changes
      // the shape.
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
  // The pointers are turned into strings below, which a null would not survive.
  ASSERT_TRUE(menu128 && menu178 && teclas);
  EXPECT_NE(std::string(menu128).find("item 57600 &Nuevo titular\tCtrl+N\n"), std::string::npos);
  EXPECT_NE(std::string(teclas).find("57681 Shift+F6\n"), std::string::npos);
  for (char letra : {'E', 'C', 'G', 'V'}) {
    CRecursos r;
    long error = 0;
    ASSERT_TRUE(r.CargarBiblioteca(Biblioteca(letra), &error)) << letra << " " << error;
    EXPECT_EQ(Forma(r.Recurso(kTipoMenu, 128)), Forma(menu128)) << letra;
    EXPECT_EQ(Forma(r.Recurso(kTipoMenu, 178)), Forma(menu178)) << letra;
    // Unlike the menus, the accelerators are compared whole: their keys must be the same in all
    // four languages.
    EXPECT_EQ(r.Recurso(kTipoAceleradores, 128), teclas) << letra;
    if (letra == 'E') {
      EXPECT_EQ(r.Recurso(kTipoMenu, 128), menu128);
    } else {
      // An untranslated copy would pass the two shape checks, so here the full text must differ
      // from the Castilian one.
      EXPECT_NE(r.Recurso(kTipoMenu, 128), menu128) << letra << " not translated";
    }
  }
}

TEST(Menus, SinBibliotecaSirvenLosCastellanos) {
  CRecursos r;
  // With no library loaded the object answers with the built-in resource, and an unknown number
  // gives an empty text.
  EXPECT_EQ(r.Recurso(formato_rkd::kTipoMenu, 128),
            CRecursos::RecursoCastellano(formato_rkd::kTipoMenu, 128));
  EXPECT_EQ(r.Recurso(formato_rkd::kTipoMenu, 999), "");
}

#include "directorio_temporal.h"
#include "ejecutar.h"

namespace {

// A faulty menu source and its message. The expected part starts at the colon before the line
// number, because the path in front of it is known only at run time.
struct CasoMenuMalo {
  const char* nombre;
  const char* texto;
  const char* error;  // what the message says, after "file:line: "
};

// A missing "end" is reported on the last line, 4, since the single "end" there closes the popup
// and leaves the menu open. An empty resource is reported at its "end", and a repeated one at its
// second heading.
const CasoMenuMalo kMenusMalos[] = {
    {"orden fuera de un menu", "item 1 \"A\"\n", ":1: \"menu N\" or \"aceleradores N\" expected"},
    {"orden fuera de un popup", "menu 1\nitem 2 \"A\"\nend\n", ":2: an item outside a popup"},
    {"sin end", "menu 1\npopup \"A\"\nitem 2 \"B\"\nend\n", ":4: the last resource has no \"end\""},
    {"numero demasiado grande", "menu 70000\nend\n", ":1: a number 0..65535 expected"},
    {"salto de linea en un texto", "menu 1\npopup \"A\\nB\"\nend\nend\n",
     ":2: a menu text holds no line break"},
    {"palabra desconocida", "menu 1\npopup \"A\"\nitem2 3 \"B\"\nend\nend\n",
     ":3: \"popup\", \"item\""},
    {"dos veces", "menu 1\npopup \"A\"\nend\nend\nmenu 1\n", ":5: resource given twice"},
    {"tecla con blanco", "aceleradores 1\n2 \"Ctrl N\"\nend\n", ":2: a bad key"},
    {"vacio", "aceleradores 1\nend\n", ":2: an empty resource"},
};

}  // namespace

TEST(Menus, CadaFalloDeLaFuenteParaLaCompilacionConFicheroYLinea) {
  CDirectorioTemporal dir;
  const std::string cadenas = dir.Ruta() + "cadenas.txt";
  // The strings file is valid, so the failure has to come from the menus file, which is rewritten
  // for each case.
  EscribirFichero(cadenas, "1 \"x\"\n");
  for (const CasoMenuMalo& caso : kMenusMalos) {
    const std::string menus = dir.Ruta() + "menus.txt";
    EscribirFichero(menus, caso.texto);
    const CEjecucion e = Ejecutar({TARVIMO_BINARY_DIR "/bin/tarvimo-recursos", "biblioteca",
                                   cadenas, dir.Ruta() + "X.DLL", menus});
    EXPECT_EQ(e.estado, 1) << caso.nombre;
    EXPECT_NE(e.errores.find(menus + caso.error), std::string::npos)
        << caso.nombre << ": " << e.errores;
    // A library left behind by a failed run could be taken for a finished one. The directory
    // serves all the cases, so a file left by one would fail the following ones too.
    EXPECT_FALSE(ExisteRuta(dir.Ruta() + "X.DLL")) << caso.nombre;
  }
}
