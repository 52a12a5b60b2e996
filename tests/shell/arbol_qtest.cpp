// The holder tree: the hints, selection under the portfolio lock (with a second real process
// holding a holder), label edits, the pop-up menus and their greying, sort and delete.

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include "document/doc.h"
#include "proceso_hijo.h"
#include "programa_apoyo.h"
#include "puesto_prueba.h"
#include "shell/entorno_qt.h"
#include "shell/left_view.h"
#include "shell/main_frame.h"

namespace {

QStringList Etiquetas(CLeftView& arbol) {
  QStringList etiquetas;
  for (int i = 0; i < arbol.Raiz()->childCount(); ++i) etiquetas << arbol.Raiz()->child(i)->text(0);
  return etiquetas;
}

// Edits the selected item's label as a user does: F2, the text, then Return (or Escape).
void EditarEtiqueta(CLeftView& arbol, const QString& texto, bool cancelar = false) {
  QTest::keyClick(&arbol, Qt::Key_F2);
  QLineEdit* editor = nullptr;
  QTRY_VERIFY((editor = arbol.viewport()->findChild<QLineEdit*>()) != nullptr);
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Delete);
  QTest::keyClicks(editor, texto);
  QTest::keyClick(editor, cancelar ? Qt::Key_Escape : Qt::Key_Return);
  QTRY_VERIFY(arbol.viewport()->findChild<QLineEdit*>() == nullptr ||
              !arbol.viewport()->findChild<QLineEdit*>()->isVisible());
}

// A right click on an item, as the mouse makes it: press and release (the pop-up comes with the
// press), then the pop-up menu put away.
void ClicDerecho(CLeftView& arbol, QTreeWidgetItem* item) {
  // Through the window, as the window system delivers it: the press brings the pop-up.
  const QPoint punto = arbol.viewport()->mapTo(arbol.window(), arbol.visualItemRect(item).center());
  QTest::mouseClick(arbol.window()->windowHandle(), Qt::RightButton, {}, punto);
  QMenu* menu = arbol.MenuEmergente(item == arbol.Raiz() ? 1 : 0);
  QTRY_VERIFY(menu->isVisible());
  menu->close();
}

QAction* AccionDe(QMenu* menu, int id) {
  for (QAction* a : menu->actions())
    if (a->data().toInt() == id) return a;
  return nullptr;
}

}  // namespace

class ArbolPrueba : public QObject {
  Q_OBJECT
 private slots:
  void ArranqueConLaRaizCerrada();
  void NuevoTitularSeSeleccionaYSeEdita();
  void EdicionDeEtiquetas_data();
  void EdicionDeEtiquetas();
  void LaEdicionNoPasaDelAnchoDelCampo();
  void CandadoConOtraCopia();
  void TitularDesaparecidoSeQuita();
  void AvisosSieteYNueve();
  void MenusEmergentesYSuGris();
  void BorrarConConfirmacion();
  void ElClicDerechoNoMueveLaSeleccion();
};

void ArbolPrueba::ArranqueConLaRaizCerrada() {
  CProgramaPrueba p;
  p.CrearTitulares({"ANA", "LUIS"});
  QVERIFY(p.Iniciar());
  CLeftView& arbol = p.Arbol();
  QVERIFY(!arbol.Raiz()->isExpanded());
  QCOMPARE(arbol.currentItem(), arbol.Raiz());
  QCOMPARE(arbol.Raiz()->childCount(), 2);
  QVERIFY(!(arbol.Raiz()->flags() & Qt::ItemIsEditable));
}

void ArbolPrueba::NuevoTitularSeSeleccionaYSeEdita() {
  CProgramaPrueba p;
  QVERIFY(p.Iniciar());
  CLeftView& arbol = p.Arbol();
  arbol.setFocus();
  QTest::keyClick(&arbol, Qt::Key_N, Qt::ControlModifier);
  QTRY_COMPARE(arbol.Raiz()->childCount(), 1);
  QTreeWidgetItem* nuevo = arbol.Raiz()->child(0);
  QCOMPARE(nuevo->text(0), QString("Nuevo titular 1"));
  QCOMPARE(arbol.currentItem(), nuevo);
  QVERIFY(arbol.Raiz()->isExpanded());
  QTRY_COMPARE(p.Marco().windowTitle(), QString("Nuevo titular 1 - Tarvimo 99"));
  // The label editor is open on the generated name: typing replaces it.
  QLineEdit* editor = nullptr;
  QTRY_VERIFY((editor = arbol.viewport()->findChild<QLineEdit*>()) != nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, QString::fromUtf8("PEÑA"));
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_COMPARE(nuevo->text(0), QString::fromUtf8("PEÑA"));
  QVERIFY(p.Doc().Titulares().Buscar("PE\xD1"
                                     "A") != nullptr);
  QTRY_COMPARE(p.Marco().windowTitle(), QString::fromUtf8("PEÑA - Tarvimo 99"));
}

