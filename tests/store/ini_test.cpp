/*
 * Checks the settings-file code at two levels: CIni, which finds and changes values in a text held
 * in memory, and the functions that read and write such a text on disk. The in-memory tests run
 * tables of literal texts, building a fresh CIni for each case, so no case depends on another. The
 * disk tests share a fixture that gives each test its own temporary directory and, on teardown,
 * takes out any write function the test installed. Its helpers use plain streams and directory
 * calls, so the results are judged without the code under test.
 */
#include "store/ini.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// An empty optional in esperado means the key was not found, which differs from an empty string:
// "k=" is a key with an empty value, while "k" without the equals sign is no key.
struct CasoValor {
  const char* nombre;
  std::string contenido;
  const char* seccion;
  const char* clave;
  std::optional<std::string> esperado;
};

TEST(Ini, Lectura) {
  // Quotes come off only as a matching pair: " x " in quotes keeps its blanks, while a lone quote
  // or a mismatched pair stays in the value. The broken header "[B" does not end section A, so j=2
  // after it still belongs to A. A second [A] is not merged with the first.
  const CasoValor casos[] = {
      {"caso de seccion y clave", "[Idioma]\nIdiomaV=c\n", "IDIOMA", "idiomav", "c"},
      {"blancos alrededor", "  [ Idioma ]  \n \t IdiomaV  =  c  \n", "Idioma", "IdiomaV", "c"},
      {"CRLF", "[A]\r\nk=v\r\n", "A", "k", "v"},
      {"ultima linea sin fin", "[A]\nk=v", "A", "k", "v"},
      {"seccion que falta", "[A]\nk=v\n", "B", "k", std::nullopt},
      {"clave que falta", "[A]\nk=v\n", "A", "j", std::nullopt},
      {"fichero vacio", "", "A", "k", std::nullopt},
      {"clave antes de toda seccion", "k=v\n[A]\n", "A", "k", std::nullopt},
      {"comentario", "[A]\n;k=v\n", "A", "k", std::nullopt},
      {"comentario con blancos", "[A]\n   ; k=v\n", "A", "k", std::nullopt},
      {"comillas dobles", "[A]\nk=\" x \"\n", "A", "k", " x "},
      {"comillas simples", "[A]\nk=' x '\n", "A", "k", " x "},
      {"comillas desparejas", "[A]\nk=\"x'\n", "A", "k", "\"x'"},
      {"una comilla", "[A]\nk=\"\n", "A", "k", "\""},
      {"valor vacio", "[A]\nk=\n", "A", "k", ""},
      {"valor de blancos", "[A]\nk=   \n", "A", "k", ""},
      {"linea sin igual", "[A]\nk\n", "A", "k", std::nullopt},
      {"igual en el valor", "[A]\nk=a=b\n", "A", "k", "a=b"},
      {"primera clave repetida", "[A]\nk=1\nk=2\n", "A", "k", "1"},
      {"solo la primera seccion", "[A]\nk=1\n[A]\nj=3\n", "A", "j", std::nullopt},
      {"cabecera rota ignorada", "[A]\nk=1\n[B\nj=2\n", "A", "j", "2"},
      {"texto tras el corchete", "[A] ; nota\nk=1\n", "A", "k", "1"},
      {"marca de orden de bytes", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "1"},
      {"bytes sin convertir", "[A]\nk=/datos/a\xF1o/\n", "A", "k", "/datos/a\xF1o/"},
      {"no mira otras secciones", "[B]\nk=1\n[A]\nj=1\n", "A", "k", std::nullopt},
      {"clave vacia nunca", "[A]\n=1\n", "A", "", std::nullopt},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(CIni(c.contenido).Valor(c.seccion, c.clave), c.esperado) << c.nombre;
  }
}

// antes and despues are whole texts compared byte for byte, so each case also checks the lines
// that must stay as they were.
struct CasoFijar {
  const char* nombre;
  std::string antes;
  const char* seccion;
  const char* clave;
  std::string valor;
  std::string despues;
};

