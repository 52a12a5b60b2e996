// The readers of data/'s sources: what they accept, and that every fault stops them with the
// file and line rather than reaching an installed table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/estructura.h"
#include "data/fuente.h"
#include "data/registros.h"
#include "store/codificacion.h"

namespace {

// Splits a text with LeerFuente under the file name "prueba", which is why the messages expected
// further down start with "prueba:". A failure here is recorded but does not stop the caller, so
// the bad inputs for the later readers must still split into pieces without error.
std::vector<CLineaFuente> Lineas(const std::string& texto) {
  std::vector<CLineaFuente> lineas;
  std::string error;
  EXPECT_TRUE(LeerFuente(texto, "prueba", &lineas, &error)) << error;
  return lineas;
}

TEST(Fuente, PiezasComentariosYEscapes) {
  // The byte order mark, the heading comment and the empty line give no entry but still count as
  // lines, so the first entry carries number 3. A "#" inside a word, as in x#y, belongs to the
  // word; after a blank it starts a comment.
  const auto lineas = Lineas(
      "\xEF\xBB\xBF# cabecera\r\n\n  campo  \"con blancos \"  x#y # comentario\r\n"
      "\"\\n\\t\\r\\\"\\\\\" \"\"\n\t# otro\n");
  ASSERT_EQ(lineas.size(), 2u);
  EXPECT_EQ(lineas[0].numero, 3);
  EXPECT_EQ(lineas[0].piezas, (std::vector<std::string>{"campo", "con blancos ", "x#y"}));
  EXPECT_EQ(lineas[1].numero, 4);
  // The quoted "" must survive as an empty piece, because a source needs a way to give an empty
  // value.
  EXPECT_EQ(lineas[1].piezas, (std::vector<std::string>{"\n\t\r\"\\", ""}));
}

// One faulty input and the message it must cause. The expected text is a prefix that includes the
// line number, so adding or removing a line in an input also changes the number to expect.
struct CasoMalo {
  const char* nombre;
  std::string texto;
  const char* error;  // the start of the message
};

TEST(Fuente, ErroresConFicheroYLinea) {
  // In the control character case the literal is split after \x01, since a following "b" would be
  // read as one more hexadecimal digit of the escape.
  const CasoMalo casos[] = {
      {"comilla sin cerrar", "a\n\"abc\n", "prueba:2: "},
      {"escape desconocido", "\"a\\x\"", "prueba:1: unknown escape"},
      {"comilla en palabra", "ab\"c\"", "prueba:1: "},
      {"pegado tras comilla", "\"a\"b", "prueba:1: "},
      {"tabulador crudo entre comillas", "\"a\tb\"", "prueba:1: "},
      {"control en palabra",
       "a\x01"
       "b",
       "prueba:1: "},
  };
  for (const auto& c : casos) {
    std::vector<CLineaFuente> lineas;
    std::string error;
    EXPECT_FALSE(LeerFuente(c.texto, "prueba", &lineas, &error)) << c.nombre;
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a "begins with" test that leaves the rest of the message free.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.nombre << ": " << error;
  }
}

TEST(Estructuras, LeeCamposYEtiquetas) {
  std::vector<CEstructuraTabla> e;
  std::string error;
  // The second "tabla" line closes the first table, and the label of T must stay with T. The label
  // here has an expression and a condition; the bad cases below show that the condition may be
  // left out.
  ASSERT_TRUE(
      LeerEstructuras(Lineas("tabla T\ncampo a C 10\ncampo n N 15 2\ncampo f D 8\n"
                             "etiqueta E \"a+DTOS(f)\" \".NOT.DELETED()\"\ntabla U\ncampo b L 1\n"),
                      "prueba", &e, &error))
      << error;
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].nombre, "T");
  ASSERT_EQ(e[0].campos.size(), 3u);
  EXPECT_EQ(e[0].campos[1].tipo, 'N');
  EXPECT_EQ(e[0].campos[1].ancho, 15);
  EXPECT_EQ(e[0].campos[1].decimales, 2);
  // Field names are found without regard to case: "N" finds the field n at index 1, and an unknown
  // name gives -1.
  EXPECT_EQ(e[0].Campo("N"), 1);
  EXPECT_EQ(e[0].Campo("z"), -1);
  ASSERT_EQ(e[0].etiquetas.size(), 1u);
  EXPECT_EQ(e[0].etiquetas[0].expresion, "a+DTOS(f)");
  EXPECT_EQ(e[0].etiquetas[0].condicion, ".NOT.DELETED()");
  EXPECT_EQ(e[1].campos[0].tipo, 'L');
}

