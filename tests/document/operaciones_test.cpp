// The operations store on a real installation: loading in tag order, order numbers, storing new
// and changed operations, deleting, and the guards against writing over rows that moved.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "acceso_doc.h"
#include "directorio_temporal.h"
#include "doc_prueba.h"
#include "store/tabla.h"
#include "xbase/engine.h"
#include "xbase/paths.h"

namespace {

using Operaciones = DocTest;

// Appends a row straight into OPERACIONES, as another program (or an old version) left it.
void AnadirFila(CEntorno& entorno, const std::string& datos, const std::string& id,
                const std::string& descrip, const std::string& fecha, int32_t n_orden,
                const std::string& operac) {
  CBaseDatos base{entorno};
  base.Configurar(datos, 0, 1, "");
  CTabla tabla{entorno};
  tabla.FijarBaseDatos(&base);
  ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1), 1);
  ASSERT_EQ(tabla.AnadirRegistro(), 1);
  const double cien = 100;
  ASSERT_EQ(tabla.EscribirTexto("idtitular", id), 1);
  ASSERT_EQ(tabla.EscribirTexto("descrip", descrip), 1);
  ASSERT_EQ(tabla.EscribirTexto("operac", operac), 1);
  ASSERT_EQ(tabla.EscribirTexto("fecha", fecha), 1);
  ASSERT_EQ(tabla.EscribirCampo("n_orden", &n_orden, TIPO_ENTERO, 4), 1);
  ASSERT_EQ(tabla.EscribirCampo("ntitul_1", &cien, TIPO_DOBLE, 8), 1);
}

TEST_F(Operaciones, UnTitularSinOperaciones) {
  CrearTitular("ANA");
  EXPECT_EQ(doc.NumeroOperaciones(), 0);
  EXPECT_EQ(CAccesoDoc::SiguienteOrden(doc), 1);
}

TEST_F(Operaciones, LaCargaSigueLaEtiquetaYElSiguienteOrden) {
  CrearTitular("ANA");
  const std::string id = doc.Titulares().Buscar("ANA")->id;
  AnadirFila(inst.Entorno(), inst.Datos(), id, "TELEFONICA", "19990222", 3, "TRS");
  AnadirFila(inst.Entorno(), inst.Datos(), id, "TELEFONICA", "19990222", 7, "ADQ");
  AnadirFila(inst.Entorno(), inst.Datos(), id, "TELEFONICA", "", 5, "ADQ");
  AnadirFila(inst.Entorno(), inst.Datos(), id, "BBVA", "19950505", 9, "ADQ");
  AnadirFila(inst.Entorno(), inst.Datos(), "9999999999999999999", "AAA", "19950505", 1, "ADQ");
  doc.SeleccionarTitular("ANA");
  ASSERT_EQ(doc.NumeroOperaciones(), 4);
  // By description, then date (an empty date first), then order number whatever the code.
  const char* esperado[][3] = {{"BBVA", "19950505", "ADQ"},
                               {"TELEFONICA", "        ", "ADQ"},
                               {"TELEFONICA", "19990222", "TRS"},
                               {"TELEFONICA", "19990222", "ADQ"}};
  for (int i = 0; i < 4; ++i) {
    COperacion op;
    doc.LeerOperacion(i, op);
    EXPECT_EQ(op.descrip, std::string(esperado[i][0]) +
                              std::string(30 - std::string(esperado[i][0]).size(), ' '));
    EXPECT_EQ(op.fecha, esperado[i][1]);
    EXPECT_EQ(op.operac, esperado[i][2]);
    EXPECT_EQ(op.consistente, 1);
    EXPECT_GT(op.registro, 0);
  }
  EXPECT_EQ(CAccesoDoc::SiguienteOrden(doc), 10);
}

