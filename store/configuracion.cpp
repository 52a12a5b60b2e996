#include "store/configuracion.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// The mount type of the mount that holds device dev, from /proc/self/mountinfo ("fuse.sshfs",
// "fuseblk", ...); empty when not found. A line reads: id parent major:minor root point options
// [optional fields...] - type source super-options.
std::string TipoDeMontaje(dev_t dev) {
  FILE* f = fopen("/proc/self/mountinfo", "re");
  if (!f) return {};
  const std::string buscado = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  std::string tipo;
  char* linea = nullptr;
  size_t capacidad = 0;
  while (tipo.empty() && getline(&linea, &capacidad, f) > 0) {
    const std::string_view l(linea);
    const size_t c1 = l.find(' ');
    const size_t c2 = c1 == std::string_view::npos ? c1 : l.find(' ', c1 + 1);
    const size_t c3 = c2 == std::string_view::npos ? c2 : l.find(' ', c2 + 1);
    if (c3 == std::string_view::npos || l.substr(c2 + 1, c3 - c2 - 1) != buscado) continue;
    const size_t guion = l.find(" - ", c3);
    if (guion == std::string_view::npos) continue;
    const size_t fin = l.find(' ', guion + 3);
    tipo = std::string(l.substr(guion + 3, fin == std::string_view::npos ? fin : fin - guion - 3));
  }
  free(linea);
  fclose(f);
  return tipo;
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

std::string CConfiguracion::DirectorioRed() const {
  return LeerTexto(kSeccionDirectorios, "DirBDRed", "");
}

std::string CConfiguracion::DirectorioLocal() const {
  return LeerTexto(kSeccionDirectorios, "DirBDLocal", "");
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
  return ArchivoExiste(xbase::ResolveCaseInsensitive(DirectorioLocal() + kResultadoF2));
}

bool CConfiguracion::ExisteResultadoF3() const {
  return ArchivoExiste(xbase::ResolveCaseInsensitive(DirectorioLocal() + kResultadoF3));
}

bool CConfiguracion::ExistenResultados() const {
  return ExisteResultadoF2() || ExisteResultadoF3();
}

void CConfiguracion::BorrarResultados() const {
  const std::string local = DirectorioLocal();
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
