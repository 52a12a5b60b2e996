/*
 * Serves numbered strings, menus and accelerators, first from a loaded language library and then
 * from the Castilian tables built into the program, and fills message templates with values. A
 * library goes from LeerFichero through CargarContenido to Analizar, which accepts or rejects it
 * as a whole; until one is accepted, and after a failed load, lookups give the Castilian texts.
 * Templates are read by LeerMarcador, shared by RellenarTexto and Marcadores, so both agree on
 * what a placeholder is.
 */
#include "store/recursos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"
#include "xbase/engine.h"

namespace {

struct CCadenaFija {
  int numero;
  const char* texto;
};

// Generated at build time from resources/castellano/cadenas.txt, sorted by number, in
// Windows-1252.
constexpr CCadenaFija kCastellano[] = {
#include "cadenas_castellanas.inc"
};

struct CRecursoFijo {
  uint16_t tipo;
  int numero;
  const char* datos;
};

// Generated from resources/castellano/menus.txt, sorted by type and number.
constexpr CRecursoFijo kCastellanoOtros[] = {
#include "menus_castellanos.inc"
};

using COtros = std::map<std::pair<uint16_t, int>, std::string>;

// Reads the strings of a library image into *salida; false when the image is not a valid
// library. Every number comes from the file, so each is checked before it is used.
bool Analizar(std::string_view b, std::map<int, std::string>* salida, COtros* otros) {
  using namespace formato_rkd;
  const int64_t n = ComprobarContenedor(b, kTipo);
  if (n < 0) return false;
  const uint64_t entradas = static_cast<uint64_t>(n);
  // Worked out in 64 bits, like the other sums on values from the file, so that a large count or
  // offset cannot wrap round and pass the checks below.
  const uint64_t fin_tabla = kTamCabecera + entradas * kTamEntrada;

  uint64_t anterior = 0;
  for (uint64_t i = 0; i < entradas; ++i) {
    const size_t e = static_cast<size_t>(kTamCabecera + i * kTamEntrada);
    const uint16_t tipo = Leer16(b, e + kEntTipo);
    const uint32_t numero = Leer32(b, e + kEntNumero);
    const uint32_t posicion = Leer32(b, e + kEntPosicion);
    const uint32_t longitud = Leer32(b, e + kEntLongitud);
    // Type in the high half, number in the low half: type 2, number 5 gives 8589934597. Requiring
    // this value to grow strictly proves the table sorted and free of duplicates, so the emplace
    // calls below never meet a key already present.
    const uint64_t orden = static_cast<uint64_t>(tipo) << 32 | numero;
    // The first entry is exempt from the order test because its value may be 0, the same as the
    // initial anterior.
    if (Leer16(b, e + kEntReservado) != 0 || (i > 0 && orden <= anterior)) return false;
    anterior = orden;
    // The data must lie after the entry table and inside the image. This has to come before the
    // substr calls, which rely on it.
    if (posicion < fin_tabla || static_cast<uint64_t>(posicion) + longitud > b.size()) return false;
    if (tipo == kTipoMenu || tipo == kTipoAceleradores) {
      const std::string_view datos = b.substr(posicion, longitud);
      if (numero > 0xFFFF || datos.find('\0') != std::string_view::npos) return false;
      otros->emplace(std::make_pair(tipo, static_cast<int>(numero)), std::string(datos));
      continue;
    }
    // Entries of other types are skipped, not rejected, but only after passing the order and range
    // checks above.
    if (tipo != kTipoCadena) continue;
    const std::string_view texto = b.substr(posicion, longitud);
    if (numero > 0xFFFF || texto.find('\0') != std::string_view::npos) return false;
    salida->emplace(static_cast<int>(numero), std::string(texto));
  }
  return true;
}

bool LeerFichero(const std::string& ruta, std::string* datos, long* error) {
  // O_NONBLOCK: a FIFO in place of the library must not hang the start-up.
  const int fd = open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  struct stat st;
  // Checked on the open descriptor, so the answer is about the very file that is read, even if the
  // path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > formato_rkd::kTamanoMaximo) {
    *error = EINVAL;
    close(fd);
    return false;
  }
  std::string leido;
  char bloque[16384];
  for (;;) {
    const ssize_t n = read(fd, bloque, sizeof bloque);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      close(fd);
      return false;
    }
    if (n == 0) break;
    if (leido.size() + static_cast<size_t>(n) > formato_rkd::kTamanoMaximo) {
      *error = EINVAL;  // the file grew while it was read
      close(fd);
      return false;
    }
    leido.append(bloque, static_cast<size_t>(n));
  }
  close(fd);
  *datos = std::move(leido);
  return true;
}

// One placeholder as RellenarTexto understands it.
struct CMarcador {
  size_t longitud = 0;  // characters of the placeholder, "%" included
  // Used by Texto, which pads by itself; for numbers the "-" also stays in banderas and snprintf
  // does the work.
  bool izquierda = false;
  std::string banderas;  // for numbers: the flags printf defines for d and u
  // -1 here and in precision means not given, which differs from 0: "%.0s" yields an empty text,
  // "%s" the whole one.
  int ancho = -1;
  int precision = -1;
  char conversion = 0;  // 'd', 'u' or 's'
};

