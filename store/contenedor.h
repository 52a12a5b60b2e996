#pragma once
// The container that both the language libraries (RKD99W_X.DLL) and the help books (ZE99V_X.HLP)
// are made of: a header whose first 24 bytes are common (magic, version, entry count, size,
// CRC-32), a table of fixed-size entries right after the header, then the data the entries point
// at. Each file kind adds its own header fields and entry layout (store/recursos.h,
// ayuda/libro.h); the checks and the sealing of the common part live here once, for the loaders
// and for the build's compilers. Pure functions on bytes in memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace formato_contenedor {
inline constexpr uint16_t kVersion = 1;
// The common header; every number little-endian.
inline constexpr size_t kPosMagia = 0;       // 8 bytes
inline constexpr size_t kPosVersion = 8;     // u16
inline constexpr size_t kPosReservado = 10;  // u16, 0
inline constexpr size_t kPosEntradas = 12;   // u32, number of entries
inline constexpr size_t kPosTamano = 16;     // u32, size of the whole file
inline constexpr size_t kPosCrc = 20;        // u32, CRC-32 of the whole file, this field as 0
inline constexpr size_t kTamComun = 24;
// No file of either kind is larger: loaders refuse bigger files before reading them.
inline constexpr size_t kTamanoMaximo = 16u << 20;
}  // namespace formato_contenedor

// What tells one kind of container from the other.
struct CTipoContenedor {
  const char* magia;   // 8 bytes
  size_t tamCabecera;  // kTamComun and the kind's own fields
  size_t tamEntrada;
};

// The number of entries of a container image whose common header is sound: the size within
// [tamCabecera, kTamanoMaximo] and equal to its size field, the kind's magic, version 1, the
// reserved field 0, the entry table inside the image and the CRC right; -1 otherwise. Every
// number comes from the file and is checked before it is used.
int64_t ComprobarContenedor(std::string_view imagen, const CTipoContenedor& tipo);
// Writes the common header of an image that already holds its header space, its entry table and
// its data: magic, version, entry count, size and, last, the CRC. REQUIRES: imagen->size() >=
// tipo.tamCabecera, and the kind's own header fields written before (the CRC covers them).
void SellarContenedor(std::string* imagen, const CTipoContenedor& tipo, uint32_t entradas);

// Little-endian numbers at an offset. REQUIRES: the bytes are inside b.
uint16_t Leer16(std::string_view b, size_t pos);
uint32_t Leer32(std::string_view b, size_t pos);
void Poner16(std::string* b, size_t pos, uint16_t v);
void Poner32(std::string* b, size_t pos, uint32_t v);

// CRC-32 (ISO-HDLC, as zlib's crc32), the engine's one implementation; chained like zlib's,
// Crc32(b, Crc32(a)) == Crc32(a + b).
uint32_t Crc32(std::string_view datos, uint32_t previo = 0);
// The CRC stored at kPosCrc: of the whole image, with the four bytes of the field as zeros.
// REQUIRES: imagen.size() >= kTamComun.
uint32_t CrcDeImagen(std::string_view imagen);
