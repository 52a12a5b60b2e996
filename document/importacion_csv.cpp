// An import file read as operations of the current holder, with the rules of both tarvimo-cli's
// import and the desktop program's preview (see importacion_csv.h).

#include "document/importacion_csv.h"

#include <algorithm>
#include <cstdio>

#include "document/doc.h"

namespace {

std::string MotivoNumero(EFalloNumero fallo, int decimales) {
  switch (fallo) {
    case EFalloNumero::kNinguno:
      return "";
    case EFalloNumero::kVacio:
      return "falta";  // said whole by the caller
    case EFalloNumero::kNoEsNumero:
      return "no es un número (solo cifras y, si acaso, una coma o un punto decimal; sin puntos "
             "de millares)";
    case EFalloNumero::kSigno:
      return "no puede ser negativo";
    case EFalloNumero::kDecimales:
      return "tiene más de " + std::to_string(decimales) + " decimales";
  }
  return "";
}

bool TieneNoAscii(const std::string& t) {
  return std::any_of(t.begin(), t.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Whether bytes read one after another stay UTF-8 (shortest forms, no surrogates, up to
// U+10FFFF), across the pieces a stream is read in.
class CValidadorUtf8 {
 public:
  bool Anadir(const char* datos, size_t n) {
    for (size_t i = 0; i < n && valido; ++i) Byte(static_cast<unsigned char>(datos[i]));
    return valido;
  }
  bool Terminar() const { return valido && faltan == 0; }

 private:
  void Byte(unsigned char b) {
    if (faltan > 0) {
      if (b < bajo || b > alto) {
        valido = false;
        return;
      }
      bajo = 0x80;
      alto = 0xBF;
      --faltan;
      return;
    }
    if (b < 0x80) return;
    bajo = 0x80;
    alto = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      faltan = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      faltan = 2;
      if (b == 0xE0) bajo = 0xA0;
      if (b == 0xED) alto = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      faltan = 3;
      if (b == 0xF0) bajo = 0x90;
      if (b == 0xF4) alto = 0x8F;
    } else {
      valido = false;
    }
  }

  bool valido = true;
  int faltan = 0;
  unsigned char bajo = 0x80, alto = 0xBF;
};

// Rows stored between two reports of the store's progress.
constexpr size_t kFilasPorAviso = 4096;

}  // namespace

ECodificacionImportacion DetectarCodificacion(std::istream& entrada) {
  CValidadorUtf8 validador;
  char bloque[1 << 16];
  bool utf8 = true;
  while (utf8 && entrada) {
    entrada.read(bloque, sizeof bloque);
    utf8 = validador.Anadir(bloque, static_cast<size_t>(entrada.gcount()));
  }
  utf8 = utf8 && validador.Terminar();
  entrada.clear();
  entrada.seekg(0);
  return utf8 ? ECodificacionImportacion::kUtf8 : ECodificacionImportacion::kWindows1252;
}

std::string DescribirFalloUtf8(const CFalloUtf8& fallo) {
  if (fallo.noEsUtf8) {
    char texto[96];
    std::snprintf(texto, sizeof texto, "el byte 0x%s (carácter %zu) no es UTF-8",
                  fallo.mostrado.c_str() + 2, fallo.caracter);
    return texto;
  }
  char punto[32];
  std::snprintf(punto, sizeof punto, " (U+%04X, carácter %zu)", static_cast<unsigned>(fallo.punto),
                fallo.caracter);
  return "el carácter «" + fallo.mostrado + "»" + punto +
         " no existe en Windows-1252, la codificación de las tablas";
}

std::string MotivoFalloEntrada(EFalloEntrada fallo, EFalloNumero numero, int ancho) {
  switch (fallo) {
    case EFalloEntrada::kNinguno:
      return "";
    case EFalloEntrada::kDescripcionVacia:
      return "falta la descripción";
    case EFalloEntrada::kDescripcionLarga:
      return "la descripción es demasiado larga (como mucho " + std::to_string(ancho) +
             " caracteres)";
    case EFalloEntrada::kDescripcionControl:
      return "la descripción tiene un tabulador, un salto de línea u otro carácter de control";
    case EFalloEntrada::kCodigo:
      return "código de operación no válido (ADQ, TRS, VD, ACL o DA)";
    case EFalloEntrada::kFecha:
      return "fecha no válida o posterior al 31/12/1999";
    case EFalloEntrada::kFechaDA:
      return "una operación DA no puede tener fecha anterior al 01/01/1992";
    case EFalloEntrada::kTitulos:
      if (numero == EFalloNumero::kVacio) return "falta el número de títulos";
      return "el número de títulos " + MotivoNumero(numero, DECIMALES_TITULOS);
    case EFalloEntrada::kImporte:
      if (numero == EFalloNumero::kVacio) return "falta el importe";
      return "el importe " + MotivoNumero(numero, DECIMALES_IMPORTE);
  }
  return "";
}

bool CamposTecleados(const std::vector<std::string>& campos, bool latin1, COperacionTecleada* t,
                     std::string* motivo, bool* noUtf8) {
  const char* nombres[] = {"la descripción", "el código", "la fecha", "el número de títulos",
                           "el importe"};
  std::string* destinos[] = {&t->descripcion, &t->codigo, &t->fecha, &t->titulos, &t->importe};
  *noUtf8 = false;
  for (size_t i = 0; i < 5 && i < campos.size(); ++i) {
    if (latin1) {
      *destinos[i] = campos[i];
      continue;
    }
    CFalloUtf8 fallo;
    if (!DeUtf8Exacto(campos[i], destinos[i], &fallo)) {
      *motivo = std::string(nombres[i]) + ": " + DescribirFalloUtf8(fallo);
      *noUtf8 = fallo.noEsUtf8;
      return false;
    }
  }
  return true;
}

std::string ConMillares(int64_t n) {
  std::string t = std::to_string(n);
  const int primera = t[0] == '-' ? 1 : 0;
  for (int i = static_cast<int>(t.size()) - 3; i > primera; i -= 3)
    t.insert(static_cast<size_t>(i), ".");
  return t;
}

CPrevisionImportacion::CPrevisionImportacion(CDoc& doc_, CImportacion& importacion_, bool latin1_)
    : importacion(importacion_), latin1(latin1_), ancho(doc_.AnchoDescripcion()) {}

bool CPrevisionImportacion::Leer(const CFilaCsv& leida, CFilaImportada* fila) {
  fila->linea = leida.linea;
  fila->op = COperacion();
  fila->motivo.clear();
  fila->deCodificacion = false;
  fila->campos.clear();
  if (!Comprobada(leida, fila)) {
    fila->campos = leida.campos;
    return false;
  }
  return true;
}

bool CPrevisionImportacion::Comprobada(const CFilaCsv& leida, CFilaImportada* fila) {
  if (!leida.error.empty()) {
    fila->motivo = leida.error;
    return false;
  }
  if (latin1) {
    // The first text that reads as UTF-8 letters beyond ASCII, and whether any text is not UTF-8
    // at all (which a Latin-1 file with accents always has somewhere).
    for (const std::string& campo : leida.campos) {
      if (!TieneNoAscii(campo)) continue;
      std::string nada;
      CFalloUtf8 fallo;
      if (!DeUtf8Exacto(campo, &nada, &fallo) && fallo.noEsUtf8) {
        algunoNoUtf8 = true;
      } else if (lineaUtf8 == 0) {
        lineaUtf8 = leida.linea;
        textoUtf8 = campo;
      }
    }
  }
  COperacionTecleada t;
  bool sinUtf8 = false;
  if (!CamposTecleados(leida.campos, latin1, &t, &fila->motivo, &sinUtf8)) {
    fila->deCodificacion = true;
    if (sinUtf8) noUtf8 = true;
    return false;
  }
  EFalloNumero numero = EFalloNumero::kNinguno;
  const EFalloEntrada fallo = ComprobarEntrada(t, ancho, &fila->op, &numero);
  if (fallo == EFalloEntrada::kNinguno) return true;
  fila->motivo = MotivoFalloEntrada(fallo, numero, ancho);
  return false;
}

void CPrevisionImportacion::Revisar(const CFilaCsv& leida, CFilaImportada* fila) {
  if (!Leer(leida, fila)) {
    ++rechazadas;
    return;
  }
  std::string detalle;
  switch (importacion.Prever(fila->op, &detalle)) {
    case CImportacion::EPrevision::kBien:
      break;
    case CImportacion::EPrevision::kNoCabe: {
      // The field in the user's words: "importe = 1000000000000.00".
      const std::string campo = detalle.substr(0, detalle.find(' '));
      const std::string valorTexto =
          detalle.size() > campo.size() + 3 ? detalle.substr(campo.size() + 3) : "";
      const std::string nombreCampo = campo == "importe"    ? "el importe"
                                      : campo == "ntitul_1" ? "el número de títulos"
                                      : campo == "descrip"  ? "la descripción"
                                                            : "el campo " + campo;
      fila->campos = leida.campos;
      fila->motivo = nombreCampo + " " + AUtf8(valorTexto) +
                     " es demasiado grande para la tabla de operaciones";
      ++rechazadas;
      break;
    }
    case CImportacion::EPrevision::kOrdenDesbordado:
      lineaDesbordada = leida.linea;
      break;
  }
}

bool CPrevisionImportacion::Releer(const CFilaCsv& leida, CFilaImportada* fila) {
  return Leer(leida, fila);
}

bool CPrevisionImportacion::FinDeFichero(const CLectorCsv& lector, CFilaImportada* fila) {
  if (lector.Error().empty()) return false;
  *fila = CFilaImportada();
  fila->linea = lector.LineaError();
  fila->motivo = lector.Error();
  ++rechazadas;
  return true;
}

CObjecionImportacion CPrevisionImportacion::Objecion(const std::string& nombre, int64_t listadas,
                                                     bool repetir) {
  CObjecionImportacion o;
  // A UTF-8 file read as Latin-1 would store "CAFÃ‰" for "CAFÉ": never done without a word.
  if (latin1 && lineaUtf8 > 0 && !algunoNoUtf8) {
    o.clase = CObjecionImportacion::kUtf8ComoLatin1;
    o.linea = lineaUtf8;
    o.texto = textoUtf8;
    o.textos.push_back("línea " + std::to_string(lineaUtf8) + ": «" + textoUtf8 +
                       "» está en UTF-8: el fichero no es Latin-1 ni Windows-1252; impórtelo sin "
                       "--latin1. No se ha importado nada.");
    return o;
  }
  if (rechazadas > 0) {
    o.clase = CObjecionImportacion::kRechazadas;
    o.noUtf8 = noUtf8;
    // A file that is not UTF-8 is most likely Latin-1 or Windows-1252: never guessed.
    if (noUtf8)
      o.textos.push_back(
          "El fichero no está en UTF-8. Si está en Latin-1 o Windows-1252, impórtelo con "
          "importar --latin1.");
    if (rechazadas > listadas)
      o.textos.push_back("... y " + ConMillares(rechazadas - listadas) + " líneas rechazadas más.");
    o.textos.push_back("No se ha importado nada.");
    return o;
  }
  std::string valor;
  int32_t maximo = 0;
  if (!importacion.OrdenesCaben(&valor, &maximo)) {
    o.clase = CObjecionImportacion::kOrdenes;
    o.linea = lineaDesbordada;
    o.textos.push_back("línea " + std::to_string(lineaDesbordada) +
                       ": un titular puede tener como mucho " + ConMillares(maximo) +
                       " operaciones de un mismo valor, y con esta línea " + AUtf8(valor) +
                       " tendría más. No se ha importado nada.");
    return o;
  }
  int64_t libres = 0;
  if (!importacion.CabenEnTabla(&libres)) {
    o.clase = CObjecionImportacion::kTabla;
    o.textos.push_back("El fichero tiene " + ConMillares(importacion.Previstas()) +
                       " operaciones y la tabla OPERACIONES solo admite " + ConMillares(libres) +
                       " registros más. No se ha importado nada.");
    return o;
  }
  int64_t necesarios = 0, disponibles = 0;
  bool limite = false;
  if (!importacion.CabeEnDisco(&necesarios, &disponibles, &limite)) {
    char texto[160];
    std::snprintf(texto, sizeof texto, "hacen falta unos %.1f MB y %s %.1f MB",
                  static_cast<double>(necesarios) / 1e6,
                  limite ? "el límite de tamaño de fichero de este proceso deja"
                         : "en el disco de los datos quedan",
                  static_cast<double>(disponibles) / 1e6);
    for (char* c = texto; *c != '\0'; ++c)
      if (*c == '.') *c = ',';
    o.clase = CObjecionImportacion::kDisco;
    o.textos.push_back("El fichero tiene " + ConMillares(importacion.Previstas()) +
                       " operaciones: " + texto + ". No se ha importado nada.");
    return o;
  }
  if (importacion.Previstas() > 0 && importacion.Repetidas() == importacion.Previstas() &&
      !repetir) {
    o.clase = CObjecionImportacion::kRepetidas;
    o.textos.push_back("Todas las operaciones del fichero ya las tiene el titular " + nombre +
                       ": parece importado ya. Para añadirlas otra vez, use importar --repetir.");
    return o;
  }
  return o;
}

int64_t GuardarPrevistas(CImportacion& importacion, std::vector<COperacion>& operaciones,
                         const std::function<void(int64_t)>& progreso) {
  if (!importacion.Empezar()) return 0;
  int64_t n = 0;
  for (COperacion& op : operaciones) {
    if (!importacion.Anadir(op)) {
      importacion.Deshacer();
      return 0;
    }
    if (++n % static_cast<int64_t>(kFilasPorAviso) == 0 && progreso) progreso(n);
  }
  if (!importacion.Confirmar(true)) return 0;
  if (progreso) progreso(n);
  return importacion.Guardadas();
}
