/*
 * Converts a record's field into grid cell text and typed cell text back into the field, by the
 * rule of the column's type letter, and fills column descriptors from a dictionary table and code
 * files. CargarDiccionario makes the descriptors and LeerTablaCodigos gives types C and L their
 * list; Enlazar then points one at a field, Mostrar builds its text, and Asignar writes through
 * the same pointer and shows the result. Mostrar and both TextoDe share Formatear, so a bound and
 * an unbound value read alike. At most one of the two binding pointers is set at a time.
 */
#include "grid/campo_grid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "store/base_datos.h"
#include "store/codificacion.h"
#include "store/tabla.h"
#include "store/textos.h"

namespace {

// An empty text counts as blank too, since the search finds nothing in it.
bool EnBlanco(const std::string& t) { return t.find_first_not_of(' ') == std::string::npos; }

// Pads with blanks on the right and never cuts: "AB" in 4 places gives "AB" and two blanks, while
// a longer text comes back whole.
std::string Izquierda(const std::string& t, int ancho) {
  std::string r = t;
  if (ancho > 0 && static_cast<int>(r.size()) < ancho) r.resize(static_cast<size_t>(ancho), ' ');
  return r;
}

// "%0*s": right-aligned in `ancho` places, padded with zeros.
std::string DerechaConCeros(const std::string& t, int ancho) {
  // Returning here also keeps the unsigned subtraction below from wrapping when the text is longer
  // than `ancho`.
  if (ancho <= 0 || static_cast<int>(t.size()) >= ancho) return t;
  return std::string(static_cast<size_t>(ancho) - t.size(), '0') + t;
}

std::string Numero(double v, const char* formato) {
  // Room for the largest double: 309 digits, a sign, and the point and two decimals of type P.
  char b[400];
  std::snprintf(b, sizeof b, formato, v);
  return b;
}

}  // namespace

// Binding leaves `texto` as it was; the new field's value appears only after Mostrar.
void CCampoGrid::Enlazar(std::string* campo) {
  enlaceTexto = campo;
  enlaceNumero = nullptr;
}

void CCampoGrid::Enlazar(double* campo) {
  enlaceNumero = campo;
  enlaceTexto = nullptr;
}

void CCampoGrid::Desenlazar() {
  enlaceTexto = nullptr;
  enlaceNumero = nullptr;
  texto.clear();
}

bool CCampoGrid::TipoConocido() const {
  // strchr also matches the terminating zero of the list, so a zero letter has to be ruled out
  // first.
  return TIPODATO != 0 && std::strchr(TIPOS_CAMPO, TIPODATO) != nullptr;
}

void CCampoGrid::Mostrar() {
  texto = Enlazado() ? Formatear(enlaceTexto, enlaceNumero) : std::string();
}

std::string CCampoGrid::TextoDe(const std::string& valor) const {
  return Formatear(&valor, nullptr);
}

std::string CCampoGrid::TextoDe(double valor) const { return Formatear(nullptr, &valor); }

std::string CCampoGrid::Formatear(const std::string* valorTexto, const double* valorNumero) const {
  std::string texto;
  if (!TipoConocido()) return texto;
  switch (TIPODATO) {
    case '9':
    case 'N':
      // Zero leaves the cell empty; other values are rounded to a whole number, so 1234.6 shows as
      // "1235".
      if (valorNumero && *valorNumero != 0) texto = Numero(*valorNumero, "%.0f");
      break;
    case 'P':
      if (valorNumero && *valorNumero != 0) {
        // With TAMANO 8, 12.5 becomes "12.50", then "00012.50", and with the comma "00012,50".
        texto = DerechaConCeros(Numero(*valorNumero, "%2.2f"), TAMANO);
        for (char& c : texto)
          if (c == '.') c = ',';
      }
      break;
    case 'D':
      if (valorTexto && !EnBlanco(*valorTexto)) texto = DerechaConCeros(*valorTexto, TAMANO);
      break;
    case 'A':
    case 'I':
    case 'X':
    case 'C':
    case 'T':
      if (valorTexto && !EnBlanco(*valorTexto)) texto = Izquierda(*valorTexto, TAMANO);
      break;
    case 'L':
      // The value of an L column is a code, so it is padded to the code's width, CLAVETAB, and not
      // to TAMANO.
      if (valorTexto && !EnBlanco(*valorTexto)) texto = Izquierda(*valorTexto, CLAVETAB);
      break;
    case 'F':
      // Stored YYYYMMDD; anything else (blank, a damaged field) shows as no date.
      if (valorTexto && valorTexto->size() == 8 && !EnBlanco(*valorTexto)) {
        const std::string& f = *valorTexto;
        // "20240315" shows as "15/03/2024".
        texto = f.substr(6, 2) + "/" + f.substr(4, 2) + "/" + f.substr(0, 4);
      }
      break;
    case 'B':
      // No blank test here, unlike the other text types: C_TRUE may itself be a space.
      if (valorTexto) texto = !valorTexto->empty() && (*valorTexto)[0] == C_TRUE ? "X" : " ";
      break;
    default:  // E, 0
      break;
  }
  return texto;
}

