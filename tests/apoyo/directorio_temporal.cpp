/*
 * Makes a uniquely named directory under TMPDIR, or under /tmp when that is unset, and deletes the
 * whole tree when the object dies. The free functions read, write and probe files by path and
 * report trouble through their return values.
 */
#include "directorio_temporal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

CDirectorioTemporal::CDirectorioTemporal() {
  const char* base = std::getenv("TMPDIR");
  std::string plantilla = std::string(base != nullptr ? base : "/tmp") + "/tarvimo-prueba-XXXXXX";
  if (::mkdtemp(plantilla.data()) == nullptr) throw std::runtime_error("mkdtemp");
  // mkdtemp has replaced the X's in place, so plantilla now holds the real name.
  ruta = plantilla + "/";
}

CDirectorioTemporal::~CDirectorioTemporal() {
  // With an error_code a failed removal does not throw out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(ruta, error);
}

std::string CDirectorioTemporal::Sub(const std::string& nombre) const {
  const std::string sub = ruta + nombre + "/";
  ::mkdir(sub.c_str(), 0755);
  return sub;
}

std::string LeerFichero(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool EscribirFichero(const std::string& ruta, const std::string& bytes) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

bool ExisteRuta(const std::string& ruta) {
  struct stat st;
  return ::stat(ruta.c_str(), &st) == 0;
}