TEST(Estructuras, Errores) {
  const CasoMalo casos[] = {
      {"campo sin tabla", "campo a C 1\n", "prueba:1: "},
      {"tabla sin campos", "tabla T\ntabla U\ncampo a C 1\n", "prueba:2: "},
      {"ultima sin campos", "tabla T\ncampo a C 1\ntabla U\n", "prueba:3: "},
      {"tabla repetida", "tabla T\ncampo a C 1\ntabla t\ncampo a C 1\n", "prueba:3: "},
      {"nombre largo", "tabla T\ncampo nombrelargo C 1\n", "prueba:2: "},
      {"nombre con digito", "tabla T\ncampo 1a C 1\n", "prueba:2: "},
      {"C de 255", "tabla T\ncampo a C 255\n", "prueba:2: "},
      {"C de 0", "tabla T\ncampo a C 0\n", "prueba:2: "},
      {"N con demasiados decimales", "tabla T\ncampo a N 4 3\n", "prueba:2: "},
      {"N de 21", "tabla T\ncampo a N 21\n", "prueba:2: "},
      {"D de 6", "tabla T\ncampo a D 6\n", "prueba:2: "},
      {"tipo desconocido", "tabla T\ncampo a M 10\n", "prueba:2: "},
      {"ancho no numerico", "tabla T\ncampo a C diez\n", "prueba:2: "},
      {"campo repetido", "tabla T\ncampo a C 1\ncampo A C 2\n", "prueba:3: "},
      {"etiqueta repetida", "tabla T\ncampo a C 1\netiqueta E a\netiqueta E a\n", "prueba:4: "},
      {"etiqueta sin clave", "tabla T\ncampo a C 1\netiqueta E\n", "prueba:3: "},
      {"linea desconocida", "tabla T\ncampo a C 1\nindice E a\n", "prueba:3: "},
  };
  for (const auto& c : casos) {
    std::vector<CEstructuraTabla> e;
    std::string error;
    EXPECT_FALSE(LeerEstructuras(Lineas(c.texto), "prueba", &e, &error)) << c.nombre;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.nombre << ": " << error;
  }
}

// A layout with the five field types C, N, D, L and I, shared by the two record tests. If it could
// not be read, at(0) throws instead of handing back an empty layout.
CEstructuraTabla Prueba() {
  std::vector<CEstructuraTabla> e;
  std::string error;
  EXPECT_TRUE(LeerEstructuras(Lineas("tabla PRUEBAX\ncampo CLAVE C 7\ncampo texto C 5\n"
                                     "campo n N 6 2\ncampo f D 8\ncampo l L 1\ncampo i I 4\n"),
                              "estructuras", &e, &error));
  return e.at(0);
}

TEST(Registros, LeeYConvierte) {
  std::vector<CRegistroDatos> r;
  std::string error;
  // The header is checked against the name passed in, ignoring case, and not against the layout's
  // own name PRUEBAX.
  ASSERT_TRUE(LeerRegistros(Lineas("tabla pruebae\nregistro\n  CLAVE \"WIN046 \"\n  texto \"añ€\"\n"
                                   "  n -99.5\nregistro\n  f 20000229\n  l T\n  i -2147483648\n"),
                            "prueba", "PRUEBAE", Prueba(), &r, &error))
      << error;
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].linea, 2);
  // Values stand in layout order and a field not given is an empty string. The text arrives as
  // UTF-8 and is kept one byte per character: ñ becomes F1 and € becomes 80.
  EXPECT_EQ(r[0].valores, (std::vector<std::string>{"WIN046 ", "a\xF1\x80", "-99.5", "", "", ""}));
  EXPECT_EQ(r[1].valores, (std::vector<std::string>{"", "", "", "20000229", "T", "-2147483648"}));
}

