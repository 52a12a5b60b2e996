// The entry rules of a typed operation: date completion as the grid's date cell does it, codes,
// the DA date limit and the numbers.

#include "document/entrada.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(Entrada, CompletarFechaTecleada) {
  struct Caso {
    std::string tecleada;
    // Empty both for a refused date and for one not typed at all; valida tells the two apart.
    std::string esperada;
    bool valida;
  };
  // A short year is filled out from 1999: "99" gives 1999, "9" gives 1999 and "05" gives 1905,
  // never 2005. Underscores left by the cell's mask count as places not typed, so "05/03/99__"
  // reads like "05/03/99" and a wholly blank mask is a valid empty date. 29/02/1900 is refused
  // because 1900, divisible by 100 but not by 400, is no leap year.
  const Caso casos[] = {
      {"05/03/99", "05/03/1999", true},
      {"05/03/05", "05/03/1905", true},
      {"5/3/1999", "05/03/1999", true},
      {"5/3/9", "05/03/1999", true},
      {"05/03/99__", "05/03/1999", true},
      {"31/12/1999", "31/12/1999", true},
      {"29/02/1996", "29/02/1996", true},
      {"15031999", "15/03/1999", true},
      {"01/01/2000", "", false},
      {"30/02/1999", "", false},
      {"29/02/1900", "", false},
      {"32/01/1999", "", false},
      {"05/13/1999", "", false},
      {"1/2/3/4", "", false},
      {"123/1/1999", "", false},
      {"", "", true},
      {"__/__/____", "", true},
      // Only digits make a date: text from an import file, or a year left untyped.
      {"01/06/CA99", "", false},
      {"1A/06/1999", "", false},
      {"01/06/19-9", "", false},
      {"+1/06/1999", "", false},
      {"01/01/____", "", false},
      {"0101", "", false},
  };
  for (const Caso& c : casos) {
    // Starts as the opposite of the expected answer, so the check fails if the function leaves the
    // flag unwritten.
    bool valida = !c.valida;
    EXPECT_EQ(CompletarFechaTecleada(c.tecleada, &valida), c.esperada) << c.tecleada;
    EXPECT_EQ(valida, c.valida) << c.tecleada;
  }
}

TEST(Entrada, UnaOperacionValidaQuedaComoSeGuarda) {
  COperacion op;
  // The 30 is the width of the description field. The text is trimmed, put in capitals (accented
  // letters of code page 1252 too, F3 to D3) and padded with blanks: 10 letters and 20 blanks
  // here.
  ASSERT_EQ(ComprobarEntrada({"  telef\xF3nica ", "vd", "20/6/97", "350", "157500,5"}, 30, &op),
            EFalloEntrada::kNinguno);
  EXPECT_EQ(op.descrip, "TELEF\xD3NICA" + std::string(20, ' '));
  EXPECT_EQ(op.descrip.size(), 30u);
  // Codes are kept three characters wide, so "vd" gains a trailing blank. Comparisons elsewhere
  // rely on that blank.
  EXPECT_EQ(op.operac, "VD ");
  EXPECT_EQ(op.fecha, "19970620");
  EXPECT_EQ(op.ntitul_1, 350);
  EXPECT_EQ(op.importe, 157500.5);
  // Checking an entry ties it to no record and no holder; both are still unset when it returns.
  EXPECT_EQ(op.registro, -1);
  EXPECT_TRUE(op.idtitular.empty());
}

TEST(Entrada, LasLiberadasNoTienenImporteNiLaDATitulos) {
  COperacion acl;
  // The typed 999 is dropped without a refusal, because an "ACL" has no amount. The same goes for
  // the 5 shares of the "DA" below. AvisoCeldaTecleada does tell the user of such a figure while
  // it is being typed.
  ASSERT_EQ(ComprobarEntrada({"T", "ACL", "15/01/1998", "18", "999"}, 30, &acl),
            EFalloEntrada::kNinguno);
  EXPECT_EQ(acl.ntitul_1, 18);
  EXPECT_EQ(acl.importe, 0);
  COperacion da;
  ASSERT_EQ(ComprobarEntrada({"B", "DA", "30/06/1999", "5", "60000"}, 30, &da),
            EFalloEntrada::kNinguno);
  EXPECT_EQ(da.operac, "DA ");
  EXPECT_EQ(da.ntitul_1, 0);
  EXPECT_EQ(da.importe, 60000);
}

