#pragma once
// CVista is what the document tells about every change: each view registers with CDoc and gets
// Actualizar with the numbered hint (aviso) and the object it concerns. Views never talk to each
// other.
//
// Objects by hint: -1, -2, -5, -9 a const CCartera*; -7 the holder list, a const CMapaTitulares*;
// -8 which operations the run changed, a const CValoresCambiados* (null when the sender does not
// know: every row may differ); -10 the search key of the operation to find, a const
// std::string*; the others null.

#include <vector>

inline constexpr int AVISO_TITULAR_CREADO = -1;
inline constexpr int AVISO_TITULAR_CARGADO = -2;
inline constexpr int AVISO_OPERACIONES_CARGADAS = -3;
inline constexpr int AVISO_SIN_TITULAR = -4;
inline constexpr int AVISO_TITULAR_BORRADO = -5;
inline constexpr int AVISO_OPERACION_QUITADA = -6;
inline constexpr int AVISO_TITULARES_RECARGADOS = -7;
inline constexpr int AVISO_VALORES_RECALCULADOS = -8;
inline constexpr int AVISO_SELECCIONAR_TITULAR = -9;
inline constexpr int AVISO_BUSCAR_OPERACION = -10;
inline constexpr int AVISO_CAMBIO_IDIOMA = -11;

// What a valuation changed in the document's list, by position in it: a view redraws only
// those operations. `todas` when the list itself may have changed (rows read again, added by an
// import): every row may differ.
struct CValoresCambiados {
  bool todas = false;
  // The operation just stored, all of whose fields may differ; -1 none.
  int guardada = -1;
  // ntitul_2 or valor changed.
  std::vector<int> valores;
  // consistente changed.
  std::vector<int> consistencia;
};

class CVista {
 public:
  virtual ~CVista() = default;
  virtual void Actualizar(int aviso, const void* objeto) = 0;
};
