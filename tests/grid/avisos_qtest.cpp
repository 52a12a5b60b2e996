// The operations view never refuses what is typed without a word: each reason a cell or a row
// cannot be taken reaches the status bar (the view's AvisoEntrada signal) at once, in the
// interface language, the cell keeps what was typed, and the reason goes when its cause goes.
#include <QApplication>
#include <QTest>

#include "store/configuracion.h"
#include "store/recursos.h"
#include "ventana_apoyo.h"

namespace {

enum { kDescrip = 0, kOperac = 1, kFecha = 2, kTitulos = 3, kImporte = 4 };

// Keys by their text: "\t" Tab, "\r" Enter, "\b" Backspace, "<" ">" "v" "^" the arrows left,
// right, down and up; anything else typed as it is.
void Pulsar(CVentanaPrueba& v, const QString& teclas) {
  for (QChar ch : teclas) {
    switch (ch.unicode()) {
      case u'\t':
        v.Tecla(Qt::Key_Tab);
        break;
      case u'\r':
        v.Tecla(Qt::Key_Return);
        break;
      case u'\b':
        v.Tecla(Qt::Key_Backspace);
        break;
      case u'<':
        v.Tecla(Qt::Key_Left);
        break;
      case u'>':
        v.Tecla(Qt::Key_Right);
        break;
      case u'v':
        v.Tecla(Qt::Key_Down);
        break;
      case u'^':
        v.Tecla(Qt::Key_Up);
        break;
      default:
        v.Teclear(QString(ch));
    }
  }
}

// The status bar as the frame shows it: the last reason the view gave.
struct CBarra {
  QString texto;
  int avisos = 0;
};

void Escuchar(CVentanaPrueba& v, CBarra* barra) {
  QObject::connect(&v.Vista(), &CVSGridView::AvisoEntrada, &v.Vista(), [barra](const QString& t) {
    barra->texto = t;
    ++barra->avisos;
  });
}

}  // namespace

class AvisosPrueba : public QObject {
  Q_OBJECT
 private slots:
  void CadaMotivoSeDiceYSeVa_data();
  void CadaMotivoSeDiceYSeVa();
  void EnElIdiomaDeLaInterfaz_data();
  void EnElIdiomaDeLaInterfaz();
  void UnaFilaCompletaNoDaAvisos();
};

void AvisosPrueba::CadaMotivoSeDiceYSeVa_data() {
  QTest::addColumn<QString>("teclas");   // typed into the empty row, from its description
  QTest::addColumn<QString>("aviso");    // the status bar then
  QTest::addColumn<QString>("editor");   // the editor's text kept (empty: editor closed)
  QTest::addColumn<QString>("mensaje");  // a message box key as well, or empty
  QTest::addColumn<QString>("arreglo");  // keys that mend the cause
  QTest::addColumn<int>("guardadas");    // the holder's operations then (one before)

  QTest::newRow("fecha que no existe") << "BBVA\tADQ\r31021999"
                                       << "La fecha 31/02/1999 no existe"
                                       << "31/02/1999"
                                       << ""
                                       << "\b" << 1;
  QTest::newRow("fecha a medias al aceptar") << "BBVA\tADQ\r310299\r"
                                             << "La fecha 31/02/99 no existe"
                                             << "31/02/99__"
                                             << ""
                                             << "\b" << 1;
  QTest::newRow("año después de 1999")
      << "BBVA\tADQ\r15032001" << QString::fromUtf8("La fecha 15/03/2001 no está entre 1900 y 1999")
      << "15/03/2001"
      << ""
      << "\b" << 1;
  QTest::newRow("DA antes de 1992")
      << "BBVA\tDA\r31121991"
      << QString::fromUtf8("Una operación DA no puede tener fecha anterior al 01/01/1992")
      << "31/12/1991"
      << ""
      << "\b" << 1;
  QTest::newRow("DA antes de 1992 al aceptar")
      << "BBVA\tDA\r31121991\r"
      << QString::fromUtf8("Una operación DA no puede tener fecha anterior al 01/01/1992")
      << "31/12/1991"
      << "KD00006"
      << "\b" << 1;
  QTest::newRow("carácter que no cabe")
      << QString::fromUtf8("BBVA\xC4\x9E")
      << QString::fromUtf8("El programa no puede guardar ese carácter") << "BBVA"
      << ""
      << "S" << 1;
  QTest::newRow("descripción vaciada")
      << "A\b\r" << QString::fromUtf8("Falta la descripción del valor") << ""
      << ""
      << "B" << 1;
  QTest::newRow("faltan los títulos")
      << "BBVA\tADQ\r15031999\rv" << QString::fromUtf8("Falta el número de títulos") << ""
      << ""
      << "^5\r" << 2;
  QTest::newRow("falta el importe") << "BBVA\tADQ\r15031999\r10\rv"
                                    << "Falta el importe"
                                    << ""
                                    << ""
                                    << "^5\r" << 2;
  QTest::newRow("tecla en los títulos de una DA")
      << "BBVA\tDA\r15031999\r5"
      << QString::fromUtf8("Las operaciones DA no llevan número de títulos") << ""
      << ""
      << ">1" << 1;
  QTest::newRow("tecla en el importe de una ACL") << "BBVA\tACL\r15031999\r>5"
                                                  << "Las operaciones ACL no llevan importe"
                                                  << ""
                                                  << ""
                                                  << "<1" << 1;
}

