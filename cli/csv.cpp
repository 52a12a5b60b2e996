/*
 * Turns the text of an import file into rows of trimmed fields, walking it once, line by line. The
 * first line that is not blank must be the header, which also fixes the separator PartirLinea uses
 * for the rows after it. A wrong header ends the reading with an error, while a row's field count
 * is not checked here.
 */
#include "cli/csv.h"

#include "store/textos.h"

namespace {

constexpr const char* kCabecera[] = {"descripcion", "codigo", "fecha", "titulos", "importe"};

// Splits one line at separador, honouring double quotes. False for an unterminated quote.
bool PartirLinea(const std::string& linea, char separador, std::vector<std::string>* campos) {
  campos->clear();
  std::string campo;
  bool entreComillas = false;
  for (size_t i = 0; i < linea.size(); ++i) {
    const char c = linea[i];
    if (entreComillas) {
      if (c == '"') {
        // Inside quotes, "a""b" gives a"b: the extra increment skips the second quote, which would
        // otherwise close the field.
        if (i + 1 < linea.size() && linea[i + 1] == '"') {
          campo += '"';
          ++i;
        } else {
          entreComillas = false;
        }
      } else {
        campo += c;
      }
    } else if (c == '"') {
      entreComillas = true;
    } else if (c == separador) {
      campos->push_back(campo);
      campo.clear();
    } else {
      campo += c;
    }
  }
  if (entreComillas) return false;
  // The last field has no separator after it, so "a,b," yields three fields, the third empty.
  campos->push_back(campo);
  return true;
}

std::string Minusculas(std::string t) {
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t;
}

}  // namespace

CFicheroCsv LeerCsv(const std::string& texto) {
  CFicheroCsv fichero;
  size_t inicio = 0;
  if (texto.compare(0, 3, "\xEF\xBB\xBF") == 0) inicio = 3;
  int numero = 0;
  bool cabeceraLeida = false;
  char separador = ',';
  while (inicio <= texto.size()) {
    size_t fin = texto.find('\n', inicio);
    if (fin == std::string::npos) fin = texto.size();
    // Lines are cut before quotes are looked at, so a quoted field cannot span two lines.
    std::string linea = texto.substr(inicio, fin - inicio);
    inicio = fin + 1;
    ++numero;
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    if (SinBlancos(linea).empty()) {
      if (fin == texto.size()) break;
      continue;
    }
    if (!cabeceraLeida) {
      separador = linea.find(';') != std::string::npos ? ';' : ',';
      std::vector<std::string> nombres;
      PartirLinea(linea, separador, &nombres);
      bool valida = nombres.size() == 5;
      for (size_t i = 0; valida && i < 5; ++i) valida = Minusculas(SinBlancos(nombres[i])) == kCabecera[i];
      if (!valida) {
        fichero.error = "la cabecera debe ser descripcion,codigo,fecha,titulos,importe";
        fichero.lineaError = numero;
        return fichero;
      }
      cabeceraLeida = true;
      continue;
    }
    CFilaCsv fila;
    fila.linea = numero;
    // An unterminated quote leaves the row with no fields but keeps its line number.
    if (!PartirLinea(linea, separador, &fila.campos)) fila.campos.clear();
    for (std::string& campo : fila.campos) campo = SinBlancos(campo);
    fichero.filas.push_back(std::move(fila));
    if (fin == texto.size()) break;
  }
  if (!cabeceraLeida) {
    fichero.error = "el fichero no tiene cabecera";
    fichero.lineaError = 1;
  }
  return fichero;
}
