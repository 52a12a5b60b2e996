// Dates, codes and typed-text normalisers: every operation with its edge cases.

#include "document/ajustar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FechaDDMMAAAA, ReordenaSoloTextosDeOchoCaracteres) {
  struct Caso {
    std::string almacenada;
    std::string esperada;
  };
  // The length decides, not the content: eight blanks are reordered into eight blanks, while seven
  // or nine digits give an empty text. 19990315 is cut into 1999, 03 and 15 and joined backwards.
  const std::vector<Caso> casos = {
      {"19990315", "15031999"}, {"1999031", ""}, {"199903150", ""},
      {"        ", "        "}, {"", ""},        {"20000229", "29022000"},
  };
  for (const Caso& c : casos) EXPECT_EQ(FechaDDMMAAAA(c.almacenada), c.esperada) << c.almacenada;
}

TEST(Codigos, SonTextosDeTresCaracteresConSuBlanco) {
  EXPECT_EQ(CODIGO_ADQ, "ADQ");
  EXPECT_EQ(CODIGO_TRS, "TRS");
  EXPECT_EQ(CODIGO_VD, "VD ");
  EXPECT_EQ(CODIGO_ACL, "ACL");
  EXPECT_EQ(CODIGO_DA, "DA ");
  // The two-letter codes carry a blank to fill three characters, so a trimmed code from elsewhere
  // does not match and must be padded before comparing.
  EXPECT_FALSE(std::string("VD") == CODIGO_VD);
  EXPECT_FALSE(std::string("DA") == CODIGO_DA);
}

TEST(CAjustar, EsBlanco) {
  EXPECT_TRUE(CAjustar::EsBlanco(""));
  EXPECT_TRUE(CAjustar::EsBlanco("    "));
  // A null pointer counts as blank, so it is accepted like an empty text. A tab is not a blank.
  EXPECT_TRUE(CAjustar::EsBlanco(nullptr));
  EXPECT_FALSE(CAjustar::EsBlanco(" a "));
  EXPECT_FALSE(CAjustar::EsBlanco("\t"));
}

TEST(CAjustar, AlinearDerechaYRellenarCeros) {
  struct Caso {
    std::string texto;
    std::string alineado;
    std::string conCeros;
  };
  // Aligning moves the trailing blanks to the front and leaves inner ones alone: " a b " becomes "
  // a b". Filling with zeros aligns and then replaces every blank, the inner one included, which
  // gives "00a0b". Both work in place and keep the length.
  const std::vector<Caso> casos = {
      {"ab  ", "  ab", "00ab"},
      {"ab", "ab", "ab"},
      {"   ", "   ", "000"},
      {" a b ", "  a b", "00a0b"},
      {"", "", ""},
      {"5 ", " 5", "05"},
      {" 5", " 5", "05"},
      {"1 2 ", " 1 2", "0102"},
  };
  for (const Caso& c : casos) {
    std::string a = c.texto;
    CAjustar::AlinearDerecha(a.data());
    EXPECT_EQ(a, c.alineado) << "'" << c.texto << "'";
    std::string r = c.texto;
    CAjustar::RellenarCeros(r.data());
    EXPECT_EQ(r, c.conCeros) << "'" << c.texto << "'";
  }
}

TEST(CAjustar, NormalizarDosDigitosSoloTocaSusDosCaracteres) {
  struct Caso {
    std::string texto;
    std::string esperado;
  };
  // A lone digit moves to the right behind a zero, but two blanks stay blank, so a day not yet
  // typed does not turn into "00".
  const std::vector<Caso> casos = {
      {"5 ", "05"},
      {" 5", "05"},
      {"  ", "  "},
      {"12", "12"},
      // The day inside a typed date: the characters after it are not touched.
      {"5 0399  ", "050399  "},
      {"  0399", "  0399"},
  };
  for (const Caso& c : casos) {
    std::string t = c.texto;
    CAjustar::NormalizarDosDigitos(t.data());
    EXPECT_EQ(t, c.esperado) << "'" << c.texto << "'";
  }
}

