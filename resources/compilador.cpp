// tarvimo-recursos: the build's resource compiler. It reads a string table source of
// resources/<language>/cadenas.txt (UTF-8, format in resources/README.md), converts every text to
// Windows-1252 and writes either the Castilian set as C++ table rows for store/recursos.cpp
// ("tabla") or a language library RKD99W_X.DLL ("biblioteca"). The menus and accelerator tables
// of resources/<language>/menus.txt join the library, and the Castilian ones become table rows of
// their own ("tabla-menus"). Any fault in a source stops the build with the file and line. Runs on
// the build machine only.
//
//   tarvimo-recursos tabla FUENTE SALIDA.inc
//   tarvimo-recursos tabla-menus MENUS SALIDA.inc
//   tarvimo-recursos biblioteca FUENTE SALIDA.DLL [MENUS]

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "store/codificacion.h"
#include "store/recursos.h"

namespace {

struct CFallo {
  std::string texto;
};

[[noreturn]] void Fallar(const std::string& fuente, int linea, const std::string& que) {
  throw CFallo{fuente + ":" + std::to_string(linea) + ": " + que};
}

// Reads one quoted text starting at linea[i] == '"'; i ends after the closing quote.
std::string LeerEntrecomillado(const std::string& fuente, int n, const std::string& linea,
                               size_t* i) {
  std::string texto;
  for (size_t j = *i + 1; j < linea.size(); ++j) {
    const char c = linea[j];
    if (c == '"') {
      *i = j + 1;
      return texto;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      Fallar(fuente, n, "a control character in the text; write \\n, \\t or \\r");
    }
    if (c != '\\') {
      texto += c;
      continue;
    }
    if (++j == linea.size()) break;
    switch (linea[j]) {
      case 'n':
        texto += '\n';
        break;
      case 't':
        texto += '\t';
        break;
      case 'r':
        texto += '\r';
        break;
      case '"':
        texto += '"';
        break;
      case '\\':
        texto += '\\';
        break;
      default:
        Fallar(fuente, n, std::string("unknown escape \\") + linea[j]);
    }
  }
  Fallar(fuente, n, "the text has no closing quote");
}

std::map<int, std::string> LeerFuente(const std::string& fuente) {
  std::ifstream entrada(fuente, std::ios::binary);
  if (!entrada) throw CFallo{fuente + ": " + std::strerror(errno)};
  std::map<int, std::string> cadenas;
  std::string linea;
  int n = 0;
  while (std::getline(entrada, linea)) {
    ++n;
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    size_t i = linea.find_first_not_of(" \t");
    if (i == std::string::npos || linea[i] == '#') continue;
    long numero = 0;
    const size_t inicio = i;
    while (i < linea.size() && linea[i] >= '0' && linea[i] <= '9' && numero <= 0xFFFF) {
      numero = numero * 10 + (linea[i++] - '0');
    }
    if (i == inicio || numero > 0xFFFF) Fallar(fuente, n, "a string number 0..65535 expected");
    i = linea.find_first_not_of(" \t", i);
    if (i == std::string::npos || linea[i] != '"') Fallar(fuente, n, "a quoted text expected");
    const std::string utf8 = LeerEntrecomillado(fuente, n, linea, &i);
    const size_t resto = linea.find_first_not_of(" \t", i);
    if (resto != std::string::npos && linea[resto] != '#') {
      Fallar(fuente, n, "text after the closing quote");
    }
    std::string cp1252 = DeUtf8(utf8);
    if (AUtf8(cp1252) != utf8) Fallar(fuente, n, "a character Windows-1252 cannot hold");
    if (!cadenas.emplace(static_cast<int>(numero), std::move(cp1252)).second) {
      Fallar(fuente, n, "string " + std::to_string(numero) + " given twice");
    }
  }
  if (cadenas.empty()) throw CFallo{fuente + ": no strings"};
  return cadenas;
}

// A resource of another type than a string: (type, number) -> data.
using CRecursosOtros = std::map<std::pair<uint16_t, uint32_t>, std::string>;

// A text of the menus source: its quoted UTF-8 turned into Windows-1252, with no line break
// (the data keeps one element per line).
std::string TextoMenu(const std::string& fuente, int n, const std::string& linea, size_t* i) {
  const std::string utf8 = LeerEntrecomillado(fuente, n, linea, i);
  std::string cp1252 = DeUtf8(utf8);
  if (AUtf8(cp1252) != utf8) Fallar(fuente, n, "a character Windows-1252 cannot hold");
  if (cp1252.find_first_of("\n\r") != std::string::npos) {
    Fallar(fuente, n, "a menu text holds no line break");
  }
  return cp1252;
}

// Reads the number at linea[*i]; stops the build unless it is 0..65535.
uint32_t NumeroMenu(const std::string& fuente, int n, const std::string& linea, size_t* i) {
  long numero = 0;
  const size_t inicio = *i;
  while (*i < linea.size() && linea[*i] >= '0' && linea[*i] <= '9' && numero <= 0xFFFF) {
    numero = numero * 10 + (linea[(*i)++] - '0');
  }
  if (*i == inicio || numero > 0xFFFF) Fallar(fuente, n, "a number 0..65535 expected");
  return static_cast<uint32_t>(numero);
}

void FinDeLinea(const std::string& fuente, int n, const std::string& linea, size_t i) {
  const size_t resto = linea.find_first_not_of(" \t", i);
  if (resto != std::string::npos && linea[resto] != '#') Fallar(fuente, n, "unexpected text");
}

// The menus source (format in resources/README.md): "menu N" ... "end" blocks of "popup",
// "item", "separator" and "end" lines, and "aceleradores N" ... "end" blocks of command and key
// lines.
CRecursosOtros LeerMenus(const std::string& fuente) {
  using namespace formato_rkd;
  std::ifstream entrada(fuente, std::ios::binary);
  if (!entrada) throw CFallo{fuente + ": " + std::strerror(errno)};
  CRecursosOtros recursos;
  std::string linea;
  int n = 0;
  uint16_t tipo = 0;  // of the block being read, 0 outside one
  uint32_t numero = 0;
  int profundidad = 0;  // open popups of a menu
  std::string datos;
  while (std::getline(entrada, linea)) {
    ++n;
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    size_t i = linea.find_first_not_of(" \t");
    if (i == std::string::npos || linea[i] == '#') continue;
    size_t fin_palabra = linea.find_first_of(" \t", i);
    if (fin_palabra == std::string::npos) fin_palabra = linea.size();
    const std::string palabra = linea.substr(i, fin_palabra - i);
    i = linea.find_first_not_of(" \t", fin_palabra);
    if (i == std::string::npos) i = linea.size();
    if (tipo == 0) {
      if (palabra != "menu" && palabra != "aceleradores") {
        Fallar(fuente, n, "\"menu N\" or \"aceleradores N\" expected");
      }
      tipo = palabra == "menu" ? kTipoMenu : kTipoAceleradores;
      numero = NumeroMenu(fuente, n, linea, &i);
      FinDeLinea(fuente, n, linea, i);
      if (recursos.count({tipo, numero})) Fallar(fuente, n, "resource given twice");
      datos.clear();
      profundidad = 0;
      continue;
    }
    if (palabra == "end") {
      FinDeLinea(fuente, n, linea, i);
      if (tipo == kTipoMenu && profundidad > 0) {
        --profundidad;
        datos += "end\n";
        continue;
      }
      if (datos.empty()) Fallar(fuente, n, "an empty resource");
      recursos.emplace(std::make_pair(tipo, numero), datos);
      tipo = 0;
      continue;
    }
    if (tipo == kTipoAceleradores) {
      size_t j = linea.find_first_not_of(" \t");
      const uint32_t orden = NumeroMenu(fuente, n, linea, &j);
      j = linea.find_first_not_of(" \t", j);
      if (j == std::string::npos || linea[j] != '"') Fallar(fuente, n, "a quoted key expected");
      const std::string tecla = TextoMenu(fuente, n, linea, &j);
      FinDeLinea(fuente, n, linea, j);
      if (tecla.empty() || tecla.find(' ') != std::string::npos) Fallar(fuente, n, "a bad key");
      datos += std::to_string(orden) + " " + tecla + "\n";
      continue;
    }
    if (palabra == "separator") {
      FinDeLinea(fuente, n, linea, i);
      if (profundidad == 0) Fallar(fuente, n, "a separator outside a popup");
      datos += "separator\n";
    } else if (palabra == "popup") {
      if (i >= linea.size() || linea[i] != '"') Fallar(fuente, n, "a quoted text expected");
      const std::string texto = TextoMenu(fuente, n, linea, &i);
      FinDeLinea(fuente, n, linea, i);
      ++profundidad;
      datos += "popup " + texto + "\n";
    } else if (palabra == "item") {
      if (profundidad == 0) Fallar(fuente, n, "an item outside a popup");
      const uint32_t orden = NumeroMenu(fuente, n, linea, &i);
      i = linea.find_first_not_of(" \t", i);
      if (i == std::string::npos || linea[i] != '"') Fallar(fuente, n, "a quoted text expected");
      const std::string texto = TextoMenu(fuente, n, linea, &i);
      FinDeLinea(fuente, n, linea, i);
      datos += "item " + std::to_string(orden) + " " + texto + "\n";
    } else {
      Fallar(fuente, n, "\"popup\", \"item\", \"separator\" or \"end\" expected");
    }
  }
  if (tipo != 0) Fallar(fuente, n, "the last resource has no \"end\"");
  return recursos;
}

// C++ literal of Windows-1252 bytes.
std::string Literal(const std::string& texto) {
  std::string salida = "\"";
  for (unsigned char c : texto) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      salida += static_cast<char>(c);
    } else {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      salida += octal;
    }
  }
  return salida + "\"";
}

