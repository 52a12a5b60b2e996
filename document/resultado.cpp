/*
 * Converts result rows to fixed-size byte records and back, checks rows that came from disk, and
 * turns rows into the texts shown to the user. Encoding and decoding go through paired number
 * helpers and one bounded text copy, so a field changed in one direction must be changed in the
 * other. LeerResultados gathers a file into a one-record buffer and hands each full record to
 * DecodificarResultado. Decoding accepts whatever bytes it gets; ResultadoValido is the separate
 * step that judges the row. No state is kept between calls.
 */
#include "document/resultado.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Copies at most `maximo` bytes of texto, stopping at a NUL, into destino, whose remaining bytes
// become zero. REQUIRES: destino holds maximo + 1 bytes.
void CopiarTexto(char* destino, size_t maximo, const char* texto, size_t largo) {
  size_t n = 0;
  while (n < maximo && n < largo && texto[n] != '\0') ++n;
  // Clearing maximo + 1 bytes guarantees the NUL even when n reaches maximo, and leaves no stale
  // bytes behind a shorter text.
  std::memset(destino, 0, maximo + 1);
  std::memcpy(destino, texto, n);
}

// Shifting the bit pattern out lowest byte first gives the same record bytes whatever the byte
// order of the machine.
void PonerDoble(unsigned char* destino, double valor) {
  uint64_t bits;
  std::memcpy(&bits, &valor, sizeof bits);
  for (int i = 0; i < 8; ++i) destino[i] = static_cast<unsigned char>(bits >> (8 * i));
}

double TomarDoble(const unsigned char* origen) {
  uint64_t bits = 0;
  // The cast to 64 bits comes before the shift: an int could not be shifted by up to 56 places.
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(origen[i]) << (8 * i);
  double valor;
  std::memcpy(&valor, &bits, sizeof valor);
  return valor;
}

void PonerEntero(unsigned char* destino, int32_t valor) {
  const auto bits = static_cast<uint32_t>(valor);
  for (int i = 0; i < 4; ++i) destino[i] = static_cast<unsigned char>(bits >> (8 * i));
}

