/*
 * Turns the split lines of a layout source into table layouts, and checks single values against
 * the fields of such a layout. LeerEstructuras keeps the table being read as the last element of
 * its result: a "tabla" line adds one, and the "campo" and "etiqueta" lines after it fill it in.
 * The small helpers hold the rules for names, widths and dates; they report only yes or no, and
 * their callers word the error.
 */
#include "data/estructura.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "data/fuente.h"

namespace {

// The limit of 10 matches the xBase field descriptor, which has 11 bytes for a name and its
// terminator. Tag names go through the same test.
bool NombreValido(const std::string& n) {
  if (n.empty() || n.size() > 10 || !std::isalpha(static_cast<unsigned char>(n[0]))) return false;
  for (unsigned char c : n) {
    if (!std::isalnum(c) && c != '_') return false;
  }
  return true;
}

// Accepts 0 to 9999 without a sign. The limit of four digits keeps atoi from overflowing, and
// refusing "-" means widths and decimals are never negative.
bool Entero(const std::string& t, int* n) {
  if (t.empty() || t.size() > 4) return false;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
  }
  *n = std::atoi(t.c_str());
  return true;
}

bool AnchoValido(const CCampoTabla& c) {
  switch (c.tipo) {
    case 'C':
      return c.ancho >= 1 && c.ancho <= 254 && c.decimales == 0;
    case 'N':
    case 'F':
      // Decimals must leave room for the point and at least one digit before it: width 4 with 2
      // decimals passes (2 < 3, as in 9.99), width 3 with 2 does not (2 < 2 fails).
      return c.ancho >= 1 && c.ancho <= 20 && (c.decimales == 0 || c.decimales < c.ancho - 1);
    case 'D':
      return c.ancho == 8 && c.decimales == 0;
    case 'L':
      return c.ancho == 1 && c.decimales == 0;
    case 'I':
      return c.ancho == 4 && c.decimales == 0;
    default:
      return false;
  }
}

bool SoloDigitos(std::string_view t) {
  // Refusing empty text lets ValorCabe reject "-", ".5" and "5." without separate tests.
  if (t.empty()) return false;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool FechaValida(const std::string& v) {
  if (v.size() != 8 || !SoloDigitos(v)) return false;
  const int anio = std::atoi(v.substr(0, 4).c_str());
  const int mes = std::atoi(v.substr(4, 2).c_str());
  const int dia = std::atoi(v.substr(6, 2).c_str());
  static const int kDias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mes < 1 || mes > 12 || dia < 1) return false;
  // Gregorian rule: 2000 and 2024 are leap years, 1900 is not, so 19000229 is refused.
  const bool bisiesto = (anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0;
  return dia <= kDias[mes - 1] + (mes == 2 && bisiesto ? 1 : 0);
}

}  // namespace

int CEstructuraTabla::Campo(std::string_view buscado) const {
  for (size_t i = 0; i < campos.size(); ++i) {
    if (IgualesSinCaso(campos[i].nombre, buscado)) return static_cast<int>(i);
  }
  return -1;
}