TEST_F(Operaciones, CadaGuardadoTomaUnOrdenNuevo) {
  CrearTitular("ANA");
  const std::string id = doc.Titulares().Buscar("ANA")->id;
  AnadirFila(inst.Entorno(), inst.Datos(), id, "REPSOL", "19980110", 3, "ADQ");
  AnadirFila(inst.Entorno(), inst.Datos(), id, "REPSOL", "19980111", 7, "ADQ");
  AnadirFila(inst.Entorno(), inst.Datos(), id, "REPSOL", "19980112", 5, "ADQ");
  doc.SeleccionarTitular("ANA");
  EXPECT_EQ(CAccesoDoc::SiguienteOrden(doc), 8);
  COperacion nueva = Teclear("REPSOL", "TRS", "15061999", 40, 245000);
  ASSERT_EQ(CAccesoDoc::EscribirOperacion(doc, nueva, -1), 1);
  EXPECT_EQ(nueva.n_orden, 8);
  EXPECT_EQ(nueva.idtitular, id);
  EXPECT_GT(nueva.registro, 0);
  EXPECT_EQ(CAccesoDoc::SiguienteOrden(doc), 9);
  // A changed amount keeps the operation's place among those of its security and date: its
  // number stays. Moved to another date it goes last there, with a new number.
  COperacion cambiada;
  doc.LeerOperacion(0, cambiada);
  cambiada.importe = 360000;
  ASSERT_EQ(CAccesoDoc::EscribirOperacion(doc, cambiada, 0), 1);
  EXPECT_EQ(cambiada.n_orden, 3);
  EXPECT_EQ(CAccesoDoc::SiguienteOrden(doc), 10);
  doc.LeerOperacion(0, cambiada);
  cambiada.fecha = "19980113";
  ASSERT_EQ(CAccesoDoc::EscribirOperacion(doc, cambiada, 0), 1);
  EXPECT_EQ(cambiada.n_orden, 10);
  EXPECT_EQ(CAccesoDoc::SiguienteOrden(doc), 11);
}

TEST_F(Operaciones, GuardarConUnIndiceFueraDeLaListaFalla) {
  CrearTitular("ANA");
  COperacion op = Teclear("REPSOL", "ADQ", "10011998", 100, 350000);
  EXPECT_EQ(doc.GuardarOperacion(op, -1), 0);
  EXPECT_EQ(doc.GuardarOperacion(op, 1), 0);
  EXPECT_EQ(doc.NumeroOperaciones(), 0);
  doc.SeleccionarTitular("");
  EXPECT_EQ(CAccesoDoc::EscribirOperacion(doc, op, -1), 0);  // no holder is current
}

TEST_F(Operaciones, GuardarYBorrarMandanSusAvisos) {
  CrearTitular("ANA");
  vista.avisos.clear();
  Guardar(Teclear("REPSOL", "ADQ", "10011998", 100, 1000));
  Guardar(Teclear("REPSOL", "TRS", "15061999", 40, 700));
  EXPECT_EQ(vista.avisos,
            (std::vector<int>{AVISO_VALORES_RECALCULADOS, AVISO_VALORES_RECALCULADOS}));
  COperacion lote;
  doc.LeerOperacion(0, lote);
  EXPECT_EQ(lote.ntitul_2, 60);  // the valuation ran
  vista.avisos.clear();
  doc.BorrarOperacion(1);
  EXPECT_EQ(vista.avisos, (std::vector<int>{AVISO_OPERACION_QUITADA, AVISO_VALORES_RECALCULADOS}));
  ASSERT_EQ(doc.NumeroOperaciones(), 1);
  doc.LeerOperacion(0, lote);
  EXPECT_EQ(lote.ntitul_2, 100);
  doc.SeleccionarTitular("ANA");
  EXPECT_EQ(doc.NumeroOperaciones(), 1);
}

