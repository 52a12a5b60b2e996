#pragma once
// Dates, operation codes and the small text normalisers of typed cells. The tables hold dates as
// YYYYMMDD; every comparison, count and display works on the 8-character working form DDMMYYYY,
// whose parts are read like the C library's atoi (blanks skipped, a sign, digits to the first
// non-digit). CAjustar is a helper that each user (the valuation, a view's cell check) makes for
// the duration of one task; it keeps no state that a later call relies on.

#include <cstdint>
#include <string>
#include <string_view>

// The five operation codes, compared as whole 3-character texts ("VD " and "DA " end in a blank).
inline constexpr std::string_view CODIGO_ADQ = "ADQ";  // acquisition of shares
inline constexpr std::string_view CODIGO_TRS = "TRS";  // transmission (sale) of shares
inline constexpr std::string_view CODIGO_VD = "VD ";   // sale of subscription rights
inline constexpr std::string_view CODIGO_ACL = "ACL";  // bonus shares received
inline constexpr std::string_view CODIGO_DA = "DA ";   // amount that lowers the acquisition value

// The working form DDMMYYYY of a stored YYYYMMDD text; the empty text unless it has exactly 8
// characters (eight blanks give eight blanks).
std::string FechaDDMMAAAA(std::string_view aaaammdd);

class CAjustar {
 public:
  CAjustar();
  virtual ~CAjustar() = default;

  // True when texto is empty (or null) or holds only blanks.
  static bool EsBlanco(const char* texto);
  // Moves the trailing blanks of the zero-terminated texto to its front. A text without trailing
  // blanks, or of blanks only, is left as it is.
  static void AlinearDerecha(char* texto);
  // AlinearDerecha, then every blank becomes '0'.
  static void RellenarCeros(char* texto);
  // dos points at two characters (a typed day or month): unless both are blank they are
  // right-aligned and their blanks become '0' (" 5" and "5 " give "05").
  static void NormalizarDosDigitos(char* dos);
  // anio points at the n characters (n = 2 or 4; other n leave it alone) of a typed year. A year
  // typed short is right-aligned and its leading blanks take the first digits of "199" (n = 4)
  // or "9" (n = 2): "98  " gives "1998", "05  " gives "1905". A full or all-blank year is left.
  static void CompletarAnio(char* anio, int n);

  // Day, month and year of a working date; false (outputs untouched) unless it has 8 characters.
  bool DescomponerFecha(std::string_view fecha, int& dia, int& mes, int& anio) const;
  // A real calendar date by the Gregorian rule, year not negative.
  bool EsFechaValida(std::string_view fecha);
  // -2 when either date is not valid; otherwise -1, 0 or 1 as fecha1 is earlier than, equal to
  // or later than fecha2.
  int CompararFechas(std::string_view fecha1, std::string_view fecha2);
  // Days from fecha1 to fecha2 (0 when equal); -1 when either is invalid or fecha1 is later.
  // Leap years by the day-count rule: divisible by 4 and not by 100, or the year 2000.
  int DiasEntre(std::string_view fecha1, std::string_view fecha2);
  // Moves a valid working date to the next calendar day, written DDMMYYYY with zeros. An invalid
  // date, or one whose next day has no four-digit year, is left as it is.
  void DiaSiguiente(std::string& fecha);
  // The 29 February shift of the holding period: when p1 is 29 February of a year that is not
  // leap by the day-count rule, p1 becomes 1 March of its year and p2 moves one day later (28
  // February to 29 February in a leap year, else to 1 March; any other p2 to its next day).
  void AjustarBisiesto(std::string& p1, std::string& p2);
  // Holding period in started years from the acquisition date to the transmission date: 0 when
  // equal, 1 within one calendar year, otherwise the whole years plus one when the last year has
  // been passed by a day. REQUIRES: both valid and adquisicion not later than transmision (other
  // dates give a number without meaning, never undefined behaviour).
  int AniosTenencia(std::string_view adquisicion, std::string_view transmision);

  // Leap year by the day-count rule (divisible by 4 and not by 100, or 2000).
  static bool EsBisiestoCuenta(int anio);
  // Leap year by the Gregorian rule (divisible by 4 and not by 100, or by 400).
  static bool EsBisiestoGregoriano(int anio);

 private:
  // Writes February's length for anio by the day-count rule into diasMes.
  void FijarFebrero(int anio);

  // Lengths of the months, indexed 1 to 12; February is rewritten for the year being looked at.
  int32_t diasMes[13];
};
