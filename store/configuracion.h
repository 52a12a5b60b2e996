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

  // "Directorios"/"DirBDRed" and "Directorios"/"DirBDLocal", default empty, as directories to
  // which a file name is appended: a "/" is supplied when the setting ends with no separator
  // ("/" or, for settings copied from Windows, "\\").
  std::string DirectorioRed() const;
  std::string DirectorioLocal() const;
  static std::string ComoDirectorio(std::string directorio);
  // True when the tables named through DirectorioRed lie on a network file system (NFS,
  // SMB/CIFS, AFS, Coda, 9P, Ceph, cluster file systems; FUSE ones too but for fuseblk, which
  // is a local disk). The directory probed is DirectorioRed up to its last "/" ("." without
  // one, as the tables then lie in the current directory). False for an empty DirectorioRed and
  // for a directory that does not exist.
  bool RedEsRemota() const;
  // Where the results files are written and read: DirectorioLocal, unless a run that must leave
  // the installation's results alone (the batch PDF, while a window may be showing them) has
  // given itself a directory of its own. Such a run keeps its valuation's state out of the
  // settings too (ResultadosAparte).
  std::string DirectorioResultados() const;
  void FijarDirectorioResultados(std::string directorio);
  bool ResultadosAparte() const { return !directorioResultados.empty(); }
  // DirectorioResultados + "GANPERF2.DAT" / "GANPERF3.DAT" (any case) exists and is not a
  // directory.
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

  // True when the directory of the tables (as probed by RedEsRemota) lies on a file system whose
  // fcntl locks stay on this machine although other machines may reach its files (see
  // BloqueosSoloDeEsteEquipo): two copies of the program on two machines would both hold
  // "exclusive" locks. False for an empty DirectorioRed. Tests replace the probe as above.
  bool BloqueosNoLleganAOtrosEquipos() const;
  void FijarSondaBloqueos(SondaRed sonda);
  // The system's probe: statfs of the directory and its mount's line in /proc/self/mountinfo.
  // False when the directory cannot be examined.
  static bool BloqueosLocalesEn(const std::string& directorio);

 private:
  std::string rutaIni;
  std::string disponibilidad = "1000";
  SondaRed sondaRed;
  SondaRed sondaBloqueos;
  std::string directorioResultados;
};

// Whether a file system of this statfs f_type (and, for FUSE, this mount type from mountinfo,
// such as "fuse.sshfs" or "fuseblk") is one that other machines reach over the network.
bool SistemaFicherosDeRed(uint64_t tipo, std::string_view tipo_montaje);

// One line of /proc/self/mountinfo, as far as the program needs it: "36 35 0:42 / /mnt/datos
// rw,relatime shared:1 - nfs servidor:/datos rw,vers=3,nolock,local_lock=all".
struct CMontaje {
  std::string dispositivo;  // "major:minor", as stat's st_dev gives it
  std::string punto;        // where it is mounted, with the kernel's octal escapes undone
  std::string tipo;         // "nfs", "cifs", "fuse.sshfs", "fuseblk", ...
  std::string opciones;     // the mount's options, then the file system's, joined by ","
};
// False for a line that does not have that shape.
bool LeerLineaMontaje(std::string_view linea, CMontaje* montaje);

// Whether a file system of this statfs f_type, mounted as `montaje` says, keeps fcntl locks on
// this machine alone while other machines may reach its files: FUSE without lock support (sshfs,
// rclone, s3fs, ...; not fuseblk, a local disk, nor the cluster file systems that carry locks),
// NFS mounted "nolock" or "local_lock=all" or "=posix", SMB/CIFS mounted "nobrl".
bool BloqueosSoloDeEsteEquipo(uint64_t tipo, const CMontaje& montaje);
