// The interface's text conversion: what the code page holds passes both ways unchanged, what it
// cannot hold is refused and named, never stored as "?".
#include <QTest>

#include "grid/texto.h"

// Qt Test runs each test once for every row that the slot of the same name ending in _data adds,
// and QFETCH picks up the columns by name.
class TextoPrueba : public QObject {
  Q_OBJECT
 private slots:
  void IdaYVuelta_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("TELEFONICA") << QByteArray("TELEFONICA");
    // The literal is cut after \xd1 because a hexadecimal escape takes in every hex digit that
    // follows, and the "a" of "and" is one.
    QTest::newRow("acentos") << QStringLiteral("Ñandú Peñíscola")
                             << QByteArray(
                                    "\xd1"
                                    "and\xfa Pe\xf1\xedscola");
    // The euro sign tells the code page from Latin-1: Windows-1252 has it at 0x80.
    QTest::newRow("euro") << QStringLiteral("€ 100") << QByteArray("\x80 100");
    QTest::newRow("interrogacion") << QStringLiteral("¿Qué?") << QByteArray("\xbfQu\xe9?");
  }
  void IdaYVuelta() {
    QFETCH(QString, texto);
    QFETCH(QByteArray, bytes);
    std::string salida;
    QVERIFY(ACp1252(texto, &salida));
    QCOMPARE(QByteArray::fromStdString(salida), bytes);
    QCOMPARE(DesdeCp1252(salida), texto);
    QVERIFY(CabeEnCp1252(texto));
  }

  void NoRepresentable_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("caracter");
    // Neither Ł nor ź fits, while ó does; the one reported has to be the first.
    QTest::newRow("polaco") << QStringLiteral("Łódź") << QStringLiteral("Ł");
    // This character takes two UTF-16 units, and the refusal must name the whole pair, not half of
    // it.
    QTest::newRow("emoji") << QStringLiteral("BBVA 😀") << QStringLiteral("😀");
    QTest::newRow("cirilico al final") << QStringLiteral("abcЖ") << QStringLiteral("Ж");
  }
  void NoRepresentable() {
    QFETCH(QString, texto);
    QFETCH(QString, caracter);
    // A starting value that no conversion would give shows that a refusal leaves the output as it
    // was.
    std::string salida = "sin tocar";
    QString rechazado;
    QVERIFY(!ACp1252(texto, &salida, &rechazado));
    QCOMPARE(salida, std::string("sin tocar"));
    QCOMPARE(rechazado, caracter);
    QVERIFY(!CabeEnCp1252(texto));
  }
};

QTEST_APPLESS_MAIN(TextoPrueba)
#include "texto_qtest.moc"
