#include "shell/entorno_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include "grid/texto.h"
#include "shell/dlg_buscar_op.h"
#include "shell/dlg_buscar_titular.h"

namespace {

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

// The message dialog's button table: mask bit, caption string, result.
struct CBotonMensaje {
  unsigned bit;
  int cadena;
  int resultado;
};
constexpr CBotonMensaje kBotones[] = {
    {BOTON_ACEPTAR, 101, 1},   {BOTON_CANCELAR, 103, 2}, {BOTON_CONTINUAR, 105, 3},
    {BOTON_CORREGIR, 108, 5},  {BOTON_CONFIRMAR, 110, 6}, {BOTON_BORRAR, 111, 7},
};

}  // namespace

CEntornoQt::CEntornoQt(const std::string& ruta_ini)
    : configuracion(ruta_ini), anterior(HayEntorno() ? &Entorno() : nullptr) {
  FijarEntorno(this);
}

CEntornoQt::~CEntornoQt() { FijarEntorno(anterior); }

QString CEntornoQt::Texto(int numero) { return DesdeCp1252(Cadena(numero)); }

std::vector<std::string> CEntornoQt::Claves() const {
  std::vector<std::string> claves;
  for (const auto& m : mensajes) claves.push_back(m.clave);
  return claves;
}

int CEntornoQt::PresentarMensaje(const CMensajeCompuesto& mensaje) {
  mensajes.push_back(mensaje);
  if (alPresentar) return alPresentar(mensaje);
  QMessageBox caja(IconoQt(mensaje.icono), DesdeCp1252(mensaje.titulo),
                   DesdeCp1252(mensaje.texto), QMessageBox::NoButton, ventana);
  std::vector<std::pair<QAbstractButton*, int>> botones;
  for (const CBotonMensaje& b : kBotones) {
    if (mensaje.botones & b.bit) {
      botones.emplace_back(caja.addButton(Texto(b.cadena), QMessageBox::AcceptRole), b.resultado);
    }
  }
  // Closing the window or Escape answers as Cancelar does.
  if (botones.empty()) caja.setEscapeButton(caja.addButton(QMessageBox::Close));
  caja.exec();
  for (const auto& [boton, resultado] : botones)
    if (caja.clickedButton() == boton) return resultado;
  return 2;
}

void CEntornoQt::CajaMensaje(const std::string& texto, Icono icono) {
  cajas.push_back(texto);
  if (alCaja) {
    alCaja(texto);
    return;
  }
  QMessageBox caja(IconoQt(icono), Texto(57344), DesdeCp1252(texto), QMessageBox::NoButton,
                   ventana);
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
  caja.setEscapeButton(no);
  caja.exec();
  return caja.clickedButton() == si;
}

void CEntornoQt::CursorEspera(bool activo) {
  if (activo) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void CEntornoQt::IniciarProgreso(const std::string& tabla) {
  progreso = std::make_unique<QProgressDialog>(DesdeCp1252(tabla), QString(), 0, 100, ventana);
  progreso->setWindowTitle(Texto(57344));
  progreso->setMinimumDuration(0);
  progreso->setWindowModality(Qt::ApplicationModal);
  progreso->setValue(0);
}

void CEntornoQt::AvanzarProgreso(int posicion) {
  if (progreso) progreso->setValue(std::clamp(posicion, 0, 100));
}

void CEntornoQt::TerminarProgreso() { progreso.reset(); }

bool CEntornoQt::ElegirTitular(std::string* nombre) {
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
