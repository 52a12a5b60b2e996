// Every interface test's environment is the interface's too, as the desktop program makes its
// own at start-up: the dialogs draw their captions and boxes through it.
#include "entorno_prueba.h"
#include "shell/apoyo_dialogos.h"

namespace {

const bool kAvisado = [] {
  CEntornoPrueba::AvisarCambios([](CEntorno* actual) { FijarEntornoInterfaz(actual); });
  return true;
}();

}  // namespace
