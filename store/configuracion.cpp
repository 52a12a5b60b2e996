#include "store/configuracion.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/ini.h"
#include "xbase/engine.h"

namespace {

constexpr const char* kSeccionDirectorios = "Directorios";
constexpr const char* kSeccionIdioma = "Idioma";
constexpr const char* kSeccionParametros = "Parametros";
constexpr const char* kResultadoF2 = "GANPERF2.DAT";
constexpr const char* kResultadoF3 = "GANPERF3.DAT";
constexpr int kTitularesMaximos = 50;

// statfs f_type of the file systems whose files other machines reach (linux/magic.h and the
// out-of-tree ones that document their number).
constexpr uint64_t kTiposDeRed[] = {
    0x6969,      // NFS
    0x517B,      // SMB (smbfs)
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2/SMB3
    0x5346414F,  // OpenAFS
    0x6B414653,  // kAFS
    0x73757245,  // Coda
    0x01021997,  // 9P
    0x00C36400,  // Ceph
    0x564C,      // NCP (NetWare)
    0x7461636F,  // OCFS2
    0x01161970,  // GFS2
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS
    0x20030528,  // OrangeFS
};
constexpr uint64_t kTipoFuse = 0x65735546;

bool ArchivoExiste(const std::string& ruta) {
  struct stat st;
  return stat(ruta.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The line of /proc/self/mountinfo of the mount that holds device dev; false when none is found.
bool MontajeDe(dev_t dev, CMontaje* montaje) {
  FILE* f = fopen("/proc/self/mountinfo", "re");
  if (!f) return false;
  const std::string buscado = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  bool hallado = false;
  char* linea = nullptr;
  size_t capacidad = 0;
  ssize_t leidos = 0;
  while (!hallado && (leidos = getline(&linea, &capacidad, f)) > 0) {
    std::string_view l(linea, static_cast<size_t>(leidos));
    if (l.back() == '\n') l.remove_suffix(1);
    hallado = LeerLineaMontaje(l, montaje) && montaje->dispositivo == buscado;
  }
  free(linea);
  fclose(f);
  return hallado;
}

// The mount type of the mount that holds device dev ("fuse.sshfs", "fuseblk", ...); empty when
// not found.
std::string TipoDeMontaje(dev_t dev) {
  CMontaje montaje;
  return MontajeDe(dev, &montaje) ? montaje.tipo : std::string();
}

// The pieces of a line separated by single blanks (mountinfo has no empty field).
std::vector<std::string_view> Piezas(std::string_view linea) {
  std::vector<std::string_view> piezas;
  size_t inicio = 0;
  while (inicio <= linea.size()) {
    const size_t fin = std::min(linea.find(' ', inicio), linea.size());
    piezas.push_back(linea.substr(inicio, fin - inicio));
    inicio = fin + 1;
  }
  return piezas;
}

// mountinfo writes a blank, tab, newline and backslash in a path as \040, \011, \012, \134.
std::string SinEscapes(std::string_view texto) {
  std::string limpio;
  for (size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] == '\\' && i + 3 < texto.size() && texto[i + 1] >= '0' && texto[i + 1] <= '3' &&
        texto[i + 2] >= '0' && texto[i + 2] <= '7' && texto[i + 3] >= '0' && texto[i + 3] <= '7') {
      limpio += static_cast<char>((texto[i + 1] - '0') * 64 + (texto[i + 2] - '0') * 8 +
                                  (texto[i + 3] - '0'));
      i += 3;
    } else {
      limpio += texto[i];
    }
  }
  return limpio;
}

// Whether the comma-separated `opciones` hold `opcion` ("nolock", "local_lock=all").
bool TieneOpcion(std::string_view opciones, std::string_view opcion) {
  size_t inicio = 0;
  while (inicio <= opciones.size()) {
    const size_t fin = std::min(opciones.find(',', inicio), opciones.size());
    if (opciones.substr(inicio, fin - inicio) == opcion) return true;
    inicio = fin + 1;
  }
  return false;
}

std::string DirectorioDeLasTablas(const std::string& directorio_red) {
  const size_t barra = directorio_red.rfind('/');
  if (barra == std::string::npos) return ".";
  return directorio_red.substr(0, barra + 1);
}

std::string DirectorioDeConfiguracion() {
  const char* xdg = getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/tarvimo/";
  const char* home = getenv("HOME");
  std::string casa = home && home[0] ? home : "";
  if (casa.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) casa = pw->pw_dir;
  }
  return casa + "/.config/tarvimo/";
}

}  // namespace