// Hint -8 says which operations the run changed, so that a view draws only those: the row stored,
// those whose lots' values moved and those whose consistency changed; none that stayed.
TEST_F(Operaciones, ElAvisoDeValoresDiceQueCambio) {
  CrearTitular("ANA");
  Guardar(Teclear("BBVA", "ADQ", "05051995", 50, 900));
  Guardar(Teclear("REPSOL", "ADQ", "10011998", 100, 1000));
  Guardar(Teclear("REPSOL", "TRS", "15061999", 40, 700));
  ASSERT_EQ(doc.NumeroOperaciones(), 3);
  auto Lista = [&] {
    std::vector<COperacion> l(static_cast<size_t>(doc.NumeroOperaciones()));
    for (int i = 0; i < doc.NumeroOperaciones(); ++i)
      doc.LeerOperacion(i, l[static_cast<size_t>(i)]);
    return l;
  };
  struct Caso {
    const char* que;
    double titulos;     // of the sale, operation 2
    bool consistencia;  // the sale's consistency changes
  };
  const Caso casos[] = {
      {"fewer shares sold", 30, false},
      {"more sold than held", 200, true},
      {"back within what is held", 40, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    const std::vector<COperacion> antes = Lista();
    COperacion venta = antes[2];
    venta.ntitul_1 = c.titulos;
    vista.cambiados.clear();
    ASSERT_EQ(doc.GuardarOperacion(venta, 2), 1);
    ASSERT_EQ(vista.cambiados.size(), size_t(1));
    ASSERT_TRUE(vista.cambiados[0].has_value());
    const CValoresCambiados& dicho = *vista.cambiados[0];
    const std::vector<COperacion> despues = Lista();
    EXPECT_FALSE(dicho.todas);
    EXPECT_EQ(dicho.guardada, 2);
    // Exactly the operations whose shown values differ, in list order.
    std::vector<int> valores;
    std::vector<int> consistencia;
    for (size_t i = 0; i < despues.size(); ++i) {
      const COperacion& a = i == 2 ? venta : antes[i];
      if (a.ntitul_2 != despues[i].ntitul_2 || a.valor != despues[i].valor)
        valores.push_back(static_cast<int>(i));
      if (a.consistente != despues[i].consistente) consistencia.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(dicho.valores, valores);
    EXPECT_EQ(dicho.consistencia, consistencia);
    // The purchase the sale draws on moved; the other security did not.
    EXPECT_NE(std::find(valores.begin(), valores.end(), 1), valores.end());
    EXPECT_EQ(std::find(valores.begin(), valores.end(), 0), valores.end());
    EXPECT_EQ(std::find(consistencia.begin(), consistencia.end(), 2) != consistencia.end(),
              c.consistencia);
  }
  // A delete: the rows after it moved up, and the hint speaks of positions in the new list.
  vista.cambiados.clear();
  doc.BorrarOperacion(0);
  ASSERT_EQ(vista.cambiados.size(), size_t(1));
  ASSERT_TRUE(vista.cambiados[0].has_value());
  EXPECT_EQ(vista.cambiados[0]->guardada, -1);
  EXPECT_TRUE(vista.cambiados[0]->valores.empty());  // REPSOL's lots do not depend on BBVA
}

TEST_F(Operaciones, LoQueNoCabeEnSuCampoNoSeEscribe) {
  CrearTitular("ANA");
  struct Caso {
    COperacion op;
    std::string extra;
  };
  std::vector<Caso> casos = {
      {Teclear("REPSOL", "ADQ", "10011998", 100, 1e15), "importe = 1000000000000000.00"},
      {Teclear(std::string(31, 'D'), "ADQ", "10011998", 100, 1),
       "descrip = " + std::string(31, 'D')},
      {Teclear("REPSOL", "ADQ", "10011998", 1e12, 1), "ntitul_1 = 1000000000000.0000"},
  };
  for (Caso& c : casos) {
    inst.Entorno().Olvidar();
    EXPECT_EQ(doc.GuardarOperacion(c.op, 0), 0);
    ASSERT_EQ(inst.Entorno().Claves(), std::vector<std::string>{"KD00010"});
    EXPECT_EQ(inst.Entorno().mensajes[0].texto.find(c.extra) != std::string::npos, true)
        << inst.Entorno().mensajes[0].texto;
  }
  doc.SeleccionarTitular("ANA");
  EXPECT_EQ(doc.NumeroOperaciones(), 0);
}

TEST_F(Operaciones, UnOrdenQueNoCabeTomaElSiguienteDeSuValorYFecha) {
  CrearTitular("ANA");
  const std::string id = doc.Titulares().Buscar("ANA")->id;
  AnadirFila(inst.Entorno(), inst.Datos(), id, "REPSOL", "19980110", 9999, "ADQ");
  AnadirFila(inst.Entorno(), inst.Datos(), id, "REPSOL", "19990615", 4, "ADQ");
  doc.SeleccionarTitular("ANA");
  ASSERT_EQ(CAccesoDoc::SiguienteOrden(doc), 10000);
  // 10000 does not fit the four digits; the order number only orders operations of the same
  // security and date, and there the next after 4 is 5.
  COperacion op = Teclear("REPSOL", "TRS", "15061999", 40, 245000);
  ASSERT_EQ(CAccesoDoc::EscribirOperacion(doc, op, -1), 1);
  EXPECT_EQ(op.n_orden, 5);
  EXPECT_TRUE(inst.Entorno().mensajes.empty());
  doc.SeleccionarTitular("ANA");
  ASSERT_EQ(doc.NumeroOperaciones(), 3);
  COperacion ultima;
  doc.LeerOperacion(2, ultima);
  EXPECT_EQ(ultima.operac, "TRS");
}

TEST_F(Operaciones, ImportarEsTodoONada) {
  CrearTitular("ANA");
  Guardar(Teclear("REPSOL", "ADQ", "10011998", 100, 350000));
  std::vector<COperacion> nuevas = {Teclear("BBVA", "ADQ", "05051995", 500, 1825000),
                                    Teclear("BBVA", "TRS", "14121999", 600, 1e15)};
  EXPECT_EQ(doc.ImportarOperaciones(nuevas), 0);
  EXPECT_EQ(inst.Entorno().Claves(), std::vector<std::string>{"KD00010"});
  EXPECT_EQ(doc.NumeroOperaciones(), 1);
  doc.SeleccionarTitular("ANA");
  EXPECT_EQ(doc.NumeroOperaciones(), 1);
  nuevas[1].importe = 4290000;
  EXPECT_EQ(doc.ImportarOperaciones(nuevas), 2);
  EXPECT_EQ(doc.NumeroOperaciones(), 3);
}

// A security whose order numbers are all taken is said in the user's words, with the limit and
// the security, never as a field and a number the user did not type.
TEST_F(Operaciones, ElLimiteDeOperacionesDeUnValorSeDiceConElValor) {
  CrearTitular("ANA");
  std::vector<COperacion> nuevas(10000, Teclear("TEF", "ADQ", "01011998", 1, 1));
  EXPECT_EQ(doc.ImportarOperaciones(nuevas), 0);
  ASSERT_EQ(inst.Entorno().Claves(), std::vector<std::string>{"KD00014"});
  EXPECT_NE(inst.Entorno().mensajes[0].texto.find(
                "como mucho 9.999 operaciones de un mismo valor, y con estas TEF"),
            std::string::npos)
      << inst.Entorno().mensajes[0].texto;
  inst.Entorno().mensajes.clear();
  nuevas.pop_back();
  ASSERT_EQ(doc.ImportarOperaciones(nuevas), 9999);
  COperacion otra = Teclear("TEF", "ADQ", "01011998", 1, 1);
  EXPECT_EQ(doc.GuardarOperacion(otra, doc.NumeroOperaciones()), 0);
  ASSERT_EQ(inst.Entorno().Claves(), std::vector<std::string>{"KD00013"});
  EXPECT_NE(inst.Entorno().mensajes[0].texto.find(
                "como mucho 9.999 operaciones de un mismo valor con la misma fecha, y TEF ya"),
            std::string::npos)
      << inst.Entorno().mensajes[0].texto;
  EXPECT_EQ(doc.NumeroOperaciones(), 9999);
}

TEST_F(Operaciones, NoSeEscribeSobreUnaFilaQueCambioDeSitio) {
  CrearTitular("ANA");
  Guardar(Teclear("REPSOL", "ADQ", "10011998", 100, 1000));
  Guardar(Teclear("REPSOL", "TRS", "15061999", 40, 700));
  CrearTitular("LUIS");
  Guardar(Teclear("BBVA", "ADQ", "05051995", 500, 1825000));
  doc.SeleccionarTitular("ANA");
  ASSERT_EQ(doc.NumeroOperaciones(), 2);

  // Another copy deletes a row and packs the table: every later row moves down one place.
  {
    CBaseDatos base{inst.Entorno()};
    base.Configurar(inst.Datos(), 0, 1, "");
    CTabla tabla{inst.Entorno()};
    tabla.FijarBaseDatos(&base);
    ASSERT_EQ(tabla.Abrir(MODO_EXCLUSIVO, "", "OPERACIONES", 1), 1);
    ASSERT_EQ(tabla.BorrarRegistro(1), 1);
    tabla.Seleccionar();
    ASSERT_TRUE(xbase::Engine::Instance().Pack());
  }
  inst.Entorno().Olvidar();
  COperacion venta;
  doc.LeerOperacion(1, venta);
  venta.importe = 800;
  EXPECT_EQ(doc.GuardarOperacion(venta, 1), 0);
  EXPECT_EQ(inst.Entorno().Claves(), std::vector<std::string>{"KD00008"});
  // The list was read again: ANA's sale is its only operation now, at its new place.
  ASSERT_EQ(doc.NumeroOperaciones(), 1);
  doc.SeleccionarTitular("LUIS");
  ASSERT_EQ(doc.NumeroOperaciones(), 1);
  COperacion suya;
  doc.LeerOperacion(0, suya);
  EXPECT_EQ(suya.importe, 1825000);
  EXPECT_EQ(suya.ntitul_1, 500);
}

// The valuation's message comes when a store makes an inconsistency that was not there; a store
// that leaves the same operations in red does not repeat it (the red rows say it); a run asked
// for outright (a holder opened, the results) always shows it.
TEST_F(DocTest, ElMensajeDeLaValoracionNoSeRepiteTrasGuardar) {
  CrearTitular("ANA");
  Guardar(Teclear("A", "ADQ", "10011998", 100, 1000));
  struct Caso {
    const char* que;
    std::function<void()> hacer;
    std::vector<std::string> claves;
  };
  const std::vector<Caso> casos = {
      {"a sale of more than held: new",
       [&] { Guardar(Teclear("A", "TRS", "15061999", 150, 2000)); },
       {"KD00003"}},
      {"another security, consistent",
       [&] { Guardar(Teclear("B", "ADQ", "10011998", 10, 100)); },
       {}},
      {"the red row changed, still red",
       [&] {
         COperacion venta;
         doc.LeerOperacion(1, venta);
         ASSERT_EQ(venta.operac, "TRS");
         venta.importe = 2500;
         ASSERT_EQ(doc.GuardarOperacion(venta, 1), 1);
       },
       {}},
      {"a second security in red: new",
       [&] { Guardar(Teclear("B", "TRS", "15061999", 20, 300)); },
       {"KD00003"}},
      {"the run asked for outright", [&] { doc.Valorar(); }, {"KD00003"}},
      {"one red row deleted, the other stays",
       [&] {
         int i = 0;
         for (COperacion op; i < doc.NumeroOperaciones(); ++i) {
           doc.LeerOperacion(i, op);
           if (op.descrip.rfind("B", 0) == 0 && op.operac == "TRS") break;
         }
         ASSERT_LT(i, doc.NumeroOperaciones());
         doc.BorrarOperacion(i);
       },
       {}},
  };
  for (const Caso& c : casos) {
    inst.Entorno().Olvidar();
    c.hacer();
    EXPECT_EQ(inst.Entorno().Claves(), c.claves) << c.que;
    EXPECT_TRUE(doc.Inconsistente()) << c.que;
  }
  // Opened again, the holder's run shows it.
  doc.SeleccionarTitular("");
  inst.Entorno().Olvidar();
  doc.SeleccionarTitular("ANA");
  doc.Valorar();
  EXPECT_EQ(inst.Entorno().Claves(), std::vector<std::string>{"KD00003"});
}

// The index's bytes but for the table's modification times it records (header bytes 32-43 and
// 68-79), which two tables written a moment apart never share.
std::string IndiceSinHoras(std::string bytes) {
  for (size_t i = 32; i < 44 && i < bytes.size(); ++i) bytes[i] = 0;
  for (size_t i = 68; i < 80 && i < bytes.size(); ++i) bytes[i] = 0;
  return bytes;
}

// A copy of a table and its index in another directory, with the table's modification time,
// so that the index still describes it.
void CopiarTabla(const std::string& tabla, const std::string& copia) {
  ASSERT_TRUE(EscribirFichero(copia, LeerFichero(tabla)));
  ASSERT_TRUE(EscribirFichero(xbase::IndexPathFor(copia), LeerFichero(xbase::IndexPathFor(tabla))));
  struct stat st {};
  ASSERT_EQ(::stat(tabla.c_str(), &st), 0);
  const struct timespec horas[2] = {st.st_mtim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, copia.c_str(), horas, 0), 0);
}

// The first valuation after rows arrived with numbers of their own (an import, another program)
// renumbers and revalues every row. It stores them many to a change; the tables must come out
// byte for byte as from the rows stored one at a time, each its own change.
TEST_F(Operaciones, LaValoracionGuardaSusFilasComoUnaAUna) {
  CrearTitular("ANA");
  const std::string id = doc.Titulares().Buscar("ANA")->id;
  {
    CBaseDatos base{inst.Entorno()};
    base.Configurar(inst.Datos(), 0, 1, "");
    CTabla tabla{inst.Entorno()};
    tabla.FijarBaseDatos(&base);
    ASSERT_EQ(tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1), 1);
    // Securities bought in one year and partly sold the next, numbered out of list order, with
    // lot figures that the valuation replaces: more rows than one change of the store takes.
    struct CFila {
      std::string descrip, operac, fecha;
      int32_t n_orden;
      double ntitul_1, importe, ntitul_2, valor;
    };
    std::vector<CFila> filas;
    for (int i = 0; i < 1300; ++i) {
      char fecha[9];
      const bool venta = i % 4 == 3;
      std::snprintf(fecha, sizeof fecha, "%d%02d%02d", venta ? 1999 : 1997, 1 + i % 12, 1 + i % 28);
      filas.push_back({"VALOR " + std::to_string(i % 23), venta ? "TRS" : "ADQ", fecha,
                       1 + (i * 7919) % 9000, 10.0 + i % 7, 1000.0 + i, 3, 7});
    }
    std::vector<CValorCampo> valores;
    for (const CFila& f : filas) {
      valores.insert(valores.end(), {{"idtitular", id.c_str(), TIPO_TEXTO},
                                     {"descrip", f.descrip.c_str(), TIPO_TEXTO},
                                     {"operac", f.operac.c_str(), TIPO_TEXTO},
                                     {"fecha", f.fecha.c_str(), TIPO_TEXTO},
                                     {"n_orden", &f.n_orden, TIPO_ENTERO},
                                     {"ntitul_1", &f.ntitul_1, TIPO_DOBLE},
                                     {"importe", &f.importe, TIPO_DOBLE},
                                     {"ntitul_2", &f.ntitul_2, TIPO_DOBLE},
                                     {"valor", &f.valor, TIPO_DOBLE}});
    }
    ASSERT_EQ(tabla.AnadirRegistrosCon(valores, 9), 1);
  }
  const std::string tabla = xbase::ResolveCaseInsensitive(inst.Datos() + "OPERACIONES.DBF");
  CDirectorioTemporal antes;
  const std::string copia = antes.Ruta() + "OPERACIONES.DBF";
  CopiarTabla(tabla, copia);

  doc.SeleccionarTitular("ANA");
  ASSERT_EQ(doc.NumeroOperaciones(), 1300);
  doc.Valorar();
  EXPECT_TRUE(inst.Entorno().Claves().empty());
  std::vector<COperacion> valoradas(static_cast<size_t>(doc.NumeroOperaciones()));
  for (int i = 0; i < doc.NumeroOperaciones(); ++i)
    doc.LeerOperacion(i, valoradas[static_cast<size_t>(i)]);
  ASSERT_EQ(valoradas[0].n_orden, 1) << "the rows were renumbered";

  // The same rows stored one at a time, in list order, on the copy of the table as it was.
  xbase::Engine& motor = xbase::Engine::Instance();
  const int area = motor.Open(copia, "copia", xbase::kModeShared);
  ASSERT_GT(area, 0) << motor.LastError();
  for (const COperacion& op : valoradas) {
    motor.GoTo(op.registro);
    ASSERT_TRUE(motor.WriteFields({{"idtitular", xbase::kKindText, op.idtitular.c_str()},
                                   {"descrip", xbase::kKindText, op.descrip.c_str()},
                                   {"operac", xbase::kKindText, op.operac.c_str()},
                                   {"fecha", xbase::kKindText, op.fecha.c_str()},
                                   {"n_orden", xbase::kKindInteger, &op.n_orden},
                                   {"ntitul_1", xbase::kKindDouble, &op.ntitul_1},
                                   {"importe", xbase::kKindDouble, &op.importe},
                                   {"ntitul_2", xbase::kKindDouble, &op.ntitul_2},
                                   {"valor", xbase::kKindDouble, &op.valor}}))
        << motor.LastError();
    ASSERT_TRUE(motor.Commit());
  }
  motor.Select(area);
  motor.Close();

  EXPECT_TRUE(LeerFichero(tabla) == LeerFichero(copia)) << "the table differs";
  EXPECT_TRUE(IndiceSinHoras(LeerFichero(xbase::IndexPathFor(tabla))) ==
              IndiceSinHoras(LeerFichero(xbase::IndexPathFor(copia))))
      << "the index differs";
}

// A store made behind the list's back (EscribirOperacion) is in the table: the valuation that
// follows values what the table holds, as a valuation of the holder read afresh does.
TEST_F(Operaciones, LaValoracionVeLoGuardadoFueraDeLaLista) {
  CrearTitular("ANA");
  Guardar(Teclear("REPSOL", "ADQ", "10011997", 100, 1000));
  Guardar(Teclear("REPSOL", "TRS", "15061999", 40, 700));
  doc.SeleccionarTitular("ANA");
  COperacion compra;
  doc.LeerOperacion(0, compra);
  ASSERT_EQ(compra.operac, "ADQ");
  compra.importe = 2000;
  ASSERT_EQ(CAccesoDoc::EscribirOperacion(doc, compra, 0), 1);
  doc.Valorar();
  doc.LeerOperacion(0, compra);
  EXPECT_EQ(compra.importe, 2000);
  EXPECT_EQ(compra.ntitul_2, 60);
  EXPECT_EQ(compra.valor, 1200) << "the lot keeps 60 of the 100 shares bought for 2000";
}

}  // namespace