// Limits both width and precision. It keeps the sum in LeerNumero far from overflow and bounds the
// buffer that Numero needs.
constexpr int kAnchoMaximo = 1000;

// Fails in two ways that LeerMarcador tells apart by *i: unmoved when there is no digit, moved on
// when the number exceeds the limit. 1000 is accepted, 1001 is not.
bool LeerNumero(std::string_view p, size_t* i, int* valor) {
  int n = 0;
  const size_t inicio = *i;
  while (*i < p.size() && p[*i] >= '0' && p[*i] <= '9') {
    n = n * 10 + (p[*i] - '0');
    ++*i;
    if (n > kAnchoMaximo) return false;
  }
  *valor = n;
  return *i > inicio;
}

// Reads the placeholder that starts at p[i] == '%'; false when what follows is none of ours.
bool LeerMarcador(std::string_view p, size_t i, CMarcador* m) {
  size_t j = i + 1;
  // The test for '\0' is needed because strchr also finds the terminator of its string.
  for (; j < p.size() && p[j] != '\0' && std::strchr("-+ 0#", p[j]); ++j) {
    if (p[j] == '-') m->izquierda = true;
    // '#' means nothing for d and u (and is undefined there), so it is never passed on.
    if (p[j] != '#' && m->banderas.find(p[j]) == std::string::npos) m->banderas += p[j];
  }
  // A leading 0 has already been taken as a flag, so "%05d" has flag "0" and width 5. A digit is
  // certain here, so failure means the width is too large.
  if (j < p.size() && p[j] >= '0' && p[j] <= '9' && !LeerNumero(p, &j, &m->ancho)) return false;
  if (j < p.size() && p[j] == '.') {
    const size_t digitos = ++j;
    if (!LeerNumero(p, &j, &m->precision)) {
      if (j > digitos) return false;  // too many digits
      m->precision = 0;               // "%.s" is precision 0, as for printf
    }
  }
  // One "l" is accepted and makes no difference to numbers, since Numero prints a long either way;
  // "%lld" ends in the default case and is no placeholder.
  const bool largo = j < p.size() && p[j] == 'l';
  if (largo) ++j;
  if (j >= p.size()) return false;
  switch (p[j]) {
    case 'd':
    case 'i':
      m->conversion = 'd';
      break;
    case 'u':
      m->conversion = 'u';
      break;
    case 's':
      if (largo) return false;  // "%ls" is a wide string to printf
      m->conversion = 's';
      break;
    default:
      return false;
  }
  m->longitud = j + 1 - i;
  return true;
}

// The format is rebuilt from the parsed parts and never copied from the template, so snprintf sees
// just one conversion, matched to the argument passed. Flag "0", width 5 and value 42 give "%05ld"
// and "00042". The buffer exceeds the largest width or precision plus a sign, so nothing is cut.
std::string Numero(const CMarcador& m, long n) {
  std::string formato = "%" + m.banderas;
  if (m.ancho >= 0) formato += std::to_string(m.ancho);
  if (m.precision >= 0) formato += "." + std::to_string(m.precision);
  formato += m.conversion == 'u' ? "lu" : "ld";
  std::string salida(static_cast<size_t>(2 * kAnchoMaximo + 32), '\0');
  const int escritos = m.conversion == 'u'
                           ? std::snprintf(salida.data(), salida.size(), formato.c_str(),
                                           static_cast<unsigned long>(n))
                           : std::snprintf(salida.data(), salida.size(), formato.c_str(), n);
  salida.resize(escritos > 0 ? static_cast<size_t>(escritos) : 0);
  return salida;
}

// Precision cuts first and width pads afterwards, both counted in bytes: "%-5.2s" with "abc" gives
// "ab" and three blanks. Padding is blanks even with the "0" flag.
std::string Texto(const CMarcador& m, const std::string& t) {
  std::string salida = m.precision >= 0 ? t.substr(0, static_cast<size_t>(m.precision)) : t;
  if (m.ancho > 0 && salida.size() < static_cast<size_t>(m.ancho)) {
    const std::string relleno(static_cast<size_t>(m.ancho) - salida.size(), ' ');
    salida = m.izquierda ? salida + relleno : relleno + salida;
  }
  return salida;
}

}  // namespace

bool CRecursos::CargarBiblioteca(const std::string& ruta, long* error) {
  // The previous library goes before the new one is read, so a failure leaves the Castilian texts
  // and not the old language.
  Descargar();
  long propio = 0;
  long* e = error ? error : &propio;
  std::string datos;
  if (!LeerFichero(xbase::ResolveCaseInsensitive(ruta), &datos, e)) return false;
  return CargarContenido(datos, error);
}

