/*
 * Exercises CConfiguracion and the free function SistemaFicherosDeRed against real INI files,
 * directories and environment variables. The main fixture gives a test its own temporary directory
 * and an INI path inside it. Test bodies write raw text to that path, build a CConfiguracion on it
 * and compare its answers, or the bytes left on disk, with expected values. Most rules are tables
 * of cases run in a loop, with the input printed on failure. A second fixture, derived from the
 * first, also saves and restores the process environment, which the default path depends on.
 */
#include "store/configuracion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

// SetUp only chooses the INI path and does not create the file, so a test that skips Ini() runs
// with no settings at all.
class Configuracion : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char plantilla[] = "/tmp/tarvimo-cfg-XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    // The slash stays on the end because the tests append file names directly to dir.
    dir = std::string(plantilla) + "/";
    ini = dir + "tarvimo.INI";
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  void Ini(const std::string& texto) const { Poner(ini, texto); }
  static void Poner(const std::string& ruta, const std::string& texto) {
    // Binary mode keeps "\r\n" as written. The temporary stream is closed at the end of this
    // statement, so the text is on disk before the caller reads it back. Existing content is
    // replaced.
    std::ofstream(ruta, std::ios::binary) << texto;
  }
  // A file that cannot be opened comes back as an empty string, so use Existe to tell a missing
  // file from an empty one.
  static std::string Contenido(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static bool Existe(const std::string& ruta) { return access(ruta.c_str(), F_OK) == 0; }

  std::string dir;
  std::string ini;
};

TEST_F(Configuracion, SinFicheroTodoPorDefecto) {
  CConfiguracion c(ini);
  bool sondeada = false;
  // The assignment both records the call and returns true, so consulting the probe by mistake
  // would also turn RedEsRemota true.
  c.FijarSondaRed([&sondeada](const std::string&) { return sondeada = true; });
  EXPECT_EQ(c.IdiomaActual(), 'e');
  EXPECT_EQ(c.DirectorioRed(), "");
  EXPECT_EQ(c.DirectorioLocal(), "");
  EXPECT_EQ(c.MaximoTitulares(), 50);
  c.LeerDisponibilidad();
  EXPECT_TRUE(c.IdiomaDisponible(0));
  EXPECT_FALSE(c.IdiomaDisponible(1));
  EXPECT_FALSE(c.IdiomaDisponible(2));
  EXPECT_FALSE(c.IdiomaDisponible(3));
  EXPECT_FALSE(c.RedEsRemota());
  EXPECT_FALSE(sondeada) << "an empty database directory is local without asking";
  EXPECT_EQ(c.LeerTexto("Aplicacion", "Introduccion", "x"), "x");
  EXPECT_EQ(c.LeerEntero("Aplicacion", "Introduccion", 1), 1);
  EXPECT_FALSE(Existe(ini)) << "reading never creates the file";
}

struct CasoTitulares {
  const char* linea;  // nullptr: no key
  int esperado;
};

// 50 is both the default and the ceiling: 51 and 80 give 50, while 49 stays 49. There is no floor,
// so -2 passes through. Text that is not a number gives 0, but an empty value counts as a missing
// key and gives 50.
TEST_F(Configuracion, MaximoTitulares) {
  const CasoTitulares casos[] = {
      {"MaxDeclar=80", 50}, {"MaxDeclar=50", 50},  {"MaxDeclar=51", 50}, {"MaxDeclar=49", 49},
      {"MaxDeclar=3", 3},   {"MaxDeclar=0", 0},    {"MaxDeclar=-2", -2}, {"MaxDeclar=abc", 0},
      {"MaxDeclar=", 50},   {"maxdeclar = 7 ", 7}, {nullptr, 50},
  };
  for (const auto& c : casos) {
    // The filler key keeps the section present, so this case tests a missing key and not a missing
    // section.
    Ini(std::string("[Parametros]\n") + (c.linea ? c.linea : "Otra=1") + "\n");
    EXPECT_EQ(CConfiguracion(ini).MaximoTitulares(), c.esperado) << (c.linea ? c.linea : "none");
  }
}

