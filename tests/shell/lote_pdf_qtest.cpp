// The batch PDF: a holder valued and printed without a window, its exit status, and the printout
// read back from the PDF as a reader of it would see it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "document/doc.h"
#include "proceso_hijo.h"
#include "resultados_apoyo.h"
#include "shell/lote_pdf.h"
#include "store/codificacion.h"
#include "store/configuracion.h"

namespace {

// 60 lots of one security bought in 1998 and sold together in 1999: 60 rows of group F2.
std::vector<COperacionEscrita> SesentaLotes() {
  // Day and month come from the index, so no two lots share a date: i = 0 gives 01/01/1998, i = 28
  // gives 01/05/1998 and i = 59 gives 04/09/1998. The day never passes 28, so the date exists in
  // whichever month it falls.
  std::vector<std::string> fechas;
  for (int i = 0; i < 60; ++i) {
    // Ten characters of dd/mm/yyyy and the terminating zero.
    char f[11];
    std::snprintf(f, sizeof f, "%02d/%02d/1998", 1 + i % 28, 1 + i / 28 * 4);
    fechas.push_back(f);
  }
  std::vector<COperacionEscrita> ops;
  // Quantities run from 10 to 69 and amounts from 12000 to 93361, different in every lot, so a row
  // printed twice, lost or out of order shows up when the rows are compared.
  for (int i = 0; i < 60; ++i)
    ops.push_back(
        {"SESENTA", "ADQ", fechas[static_cast<size_t>(i)], 10.0 + i, 12000.0 + 1379.0 * i});
  // The sale takes exactly what was bought, 60 * 10 + (0 + 1 + ... + 59) = 2370 titles, so every
  // lot is used up whole and gives one row. Changing the quantities above keeps this true, because
  // the total is added up with the same formula.
  double total = 0;
  for (int i = 0; i < 60; ++i) total += 10.0 + i;
  ops.push_back({"SESENTA", "TRS", "15/06/1999", total, 9876543});
  return ops;
}

// Joins a row's words into one string so that a failed QCOMPARE prints both rows. The bar keeps
// the word limits: "1|23" and "12|3" stay different.
QString Unir(const std::vector<std::string>& palabras) {
  QStringList l;
  for (const std::string& p : palabras) l << QString::fromStdString(p);
  return l.join(QLatin1Char('|'));
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. QVERIFY and QCOMPARE return from the slot when they fail, so later lines
// may rely on what earlier ones checked, and cleaning up has to be left to destructors.
class LotePdfPrueba : public QObject {
  Q_OBJECT
 private slots:
  // The expected rows come from a valuation read directly, the actual ones from the text of the
  // PDF, and the two lists must agree word by word and in order across the page breaks.
  void SesentaFilasEnVariasPaginas() {
    CInstalacionPrueba inst;
    // The name is in the single-byte encoding, where 0xD1 is Ñ; the batch run is given it as UTF-8
    // through AUtf8. The literal is split because A is a hexadecimal digit, and "\xd1A" would be
    // read as one longer escape.
    const std::string titular =
        "PE\xd1"
        "A SESENTA";
    QVERIFY(CrearTitular(inst, titular, SesentaLotes()));
    const std::vector<CResultado> esperadas = ValorarYLeer(inst, titular, 0);
    QCOMPARE(esperadas.size(), size_t(60));

    const std::string pdf = inst.Raiz() + "/sesenta.pdf";
    // They must go before the run, or the check at the end of this slot could not tell them from
    // files left by the batch run.
    inst.Entorno().Configuracion().BorrarResultados();  // those of the valuation above
    QCOMPARE(EjecutarLotePdf(inst.Ini(), pdf, AUtf8(titular), &inst.Entorno()), LOTE_BIEN);
    const int paginas = PaginasPdf(pdf);
    // F2 does not fit one page; F3 has no rows and gets its own page.
    QVERIFY2(paginas >= 3, std::to_string(paginas).c_str());

    std::vector<std::vector<std::string>> leidas;
    // Pages count from 1 and are read one by one, because the heading, the page number and the
    // group title have to be found on each of them and not just somewhere in the document.
    for (int p = 1; p <= paginas; ++p) {
      const QString texto = QString::fromStdString(TextoPdf(pdf, p, p));
      QVERIFY2(texto.contains(QStringLiteral("Titular: PEÑA SESENTA")), qPrintable(texto));
      QVERIFY(texto.contains(QStringLiteral("Norvel")));
      // The closing \b keeps page 1 from being satisfied by "Pág: 10".
      QVERIFY(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/\\d{4} Pág: *%1\\b").arg(p))
                  .match(texto)
                  .hasMatch());
      // The heading row on every page, the repeated one included.
      QVERIFY2(texto.contains(QStringLiteral("Descripción")), qPrintable(texto));
      QVERIFY(texto.contains(QStringLiteral("transmisión")));
      // The empty F3 comes last and takes a single page, so every page before it belongs to F2.
      const bool f3 = p == paginas;
      QVERIFY(texto.contains(f3 ? QStringLiteral("Apartado F3:") : QStringLiteral("Apartado F2:")));
      const auto filas = FilasDelTexto(texto.toStdString());
      // Page 2 must hold rows of its own, which proves that the table itself was broken across
      // pages and that more than its closing notes moved on.
      if (p == 2) QVERIFY(!filas.empty());
      if (f3) QVERIFY(filas.empty());
      // Rows are collected in page order, so one dropped or repeated at a page break puts the
      // lists below out of step.
      leidas.insert(leidas.end(), filas.begin(), filas.end());
    }
    // Checked before the loop, which uses the same index for both lists.
    QCOMPARE(leidas.size(), esperadas.size());
    for (size_t i = 0; i < leidas.size(); ++i) {
      std::vector<std::string> palabras;
      // The printed words are compared without their separators, so this loop says nothing about
      // how amounts are grouped; the check for 12.000, the first lot's amount, covers that.
      for (const std::string& w : leidas[i]) palabras.push_back(SinSeparadores(w));
      QCOMPARE(Unir(palabras), Unir(PalabrasDeFila(esperadas[i])));
    }
    // Amounts carry their group separators as printed.
    const QString todo = QString::fromStdString(TextoPdf(pdf));
    QVERIFY(todo.contains(QStringLiteral("12.000")));
    // The run's working files are not left in the installation.
    QVERIFY(!inst.Entorno().Configuracion().ExistenResultados());
  }

  // Exit status and written file are separate expectations: an inconsistent holder still gets its
  // PDF. An empty clave means that no message key is compared; the row with the missing folder is
  // checked by the text of its message instead.
  void Estados_data() {
    QTest::addColumn<QString>("titular");
    QTest::addColumn<bool>("coherente");
    QTest::addColumn<QString>("salida");
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("clave");
    QTest::addColumn<bool>("escrito");
    QTest::newRow("bien") << "GARCIA" << true << "bien.pdf" << LOTE_BIEN << "" << true;
    QTest::newRow("inconsistente")
        << "GARCIA" << false << "mal.pdf" << LOTE_INCONSISTENTE << "" << true;
    QTest::newRow("sin titular") << "NADIE" << true << "nadie.pdf" << LOTE_FALLO << "KD00002"
                                 << false;
    QTest::newRow("carpeta inexistente")
        << "GARCIA" << true << "no/hay/carpeta.pdf" << LOTE_FALLO << "" << false;
  }
  void Estados() {
    QFETCH(QString, titular);
    QFETCH(bool, coherente);
    QFETCH(QString, salida);
    QFETCH(int, estado);
    QFETCH(QString, clave);
    QFETCH(bool, escrito);
    CInstalacionPrueba inst;
    std::vector<COperacionEscrita> ops = {{"TELEFONICA", "ADQ", "12/03/1991", 200, 2150000},
                                          {"TELEFONICA", "TRS", "22/02/1999", 150, 9875000}};
    // A sale with no purchase behind it makes the operations inconsistent. The TELEFONICA pair is
    // sound by itself, with 150 sold out of 200.
    if (!coherente) ops.push_back({"ACERINOX", "TRS", "12/05/1999", 50, 310000});
    // GARCIA is created for every row, so "sin titular" asks for an unknown name in an
    // installation that does have a holder.
    QVERIFY(CrearTitular(inst, "GARCIA", ops));
    // Has to come between creating the holder and the run: the checks below compare the recorded
    // keys and boxes exactly, so they must hold just what the run reports.
    inst.Entorno().Olvidar();
    const std::string pdf = inst.Raiz() + "/" + salida.toStdString();
    QCOMPARE(EjecutarLotePdf(inst.Ini(), pdf, titular.toStdString(), &inst.Entorno()), estado);
    QCOMPARE(QFile::exists(QString::fromStdString(pdf)), escrito);
    if (!clave.isEmpty())
      QCOMPARE(inst.Entorno().Claves(), std::vector<std::string>{clave.toStdString()});
    // Of the four rows only "carpeta inexistente" gets here: nothing written and no key expected.
    if (!escrito && clave.isEmpty()) {
      // The file that cannot be written is named in the message.
      QCOMPARE(inst.Entorno().cajas.size(), size_t(1));
      QVERIFY(inst.Entorno().cajas[0].find("carpeta.pdf") != std::string::npos);
    }
    if (escrito) {
      // simplified() turns line breaks and runs of spaces into single spaces, so a sentence
      // wrapped on the page is still found whole.
      const QString primera = QString::fromStdString(TextoPdf(pdf, 1, 1)).simplified();
      QVERIFY(primera.contains(QStringLiteral("Titular: GARCIA")));
      // The first page says when the run found inconsistencies, in the catalogue's words.
      QCOMPARE(primera.contains(QStringLiteral("Las operaciones no son coherentes")), !coherente);
    }
  }

  // A second process holds the holder open while this one tries to print it. The two go in step
  // through messages: the child announces "abierto", the batch run happens, and "fin" lets the
  // child close.
  void TitularEnUsoPorOtraCopia() {
    CInstalacionPrueba inst;
    QVERIFY(CrearTitular(inst, "OCUPADO", {{"REPSOL", "ADQ", "10/01/1998", 100, 350000}}));
    const std::string ini = inst.Ini();
    // The path is captured by value and the child builds its own environment and document from it,
    // as a separate copy of the program would.
    CProcesoHijo otra([ini](CProcesoHijo& yo) {
      CEntornoPrueba entorno(ini);
      CDoc doc(entorno);
      if (!doc.NuevoDocumento()) return 10;
      doc.CargarTitulares(true);
      if (!doc.AbrirTitular("OCUPADO")) return 11;
      // Sent only once the holder is open; any earlier and the batch run could get to it first.
      // The wait that follows keeps it open until the parent has finished its checks.
      yo.Avisar("abierto");
      yo.Esperar();
      doc.CerrarDocumento();
      return 0;
    });
    QCOMPARE(otra.Esperar(), std::string("abierto"));
    inst.Entorno().Olvidar();
    const std::string pdf = inst.Raiz() + "/ocupado.pdf";
    QCOMPARE(EjecutarLotePdf(inst.Ini(), pdf, "OCUPADO", &inst.Entorno()), LOTE_FALLO);
    QCOMPARE(inst.Entorno().Claves(), std::vector<std::string>{"KD00004"});
    QVERIFY(!QFile::exists(QString::fromStdString(pdf)));
    // Released only after the checks. An exit status of 0 shows that the child opened the holder
    // and reached the end of its own steps.
    otra.Avisar("fin");
    QCOMPARE(otra.Terminar(), 0);
  }

  void UnFalloDejaElPdfAnterior() {
    CInstalacionPrueba inst;
    QVERIFY(CrearTitular(inst, "GARCIA", {{"REPSOL", "ADQ", "10/01/1998", 100, 350000}}));
    // A directory in the PDF's place: nothing can be written there, and it stays as it was.
    const QString ruta = QString::fromStdString(inst.Raiz() + "/informe.pdf");
    // The folder exists here, unlike in the "carpeta inexistente" row, and the target itself is
    // the obstacle. A directory stops the write even for a user whose rights override file
    // permissions.
    QVERIFY(QDir().mkpath(ruta));
    QCOMPARE(EjecutarLotePdf(inst.Ini(), ruta.toStdString(), "GARCIA", &inst.Entorno()),
             LOTE_FALLO);
    QVERIFY(QFileInfo(ruta).isDir());
  }

  // The explanations are printed only when asked for; the tables stay the same.
  void ExplicacionesSoloSiSePiden() {
    // 40 of 100 titles are sold at a loss (100000 against a cost of 140000) and 10 are bought back
    // 16 days later. That last purchase is in no table row, so its date, 01/07/1999, can tell the
    // explained printout from the plain one.
    CInstalacionPrueba inst;
    QVERIFY(CrearTitular(inst, "GARCIA",
                         {{"REPSOL", "ADQ", "10/01/1998", 100, 350000},
                          {"REPSOL", "TRS", "15/06/1999", 40, 100000},
                          {"REPSOL", "ADQ", "01/07/1999", 10, 30000}}));
    const std::string sin = inst.Raiz() + "/sin.pdf";
    const std::string con = inst.Raiz() + "/con.pdf";
    QCOMPARE(EjecutarLotePdf(inst.Ini(), sin, "GARCIA", &inst.Entorno()), LOTE_BIEN);
    COpcionesLotePdf opciones;
    opciones.explicaciones = true;
    QCOMPARE(EjecutarLotePdf(inst.Ini(), con, "GARCIA", opciones, &inst.Entorno()), LOTE_BIEN);
    const std::string textoSin = TextoPdf(sin);
    const std::string textoCon = TextoPdf(con);
    // The title is taken from the catalogue the run uses, so the test does not depend on its
    // wording.
    const std::string titulo = AUtf8(inst.Entorno().Cadena(22404));
    QVERIFY(textoSin.find(titulo) == std::string::npos);
    QVERIFY(textoSin.find("01/07/1999") == std::string::npos);
    QVERIFY2(textoCon.find(titulo) != std::string::npos, textoCon.c_str());
    QVERIFY(textoCon.find("F2, fila 1: REPSOL") != std::string::npos);
    QVERIFY(textoCon.find("01/07/1999") != std::string::npos);
    const auto filasSin = FilasDelTexto(textoSin);
    const auto filasCon = FilasDelTexto(textoCon);
    // The row count is fixed for the plain printout only; of the explained one just the first row
    // is compared, since its added text is not part of the table.
    QCOMPARE(filasSin.size(), size_t(1));
    QCOMPARE(filasCon.front(), filasSin.front());
  }

  // Without --explicaciones the warned loss still carries its mark, the group its totals and
  // both footnotes; --grupo keeps one group.
  void MarcaTotalesYGrupo() {
    // One sale for each group. REPSOL loses: 40 titles cost 350000 / 100 * 40 = 140000 and bring
    // 100000, so -40000 in F2. TELEFONICA gains 8295000 - 2060000 = 6235000 in F3.
    CInstalacionPrueba inst;
    QVERIFY(CrearTitular(inst, "GARCIA",
                         {{"REPSOL", "ADQ", "10/01/1998", 100, 350000},
                          {"REPSOL", "TRS", "15/06/1999", 40, 100000},
                          {"REPSOL", "ADQ", "01/07/1999", 10, 30000},
                          {"TELEFONICA", "ADQ", "12/03/1991", 210, 2060000},
                          {"TELEFONICA", "TRS", "22/02/1999", 210, 8295000}}));
    const std::string pdf = inst.Raiz() + "/marcas.pdf";
    QCOMPARE(EjecutarLotePdf(inst.Ini(), pdf, "GARCIA", &inst.Entorno()), LOTE_BIEN);
    QCOMPARE(PaginasPdf(pdf), 2);
    const QString f2 = QString::fromStdString(TextoPdf(pdf, 1, 1)).simplified();
    QVERIFY2(
        f2.contains(QStringLiteral("REPSOL * 40 10/01/1998 15/06/1999 100.000 140.000 -40.000")),
        qPrintable(f2));
    // The group has a single row, so its totals repeat that row's amounts.
    QVERIFY(f2.contains(QStringLiteral("Total 100.000 140.000 -40.000")));
    QVERIFY(f2.contains(QStringLiteral("* ") +
                        QString::fromStdString(AUtf8(inst.Entorno().Cadena(62031)))));
    QVERIFY(f2.contains(QStringLiteral("Diferencia: valor de transmisión menos")));
    const QString f3 = QString::fromStdString(TextoPdf(pdf, 2, 2)).simplified();
    QVERIFY(f3.contains(QStringLiteral("Apartado F3:")));
    QVERIFY(f3.contains(QStringLiteral("6.235.000")));
    QVERIFY(!f3.contains(QStringLiteral("* ")));  // no warned row, no mark's footnote

    const std::string solo = inst.Raiz() + "/solo.pdf";
    COpcionesLotePdf opciones;
    opciones.grupo = "F3";
    QCOMPARE(EjecutarLotePdf(inst.Ini(), solo, "GARCIA", opciones, &inst.Entorno()), LOTE_BIEN);
    // A group left out gives no page at all, whereas a group that is asked for and has no rows
    // still gets one, as the sixty-lot test shows.
    QCOMPARE(PaginasPdf(solo), 1);
    const QString texto = QString::fromStdString(TextoPdf(solo));
    QVERIFY(texto.contains(QStringLiteral("Apartado F3:")));
    QVERIFY(!texto.contains(QStringLiteral("Apartado F2:")));
  }

  // The option is accepted before or after --pdf. A group other than F2 or F3, or a missing value,
  // makes the whole line invalid; it does not fall back to printing both groups.
  void ArgumentoGrupo_data() {
    QTest::addColumn<QStringList>("linea");
    QTest::addColumn<bool>("lote");
    QTest::addColumn<QString>("grupo");
    QTest::newRow("sin grupo") << QStringList{"--pdf", "a.pdf", "T"} << true << "";
    QTest::newRow("F2") << QStringList{"--grupo", "F2", "--pdf", "a.pdf", "T"} << true << "F2";
    QTest::newRow("F3 detras") << QStringList{"--pdf", "a.pdf", "--grupo", "F3", "T"} << true
                               << "F3";
    QTest::newRow("otro grupo") << QStringList{"--grupo", "F4", "--pdf", "a.pdf", "T"} << false
                                << "";
    QTest::newRow("sin valor") << QStringList{"--pdf", "a.pdf", "--grupo"} << false << "";
  }
  void ArgumentoGrupo() {
    QFETCH(QStringList, linea);
    QFETCH(bool, lote);
    QFETCH(QString, grupo);
    std::vector<std::string> textos = {"tarvimo"};
    for (const QString& a : linea) textos.push_back(a.toStdString());
    // argv points into the strings of textos, so the pointers are taken once that vector is
    // complete; adding a string afterwards could move them and leave the pointers dangling.
    std::vector<char*> argv;
    for (std::string& t : textos) argv.push_back(t.data());
    std::string i, s, t;
    COpcionesLotePdf opciones;
    // Starts with a value no row expects, so "sin grupo" passes only if the parser itself empties
    // the field.
    opciones.grupo = "-";
    QCOMPARE(ArgumentosLotePdf(int(argv.size()), argv.data(), &i, &s, &t, &opciones), lote);
    // On a refused line only the result counts; nothing is required of the output values.
    if (lote) {
      QCOMPARE(QString::fromStdString(opciones.grupo), grupo);
      QCOMPARE(t, std::string("T"));
    }
  }

  void Argumentos_data() {
    QTest::addColumn<QStringList>("linea");
    QTest::addColumn<bool>("lote");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("salida");
    QTest::addColumn<QString>("titular");
    QTest::newRow("simple") << QStringList{"--pdf", "a.pdf", "GARCIA"} << true << ""
                            << "a.pdf"
                            << "GARCIA";
    QTest::newRow("con ini") << QStringList{"--ini", "x.INI", "--pdf", "a.pdf", "GARCÍA LÓPEZ"}
                             << true << "x.INI"
                             << "a.pdf"
                             << "GARCÍA LÓPEZ";
    QTest::newRow("ini detras") << QStringList{"--pdf", "a.pdf", "--ini", "x.INI", "T"} << true
                                << "x.INI"
                                << "a.pdf"
                                << "T";
    QTest::newRow("sin titular") << QStringList{"--pdf", "a.pdf"} << false << ""
                                 << ""
                                 << "";
    QTest::newRow("de mas") << QStringList{"--pdf", "a.pdf", "A", "B"} << false << ""
                            << ""
                            << "";
    QTest::newRow("sin pdf") << QStringList{"--ini", "x.INI"} << false << ""
                             << ""
                             << "";
    QTest::newRow("ventana") << QStringList{} << false << ""
                             << ""
                             << "";
    QTest::newRow("explicaciones")
        << QStringList{"--explicaciones", "--pdf", "a.pdf", "T"} << true << ""
        << "a.pdf"
        << "T";
    // The order the usage shows, and any other: options before and after the holder.
    QTest::newRow("explicaciones detras")
        << QStringList{"--pdf", "a.pdf", "T", "--explicaciones"} << true << ""
        << "a.pdf"
        << "T";
    QTest::newRow("titular primero")
        << QStringList{"T", "--ini", "x.INI", "--pdf", "a.pdf"} << true << "x.INI"
        << "a.pdf"
        << "T";
    // After "--" nothing is read as an option, which is the way to name a holder that begins with
    // a dash.
    QTest::newRow("titular con guion") << QStringList{"--pdf", "a.pdf", "--", "-T"} << true << ""
                                       << "a.pdf"
                                       << "-T";
    QTest::newRow("opcion desconocida")
        << QStringList{"--pdf", "a.pdf", "T", "--otra"} << false << ""
        << ""
        << "";
    QTest::newRow("pdf sin valor") << QStringList{"T", "--pdf"} << false << ""
                                   << ""
                                   << "";
  }
  void Argumentos() {
    QFETCH(QStringList, linea);
    QFETCH(bool, lote);
    QFETCH(QString, ini);
    QFETCH(QString, salida);
    QFETCH(QString, titular);
    std::vector<std::string> textos = {"tarvimo"};
    for (const QString& a : linea) textos.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& t : textos) argv.push_back(t.data());
    const bool explicaciones = linea.contains(QStringLiteral("--explicaciones"));
    // The dashes are there to be overwritten: the "simple" row expects an empty ini, which must
    // come from the parser and not from an untouched string.
    std::string i = "-", s = "-", t = "-";
    // The three-value form knows no --explicaciones: such a line is not its batch PDF.
    QCOMPARE(ArgumentosLotePdf(int(argv.size()), argv.data(), &i, &s, &t), lote && !explicaciones);
    COpcionesLotePdf opciones;
    // Set to the opposite of what is expected, so the parser has to write the field both when the
    // option is present and when it is absent.
    opciones.explicaciones = !explicaciones;
    QCOMPARE(ArgumentosLotePdf(int(argv.size()), argv.data(), &i, &s, &t, &opciones), lote);
    if (lote) {
      QCOMPARE(QString::fromStdString(i), ini);
      QCOMPARE(QString::fromStdString(s), salida);
      QCOMPARE(QString::fromStdString(t), titular);
      QCOMPARE(opciones.explicaciones, explicaciones);
    }
  }

  // Which command lines are batch runs at all (and so never start the window program).
  void PideLote_data() {
    // This question is looser than ArgumentosLotePdf: "--pdf a.pdf" without a holder is refused
    // there but is still a batch run here, so the mistake ends in the usage text and not in a
    // window. What counts is --pdf in the place of an option: as the value of --ini, or after
    // "--", it is only a name.
    QTest::addColumn<QStringList>("linea");
    QTest::addColumn<bool>("pide");
    QTest::newRow("ventana") << QStringList{} << false;
    QTest::newRow("ini") << QStringList{"--ini", "x.INI"} << false;
    QTest::newRow("ini llamado --pdf") << QStringList{"--ini", "--pdf"} << false;
    QTest::newRow("pdf incompleto") << QStringList{"--pdf", "a.pdf"} << true;
    QTest::newRow("pdf detras") << QStringList{"T", "--explicaciones", "--pdf"} << true;
    QTest::newRow("titular llamado --pdf") << QStringList{"--", "--pdf"} << false;
  }
  void PideLote() {
    QFETCH(QStringList, linea);
    QFETCH(bool, pide);
    std::vector<std::string> textos = {"tarvimo"};
    for (const QString& a : linea) textos.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& t : textos) argv.push_back(t.data());
    QCOMPARE(PideLotePdf(int(argv.size()), argv.data()), pide);
  }

