/*
 * Finds and edits settings in INI text held in memory, and moves that text to and from disk. Valor
 * and Fijar walk the text through AnalizarLinea, which gives byte offsets, so an edit touches only
 * the bytes concerned and the comments, order and spacing elsewhere survive. Codificar adds the
 * quotes that Valor takes off. A stored change goes through LeerFicheroIni, Fijar and
 * EscribirFicheroIni in that order, and the last replaces the old file by a rename. The write hook
 * behind Escritura is shared by the whole process.
 */
#include "store/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

constexpr size_t kTamanoMaximo = 4u << 20;

// "\n" is absent because lines are split at it first; "\r" is here so that a stray one at the end
// of a value is trimmed.
bool EsBlanco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Folds A..Z only, so accented letters in section and key names must match byte for byte.
char MinusculaAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool IgualesSinCaso(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (MinusculaAscii(a[i]) != MinusculaAscii(b[i])) return false;
  }
  return true;
}

std::string_view Recortar(std::string_view t) {
  while (!t.empty() && EsBlanco(t.front())) t.remove_prefix(1);
  while (!t.empty() && EsBlanco(t.back())) t.remove_suffix(1);
  return t;
}

// The size test keeps a lone quote character from counting as its own pair.
bool EntreComillas(std::string_view v) {
  return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.front() == v.back();
}

enum class Clase { kVacia, kComentario, kSeccion, kClave, kOtra };

// One line of the file, by byte offsets into the whole content.
struct Linea {
  size_t inicio = 0;
  size_t finTexto = 0;  // before the line end
  size_t fin = 0;       // after the line end; equals finTexto for a last line without one
  Clase clase = Clase::kOtra;
  // A view into the text given to AnalizarLinea; it must not be used after that text is edited.
  std::string_view nombre;  // section or key, trimmed
  size_t inicioValor = 0;   // the trimmed value, kClave only
  size_t finValor = 0;
};

