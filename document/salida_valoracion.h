#pragma once
// What a run of the valuation (CValoracion) reports to the world outside it as it goes, and the
// group a result row belongs to. Apart from the engine so that whoever receives a run's reports
// (the document) needs nothing of the engine's own state.

#include <string>
#include <vector>

#include "document/resultado.h"

// The group a row goes to: 0 (F2) when it was held two years or less, 1 (F3) otherwise.
inline int GrupoDeFila(const CResultado& fila) { return fila.anios <= 2 ? 0 : 1; }

// What a run reports as it goes. The order of the calls is the order the user must see them in:
// a message of one security comes before the rows of the next are written.
class CSalidaValoracion {
 public:
  virtual ~CSalidaValoracion() = default;
  // A catalogue message by key ("KD00001", "KD00003"), information icon, no extra text.
  virtual void MensajeValoracion(const std::string& clave) = 0;
  // The rows of one security, once its events are done (both empty for a security without
  // rows or whose rows were discarded).
  virtual void ValorTerminado(const std::string& descripcion, const std::vector<CResultado>& f2,
                              const std::vector<CResultado>& f3) = 0;
};