  // A window open on the same installation keeps its results files and the settings' note of
  // its valuation: the batch run writes and deletes files of its own.
  void LosResultadosDeOtraCopiaSeRespetan() {
    CInstalacionPrueba inst;
    // A temporary directory of this test's own, to see that the run leaves nothing in it.
    QTemporaryDir temporal;
    QVERIFY(temporal.isValid());
    // Puts TMPDIR back on every way out of the slot, a failed check included. It is declared
    // before the variable is changed, so it records the old value, and after the temporary
    // directory, so it is destroyed first. habia tells an unset variable from an empty one.
    struct CTmpdir {
      QByteArray antes = qgetenv("TMPDIR");
      bool habia = qEnvironmentVariableIsSet("TMPDIR");
      ~CTmpdir() { habia ? qputenv("TMPDIR", antes) : qunsetenv("TMPDIR"); }
    } restaurar;
    qputenv("TMPDIR", temporal.path().toLocal8Bit());
    QVERIFY(CrearTitular(inst, "GARCIA",
                         {{"TELEFONICA", "ADQ", "12/03/1991", 200, 2150000},
                          {"TELEFONICA", "TRS", "22/02/1999", 150, 9875000}}));
    // Read before the two files are overwritten below. One sale against one lot gives a single row
    // over both groups.
    const size_t propias =
        ValorarYLeer(inst, "GARCIA", 0).size() + ValorarYLeer(inst, "GARCIA", 1).size();
    QCOMPARE(propias, size_t(1));
    CConfiguracion& cfg = inst.Entorno().Configuracion();
    const std::string f2 = inst.Local() + "GANPERF2.DAT", f3 = inst.Local() + "GANPERF3.DAT";
    for (const std::string& f : {f2, f3}) {
      QFile fichero(QString::fromStdString(f));
      QVERIFY(fichero.open(QIODevice::WriteOnly | QIODevice::Truncate));
      fichero.write(QByteArray("de la ventana ") + QByteArray::fromStdString(f));
    }
    QVERIFY(cfg.EscribirTexto("Aplicacion", "Resultados", "F2F3"));

    const std::string pdf = inst.Raiz() + "/garcia.pdf";
    QCOMPARE(EjecutarLotePdf(inst.Ini(), pdf, "GARCIA", &inst.Entorno()), LOTE_BIEN);
    // The marked files hold no valuation, so finding the right number of rows shows that the run
    // printed results of its own.
    QCOMPARE(FilasDelTexto(TextoPdf(pdf)).size(), propias);
    for (const std::string& f : {f2, f3}) {
      QFile fichero(QString::fromStdString(f));
      QVERIFY2(fichero.open(QIODevice::ReadOnly), f.c_str());
      QCOMPARE(fichero.readAll(), QByteArray("de la ventana ") + QByteArray::fromStdString(f));
    }
    // The default "?" makes a deleted entry fail too. The results directory must also be the
    // installation's again, since this configuration object was handed to the run.
    QCOMPARE(cfg.LeerTexto("Aplicacion", "Resultados", "?"), std::string("F2F3"));
    QCOMPARE(cfg.DirectorioResultados(), inst.Local());
    // Nothing of the run is left in the temporary directory.
    const QStringList restos =
        QDir(temporal.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY2(restos.isEmpty(), qPrintable(restos.join(QLatin1Char(' '))));
  }

  // The program itself, as a script runs it: no display, options after the holder, a relative
  // --ini; it must end on its own (the window program would wait for ever).
  void ElProgramaSinPantalla_data() {
    // The paths are relative and resolve against the working directory given to the process, the
    // root of the test installation. Status 2 is the answer to a line that asks for a batch run
    // but is not complete.
    QTest::addColumn<QStringList>("linea");
    QTest::addColumn<int>("estado");
    QTest::addColumn<bool>("escrito");
    QTest::newRow("orden del uso")
        << QStringList{"--pdf", "garcia.pdf", "GARCIA", "--explicaciones", "--ini", "tarvimo.INI"}
        << 0 << true;
    QTest::newRow("ini delante") << QStringList{"--ini", "./tarvimo.INI", "GARCIA", "--pdf",
                                                "garcia.pdf"}
                                 << 0 << true;
    QTest::newRow("incompleto") << QStringList{"--ini", "tarvimo.INI", "--pdf", "garcia.pdf"} << 2
                                << false;
  }
  void ElProgramaSinPantalla() {
    QFETCH(QStringList, linea);
    QFETCH(int, estado);
    QFETCH(bool, escrito);
    CInstalacionPrueba inst;
    QVERIFY(CrearTitular(inst, "GARCIA",
                         {{"TELEFONICA", "ADQ", "12/03/1991", 200, 2150000},
                          {"TELEFONICA", "TRS", "22/02/1999", 150, 9875000}}));
    QProcess programa;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    // Without this the child would inherit the platform chosen for the tests, or a real display,
    // and could pass for the wrong reason. TARVIMO_INI goes as well, so that the settings come
    // from --ini.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TARVIMO_INI"})
      entorno.remove(QString::fromLatin1(v));
    programa.setProcessEnvironment(entorno);
    programa.setWorkingDirectory(QString::fromStdString(inst.Raiz()));
    programa.start(QStringLiteral(TARVIMO_BINARY_DIR "/bin/tarvimo"), linea);
    // The limit is two minutes; a program that stayed in its window loop fails here and does not
    // hang the tests.
    QVERIFY(programa.waitForFinished(120000));
    QCOMPARE(programa.exitStatus(), QProcess::NormalExit);
    const QByteArray errores = programa.readAllStandardError();
    // QVERIFY2 is used in place of QCOMPARE so that a wrong status shows what the program wrote to
    // its error output.
    QVERIFY2(programa.exitCode() == estado, errores.constData());
    const std::string pdf = inst.Raiz() + "/garcia.pdf";
    QCOMPARE(QFile::exists(QString::fromStdString(pdf)), escrito);
    if (escrito) {
      const std::string texto = TextoPdf(pdf);
      QVERIFY2(!FilasDelTexto(texto).empty(), texto.c_str());
      // The option after the holder was taken: the row is explained.
      const bool explicado = texto.find("fila 1: TELEFONICA") != std::string::npos;
      QCOMPARE(explicado, linea.contains(QStringLiteral("--explicaciones")));
    }
    if (estado == 2) QVERIFY2(errores.contains("Uso: tarvimo"), errores.constData());
  }

  // With no settings yet, the batch run makes the default installation as the window program
  // does, and then looks for the holder there.
  void SinAjustesCreaLaInstalacion() {
    // Everything the program may create is pointed into this directory, so the run neither finds
    // nor touches the settings of the user who runs the tests.
    QTemporaryDir casa;
    QVERIFY(casa.isValid());
    QProcess programa;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TARVIMO_INI",
                          "TARVIMO_DATOS", "XDG_DATA_HOME"})
      entorno.remove(QString::fromLatin1(v));
    // Set after the removals above: the configuration and installation folders are given
    // explicitly, while the other variables that could lead elsewhere stay unset.
    entorno.insert(QStringLiteral("HOME"), casa.path());
    entorno.insert(QStringLiteral("XDG_CONFIG_HOME"), casa.path() + QStringLiteral("/config"));
    entorno.insert(QStringLiteral("TARVIMO_INSTALACION"), casa.path() + QStringLiteral("/inst"));
    programa.setProcessEnvironment(entorno);
    programa.setWorkingDirectory(casa.path());
    programa.start(QStringLiteral(TARVIMO_BINARY_DIR "/bin/tarvimo"),
                   {QStringLiteral("--pdf"), QStringLiteral("nadie.pdf"), QStringLiteral("NADIE")});
    QVERIFY(programa.waitForFinished(120000));
    const QByteArray errores = programa.readAllStandardError();
    // Failure is the expected end, as a new installation has no holder NADIE. The status alone
    // would not show how far the run got, so the files checked next prove that the installation
    // and its settings were made first.
    QCOMPARE(programa.exitCode(), LOTE_FALLO);
    QVERIFY2(QFile::exists(casa.path() + QStringLiteral("/inst/datos/CARTERAS.DBF")),
             errores.constData());
    QVERIFY(QFile::exists(casa.path() + QStringLiteral("/config/tarvimo/tarvimo.INI")));
    QVERIFY2(!errores.contains("DLL"), errores.constData());
    QVERIFY(!QFile::exists(casa.path() + QStringLiteral("/nadie.pdf")));
  }
};

// Supplies main() with a QApplication and runs the slots above. The class is declared in a source
// file, so its generated moc code has to be included here, after the declaration.
QTEST_MAIN(LotePdfPrueba)
#include "lote_pdf_qtest.moc"
