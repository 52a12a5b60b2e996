// The valuation engine scenario by scenario, in memory (Escenario: CValoracion alone) and, where
// the store, the order numbers or the results files take part, on a real installation
// (Valoracion): a holder's operations as a table in the domain's notation (description, code,
// date, shares, amount, in the order they are stored), the expected rows of groups F2 and F3 as
// another table (description as held and cut to 15 bytes, shares, acquisition and transmission
// dates, transmission and acquisition values, sign, years), with the hand arithmetic beside
// them. On an installation rows are read back from the results files the run wrote, field by
// field.

#include "document/valoracion.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "acceso_doc.h"
#include "doc_prueba.h"
#include "document/ajustar.h"
#include "document/resultado.h"
#include "proceso_hijo.h"
#include "store/tabla.h"

namespace {

// One operation as typed: date DD/MM/YYYY, code with its trailing blank ("VD ", "DA ").
struct Op {
  std::string descrip;
  std::string codigo;
  std::string fecha;
  double titulos;
  double importe;
};

// One expected result row; dates DD/MM/YYYY.
struct Fila {
  std::string descrip;
  double ntitulos;
  std::string adquisicion;
  std::string transmision;
  double valor_trans;
  double valor_adq;
  char signo;
  int anios;
};

std::string SinBarras(const std::string& ddmmaaaa) {
  std::string t;
  for (char c : ddmmaaaa)
    if (c != '/') t += c;
  return t;
}

// The description as a row holds it: as held in a field of `ancho` (blank-padded), cut to 15
// bytes.
std::string EnFilaDe(const std::string& descrip, int ancho) {
  std::string t = descrip;
  if (static_cast<int>(t.size()) < ancho) t.resize(static_cast<size_t>(ancho), ' ');
  return t.substr(0, 15);
}

// Every field of every result row against the expected rows, for a description field of `ancho`.
void CompararFilas(const std::vector<CResultado>& filas, const std::vector<Fila>& esperadas,
                   int ancho) {
  for (size_t i = 0; i < filas.size(); ++i) {
    SCOPED_TRACE("fila " + std::to_string(i));
    const Fila& e = esperadas[i];
    EXPECT_EQ(std::string(filas[i].descrip), EnFilaDe(e.descrip, ancho));
    EXPECT_EQ(filas[i].ntitulos, e.ntitulos);
    EXPECT_EQ(std::string(filas[i].fecha_adq), SinBarras(e.adquisicion));
    EXPECT_EQ(std::string(filas[i].fecha_trans), SinBarras(e.transmision));
    EXPECT_EQ(filas[i].valor_trans, e.valor_trans);
    EXPECT_EQ(filas[i].valor_adq, e.valor_adq);
    EXPECT_EQ(filas[i].signo, e.signo);
    EXPECT_EQ(filas[i].anios, e.anios);
  }
}

// DD/MM/YYYY as stored, YYYYMMDD.
std::string Almacenada(const std::string& fecha) {
  const std::string t = SinBarras(fecha);
  return t.size() == 8 ? t.substr(4, 4) + t.substr(2, 2) + t.substr(0, 2) : t;
}

class Valoracion : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    CrearTitular("ANA");
  }

  // Stores the operations in this order (order numbers 1, 2, 3, ...) and values the holder
  // once; then forgets the messages, so a test sees those of its own runs.
  void Cargar(const std::vector<Op>& ops) {
    std::vector<COperacion> nuevas;
    for (const Op& o : ops) nuevas.push_back(Nueva(o));
    ASSERT_EQ(doc.ImportarOperaciones(nuevas), static_cast<int>(ops.size()));
    inst.Entorno().Olvidar();
  }

  static COperacion Nueva(const Op& o) {
    COperacion op;
    op.descrip = o.descrip;
    op.operac = o.codigo;
    op.fecha = Almacenada(o.fecha);
    op.ntitul_1 = o.titulos;
    op.importe = o.importe;
    return op;
  }

  std::string Ruta(int grupo) { return RutaResultados(inst.Local(), grupo); }
  bool Existe(int grupo) { return ExisteRuta(Ruta(grupo)); }

  std::vector<CResultado> Leer(int grupo) {
    std::vector<CResultado> filas;
    LeerResultados(Ruta(grupo), &filas);
    return filas;
  }

  void EsperarFilas(int grupo, const std::vector<Fila>& esperadas) {
    SCOPED_TRACE(grupo == 0 ? "F2" : "F3");
    if (esperadas.empty()) {
      EXPECT_FALSE(Existe(grupo));
      return;
    }
    ASSERT_TRUE(Existe(grupo));
    EXPECT_EQ(LeerFichero(Ruta(grupo)).size(), esperadas.size() * 72);
    const std::vector<CResultado> filas = Leer(grupo);
    ASSERT_EQ(filas.size(), esperadas.size());
    CompararFilas(filas, esperadas, doc.AnchoDescripcion());
  }

  // The operation of the document's list with that description, code and date.
  COperacion Operacion(const std::string& descrip, const std::string& codigo,
                       const std::string& fecha) {
    for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
      COperacion op;
      doc.LeerOperacion(i, op);
      if (op.descrip.substr(0, op.descrip.find_last_not_of(' ') + 1) == descrip &&
          op.operac == codigo && op.fecha == Almacenada(fecha))
        return op;
    }
    ADD_FAILURE() << "no operation " << descrip << " " << codigo << " " << fecha;
    return COperacion();
  }

  void EsperarLote(const std::string& descrip, const std::string& fecha, double ntitul_2,
                   double valor) {
    SCOPED_TRACE(descrip + " " + fecha);
    const COperacion lote = Operacion(descrip, "ADQ", fecha);
    EXPECT_EQ(lote.ntitul_2, ntitul_2);
    EXPECT_EQ(lote.valor, valor);
  }

  std::vector<std::string> Claves() { return inst.Entorno().Claves(); }
};

// The same notation in memory: the operations numbered 1, 2, 3, ... in the order given, sorted
// as the operations index sorts them, valued by CValoracion alone. What the run reports (its
// messages and each security's rows) is recorded by CSalidaPrueba.
class CSalidaPrueba : public CSalidaValoracion {
 public:
  void MensajeValoracion(const std::string& clave) override { claves.push_back(clave); }
  void ValorTerminado(const std::string& descripcion, const std::vector<CResultado>& f2,
                      const std::vector<CResultado>& f3) override {
    valores.push_back(descripcion);
    filas[0].insert(filas[0].end(), f2.begin(), f2.end());
    filas[1].insert(filas[1].end(), f3.begin(), f3.end());
  }
  std::vector<std::string> claves;
  std::vector<std::string> valores;
  std::vector<CResultado> filas[2];
};

class Escenario : public ::testing::Test {
 protected:
  static constexpr int kAnchoDescripcion = 30;

  // A holder of its own: nothing loaded, nothing reported.
  void CrearTitular(const std::string&) {
    operaciones.clear();
    salida = CSalidaPrueba();
  }

  void Cargar(const std::vector<Op>& ops) {
    CrearTitular("");
    int32_t n = 0;
    for (const Op& o : ops) {
      COperacion op;
      op.idtitular = "19990101000000000";
      op.descrip = o.descrip;
      op.descrip.resize(std::max<size_t>(op.descrip.size(), kAnchoDescripcion), ' ');
      op.operac = o.codigo;
      op.fecha = Almacenada(o.fecha);
      op.ntitul_1 = o.titulos;
      op.importe = o.importe;
      op.n_orden = ++n;
      op.registro = n;
      operaciones.push_back(op);
    }
    // idtitular+descrip+DTOS(fecha)+STR(n_orden,4)+operac, compared byte by byte.
    std::stable_sort(operaciones.begin(), operaciones.end(),
                     [](const COperacion& a, const COperacion& b) {
                       auto clave = [](const COperacion& o) {
                         char orden[8];
                         std::snprintf(orden, sizeof orden, "%4d", o.n_orden);
                         return o.descrip + o.fecha + orden + o.operac;
                       };
                       return clave(a) < clave(b);
                     });
  }

  // A run over the operations; they become the run's (lots valued, marks set).
  bool Valorar(bool explicar = false) {
    salida = CSalidaPrueba();
    valoracion = std::make_unique<CValoracion>(salida, explicar);
    const bool bien = valoracion->Valorar(operaciones);
    operaciones = valoracion->Operaciones();
    inconsistente = valoracion->Inconsistente();
    EXPECT_EQ(valoracion->Filas(0).size(), salida.filas[0].size());
    EXPECT_EQ(valoracion->Filas(1).size(), salida.filas[1].size());
    return bien;
  }
  bool Inconsistente() const { return inconsistente; }
  int AnchoDescripcion() const { return kAnchoDescripcion; }
  int NumeroOperaciones() const { return static_cast<int>(operaciones.size()); }
  void LeerOperacion(int i, COperacion& op) const { op = operaciones[static_cast<size_t>(i)]; }
  std::vector<std::string> Claves() const { return salida.claves; }

  void EsperarFilas(int grupo, const std::vector<Fila>& esperadas) {
    SCOPED_TRACE(grupo == 0 ? "F2" : "F3");
    const std::vector<CResultado>& filas = salida.filas[grupo];
    ASSERT_EQ(filas.size(), esperadas.size());
    CompararFilas(filas, esperadas, kAnchoDescripcion);
  }

  COperacion Operacion(const std::string& descrip, const std::string& codigo,
                       const std::string& fecha) {
    for (const COperacion& op : operaciones) {
      if (op.descrip.substr(0, op.descrip.find_last_not_of(' ') + 1) == descrip &&
          op.operac == codigo && op.fecha == Almacenada(fecha))
        return op;
    }
    ADD_FAILURE() << "no operation " << descrip << " " << codigo << " " << fecha;
    return COperacion();
  }

  void EsperarLote(const std::string& descrip, const std::string& fecha, double ntitul_2,
                   double valor) {
    SCOPED_TRACE(descrip + " " + fecha);
    const COperacion lote = Operacion(descrip, "ADQ", fecha);
    EXPECT_EQ(lote.ntitul_2, ntitul_2);
    EXPECT_EQ(lote.valor, valor);
  }

  std::vector<COperacion> operaciones;
  CSalidaPrueba salida;
  std::unique_ptr<CValoracion> valoracion;
  bool inconsistente = false;
};

// ---------------------------------------------------------------------------------------------
// A. The run.

TEST_F(Valoracion, UnTitularSinOperaciones) {
  EXPECT_TRUE(doc.Valorar());
  EXPECT_FALSE(Existe(0));
  EXPECT_FALSE(Existe(1));
  EXPECT_TRUE(Claves().empty());
  EXPECT_EQ(inst.Entorno().cursorEspera, 0);
  EXPECT_GE(inst.Entorno().cursoresMostrados, 1);
}

TEST_F(Valoracion, UnaVentaParcialEnF2) {
  Cargar({
      {"REPSOL", "ADQ", "10/01/1998", 100, 1000},
      {"REPSOL", "TRS", "15/06/1999", 40, 700},
  });
  EXPECT_TRUE(doc.Valorar());
  // R = 100 >= S = 40: P = 1000 * 40 / 100 = 400 < M = 700: 'I'. Held from 10/01/1998 to
  // 15/06/1999: n = 1, P1 = 10/01/1998, d = 521 > 365: 2 years, group F2.
  EsperarFilas(0, {{"REPSOL", 40, "10/01/1998", "15/06/1999", 700, 400, 'I', 2}});
  EsperarFilas(1, {});
  // The lot keeps R - S = 60 shares and Redondear(1000 - 400) = 600.
  EsperarLote("REPSOL", "10/01/1998", 60, 600);
  EXPECT_TRUE(Claves().empty());
  EXPECT_EQ(inst.Entorno().cursorEspera, 0);
}

TEST_F(Valoracion, LosLotesValoradosQuedanEnLaTabla) {
  Cargar({
      {"REPSOL", "ADQ", "10/01/1998", 100, 1000},
      {"REPSOL", "TRS", "15/06/1999", 40, 700},
  });
  doc.SeleccionarTitular("ANA");  // reads OPERACIONES again
  EsperarLote("REPSOL", "10/01/1998", 60, 600);
}

TEST_F(Valoracion, CadaPasadaEmpiezaDeLasAdquisicionesYBorraLosFicheros) {
  Cargar({
      {"REPSOL", "ADQ", "10/01/1998", 100, 1000},
      {"REPSOL", "TRS", "15/06/1999", 40, 700},
  });
  for (int vez = 0; vez < 3; ++vez) EXPECT_TRUE(doc.Valorar());
  EsperarFilas(0, {{"REPSOL", 40, "10/01/1998", "15/06/1999", 700, 400, 'I', 2}});
  EsperarLote("REPSOL", "10/01/1998", 60, 600);

  // Without the sale nothing is left to write: the files of the last run are gone.
  for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
    COperacion op;
    doc.LeerOperacion(i, op);
    if (op.operac == "TRS") {
      doc.BorrarOperacion(i);
      break;
    }
  }
  EXPECT_FALSE(Existe(0));
  EXPECT_FALSE(Existe(1));
  EsperarLote("REPSOL", "10/01/1998", 100, 1000);
}

TEST_F(Escenario, SoloLasTransmisionesDespuesDe1998DanFilas) {
  struct Caso {
    std::string venta;
    size_t filas;
    int anios;
  };
  // Held from 10/01/1998: to 01/01/1999 n = 1, P1 = 10/01/1998, d = 356: 1 year.
  const std::vector<Caso> casos = {{"31/12/1998", 0, 0}, {"01/01/1999", 1, 1}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.venta);
    CrearTitular("VENTA " + c.venta.substr(0, 2));
    Cargar({
        {"REPSOL", "ADQ", "10/01/1998", 100, 1000},
        {"REPSOL", "TRS", c.venta, 40, 700},
    });
    EXPECT_TRUE(Valorar());
    // Either way the sale consumes the lot.
    EsperarLote("REPSOL", "10/01/1998", 60, 600);
    if (c.filas == 0) {
      EsperarFilas(0, {});
    } else {
      EsperarFilas(0, {{"REPSOL", 40, "10/01/1998", c.venta, 700, 400, 'I', c.anios}});
    }
  }
}