bool SistemaFicherosDeRed(uint64_t tipo, std::string_view tipo_montaje) {
  tipo &= 0xFFFFFFFFu;
  for (uint64_t t : kTiposDeRed) {
    if (t == tipo) return true;
  }
  // Most FUSE file systems worth sharing a database on are remote (sshfs, the desktop's SMB
  // mounts, rclone...); wrongly counting a local one costs a holder-list refresh every ten
  // minutes, wrongly missing a remote one hides other users' holders. fuseblk is a disk.
  return tipo == kTipoFuse && tipo_montaje != "fuseblk";
}

CConfiguracion::CConfiguracion(std::string ruta_ini) : rutaIni(std::move(ruta_ini)) {}

std::string CConfiguracion::RutaPorDefecto() {
  if (const char* propia = getenv("TARVIMO_INI"); propia && propia[0]) return propia;
  return xbase::ResolveCaseInsensitive(DirectorioDeConfiguracion() + "tarvimo.INI");
}

std::string CConfiguracion::LeerTexto(const std::string& seccion, const std::string& clave,
                                      const std::string& defecto) const {
  std::string contenido;
  if (!LeerFicheroIni(rutaIni, &contenido)) return defecto;
  return CIni(std::move(contenido)).Valor(seccion, clave).value_or(defecto);
}

int CConfiguracion::LeerEntero(const std::string& seccion, const std::string& clave,
                               int defecto) const {
  std::string contenido;
  if (!LeerFicheroIni(rutaIni, &contenido)) return defecto;
  return EnteroDeValor(CIni(std::move(contenido)).Valor(seccion, clave), defecto);
}

bool CConfiguracion::EscribirTexto(const std::string& seccion, const std::string& clave,
                                   const std::string& valor) {
  std::string contenido;
  bool no_existe = false;
  if (!LeerFicheroIni(rutaIni, &contenido, &no_existe) && !no_existe) return false;
  CIni ini(std::move(contenido));
  if (!ini.Fijar(seccion, clave, valor)) return false;
  return EscribirFicheroIni(rutaIni, ini.Contenido());
}

bool CConfiguracion::EscribirEntero(const std::string& seccion, const std::string& clave,
                                    int valor) {
  return EscribirTexto(seccion, clave, std::to_string(valor));
}

std::string CConfiguracion::ComoDirectorio(std::string directorio) {
  // A directory written by hand seldom ends with its separator; without one the file names
  // would be glued to its last component ("datoscarteras.DBF"). A setting copied from Windows
  // ends with a backslash, which names files of the current directory as it always did.
  if (!directorio.empty() && directorio.back() != '/' && directorio.back() != '\\')
    directorio += '/';
  return directorio;
}

std::string CConfiguracion::DirectorioRed() const {
  return ComoDirectorio(LeerTexto(kSeccionDirectorios, "DirBDRed", ""));
}

std::string CConfiguracion::DirectorioLocal() const {
  return ComoDirectorio(LeerTexto(kSeccionDirectorios, "DirBDLocal", ""));
}

bool CConfiguracion::RedEsRemota() const {
  const std::string red = DirectorioRed();
  if (red.empty()) return false;
  const std::string directorio = DirectorioDeLasTablas(red);
  return sondaRed ? sondaRed(directorio) : DirectorioEnRed(directorio);
}

