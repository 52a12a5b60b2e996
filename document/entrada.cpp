#include "document/entrada.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "document/ajustar.h"
#include "store/codificacion.h"
#include "store/textos.h"

namespace {

// The eight places of the grid's date mask "00/00/0000" as the user left them: each part
// typed from the left of its places, the places not typed blank.
bool PlazasDeLaMascara(const std::string& tecleada, std::string* plazas) {
  if (tecleada.find('/') == std::string::npos) {
    std::string t = tecleada;
    for (char& c : t)
      if (c == '_') c = ' ';
    if (t.size() > 8) return false;
    t.resize(8, ' ');
    *plazas = t;
    return true;
  }
  std::string partes[3];
  int n = 0;
  for (char c : tecleada) {
    if (c == '/') {
      if (++n > 2) return false;
    } else {
      partes[n] += c == '_' ? ' ' : c;
    }
  }
  if (n != 2) return false;
  const size_t anchos[3] = {2, 2, 4};
  plazas->clear();
  for (int i = 0; i < 3; ++i) {
    if (partes[i].size() > anchos[i]) return false;
    partes[i].resize(anchos[i], ' ');
    *plazas += partes[i];
  }
  return true;
}

}  // namespace

bool ColumnaAdmiteSigno(char tipo_columna) { return tipo_columna == 'N'; }

EFalloNumero LeerNumeroTecleado(const std::string& texto, int decimales, bool admite_signo,
                                double* valor) {
  *valor = 0;
  std::string t = SinBlancos(texto);
  if (t.empty()) return EFalloNumero::kVacio;
  bool negativo = false;
  if (t[0] == '-') {
    if (!admite_signo) return EFalloNumero::kSigno;
    negativo = true;
    t.erase(0, 1);
  }
  // Only digits and one separator: strtod alone would take "0x10", "1e3", "inf" or " 5".
  size_t separador = std::string::npos;
  int cifras = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      ++cifras;
    } else if ((c == ',' || c == '.') && separador == std::string::npos) {
      separador = i;
    } else {
      return EFalloNumero::kNoEsNumero;
    }
  }
  if (cifras == 0) return EFalloNumero::kNoEsNumero;
  if (separador != std::string::npos) {
    // Zeros past the field's decimals lose nothing ("10.000000"); any other digit there would
    // be rounded away without a word.
    const size_t ultima = t.find_last_not_of('0');
    const size_t significativas = ultima > separador ? ultima - separador : 0;
    if (significativas > static_cast<size_t>(decimales < 0 ? 0 : decimales))
      return EFalloNumero::kDecimales;
    t[separador] = '.';
  }
  const double v = std::strtod(t.c_str(), nullptr);
  if (!std::isfinite(v)) return EFalloNumero::kNoEsNumero;
  *valor = negativo ? -v : v;
  return EFalloNumero::kNinguno;
}

bool TieneControl(const std::string& cp1252) {
  for (char c : cp1252) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
      return true;
  }
  return false;
}

bool NombreTitularValido(const std::string& cp1252) {
  return !TieneControl(cp1252) && !SinBlancos(cp1252).empty();
}

std::string CompletarFechaTecleada(const std::string& tecleada, bool* valida) {
  std::string plazas;
  if (!PlazasDeLaMascara(tecleada, &plazas)) {
    *valida = false;
    return "";
  }
  char fecha[9];
  std::snprintf(fecha, sizeof fecha, "%s", plazas.c_str());
  CAjustar::NormalizarDosDigitos(fecha);
  CAjustar::NormalizarDosDigitos(fecha + 2);
  CAjustar::CompletarAnio(fecha + 4, 4);
  CAjustar ajustar;
  const int frente = ajustar.CompararFechas(fecha, "31121999");
  // The date rules read a part that is not all digits as a number from its first digits, or 0:
  // a year left untyped (blank after completion) would be the year 0, and text from an import
  // file (the grid's mask lets only digits in) "1A" the day 1. Only eight digits make a date.
  const bool cifras =
      std::string_view(fecha, 8).find_first_not_of("0123456789") == std::string_view::npos;
  const bool ok = cifras && ajustar.EsFechaValida(fecha) && (frente == -1 || frente == 0);
  if (SinBlancos(fecha).empty()) {
    *valida = true;
    return "";
  }
  *valida = ok;
  if (!ok) return "";
  char conBarras[16];
  std::snprintf(conBarras, sizeof conBarras, "%2.2s/%2.2s/%4.4s", fecha, fecha + 2, fecha + 4);
  return conBarras;
}

bool FechaAdmitidaParaCodigo(const std::string& codigo, const std::string& ddmmaaaa) {
  if (codigo != CODIGO_DA || ddmmaaaa.empty()) return true;
  CAjustar ajustar;
  return ajustar.CompararFechas(ddmmaaaa, "01011992") >= 0;
}

