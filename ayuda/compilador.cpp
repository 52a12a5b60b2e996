// tarvimo-ayuda: the build's help book compiler. It reads the topics of one language,
// ayuda/<language>/temas.txt (UTF-8, format in ayuda/README.md), wraps each topic's body in a
// whole HTML page and writes the help book ZE99V_X.HLP. A fault of the source (a number given
// twice, a link to a topic the book lacks, a link that leaves the book, text that is not UTF-8)
// stops the build with the file and line. Runs on the build machine only.
//
//   tarvimo-ayuda FUENTE SALIDA.HLP

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ayuda/libro.h"

namespace {

// Carries a finished message from the check that failed up to main, which prints it and returns 1.
struct CFallo {
  std::string texto;
};

// Builds the message as file:line: text, for example "temas.txt:12: the topic has no text". It
// throws every time, so the code after a failed check needs no return of its own.
[[noreturn]] void Fallar(const std::string& fuente, int linea, const std::string& que) {
  throw CFallo{fuente + ":" + std::to_string(linea) + ": " + que};
}

// One topic as read. linea is the line of its "tema" header: the checks made after reading
// (repeated numbers, links, empty body) report that line, because the lines of the body are joined
// and their numbers not kept.
struct CTemaFuente {
  std::vector<uint32_t> numeros;
  std::string titulo;
  std::string cuerpo;
  int linea = 0;
};

bool EsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // How many bytes must follow the lead byte, or -1 if c cannot start a character. C0 and C1 are
    // refused because they could only spell ASCII in two bytes, and F5 upwards because it would
    // pass U+10FFFF.
    const int resto = c < 0x80                ? 0
                      : c >= 0xC2 && c < 0xE0 ? 1
                      : c >= 0xE0 && c < 0xF0 ? 2
                      : c >= 0xF0 && c < 0xF5 ? 3
                                              : -1;
    // A character cut off by the end of the line is refused before its missing bytes are read: in
    // a two-byte string, C3 at index 0 goes on (0 + 1 < 2) and C3 at index 1 fails.
    if (resto < 0 || i + resto >= s.size() + (resto == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= resto; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += resto + 1;
  }
  return true;
}

// For plain text placed between tags; quotes stay as they are, so the result is not meant for an
// attribute value.
std::string Escapar(const std::string& texto) {
  std::string salida;
  for (char c : texto) {
    if (c == '&')
      salida += "&amp;";
    else if (c == '<')
      salida += "&lt;";
    else if (c == '>')
      salida += "&gt;";
    else
      salida += c;
  }
  return salida;
}

// "tema N [N...] "Title"": the numbers, then the title in double quotes.
CTemaFuente LeerCabecera(const std::string& fuente, int n, const std::string& linea) {
  // The caller has matched "tema ", so index 4 is the first space. In `tema 12 40 "Compra"` the
  // loop stores 12 and 40 and stops with i = 11 at the opening quote; the closing one is at 18,
  // and the title is the 18 - 11 - 1 = 6 characters from index 12.
  CTemaFuente tema;
  tema.linea = n;
  size_t i = 4;
  while (true) {
    while (i < linea.size() && linea[i] == ' ') ++i;
    if (i >= linea.size()) Fallar(fuente, n, "the topic has no title in double quotes");
    if (linea[i] == '"') break;
    size_t j = i;
    unsigned long numero = 0;
    while (j < linea.size() && linea[j] >= '0' && linea[j] <= '9') {
      numero = numero * 10 + static_cast<unsigned long>(linea[j] - '0');
      if (numero > 0xFFFFFFFFul) Fallar(fuente, n, "a context number beyond 4294967295");
      ++j;
    }
    // Refuses a word that does not begin with a digit and digits that run into something else, so
    // 12a fails, and so does 12"Title" without a space.
    if (j == i || (j < linea.size() && linea[j] != ' '))
      Fallar(fuente, n, "a context number is a whole number");
    tema.numeros.push_back(static_cast<uint32_t>(numero));
    i = j;
  }
  // The last quote on the line closes the title, so a title may hold quotes itself. When the
  // opening quote is the only one, rfind finds it again and fin equals i.
  const size_t fin = linea.rfind('"');
  if (fin <= i) Fallar(fuente, n, "the title has no closing quote");
  if (linea.find_first_not_of(' ', fin + 1) != std::string::npos)
    Fallar(fuente, n, "text after the title");
  tema.titulo = linea.substr(i + 1, fin - i - 1);
  if (tema.numeros.empty()) Fallar(fuente, n, "the topic has no context number");
  if (tema.titulo.empty()) Fallar(fuente, n, "the topic has an empty title");
  return tema;
}

void LeerFuente(const std::string& fuente, uint32_t* contenido, std::vector<CTemaFuente>* temas) {
  // Binary mode leaves the line ends as they are in the file; the carriage return of a CRLF is
  // removed by hand below, before the control character check would refuse it.
  std::ifstream entrada(fuente, std::ios::binary);
  if (!entrada) throw CFallo{fuente + ": " + std::strerror(errno)};
  std::string linea;
  int n = 0;
  bool hayContenido = false;
  while (std::getline(entrada, linea)) {
    ++n;
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    // A byte order mark would keep the first line from matching "#", "contenido " or "tema ".
    if (n == 1 && linea.rfind("\xEF\xBB\xBF", 0) == 0) linea.erase(0, 3);
    if (!EsUtf8(linea)) Fallar(fuente, n, "the line is not UTF-8");
    for (char c : linea)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
        Fallar(fuente, n, "a control character in the text");
    // Applies inside a topic too: a body line that starts with # never reaches the page.
    if (!linea.empty() && linea[0] == '#') continue;
    // Recognised only ahead of the first topic; later on, such a line is body text. If it is
    // repeated, the last one counts.
    if (linea.rfind("contenido ", 0) == 0 && temas->empty()) {
      const std::string cifras = linea.substr(10);
      // Nine digits at most keep the value within 32 bits (999999999 < 4294967295), so neither
      // stoul nor the cast can overflow.
      if (cifras.empty() || cifras.size() > 9 ||
          cifras.find_first_not_of("0123456789") != std::string::npos)
        Fallar(fuente, n, "\"contenido\" takes the context number of the contents page");
      *contenido = static_cast<uint32_t>(std::stoul(cifras));
      hayContenido = true;
      continue;
    }
    // A header ends the topic before it; there is no closing mark, so no body line can begin with
    // "tema ".
    if (linea.rfind("tema ", 0) == 0) {
      temas->push_back(LeerCabecera(fuente, n, linea));
      continue;
    }
    if (temas->empty()) {
      if (linea.find_first_not_of(" \t") == std::string::npos) continue;
      Fallar(fuente, n, "text before the first topic");
    }
    // Blank lines are kept as well. Each line adds its newline, so a body that is not empty ends
    // in one, and RevisarEnlaces relies on that.
    temas->back().cuerpo += linea;
    temas->back().cuerpo += '\n';
  }
  if (!hayContenido) Fallar(fuente, n, "no \"contenido\" line names the contents page");
  if (temas->empty()) Fallar(fuente, n, "the book has no topic");
}

// Every link must name a topic of this book: the window follows "tema:N" and nothing else, so a
// link anywhere else would be a dead click for the reader.
void RevisarEnlaces(const std::string& fuente, const CTemaFuente& tema,
                    const std::set<uint32_t>& numeros) {
  size_t p = 0;
  while ((p = tema.cuerpo.find("href=", p)) != std::string::npos) {
    p += 5;
    const char comilla = p < tema.cuerpo.size() ? tema.cuerpo[p] : '\0';
    if (comilla != '"') Fallar(fuente, tema.linea, "a link's address goes in double quotes");
    // If the address is never closed, fin is npos and destino runs to the end of the body, whose
    // final newline then fails the digits test. Past that test fin is a real position, and the
    // search can go on from it.
    const size_t fin = tema.cuerpo.find('"', p + 1);
    const std::string destino = tema.cuerpo.substr(p + 1, fin - p - 1);
    if (destino.rfind("tema:", 0) != 0 || destino.size() == 5 ||
        destino.find_first_not_of("0123456789", 5) != std::string::npos)
      Fallar(fuente, tema.linea, "a link leads to \"" + destino + "\", not to \"tema:N\"");
    if (numeros.count(static_cast<uint32_t>(std::stoul(destino.substr(5)))) == 0)
      Fallar(fuente, tema.linea, "a link leads to " + destino + ", which the book lacks");
    p = fin;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tarvimo-ayuda FUENTE SALIDA.HLP\n";
    return 2;
  }
  const std::string fuente = argv[1];
  try {
    uint32_t contenido = 0;
    std::vector<CTemaFuente> temas;
    // The numbers of all topics are gathered before any link is checked, so a topic may link to
    // one that comes later in the source.
    LeerFuente(fuente, &contenido, &temas);
    std::set<uint32_t> numeros;
    // The set covers the whole book, so a number repeated within one header fails just like one
    // shared by two topics.
    for (const CTemaFuente& tema : temas)
      for (uint32_t numero : tema.numeros)
        if (!numeros.insert(numero).second)
          Fallar(fuente, tema.linea, "context number " + std::to_string(numero) + " given twice");
    if (numeros.count(contenido) == 0)
      Fallar(fuente, 1, "the contents page " + std::to_string(contenido) + " is not a topic");
    std::vector<CPaginaAyuda> paginas;
    size_t total = 0;
    for (const CTemaFuente& tema : temas) {
      RevisarEnlaces(fuente, tema, numeros);
      if (tema.cuerpo.find_first_not_of(" \t\n") == std::string::npos)
        Fallar(fuente, tema.linea, "the topic has no text");
      // The title is plain text and is escaped for its two places in the page; the body is HTML
      // already and goes in unchanged.
      const std::string titulo = Escapar(tema.titulo);
      CPaginaAyuda pagina{tema.numeros,
                          "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + titulo +
                              "</title></head>\n<body>\n<h1>" + titulo + "</h1>\n" + tema.cuerpo +
                              "</body></html>\n"};
      // A page is stored once however many numbers open it, but each number takes a table entry:
      // 1000 bytes of HTML under three numbers add 1000 + 3 * 16 = 1048.
      total += pagina.html.size() + formato_libro::kTamEntrada * pagina.numeros.size();
      paginas.push_back(std::move(pagina));
    }
    // Must come before EscribirLibro, which narrows offsets and lengths to 32 bits and leaves the
    // size to its caller.
    if (total + formato_libro::kTamCabecera > formato_libro::kTamanoMaximo)
      Fallar(fuente, 1, "the book is larger than a help book may be");
    const std::string imagen = EscribirLibro(contenido, paginas);
    CLibroAyuda prueba;
    // The image goes through the reader's own checks before anything touches the disk, so a book
    // that the help window would refuse stops the build.
    if (!prueba.CargarContenido(imagen)) throw CFallo{fuente + ": the book written does not load"};
    // Written under another name and then renamed, so a failed write leaves the previous book in
    // place. The inner block closes the stream before the rename.
    const std::string temporal = std::string(argv[2]) + ".nuevo";
    {
      std::ofstream salida(temporal, std::ios::binary | std::ios::trunc);
      salida.write(imagen.data(), static_cast<std::streamsize>(imagen.size()));
      // Reports a failed open too: the stream is then already in a failed state, and the write and
      // the flush do nothing.
      if (!salida.flush()) throw CFallo{temporal + ": " + std::strerror(errno)};
    }
    if (std::rename(temporal.c_str(), argv[2]) != 0)
      throw CFallo{std::string(argv[2]) + ": " + std::strerror(errno)};
  } catch (const CFallo& fallo) {
    std::cerr << fallo.texto << '\n';
    return 1;
  }
  return 0;
}
