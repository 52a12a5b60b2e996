#pragma once
// CConfiguracion answers, for the interface and tarvimo-cli alike, the questions that depend on
// the installation: where the shared tables and the local files lie, how many holders may be
// kept, the interface language and the languages offered, and whether results files exist. It
// reads and writes the settings file (an INI file with the private-profile behaviour the program
// relies on) at the moment of every call. Qt-free; interface thread only.

#include <functional>
#include <string>

class CConfiguracion {
 public:
  // ruta_ini: the settings file, which need not exist.
  explicit CConfiguracion(std::string ruta_ini);

  // The settings file of the program: $TARVIMO_INI when set, otherwise "tarvimo.INI" (name
  // resolved without regard to case) in the user's configuration directory
  // ($XDG_CONFIG_HOME/tarvimo/, or ~/.config/tarvimo/).
  static std::string RutaPorDefecto();
  const std::string& Ruta() const { return rutaIni; }

  // Private-profile operations: sections and keys found without regard to case; a missing file
  // or key gives the default; writing a key keeps the rest of the file.
  std::string LeerTexto(const std::string& seccion, const std::string& clave,
                        const std::string& defecto) const;
  int LeerEntero(const std::string& seccion, const std::string& clave, int defecto) const;
  bool EscribirTexto(const std::string& seccion, const std::string& clave, const std::string& valor);
  bool EscribirEntero(const std::string& seccion, const std::string& clave, int valor);

  std::string DirectorioRed() const;
  std::string DirectorioLocal() const;
  // True when DirectorioRed lies on a network file system (NFS, SMB/CIFS and the like).
  bool RedEsRemota() const;
  bool ExisteResultadoF2() const;
  bool ExisteResultadoF3() const;
  bool ExistenResultados() const;
  void BorrarResultados() const;
  int MaximoTitulares() const;
  char IdiomaActual() const;
  // Reads "IdioDisp" once (the start-up reading that IdiomaDisponible answers from).
  void LeerDisponibilidad();
  bool IdiomaDisponible(int posicion) const;

  // Tests replace the probe that tells whether a directory is on a network file system.
  using SondaRed = std::function<bool(const std::string& directorio)>;
  void FijarSondaRed(SondaRed sonda);

 private:
  std::string rutaIni;
  std::string disponibilidad = "1000";
  SondaRed sondaRed;
};