std::string TablaMenus(const CRecursosOtros& recursos) {
  std::string salida = "// Generated by tarvimo-recursos; do not edit.\n";
  for (const auto& [clave, datos] : recursos) {
    salida += "{" + std::to_string(clave.first) + ", " + std::to_string(clave.second) + ", " +
              Literal(datos) + "},\n";
  }
  return salida;
}

std::string Tabla(const std::map<int, std::string>& cadenas) {
  std::string salida = "// Generated by tarvimo-recursos; do not edit.\n";
  for (const auto& [numero, texto] : cadenas) {
    salida += "{" + std::to_string(numero) + ", \"";
    for (unsigned char c : texto) {
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
        salida += static_cast<char>(c);
      } else {
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        salida += octal;
      }
    }
    salida += "\"},\n";
  }
  return salida;
}

std::string Biblioteca(const std::map<int, std::string>& cadenas, const CRecursosOtros& otros) {
  using namespace formato_rkd;
  CRecursosOtros todos = otros;
  for (const auto& [numero, texto] : cadenas) {
    todos.emplace(std::make_pair(kTipoCadena, static_cast<uint32_t>(numero)), texto);
  }
  const size_t fin_tabla = kTamCabecera + todos.size() * kTamEntrada;
  std::string b(fin_tabla, '\0');
  size_t e = kTamCabecera;
  for (const auto& [clave, texto] : todos) {  // std::map: by type, then number, as required
    Poner16(&b, e + kEntTipo, clave.first);
    Poner32(&b, e + kEntNumero, clave.second);
    Poner32(&b, e + kEntPosicion, static_cast<uint32_t>(b.size()));
    Poner32(&b, e + kEntLongitud, static_cast<uint32_t>(texto.size()));
    b += texto;
    e += kTamEntrada;
  }
  if (b.size() > kTamanoMaximo) throw CFallo{"the library would exceed its maximum size"};
  SellarContenedor(&b, kTipo, static_cast<uint32_t>(todos.size()));
  return b;
}

