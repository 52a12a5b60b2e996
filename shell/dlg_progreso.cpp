/*
 * Drives a modeless window through one table's rebuild. Iniciar resets the controls and shows the
 * window, Avanzar moves the bar, and Terminar blocks in a nested event loop until Salir ends it.
 * Two flags steer this: enMarcha says a run is open, and terminado decides whether Escape or the
 * close button counts as leaving.
 */
#include "shell/dlg_progreso.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "grid/texto.h"
#include "shell/apoyo_dialogos.h"

CDlgProgreso::CDlgProgreso(CEntorno& entorno_, QWidget* principal_)
    : QDialog(principal_), entorno(entorno_), principal(principal_) {
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setModal(false);
  const QFont f = font();
  linea = new QLabel(this);
  linea->setGeometry(RectUnidades(f, 10, 8, 200, 10));
  grupo = new QGroupBox(this);
  grupo->setGeometry(RectUnidades(f, 7, 22, 206, 30));
  barra = new QProgressBar(this);
  barra->setRange(0, 100);
  barra->setTextVisible(false);
  barra->setGeometry(RectUnidades(f, 14, 34, 192, 10));
  finalizado = new QLabel(this);
  finalizado->setGeometry(RectUnidades(f, 10, 60, 130, 10));
  finalizado->hide();
  salir = new QPushButton(this);
  salir->setGeometry(RectUnidades(f, 160, 58, 50, 14));
  salir->hide();
  connect(salir, &QPushButton::clicked, this, &CDlgProgreso::Salir);
  setFixedSize(UnidadesX(f, 220), UnidadesY(f, 80));
  PonerTextos();
  EncajarEnPantalla(this);
}

// Rebuilds the table line from tablaActual, so a language change in mid-run keeps the name on
// show.
void CDlgProgreso::PonerTextos() {
  setWindowTitle(TextoRecurso(entorno, 22000));
  linea->setText(TextoRecurso(entorno, 22001) + DesdeCp1252(tablaActual));
  grupo->setTitle(TextoRecurso(entorno, 22002));
  finalizado->setText(TextoRecurso(entorno, 22003));
  salir->setText(TextoRecurso(entorno, 22004));
  AjustarBoton(salir);
}

void CDlgProgreso::changeEvent(QEvent* evento) {
  if (evento->type() == QEvent::LanguageChange) PonerTextos();
  QDialog::changeEvent(evento);
}

void CDlgProgreso::Iniciar(const std::string& tabla) {
  tablaActual = tabla;
  PonerTextos();
  barra->setValue(0);
  finalizado->hide();
  salir->hide();
  // Until Terminar sets this again, reject and closeEvent leave the window up.
  terminado = false;
  enMarcha = true;
  const QRect marco = principal != nullptr  ? principal->window()->frameGeometry()
                      : screen() != nullptr ? screen()->availableGeometry()
                                            : QRect();
  if (marco.isValid())
    move(marco.x() + (marco.width() - width()) / 2, marco.y() + (marco.height() - height()) / 2);
  show();
  raise();
}

void CDlgProgreso::Avanzar(int posicion) { barra->setValue(std::clamp(posicion, 0, 100)); }

void CDlgProgreso::Terminar() {
  // Without a run open there is nobody to press the button, so the call returns without waiting.
  if (!enMarcha) return;
  terminado = true;
  finalizado->show();
  salir->show();
  salir->setDefault(true);
  salir->setFocus();
  QEventLoop bucle;
  espera = &bucle;
  // A quit request ends every running event loop, this one too, and leaves the main loop's own
  // exit pending: it goes on as soon as the reorganisation returns.
  if (enMarcha) bucle.exec();
  // The loop lives on this stack frame; clearing the pointer keeps a later Salir from calling quit
  // on a destroyed object.
  espera = nullptr;
  // Salir has already cleared this, but a loop ended by a quit request has not.
  enMarcha = false;
  hide();
}

void CDlgProgreso::Salir() {
  enMarcha = false;
  if (espera != nullptr) espera->quit();
}

void CDlgProgreso::reject() {
  // Escape before the table is done would leave the rebuild without a window; after it, it is
  // "Salir".
  if (terminado) Salir();
}

void CDlgProgreso::closeEvent(QCloseEvent* evento) {
  // Refusing the event keeps Qt from hiding the window itself; Terminar hides it once its loop
  // returns.
  evento->ignore();
  if (terminado) Salir();
}
