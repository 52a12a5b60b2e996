// The field dictionary: cell texts by type both ways, the code tables and the lists handed to the
// grid, and the operations grid's seven columns read from each language's installed dictionary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directorio_temporal.h"
#include "grid/campo_grid.h"
#include "instalacion_prueba.h"
#include "store/base_datos.h"
#include "store/tabla.h"

namespace {

// Sets just the type and the size. The descriptor is bound to no variable until Enlazar is called,
// so TextoDe can be tried on it alone while Asignar needs Enlazar first.
CCampoGrid Campo(char tipo, int tamano) {
  CCampoGrid c;
  c.TIPODATO = tipo;
  c.TAMANO = tamano;
  return c;
}

// Zero shows as an empty cell, and types '9' and 'N' show no decimals (1500.6 gives 1501). Type
// 'P' pads with zeros to TAMANO characters, counting the comma and two decimals: 1234.5 in 10
// gives 0001234,50. The size is a minimum, so in 4 the number still comes out whole.
TEST(CampoGrid, NumerosSeMuestranYSeGuardanPorTipo) {
  struct Caso {
    char tipo;
    int tamano;
    double valor;
    const char* muestra;
  } casos[] = {
      {'9', 15, 0, ""},
      {'9', 15, 1500.6, "1501"},
      {'N', 15, -250, "-250"},
      {'P', 10, 1234.5, "0001234,50"},
      {'P', 4, 1234.5, "1234,50"},
      {'P', 10, 0, ""},
  };
  for (const Caso& k : casos) {
    CCampoGrid c = Campo(k.tipo, k.tamano);
    // Enlazar takes the address of this variable, so it has to outlive the uses of the descriptor.
    // Mostrar then makes the text from the value found there.
    double v = k.valor;
    c.Enlazar(&v);
    c.Mostrar();
    EXPECT_EQ(c.Texto(), k.muestra) << k.tipo << " " << k.valor;
    // Unbound, the descriptor formats any record's value alike (the grid's rows are drawn so).
    EXPECT_EQ(Campo(k.tipo, k.tamano).TextoDe(k.valor), k.muestra) << k.tipo << " " << k.valor;
    EXPECT_EQ(Campo(k.tipo, k.tamano).TextoDe(std::string("12")), "") << k.tipo;
  }
  CCampoGrid p = Campo('P', 10);
  double v = 0;
  p.Enlazar(&v);
  // Asignar reads the decimal comma, writes through the bound pointer and renews the text itself,
  // so no Mostrar is needed before Texto.
  ASSERT_TRUE(p.Asignar("12,5"));
  EXPECT_DOUBLE_EQ(v, 12.5);
  EXPECT_EQ(p.Texto(), "0000012,50");
  CCampoGrid n = Campo('N', 15);
  n.Enlazar(&v);
  ASSERT_TRUE(n.Asignar("-40"));
  EXPECT_DOUBLE_EQ(v, -40);
  // Emptying a number column stores 0 in the variable, and 0 is shown as no text.
  ASSERT_TRUE(n.Vaciar());
  EXPECT_DOUBLE_EQ(v, 0);
  EXPECT_EQ(n.Texto(), "");
}

// Types 'A' and 'T' fill with spaces on the right, 'D' with zeros on the left (42 in 5 gives
// 00042), and 'F' turns year, month, day into dd/mm/yyyy. Blank values of 'A', 'D' and 'F' show as
// empty, not as padding. 'E', '0' and 'Q' show nothing even when bound to a text.
TEST(CampoGrid, TextosSeMuestranYSeGuardanPorTipo) {
  struct Caso {
    char tipo;
    int tamano;
    std::string valor;
    std::string muestra;
  } casos[] = {
      {'A', 6, "ABC", "ABC   "}, {'A', 6, "   ", ""}, {'T', 8, "BBVA", "BBVA    "},
      {'D', 5, "42", "00042"},   {'D', 5, "", ""},    {'F', 8, "19990305", "05/03/1999"},
      {'F', 8, "        ", ""},  {'F', 8, "", ""},    {'E', 4, "XYZ", ""},
      {'0', 12, "XYZ", ""},      {'Q', 4, "XYZ", ""},
  };
  for (const Caso& k : casos) {
    CCampoGrid c = Campo(k.tipo, k.tamano);
    std::string v = k.valor;
    c.Enlazar(&v);
    c.Mostrar();
    EXPECT_EQ(c.Texto(), k.muestra) << k.tipo << " '" << k.valor << "'";
    EXPECT_EQ(Campo(k.tipo, k.tamano).TextoDe(k.valor), k.muestra)
        << k.tipo << " '" << k.valor << "'";
    EXPECT_EQ(Campo(k.tipo, k.tamano).TextoDe(1500.0), "") << k.tipo;
  }
  CCampoGrid l = Campo('L', 3);
  l.CLAVETAB = 3;
  std::string codigo = "VD";
  l.Enlazar(&codigo);
  l.Mostrar();
  EXPECT_EQ(l.Texto(), "VD ");

  CCampoGrid b = Campo('B', 1);
  // The mark is shown when the bound text matches C_TRUE; any other value tried here gives one
  // space, not an empty text.
  b.C_TRUE = 'S';
  std::string marca = "S";
  b.Enlazar(&marca);
  b.Mostrar();
  EXPECT_EQ(b.Texto(), "X");
  marca = "N";
  // The variable was changed directly, not through Asignar, so the text must be made again by
  // hand.
  b.Mostrar();
  EXPECT_EQ(b.Texto(), " ");
  EXPECT_TRUE(b.Asignar("S"));
  EXPECT_EQ(marca, "N");  // a check box column stores nothing
}

TEST(CampoGrid, FechaSeGuardaComoAnioMesDia) {
  CCampoGrid f = Campo('F', 8);
  std::string fecha = "x";
  f.Enlazar(&fecha);
  ASSERT_TRUE(f.Asignar("05/03/1999"));
  EXPECT_EQ(fecha, "19990305");
  EXPECT_EQ(f.Texto(), "05/03/1999");
  // Asignar still returns true here: the stored date is emptied, not left at 19990305. A true
  // result therefore does not mean that a date was stored.
  ASSERT_TRUE(f.Asignar("5/3/1999"));  // shorter than the mask: no date
  EXPECT_EQ(fecha, "");
  EXPECT_EQ(f.Texto(), "");
}

// Padding on storing depends on the type: 'T' stores BBVA with six spaces to fill its 10, while
// 'A' stores just the four letters, although it pads them when shown.
TEST(CampoGrid, TextoLibreSeRellenaYLosDemasSeGuardanComoSeTeclean) {
  CCampoGrid t = Campo('T', 10);
  std::string v;
  t.Enlazar(&v);
  ASSERT_TRUE(t.Asignar("BBVA"));
  EXPECT_EQ(v, "BBVA      ");
  CCampoGrid a = Campo('A', 10);
  a.Enlazar(&v);
  ASSERT_TRUE(a.Asignar("BBVA"));
  EXPECT_EQ(v, "BBVA");
}

// A refused Asignar must leave the bound variable as it was, which is why the text "antes" is
// checked after the refusals.
TEST(CampoGrid, SinEnlaceOTipoSinValorSeRechaza) {
  CCampoGrid sin = Campo('A', 4);
  EXPECT_FALSE(sin.Asignar("X"));
  EXPECT_EQ(sin.Texto(), "");
  std::string v = "antes";
  CCampoGrid cero = Campo('0', 12);
  cero.Enlazar(&v);
  EXPECT_FALSE(cero.Asignar("X"));
  CCampoGrid desconocido = Campo('Z', 4);
  desconocido.Enlazar(&v);
  EXPECT_FALSE(desconocido.Asignar("X"));
  EXPECT_EQ(v, "antes");
  // A number column bound to a text (or the reverse) shows and takes nothing.
  CCampoGrid numero = Campo('N', 4);
  numero.Enlazar(&v);
  EXPECT_FALSE(numero.Asignar("12"));
  EXPECT_EQ(v, "antes");
}

TEST(CampoGrid, ListasDeCodigosYDeValoresVistos) {
  CCampoGrid l = Campo('L', 3);
  l.CLAVETAB = 3;
  // The first three characters are the code, its trailing space included, and the rest is the
  // description. A line shorter than that, such as AC, is all code, is not padded and has an empty
  // description.
  l.AgregarCodigo("VD Venta de derechos");
  l.AgregarCodigo("AC");
  l.ComponerLista("");
  ASSERT_EQ(l.codigos.size(), 2u);
  EXPECT_EQ(l.codigos[0], "VD ");
  EXPECT_EQ(l.descripciones[0], "Venta de derechos");
  EXPECT_EQ(l.codigos[1], "AC");
  EXPECT_EQ(l.descripciones[1], "");
  EXPECT_EQ(l.lista, "VD \tVenta de derechos|AC\t");

  CCampoGrid c = Campo('C', 10);
  c.AgregarDescripcion("UNO");
  c.AgregarDescripcion("DOS");
  c.ComponerLista("ignorado");
  EXPECT_EQ(c.lista, "UNO|DOS");

  CCampoGrid t = Campo('T', 30);
  // A free text column's list begins with an empty choice, so with no values it is a single bar.
  // The values passed in follow after another bar, and each call builds the list anew instead of
  // adding to the last one.
  t.ComponerLista("");
  EXPECT_EQ(t.lista, "|");
  t.ComponerLista("ACERIAS NORTE");
  EXPECT_EQ(t.lista, "||ACERIAS NORTE");
  // The beginning of a listed value is enough for a match: ACERIAS is found through ACERIAS NORTE.
  EXPECT_TRUE(t.EnLista("ACERIAS"));
  EXPECT_FALSE(t.EnLista("BBVA"));
  t.ComponerLista("");
  EXPECT_EQ(t.lista, "|");

  CCampoGrid n = Campo('N', 15);
  n.lista = "resto";
  // A numeric column has no list, so composing one clears whatever was there and ignores the
  // argument.
  n.ComponerLista("x");
  EXPECT_EQ(n.lista, "");
}

// FiltrarTecla returns the key to use, or 0 to drop it. Control keys such as 8 and 13 must pass
// even in number columns, or Backspace and Enter would be lost. 'T' and 'A' turn to upper case,
// also beyond ASCII (0xf1 to 0xd1), while 'F' and 'L' leave letters alone.
TEST(CampoGrid, TeclasAnchosYFormatosPorTipo) {
  struct Caso {
    char tipo;
    int tecla;
    int resultado;
  } casos[] = {
      {'9', '5', '5'},   {'9', 'a', 0},   {'9', '-', 0},   {'9', 8, 8},
      {'N', '-', '-'},   {'N', 'x', 0},   {'N', 13, 13},   {'T', 'a', 'A'},
      {'A', 0xf1, 0xd1}, {'X', '1', '1'}, {'F', 'a', 'a'}, {'L', 'x', 'x'},
  };
  for (const Caso& k : casos)
    EXPECT_EQ(Campo(k.tipo, 5).FiltrarTecla(k.tecla), k.resultado) << k.tipo << " " << k.tecla;

  // n = TAMANO + 1; g = n / 3 - 1 when n is a multiple of 3, else n / 3.
  EXPECT_EQ(Campo('N', 15).MuestraAncho(), std::string(16, '9') + std::string(5, '.'));
  // Here n is 9, a multiple of 3, so 9 / 3 - 1 = 2 separators, as in 999.999.999. The case above
  // has n = 16 and 16 / 3 = 5.
  EXPECT_EQ(Campo('9', 8).MuestraAncho(), std::string(9, '9') + std::string(2, '.'));
  EXPECT_EQ(Campo('D', 3).MuestraAncho(), "9999");
  EXPECT_EQ(Campo('T', 2).MuestraAncho(), "WWW");
  EXPECT_EQ(Campo('B', 1).MuestraAncho(), "X");
  EXPECT_EQ(Campo('Q', 9).MuestraAncho(), "");
  EXPECT_EQ(Campo('F', 8).FormatoColumna(), "dd/mm/yyyy");
  EXPECT_EQ(Campo('F', 8).MascaraColumna(), "00/00/0000");
  EXPECT_EQ(Campo('9', 8).FormatoColumna(), ",");
  EXPECT_EQ(Campo('T', 8).FormatoColumna(), "");
  EXPECT_EQ(Campo('T', 8).MascaraColumna(), "");
}

// The seven columns of the operations grid, as every language's installed dictionary gives them.
TEST(Diccionario, CadaIdiomaTieneLasSieteColumnasDeLaRejilla) {
  CInstalacionPrueba instalacion;
  for (const char* tabla : {"CAMPOS_E", "CAMPOS_C", "CAMPOS_G", "CAMPOS_V"}) {
    std::vector<CCampoGrid> columnas;
    ASSERT_TRUE(CargarDiccionario(instalacion.Entorno(), instalacion.Local(), tabla, "CLAVEGRID",
                                  "1", "1", &columnas))
        << tabla;
    // This has to stop the test on a mismatch, since the checks below index columns 0 to 6
    // directly.
    ASSERT_EQ(columnas.size(), 7u) << tabla;
    EXPECT_EQ(columnas[0].TIPODATO, 'T');
    EXPECT_EQ(columnas[1].TIPODATO, 'L');
    EXPECT_EQ(columnas[1].CLAVETAB, 3);
    EXPECT_EQ(columnas[2].TIPODATO, 'F');
    EXPECT_EQ(columnas[2].TAMANO, 8);
    for (int i = 3; i < 7; ++i) {
      EXPECT_TRUE(columnas[i].EsNumero()) << tabla << " " << i;
      // Columns 3 and 4 can be typed into; 5 and 6 are output only.
      EXPECT_EQ(columnas[i].SOLOSALIDA, i >= 5) << tabla << " " << i;
    }
    for (int i = 0; i < 7; ++i) {
      EXPECT_FALSE(columnas[i].DESCCORTA.empty());
      EXPECT_EQ(columnas[i].DESCCORTA.back() == ' ', false);
      EXPECT_EQ(columnas[i].INDICEAYUD, 201 + i);
    }
    // The code list of column 1: the five codes in every language, each a code, a tab and text.
    ASSERT_TRUE(LeerTablaCodigos(instalacion.Local(), &columnas[1])) << tabla;
    ASSERT_EQ(columnas[1].codigos.size(), 5u);
    EXPECT_EQ(columnas[1].codigos, (std::vector<std::string>{"ADQ", "TRS", "VD ", "ACL", "DA "}));
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // list's first entry.
    EXPECT_EQ(columnas[1].lista.rfind("ADQ\t", 0), 0u);
    EXPECT_NE(columnas[1].lista.find("|VD \t"), std::string::npos);
    for (const std::string& d : columnas[1].descripciones) EXPECT_FALSE(d.empty());
  }
  std::vector<CCampoGrid> columnas;
  EXPECT_EQ(columnas.size(), 0u);
  // A grid key without rows and a table that does not exist both return false, and the vector
  // stays empty.
  EXPECT_FALSE(CargarDiccionario(instalacion.Entorno(), instalacion.Local(), "CAMPOS_E",
                                 "CLAVEGRID", "9", "1", &columnas));
  EXPECT_FALSE(CargarDiccionario(instalacion.Entorno(), instalacion.Local(), "NOHAY_E", "CLAVEGRID",
                                 "1", "1", &columnas));
  EXPECT_TRUE(columnas.empty());
}

// Adds a row of another record type just after grid 1's columns in key order. The loader must stop
// at it when asked for type 1 and return it alone when asked for type 2.
TEST(Diccionario, LasFilasDeLaRejillaTerminanEnOtroTipoDeRegistro) {
  CInstalacionPrueba instalacion;
  {
    CBaseDatos base{instalacion.Entorno()};
    base.Configurar(instalacion.Local(), 0, 1, "");
    CTabla t(base, "");
    ASSERT_TRUE(t.Abrir(MODO_COMPARTIDO, "CLAVEGRID", "CAMPOS_E", 1));
    // Sorts right after the seventh column of grid 1 (key "1101".."1107" < "1201").
    const double tamano = 10;
    // The number goes in by address, so tamano must be a variable that lives until the call
    // returns.
    ASSERT_TRUE(t.AnadirRegistroCon({{"CLAVEGRID", "1", TIPO_TEXTO},
                                     {"tiporeg", "2", TIPO_TEXTO},
                                     {"orden", "01", TIPO_TEXTO},
                                     {"TIPODATO", "A", TIPO_TEXTO},
                                     {"TAMANO", &tamano, TIPO_DOBLE},
                                     {"DESCCORTA", "OTRA", TIPO_TEXTO}}));
    // The table is closed and the block ends before the dictionary is loaded, so this test's own
    // handles are gone when the same table is opened again.
    t.Cerrar();
  }
  std::vector<CCampoGrid> uno, dos;
  ASSERT_TRUE(CargarDiccionario(instalacion.Entorno(), instalacion.Local(), "CAMPOS_E", "CLAVEGRID",
                                "1", "1", &uno));
  EXPECT_EQ(uno.size(), 7u);
  ASSERT_TRUE(CargarDiccionario(instalacion.Entorno(), instalacion.Local(), "CAMPOS_E", "CLAVEGRID",
                                "1", "2", &dos));
  ASSERT_EQ(dos.size(), 1u);
  EXPECT_EQ(dos[0].DESCCORTA, "OTRA");
}

TEST(Diccionario, TablaDeCodigosAusenteDejaLaListaComoEstaba) {
  CDirectorioTemporal dir;
  CCampoGrid l = Campo('L', 3);
  l.CLAVETAB = 3;
  l.FICHEROTAB = "NOHAY";
  l.lista = "antes";
  // The directory is empty, so the read fails, and a failed read must not touch the list already
  // there.
  EXPECT_FALSE(LeerTablaCodigos(dir.Ruta(), &l));
  EXPECT_EQ(l.lista, "antes");
  // Lines ended by CR LF, and a name given in another case.
  ASSERT_TRUE(EscribirFichero(dir.Ruta() + "codigos.tab", "UNO\r\nDOS\r\n"));
  CCampoGrid c = Campo('C', 5);
  c.FICHEROTAB = "CODIGOS";
  // CODIGOS finds codigos.tab, so the extension is added and case does not matter. The line ends
  // are stripped whole, and the last one adds no empty entry.
  ASSERT_TRUE(LeerTablaCodigos(dir.Ruta(), &c));
  EXPECT_EQ(c.lista, "UNO|DOS");
}

}  // namespace