bool CCampoGrid::Asignar(const std::string& celda) {
  // '0' is one of the known letters, so it needs its own test to be refused.
  if (!Enlazado() || !TipoConocido() || TIPODATO == '0') return false;
  switch (TIPODATO) {
    case '9':
    case 'N':
      // A text with no leading number, the empty one of Vaciar included, stores 0, which then
      // shows as an empty cell.
      if (!enlaceNumero) return false;
      *enlaceNumero = std::atof(celda.c_str());
      break;
    case 'P': {
      if (!enlaceNumero) return false;
      std::string t = celda;
      // The cell shows a decimal comma, but the conversion below is given a point.
      for (char& c : t)
        if (c == ',') c = '.';
      *enlaceNumero = std::atof(t.c_str());
      break;
    }
    case 'T':
      if (!enlaceTexto) return false;
      *enlaceTexto = Izquierda(celda, TAMANO);
      break;
    case 'F': {
      if (!enlaceTexto) return false;
      // The two extra characters are the slashes: with TAMANO 8, fewer than ten characters is an
      // incomplete date and empties the field.
      if (static_cast<int>(celda.size()) < TAMANO + 2) {
        enlaceTexto->clear();
        break;
      }
      std::string t;
      for (char c : celda)
        if (c != '/') t += c;
      // The three pieces cut below need eight characters left without slashes: "15/03/2024"
      // becomes "15032024" and is stored as "20240315".
      if (t.size() < 8) {
        enlaceTexto->clear();
        break;
      }
      *enlaceTexto = t.substr(t.size() - 4) + t.substr(2, 2) + t.substr(0, 2);
      break;
    }
    case 'B':
    case 'E':
      break;
    default:  // A, C, D, I, L, X
      if (!enlaceTexto) return false;
      *enlaceTexto = celda;
      break;
  }
  // The text is rebuilt from what was stored, so it can differ from what was typed: "12,5" in a P
  // column of TAMANO 8 reads "00012,50".
  Mostrar();
  return true;
}

void CCampoGrid::AgregarDescripcion(const std::string& linea) { descripciones.push_back(linea); }

void CCampoGrid::AgregarCodigo(const std::string& linea) {
  // A negative CLAVETAB counts as 0; cast directly it would become a huge width.
  const size_t ancho = CLAVETAB > 0 ? static_cast<size_t>(CLAVETAB) : 0;
  if (linea.size() <= ancho) {
    codigos.push_back(linea);
    // The empty description keeps both lists in step, as ComponerLista pairs them by position.
    descripciones.emplace_back();
  } else {
    codigos.push_back(linea.substr(0, ancho));
    descripciones.push_back(linea.substr(ancho));
  }
}

void CCampoGrid::ComponerLista(const std::string& valor) {
  switch (TIPODATO) {
    case 'C':
    case 'L':
      lista.clear();
      for (size_t i = 0; i < descripciones.size(); ++i) {
        if (i > 0) lista += '|';
        // An L entry is code, tab, description, with entries parted by '|':
        // "01\tMadrid|02\tSevilla".
        if (TIPODATO == 'L') lista += (i < codigos.size() ? codigos[i] : std::string()) + '\t';
        lista += descripciones[i];
      }
      break;
    case 'T':
      if (valor.empty()) {
        lista = "|";
      } else {
        // Types C and L rebuild the list, while T grows it by one entry per call: after the reset,
        // "ANA" and "LUIS" give "||ANA|LUIS". Repeated values are not looked for here; EnLista
        // answers that.
        lista += '|';
        lista += valor;
        descripciones.push_back(valor);
      }
      break;
    default:
      lista.clear();
      break;
  }
}

bool CCampoGrid::EnLista(const std::string& valor) const {
  return lista.find(valor) != std::string::npos;
}

int CCampoGrid::FiltrarTecla(int caracter) const {
  const bool control = caracter == 8 || caracter == 13;
  switch (TIPODATO) {
    case '9':
      return control || (caracter >= '0' && caracter <= '9') ? caracter : 0;
    case 'N':
      // Only the single character is seen, not its place in the text, so a minus sign passes
      // anywhere.
      return control || (caracter >= '0' && caracter <= '9') || caracter == '-' ? caracter : 0;
    case 'A':
    case 'X':
    case 'T': {
      if (control) return caracter;
      const std::string mayuscula = MayusculasCp1252(std::string(1, static_cast<char>(caracter)));
      // Through unsigned char, so that bytes above 127 come back as 128 to 255 and not as negative
      // numbers.
      return static_cast<unsigned char>(mayuscula[0]);
    }
    default:
      return caracter;
  }
}

