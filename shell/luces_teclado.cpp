#include "shell/luces_teclado.h"

#include <QGuiApplication>

#if defined(TARVIMO_X11)
#include <QtGui/qguiapplication_platform.h>
// Last: Xlib's macros (None, Bool, Status, ...) would break any Qt header after it.
#include <X11/XKBlib.h>
#endif

bool LuzTeclado(const char* nombre) {
#if defined(TARVIMO_X11)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* pantalla = x11 ? x11->display() : nullptr;
  if (!pantalla) return false;
  // Only an indicator the server already knows: never create atoms for a name.
  const Atom atomo = XInternAtom(pantalla, nombre, True);
  Bool encendida = False;
  if (atomo == None ||
      !XkbGetNamedIndicator(pantalla, atomo, nullptr, &encendida, nullptr, nullptr))
    return false;
  return encendida;
#else
  (void)nombre;
  return false;
#endif
}