void AvisosPrueba::CadaMotivoSeDiceYSeVa() {
  QFETCH(QString, teclas);
  QFETCH(QString, aviso);
  QFETCH(QString, editor);
  QFETCH(QString, mensaje);
  QFETCH(QString, arreglo);
  CVentanaPrueba v;
  QVERIFY(v.CrearTitular("ANA", "BBVA,ADQ,05/05/1995,500,1825000\n"));
  QVERIFY(v.Abrir("ANA"));
  CBarra barra;
  Escuchar(v, &barra);
  CVSFlexGrid& g = v.Grid();
  v.Tecla(Qt::Key_End, Qt::ControlModifier);
  Pulsar(v, teclas);
  QTRY_COMPARE(barra.texto, aviso);
  // The typed text stays where it was typed; nothing was stored.
  QCOMPARE(g.EditorAbierto(), !editor.isEmpty());
  if (!editor.isEmpty()) QCOMPARE(g.TextoEditor().trimmed(), editor);
  QFETCH(int, guardadas);
  QCOMPARE(v.Doc().NumeroOperaciones(), guardadas);
  const std::vector<std::string> claves = mensaje.isEmpty()
                                              ? std::vector<std::string>{}
                                              : std::vector<std::string>{mensaje.toStdString()};
  QCOMPARE(v.Entorno().Claves(), claves);
  // Mending the cause takes the reason away.
  Pulsar(v, arreglo);
  QTRY_COMPARE(barra.texto, QString());
}

void AvisosPrueba::EnElIdiomaDeLaInterfaz_data() {
  QTest::addColumn<QString>("idioma");
  QTest::addColumn<QString>("aviso");
  QTest::newRow("castellano") << "e"
                              << "La fecha 31/02/1999 no existe";
  QTest::newRow("catalán") << "c"
                           << "La data 31/02/1999 no existeix";
  QTest::newRow("gallego") << "g"
                           << "A data 31/02/1999 non existe";
  QTest::newRow("valenciano") << "v"
                              << "La data 31/02/1999 no existix";
}

void AvisosPrueba::EnElIdiomaDeLaInterfaz() {
  QFETCH(QString, idioma);
  QFETCH(QString, aviso);
  CVentanaPrueba v;
  QVERIFY(v.CrearTitular("ANA", "BBVA,ADQ,05/05/1995,500,1825000\n"));
  QVERIFY(v.Abrir("ANA"));
  // The language's string library, as the program loads it on a change of language.
  CRecursos recursos;
  const std::string ruta = std::string(TARVIMO_BINARY_DIR) + "/instalacion/local/RKD99W_" +
                           idioma.toStdString() + ".DLL";
  QVERIFY(recursos.CargarBiblioteca(ruta));
  for (int n : recursos.NumerosBiblioteca()) v.Entorno().cadenas[n] = recursos.Cadena(n);
  QVERIFY(v.Entorno().Configuracion().EscribirTexto("Idioma", "IdiomaV", idioma.toStdString()));
  v.Doc().CambioDeIdioma();
  CBarra barra;
  Escuchar(v, &barra);
  v.Tecla(Qt::Key_End, Qt::ControlModifier);
  Pulsar(v, "BBVA\tADQ\r31021999");
  QTRY_COMPARE(barra.texto, aviso);
}

// A row typed right says nothing: no reason shown while it is typed and stored.
void AvisosPrueba::UnaFilaCompletaNoDaAvisos() {
  CVentanaPrueba v;
  QVERIFY(v.CrearTitular("ANA", "BBVA,ADQ,05/05/1995,500,1825000\n"));
  QVERIFY(v.Abrir("ANA"));
  CBarra barra;
  Escuchar(v, &barra);
  v.Tecla(Qt::Key_End, Qt::ControlModifier);
  Pulsar(v, "BBVA\tADQ\r15031999\r250\r9875000\r");
  QTRY_COMPARE(v.Doc().NumeroOperaciones(), 2);
  QCOMPARE(barra.texto, QString());
  QCOMPARE(barra.avisos, 0);
  QVERIFY(v.Entorno().Claves().empty());
}

QTEST_MAIN(AvisosPrueba)
#include "avisos_qtest.moc"
