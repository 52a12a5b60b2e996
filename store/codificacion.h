#pragma once
// The one pair of conversions between the core's texts (Windows-1252 bytes, as the tables and
// results files hold them) and UTF-8 (source files, the terminal, Qt), and upper case by the
// rules of Windows-1252. Pure functions; any thread.

#include <string>
#include <string_view>

// UTF-8 to Windows-1252. A character Windows-1252 cannot hold, or a byte sequence that is not
// UTF-8, becomes "?" (one "?" for each maximal ill-formed part, as Unicode recommends). Bytes
// 0x00..0x7F pass unchanged.
std::string DeUtf8(std::string_view utf8);

// Why a text could not become Windows-1252 without a change: where (the number of the character
// in the text, from 1, and its byte offset) and what (the character in UTF-8, or the bytes that
// are not UTF-8, written \xHH).
struct CFalloUtf8 {
  bool noEsUtf8 = false;  // true: bytes that are not UTF-8; false: a character 1252 cannot hold
  size_t caracter = 0;
  size_t posicion = 0;
  std::string mostrado;  // UTF-8 text of the character, or "\xF3" for bytes that are not UTF-8
  char32_t punto = 0;    // the character's code point (when noEsUtf8 is false)
};
// UTF-8 to Windows-1252 refusing every change: false (and *fallo filled for the first problem)
// when the text holds a character Windows-1252 cannot hold or bytes that are not UTF-8, so that
// nothing is ever stored as a "?" the user did not type. REQUIRES: cp1252 not null.
bool DeUtf8Exacto(std::string_view utf8, std::string* cp1252, CFalloUtf8* fallo);

// Windows-1252 to UTF-8. The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to U+FFFD, never to C1 control characters, which a terminal would obey; every other
// byte comes back unchanged through DeUtf8.
std::string AUtf8(std::string_view cp1252);

// Upper case by Windows-1252's own rules: a..z, the accented letters of 0xE0..0xFE (not 0xF7 "÷"),
// and "š" 0x9A, "œ" 0x9C, "ž" 0x9E, "ÿ" 0xFF to "Š", "Œ", "Ž", "Ÿ". Letters without an upper-case
// form in the code page ("ß", "µ", "ƒ") and every other byte stay as they are.
std::string MayusculasCp1252(std::string_view cp1252);
