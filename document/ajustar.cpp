/*
 * Validates, compares, counts and steps dates in DDMMYYYY form, and tidies short typed texts in
 * place. Two leap rules are at work: validity follows the Gregorian one and day counts follow
 * EsBisiestoCuenta, which differ in years such as 1600 or 2400. Both write February into the
 * shared diasMes, so a method that counts days must call FijarFebrero after its validity checks.
 * AniosTenencia builds on the other methods to turn two dates into a number of years.
 */
#include "document/ajustar.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kDiasMes[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The characters isspace accepts in the C locale, spelled out so that the current locale has no
// effect.
bool EsEspacioC(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The C library's atoi over the n characters at t: leading white space, an optional sign, the
// digits up to the first other character. At most four digits are read, so it cannot overflow.
int EnteroC(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && EsEspacioC(t[i])) ++i;
  bool negativo = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negativo = t[i] == '-';
    ++i;
  }
  // Without digits the result is 0, which EsFechaValida rejects as a day or month but accepts as a
  // year.
  int valor = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) valor = valor * 10 + (t[i] - '0');
  return negativo ? -valor : valor;
}

// DDMMYYYY with zeros; a year outside 0..9999 gives a text that is not 8 characters long (or
// not a date), which every date operation then treats as invalid.
std::string Componer(int dia, int mes, int anio) {
  char texto[48];
  // Year 10000 gives nine characters; year -1 gives "-001", which keeps eight but is rejected as
  // negative.
  std::snprintf(texto, sizeof texto, "%02d%02d%04d", dia, mes, anio);
  return texto;
}

}  // namespace

std::string FechaDDMMAAAA(std::string_view aaaammdd) {
  if (aaaammdd.size() != 8) return std::string();
  std::string resultado;
  resultado.reserve(8);
  resultado.append(aaaammdd.substr(6, 2));
  resultado.append(aaaammdd.substr(4, 2));
  resultado.append(aaaammdd.substr(0, 4));
  return resultado;
}

CAjustar::CAjustar() { std::memcpy(diasMes, kDiasMes, sizeof diasMes); }

bool CAjustar::EsBlanco(const char* texto) {
  if (texto == nullptr) return true;
  for (; *texto != '\0'; ++texto)
    if (*texto != ' ') return false;
  return true;
}

void CAjustar::AlinearDerecha(char* texto) {
  if (texto == nullptr) return;
  const size_t largo = std::strlen(texto);
  size_t blancos = 0;
  while (blancos < largo && texto[largo - 1 - blancos] == ' ') ++blancos;
  if (blancos == 0 || blancos == largo) return;
  // Source and target overlap, hence memmove. For "5 " the digit moves one place right and the
  // freed front place becomes a blank.
  std::memmove(texto + blancos, texto, largo - blancos);
  std::memset(texto, ' ', blancos);
}

void CAjustar::RellenarCeros(char* texto) {
  if (texto == nullptr) return;
  AlinearDerecha(texto);
  for (char* p = texto; *p != '\0'; ++p)
    if (*p == ' ') *p = '0';
}

void CAjustar::NormalizarDosDigitos(char* dos) {
  if (dos == nullptr) return;
  // The two characters need not be followed by a NUL (a day inside a typed date): work on a
  // terminated copy and write back only what the copy holds.
  char copia[3] = {dos[0], dos[0] == '\0' ? '\0' : dos[1], '\0'};
  // Has to come before RellenarCeros, which would turn two blanks into "00".
  if (EsBlanco(copia)) return;
  RellenarCeros(copia);
  std::memcpy(dos, copia, std::strlen(copia));
}

