#pragma once
// Everything the installation's local and database directories receive from data/, read and
// checked: the empty CARTERAS and OPERACIONES, and per language the message catalogue
// ERRORES<L>, the field dictionary CAMPOS_<L> and the code tables its rows name. The
// installation generator writes these with the engine; the data tests walk them. Texts are
// Windows-1252. Pure functions, any thread.

#include <string>
#include <vector>

#include "data/estructura.h"
#include "data/registros.h"

// A table to create: its name (the file name without ".DBF"), layout and rows.
struct CTablaDatos {
  std::string nombre;
  CEstructuraTabla estructura;
  std::vector<CRegistroDatos> registros;
};

// A plain file to create, such as a code table "OPERAC_E.TAB".
struct CFicheroDatos {
  std::string nombre;
  std::string contenido;
};

struct CDatosInstalacion {
  std::vector<CTablaDatos>
      tablas;  // CARTERAS, OPERACIONES, then ERRORES<L> and CAMPOS_<L> by language
  std::vector<CFicheroDatos> ficheros;  // code tables, by language

  // The table or file of that name (exact), null when none.
  const CTablaDatos* Tabla(const std::string& nombre) const;
  const CFicheroDatos* Fichero(const std::string& nombre) const;
};

// The four languages: letter of the table names and folder of data/ (and of resources/).
struct CIdiomaDatos {
  char letra;
  const char* carpeta;
};
inline constexpr CIdiomaDatos kIdiomasDatos[] = {
    {'E', "castellano"}, {'C', "catalan"}, {'G', "gallego"}, {'V', "valenciano"}};

// Reads directorio_data (the data/ folder, with or without a final "/"): estructuras.txt, then
// for each language <folder>/ERRORES<L>.txt (layout ERRORESX), <folder>/CAMPOS_<L>.txt (layout
// CAMPOS_X) and <folder>/<FICHEROTAB>.TAB.txt for every code table its dictionary names. CARTERAS
// and OPERACIONES are the layouts of those names, without rows. False, with *error naming file
// and line, for a missing file or any fault a reader finds.
bool CargarDatosInstalacion(const std::string& directorio_data, CDatosInstalacion* datos,
                            std::string* error);