struct CasoIdioma {
  const char* linea;
  char esperado;
};

// The answer is the first character after leading blanks, with its case kept and no check against
// known languages: "es" gives 'e', "C" stays 'C' and 'x' is accepted. An empty value or a missing
// key gives 'e'.
TEST_F(Configuracion, IdiomaActual) {
  const CasoIdioma casos[] = {
      {"IdiomaV=es", 'e'}, {"IdiomaV=C", 'C'},   {"IdiomaV=v", 'v'}, {"IdiomaV=x", 'x'},
      {"IdiomaV=", 'e'},   {"IdiomaV= g ", 'g'}, {"IDIOMAV=g", 'g'}, {"Otra=c", 'e'},
  };
  for (const auto& c : casos) {
    Ini(std::string("[Idioma]\n") + c.linea + "\n");
    EXPECT_EQ(CConfiguracion(ini).IdiomaActual(), c.esperado) << c.linea;
  }
}

struct CasoDisponibilidad {
  const char* linea;
  const char* esperado;  // the four answers as 0/1
};

// The value must have exactly four characters. "10" and "11111" are both dropped whole for the
// default "1000", not padded or cut. Within four characters an 'x' counts as 0, so "1x1x" reads as
// "1010".
TEST_F(Configuracion, IdiomasDisponibles) {
  const CasoDisponibilidad casos[] = {
      {"IdioDisp=1111", "1111"}, {"IdioDisp=1010", "1010"},  {"IdioDisp=0001", "0001"},
      {"IdioDisp=10", "1000"},   {"IdioDisp=11111", "1000"}, {"IdioDisp=", "1000"},
      {"IdioDisp=1x1x", "1010"}, {"Otra=1111", "1000"},
  };
  for (const auto& c : casos) {
    Ini(std::string("[Idioma]\n") + c.linea + "\n");
    CConfiguracion conf(ini);
    conf.LeerDisponibilidad();
    std::string visto;
    for (int i = 0; i < 4; ++i) visto += conf.IdiomaDisponible(i) ? '1' : '0';
    EXPECT_EQ(visto, c.esperado) << c.linea;
    // Indexes on either side of 0 to 3 must answer false, even when all four languages are
    // available.
    EXPECT_FALSE(conf.IdiomaDisponible(-1));
    EXPECT_FALSE(conf.IdiomaDisponible(4));
  }
}

TEST_F(Configuracion, DisponibilidadSeLeeUnaSolaVez) {
  Ini("[Idioma]\nIdioDisp=1111\n");
  CConfiguracion c(ini);
  EXPECT_FALSE(c.IdiomaDisponible(3)) << "before the start-up reading only Castilian";
  c.LeerDisponibilidad();
  // A fresh read of this text would make language 3 unavailable, so the true below can only come
  // from the values kept by LeerDisponibilidad.
  Ini("[Idioma]\nIdioDisp=1000\n");
  EXPECT_TRUE(c.IdiomaDisponible(3)) << "the start-up reading stands";
}

// Unlike availability, these getters hold no copy: one object, built before the file exists, must
// follow two rewrites and then the removal of the file.
TEST_F(Configuracion, CadaLecturaLeeElFicheroAhora) {
  CConfiguracion c(ini);
  Ini("[Directorios]\nDirBDLocal=/uno/\n[Idioma]\nIdiomaV=c\n");
  EXPECT_EQ(c.DirectorioLocal(), "/uno/");
  EXPECT_EQ(c.IdiomaActual(), 'c');
  Ini("[Directorios]\nDirBDLocal=/dos/\n[Idioma]\nIdiomaV=g\n");
  EXPECT_EQ(c.DirectorioLocal(), "/dos/");
  EXPECT_EQ(c.IdiomaActual(), 'g');
  std::remove(ini.c_str());
  EXPECT_EQ(c.DirectorioLocal(), "");
}