TEST(Ini, EscrituraConservaElResto) {
  const std::string real =
      "; Tarvimo 99\n[Directorios]\nDirBDRed=/srv/datos/\nDirBDLocal=/opt/tarvimo/\n\n"
      "[Idioma]\nIdiomaV=e\nIdioDisp=1111\n";
  // A new key goes after the last non-blank line of its section, so in "k=1, blank line, [B]" it
  // lands before the blank line. A new section gets one blank line before it, unless one is there
  // already or the text is empty. Added lines take the CRLF of the text. A missing final newline
  // is supplied before adding a line, but not when only a value changes.
  const CasoFijar casos[] = {
      {"cambia solo su linea", real, "idioma", "IDIOMAV", "c",
       "; Tarvimo 99\n[Directorios]\nDirBDRed=/srv/datos/\nDirBDLocal=/opt/tarvimo/\n\n"
       "[Idioma]\nIdiomaV=c\nIdioDisp=1111\n"},
      {"guarda grafia y blancos", "[A]\n  Clave = viejo  \n", "a", "CLAVE", "nuevo",
       "[A]\n  Clave = nuevo  \n"},
      {"CRLF al cambiar", "[A]\r\nk=1\r\nj=2\r\n", "A", "k", "22", "[A]\r\nk=22\r\nj=2\r\n"},
      {"CRLF al anadir", "[A]\r\nk=1\r\n", "A", "j", "2", "[A]\r\nk=1\r\nj=2\r\n"},
      {"CRLF seccion nueva", "[A]\r\nk=1\r\n", "B", "j", "2", "[A]\r\nk=1\r\n\r\n[B]\r\nj=2\r\n"},
      {"clave nueva al final de su seccion", "[A]\nk=1\n\n[B]\nx=1\n", "A", "j", "2",
       "[A]\nk=1\nj=2\n\n[B]\nx=1\n"},
      {"clave nueva tras comentario", "[A]\nk=1\n; fin\n\n[B]\n", "A", "j", "2",
       "[A]\nk=1\n; fin\nj=2\n\n[B]\n"},
      {"seccion sin lineas", "[A]\n[B]\nx=1\n", "A", "j", "2", "[A]\nj=2\n[B]\nx=1\n"},
      {"seccion nueva", "[A]\nk=1\n", "B", "j", "2", "[A]\nk=1\n\n[B]\nj=2\n"},
      {"seccion nueva tras linea en blanco", "[A]\nk=1\n\n", "B", "j", "2",
       "[A]\nk=1\n\n[B]\nj=2\n"},
      {"fichero vacio", "", "A", "k", "v", "[A]\nk=v\n"},
      {"solo marca de orden", "\xEF\xBB\xBF", "A", "k", "v", "\xEF\xBB\xBF[A]\nk=v\n"},
      {"sin fin de linea, misma seccion", "[A]\nk=1", "A", "j", "2", "[A]\nk=1\nj=2\n"},
      {"sin fin de linea, otra seccion", "[A]\nk=1", "B", "j", "2", "[A]\nk=1\n\n[B]\nj=2\n"},
      {"sin fin de linea, cambia", "[A]\nk=1", "A", "k", "2", "[A]\nk=2"},
      {"valor vacio", "[A]\nk=1\n", "A", "k", "", "[A]\nk=\n"},
      {"valor con blancos va entre comillas", "[A]\nk=1\n", "A", "k", " x ", "[A]\nk=\" x \"\n"},
      {"valor entre comillas se protege", "[A]\n", "A", "k", "\"q\"", "[A]\nk=\"\"q\"\"\n"},
      {"solo la primera seccion", "[A]\nk=1\n[A]\nk=2\n", "A", "k", "3", "[A]\nk=3\n[A]\nk=2\n"},
      {"clave antes de secciones no cuenta", "k=1\n[A]\n", "A", "k", "2", "k=1\n[A]\nk=2\n"},
  };
  for (const auto& c : casos) {
    CIni ini(c.antes);
    ASSERT_TRUE(ini.Fijar(c.seccion, c.clave, c.valor)) << c.nombre;
    EXPECT_EQ(ini.Contenido(), c.despues) << c.nombre;
    // Reading back through the same object shows that the quotes added around " x " come off
    // again.
    EXPECT_EQ(ini.Valor(c.seccion, c.clave), c.valor) << c.nombre;
  }
}

TEST(Ini, LoQueSeEscribeSeLeeIgual) {
  // Each value is one that a careless writer could lose: a blank or tab would be trimmed and ''
  // would read as empty, so these need an outer pair of quotes. The reader strips just one pair,
  // which is why a value that already has quotes gets another.
  const std::string valores[] = {"",   " ",   "\t", "\"q\"", "'",    "''",      "a b",  "=",
                                 ";x", "[x]", "\"", "x\"",   "\xF1", " \"a\" ", "a=b=c"};
  for (const auto& v : valores) {
    CIni ini("[A]\nk=viejo\n[B]\nk=otro\n");
    ASSERT_TRUE(ini.Fijar("A", "k", v)) << v;
    EXPECT_EQ(ini.Valor("A", "k"), v) << v;
    // Both sections have a key k, so a write that landed in the wrong section would show here.
    EXPECT_EQ(ini.Valor("B", "k"), "otro") << v;
    const std::string una = ini.Contenido();
    // The other letter case is deliberate: if the names were not matched without regard to case,
    // this write would add a second section or key and the text would change.
    ASSERT_TRUE(ini.Fijar("a", "K", v));
    EXPECT_EQ(ini.Contenido(), una) << "writing the same value twice changes nothing: " << v;
  }
}

