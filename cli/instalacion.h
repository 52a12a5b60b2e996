#pragma once
// `instalar DIR`: a new installation in DIR from the installation data the build made (the empty
// CARTERAS and OPERACIONES with their tags, the message catalogues, field dictionaries, code
// tables and language libraries): DIR/datos/ and DIR/local/, and the settings file pointed at
// both. Existing tables are never overwritten.

#include <string>

// The installation data: $TARVIMO_DATOS, else ../instalacion/ beside the executable, else the
// build's own. Ends with "/"; empty when none is found.
std::string DirectorioDatosInstalacion();

// Returns the exit status (0 done, 1 refused or failed); reasons go to standard error.
int Instalar(const std::string& directorio, const std::string& ruta_ini);