TEST_F(Configuracion, EscribirConservaElResto) {
  // The sample mixes a comment, blank lines, "\r\n" endings and a section after the edited one, so
  // that the exact comparison below catches a loss in any of them.
  const std::string antes =
      "; instalacion de prueba\r\n[Directorios]\r\nDirBDRed=/srv/datos/\r\n\r\n"
      "[Idioma]\r\nIdiomaV=e\r\n\r\n[Otra]\r\nx=1\r\n";
  Ini(antes);
  CConfiguracion c(ini);
  ASSERT_TRUE(c.EscribirTexto("Idioma", "IdiomaV", "v"));
  ASSERT_TRUE(c.EscribirEntero("Aplicacion", "Introduccion", 0));
  // The changed value is replaced in its own line. The new section goes at the end after a blank
  // line, using the "\r\n" of the existing text; a file created from nothing gets "\n", as the
  // next test shows.
  EXPECT_EQ(Contenido(ini),
            "; instalacion de prueba\r\n[Directorios]\r\nDirBDRed=/srv/datos/\r\n\r\n"
            "[Idioma]\r\nIdiomaV=v\r\n\r\n[Otra]\r\nx=1\r\n\r\n[Aplicacion]\r\nIntroduccion=0\r\n");
  EXPECT_EQ(c.IdiomaActual(), 'v');
  EXPECT_EQ(c.LeerEntero("aplicacion", "introduccion", 1), 0);
  EXPECT_EQ(c.DirectorioRed(), "/srv/datos/");
}

TEST_F(Configuracion, EscribirCreaElFicheroYSuDirectorio) {
  CConfiguracion c(dir + "nuevo/tarvimo.INI");
  ASSERT_TRUE(c.EscribirTexto("Idioma", "IdiomaV", "c"));
  EXPECT_EQ(Contenido(dir + "nuevo/tarvimo.INI"), "[Idioma]\nIdiomaV=c\n");
}

