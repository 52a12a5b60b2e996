/*
 * Finds the installation data, builds an installation from it and points the settings file at the
 * result. Instalar works in a fixed order: locate the source, create the two directories, refuse
 * if tables are already there, copy, and write the settings last. PrepararInstalacionPorDefecto
 * wraps it for the per-user location and calls it only when neither the settings nor that location
 * already provide an installation.
 */
#include "cli/instalacion.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "store/base_datos.h"
#include "store/configuracion.h"

namespace fs = std::filesystem;

namespace {

// The error_code overloads turn a missing or unreadable directory into a plain false instead of an
// exception.
bool EsInstalacion(const fs::path& dir) {
  std::error_code e;
  return fs::is_directory(dir / "datos", e) && fs::is_directory(dir / "local", e);
}

// An empty path stays empty, so that it does not become the root directory; "/a" gives "/a/" and
// "/a/" is unchanged.
std::string ConBarra(std::string d) {
  if (!d.empty() && d.back() != '/') d += '/';
  return d;
}

// A table of the installation in `dir`, in any case of its name.
bool HayTabla(const std::string& dir, const std::string& nombre) {
  // dir must already end in "/", because the name is appended to it directly.
  std::error_code e;
  return fs::exists(ResolverRuta(dir + nombre), e);
}

// Copies the regular files directly inside origen and skips subdirectories. Files of the same name
// in destino are replaced, so Instalar has to look for existing tables before calling this.
bool CopiarContenido(const fs::path& origen, const fs::path& destino) {
  std::error_code e;
  for (const auto& entrada : fs::directory_iterator(origen, e)) {
    if (!entrada.is_regular_file(e)) continue;
    fs::copy_file(entrada.path(), destino / entrada.path().filename(),
                  fs::copy_options::overwrite_existing, e);
    if (e) {
      std::cerr << "No se ha podido copiar " << entrada.path().string() << ": " << e.message()
                << std::endl;
      return false;
    }
  }
  return !e;
}

}  // namespace

std::string DirectorioDatosInstalacion() {
  // A TARVIMO_DATOS that is set but does not hold both subdirectories ends the search with an
  // empty result; the other places are not tried.
  if (const char* dir = std::getenv("TARVIMO_DATOS"); dir != nullptr && *dir != '\0')
    return EsInstalacion(dir) ? ConBarra(dir) : "";
  std::error_code e;
  const fs::path ejecutable = fs::read_symlink("/proc/self/exe", e);
  if (!e) {
    // Two levels up from the executable: /opt/t/bin/x gives /opt/t, so /opt/t/instalacion is tried
    // first.
    const fs::path prefijo = ejecutable.parent_path().parent_path();
    for (const fs::path& junto : {prefijo / "instalacion", prefijo / TARVIMO_DATOS_INSTALADOS})
      if (EsInstalacion(junto)) return ConBarra(junto.string());
  }
#ifdef TARVIMO_INSTALACION_DIR
  if (EsInstalacion(TARVIMO_INSTALACION_DIR)) return ConBarra(TARVIMO_INSTALACION_DIR);
#endif
  return "";
}

std::string DirectorioInstalacionPorDefecto() {
  if (const char* dir = std::getenv("TARVIMO_INSTALACION"); dir != nullptr && *dir != '\0')
    return dir;
  // A relative XDG_DATA_HOME is ignored and the path is built from HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
    return std::string(xdg) + "/tarvimo";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/tarvimo";
}

bool PrepararInstalacionPorDefecto(const std::string& ruta_ini, std::string* motivo) {
  CConfiguracion configuracion(ruta_ini);
  if (!configuracion.DirectorioRed().empty()) return true;
  const std::string raiz = DirectorioInstalacionPorDefecto();
  const std::string datos = raiz + "/datos/";
  const std::string local = raiz + "/local/";
  // Instalar refuses a directory that already holds CARTERAS, so here the tables are kept and only
  // the settings are pointed at them.
  if (HayTabla(datos, "CARTERAS.DBF")) {
    std::error_code e;
    const fs::path carpetaIni = fs::path(ruta_ini).parent_path();
    if (!carpetaIni.empty()) fs::create_directories(carpetaIni, e);
    if (configuracion.EscribirTexto("Directorios", "DirBDRed", datos) &&
        configuracion.EscribirTexto("Directorios", "DirBDLocal", local))
      return true;
    if (motivo) *motivo = "No se puede escribir el fichero de configuración " + ruta_ini;
    return false;
  }
  if (Instalar(raiz, ruta_ini) == 0) return true;
  if (motivo)
    *motivo = "No se ha podido crear la instalación en " + raiz +
              (DirectorioDatosInstalacion().empty() ? ": no se encuentran los datos de instalación."
                                                    : ".");
  return false;
}

int Instalar(const std::string& directorio, const std::string& ruta_ini) {
  const std::string origen = DirectorioDatosInstalacion();
  if (origen.empty()) {
    std::cerr << "No se encuentran los datos de instalación (compile el programa o indique "
                 "TARVIMO_DATOS)."
              << std::endl;
    return 1;
  }
  std::error_code e;
  fs::create_directories(directorio, e);
  // The path stored in the settings must not depend on the working directory: "./t" given in
  // /home/u becomes /home/u/t/datos/.
  const fs::path raiz = fs::absolute(directorio, e);
  const std::string datos = ConBarra((raiz / "datos").lexically_normal().string());
  const std::string local = ConBarra((raiz / "local").lexically_normal().string());
  fs::create_directories(datos, e);
  fs::create_directories(local, e);
  if (e) {
    std::cerr << "No se puede crear " << datos << ": " << e.message() << std::endl;
    return 1;
  }
  // Both tables are checked before the first copy, since the copy overwrites; catalogues and other
  // files already there are replaced.
  for (const char* tabla : {"CARTERAS.DBF", "OPERACIONES.DBF"}) {
    if (HayTabla(datos, tabla)) {
      std::cerr << "Ya existe " << datos << tabla << ": no se sobrescriben las tablas."
                << std::endl;
      return 1;
    }
  }
  if (!CopiarContenido(fs::path(origen) / "datos", datos) ||
      !CopiarContenido(fs::path(origen) / "local", local))
    return 1;

  // Reached only after both copies succeed, so a failed copy leaves the settings file as it was.
  const fs::path carpetaIni = fs::path(ruta_ini).parent_path();
  if (!carpetaIni.empty()) fs::create_directories(carpetaIni, e);
  CConfiguracion configuracion(ruta_ini);
  if (!configuracion.EscribirTexto("Directorios", "DirBDRed", datos) ||
      !configuracion.EscribirTexto("Directorios", "DirBDLocal", local)) {
    std::cerr << "No se puede escribir el fichero de configuración " << ruta_ini << std::endl;
    return 1;
  }
  // The installation brings the libraries of the four languages, so it offers all four, unless
  // the settings already say which.
  if (configuracion.LeerTexto("Idioma", "IdioDisp", "").empty())
    configuracion.EscribirTexto("Idioma", "IdioDisp", "1111");
  std::cout << "Instalación creada en " << raiz.string() << std::endl;
  return 0;
}