TEST(Entrada, Rechazos) {
  struct Caso {
    COperacionTecleada t;
    EFalloEntrada fallo;
  };
  // Each row has a single bad field, so the result does not depend on the order in which the
  // fields are checked. The 31 letters are one more than the width of 30 passed below.
  const Caso casos[] = {
      {{"   ", "ADQ", "01/01/1999", "1", "1"}, EFalloEntrada::kDescripcionVacia},
      {{std::string(31, 'X'), "ADQ", "01/01/1999", "1", "1"}, EFalloEntrada::kDescripcionLarga},
      {{"X", "COM", "01/01/1999", "1", "1"}, EFalloEntrada::kCodigo},
      {{"X", "", "01/01/1999", "1", "1"}, EFalloEntrada::kCodigo},
      {{"X", "ADQ", "", "1", "1"}, EFalloEntrada::kFecha},
      {{"X", "ADQ", "01/01/2000", "1", "1"}, EFalloEntrada::kFecha},
      {{"X", "DA", "31/12/1991", "", "1"}, EFalloEntrada::kFechaDA},
      {{"X", "ADQ", "01/01/1999", "1.000,5", "1"}, EFalloEntrada::kTitulos},
      {{"X", "ADQ", "01/01/1999", "diez", "1"}, EFalloEntrada::kTitulos},
      {{"X", "ADQ", "01/01/1999", "1", "12x"}, EFalloEntrada::kImporte},
  };
  for (const Caso& c : casos) {
    COperacion op;
    EXPECT_EQ(ComprobarEntrada(c.t, 30, &op), c.fallo) << c.t.descripcion << " " << c.t.codigo;
  }
  COperacion op;
  // The first day a "DA" is allowed, one day after the 31/12/1991 refused in the table.
  EXPECT_EQ(ComprobarEntrada({"X", "DA", "01/01/1992", "", "1"}, 30, &op), EFalloEntrada::kNinguno);
}

// The "DA " date rule the grid's cells check as they are typed, and ComprobarEntrada for the
// command line and its import: only a "DA " before 01/01/1992 is refused.
TEST(Entrada, FechaDeUnaDevolucion) {
  struct Caso {
    std::string codigo;
    std::string ddmmaaaa;
    bool admitida;
  };
  // The dates must be compared by year first: as plain DDMMYYYY text "31121991" sorts after
  // "01011992" and would be let through. The code is matched with its blank, so "DA" without it is
  // not held to the limit, and neither is an empty date.
  const Caso casos[] = {
      {"DA ", "31121991", false}, {"DA ", "01011992", true}, {"DA ", "15061950", false},
      {"DA ", "02011992", true},  {"ADQ", "31121991", true}, {"DA ", "", true},
      {"", "31121991", true},     {"DA", "31121991", true},  // the code as stored: "DA "
  };
  for (const Caso& c : casos)
    EXPECT_EQ(FechaAdmitidaParaCodigo(c.codigo, c.ddmmaaaa), c.admitida)
        << "'" << c.codigo << "' " << c.ddmmaaaa;
}