bool LeerEstructuras(const std::vector<CLineaFuente>& lineas, const std::string& fuente,
                     std::vector<CEstructuraTabla>* estructuras, std::string* error) {
  estructuras->clear();
  // Always returns false, so that a caller can set the message and leave in one statement.
  auto fallar = [&](int n, const std::string& que) {
    *error = ErrorFuente(fuente, n, que);
    return false;
  };
  // Checks that the table being finished has a field. It runs when the next "tabla" line arrives
  // and once more after the last line, so the error carries the line where the table ended, not
  // the one that opened it.
  auto cerrar = [&](int n) {
    if (!estructuras->empty() && estructuras->back().campos.empty()) {
      return fallar(n, "table " + estructuras->back().nombre + " has no fields");
    }
    return true;
  };
  for (const auto& l : lineas) {
    // CLineaFuente promises at least one piece, which is what makes p[0] valid here.
    const auto& p = l.piezas;
    if (p[0] == "tabla") {
      if (p.size() != 2 || p[1].empty()) return fallar(l.numero, "expected: tabla NAME");
      if (!cerrar(l.numero)) return false;
      for (const auto& e : *estructuras) {
        if (IgualesSinCaso(e.nombre, p[1]))
          return fallar(l.numero, "table " + p[1] + " declared twice");
      }
      estructuras->push_back({p[1], {}, {}});
      continue;
    }
    if (estructuras->empty()) return fallar(l.numero, "a \"tabla\" line must come first");
    // The reference stays valid for the rest of this pass, because only the "tabla" branch adds to
    // the vector and it has already continued.
    CEstructuraTabla& e = estructuras->back();
    if (p[0] == "campo") {
      // With four pieces decimales keeps its default of 0.
      CCampoTabla c;
      if ((p.size() != 4 && p.size() != 5) || p[2].size() != 1 || !Entero(p[3], &c.ancho) ||
          (p.size() == 5 && !Entero(p[4], &c.decimales))) {
        return fallar(l.numero, "expected: campo NAME TYPE WIDTH [DECIMALS]");
      }
      c.nombre = p[1];
      c.tipo = p[2][0];
      if (!NombreValido(c.nombre)) return fallar(l.numero, "bad field name " + c.nombre);
      if (!AnchoValido(c))
        return fallar(l.numero, "type and width do not go together: " + c.nombre);
      if (e.Campo(c.nombre) >= 0) return fallar(l.numero, "field " + c.nombre + " given twice");
      e.campos.push_back(c);
    } else if (p[0] == "etiqueta") {
      if ((p.size() != 3 && p.size() != 4) || !NombreValido(p[1]) || p[2].empty()) {
        return fallar(l.numero, "expected: etiqueta NAME EXPRESSION [CONDITION]");
      }
      // Tag names need to be unique only within their table; two tables may use the same one.
      for (const auto& t : e.etiquetas) {
        if (IgualesSinCaso(t.nombre, p[1])) return fallar(l.numero, "tag " + p[1] + " given twice");
      }
      e.etiquetas.push_back({p[1], p[2], p.size() == 4 ? p[3] : ""});
    } else {
      return fallar(l.numero, "unknown line: " + p[0]);
    }
  }
  // A source without lines succeeds with no layouts.
  return cerrar(lineas.empty() ? 0 : lineas.back().numero);
}

bool ValorCabe(const CCampoTabla& campo, const std::string& valor, std::string* motivo) {
  // Besides accepting blank fields, this guarantees that the calls to front() below have a
  // character to read.
  if (valor.empty()) return true;
  switch (campo.tipo) {
    case 'C':
      if (valor.size() <= static_cast<size_t>(campo.ancho)) return true;
      *motivo =
          std::to_string(valor.size()) + " bytes in a field of " + std::to_string(campo.ancho);
      return false;
    case 'N':
    case 'F': {
      std::string_view v = valor;
      const bool negativo = v.front() == '-';
      if (negativo) v.remove_prefix(1);
      const size_t punto = v.find('.');
      const std::string_view entera = v.substr(0, punto);
      const std::string_view decimal = punto == std::string_view::npos ? "" : v.substr(punto + 1);
      const bool forma =
          SoloDigitos(entera) && (punto == std::string_view::npos || SoloDigitos(decimal));
      // Places left for the sign and the integer digits once the point and the full decimals are
      // set aside. Width 8 with 2 decimals leaves 5, so 12345.67 and -1234.56 fit but -12345.6
      // does not, even though it has only 8 characters.
      const int sitio = campo.ancho - (campo.decimales > 0 ? campo.decimales + 1 : 0);
      if (!forma) {
        *motivo = "not a number: " + valor;
      } else if (decimal.size() > static_cast<size_t>(campo.decimales)) {
        *motivo = "more decimals than the field's " + std::to_string(campo.decimales);
      } else if (static_cast<int>(entera.size() + (negativo ? 1 : 0)) > sitio) {
        *motivo = "too many digits for width " + std::to_string(campo.ancho);
      } else {
        return true;
      }
      return false;
    }
    case 'D':
      if (FechaValida(valor)) return true;
      *motivo = "not a date YYYYMMDD: " + valor;
      return false;
    case 'L':
      if (valor.size() == 1 &&
          std::string_view("TtFfYyNn").find(valor[0]) != std::string_view::npos) {
        return true;
      }
      *motivo = "not a logical value: " + valor;
      return false;
    case 'I': {
      std::string_view v = valor;
      if (v.front() == '-') v.remove_prefix(1);
      // At most 10 digits always fit a long long, so the conversion cannot overflow before the
      // range test; 2147483648 passes here and is refused there.
      if (SoloDigitos(v) && v.size() <= 10) {
        const long long n = std::atoll(valor.c_str());
        if (n >= INT_MIN && n <= INT_MAX) return true;
      }
      *motivo = "not a 32-bit integer: " + valor;
      return false;
    }
    default:
      *motivo = "unknown field type";
      return false;
  }
}
