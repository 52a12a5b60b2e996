// The texts of a valuation's trail, as a taxpayer reads them: figures written as the grid writes
// them, units with the right number, and every sum a person can redo with a calculator still
// giving the figure it states; checked on histories that meet every kind of row, in the four
// interface languages.

#include "document/explicacion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "document/valoracion.h"
#include "entorno_prueba.h"
#include "store/codificacion.h"
#include "store/recursos.h"

namespace {

struct Op {
  std::string descrip;
  std::string codigo;  // with its trailing blank ("VD ", "DA ")
  std::string fecha;   // DD/MM/YYYY
  double titulos;
  double importe;
};

// The operations numbered in the order given and sorted as the operations index sorts them.
std::vector<COperacion> Operaciones(const std::vector<Op>& ops) {
  std::vector<COperacion> lista;
  int32_t n = 0;
  for (const Op& o : ops) {
    COperacion op;
    op.idtitular = "19990101000000000";
    op.descrip = o.descrip;
    op.descrip.resize(std::max<size_t>(op.descrip.size(), 30), ' ');
    op.operac = o.codigo;
    op.fecha = o.fecha.substr(6, 4) + o.fecha.substr(3, 2) + o.fecha.substr(0, 2);
    op.ntitul_1 = o.titulos;
    op.importe = o.importe;
    op.n_orden = ++n;
    op.registro = n;
    lista.push_back(op);
  }
  std::stable_sort(lista.begin(), lista.end(), [](const COperacion& a, const COperacion& b) {
    auto clave = [](const COperacion& o) {
      char orden[8];
      std::snprintf(orden, sizeof orden, "%4d", o.n_orden);
      return o.descrip + o.fecha + orden + o.operac;
    };
    return clave(a) < clave(b);
  });
  return lista;
}

class CSalidaMuda : public CSalidaValoracion {
 public:
  void MensajeValoracion(const std::string&) override {}
  void ValorTerminado(const std::string&, const std::vector<CResultado>&,
                      const std::vector<CResultado>&) override {}
};

// The example history of the manual.
const std::vector<Op> kFamilia = {
    {"TELEFONICA", "ADQ", "12/03/1991", 200, 2150000},
    {"TELEFONICA", "ADQ", "04/11/1996", 150, 3412500},
    {"TELEFONICA", "VD ", "20/06/1997", 350, 157500},
    {"TELEFONICA", "ACL", "15/01/1998", 18, 0},
    {"TELEFONICA", "TRS", "22/02/1999", 250, 9875000},
    {"TELEFONICA", "TRS", "03/11/1999", 80, 3496000},
    {"BBVA", "ADQ", "05/05/1995", 500, 1825000},
    {"BBVA", "ADQ", "17/09/1998", 300, 1620000},
    {"BBVA", "DA ", "30/06/1999", 0, 60000},
    {"BBVA", "TRS", "14/12/1999", 600, 4290000},
    {"REPSOL", "ADQ", "10/01/1998", 100, 350000},
    {"REPSOL", "TRS", "15/06/1999", 40, 245000},
    {"ENDESA", "ADQ", "21/10/1997", 120, 420000},
    {"ENDESA", "ADQ", "21/10/1997", 80, 282000},
    {"ENDESA", "TRS", "21/10/1997", 50, 176500},
    {"ENDESA", "TRS", "08/04/1999", 150, 594000},
    {"IBERDROLA", "ADQ", "02/02/1994", 1000, 1210000},
    {"IBERDROLA", "VD ", "15/03/1999", 1000, 1300000},
    {"IBERDROLA", "TRS", "29/10/1999", 400, 880000},
};

// Every other kind of row: rights over a lot with value and then over the same lot with none
// left, a rights sale of nothing, a "DA " over the value, a loss warned by a purchase still held,
// one share, a sale over two lots that ends on the second, a sale whose rounded values meet,
// and a lot whose value is gone before it is sold.
const std::vector<Op> kEspecial = {
    {"BBVA", "ADQ", "10/01/1999", 100, 1000},   {"BBVA", "VD ", "10/03/1999", 100, 1500},
    {"BBVA", "VD ", "10/05/1999", 100, 300},    {"BBVA", "VD ", "10/06/1999", 100, 0},
    {"ZELTIA", "ADQ", "10/01/1999", 100, 500},  {"ZELTIA", "DA ", "30/06/1999", 0, 800},
    {"ENDESA", "ADQ", "10/01/1999", 100, 1000}, {"ENDESA", "ADQ", "15/03/1999", 10, 90},
    {"ENDESA", "TRS", "31/03/1999", 40, 300},   {"ACS", "ADQ", "10/01/1998", 1, 5000},
    {"ACS", "TRS", "15/06/1999", 1, 4000},      {"SOS", "ADQ", "10/01/1998", 30, 1000},
    {"SOS", "ADQ", "10/02/1998", 30, 1000},     {"SOS", "TRS", "15/06/1999", 40, 1332},
    {"URALITA", "ADQ", "10/01/1998", 3, 1000},  {"URALITA", "TRS", "15/06/1999", 1, 333.4},
    {"PRYCA", "ADQ", "10/01/1998", 10, 100},    {"PRYCA", "VD ", "10/06/1998", 10, 150},
    {"PRYCA", "TRS", "15/06/1999", 10, 0},
};

// A number as the texts write it, and its value.
const char* const kCifra = R"(-?\d{1,3}(?:\.\d{3})*(?:,\d+)?)";

double Valor(std::string t) {
  t.erase(std::remove(t.begin(), t.end(), '.'), t.end());
  std::replace(t.begin(), t.end(), ',', '.');
  return std::stod(t);
}

// The explanations and warnings of every row of a run, in the entorno's language (UTF-8).
struct CTextos {
  std::vector<std::string> filas[2];
  std::vector<std::string> avisos[2];
};

CTextos Explicar(const CValoracion& v, CEntorno& entorno) {
  CTextos t;
  for (int g = 0; g < 2; ++g)
    for (size_t i = 0; i < v.Filas(g).size(); ++i) {
      t.filas[g].push_back(AUtf8(TextoExplicacion(v, g, static_cast<int>(i), entorno)));
      t.avisos[g].push_back(AUtf8(TextoAviso(v, g, static_cast<int>(i), entorno)));
    }
  return t;
}

// The checks every text must pass, whatever its row: each sum written out gives the figure it
// states, the row's two values are named as the row has them, units agree with their number,
// no rounding is said of a whole figure and nothing of the templates is left unfilled.
void Comprobar(const std::string& texto, const CResultado& fila, CEntorno& entorno) {
  SCOPED_TRACE(texto);
  const std::string n = kCifra;
  auto cerca = [](double calculado, double dicho, double escala) {
    return std::fabs(calculado - dicho) <= 1e-4 * (1 + escala);
  };
  int sumas = 0;
  const std::regex porEntre(n + " × " + n + " ÷ " + n + " = (" + n + ")");
  for (std::sregex_iterator it(texto.begin(), texto.end(), porEntre), fin; it != fin; ++it) {
    std::smatch m = *it;
    const std::regex tres("(" + n + ") × (" + n + ") ÷ (" + n + ") = (" + n + ")");
    std::smatch p;
    const std::string s = m.str();
    ASSERT_TRUE(std::regex_match(s, p, tres)) << s;
    const double a = Valor(p[1]), b = Valor(p[2]), c = Valor(p[3]), d = Valor(p[4]);
    EXPECT_TRUE(cerca(a * b / c, d, std::fabs(a) + std::fabs(b) + std::fabs(d))) << s;
    ++sumas;
  }
  const std::regex dos("(" + n + ") (×|÷|-) (" + n + ") = (" + n + ")");
  for (std::sregex_iterator it(texto.begin(), texto.end(), dos), fin; it != fin; ++it) {
    const std::smatch& p = *it;
    // The end of a "× ÷" sum, checked above.
    const std::string prefijo = p.prefix().str();
    if (prefijo.size() >= 3 && prefijo.compare(prefijo.size() - 3, 3, "× ") == 0) continue;
    const double a = Valor(p[1]), b = Valor(p[3]), d = Valor(p[4]);
    const std::string op = p[2];
    const double calculado = op == "×" ? a * b : op == "÷" ? a / b : a - b;
    EXPECT_TRUE(cerca(calculado, d, std::fabs(a) + std::fabs(b))) << p.str();
    ++sumas;
  }
  EXPECT_GT(sumas, 0) << "no sum to check";

  auto ptas = [&](double x) {
    return RellenarTexto(
        entorno.Cadena(x == 1 ? CADENA_EXPLICACION_PIEZAS : CADENA_EXPLICACION_PIEZAS + 1),
        {CifraExplicada(x)});
  };
  // Rights sales and "DA " rows have no acquisition value of their own (0 by rule).
  std::vector<double> valores = {fila.valor_trans};
  if (fila.ntitulos != 0) valores.push_back(fila.valor_adq);
  for (double x : valores) {
    std::string unidad = AUtf8(ptas(x));
    if (unidad.back() == '.') unidad.pop_back();
    EXPECT_NE(texto.find(" " + unidad), std::string::npos) << unidad;
  }

  EXPECT_EQ(texto.find('%'), std::string::npos);
  EXPECT_EQ(texto.find(".."), std::string::npos);
  EXPECT_EQ(texto.find("min("), std::string::npos);
  // Plurals: "1" never goes with a plural unit (títulos, derechos, años, ptas.).
  for (int plural : {1, 3, 5, 7}) {
    const std::string unidad =
        AUtf8(RellenarTexto(entorno.Cadena(CADENA_EXPLICACION_PIEZAS + plural), {"1"}));
    const std::regex mal("(^|[^0-9.,])" +
                         std::regex_replace(unidad, std::regex(R"([.])"), R"(\.)"));
    EXPECT_FALSE(std::regex_search(texto, mal)) << unidad;
  }
  // "X, rounded to Y" only where X has decimals.
  std::string redondeo = AUtf8(entorno.Cadena(CADENA_EXPLICACION_PIEZAS + 8));
  const size_t primero = redondeo.find("%s");
  redondeo = redondeo.substr(primero + 2, redondeo.rfind("%s") - primero - 2);
  for (size_t i = texto.find(redondeo); i != std::string::npos; i = texto.find(redondeo, i + 1)) {
    size_t j = i;
    while (j > 0 && (std::isdigit(static_cast<unsigned char>(texto[j - 1])) ||
                     texto[j - 1] == '.' || texto[j - 1] == ','))
      --j;
    EXPECT_NE(texto.substr(j, i - j).find(','), std::string::npos) << texto.substr(j, i - j);
  }
}

struct CIdioma {
  char letra;
  const char* nombre;
};

class Explicacion : public ::testing::Test {
 protected:
  Explicacion() : entorno(TARVIMO_BINARY_DIR "/explicacion_prueba.ini") {}

