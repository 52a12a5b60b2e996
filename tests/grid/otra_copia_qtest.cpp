// Another copy of the program at work on the same tables while the operations grid is open: it
// renumbers the rows with a reorganisation, or holds the operations table for itself. The grid
// never shows a row that is not stored and never drops what the user typed without saying so.
#include <QApplication>
#include <QTest>

#include "directorio_temporal.h"
#include "proceso_hijo.h"
#include "store/base_datos.h"
#include "store/tabla.h"
#include "tablas_prueba.h"
#include "ventana_apoyo.h"

namespace {

enum { kDescrip = 0, kOperac = 1, kFecha = 2, kTitulos = 3, kImporte = 4 };

std::vector<CFilaLeida> Vivas(CVentanaPrueba& v) {
  std::vector<CFilaLeida> filas;
  std::string error;
  LeerFilas(v.Instalacion().Datos() + "OPERACIONES.DBF", &filas, &error);
  std::vector<CFilaLeida> vivas;
  for (const CFilaLeida& f : filas)
    if (!f.borrada) vivas.push_back(f);
  return vivas;
}

// What the grid shows of its operations, and what the table holds for the holder, as
// "description|code|amount" lines in the grid's order (the table's rows sorted the same way).
QStringList Mostradas(CVentanaPrueba& v) {
  QStringList r;
  CVSFlexGrid& g = v.Grid();
  for (int f = 2; f < g.Filas() - 1; ++f)
    r << g.TextoCelda(f, kDescrip).trimmed() + u'|' + g.TextoCelda(f, kOperac).trimmed() + u'|' +
             g.TextoCelda(f, kImporte).trimmed();
  return r;
}

const char* const kFilasBea =
    "ZINC,ADQ,01/02/1995,10,1000\n"
    "ZINC,ADQ,01/03/1995,20,2000\n"
    "ZINC,TRS,01/04/1999,5,900\n";
const char* const kFilasAna =
    "BBVA,ADQ,05/05/1995,500,1825000\n"
    "BBVA,TRS,14/12/1999,200,900000\n"
    "REPSOL,ADQ,10/01/1998,100,350000\n";

}  // namespace

class OtraCopiaPrueba : public QObject {
  Q_OBJECT
 private slots:
  void ReorganizacionBajoLaRejilla();
  void TablaTomadaPorOtraCopia();
};

// The rows of another holder stored before this one's are deleted and the table packed by
// tarvimo-cli: every row of the open holder has moved. A store from the grid must not write
// over whatever row now holds its old record number.
void OtraCopiaPrueba::ReorganizacionBajoLaRejilla() {
  CVentanaPrueba v;
  QVERIFY(v.CrearTitular("BEA", kFilasBea));
  QVERIFY(v.CrearTitular("ANA", kFilasAna));
  QVERIFY(v.Abrir("ANA"));
  CVSFlexGrid& g = v.Grid();
  QCOMPARE(g.Filas(), 2 + 3 + 1);
  const QStringList antes = Mostradas(v);

  QCOMPARE(v.Cli({"borrar-operacion", "BEA", "1"}), 0);
  v.Cli({"reorganizar"});  // CARTERAS stays as it is (this copy has it open); OPERACIONES packs
  QCOMPARE(Vivas(v).size(), size_t(5));
  QCOMPARE(static_cast<int>(Vivas(v).back().registro), 5);

  // The user changes BBVA's purchase and leaves the row.
  QVERIFY(g.MoverA(2, kImporte));
  v.Teclear(QStringLiteral("1900000"));
  v.Tecla(Qt::Key_Return);
  QVERIFY(std::find(v.Entorno().Claves().begin(), v.Entorno().Claves().end(), "KD00008") !=
          v.Entorno().Claves().end());
  // The grid was read again: it shows the holder's rows as they are stored, BEA's rows are
  // untouched.
  int zinc = 0;
  for (const CFilaLeida& f : Vivas(v)) {
    if (f.Texto("descrip") == "ZINC") {
      ++zinc;
      QVERIFY(f.Numero("importe") == 2000 || f.Numero("importe") == 900);
    }
  }
  QCOMPARE(zinc, 2);
  QCOMPARE(Mostradas(v), antes);
  QCOMPARE(v.Doc().NumeroOperaciones(), 3);
  // Typed again, now stored where it belongs.
  v.Entorno().Olvidar();
  QVERIFY(g.MoverA(2, kImporte));
  v.Teclear(QStringLiteral("1900000"));
  v.Tecla(Qt::Key_Return);
  QCOMPARE(v.Entorno().mensajes.size(), size_t(0));
  bool hallada = false;
  for (const CFilaLeida& f : Vivas(v))
    if (f.Texto("descrip") == "BBVA" && f.Texto("operac") == "ADQ") {
      QCOMPARE(f.Numero("importe"), 1900000.0);
      hallada = true;
    }
  QVERIFY(hallada);
  QCOMPARE(g.TextoMostrado(2, kImporte), QStringLiteral("1.900.000"));
}

