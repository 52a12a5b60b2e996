#include "document/lector_csv.h"

#include <sstream>

#include "store/textos.h"

namespace {

constexpr const char* kCabecera[] = {"descripcion", "codigo", "fecha", "titulos", "importe"};

// Splits one line at separador, honouring double quotes. False for a quote still open at the
// end of the line.
bool PartirLinea(const std::string& linea, char separador, std::vector<std::string>* campos) {
  campos->clear();
  std::string campo;
  bool entreComillas = false;
  for (size_t i = 0; i < linea.size(); ++i) {
    const char c = linea[i];
    if (entreComillas) {
      if (c == '"') {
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
  campos->push_back(campo);
  return true;
}

std::string Minusculas(std::string t) {
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t;
}

}  // namespace

CLectorCsv::CLectorCsv(std::istream& entrada_) : entrada(entrada_) {}

bool CLectorCsv::LeerLinea(std::string* linea) {
  if (!std::getline(entrada, *linea)) return false;
  ++numero;
  if (numero == 1 && linea->compare(0, 3, "\xEF\xBB\xBF") == 0) linea->erase(0, 3);
  if (!linea->empty() && linea->back() == '\r') linea->pop_back();
  return true;
}

bool CLectorCsv::LeerCabecera() {
  std::string linea;
  while (LeerLinea(&linea)) {
    if (SinBlancos(linea).empty()) continue;
    separador = linea.find(';') != std::string::npos ? ';' : ',';
    std::vector<std::string> nombres;
    PartirLinea(linea, separador, &nombres);
    bool valida = nombres.size() == 5;
    for (size_t i = 0; valida && i < 5; ++i)
      valida = Minusculas(SinBlancos(nombres[i])) == kCabecera[i];
    if (!valida) {
      error = "la cabecera debe ser descripcion,codigo,fecha,titulos,importe";
      lineaError = numero;
      return false;
    }
    cabecera = linea;
    return true;
  }
  error = "el fichero no tiene cabecera";
  lineaError = 1;
  return false;
}

bool CLectorCsv::Siguiente(CFilaCsv* fila) {
  std::string linea;
  for (;;) {
    if (!LeerLinea(&linea)) return false;
    if (!SinBlancos(linea).empty()) break;
  }
  fila->linea = numero;
  fila->error.clear();
  if (!PartirLinea(linea, separador, &fila->campos)) {
    fila->campos.clear();
    // A quote left open: the field goes on in the next lines, up to the one that closes it, and
    // those lines are this row's, not rows of their own (each would be refused for a quote of
    // its own). Only the quotes are counted, so a quote never closed costs no memory.
    bool abiertas = true;
    while (abiertas && LeerLinea(&linea)) {
      for (char c : linea)
        if (c == '"') abiertas = !abiertas;
    }
    if (abiertas) {
      fila->error = "unas comillas abiertas no se cierran antes del final del fichero";
    } else {
      fila->error = "unas comillas abiertas no se cierran en la misma línea, sino en la " +
                    std::to_string(numero) +
                    " (un campo entre comillas no puede tener saltos de línea)";
    }
    return true;
  }
  for (std::string& campo : fila->campos) campo = SinBlancos(campo);
  if (fila->campos.size() != 5)
    fila->error = "se esperaban 5 campos y hay " + std::to_string(fila->campos.size());
  return true;
}

CFicheroCsv LeerCsv(const std::string& texto) {
  CFicheroCsv fichero;
  std::istringstream entrada(texto);
  CLectorCsv lector(entrada);
  if (!lector.LeerCabecera()) {
    fichero.error = lector.Error();
    fichero.lineaError = lector.LineaError();
    return fichero;
  }
  CFilaCsv fila;
  while (lector.Siguiente(&fila)) fichero.filas.push_back(fila);
  return fichero;
}