TEST(Registros, Errores) {
  // The field n is six wide with two decimals, so three characters remain before the point: -99.5
  // fits as -99.50, but -1234 and 12345 do not. Text width is measured after conversion, where six
  // euro signs are six bytes against a width of five. An empty record is blamed on the next
  // "registro" line, or on the last line at the end.
  const CasoMalo casos[] = {
      {"sin cabecera", "registro\nCLAVE x\n", "prueba:1: "},
      {"otra tabla", "tabla OTRA\nregistro\nCLAVE x\n", "prueba:1: "},
      {"campo antes de registro", "tabla PRUEBAE\nCLAVE x\n", "prueba:2: "},
      {"campo desconocido", "tabla PRUEBAE\nregistro\nnada x\n", "prueba:3: "},
      {"campo repetido", "tabla PRUEBAE\nregistro\nCLAVE a\nclave b\n", "prueba:4: "},
      {"sin comillas con blancos", "tabla PRUEBAE\nregistro\ntexto a b\n", "prueba:3: "},
      {"texto largo", "tabla PRUEBAE\nregistro\ntexto abcdef\n", "prueba:3: texto"},
      {"texto largo en bytes",
       "tabla PRUEBAE\nregistro\ntexto "
       "\"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\"\n",
       "prueba:3: "},
      {"fuera de la pagina", "tabla PRUEBAE\nregistro\ntexto \xE6\xBC\xA2\n", "prueba:3: "},
      {"numero con letras", "tabla PRUEBAE\nregistro\nn 12a\n", "prueba:3: "},
      {"demasiados decimales", "tabla PRUEBAE\nregistro\nn 1.234\n", "prueba:3: "},
      {"demasiados digitos", "tabla PRUEBAE\nregistro\nn 12345\n", "prueba:3: "},
      {"negativo sin sitio", "tabla PRUEBAE\nregistro\nn -1234\n", "prueba:3: "},
      {"fecha imposible", "tabla PRUEBAE\nregistro\nf 19990230\n", "prueba:3: "},
      {"1900 no es bisiesto", "tabla PRUEBAE\nregistro\nf 19000229\n", "prueba:3: "},
      {"logico", "tabla PRUEBAE\nregistro\nl X\n", "prueba:3: "},
      {"entero grande", "tabla PRUEBAE\nregistro\ni 2147483648\n", "prueba:3: "},
      {"registro vacio", "tabla PRUEBAE\nregistro\nregistro\nCLAVE a\n", "prueba:3: "},
      {"ultimo registro vacio", "tabla PRUEBAE\nregistro\nCLAVE a\nregistro\n", "prueba:4: "},
  };
  const CEstructuraTabla e = Prueba();
  for (const auto& c : casos) {
    std::vector<CRegistroDatos> r;
    std::string error;
    EXPECT_FALSE(LeerRegistros(Lineas(c.texto), "prueba", "PRUEBAE", e, &r, &error)) << c.nombre;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.nombre << ": " << error;
  }
}

TEST(TablaCodigos, UneLasPiezas) {
  std::string contenido, error;
  ASSERT_TRUE(
      LeerTablaCodigos(Lineas("linea \"VD \" \"Venta de derechos\"\nlinea ADQ Adquisición\n"),
                       "prueba", &contenido, &error))
      << error;
  // Pieces are joined with nothing between them, so the blank that pads a two-letter code must be
  // inside its quotes: "VD " and "Venta de derechos" give "VD Venta de derechos".
  EXPECT_EQ(contenido, "VD Venta de derechos\nADQAdquisici\xF3n\n");
  EXPECT_FALSE(LeerTablaCodigos(Lineas("codigo ADQ\n"), "prueba", &contenido, &error));
  EXPECT_FALSE(LeerTablaCodigos(Lineas("linea\n"), "prueba", &contenido, &error));
  // A line break inside a piece has to be refused because LF ends each line of the result, and one
  // code would become two lines.
  EXPECT_FALSE(LeerTablaCodigos(Lineas("linea \"a\\nb\"\n"), "prueba", &contenido, &error));
  EXPECT_FALSE(LeerTablaCodigos(Lineas("linea \xE6\xBC\xA2\n"), "prueba", &contenido, &error));
}

}  // namespace