// Numbers are taken as typed or refused, never guessed: a Spanish thousands separator, a base
// prefix, an exponent, a rounding of decimals the field cannot hold, a minus sign in a column
// that takes none.
TEST(Entrada, LosNumerosSeTomanComoSeEscribenOSeRechazan) {
  struct Caso {
    std::string texto;
    // The most decimals the field can hold. Zeros at the end do not count: "10.000000" passes with
    // 2 and "1.2340" with 4.
    int decimales;
    // Whether the column takes a minus sign.
    bool signo;
    EFalloNumero fallo;
    double valor;
  };
  // Point and comma both mark decimals, so "1.234" is one unit and three decimals, too many for a
  // field of 2, and is never taken as 1234. With both marks, as in "1.234,5", the text is no
  // number. The sign is judged on the text and not on the value, which is why "-0" is refused
  // where no sign is allowed.
  const Caso casos[] = {
      {"1234", 2, false, EFalloNumero::kNinguno, 1234},
      {" 157500,5 ", 2, false, EFalloNumero::kNinguno, 157500.5},
      {"0.25", 2, false, EFalloNumero::kNinguno, 0.25},
      {"10.000000", 2, false, EFalloNumero::kNinguno, 10},
      {"1.2340", 4, false, EFalloNumero::kNinguno, 1.234},
      {",5", 2, false, EFalloNumero::kNinguno, 0.5},
      {"-5", 2, true, EFalloNumero::kNinguno, -5},
      {"", 2, false, EFalloNumero::kVacio, 0},
      {"   ", 2, false, EFalloNumero::kVacio, 0},
      {"1.234", 2, false, EFalloNumero::kDecimales, 0},
      {"0,125", 2, false, EFalloNumero::kDecimales, 0},
      {"1.234,5", 2, false, EFalloNumero::kNoEsNumero, 0},
      {"1 000", 2, false, EFalloNumero::kNoEsNumero, 0},
      {"0x10", 2, false, EFalloNumero::kNoEsNumero, 0},
      {"1e3", 2, false, EFalloNumero::kNoEsNumero, 0},
      {"inf", 2, false, EFalloNumero::kNoEsNumero, 0},
      {"+5", 2, false, EFalloNumero::kNoEsNumero, 0},
      {".", 2, false, EFalloNumero::kNoEsNumero, 0},
      {"--5", 2, true, EFalloNumero::kNoEsNumero, 0},
      {"-5", 2, false, EFalloNumero::kSigno, 0},
      {"-0", 2, false, EFalloNumero::kSigno, 0},
  };
  for (const Caso& c : casos) {
    // No case expects -1, so an accepted text whose value was not written fails the comparison.
    double valor = -1;
    EXPECT_EQ(LeerNumeroTecleado(c.texto, c.decimales, c.signo, &valor), c.fallo) << c.texto;
    // The value is compared only for accepted texts; the 0 in the refused rows is not checked.
    if (c.fallo == EFalloNumero::kNinguno) {
      EXPECT_EQ(valor, c.valor) << c.texto;
    }
  }
  EXPECT_TRUE(ColumnaAdmiteSigno('N'));
  EXPECT_FALSE(ColumnaAdmiteSigno('9'));
}