struct CasoRechazo {
  const char* nombre;
  std::string seccion, clave, valor;
};

// Names and values that would add lines or sections must not reach the file.
TEST(Ini, RechazaLoQueCambiariaLaEstructura) {
  // Besides line breaks, these are names that would read back as something else: ";k=v" is a
  // comment, "a=b=v" is key a, and "[ A]" is section A because blanks around names are trimmed.
  const CasoRechazo casos[] = {
      {"salto en el valor", "A", "k", "x\n[Otra]\nk=y"},
      {"retorno en el valor", "A", "k", "x\ry"},
      {"salto en la clave", "A", "k\nj", "v"},
      {"igual en la clave", "A", "a=b", "v"},
      {"clave que abre seccion", "A", "[k", "v"},
      {"clave comentario", "A", ";k", "v"},
      {"clave con blanco delante", "A", " k", "v"},
      {"clave con blanco detras", "A", "k ", "v"},
      {"clave vacia", "A", "", "v"},
      {"seccion vacia", "", "k", "v"},
      {"corchete en la seccion", "A]x", "k", "v"},
      {"salto en la seccion", "A\nB", "k", "v"},
      {"seccion con blancos", " A", "k", "v"},
  };
  for (const auto& c : casos) {
    CIni ini("[A]\nk=1\n");
    EXPECT_FALSE(ini.Fijar(c.seccion, c.clave, c.valor)) << c.nombre;
    // Returning false is not enough: a refused call must also leave the text untouched.
    EXPECT_EQ(ini.Contenido(), "[A]\nk=1\n") << c.nombre;
  }
}

struct CasoEntero {
  std::optional<std::string> valor;
  int esperado;
};

TEST(Ini, EnterosComoLaFuncionDelPerfil) {
  // The default, 50, stands in for a missing or empty value, but text without leading digits gives
  // 0. Reading stops at the first character that does not fit, so "3.9" gives 3, and numbers out
  // of range are clamped: 99999999999 becomes INT_MAX. No other case expects 50, so the default
  // cannot be mistaken for a parsed number.
  const CasoEntero casos[] = {
      {std::nullopt, 50},
      {"", 50},
      {"12", 12},
      {"-7", -7},
      {"+5", 5},
      {"12abc", 12},
      {"abc", 0},
      {"-", 0},
      {"0", 0},
      {"007", 7},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"3.9", 3},
      {"1 2", 1},
  };
  for (const auto& c : casos)
    EXPECT_EQ(EnteroDeValor(c.valor, 50), c.esperado) << c.valor.value_or("<none>");
}