// Writes beside the target and renames, so an interrupted build leaves no truncated output that
// a later build would take as up to date.
void Escribir(const std::string& salida, const std::string& datos) {
  const std::string temporal = salida + ".tmp";
  {
    std::ofstream f(temporal, std::ios::binary | std::ios::trunc);
    f.write(datos.data(), static_cast<std::streamsize>(datos.size()));
    f.close();
    if (!f) {
      std::remove(temporal.c_str());
      throw CFallo{temporal + ": cannot be written"};
    }
  }
  if (std::rename(temporal.c_str(), salida.c_str()) != 0) {
    std::remove(temporal.c_str());
    throw CFallo{salida + ": " + std::strerror(errno)};
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool tabla = argc == 4 && std::strcmp(argv[1], "tabla") == 0;
  const bool tabla_menus = argc == 4 && std::strcmp(argv[1], "tabla-menus") == 0;
  const bool biblioteca = (argc == 4 || argc == 5) && std::strcmp(argv[1], "biblioteca") == 0;
  if (!tabla && !tabla_menus && !biblioteca) {
    std::fprintf(stderr, "usage: %s tabla|tabla-menus|biblioteca FUENTE SALIDA [MENUS]\n", argv[0]);
    return 2;
  }
  try {
    if (tabla_menus) {
      Escribir(argv[3], TablaMenus(LeerMenus(argv[2])));
    } else if (tabla) {
      Escribir(argv[3], Tabla(LeerFuente(argv[2])));
    } else {
      const CRecursosOtros otros = argc == 5 ? LeerMenus(argv[4]) : CRecursosOtros{};
      Escribir(argv[3], Biblioteca(LeerFuente(argv[2]), otros));
    }
  } catch (const CFallo& fallo) {
    std::fprintf(stderr, "tarvimo-recursos: %s\n", fallo.texto.c_str());
    return 1;
  }
  return 0;
}
