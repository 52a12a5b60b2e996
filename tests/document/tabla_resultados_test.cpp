// The results as a table: differences, group totals, the clipboard text and the CSV export, and
// that LibreOffice Calc reads the CSV back as the right cells (skipped where it is absent).

#include "document/tabla_resultados.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sends a small shared set of rows, kFilas, through the differences, the group totals, the
// clipboard table and the CSV, with expected figures that can be worked out from those rows. CSV
// fields, figures and lines are checked singly before a whole export. The last test has Calc
// convert an export to flat ODS XML and reads the cells back with CeldasFods, so it checks the
// type Calc gives a cell and not just the bytes written. The labels from Textos are Latin-1; the
// clipboard text keeps that encoding, while the CSV comes out in UTF-8.
CResultado Fila(const std::string& descrip, double ntitulos, const std::string& adq,
                const std::string& trans, double valor_trans, double valor_adq) {
  CResultado fila;
  fila.FijarDescripcion(descrip);
  fila.ntitulos = ntitulos;
  fila.valor_trans = valor_trans;
  fila.valor_adq = valor_adq;
  // The sign follows from the two values, so a row cannot contradict itself: 'I' for a gain, 'D'
  // for a loss, '-' when they are equal, as with ENDESA's 50000 and 50000.
  fila.signo = valor_trans > valor_adq ? 'I' : valor_trans < valor_adq ? 'D' : '-';
  fila.FijarFechaAdquisicion(adq);
  fila.FijarFechaTransmision(trans);
  return fila;
}

CTextosTabla Textos() {
  CTextosTabla t;
  // Six column names parted by tabs. The clipboard table adds the difference as a seventh; the CSV
  // also puts the group in front and the warning at the end, which makes nine.
  t.cabecera =
      "Descripci\xF3n\tN\xBA T\xEDtulos\tFecha Adquisici\xF3n\tFechaTransmisi\xF3n\t"
      "Valor transmisi\xF3n\tValor Adquisici\xF3n";
  t.diferencia = "Diferencia";
  t.ganancias = "Ganancias";
  t.perdidas = "P\xE9rdidas";
  t.total = "Total";
  t.nota_diferencia = "Sin reducciones.";
  // Printed after "* " as the footnote of marked rows, and left out when no row is marked.
  t.nota_aviso = "Dos meses.";
  return t;
}

// A gain held as padded in OPERACIONES, a loss, a rights-sale gain (no acquisition value) and a
// row with neither.
const std::vector<CResultado> kFilas = {
    Fila("TELEFONICA     ", 210, "12031991", "22021999", 8295000, 2060000),
    Fila("REPSOL", 40, "31121998", "15061999", 140000, 245000),
    Fila("IBERDROLA", 0, "02021994", "15031999", 90000, 0),
    Fila("ENDESA", 5, "01011999", "01061999", 50000, 50000)};

TEST(TablaResultados, DiferenciaYTextoDeCadaFila) {
  struct Caso {
    size_t fila;
    double diferencia;
    const char* texto;
  };
  // Transfer minus acquisition value: 8295000 - 2060000 = 6235000 and 140000 - 245000 = -105000.
  // Zero is written as "0" here, not as the empty cell that TextosCeldas gives.
  const Caso casos[] = {
      {0, 6235000, "6235000"}, {1, -105000, "-105000"}, {2, 90000, "90000"}, {3, 0, "0"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.fila);
    EXPECT_EQ(Diferencia(kFilas[c.fila]), c.diferencia);
    EXPECT_EQ(TextoImporte(Diferencia(kFilas[c.fila])), c.texto);
  }
  // A negative zero must not show up as "-0".
  EXPECT_EQ(TextoImporte(-0.0), "0");
}

TEST(TablaResultados, TotalesDelGrupo) {
  const CTotalesGrupo t = TotalesGrupo(kFilas);
  EXPECT_EQ(t.transmision, 8295000 + 140000 + 90000 + 50000);
  EXPECT_EQ(t.adquisicion, 2060000 + 245000 + 0 + 50000);
  // Only rows with a positive difference count as gains; ENDESA, with 0, adds to neither side.
  EXPECT_EQ(t.ganancias, 6235000 + 90000);
  // Losses keep their minus sign, so gains and losses simply add up to the net: 6325000 - 105000 =
  // 6220000.
  EXPECT_EQ(t.perdidas, -105000);
  EXPECT_EQ(t.neto, t.transmision - t.adquisicion);
  // An empty group gives zeros, with no special case for the caller.
  const CTotalesGrupo vacio = TotalesGrupo({});
  EXPECT_EQ(vacio.neto, 0);
  EXPECT_EQ(vacio.perdidas, 0);
}

