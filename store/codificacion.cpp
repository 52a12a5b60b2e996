/*
 * Converts text between UTF-8 and Windows-1252 and upper-cases the latter. Both directions go
 * through code points: bytes 0x80 to 0x9F use a table, the others map by number. DecodificarUno
 * checks the UTF-8 for both decoders, which differ in what they do on failure: one puts '?' and
 * goes on, the other stops and reports the place.
 */
#include "store/codificacion.h"

#include <cstdio>

#include "xbase/contract.h"

namespace {

// Marks the five bytes without a character. AUtf8 writes them as U+FFFD, which DeUtf8 turns into
// '?', so they don't survive a round trip.
constexpr char32_t kSinDefinir = 0xFFFD;

// Code points of bytes 0x80..0x9F; 0xA0..0xFF are the same numbers in Unicode (Latin-1).
constexpr char32_t kAltos[32] = {
    0x20AC,      kSinDefinir, 0x201A, 0x0192, 0x201E, 0x2026,      0x2020, 0x2021,       // 80..87
    0x02C6,      0x2030,      0x0160, 0x2039, 0x0152, kSinDefinir, 0x017D, kSinDefinir,  // 88..8F
    kSinDefinir, 0x2018,      0x2019, 0x201C, 0x201D, 0x2022,      0x2013, 0x2014,       // 90..97
    0x02DC,      0x2122,      0x0161, 0x203A, 0x0153, kSinDefinir, 0x017E, 0x0178,       // 98..9F
};

char32_t PuntoDeByte(unsigned char b) {
  if (b < 0x80 || b >= 0xA0) return b;
  return kAltos[b - 0x80];
}

// The Windows-1252 byte of a code point, or '?' when the code page has none.
char ByteDePunto(char32_t c) {
  // Code points 0x80 to 0x9F are left out on purpose: they are control codes, not the characters
  // those bytes stand for, and end as '?'.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    // Without the second test U+FFFD would match the first undefined slot and come out as byte
    // 0x81.
    if (kAltos[i] == c && c != kSinDefinir) return static_cast<char>(0x80 + i);
  }
  return '?';
}

void AnadirUtf8(std::string* salida, char32_t c) {
  if (c < 0x80) {
    salida->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    salida->push_back(static_cast<char>(0xC0 | (c >> 6)));
    salida->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // Three bytes are enough, as the highest point PuntoDeByte gives is U+FFFD. The euro, U+20AC,
    // becomes E2 82 AC.
    salida->push_back(static_cast<char>(0xE0 | (c >> 12)));
    salida->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    salida->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 character at texto[i]. Returns the number of bytes taken (at least 1) and
// sets *punto, or returns the length of the maximal ill-formed part with *valido false. The
// second-byte ranges shut out overlong forms, surrogates and points above U+10FFFF.
size_t DecodificarUno(std::string_view texto, size_t i, char32_t* punto, bool* valido) {
  const auto b0 = static_cast<unsigned char>(texto[i]);
  *valido = false;
  if (b0 < 0x80) {
    *punto = b0;
    *valido = true;
    return 1;
  }
  size_t longitud;
  // Range of the second byte, narrowed below for four lead bytes; later bytes take the full 0x80
  // to 0xBF.
  unsigned char bajo = 0x80, alto = 0xBF;
  char32_t valor;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    longitud = 2;
    valor = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    longitud = 3;
    valor = b0 & 0x0F;
    if (b0 == 0xE0) bajo = 0xA0;
    if (b0 == 0xED) alto = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    longitud = 4;
    valor = b0 & 0x07;
    if (b0 == 0xF0) bajo = 0x90;
    if (b0 == 0xF4) alto = 0x8F;
  } else {
    return 1;
  }
  for (size_t k = 1; k < longitud; ++k) {
    // The k good bytes are consumed, but not the one that broke the sequence: E2 82 41 gives one
    // failure of length 2, then a normal 'A'.
    if (i + k >= texto.size()) return k;
    const auto b = static_cast<unsigned char>(texto[i + k]);
    const unsigned char minimo = k == 1 ? bajo : 0x80;
    const unsigned char maximo = k == 1 ? alto : 0xBF;
    if (b < minimo || b > maximo) return k;
    valor = (valor << 6) | (b & 0x3F);
  }
  *punto = valor;
  *valido = true;
  return longitud;
}

}  // namespace

std::string DeUtf8(std::string_view utf8) {
  std::string salida;
  salida.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t punto = 0;
    bool valido = false;
    i += DecodificarUno(utf8, i, &punto, &valido);
    salida.push_back(valido ? ByteDePunto(punto) : '?');
  }
  return salida;
}

bool DeUtf8Exacto(std::string_view utf8, std::string* cp1252, CFalloUtf8* fallo) {
  REQUIRES(cp1252 != nullptr);
  cp1252->clear();
  cp1252->reserve(utf8.size());
  size_t i = 0;
  size_t caracter = 0;
  while (i < utf8.size()) {
    char32_t punto = 0;
    bool valido = false;
    const size_t largo = DecodificarUno(utf8, i, &punto, &valido);
    ++caracter;
    // '?' itself is a character 1252 holds; only a '?' that stands for another one is refused.
    const char byte = valido ? ByteDePunto(punto) : '?';
    // On refusal *cp1252 keeps what was converted so far. For "a€Ω" that is two bytes, with
    // caracter 3 (counted from 1) and posicion 4 (bytes from 0), since the euro takes three.
    if (!valido || (byte == '?' && punto != U'?')) {
      if (fallo != nullptr) {
        fallo->noEsUtf8 = !valido;
        fallo->caracter = caracter;
        fallo->posicion = i;
        fallo->punto = valido ? punto : 0;
        fallo->mostrado.clear();
        if (valido) {
          fallo->mostrado.assign(utf8.substr(i, largo));
        } else {
          char hex[8];
          // Only the first byte of the ill-formed part is shown, such as \xE2.
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(utf8[i]));
          fallo->mostrado = hex;
        }
      }
      return false;
    }
    cp1252->push_back(byte);
    i += largo;
  }
  return true;
}

std::string AUtf8(std::string_view cp1252) {
  std::string salida;
  salida.reserve(cp1252.size() + cp1252.size() / 4);
  for (char c : cp1252) AnadirUtf8(&salida, PuntoDeByte(static_cast<unsigned char>(c)));
  return salida;
}

std::string MayusculasCp1252(std::string_view cp1252) {
  std::string salida(cp1252);
  for (char& c : salida) {
    const auto b = static_cast<unsigned char>(c);
    unsigned char m = b;
    if (b >= 'a' && b <= 'z') {
      // Capitals lie 0x20 lower, both in ASCII and in the accented range: 0xE9 becomes 0xC9. 0xF7
      // is the division sign and has no capital.
      m = b - 0x20;
    } else if (b >= 0xE0 && b <= 0xFE && b != 0xF7) {
      m = b - 0x20;
    } else if (b == 0x9A || b == 0x9C || b == 0x9E) {
      // These three letters have their capitals 0x10 lower: 0x9A becomes 0x8A.
      m = b - 0x10;
    } else if (b == 0xFF) {
      // The capital of ÿ lies outside Latin-1, in the table's range. 0xDF (ß) has no one-byte
      // capital and stays as it is, so the length never changes.
      m = 0x9F;
    }
    c = static_cast<char>(m);
  }
  return salida;
}
