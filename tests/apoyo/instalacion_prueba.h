#pragma once
// CInstalacionPrueba is a complete installation in a temporary directory, made from the
// installation data the build produced (empty CARTERAS and OPERACIONES with their tags, message
// catalogues, dictionaries, code tables and language libraries): datos/, local/ and a settings
// file pointing at both, with its scripted environment (CEntornoPrueba) over that file, which
// the test hands to what it builds.

#include <memory>
#include <string>

#include "directorio_temporal.h"
#include "entorno_prueba.h"

class CInstalacionPrueba {
 public:
  CInstalacionPrueba();
  ~CInstalacionPrueba();

  const std::string& Datos() const { return datos; }
  const std::string& Local() const { return local; }
  const std::string& Ini() const { return ini; }
  const std::string& Raiz() const { return directorio.Ruta(); }
  CEntornoPrueba& Entorno() { return *entorno; }

  // Where the build left the installation data.
  static std::string Origen();

 private:
  CDirectorioTemporal directorio;
  std::string datos;
  std::string local;
  std::string ini;
  std::unique_ptr<CEntornoPrueba> entorno;
};
