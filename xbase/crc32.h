#pragma once
// CRC-32 (IEEE 802.3 / ISO-HDLC, as zlib's crc32: polynomial 0xEDB88320 reflected, initial and
// final XOR 0xFFFFFFFF), the project's one implementation: the engine's index headers and table
// fingerprints, and above it the containers of the language libraries and help books. Pure.

#include <cstddef>
#include <cstdint>

namespace xbase {

// The CRC of n bytes, continuing from crc (0 to start): Crc32(b, Crc32(a)) == Crc32(a + b).
uint32_t Crc32(const void* data, size_t n, uint32_t crc = 0);

}  // namespace xbase
