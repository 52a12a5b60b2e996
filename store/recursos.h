#pragma once
// CRecursos holds the string resources of the interface language: the strings of the loaded
// language library "RKD99W_X.DLL" (a data-only container, format in resources/README.md) over the
// program's own Castilian set, compiled in. Interface thread only.

#include <map>
#include <string>

class CRecursos {
 public:
  // Loads the library at ruta, replacing the one loaded. On failure the Castilian set serves and
  // *error (when not null) gets the system's error code (errno), or EINVAL for a damaged file.
  bool CargarBiblioteca(const std::string& ruta, long* error = nullptr);
  void Descargar();
  bool HayBiblioteca() const { return cargada; }

  // String `numero` from the library, else from the Castilian set; empty when neither has it.
  std::string Cadena(int numero) const;
  // The Castilian set alone; null when it has no such string.
  static const char* CadenaCastellana(int numero);

 private:
  std::map<int, std::string> cadenas;
  bool cargada = false;
};

// Fills a resource text safely: each "%d", "%ld", "%u", "%s" (with optional flags and width,
// such as "%2d" or "%-40.40s") takes the next argument in order, "%%" is one "%", and anything
// else is copied as typed. A placeholder with no argument left, or of the wrong kind, is copied
// as typed; arguments left over are ignored. Never a format string for printf.
struct CArgumento {
  CArgumento(long n) : esNumero(true), numero(n) {}
  CArgumento(int n) : esNumero(true), numero(n) {}
  CArgumento(const std::string& t) : esNumero(false), texto(t) {}
  CArgumento(const char* t) : esNumero(false), texto(t) {}
  bool esNumero;
  long numero = 0;
  std::string texto;
};
std::string RellenarTexto(const std::string& plantilla, std::initializer_list<CArgumento> argumentos);