void ArbolPrueba::EdicionDeEtiquetas_data() {
  QTest::addColumn<QString>("texto");
  QTest::addColumn<bool>("cancelar");
  QTest::addColumn<QString>("etiqueta");
  QTest::addColumn<QString>("clave");
  QTest::newRow("nombre nuevo") << "ANA MARIA" << false << "ANA MARIA"
                                << "";
  QTest::newRow("el de otro titular") << "LUIS" << false << "ANA"
                                      << "KD00005";
  QTest::newRow("el texto de sin titular") << "Sin titular" << false << "ANA"
                                           << "KD00005";
  QTest::newRow("vacio") << "" << false << "ANA"
                         << "";
  QTest::newRow("cancelada") << "OTRO" << true << "ANA"
                             << "";
}

void ArbolPrueba::EdicionDeEtiquetas() {
  QFETCH(QString, texto);
  QFETCH(bool, cancelar);
  QFETCH(QString, etiqueta);
  QFETCH(QString, clave);
  CProgramaPrueba p;
  p.CrearTitulares({"ANA", "LUIS"});
  QVERIFY(p.Iniciar());
  CLeftView& arbol = p.Arbol();
  arbol.setFocus();
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(arbol.currentItem(), p.Item("ANA"));
  EditarEtiqueta(arbol, texto, cancelar);
  QCOMPARE(Etiquetas(arbol).contains(etiqueta), true);
  // The database agrees with the label.
  std::string nombre;
  nombre = etiqueta.toStdString();
  QVERIFY(p.Doc().Titulares().Buscar(nombre) != nullptr);
  QCOMPARE(p.Doc().NumeroTitulares(), 2);
  const std::vector<std::string> claves = p.Entorno().Claves();
  QCOMPARE(claves.empty() ? QString() : QString::fromStdString(claves.back()), clave);
}

void ArbolPrueba::LaEdicionNoPasaDelAnchoDelCampo() {
  CProgramaPrueba p;
  p.CrearTitulares({"ANA"});
  QVERIFY(p.Iniciar());
  CLeftView& arbol = p.Arbol();
  arbol.setFocus();
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(arbol.currentItem(), p.Item("ANA"));
  EditarEtiqueta(arbol, QString(p.Doc().AnchoCartera() + 10, 'X'));
  const QString esperado(p.Doc().AnchoCartera(), 'X');
  QCOMPARE(p.Item("ANA"), nullptr);
  QVERIFY(p.Arbol().BuscarItem(esperado) != nullptr);
  QVERIFY(p.Doc().Titulares().Buscar(esperado.toStdString()) != nullptr);
}

void ArbolPrueba::CandadoConOtraCopia() {
  CProgramaPrueba p;
  p.CrearTitulares({"ANA", "LUIS"});
  CPuestoPrueba otra(p.Instalacion(), "otra");
  // The other copy opens ANA, waits until told, lets it go, and waits again to end.
  CProcesoHijo hijo([&](CProcesoHijo& yo) {
    auto entorno = otra.CrearEntorno();
    CDoc doc(*entorno);
    if (!doc.NuevoDocumento()) return 1;
    doc.CargarTitulares(true);
    if (!doc.AbrirTitular("ANA")) return 2;
    doc.SeleccionarTitular("ANA");
    yo.Avisar("abierto");
    if (yo.Esperar() != "soltar") return 3;
    doc.CerrarTitular("ANA");
    doc.SeleccionarTitular("");
    yo.Avisar("suelto");
    yo.Esperar();
    return 0;
  });
  QCOMPARE(hijo.Esperar(), std::string("abierto"));
  QVERIFY(p.Iniciar());
  CLeftView& arbol = p.Arbol();
  arbol.setFocus();
  // Expanding the root shows the padlock on the holder the other copy holds.
  arbol.expandItem(arbol.Raiz());
  QVERIFY(arbol.TieneCandado(p.Item("ANA")));
  QVERIFY(!arbol.TieneCandado(p.Item("LUIS")));
  // Selecting it is refused with KD00004; the selection stays on the root.
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(p.Entorno().Claves().size(), size_t(1));
  QCOMPARE(p.Entorno().Claves().front(), std::string("KD00004"));
  QCOMPARE(arbol.currentItem(), arbol.Raiz());
  QCOMPARE(p.Marco().windowTitle(), QString("Sin titular - Tarvimo 99"));
  // The same by keyboard.
  QTest::keyClick(&arbol, Qt::Key_Down);
  QCOMPARE(arbol.currentItem(), arbol.Raiz());
  QVERIFY(arbol.TieneCandado(p.Item("ANA")));
  hijo.Avisar("soltar");
  QCOMPARE(hijo.Esperar(), std::string("suelto"));
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(arbol.currentItem(), p.Item("ANA"));
  QVERIFY(!arbol.TieneCandado(p.Item("ANA")));
  QTRY_COMPARE(p.Marco().windowTitle(), QString("ANA - Tarvimo 99"));
  hijo.Avisar("fin");
  QCOMPARE(hijo.Terminar(), 0);
}

