#pragma once
// The keyboard's lock lights, which Qt does not report: the status bar shows "MAY", "NUM" and
// "DESP" from them. Interface thread (it asks the application's X display).

// Whether the light `nombre` ("Caps Lock", "Num Lock", "Scroll Lock") is on: the X server's named
// indicator of the core keyboard. False where the program has no X display (offscreen, Wayland).
bool LuzTeclado(const char* nombre);
