#pragma once
// The drawing of CDlgMensaje: a composed catalogue message (store/mensaje.h did the lookup, the
// text and the button mask) shown as a modal dialog with its icon, its text in a box sized to it,
// and the buttons of its mask in one centred row, the dialog centred on the main window. The Qt
// CEntorno's PresentarMensaje calls DibujarMensaje. Interface thread only.

#include <QDialog>
#include <QPointer>

#include "store/entorno.h"

class QLabel;
class QPushButton;

// Shows `mensaje` over `principal` (the main window; may be null) and returns what
// CEntorno::PresentarMensaje returns: the result of the button pressed (Aceptar 1, Cancelar 2,
// Continuar 3, Corregir 5, Confirmar 6, Borrar 7), or 2 when the dialog was closed otherwise.
// Before the dialog opens, the events already waiting are dispatched for at most 200 ms; a
// left-button release met there ends the wait and is held back, then delivered again to its
// window once the dialog has closed, so the click that led to the message does not act on the
// dialog.
// The button captions are `entorno`'s strings.
int DibujarMensaje(CEntorno& entorno, const CMensajeCompuesto& mensaje, QWidget* principal);

class CVentanaMensaje : public QDialog {
  Q_OBJECT
 public:
  // REQUIRES: entorno outlives the window.
  CVentanaMensaje(CEntorno& entorno, const CMensajeCompuesto& mensaje, QWidget* principal);

  // The result set by a button, or 2 when the dialog was closed without one.
  int Resultado() const { return resultado; }
  // The buttons shown, in row order (tests).
  QList<QPushButton*> Botones() const { return botones; }
  QLabel* CajaTexto() const { return caja; }

 protected:
  void showEvent(QShowEvent* evento) override;
  void reject() override;

 private:
  void Componer(const CMensajeCompuesto& mensaje);

  CEntorno& entorno;
  QPointer<QWidget> principal;
  QLabel* icono = nullptr;
  QLabel* caja = nullptr;
  QList<QPushButton*> botones;
  int resultado = 2;
};
