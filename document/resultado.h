#pragma once
// CResultado is one result row of the valuation: a sold lot (or a gain of a rights sale or of a
// "DA "), stored in the results files GANPERF2.DAT / GANPERF3.DAT as a 72-byte little-endian
// record. The codec here is the one place that knows that layout; it also gives the texts that
// the results grid and the clipboard show for a row. Pure functions apart from LeerResultados
// and RutaResultados, which look at files; any thread.
//
// Record layout (no header, no padding between records; readers ignore the filler bytes and the
// bytes of a text after its NUL, which the writer sets to zero):
//
//   OFFSET  SIZE  MEANING
//        0    16  descrip: the description as held (at most 15 bytes), then NUL
//       16     8  ntitulos, IEEE 754 double
//       24     8  valor_trans, IEEE 754 double (whole units)
//       32     8  valor_adq, IEEE 754 double (whole units)
//       40     1  signo: 'I' gain, 'D' loss, '-' neither
//       41     3  filler
//       44     4  anios, signed 32-bit integer
//       48     9  fecha_trans: DDMMYYYY and NUL
//       57     9  fecha_adq: DDMMYYYY and NUL
//       66     6  filler

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CResultado {
  char descrip[16] = {};  // at most 15 bytes and a NUL
  double ntitulos = 0;
  double valor_trans = 0;
  double valor_adq = 0;
  char signo = '-';  // 'I' gain, 'D' loss, '-' neither
  int32_t anios = 0;
  char fecha_trans[9] = {};  // DDMMYYYY and a NUL
  char fecha_adq[9] = {};    // DDMMYYYY and a NUL

  // Sets descrip from a description as held (trailing blanks included), cut to its first 15
  // bytes (or at a NUL).
  void FijarDescripcion(const std::string& descripcion);
  // Set the date from a working date, cut to its first 8 bytes (or at a NUL).
  void FijarFechaTransmision(const std::string& ddmmaaaa);
  void FijarFechaAdquisicion(const std::string& ddmmaaaa);
};

inline constexpr int TAMANO_RESULTADO = 72;

// Offsets of the record layout above.
inline constexpr size_t POS_DESCRIP = 0;
inline constexpr size_t POS_NTITULOS = 16;
inline constexpr size_t POS_VALOR_TRANS = 24;
inline constexpr size_t POS_VALOR_ADQ = 32;
inline constexpr size_t POS_SIGNO = 40;
inline constexpr size_t POS_ANIOS = 44;
inline constexpr size_t POS_FECHA_TRANS = 48;
inline constexpr size_t POS_FECHA_ADQ = 57;

// The 72 bytes of a row (filler bytes and the bytes after each text's NUL zero).
std::array<unsigned char, TAMANO_RESULTADO> CodificarResultado(const CResultado& fila);
// A row from 72 bytes; descrip and the dates are cut at their NUL (or at their size less one,
// so the row's texts are always terminated).
CResultado DecodificarResultado(const unsigned char* bytes);
// The rows held in `tamano` bytes, a trailing partial record ignored.
std::vector<CResultado> DecodificarResultados(const unsigned char* bytes, size_t tamano);

// The path of a group's results file (0 GANPERF2.DAT, 1 GANPERF3.DAT; empty for another group):
// directorio_local and the name joined as they are, the name resolved without regard to case
// (an existing file in another case is used). Reads the directory; defined with the writer.
std::string RutaResultados(const std::string& directorio_local, int grupo);

// Reads the results file at ruta (exactly that path) into *filas (emptied first), a trailing
// partial record ignored (its size in *sobrante when not null). False when ruta cannot be opened
// as a regular file; a read error part-way keeps the rows read before it.
bool LeerResultados(const std::string& ruta, std::vector<CResultado>* filas,
                    size_t* sobrante = nullptr);

// Whether a row read from a results file is one a valuation writes: descrip without control
// characters, finite numbers, signo 'I', 'D' or '-', each date empty or a valid DDMMYYYY. False
// with *motivo (Spanish, for the terminal) otherwise: the file is then damaged.
bool ResultadoValido(const CResultado& fila, std::string* motivo);

// What the last valuation left, kept in the settings ("Aplicacion"/"Resultados") so that another
// run of the program knows it: the groups it wrote ("F2", "F3", "F2F3"), empty when it found no
// sale of 1999, "X" when it could not remove the old files or write its own. Written only when it
// changes.
inline constexpr const char* ESTADO_RESULTADOS_SECCION = "Aplicacion";
inline constexpr const char* ESTADO_RESULTADOS_CLAVE = "Resultados";
inline constexpr const char* ESTADO_RESULTADOS_FALLIDOS = "X";

// The six cell texts of a row in the results grid: descrip up to its NUL; ntitulos "%.0f";
// fecha_adq and fecha_trans as DD/MM/YYYY ("%2.2s/%2.2s/%4.4s" over positions 0, 2 and 4);
// valor_trans and valor_adq "%.0f". A number equal to 0 gives the empty text.
std::array<std::string, 6> TextosCeldas(const CResultado& fila);
// The clipboard text of a group: cabecera (string 61247, the heading line) and a line feed, then
// per row its six cell texts, each followed by a tab, and a line feed.
std::string TextoPortapapeles(const std::vector<CResultado>& filas, const std::string& cabecera);