void ArbolPrueba::TitularDesaparecidoSeQuita() {
  CProgramaPrueba p;
  p.CrearTitulares({"ANA", "LUIS"});
  CPuestoPrueba otra(p.Instalacion(), "otra");
  // Another copy deletes LUIS behind this one's back (forked before this one opens a table).
  CProcesoHijo hijo([&](CProcesoHijo& yo) {
    if (yo.Esperar() != "borrar") return 3;
    auto entorno = otra.CrearEntorno();
    CDoc doc(*entorno);
    if (!doc.NuevoDocumento()) return 1;
    doc.CargarTitulares(true);
    doc.BorrarTitular("LUIS");
    return doc.NumeroTitulares() == 1 ? 0 : 2;
  });
  QVERIFY(p.Iniciar());
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(p.Arbol().currentItem(), p.Item("ANA"));
  hijo.Avisar("borrar");
  QCOMPARE(hijo.Terminar(), 0);
  // The timer's reload: the item goes; the selection stays where it was.
  p.Doc().ActualizarTitulares();
  QCOMPARE(p.Item("LUIS"), nullptr);
  QCOMPARE(p.Arbol().currentItem(), p.Item("ANA"));
  QTRY_COMPARE(p.Marco().windowTitle(), QString("ANA - Tarvimo 99"));
}

void ArbolPrueba::AvisosSieteYNueve() {
  CProgramaPrueba p;
  const std::string cuarenta(40, 'Z');
  p.CrearTitulares({"ANA", cuarenta.c_str()});
  CPuestoPrueba otra(p.Instalacion(), "otra");
  CProcesoHijo hijo([&](CProcesoHijo& yo) {
    if (yo.Esperar() != "crear") return 3;
    auto entorno = otra.CrearEntorno();
    CDoc doc(*entorno);
    if (!doc.NuevoDocumento()) return 1;
    doc.CargarTitulares(true);
    const std::string nombre = doc.NuevoTitular();
    const bool hecho = doc.RenombrarTitular(nombre, "BEATRIZ");
    doc.SeleccionarTitular("");
    doc.CerrarTitular("BEATRIZ");
    return hecho ? 0 : 2;
  });
  QVERIFY(p.Iniciar());
  CLeftView& arbol = p.Arbol();
  // -7 does not duplicate a 40-character name, and picks up holders created elsewhere.
  hijo.Avisar("crear");
  QCOMPARE(hijo.Terminar(), 0);
  p.Doc().ActualizarTitulares();
  QCOMPARE(Etiquetas(arbol).size(), 3);
  QCOMPARE(Etiquetas(arbol).back(), QString("BEATRIZ"));
  QCOMPARE(Etiquetas(arbol).count(QString::fromStdString(cuarenta)), 1);
  // -9 selects the 40-character holder (and opens it).
  const CCartera* cartera = p.Doc().Titulares().Buscar(cuarenta);
  QVERIFY(cartera);
  p.Doc().ActualizarVistas(AVISO_SELECCIONAR_TITULAR, cartera);
  QCOMPARE(arbol.currentItem(), arbol.BuscarItem(QString::fromStdString(cuarenta)));
  QCOMPARE(p.Doc().NombreTitular(), cuarenta);
}