TEST(Entrada, RechazosDeNumerosYTextosDeUnaOperacion) {
  struct Caso {
    COperacionTecleada t;
    EFalloEntrada fallo;
    // Why the number was refused, where fallo says which field it was. It stays kNinguno when the
    // fault lies in the description.
    EFalloNumero numero;
  };
  // With both figures empty the code decides which is missed: "ACL" needs shares and fails on
  // kTitulos, "DA" needs an amount and fails on kImporte. Tab, line feed and 7F are all refused
  // inside a description.
  const Caso casos[] = {
      {{"X", "ADQ", "01/01/1999", "", "100"}, EFalloEntrada::kTitulos, EFalloNumero::kVacio},
      {{"X", "ADQ", "01/01/1999", "10", ""}, EFalloEntrada::kImporte, EFalloNumero::kVacio},
      {{"X", "TRS", "01/01/1999", "-10", "100"}, EFalloEntrada::kTitulos, EFalloNumero::kSigno},
      {{"X", "ADQ", "01/01/1999", "10", "-100"}, EFalloEntrada::kImporte, EFalloNumero::kSigno},
      {{"X", "ADQ", "01/01/1999", "10", "1.234"},
       EFalloEntrada::kImporte,
       EFalloNumero::kDecimales},
      {{"X", "ADQ", "01/01/1999", "0x10", "1"}, EFalloEntrada::kTitulos, EFalloNumero::kNoEsNumero},
      {{"X", "ACL", "01/01/1999", "", ""}, EFalloEntrada::kTitulos, EFalloNumero::kVacio},
      {{"X", "DA", "01/01/1999", "", ""}, EFalloEntrada::kImporte, EFalloNumero::kVacio},
      {{"A\tB", "ADQ", "01/01/1999", "1", "1"},
       EFalloEntrada::kDescripcionControl,
       EFalloNumero::kNinguno},
      {{"A\nB", "ADQ", "01/01/1999", "1", "1"},
       EFalloEntrada::kDescripcionControl,
       EFalloNumero::kNinguno},
      {{"A\x7F", "ADQ", "01/01/1999", "1", "1"},
       EFalloEntrada::kDescripcionControl,
       EFalloNumero::kNinguno},
  };
  for (const Caso& c : casos) {
    COperacion op;
    // Set afresh for each row, so a reason from the row before cannot pass for this one's.
    EFalloNumero numero = EFalloNumero::kNinguno;
    EXPECT_EQ(ComprobarEntrada(c.t, 30, &op, &numero), c.fallo) << c.t.descripcion << c.t.codigo;
    EXPECT_EQ(numero, c.numero) << c.t.descripcion << c.t.codigo;
  }
  // The field the code leaves out may stay empty.
  COperacion op;
  EXPECT_EQ(ComprobarEntrada({"X", "ACL", "01/01/1999", "18", ""}, 30, &op),
            EFalloEntrada::kNinguno);
  EXPECT_EQ(ComprobarEntrada({"X", "DA", "01/01/1999", "", "60000"}, 30, &op),
            EFalloEntrada::kNinguno);
}

// The stricter rules change nothing in a history that was valid: every row of the family
// example is taken, with the very numbers a plain decimal reading gives.
TEST(Entrada, LaHistoriaDeEjemploSeTomaIgual) {
  // The path comes from a macro set by the build, so the test does not depend on the directory it
  // runs in.
  std::ifstream f(std::string(TARVIMO_SOURCE_DIR) + "/tests/cli/familia.csv");
  ASSERT_TRUE(f);
  std::string linea;
  // The first line is read and dropped; the rows start on the second.
  std::getline(f, linea);
  int filas = 0;
  while (std::getline(f, linea)) {
    std::vector<std::string> c;
    std::stringstream partes(linea);
    // A plain split with no quoting: a comma inside a description or a decimal comma would give a
    // sixth part. getline yields nothing after a final comma, so a row with an empty last field
    // gives four parts and fails the count below. An amount that is not used must still be
    // written.
    for (std::string campo; std::getline(partes, campo, ',');) c.push_back(campo);
    ASSERT_EQ(c.size(), 5u) << linea;
    COperacion op;
    ASSERT_EQ(ComprobarEntrada({c[0], c[1], c[2], c[3], c[4]}, 30, &op), EFalloEntrada::kNinguno)
        << linea;
    // For these two codes ComprobarEntrada stores 0 whatever the column holds, so the file's
    // figure is not compared.
    const bool sinImporte = op.operac == "ACL";
    const bool sinTitulos = op.operac == "DA ";
    // strtod reads a point as the decimal mark in the default C locale and stops at the first
    // character it cannot use, so the file's decimals have to be written with a point.
    EXPECT_EQ(op.ntitul_1, sinTitulos ? 0 : std::strtod(c[3].c_str(), nullptr)) << linea;
    EXPECT_EQ(op.importe, sinImporte ? 0 : std::strtod(c[4].c_str(), nullptr)) << linea;
    ++filas;
  }
  // Keeps the test from passing on a file with no rows. It has to change whenever a row is added
  // to or removed from the example.
  EXPECT_EQ(filas, 21);
}

