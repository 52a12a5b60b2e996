#include "modal_apoyo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

void AlAbrirseModal(std::function<void(QWidget*)> paso, int segundos) {
  auto reloj = std::make_shared<QElapsedTimer>();
  reloj->start();
  auto sondeo = std::make_shared<std::function<void()>>();
  *sondeo = [paso, reloj, sondeo, segundos]() {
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
  QTimer::singleShot(0, [sondeo] {
    if (*sondeo) (*sondeo)();
  });
}
