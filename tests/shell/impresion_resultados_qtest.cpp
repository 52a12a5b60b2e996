// The printout on its own: the page header line by line, the page numbers, the heading row
// repeated above the rows of every later page, the amounts with their separators.
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTest>

#include "resultados_apoyo.h"
#include "shell/impresion_resultados.h"

namespace {

CResultado Fila(int i) {
  CResultado r;
  r.FijarDescripcion("VALOR" + std::to_string(i));
  r.ntitulos = 10 + i;
  r.FijarFechaAdquisicion("01021998");
  r.FijarFechaTransmision("15061999");
  r.valor_trans = 1000000 + i;
  r.valor_adq = 999 * i;
  return r;
}

QStringList LineasConTexto(const std::string& texto) {
  QStringList l;
  for (const QString& linea : QString::fromStdString(texto).split(QLatin1Char('\n')))
    if (!linea.trimmed().isEmpty()) l << linea.simplified();
  return l;
}

int Imprimir(CEntorno& entorno, const std::string& ruta, const CImpresionResultados& datos) {
  QPdfWriter pdf(QString::fromStdString(ruta));
  pdf.setResolution(600);
  pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                QMarginsF(15, 10, 15, 10), QPageLayout::Millimeter));
  return ImprimirResultados(pdf, datos, entorno);
}

}  // namespace

class ImpresionPrueba : public QObject {
  Q_OBJECT
 private slots:
  void Separadores_data() {
    QTest::addColumn<QString>("cifra");
    QTest::addColumn<QString>("impresa");
    QTest::newRow("vacia") << ""
                           << "";
    QTest::newRow("cero") << "0"
                          << "0";
    QTest::newRow("tres") << "999"
                          << "999";
    QTest::newRow("mil") << "1000"
                         << "1.000";
    QTest::newRow("seis") << "123456"
                          << "123.456";
    QTest::newRow("millones negativos") << "-1234567"
                                        << "-1.234.567";
  }
  void Separadores() {
    QFETCH(QString, cifra);
    QFETCH(QString, impresa);
    QCOMPARE(QString::fromStdString(ConSeparadores(cifra.toStdString())), impresa);
  }

  // Page 1 of group F3: the lines of the header in their order, "Titular:" and a blank before the
  // name, the date, a blank, "Pág:" and the number in two positions.
  void CabeceraDeF3() {
    CInstalacionPrueba inst;
    CImpresionResultados datos;
    datos.titular = "MU\xd1OZ";
    datos.fecha = QDate(1999, 12, 31);
    datos.grupos.push_back({"F3", {Fila(1)}});
    const std::string ruta = inst.Raiz() + "/f3.pdf";
    QCOMPARE(Imprimir(inst.Entorno(), ruta, datos), 1);
    const QStringList l = LineasConTexto(TextoPdf(ruta));
    QVERIFY(l.size() >= 8);
    QVERIFY2(l[0].startsWith(QStringLiteral("Norvel")) &&
                 l[0].endsWith(QStringLiteral("31/12/1999 Pág: 1")),
             qPrintable(l[0]));
    QCOMPARE(l[1], QStringLiteral("Datos relativos a las ganancias y pérdidas patrimoniales"));
    QCOMPARE(l[2],
             QStringLiteral(
                 "generadas como consecuencia de las transmisiones de los valores reflejados."));
    QCOMPARE(l[3], QStringLiteral("Titular: MUÑOZ"));
    QCOMPARE(l[4],
             QStringLiteral(
                 "Apartado F3: Ganancias y pérdidas patrimoniales con período de generación"));
    QCOMPARE(l[5], QStringLiteral("superior a dos años."));
    QVERIFY(l.join(QLatin1Char(' '))
                .contains(QStringLiteral("VALOR1 11 01/02/1998 15/06/1999 1.000.001 999")));
  }

  // Every page after the first repeats the headings above its rows; pages number on across
  // groups, and each group starts a page of its own with its own lines.
  void CabecerasRepetidas() {
    CInstalacionPrueba inst;
    CImpresionResultados datos;
    datos.titular = "GARCIA";
    std::vector<CResultado> muchas;
    for (int i = 0; i < 130; ++i) muchas.push_back(Fila(i));
    datos.grupos.push_back({"F2", muchas});
    datos.grupos.push_back({"F3", {Fila(7)}});
    const std::string ruta = inst.Raiz() + "/muchas.pdf";
    const int paginas = Imprimir(inst.Entorno(), ruta, datos);
    QVERIFY(paginas >= 4);
    QCOMPARE(PaginasPdf(ruta), paginas);
    size_t filas = 0;
    for (int p = 1; p <= paginas; ++p) {
      const std::string texto = TextoPdf(ruta, p, p);
      const QString t = QString::fromStdString(texto);
      const int cabecera = t.indexOf(QStringLiteral("Descripción"));
      const int primera = t.indexOf(QStringLiteral("VALOR"));
      QVERIFY(cabecera >= 0 && primera > cabecera);
      QVERIFY(QRegularExpression(QStringLiteral("Pág: ?%1\\b").arg(p)).match(t).hasMatch());
      QCOMPARE(t.contains(QStringLiteral("Apartado F3:")), p == paginas);
      filas += FilasDelTexto(texto).size();
    }
    QCOMPARE(filas, size_t(131));
  }

  void SinDondeEscribir() {
    CInstalacionPrueba inst;
    CImpresionResultados datos;
    datos.grupos.push_back({"F2", {Fila(1)}});
    QPdfWriter pdf(QStringLiteral("/no/existe/x.pdf"));
    QCOMPARE(ImprimirResultados(pdf, datos, inst.Entorno()), 0);
  }
};

QTEST_MAIN(ImpresionPrueba)
#include "impresion_resultados_qtest.moc"
