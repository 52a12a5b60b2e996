// Splitting a session's command line into words as a shell does, and reading the import file.

#include "cli/palabras.h"

#include <gtest/gtest.h>

#include "document/lector_csv.h"

namespace {

// Each case must give exactly the listed words, so a lost or extra word fails as well as a wrong
// one. The edge cases are about what counts as a word: a pair of empty quotes is an empty word,
// while an empty line has none, and quotes opened in the middle of a word join it instead of
// starting a new one.
TEST(PartirPalabras, ComoUnShell) {
  struct Caso {
    std::string linea;
    std::vector<std::string> palabras;
  };
  const Caso casos[] = {
      {"abrir ANA", {"abrir", "ANA"}},
      {"  abrir   \"FAMILIA GARCIA\"  ", {"abrir", "FAMILIA GARCIA"}},
      {"anadir 'A B' REPSOL ADQ 10/01/1998 100 350000",
       {"anadir", "A B", "REPSOL", "ADQ", "10/01/1998", "100", "350000"}},
      {"x \"\" y", {"x", "", "y"}},
      {"x\\ y \"a\\\"b\" 'c\\d'", {"x y", "a\"b", "c\\d"}},
      {"pre\"fi jo\"post", {"prefi jopost"}},
      {"", {}},
  };
  for (const Caso& c : casos) {
    std::vector<std::string> palabras;
    ASSERT_TRUE(PartirPalabras(c.linea, &palabras)) << c.linea;
    EXPECT_EQ(palabras, c.palabras) << c.linea;
  }
  std::vector<std::string> palabras;
  // An unclosed quote of either kind makes the call return false; what it leaves in the vector is
  // not checked.
  EXPECT_FALSE(PartirPalabras("abrir \"ANA", &palabras));
  EXPECT_FALSE(PartirPalabras("abrir 'ANA", &palabras));
}

TEST(LeerCsv, ComasPuntoYComaComillasYLineas) {
  // A byte order mark, CRLF and LF endings, a blank line, a separator inside quotes and doubled
  // quotes, all in one input.
  const CFicheroCsv comas = LeerCsv(
      "\xEF\xBB\xBF"
      "descripcion,codigo,fecha,titulos,importe\r\n"
      "TELEFONICA,ADQ,12/03/1991,200,2150000\r\n"
      "\r\n"
      "\"BANCO, S.A.\",TRS,01/02/1999,\"1,5\",\"dice \"\"hola\"\"\"\n");
  ASSERT_TRUE(comas.error.empty());
  ASSERT_EQ(comas.filas.size(), 2u);
  EXPECT_EQ(comas.filas[0].linea, 2);
  EXPECT_EQ(comas.filas[0].campos,
            (std::vector<std::string>{"TELEFONICA", "ADQ", "12/03/1991", "200", "2150000"}));
  EXPECT_EQ(comas.filas[1].linea, 4);
  EXPECT_EQ(comas.filas[1].campos,
            (std::vector<std::string>{"BANCO, S.A.", "TRS", "01/02/1999", "1,5", "dice \"hola\""}));

  // With semicolons as separator the comma in 60000,50 is plain data. The header is accepted with
  // capitals and a space before a name, and the last row counts without a final newline.
  const CFicheroCsv puntoYComa =
      LeerCsv("Descripcion; Codigo;Fecha;Titulos;Importe\nBBVA;DA;30/06/1999;0;60000,50");
  ASSERT_TRUE(puntoYComa.error.empty());
  ASSERT_EQ(puntoYComa.filas.size(), 1u);
  EXPECT_EQ(puntoYComa.filas[0].campos[4], "60000,50");
}

TEST(LeerCsv, CabeceraQueFaltaOEquivocada) {
  EXPECT_EQ(LeerCsv("").lineaError, 1);
  EXPECT_FALSE(LeerCsv("").error.empty());
  const CFicheroCsv mala = LeerCsv("\n\nnombre,codigo,fecha,titulos,importe\nX,ADQ,1/1/99,1,1\n");
  EXPECT_FALSE(mala.error.empty());
  EXPECT_EQ(mala.lineaError, 3);
  // An unterminated quote leaves the row without fields, for the caller to refuse.
  const CFicheroCsv comilla = LeerCsv("descripcion,codigo,fecha,titulos,importe\n\"X,ADQ\n");
  ASSERT_EQ(comilla.filas.size(), 1u);
  EXPECT_TRUE(comilla.filas[0].campos.empty());
}

}  // namespace