EFalloEntrada ComprobarEntrada(const COperacionTecleada& t, int ancho_descripcion, COperacion* op,
                               EFalloNumero* numero) {
  if (numero != nullptr) *numero = EFalloNumero::kNinguno;
  // A tab or a line end would be stored and break every listing of the holder.
  if (TieneControl(t.descripcion)) return EFalloEntrada::kDescripcionControl;
  // The grid's description editor types in upper case.
  const std::string descrip = MayusculasCp1252(SinBlancos(t.descripcion));
  if (descrip.empty()) return EFalloEntrada::kDescripcionVacia;
  if (static_cast<int>(descrip.size()) > ancho_descripcion) return EFalloEntrada::kDescripcionLarga;

  std::string codigo = MayusculasCp1252(SinBlancos(t.codigo));
  if (codigo == "VD" || codigo == "DA") codigo += ' ';
  const bool codigoValido = codigo == CODIGO_ADQ || codigo == CODIGO_TRS || codigo == CODIGO_VD ||
                            codigo == CODIGO_ACL || codigo == CODIGO_DA;
  if (!codigoValido) return EFalloEntrada::kCodigo;

  bool valida = false;
  const std::string fecha = CompletarFechaTecleada(SinBlancos(t.fecha), &valida);
  if (!valida || fecha.empty()) return EFalloEntrada::kFecha;
  const std::string ddmmaaaa = fecha.substr(0, 2) + fecha.substr(3, 2) + fecha.substr(6, 4);
  if (!FechaAdmitidaParaCodigo(codigo, ddmmaaaa)) return EFalloEntrada::kFechaDA;

  // The field the code leaves out may stay empty; whatever is typed there must still be a
  // number, and is then set to 0 as the grid sets it.
  double titulos = 0;
  double importe = 0;
  EFalloNumero f = LeerNumeroTecleado(t.titulos, DECIMALES_TITULOS,
                                      ColumnaAdmiteSigno(TIPO_COLUMNA_TITULOS), &titulos);
  if (f == EFalloNumero::kVacio && codigo == CODIGO_DA) f = EFalloNumero::kNinguno;
  if (f != EFalloNumero::kNinguno) {
    if (numero != nullptr) *numero = f;
    return EFalloEntrada::kTitulos;
  }
  f = LeerNumeroTecleado(t.importe, DECIMALES_IMPORTE, ColumnaAdmiteSigno(TIPO_COLUMNA_IMPORTE),
                         &importe);
  if (f == EFalloNumero::kVacio && codigo == CODIGO_ACL) f = EFalloNumero::kNinguno;
  if (f != EFalloNumero::kNinguno) {
    if (numero != nullptr) *numero = f;
    return EFalloEntrada::kImporte;
  }
  if (codigo == CODIGO_ACL) importe = 0;
  if (codigo == CODIGO_DA) titulos = 0;

  op->Vaciar();
  op->descrip = descrip;
  op->descrip.resize(static_cast<size_t>(ancho_descripcion), ' ');
  op->operac = codigo;
  op->fecha = ddmmaaaa.substr(4, 4) + ddmmaaaa.substr(2, 2) + ddmmaaaa.substr(0, 2);
  op->ntitul_1 = titulos;
  op->importe = importe;
  return EFalloEntrada::kNinguno;
}

