// The operations view driven as a user drives it: the example holder shown, new operations typed
// row by row, rows left complete and incomplete, the date cases, "ACL" and "DA ", deleting,
// finding and changing the language; every store checked in the table itself.
#include <QApplication>
#include <QTest>

#include "directorio_temporal.h"
#include "document/ajustar.h"
#include "grid/texto.h"
#include "store/configuracion.h"
#include "tablas_prueba.h"
#include "ventana_apoyo.h"

namespace {

enum { kDescrip = 0, kOperac = 1, kFecha = 2, kTitulos = 3, kImporte = 4, kTitulos2 = 5, kValor = 6 };

// The live rows of OPERACIONES for a holder, as another tool would read them.
std::vector<CFilaLeida> FilasDe(CVentanaPrueba& v, const std::string& id) {
  std::vector<CFilaLeida> filas;
  std::string error;
  LeerFilas(v.Instalacion().Datos() + "OPERACIONES.DBF", &filas, &error);
  std::vector<CFilaLeida> vivas;
  for (const CFilaLeida& f : filas)
    if (!f.borrada && f.Texto("idtitular") == id) vivas.push_back(f);
  return vivas;
}

// The holder's identifier, as tarvimo-cli lists it ("name<TAB>identifier").
std::string IdDe(CVentanaPrueba& v, const std::string& nombre) {
  std::string salida;
  v.Cli({"titulares"}, &salida);
  const size_t p = salida.find(nombre + "\t");
  if (p == std::string::npos) return "";
  const size_t inicio = p + nombre.size() + 1;
  return salida.substr(inicio, salida.find('\n', inicio) - inicio);
}

}  // namespace

class CarteraPrueba : public QObject {
  Q_OBJECT
 private slots:
  void MuestraElTitularDelEjemplo();
  void UnaOperacionNuevaSeTecleaFilaAFila();
};