TEST(CAjustar, CompletarAnio) {
  struct Caso {
    std::string anio;
    int n;
    std::string esperado;
  };
  // The digits typed are set to the right over 1999, or over 99 when n is 2: "5   " gives 1995,
  // "98  " gives 1998 and "05  " gives 1905. Blanks stay blank, and the widths 3 and 1 leave the
  // text as it was.
  const std::vector<Caso> casos = {
      {"1998", 4, "1998"}, {"98  ", 4, "1998"}, {"5   ", 4, "1995"}, {"05  ", 4, "1905"},
      {"    ", 4, "    "}, {"  98", 4, "1998"}, {"8 ", 2, "98"},     {"98", 2, "98"},
      {"  ", 2, "  "},     {" 8", 2, "98"},     {"98 ", 3, "98 "},   {"9   ", 1, "9   "},
  };
  for (const Caso& c : casos) {
    std::string t = c.anio;
    CAjustar::CompletarAnio(t.data(), c.n);
    EXPECT_EQ(t, c.esperado) << "'" << c.anio << "' n=" << c.n;
  }
}

TEST(CAjustar, CompletarAnioDeUnaFechaTecleadaNoPasaDeSusCuatroCaracteres) {
  std::string fecha = "050398  X";  // the year at position 4, then something that must stay
  // The call gets a pointer into the middle of the date, with more text behind it, so the width
  // passed must bound what is written and not the end of the string.
  CAjustar::CompletarAnio(fecha.data() + 4, 4);
  EXPECT_EQ(fecha, "05031998X");
}

