// The results dialog over a real valuation: the explanation of the selected row, the mark of a
// loss row that has the two-month warning, the explanations appended to the printout, and the
// results command that makes sure the rows shown have their trail.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPdfWriter>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include "directorio_temporal.h"
#include "document/doc.h"
#include "document/explicacion.h"
#include "document/valoracion.h"
#include "grid/texto.h"
#include "modal_apoyo.h"
#include "resultados_apoyo.h"
#include "shell/dlg_resultados.h"
#include "shell/impresion_resultados.h"
#include "store/codificacion.h"
#include "store/configuracion.h"

namespace {

// F2: a REPSOL loss (140,000 paid for the 40 shares, 100,000 received) with 10 REPSOL bought
// on 01/07/1999, 16 days after the sale: the two-month warning. Then an ENDESA gain with no
// purchase near it. F3: a TELEFONICA gain held eight years.
const std::vector<COperacionEscrita> kOperaciones = {
    {"REPSOL", "ADQ", "10/01/1998", 100, 350000},
    {"REPSOL", "TRS", "15/06/1999", 40, 100000},
    {"REPSOL", "ADQ", "01/07/1999", 10, 30000},
    {"ENDESA", "ADQ", "05/02/1998", 50, 150000},
    {"ENDESA", "TRS", "20/04/1999", 50, 210000},
    {"TELEFONICA", "ADQ", "12/03/1991", 210, 2060000},
    {"TELEFONICA", "TRS", "22/02/1999", 210, 8295000}};

QString Texto(const std::string& cp1252) { return DesdeCp1252(cp1252); }

QByteArray Contenido(const std::string& ruta) {
  QFile f(QString::fromStdString(ruta));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The document with holder GARCIA open and shown, valued once; `rastro`: the trail kept.
struct CEscena {
  CInstalacionPrueba inst;
  std::unique_ptr<CDoc> doc;

  explicit CEscena(bool rastro, const std::vector<COperacionEscrita>& ops = kOperaciones) {
    if (!CrearTitular(inst, "GARCIA", ops)) return;
    doc = std::make_unique<CDoc>(inst.Entorno());
    if (!doc->NuevoDocumento()) return;
    doc->CargarTitulares(true);
    if (!doc->AbrirTitular("GARCIA")) return;
    doc->SeleccionarTitular("GARCIA");
    doc->FijarExplicaciones(rastro);
    doc->Valorar();
    inst.Entorno().Olvidar();
  }
  ~CEscena() {
    if (doc) doc->CerrarDocumento();
  }
  bool Lista() const { return doc != nullptr && !doc->NombreTitular().empty(); }
  std::string Ruta(int grupo) {
    return RutaResultados(inst.Entorno().Configuracion().DirectorioLocal(), grupo);
  }
  // What the selected row's area should say for row `fila` of group `grupo`: the warning, then
  // the explanation, line by line (the indentation is the layout's, not the text's).
  QString Esperada(int grupo, int fila) {
    const CValoracion& v = *doc->UltimaValoracion();
    QStringList lineas;
    for (const std::string& t : {TextoAviso(v, grupo, fila, inst.Entorno()),
                                 TextoExplicacion(v, grupo, fila, inst.Entorno())}) {
      for (const QString& l : Texto(t).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty()) lineas << l.trimmed();
    }
    return lineas.join(QLatin1Char('\n'));
  }
  // The heading line of the row's explanation.
  QString Cabecera(int grupo, int fila) {
    return Texto(TextoExplicacion(*doc->UltimaValoracion(), grupo, fila, inst.Entorno()))
        .split(QLatin1Char('\n'))
        .first();
  }
};

int FilaDe(QTableWidget* t, const QString& descripcion) {
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0)->text().trimmed() == descripcion) return r;
  return -1;
}

QRect Celda(QTableWidget* t, int fila, int columna) {
  return t->visualRect(t->model()->index(fila, columna));
}

}  // namespace

