// The 72-byte result record, the reader of a results file, and the cell and clipboard texts of a
// group.

#include "document/resultado.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds rows with Fila, turns them into bytes with CodificarResultado and back with
// DecodificarResultado, and compares both sides with EsperarIguales. The layout test spells out
// the expected bytes and offsets, so a change made alike in encoder and decoder still fails there.
// LeerResultados runs on real files in a directory that lives as long as one test. The last tests
// carry rows on to the six cell texts and to the tab-separated clipboard text, in which a zero
// amount becomes an empty cell.
CResultado Fila(const std::string& descrip, double ntitulos, double valor_trans, double valor_adq,
                char signo, int anios, const std::string& fecha_trans,
                const std::string& fecha_adq) {
  CResultado fila;
  fila.FijarDescripcion(descrip);
  fila.ntitulos = ntitulos;
  fila.valor_trans = valor_trans;
  fila.valor_adq = valor_adq;
  fila.signo = signo;
  fila.anios = anios;
  fila.FijarFechaTransmision(fecha_trans);
  fila.FijarFechaAdquisicion(fecha_adq);
  return fila;
}

// The doubles are compared as bytes: a NaN is unequal to itself under EXPECT_EQ, and -0.0 equals
// 0.0, so a lost sign would pass unseen. The texts are compared only up to their NUL.
void EsperarIguales(const CResultado& a, const CResultado& b) {
  EXPECT_STREQ(a.descrip, b.descrip);
  EXPECT_EQ(std::memcmp(&a.ntitulos, &b.ntitulos, 8), 0);
  EXPECT_EQ(std::memcmp(&a.valor_trans, &b.valor_trans, 8), 0);
  EXPECT_EQ(std::memcmp(&a.valor_adq, &b.valor_adq, 8), 0);
  EXPECT_EQ(a.signo, b.signo);
  EXPECT_EQ(a.anios, b.anios);
  EXPECT_STREQ(a.fecha_trans, b.fecha_trans);
  EXPECT_STREQ(a.fecha_adq, b.fecha_adq);
}

// The destructor removes the directory with all its contents, also when an ASSERT leaves the test
// early. Declare it before anything that needs its paths.
class DirectorioTemporal {
 public:
  DirectorioTemporal() {
    // mkdtemp overwrites the six X in place, so this has to be a writable array and not a pointer
    // to a literal.
    char plantilla[] = "/tmp/tarvimo-resultado-XXXXXX";
    ruta = mkdtemp(plantilla);
  }
  ~DirectorioTemporal() { fs::remove_all(ruta); }
  std::string Ruta(const std::string& nombre) const { return ruta + "/" + nombre; }

 private:
  std::string ruta;
};

