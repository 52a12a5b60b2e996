/*
 * Checks the loading of language libraries and the filling of placeholders in their texts. Library
 * images are built in memory, entry by entry, and then damaged in one place, so that each refusal
 * can be traced to one rule of the format. Good images go through the same loader from memory,
 * from a temporary directory and from the build's installed libraries. After a refused load or an
 * unload, strings must come from the compiled Castilian set again, with nothing left of the
 * earlier library. The placeholder tests compare the filled text exactly, including templates
 * whose placeholders do not match their arguments.
 */
#include "store/recursos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "store/codificacion.h"

namespace {

// An image built from the byte table of resources/README.md, independently of the resource
// compiler, so the loader is checked against the documented format.
struct CEntradaPrueba {
  // Type 1 marks a string. The type takes the first two bytes of a table entry; the two after it
  // are reserved and must be zero.
  uint16_t tipo;
  uint32_t numero;
  std::string datos;
};

// Writes the low byte first and overwrites in place: b must already reach pos + 1, since nothing
// is grown here.
void Poner16(std::string* b, size_t pos, uint16_t v) {
  (*b)[pos] = static_cast<char>(v & 0xFF);
  (*b)[pos + 1] = static_cast<char>(v >> 8);
}
// Low byte first, so 1000 (0x3E8) is stored as E8 03 00 00.
void Poner32(std::string* b, size_t pos, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[pos + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The checksum covers the whole image with its own field, bytes 20 to 23, counted as zero, so the
// field is cleared before computing. Damage made after Construir needs this call if a check other
// than the checksum is to refuse the image.
void Resellar(std::string* b) {
  Poner32(b, 20, 0);
  Poner32(b, 20, formato_rkd::Crc32(*b));
}

// Lays out a 24-byte header, 16 bytes per entry and then the data one after another. For the four
// entries of kEntradas the table ends at 88; the first text is there and takes 13 bytes, so the
// second starts at 101.
std::string Construir(const std::vector<CEntradaPrueba>& entradas) {
  std::string b(24 + 16 * entradas.size(), '\0');
  std::memcpy(b.data(), "TVRK\r\n\x1A\n", 8);
  Poner16(&b, 8, 1);
  Poner32(&b, 12, static_cast<uint32_t>(entradas.size()));
  for (size_t i = 0; i < entradas.size(); ++i) {
    const size_t e = 24 + 16 * i;
    Poner16(&b, e, entradas[i].tipo);
    Poner32(&b, e + 4, entradas[i].numero);
    // The offset is the present end of the image, so it must be written before the data is
    // appended below.
    Poner32(&b, e + 8, static_cast<uint32_t>(b.size()));
    Poner32(&b, e + 12, static_cast<uint32_t>(entradas[i].datos.size()));
    b += entradas[i].datos;
  }
  // The total size is known only once the data is in, and the checksum covers it, so these two
  // steps come last and in this order.
  Poner32(&b, 16, static_cast<uint32_t>(b.size()));
  Resellar(&b);
  return b;
}

// Must stay sorted by type and then by number, without repeats, or the loader refuses the image.
// 126 also exists in Castilian and 40000 does not; 40000 and 61447 are above 32767, so numbers
// read as signed 16-bit values would be noticed.
const std::vector<CEntradaPrueba> kEntradas = {
    {1, 126, "Sense titular"},
    {1, 40000, "solo en la biblioteca"},
    {1, 61447, "Titular nou %d"},
    {7, 5, std::string("\x01\x00\x02", 3)},  // a type this loader does not know
};

// Turns the null of a missing string into "", because a std::string must not be built from a null
// pointer.
std::string Castellana(int numero) {
  const char* t = CRecursos::CadenaCastellana(numero);
  return t ? t : "";
}

// TARVIMO_BINARY_DIR comes from the build, and the tests that use this directory need the language
// libraries already built there.
std::string DirectorioLocalDeLaConstruccion() {
  return std::string(TARVIMO_BINARY_DIR) + "/instalacion/local/";
}

TEST(Recursos, CrcDeReferencia) {
  // 0xCBF43926 is the well-known check value of the usual CRC-32 for these nine digits.
  EXPECT_EQ(formato_rkd::Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(formato_rkd::Crc32(""), 0u);
}

TEST(Recursos, ConjuntoCastellanoCompilado) {
  EXPECT_STREQ(CRecursos::CadenaCastellana(126), "Sin titular");
  EXPECT_STREQ(CRecursos::CadenaCastellana(57600), "Crea un nuevo titular \nNuevo titular");
  EXPECT_EQ(Castellana(123), DeUtf8("Se dispone a borrar la operación %d.\n ¿Desea continuar?"));
  // A missing number gives null here, while Cadena gives an empty string for the same number.
  EXPECT_EQ(CRecursos::CadenaCastellana(9999), nullptr);
  EXPECT_EQ(CRecursos::CadenaCastellana(-1), nullptr);
  const std::vector<int> numeros = CRecursos::NumerosCastellanos();
  // With an empty list the two loops below would pass without checking anything. The first of them
  // asks for strictly rising numbers, which also rules out repeats.
  ASSERT_FALSE(numeros.empty());
  for (size_t i = 1; i < numeros.size(); ++i) EXPECT_LT(numeros[i - 1], numeros[i]);
  for (int n : numeros) EXPECT_NE(CRecursos::CadenaCastellana(n), nullptr) << n;
}

TEST(Recursos, SinBibliotecaSirveElCastellano) {
  CRecursos r;
  EXPECT_FALSE(r.HayBiblioteca());
  EXPECT_EQ(r.Cadena(126), "Sin titular");
  EXPECT_EQ(r.Cadena(9999), "");
  EXPECT_FALSE(r.EnBiblioteca(126));
  EXPECT_TRUE(r.NumerosBiblioteca().empty());
}

TEST(Recursos, CargaYRespondePorNumero) {
  CRecursos r;
  // Starts at -1 so that the check for 0 proves a successful load writes the error too.
  long error = -1;
  ASSERT_TRUE(r.CargarContenido(Construir(kEntradas), &error));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(r.HayBiblioteca());
  EXPECT_EQ(r.Cadena(126), "Sense titular");
  EXPECT_EQ(r.Cadena(61447), "Titular nou %d");
  EXPECT_EQ(r.Cadena(40000), "solo en la biblioteca");
  EXPECT_EQ(r.Cadena(124), Castellana(124)) << "a string the library lacks comes from Castilian";
  EXPECT_EQ(r.Cadena(5), "") << "an entry of another type is no string";
  EXPECT_TRUE(r.EnBiblioteca(126));
  EXPECT_FALSE(r.EnBiblioteca(124));
  EXPECT_EQ(r.NumerosBiblioteca(), (std::vector<int>{126, 40000, 61447}));
  r.Descargar();
  EXPECT_FALSE(r.HayBiblioteca());
  EXPECT_EQ(r.Cadena(126), "Sin titular");
}

// With no entries the image is just the 24-byte header, and that is still a library; its strings
// come from Castilian.
TEST(Recursos, BibliotecaVaciaEsValida) {
  CRecursos r;
  EXPECT_TRUE(r.CargarContenido(Construir({})));
  EXPECT_EQ(r.Cadena(126), "Sin titular");
}

// danar changes a good image in place. Cases that end in Resellar carry a correct checksum, so
// some later check has to refuse them.
struct CasoDano {
  const char* nombre;
  std::function<void(std::string*)> danar;
};

TEST(Recursos, BibliotecasDanadasFallanLimpiamente) {
  // Offsets of the first two table entries, 24 + 16 * 0 and 24 + 16 * 1.
  const size_t e0 = 24, e1 = 40;
  const CasoDano casos[] = {
      {"vacia", [](std::string* b) { b->clear(); }},
      {"cabecera corta", [](std::string* b) { b->resize(23); }},
      {"magia", [](std::string* b) { (*b)[3] = 'X'; }},
      {"magia de texto mutilado", [](std::string* b) { (*b)[4] = '\n'; }},
      {"version 2", [](std::string* b) { Poner16(b, 8, 2); }},
      {"reservado", [](std::string* b) { Poner16(b, 10, 1); }},
      {"tamano declarado",
       [](std::string* b) { Poner32(b, 16, static_cast<uint32_t>(b->size() + 1)); }},
      {"crc", [](std::string* b) { b->back() ^= 1; }},
      {"cuenta a cero sin resellar", [](std::string* b) { Poner32(b, 12, 0); }},
      {"tabla fuera del fichero",
       [](std::string* b) {
         // A thousand entries would need 24 + 16000 = 16024 bytes, far more than the image has.
         Poner32(b, 12, 1000);
         Resellar(b);
       }},
      {"tabla enorme",
       [](std::string* b) {
         // In 32-bit arithmetic 24 + 16 * 0xFFFFFFFF wraps round to 8, which would seem to fit, so
         // the size must be worked out in a wider type or by division.
         Poner32(b, 12, 0xFFFFFFFFu);
         Resellar(b);
       }},
      {"datos dentro de la tabla",
       [=](std::string* b) {
         // The table runs from 24 to 88, so data at 30 would overlap it.
         Poner32(b, e0 + 8, 30);
         Resellar(b);
       }},
      {"datos mas alla del fin",
       [=](std::string* b) {
         // The length alone fits the file, but counted from offset 88 it runs past the end.
         Poner32(b, e0 + 12, static_cast<uint32_t>(b->size()));
         Resellar(b);
       }},
      {"desbordamiento de 32 bits",
       [=](std::string* b) {
         // 0xFFFFFFF0 + 0x20 wraps to 16 in 32 bits, so a sum kept in that width would look as if
         // it ended inside the image.
         Poner32(b, e0 + 8, 0xFFFFFFF0u);
         Poner32(b, e0 + 12, 0x20);
         Resellar(b);
       }},
      {"desordenadas",
       [=](std::string* b) {
         // 50000 now comes before the 40000 of the second entry, which breaks the rising order.
         Poner32(b, e0 + 4, 50000);
         Resellar(b);
       }},
      {"repetidas",
       [=](std::string* b) {
         // The second entry becomes another string 126; equal neighbours are refused as well as
         // falling ones.
         Poner32(b, e1 + 4, 126);
         Resellar(b);
       }},
      {"tipo desordenado",
       [=](std::string* b) {
         // A type 2 ahead of the type 1 entries: the order is by type first.
         Poner16(b, e0, 2);
         Resellar(b);
       }},
      {"reservado de entrada",
       [=](std::string* b) {
         Poner16(b, e1 + 2, 1);
         Resellar(b);
       }},
      {"numero de cadena grande",
       [](std::string* b) {
         *b = Construir({{1, 126, "x"}, {1, 70000, "y"}});
       }},
      {"NUL en el texto",
       [](std::string* b) {
         *b = Construir({{1, 126, std::string("a\0b", 3)}});
       }},
  };
  for (const auto& c : casos) {
    std::string b = Construir(kEntradas);
    c.danar(&b);
    CRecursos r;
    // A good library is loaded first, so the checks after the failure show that it was dropped and
    // not kept.
    ASSERT_TRUE(r.CargarContenido(Construir(kEntradas)));
    long error = 0;
    EXPECT_FALSE(r.CargarContenido(b, &error)) << c.nombre;
    EXPECT_EQ(error, EINVAL) << c.nombre;
    EXPECT_FALSE(r.HayBiblioteca()) << c.nombre;
    EXPECT_EQ(r.Cadena(126), "Sin titular") << c.nombre << ": the earlier library must not serve";
  }
}

// Tries each shorter prefix, the empty one included, and then each image that differs from the
// good one in a single bit. A CRC-32 detects any single-bit change, so wherever the bit lies the
// load must fail.
TEST(Recursos, TodaTruncaduraYTodoBitCambiadoFallan) {
  const std::string bueno = Construir(kEntradas);
  CRecursos r;
  for (size_t n = 0; n < bueno.size(); ++n) {
    EXPECT_FALSE(r.CargarContenido(std::string_view(bueno).substr(0, n))) << n;
  }
  for (size_t i = 0; i < bueno.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string malo = bueno;
      malo[i] = static_cast<char>(malo[i] ^ (1 << bit));
      EXPECT_FALSE(r.CargarContenido(malo)) << i << ":" << bit;
    }
  }
  // The same object went through hundreds of failures, and a good image must still load into it.
  EXPECT_TRUE(r.CargarContenido(bueno));
}

class FicheroBiblioteca : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char plantilla[] = "/tmp/tarvimo-rkd-XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    dir = std::string(plantilla) + "/";
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  static void Poner(const std::string& ruta, const std::string& datos) {
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // test loads it.
    std::ofstream(ruta, std::ios::binary) << datos;
  }
  std::string dir;
};

// A file or directory that is missing gives ENOENT; a path that exists but holds no library, such
// as a directory, gives EINVAL. The error pointer may be left out.
TEST_F(FicheroBiblioteca, QueFaltaDaErrno) {
  CRecursos r;
  long error = 0;
  EXPECT_FALSE(r.CargarBiblioteca(dir + "RKD99W_X.DLL", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(r.CargarBiblioteca(dir + "no/RKD99W_C.DLL", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(r.Cadena(126), "Sin titular");
  EXPECT_FALSE(r.CargarBiblioteca(dir, &error)) << "a directory";
  EXPECT_EQ(error, EINVAL);
  EXPECT_FALSE(r.CargarBiblioteca(dir + "RKD99W_X.DLL")) << "no error pointer";
}

TEST_F(FicheroBiblioteca, TruncadaEnDiscoFalla) {
  const std::string bueno = Construir(kEntradas);
  // Three bytes are exactly the data of the last entry, so header and table stay whole and only
  // the file's length betrays the cut.
  Poner(dir + "RKD99W_C.DLL", bueno.substr(0, bueno.size() - 3));
  CRecursos r;
  long error = 0;
  EXPECT_FALSE(r.CargarBiblioteca(dir + "RKD99W_C.DLL", &error));
  EXPECT_EQ(error, EINVAL);
  EXPECT_EQ(r.Cadena(126), "Sin titular");
}

// The file is stored in small letters and asked for in capitals, so on a case-sensitive file
// system the loader has to look for the name without regard to case. The failed load that follows
// must drop the library loaded before it.
TEST_F(FicheroBiblioteca, NombreSinCasoYFalloTrasExito) {
  Poner(dir + "rkd99w_c.dll", Construir(kEntradas));
  CRecursos r;
  long error = -1;
  ASSERT_TRUE(r.CargarBiblioteca(dir + "RKD99W_C.DLL", &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(r.Cadena(126), "Sense titular");
  EXPECT_FALSE(r.CargarBiblioteca(dir + "RKD99W_x.DLL", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(r.HayBiblioteca());
  EXPECT_EQ(r.Cadena(126), "Sin titular");
}

TEST(BibliotecasConstruidas, CargaLaCatalanaDeLaInstalacion) {
  CRecursos r;
  long error = -1;
  ASSERT_TRUE(r.CargarBiblioteca(DirectorioLocalDeLaConstruccion() + "RKD99W_C.DLL", &error))
      << error;
  EXPECT_EQ(AUtf8(r.Cadena(126)), "Sense titular");
  EXPECT_EQ(AUtf8(r.Cadena(103)), "Cancel·la");
}

TEST(BibliotecasConstruidas, LaCastellanaEsElConjuntoCompilado) {
  CRecursos r;
  ASSERT_TRUE(r.CargarBiblioteca(DirectorioLocalDeLaConstruccion() + "rkd99w_e.dll"));
  // Comparing the vectors demands the same numbers in the same order, so a string present on just
  // one side fails here even before the texts are compared.
  EXPECT_EQ(r.NumerosBiblioteca(), CRecursos::NumerosCastellanos());
  for (int n : CRecursos::NumerosCastellanos()) EXPECT_EQ(r.Cadena(n), Castellana(n)) << n;
}

TEST(Recursos, TextoDelFalloDeBiblioteca) {
  EXPECT_EQ(TextoFalloBiblioteca(2), "No se ha podido cargar DLL de idioma. \nError: 2");
  EXPECT_EQ(TextoFalloBiblioteca(EINVAL), "No se ha podido cargar DLL de idioma. \nError: 22");
}

struct CasoRelleno {
  const char* plantilla;
  std::vector<CArgumento> argumentos;
  std::string esperado;
};

// RellenarTexto is called with a braced list, whose length is fixed in the source, so the vector
// is spread out by its size. A case may have at most three arguments: default passes the first
// three and would drop a fourth.
std::string Rellenar(const std::string& plantilla, const std::vector<CArgumento>& a) {
  switch (a.size()) {
    case 0:
      return RellenarTexto(plantilla, {});
    case 1:
      return RellenarTexto(plantilla, {a[0]});
    case 2:
      return RellenarTexto(plantilla, {a[0], a[1]});
    default:
      return RellenarTexto(plantilla, {a[0], a[1], a[2]});
  }
}

TEST(RellenarTexto, Marcadores) {
  // Width counts the sign, so %05d turns -42 into -0042. In %-40.40s the precision cuts and the
  // width pads, which gives exactly 40 characters for 3 or for 45. Arguments left over are
  // ignored, and a lone % at the end is kept.
  const CasoRelleno casos[] = {
      {"Nuevo titular %d", {3}, "Nuevo titular 3"},
      {"Operación %d de %d", {4, 5}, "Operación 4 de 5"},
      {"OPERACIONES DEL TITULAR: %s", {"ACME"}, "OPERACIONES DEL TITULAR: ACME"},
      {"Error: %ld", {-3L}, "Error: -3"},
      {"%u", {7}, "7"},
      {"%i", {7}, "7"},
      {"%5d|", {42}, "   42|"},
      {"%-5d|", {42}, "42   |"},
      {"%05d", {-42}, "-0042"},
      {"%+d", {5}, "+5"},
      {"% d", {5}, " 5"},
      {"%.3d", {5}, "005"},
      {"%#d", {5}, "5"},
      {"%-40.40s|", {"abc"}, "abc" + std::string(37, ' ') + "|"},
      {"%-40.40s|", {std::string(45, 'x')}, std::string(40, 'x') + "|"},
      {"%2.2s/%2.2s/%4.4s", {"05", "03", "1999"}, "05/03/1999"},
      {"%5s|", {"ab"}, "   ab|"},
      {"%.s|", {"ab"}, "|"},
      {"50%%", {}, "50%"},
      {"%%d", {1}, "%d"},
      {"100%", {}, "100%"},
      {"%", {1}, "%"},
      {"sin marcadores", {1, "x"}, "sin marcadores"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(Rellenar(c.plantilla, c.argumentos), c.esperado) << c.plantilla;
}

// Translations with wrong placeholders: copied as typed, never handed to printf.
TEST(RellenarTexto, MarcadoresEquivocadosSeCopian) {
  // A placeholder of the wrong kind still uses up its argument: in "%s y %d" with 5 and 6, %s is
  // copied, 5 is skipped and 6 goes to %d. Unsupported letters, lengths, '*', positions and huge
  // widths are copied as they stand.
  const CasoRelleno casos[] = {
      {"%s", {}, "%s"},
      {"%d de %d", {4}, "4 de %d"},
      {"%d", {"texto"}, "%d"},
      {"%s", {5}, "%s"},
      {"%s y %d", {5, 6}, "%s y 6"},
      {"%n%n%n", {1, 2, 3}, "%n%n%n"},
      {"%x %p %f %c %e %g", {1}, "%x %p %f %c %e %g"},
      {"%ls", {"x"}, "%ls"},
      {"%lld", {1}, "%lld"},
      {"%hd", {1}, "%hd"},
      {"%*d", {3, 4}, "%*d"},
      {"%1$s", {"a"}, "%1$s"},
      {"%99999d", {1}, "%99999d"},
      {"%.99999s", {"a"}, "%.99999s"},
      {"%99999999999999999999d", {1}, "%99999999999999999999d"},
      {"%-", {1}, "%-"},
      {"%5", {1}, "%5"},
      {"%l", {1}, "%l"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(Rellenar(c.plantilla, c.argumentos), c.esperado) << c.plantilla;
}

TEST(RellenarTexto, ElTextoDelArgumentoNoSeInterpreta) {
  EXPECT_EQ(RellenarTexto("Se dispone a borrar el titular %s.", {"%d%n%s"}),
            "Se dispone a borrar el titular %d%n%s.");
  EXPECT_EQ(RellenarTexto("%s", {static_cast<const char*>(nullptr)}), "");
  // The template's length is given because it holds a NUL, which must not end it. The expected
  // literal is split since "\01" in one piece would be read as a single octal escape.
  EXPECT_EQ(RellenarTexto(std::string("a\0%d", 4), {1}), std::string("a\0"
                                                                     "1",
                                                                     3));
  EXPECT_EQ(RellenarTexto("%1000d", {1}).size(), 1000u);
  // The precision counts digits only, so the sign makes it 1001 characters.
  EXPECT_EQ(RellenarTexto("%.1000d", {-1}).size(), 1001u);
}

struct CasoMarcas {
  const char* plantilla;
  const char* esperado;
};

// Marcadores gives one letter per usable placeholder, in order. %i counts as d and the l of %ld or
// %lu is dropped, so two templates that take the same arguments give the same letters.
TEST(RellenarTexto, LetrasDeLosMarcadores) {
  const CasoMarcas casos[] = {
      {"Operación %d de %d", "dd"},
      {"%s", "s"},
      {"Error: %ld", "d"},
      {"%i%u%lu", "duu"},
      {"%%d", ""},
      {"%-40.40s", "s"},
      {"%x %n", ""},
      {"", ""},
      {"100%", ""},
      {"%s %d %s", "sds"},
  };
  for (const auto& c : casos) EXPECT_EQ(Marcadores(c.plantilla), c.esperado) << c.plantilla;
}

}  // namespace