class ExplicacionResultadosPrueba : public QObject {
  Q_OBJECT
 private slots:
  // The area under the grid explains the current row, first row at once, then wherever the
  // keyboard or the mouse takes the selection, in either group.
  void ExplicacionSigueLaSeleccion() {
    CEscena e(true);
    QVERIFY(e.Lista());
    CDlgResultados dlg(*e.doc, nullptr);
    dlg.show();
    QTableWidget* t = dlg.Rejilla();
    QCOMPARE(t->rowCount(), 2);
    QVERIFY(!e.Esperada(0, 0).isEmpty());
    QCOMPARE(dlg.Detalle()->toPlainText(), e.Esperada(0, 0));
    QVERIFY(dlg.Detalle()->isReadOnly());
    // Each row's own heading names its security: the texts are not all the same.
    QVERIFY(e.Esperada(0, 0) != e.Esperada(0, 1));
    t->setFocus();
    QTest::keyClick(t, Qt::Key_Down);
    QTRY_COMPARE(dlg.Detalle()->toPlainText(), e.Esperada(0, 1));
    QTest::keyClick(t, Qt::Key_Up);
    QTRY_COMPARE(dlg.Detalle()->toPlainText(), e.Esperada(0, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, Celda(t, 1, 3).center());
    QTRY_COMPARE(dlg.Detalle()->toPlainText(), e.Esperada(0, 1));
    // Another group: its first row is explained, by its own group's trail.
    dlg.ListaGrupos()->setFocus();
    QTest::keyClick(dlg.ListaGrupos(), Qt::Key_Down);
    QTRY_COMPARE(dlg.Grupo(), QStringLiteral("F3"));
    QCOMPARE(dlg.Detalle()->toPlainText(), e.Esperada(1, 0));
    QVERIFY(dlg.Detalle()->toPlainText().contains(QStringLiteral("TELEFONICA")));
  }

  // The loss row with a purchase sixteen days after its sale carries the warning icon and the
  // reason; the gain rows carry neither; the figures are the file's.
  void FilaAvisadaMarcada() {
    CEscena e(true);
    QVERIFY(e.Lista());
    CDlgResultados dlg(*e.doc, nullptr);
    dlg.show();
    QTableWidget* t = dlg.Rejilla();
    const int perdida = FilaDe(t, QStringLiteral("REPSOL"));
    const int ganancia = FilaDe(t, QStringLiteral("ENDESA"));
    QVERIFY2(perdida >= 0 && ganancia >= 0,
             qPrintable(t->item(0, 0)->text() + QLatin1Char('|') + t->item(1, 0)->text()));
    QVERIFY(dlg.FilaConAviso(perdida));
    QVERIFY(!dlg.FilaConAviso(ganancia));
    QVERIFY(!t->item(perdida, 0)->icon().isNull());
    QVERIFY(t->item(ganancia, 0)->icon().isNull());
    const QString marca =
        Texto(MarcaAviso(*e.doc->UltimaValoracion(), 0, perdida, e.inst.Entorno()));
    QVERIFY(!marca.isEmpty());
    QCOMPARE(t->item(perdida, 4)->toolTip(), marca);
    QCOMPARE(t->item(ganancia, 4)->toolTip(), QString());
    // Figures never change because of the warning.
    QCOMPARE(t->item(perdida, 4)->text(), QStringLiteral("100.000"));
    QCOMPARE(t->item(perdida, 5)->text(), QStringLiteral("140.000"));
    // The reason and the purchase behind it are in the area when the row is selected.
    t->setFocus();
    t->setCurrentCell(ganancia, 0);
    QVERIFY(!dlg.Detalle()->toPlainText().contains(QStringLiteral("01/07/1999")));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, Celda(t, perdida, 1).center());
    QTRY_COMPARE(dlg.Detalle()->toPlainText(), e.Esperada(0, perdida));
    QVERIFY(dlg.Detalle()->toPlainText().contains(QStringLiteral("01/07/1999")));
    QVERIFY(dlg.Detalle()->toPlainText().contains(QStringLiteral("31.5.f")));
  }

