/*
 * Builds a private local directory and settings file under the installation's root but keeps its
 * datos path, so several of these objects share the same tables. Construction writes files only;
 * the message directory and language are set by CrearEntorno, in the process that calls it.
 */
#include "puesto_prueba.h"

#include <filesystem>

#include "store/configuracion.h"
#include "store/mensaje.h"

namespace fs = std::filesystem;

CPuestoPrueba::CPuestoPrueba(const CInstalacionPrueba& instalacion, const std::string& nombre)
    : datos(instalacion.Datos()) {
  const std::string raiz = instalacion.Raiz() + nombre + "/";
  local = raiz + "local/";
  ini = raiz + "tarvimo.INI";
  fs::create_directories(local);
  for (const auto& e : fs::directory_iterator(instalacion.Local())) {
    if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(local) / e.path().filename());
  }
  CConfiguracion configuracion(ini);
  configuracion.EscribirTexto("Directorios", "DirBDRed", datos);
  configuracion.EscribirTexto("Directorios", "DirBDLocal", local);
}

std::unique_ptr<CEntornoPrueba> CPuestoPrueba::CrearEntorno() const {
  auto entorno = std::make_unique<CEntornoPrueba>(ini);
  FijarDirectorioMensajes(local);
  FijarIdiomaMensajes('e');
  return entorno;
}
