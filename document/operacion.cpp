/*
 * Resets an operation to its blank state and compares two operations field by field, bookkeeping
 * fields included.
 */
#include "document/operacion.h"

void COperacion::Vaciar() {
  idtitular.clear();
  descrip.clear();
  operac.clear();
  fecha.clear();
  n_orden = 0;
  // Record numbers of stored rows are positive, so -1 matches no row of the table.
  registro = -1;
  ntitul_1 = 0;
  importe = 0;
  ntitul_2 = 0;
  valor = 0;
  consistente = 1;
}

bool COperacion::EsDistinta(const COperacion& otra) const {
  // Amounts compare as numbers: a NaN differs from everything, itself included.
  return idtitular != otra.idtitular || descrip != otra.descrip || operac != otra.operac ||
         fecha != otra.fecha || n_orden != otra.n_orden || ntitul_1 != otra.ntitul_1 ||
         importe != otra.importe || ntitul_2 != otra.ntitul_2 || valor != otra.valor ||
         registro != otra.registro || consistente != otra.consistente;
}