TEST_F(Escenario, ElPeriodoDeTenenciaDecideElGrupo) {
  struct Caso {
    std::string compra, venta;
    int grupo;
    int anios;
  };
  const std::vector<Caso> casos = {
      // n = 2, P1 = 15/03/1998, d = 365 = L: 2 years, F2.
      {"15/03/1997", "15/03/1999", 0, 2},
      // d = 366 > 365: 3 years, F3.
      {"15/03/1997", "16/03/1999", 1, 3},
      // The same calendar year: 1.
      {"15/03/1999", "20/11/1999", 0, 1},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.compra + " " + c.venta);
    CrearTitular("TENENCIA " + std::to_string(++n));
    Cargar({
        {"ENDESA", "ADQ", c.compra, 100, 1000},
        {"ENDESA", "TRS", c.venta, 100, 1500},
    });
    EXPECT_TRUE(Valorar());
    // R = S = 100: P = 1000 * 100 / 100 = 1000 < 1500: 'I'; the lot is sold out.
    const Fila fila{"ENDESA", 100, c.compra, c.venta, 1500, 1000, 'I', c.anios};
    EsperarFilas(c.grupo, {fila});
    EsperarFilas(1 - c.grupo, {});
    EsperarLote("ENDESA", c.compra, 0, 0);
  }
}

TEST_F(Escenario, CompraYVentaElMismoDia) {
  // Purchase stored first: its order number is smaller, so it precedes the sale. The dates are
  // equal, so the row has 1 year; P = 1000 * 100 / 100 = 1000 < 1200: 'I'.
  Cargar({
      {"ENDESA", "ADQ", "10/05/1999", 100, 1000},
      {"ENDESA", "TRS", "10/05/1999", 100, 1200},
  });
  EXPECT_TRUE(Valorar());
  EsperarFilas(0, {{"ENDESA", 100, "10/05/1999", "10/05/1999", 1200, 1000, 'I', 1}});

  // Sale stored first: no acquisition is listed before it.
  CrearTitular("BEA");
  Cargar({
      {"ENDESA", "TRS", "10/05/1999", 100, 1200},
      {"ENDESA", "ADQ", "10/05/1999", 100, 1000},
  });
  EXPECT_FALSE(Valorar());
  EXPECT_EQ(Claves(), std::vector<std::string>{"KD00001"});
  EXPECT_EQ(Operacion("ENDESA", "TRS", "10/05/1999").consistente, 0);
  EsperarFilas(0, {});
  EsperarLote("ENDESA", "10/05/1999", 100, 1000);
}

TEST_F(Escenario, UnaVentaSobreDosLotesEmpiezaPorElMasAntiguo) {
  Cargar({
      {"BBVA", "ADQ", "10/01/1998", 100, 1000},
      {"BBVA", "ADQ", "10/02/1998", 100, 1100},
      {"BBVA", "TRS", "15/06/1999", 150, 1001},
  });
  EXPECT_TRUE(Valorar());
  // First lot, R = 100 < S = 150, sold out: Redondear(100 * 1001 / 150) = Redondear(667.33) =
  // 667 < Redondear(1000): 'D'. The sale keeps S = 50 and M = 1001 - 667.33 = 333.67.
  // Second lot, R = 100 >= 50: P = 1100 * 50 / 100 = 550 > 333.67: 'D'; Redondear(333.67) = 334.
  // 667 + 334 = 1001. Held from 10/02/1998: n = 1, d = 490 > 365: 2.
  EsperarFilas(0, {
                      {"BBVA", 100, "10/01/1998", "15/06/1999", 667, 1000, 'D', 2},
                      {"BBVA", 50, "10/02/1998", "15/06/1999", 334, 550, 'D', 2},
                  });
  EsperarLote("BBVA", "10/01/1998", 0, 0);
  // 100 - 50 = 50 shares, Redondear(1100 - 550) = 550.
  EsperarLote("BBVA", "10/02/1998", 50, 550);
}

TEST_F(Escenario, DosVentasDelMismoDiaEnOrdenDeGuardado) {
  // The 30 first: P = 1000 * 30 / 100 = 300, lot 70 / 700; then the 20: P = 700 * 20 / 70 = 200.
  Cargar({
      {"INDRA", "ADQ", "10/01/1998", 100, 1000},
      {"INDRA", "TRS", "15/06/1999", 30, 600},
      {"INDRA", "TRS", "15/06/1999", 20, 500},
  });
  EXPECT_TRUE(Valorar());
  EsperarFilas(0, {
                      {"INDRA", 30, "10/01/1998", "15/06/1999", 600, 300, 'I', 2},
                      {"INDRA", 20, "10/01/1998", "15/06/1999", 500, 200, 'I', 2},
                  });
  EsperarLote("INDRA", "10/01/1998", 50, 500);

  // The 20 first: P = 1000 * 20 / 100 = 200, lot 80 / 800; then the 30: 800 * 30 / 80 = 300.
  CrearTitular("BEA");
  Cargar({
      {"INDRA", "ADQ", "10/01/1998", 100, 1000},
      {"INDRA", "TRS", "15/06/1999", 20, 500},
      {"INDRA", "TRS", "15/06/1999", 30, 600},
  });
  EXPECT_TRUE(Valorar());
  EsperarFilas(0, {
                      {"INDRA", 20, "10/01/1998", "15/06/1999", 500, 200, 'I', 2},
                      {"INDRA", 30, "10/01/1998", "15/06/1999", 600, 300, 'I', 2},
                  });
}

// ---------------------------------------------------------------------------------------------
// Inconsistencies and messages.

TEST_F(Escenario, VenderMasDeLoQueSeTieneDescartaElValor) {
  Cargar({
      {"A", "ADQ", "10/01/1998", 100, 1000},
      {"A", "TRS", "15/06/1999", 40, 700},
      // 100 > the 60 left: more shares sold than held.
      {"A", "TRS", "20/07/1999", 100, 2000},
      {"B", "ADQ", "10/01/1998", 10, 100},
      {"B", "TRS", "15/06/1999", 10, 150},
  });
  EXPECT_FALSE(Valorar());
  EXPECT_TRUE(Inconsistente());
  EXPECT_EQ(Claves(), std::vector<std::string>{"KD00003"});
  // The row of A's first sale is discarded with the rest of A; B is valued: P = 100, 'I'.
  EsperarFilas(0, {{"B", 10, "10/01/1998", "15/06/1999", 150, 100, 'I', 2}});
  EsperarFilas(1, {});
  EXPECT_EQ(Operacion("A", "TRS", "20/07/1999").consistente, 0);
  EXPECT_EQ(Operacion("A", "TRS", "15/06/1999").consistente, 1);
  EXPECT_EQ(Operacion("B", "TRS", "15/06/1999").consistente, 1);
  // What the first sale did to the lot stays.
  EsperarLote("A", "10/01/1998", 60, 600);
}

TEST_F(Escenario, LaComparacionDeTitulosEsExacta) {
  // A sale of exactly what is held passes; one ten-thousandth of a share more does not.
  Cargar({
      {"C", "ADQ", "10/01/1998", 100, 1000},
      {"C", "TRS", "15/06/1999", 100, 1500},
  });
  EXPECT_TRUE(Valorar());
  CrearTitular("BEA");
  Cargar({
      {"C", "ADQ", "10/01/1998", 100, 1000},
      {"C", "TRS", "15/06/1999", 100.0001, 1500},
  });
  EXPECT_FALSE(Valorar());
  EXPECT_EQ(Claves(), std::vector<std::string>{"KD00003"});
}

// The run over the caller's own list (what the document does with a holder just read) is the
// run over a copy: the same lots, marks, rows, messages and their order. The list stays whole
// while a message is up (a view may draw it then), and a run told to forget its rows keeps none.
TEST_F(Escenario, LaValoracionEnSitioEsLaDeUnaCopia) {
  Cargar({
      {"O", "TRS", "12/05/1999", 50, 310000},
      {"O", "ADQ", "20/05/1999", 50, 298000},
      {"REPSOL", "ADQ", "10/01/1997", 100, 1000},
      {"REPSOL", "ACL", "10/01/1998", 10, 0},
      {"REPSOL", "VD ", "10/03/1998", 110, 55},
      {"REPSOL", "TRS", "15/06/1999", 40, 700},
      {"REPSOL", "DA ", "01/09/1999", 0, 30},
      {"REPSOL", "TRS", "01/12/1999", 70, 900},
      {"N", "DA ", "12/05/1999", 0, 1000},
      {"N", "ADQ", "20/05/1999", 50, 298000},
      {"BBVA", "ADQ", "05/05/1995", 500, 1825000},
      {"BBVA", "TRS", "14/12/1999", 600, 4290000},
  });
  const std::vector<COperacion> cargadas = operaciones;
  const bool bien = Valorar();
  const CSalidaPrueba deLaCopia = salida;
  const std::vector<COperacion> valoradas = operaciones;

  class CSalidaQueMira : public CSalidaPrueba {
   public:
    explicit CSalidaQueMira(const std::vector<COperacion>& lista_) : lista(lista_) {}
    void MensajeValoracion(const std::string& clave) override {
      CSalidaPrueba::MensajeValoracion(clave);
      for (const COperacion& op : lista) enteras = enteras && !op.descrip.empty();
    }
    const std::vector<COperacion>& lista;
    bool enteras = true;
  };
  std::vector<COperacion> propia = cargadas;
  CSalidaQueMira mira(propia);
  CValoracion enSitio(mira);
  enSitio.FijarSinFilas();
  EXPECT_EQ(enSitio.ValorarEnSitio(propia), bien);
  EXPECT_EQ(&enSitio.Operaciones(), &propia);
  ASSERT_EQ(propia.size(), valoradas.size());
  for (size_t i = 0; i < propia.size(); ++i)
    EXPECT_FALSE(propia[i].EsDistinta(valoradas[i])) << "operation " << i;
  EXPECT_EQ(mira.claves, deLaCopia.claves);
  ASSERT_FALSE(mira.claves.empty()) << "the case shows messages";
  EXPECT_TRUE(mira.enteras) << "an entry was emptied while a message was up";
  EXPECT_EQ(mira.valores, deLaCopia.valores);
  for (int g = 0; g < 2; ++g) {
    ASSERT_EQ(mira.filas[g].size(), deLaCopia.filas[g].size());
    for (size_t i = 0; i < mira.filas[g].size(); ++i) {
      const CResultado& a = mira.filas[g][i];
      const CResultado& b = deLaCopia.filas[g][i];
      EXPECT_TRUE(std::string(a.descrip) == b.descrip && a.ntitulos == b.ntitulos &&
                  a.valor_trans == b.valor_trans && a.valor_adq == b.valor_adq &&
                  a.signo == b.signo && a.anios == b.anios &&
                  std::string(a.fecha_trans) == b.fecha_trans &&
                  std::string(a.fecha_adq) == b.fecha_adq)
          << "group " << g << " row " << i;
    }
    EXPECT_TRUE(enSitio.Filas(g).empty());
  }
  ASSERT_FALSE(deLaCopia.filas[0].empty() && deLaCopia.filas[1].empty()) << "the case has rows";
}

TEST_F(Escenario, SinAdquisicionPreviaNadaDelValorSeValora) {
  // Buckets (descriptions blank-padded to 30): "O" 1, "J" 2, "E" 3, "N" 4, "I" 5, "D" 6.
  Cargar({
      {"O", "TRS", "12/05/1999", 50, 310000},
      {"O", "ADQ", "20/05/1999", 50, 298000},
      {"J", "VD ", "12/05/1999", 50, 1000},
      {"J", "ADQ", "20/05/1999", 50, 298000},
      {"E", "ACL", "12/05/1999", 5, 0},
      {"E", "ADQ", "20/05/1999", 50, 298000},
      {"N", "DA ", "12/05/1999", 0, 1000},
      {"N", "ADQ", "20/05/1999", 50, 298000},
      // A shortage after another inconsistency of the run shows no second KD00003.
      {"I", "ADQ", "10/01/1998", 10, 100},
      {"I", "TRS", "15/06/1999", 20, 150},
      {"D", "ADQ", "10/01/1998", 10, 100},
      {"D", "TRS", "15/06/1999", 10, 150},
  });
  EXPECT_FALSE(Valorar());
  // KD00001 for a sale or a rights sale, KD00003 for bonus shares or a "DA ", each time.
  EXPECT_EQ(Claves(), (std::vector<std::string>{"KD00001", "KD00001", "KD00003", "KD00003"}));
  for (const char* d : {"O", "J", "E", "N"}) {
    SCOPED_TRACE(d);
    for (int i = 0; i < NumeroOperaciones(); ++i) {
      COperacion op;
      LeerOperacion(i, op);
      if (op.descrip[0] != d[0] || op.descrip[1] != ' ') continue;
      EXPECT_EQ(op.consistente, op.operac == "ADQ" ? 1 : 0);
    }
    EsperarLote(d, "20/05/1999", 50, 298000);
  }
  EXPECT_EQ(Operacion("I", "TRS", "15/06/1999").consistente, 0);
  EsperarFilas(0, {{"D", 10, "10/01/1998", "15/06/1999", 150, 100, 'I', 2}});
}

