// The default installation a program started from the desktop makes for itself, and the
// installed program finding its installation data under its own prefix.

#include "document/instalacion.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "directorio_temporal.h"
#include "ejecutar.h"
#include "store/configuracion.h"

namespace {

namespace fs = std::filesystem;

// Points TARVIMO_INSTALACION at a directory of the test for its lifetime.
class CVariable {
 public:
  CVariable(const char* nombre, const std::string& valor) : nombre(nombre) {
    if (const char* v = std::getenv(nombre)) anterior = v, habia = true;
    setenv(nombre, valor.c_str(), 1);
  }
  ~CVariable() {
    if (habia)
      setenv(nombre, anterior.c_str(), 1);
    else
      unsetenv(nombre);
  }

 private:
  const char* nombre;
  std::string anterior;
  bool habia = false;
};

TEST(InstalacionPorDefecto, LaPrimeraVezSeCreaYDespuesSeRespeta) {
  CDirectorioTemporal dir;
  const std::string raiz = dir.Ruta() + "usuario/tarvimo";
  CVariable variable("TARVIMO_INSTALACION", raiz);
  const std::string ini = dir.Ruta() + "config/tarvimo.INI";
  std::string motivo;

  // No settings file at all: the installation is made, the settings point at it, and the help
  // books come with the language libraries.
  ASSERT_TRUE(PrepararInstalacionPorDefecto(ini, &motivo)) << motivo;
  CConfiguracion configuracion(ini);
  EXPECT_EQ(configuracion.DirectorioRed(), raiz + "/datos/");
  EXPECT_EQ(configuracion.DirectorioLocal(), raiz + "/local/");
  for (const char* f : {"datos/CARTERAS.DBF", "datos/OPERACIONES.DBF", "local/ZE99V_E.HLP",
                        "local/ZE99V_V.HLP", "local/RKD99W_C.DLL", "local/CAMPOS_G.DBF"})
    EXPECT_TRUE(ExisteRuta(raiz + "/" + f)) << f;

  // The tables now hold the user's work; a later start changes nothing.
  const std::string tabla = raiz + "/datos/CARTERAS.DBF";
  std::string trabajo = LeerFichero(tabla);
  trabajo += "marca";
  ASSERT_TRUE(EscribirFichero(tabla, trabajo));
  ASSERT_TRUE(PrepararInstalacionPorDefecto(ini, &motivo)) << motivo;
  EXPECT_EQ(LeerFichero(tabla), trabajo);

  // The settings file lost: it is pointed at the installation again, never over its tables.
  fs::remove(ini);
  ASSERT_TRUE(PrepararInstalacionPorDefecto(ini, &motivo)) << motivo;
  EXPECT_EQ(CConfiguracion(ini).DirectorioRed(), raiz + "/datos/");
  EXPECT_EQ(LeerFichero(tabla), trabajo);
}

TEST(InstalacionPorDefecto, UnDirectorioConfiguradoNoSeCambia) {
  CDirectorioTemporal dir;
  CVariable variable("TARVIMO_INSTALACION", dir.Ruta() + "defecto");
  const std::string ini = dir.Ruta() + "tarvimo.INI";
  // A network drive not mounted now: the program must report it, not start an empty register.
  CConfiguracion(ini).EscribirTexto("Directorios", "DirBDRed", "/mnt/red/tarvimo/");
  std::string motivo;
  EXPECT_TRUE(PrepararInstalacionPorDefecto(ini, &motivo));
  EXPECT_EQ(CConfiguracion(ini).DirectorioRed(), "/mnt/red/tarvimo/");
  EXPECT_FALSE(ExisteRuta(dir.Ruta() + "defecto"));
}

TEST(InstalacionPorDefecto, SinDatosDeInstalacionLoDice) {
  CDirectorioTemporal dir;
  CVariable variable("TARVIMO_INSTALACION", dir.Ruta() + "defecto");
  CVariable datos("TARVIMO_DATOS", dir.Ruta() + "no-hay");
  std::string motivo;
  EXPECT_FALSE(PrepararInstalacionPorDefecto(dir.Ruta() + "tarvimo.INI", &motivo));
  EXPECT_NE(motivo.find("no se encuentran los datos de instalación"), std::string::npos) << motivo;
}

// `cmake --install` into a prefix: the installed tarvimo-cli takes its installation data from
// prefix/share/tarvimo/instalacion, not from the build tree it was compiled in.
TEST(ProgramaInstalado, UsaLosDatosDeSuPrefijo) {
  CDirectorioTemporal dir;
  const std::string prefijo = dir.Ruta() + "prefijo";
  const CEjecucion instalar =
      Ejecutar({TARVIMO_CMAKE, "--install", TARVIMO_BINARY_DIR, "--prefix", prefijo}, "", {}, 120);
  ASSERT_EQ(instalar.estado, 0) << instalar.errores;
  const std::string datos = prefijo + "/share/tarvimo/instalacion/";
  for (const char* f : {"bin/tarvimo-cli", "share/applications/tarvimo.desktop",
                        "share/icons/hicolor/scalable/apps/tarvimo.svg",
                        "share/icons/hicolor/48x48/apps/tarvimo.png"})
    EXPECT_TRUE(ExisteRuta(prefijo + "/" + f)) << f;
  for (const char* l : {"E", "C", "G", "V"})
    EXPECT_TRUE(ExisteRuta(datos + "local/ZE99V_" + l + ".HLP")) << l;
  // A mark that only the installed data carries shows which copy the program used.
  ASSERT_TRUE(EscribirFichero(datos + "local/MARCA.TXT", "instalado"));
  const CEjecucion r = Ejecutar({prefijo + "/bin/tarvimo-cli", "--ini", dir.Ruta() + "t.INI",
                                 "instalar", dir.Ruta() + "usuario"},
                                "", {"TARVIMO_DATOS="});
  ASSERT_EQ(r.estado, 0) << r.errores;
  EXPECT_EQ(LeerFichero(dir.Ruta() + "usuario/local/MARCA.TXT"), "instalado");
  EXPECT_TRUE(ExisteRuta(dir.Ruta() + "usuario/datos/CARTERAS.DBF"));
}

// The Debian package of the build, unpacked as dpkg would: the libraries the programs link are
// its dependencies (without them the package installs on a clean machine and then cannot start),
// it carries the two programs and nothing of the build machine, and the programs it unpacks take
// their installation data from where the package puts it.
TEST(PaqueteDebian, DependeDeSusBibliotecasYLlevaSusDatos) {
#ifndef TARVIMO_DPKG_DEB
  GTEST_SKIP() << "sin el programa de escritorio o sin dpkg-deb y dpkg-shlibdeps";
#else
  CDirectorioTemporal dir;
  const CEjecucion cpack =
      Ejecutar({TARVIMO_CPACK, "-G", "DEB", "--config",
                std::string(TARVIMO_BINARY_DIR) + "/CPackConfig.cmake", "-B", dir.Ruta() + "deb"},
               "", {}, 300);
  ASSERT_EQ(cpack.estado, 0) << cpack.salida << cpack.errores;
  std::string paquete;
  for (const auto& entrada : fs::directory_iterator(dir.Ruta() + "deb"))
    if (entrada.path().extension() == ".deb") paquete = entrada.path().string();
  ASSERT_FALSE(paquete.empty()) << cpack.salida;

  const CEjecucion depende = Ejecutar({TARVIMO_DPKG_DEB, "-f", paquete, "Depends"});
  ASSERT_EQ(depende.estado, 0) << depende.errores;
  for (const char* biblioteca : {"libqt6widgets6", "libqt6gui6", "libqt6printsupport6",
                                 "libqt6network6", "libstdc++6", "libc6"})
    EXPECT_NE(depende.salida.find(biblioteca), std::string::npos)
        << biblioteca << " falta en Depends: " << depende.salida;

  const std::string raiz = dir.Ruta() + "raiz/";
  const CEjecucion extraer = Ejecutar({TARVIMO_DPKG_DEB, "-x", paquete, raiz});
  ASSERT_EQ(extraer.estado, 0) << extraer.errores;
  std::vector<std::string> programas;
  for (const auto& entrada : fs::directory_iterator(raiz + "usr/bin"))
    programas.push_back(entrada.path().filename().string());
  std::sort(programas.begin(), programas.end());
  EXPECT_EQ(programas, (std::vector<std::string>{"tarvimo", "tarvimo-cli"}));
  const std::string datos = raiz + "usr/share/tarvimo/instalacion/";
  for (const std::string f : {"usr/share/applications/tarvimo.desktop",
                              "usr/share/icons/hicolor/256x256/apps/tarvimo.png",
                              "usr/share/icons/hicolor/scalable/apps/tarvimo.svg"})
    EXPECT_TRUE(ExisteRuta(raiz + f)) << f;
  for (const char* l : {"E", "C", "G", "V"}) {
    EXPECT_TRUE(ExisteRuta(datos + "local/ZE99V_" + l + ".HLP")) << l;
    EXPECT_TRUE(ExisteRuta(datos + "local/RKD99W_" + l + ".DLL")) << l;
  }
  // What a Debian user looks for: the manual pages, completion, copyright and changelog.
  for (const std::string f :
       {"usr/share/man/man1/tarvimo.1.gz", "usr/share/man/man1/tarvimo-cli.1.gz",
        "usr/share/bash-completion/completions/tarvimo-cli", "usr/share/doc/tarvimo/copyright",
        "usr/share/doc/tarvimo/changelog.gz"})
    EXPECT_TRUE(ExisteRuta(raiz + f)) << f;
#ifdef TARVIMO_LINTIAN
  // Debian's checker finds no error and no warning, but the Windows-1252 code tables, which
  // are in that encoding on purpose (they are the tables' own bytes).
  const CEjecucion lintian =
      Ejecutar({TARVIMO_LINTIAN, "--no-tag-display-limit", paquete}, "", {}, 300);
  std::istringstream lineas(lintian.salida + lintian.errores);
  for (std::string l; std::getline(lineas, l);) {
    const bool grave = l.rfind("E: ", 0) == 0 || l.rfind("W: ", 0) == 0;
    if (grave && l.find("national-encoding") == std::string::npos) ADD_FAILURE() << l;
  }
#endif
  ASSERT_TRUE(EscribirFichero(datos + "local/MARCA.TXT", "paquete"));
  const CEjecucion r = Ejecutar({raiz + "usr/bin/tarvimo-cli", "--ini", dir.Ruta() + "t.INI",
                                 "instalar", dir.Ruta() + "usuario"},
                                "", {"TARVIMO_DATOS="});
  ASSERT_EQ(r.estado, 0) << r.errores;
  EXPECT_EQ(LeerFichero(dir.Ruta() + "usuario/local/MARCA.TXT"), "paquete");
#endif
}

}  // namespace

namespace {

// An empty directory name is no directory: it must not turn into the current one.
TEST(InstalacionPorDefecto, UnDirectorioVacioSeRechaza) {
  CDirectorioTemporal dir;
  const std::string ini = dir.Ruta() + "tarvimo.INI";
  char antes[4096];
  ASSERT_NE(getcwd(antes, sizeof antes), nullptr);
  ASSERT_EQ(chdir(dir.Ruta().c_str()), 0);
  std::string motivo;
  const bool creada = CrearInstalacion("", ini, &motivo);
  ASSERT_EQ(chdir(antes), 0);
  EXPECT_FALSE(creada);
  EXPECT_FALSE(motivo.empty());
  EXPECT_FALSE(ExisteRuta(dir.Ruta() + "datos"));
  EXPECT_FALSE(ExisteRuta(ini)) << "the settings are not pointed anywhere";
}

}  // namespace