// Another copy holds OPERACIONES exclusively while the user leaves an edited row: the store
// fails with the table layer's message, the cursor is back on the row with what was typed, and
// leaving it once the table is free stores it.
void OtraCopiaPrueba::TablaTomadaPorOtraCopia() {
  CVentanaPrueba v;
  QVERIFY(v.CrearTitular("ANA", kFilasAna));
  const std::string datos = v.Instalacion().Datos();
  CEntornoPrueba& entorno = v.Entorno();
  CProcesoHijo otra([datos, &entorno](CProcesoHijo& yo) {
    if (yo.Esperar() != "toma") return 1;
    CBaseDatos base{entorno};
    base.Configurar(datos, 0, 1, "");
    CTabla t(base, "");
    if (!t.Abrir(MODO_EXCLUSIVO, "", "OPERACIONES", 1)) return 2;
    yo.Avisar("tomada");
    if (yo.Esperar() != "suelta") return 3;
    t.Cerrar();
    yo.Avisar("suelta");
    return 0;
  });
  QVERIFY(v.Abrir("ANA"));
  CVSFlexGrid& g = v.Grid();
  otra.Avisar("toma");
  QCOMPARE(otra.Esperar(), std::string("tomada"));

  QVERIFY(g.MoverA(4, kTitulos));  // REPSOL ADQ
  v.Teclear(QStringLiteral("120"));
  v.Tecla(Qt::Key_Down);
  QVERIFY(!v.Entorno().mensajes.empty());
  QCOMPARE(g.FilaActual(), 4);
  QCOMPARE(g.TextoCelda(4, kTitulos), QStringLiteral("120"));
  COperacion op;
  v.Doc().LeerOperacion(2, op);
  QCOMPARE(op.ntitul_1, 100.0);
  QCOMPARE(v.Vista().OperacionActual().ntitul_1, 120.0);

  otra.Avisar("suelta");
  QCOMPARE(otra.Esperar(), std::string("suelta"));
  QCOMPARE(otra.Terminar(), 0);
  v.Entorno().Olvidar();
  v.Tecla(Qt::Key_Up);
  QCOMPARE(v.Entorno().mensajes.size(), size_t(0));
  QCOMPARE(g.FilaActual(), 3);
  v.Doc().LeerOperacion(2, op);
  QCOMPARE(op.ntitul_1, 120.0);
  bool hallada = false;
  for (const CFilaLeida& f : Vivas(v))
    if (f.Texto("descrip") == "REPSOL") {
      QCOMPARE(f.Numero("ntitul_1"), 120.0);
      hallada = true;
    }
  QVERIFY(hallada);
}

QTEST_MAIN(OtraCopiaPrueba)
#include "otra_copia_qtest.moc"
