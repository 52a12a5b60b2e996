/*
 * Reads and writes little-endian numbers in byte strings and, on top of them, checks and seals
 * container headers. ComprobarContenedor and SellarContenedor take their CRC from the same
 * CrcDeImagen, so an image sealed here passes that check until a byte changes. Sealing therefore
 * comes after every other edit of the image.
 */
#include "store/contenedor.h"

#include <cstring>

#include "xbase/contract.h"
#include "xbase/crc32.h"

using namespace formato_contenedor;

uint16_t Leer16(std::string_view b, size_t pos) {
  REQUIRES(pos + 2 <= b.size());
  // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended; bytes 34 12
  // give 0x1234.
  return static_cast<uint16_t>(static_cast<unsigned char>(b[pos]) |
                               static_cast<unsigned char>(b[pos + 1]) << 8);
}

uint32_t Leer32(std::string_view b, size_t pos) {
  return static_cast<uint32_t>(Leer16(b, pos)) | static_cast<uint32_t>(Leer16(b, pos + 2)) << 16;
}

void Poner16(std::string* b, size_t pos, uint16_t v) {
  REQUIRES(pos + 2 <= b->size());
  (*b)[pos] = static_cast<char>(v & 0xFF);
  (*b)[pos + 1] = static_cast<char>(v >> 8);
}

void Poner32(std::string* b, size_t pos, uint32_t v) {
  Poner16(b, pos, static_cast<uint16_t>(v & 0xFFFF));
  Poner16(b, pos + 2, static_cast<uint16_t>(v >> 16));
}

uint32_t Crc32(std::string_view datos, uint32_t previo) {
  return xbase::Crc32(datos.data(), datos.size(), previo);
}

uint32_t CrcDeImagen(std::string_view imagen) {
  REQUIRES(imagen.size() >= kTamComun);
  const uint32_t cabecera = Crc32(imagen.substr(0, kPosCrc));
  // Chains bytes 0..19, four zeros and byte 24 onwards, so the result is the same before and after
  // the field is filled, without copying the image.
  return Crc32(imagen.substr(kPosCrc + 4), Crc32(std::string_view("\0\0\0\0", 4), cabecera));
}

int64_t ComprobarContenedor(std::string_view b, const CTipoContenedor& tipo) {
  if (b.size() < tipo.tamCabecera || b.size() > kTamanoMaximo) return -1;
  if (std::memcmp(b.data() + kPosMagia, tipo.magia, 8) != 0) return -1;
  if (Leer16(b, kPosVersion) != kVersion || Leer16(b, kPosReservado) != 0) return -1;
  if (Leer32(b, kPosTamano) != b.size()) return -1;
  // Held in 64 bits so that a huge count from the file cannot wrap the product below and pass.
  const uint64_t entradas = Leer32(b, kPosEntradas);
  if (tipo.tamCabecera + entradas * tipo.tamEntrada > b.size()) return -1;
  if (Leer32(b, kPosCrc) != CrcDeImagen(b)) return -1;
  return static_cast<int64_t>(entradas);
}

void SellarContenedor(std::string* imagen, const CTipoContenedor& tipo, uint32_t entradas) {
  REQUIRES(imagen->size() >= tipo.tamCabecera + entradas * tipo.tamEntrada);
  std::memcpy(imagen->data() + kPosMagia, tipo.magia, 8);
  Poner16(imagen, kPosVersion, kVersion);
  Poner16(imagen, kPosReservado, 0);
  Poner32(imagen, kPosEntradas, entradas);
  Poner32(imagen, kPosTamano, static_cast<uint32_t>(imagen->size()));
  Poner32(imagen, kPosCrc, CrcDeImagen(*imagen));
}