// Skips a UTF-8 byte order mark, which would otherwise hide the "[" of a header on the first line.
size_t InicioDatos(std::string_view c) { return c.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

// For inicio inside the text, fin is greater than inicio, so the callers' loops advance. "k = v
// \r\n" at 0 gives finTexto 6, fin 8 and the value from 4 to 5.
Linea AnalizarLinea(std::string_view c, size_t inicio) {
  Linea l;
  l.inicio = inicio;
  const size_t lf = c.find('\n', inicio);
  l.fin = lf == std::string_view::npos ? c.size() : lf + 1;
  l.finTexto = lf == std::string_view::npos ? c.size() : lf;
  if (lf != std::string_view::npos && l.finTexto > inicio && c[l.finTexto - 1] == '\r') {
    --l.finTexto;
  }
  const std::string_view texto = c.substr(inicio, l.finTexto - inicio);
  size_t p = 0;
  while (p < texto.size() && EsBlanco(texto[p])) ++p;
  if (p == texto.size()) {
    l.clase = Clase::kVacia;
  } else if (texto[p] == ';') {
    l.clase = Clase::kComentario;
  } else if (texto[p] == '[') {
    const size_t cierre = texto.find(']', p + 1);
    // A "[" without "]" stays kOtra, so the section already open goes on.
    if (cierre != std::string_view::npos) {
      l.clase = Clase::kSeccion;
      l.nombre = Recortar(texto.substr(p + 1, cierre - p - 1));
    }
  } else if (const size_t igual = texto.find('=', p); igual != std::string_view::npos) {
    l.clase = Clase::kClave;
    // The first "=" splits the line, so a value may itself contain "=".
    l.nombre = Recortar(texto.substr(p, igual - p));
    size_t v = igual + 1;
    while (v < texto.size() && EsBlanco(texto[v])) ++v;
    // For an empty value e stops at v, which leaves an empty range where Fijar can still put the
    // new value.
    size_t e = texto.size();
    while (e > v && EsBlanco(texto[e - 1])) --e;
    l.inicioValor = inicio + v;
    l.finValor = inicio + e;
  }
  return l;
}

std::string FinDeLinea(std::string_view c) {
  const size_t lf = c.find('\n');
  return lf != std::string_view::npos && lf > 0 && c[lf - 1] == '\r' ? "\r\n" : "\n";
}

bool TieneSaltoDeLinea(std::string_view t) {
  return t.find('\n') != std::string_view::npos || t.find('\r') != std::string_view::npos;
}

std::string Codificar(std::string_view valor) {
  // Valor strips outer blanks and one pair of quotes, so values with either get an extra pair: "a"
  // with its quotes is stored as ""a"" and reads back as "a".
  const bool comillas =
      !valor.empty() && (EsBlanco(valor.front()) || EsBlanco(valor.back()) || EntreComillas(valor));
  if (!comillas) return std::string(valor);
  std::string r = "\"";
  r += valor;
  r += '"';
  return r;
}

EscrituraIni& Escritura() {
  static EscrituraIni escritura;
  return escritura;
}

ssize_t Escribir(int fd, const void* datos, size_t bytes) {
  if (Escritura()) return Escritura()(fd, datos, bytes);
  return ::write(fd, datos, bytes);
}

bool EscribirTodo(int fd, const std::string& contenido) {
  size_t hecho = 0;
  while (hecho < contenido.size()) {
    const ssize_t n = Escribir(fd, contenido.data() + hecho, contenido.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written counts as failure, since retrying could loop for ever. A short write just
    // continues: 4 of 10 bytes leaves 6 from offset 4.
    if (n <= 0) return false;
    hecho += static_cast<size_t>(n);
  }
  return true;
}

std::string Directorio(const std::string& ruta) {
  const size_t barra = ruta.rfind('/');
  if (barra == std::string::npos) return ".";
  if (barra == 0) return "/";
  return ruta.substr(0, barra);
}

// mkdir -p, with the mode the XDG rules ask for configuration directories.
bool CrearDirectorios(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (errno != ENOENT) return false;
  const std::string padre = Directorio(dir);
  // "/" and "." are their own parents, which ends the recursion.
  if (padre != dir && !CrearDirectorios(padre)) return false;
  // EEXIST is accepted because another process may have created the directory after the stat.
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::optional<std::string> CIni::Valor(std::string_view seccion, std::string_view clave) const {
  if (clave.empty()) return std::nullopt;
  const std::string_view c = contenido;
  bool dentro = false;
  for (size_t i = InicioDatos(c); i < c.size();) {
    const Linea l = AnalizarLinea(c, i);
    i = l.fin;
    if (l.clase == Clase::kSeccion) {
      // The next header ends the search, so a repeated section of the same name is not consulted;
      // Fijar follows the same rule.
      if (dentro) return std::nullopt;
      dentro = IgualesSinCaso(l.nombre, seccion);
    } else if (dentro && l.clase == Clase::kClave && IgualesSinCaso(l.nombre, clave)) {
      std::string_view v = c.substr(l.inicioValor, l.finValor - l.inicioValor);
      if (EntreComillas(v)) v = v.substr(1, v.size() - 2);
      return std::string(v);
    }
  }
  return std::nullopt;
}

bool CIni::Fijar(std::string_view seccion, std::string_view clave, std::string_view valor) {
  if (seccion.empty() || Recortar(seccion).size() != seccion.size() || TieneSaltoDeLinea(seccion) ||
      seccion.find(']') != std::string_view::npos) {
    return false;
  }
  // Refuses keys that AnalizarLinea would read back as something else: "a=b" would return as key
  // "a", and ";a" as a comment.
  if (clave.empty() || Recortar(clave).size() != clave.size() || TieneSaltoDeLinea(clave) ||
      clave.find('=') != std::string_view::npos || clave.front() == '[' || clave.front() == ';') {
    return false;
  }
  if (TieneSaltoDeLinea(valor)) return false;

  const std::string fin_linea = FinDeLinea(contenido);
  const std::string linea_nueva = std::string(clave) + "=" + Codificar(valor);
  const size_t inicio = InicioDatos(contenido);
  bool vista = false;
  bool dentro = false;
  Linea ultima;  // last non-blank line of the section, its header at least
  for (size_t i = inicio; i < contenido.size();) {
    const Linea l = AnalizarLinea(contenido, i);
    i = l.fin;
    if (l.clase == Clase::kSeccion) {
      if (dentro) break;
      if (!vista && IgualesSinCaso(l.nombre, seccion)) {
        vista = dentro = true;
        ultima = l;
      }
      continue;
    }
    if (!dentro) continue;
    if (l.clase == Clase::kClave && IgualesSinCaso(l.nombre, clave)) {
      // Replaces the value alone, in the first matching key, the one Valor reads: "k = 1" becomes
      // "k = 2".
      contenido.replace(l.inicioValor, l.finValor - l.inicioValor, Codificar(valor));
      return true;
    }
    if (l.clase != Clase::kVacia) ultima = l;
  }

  if (vista) {
    // Equal offsets mean the line has no line end, so one goes first: "[S]\na=1" with b set to 2
    // becomes "[S]\na=1\nb=2\n".
    std::string insercion = ultima.fin == ultima.finTexto ? fin_linea : std::string();
    insercion += linea_nueva + fin_linea;
    contenido.insert(ultima.fin, insercion);
    return true;
  }

  std::string anadido;
  if (contenido.size() > inicio) {
    if (contenido.back() != '\n') anadido += fin_linea;
    // A blank line between the last section and the new one, unless there is one already.
    const size_t ultimo_lf = contenido.size() - (contenido.back() == '\n' ? 1 : 0);
    const size_t inicio_ultima =
        ultimo_lf == 0 ? 0 : contenido.rfind('\n', ultimo_lf - 1) + 1;  // npos + 1 == 0
    const Linea l = AnalizarLinea(contenido, std::max(inicio_ultima, inicio));
    if (l.clase != Clase::kVacia) anadido += fin_linea;
  }
  // With "[A]\nx=1" and a new section B, the steps above add one line end to finish x=1 and
  // another for the blank line.
  anadido += "[" + std::string(seccion) + "]" + fin_linea + linea_nueva + fin_linea;
  contenido += anadido;
  return true;
}

int EnteroDeValor(const std::optional<std::string>& valor, int defecto) {
  if (!valor || valor->empty()) return defecto;
  const std::string& v = *valor;
  size_t i = 0;
  bool negativo = false;
  if (v[i] == '+' || v[i] == '-') negativo = v[i++] == '-';
  long long n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    // Capping at INT_MAX + 1 keeps n from overflowing on long digit runs, yet lets "-2147483648"
    // come out exact; a positive excess becomes INT_MAX below.
    if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (negativo) n = -n;
  if (n > INT_MAX) return INT_MAX;
  return static_cast<int>(n);
}

// On failure *contenido is left untouched. no_existe separates a missing file, which a writer may
// create, from an unreadable one, which it must not replace.
bool LeerFicheroIni(const std::string& ruta, std::string* contenido, bool* no_existe) {
  if (no_existe) *no_existe = false;
  // O_NONBLOCK so that a FIFO named as the settings file cannot hang the open.
  const int fd = open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (no_existe) *no_existe = errno == ENOENT || errno == ENOTDIR;
    return false;
  }
  struct stat st;
  // Examines the open descriptor, not the path, so the test applies to the very file being read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  std::string leido;
  char bloque[8192];
  for (;;) {
    const ssize_t n = read(fd, bloque, sizeof bloque);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || leido.size() + static_cast<size_t>(n) > kTamanoMaximo) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    leido.append(bloque, static_cast<size_t>(n));
  }
  close(fd);
  *contenido = std::move(leido);
  return true;
}

// The temporary file lies in the destination's directory because rename cannot cross file systems.
// Until that rename the old file stays whole, and a failure removes the temporary.
bool EscribirFicheroIni(const std::string& ruta, const std::string& contenido) {
  if (ruta.empty()) return false;
  std::string destino = ruta;
  struct stat st;
  if (lstat(ruta.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = realpath(ruta.c_str(), nullptr);
    if (!real) return false;  // a dangling link: do not replace the link by a file
    // Works on the link's target, so the rename replaces the target and the link itself survives.
    destino = real;
    free(real);
  }
  bool existe = false;
  if (stat(destino.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    existe = true;
  } else if (errno != ENOENT) {
    return false;
  }
  const std::string dir = Directorio(destino);
  if (!existe && !CrearDirectorios(dir)) return false;

  static std::atomic<unsigned> contador{0};
  const std::string base = destino.substr(destino.rfind('/') + 1);
  std::string temporal;
  int fd = -1;
  for (int intento = 0; intento < 100 && fd < 0; ++intento) {
    temporal = dir + "/." + base + "." + std::to_string(getpid()) + "." +
               std::to_string(contador++) + ".tmp";
    // O_EXCL refuses a name already in use, and the next turn tries another number. A replacement
    // starts as 0600 until the old file's mode is copied; a new file gets 0666 less the umask.
    fd = open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existe ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool bien = true;
  if (existe) {
    // Giving the file to its owner works only for root; everyone else keeps the mode at least.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
    // Must follow fchown, which can clear the set-user-ID and set-group-ID bits.
    bien = fchmod(fd, st.st_mode & 07777) == 0;
  }
  // The fsync precedes the rename so that after a crash the final name does not lead to unwritten
  // content.
  bien = bien && EscribirTodo(fd, contenido) && fsync(fd) == 0;
  // close stands first in the expression so that the descriptor is closed even when bien is
  // already false.
  bien = close(fd) == 0 && bien;
  bien = bien && rename(temporal.c_str(), destino.c_str()) == 0;
  if (!bien) {
    unlink(temporal.c_str());
    return false;
  }
  const int fd_dir = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_dir >= 0) {
    fsync(fd_dir);  // the rename's durability; the content is already safe either way
    close(fd_dir);
  }
  return true;
}

// An empty function restores the system's write. There is no lock, so it must not run while
// another thread is writing.
void FijarEscrituraIni(EscrituraIni escritura) { Escritura() = std::move(escritura); }
