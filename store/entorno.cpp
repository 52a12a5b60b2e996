/*
 * Holds the current environment's pointer; Entorno() needs a non-null one set first.
 */
#include "store/entorno.h"

namespace {
CEntorno* entornoActual = nullptr;
}

void FijarEntorno(CEntorno* entorno) { entornoActual = entorno; }

bool HayEntorno() { return entornoActual != nullptr; }

CEntorno& Entorno() { return *entornoActual; }