class FicheroIni : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char plantilla[] = "/tmp/tarvimo-ini-XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    dir = plantilla;
  }
  void TearDown() override {
    // An installed function may hold references to locals of the test body, which are gone by now,
    // so it must not outlive the test.
    FijarEscrituraIni(nullptr);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  static void Poner(const std::string& ruta, const std::string& texto) {
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the caller goes on. Binary mode keeps the bytes as given.
    std::ofstream(ruta, std::ios::binary) << texto;
  }
  // A file that cannot be opened gives an empty string, so an empty result does not prove that the
  // file exists.
  static std::string Contenido(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::set<std::string> Nombres(const std::string& d) const {
    std::set<std::string> nombres;
    DIR* h = opendir(d.c_str());
    while (const dirent* e = readdir(h)) {
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        nombres.insert(e->d_name);
    }
    closedir(h);
    return nombres;
  }
  std::string dir;
};

TEST_F(FicheroIni, LeerUnoQueFalta) {
  std::string contenido = "sin tocar";
  bool no_existe = false;
  EXPECT_FALSE(LeerFicheroIni(dir + "/no.INI", &contenido, &no_existe));
  EXPECT_TRUE(no_existe);
  EXPECT_EQ(contenido, "sin tocar");
  // no_existe is still true from the call before, so finding it false afterwards proves that this
  // call set it. A caller can thus tell an absent file from one that is there but cannot be read.
  EXPECT_FALSE(LeerFicheroIni(dir, &contenido, &no_existe)) << "a directory is no settings file";
  EXPECT_FALSE(no_existe);
}

// An ordinary open of a FIFO waits for the other end, and here there is none, so a regression
// would hang the test instead of failing an expectation.
TEST_F(FicheroIni, UnaFifoNoBloquea) {
  const std::string fifo = dir + "/fifo.INI";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string contenido;
  EXPECT_FALSE(LeerFicheroIni(fifo, &contenido));
  EXPECT_FALSE(EscribirFicheroIni(fifo, "[A]\n"));
}

TEST_F(FicheroIni, EscribirCreaFicheroYDirectorios) {
  const std::string ruta = dir + "/a/b/tarvimo.INI";
  ASSERT_TRUE(EscribirFicheroIni(ruta, "[A]\nk=1\n"));
  EXPECT_EQ(Contenido(ruta), "[A]\nk=1\n");
  EXPECT_EQ(Nombres(dir + "/a/b"), std::set<std::string>{"tarvimo.INI"});
}

TEST_F(FicheroIni, EscribirGuardaLosPermisos) {
  const std::string ruta = dir + "/t.INI";
  Poner(ruta, "viejo");
  // An explicit chmod keeps the umask out of the result. A writer that puts a new file in place of
  // the old one has to carry this mode over.
  ASSERT_EQ(chmod(ruta.c_str(), 0640), 0);
  ASSERT_TRUE(EscribirFicheroIni(ruta, "nuevo"));
  struct stat st;
  ASSERT_EQ(stat(ruta.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Contenido(ruta), "nuevo");
}

TEST_F(FicheroIni, EscribirSigueElEnlace) {
  const std::string destino = dir + "/real.INI";
  const std::string enlace = dir + "/enlace.INI";
  Poner(destino, "viejo");
  ASSERT_EQ(symlink(destino.c_str(), enlace.c_str()), 0);
  ASSERT_TRUE(EscribirFicheroIni(enlace, "nuevo"));
  struct stat st;
  // lstat looks at the link itself. Renaming a new file onto the link's path would turn it into a
  // regular file and leave the old text in the target.
  ASSERT_EQ(lstat(enlace.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Contenido(destino), "nuevo");
}

// A full disk in the middle of the write: the old file stays whole and no temporary is left.
TEST_F(FicheroIni, DiscoLlenoDejaElOriginal) {
  const std::string ruta = dir + "/t.INI";
  const std::string original = "[Directorios]\nDirBDRed=/srv/datos/\n";
  Poner(ruta, original);
  int llamadas = 0;
  FijarEscrituraIni([&llamadas](int fd, const void* datos, size_t bytes) -> ssize_t {
    // The first call really writes half of what it is given and reports that short count; the
    // following ones fail with a full disk. The failure therefore comes when part of the new text
    // is already written.
    if (++llamadas == 1) return ::write(fd, datos, bytes / 2);
    errno = ENOSPC;
    return -1;
  });
  EXPECT_FALSE(EscribirFicheroIni(ruta, std::string(4096, 'x')));
  // A second call shows that the writer went on after the short count instead of taking it for
  // success.
  EXPECT_GE(llamadas, 2);
  EXPECT_EQ(Contenido(ruta), original);
  EXPECT_EQ(Nombres(dir), std::set<std::string>{"t.INI"});
}

// A reader in another process sees the old or the new file, never a part of one.
TEST_F(FicheroIni, OtroProcesoNuncaVeMedioFichero) {
  // The two texts differ in letter and length, so a truncated or mixed one equals neither.
  const std::string ruta = dir + "/t.INI";
  const std::string a = "[A]\nk=" + std::string(3000, 'a') + "\n";
  const std::string b = "[A]\nk=" + std::string(9000, 'b') + "\n";
  ASSERT_TRUE(EscribirFicheroIni(ruta, a));
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  const pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    close(tubo[1]);
    // Without O_NONBLOCK the first read of the pipe would wait for the writer's last word, and no
    // settings file would be read meanwhile.
    fcntl(tubo[0], F_SETFL, O_NONBLOCK);
    // Reads until the writer says it is done (not a fixed number of times: a loaded machine
    // could end the reader first, and the writer's last word would then find no one).
    int malas = 0;
    char c;
    const time_t limite = time(nullptr) + 60;
    // Only a byte ends the loop. An empty pipe gives -1 and a parent that ended early gives 0, and
    // in both cases the reader goes on until the time limit and exits with 2.
    while (read(tubo[0], &c, 1) != 1) {
      if (time(nullptr) > limite) _exit(2);
      std::string leido;
      if (LeerFicheroIni(ruta, &leido) && leido != a && leido != b) ++malas;
    }
    // _exit skips the exit handlers and the fixture's teardown, which would delete the directory
    // while the parent is still using it.
    _exit(malas == 0 ? 0 : 1);
  }
  close(tubo[0]);
  // The file starts as a and i = 0 writes b, so each of the 300 writes changes the content.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(EscribirFicheroIni(ruta, i % 2 ? a : b));
  ASSERT_EQ(write(tubo[1], "x", 1), 1);
  close(tubo[1]);
  int estado = 0;
  ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
}

}  // namespace
