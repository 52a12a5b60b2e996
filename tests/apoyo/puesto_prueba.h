#pragma once
// CPuestoPrueba is another machine on an installation's database directory: a local directory
// of its own (a copy of the installation's catalogues, dictionaries and libraries) and a
// settings file that points at the shared datos/ and at that local directory. The parent makes
// it before forking; the child process that stands for the machine makes its environment with
// CrearEntorno. Removed with the installation's temporary directory.

#include <memory>
#include <string>

#include "entorno_prueba.h"
#include "instalacion_prueba.h"

class CPuestoPrueba {
 public:
  CPuestoPrueba(const CInstalacionPrueba& instalacion, const std::string& nombre);

  const std::string& Ini() const { return ini; }
  const std::string& Local() const { return local; }
  const std::string& Datos() const { return datos; }

  // In the process that stands for this machine: its scripted environment, made the program's,
  // with the message catalogue read from its own local directory.
  std::unique_ptr<CEntornoPrueba> CrearEntorno() const;

 private:
  std::string datos;
  std::string local;
  std::string ini;
};