  // Rows the trail does not describe get no explanation of another run: files written by an
  // earlier run, and a run that kept no trail, each say so.
  void SinRastroDeEstasFilas_data() {
    QTest::addColumn<bool>("rastro");
    QTest::addColumn<int>("otroFichero");  // 0 the run's, 1 a row fewer, 2 a figure changed
    QTest::addColumn<int>("cadena");
    QTest::newRow("sin rastro") << false << 0 << 22401;
    QTest::newRow("fichero con una fila menos") << true << 1 << 22402;
    QTest::newRow("fichero con otra cifra") << true << 2 << 22402;
  }
  void SinRastroDeEstasFilas() {
    QFETCH(bool, rastro);
    QFETCH(int, otroFichero);
    QFETCH(int, cadena);
    CEscena e(rastro);
    QVERIFY(e.Lista());
    if (otroFichero != 0) {
      // The F2 file as another run would leave it: a row fewer, or as many with another figure.
      std::vector<CResultado> filas;
      QVERIFY(LeerResultados(e.Ruta(0), &filas));
      QVERIFY(filas.size() >= 2);
      if (otroFichero == 1) filas.pop_back();
      if (otroFichero == 2) filas[0].valor_trans += 1;
      QFile f(QString::fromStdString(e.Ruta(0)));
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      for (const CResultado& r : filas) {
        const auto bytes = CodificarResultado(r);
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
      }
    }
    CDlgResultados dlg(*e.doc, nullptr);
    QVERIFY(dlg.Rejilla()->rowCount() > 0);
    QCOMPARE(dlg.Detalle()->toPlainText(), Texto(e.inst.Entorno().Cadena(cadena)));
    for (int r = 0; r < dlg.Rejilla()->rowCount(); ++r) {
      QVERIFY(dlg.Rejilla()->item(r, 0)->icon().isNull());
      QVERIFY(dlg.ExplicacionFila(r).empty());
    }
    // The dialog asks the document for the trail of every later run.
    e.doc->Valorar();
    QVERIFY(e.doc->UltimaValoracion() != nullptr);
  }

  // A run with an inconsistent security still explains the rows of the others.
  void IncoherenteExplicaLasDemas() {
    CEscena e(true, {{"ACERINOX", "TRS", "12/05/1999", 50, 310000},
                     {"REPSOL", "ADQ", "10/01/1998", 100, 350000},
                     {"REPSOL", "TRS", "15/06/1999", 40, 245000}});
    QVERIFY(e.Lista());
    QVERIFY(e.doc->Inconsistente());
    CDlgResultados dlg(*e.doc, nullptr);
    QCOMPARE(dlg.Rejilla()->rowCount(), 1);
    QCOMPARE(dlg.Detalle()->toPlainText(), e.Esperada(0, 0));
    QVERIFY(dlg.Detalle()->toPlainText().contains(QStringLiteral("REPSOL")));
  }

  // The results command over a consistent run that kept no trail values again: the files hold
  // exactly what they held, no message is shown, and the rows are explained.
  void OrdenValoraDeNuevoSinRastro() {
    CEscena e(false);
    QVERIFY(e.Lista());
    const QByteArray f2 = Contenido(e.Ruta(0));
    const QByteArray f3 = Contenido(e.Ruta(1));
    QVERIFY(!f2.isEmpty() && !f3.isEmpty());
    QString detalle;
    AlAbrirseModal([&](QWidget* w) {
      auto* d = qobject_cast<CDlgResultados*>(w);
      QVERIFY(d != nullptr);
      detalle = d->Detalle()->toPlainText();
      d->accept();
    });
    OrdenResultados(*e.doc, nullptr);
    QVERIFY(e.inst.Entorno().mensajes.empty());
    QCOMPARE(Contenido(e.Ruta(0)), f2);
    QCOMPARE(Contenido(e.Ruta(1)), f3);
    QVERIFY(e.doc->UltimaValoracion() != nullptr);
    QCOMPARE(detalle, e.Esperada(0, 0));
  }

  // The explanation follows the interface language.
  void CambioDeIdioma() {
    CEscena e(true);
    QVERIFY(e.Lista());
    CDlgResultados dlg(*e.doc, nullptr);
    QVERIFY(!dlg.Detalle()->toPlainText().startsWith(QStringLiteral("Fila ")));
    e.inst.Entorno().cadenas[62001] = "Fila %s, %s: %s";
    QEvent canvi(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&dlg, &canvi);
    QVERIFY(dlg.Detalle()->toPlainText().startsWith(QStringLiteral("Fila F2, 1: ")));
  }