void CAjustar::CompletarAnio(char* anio, int n) {
  if (anio == nullptr || (n != 2 && n != 4)) return;
  char copia[5] = {};
  for (int i = 0; i < n && anio[i] != '\0'; ++i) copia[i] = anio[i];
  const size_t largo = std::strlen(copia);
  AlinearDerecha(copia);
  // After alignment a full year has no blank in front, so only a short one goes on.
  if (largo == 0 || copia[0] != ' ' || EsBlanco(copia)) return;
  const char* relleno = n == 4 ? "199" : "9";
  // "5   " is aligned to "   5" and becomes "1995": each leading blank takes the digit of relleno
  // at its own position.
  for (size_t k = 0; k < largo && copia[k] == ' ' && relleno[k] != '\0'; ++k) copia[k] = relleno[k];
  // Copies just the characters that were read, without a terminator, because the year may sit
  // inside a longer text.
  std::memcpy(anio, copia, largo);
}

// Only splits the text: true says nothing about ranges, and "99999999" succeeds with day 99.
bool CAjustar::DescomponerFecha(std::string_view fecha, int& dia, int& mes, int& anio) const {
  if (fecha.size() != 8) return false;
  // Eight digits, as every stored date is, read as EnteroC reads them; anything else takes it.
  bool digitos = true;
  for (char c : fecha) digitos = digitos && c >= '0' && c <= '9';
  if (digitos) {
    auto cifra = [&](size_t i) { return fecha[i] - '0'; };
    dia = cifra(0) * 10 + cifra(1);
    mes = cifra(2) * 10 + cifra(3);
    anio = ((cifra(4) * 10 + cifra(5)) * 10 + cifra(6)) * 10 + cifra(7);
    return true;
  }
  dia = EnteroC(fecha.substr(0, 2));
  mes = EnteroC(fecha.substr(2, 2));
  anio = EnteroC(fecha.substr(4, 4));
  return true;
}

bool CAjustar::EsBisiestoCuenta(int anio) {
  return (anio % 4 == 0 && anio % 100 != 0) || anio == 2000;
}

