#pragma once
// A directory of its own for one test, removed with everything in it at the end of the test.
// Ruta() ends with "/", so file names join to it by plain concatenation, as the settings do.

#include <string>

class CDirectorioTemporal {
 public:
  CDirectorioTemporal();
  ~CDirectorioTemporal();
  CDirectorioTemporal(const CDirectorioTemporal&) = delete;
  CDirectorioTemporal& operator=(const CDirectorioTemporal&) = delete;

  const std::string& Ruta() const { return ruta; }
  // Makes the subdirectory nombre and returns its path with a trailing "/".
  std::string Sub(const std::string& nombre) const;

 private:
  std::string ruta;
};

// The bytes of a file ("" when it cannot be read) and writing them back.
std::string LeerFichero(const std::string& ruta);
bool EscribirFichero(const std::string& ruta, const std::string& bytes);
bool ExisteRuta(const std::string& ruta);
