#pragma once
// CConfiguracion answers, for the interface and tarvimo-cli alike, the questions that depend on
// the installation: where the shared tables and the local files lie, how many holders may be
// kept, the interface language and the languages offered, and whether results files exist. It
// reads and writes the settings file (an INI file with the private-profile behaviour the program
// relies on, see store/ini.h) at the moment of every call. Qt-free; interface thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CConfiguracion {
 public:
  // ruta_ini: the settings file, which need not exist.
  explicit CConfiguracion(std::string ruta_ini);

  // The settings file of the program: $TARVIMO_INI when set and not empty, used as given;
  // otherwise "tarvimo.INI" (name resolved without regard to case) in the user's configuration
  // directory ($XDG_CONFIG_HOME/tarvimo/ when that is an absolute path, else ~/.config/tarvimo/).
  static std::string RutaPorDefecto();
  const std::string& Ruta() const { return rutaIni; }

  // Private-profile operations: sections and keys found without regard to case; a missing file
  // or key gives the default (a key present with an empty value reads as empty text, and as
  // the default integer); writing a key keeps the rest of the file. LeerEntero reads an optional
  // sign and the leading digits: "12abc" is 12, "abc" is 0. The writes return false, leaving the
  // file as it was, when it cannot be written or when a name or value holds a line break (see
  // CIni::Fijar); a settings file that exists but cannot be read is never overwritten.
  std::string LeerTexto(const std::string& seccion, const std::string& clave,
                        const std::string& defecto) const;
  int LeerEntero(const std::string& seccion, const std::string& clave, int defecto) const;
  bool EscribirTexto(const std::string& seccion, const std::string& clave,
                     const std::string& valor);
  bool EscribirEntero(const std::string& seccion, const std::string& clave, int valor);

  // "Directorios"/"DirBDRed" and "Directorios"/"DirBDLocal", default empty. File names are
  // appended to them as they stand, with no separator inserted.
  std::string DirectorioRed() const;
  std::string DirectorioLocal() const;
  // True when the tables named through DirectorioRed lie on a network file system (NFS,
  // SMB/CIFS, AFS, Coda, 9P, Ceph, cluster file systems; FUSE ones too but for fuseblk, which
  // is a local disk). The directory probed is DirectorioRed up to its last "/" ("." without
  // one, as the tables then lie in the current directory). False for an empty DirectorioRed and
  // for a directory that does not exist.
  bool RedEsRemota() const;
  // DirectorioLocal + "GANPERF2.DAT" / "GANPERF3.DAT" (any case) exists and is not a directory.
  bool ExisteResultadoF2() const;
  bool ExisteResultadoF3() const;
  bool ExistenResultados() const;
  // Deletes both results files, every spelling of their names; failures are ignored.
  void BorrarResultados() const;
  // "Parametros"/"MaxDeclar", default 50; 50 for any value of 50 or more, smaller ones (0 and
  // negative values too) as they are.
  int MaximoTitulares() const;
  // "Idioma"/"IdiomaV" read now, default "e": the stored character when the value is exactly one
  // character long (its case kept), otherwise 'e'.
  char IdiomaActual() const;
  // Reads "Idioma"/"IdioDisp" once (the start-up reading that IdiomaDisponible answers from):
  // the stored text when exactly four characters long, otherwise "1000".
  void LeerDisponibilidad();
  // Position 0..3 (e, c, g, v): its character of the availability flags is '1'. False outside
  // 0..3.
  bool IdiomaDisponible(int posicion) const;

  // Tests replace the probe that tells whether a directory is on a network file system; it gets
  // the directory described at RedEsRemota. An empty function puts back DirectorioEnRed.
  using SondaRed = std::function<bool(const std::string& directorio)>;
  void FijarSondaRed(SondaRed sonda);

  // The system's probe: statfs of the directory, and for FUSE the mount's type in
  // /proc/self/mountinfo. False when the directory cannot be examined.
  static bool DirectorioEnRed(const std::string& directorio);

 private:
  std::string rutaIni;
  std::string disponibilidad = "1000";
  SondaRed sondaRed;
};

// Whether a file system of this statfs f_type (and, for FUSE, this mount type from mountinfo,
// such as "fuse.sshfs" or "fuseblk") is one that other machines reach over the network.
bool SistemaFicherosDeRed(uint64_t tipo, std::string_view tipo_montaje);
