/*
 * Checks the conversions between Windows-1252 and UTF-8 and the upper-casing of Windows-1252 text,
 * on single bytes and on whole strings. AUtf8 and DeUtf8 are mostly tested against each other: a
 * round trip must return the bytes the code page defines, and what has no counterpart becomes
 * U+FFFD one way and "?" the other. DeUtf8Exacto is the strict form, which refuses such input and
 * reports what failed and where.
 */
#include "store/codificacion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The five bytes to which Windows-1252 assigns no character. Takes 0..255; a high byte passed as a
// signed char would be negative and match none of them.
bool Indefinido(int b) { return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D; }

struct CasoPar {
  unsigned char byte;
  const char* utf8;
};

// Both directions of the table, the 0x80..0x9F block in full (where Windows-1252 differs from
// Latin-1) and samples of the rest.
TEST(Codificacion, TablaEnAmbosSentidos) {
  const CasoPar casos[] = {
      {0x41, "A"},      {0x80, "\u20AC"}, {0x82, "\u201A"}, {0x83, "\u0192"}, {0x84, "\u201E"},
      {0x85, "\u2026"}, {0x86, "\u2020"}, {0x87, "\u2021"}, {0x88, "\u02C6"}, {0x89, "\u2030"},
      {0x8A, "\u0160"}, {0x8B, "\u2039"}, {0x8C, "\u0152"}, {0x8E, "\u017D"}, {0x91, "\u2018"},
      {0x92, "\u2019"}, {0x93, "\u201C"}, {0x94, "\u201D"}, {0x95, "\u2022"}, {0x96, "\u2013"},
      {0x97, "\u2014"}, {0x98, "\u02DC"}, {0x99, "\u2122"}, {0x9A, "\u0161"}, {0x9B, "\u203A"},
      {0x9C, "\u0153"}, {0x9E, "\u017E"}, {0x9F, "\u0178"}, {0xA0, "\u00A0"}, {0xAB, "\u00AB"},
      {0xB7, "\u00B7"}, {0xBA, "\u00BA"}, {0xC1, "\u00C1"}, {0xD1, "\u00D1"}, {0xE1, "\u00E1"},
      {0xF1, "\u00F1"}, {0xFF, "\u00FF"},
  };
  for (const auto& c : casos) {
    // The tables hold unsigned char so that values from 0x80 up stay positive; they are cast to
    // char just to build the string.
    const std::string byte(1, static_cast<char>(c.byte));
    // int() makes a failure print the byte as a number instead of as a character.
    EXPECT_EQ(AUtf8(byte), c.utf8) << std::hex << int(c.byte);
    EXPECT_EQ(DeUtf8(c.utf8), byte) << std::hex << int(c.byte);
  }
}

TEST(Codificacion, TodoByteDefinidoVuelveIgual) {
  std::string todos;
  // An int, since an unsigned char would wrap to 0 before reaching 256.
  for (int b = 0; b < 256; ++b) {
    if (!Indefinido(b)) todos += static_cast<char>(b);
  }
  // 251 bytes in one string, the zero byte among them, so the conversions must go by length and
  // not stop at a terminator.
  EXPECT_EQ(DeUtf8(AUtf8(todos)), todos);
  for (int b = 0x80; b < 0x100; ++b) {
    if (Indefinido(b)) continue;
    const std::string uno(1, static_cast<char>(b));
    EXPECT_EQ(DeUtf8(AUtf8(uno)), uno) << std::hex << b;
    EXPECT_GT(AUtf8(uno).size(), 1u) << std::hex << b;  // never passed through as a raw byte
  }
}

TEST(Codificacion, LosCincoIndefinidosNoDanControlesC1) {
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    const std::string uno(1, static_cast<char>(b));
    EXPECT_EQ(AUtf8(uno), "\uFFFD") << std::hex << b;
    // The byte is lost on the way back, which is why the round trips above leave these five out.
    EXPECT_EQ(DeUtf8(AUtf8(uno)), "?");
  }
}

struct CasoUtf8 {
  const char* nombre;
  // A std::string, because the "nul" case needs its explicit length of 3; a C string would end
  // after the "a".
  std::string entrada;
  std::string esperado;
};