TEST_F(Valoracion, UnaSegundaPasadaSinLaFaltaLimpiaLasMarcas) {
  Cargar({
      {"A", "ADQ", "10/01/1998", 100, 1000},
      {"A", "TRS", "15/06/1999", 150, 700},
  });
  EXPECT_FALSE(doc.Valorar());
  EXPECT_EQ(Operacion("A", "TRS", "15/06/1999").consistente, 0);
  for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
    COperacion op;
    doc.LeerOperacion(i, op);
    if (op.operac != "TRS") continue;
    op.ntitul_1 = 40;
    ASSERT_EQ(doc.GuardarOperacion(op, i), 1);
  }
  EXPECT_FALSE(doc.Inconsistente());
  EXPECT_EQ(Operacion("A", "TRS", "15/06/1999").consistente, 1);
  EsperarFilas(0, {{"A", 40, "10/01/1998", "15/06/1999", 700, 400, 'I', 2}});
  EXPECT_EQ(vista.avisos.back(), AVISO_VALORES_RECALCULADOS);
}

// ---------------------------------------------------------------------------------------------
// D. Rights sales.

TEST_F(Escenario, VentaDeDerechosQueSuperaElValorEn1999) {
  Cargar({
      {"IBERDROLA", "ADQ", "02/02/1994", 1000, 1210000},
      {"IBERDROLA", "VD ", "15/03/1999", 1000, 1300000},
  });
  EXPECT_TRUE(Valorar());
  // K = 1300000 / 1000 = 1300; X = min(1000, 1000) * 1300 = 1300000; W = Redondear(1210000 -
  // 1300000) = -90000 <= 0 in 1999: a gain row of -W = 90000 (V > 0). Held from 02/02/1994:
  // n = 5, P1 = 02/02/1998, d = 406 > 365: 6 years, F3. The lot's value becomes 0.
  EsperarFilas(1, {{"IBERDROLA", 0, "02/02/1994", "15/03/1999", 90000, 0, 'I', 6}});
  EsperarFilas(0, {});
  EsperarLote("IBERDROLA", "02/02/1994", 1000, 0);
}

TEST_F(Escenario, VentaDeDerechosQueNoSuperaElValor) {
  struct Caso {
    std::string fecha;
    double importe;
    double valor;
    size_t filas;
  };
  const std::vector<Caso> casos = {
      // K = 3: X = 100 * 3 = 300, W = 700: no row, the lot is worth 700.
      {"15/06/1999", 300, 700, 0},
      // In 1998 an excess gives no row: W = Redondear(1000 - 1300) = -300 becomes 0 (after
      // 23/03/1989).
      {"15/06/1998", 1300, 0, 0},
      // Exactly the value: W = 0 <= 0 in 1999, a gain row of -W = 0 and the lot is worth 0.
      {"15/06/1999", 1000, 0, 1},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.fecha + " " + std::to_string(c.importe));
    CrearTitular("DERECHOS " + std::to_string(++n));
    Cargar({
        {"REPSOL", "ADQ", "10/01/1998", 100, 1000},
        {"REPSOL", "VD ", c.fecha, 100, c.importe},
    });
    EXPECT_TRUE(Valorar());
    EsperarLote("REPSOL", "10/01/1998", 100, c.valor);
    if (c.filas == 0) {
      EsperarFilas(0, {});
    } else {
      // Held from 10/01/1998 to 15/06/1999: 2 years.
      EsperarFilas(0, {{"REPSOL", 0, "10/01/1998", "15/06/1999", 0, 0, 'I', 2}});
    }
    EsperarFilas(1, {});
  }
}

TEST_F(Escenario, VentaDeDerechosRepartidaEntreLotes) {
  Cargar({
      {"TELEFONICA", "ADQ", "12/03/1991", 200, 2150000},
      {"TELEFONICA", "ADQ", "04/11/1996", 150, 3412500},
      {"TELEFONICA", "VD ", "20/06/1999", 300, 135000},
  });
  EXPECT_TRUE(Valorar());
  // K = 135000 / 300 = 450. First lot: X = min(200, 300) * 450 = 90000, W = 2060000; S = 100.
  // Second lot: X = min(150, 100) * 450 = 45000, W = 3367500; S = 0.
  EsperarLote("TELEFONICA", "12/03/1991", 200, 2060000);
  EsperarLote("TELEFONICA", "04/11/1996", 150, 3367500);
  EsperarFilas(0, {});
  EsperarFilas(1, {});
}

TEST_F(Escenario, UnaVentaDeDerechosSobreLotesSinValorNoCuentaDosVecesLoCobrado) {
  Cargar({
      {"SOGECABLE", "ADQ", "10/01/1997", 100, 1000},
      {"SOGECABLE", "ADQ", "10/02/1997", 100, 1000},
      // T = 200: each lot bears X = 100 * 2400 / 200 = 1200, W = Redondear(1000 - 1200) = -200;
      // in 1998 no row, and both lots are left with value 0.
      {"SOGECABLE", "DA ", "30/06/1998", 0, 2400},
      // K = 3000 / 200 = 15. First lot: X = min(100, 200) * 15 = 1500, W = Redondear(0 - 1500)
      // = -1500 <= 0 in 1999 with V = 0: a gain row of the lot's own part, Redondear(X) = 1500;
      // S = 100. Second lot: X = min(100, 100) * 15 = 1500, the same row. 1500 + 1500 = 3000,
      // what the rights brought. Held from 10/01/1997 and 10/02/1997: n = 2, d > 365: 3 years.
      {"SOGECABLE", "VD ", "15/03/1999", 200, 3000},
  });
  EXPECT_TRUE(Valorar());
  EsperarFilas(1, {
                      {"SOGECABLE", 0, "10/01/1997", "15/03/1999", 1500, 0, 'I', 3},
                      {"SOGECABLE", 0, "10/02/1997", "15/03/1999", 1500, 0, 'I', 3},
                  });
  EsperarFilas(0, {});
  EsperarLote("SOGECABLE", "10/01/1997", 100, 0);
  EsperarLote("SOGECABLE", "10/02/1997", 100, 0);
}

TEST_F(Escenario, LotesDeValorNegativoAnterioresA1989) {
  Cargar({
      // 1988: K = 15 / 2 = 7.5, X = 2 * 7.5 = 15, W = Redondear(10 - 15) = -5; before
      // 23/03/1989 a negative value stays: the lot is worth -5.
      {"ACESA", "ADQ", "10/01/1988", 2, 10},
      {"ACESA", "VD ", "10/02/1988", 2, 15},
      {"ACESA", "ADQ", "10/01/1990", 100, 1000},
      // 1995: the first lot's value is negative and 1995 lies between 23/03/1989 and
      // 31/12/1999, so the rights go to the next lot: K = 2, X = min(100, 100) * 2 = 200,
      // W = 800.
      {"ACESA", "VD ", "10/01/1995", 100, 200},
      // P = -5 * 1 / 2 = -2.5: valor_adq Redondear(-2.5) = -2 (truncated towards zero), P < M:
      // 'I'. Held from 10/01/1988: n = 11, d > 365: 12 years, F3. The lot keeps 1 share and
      // Redondear(-5 - -2.5) = Redondear(-2.5) = -2, negative, as it is older than 23/03/1989.
      {"ACESA", "TRS", "15/06/1999", 1, 10},
      // On 31/12/1999 the rights meet the negative lot: K = 30, X = min(1, 1) * 30 = 30,
      // W = Redondear(-2 - 30) = -32 <= 0 in 1999 with V <= 0: a gain row of the whole amount
      // M = 30, and the lot keeps V = -2. S = 1 - 1 = 0, so the next lot is untouched.
      {"ACESA", "VD ", "31/12/1999", 1, 30},
  });
  EXPECT_TRUE(Valorar());
  EsperarFilas(1, {
                      {"ACESA", 1, "10/01/1988", "15/06/1999", 10, -2, 'I', 12},
                      {"ACESA", 0, "10/01/1988", "31/12/1999", 30, 0, 'I', 12},
                  });
  EsperarFilas(0, {});
  EsperarLote("ACESA", "10/01/1988", 1, -2);
  EsperarLote("ACESA", "10/01/1990", 100, 800);
}

// ---------------------------------------------------------------------------------------------
// E. Bonus shares.

TEST_F(Escenario, AccionesLiberadasEnProporcion) {
  Cargar({
      {"ENDESA", "ADQ", "10/01/1997", 100, 1000},
      {"ENDESA", "ADQ", "10/02/1997", 50, 600},
      // T = 150: Redondear(30 / 150 * 100) = 20 to the first lot, H = 10; the second (last)
      // lot Redondear(30 / 150 * 50) = 10 = H, and then the remainder 0.
      {"ENDESA", "ACL", "10/03/1997", 30, 0},
      {"SACYR", "ADQ", "10/01/1997", 100, 1000},
      {"SACYR", "ADQ", "10/02/1997", 100, 1000},
      {"SACYR", "ADQ", "10/03/1997", 100, 1000},
      // T = 300: Redondear(10 / 300 * 100) = Redondear(3.33) = 3 to each lot, H = 7, 4, 1;
      // the last lot also takes the 1 left: 103, 103, 104.
      {"SACYR", "ACL", "10/04/1997", 10, 0},
  });
  EXPECT_TRUE(Valorar());
  EsperarLote("ENDESA", "10/01/1997", 120, 1000);
  EsperarLote("ENDESA", "10/02/1997", 60, 600);
  EsperarLote("SACYR", "10/01/1997", 103, 1000);
  EsperarLote("SACYR", "10/02/1997", 103, 1000);
  EsperarLote("SACYR", "10/03/1997", 104, 1000);
  EsperarFilas(0, {});
  EsperarFilas(1, {});
}

TEST_F(Escenario, AccionesLiberadasSobreLotesSinTitulos) {
  Cargar({
      {"A", "ADQ", "10/01/1997", 100, 1000},
      // n = 2, P1 = 10/01/1998, d = 396 > 365: 3 years, a row of F3...
      {"A", "TRS", "10/02/1999", 100, 1500},
      // ...then bonus shares over a lot that holds none: T = 0, no proportion to share by.
      {"A", "ACL", "10/03/1999", 10, 0},
      {"B", "ADQ", "10/01/1998", 10, 100},
      {"B", "TRS", "15/06/1999", 10, 150},
  });
  EXPECT_FALSE(Valorar());
  EXPECT_EQ(Claves(), std::vector<std::string>{"KD00003"});
  EXPECT_EQ(Operacion("A", "ACL", "10/03/1999").consistente, 0);
  // A's rows are discarded, as for a sale of more shares than held; B is valued.
  EsperarFilas(1, {});
  EsperarFilas(0, {{"B", 10, "10/01/1998", "15/06/1999", 150, 100, 'I', 2}});
  EsperarLote("A", "10/01/1997", 0, 0);
}

TEST_F(Escenario, AccionesLiberadasSinTitulosTrasOtraFaltaNoRepitenElMensaje) {
  // Bucket order: "O" (1) before "J" (2).
  Cargar({
      {"O", "ADQ", "10/01/1998", 10, 100},
      {"O", "TRS", "15/06/1999", 20, 150},
      {"J", "ADQ", "10/01/1997", 100, 1000},
      {"J", "TRS", "10/02/1998", 100, 1500},
      {"J", "ACL", "10/03/1999", 10, 0},
  });
  EXPECT_FALSE(Valorar());
  EXPECT_EQ(Claves(), std::vector<std::string>{"KD00003"});
  EXPECT_EQ(Operacion("J", "ACL", "10/03/1999").consistente, 0);
}

// ---------------------------------------------------------------------------------------------
// F. Amounts that lower the value ("DA ").

TEST_F(Escenario, UnDAQueSuperaElValorDeUnLote) {
  Cargar({
      {"ZELTIA", "ADQ", "10/01/1999", 100, 500},
      {"ZELTIA", "ADQ", "10/02/1999", 100, 1500},
      // T = 200. First lot: X = 100 * 2000 / 200 = 1000, W = Redondear(500 - 1000) = -500 < 0
      // in 1999: a gain row of 500 dated the day of the "DA " on both sides, 0 years, F2; the
      // lot's value becomes 0. Second lot: X = 1000, W = 500.
      {"ZELTIA", "DA ", "30/06/1999", 0, 2000},
  });
  EXPECT_TRUE(Valorar());
  EsperarFilas(0, {{"ZELTIA", 0, "30/06/1999", "30/06/1999", 500, 0, 'I', 0}});
  EsperarLote("ZELTIA", "10/01/1999", 100, 0);
  EsperarLote("ZELTIA", "10/02/1999", 100, 500);
}

TEST_F(Escenario, UnDAAntesDe1999NoDaFila) {
  Cargar({
      {"ZELTIA", "ADQ", "10/01/1997", 100, 500},
      {"ZELTIA", "DA ", "30/06/1998", 0, 800},
  });
  EXPECT_TRUE(Valorar());
  EsperarFilas(0, {});
  EsperarLote("ZELTIA", "10/01/1997", 100, 0);
}

TEST_F(Escenario, UnDAEnProporcionDeLosTitulos) {
  Cargar({
      {"BBVA", "ADQ", "05/05/1995", 500, 1825000},
      {"BBVA", "ADQ", "17/09/1998", 300, 1620000},
      {"BBVA", "DA ", "30/06/1999", 0, 60000},
      // A lot sold out before the "DA " still counts in T but bears nothing (R = 0).
      {"INDRA", "ADQ", "10/01/1998", 100, 1000},
      {"INDRA", "TRS", "10/02/1998", 100, 1000},
      {"INDRA", "ADQ", "10/03/1998", 100, 1000},
      {"INDRA", "DA ", "30/06/1999", 0, 300},
  });
  EXPECT_TRUE(Valorar());
  // T = 800: X = 500 * 60000 / 800 = 37500, W = 1787500; X = 300 * 60000 / 800 = 22500,
  // W = 1597500.
  EsperarLote("BBVA", "05/05/1995", 500, 1787500);
  EsperarLote("BBVA", "17/09/1998", 300, 1597500);
  // T = 0 + 100 = 100: X = 100 * 300 / 100 = 300, W = 700.
  EsperarLote("INDRA", "10/03/1998", 100, 700);
}

// ---------------------------------------------------------------------------------------------
// H. Rounding in rows.