// An empty vector still creates the file, with zero bytes. The stream closes on return, so a
// reader called next sees everything.
void Escribir(const std::string& ruta, const std::vector<unsigned char>& bytes) {
  std::ofstream f(ruta, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(CResultado, LaDescripcionSeCortaASusQuincePrimerosBytes) {
  CResultado fila;
  // Ten letters and five of the blanks make up the 15 bytes kept; the sixteenth of the field is
  // the NUL.
  fila.FijarDescripcion("TELEFONICA                    ");  // as held in a C(30) field
  EXPECT_STREQ(fila.descrip, "TELEFONICA     ");
  fila.FijarDescripcion("BBVA");
  EXPECT_STREQ(fila.descrip, "BBVA");
  // The earlier text left blanks in positions 10 to 14, so a setter that wrote only "BBVA" and one
  // NUL would fail here.
  for (int i = 4; i < 16; ++i) EXPECT_EQ(fila.descrip[i], '\0') << i;
  // The explicit length 5 takes the embedded NUL into the string; the description ends there and
  // "CD" is dropped.
  fila.FijarDescripcion(std::string("AB\0CD", 5));
  EXPECT_STREQ(fila.descrip, "AB");
  // Nine digits for an eight-digit date: the ninth must not take the place of the NUL.
  fila.FijarFechaTransmision("150619991");
  EXPECT_STREQ(fila.fecha_trans, "15061999");
}

// Offsets checked: description at 0 (16 bytes), three doubles at 16, 24 and 32, sign at 40, years
// at 44, the two dates at 48 and 57 (9 bytes each), and filler at 41 to 43 and 66 to 71.
TEST(CodificarResultado, CadaCampoEnSuPosicionLittleEndianYRellenoACero) {
  const CResultado fila =
      Fila("REPSOL                        ", 40, 700, 400, 'I', 2, "15061999", "10011998");
  // The transfer value comes before the acquisition value and the transfer date before the
  // acquisition date, the same order as Fila's parameters. Swapping a pair would still round-trip,
  // so only fixed offsets catch it.
  const auto bytes = CodificarResultado(fila);
  ASSERT_EQ(bytes.size(), 72u);
  const unsigned char descrip[16] = {'R', 'E', 'P', 'S', 'O', 'L', ' ', ' ',
                                     ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0};
  EXPECT_EQ(std::memcmp(&bytes[0], descrip, 16), 0);
  // 40 = 0x4044000000000000, 700 = 0x4085E00000000000, 400 = 0x4079000000000000.
  const unsigned char cuarenta[8] = {0, 0, 0, 0, 0, 0, 0x44, 0x40};
  const unsigned char setecientos[8] = {0, 0, 0, 0, 0, 0xE0, 0x85, 0x40};
  const unsigned char cuatrocientos[8] = {0, 0, 0, 0, 0, 0, 0x79, 0x40};
  EXPECT_EQ(std::memcmp(&bytes[16], cuarenta, 8), 0);
  EXPECT_EQ(std::memcmp(&bytes[24], setecientos, 8), 0);
  EXPECT_EQ(std::memcmp(&bytes[32], cuatrocientos, 8), 0);
  EXPECT_EQ(bytes[40], 'I');
  // Three filler bytes after the sign bring the years to offset 44, a multiple of four.
  EXPECT_EQ(bytes[41], 0);
  EXPECT_EQ(bytes[42], 0);
  EXPECT_EQ(bytes[43], 0);
  const unsigned char dos[4] = {2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&bytes[44], dos, 4), 0);
  EXPECT_EQ(std::memcmp(&bytes[48], "15061999", 9), 0);  // with its NUL
  EXPECT_EQ(std::memcmp(&bytes[57], "10011998", 9), 0);
  // The second date ends at 57 + 9 = 66; the six bytes left fill the record up to 72.
  for (int i = 66; i < 72; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// -2 is 0xFFFFFFFE, stored low byte first as FE FF FF FF. Decoding has to restore the sign and not
// return 4294967294.
TEST(CodificarResultado, UnEnteroNegativoEnComplementoADos) {
  CResultado fila;
  fila.anios = -2;
  const auto bytes = CodificarResultado(fila);
  const unsigned char menos_dos[4] = {0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(&bytes[44], menos_dos, 4), 0);
  EXPECT_EQ(DecodificarResultado(bytes.data()).anios, -2);
}

TEST(CodificarResultado, LaBasuraTrasElNulDeUnaFilaNoLlegaAlFichero) {
  CResultado fila;
  // memcpy goes round the setters to plant bytes behind the NUL: 2 letters, NUL, 12 X and the
  // literal's own NUL make exactly 16.
  std::memcpy(fila.descrip, "AB\0XXXXXXXXXXXX", 16);
  std::memcpy(fila.fecha_adq, "0101\0XXX", 9);
  const auto bytes = CodificarResultado(fila);
  for (int i = 2; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // The acquisition date starts at 57 and its four digits end at 60, so 61 to 65 must be cleared.
  for (int i = 61; i < 66; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// The rows hold values that a detour through text or a narrower type would spoil: -0.0, a NaN,
// 2^52 + 1, which needs all 53 bits of precision, negative years and empty texts.
TEST(DecodificarResultado, DevuelveLoEscritoBitABit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<CResultado> filas = {
      Fila("TELEFONICA", 250, 9875000, 3254886, 'I', 8, "22021999", "12031991"),
      Fila("IBERDROLA      ", 0, 90000, 0, 'I', 6, "15031999", "02021994"),
      Fila("X", -0.0, 1e300, -123456789.0, 'D', 0, "30061999", "30061999"),
      Fila("", 0.1, nan, 4503599627370497.0, '-', -7, "", ""),
  };
  for (const CResultado& fila : filas) {
    const auto bytes = CodificarResultado(fila);
    EsperarIguales(DecodificarResultado(bytes.data()), fila);
  }
}

TEST(DecodificarResultado, IgnoraRellenoYTextosSinNul) {
  unsigned char bytes[72];
  std::memset(bytes, 'Z', sizeof bytes);  // no NUL anywhere, filler full of garbage
  bytes[40] = 'D';
  // Each date field is nine bytes wide, so eight Z are kept and the last place is left for the
  // NUL.
  const CResultado fila = DecodificarResultado(bytes);
  EXPECT_STREQ(fila.descrip, "ZZZZZZZZZZZZZZZ");  // cut to 15 so the row stays terminated
  EXPECT_STREQ(fila.fecha_trans, "ZZZZZZZZ");
  EXPECT_STREQ(fila.fecha_adq, "ZZZZZZZZ");
  EXPECT_EQ(fila.signo, 'D');
}

TEST(DecodificarResultados, UnRegistroFinalIncompletoSeIgnora) {
  std::vector<unsigned char> datos;
  for (int i = 0; i < 3; ++i) {
    const auto bytes =
        CodificarResultado(Fila("S" + std::to_string(i), i, 0, 0, 'I', i, "01011999", "01011998"));
    datos.insert(datos.end(), bytes.begin(), bytes.end());
  }
  // 71 bytes is the longest tail that is still incomplete: 3 * 72 + 71 = 287 bytes hold three
  // whole records.
  datos.resize(datos.size() + 71, 0xAA);
  const auto filas = DecodificarResultados(datos.data(), datos.size());
  ASSERT_EQ(filas.size(), 3u);
  EXPECT_STREQ(filas[2].descrip, "S2");
  // Less than one record gives no rows, and a null pointer is accepted when the size is zero.
  EXPECT_TRUE(DecodificarResultados(datos.data(), 71).empty());
  EXPECT_TRUE(DecodificarResultados(nullptr, 0).empty());
}

TEST(LeerResultados, LeeHastaElUltimoRegistroCompleto) {
  DirectorioTemporal dir;
  std::vector<unsigned char> datos;
  const std::vector<CResultado> escritas = {
      Fila("TELEFONICA     ", 250, 9875000, 3254886, 'I', 8, "22021999", "12031991"),
      Fila("BBVA           ", 500, 3575000, 1764354, 'I', 5, "14121999", "05051995"),
  };
  for (const CResultado& fila : escritas) {
    const auto bytes = CodificarResultado(fila);
    datos.insert(datos.end(), bytes.begin(), bytes.end());
  }
  // The file has 2 * 72 + 40 = 184 bytes, so two rows are read, and the cut tail does not turn the
  // result into a failure.
  datos.resize(datos.size() + 40, 0x11);
  Escribir(dir.Ruta("GANPERF2.DAT"), datos);

  std::vector<CResultado> filas = {CResultado()};  // emptied first
  ASSERT_TRUE(LeerResultados(dir.Ruta("GANPERF2.DAT"), &filas));
  ASSERT_EQ(filas.size(), 2u);
  EsperarIguales(filas[0], escritas[0]);
  EsperarIguales(filas[1], escritas[1]);
}

TEST(LeerResultados, FicherosQueNoSePuedenAbrir) {
  DirectorioTemporal dir;
  std::vector<CResultado> filas;
  EXPECT_FALSE(LeerResultados(dir.Ruta("NOEXISTE.DAT"), &filas));
  // On POSIX systems a directory can be opened for reading and only the read fails, so a
  // successful open alone proves nothing.
  fs::create_directory(dir.Ruta("DIR.DAT"));
  EXPECT_FALSE(LeerResultados(dir.Ruta("DIR.DAT"), &filas));
  // A FIFO in the file's place must not hang the reader.
  ASSERT_EQ(mkfifo(dir.Ruta("FIFO.DAT").c_str(), 0600), 0);
  // A plain blocking open of a FIFO waits until some process opens it for writing, and here none
  // does.
  EXPECT_FALSE(LeerResultados(dir.Ruta("FIFO.DAT"), &filas));
  // A null output pointer is answered with false.
  EXPECT_FALSE(LeerResultados(dir.Ruta("X"), nullptr));
  Escribir(dir.Ruta("VACIO.DAT"), {});
  // An empty file is a success with no rows, unlike a missing one, and the three old rows must be
  // gone.
  filas.resize(3);
  EXPECT_TRUE(LeerResultados(dir.Ruta("VACIO.DAT"), &filas));
  EXPECT_TRUE(filas.empty());
}

TEST(TextosCeldas, SeisColumnasConCerosVaciosYFechasConBarras) {
  struct Caso {
    CResultado fila;
    std::array<std::string, 6> celdas;
  };
  // The cells show the acquisition date before the transfer date, the reverse of Fila's
  // parameters. In the last case "311219" splits into 31, 12 and a year "19" padded to four
  // places, giving "31/12/  19".
  const std::vector<Caso> casos = {
      {Fila("REPSOL         ", 40, 700, 400, 'I', 2, "15061999", "10011998"),
       {"REPSOL         ", "40", "10/01/1998", "15/06/1999", "700", "400"}},
      // A rights-sale gain: no shares, no acquisition value.
      {Fila("IBERDROLA", 0, 90000, 0, 'I', 6, "15031999", "02021994"),
       {"IBERDROLA", "", "02/02/1994", "15/03/1999", "90000", ""}},
      {Fila("X", 1234567, -250, -0.0, 'D', 1, "01011999", "31121998"),
       {"X", "1234567", "31/12/1998", "01/01/1999", "-250", ""}},
      // Texts from a damaged file: short dates are padded as printf pads "%2.2s".
      {Fila("", 0, 0, 0, '-', 0, "3112", ""), {"", "", "  /  /    ", "31/12/    ", "", ""}},
      {Fila("", 0, 0, 0, '-', 0, "5", "311219"), {"", "", "31/12/  19", " 5/  /    ", "", ""}},
  };
  for (const Caso& c : casos) EXPECT_EQ(TextosCeldas(c.fila), c.celdas) << c.fila.descrip;
}

// The largest double is about 1.8e308 and prints as 309 digits, far more than a buffer sized for
// ordinary amounts would hold.
TEST(TextosCeldas, NumerosEnormesYNoFinitosNoDesbordan) {
  CResultado fila;
  fila.ntitulos = -std::numeric_limits<double>::max();
  fila.valor_trans = std::numeric_limits<double>::infinity();
  fila.valor_adq = std::numeric_limits<double>::quiet_NaN();
  const auto celdas = TextosCeldas(fila);
  EXPECT_EQ(celdas[1].size(), 310u);  // a sign and 309 digits
  EXPECT_EQ(celdas[1][0], '-');
  EXPECT_EQ(celdas[4], "inf");
  EXPECT_EQ(celdas[5], "nan");
}

TEST(TextoPortapapeles, CabeceraYCadaCeldaSeguidaDeTabulador) {
  const std::string cabecera = "Descripci\xF3n\tN\xBA T\xEDtulos\tFecha Adquisici\xF3n";
  // Without rows the heading still comes out, ended by a line feed only. It is passed through byte
  // for byte, here in Latin-1.
  EXPECT_EQ(TextoPortapapeles({}, cabecera), cabecera + "\n");
  const std::vector<CResultado> filas = {
      Fila("REPSOL         ", 40, 700, 400, 'I', 2, "15061999", "10011998"),
      Fila("IBERDROLA      ", 0, 90000, 0, 'I', 6, "15031999", "02021994"),
  };
  // Each cell is followed by a tab, the last one included, so the second row ends in two tabs: one
  // closes the transfer value and the other the empty acquisition value.
  EXPECT_EQ(TextoPortapapeles(filas, cabecera),
            cabecera + "\n" +
                "REPSOL         \t40\t10/01/1998\t15/06/1999\t700\t400\t\n"
                "IBERDROLA      \t\t02/02/1994\t15/03/1999\t90000\t\t\n");
}

}  // namespace