TEST(CAjustar, DescomponerFechaComoAtoi) {
  CAjustar ajustar;
  // The starting value -7 shows that a text of the wrong length leaves the results untouched.
  int d = -7, m = -7, a = -7;
  EXPECT_FALSE(ajustar.DescomponerFecha("1503199", d, m, a));
  EXPECT_EQ(d, -7);
  ASSERT_TRUE(ajustar.DescomponerFecha("15031999", d, m, a));
  EXPECT_EQ(d, 15);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(a, 1999);
  ASSERT_TRUE(ajustar.DescomponerFecha("09000099", d, m, a));
  EXPECT_EQ(d, 9);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(a, 99);
  ASSERT_TRUE(ajustar.DescomponerFecha(" 5 3  99", d, m, a));
  EXPECT_EQ(d, 5);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(a, 99);
  // Each part is read as atoi does: "1a" stops at the letter and gives 1, "-3" gives -3 and "-999"
  // gives -999. Success means eight characters and not a real date, so the ranges need
  // EsFechaValida.
  ASSERT_TRUE(ajustar.DescomponerFecha("1a-3-999", d, m, a));
  EXPECT_EQ(d, 1);
  EXPECT_EQ(m, -3);
  EXPECT_EQ(a, -999);
  ASSERT_TRUE(ajustar.DescomponerFecha("        ", d, m, a));
  EXPECT_EQ(d, 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(a, 0);
}

TEST(CAjustar, EsFechaValida) {
  struct Caso {
    std::string fecha;
    bool valida;
  };
  // The full Gregorian rule applies: 1900 has no 29 February, while 2000 and 2400 do. A blank in
  // front of the day is accepted, year 0000 is too, and a negative year is refused.
  const std::vector<Caso> casos = {
      {"29021900", false}, {"29022000", true},  {"31041999", false}, {"00011999", false},
      {"01131999", false}, {"0101-999", false}, {"15031999", true},  {"29021999", false},
      {"29021996", true},  {"29022400", true},  {"        ", false}, {"1503199", false},
      {"01010000", true},  {" 1011999", true},  {"31121999", true},  {"32121999", false},
      {"-1011999", false}, {"", false},
  };
  CAjustar ajustar;
  for (const Caso& c : casos) EXPECT_EQ(ajustar.EsFechaValida(c.fecha), c.valida) << c.fecha;
}

TEST(CAjustar, CompararFechas) {
  struct Caso {
    std::string f1, f2;
    int esperado;
  };
  // The result -2 means that one of the dates is not valid, even when both texts are equal, as
  // with two blank ones. Valid dates are compared by value and not as text, so " 1011999" equals
  // "01011999" and 31121998 comes before 01011999.
  const std::vector<Caso> casos = {
      {"31121998", "01011999", -1}, {"01011999", "31121998", 1}, {"15031999", "15031999", 0},
      {"14031999", "15031999", -1}, {"15041999", "15031999", 1}, {"32121998", "01011999", -2},
      {"01011999", "32121998", -2}, {"", "01011999", -2},        {"        ", "        ", -2},
      {" 1011999", "01011999", 0},
  };
  CAjustar ajustar;
  for (const Caso& c : casos)
    EXPECT_EQ(ajustar.CompararFechas(c.f1, c.f2), c.esperado) << c.f1 << " " << c.f2;
}

TEST(CAjustar, DiasEntre) {
  struct Caso {
    std::string f1, f2;
    int dias;
  };
  // The span leaves out the first day: 28/02/2000 to 01/03/2000 is 2. Invalid dates give -1, and
  // so does a second date one day earlier, so that result alone does not tell a caller which of
  // the two happened.
  const std::vector<Caso> casos = {
      {"31121998", "01011999", 1},
      {"01011998", "01011999", 365},
      {"01012000", "01012001", 366},
      {"01011999", "01032000", 425},
      {"01011999", "31121998", -1},
      {"15031999", "15031999", 0},
      {"28022000", "01032000", 2},
      {"28021999", "01031999", 1},
      {"01011900", "01011901", 365},
      {"10011998", "15061999", 521},
      {"15031999", "20031999", 5},
      {"31011999", "01031999", 29},
      {"32011999", "01021999", -1},
      {"01011999", "", -1},
      // 2400 is a valid date (Gregorian) but not leap by the day-count rule.
      {"01012400", "01012401", 365},
  };
  CAjustar ajustar;
  for (const Caso& c : casos)
    EXPECT_EQ(ajustar.DiasEntre(c.f1, c.f2), c.dias) << c.f1 << " " << c.f2;
}

TEST(CAjustar, DiaSiguiente) {
  struct Caso {
    std::string fecha;
    std::string siguiente;
  };
  // The date is rewritten in place with zeros, so " 1011999" becomes "02011999". The step follows
  // the day-count rule for February: 28/02/2400 goes straight to 1 March, although EsFechaValida
  // accepts the 29th of that year.
  const std::vector<Caso> casos = {
      {"30031999", "31031999"},
      {"30041999", "01051999"},
      {"28022000", "29022000"},
      {"28021999", "01031999"},
      {"31121999", "01012000"},
      {"29022000", "01032000"},
      {"31011999", "01021999"},
      {"30061999", "01071999"},
      {"15051999", "16051999"},
      {"28021900", "01031900"},
      {"28022400", "01032400"},
      {" 1011999", "02011999"},
      // Left as they are: invalid, wrong length, and a next day with no four-digit year.
      {"32011999", "32011999"},
      {"3101199", "3101199"},
      {"31129999", "31129999"},
      {"        ", "        "},
  };
  CAjustar ajustar;
  for (const Caso& c : casos) {
    std::string f = c.fecha;
    ajustar.DiaSiguiente(f);
    EXPECT_EQ(f, c.siguiente) << c.fecha;
  }
}

TEST(CAjustar, AjustarBisiesto) {
  struct Caso {
    std::string p1, p2;
    std::string p1_despues, p2_despues;
  };
  // When p1 is 29 February of a year without one, it becomes 1 March and p2 moves on one day as
  // well, so both ends shift together: 15/06/2000 becomes 16/06/2000. The year 2400 counts as
  // having no 29 February here. In any other case neither date changes.
  const std::vector<Caso> casos = {
      {"29021999", "28022000", "01031999", "29022000"},
      {"29021999", "28022001", "01031999", "01032001"},
      {"29021999", "15062000", "01031999", "16062000"},
      {"29021999", "31122000", "01031999", "01012001"},
      {"29021900", "10101901", "01031900", "11101901"},
      {"29022400", "28022401", "01032400", "01032401"},
      // Nothing changes: a leap year, or not 29 February.
      {"29022000", "28022001", "29022000", "28022001"},
      {"28021999", "28022000", "28021999", "28022000"},
      {"2902199", "28022000", "2902199", "28022000"},
  };
  CAjustar ajustar;
  for (const Caso& c : casos) {
    std::string p1 = c.p1, p2 = c.p2;
    ajustar.AjustarBisiesto(p1, p2);
    EXPECT_EQ(p1, c.p1_despues) << c.p1 << " " << c.p2;
    EXPECT_EQ(p2, c.p2_despues) << c.p1 << " " << c.p2;
  }
}

TEST(CAjustar, AniosTenencia) {
  struct Caso {
    std::string adquisicion, transmision;
    int anios;
  };
  // A started year counts as a whole one. In the notes below, n is the difference of the calendar
  // years, P1 the acquisition day and month in the year before the transmission, d the days from
  // P1 to the transmission, and L is 365 or 366. When d is more than L, one is added to n. For
  // 10/01/1999 to 20/12/1999, n is 0 and P1 is 10/01/1998, so d is 709 and the result is 1.
  const std::vector<Caso> casos = {
      {"15031997", "15031997", 0},
      {"10011999", "20121999", 1},  // same calendar year
      {"31121998", "01011999", 1},  // n = 1, P1 = 31/12/1998, d = 1
      // n = 2, P1 = 15/03/1998, P2 = 15/03/1999: d = 365, L = 365, not more: 2.
      {"15031997", "15031999", 2},
      // one day later d = 366 > 365: 3.
      {"15031997", "16031999", 3},
      // n = 1, P1 = 10/01/1998, d = 521 > 365: 2.
      {"10011998", "15061999", 2},
      // n = 1, P1 = 01/01/1998, d = 729: 2.
      {"01011998", "31121999", 2},
      // n = 9, P1 = 02/01/1998, d = 364: 9.
      {"02011990", "01011999", 9},
      // n = 2, P1 = 28/02/2000, d = 366, L = 366 (2000 leap, 28 February before the 29th): 2.
      {"28021999", "28022001", 2},
      {"28021999", "01032001", 3},
      // n = 2, P1 = 01/03/1999, d = 366, L = 366 (2000 leap, D2 after 29 February): 2.
      {"01031998", "01032000", 2},
      {"01031998", "02032000", 3},
      // 29 February shift: P1 = 29/02/1997 becomes 01/03/1997 and P2 28/02/1998 becomes
      // 01/03/1998: d = 365, L = 365: 2.
      {"29021996", "28021998", 2},
      // P2 01/03/1998 becomes 02/03/1998: d = 366 > 365: 3.
      {"29021996", "01031998", 3},
      // n = 4, P1 01/03/1999, P2 29/02/2000 becomes 01/03/2000: d = 366, L = 366: 4.
      {"29021996", "29022000", 4},
  };
  CAjustar ajustar;
  for (const Caso& c : casos)
    EXPECT_EQ(ajustar.AniosTenencia(c.adquisicion, c.transmision), c.anios)
        << c.adquisicion << " " << c.transmision;
}

TEST(CAjustar, AniosTenenciaDeFechasFueraDelContratoNoRompeNada) {
  CAjustar ajustar;
  // A date that is empty or too short gives 0, the same result as a sale on the day of purchase,
  // so callers must check the dates beforehand if they need to tell the two apart.
  EXPECT_EQ(ajustar.AniosTenencia("", "15031999"), 0);
  EXPECT_EQ(ajustar.AniosTenencia("15031999", "1503"), 0);
  // A later acquisition runs the same steps: n = 1999 - 2005 = -6, P1 = 15/03/1998, d = 365,
  // L = 365: -6.
  EXPECT_EQ(ajustar.AniosTenencia("15032005", "15031999"), -6);
}

TEST(CAjustar, FebreroNoDependeDeLaLlamadaAnterior) {
  // One object serves all the calls, which alternate between leap and common years. A length of
  // February left over from an earlier call would show here: 31 + 29 is 60 days in 2000, and 31 +
  // 28 is 59 in 1999.
  CAjustar ajustar;
  EXPECT_TRUE(ajustar.EsFechaValida("29022000"));
  EXPECT_FALSE(ajustar.EsFechaValida("29021999"));
  EXPECT_EQ(ajustar.DiasEntre("01012000", "01032000"), 60);
  EXPECT_EQ(ajustar.DiasEntre("01011999", "01031999"), 59);
  EXPECT_TRUE(ajustar.EsFechaValida("29022000"));
}

}  // namespace