TEST_F(Escenario, LaMitadSeRedondeaHaciaArriba) {
  Cargar({
      {"MAPFRE", "ADQ", "10/01/1998", 2, 5},
      {"MAPFRE", "TRS", "15/06/1999", 1, 10},
  });
  EXPECT_TRUE(Valorar());
  // P = 5 * 1 / 2 = 2.5: Redondear 3. The lot keeps Redondear(5 - 2.5) = 3.
  EsperarFilas(0, {{"MAPFRE", 1, "10/01/1998", "15/06/1999", 10, 3, 'I', 2}});
  EsperarLote("MAPFRE", "10/01/1998", 1, 3);
}

TEST_F(Escenario, ElSignoDeUnaVentaQueCubreElLote) {
  struct Caso {
    double importe;
    char signo;
  };
  // P = 1000 * 50 / 100 = 500 against M.
  const std::vector<Caso> casos = {{600, 'I'}, {500, '-'}, {400, 'D'}};
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.importe);
    CrearTitular("SIGNO " + std::to_string(++n));
    Cargar({
        {"PRISA", "ADQ", "10/01/1998", 100, 1000},
        {"PRISA", "TRS", "15/06/1999", 50, c.importe},
    });
    EXPECT_TRUE(Valorar());
    EsperarFilas(0, {{"PRISA", 50, "10/01/1998", "15/06/1999", c.importe, 500, c.signo, 2}});
  }
}

// ---------------------------------------------------------------------------------------------
// J. Order of the securities.

TEST_F(Escenario, LosValoresVanPorCubetasNoPorOrdenAlfabetico) {
  // As held in the C(30) field: "B" and "U" fall in bucket 13, "P" in bucket 14. Inside a
  // bucket the description met last comes first ("U" after "B" in index order).
  ASSERT_EQ(AnchoDescripcion(), 30);
  EXPECT_EQ(CMapaHash<int>::Cubeta(std::string("B") + std::string(29, ' ')), 13u);
  EXPECT_EQ(CMapaHash<int>::Cubeta(std::string("U") + std::string(29, ' ')), 13u);
  EXPECT_EQ(CMapaHash<int>::Cubeta(std::string("P") + std::string(29, ' ')), 14u);
  Cargar({
      {"P", "ADQ", "10/01/1998", 10, 100},
      {"P", "TRS", "15/06/1999", 10, 200},
      {"B", "ADQ", "10/01/1998", 10, 100},
      {"B", "TRS", "15/06/1999", 10, 300},
      {"U", "ADQ", "10/01/1998", 10, 100},
      {"U", "TRS", "15/06/1999", 10, 400},
  });
  EXPECT_TRUE(Valorar());
  EsperarFilas(0, {
                      {"U", 10, "10/01/1998", "15/06/1999", 400, 100, 'I', 2},
                      {"B", 10, "10/01/1998", "15/06/1999", 300, 100, 'I', 2},
                      {"P", 10, "10/01/1998", "15/06/1999", 200, 100, 'I', 2},
                  });
}

// ---------------------------------------------------------------------------------------------
// Descriptions in rows.

TEST_F(Valoracion, UnaDescripcionLargaSeCortaAQuinceBytes) {
  Cargar({
      {"TELEFONICA MOVILES SA", "ADQ", "10/01/1998", 10, 100},
      {"TELEFONICA MOVILES SA", "TRS", "15/06/1999", 10, 200},
  });
  EXPECT_TRUE(doc.Valorar());
  const std::vector<CResultado> filas = Leer(0);
  ASSERT_EQ(filas.size(), 1u);
  EXPECT_STREQ(filas[0].descrip, "TELEFONICA MOVI");
  const std::string bytes = LeerFichero(Ruta(0));
  ASSERT_EQ(bytes.size(), 72u);
  EXPECT_EQ(bytes.substr(0, 16), std::string("TELEFONICA MOVI") + '\0');
}

// ---------------------------------------------------------------------------------------------
// Order numbers: every run stores the holder's operations numbered 1, 2, 3, ... in list order.

TEST_F(Valoracion, LaPasadaNumeraLasOperacionesDesdeUno) {
  Cargar({
      {"REPSOL", "ADQ", "10/01/1998", 100, 1000},
      {"BBVA", "ADQ", "05/05/1995", 500, 1825000},
      {"REPSOL", "TRS", "15/06/1999", 40, 700},
  });
  for (int vez = 0; vez < 5; ++vez) {
    COperacion op;
    doc.LeerOperacion(1, op);
    ASSERT_EQ(doc.GuardarOperacion(op, 1), 1);
  }
  for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
    COperacion op;
    doc.LeerOperacion(i, op);
    EXPECT_EQ(op.n_orden, i + 1) << i;
  }
  EXPECT_EQ(CAccesoDoc::SiguienteOrden(doc), 4);
  // The table holds the same numbers.
  doc.SeleccionarTitular("ANA");
  std::vector<int32_t> numeros;
  for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
    COperacion op;
    doc.LeerOperacion(i, op);
    numeros.push_back(op.n_orden);
  }
  std::sort(numeros.begin(), numeros.end());
  EXPECT_EQ(numeros, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(CAccesoDoc::SiguienteOrden(doc), 4);
}

TEST_F(Valoracion, UnaOperacionNuevaSigueOrdenandoseTrasLasDeSuDia) {
  Cargar({
      {"ENDESA", "ADQ", "10/05/1999", 100, 1000},
      {"ENDESA", "TRS", "20/05/1999", 10, 150},
  });
  // A sale stored now on the day of the purchase sorts after it and is matched against it.
  Guardar(Nueva({"ENDESA", "TRS", "10/05/1999", 50, 600}));
  EXPECT_TRUE(doc.Valorar());
  // P = 1000 * 50 / 100 = 500, same day: 1 year; then the 10: P = 500 * 10 / 50 = 100.
  EsperarFilas(0, {
                      {"ENDESA", 50, "10/05/1999", "10/05/1999", 600, 500, 'I', 1},
                      {"ENDESA", 10, "10/05/1999", "20/05/1999", 150, 100, 'I', 1},
                  });
  // A purchase stored now on that day sorts after the day's sale and is not sold by it; the
  // sale of 20/05 still takes the older lot first. The rows do not change.
  Guardar(Nueva({"ENDESA", "ADQ", "10/05/1999", 5, 1}));
  EXPECT_TRUE(doc.Valorar());
  EsperarFilas(0, {
                      {"ENDESA", 50, "10/05/1999", "10/05/1999", 600, 500, 'I', 1},
                      {"ENDESA", 10, "10/05/1999", "20/05/1999", 150, 100, 'I', 1},
                  });
  EsperarLote("ENDESA", "10/05/1999", 40, 400);
  COperacion nueva;
  doc.LeerOperacion(doc.NumeroOperaciones() - 1, nueva);
  EXPECT_EQ(nueva.ntitul_1, 5);
  EXPECT_EQ(nueva.ntitul_2, 5);
  EXPECT_EQ(nueva.valor, 1);
  EXPECT_EQ(nueva.n_orden, 4);
}

TEST_F(Valoracion, TrescientasEdicionesNoCambianLosResultados) {
  // 40 operations: REPSOL with a purchase and a sale on the same day, and 19 other securities
  // with a purchase and a sale each.
  std::vector<Op> ops = {
      {"REPSOL", "ADQ", "10/05/1999", 100, 1000},
      {"REPSOL", "TRS", "10/05/1999", 100, 1200},
  };
  for (int k = 0; k < 19; ++k) {
    const std::string d = "VALOR " + std::to_string(k);
    ops.push_back({d, "ADQ", "10/01/1998", 10.0 + k, 1000.0 + k});
    ops.push_back({d, "TRS", "15/06/1999", 5, 900.0 + k});
  }
  Cargar(ops);
  ASSERT_EQ(doc.NumeroOperaciones(), 40);
  EXPECT_TRUE(doc.Valorar());
  const std::string f2 = LeerFichero(Ruta(0));
  const std::string f3 = LeerFichero(Ruta(1));
  ASSERT_EQ(f2.size(), 20u * 72);
  EXPECT_TRUE(f3.empty());

  // Every edit stores an operation (a fresh order number), values the holder and stores all
  // 40 back. Without numbering from 1, numbers would grow by 40 an edit and leave the 4 digits
  // of the field after some 250 edits.
  for (int edicion = 0; edicion < 300; ++edicion) {
    const int i = 2 + (edicion * 7) % 38;  // never the REPSOL pair
    COperacion op;
    doc.LeerOperacion(i, op);
    ASSERT_EQ(doc.GuardarOperacion(op, i), 1) << "edit " << edicion;
    ASSERT_LE(CAccesoDoc::SiguienteOrden(doc), 41) << "edit " << edicion;
  }
  EXPECT_EQ(LeerFichero(Ruta(0)), f2);
  EXPECT_FALSE(Existe(1));
  EXPECT_TRUE(Claves().empty());
  EXPECT_FALSE(doc.Inconsistente());
  doc.SeleccionarTitular("ANA");
  int32_t mayor = 0;
  for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
    COperacion op;
    doc.LeerOperacion(i, op);
    mayor = std::max(mayor, op.n_orden);
  }
  EXPECT_EQ(mayor, 40);
  EXPECT_EQ(CAccesoDoc::SiguienteOrden(doc), 41);
  EXPECT_TRUE(doc.Valorar());
  EXPECT_EQ(LeerFichero(Ruta(0)), f2);
}

TEST_F(Valoracion, CambiarElImporteDeUnaCompraNoLaPasaTrasLaVentaDeSuDia) {
  Cargar({
      {"ENDESA", "ADQ", "10/05/1999", 100, 1000},
      {"ENDESA", "TRS", "10/05/1999", 100, 1200},
  });
  COperacion compra = Operacion("ENDESA", "ADQ", "10/05/1999");
  compra.importe = 1100;
  int i = 0;
  for (; i < doc.NumeroOperaciones(); ++i) {
    COperacion op;
    doc.LeerOperacion(i, op);
    if (op.registro == compra.registro) break;
  }
  ASSERT_EQ(doc.GuardarOperacion(compra, i), 1);
  // The purchase keeps its place before the sale: P = 1100 * 100 / 100 = 1100 < 1200, 'I', the
  // same day: 1 year. The lot is sold out.
  EXPECT_TRUE(Claves().empty());
  EXPECT_FALSE(doc.Inconsistente());
  EXPECT_EQ(Operacion("ENDESA", "TRS", "10/05/1999").consistente, 1);
  EsperarFilas(0, {{"ENDESA", 100, "10/05/1999", "10/05/1999", 1200, 1100, 'I', 1}});
  EsperarLote("ENDESA", "10/05/1999", 0, 0);
  // Selecting the holder again values it the same.
  doc.SeleccionarTitular("ANA");
  EsperarLote("ENDESA", "10/05/1999", 0, 0);
  EXPECT_TRUE(doc.Valorar());
  EsperarFilas(0, {{"ENDESA", 100, "10/05/1999", "10/05/1999", 1200, 1100, 'I', 1}});
}

TEST_F(Valoracion, UnaEdicionValoraComoLaRecargaSiguiente) {
  // Three securities whose operations crowd on two days, edited at random: an amount, the
  // shares, the date or the security of one operation at a time. After every edit, what the
  // run gave (results files, lots, marks) must be what the next reload and run give.
  const std::vector<std::string> valores = {"ENDESA", "REPSOL", "BBVA"};
  const std::vector<std::string> fechas = {"10/05/1999", "10/05/1999", "12/05/1999", "15/01/1998"};
  std::vector<Op> ops;
  for (const std::string& v : valores) {
    ops.push_back({v, "ADQ", "15/01/1998", 100, 1000});
    ops.push_back({v, "ADQ", "10/05/1999", 50, 700});
    ops.push_back({v, "TRS", "10/05/1999", 60, 900});
    ops.push_back({v, "ADQ", "10/05/1999", 20, 300});
    ops.push_back({v, "DA ", "12/05/1999", 0, 150});
    ops.push_back({v, "TRS", "12/05/1999", 30, 800});
  }
  Cargar(ops);
  struct Estado {
    std::string f2, f3;
    bool inconsistente;
    std::vector<std::vector<double>> lotes;  // registro, ntitul_2, valor, consistente
  };
  auto estado = [&] {
    Estado e{LeerFichero(Ruta(0)), LeerFichero(Ruta(1)), doc.Inconsistente(), {}};
    for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
      COperacion op;
      doc.LeerOperacion(i, op);
      e.lotes.push_back({static_cast<double>(op.registro), op.ntitul_2, op.valor,
                         static_cast<double>(op.consistente)});
    }
    std::sort(e.lotes.begin(), e.lotes.end());
    return e;
  };
  std::mt19937 azar(20261218);
  auto hasta = [&](size_t n) { return static_cast<size_t>(azar() % n); };
  for (int edicion = 0; edicion < 60; ++edicion) {
    SCOPED_TRACE("edit " + std::to_string(edicion));
    const int i = static_cast<int>(hasta(static_cast<size_t>(doc.NumeroOperaciones())));
    COperacion op;
    doc.LeerOperacion(i, op);
    switch (hasta(4)) {
      case 0:
        op.importe += 10 * static_cast<double>(1 + hasta(50));
        break;
      case 1:
        if (op.operac != "DA ") op.ntitul_1 = static_cast<double>(10 + hasta(60));
        break;
      case 2:
        op.fecha = Almacenada(fechas[hasta(fechas.size())]);
        break;
      default:
        op.descrip = valores[hasta(valores.size())];
        break;
    }
    ASSERT_EQ(doc.GuardarOperacion(op, i), 1);
    const Estado tras = estado();
    doc.SeleccionarTitular("ANA");
    doc.Valorar();
    const Estado recarga = estado();
    ASSERT_EQ(tras.f2, recarga.f2);
    ASSERT_EQ(tras.f3, recarga.f3);
    ASSERT_EQ(tras.inconsistente, recarga.inconsistente);
    ASSERT_EQ(tras.lotes, recarga.lotes);
  }
}