TEST(TablaResultados, PortapapelesSinTabuladoresFinalesConMarcaYNotas) {
  // The flags go with the rows by position and may be fewer than the rows: only REPSOL is marked,
  // and the two rows past the end of the list count as not warned. The padding of TELEFONICA is
  // cut.
  const std::string texto = TextoTablaPortapapeles(kFilas, {false, true}, Textos());
  EXPECT_EQ(texto,
            "Descripci\xF3n\tN\xBA T\xEDtulos\tFecha Adquisici\xF3n\tFechaTransmisi\xF3n\t"
            "Valor transmisi\xF3n\tValor Adquisici\xF3n\tDiferencia\n"
            "TELEFONICA\t210\t12/03/1991\t22/02/1999\t8295000\t2060000\t6235000\n"
            "REPSOL *\t40\t31/12/1998\t15/06/1999\t140000\t245000\t-105000\n"
            "IBERDROLA\t\t02/02/1994\t15/03/1999\t90000\t\t90000\n"
            "ENDESA\t5\t01/01/1999\t01/06/1999\t50000\t50000\t0\n"
            "Ganancias\t\t\t\t\t\t6325000\n"
            "P\xE9rdidas\t\t\t\t\t\t-105000\n"
            "Total\t\t\t\t8575000\t2355000\t6220000\n"
            "\nSin reducciones.\n* Dos meses.\n");
  // Without a warned row the mark's footnote is left out; no line ends in a tab or a blank.
  const std::string sinAviso = TextoTablaPortapapeles(kFilas, {}, Textos());
  // An empty list of flags is valid too and means that no row is warned.
  EXPECT_EQ(sinAviso.find("Dos meses"), std::string::npos);
  std::istringstream lineas(sinAviso);
  for (std::string l; std::getline(lineas, l);) {
    // The blank line before the notes is skipped because back() on an empty string is undefined.
    if (l.empty()) continue;
    EXPECT_NE(l.back(), '\t') << l;
    EXPECT_NE(l.back(), ' ') << l;
  }
}

TEST(TablaResultados, CamposCsv) {
  struct Caso {
    std::string entrada;
    std::string salida;
  };
  // A field is quoted for a semicolon, a double quote (doubled inside) or a leading blank. Text
  // starting with =, - or @ gets an apostrophe in front so that a spreadsheet does not calculate
  // it. The literal with \xD1 is split because the A after it is a hex digit and would be read as
  // part of the escape.
  const Caso textos[] = {{"REPSOL", "REPSOL"},
                         {"A;B", "\"A;B\""},
                         {"DICE \"SI\"", "\"DICE \"\"SI\"\"\""},
                         {"=1+1", "'=1+1"},
                         {"-ACME", "'-ACME"},
                         {"@SUM", "'@SUM"},
                         {"CA\xD1"
                          "A",
                          "CA\xC3\x91"
                          "A"},
                         {" X", "\" X\""},
                         {"", ""}};
  for (const Caso& c : textos) EXPECT_EQ(csv::Texto(c.entrada), c.salida) << c.entrada;
  // Figures use a decimal comma and are rounded to four decimals here, 0.12345 to 0,1235. A
  // negative figure gets no apostrophe, unlike the text "-ACME", so it stays a number.
  const std::pair<double, const char*> cifras[] = {
      {0, "0"},       {-0.0, "0"},        {1234567, "1234567"}, {-105000, "-105000"},
      {10.5, "10,5"}, {0.12345, "0,1235"}};
  for (const auto& [valor, texto] : cifras) EXPECT_EQ(csv::Cifra(valor), texto) << valor;
  // Separators stand only between fields, so an empty field keeps its column, and the line ends in
  // CR LF.
  EXPECT_EQ(csv::Linea({"a", "", "b"}), "a;;b\r\n");
}

