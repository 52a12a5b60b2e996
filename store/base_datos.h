#pragma once
// CBaseDatos says where a document's or a dialog's tables live (a directory joined in front of
// table names by plain concatenation, and a file extension) and how often a failed open, lock or
// append is retried; constructing one applies the engine's global settings. Not owned by the
// tables that use it. Interface thread only.

#include <string>
#include <vector>

class CEntorno;

// The layout a table of the system must have: each field with its type letters (either one
// will do: "NI" takes N or I), width and decimals. Fields the table has besides these are
// left alone.
struct CCampoEsperado {
  std::string nombre;
  std::string tipos;
  int ancho;
  int decimales;
};
struct CDisposicion {
  std::string tabla;  // the alias, matched without regard to case
  std::vector<CCampoEsperado> campos;
};

// The path of an existing file whose name differs from ruta's only in case, or ruta itself when
// there is none: every file name the program builds is resolved so.
std::string ResolverRuta(const std::string& ruta);

class CBaseDatos {
 public:
  // The tables and messages made on this database show what they must through entorno, which
  // must outlive it.
  explicit CBaseDatos(CEntorno& entorno);
  virtual ~CBaseDatos();

  // directorio must end with the path separator (or be empty); extension without the dot (a
  // leading "." is dropped), at most three characters, "DBF" when empty. With usar_reintentos 0
  // reintentos is 1.
  void Configurar(const std::string& directorio, int usar_reintentos, int reintentos,
                  const std::string& extension);
  int EstaConfigurada() const { return configurada; }
  CEntorno& Entorno() const { return entorno; }

  std::string Directorio() const { return directorio; }
  std::string Extension() const { return extension; }
  int Reintentos() const { return reintentos; }

  // The engine's eight global settings, in the order the system relies on.
  static void AplicarAjustesMotor();

  // Tables opened through this database under disposicion.tabla must have its layout: an open
  // that finds another one closes the table again and says which field differs.
  void FijarDisposicion(const CDisposicion& disposicion);
  const CDisposicion* Disposicion(const std::string& alias) const;

 private:
  CEntorno& entorno;
  int reintentos = 0;
  int usarReintentos = 0;
  std::string directorio;
  std::string extension;
  int configurada = 0;
  std::vector<CDisposicion> disposiciones;
};
