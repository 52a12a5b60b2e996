/*
 * Messages, boxes and questions take the same path: record the text, hand it to the matching al*
 * function if one is set, and otherwise run a modal dialog. Library strings pass through
 * DesdeCp1252 before they reach a widget. The find dialogs need FijarDocumento first, and the
 * progress calls share one window that IniciarProgreso creates.
 */
#include "shell/entorno_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "grid/texto.h"
#include "shell/dlg_buscar_op.h"
#include "shell/dlg_buscar_titular.h"
#include "shell/dlg_mensaje.h"
#include "shell/dlg_progreso.h"

namespace {

// An Icono value outside the four listed also reaches the last return and gets the information
// icon.
QMessageBox::Icon IconoQt(Icono icono) {
  switch (icono) {
    case ICONO_EXCLAMACION:
      return QMessageBox::Warning;
    case ICONO_STOP:
      return QMessageBox::Critical;
    case ICONO_PREGUNTA:
      return QMessageBox::Question;
    case ICONO_INFORMACION:
      break;
  }
  return QMessageBox::Information;
}

}  // namespace

CEntornoQt::CEntornoQt(const std::string& ruta_ini) : configuracion(ruta_ini) {}

CEntornoQt::~CEntornoQt() { delete progreso; }

QString CEntornoQt::Texto(int numero) { return DesdeCp1252(Cadena(numero)); }

std::vector<std::string> CEntornoQt::Claves() const {
  std::vector<std::string> claves;
  for (const auto& m : mensajes) claves.push_back(m.clave);
  return claves;
}

int CEntornoQt::PresentarMensaje(const CMensajeCompuesto& mensaje) {
  mensajes.push_back(mensaje);
  if (alPresentar) return alPresentar(mensaje);
  return DibujarMensaje(*this, mensaje, ventana);
}

void CEntornoQt::CajaMensaje(const std::string& texto, Icono icono) {
  cajas.push_back(texto);
  if (alCaja) {
    alCaja(texto);
    return;
  }
  QMessageBox caja(IconoQt(icono), Texto(57344), DesdeCp1252(texto), QMessageBox::NoButton,
                   ventana);
  // The box is built with NoButton so that this button's label comes from the language library and
  // not from Qt's own translations.
  caja.addButton(Texto(21012), QMessageBox::AcceptRole);
  caja.exec();
}

bool CEntornoQt::PreguntarSiNo(const std::string& texto) {
  preguntas.push_back(texto);
  if (alPreguntar) return alPreguntar(texto);
  QMessageBox caja(QMessageBox::Question, Texto(57344), DesdeCp1252(texto), QMessageBox::NoButton,
                   ventana);
  QAbstractButton* si = caja.addButton(Texto(21010), QMessageBox::YesRole);
  QAbstractButton* no = caja.addButton(Texto(21011), QMessageBox::NoRole);
  caja.setDefaultButton(static_cast<QPushButton*>(si));
  // Escape and closing the box count as no, so both return false; Enter takes the default, yes.
  caja.setEscapeButton(no);
  caja.exec();
  return caja.clickedButton() == si;
}

void CEntornoQt::CursorEspera(bool activo) {
  if (activo) {
    // Qt stacks override cursors, so each call with true needs its own call with false before the
    // normal cursor returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void CEntornoQt::IniciarProgreso(const std::string& tabla) {
  // Later runs reuse the window. If its parent destroyed it, the QPointer reads null and a new one
  // is made.
  if (!progreso) progreso = new CDlgProgreso(*this, ventana);
  progreso->Iniciar(tabla);
}

void CEntornoQt::AvanzarProgreso(int posicion) {
  if (progreso) progreso->Avanzar(posicion);
}

void CEntornoQt::TerminarProgreso() {
  if (progreso) progreso->Terminar();
}

bool CEntornoQt::ElegirTitular(std::string* nombre) {
  // With no document the answer is the same as a cancel: false, with *nombre left as it was.
  if (!doc) return false;
  CDlgBuscarTitular dialogo(*this, *doc, ventana);
  if (dialogo.exec() != QDialog::Accepted) return false;
  *nombre = dialogo.Nombre();
  return true;
}

bool CEntornoQt::ElegirOperacion(std::string* clave) {
  if (!doc) return false;
  CDlgBuscarOp dialogo(*this, *doc, ventana);
  if (dialogo.exec() != QDialog::Accepted) return false;
  *clave = dialogo.Clave();
  return true;
}
