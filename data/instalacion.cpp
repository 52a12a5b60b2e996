/*
 * Loads the layouts from estructuras.txt once, then fills a CDatosInstalacion with two tables
 * without rows and, for each entry of kIdiomasDatos, two tables with rows and the code tables that
 * the second one names. A language's dictionary has to be loaded before its code tables, because
 * its rows give their file names. Loading stops at the first error and leaves what was read so far
 * in the result, so use it only after true.
 */
#include "data/instalacion.h"

#include <fstream>
#include <set>
#include <sstream>

namespace {

bool LeerLineas(const std::string& ruta, std::vector<CLineaFuente>* lineas, std::string* error) {
  // Binary mode keeps the bytes as stored, with no line-end translation by the platform's library.
  std::ifstream f(ruta, std::ios::binary);
  if (!f) {
    *error = ruta + ": cannot be read";
    return false;
  }
  std::stringstream texto;
  texto << f.rdbuf();
  return LeerFuente(texto.str(), ruta, lineas, error);
}

const CEstructuraTabla* Estructura(const std::vector<CEstructuraTabla>& estructuras,
                                   const std::string& nombre) {
  for (const auto& e : estructuras) {
    if (e.nombre == nombre) return &e;
  }
  return nullptr;
}

// Code tables named by the dictionary's FICHEROTAB, each once, in the order first met.
std::vector<std::string> TablasDeCodigos(const CTablaDatos& campos) {
  std::vector<std::string> nombres;
  const int i = campos.estructura.Campo("FICHEROTAB");
  // A layout without FICHEROTAB simply names no code tables.
  if (i < 0) return nombres;
  std::set<std::string> vistos;
  for (const auto& r : campos.registros) {
    std::string n = r.valores[static_cast<size_t>(i)];
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (!n.empty() && vistos.insert(n).second) nombres.push_back(n);
  }
  return nombres;
}

}  // namespace

// The pointer goes into tablas, so adding a table may invalidate it.
const CTablaDatos* CDatosInstalacion::Tabla(const std::string& nombre) const {
  for (const auto& t : tablas) {
    if (t.nombre == nombre) return &t;
  }
  return nullptr;
}

const CFicheroDatos* CDatosInstalacion::Fichero(const std::string& nombre) const {
  for (const auto& f : ficheros) {
    if (f.nombre == nombre) return &f;
  }
  return nullptr;
}

bool CargarDatosInstalacion(const std::string& directorio_data, CDatosInstalacion* datos,
                            std::string* error) {
  std::string dir = directorio_data;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  *datos = {};

  std::vector<CLineaFuente> lineas;
  std::vector<CEstructuraTabla> estructuras;
  const std::string ruta_estructuras = dir + "estructuras.txt";
  if (!LeerLineas(ruta_estructuras, &lineas, error) ||
      !LeerEstructuras(lineas, ruta_estructuras, &estructuras, error)) {
    return false;
  }
  // Checked up front because the code below dereferences Estructura's result without a null test.
  for (const char* nombre : {"CARTERAS", "OPERACIONES", "ERRORESX", "CAMPOS_X"}) {
    if (!Estructura(estructuras, nombre)) {
      *error = ruta_estructuras + ": no layout " + nombre;
      return false;
    }
  }
  for (const char* nombre : {"CARTERAS", "OPERACIONES"}) {
    datos->tablas.push_back({nombre, *Estructura(estructuras, nombre), {}});
  }

  for (const auto& idioma : kIdiomasDatos) {
    const std::string carpeta = dir + idioma.carpeta + "/";
    for (const char* familia : {"ERRORESX", "CAMPOS_X"}) {
      std::string tabla = familia;
      // Overwrites the final X: with letter E, ERRORESX becomes ERRORESE and CAMPOS_X becomes
      // CAMPOS_E.
      tabla.back() = idioma.letra;
      const std::string ruta = carpeta + tabla + ".txt";
      CTablaDatos t{tabla, *Estructura(estructuras, familia), {}};
      if (!LeerLineas(ruta, &lineas, error) ||
          !LeerRegistros(lineas, ruta, tabla, t.estructura, &t.registros, error)) {
        return false;
      }
      datos->tablas.push_back(std::move(t));
    }
    // back() is the dictionary because CAMPOS_X comes last in the loop above; reordering the
    // families would break this.
    for (const auto& nombre : TablasDeCodigos(datos->tablas.back())) {
      const std::string ruta = carpeta + nombre + ".TAB.txt";
      // A dictionary entry OPERAC_E is read from OPERAC_E.TAB.txt and kept as OPERAC_E.TAB.
      CFicheroDatos f{nombre + ".TAB", {}};
      if (!LeerLineas(ruta, &lineas, error) ||
          !LeerTablaCodigos(lineas, ruta, &f.contenido, error)) {
        return false;
      }
      datos->ficheros.push_back(std::move(f));
    }
  }
  return true;
}