TEST(TablaResultados, CsvDeLosDosGruposSinTotales) {
  // Warnings go with the rows by position. F3 gives no list, so its row ends in an empty warning
  // field.
  const std::string csv =
      CsvResultados({{"F2", {kFilas[0], kFilas[1]}, {"", "Dos meses"}}, {"F3", {kFilas[2]}}},
                    Textos(), "Grupo", "Aviso");
  // The UTF-8 byte-order mark comes first and one heading serves both groups. Zeros are written as
  // 0, where the clipboard table leaves the cell empty.
  EXPECT_EQ(
      csv,
      "\xEF\xBB\xBFGrupo;Descripci\xC3\xB3n;N\xC2\xBA T\xC3\xADtulos;Fecha Adquisici\xC3\xB3n;"
      "FechaTransmisi\xC3\xB3n;Valor transmisi\xC3\xB3n;Valor Adquisici\xC3\xB3n;Diferencia;"
      "Aviso\r\n"
      "F2;TELEFONICA;210;12/03/1991;22/02/1999;8295000;2060000;6235000;\r\n"
      "F2;REPSOL;40;31/12/1998;15/06/1999;140000;245000;-105000;Dos meses\r\n"
      "F3;IBERDROLA;0;02/02/1994;15/03/1999;90000;0;90000;\r\n");
}

// What Calc reads: the cells of the first sheet of a flat ODS, as (type, value) per row.
struct CCelda {
  std::string tipo;   // "float", "date", "string" or "" for an empty cell
  std::string valor;  // office:value / office:date-value, or the text
};

