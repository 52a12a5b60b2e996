#pragma once
// CResultado is one result row of the valuation: a sold lot (or a gain of a rights sale or of a
// "DA "), stored in the results files GANPERF2.DAT / GANPERF3.DAT as a 72-byte little-endian
// record. The codec here is the one place that knows that layout.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct CResultado {
  char descrip[16] = {};     // at most 15 bytes and a NUL
  double ntitulos = 0;
  double valor_trans = 0;
  double valor_adq = 0;
  char signo = '-';          // 'I' gain, 'D' loss, '-' neither
  int32_t anios = 0;
  char fecha_trans[9] = {};  // DDMMYYYY and a NUL
  char fecha_adq[9] = {};    // DDMMYYYY and a NUL

  // Sets descrip from a description as held, cut to its first 15 bytes.
  void FijarDescripcion(const std::string& descripcion);
  void FijarFechaTransmision(const std::string& ddmmaaaa);
  void FijarFechaAdquisicion(const std::string& ddmmaaaa);
};

inline constexpr int TAMANO_RESULTADO = 72;

// The 72 bytes of a row (filler bytes zero).
std::array<unsigned char, TAMANO_RESULTADO> CodificarResultado(const CResultado& fila);
// A row from 72 bytes; descrip and the dates are cut at their NUL (or at their size).
CResultado DecodificarResultado(const unsigned char* bytes);
// The rows of a results file, a trailing partial record ignored; false when it cannot be opened.
bool LeerResultados(const std::string& ruta, std::vector<CResultado>* filas);

// The six cell texts of a row as the results grid shows them: description, titles, acquisition
// date, transmission date, transmission value, acquisition value ("%.0f", empty when 0; dates
// DD/MM/YYYY).
std::array<std::string, 6> TextosCeldas(const CResultado& fila);
// The clipboard text of a group: the heading line (string 61247) and a line feed, then per row
// the six cell texts each followed by a tab, and a line feed.
std::string TextoPortapapeles(const std::vector<CResultado>& filas, const std::string& cabecera);
