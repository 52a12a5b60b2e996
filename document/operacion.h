#pragma once
// COperacion is one operation of a holder as stored in OPERACIONES, plus its record number and
// the valuation's in-memory mark `consistente`. Texts are as stored (Windows-1252, with the
// field's trailing blanks); fecha is YYYYMMDD, eight blanks when empty.

#include <cstdint>
#include <string>

class COperacion {
 public:
  COperacion() { Vaciar(); }
  virtual ~COperacion() = default;
  COperacion(const COperacion&) = default;
  COperacion& operator=(const COperacion&) = default;
  // Declared, since the virtual destructor would otherwise leave every move a copy of the texts.
  COperacion(COperacion&&) = default;
  COperacion& operator=(COperacion&&) = default;

  // Empty texts, n_orden 0, registro -1, amounts 0, consistente 1.
  void Vaciar();
  void Copiar(const COperacion& otra) { *this = otra; }
  // True when a text differs (exact), or n_orden, an amount, registro or consistente differs.
  bool EsDistinta(const COperacion& otra) const;

  std::string idtitular;
  std::string descrip;
  std::string operac;
  std::string fecha;
  int32_t n_orden = 0;
  int32_t registro = -1;
  double ntitul_1 = 0;
  double importe = 0;
  double ntitul_2 = 0;
  double valor = 0;
  int consistente = 1;
};