  // The strings of the language library `letra` over the Castilian ones.
  void CargarIdioma(char letra) {
    entorno.cadenas.clear();
    if (letra == 'E') return;
    CRecursos recursos;
    const std::string ruta =
        std::string(TARVIMO_BINARY_DIR) + "/instalacion/local/RKD99W_" + letra + ".DLL";
    ASSERT_TRUE(recursos.CargarBiblioteca(ruta)) << ruta;
    for (int n : recursos.NumerosBiblioteca()) entorno.cadenas[n] = recursos.Cadena(n);
  }

  const CValoracion& Valorar(const std::vector<Op>& ops) {
    valoracion = std::make_unique<CValoracion>(salida, true);
    valoracion->Valorar(Operaciones(ops));
    return *valoracion;
  }

  CEntornoPrueba entorno;
  CSalidaMuda salida;
  std::unique_ptr<CValoracion> valoracion;
};

// The texts group thousands with points and write decimals after a comma, as the grid does; the
// lists of tarvimo-cli keep the plain figure a script reads.
TEST(CifraExplicada, ComoLaRejillaYPlanaParaLasListas) {
  struct Caso {
    double valor;
    const char* explicada;
    const char* plana;
  };
  const std::vector<Caso> casos = {
      {0, "0", "0"},
      {-0.0, "0", "0"},
      {0.00001, "0", "0"},
      {7, "7", "7"},
      {999, "999", "999"},
      {1000, "1.000", "1000"},
      {-1000, "-1.000", "-1000"},
      {846835.443, "846.835,443", "846835.443"},
      {1.0312, "1,0312", "1.0312"},
      {-90000, "-90.000", "-90000"},
      {-300.5, "-300,5", "-300.5"},
      {1234567.25, "1.234.567,25", "1234567.25"},
      {100000, "100.000", "100000"},
      {10.285714285, "10,2857", "10.2857"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(CifraExplicada(c.valor), c.explicada) << c.valor;
    EXPECT_EQ(CifraPlana(c.valor), c.plana) << c.valor;
  }
}

// Every row of both histories, in each language.
TEST_F(Explicacion, CadaFilaSeComprueba) {
  for (const CIdioma& idioma : {CIdioma{'E', "castellano"}, CIdioma{'C', "catalan"},
                                CIdioma{'G', "gallego"}, CIdioma{'V', "valenciano"}}) {
    SCOPED_TRACE(idioma.nombre);
    ASSERT_NO_FATAL_FAILURE(CargarIdioma(idioma.letra));
    for (const std::vector<Op>* ops : {&kFamilia, &kEspecial}) {
      const CValoracion& v = Valorar(*ops);
      const CTextos t = Explicar(v, entorno);
      for (int g = 0; g < 2; ++g)
        for (size_t i = 0; i < t.filas[g].size(); ++i) {
          ASSERT_FALSE(t.filas[g][i].empty());
          Comprobar(t.filas[g][i], v.Filas(g)[i], entorno);
        }
    }
  }
}

// What particular rows say, in Castilian.
TEST_F(Explicacion, LoQueDiceCadaFila) {
  struct Caso {
    const std::vector<Op>* historia;
    const char* valor;
    int grupo;
    int fila;  // of that security's rows in the group
    std::vector<const char*> dice;
    std::vector<const char*> noDice;
  };
  const std::vector<Caso> casos = {
      {&kFamilia,
       "TELEFONICA",
       1,
       1,
       {"Antes, al lote le pasó esto:",
        "recibió 8 títulos (en proporción le correspondían 7,7143) y pasó de 150 títulos a 158 "
        "títulos",
        "3.345.000 × 40 ÷ 158 = 846.835,443, redondeado a 846.835 ptas.",
        "Ganancia de 733.165 ptas.: el valor de transmisión, 1.580.000 ptas., supera al de "
        "adquisición, 846.835 ptas."},
       {"846.835,443 ptas", "Ganancia de 733.165,"}},
      {&kFamilia,
       "ENDESA",
       0,
       0,
       {"El 21/10/1997 se vendió parte del lote, 50 títulos de 120,",
        "Se vende todo lo que le queda al lote, 70 títulos: su parte de la venta, 70 × 594.000 ÷ "
        "150 = 277.200 ptas.,"},
       {"redondeado"}},
      {&kFamilia,
       "ENDESA",
       0,
       1,
       {"los lotes anteriores ya cubrieron parte de la venta y falta cubrir 80 títulos por "
        "316.800 ptas.",
        "Este lote cubre el resto de la venta, 80 títulos:"},
       {}},
      {&kFamilia,
       "IBERDROLA",
       1,
       0,
       {"cada título da un derecho, y por 1.000 derechos le corresponden 1.000 × 1.300 = "
        "1.300.000 ptas. de la venta.",
        "1.210.000 - 1.300.000 = -90.000 ptas.; el lote se queda sin valor y lo que sobra, 90.000 "
        "ptas., es ganancia."},
       {}},
      {&kEspecial,
       "BBVA",
       0,
       1,
       {"Al lote no le quedaba valor (0 ptas.), así que toda su parte de la venta, 300 ptas., es "
        "ganancia."},
       {}},
      {&kEspecial,
       "BBVA",
       0,
       2,
       {"Al lote no le quedaba valor (0 ptas.) y la venta de derechos no trajo importe: la "
        "ganancia es de 0 ptas."},
       {}},
      {&kEspecial,
       "ZELTIA",
       0,
       0,
       {"Devolución de aportaciones (DA) del 30/06/1999: 800 ptas. a repartir entre 100 títulos;",
        "de la devolución le corresponden 100 × 800 ÷ 100 = 800 ptas.",
        "500 - 800 = -300 ptas.; el lote se queda sin valor y lo que sobra, 300 ptas., es "
        "ganancia."},
       {"del día del DA", "Las dos fechas son la del DA"}},
      {&kEspecial,
       "ACS",
       0,
       0,
       {"Venta del 15/06/1999: 1 título por 4.000 ptas.", "Pérdida de 1.000 ptas.",
        "en cartera 2 años"},
       {"1 títulos"}},
      {&kEspecial,
       "SOS",
       0,
       1,
       {"La fila cuenta como pérdida, aunque de 0 ptas.: sin redondear, el valor de adquisición "
        "(333,3333 ptas.) es mayor que el de transmisión (333 ptas.), pero redondeados los dos son "
        "333 ptas."},
       {}},
      {&kEspecial,
       "URALITA",
       0,
       0,
       {"1.000 × 1 ÷ 3 = 333,3333, redondeado a 333 ptas.",
        "La fila cuenta como ganancia, aunque de 0 ptas.: sin redondear, el valor de adquisición "
        "(333,3333 ptas.) es menor que el de transmisión (333,4 ptas.), pero redondeados los dos "
        "son 333 ptas."},
       {}},
      {&kEspecial,
       "PRYCA",
       0,
       0,
       {"El 10/06/1998, de una venta de derechos le correspondieron 150 ptas., que reducen su "
        "valor: 100 - 150 = -50, que se deja en 0 ptas.",
        "Ni ganancia ni pérdida: el valor de adquisición y el de transmisión son iguales, 0 ptas. "
        "cada uno, porque al lote no le quedaba valor y la venta no dejó importe para él."},
       {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.valor) + " " + std::to_string(c.fila));
    const CValoracion& v = Valorar(*c.historia);
    const CTextos t = Explicar(v, entorno);
    bool visto = false;
    int n = 0;
    for (size_t i = 0; i < v.Filas(c.grupo).size(); ++i) {
      if (std::string(v.Filas(c.grupo)[i].descrip).rfind(c.valor, 0) != 0) continue;
      if (n++ != c.fila) continue;
      visto = true;
      const std::string& texto = t.filas[c.grupo][i];
      for (const char* d : c.dice)
        EXPECT_NE(texto.find(d), std::string::npos) << d << "\n" << texto;
      for (const char* d : c.noDice)
        EXPECT_EQ(texto.find(d), std::string::npos) << d << "\n" << texto;
    }
    EXPECT_TRUE(visto);
  }
}

// The warning names what it means and the purchase still held, in each language, with units.
TEST_F(Explicacion, ElAvisoDiceLoQueSignifica) {
  struct Caso {
    char letra;
    std::vector<const char*> dice;
  };
  const std::vector<Caso> casos = {
      {'E',
       {"entre el 31/01/1999 y el 31/05/1999", "puede no ser computable este año",
        "se integraría a medida que se vendan esos títulos",
        "    compra del 15/03/1999: 10 títulos por 90 ptas.\n"}},
      {'C', {"aquest any", "es venguin aquests títols", "10 títols per 90 ptes."}},
      {'G', {"este ano", "se vendan eses títulos", "10 títulos por 90 ptas."}},
      {'V', {"enguany", "es venguen eixos títols", "10 títols per 90 ptes."}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.letra);
    ASSERT_NO_FATAL_FAILURE(CargarIdioma(c.letra));
    const CValoracion& v = Valorar(kEspecial);
    const CTextos t = Explicar(v, entorno);
    int avisadas = 0;
    for (size_t i = 0; i < t.avisos[0].size(); ++i) {
      if (t.avisos[0][i].empty()) continue;
      ++avisadas;
      EXPECT_EQ(std::string(v.Filas(0)[i].descrip).rfind("ENDESA", 0), 0u);
      for (const char* d : c.dice)
        EXPECT_NE(t.avisos[0][i].find(d), std::string::npos) << d << "\n" << t.avisos[0][i];
    }
    EXPECT_EQ(avisadas, 1);
  }
}

}  // namespace
