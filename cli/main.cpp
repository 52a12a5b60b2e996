// tarvimo-cli: the document's operations from a terminal, for scripting and batch work.

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/comandos.h"
#include "cli/entorno_terminal.h"
#include "document/doc.h"
#include "document/instalacion.h"
#include "store/base_datos.h"
#include "store/codificacion.h"
#include "store/configuracion.h"
#include "store/ini.h"
#include "store/recursos.h"

namespace {

constexpr int kCadenaUso = 63001;
constexpr int kCadenaOpcionDesconocida = 63002;

// Whether the settings file can say where the tables are; says what is wrong with it when not.
// A file that is missing, a directory, unreadable or not a settings file would otherwise show up
// as tables that are not found.
bool AjustesUtilizables(const std::string& ruta, bool por_defecto) {
  const std::string donde = "El fichero de configuración " + ruta;
  struct stat st {};
  if (::stat(ruta.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      std::cerr << "No se puede leer el fichero de configuración " << ruta << ": "
                << MotivoLectura(errno) << "." << std::endl;
    } else if (por_defecto) {
      std::cerr << "No hay fichero de configuración (" << ruta
                << "). Cree una instalación con «tarvimo-cli instalar DIRECTORIO» o indique "
                   "el fichero con --ini."
                << std::endl;
    } else {
      std::cerr << donde << " no existe." << std::endl;
    }
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    std::cerr << donde << " es un directorio, no un fichero." << std::endl;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    std::cerr << donde << " no es un fichero normal." << std::endl;
    return false;
  }
  if (st.st_size > 4 * 1024 * 1024) {
    std::cerr << donde << " es demasiado grande para ser un fichero de configuración." << std::endl;
    return false;
  }
  std::string contenido;
  bool no_existe = false;
  if (!LeerFicheroIni(ruta, &contenido, &no_existe)) {
    std::cerr << "No se puede leer el fichero de configuración " << ruta << ": "
              << MotivoLectura(errno) << "." << std::endl;
    return false;
  }
  if (contenido.find('\0') != std::string::npos) {
    std::cerr << donde << " no es un fichero de configuración: contiene datos binarios."
              << std::endl;
    return false;
  }
  const std::optional<std::string> red = CIni(contenido).Valor("Directorios", "DirBDRed");
  if (!red || red->empty()) {
    std::cerr << donde
              << " no dice dónde están las tablas: le falta la clave DirBDRed de la sección "
                 "[Directorios]."
              << std::endl;
    return false;
  }
  return true;
}

// String `cadena` in the interface language of the settings file when it names one (the Castilian
// text otherwise), in UTF-8: what is said before the settings are known to be usable.
std::string TextoEnIdioma(const std::string& ruta_ini, int cadena) {
  CRecursos recursos;
  struct stat st {};
  if (!ruta_ini.empty() && ::stat(ruta_ini.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size <= 4 * 1024 * 1024) {
    CConfiguracion configuracion(ruta_ini);
    std::string biblioteca = "RKD99W_X.DLL";
    biblioteca[7] = configuracion.IdiomaActual();
    recursos.CargarBiblioteca(ResolverRuta(configuracion.DirectorioLocal() + biblioteca));
  }
  return AUtf8(recursos.Cadena(cadena));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string ini;
  bool confirmado = false;
  std::vector<std::string> palabras;
  // The usage speaks the language of the settings given so far (or of the default ones).
  auto texto = [&ini](int cadena) {
    return TextoEnIdioma(ini.empty() ? CConfiguracion::RutaPorDefecto() : ini, cadena);
  };
  auto uso = [&texto]() { return texto(kCadenaUso); };
  for (size_t i = 0; i < args.size(); ++i) {
    if (palabras.empty() && args[i] == "--ini") {
      if (i + 1 >= args.size()) {
        std::cerr << uso();
        return SALIDA_USO;
      }
      ini = args[++i];
    } else if (palabras.empty() && args[i] == "--si") {
      confirmado = true;
    } else if (palabras.empty() && (args[i] == "--help" || args[i] == "-h")) {
      std::cout << uso();
      return SALIDA_BIEN;
    } else if (palabras.empty() && args[i].size() > 1 && args[i][0] == '-') {
      std::cerr << RellenarTexto(texto(kCadenaOpcionDesconocida), {args[i]}) << "\n\n" << uso();
      return SALIDA_USO;
    } else {
      palabras.push_back(args[i]);
    }
  }
  if (palabras.empty()) {
    std::cerr << uso();
    return SALIDA_USO;
  }
  const char* propia = std::getenv("TARVIMO_INI");
  const bool por_defecto = ini.empty() && (propia == nullptr || propia[0] == '\0');
  if (ini.empty()) ini = CConfiguracion::RutaPorDefecto();

  if (palabras[0] == "instalar") {
    if (palabras.size() != 2) {
      std::cerr << uso();
      return SALIDA_USO;
    }
    std::string motivo, raiz;
    if (!CrearInstalacion(palabras[1], ini, &motivo, &raiz)) {
      std::cerr << motivo << std::endl;
      return SALIDA_FALLO;
    }
    std::cout << "Instalación creada en " << raiz << std::endl;
    return SALIDA_BIEN;
  }

  if (!AjustesUtilizables(ini, por_defecto)) return SALIDA_FALLO;
  CEntornoTerminal entorno(ini);
  entorno.AplicarIdioma();
  CDoc doc(entorno);
  // A damaged CARTERAS keeps the document from being made; the reorganisation, which mends it,
  // must still run (it opens the table for itself).
  if (!doc.NuevoDocumento() && !(palabras.size() == 1 && palabras[0] == "reorganizar"))
    return SALIDA_FALLO;
  doc.CargarTitulares(true);
  CComandos comandos(entorno, doc);
  const int salida = palabras[0] == "sesion" && palabras.size() == 1
                         ? comandos.Sesion(confirmado)
                         : comandos.Ejecutar(palabras, confirmado);
  doc.CerrarDocumento();
  if (salida == SALIDA_USO && palabras[0] != "sesion") std::cerr << uso();
  return salida;
}