  // The printout appends each row's explanation and warning only when the box is ticked; the
  // table is the same either way.
  void ImpresionConExplicaciones() {
    CEscena e(true);
    QVERIFY(e.Lista());
    CDlgResultados dlg(*e.doc, nullptr);
    dlg.show();
    CDirectorioTemporal dir;
    auto pdf = [&](const std::string& nombre) {
      const std::string ruta = dir.Ruta() + "" + nombre;
      QPdfWriter escritor(QString::fromStdString(ruta));
      escritor.setResolution(300);
      if (ImprimirResultados(escritor, dlg.Impresion(), e.inst.Entorno()) == 0)
        return std::string();
      return ruta;
    };
    const std::string sin = pdf("sin.pdf");
    QVERIFY(!sin.empty());
    QVERIFY(!dlg.CasillaExplicaciones()->isChecked());
    QTest::mouseClick(dlg.CasillaExplicaciones(), Qt::LeftButton);
    QTRY_VERIFY(dlg.CasillaExplicaciones()->isChecked());
    const std::string con = pdf("con.pdf");
    QVERIFY(!con.empty());
    const std::string textoSin = TextoPdf(sin);
    const std::string textoCon = TextoPdf(con);
    QVERIFY(!textoSin.empty() && !textoCon.empty());
    // The table comes first, the same; explanation lines with two dates may follow it.
    const auto filasSin = FilasDelTexto(textoSin);
    const auto filasCon = FilasDelTexto(textoCon);
    QCOMPARE(filasSin.size(), size_t(2));
    QVERIFY(filasCon.size() >= filasSin.size());
    QVERIFY(std::equal(filasSin.begin(), filasSin.end(), filasCon.begin()));
    const std::string titulo = AUtf8(e.inst.Entorno().Cadena(22404));
    QVERIFY(textoSin.find(titulo) == std::string::npos);
    QVERIFY2(textoCon.find(titulo) != std::string::npos, textoCon.c_str());
    // Every row's heading line and the warning's purchase are printed.
    for (int fila = 0; fila < 2; ++fila) {
      const std::string cabecera = e.Cabecera(0, fila).toStdString();
      QVERIFY2(textoCon.find(cabecera) != std::string::npos, cabecera.c_str());
    }
    QVERIFY(textoCon.find("01/07/1999") != std::string::npos);
    QVERIFY(textoSin.find("01/07/1999") == std::string::npos);
  }

  // Explanations longer than a page go on over the next pages, each with the page header.
  void ExplicacionesDeVariasPaginas() {
    std::vector<COperacionEscrita> ops;
    for (int i = 0; i < 40; ++i) {
      const int d = i % 28 + 1;
      const std::string dia = (d < 10 ? "0" : "") + std::to_string(d);
      ops.push_back(
          {"ACERINOX", "ADQ", dia + (i < 28 ? "/01/1998" : "/02/1998"), 10, 10000.0 + 100 * i});
    }
    ops.push_back({"ACERINOX", "TRS", "15/06/1999", 400, 900000});
    CEscena e(true, ops);
    QVERIFY(e.Lista());
    CDlgResultados dlg(*e.doc, nullptr);
    QCOMPARE(dlg.Rejilla()->rowCount(), 40);
    dlg.CasillaExplicaciones()->setChecked(true);
    CDirectorioTemporal dir;
    const std::string ruta = dir.Ruta() + "largo.pdf";
    int paginas = 0;
    {
      QPdfWriter escritor(QString::fromStdString(ruta));
      escritor.setResolution(300);
      paginas = ImprimirResultados(escritor, dlg.Impresion(), e.inst.Entorno());
    }
    QVERIFY2(paginas >= 3, qPrintable(QString::number(paginas)));
    QCOMPARE(PaginasPdf(ruta), paginas);
    const std::string titular = AUtf8(e.inst.Entorno().Cadena(61212)) + " GARCIA";
    // A row's block that fits a page is not split: each page holds as many row headings as
    // last lines of a block (the holding years).
    const QString cabecera = QStringLiteral("F2, ");
    const QString tenencia = Texto(e.inst.Entorno().Cadena(62024)).section(QLatin1Char('%'), 0, 0);
    int bloques = 0;
    for (int p = 1; p <= paginas; ++p) {
      const std::string pagina = TextoPdf(ruta, p, p);
      QVERIFY2(pagina.find(titular) != std::string::npos, qPrintable(QString::number(p)));
      const QString t = QString::fromStdString(pagina);
      QCOMPARE(t.count(cabecera), t.count(tenencia));
      bloques += int(t.count(cabecera));
    }
    QCOMPARE(bloques, 40);
    // The last row's explanation is printed, to its last line.
    const std::string todo = TextoPdf(ruta);
    QVERIFY(todo.find(e.Cabecera(0, 39).toStdString()) != std::string::npos);
  }
};

QTEST_MAIN(ExplicacionResultadosPrueba)
#include "explicacion_resultados_qtest.moc"
