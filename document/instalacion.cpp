/*
 * Finds the installation data, chooses the user's default directory and builds an installation
 * there. PrepararInstalacionPorDefecto decides from the settings and the tables on disk whether to
 * do nothing, point the settings at existing tables or call CrearInstalacion. CrearInstalacion
 * works in a fixed order: check for tables, copy the files, then write the settings, so a refused
 * or failed copy never gets as far as pointing the settings at the new directories.
 */
#include "document/instalacion.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "store/base_datos.h"
#include "store/configuracion.h"

namespace fs = std::filesystem;

namespace {

// Both subdirectories must exist. With the error_code overloads a missing or unreadable path
// counts as no installation instead of throwing.
bool EsInstalacion(const fs::path& dir) {
  std::error_code e;
  return fs::is_directory(dir / "datos", e) && fs::is_directory(dir / "local", e);
}

std::string ConBarra(std::string d) {
  if (!d.empty() && d.back() != '/') d += '/';
  return d;
}

// A table of the installation in `dir`, in any case of its name.
bool HayTabla(const std::string& dir, const std::string& nombre) {
  std::error_code e;
  return fs::exists(ResolverRuta(dir + nombre), e);
}

// Copies only the regular files directly inside origen; subdirectories are skipped. Files of the
// same name in destino are replaced, so the caller has to rule out existing tables first.
bool CopiarContenido(const fs::path& origen, const fs::path& destino, std::string* motivo) {
  std::error_code e;
  for (const auto& entrada : fs::directory_iterator(origen, e)) {
    if (!entrada.is_regular_file(e)) continue;
    fs::copy_file(entrada.path(), destino / entrada.path().filename(),
                  fs::copy_options::overwrite_existing, e);
    if (e) {
      *motivo = "No se ha podido copiar " + entrada.path().string() + ": " + e.message();
      return false;
    }
  }
  return !e;
}

}  // namespace

std::string DirectorioDatosInstalacion() {
  // A value set here is final: when it does not hold both directories the result is empty, and the
  // places below are not tried.
  if (const char* dir = std::getenv("TARVIMO_DATOS"); dir != nullptr && *dir != '\0')
    return EsInstalacion(dir) ? ConBarra(dir) : "";
  std::error_code e;
  const fs::path ejecutable = fs::read_symlink("/proc/self/exe", e);
  if (!e) {
    // Two levels up from the program: /opt/t/bin/prog gives /opt/t, so the first candidate is
    // /opt/t/instalacion.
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
  // Only CARTERAS decides that the installation is there. If just OPERACIONES exists, control goes
  // on to CrearInstalacion, which refuses because of that table.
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
  std::string porque;
  if (CrearInstalacion(raiz, ruta_ini, &porque)) return true;
  // The data directory is looked up again only to word the message; the detailed reason, if there
  // is one, follows on its own line.
  if (motivo)
    *motivo = "No se ha podido crear la instalación en " + raiz +
              (DirectorioDatosInstalacion().empty() ? ": no se encuentran los datos de instalación."
                                                    : ".") +
              (porque.empty() ? "" : "\n" + porque);
  return false;
}

bool CrearInstalacion(const std::string& directorio, const std::string& ruta_ini,
                      std::string* motivo, std::string* raiz_creada) {
  std::string descartado;
  // From here on motivo can be written without a check, also by CopiarContenido.
  if (motivo == nullptr) motivo = &descartado;
  if (directorio.empty()) {
    *motivo = "Indique el directorio de la instalación: un nombre vacío no es un directorio.";
    return false;
  }
  const std::string origen = DirectorioDatosInstalacion();
  if (origen.empty()) {
    *motivo =
        "No se encuentran los datos de instalación (compile el programa o indique "
        "TARVIMO_DATOS).";
    return false;
  }
  std::error_code e;
  fs::create_directories(directorio, e);
  // The settings must hold absolute paths, or they would depend on the directory a later run
  // starts in. From /home/u, "a/../b" is stored as /home/u/b/datos/.
  const fs::path raiz = fs::absolute(directorio, e);
  const std::string datos = ConBarra((raiz / "datos").lexically_normal().string());
  const std::string local = ConBarra((raiz / "local").lexically_normal().string());
  fs::create_directories(datos, e);
  fs::create_directories(local, e);
  if (e) {
    *motivo = "No se puede crear " + datos + ": " + e.message();
    return false;
  }
  // Both tables are checked before the first copy, because CopiarContenido overwrites: one found
  // later could already be lost.
  for (const char* tabla : {"CARTERAS.DBF", "OPERACIONES.DBF"}) {
    if (HayTabla(datos, tabla)) {
      *motivo = "Ya existe " + datos + tabla + ": no se sobrescriben las tablas.";
      return false;
    }
  }
  if (!CopiarContenido(fs::path(origen) / "datos", datos, motivo) ||
      !CopiarContenido(fs::path(origen) / "local", local, motivo))
    return false;

  const fs::path carpetaIni = fs::path(ruta_ini).parent_path();
  // A bare file name has an empty parent path, and then there is no directory to make.
  if (!carpetaIni.empty()) fs::create_directories(carpetaIni, e);
  CConfiguracion configuracion(ruta_ini);
  if (!configuracion.EscribirTexto("Directorios", "DirBDRed", datos) ||
      !configuracion.EscribirTexto("Directorios", "DirBDLocal", local)) {
    *motivo = "No se puede escribir el fichero de configuración " + ruta_ini;
    return false;
  }
  // The installation brings the libraries of the four languages, so it offers all four, unless
  // the settings already say which.
  if (configuracion.LeerTexto("Idioma", "IdioDisp", "").empty())
    configuracion.EscribirTexto("Idioma", "IdioDisp", "1111");
  // Set only on success; after a failure the caller's string is unchanged.
  if (raiz_creada != nullptr) *raiz_creada = raiz.string();
  return true;
}