std::string CCampoGrid::MuestraAncho() const {
  const int n = TAMANO + 1;
  switch (TIPODATO) {
    case '9':
    case 'N':
    case 'F': {
      // One separator between each two groups of three digits: n = 9 gives 2, n = 10 gives 3. They
      // can all stand at the end because only the total width matters.
      const int g = n % 3 == 0 ? n / 3 - 1 : n / 3;
      return std::string(static_cast<size_t>(n), '9') + std::string(static_cast<size_t>(g), '.');
    }
    case 'D':
      return std::string(static_cast<size_t>(n), '9');
    case 'B':
      return "X";
    case 'A':
    case 'X':
    case 'T':
    case 'C':
    case 'L':
    case 'E':
    case 'I':
    case 'P':
    case '0':
      return std::string(static_cast<size_t>(n), 'W');
    default:
      return "";
  }
}

std::string CCampoGrid::FormatoColumna() const {
  if (TIPODATO == '9' || TIPODATO == 'N') return ",";
  if (TIPODATO == 'F') return "dd/mm/yyyy";
  return "";
}

std::string CCampoGrid::MascaraColumna() const { return TIPODATO == 'F' ? "00/00/0000" : ""; }

bool CargarDiccionario(CEntorno& entorno, const std::string& directorio, const std::string& tabla,
                       const std::string& indice, const std::string& clave_grid,
                       const std::string& tipo_registro, std::vector<CCampoGrid>* columnas) {
  CBaseDatos base(entorno);
  base.Configurar(directorio, 0, 1, "");
  CTabla campos(base, "");
  if (!campos.Abrir(MODO_LECTURA, indice, tabla, 1)) return false;
  if (!campos.Buscar(clave_grid + tipo_registro, 1, indice, 0)) {
    campos.Cerrar();
    return false;
  }
  const std::string condicion = "tiporeg = '" + tipo_registro + "'";
  auto texto = [&campos](const char* nombre) {
    std::string v;
    campos.LeerTexto(nombre, &v);
    return SinBlancosFinales(v);
  };
  auto entero = [&campos](const char* nombre) {
    int32_t v = 0;
    campos.LeerCampo(nombre, &v, TIPO_ENTERO, sizeof v);
    return static_cast<int>(v);
  };
  // Only tiporeg ends the scan, so the rows of one grid must follow one another in the index used.
  while (!campos.FinFichero() && campos.CumpleCondicion(condicion)) {
    CCampoGrid c;
    c.DESCCORTA = texto("DESCCORTA");
    c.DESCLARGA = texto("DESCLARGA");
    c.INDICEAYUD = entero("INDICEAYUD");
    c.SOLOSALIDA = entero("SOLOSALIDA") != 0;
    c.CLAVETAB = entero("CLAVETAB");
    const std::string tipo = texto("TIPODATO");
    // A row without a type still gives a column; the blank letter is unknown to Formatear and
    // Asignar, so it shows and takes nothing.
    c.TIPODATO = tipo.empty() ? ' ' : tipo[0];
    if (c.TIPODATO == 'B') {
      const std::string v = texto("C_TRUE");
      const std::string f = texto("C_FALSE");
      // `texto` strips trailing blanks, so a mark that is a space arrives empty and is put back
      // here.
      c.C_TRUE = v.empty() ? ' ' : v[0];
      c.C_FALSE = f.empty() ? ' ' : f[0];
    }
    const int tamano = entero("TAMANO");
    if (c.TIPODATO == '0') {
      // Type 0 packs width and decimals in one number: 102 means TAMANO 10 and 2 decimals.
      c.TAMANO = tamano / 10;
      c.decimales = tamano % 10;
    } else {
      c.TAMANO = tamano;
    }
    c.FICHEROTAB = texto("FICHEROTAB");
    c.editable = true;
    columnas->push_back(std::move(c));
    if (!campos.Siguiente("")) break;
  }
  campos.Cerrar();
  return true;
}

bool LeerTablaCodigos(const std::string& directorio, CCampoGrid* campo) {
  if (campo->TIPODATO != 'C' && campo->TIPODATO != 'L') return false;
  std::ifstream f(ResolverRuta(directorio + campo->FICHEROTAB + ".TAB"), std::ios::binary);
  if (!f) return false;
  // Lines go into a copy, so a read that fails midway leaves the descriptor's own lists untouched.
  CCampoGrid leido = *campo;
  std::string linea;
  while (std::getline(f, linea)) {
    // The file is opened in binary, so a CR before the line feed would otherwise stay in the text.
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    if (campo->TIPODATO == 'C')
      leido.AgregarDescripcion(linea);
    else
      leido.AgregarCodigo(linea);
  }
  // The loop ends alike at end of file and on a read error; only bad() tells them apart.
  if (f.bad()) return false;
  campo->codigos = std::move(leido.codigos);
  campo->descripciones = std::move(leido.descripciones);
  // Must come after both moves, since the list is built from those vectors.
  campo->ComponerLista("");
  return true;
}
