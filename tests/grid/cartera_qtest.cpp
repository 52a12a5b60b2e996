// The operations view driven as a user drives it: the example holder shown, new operations typed
// row by row, rows left complete and incomplete, the date cases, "ACL" and "DA ", deleting,
// finding and changing the language; every store checked in the table itself.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include "directorio_temporal.h"
#include "document/ajustar.h"
#include "grid/texto.h"
#include "store/configuracion.h"
#include "tablas_prueba.h"
#include "ventana_apoyo.h"

namespace {

enum {
  kDescrip = 0,
  kOperac = 1,
  kFecha = 2,
  kTitulos = 3,
  kImporte = 4,
  kTitulos2 = 5,
  kValor = 6
};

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
  void FilaNuevaIncompletaNoSeGuarda();
  void CambiosDeUnaOperacionSeGuardanAlSalir();
  void FechaVaciadaVuelveALaGuardada();
  void FechasTecleadas_data();
  void FechasTecleadas();
  void DevolucionAntesDe1992();
  void LiberadasYDevolucionAnulanSuColumna();
  void BorrarPreguntaYBorra();
  void LaPreguntaDeBorrarNombraLaFila_data();
  void LaPreguntaDeBorrarNombraLaFila();
  void EscapeAbandonaUnaFilaNueva();
  void EscapeDevuelveLosValoresGuardados();
  void BuscarPorDescripcionYFecha();
  void CambioDeIdioma();
  void TeclasYCaracteres();
  void EntrarEnLaFilaVaciaEmpiezaPorLaDescripcion();
  void TitularSinOperacionesYSinTitular();
  void UnaImportacionMuestraTodasSusFilas();
  void UnaEdicionRedibujaSoloLoQueCambia();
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

namespace {

// A holder of four operations, opened: rows 2..5, the empty row 6.
void AbrirCuatro(CVentanaPrueba& v) {
  QVERIFY(v.CrearTitular("ANA",
                         "BBVA,ADQ,05/05/1995,500,1825000\n"
                         "BBVA,TRS,14/12/1999,200,900000\n"
                         "REPSOL,ADQ,10/01/1998,100,350000\n"
                         "REPSOL,TRS,15/06/1999,40,245000\n"));
  QVERIFY(v.Abrir("ANA"));
  QCOMPARE(v.Grid().Filas(), 7);
}

}  // namespace

void CarteraPrueba::FilaNuevaIncompletaNoSeGuarda() {
  CVentanaPrueba v;
  AbrirCuatro(v);
  CVSFlexGrid& g = v.Grid();
  // Only a description, then up: nothing stored, the row cleared.
  v.Tecla(Qt::Key_End, Qt::ControlModifier);
  v.Teclear(QStringLiteral("ENDESA"));
  v.Tecla(Qt::Key_Return);
  v.Tecla(Qt::Key_Up);
  QCOMPARE(g.FilaActual(), 5);
  QCOMPARE(v.Doc().NumeroOperaciones(), 4);
  QCOMPARE(v.Celda(6, kDescrip), QString());
  QCOMPARE(g.Filas(), 7);
  // Complete, then the description cleared before leaving: the row added below goes again.
  v.Tecla(Qt::Key_Down);
  QCOMPARE(g.FilaActual(), 6);
  v.Teclear(QStringLiteral("ENDESA"));
  v.Tecla(Qt::Key_Return);
  v.Teclear(QStringLiteral("ADQ"));
  v.Tecla(Qt::Key_Return);
  v.Teclear(QStringLiteral("01021999"));
  v.Tecla(Qt::Key_Return);
  QCOMPARE(g.Filas(), 8);
  v.Tecla(Qt::Key_Home);
  QCOMPARE(g.ColumnaActual(), kDescrip);
  v.Tecla(Qt::Key_F2);
  QVERIFY(g.EditorAbierto());
  QCOMPARE(g.TextoEditor(), QStringLiteral("ENDESA"));
  for (int i = 0; i < 6; ++i) v.Tecla(Qt::Key_Backspace);
  v.Tecla(Qt::Key_Return);
  QCOMPARE(g.Filas(), 7);
  v.Tecla(Qt::Key_Up);
  QCOMPARE(v.Doc().NumeroOperaciones(), 4);
  QCOMPARE(v.Celda(6, kOperac), QString());
  QCOMPARE(v.Celda(6, kFecha), QString());
  QCOMPARE(v.Entorno().mensajes.size(), size_t(0));
}

void CarteraPrueba::CambiosDeUnaOperacionSeGuardanAlSalir() {
  CVentanaPrueba v;
  AbrirCuatro(v);
  CVSFlexGrid& g = v.Grid();
  // BBVA ADQ is row 2: its amount, typed over.
  QVERIFY(g.MoverA(2, kTitulos));
  v.Tecla(Qt::Key_Return);
  QCOMPARE(g.ColumnaActual(), kImporte);
  v.Teclear(QStringLiteral("2000000"));
  v.Tecla(Qt::Key_Tab, Qt::ShiftModifier);
  COperacion op;
  v.Doc().LeerOperacion(0, op);
  QCOMPARE(op.importe, 1825000.0);  // not yet: the cursor is still on the row
  // Enter from the last column that can be typed into goes on to the next row.
  QVERIFY(g.MoverA(2, kImporte));
  v.Tecla(Qt::Key_Return);
  QCOMPARE(g.FilaActual(), 3);
  QCOMPARE(g.ColumnaActual(), kDescrip);
  v.Doc().LeerOperacion(0, op);
  QCOMPARE(op.importe, 2000000.0);
  // The valuation ran: the sale of 200 of 500 leaves 300 shares worth 2000000 * 300 / 500.
  QCOMPARE(v.Celda(2, kTitulos2), QStringLiteral("300"));
  QCOMPARE(v.Celda(2, kValor), QStringLiteral("1.200.000"));
  bool hallada = false;
  for (const CFilaLeida& f : FilasDe(v, IdDe(v, "ANA")))
    if (f.Texto("descrip") == "BBVA" && f.Texto("operac") == "ADQ") {
      hallada = true;
      QCOMPARE(f.Numero("importe"), 2000000.0);
    }
  QVERIFY(hallada);
}

void CarteraPrueba::FechaVaciadaVuelveALaGuardada() {
  CVentanaPrueba v;
  AbrirCuatro(v);
  CVSFlexGrid& g = v.Grid();
  QVERIFY(g.MoverA(3, kFecha));
  v.Tecla(Qt::Key_F2);
  QCOMPARE(g.TextoEditor(), QStringLiteral("14/12/1999"));
  for (int i = 0; i < 10; ++i) v.Tecla(Qt::Key_Backspace);
  v.Tecla(Qt::Key_Return);
  QCOMPARE(g.TextoCelda(3, kFecha), QString());
  v.Tecla(Qt::Key_Up);
  QCOMPARE(g.TextoCelda(3, kFecha), QStringLiteral("14/12/1999"));
  COperacion op;
  v.Doc().LeerOperacion(1, op);
  QCOMPARE(op.fecha, std::string("19991214"));
}

void CarteraPrueba::FechasTecleadas_data() {
  QTest::addColumn<QString>("tecleado");
  QTest::addColumn<QString>("celda");  // empty: refused
  QTest::newRow("anio de dos cifras") << QStringLiteral("050399") << QStringLiteral("05/03/1999");
  QTest::newRow("ultimo dia admitido")
      << QStringLiteral("31121999") << QStringLiteral("31/12/1999");
  QTest::newRow("2000") << QStringLiteral("01012000") << QString();
  QTest::newRow("30 de febrero") << QStringLiteral("30021999") << QString();
  QTest::newRow("bisiesto") << QStringLiteral("29021996") << QStringLiteral("29/02/1996");
  QTest::newRow("1900 no es bisiesto") << QStringLiteral("29021900") << QString();
  QTest::newRow("05 es 1905") << QStringLiteral("050305") << QStringLiteral("05/03/1905");
  QTest::newRow("un digito") << QStringLiteral("05035") << QStringLiteral("05/03/1995");
}

// Dates typed into the mask of an existing operation's date cell, refused ones without a word.
void CarteraPrueba::FechasTecleadas() {
  QFETCH(QString, tecleado);
  QFETCH(QString, celda);
  CVentanaPrueba v;
  QVERIFY(v.CrearTitular("ANA", "REPSOL,ADQ,10/01/1998,100,350000\n"));
  QVERIFY(v.Abrir("ANA"));
  CVSFlexGrid& g = v.Grid();
  QVERIFY(g.MoverA(2, kFecha));
  v.Teclear(tecleado);
  const QString enEditor = g.TextoEditor();
  v.Tecla(Qt::Key_Return);
  if (celda.isEmpty()) {
    QVERIFY(g.EditorAbierto());
    QCOMPARE(g.TextoEditor(), enEditor);  // kept for the user to correct
    QCOMPARE(g.TextoCelda(2, kFecha), QStringLiteral("10/01/1998"));
    v.Tecla(Qt::Key_Escape);
    QVERIFY(!g.EditorAbierto());
    QCOMPARE(g.TextoCelda(2, kFecha), QStringLiteral("10/01/1998"));
  } else {
    QVERIFY(!g.EditorAbierto());
    QCOMPARE(g.TextoCelda(2, kFecha), celda);
  }
  QCOMPARE(v.Entorno().mensajes.size(), size_t(0));
}

void CarteraPrueba::DevolucionAntesDe1992() {
  CVentanaPrueba v;
  QVERIFY(v.CrearTitular("ANA", "BBVA,ADQ,05/05/1990,500,1825000\n"));
  QVERIFY(v.Abrir("ANA"));
  CVSFlexGrid& g = v.Grid();
  // The date first, then the code.
  v.Tecla(Qt::Key_End, Qt::ControlModifier);
  v.Teclear(QStringLiteral("BBVA"));
  v.Tecla(Qt::Key_Tab);
  v.Tecla(Qt::Key_Tab);
  QCOMPARE(g.ColumnaActual(), kFecha);
  v.Teclear(QStringLiteral("31121991"));
  v.Tecla(Qt::Key_Return);
  QCOMPARE(g.TextoCelda(3, kFecha), QStringLiteral("31/12/1991"));
  v.Tecla(Qt::Key_Left);
  v.Tecla(Qt::Key_Left);
  QCOMPARE(g.ColumnaActual(), kOperac);
  v.Teclear(QStringLiteral("DA"));
  v.Tecla(Qt::Key_Return);
  QCOMPARE(v.Entorno().Claves(), std::vector<std::string>{"KD00006"});
  QCOMPARE(v.Entorno().mensajes[0].icono, ICONO_STOP);
  QVERIFY(g.EditorAbierto());
  v.Tecla(Qt::Key_Escape);
  QCOMPARE(v.Celda(3, kOperac), QString());
  // The code first, then the date: refused; 01/01/1992 accepted.
  v.Tecla(Qt::Key_Right);
  v.Tecla(Qt::Key_F2);
  for (int i = 0; i < 10; ++i) v.Tecla(Qt::Key_Backspace);
  v.Tecla(Qt::Key_Return);
  QCOMPARE(g.TextoCelda(3, kFecha), QString());
  v.Entorno().Olvidar();
  QVERIFY(g.MoverA(3, kOperac));
  v.Teclear(QStringLiteral("DA"));
  v.Tecla(Qt::Key_Return);
  QCOMPARE(g.TextoCelda(3, kOperac), QStringLiteral("DA "));
  QCOMPARE(g.ColumnaActual(), kFecha);
  v.Teclear(QStringLiteral("31121991"));
  v.Tecla(Qt::Key_Return);
  QCOMPARE(v.Entorno().Claves(), std::vector<std::string>{"KD00006"});
  QVERIFY(g.EditorAbierto());
  for (int i = 0; i < 10; ++i) v.Tecla(Qt::Key_Backspace);
  v.Teclear(QStringLiteral("01011992"));
  v.Tecla(Qt::Key_Return);
  QVERIFY(!g.EditorAbierto());
  QCOMPARE(g.TextoCelda(3, kFecha), QStringLiteral("01/01/1992"));
  QCOMPARE(v.Entorno().mensajes.size(), size_t(1));
}

void CarteraPrueba::LiberadasYDevolucionAnulanSuColumna() {
  CVentanaPrueba v;
  AbrirCuatro(v);
  CVSFlexGrid& g = v.Grid();
  // BBVA TRS (row 3) becomes "ACL": its amount goes to 0 and cannot be typed.
  QVERIFY(g.MoverA(3, kOperac));
  v.Tecla(Qt::Key_F4);
  QVERIFY(g.EditorAbierto());
  auto* combo = g.viewport()->findChild<QComboBox*>();
  QVERIFY(combo);
  QTRY_VERIFY(combo->view()->isVisible());
  QCOMPARE(combo->count(), 5);
  const int acl = combo->findData(QStringLiteral("ACL"));
  QVERIFY(acl >= 0);
  combo->view()->setCurrentIndex(combo->model()->index(acl, 0));
  QTest::keyClick(combo->view(), Qt::Key_Return);
  QTRY_VERIFY(!g.EditorAbierto());
  QCOMPARE(g.TextoCelda(3, kOperac), QStringLiteral("ACL"));
  QCOMPARE(v.Celda(3, kImporte), QString());
  QCOMPARE(v.Vista().OperacionActual().importe, 0.0);
  QCOMPARE(g.FondoCelda(3, kImporte), COLOR_SISTEMA_ESPACIO_TRABAJO);
  QCOMPARE(g.FondoCelda(3, kTitulos), 0u);
  QVERIFY(g.MoverA(3, kImporte));  // entered, but not edited
  v.Teclear(QStringLiteral("5"));
  QVERIFY(!g.EditorAbierto());
  // "DA ": the number of titles instead.
  QVERIFY(g.MoverA(3, kOperac));
  v.Teclear(QStringLiteral("da"));
  v.Tecla(Qt::Key_Return);
  QCOMPARE(g.TextoCelda(3, kOperac), QStringLiteral("DA "));
  QCOMPARE(v.Celda(3, kTitulos), QString());
  QCOMPARE(g.FondoCelda(3, kTitulos), COLOR_SISTEMA_ESPACIO_TRABAJO);
  QCOMPARE(g.FondoCelda(3, kImporte), 0u);
  v.Tecla(Qt::Key_Down);
  COperacion op;
  v.Doc().LeerOperacion(1, op);
  QCOMPARE(op.operac, std::string("DA "));
  QCOMPARE(op.ntitul_1, 0.0);
  QCOMPARE(op.importe, 0.0);                // the "ACL" cleared it before
  QCOMPARE(g.FondoCelda(3, kTitulos), 0u);  // the marking goes with the cursor
}

void CarteraPrueba::BorrarPreguntaYBorra() {
  CVentanaPrueba v;
  AbrirCuatro(v);
  CVSFlexGrid& g = v.Grid();
  QVERIFY(g.MoverA(3, kDescrip));
  QVERIFY(v.Vista().PuedeBorrar());
  v.Entorno().respuestasSiNo = {false};
  v.Vista().BorrarOperacion();
  QCOMPARE(v.Entorno().preguntas.size(), size_t(1));
  QCOMPARE(v.Entorno().preguntas[0],
           std::string("\xbf"
                       "Borrar la operaci\xf3n BBVA, TRS, 14/12/1999, 200 t\xedtulos, 900.000?"));
  QCOMPARE(v.Doc().NumeroOperaciones(), 4);
  v.Entorno().respuestasSiNo = {true};
  v.Vista().BorrarOperacion();
  QCOMPARE(v.Doc().NumeroOperaciones(), 3);
  QCOMPARE(g.Filas(), 6);
  QCOMPARE(FilasDe(v, IdDe(v, "ANA")).size(), size_t(3));
  // Without the sale, BBVA keeps its 500 shares.
  QCOMPARE(v.Celda(2, kTitulos2), QStringLiteral("500"));
  QCOMPARE(v.Celda(3, kDescrip), QStringLiteral("REPSOL"));
  QCOMPARE(g.FilaActual(), 3);
  // Not on the empty row.
  QVERIFY(g.MoverA(5, kDescrip));
  QVERIFY(!v.Vista().PuedeBorrar());
}

void CarteraPrueba::LaPreguntaDeBorrarNombraLaFila_data() {
  QTest::addColumn<QString>("fila");
  QTest::addColumn<QString>("pregunta");
  // What the code takes is named; what it switches off is not.
  QTest::newRow("venta") << "TELEFONICA,TRS,22/02/1999,250,9875000"
                         << QStringLiteral(
                                "¿Borrar la operación TELEFONICA, TRS, 22/02/1999, "
                                "250 títulos, 9.875.000?");
  QTest::newRow("devolucion") << "TELEFONICA,DA ,22/02/1999,,12000"
                              << QStringLiteral(
                                     "¿Borrar la operación TELEFONICA, DA, 22/02/1999, "
                                     "12.000?");
  QTest::newRow("liberadas") << "TELEFONICA,ACL,22/02/1999,25,"
                             << QStringLiteral(
                                    "¿Borrar la operación TELEFONICA, ACL, 22/02/1999, "
                                    "25 títulos?");
}

void CarteraPrueba::LaPreguntaDeBorrarNombraLaFila() {
  QFETCH(QString, fila);
  QFETCH(QString, pregunta);
  CVentanaPrueba v;
  QVERIFY(
      v.CrearTitular("ANA", "TELEFONICA,ADQ,05/05/1995,500,1825000\n" + fila.toStdString() + "\n"));
  QVERIFY(v.Abrir("ANA"));
  QVERIFY(v.Grid().MoverA(3, kDescrip));
  v.Entorno().respuestasSiNo = {false};
  v.Vista().BorrarOperacion();
  QCOMPARE(v.Entorno().preguntas.size(), size_t(1));
  QCOMPARE(DesdeCp1252(v.Entorno().preguntas[0]), pregunta);
  QCOMPARE(v.Doc().NumeroOperaciones(), 2);
}

void CarteraPrueba::EscapeAbandonaUnaFilaNueva() {
  CVentanaPrueba v;
  AbrirCuatro(v);
  CVSFlexGrid& g = v.Grid();
  v.Tecla(Qt::Key_End, Qt::ControlModifier);
  v.Teclear(QStringLiteral("ENDESA"));
  v.Tecla(Qt::Key_Return);
  v.Teclear(QStringLiteral("ADQ"));
  v.Tecla(Qt::Key_Return);
  v.Teclear(QStringLiteral("01021999"));
  v.Tecla(Qt::Key_Return);
  v.Teclear(QStringLiteral("10"));
  QCOMPARE(g.Filas(), 8);  // complete: a new empty row below it
  // The first Escape drops the cell's edit, the second the row.
  v.Tecla(Qt::Key_Escape);
  QVERIFY(!g.EditorAbierto());
  QCOMPARE(v.Celda(6, kDescrip), QStringLiteral("ENDESA"));
  v.Tecla(Qt::Key_Escape);
  QCOMPARE(g.Filas(), 7);
  QCOMPARE(g.FilaActual(), 6);
  for (int c : {kDescrip, kOperac, kFecha, kTitulos, kImporte}) QCOMPARE(v.Celda(6, c), QString());
  // Leaving the row stores nothing.
  v.Tecla(Qt::Key_Up);
  QCOMPARE(v.Doc().NumeroOperaciones(), 4);
  QCOMPARE(FilasDe(v, IdDe(v, "ANA")).size(), size_t(4));
  QCOMPARE(g.Filas(), 7);
}

void CarteraPrueba::EscapeDevuelveLosValoresGuardados() {
  CVentanaPrueba v;
  AbrirCuatro(v);
  CVSFlexGrid& g = v.Grid();
  QVERIFY(g.MoverA(2, kTitulos));
  v.Teclear(QStringLiteral("600"));
  v.Tecla(Qt::Key_Return);
  v.Teclear(QStringLiteral("1"));
  v.Tecla(Qt::Key_Escape);
  QCOMPARE(v.Celda(2, kTitulos), QStringLiteral("600"));
  v.Tecla(Qt::Key_Escape);
  QCOMPARE(v.Celda(2, kTitulos), QStringLiteral("500"));
  QCOMPARE(v.Celda(2, kImporte), QStringLiteral("1.825.000"));
  v.Tecla(Qt::Key_Down);
  v.Tecla(Qt::Key_Up);
  QCOMPARE(v.Celda(2, kTitulos), QStringLiteral("500"));
  const std::vector<CFilaLeida> filas = FilasDe(v, IdDe(v, "ANA"));
  QCOMPARE(filas.size(), size_t(4));
  bool quinientos = false;
  for (const CFilaLeida& f : filas)
    if (f.Texto("operac") == "ADQ" && f.Texto("descrip").rfind("BBVA", 0) == 0)
      quinientos = f.Numero("ntitul_1") == 500;
  QVERIFY(quinientos);
}

void CarteraPrueba::BuscarPorDescripcionYFecha() {
  CVentanaPrueba v;
  AbrirCuatro(v);
  CVSFlexGrid& g = v.Grid();
  // The search key of the find dialog: description trimmed, date DDMMYYYY.
  v.Entorno().operacionesElegidas = {"REPSOL15061999"};
  v.Doc().IrAOperacion();
  QCOMPARE(g.FilaActual(), 5);
  QCOMPARE(g.ColorTextoCelda(5, kDescrip), 0xFF0000u);
  QCOMPARE(v.Entorno().mensajes.size(), size_t(0));
  v.Entorno().operacionesElegidas = {"REPSOL01011999"};
  v.Doc().IrAOperacion();
  QCOMPARE(v.Entorno().Claves(), std::vector<std::string>{"KD00007"});
  QCOMPARE(g.FilaActual(), 5);
}

void CarteraPrueba::CambioDeIdioma() {
  CVentanaPrueba v;
  AbrirCuatro(v);
  CVSFlexGrid& g = v.Grid();
  QVERIFY(v.Entorno().Configuracion().EscribirTexto("Idioma", "IdiomaV", "c"));
  v.Doc().CambioDeIdioma();
  QCOMPARE(g.TextoCelda(1, kDescrip), DesdeCp1252("DESCRIPCI\xd3"));
  QCOMPARE(g.TextoCelda(1, kFecha), QStringLiteral("DATA"));
  QVERIFY(g.ListaColumna(kOperac).contains(DesdeCp1252("Transmissi\xf3")));
  QCOMPARE(g.Filas(), 7);
  QCOMPARE(v.Celda(2, kDescrip), QStringLiteral("BBVA"));
  // The columns are bound again: a cell typed now is stored.
  QVERIFY(g.MoverA(2, kTitulos));
  v.Teclear(QStringLiteral("600"));
  v.Tecla(Qt::Key_Return);
  v.Tecla(Qt::Key_Down);
  COperacion op;
  v.Doc().LeerOperacion(0, op);
  QCOMPARE(op.ntitul_1, 600.0);
}

void CarteraPrueba::TeclasYCaracteres() {
  CVentanaPrueba v;
  AbrirCuatro(v);
  CVSFlexGrid& g = v.Grid();
  v.Tecla(Qt::Key_End, Qt::ControlModifier);
  // "ł" has no place in Windows-1252: refused in the editor; "€" and "ñ" are typed (upper case).
  v.Teclear(QStringLiteral("ca\u0142ña€"));
  QCOMPARE(g.TextoEditor(), QStringLiteral("CAÑA€"));
  // Escape drops the edit.
  v.Tecla(Qt::Key_Escape);
  QVERIFY(!g.EditorAbierto());
  QCOMPARE(g.TextoCelda(6, kDescrip), QString());
  // The shares and amount columns take digits and a decimal separator, never a minus sign: a
  // negative number of shares or amount is no operation.
  QVERIFY(g.MoverA(2, kTitulos));
  v.Teclear(QStringLiteral("-1x2"));
  QCOMPARE(g.TextoEditor(), QStringLiteral("12"));
  v.Tecla(Qt::Key_Escape);
  // The output-only columns cannot be entered by keys or by the mouse.
  QVERIFY(g.MoverA(2, kImporte));
  v.Tecla(Qt::Key_Right);
  QCOMPARE(g.ColumnaActual(), kImporte);
  v.Pulsar(3, kValor);
  QCOMPARE(g.FilaActual(), 2);
  QCOMPARE(g.ColumnaActual(), kImporte);
}

void CarteraPrueba::EntrarEnLaFilaVaciaEmpiezaPorLaDescripcion() {
  CVentanaPrueba v;
  AbrirCuatro(v);
  CVSFlexGrid& g = v.Grid();
  v.Pulsar(6, kTitulos);
  QCOMPARE(g.FilaActual(), 6);
  QCOMPARE(g.ColumnaActual(), kDescrip);
}

void CarteraPrueba::TitularSinOperacionesYSinTitular() {
  CVentanaPrueba v;
  QVERIFY(v.CrearTitular("NUEVO"));
  QVERIFY(v.Abrir("NUEVO"));
  CVSFlexGrid& g = v.Grid();
  QCOMPARE(g.Filas(), 3);
  QCOMPARE(g.TextoCelda(0, kImporte), QStringLiteral("OPERACIONES DEL TITULAR: NUEVO"));
  QCOMPARE(g.TextoCelda(1, kOperac), QStringLiteral("OPE"));
  QCOMPARE(g.FilaActual(), 2);
  QVERIFY(g.isVisible());
  QVERIFY(!v.Vista().PuedeBorrar());
  // No holder current: the grid goes.
  v.Doc().SeleccionarTitular("");
  QVERIFY(!g.isVisible());
  QVERIFY(!g.isEnabled());
}

// Operations stored by the document in one go (an import) reach the grid with the values hint.
void CarteraPrueba::UnaImportacionMuestraTodasSusFilas() {
  CVentanaPrueba v;
  AbrirCuatro(v);
  std::vector<COperacion> nuevas(3);
  const char* nombres[] = {"ZINC A", "ZINC B", "ZINC C"};
  for (int k = 0; k < 3; ++k) {
    nuevas[k].descrip = nombres[k];
    nuevas[k].operac = "ADQ";
    nuevas[k].fecha = "19990101";
    nuevas[k].ntitul_1 = 10;
    nuevas[k].importe = 1000;
  }
  QCOMPARE(v.Doc().ImportarOperaciones(nuevas), 3);
  CVSFlexGrid& g = v.Grid();
  QCOMPARE(g.Filas(), 2 + 7 + 1);
  for (int i = 0; i < 7; ++i) {
    COperacion op;
    v.Doc().LeerOperacion(i, op);
    QCOMPARE(v.Celda(2 + i, kDescrip), DesdeCp1252(op.descrip).trimmed());
  }
  QCOMPARE(v.Celda(9, kDescrip), QString());
}

// The grid shows the document's operations: an edit that stores and values tells the view only
// of the rows it touched (the row left, the cursor's row, the values the run moved), never of
// another security's, whose cells stay what the document holds.
void CarteraPrueba::UnaEdicionRedibujaSoloLoQueCambia() {
  CVentanaPrueba v;
  AbrirCuatro(v);
  CVSFlexGrid& g = v.Grid();
  QVERIFY(g.MoverA(5, kTitulos));  // REPSOL TRS 40
  QSignalSpy cambios(g.model(), &QAbstractItemModel::dataChanged);
  v.Teclear(QStringLiteral("30"));
  v.Tecla(Qt::Key_Return);
  v.Tecla(Qt::Key_Return);  // past the amount and the output-only columns: stored
  QCOMPARE(g.FilaActual(), 6);
  COperacion venta;
  v.Doc().LeerOperacion(3, venta);
  QCOMPARE(venta.ntitul_1, 30.0);
  // REPSOL's purchase keeps 70 shares now: its values cells, and only those, were redrawn.
  QCOMPARE(v.Celda(4, kTitulos2), QStringLiteral("70"));
  bool compraRedibujada = false;
  for (const QList<QVariant>& senal : cambios) {
    const QModelIndex desde = senal[0].toModelIndex();
    const QModelIndex hasta = senal[1].toModelIndex();
    const int f1 = desde.row() + 2;
    const int f2 = hasta.row() + 2;
    QVERIFY2(f1 >= 4, qPrintable(QStringLiteral("rows %1..%2 redrawn").arg(f1).arg(f2)));
    if (f1 <= 4 && f2 >= 4 && f2 < 5) {
      QVERIFY(desde.column() >= kTitulos2);
      if (hasta.column() >= kValor) compraRedibujada = true;
    }
  }
  QVERIFY(compraRedibujada);
  // The other security's rows show the document's values as they were.
  for (int i = 0; i < 2; ++i) {
    COperacion op;
    v.Doc().LeerOperacion(i, op);
    QCOMPARE(g.TextoCelda(2 + i, kTitulos2),
             op.ntitul_2 != 0 ? QString::number(op.ntitul_2, 'f', 0) : QString());
  }
}

QTEST_MAIN(CarteraPrueba)
#include "cartera_qtest.moc"
