// The entry rules of a typed operation: date completion as the grid's date cell does it, codes,
// the DA date limit and the numbers.

#include "document/entrada.h"

#include <gtest/gtest.h>

namespace {

TEST(Entrada, CompletarFechaTecleada) {
  struct Caso {
    std::string tecleada;
    std::string esperada;
    bool valida;
  };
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
    bool valida = !c.valida;
    EXPECT_EQ(CompletarFechaTecleada(c.tecleada, &valida), c.esperada) << c.tecleada;
    EXPECT_EQ(valida, c.valida) << c.tecleada;
  }
}

TEST(Entrada, UnaOperacionValidaQuedaComoSeGuarda) {
  COperacion op;
  ASSERT_EQ(ComprobarEntrada({"  telef\xF3nica ", "vd", "20/6/97", "350", "157500,5"}, 30, &op),
            EFalloEntrada::kNinguno);
  EXPECT_EQ(op.descrip, "TELEF\xD3NICA" + std::string(20, ' '));
  EXPECT_EQ(op.descrip.size(), 30u);
  EXPECT_EQ(op.operac, "VD ");
  EXPECT_EQ(op.fecha, "19970620");
  EXPECT_EQ(op.ntitul_1, 350);
  EXPECT_EQ(op.importe, 157500.5);
  EXPECT_EQ(op.registro, -1);
  EXPECT_TRUE(op.idtitular.empty());
}

TEST(Entrada, LasLiberadasNoTienenImporteNiLaDATitulos) {
  COperacion acl;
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
  EXPECT_EQ(ComprobarEntrada({"X", "DA", "01/01/1992", "", "1"}, 30, &op), EFalloEntrada::kNinguno);
}

}  // namespace