TEST(Entrada, NombresDeTitular) {
  // The literal is split because A is a hexadecimal digit: in one piece, the escape would run on
  // as CDA, which does not fit in a char.
  EXPECT_TRUE(
      NombreTitularValido("FAMILIA GARC\xCD"
                          "A"));
  EXPECT_FALSE(NombreTitularValido(""));
  EXPECT_FALSE(NombreTitularValido("    "));
  EXPECT_FALSE(NombreTitularValido(" \t "));
  EXPECT_FALSE(NombreTitularValido("ANA\tLUIS"));
  // Control characters are refused even at the end of a name; they are not trimmed away.
  EXPECT_FALSE(NombreTitularValido("ANA\r"));
  // Code page 1252 assigns no character to 81.
  EXPECT_FALSE(NombreTitularValido("ANA\x81"));
}

}  // namespace

namespace {

// The reasons the status bar gives for a typed cell, while typing and on acceptance.
TEST(Entrada, AvisosDeUnaCeldaTecleada) {
  using A = EAvisoEntrada;
  using C = ECeldaEntrada;
  struct Caso {
    C celda;
    std::string texto;  // UTF-8
    // The code of the same row, which decides whether shares or an amount are expected and whether
    // the "DA " date limit applies.
    std::string codigo;
    std::string fecha;  // DDMMYYYY
    // False while the user is still typing, when an unfinished text is not yet a fault; true when
    // the cell is accepted.
    bool aceptando;
    A esperado;
  };
  // "31/02/19" shows the two moments: while typing, two places of the year are missing and nothing
  // is said; on acceptance the date is completed and does not exist. A blank date gets no warning
  // here, though ComprobarEntrada refuses a row without one. The date limit is told from whichever
  // cell is typed second, date or code, and "da " in small letters counts. "9875000,120" fits two
  // decimals because its last zero is not counted.
  const Caso casos[] = {
      // Descriptions: empty only told on acceptance; a character 1252 lacks, at once.
      {C::kDescripcion, "TELEFONICA", "", "", true, A::kNinguno},
      {C::kDescripcion, "  ", "", "", false, A::kNinguno},
      {C::kDescripcion, "  ", "", "", true, A::kDescripcionVacia},
      {C::kDescripcion, "TELEF\xE2\x82\xAC", "", "", false, A::kNinguno},  // the euro sign fits
      {C::kDescripcion, "TELEF\xC4\x9E", "", "", false, A::kCaracter},     // G with breve
      {C::kDescripcion, "A\tB", "", "", false, A::kControl},
      // Dates: judged once every place is typed, or when accepted.
      {C::kFecha, "31/02/1999", "ADQ", "", false, A::kFechaInexistente},
      {C::kFecha, "31/02/19", "ADQ", "", false, A::kNinguno},
      {C::kFecha, "31/02/19", "ADQ", "", true, A::kFechaInexistente},
      {C::kFecha, "15/03/2001", "ADQ", "", false, A::kFechaFueraDeSiglo},
      {C::kFecha, "15/03/1899", "ADQ", "", false, A::kNinguno},  // taken as the store takes it
      {C::kFecha, "15/03/99", "ADQ", "", true, A::kNinguno},
      {C::kFecha, "__/__/____", "ADQ", "", true, A::kNinguno},
      {C::kFecha, "31/12/1991", "DA ", "", false, A::kFechaDA},
      {C::kFecha, "01/01/1992", "DA ", "", false, A::kNinguno},
      {C::kFecha, "31/12/1991", "TRS", "", false, A::kNinguno},
      // The code against the date typed before it.
      {C::kCodigo, "DA", "", "31121991", true, A::kFechaDA},
      {C::kCodigo, "da ", "", "31121991", true, A::kFechaDA},
      {C::kCodigo, "ADQ", "", "31121991", true, A::kNinguno},
      {C::kCodigo, "DA ", "", "01011992", true, A::kNinguno},
      // Numbers.
      {C::kTitulos, "250", "ADQ", "", true, A::kNinguno},
      {C::kTitulos, "", "ADQ", "", false, A::kNinguno},
      {C::kTitulos, "", "ADQ", "", true, A::kTitulosFalta},
      {C::kTitulos, "", "DA ", "", true, A::kNinguno},
      {C::kTitulos, "5", "DA ", "", false, A::kSinTitulos},
      {C::kTitulos, "1,12345", "ADQ", "", false, A::kDecimalesTitulos},
      {C::kTitulos, "1,1234", "ADQ", "", false, A::kNinguno},
      {C::kTitulos, "1,", "ADQ", "", false, A::kNinguno},
      {C::kTitulos, "1,", "ADQ", "", true, A::kNinguno},
      {C::kTitulos, "1,2,3", "ADQ", "", true, A::kNoEsNumero},
      {C::kTitulos, "-5", "ADQ", "", false, A::kSigno},
      {C::kImporte, "", "ACL", "", true, A::kNinguno},
      {C::kImporte, "100", "ACL", "", false, A::kSinImporte},
      {C::kImporte, "", "VD ", "", true, A::kImporteFalta},
      {C::kImporte, "9875000,125", "TRS", "", false, A::kDecimalesImporte},
      {C::kImporte, "9875000,120", "TRS", "", false, A::kNinguno},
      {C::kImporte, "1e3", "TRS", "", false, A::kNoEsNumero},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(AvisoCeldaTecleada(c.celda, c.texto, c.codigo, c.fecha, c.aceptando), c.esperado)
        << static_cast<int>(c.celda) << " \"" << c.texto << "\" " << c.codigo << " " << c.aceptando;
  }
}

// A row ComprobarEntrada refuses gives the reason the grid tells for the same text.
TEST(Entrada, AvisoDeUnaFilaRechazada) {
  struct Caso {
    COperacionTecleada t;
    EAvisoEntrada esperado;
  };
  // ComprobarEntrada answers kFecha for a date outside the century as well as for one that does
  // not exist. The fields differ in decimals: 1,234 is one too many for an amount, which holds 2,
  // and 1,00001 one too many for shares, which hold 4.
  const Caso casos[] = {
      {{"TELEFONICA", "ADQ", "15/03/1999", "10", "1000"}, EAvisoEntrada::kNinguno},
      {{" ", "ADQ", "15/03/1999", "10", "1000"}, EAvisoEntrada::kDescripcionVacia},
      {{"TELEFONICA", "ADQ", "31/02/1999", "10", "1000"}, EAvisoEntrada::kFechaInexistente},
      {{"TELEFONICA", "ADQ", "15/03/2000", "10", "1000"}, EAvisoEntrada::kFechaFueraDeSiglo},
      {{"TELEFONICA", "DA", "15/03/1991", "", "1000"}, EAvisoEntrada::kFechaDA},
      {{"TELEFONICA", "ADQ", "15/03/1999", "", "1000"}, EAvisoEntrada::kTitulosFalta},
      {{"TELEFONICA", "ADQ", "15/03/1999", "10", ""}, EAvisoEntrada::kImporteFalta},
      {{"TELEFONICA", "ADQ", "15/03/1999", "10", "1,234"}, EAvisoEntrada::kDecimalesImporte},
      {{"TELEFONICA", "ADQ", "15/03/1999", "1,00001", "1"}, EAvisoEntrada::kDecimalesTitulos},
  };
  for (const Caso& c : casos) {
    COperacion op;
    EFalloNumero numero = EFalloNumero::kNinguno;
    // A width of 40 instead of the 30 used above changes nothing here, as the longest description
    // has 10 letters.
    const EFalloEntrada fallo = ComprobarEntrada(c.t, 40, &op, &numero);
    // Needs both results of the check and the date as typed, since the failure code alone does not
    // tell 31/02/1999 from 15/03/2000. An accepted row passes through it too and gives kNinguno.
    EXPECT_EQ(AvisoDeFallo(fallo, numero, c.t.fecha), c.esperado)
        << c.t.descripcion << " " << c.t.fecha << " " << c.t.titulos << " " << c.t.importe;
  }
}

}  // namespace