TEST(Codificacion, Utf8MalFormadoOInexpresable) {
  // A sequence that starts well and is cut short gives one "?" for all its bytes: E2 82 before "A"
  // gives "?A". Bytes that cannot form a character give one each, so E0 80 AF gives three. A valid
  // character outside the code page gives one, whatever its length. The literals are split before
  // "A" because a hex escape would take it as another digit.
  const CasoUtf8 casos[] = {
      {"truncado al final", "a\xC3", "a?"},
      {"truncado en medio",
       "\xE2\x82"
       "A",
       "?A"},
      {"continuacion suelta", "\x80", "?"},
      {"sobrelargo", "\xC0\xAF", "??"},
      {"sobrelargo de tres", "\xE0\x80\xAF", "???"},
      {"sustituto", "\xED\xA0\x80", "???"},
      {"mas alla de 10FFFF", "\xF4\x90\x80\x80", "????"},
      {"byte FF", "\xFF", "?"},
      {"fuera de la pagina", "\u6F22", "?"},
      {"control C1", "\u0081", "?"},
      {"plano astral", "\U0001F600", "?"},
      {"sustitucion", "\uFFFD", "?"},
      {"mezcla", "ni\u00F1o \u20AC\u6F22!", "ni\xF1o \x80?!"},
      {"nul", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : casos) EXPECT_EQ(DeUtf8(c.entrada), c.esperado) << c.nombre;
}

struct CasoMayuscula {
  unsigned char entrada;
  unsigned char esperado;
};

TEST(Codificacion, MayusculasDeLaPaginaDeCodigos) {
  // Capitals are not a fixed distance away: 0xE1 to 0xC1 is 0x20, 0x9A to 0x8A is 0x10, and 0xFF
  // goes to 0x9F, since 0x20 less would be 0xDF, the ß. The same step would turn 0xF7 (÷) into
  // 0xD7 (×), so both signs are listed as unchanged.
  const CasoMayuscula casos[] = {
      {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'1', '1'},
      {'@', '@'},   {'{', '{'},   {0xE1, 0xC1},  // á
      {0xF1, 0xD1},                              // ñ
      {0xE7, 0xC7},                              // ç
      {0xFC, 0xDC},                              // ü
      {0xFE, 0xDE},                              // þ
      {0xE0, 0xC0},                              // à
      {0xFF, 0x9F},                              // ÿ -> Ÿ
      {0x9A, 0x8A},                              // š -> Š
      {0x9C, 0x8C},                              // œ -> Œ
      {0x9E, 0x8E},                              // ž -> Ž
      {0xDF, 0xDF},                              // ß has no capital here
      {0xB5, 0xB5},                              // µ
      {0x83, 0x83},                              // ƒ
      {0xF7, 0xF7},                              // ÷ is no letter
      {0xD7, 0xD7},                              // ×
      {0xB7, 0xB7},                              // · of "l·l"
      {0xBA, 0xBA},                              // º
      {0xC1, 0xC1}, {0x8A, 0x8A}, {0x9F, 0x9F},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(MayusculasCp1252(std::string(1, static_cast<char>(c.entrada))),
              std::string(1, static_cast<char>(c.esperado)))
        << std::hex << int(c.entrada);
  }
}

TEST(Codificacion, MayusculasDeTextosEnteros) {
  EXPECT_EQ(MayusculasCp1252(DeUtf8("Cancel·la")), DeUtf8("CANCEL·LA"));
  EXPECT_EQ(MayusculasCp1252(DeUtf8("Corrixir")), "CORRIXIR");
  EXPECT_EQ(MayusculasCp1252(DeUtf8("acerías del niño")), DeUtf8("ACERÍAS DEL NIÑO"));
  std::string todos;
  // Includes the five undefined bytes: upper-casing must accept them too and keep one byte for
  // each byte.
  for (int b = 0; b < 256; ++b) todos += static_cast<char>(b);
  const std::string una = MayusculasCp1252(todos);
  EXPECT_EQ(MayusculasCp1252(una), una);  // idempotent
  EXPECT_EQ(una.size(), 256u);
}

}  // namespace

// Nothing the user typed becomes a "?" without a word: the exact conversion names the first
// character the code page lacks, or the first byte that is not UTF-8, and where it is.
TEST(Codificacion, LaConversionExactaNombraElCaracter) {
  struct Caso {
    std::string utf8;
    bool convertible;
    bool noEsUtf8;
    // Position of the failure counted from 1, in characters and not bytes.
    size_t caracter;
    std::string mostrado;
  };
  // In "Ma" plus an emoji the failure is character 3. The second case has two letters the code
  // page lacks, and the first is the one named. A valid character is shown as itself, a stray byte
  // as an escape such as \xF3. The first case ends in a real "?", which must not be taken for a
  // loss.
  const Caso casos[] = {
      {"FAMILIA GARC\xC3\x8D"
       "A \xE2\x82\xAC?",
       true, false, 0, ""},
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       false, false, 1, "\xC5\x81"},
      {"Ma\xF0\x9F\x98\x80", false, false, 3, "\xF0\x9F\x98\x80"},
      {"R\xF3"
       "a",
       false, true, 2, "\\xF3"},
      {"ab\xC3", false, true, 3, "\\xC3"},
  };
  for (const Caso& c : casos) {
    std::string cp1252;
    CFalloUtf8 fallo;
    EXPECT_EQ(DeUtf8Exacto(c.utf8, &cp1252, &fallo), c.convertible) << c.utf8;
    if (c.convertible) {
      // On success the strict conversion must agree with the lenient one; the failure fields are
      // compared just for refused input.
      EXPECT_EQ(cp1252, DeUtf8(c.utf8));
      continue;
    }
    EXPECT_EQ(fallo.noEsUtf8, c.noEsUtf8) << c.utf8;
    EXPECT_EQ(fallo.caracter, c.caracter) << c.utf8;
    EXPECT_EQ(fallo.mostrado, c.mostrado) << c.utf8;
  }
}