bool CAjustar::EsBisiestoGregoriano(int anio) {
  return (anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0;
}

void CAjustar::FijarFebrero(int anio) { diasMes[2] = EsBisiestoCuenta(anio) ? 29 : 28; }

bool CAjustar::EsFechaValida(std::string_view fecha) {
  int dia, mes, anio;
  if (!DescomponerFecha(fecha, dia, mes, anio)) return false;
  // The month range has to be settled before diasMes[mes] is read below.
  if (anio < 0 || mes < 1 || mes > 12) return false;
  diasMes[2] = EsBisiestoGregoriano(anio) ? 29 : 28;
  return dia >= 1 && dia <= diasMes[mes];
}

int CAjustar::CompararFechas(std::string_view fecha1, std::string_view fecha2) {
  if (!EsFechaValida(fecha1) || !EsFechaValida(fecha2)) return -2;
  int d1, m1, a1, d2, m2, a2;
  DescomponerFecha(fecha1, d1, m1, a1);
  DescomponerFecha(fecha2, d2, m2, a2);
  // Year, month and day are compared in turn, since text order would put the day first.
  if (a1 != a2) return a1 < a2 ? -1 : 1;
  if (m1 != m2) return m1 < m2 ? -1 : 1;
  if (d1 != d2) return d1 < d2 ? -1 : 1;
  return 0;
}

int CAjustar::DiasEntre(std::string_view fecha1, std::string_view fecha2) {
  const int comparacion = CompararFechas(fecha1, fecha2);
  if (comparacion == -2 || comparacion == 1) return -1;
  if (comparacion == 0) return 0;
  int d1, m1, a1, d2, m2, a2;
  DescomponerFecha(fecha1, d1, m1, a1);
  DescomponerFecha(fecha2, d2, m2, a2);
  int dias = 0;
  if (a1 == a2) {
    // CompararFechas has left February set by the Gregorian rule, so it is set again by the
    // day-count rule.
    FijarFebrero(a1);
    if (m1 == m2) return d2 - d1;
    // The rest of the first month, the whole months between, then the days of the last: 30 January
    // to 2 March 1999 is 1 + 28 + 2 = 31.
    dias = diasMes[m1] - d1;
    for (int m = m1 + 1; m < m2; ++m) dias += diasMes[m];
    return dias + d2;
  }
  FijarFebrero(a1);
  dias = diasMes[m1] - d1;
  for (int m = m1 + 1; m <= 12; ++m) dias += diasMes[m];
  // Only the years strictly between are added whole: 31 December 1998 to 1 January 2000 is 0 + 365
  // + 1 = 366.
  for (int a = a1 + 1; a < a2; ++a) dias += EsBisiestoCuenta(a) ? 366 : 365;
  // diasMes still holds February of a1 and must change before the months of a2 are added.
  FijarFebrero(a2);
  for (int m = 1; m < m2; ++m) dias += diasMes[m];
  return dias + d2;
}

void CAjustar::DiaSiguiente(std::string& fecha) {
  if (!EsFechaValida(fecha)) return;
  int dia, mes, anio;
  DescomponerFecha(fecha, dia, mes, anio);
  FijarFebrero(anio);
  // February goes first, by the day-count rule: 28 February 1600 steps to 1 March, although
  // EsFechaValida accepts the 29th.
  if (mes == 2 && (dia == 29 || (dia == 28 && !EsBisiestoCuenta(anio)))) {
    dia = 1;
    mes = 3;
  } else if (dia == 30 && diasMes[mes] == 30) {
    dia = 1;
    ++mes;
  } else if (dia == 31 && mes == 12) {
    dia = 1;
    mes = 1;
    ++anio;
  } else if (dia == 31) {
    dia = 1;
    ++mes;
  } else {
    ++dia;
  }
  std::string siguiente = Componer(dia, mes, anio);
  // 31 December 9999 would give a nine-character text, which fails here, so fecha stays as it was.
  if (EsFechaValida(siguiente)) fecha = std::move(siguiente);
}

void CAjustar::AjustarBisiesto(std::string& p1, std::string& p2) {
  int d1, m1, a1;
  // p1 need not be a valid date: 29 February of a year that is not leap is the case in hand.
  if (!DescomponerFecha(p1, d1, m1, a1)) return;
  if (d1 != 29 || m1 != 2 || EsBisiestoCuenta(a1)) return;
  p1 = Componer(1, 3, a1);
  int d2, m2, a2;
  if (DescomponerFecha(p2, d2, m2, a2) && d2 == 28 && m2 == 2) {
    p2 = EsBisiestoCuenta(a2) ? Componer(29, 2, a2) : Componer(1, 3, a2);
    return;
  }
  DiaSiguiente(p2);
}

// Counts the calendar years between the dates, then adds one if the sale falls after the
// anniversary. Bought 15 March 1996 and sold 15 March 1999: n is 3 and d is 365, not above l, so
// 3; sold a day later, d is 366 and the result is 4.
int CAjustar::AniosTenencia(std::string_view adquisicion, std::string_view transmision) {
  int d1, m1, a1, d2, m2, a2;
  if (!DescomponerFecha(adquisicion, d1, m1, a1) || !DescomponerFecha(transmision, d2, m2, a2))
    return 0;
  if (d1 == d2 && m1 == m2 && a1 == a2) return 0;
  if (a1 == a2) return 1;
  const int n = a2 - a1;
  // The purchase day and month moved to the year before the sale, which may produce a 29 February
  // that does not exist; AjustarBisiesto deals with that.
  std::string p1 = Componer(d1, m1, a2 - 1);
  std::string p2(transmision);
  AjustarBisiesto(p1, p2);
  const int d = DiasEntre(p1, p2);
  // l is the length of the year that ends at the anniversary, 366 when it contains a 29 February.
  // From 10 January 1996 to 10 January 1997, d is 366 and so is l, so no year is added.
  const bool antesDe29Febrero = m1 < 2 || (m1 == 2 && d1 < 29);
  const bool desde29Febrero = m2 > 2 || (m2 == 2 && d2 >= 29);
  const int l =
      (EsBisiestoCuenta(a2 - 1) && antesDe29Febrero) || (EsBisiestoCuenta(a2) && desde29Febrero)
          ? 366
          : 365;
  return d > l ? n + 1 : n;
}