// Matches patterns instead of parsing XML, so entities such as &apos; stay as written. Rows
// without content are dropped, which means that an index into the result counts filled rows and
// not sheet rows.
std::vector<std::vector<CCelda>> CeldasFods(const std::string& xml) {
  std::vector<std::vector<CCelda>> filas;
  // [\s\S] is used because a dot does not match line breaks in this regex grammar; the lazy *?
  // stops at the first closing tag.
  const std::regex fila(R"re(<table:table-row[^>]*>([\s\S]*?)</table:table-row>)re");
  // Group 1 holds the attributes and group 3 the content, which is empty for a self-closing cell.
  const std::regex celda(R"re(<table:table-cell([^>]*?)(/>|>([\s\S]*?)</table:table-cell>))re");
  const std::regex repetida(R"re(table:number-columns-repeated="(\d+)")re");
  const std::regex tipo(R"re(office:value-type="([a-z]+)")re");
  // The =" directly after value keeps office:value-type from matching.
  const std::regex valor(R"re(office:(?:date-)?value="([^"]*)")re");
  const std::regex texto(R"re(<text:p>([^<]*)</text:p>)re");
  for (auto f = std::sregex_iterator(xml.begin(), xml.end(), fila); f != std::sregex_iterator();
       ++f) {
    std::vector<CCelda> celdas;
    const std::string cuerpo = (*f)[1];
    for (auto c = std::sregex_iterator(cuerpo.begin(), cuerpo.end(), celda);
         c != std::sregex_iterator(); ++c) {
      const std::string atributos = (*c)[1];
      const std::string contenido = (*c)[3];
      std::smatch m;
      CCelda cc;
      if (std::regex_search(atributos, m, tipo)) cc.tipo = m[1];
      // Numbers and dates are taken from the attribute, which does not depend on the display
      // format; a string cell has no such attribute and falls back to its paragraph text.
      if (std::regex_search(atributos, m, valor)) {
        cc.valor = m[1];
      } else if (std::regex_search(contenido, m, texto)) {
        cc.valor = m[1];
      }
      int veces = 1;
      // A run of equal cells is stored once with a count, so it is expanded to keep the column
      // indices right. The cap of 20 stops the empty run that fills a row up to the sheet's width
      // from adding thousands of cells.
      if (std::regex_search(atributos, m, repetida)) veces = std::min(std::stoi(m[1]), 20);
      for (int i = 0; i < veces; ++i) celdas.push_back(cc);
    }
    while (!celdas.empty() && celdas.back().tipo.empty()) celdas.pop_back();
    if (!celdas.empty()) filas.push_back(celdas);
  }
  return filas;
}

// The shell's "command -v" exits with 0 only when it finds soffice on the PATH.
bool HayCalc() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

TEST(TablaResultados, CalcAbreElCsvConSusColumnasYCifras) {
  if (!HayCalc()) GTEST_SKIP() << "LibreOffice (soffice) no está instalado";
  // The process id in the name keeps test processes running at the same time apart.
  const fs::path dir = fs::temp_directory_path() / ("tarvimo_calc_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path csv = dir / "resultados.csv";
  {
    // The inner block closes the stream, so the whole CSV is on disk before Calc starts.
    std::ofstream f(csv, std::ios::binary);
    f << CsvResultados(
        {{"F2", {kFilas[0], kFilas[1]}, {"", "Dos meses"}},
         {"F3", {kFilas[2], Fila("=HIPERVINCULO", 10.5, "01011990", "01031999", 1000, 2500)}}},
        Textos(), "Grupo", "Aviso");
  }
  // As a Spanish user opens it: ";" separator, UTF-8 (76), Spanish locale (3082); a profile of
  // its own so a running Calc or another test does not get in the way.
  const std::string orden =
      "cd '" + dir.string() + "' && HOME='" + dir.string() +
      "' soffice -env:UserInstallation=file://" + dir.string() +
      "/perfil --headless --infilter='CSV:59,34,76,1,,3082' --convert-to fods resultados.csv "
      ">/dev/null 2>&1";
  ASSERT_EQ(std::system(orden.c_str()), 0);
  std::ifstream f(dir / "resultados.fods", std::ios::binary);
  ASSERT_TRUE(f) << "Calc no escribió resultados.fods";
  std::stringstream xml;
  xml << f.rdbuf();
  // The XML is already in memory, so the directory can go before the checks, and a failed one
  // leaves no files behind.
  const auto filas = CeldasFods(xml.str());
  fs::remove_all(dir);

  ASSERT_EQ(filas.size(), 5u);  // the heading and four rows, no totals
  // Group, the six headings, difference and warning.
  ASSERT_EQ(filas[0].size(), 9u);
  EXPECT_EQ(filas[0][0].valor, "Grupo");
  EXPECT_EQ(filas[0][1].valor, "Descripción");  // the byte-order mark is not part of it
  EXPECT_EQ(filas[0][7].valor, "Diferencia");
  struct Esperada {
    size_t fila;
    std::string grupo, descripcion, titulos, adq, trans, diferencia;
  };
  // Dates come back in ISO form, which shows that Calc took them as day/month/year. In the last
  // row "10,5" is read as the number 10.5 and 1000 - 2500 gives -1500; the apostrophe appears as
  // its XML entity.
  const Esperada esperadas[] = {
      {1, "F2", "TELEFONICA", "210", "1991-03-12", "1999-02-22", "6235000"},
      {2, "F2", "REPSOL", "40", "1998-12-31", "1999-06-15", "-105000"},
      {3, "F3", "IBERDROLA", "0", "1994-02-02", "1999-03-15", "90000"},
      // A description a spreadsheet would take for a formula stays a text, its ' in sight.
      {4, "F3", "&apos;=HIPERVINCULO", "10.5", "1990-01-01", "1999-03-01", "-1500"}};
  for (const Esperada& e : esperadas) {
    SCOPED_TRACE(e.fila);
    const auto& c = filas[e.fila];
    // Eight and not nine, because CeldasFods trims the empty warning cell at the end of a row.
    ASSERT_GE(c.size(), 8u);
    EXPECT_EQ(c[0].valor, e.grupo);
    EXPECT_EQ(c[1].tipo, "string");  // a text, never a formula
    EXPECT_EQ(c[1].valor, e.descripcion);
    EXPECT_EQ(c[2].tipo, "float");
    EXPECT_EQ(c[2].valor, e.titulos);
    EXPECT_EQ(c[3].tipo, "date");
    // The first ten characters are the date, whether or not a time follows.
    EXPECT_EQ(c[3].valor.substr(0, 10), e.adq);
    EXPECT_EQ(c[4].valor.substr(0, 10), e.trans);
    for (size_t k : {5u, 6u, 7u}) EXPECT_EQ(c[k].tipo, "float") << k;
    EXPECT_EQ(c[7].valor, e.diferencia);
  }
  // at() throws if the warning cell is missing, where [] would read past the end.
  EXPECT_EQ(filas[2].at(8).valor, "Dos meses");
}

}  // namespace