TEST_F(Configuracion, NoSobrescribeLoQueNoPuedeLeer) {
  // A directory at the INI path exists but cannot be read as a file, whatever rights the user
  // running the tests has.
  ASSERT_EQ(mkdir(ini.c_str(), 0700), 0);
  CConfiguracion c(ini);
  EXPECT_FALSE(c.EscribirTexto("Idioma", "IdiomaV", "c"));
  struct stat st;
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(Configuracion, NoEscribeSaltosDeLinea) {
  Ini("[Directorios]\nDirBDRed=/a/\n");
  CConfiguracion c(ini);
  // Written as it stands, this value would add a [Parametros] section with MaxDeclar=9, and
  // MaximoTitulares would then answer 9 instead of 50. The write must be refused whole, leaving
  // the old value.
  EXPECT_FALSE(c.EscribirTexto("Directorios", "DirBDRed", "/b/\n[Parametros]\nMaxDeclar=9"));
  EXPECT_EQ(Contenido(ini), "[Directorios]\nDirBDRed=/a/\n");
  EXPECT_EQ(c.MaximoTitulares(), 50);
}

struct CasoResultados {
  const char* nombre;
  std::vector<std::string> ficheros;  // created in the local directory
  bool f2, f3;
};

// Names match without regard to case but must match in full: a ".bak" suffix or a leading "X" is a
// different file.
TEST_F(Configuracion, ExistenciaDeResultados) {
  const CasoResultados casos[] = {
      {"ninguno", {}, false, false},
      {"solo F3", {"GANPERF3.DAT"}, false, true},
      {"solo F2", {"GANPERF2.DAT"}, true, false},
      {"ambos", {"GANPERF2.DAT", "GANPERF3.DAT"}, true, true},
      {"en minusculas", {"ganperf2.dat", "GanPerF3.Dat"}, true, true},
      {"otro nombre", {"GANPERF2.DAT.bak", "XGANPERF3.DAT"}, false, false},
  };
  for (const auto& c : casos) {
    const std::string local = dir + "local/";
    // Files left by the previous case would be counted in this one, and mkdir would fail on a
    // directory that already exists.
    std::system(("rm -rf '" + local + "'").c_str());
    ASSERT_EQ(mkdir(local.c_str(), 0700), 0);
    for (const auto& f : c.ficheros) Poner(local + f, "x");
    Ini("[Directorios]\nDirBDLocal=" + local + "\n");
    CConfiguracion conf(ini);
    EXPECT_EQ(conf.ExisteResultadoF2(), c.f2) << c.nombre;
    EXPECT_EQ(conf.ExisteResultadoF3(), c.f3) << c.nombre;
    EXPECT_EQ(conf.ExistenResultados(), c.f2 || c.f3) << c.nombre;
  }
}

TEST_F(Configuracion, UnDirectorioNoEsUnResultado) {
  ASSERT_EQ(mkdir((dir + "GANPERF2.DAT").c_str(), 0700), 0);
  Ini("[Directorios]\nDirBDLocal=" + dir + "\n");
  EXPECT_FALSE(CConfiguracion(ini).ExisteResultadoF2());
}

// Settings written by hand seldom end a directory with "/": a file name joins it as a path, never
// glued to its last component.
TEST_F(Configuracion, UnDirectorioSinBarraSeUneComoRuta) {
  struct Caso {
    const char* escrito;
    const char* leido;
  };
  // A slash is added unless the text already ends in "/" or "\". The empty value stays empty,
  // since "/" would turn the current directory into the root.
  const Caso casos[] = {
      {"/srv/datos", "/srv/datos/"},
      {"/srv/datos/", "/srv/datos/"},
      {"datos", "datos/"},
      {"/", "/"},
      {"\\\\srv\\datos\\", "\\\\srv\\datos\\"},
      {"", ""},
  };
  for (const auto& c : casos) {
    Ini(std::string("[Directorios]\nDirBDRed=") + c.escrito + "\nDirBDLocal=" + c.escrito + "\n");
    CConfiguracion conf(ini);
    EXPECT_EQ(conf.DirectorioRed(), c.leido) << c.escrito;
    EXPECT_EQ(conf.DirectorioLocal(), c.leido) << c.escrito;
  }

  ASSERT_EQ(mkdir((dir + "sub").c_str(), 0700), 0);
  // This is the path that plain joining of "sub" and the file name would produce, so it acts as a
  // decoy for both the search and the deletion.
  Poner(dir + "subGANPERF2.DAT", "x");
  Ini("[Directorios]\nDirBDLocal=" + dir + "sub\n");
  CConfiguracion c(ini);
  EXPECT_FALSE(c.ExisteResultadoF2()) << "a file beside the directory is not its results";
  // The same object must notice the new file, so the existence answer cannot be remembered from
  // the check above.
  Poner(dir + "sub/GANPERF2.DAT", "x");
  EXPECT_TRUE(c.ExisteResultadoF2());
  c.BorrarResultados();
  EXPECT_FALSE(Existe(dir + "sub/GANPERF2.DAT"));
  EXPECT_TRUE(Existe(dir + "subGANPERF2.DAT"));
}

TEST_F(Configuracion, DirectorioLocalVacioEsElActual) {
  char antes[4096];
  ASSERT_NE(getcwd(antes, sizeof antes), nullptr);
  // The working directory belongs to the whole process, so it is saved first and restored at the
  // end. The INI path is absolute and is not affected; with no file there, the local directory is
  // empty.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  Poner("GANPERF3.DAT", "x");
  CConfiguracion c(ini);
  EXPECT_TRUE(c.ExisteResultadoF3());
  c.BorrarResultados();
  EXPECT_FALSE(Existe("GANPERF3.DAT"));
  ASSERT_EQ(chdir(antes), 0);
}

// On a case-sensitive file system two spellings of one name can exist together, and removing only
// the first match would leave results behind. GANPERF4.DAT and otro.DAT check that the match is
// not a looser pattern.
TEST_F(Configuracion, BorrarResultadosBorraTodasLasGrafias) {
  for (const char* f :
       {"GANPERF2.DAT", "ganperf2.dat", "GANPERF3.DAT", "otro.DAT", "GANPERF4.DAT"}) {
    Poner(dir + f, "x");
  }
  Ini("[Directorios]\nDirBDLocal=" + dir + "\n");
  CConfiguracion c(ini);
  c.BorrarResultados();
  EXPECT_FALSE(c.ExistenResultados());
  EXPECT_FALSE(Existe(dir + "GANPERF2.DAT"));
  EXPECT_FALSE(Existe(dir + "ganperf2.dat"));
  EXPECT_FALSE(Existe(dir + "GANPERF3.DAT"));
  EXPECT_TRUE(Existe(dir + "otro.DAT"));
  EXPECT_TRUE(Existe(dir + "GANPERF4.DAT"));
  EXPECT_TRUE(Existe(ini));
  c.BorrarResultados();  // nothing left: nothing happens
  EXPECT_TRUE(Existe(dir + "otro.DAT"));
}

TEST_F(Configuracion, BorrarResultadosSinDirectorio) {
  Ini("[Directorios]\nDirBDLocal=" + dir + "no/existe/\n");
  CConfiguracion c(ini);
  c.BorrarResultados();
  EXPECT_FALSE(c.ExistenResultados());
}

struct CasoSonda {
  const char* red;
  const char* sondeado;  // nullptr: the probe must not be called
};

// The probe receives the directory after the closing slash is added, so "datos" arrives as
// "datos/". A path with backslashes arrives as ".", the current directory, because that is where
// its files would be looked for.
TEST_F(Configuracion, RedEsRemotaSondeaElDirectorioDeLasTablas) {
  const CasoSonda casos[] = {
      {"/srv/datos/", "/srv/datos/"}, {"/mnt/nfs", "/mnt/nfs/"},
      {"datos/", "datos/"},           {"datos", "datos/"},
      {"\\\\servidor\\datos\\", "."}, {"/", "/"},
  };
  for (const auto& c : casos) {
    Ini(std::string("[Directorios]\nDirBDRed=") + c.red + "\n");
    CConfiguracion conf(ini);
    // An empty optional means the probe was not called, which a plain string could not tell apart
    // from a call with empty text.
    std::optional<std::string> visto;
    conf.FijarSondaRed([&visto](const std::string& d) {
      visto = d;
      return true;
    });
    EXPECT_TRUE(conf.RedEsRemota()) << c.red;
    EXPECT_EQ(visto, c.sondeado) << c.red;
  }
}

// No probe is set here, so the built-in one answers. A directory that does not exist must count as
// local and not as an error.
TEST_F(Configuracion, RedEsRemotaConLaSondaDelSistema) {
  Ini("[Directorios]\nDirBDRed=" + dir + "\n");
  EXPECT_FALSE(CConfiguracion(ini).RedEsRemota()) << "a temporary directory is local";
  Ini("[Directorios]\nDirBDRed=" + dir + "no/existe/\n");
  EXPECT_FALSE(CConfiguracion(ini).RedEsRemota());
  char antes[4096];
  ASSERT_NE(getcwd(antes, sizeof antes), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);  // such a path names files of the current directory
  Ini("[Directorios]\nDirBDRed=\\\\servidor\\datos\\\n");
  EXPECT_FALSE(CConfiguracion(ini).RedEsRemota()) << "a network path without a drive letter";
  ASSERT_EQ(chdir(antes), 0);
  EXPECT_FALSE(CConfiguracion::DirectorioEnRed("/proc/"));
  EXPECT_FALSE(CConfiguracion::DirectorioEnRed(""));
  Poner(dir + "fichero", "x");
  EXPECT_FALSE(CConfiguracion::DirectorioEnRed(dir + "fichero"));
}

// One file system as the system reports it: its numeric type, the type name of its mount, and
// whether it counts as a network one.
struct CasoTipo {
  uint64_t tipo;
  const char* montaje;
  bool red;
};

// The number alone is not enough: 0x65735546 appears with four names, and "fuseblk" is local while
// "fuse.sshfs" and an empty name are remote. The sign-extended row has the same low 32 bits as the
// first "cifs" row, so the upper half must not affect the answer.
TEST(SistemaFicheros, QueCuentaComoRed) {
  const CasoTipo casos[] = {
      {0x6969, "nfs", true},
      {0x6969, "nfs4", true},
      {0xFF534D42, "cifs", true},
      {0xFE534D42, "smb3", true},
      {0xFFFFFFFFFF534D42ull, "cifs", true},  // f_type sign-extended by a 32-bit ABI
      {0x517B, "smbfs", true},
      {0x01021997, "9p", true},
      {0x00C36400, "ceph", true},
      {0x5346414F, "afs", true},
      {0x6B414653, "afs", true},
      {0x73757245, "coda", true},
      {0x65735546, "fuse.sshfs", true},
      {0x65735546, "fuse.gvfsd-fuse", true},
      {0x65735546, "fuseblk", false},
      {0x65735546, "", true},
      {0xEF53, "ext4", false},
      {0x01021994, "tmpfs", false},
      {0x58465342, "xfs", false},
      {0x9123683E, "btrfs", false},
      {0x794C7630, "overlay", false},
      {0x9FA0, "proc", false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(SistemaFicherosDeRed(c.tipo, c.montaje), c.red)
        << std::hex << c.tipo << " " << c.montaje;
  }
}

// Environment changes outlive a test within the process, so tests that set variables need this
// fixture to keep them from reaching later ones.
class Entorno : public Configuracion {
 protected:
  void SetUp() override {
    Configuracion::SetUp();
    for (const char* v : {"TARVIMO_INI", "XDG_CONFIG_HOME", "HOME"}) {
      const char* valor = getenv(v);
      // The value is copied because a later setenv or unsetenv may invalidate the pointer from
      // getenv. nullopt records a variable that was not set, which must be unset again and not
      // restored as empty.
      guardadas.emplace_back(v, valor ? std::optional<std::string>(valor) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [nombre, valor] : guardadas) {
      if (valor) {
        setenv(nombre.c_str(), valor->c_str(), 1);
      } else {
        unsetenv(nombre.c_str());
      }
    }
    Configuracion::TearDown();
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> guardadas;
};

// The steps go down the order of precedence: TARVIMO_INI, then XDG_CONFIG_HOME, then HOME with
// ".config". Each step relies on the variables left by the ones before it.
TEST_F(Entorno, RutaPorDefecto) {
  setenv("TARVIMO_INI", "/otro/sitio/prueba.ini", 1);
  EXPECT_EQ(CConfiguracion::RutaPorDefecto(), "/otro/sitio/prueba.ini");

  // An empty variable counts as unset. The xdg directory does not exist yet, so the path must be
  // built without needing the file to be there.
  setenv("TARVIMO_INI", "", 1);
  setenv("XDG_CONFIG_HOME", (dir + "xdg").c_str(), 1);
  EXPECT_EQ(CConfiguracion::RutaPorDefecto(), dir + "xdg/tarvimo/tarvimo.INI");

  unsetenv("TARVIMO_INI");
  ASSERT_EQ(mkdir((dir + "xdg").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "xdg/tarvimo").c_str(), 0700), 0);
  // The file exists under another spelling, and the answer must be that spelling; otherwise a
  // second file would be created beside it on a case-sensitive system.
  Poner(dir + "xdg/tarvimo/TARVIMO.ini", "[Idioma]\nIdiomaV=g\n");
  EXPECT_EQ(CConfiguracion::RutaPorDefecto(), dir + "xdg/tarvimo/TARVIMO.ini");

  // A relative XDG_CONFIG_HOME is ignored, giving the same HOME path as when it is unset below.
  setenv("XDG_CONFIG_HOME", "relativo", 1);
  setenv("HOME", (dir + "casa").c_str(), 1);
  EXPECT_EQ(CConfiguracion::RutaPorDefecto(), dir + "casa/.config/tarvimo/tarvimo.INI");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(CConfiguracion::RutaPorDefecto(), dir + "casa/.config/tarvimo/tarvimo.INI");
}

}  // namespace