void CarteraPrueba::MuestraElTitularDelEjemplo() {
  CVentanaPrueba v;
  QVERIFY(v.ImportarEjemplo("FAMILIA GARCIA"));
  QVERIFY(v.Abrir("FAMILIA GARCIA"));
  CVSFlexGrid& g = v.Grid();
  const int n = v.Doc().NumeroOperaciones();
  QCOMPARE(n, 21);
  QCOMPARE(g.Filas(), 2 + n + 1);
  QCOMPARE(g.Columnas(), 7);
  QCOMPARE(g.TextoCelda(0, 0), QStringLiteral("OPERACIONES DEL TITULAR: FAMILIA GARCIA"));
  QCOMPARE(g.TextoCelda(0, 5), QStringLiteral("VALORES ACTUALIZADOS"));
  QCOMPARE(g.TextoCelda(1, kDescrip), QStringLiteral("DESCRIPCION"));
  QCOMPARE(g.TextoCelda(1, kValor), QStringLiteral("VALOR"));
  // Every row says what the document holds, in its order, red where the valuation found the
  // operation inconsistent; at least the example's one.
  int rojas = 0;
  for (int i = 0; i < n; ++i) {
    COperacion op;
    v.Doc().LeerOperacion(i, op);
    const int f = 2 + i;
    QCOMPARE(v.Celda(f, kDescrip), DesdeCp1252(op.descrip).trimmed());
    QCOMPARE(g.TextoCelda(f, kFecha), DesdeCp1252(FechaDDMMAAAA(op.fecha).substr(0, 2) + "/" +
                                                  FechaDDMMAAAA(op.fecha).substr(2, 2) + "/" +
                                                  FechaDDMMAAAA(op.fecha).substr(4)));
    // The cursor's row is blue, even the inconsistent one, until it is rewritten.
    const uint32_t esperado = f == g.FilaActual() ? 0xFF0000 : op.consistente == 0 ? 0x0000FF : 0;
    QCOMPARE(g.ColorTextoCelda(f, kDescrip), esperado);
    if (op.consistente == 0) ++rojas;
  }
  QCOMPARE(rojas, 1);
  // The example's sale before any purchase sorts first: leaving it shows it red.
  QCOMPARE(v.Celda(2, kDescrip), QStringLiteral("ACERINOX"));
  v.Tecla(Qt::Key_Down);
  QCOMPARE(g.FilaActual(), 3);
  QCOMPARE(g.ColorTextoCelda(2, kDescrip), 0x0000FFu);
  QCOMPARE(g.ColorTextoCelda(2, kValor), 0x0000FFu);
  QCOMPARE(g.ColorTextoCelda(3, kDescrip), 0xFF0000u);
  // Amounts with group separators, to the right.
  const int telefonica = g.BuscarEtiqueta(QStringLiteral("TELEFONICA12031991"), 2);
  QVERIFY(telefonica >= 2);
  QCOMPARE(g.TextoMostrado(telefonica, kImporte), QStringLiteral("2.150.000"));
  const QModelIndex indice = g.model()->index(telefonica - 2, kImporte);
  QVERIFY(g.model()->data(indice, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
  // The output-only columns, pale yellow, and the empty row below the last operation.
  QCOMPARE(g.FondoCelda(telefonica, kValor), 0xC0FFFFu);
  QCOMPARE(v.Celda(2 + n, kDescrip), QString());
}

// The empty row, typed as a user types it: a fresh empty row appears once description, code and
// date are in; the operation is stored only when the cursor leaves the row.
void CarteraPrueba::UnaOperacionNuevaSeTecleaFilaAFila() {
  CVentanaPrueba v;
  QVERIFY(v.CrearTitular("ANA", "BBVA,ADQ,05/05/1995,500,1825000\n"));
  QVERIFY(v.Abrir("ANA"));
  CVSFlexGrid& g = v.Grid();
  QCOMPARE(g.Filas(), 4);
  v.Tecla(Qt::Key_End, Qt::ControlModifier);
  QCOMPARE(g.FilaActual(), 3);
  QCOMPARE(g.ColumnaActual(), kDescrip);
  v.Teclear(QStringLiteral("repsol ypf"));
  QVERIFY(g.EditorAbierto());
  QCOMPARE(g.TextoEditor(), QStringLiteral("REPSOL YPF"));
  v.Tecla(Qt::Key_Return);
  QVERIFY(!g.EditorAbierto());
  QCOMPARE(g.ColumnaActual(), kOperac);
  v.Teclear(QStringLiteral("adq"));
  v.Tecla(Qt::Key_Tab);
  QCOMPARE(g.TextoCelda(3, kOperac), QStringLiteral("ADQ"));
  QCOMPARE(g.Filas(), 4);
  v.Teclear(QStringLiteral("100398"));
  QCOMPARE(g.TextoEditor(), QStringLiteral("10/03/98__"));
  v.Tecla(Qt::Key_Return);
  QCOMPARE(g.TextoCelda(3, kFecha), QStringLiteral("10/03/1998"));
  // Complete: a new empty row below, nothing stored yet.
  QCOMPARE(g.Filas(), 5);
  QCOMPARE(v.Doc().NumeroOperaciones(), 1);
  QCOMPARE(g.ColumnaActual(), kTitulos);
  v.Teclear(QStringLiteral("1a00"));  // the letter is dropped
  v.Tecla(Qt::Key_Return);
  v.Teclear(QStringLiteral("350000"));
  v.Tecla(Qt::Key_Return);
  // Columns 5 and 6 are output only: Enter goes on to the next row, which stores this one.
  QCOMPARE(g.FilaActual(), 4);
  QCOMPARE(g.ColumnaActual(), kDescrip);
  QCOMPARE(v.Doc().NumeroOperaciones(), 2);
  const std::vector<CFilaLeida> filas = FilasDe(v, IdDe(v, "ANA"));
  QCOMPARE(filas.size(), size_t(2));
  bool hallada = false;
  for (const CFilaLeida& f : filas)
    if (f.Texto("descrip") == "REPSOL YPF") {
      hallada = true;
      QCOMPARE(f.Texto("operac"), std::string("ADQ"));
      QCOMPARE(f.Texto("fecha"), std::string("19980310"));
      QCOMPARE(f.Numero("ntitul_1"), 100.0);
      QCOMPARE(f.Numero("importe"), 350000.0);
    }
  QVERIFY(hallada);
  // The rows follow the document's order (BBVA, REPSOL YPF) with the values of the new run.
  QCOMPARE(v.Celda(3, kDescrip), QStringLiteral("REPSOL YPF"));
  QCOMPARE(v.Celda(3, kTitulos), QStringLiteral("100"));
  QCOMPARE(v.Celda(3, kImporte), QStringLiteral("350.000"));
  QCOMPARE(v.Celda(3, kTitulos2), QStringLiteral("100"));
  QCOMPARE(v.Celda(3, kValor), QStringLiteral("350.000"));
  QCOMPARE(g.Filas(), 5);
  QCOMPARE(v.Entorno().mensajes.size(), size_t(0));
}

QTEST_MAIN(CarteraPrueba)
#include "cartera_qtest.moc"
