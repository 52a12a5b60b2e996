// The holdings at the end of 1999 as the lots leave them, their CSV, and the encoding an import
// file is taken to be in.
#include "document/cartera_final.h"

#include <gtest/gtest.h>

#include <sstream>

#include "document/importacion_csv.h"

namespace {

COperacion Op(const char* descrip, const char* codigo, const char* fecha, double titulos,
              double valor, int consistente = 1) {
  COperacion op;
  op.descrip = descrip;
  op.operac = codigo;
  op.fecha = fecha;
  op.ntitul_1 = titulos;
  op.ntitul_2 = titulos;
  op.valor = valor;
  op.consistente = consistente;
  return op;
}

}  // namespace

TEST(CarteraFinal, LotesConTitulosAgrupadosPorValor) {
  // Descriptions with the field's trailing blanks, as stored; a sold-out lot, an event and a
  // security with no lot left in between.
  const std::vector<COperacion> ops = {
      Op("BBVA      ", "ADQ", "19950505", 0, 0),
      Op("BBVA      ", "TRS", "19991214", 500, 0),
      Op("REPSOL    ", "ADQ", "19980110", 70.5, 222727.25),
      Op("REPSOL    ", "ADQ", "19990301", 10, -50),
      Op("REPSOL    ", "TRS", "19990615", 40, 0),
      Op("ZETA      ", "TRS", "19990101", 5, 0, 0),
      Op("ZETA      ", "ADQ", "19990201", 5, 100),
  };
  const std::vector<CValorFinal> c = CarteraFinal(ops);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].descripcion, "REPSOL");
  EXPECT_DOUBLE_EQ(c[0].titulos, 80.5);
  EXPECT_DOUBLE_EQ(c[0].valor, 222677.25);
  EXPECT_FALSE(c[0].inconsistente);
  ASSERT_EQ(c[0].lotes.size(), 2u);
  EXPECT_EQ(c[0].lotes[1].fecha, "19990301");
  EXPECT_DOUBLE_EQ(c[0].lotes[1].valor, -50);
  EXPECT_EQ(c[1].descripcion, "ZETA");
  EXPECT_TRUE(c[1].inconsistente);

  EXPECT_EQ(TextoCarteraFinal(c),
            "REPSOL\t80.5\t222677.25\t\n"
            "\t10/01/1998\t70.5\t222727.25\n"
            "\t01/03/1999\t10\t-50\n"
            "ZETA\t5\t100\t*\n"
            "\t01/02/1999\t5\t100\n");
  // Headings in Windows-1252, as the resources give them.
  EXPECT_EQ(CsvCarteraFinal(c, {"Valor", "Fecha", "T\xEDtulos", "Valor; de adquisici\xF3n"}),
            "\xEF\xBB\xBFValor;Fecha;Títulos;\"Valor; de adquisición\"\r\n"
            "REPSOL;10/01/1998;70,5;222727,25\r\n"
            "REPSOL;01/03/1999;10;-50\r\n"
            "ZETA;01/02/1999;5;100\r\n");
  EXPECT_TRUE(CarteraFinal({}).empty());
}

TEST(DetectarCodificacion, Utf8SoloSiTodoLoEs) {
  struct Caso {
    std::string bytes;
    ECodificacionImportacion esperada;
  } casos[] = {
      {"descripcion\nBBVA,ADQ\n", ECodificacionImportacion::kUtf8},
      {"CAF\xC3\x89,ADQ\n", ECodificacionImportacion::kUtf8},
      {"CAF\xC9,ADQ\n", ECodificacionImportacion::kWindows1252},
      {"CAF\xC3", ECodificacionImportacion::kWindows1252},       // cut at the end
      {"\xC0\xAF", ECodificacionImportacion::kWindows1252},      // overlong
      {"\xED\xA0\x80", ECodificacionImportacion::kWindows1252},  // a surrogate
      {"\xF0\x9F\x98\x80", ECodificacionImportacion::kUtf8},     // beyond the BMP
      {std::string(70000, 'A') + "\xC3\x89", ECodificacionImportacion::kUtf8},
      {std::string(65535, 'A') + "\xC3\x89", ECodificacionImportacion::kUtf8},  // across pieces
      {std::string(70000, 'A') + "\x93", ECodificacionImportacion::kWindows1252},
  };
  for (const Caso& c : casos) {
    std::istringstream entrada(c.bytes);
    EXPECT_EQ(DetectarCodificacion(entrada), c.esperada) << c.bytes.substr(0, 12);
    // The stream is back at its start for the reading.
    std::string primera;
    std::getline(entrada, primera);
    EXPECT_EQ(primera, c.bytes.substr(0, c.bytes.find('\n')));
  }
}