void ArbolPrueba::MenusEmergentesYSuGris() {
  CProgramaPrueba p;
  p.CrearTitulares({"LUIS", "ana", "Beatriz"});
  QVERIFY(p.Iniciar());
  CLeftView& arbol = p.Arbol();
  QMenu* raiz = arbol.MenuEmergente(1);
  arbol.PrepararMenuEmergente(raiz);
  QVERIFY(AccionDe(raiz, 32791)->isEnabled());
  QVERIFY(!AccionDe(raiz, 32792)->isEnabled());
  QVERIFY(!AccionDe(raiz, 32795)->isEnabled());
  QVERIFY(AccionDe(raiz, 57600)->isEnabled());
  arbol.AbrirMenuEmergente(arbol.Raiz());
  AccionDe(raiz, 32791)->trigger();
  raiz->close();
  QVERIFY(arbol.Raiz()->isExpanded());
  arbol.PrepararMenuEmergente(raiz);
  QVERIFY(!AccionDe(raiz, 32791)->isEnabled());
  QVERIFY(AccionDe(raiz, 32792)->isEnabled());
  // Sorting with a holder current keeps it current, and open.
  p.Clic(p.Item("LUIS"));
  QTRY_COMPARE(p.Doc().NombreTitular(), std::string("LUIS"));
  AccionDe(raiz, 32795)->trigger();
  QCOMPARE(Etiquetas(arbol), (QStringList{"ana", "Beatriz", "LUIS"}));
  QCOMPARE(arbol.currentItem(), p.Item("LUIS"));
  QCOMPARE(p.Doc().NombreTitular(), std::string("LUIS"));
  QTRY_COMPARE(p.Marco().windowTitle(), QString("LUIS - Tarvimo 99"));
  p.Clic(arbol.Raiz());
  QTRY_COMPARE(arbol.currentItem(), arbol.Raiz());
  // The holder menu: "Seleccionar" on the item under the right click.
  QMenu* titular = arbol.MenuEmergente(0);
  arbol.AbrirMenuEmergente(p.Item("Beatriz"));
  QCOMPARE(arbol.currentItem(), arbol.Raiz());  // the click itself does not select
  AccionDe(titular, 32789)->trigger();
  titular->close();
  QCOMPARE(arbol.currentItem(), p.Item("Beatriz"));
  // "Contraer" releases the holder and collapses.
  arbol.AbrirMenuEmergente(arbol.Raiz());
  AccionDe(raiz, 32792)->trigger();
  raiz->close();
  QCOMPARE(arbol.currentItem(), arbol.Raiz());
  QVERIFY(!arbol.Raiz()->isExpanded());
  QCOMPARE(p.Doc().NombreTitular(), std::string());
  QTRY_COMPARE(p.Marco().windowTitle(), QString("Sin titular - Tarvimo 99"));
  // At the holder limit "Nuevo titular" greys.
  p.Config().EscribirEntero("Parametros", "MaxDeclar", 3);
  arbol.PrepararMenuEmergente(raiz);
  QVERIFY(!AccionDe(raiz, 57600)->isEnabled());
}

void ArbolPrueba::BorrarConConfirmacion() {
  CProgramaPrueba p;
  p.CrearTitulares({"ANA"});
  QVERIFY(p.Iniciar());
  CLeftView& arbol = p.Arbol();
  arbol.setFocus();
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(arbol.currentItem(), p.Item("ANA"));
  // "No" keeps it.
  p.Marco().Ejecutar(57601);
  QCOMPARE(p.Entorno().preguntas.back(), std::string("Se dispone a borrar el titular ANA.\n \xBF"
                                                     "Desea continuar?"));
  QVERIFY(p.Item("ANA"));
  // "Yes" deletes it; only the root is left, closed box, no holder current.
  p.Entorno().alPreguntar = [](const std::string&) { return true; };
  p.Marco().Ejecutar(57601);
  QCOMPARE(p.Item("ANA"), nullptr);
  QCOMPARE(arbol.Raiz()->childCount(), 0);
  QCOMPARE(arbol.currentItem(), arbol.Raiz());
  QCOMPARE(p.Doc().NumeroTitulares(), 0);
  QTRY_COMPARE(p.Marco().windowTitle(), QString("Sin titular - Tarvimo 99"));
}

void ArbolPrueba::ElClicDerechoNoMueveLaSeleccion() {
  CProgramaPrueba p;
  p.CrearTitulares({"ANA", "LUIS"});
  QVERIFY(p.Iniciar());
  CLeftView& arbol = p.Arbol();
  p.Clic(p.Item("ANA"));
  QTRY_COMPARE(p.Doc().NombreTitular(), std::string("ANA"));
  struct Caso {
    const char* sobre;  // null: the root
  };
  for (const Caso& caso : {Caso{"LUIS"}, Caso{nullptr}, Caso{"ANA"}}) {
    QTreeWidgetItem* item = caso.sobre ? p.Item(caso.sobre) : arbol.Raiz();
    ClicDerecho(arbol, item);
    QCOMPARE(arbol.currentItem(), p.Item("ANA"));
    QCOMPARE(p.Doc().NombreTitular(), std::string("ANA"));
    QVERIFY(p.Entorno().Claves().empty());
  }
  // The menu acts on the item clicked: "Seleccionar" on LUIS moves to it.
  ClicDerecho(arbol, p.Item("LUIS"));
  QAction* seleccionar = AccionDe(arbol.MenuEmergente(0), 32789);
  QVERIFY(seleccionar);
  seleccionar->trigger();
  QTRY_COMPARE(p.Doc().NombreTitular(), std::string("LUIS"));
  QCOMPARE(arbol.currentItem(), p.Item("LUIS"));
}

QTEST_MAIN(ArbolPrueba)
#include "arbol_qtest.moc"
