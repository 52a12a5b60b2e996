#pragma once
// Making an installation, for tarvimo-cli's `instalar DIR` and for the desktop program's first
// start: a new installation in DIR from the installation data the build made (the empty
// CARTERAS and OPERACIONES with their tags, the message catalogues, field dictionaries, code
// tables and language libraries): DIR/datos/ and DIR/local/, and the settings file pointed at
// both. Existing tables are never overwritten.

#include <string>

// The installation data: $TARVIMO_DATOS, else ../instalacion/ beside the executable (the build
// tree), else ../share/tarvimo/instalacion/ beside it (the program as `cmake --install` or the
// Debian package put it), else the build's own. Ends with "/"; empty when none is found.
std::string DirectorioDatosInstalacion();

// The default installation of this user: $TARVIMO_INSTALACION when set and not empty, else
// $XDG_DATA_HOME/tarvimo when that is an absolute path, else ~/.local/share/tarvimo. No "/" at
// the end.
std::string DirectorioInstalacionPorDefecto();

// What a program started from the desktop does before anything else, as scripts/run does for the
// build: when the settings file at ruta_ini names no database directory ("Directorios"/
// "DirBDRed" missing or empty), the default installation is created, or, when its tables are
// there already, the settings are pointed at it. A settings file that names a directory is left
// alone, even when the tables are not there now (a network drive not mounted yet must not turn
// into a new, empty register). Returns true when nothing had to be done or the installation is
// ready; false with the reason in *motivo (UTF-8) otherwise.
bool PrepararInstalacionPorDefecto(const std::string& ruta_ini, std::string* motivo);

// Makes the installation in `directorio` and points the settings file at it. True when done,
// with its absolute root in *raiz; false with the reason (UTF-8) in *motivo. An empty directory
// is refused: it would silently mean the current directory.
bool CrearInstalacion(const std::string& directorio, const std::string& ruta_ini,
                      std::string* motivo, std::string* raiz = nullptr);