TEST_F(Valoracion, UnTitularDeMasDe9999OperacionesNumeraPorValor) {
  // 9,998 purchases from 1960 to 1989 over two securities, numbered 1 ... 9,998: the next, 9,999,
  // still fits four digits. The 9,999th operation makes the holder number per security, so that the
  // 10,000th can still be stored (holder-wide it would take 10,000).
  std::vector<COperacion> nuevas;
  for (int k = 0; k < 9998; ++k) {
    char fecha[16];
    std::snprintf(fecha, sizeof fecha, "%04d%02d%02d", 1960 + k / 336, 1 + k / 28 % 12, 1 + k % 28);
    nuevas.push_back(Nueva({k < 5000 ? "A" : "B", "ADQ", "", 1, 10}));
    nuevas.back().fecha = fecha;
  }
  ASSERT_EQ(doc.ImportarOperaciones(nuevas), 9998);
  EXPECT_EQ(CAccesoDoc::SiguienteOrden(doc), 9999);
  Guardar(Nueva({"C", "ADQ", "10/05/1999", 100, 1000}));
  // 5000 of A, 4998 of B, 1 of C.
  EXPECT_EQ(CAccesoDoc::SiguienteOrden(doc), 5001);
  Guardar(Nueva({"C", "TRS", "10/05/1999", 100, 1200}));
  EXPECT_EQ(CAccesoDoc::SiguienteOrden(doc), 5001);
  EXPECT_TRUE(Claves().empty());
  // The sale follows the purchase of its day: P = 1000 * 100 / 100 = 1000, 1 year.
  EsperarFilas(0, {{"C", 100, "10/05/1999", "10/05/1999", 1200, 1000, 'I', 1}});
  doc.SeleccionarTitular("ANA");
  ASSERT_EQ(doc.NumeroOperaciones(), 10000);
  int32_t esperado = 0;
  std::string anterior;
  for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
    COperacion op;
    doc.LeerOperacion(i, op);
    if (op.descrip != anterior) esperado = 0;
    anterior = op.descrip;
    ASSERT_EQ(op.n_orden, ++esperado) << i;
  }
  EXPECT_EQ(CAccesoDoc::SiguienteOrden(doc), 5001);
}

// ---------------------------------------------------------------------------------------------
// B. The next event, on a list of its own.

TEST_F(Escenario, UnEventoDeOrdenCeroSoloSeTomaUnaVez) {
  // Order number 0 is how a blank numeric field reads. Taking it must move the position on: a
  // position of order number 0 would otherwise find the same event again, for ever.
  auto op = [](const char* codigo, const char* fecha, int32_t n_orden, int32_t registro) {
    COperacion o;
    o.descrip = "X";
    o.operac = codigo;
    o.fecha = fecha;
    o.n_orden = n_orden;
    o.registro = registro;
    o.ntitul_1 = o.ntitul_2 = 100;
    o.importe = o.valor = 1000;
    return o;
  };
  std::vector<COperacion> lista = {op("ADQ", "19980110", 0, 1), op("DA ", "19990630", 0, 2),
                                   op("TRS", "19990701", 0, 3)};
  CSalidaPrueba salida;
  CValoracion valoracion(salida);
  CPosicion posicion;
  CTransmision evento;
  ASSERT_TRUE(valoracion.SiguienteTransmision(posicion, evento, lista));
  EXPECT_EQ(evento.indice, 1);
  EXPECT_EQ(evento.ntitulos, 0);  // a "DA " has no shares
  EXPECT_EQ(evento.importe, 1000);
  EXPECT_EQ(evento.disponibles, 100);
  EXPECT_EQ(posicion.fecha, "30061999");
  EXPECT_EQ(posicion.operac, "DA ");
  ASSERT_TRUE(valoracion.SiguienteTransmision(posicion, evento, lista));
  EXPECT_EQ(evento.indice, 2);
  EXPECT_EQ(evento.ntitulos, 100);
  EXPECT_FALSE(valoracion.SiguienteTransmision(posicion, evento, lista));
}

TEST_F(Valoracion, UnaPasadaConOrdenesCeroTermina) {
  // The same in a whole run, in a child process with a time limit so that a run that never
  // ends fails the test instead of hanging it.
  const std::string id = doc.Titulares().Buscar("ANA")->id;
  for (const char* fila : {"ADQ19980110", "DA 19990630", "ACL19990701"}) {
    CBaseDatos base{inst.Entorno()};
    base.Configurar(inst.Datos(), 0, 1, "");
    CTabla tabla{inst.Entorno()};
    tabla.FijarBaseDatos(&base);
    ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1), 1);
    ASSERT_EQ(tabla.AnadirRegistro(), 1);
    const int32_t cero = 0;
    const double cien = 100, mil = 1000;
    ASSERT_EQ(tabla.EscribirTexto("idtitular", id), 1);
    ASSERT_EQ(tabla.EscribirTexto("descrip", "X"), 1);
    ASSERT_EQ(tabla.EscribirTexto("operac", std::string(fila, 3)), 1);
    ASSERT_EQ(tabla.EscribirTexto("fecha", std::string(fila + 3)), 1);
    ASSERT_EQ(tabla.EscribirCampo("n_orden", &cero, TIPO_ENTERO, 4), 1);
    ASSERT_EQ(tabla.EscribirCampo("ntitul_1", &cien, TIPO_DOBLE, 8), 1);
    ASSERT_EQ(tabla.EscribirCampo("importe", &mil, TIPO_DOBLE, 8), 1);
  }
  doc.SeleccionarTitular("ANA");
  CProcesoHijo hijo([&](CProcesoHijo&) {
    doc.Valorar();
    COperacion lote;
    for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
      doc.LeerOperacion(i, lote);
      if (lote.operac == "ADQ") break;
    }
    // The "DA " once: Redondear(1000 - 100 * 1000 / 100) = 0; the bonus shares once: 200.
    return lote.valor == 0 && lote.ntitul_2 == 200 ? 0 : 1;
  });
  EXPECT_EQ(hijo.Terminar(20), 0);
}

// ---------------------------------------------------------------------------------------------
// The example holder of the documentation (cartera-familia.csv), stored in its file's order.