namespace {

// The date's reason once all its places are typed (or it is accepted): a year after 1999 first,
// as a year typed in full says more than the day it makes impossible. (A year before 1900 is
// taken, as the store and the import take it.)
EAvisoEntrada AvisoFecha(const std::string& tecleada) {
  bool valida = false;
  const std::string completada = CompletarFechaTecleada(tecleada, &valida);
  if (valida) return EAvisoEntrada::kNinguno;
  std::string plazas;
  if (PlazasDeLaMascara(tecleada, &plazas)) {
    const std::string anio = SinBlancos(plazas.substr(4));
    if (anio.size() == 4 && anio.find_first_not_of("0123456789") == std::string::npos &&
        std::atoi(anio.c_str()) > 1999)
      return EAvisoEntrada::kFechaFueraDeSiglo;
  }
  return EAvisoEntrada::kFechaInexistente;
}

bool FechaEntera(const std::string& tecleada) {
  std::string plazas;
  return PlazasDeLaMascara(tecleada, &plazas) &&
         plazas.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

EAvisoEntrada AvisoCeldaTecleada(ECeldaEntrada celda, std::string_view utf8,
                                 const std::string& codigo, const std::string& fecha,
                                 bool aceptando) {
  std::string texto;
  CFalloUtf8 fallo;
  if (!DeUtf8Exacto(utf8, &texto, &fallo)) return EAvisoEntrada::kCaracter;
  if (TieneControl(texto)) return EAvisoEntrada::kControl;
  const std::string limpio = SinBlancos(texto);
  switch (celda) {
    case ECeldaEntrada::kDescripcion:
      return aceptando && limpio.empty() ? EAvisoEntrada::kDescripcionVacia
                                         : EAvisoEntrada::kNinguno;
    case ECeldaEntrada::kCodigo: {
      std::string c = MayusculasCp1252(limpio);
      if (c == "DA") c += ' ';
      return FechaAdmitidaParaCodigo(c, fecha) ? EAvisoEntrada::kNinguno : EAvisoEntrada::kFechaDA;
    }
    case ECeldaEntrada::kFecha: {
      // The mask's untyped places are "_" or blanks: an empty mask is no date typed yet.
      if (limpio.find_first_not_of("/_ ") == std::string::npos) return EAvisoEntrada::kNinguno;
      if (!aceptando && !FechaEntera(limpio)) return EAvisoEntrada::kNinguno;
      const EAvisoEntrada a = AvisoFecha(limpio);
      if (a != EAvisoEntrada::kNinguno) return a;
      bool valida = false;
      const std::string f = CompletarFechaTecleada(limpio, &valida);
      const std::string ddmmaaaa = f.substr(0, 2) + f.substr(3, 2) + f.substr(6, 4);
      return FechaAdmitidaParaCodigo(codigo, ddmmaaaa) ? EAvisoEntrada::kNinguno
                                                       : EAvisoEntrada::kFechaDA;
    }
    case ECeldaEntrada::kTitulos:
    case ECeldaEntrada::kImporte: {
      const bool titulos = celda == ECeldaEntrada::kTitulos;
      const bool sinCampo = titulos ? codigo == CODIGO_DA : codigo == CODIGO_ACL;
      if (sinCampo && !limpio.empty())
        return titulos ? EAvisoEntrada::kSinTitulos : EAvisoEntrada::kSinImporte;
      double valor = 0;
      const EFalloNumero f = LeerNumeroTecleado(
          limpio, titulos ? DECIMALES_TITULOS : DECIMALES_IMPORTE,
          ColumnaAdmiteSigno(titulos ? TIPO_COLUMNA_TITULOS : TIPO_COLUMNA_IMPORTE), &valor);
      switch (f) {
        case EFalloNumero::kNinguno:
          return EAvisoEntrada::kNinguno;
        case EFalloNumero::kVacio:
          if (!aceptando || sinCampo || codigo.empty()) return EAvisoEntrada::kNinguno;
          return titulos ? EAvisoEntrada::kTitulosFalta : EAvisoEntrada::kImporteFalta;
        case EFalloNumero::kNoEsNumero:
          // "1," or "," may still become a number.
          if (!aceptando && limpio.find_first_not_of("0123456789,.") == std::string::npos)
            return EAvisoEntrada::kNinguno;
          return EAvisoEntrada::kNoEsNumero;
        case EFalloNumero::kSigno:
          return EAvisoEntrada::kSigno;
        case EFalloNumero::kDecimales:
          return titulos ? EAvisoEntrada::kDecimalesTitulos : EAvisoEntrada::kDecimalesImporte;
      }
      return EAvisoEntrada::kNinguno;
    }
  }
  return EAvisoEntrada::kNinguno;
}

EAvisoEntrada AvisoDeFallo(EFalloEntrada fallo, EFalloNumero numero, const std::string& fecha) {
  const bool titulos = fallo == EFalloEntrada::kTitulos;
  switch (fallo) {
    case EFalloEntrada::kNinguno:
      return EAvisoEntrada::kNinguno;
    case EFalloEntrada::kDescripcionVacia:
      return EAvisoEntrada::kDescripcionVacia;
    case EFalloEntrada::kDescripcionLarga:  // the editor types no more than the field holds
    case EFalloEntrada::kCodigo:            // the code is chosen from the column's list
      return EAvisoEntrada::kNinguno;
    case EFalloEntrada::kDescripcionControl:
      return EAvisoEntrada::kControl;
    case EFalloEntrada::kFecha:
      return AvisoFecha(SinBlancos(fecha));
    case EFalloEntrada::kFechaDA:
      return EAvisoEntrada::kFechaDA;
    case EFalloEntrada::kTitulos:
    case EFalloEntrada::kImporte:
      switch (numero) {
        case EFalloNumero::kVacio:
          return titulos ? EAvisoEntrada::kTitulosFalta : EAvisoEntrada::kImporteFalta;
        case EFalloNumero::kSigno:
          return EAvisoEntrada::kSigno;
        case EFalloNumero::kDecimales:
          return titulos ? EAvisoEntrada::kDecimalesTitulos : EAvisoEntrada::kDecimalesImporte;
        default:
          return EAvisoEntrada::kNoEsNumero;
      }
  }
  return EAvisoEntrada::kNinguno;
}
