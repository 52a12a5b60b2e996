/*
 * Copies the built data into a fresh temporary tree, writes a settings file naming the copied
 * directories, and points the message functions at the local copy. Tests can then change tables
 * without touching the build's own files.
 */
#include "instalacion_prueba.h"

#include <filesystem>
#include <stdexcept>

#include "store/configuracion.h"
#include "store/mensaje.h"
#include "xbase/engine.h"

namespace fs = std::filesystem;

std::string CInstalacionPrueba::Origen() {
  return std::string(TARVIMO_BINARY_DIR) + "/instalacion/";
}

CInstalacionPrueba::CInstalacionPrueba() {
  datos = directorio.Sub("datos");
  local = directorio.Sub("local");
  ini = directorio.Ruta() + "tarvimo.INI";
  for (const char* parte : {"datos", "local"}) {
    const fs::path origen = fs::path(Origen()) / parte;
    if (!fs::is_directory(origen))
      throw std::runtime_error("no installation data at " + origen.string());
    // copy_file throws on a directory, so the source directories must be flat.
    for (const auto& e : fs::directory_iterator(origen))
      fs::copy_file(e.path(), fs::path(directorio.Ruta()) / parte / e.path().filename());
  }
  entorno = std::make_unique<CEntornoPrueba>(ini);
  entorno->Configuracion().EscribirTexto("Directorios", "DirBDRed", datos);
  entorno->Configuracion().EscribirTexto("Directorios", "DirBDLocal", local);
  FijarDirectorioMensajes(local);
  FijarIdiomaMensajes('e');
}

// This body runs before the members are destroyed, so CloseAll comes before directorio deletes the
// files.
CInstalacionPrueba::~CInstalacionPrueba() { xbase::Engine::Instance().CloseAll(); }
