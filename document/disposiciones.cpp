/*
 * Builds the expected field lists of the two tables, one constant object each, and hands both to a
 * database; CDoc's constructor does so before NuevoDocumento opens CARTERAS.
 */
#include "document/disposiciones.h"

const CDisposicion& DisposicionCarteras() {
  // Built at the first call and kept until the program ends, so the returned reference stays good.
  static const CDisposicion d{
      "CARTERAS", {{"idtitular", "C", 19, 0}, {"cartera", "C", 40, 0}, {"bloqueo", "C", 1, 0}}};
  return d;
}

// idtitular ties an operation to its holder, so its width here and in CARTERAS must change
// together.
const CDisposicion& DisposicionOperaciones() {
  // n_orden may be an integer field as well: it is read and written as a 32-bit integer.
  static const CDisposicion d{"OPERACIONES",
                              {{"idtitular", "C", 19, 0},
                               {"descrip", "C", 30, 0},
                               {"operac", "C", 3, 0},
                               {"fecha", "D", 8, 0},
                               {"n_orden", "NI", 4, 0},
                               {"ntitul_1", "N", 15, 4},
                               {"importe", "N", 15, 2},
                               {"ntitul_2", "N", 15, 4},
                               {"valor", "N", 15, 2}}};
  return d;
}

void FijarDisposiciones(CBaseDatos& base) {
  base.FijarDisposicion(DisposicionCarteras());
  base.FijarDisposicion(DisposicionOperaciones());
}