int32_t TomarEntero(const unsigned char* origen) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(origen[i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

std::string Numero(double valor) {
  // Negative zero also compares equal to 0 and gives the empty text, whereas 0.4 is not 0 and
  // prints as "0".
  if (valor == 0) return std::string();
  // "%.0f" of the largest double takes 309 digits and a sign.
  char texto[330];
  std::snprintf(texto, sizeof texto, "%.0f", valor);
  return texto;
}

// What printf's "%w.ws" gives for the text starting at `posicion` of the NUL-terminated fecha:
// at most w characters, blank-padded on the left to w. A position beyond the text's end reads
// nothing (where printf would read past the NUL).
std::string Trozo(const char* fecha, size_t capacidad, size_t posicion, size_t ancho) {
  const size_t largo = strnlen(fecha, capacidad);
  std::string trozo;
  if (posicion < largo) trozo.assign(fecha + posicion, std::min(ancho, largo - posicion));
  // Padding keeps the width fixed, so an empty date comes out of FechaConBarras as blanks around
  // the two slashes, ten characters in all.
  if (trozo.size() < ancho) trozo.insert(0, ancho - trozo.size(), ' ');
  return trozo;
}

std::string FechaConBarras(const char* fecha, size_t capacidad) {
  return Trozo(fecha, capacidad, 0, 2) + "/" + Trozo(fecha, capacidad, 2, 2) + "/" +
         Trozo(fecha, capacidad, 4, 4);
}

}  // namespace

void CResultado::FijarDescripcion(const std::string& descripcion) {
  CopiarTexto(descrip, sizeof descrip - 1, descripcion.data(), descripcion.size());
}

void CResultado::FijarFechaTransmision(const std::string& ddmmaaaa) {
  CopiarTexto(fecha_trans, sizeof fecha_trans - 1, ddmmaaaa.data(), ddmmaaaa.size());
}

void CResultado::FijarFechaAdquisicion(const std::string& ddmmaaaa) {
  CopiarTexto(fecha_adq, sizeof fecha_adq - 1, ddmmaaaa.data(), ddmmaaaa.size());
}

std::array<unsigned char, TAMANO_RESULTADO> CodificarResultado(const CResultado& fila) {
  std::array<unsigned char, TAMANO_RESULTADO> bytes{};
  char texto[16];
  // The source size bounds the scan, so a descrip without a NUL is cut to 15 bytes instead of
  // being read past its end.
  CopiarTexto(texto, 15, fila.descrip, sizeof fila.descrip);
  std::memcpy(&bytes[POS_DESCRIP], texto, 16);
  PonerDoble(&bytes[POS_NTITULOS], fila.ntitulos);
  PonerDoble(&bytes[POS_VALOR_TRANS], fila.valor_trans);
  PonerDoble(&bytes[POS_VALOR_ADQ], fila.valor_adq);
  bytes[POS_SIGNO] = static_cast<unsigned char>(fila.signo);
  PonerEntero(&bytes[POS_ANIOS], fila.anios);
  // Only the first 9 bytes of texto are cleared and filled here, and exactly those 9 are copied
  // out, so nothing left from descrip reaches the record.
  CopiarTexto(texto, 8, fila.fecha_trans, sizeof fila.fecha_trans);
  std::memcpy(&bytes[POS_FECHA_TRANS], texto, 9);
  CopiarTexto(texto, 8, fila.fecha_adq, sizeof fila.fecha_adq);
  std::memcpy(&bytes[POS_FECHA_ADQ], texto, 9);
  return bytes;
}

CResultado DecodificarResultado(const unsigned char* bytes) {
  CResultado fila;
  CopiarTexto(fila.descrip, sizeof fila.descrip - 1,
              reinterpret_cast<const char*>(bytes + POS_DESCRIP), 16);
  fila.ntitulos = TomarDoble(bytes + POS_NTITULOS);
  fila.valor_trans = TomarDoble(bytes + POS_VALOR_TRANS);
  fila.valor_adq = TomarDoble(bytes + POS_VALOR_ADQ);
  fila.signo = static_cast<char>(bytes[POS_SIGNO]);
  fila.anios = TomarEntero(bytes + POS_ANIOS);
  CopiarTexto(fila.fecha_trans, sizeof fila.fecha_trans - 1,
              reinterpret_cast<const char*>(bytes + POS_FECHA_TRANS), 9);
  CopiarTexto(fila.fecha_adq, sizeof fila.fecha_adq - 1,
              reinterpret_cast<const char*>(bytes + POS_FECHA_ADQ), 9);
  return fila;
}

std::vector<CResultado> DecodificarResultados(const unsigned char* bytes, size_t tamano) {
  std::vector<CResultado> filas;
  filas.reserve(tamano / TAMANO_RESULTADO);
  // The unsigned subtraction cannot wrap, because pos advances only when a whole record remains.
  // With 150 bytes, pos goes 0, 72, 144; the 6 left over end the loop.
  for (size_t pos = 0; tamano - pos >= static_cast<size_t>(TAMANO_RESULTADO);
       pos += TAMANO_RESULTADO)
    filas.push_back(DecodificarResultado(bytes + pos));
  return filas;
}

bool LeerResultados(const std::string& ruta, std::vector<CResultado>* filas, size_t* sobrante) {
  if (filas == nullptr) return false;
  filas->clear();
  // Set before the open, so the caller finds 0 here and an empty list when the file cannot be
  // opened.
  if (sobrante != nullptr) *sobrante = 0;
  // O_NONBLOCK so that a FIFO put in the file's place cannot hang the open; anything but a
  // regular file counts as a file that cannot be opened.
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat estado;
  if (::fstat(fd, &estado) != 0 || !S_ISREG(estado.st_mode)) {
    ::close(fd);
    return false;
  }
  unsigned char registro[TAMANO_RESULTADO];
  size_t lleno = 0;
  for (;;) {
    // A read may return less than asked, so bytes accumulate in registro until a record is
    // complete.
    const ssize_t n = ::read(fd, registro + lleno, sizeof registro - lleno);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    lleno += static_cast<size_t>(n);
    if (lleno == sizeof registro) {
      filas->push_back(DecodificarResultado(registro));
      lleno = 0;
    }
  }
  ::close(fd);
  // What is still in the buffer is the incomplete tail: a file of 150 bytes gives two rows and 6
  // here.
  if (sobrante != nullptr) *sobrante = lleno;
  return true;
}

namespace {

bool FechaValida(const char* fecha, size_t capacidad) {
  const size_t largo = strnlen(fecha, capacidad);
  // An empty date counts as valid; any other length than 8 does not.
  if (largo == 0) return true;
  if (largo != 8) return false;
  for (size_t i = 0; i < 8; ++i)
    if (fecha[i] < '0' || fecha[i] > '9') return false;
  const int dia = (fecha[0] - '0') * 10 + (fecha[1] - '0');
  const int mes = (fecha[2] - '0') * 10 + (fecha[3] - '0');
  const int anio =
      ((fecha[4] - '0') * 10 + (fecha[5] - '0')) * 100 + (fecha[6] - '0') * 10 + (fecha[7] - '0');
  // February has 29 here; the leap year test below then rejects 29022001 but accepts 29022000, as
  // 2000 divides by 400.
  static const int kDias[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked first, which keeps the index into kDias within 0 to 11.
  if (mes < 1 || mes > 12 || dia < 1 || dia > kDias[mes - 1]) return false;
  const bool bisiesto = (anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0;
  return !(mes == 2 && dia == 29 && !bisiesto);
}

}  // namespace

bool ResultadoValido(const CResultado& fila, std::string* motivo) {
  std::string nada;
  if (motivo == nullptr) motivo = &nada;
  for (size_t i = 0; i < sizeof fila.descrip && fila.descrip[i] != '\0'; ++i) {
    // As unsigned, bytes from 0x80 up, such as accented letters, pass the test; a signed char
    // would make them negative and so below 0x20.
    const auto b = static_cast<unsigned char>(fila.descrip[i]);
    if (b < 0x20 || b == 0x7F) {
      *motivo = "la descripción tiene caracteres de control";
      return false;
    }
  }
  if (!std::isfinite(fila.ntitulos) || !std::isfinite(fila.valor_trans) ||
      !std::isfinite(fila.valor_adq)) {
    *motivo = "un número no es un número";
    return false;
  }
  if (fila.signo != 'I' && fila.signo != 'D' && fila.signo != '-') {
    *motivo = "el signo no es I, D ni -";
    return false;
  }
  if (!FechaValida(fila.fecha_trans, sizeof fila.fecha_trans) ||
      !FechaValida(fila.fecha_adq, sizeof fila.fecha_adq)) {
    *motivo = "una fecha no es una fecha";
    return false;
  }
  return true;
}

// The order is that of the columns, not of the record: the acquisition date comes before the
// transfer date, but the transfer value before the acquisition value.
std::array<std::string, 6> TextosCeldas(const CResultado& fila) {
  return {std::string(fila.descrip, strnlen(fila.descrip, sizeof fila.descrip)),
          Numero(fila.ntitulos),
          FechaConBarras(fila.fecha_adq, sizeof fila.fecha_adq),
          FechaConBarras(fila.fecha_trans, sizeof fila.fecha_trans),
          Numero(fila.valor_trans),
          Numero(fila.valor_adq)};
}

std::string TextoPortapapeles(const std::vector<CResultado>& filas, const std::string& cabecera) {
  std::string texto = cabecera + "\n";
  for (const CResultado& fila : filas) {
    for (const std::string& celda : TextosCeldas(fila)) {
      texto += celda;
      texto += '\t';
    }
    texto += '\n';
  }
  return texto;
}