bool CConfiguracion::DirectorioEnRed(const std::string& directorio) {
  struct statfs sf;
  struct stat st;
  if (directorio.empty() || statfs(directorio.c_str(), &sf) != 0 ||
      stat(directorio.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return false;
  }
  const auto tipo = static_cast<uint64_t>(sf.f_type);
  const std::string montaje = (tipo & 0xFFFFFFFFu) == kTipoFuse ? TipoDeMontaje(st.st_dev) : "";
  return SistemaFicherosDeRed(tipo, montaje);
}

bool CConfiguracion::ExisteResultadoF2() const {
  return ArchivoExiste(xbase::ResolveCaseInsensitive(DirectorioResultados() + kResultadoF2));
}

bool CConfiguracion::ExisteResultadoF3() const {
  return ArchivoExiste(xbase::ResolveCaseInsensitive(DirectorioResultados() + kResultadoF3));
}

bool CConfiguracion::ExistenResultados() const {
  return ExisteResultadoF2() || ExisteResultadoF3();
}

std::string CConfiguracion::DirectorioResultados() const {
  return ResultadosAparte() ? directorioResultados : DirectorioLocal();
}

void CConfiguracion::FijarDirectorioResultados(std::string directorio) {
  directorioResultados = ComoDirectorio(std::move(directorio));
}

void CConfiguracion::BorrarResultados() const {
  const std::string local = DirectorioResultados();
  for (const char* nombre : {kResultadoF2, kResultadoF3}) {
    // Each pass removes one spelling; the loop ends when no spelling is left or one resists.
    while (unlink(xbase::ResolveCaseInsensitive(local + nombre).c_str()) == 0) {
    }
  }
}

int CConfiguracion::MaximoTitulares() const {
  const int n = LeerEntero(kSeccionParametros, "MaxDeclar", kTitularesMaximos);
  return n >= kTitularesMaximos ? kTitularesMaximos : n;
}

char CConfiguracion::IdiomaActual() const {
  const std::string letra = LeerTexto(kSeccionIdioma, "IdiomaV", "e");
  return letra.size() == 1 ? letra[0] : 'e';
}

void CConfiguracion::LeerDisponibilidad() {
  const std::string flags = LeerTexto(kSeccionIdioma, "IdioDisp", "1000");
  disponibilidad = flags.size() == 4 ? flags : "1000";
}

bool CConfiguracion::IdiomaDisponible(int posicion) const {
  return posicion >= 0 && posicion < 4 && disponibilidad[static_cast<size_t>(posicion)] == '1';
}

void CConfiguracion::FijarSondaRed(SondaRed sonda) { sondaRed = std::move(sonda); }

bool CConfiguracion::BloqueosNoLleganAOtrosEquipos() const {
  const std::string red = DirectorioRed();
  if (red.empty()) return false;
  const std::string directorio = DirectorioDeLasTablas(red);
  return sondaBloqueos ? sondaBloqueos(directorio) : BloqueosLocalesEn(directorio);
}

void CConfiguracion::FijarSondaBloqueos(SondaRed sonda) { sondaBloqueos = std::move(sonda); }

bool CConfiguracion::BloqueosLocalesEn(const std::string& directorio) {
  struct statfs sf;
  struct stat st;
  if (directorio.empty() || statfs(directorio.c_str(), &sf) != 0 ||
      stat(directorio.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return false;
  }
  CMontaje montaje;
  if (!MontajeDe(st.st_dev, &montaje)) montaje = CMontaje{};
  return BloqueosSoloDeEsteEquipo(static_cast<uint64_t>(sf.f_type), montaje);
}

bool LeerLineaMontaje(std::string_view linea, CMontaje* montaje) {
  // id parent major:minor root point options [optional fields...] - type source super-options
  const std::vector<std::string_view> piezas = Piezas(linea);
  size_t guion = 6;
  while (guion < piezas.size() && piezas[guion] != "-") ++guion;
  const size_t dos_puntos = piezas.size() < 6 ? 0 : piezas[2].find(':');
  if (guion + 3 >= piezas.size() || dos_puntos == 0 || dos_puntos == std::string_view::npos ||
      piezas[guion + 1].empty())
    return false;
  montaje->dispositivo = std::string(piezas[2]);
  montaje->punto = SinEscapes(piezas[4]);
  montaje->tipo = std::string(piezas[guion + 1]);
  montaje->opciones = std::string(piezas[5]) + "," + std::string(piezas[guion + 3]);
  return true;
}

bool BloqueosSoloDeEsteEquipo(uint64_t tipo, const CMontaje& montaje) {
  tipo &= 0xFFFFFFFFu;
  const std::string_view opciones = montaje.opciones;
  switch (tipo) {
    case 0x6969:  // NFS: without the lock manager, or told to lock on the client only
      // (local_lock=flock leaves the fcntl locks the program takes to the server.)
      return TieneOpcion(opciones, "nolock") || TieneOpcion(opciones, "local_lock=all") ||
             TieneOpcion(opciones, "local_lock=posix");
    case 0x517B:      // SMB (smbfs)
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2/SMB3: byte-range locks not sent to the server
      return TieneOpcion(opciones, "nobrl");
    case kTipoFuse: {
      // The kernel keeps a FUSE file system's locks locally unless the file system implements
      // them, which sshfs and the other network ones do not; the cluster file systems below do.
      static constexpr std::string_view kConBloqueos[] = {
          "fuseblk",       "fuse.glusterfs", "fuse.ceph-fuse", "fuse.ceph",
          "fuse.lizardfs", "fuse.mfs",       "fuse.moosefs",   "fuse.beegfs"};
      return std::find(std::begin(kConBloqueos), std::end(kConBloqueos), montaje.tipo) ==
             std::end(kConBloqueos);
    }
    default:
      return false;
  }
}
