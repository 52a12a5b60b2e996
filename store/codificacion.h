#pragma once
// The one pair of conversions between the core's texts (Windows-1252 bytes, as the tables and
// results files hold them) and UTF-8 (source files, the terminal, Qt). Pure functions.

#include <string>
#include <string_view>

// UTF-8 to Windows-1252. A character Windows-1252 cannot hold, or a byte sequence that is not
// UTF-8, becomes "?".
std::string DeUtf8(std::string_view utf8);
// Windows-1252 to UTF-8. The five bytes Windows-1252 leaves undefined map to U+FFFD.
std::string AUtf8(std::string_view cp1252);
// Upper case by Windows-1252's own rules, accented letters included.
std::string MayusculasCp1252(std::string_view cp1252);
