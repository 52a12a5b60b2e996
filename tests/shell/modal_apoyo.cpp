/*
 * Polls from the event loop, 5 ms apart, until a visible modal widget appears, and hands it to the
 * step once. The closure holds a shared pointer to itself, so each way of stopping empties the
 * function to end that cycle.
 */
#include "modal_apoyo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

std::shared_ptr<bool> AlAbrirseModal(std::function<void(QWidget*)> paso, int segundos) {
  auto activo = std::make_shared<bool>(true);
  auto reloj = std::make_shared<QElapsedTimer>();
  reloj->start();
  auto sondeo = std::make_shared<std::function<void()>>();
  *sondeo = [paso, reloj, sondeo, segundos, activo]() {
    if (!*activo) {
      *sondeo = nullptr;
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) {
      paso(modal);
      *sondeo = nullptr;  // breaks the cycle
      return;
    }
    if (reloj->elapsed() > segundos * 1000) {
      *sondeo = nullptr;
      return;
    }
    QTimer::singleShot(5, [sondeo] {
      if (*sondeo) (*sondeo)();
    });
  };
  // The first look waits for the event loop, so the caller can go on to open its dialog.
  QTimer::singleShot(0, [sondeo] {
    if (*sondeo) (*sondeo)();
  });
  return activo;
}