TEST_F(Escenario, LaCarteraDeEjemplo) {
  Cargar({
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
      {"ACERINOX", "TRS", "12/05/1999", 50, 310000},
      {"ACERINOX", "ADQ", "20/05/1999", 50, 298000},
  });
  EXPECT_FALSE(Valorar());
  // ACERINOX: the sale of 12/05/1999 has no earlier purchase.
  EXPECT_EQ(Claves(), std::vector<std::string>{"KD00001"});
  EXPECT_EQ(Operacion("ACERINOX", "TRS", "12/05/1999").consistente, 0);

  // Securities by bucket: TELEFONICA 2, BBVA 6, ACERINOX 7, IBERDROLA 8, ENDESA 9, REPSOL 13.
  //
  // TELEFONICA. Rights of 20/06/1997: K = 157500 / 350 = 450; lot 1 X = 200 * 450 = 90000,
  //   value 2060000; lot 2 X = 150 * 450 = 67500, value 3345000. Bonus shares of 15/01/1998,
  //   T = 350: lot 1 Redondear(18 / 350 * 200) = Redondear(10.29) = 10, 210 shares, H = 8; lot 2
  //   Redondear(18 / 350 * 150) = Redondear(7.71) = 8, 158 shares.
  //   Sale of 22/02/1999, 250 for 9875000: lot 1 sold out, 210 * 9875000 / 250 = 8295000 against
  //   2060000, 'I'; n = 8, P1 = 12/03/1998, d = 347: 8 years. S = 40, M = 1580000. Lot 2:
  //   P = 3345000 * 40 / 158 = 846835.44, 'I'; n = 3, P1 = 04/11/1998, d = 110: 3 years; lot 2
  //   keeps 118 and Redondear(3345000 - 846835.44) = 2498165.
  //   Sale of 03/11/1999, 80 for 3496000: P = 2498165 * 80 / 118 = 1693671.19; n = 3, d = 364: 3;
  //   lot 2 keeps 38 and Redondear(2498165 - 1693671.19) = Redondear(804493.81) = 804494.
  // BBVA. "DA " of 30/06/1999, T = 800: lot 1 X = 500 * 60000 / 800 = 37500, 1787500; lot 2
  //   X = 22500, 1597500. Sale of 14/12/1999, 600 for 4290000: lot 1 sold out, 500 * 4290000 /
  //   600 = 3575000 against 1787500; n = 4, d > 365: 5 years, F3. S = 100, M = 715000. Lot 2:
  //   P = 1597500 * 100 / 300 = 532500; n = 1, d = 453: 2 years, F2; keeps 200 and 1065000.
  // IBERDROLA. Rights of 15/03/1999: X = 1000 * 1300 = 1300000 > 1210000, a gain row of 90000;
  //   n = 5, P1 = 02/02/1998, d = 406: 6 years. Value 0. Sale of 29/10/1999, 400 for 880000:
  //   P = 0 * 400 / 1000 = 0 < 880000, 'I', 6 years; keeps 600 and 0.
  // ENDESA. Sale of 21/10/1997 (no row, 1997): the first lot (order 13 < 15) P = 420000 * 50 /
  //   120 = 175000, keeps 70 and 245000. Sale of 08/04/1999, 150 for 594000, T = 150: lot 1
  //   sold out, 70 * 594000 / 150 = 277200 against 245000; n = 2, P1 = 21/10/1998, d = 169: 2.
  //   S = 80, M = 316800: lot 2 P = 282000 * 80 / 80 = 282000, 'I', 2; sold out.
  // REPSOL. P = 350000 * 40 / 100 = 140000 against 245000; 2 years; keeps 60 and 210000.
  EsperarFilas(0, {
                      {"BBVA", 100, "17/09/1998", "14/12/1999", 715000, 532500, 'I', 2},
                      {"ENDESA", 70, "21/10/1997", "08/04/1999", 277200, 245000, 'I', 2},
                      {"ENDESA", 80, "21/10/1997", "08/04/1999", 316800, 282000, 'I', 2},
                      {"REPSOL", 40, "10/01/1998", "15/06/1999", 245000, 140000, 'I', 2},
                  });
  EsperarFilas(1, {
                      {"TELEFONICA", 210, "12/03/1991", "22/02/1999", 8295000, 2060000, 'I', 8},
                      {"TELEFONICA", 40, "04/11/1996", "22/02/1999", 1580000, 846835, 'I', 3},
                      {"TELEFONICA", 80, "04/11/1996", "03/11/1999", 3496000, 1693671, 'I', 3},
                      {"BBVA", 500, "05/05/1995", "14/12/1999", 3575000, 1787500, 'I', 5},
                      {"IBERDROLA", 0, "02/02/1994", "15/03/1999", 90000, 0, 'I', 6},
                      {"IBERDROLA", 400, "02/02/1994", "29/10/1999", 880000, 0, 'I', 6},
                  });
  EsperarLote("TELEFONICA", "12/03/1991", 0, 0);
  EsperarLote("TELEFONICA", "04/11/1996", 38, 804494);
  EsperarLote("BBVA", "05/05/1995", 0, 0);
  EsperarLote("BBVA", "17/09/1998", 200, 1065000);
  EsperarLote("REPSOL", "10/01/1998", 60, 210000);
  EsperarLote("IBERDROLA", "02/02/1994", 600, 0);
  EsperarLote("ACERINOX", "20/05/1999", 50, 298000);
  for (int i = 0; i < NumeroOperaciones(); ++i) {
    COperacion op;
    LeerOperacion(i, op);
    if (op.descrip.rfind("ENDESA", 0) == 0 && op.operac == "ADQ") {
      EXPECT_EQ(op.ntitul_2, 0);
      EXPECT_EQ(op.valor, 0);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// One row per rule that no other case holds: each fails when its rule is broken.

TEST_F(Escenario, CadaReglaConSuCaso) {
  struct Lote {
    std::string descrip, fecha;
    double ntitul_2, valor;
  };
  struct Regla {
    const char* regla;
    std::vector<Op> ops;
    std::vector<Fila> f2, f3;
    std::vector<Lote> lotes;
    std::vector<std::string> claves;
  };
  const std::vector<Regla> reglas = {
      // C.2: R = 50 < S = 80, the lot sold out on its own date: 1 year. Redondear(50 * 1000 /
      // 80) = 625 >= 500: 'I'. Then S = 30, M = 375: P = 600 * 30 / 50 = 360 < 375, 0 years: 1.
      {"anios 1 when a sold-out lot shares the sale's date",
       {{"ENDESA", "ADQ", "10/05/1999", 50, 500},
        {"ENDESA", "ADQ", "10/05/1999", 50, 600},
        {"ENDESA", "TRS", "10/05/1999", 80, 1000}},
       {{"ENDESA", 50, "10/05/1999", "10/05/1999", 625, 500, 'I', 1},
        {"ENDESA", 30, "10/05/1999", "10/05/1999", 375, 360, 'I', 1}},
       {},
       {},
       {}},
      // C.2: 100 * 1500 / 150 = 1000 against Redondear(1000.6) = 1001: 'D'. Then S = 50,
      // M = 500: P = 1000 * 50 / 100 = 500 = M: '-'.
      {"valor_adq = Redondear(V) of a sold-out lot",
       {{"BBVA", "ADQ", "10/01/1998", 100, 1000.6},
        {"BBVA", "ADQ", "10/02/1998", 100, 1000},
        {"BBVA", "TRS", "15/06/1999", 150, 1500}},
       {{"BBVA", 100, "10/01/1998", "15/06/1999", 1000, 1001, 'D', 2},
        {"BBVA", 50, "10/02/1998", "15/06/1999", 500, 500, '-', 2}},
       {},
       {{"BBVA", "10/01/1998", 0, 0}, {"BBVA", "10/02/1998", 50, 500}},
       {}},
      // C.2: 100 * 1500 / 150 = 1000 against Redondear(1000) = 1000: a tie of a sold-out lot
      // is 'I'.
      {"a tie of a sold-out lot gives 'I'",
       {{"BBVA", "ADQ", "10/01/1998", 100, 1000},
        {"BBVA", "ADQ", "10/02/1998", 100, 1000},
        {"BBVA", "TRS", "15/06/1999", 150, 1500}},
       {{"BBVA", 100, "10/01/1998", "15/06/1999", 1000, 1000, 'I', 2},
        {"BBVA", 50, "10/02/1998", "15/06/1999", 500, 500, '-', 2}},
       {},
       {},
       {}},
      // C.3: P = 1001 * 40 / 100 = 400.4 > M = 400: 'D', although both round to 400.
      {"the sign compares the unrounded P and M",
       {{"PRISA", "ADQ", "10/01/1998", 100, 1001}, {"PRISA", "TRS", "15/06/1999", 40, 400}},
       {{"PRISA", 40, "10/01/1998", "15/06/1999", 400, 400, 'D', 2}},
       {},
       {{"PRISA", "10/01/1998", 60, 601}},
       {}},
      // C.3: P = -1000 * 40 / 100 = -400 < 500: 'I'; n = 10, d = 449: 11 years. V' =
      // Redondear(-1000 - -400) = -600: a lot of 23/03/1989 keeps 0, one of the day before -600.
      {"a negative remainder becomes 0 from 23/03/1989 on",
       {{"UNION", "ADQ", "23/03/1989", 100, -1000}, {"UNION", "TRS", "15/06/1999", 40, 500}},
       {},
       {{"UNION", 40, "23/03/1989", "15/06/1999", 500, -400, 'I', 11}},
       {{"UNION", "23/03/1989", 60, 0}},
       {}},
      {"a negative remainder stays before 23/03/1989",
       {{"UNION", "ADQ", "22/03/1989", 100, -1000}, {"UNION", "TRS", "15/06/1999", 40, 500}},
       {},
       {{"UNION", 40, "22/03/1989", "15/06/1999", 500, -400, 'I', 11}},
       {{"UNION", "22/03/1989", 60, -600}},
       {}},
      // D.2: the first lot is worth Redondear(10 - 2 * 7.5) = -5 (1988). Rights of 100 for 200,
      // K = 2. On 22/03/1989 they meet it: X = min(2, 100) * 2 = 4, W = Redondear(-5 - 4) = -9,
      // kept before 23/03/1989; S = 98 to the second lot: X = 196, W = 804.
      {"rights before 23/03/1989 meet a negative lot",
       {{"ACESA", "ADQ", "10/01/1988", 2, 10},
        {"ACESA", "VD ", "10/02/1988", 2, 15},
        {"ACESA", "ADQ", "10/01/1989", 100, 1000},
        {"ACESA", "VD ", "22/03/1989", 100, 200}},
       {},
       {},
       {{"ACESA", "10/01/1988", 2, -9}, {"ACESA", "10/01/1989", 100, 804}},
       {}},
      // From 23/03/1989 they pass it: the second lot takes X = 100 * 2 = 200, W = 800.
      {"rights from 23/03/1989 pass a negative lot",
       {{"ACESA", "ADQ", "10/01/1988", 2, 10},
        {"ACESA", "VD ", "10/02/1988", 2, 15},
        {"ACESA", "ADQ", "10/01/1989", 100, 1000},
        {"ACESA", "VD ", "23/03/1989", 100, 200}},
       {},
       {},
       {{"ACESA", "10/01/1988", 2, -5}, {"ACESA", "10/01/1989", 100, 800}},
       {}},
      {"rights of 30/12/1999 still pass a negative lot",
       {{"ACESA", "ADQ", "10/01/1988", 2, 10},
        {"ACESA", "VD ", "10/02/1988", 2, 15},
        {"ACESA", "ADQ", "10/01/1989", 100, 1000},
        {"ACESA", "VD ", "30/12/1999", 100, 200}},
       {},
       {},
       {{"ACESA", "10/01/1988", 2, -5}, {"ACESA", "10/01/1989", 100, 800}},
       {}},
      // On 31/12/1999 they meet it: X = 4, W = -9 <= 0 in 1999 with V <= 0: a gain of
      // Redondear(X) = 4, the lot keeps -5; n = 11, d = 720: 12 years. S = 98: X = 196, W = 804.
      {"rights of 31/12/1999 meet a negative lot",
       {{"ACESA", "ADQ", "10/01/1988", 2, 10},
        {"ACESA", "VD ", "10/02/1988", 2, 15},
        {"ACESA", "ADQ", "10/01/1989", 100, 1000},
        {"ACESA", "VD ", "31/12/1999", 100, 200}},
       {},
       {{"ACESA", 0, "10/01/1988", "31/12/1999", 4, 0, 'I', 12}},
       {{"ACESA", "10/01/1988", 2, -5}, {"ACESA", "10/01/1989", 100, 804}},
       {}},
      // D.3: K = 3; the first lot takes X = 100 * 3 = 300, W = 700, and S = 0: the second lot,
      // worth 0, is left alone (X = 0 would give W = 0 <= 0 and a row of 0).
      {"rights all placed leave the next lots alone",
       {{"REPSOL", "ADQ", "10/01/1998", 100, 1000},
        {"REPSOL", "ADQ", "10/02/1998", 100, 0},
        {"REPSOL", "VD ", "15/06/1999", 100, 300}},
       {},
       {},
       {{"REPSOL", "10/01/1998", 100, 700}, {"REPSOL", "10/02/1998", 100, 0}},
       {}},
      // D.4: K = 50.6 / 100 = 0.506, X = 100 * 0.506 = 50.6, W = Redondear(949.4) = 949.
      {"rights: W = Redondear(V - X)",
       {{"REPSOL", "ADQ", "10/01/1998", 100, 1000}, {"REPSOL", "VD ", "15/06/1999", 100, 50.6}},
       {},
       {},
       {{"REPSOL", "10/01/1998", 100, 949}},
       {}},
      // D.5: X = 1300, W = -300, but on 31/12/1998 no row: the value becomes 0.
      {"rights of 31/12/1998 give no row",
       {{"REPSOL", "ADQ", "10/01/1998", 100, 1000}, {"REPSOL", "VD ", "31/12/1998", 100, 1300}},
       {},
       {},
       {{"REPSOL", "10/01/1998", 100, 0}},
       {}},
      // D.5: rights sold on the lot's own date: a gain of 300 with 0 years.
      {"rights on the lot's own date: 0 years",
       {{"REPSOL", "ADQ", "15/06/1999", 100, 1000}, {"REPSOL", "VD ", "15/06/1999", 100, 1300}},
       {{"REPSOL", 0, "15/06/1999", "15/06/1999", 300, 0, 'I', 0}},
       {},
       {{"REPSOL", "15/06/1999", 100, 0}},
       {}},
      // A.7.4: 150 rights against 100 shares: KD00003, nothing of the security valued.
      {"rights of more shares than held",
       {{"REPSOL", "ADQ", "10/01/1998", 100, 1000}, {"REPSOL", "VD ", "15/06/1999", 150, 300}},
       {},
       {},
       {{"REPSOL", "10/01/1998", 100, 1000}},
       {"KD00003"}},
      // A.7.4: bonus shares are exempt: 20 on 10 held, Redondear(20 / 10 * 10) = 20.
      {"bonus shares of more shares than held",
       {{"SACYR", "ADQ", "10/01/1998", 10, 100}, {"SACYR", "ACL", "10/02/1998", 20, 0}},
       {},
       {},
       {{"SACYR", "10/01/1998", 30, 100}},
       {}},
      // E.2: T = 310, N = 5: Redondear(5 / 310 * 100) = 2 for the first two lots (H = 3, 1),
      // the third gets min(2, 1) = 1 and H = 0, so the last gets nothing.
      {"bonus shares are capped at those still to give",
       {{"SACYR", "ADQ", "10/01/1997", 100, 1000},
        {"SACYR", "ADQ", "10/02/1997", 100, 1000},
        {"SACYR", "ADQ", "10/03/1997", 100, 1000},
        {"SACYR", "ADQ", "10/04/1997", 10, 100},
        {"SACYR", "ACL", "10/05/1997", 5, 0}},
       {},
       {},
       {{"SACYR", "10/01/1997", 102, 1000},
        {"SACYR", "10/02/1997", 102, 1000},
        {"SACYR", "10/03/1997", 101, 1000},
        {"SACYR", "10/04/1997", 10, 100}},
       {}},
      // F.1: the 1988 lot is worth -5 and bears nothing; T = 102, the other lot bears
      // X = 100 * 510 / 102 = 500, W = 500.
      {"a DA skips a lot of negative value",
       {{"ACESA", "ADQ", "10/01/1988", 2, 10},
        {"ACESA", "VD ", "10/02/1988", 2, 15},
        {"ACESA", "ADQ", "10/01/1990", 100, 1000},
        {"ACESA", "DA ", "30/06/1999", 0, 510}},
       {},
       {},
       {{"ACESA", "10/01/1988", 2, -5}, {"ACESA", "10/01/1990", 100, 500}},
       {}},
      // F.2: X = 100 * 0.6 / 100 = 0.6, W = Redondear(999.4) = 999.
      {"a DA: W = Redondear(V - X)",
       {{"ZELTIA", "ADQ", "10/01/1998", 100, 1000}, {"ZELTIA", "DA ", "30/06/1999", 0, 0.6}},
       {},
       {},
       {{"ZELTIA", "10/01/1998", 100, 999}},
       {}},
      // F.4: X = 800, W = -300 on 31/12/1998: no row, the value becomes 0.
      {"a DA of 31/12/1998 gives no row",
       {{"ZELTIA", "ADQ", "10/01/1997", 100, 500}, {"ZELTIA", "DA ", "31/12/1998", 0, 800}},
       {},
       {},
       {{"ZELTIA", "10/01/1997", 100, 0}},
       {}},
      // J: "CAÑA" blank-padded hashes, bytes taken as signed, to bucket 0 (unsigned: 13); "C"
      // to 10. So CAÑA comes first.
      {"the hash takes bytes as signed",
       {{"C", "ADQ", "10/01/1998", 10, 100},
        {"C", "TRS", "15/06/1999", 10, 200},
        {"CA\xD1"
         "A",
         "ADQ", "10/01/1998", 10, 100},
        {"CA\xD1"
         "A",
         "TRS", "15/06/1999", 10, 300}},
       {{"CA\xD1"
         "A",
         10, "10/01/1998", "15/06/1999", 300, 100, 'I', 2},
        {"C", 10, "10/01/1998", "15/06/1999", 200, 100, 'I', 2}},
       {},
       {},
       {}},
      // C.2 in its order: Redondear(7 * 45 / 10) = Redondear(31.5) = 32 (7 / 10 * 45 gives
      // 31.499999999999996 and 31). Then S = 3, M = 13.5: P = 30 * 3 / 3 = 30 > 13.5: 'D'.
      {"R * M / S, not R / S * M",
       {{"INDRA", "ADQ", "10/01/1998", 7, 70},
        {"INDRA", "ADQ", "10/02/1998", 3, 30},
        {"INDRA", "TRS", "15/06/1999", 10, 45}},
       {{"INDRA", 7, "10/01/1998", "15/06/1999", 32, 70, 'D', 2},
        {"INDRA", 3, "10/02/1998", "15/06/1999", 14, 30, 'D', 2}},
       {},
       {},
       {}},
      // C.3 in its order: P = 61 * 7 / 14 = 30.5, Redondear 31 (61 / 14 * 7 gives 30). The lot
      // keeps Redondear(61 - 30.5) = 31.
      {"V * S / R, not V / R * S",
       {{"INDRA", "ADQ", "10/01/1998", 14, 61}, {"INDRA", "TRS", "15/06/1999", 7, 100}},
       {{"INDRA", 7, "10/01/1998", "15/06/1999", 100, 31, 'I', 2}},
       {},
       {{"INDRA", "10/01/1998", 7, 31}},
       {}},
      // F.2 in its order: T = 10, X = 7 * 90 / 10 = 63 (7 / 10 * 90 gives 62.99999999999999),
      // W = -63: a gain of 63. The other lot: X = 27, W = 73.
      {"R * M / T, not R / T * M",
       {{"ZELTIA", "ADQ", "10/01/1999", 7, 0},
        {"ZELTIA", "ADQ", "10/02/1999", 3, 100},
        {"ZELTIA", "DA ", "30/06/1999", 0, 90}},
       {{"ZELTIA", 0, "30/06/1999", "30/06/1999", 63, 0, 'I', 0}},
       {},
       {{"ZELTIA", "10/01/1999", 7, 0}, {"ZELTIA", "10/02/1999", 3, 73}},
       {}},
      // E.2 in its order: T = 14, Redondear(61 / 14 * 7) = Redondear(30.499999999999996) = 30
      // (61 * 7 / 14 gives 30.5 and 31); H = 31. The last lot: 30, H = 1, and then the 1.
      {"N / T * R, not N * R / T",
       {{"SACYR", "ADQ", "10/01/1997", 7, 70},
        {"SACYR", "ADQ", "10/02/1997", 7, 70},
        {"SACYR", "ACL", "10/03/1997", 61, 0}},
       {},
       {},
       {{"SACYR", "10/01/1997", 37, 70}, {"SACYR", "10/02/1997", 38, 70}},
       {}},
  };
  for (const Regla& r : reglas) {
    SCOPED_TRACE(r.regla);
    Cargar(r.ops);
    EXPECT_EQ(Valorar(), r.claves.empty());
    EXPECT_EQ(Claves(), r.claves);
    EsperarFilas(0, r.f2);
    EsperarFilas(1, r.f3);
    for (const Lote& l : r.lotes) EsperarLote(l.descrip, l.fecha, l.ntitul_2, l.valor);
  }
}

TEST_F(Escenario, SeguirLaBusquedaDaLaMismaPasadaQueEmpezarCadaVez) {
  // Random histories of three securities, many operations on the same days, fractional shares
  // and amounts, sales that sometimes exceed what is held: valued with the next-event search
  // going on from the last event and scanning from the start each time, to the last bit.
  std::mt19937 azar(31);
  auto hasta = [&](int n) { return static_cast<int>(azar() % static_cast<unsigned>(n)); };
  const char* codigos[] = {"ADQ", "ADQ", "ADQ", "TRS", "TRS", "VD ", "ACL", "DA "};
  for (int historia = 0; historia < 40; ++historia) {
    SCOPED_TRACE("historia " + std::to_string(historia));
    std::vector<Op> ops;
    for (int k = 0; k < 150; ++k) {
      char fecha[32];  // room for any int, as the Debug build's format check asks
      std::snprintf(fecha, sizeof fecha, "%02d/%02d/%04d", 1 + hasta(3), 1 + hasta(12),
                    1987 + k / 12);
      const std::string codigo = k < 3 ? "ADQ" : codigos[hasta(8)];
      ops.push_back({std::string("VALOR ") + char('A' + hasta(3)), codigo, fecha,
                     codigo == "DA " ? 0 : 1 + hasta(300) + hasta(4) * 0.25,
                     hasta(500000) + hasta(100) / 100.0});
    }
    Cargar(ops);
    const std::vector<COperacion> entrada = operaciones;
    CSalidaPrueba completa, seguida;
    CValoracion a(completa), b(seguida);
    a.FijarBusquedaCompleta(true);
    EXPECT_EQ(a.Valorar(entrada), b.Valorar(entrada));
    EXPECT_EQ(completa.claves, seguida.claves);
    for (int g = 0; g < 2; ++g) {
      ASSERT_EQ(a.Filas(g).size(), b.Filas(g).size());
      for (size_t i = 0; i < a.Filas(g).size(); ++i)
        EXPECT_EQ(CodificarResultado(a.Filas(g)[i]), CodificarResultado(b.Filas(g)[i])) << i;
    }
    for (size_t i = 0; i < entrada.size(); ++i) {
      EXPECT_EQ(std::memcmp(&a.Operaciones()[i].ntitul_2, &b.Operaciones()[i].ntitul_2, 8), 0);
      EXPECT_EQ(std::memcmp(&a.Operaciones()[i].valor, &b.Operaciones()[i].valor, 8), 0);
      EXPECT_EQ(a.Operaciones()[i].consistente, b.Operaciones()[i].consistente);
    }
  }
}

TEST_F(Escenario, SaltarLosLotesAgotadosDaLaMismaPasadaQueRecorrerlosTodos) {
  // Random histories of the five codes on few days (same-day groups), sales that sell lots out
  // and sometimes exceed what is held, purchases of no shares, the odd date that does not exist
  // and, in some histories, record numbers that repeat: valued with the walks skipping sold-out
  // lots and with every walk over every lot, rows, lots, marks and trail to the last bit.
  std::mt19937 azar(57);
  auto hasta = [&](int n) { return static_cast<int>(azar() % static_cast<unsigned>(n)); };
  const char* codigos[] = {"ADQ", "ADQ", "ADQ", "TRS", "TRS", "VD ", "ACL", "ACL", "DA "};
  auto mismoDouble = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (int historia = 0; historia < 60; ++historia) {
    SCOPED_TRACE("historia " + std::to_string(historia));
    std::vector<Op> ops;
    for (int k = 0; k < 200; ++k) {
      char fecha[32];  // room for any int, as the Debug build's format check asks
      const bool inexistente = hasta(60) == 0;
      std::snprintf(fecha, sizeof fecha, "%02d/%02d/%04d", inexistente ? 31 : 1 + hasta(2),
                    inexistente ? 2 : 1 + hasta(12), 1987 + k / 16);
      const std::string codigo = k < 2 ? "ADQ" : codigos[hasta(9)];
      double titulos = codigo == "DA " ? 0 : 1 + hasta(300) + hasta(4) * 0.25;
      if (codigo == "ADQ" && hasta(8) == 0) titulos = 0;
      if (codigo == "TRS") titulos = 1 + hasta(500);
      ops.push_back({std::string("VALOR ") + char('A' + hasta(2)), codigo, fecha, titulos,
                     hasta(500000) + hasta(100) / 100.0});
    }
    Cargar(ops);
    std::vector<COperacion> entrada = operaciones;
    if (historia % 4 == 3)
      for (COperacion& op : entrada) op.registro = static_cast<int32_t>(op.registro % 3);
    CSalidaPrueba completa, saltada;
    CValoracion a(completa, true), b(saltada, true);
    a.FijarBusquedaCompleta(true);
    EXPECT_EQ(a.Valorar(entrada), b.Valorar(entrada));
    EXPECT_EQ(completa.claves, saltada.claves);
    EXPECT_EQ(completa.valores, saltada.valores);
    for (int g = 0; g < 2; ++g) {
      ASSERT_EQ(a.Filas(g).size(), b.Filas(g).size());
      ASSERT_EQ(a.Explicaciones(g).size(), b.Explicaciones(g).size());
      for (size_t i = 0; i < a.Filas(g).size(); ++i) {
        EXPECT_EQ(CodificarResultado(a.Filas(g)[i]), CodificarResultado(b.Filas(g)[i])) << i;
        const CExplicacion& x = a.Explicaciones(g)[i];
        const CExplicacion& y = b.Explicaciones(g)[i];
        EXPECT_EQ(x.codigo, y.codigo) << i;
        EXPECT_EQ(x.evento, y.evento) << i;
        EXPECT_EQ(x.lote, y.lote) << i;
        EXPECT_EQ(x.orden, y.orden) << i;
        EXPECT_EQ(x.compras, y.compras) << i;
        for (auto campo : {&CExplicacion::s, &CExplicacion::m, &CExplicacion::k, &CExplicacion::t,
                           &CExplicacion::r, &CExplicacion::v, &CExplicacion::x, &CExplicacion::w})
          EXPECT_TRUE(mismoDouble(x.*campo, y.*campo)) << i;
      }
    }
    for (size_t i = 0; i < entrada.size(); ++i) {
      EXPECT_TRUE(mismoDouble(a.Operaciones()[i].ntitul_2, b.Operaciones()[i].ntitul_2)) << i;
      EXPECT_TRUE(mismoDouble(a.Operaciones()[i].valor, b.Operaciones()[i].valor)) << i;
      EXPECT_EQ(a.Operaciones()[i].consistente, b.Operaciones()[i].consistente) << i;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The trail of each row.

TEST_F(Escenario, LaExplicacionGuardaLaAritmeticaDeCadaFila) {
  Cargar({
      {"TELEFONICA", "ADQ", "12/03/1991", 200, 2150000},
      {"TELEFONICA", "VD ", "20/06/1997", 200, 90000},
      {"TELEFONICA", "ACL", "15/01/1998", 10, 0},
      {"TELEFONICA", "TRS", "22/02/1999", 105, 4200000},
      {"ZELTIA", "ADQ", "10/01/1999", 100, 500},
      {"ZELTIA", "DA ", "30/06/1999", 0, 800},
  });
  ASSERT_TRUE(Valorar(true));
  ASSERT_EQ(valoracion->Explicaciones(0).size(), valoracion->Filas(0).size());
  ASSERT_EQ(valoracion->Explicaciones(1).size(), valoracion->Filas(1).size());
  // TELEFONICA: K = 90000 / 200 = 450, X = 200 * 450 = 90000, value 2060000; bonus shares
  // Redondear(10 / 200 * 200) = 10, 210 shares; the sale of 105: R = 210 >= S, P = 2060000 *
  // 105 / 210 = 1030000, 8 years, F3.
  ASSERT_EQ(valoracion->Filas(1).size(), 1u);
  const CExplicacion& venta = valoracion->Explicaciones(1)[0];
  EXPECT_EQ(venta.codigo, 'T');
  EXPECT_EQ(operaciones[static_cast<size_t>(venta.lote)].fecha, "19910312");
  EXPECT_EQ(operaciones[static_cast<size_t>(venta.evento)].operac, "TRS");
  EXPECT_EQ(venta.titulosEvento, 105);
  EXPECT_EQ(venta.importeEvento, 4200000);
  EXPECT_EQ(venta.r, 210);
  EXPECT_EQ(venta.v, 2060000);
  EXPECT_FALSE(venta.agotado);
  EXPECT_EQ(venta.x, 1030000);
  EXPECT_EQ(venta.grupo, 1);
  EXPECT_TRUE(venta.compras.empty());  // a gain
  const std::vector<CPasoLote> historia = valoracion->HistoriaDe(venta);
  ASSERT_EQ(historia.size(), 2u);
  EXPECT_EQ(historia[0].codigo, 'V');
  EXPECT_EQ(historia[0].fecha, "20061997");
  EXPECT_EQ(historia[0].parte, 90000);
  EXPECT_EQ(historia[0].valorAntes, 2150000);
  EXPECT_EQ(historia[0].valorDespues, 2060000);
  EXPECT_EQ(historia[1].codigo, 'L');
  EXPECT_EQ(historia[1].fecha, "15011998");
  EXPECT_EQ(historia[1].titulosAntes, 200);
  EXPECT_EQ(historia[1].titulosDespues, 210);
  // ZELTIA: T = 100, X = 100 * 800 / 100 = 800, W = Redondear(500 - 800) = -300: a gain of 300.
  ASSERT_EQ(valoracion->Filas(0).size(), 1u);
  const CExplicacion& da = valoracion->Explicaciones(0)[0];
  EXPECT_EQ(da.codigo, 'D');
  EXPECT_EQ(da.t, 100);
  EXPECT_EQ(da.x, 800);
  EXPECT_EQ(da.w, -300);
  EXPECT_EQ(valoracion->Filas(0)[0].valor_trans, -da.w);
  EXPECT_TRUE(valoracion->HistoriaDe(da).empty());  // the "DA " itself is the row's event

  // Without the trail the figures are the same and nothing is kept.
  const std::vector<CResultado> f3 = valoracion->Filas(1);
  Cargar({
      {"TELEFONICA", "ADQ", "12/03/1991", 200, 2150000},
      {"TELEFONICA", "VD ", "20/06/1997", 200, 90000},
      {"TELEFONICA", "ACL", "15/01/1998", 10, 0},
      {"TELEFONICA", "TRS", "22/02/1999", 105, 4200000},
  });
  ASSERT_TRUE(Valorar(false));
  EXPECT_TRUE(valoracion->Explicaciones(1).empty());
  ASSERT_EQ(valoracion->Filas(1).size(), 1u);
  EXPECT_EQ(CodificarResultado(valoracion->Filas(1)[0]), CodificarResultado(f3[0]));
}

TEST_F(Escenario, LasFilasDescartadasSeLlevanSuExplicacion) {
  Cargar({
      {"A", "ADQ", "10/01/1998", 100, 1000},
      {"A", "TRS", "15/06/1999", 40, 700},
      {"A", "TRS", "20/07/1999", 100, 2000},
      {"B", "ADQ", "10/01/1998", 10, 100},
      {"B", "TRS", "15/06/1999", 10, 150},
  });
  EXPECT_FALSE(Valorar(true));
  ASSERT_EQ(valoracion->Filas(0).size(), 1u);
  ASSERT_EQ(valoracion->Explicaciones(0).size(), 1u);
  const int evento = valoracion->Explicaciones(0)[0].evento;
  EXPECT_EQ(operaciones[static_cast<size_t>(evento)].descrip[0], 'B');
}

// The two-month rule: a loss row is warned when shares of its description were bought from two
// months before to two months after the sale date; the figures never change.
TEST_F(Escenario, LaReglaDeLosDosMeses) {
  struct Caso {
    const char* compra;  // the lot bought, 100 shares for 1000
    const char* venta;   // the sale of those 100 shares for 500: a loss
    const char* otra;    // another purchase of 10 shares
    bool aviso;
  };
  const std::vector<Caso> casos = {
      // Two months after 31/03 is 31/05; 30/05 is inside too, 01/06 outside.
      {"10/01/1999", "31/03/1999", "31/05/1999", true},
      {"10/01/1999", "31/03/1999", "30/05/1999", true},
      {"10/01/1999", "31/03/1999", "01/06/1999", false},
      // Two months before 31/03 is 31/01.
      {"10/01/1999", "31/03/1999", "31/01/1999", true},
      {"10/01/1999", "31/03/1999", "30/01/1999", false},
      // Before 30/04, February ends on the 28th in 1999 and on the 29th in 2000.
      {"10/01/1999", "30/04/1999", "28/02/1999", true},
      {"10/01/1999", "30/04/1999", "27/02/1999", false},
      {"10/01/2000", "30/04/2000", "29/02/2000", true},
      {"10/01/2000", "30/04/2000", "28/02/2000", false},
      // Before 29/04/1999 there is no 29/02: the window opens on 28/02.
      {"10/01/1999", "29/04/1999", "28/02/1999", true},
      {"10/01/1999", "29/04/1999", "27/02/1999", false},
      // After 31/12/1999: up to 29/02/2000.
      {"10/01/1999", "31/12/1999", "29/02/2000", true},
      {"10/01/1999", "31/12/1999", "01/03/2000", false},
      // A purchase on the sale day, stored after the sale.
      {"10/01/1999", "15/06/1999", "15/06/1999", true},
      // A loss of group F3: held from 1995.
      {"10/01/1995", "15/06/1999", "20/07/1999", true},
      // No other purchase at all: the lot sold is not one that is still held.
      {"10/01/1999", "15/03/1999", nullptr, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.venta) + " " + (c.otra ? c.otra : "-"));
    std::vector<Op> ops = {{"ENDESA", "ADQ", c.compra, 100, 1000},
                           {"ENDESA", "TRS", c.venta, 100, 500}};
    if (c.otra) ops.push_back({"ENDESA", "ADQ", c.otra, 10, 90});
    // Another security's purchase in the window never counts.
    ops.push_back({"REPSOL", "ADQ", c.venta, 10, 90});
    Cargar(ops);
    EXPECT_TRUE(Valorar(true));
    // P = 1000 * 100 / 100 = 1000 > 500: 'D'.
    const int grupo = std::string(c.compra) == "10/01/1995" ? 1 : 0;
    ASSERT_EQ(valoracion->Filas(grupo).size(), 1u);
    EXPECT_EQ(valoracion->Filas(grupo)[0].signo, 'D');
    EXPECT_EQ(valoracion->Filas(grupo)[0].valor_adq, 1000);
    const CExplicacion& e = valoracion->Explicaciones(grupo)[0];
    if (c.aviso) {
      ASSERT_EQ(e.compras.size(), 1u);
      EXPECT_EQ(operaciones[static_cast<size_t>(e.compras[0])].fecha, Almacenada(c.otra));
    } else {
      EXPECT_TRUE(e.compras.empty());
    }
  }
}

TEST_F(Escenario, LasGananciasNoSeAvisanYElLoteQueQuedaSi) {
  // A gain with a purchase in the window: no warning.
  Cargar({
      {"ENDESA", "ADQ", "10/01/1999", 100, 1000},
      {"ENDESA", "TRS", "15/03/1999", 100, 1500},
      {"ENDESA", "ADQ", "20/03/1999", 10, 90},
  });
  EXPECT_TRUE(Valorar(true));
  ASSERT_EQ(valoracion->Explicaciones(0).size(), 1u);
  EXPECT_TRUE(valoracion->Explicaciones(0)[0].compras.empty());
  // A loss on part of a lot bought in the window: the shares left of that lot are still held.
  // P = 1000 * 40 / 100 = 400 > 300: 'D'.
  Cargar({
      {"ENDESA", "ADQ", "10/02/1999", 100, 1000},
      {"ENDESA", "TRS", "15/03/1999", 40, 300},
  });
  EXPECT_TRUE(Valorar(true));
  ASSERT_EQ(valoracion->Explicaciones(0).size(), 1u);
  EXPECT_EQ(valoracion->Explicaciones(0)[0].compras.size(), 1u);
}

// A purchase made before the sale or on its day holds the loss back only while its shares are
// still held right after the sale; one made after the sale always does.
TEST_F(Escenario, SoloCuentanLasComprasQueSiguenEnCartera) {
  struct Caso {
    const char* nombre;
    std::vector<Op> ops;  // ENDESA; the loss row is the one of the sale on `venta`
    const char* venta;
    std::vector<const char*> citadas;  // the purchases the warning names, oldest first
  };
  const std::vector<Caso> casos = {
      // The recent purchase is sold out by this very sale, together with the older lot.
      {"vendida por la misma venta",
       {{"ENDESA", "ADQ", "10/01/1998", 100, 1000},
        {"ENDESA", "ADQ", "01/03/1999", 100, 1000},
        {"ENDESA", "TRS", "15/03/1999", 200, 1000}},
       "15/03/1999",
       {}},
      // The 01/03 purchase was sold out on 05/03 (at a gain); the 10/03 one goes with the loss.
      {"vendida por una venta anterior",
       {{"ENDESA", "ADQ", "01/03/1999", 100, 1000},
        {"ENDESA", "TRS", "05/03/1999", 100, 1500},
        {"ENDESA", "ADQ", "10/03/1999", 100, 1000},
        {"ENDESA", "TRS", "30/04/1999", 100, 500}},
       "30/04/1999",
       {}},
      // A partial sale of a recent lot: the rest of that lot is still held.
      {"resto del propio lote",
       {{"ENDESA", "ADQ", "10/03/1999", 100, 1000}, {"ENDESA", "TRS", "30/04/1999", 40, 200}},
       "30/04/1999",
       {"10/03/1999"}},
      // Another lot of the window partly sold by the same sale keeps its rest.
      {"resto de otro lote",
       {{"ENDESA", "ADQ", "10/01/1998", 100, 1000},
        {"ENDESA", "ADQ", "01/03/1999", 100, 1000},
        {"ENDESA", "TRS", "15/03/1999", 150, 500}},
       "15/03/1999",
       {"01/03/1999"}},
      // A purchase after the sale counts even when a later sale sells it out.
      {"compra posterior vendida despues",
       {{"ENDESA", "ADQ", "10/01/1998", 100, 1000},
        {"ENDESA", "TRS", "15/03/1999", 100, 500},
        {"ENDESA", "ADQ", "20/03/1999", 10, 100},
        {"ENDESA", "TRS", "25/03/1999", 10, 200}},
       "15/03/1999",
       {"20/03/1999"}},
      // Sold out before the sale but bought again inside the window: only the purchase still held.
      {"una vendida y otra no",
       {{"ENDESA", "ADQ", "01/03/1999", 100, 1000},
        {"ENDESA", "TRS", "05/03/1999", 100, 1500},
        {"ENDESA", "ADQ", "10/03/1999", 100, 1000},
        {"ENDESA", "TRS", "30/04/1999", 60, 300}},
       "30/04/1999",
       {"10/03/1999"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Cargar(c.ops);
    ASSERT_TRUE(Valorar(true));
    std::string venta = c.venta;
    venta.erase(std::remove(venta.begin(), venta.end(), '/'), venta.end());
    std::vector<std::string> esperadas;
    for (const char* f : c.citadas) esperadas.push_back(Almacenada(f));
    int perdidas = 0;
    for (size_t i = 0; i < valoracion->Filas(0).size(); ++i) {
      const CResultado& fila = valoracion->Filas(0)[i];
      const CExplicacion& e = valoracion->Explicaciones(0)[i];
      if (fila.signo != 'D' || std::string(fila.fecha_trans) != venta) {
        EXPECT_TRUE(e.compras.empty()) << i;
        continue;
      }
      ++perdidas;
      std::vector<std::string> citadas;
      for (int j : e.compras) citadas.push_back(operaciones[static_cast<size_t>(j)].fecha);
      EXPECT_EQ(citadas, esperadas) << i;
    }
    EXPECT_GT(perdidas, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// The results files (CDoc::GuardarResultados).

CResultado FilaDe(const std::string& descrip, double ntitulos, double valor_trans, int anios) {
  CResultado fila;
  fila.FijarDescripcion(descrip);
  fila.ntitulos = ntitulos;
  fila.valor_trans = valor_trans;
  fila.valor_adq = 100;
  fila.signo = 'I';
  fila.anios = anios;
  fila.FijarFechaTransmision("15061999");
  fila.FijarFechaAdquisicion("10011998");
  return fila;
}

using Resultados = Valoracion;

TEST_F(Resultados, CadaGrupoVaASuFicheroYSeAnade) {
  CAccesoDoc::AnotarResultado(doc, FilaDe("F2 A", 1, 10, 2));
  CAccesoDoc::AnotarResultado(doc, FilaDe("F3 A", 2, 20, 3));
  CAccesoDoc::AnotarResultado(doc, FilaDe("F2 B", 3, 30, 0));
  EXPECT_TRUE(CAccesoDoc::GuardarResultados(doc, 0));
  EXPECT_TRUE(CAccesoDoc::GuardarResultados(doc, 1));
  EXPECT_TRUE(CAccesoDoc::GuardarResultados(doc, 0));  // appended again
  const auto f2 = Leer(0);
  ASSERT_EQ(f2.size(), 4u);
  EXPECT_STREQ(f2[0].descrip, "F2 A");
  EXPECT_STREQ(f2[1].descrip, "F2 B");
  EXPECT_STREQ(f2[2].descrip, "F2 A");
  const auto f3 = Leer(1);
  ASSERT_EQ(f3.size(), 1u);
  EXPECT_STREQ(f3[0].descrip, "F3 A");
  EXPECT_EQ(f3[0].anios, 3);
  EXPECT_TRUE(Claves().empty());
}

TEST_F(Resultados, OtroGrupoNoHaceNada) {
  CAccesoDoc::AnotarResultado(doc, FilaDe("F2 A", 1, 10, 2));
  EXPECT_FALSE(CAccesoDoc::GuardarResultados(doc, 2));
  EXPECT_FALSE(CAccesoDoc::GuardarResultados(doc, -1));
  EXPECT_FALSE(Existe(0));
  EXPECT_TRUE(Claves().empty());
}

TEST_F(Resultados, UnFicheroQueNoSePuedeAbrirDaWIN131) {
  CAccesoDoc::AnotarResultado(doc, FilaDe("F2 A", 1, 10, 2));
  inst.Entorno().Configuracion().EscribirTexto("Directorios", "DirBDLocal",
                                               inst.Raiz() + "no-existe/");
  EXPECT_FALSE(CAccesoDoc::GuardarResultados(doc, 0));
  EXPECT_EQ(Claves(), std::vector<std::string>{"WIN131 "});
  // A directory in the file's place.
  inst.Entorno().Configuracion().EscribirTexto("Directorios", "DirBDLocal", inst.Local());
  ASSERT_TRUE(std::filesystem::create_directory(inst.Local() + "GANPERF2.DAT"));
  inst.Entorno().Olvidar();
  EXPECT_FALSE(CAccesoDoc::GuardarResultados(doc, 0));
  EXPECT_EQ(Claves(), std::vector<std::string>{"WIN131 "});
}

TEST_F(Resultados, LaValoracionSigueSiNoSePuedeEscribir) {
  Cargar({
      {"B", "ADQ", "10/01/1998", 10, 100},
      {"B", "TRS", "15/06/1999", 10, 150},
      {"P", "ADQ", "10/01/1997", 10, 100},
      {"P", "TRS", "15/06/1999", 10, 150},
  });
  inst.Entorno().Configuracion().EscribirTexto("Directorios", "DirBDLocal",
                                               inst.Raiz() + "no-existe/");
  // The run goes on with the next security after each failure: B's F2 rows, then P's F3 rows.
  EXPECT_TRUE(doc.Valorar());
  EXPECT_EQ(Claves(), (std::vector<std::string>{"WIN131 ", "WIN131 "}));
  EsperarLote("P", "10/01/1997", 0, 0);
}

// A directory written by hand without its "/" is still the directory: the file goes inside it,
// not beside it under a glued name.
TEST_F(Resultados, SinSeparadorFinalElDirectorioSeUneComoRuta) {
  std::string local = inst.Local();
  local.pop_back();  // ".../local"
  inst.Entorno().Configuracion().EscribirTexto("Directorios", "DirBDLocal", local);
  CAccesoDoc::AnotarResultado(doc, FilaDe("F2 A", 1, 10, 2));
  EXPECT_TRUE(CAccesoDoc::GuardarResultados(doc, 0));
  EXPECT_EQ(LeerFichero(local + "/GANPERF2.DAT").size(), 72u);
  EXPECT_FALSE(ExisteRuta(local + "GANPERF2.DAT"));
}

TEST_F(Resultados, UnFicheroEnOtraCajaSeUsa) {
  ASSERT_TRUE(EscribirFichero(inst.Local() + "ganperf2.dat", ""));
  CAccesoDoc::AnotarResultado(doc, FilaDe("F2 A", 1, 10, 2));
  EXPECT_TRUE(CAccesoDoc::GuardarResultados(doc, 0));
  EXPECT_EQ(LeerFichero(inst.Local() + "ganperf2.dat").size(), 72u);
  EXPECT_FALSE(ExisteRuta(inst.Local() + "GANPERF2.DAT"));
}

TEST_F(Resultados, UnRegistroIncompletoAlFinalNoDesalineaLosSiguientes) {
  const auto primero = CodificarResultado(FilaDe("PRIMERO", 1, 10, 2));
  ASSERT_TRUE(EscribirFichero(
      inst.Local() + "GANPERF2.DAT",
      std::string(reinterpret_cast<const char*>(primero.data()), 72) + std::string(30, 'x')));
  CAccesoDoc::AnotarResultado(doc, FilaDe("SEGUNDO", 2, 20, 2));
  EXPECT_TRUE(CAccesoDoc::GuardarResultados(doc, 0));
  const auto filas = Leer(0);
  ASSERT_EQ(filas.size(), 2u);
  EXPECT_STREQ(filas[0].descrip, "PRIMERO");
  EXPECT_STREQ(filas[1].descrip, "SEGUNDO");
  EXPECT_EQ(LeerFichero(Ruta(0)).size(), 144u);
}

TEST_F(Resultados, DiscoLlenoDaNOESPAYDejaSoloFilasEnteras) {
  // A real size limit on the files of a child process: the third record is cut after 30 bytes.
  CAccesoDoc::AnotarResultado(doc, FilaDe("UNO", 1, 10, 2));
  CAccesoDoc::AnotarResultado(doc, FilaDe("DOS", 2, 20, 2));
  CAccesoDoc::AnotarResultado(doc, FilaDe("TRES", 3, 30, 2));
  CAccesoDoc::AnotarResultado(doc, FilaDe("CUATRO", 4, 40, 2));
  CProcesoHijo hijo([&](CProcesoHijo&) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limite{2 * 72 + 30, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &limite) != 0) return 2;
    const bool guardado = CAccesoDoc::GuardarResultados(doc, 0);
    const auto claves = inst.Entorno().Claves();
    return !guardado && claves == std::vector<std::string>{"NOESPA "} ? 0 : 1;
  });
  ASSERT_EQ(hijo.Terminar(20), 0);
  EXPECT_EQ(LeerFichero(Ruta(0)).size(), 144u);
  const auto filas = Leer(0);
  ASSERT_EQ(filas.size(), 2u);
  EXPECT_STREQ(filas[0].descrip, "UNO");
  EXPECT_STREQ(filas[1].descrip, "DOS");
}

}  // namespace