bool CRecursos::CargarContenido(std::string_view bytes, long* error) {
  Descargar();
  std::map<int, std::string> leidas;
  COtros leidos;
  // Parsing fills local maps, and the members take them over only on success; a library rejected
  // halfway leaves no entries behind.
  if (!Analizar(bytes, &leidas, &leidos)) {
    if (error) *error = EINVAL;
    return false;
  }
  cadenas = std::move(leidas);
  otros = std::move(leidos);
  cargada = true;
  if (error) *error = 0;
  return true;
}

void CRecursos::Descargar() {
  cadenas.clear();
  otros.clear();
  cargada = false;
}

std::string CRecursos::Cadena(int numero) const {
  // An empty string in the library counts as found and hides the Castilian one.
  if (const auto it = cadenas.find(numero); it != cadenas.end()) return it->second;
  const char* castellana = CadenaCastellana(numero);
  return castellana ? castellana : "";
}

bool CRecursos::EnBiblioteca(int numero) const { return cadenas.count(numero) != 0; }

std::vector<int> CRecursos::NumerosBiblioteca() const {
  std::vector<int> numeros;
  for (const auto& [numero, texto] : cadenas) numeros.push_back(numero);
  return numeros;
}

const char* CRecursos::CadenaCastellana(int numero) {
  const auto* fin = std::end(kCastellano);
  // The binary search depends on the table being sorted by number; an entry out of order could be
  // missed.
  const auto* it = std::lower_bound(std::begin(kCastellano), fin, numero,
                                    [](const CCadenaFija& c, int n) { return c.numero < n; });
  return it != fin && it->numero == numero ? it->texto : nullptr;
}

std::string CRecursos::Recurso(uint16_t tipo, int numero) const {
  if (const auto it = otros.find({tipo, numero}); it != otros.end()) return it->second;
  const char* castellano = RecursoCastellano(tipo, numero);
  return castellano ? castellano : "";
}

const char* CRecursos::RecursoCastellano(uint16_t tipo, int numero) {
  for (const auto& r : kCastellanoOtros)
    if (r.tipo == tipo && r.numero == numero) return r.datos;
  return nullptr;
}

std::vector<int> CRecursos::NumerosCastellanos() {
  std::vector<int> numeros;
  for (const auto& c : kCastellano) numeros.push_back(c.numero);
  return numeros;
}

std::string TextoFalloBiblioteca(long error) {
  return RellenarTexto("No se ha podido cargar DLL de idioma. \nError: %ld", {error});
}

void AvisarFalloBiblioteca(CEntorno& entorno, const std::string& ruta, long error) {
  CDlgMensaje dlg(entorno);
  // This first load only asks whether the catalogue has the key; Mostrar loads it again with its
  // buttons. Without it, a plain box shows the built-in text with the error number.
  if (dlg.CargarMensaje("NOIDIO ", true)) {
    dlg.Mostrar("NOIDIO ", ICONO_EXCLAMACION, " " + ruta);
  } else {
    entorno.CajaMensaje(TextoFalloBiblioteca(error) + "\n" + ruta, ICONO_EXCLAMACION);
  }
}

std::string RellenarTexto(const std::string& plantilla,
                          std::initializer_list<CArgumento> argumentos) {
  std::string salida;
  const CArgumento* siguiente = argumentos.begin();
  for (size_t i = 0; i < plantilla.size();) {
    if (plantilla[i] != '%') {
      salida += plantilla[i++];
      continue;
    }
    if (i + 1 < plantilla.size() && plantilla[i + 1] == '%') {
      salida += '%';
      i += 2;
      continue;
    }
    CMarcador m;
    if (!LeerMarcador(plantilla, i, &m)) {
      // Not a placeholder: the "%" is copied and the characters after it are read as ordinary
      // text.
      salida += plantilla[i++];
      continue;
    }
    // An argument is used up even when its kind does not fit, so later ones keep their places: "%d
    // de %s" with "A" and "B" gives "%d de B". A placeholder with no argument left stays as
    // written.
    const CArgumento* argumento = siguiente != argumentos.end() ? siguiente++ : nullptr;
    const bool pide_numero = m.conversion != 's';
    if (!argumento || argumento->esNumero != pide_numero) {
      salida.append(plantilla, i, m.longitud);
    } else if (pide_numero) {
      salida += Numero(m, argumento->numero);
    } else {
      salida += Texto(m, argumento->texto);
    }
    i += m.longitud;
  }
  return salida;
}

// Gives one letter per placeholder, in the order RellenarTexto consumes arguments: "%5i de %s,
// 10%%" gives "ds". The branches must stay in step with that loop, or the letters would no longer
// match the arguments it expects.
std::string Marcadores(const std::string& plantilla) {
  std::string letras;
  for (size_t i = 0; i < plantilla.size();) {
    if (plantilla[i] != '%') {
      ++i;
    } else if (i + 1 < plantilla.size() && plantilla[i + 1] == '%') {
      i += 2;
    } else if (CMarcador m; LeerMarcador(plantilla, i, &m)) {
      letras += m.conversion;
      i += m.longitud;
    } else {
      ++i;
    }
  }
  return letras;
}
