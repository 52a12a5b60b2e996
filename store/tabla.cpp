#include "store/tabla.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "store/base_datos.h"
#include "store/codificacion.h"
#include "store/entorno.h"
#include "store/mensaje.h"
#include "xbase/engine.h"
#include "xbase/paths.h"

namespace {

xbase::Engine& Motor() { return xbase::Engine::Instance(); }

bool ExisteFichero(const std::string& ruta) {
  struct stat st;
  return ::stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The message catalogue cannot report its own absence through itself.
bool EsCatalogo(const std::string& alias) {
  if (alias.size() != 8) return false;
  static constexpr char kPrefijo[] = "ERRORES";
  for (int i = 0; i < 7; ++i) {
    char c = alias[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kPrefijo[i]) return false;
  }
  return true;
}

int Mensaje(CEntorno& entorno, const std::string& clave, Icono icono,
            const std::string& extra = "") {
  CDlgMensaje dlg(entorno);
  return dlg.Mostrar(clave, icono, extra);
}

// What the engine found wrong with a damaged table, in the user's language: the reasons it gives
// itself are English, for diagnostics.
void AvisarDano(CEntorno& entorno, const std::string& ruta, const xbase::DamageInfo dano) {
  CDlgMensaje dlg(entorno);
  switch (dano.kind) {
    case xbase::DamageInfo::kShort:
      dlg.MostrarCon("NOCORT ", ICONO_EXCLAMACION,
                     {ruta, static_cast<long>(dano.stated), static_cast<long>(dano.held)});
      return;
    case xbase::DamageInfo::kPastCount:
      dlg.MostrarCon("NOSOBR ", ICONO_EXCLAMACION,
                     {ruta, static_cast<long>(dano.held), static_cast<long>(dano.stated)});
      return;
    case xbase::DamageInfo::kNotATable:
      dlg.Mostrar("NOTABL ", ICONO_EXCLAMACION, ruta);
      return;
    default:
      dlg.Mostrar("WIN056 ", ICONO_EXCLAMACION, ruta);
      return;
  }
}

// The file a refused write was refused on: the index beside the table when the system does not
// let us write that one (whose permissions the user must then look at), else the table. Only the
// index is tried: closing a descriptor of the table could drop the engine's locks on it where
// the kernel has no open-file-description locks.
std::string ArchivoDenegado(const std::string& ruta) {
  const std::string indice = xbase::ResolveCaseInsensitive(xbase::IndexPathFor(ruta));
  const int fd = ::open(indice.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return ruta;
  }
  return errno == EACCES || errno == EPERM || errno == EROFS ? indice : ruta;
}

// A failed write or delete reaches the user; a value refused for not fitting its field is the
// caller's to explain, since only it knows what the user typed.
void AvisarFalloEscritura(CEntorno& entorno, xbase::Failure fallo, const xbase::DamageInfo& dano,
                          const std::string& ruta, const std::string& alias,
                          const std::string& campo) {
  switch (fallo) {
    case xbase::Failure::kBadArgument:
      return;
    case xbase::Failure::kDenied:
      Mensaje(entorno, "NOPERM ", ICONO_EXCLAMACION, ArchivoDenegado(ruta));
      return;
    case xbase::Failure::kReadOnly:
      Mensaje(entorno, "NOPERM ", ICONO_EXCLAMACION, ruta);
      return;
    case xbase::Failure::kDamaged:
      AvisarDano(entorno, ruta, dano);
      return;
    default:
      Mensaje(entorno, "WIN057 ", ICONO_EXCLAMACION, campo.empty() ? alias : alias + "." + campo);
  }
}

// "N(15,2)": a field's type as the messages show it.
std::string DescribirCampo(const std::string& tipo, int ancho, int decimales) {
  std::string d = tipo + "(" + std::to_string(ancho);
  if ((tipo == "N" || tipo == "F") && decimales > 0) d += "," + std::to_string(decimales);
  return d + ")";
}

// Whether the table at ruta has the fields of the layout; says which one differs when not. Read
// from its header before the engine opens it: an open would rebuild its index for fields the
// tags may no longer fit, and drop them.
bool CumpleDisposicion(CEntorno& entorno, const CDisposicion& disposicion,
                       const std::string& ruta) {
  std::vector<xbase::FieldSpec> campos;
  uint32_t longitudRegistro = 0;
  // A header that cannot be read is the open's to report, with the damage it finds.
  if (!Motor().ReadFields(ruta, &campos, &longitudRegistro)) return true;
  for (const CCampoEsperado& c : disposicion.campos) {
    const std::string esperado = DescribirCampo(c.tipos.substr(0, 1), c.ancho, c.decimales);
    const xbase::FieldSpec* campo = nullptr;
    for (const xbase::FieldSpec& f : campos) {
      if (MayusculasCp1252(f.name) == MayusculasCp1252(c.nombre)) campo = &f;
    }
    if (campo == nullptr) {
      CDlgMensaje dlg(entorno);
      dlg.MostrarCon("NOCAMP ", ICONO_EXCLAMACION, {ruta, c.nombre, esperado});
      return false;
    }
    const std::string tipo(1, campo->type);
    const int decimales = (tipo == "N" || tipo == "F") ? campo->decimals : 0;
    if (c.tipos.find(tipo) == std::string::npos || campo->width != c.ancho ||
        decimales != c.decimales) {
      CDlgMensaje dlg(entorno);
      dlg.MostrarCon("NOESTR ", ICONO_EXCLAMACION,
                     {ruta, c.nombre, DescribirCampo(tipo, campo->width, decimales), esperado});
      return false;
    }
  }
  // The program's tables hold their records one after another, the deletion flag and the
  // fields: a header that says they lie further apart is damaged, and every record after the
  // first would be read (and kept by the reorganisation) from the wrong place.
  uint32_t suma = 1;
  for (const xbase::FieldSpec& f : campos) suma += static_cast<uint32_t>(f.width);
  if (longitudRegistro != suma) {
    xbase::DamageInfo dano;
    dano.kind = xbase::DamageInfo::kHeader;
    AvisarDano(entorno, ruta, dano);
    return false;
  }
  return true;
}

// Which kinds of value a field of each type takes on write.
bool TipoAdmitido(const std::string& letra, int tipo) {
  switch (tipo) {
    case TIPO_ENTERO:
      return letra == "I" || letra == "N";
    case TIPO_LARGO:
      return letra == "N";
    case TIPO_DOBLE:
      return letra == "F" || letra == "N";
    case TIPO_TEXTO:
      return !letra.empty();
    default:
      return false;
  }
}

// The engine's commit answers for every change since the last commit, failed ones included, so
// one follows every change whatever its outcome: a failure left unanswered would make the next
// change that succeeds look failed. Returns whether the change and the commit both succeeded,
// with *fallo the failure of whichever did not.
bool Confirmar(bool hecho, xbase::Failure* fallo, xbase::DamageInfo* dano) {
  *fallo = Motor().LastFailure();
  *dano = Motor().LastDamage();
  const bool confirmado = Motor().Commit();
  if (hecho && !confirmado) {
    *fallo = Motor().LastFailure();
    *dano = Motor().LastDamage();
  }
  return hecho && confirmado;
}

}  // namespace

CTabla::CTabla(CEntorno& entorno_) : entorno(entorno_) {}

CTabla::CTabla(CBaseDatos& base_datos, const std::string& nombre) : entorno(base_datos.Entorno()) {
  FijarBaseDatos(&base_datos);
  if (!nombre.empty()) Abrir(MODO_LECTURA, "", nombre, 1);
}

CTabla::~CTabla() { Cerrar(); }

void CTabla::FijarBaseDatos(CBaseDatos* base_datos) {
  if (base_datos != nullptr) baseDatos = base_datos;
}

int CTabla::Abrir(int modo_, const std::string& etiqueta, const std::string& nombre,
                  int cerrar_al_liberar) {
  cerrarAlLiberar = cerrar_al_liberar;
  aperturaBloqueada = false;
  serieArea = 0;
  if (!nombre.empty()) alias = nombre;
  if (alias.empty()) return 0;
  if (EstaAbierta()) return 0;
  if (baseDatos == nullptr) {
    baseDatosPropia = std::make_unique<CBaseDatos>(entorno);
    baseDatos = baseDatosPropia.get();
  }

  const std::string ruta =
      xbase::ResolveCaseInsensitive(baseDatos->Directorio() + alias + "." + baseDatos->Extension());
  if (!ExisteFichero(ruta)) {
    if (EsCatalogo(alias)) {
      entorno.CajaMensaje("El fichero " + ruta + " no se ha encontrado.", ICONO_EXCLAMACION);
    } else {
      Mensaje(entorno, "WIN048 ", ICONO_INFORMACION, " " + ruta);
    }
    return 0;
  }

  rutaTabla = ruta;
  // A table of another layout would read and write its values into the wrong shapes.
  const CDisposicion* disposicion = baseDatos->Disposicion(alias);
  if (disposicion != nullptr && !CumpleDisposicion(entorno, *disposicion, ruta)) return 0;
  for (;;) {
    if (IntentarApertura(ruta, modo_)) {
      if (!FijarOrden(etiqueta)) OrdenNatural();
      return 1;
    }
    const xbase::Failure fallo = Motor().LastFailure();
    if (fallo == xbase::Failure::kDamaged) {
      // Asking to retry would not mend a damaged file; say what is wrong with it.
      AvisarDano(entorno, ruta, Motor().LastDamage());
      return 0;
    }
    if (fallo == xbase::Failure::kDenied) {
      // Nor would it mend a file the system does not let us use: that is not another copy.
      Mensaje(entorno, "NOPERM ", ICONO_EXCLAMACION, ruta);
      return 0;
    }
    if (fallo == xbase::Failure::kNotFound) {
      Mensaje(entorno, "WIN048 ", ICONO_INFORMACION, " " + ruta);
      return 0;
    }
    aperturaBloqueada = fallo == xbase::Failure::kLocked;
    const std::string texto =
        "Fichero " + ruta + DeUtf8(" bloqueado. \n ¿ Desea reintentar apertura ?");
    if (Mensaje(entorno, "WIN055 ", ICONO_EXCLAMACION, texto) != 1) return 0;
  }
}

int CTabla::IntentarApertura(const std::string& ruta, int modo_) {
  const int intentos = baseDatos->Reintentos();
  for (int i = 0; i < intentos && !EstaAbierta(); ++i) {
    area = Motor().Open(ruta, alias, modo_, 2);
    modo = modo_;
  }
  return EstaAbierta() ? 1 : 0;
}

void CTabla::Cerrar() {
  if (cerrarAlLiberar == 1 && Seleccionar()) Motor().Close();
  serieArea = 0;
}

bool CTabla::EstaAbierta() {
  if (!alias.empty()) area = Motor().AreaOf(alias);
  return area != 0;
}

int CTabla::Seleccionar() {
  // Called for every row a load reads: while the engine's current table is still the very open
  // this object found last time, there is nothing to look up.
  xbase::Engine& motor = Motor();
  if (area != 0 && serieArea != 0 && motor.AreaOf("") == area && motor.OpenSerial() == serieArea)
    return 1;
  serieArea = 0;
  if (!EstaAbierta()) return 0;
  if (motor.AreaOf("") != area) motor.Select(area);
  serieArea = motor.OpenSerial();
  return 1;
}

int CTabla::FijarOrden(const std::string& etiqueta) {
  if (etiqueta.empty()) return 1;
  if (!Seleccionar()) return 0;
  const int numero = Motor().OrderOfTag(etiqueta);
  if (numero == 0) {
    Mensaje(entorno, "WIN052 ", ICONO_EXCLAMACION);
    return 0;
  }
  orden = numero;
  Motor().SetOrder(orden);
  return 1;
}

bool CTabla::TieneEtiqueta(const std::string& etiqueta) {
  return Seleccionar() && Motor().OrderOfTag(etiqueta) != 0;
}

int CTabla::OrdenNatural() {
  if (!Seleccionar()) return 0;
  orden = 1;
  Motor().SetOrder(1);
  return 1;
}

int CTabla::Buscar(const std::string& clave, int aproximada, const std::string& etiqueta,
                   int quejarse) {
  if (!Seleccionar()) return 0;
  if (!FijarOrden(etiqueta)) return 0;
  Motor().SetApproximateSeek(aproximada != 0);
  const bool posicionado = Motor().Seek(clave);
  if (posicionado && Motor().Found()) return 1;
  if (quejarse != 0) Mensaje(entorno, "WIN053 ", ICONO_EXCLAMACION);
  return 0;
}

int CTabla::Primero(const std::string& etiqueta) {
  if (!Seleccionar() || !FijarOrden(etiqueta)) return 0;
  Motor().GoTop();
  return Motor().Bof() ? 0 : 1;
}

int CTabla::Siguiente(const std::string& etiqueta) {
  if (!Seleccionar() || !FijarOrden(etiqueta)) return 0;
  Motor().Skip(1);
  return Motor().Eof() ? 0 : 1;
}

int CTabla::IrARegistro(int32_t registro) {
  if (!Seleccionar()) return 0;
  Motor().GoTo(registro);
  if (Motor().Eof()) {
    Motor().GoTop();
  } else if (Motor().Bof()) {
    Motor().GoBottom();
  }
  return 1;
}

bool CTabla::FinFichero() {
  if (!Seleccionar()) return true;
  return Motor().Eof();
}

int32_t CTabla::NumRegistro() {
  if (!Seleccionar()) return 0;
  return Motor().RecNo();
}

int32_t CTabla::NumeroRegistros() {
  if (!Seleccionar()) return 0;
  return Motor().RecordCount();
}

int CTabla::BloquearRegistro() {
  if (!Seleccionar()) return 0;
  for (;;) {
    const int32_t registro = Motor().RecNo();
    bool bloqueado = Motor().LockRecord(registro);
    for (int reintentos = 0; !bloqueado && reintentos < baseDatos->Reintentos(); ++reintentos)
      bloqueado = Motor().LockRecord(registro);
    if (bloqueado) return 1;
    if (Mensaje(entorno, "WIN046 ", ICONO_EXCLAMACION) != 1) return 0;
  }
}

void CTabla::DesbloquearRegistro() {
  if (Seleccionar()) Motor().UnlockRecord(Motor().RecNo());
}

int CTabla::AnadirRegistro() { return AnadirRegistroCon({}); }

int CTabla::AnadirRegistroCon(const std::vector<CValorCampo>& valores) {
  return AnadirRegistrosCon(valores, 0);
}

int CTabla::AnadirRegistrosCon(const std::vector<CValorCampo>& valores, size_t porRegistro) {
  if (!Seleccionar()) return 0;
  // porRegistro 0: one record of every value (a blank one when there are none).
  const bool uno = porRegistro == 0;
  if (!uno && (valores.empty() || valores.size() % porRegistro != 0)) return 0;
  std::vector<xbase::Engine::FieldValue> campos;
  campos.reserve(valores.size());
  for (size_t i = 0; i < valores.size(); ++i) {
    const CValorCampo& v = valores[i];
    // The type of a field is the first record's to check: the others name the same fields.
    if ((uno || i < porRegistro) && !TipoAdmitido(Motor().FieldType(v.campo), v.tipo)) return 0;
    campos.push_back({v.campo, v.tipo, v.valor});
  }
  for (;;) {
    int resultado = xbase::kAppendIoError;
    xbase::Failure fallo = xbase::Failure::kNone;
    xbase::DamageInfo dano;
    for (int i = 0; i < baseDatos->Reintentos(); ++i) {
      resultado = uno ? Motor().AppendRecord(campos) : Motor().AppendRecords(campos, porRegistro);
      if (resultado == xbase::kAppendOk) break;
      fallo = Motor().LastFailure();
      dano = Motor().LastDamage();
      // The result code has answered for this failure; the commit must not answer again.
      Motor().Commit();
      if (resultado == xbase::kAppendBusy || resultado == xbase::kAppendRefused) break;
    }
    if (resultado == xbase::kAppendOk) return 1;
    // A value its field cannot hold is the caller's to explain: retrying would not mend it.
    if (resultado == xbase::kAppendRefused) return 0;
    // Nor would it mend a refused permission or a damaged table.
    if (resultado == xbase::kAppendReadOnly || fallo == xbase::Failure::kDamaged) {
      AvisarFalloEscritura(entorno, fallo, dano, rutaTabla, alias, "");
      return 0;
    }
    const char* clave = resultado == xbase::kAppendBusy ? "WIN050 " : "WIN051 ";
    if (Mensaje(entorno, clave, ICONO_EXCLAMACION) != 1) return 0;
  }
}

int CTabla::BorrarPorClave(const std::string& clave, int aproximada, const std::string& etiqueta) {
  if (!Seleccionar()) return 0;
  if (!clave.empty() && !Buscar(clave, aproximada, etiqueta, 0)) return 0;
  if (Motor().Eof() || Motor().Bof()) return 0;
  return BorrarActual();
}

int CTabla::BorrarRegistro(int32_t registro) {
  if (!Seleccionar()) return 0;
  // Going to a record that does not exist lands elsewhere; deleting there would lose another
  // row, so only the record asked for is ever deleted.
  Motor().GoTo(registro);
  if (Motor().Eof() || Motor().Bof() || Motor().RecNo() != registro) return 0;
  return BorrarActual();
}

int CTabla::BorrarActual() {
  if (!BloquearRegistro()) return 0;
  xbase::Failure fallo = xbase::Failure::kNone;
  xbase::DamageInfo dano;
  const bool borrado = Confirmar(Motor().Delete(), &fallo, &dano);
  if (!borrado) AvisarFalloEscritura(entorno, fallo, dano, rutaTabla, alias, "");
  Motor().UnlockRecord(Motor().RecNo());
  Motor().GoTop();
  return borrado ? 1 : 0;
}

bool CTabla::RegistroBloqueado(const std::string& clave, int aproximada,
                               const std::string& etiqueta) {
  if (!Seleccionar()) return false;
  if (!clave.empty() && !Buscar(clave, aproximada, etiqueta, 0)) return false;
  return Motor().RecordLocked(Motor().RecNo());
}

bool CTabla::CumpleCondicion(const std::string& condicion) {
  if (!Seleccionar()) return true;
  if (condicion.empty()) return !Motor().Eof();
  if (Motor().ExpressionType(condicion) != xbase::kExprLogical) {
    Mensaje(entorno, "WIN054 ", ICONO_EXCLAMACION);
    return false;
  }
  return Motor().EvaluateLogical(condicion);
}

bool CTabla::RegistroBorrado() {
  if (!Seleccionar()) return false;
  return Motor().Deleted();
}

bool CTabla::SeleccionarParaCampo(const std::string& campo) {
  // A table that is not open reads and writes the engine's current table when that one has the
  // field: several objects may share one engine table.
  if (Seleccionar()) return true;
  return Motor().AreaOf("") != 0 && Motor().FieldNumber(campo) != 0;
}

int CTabla::LeerCampo(const std::string& campo, void* destino, int tipo, uint16_t tamano) {
  if (!SeleccionarParaCampo(campo)) return 0;
  const std::string letra = Motor().FieldType(campo);
  if (letra.empty()) return 0;
  switch (tipo) {
    case TIPO_ENTERO:
    case TIPO_LARGO: {
      if (tamano < 4 || (letra != "I" && letra != "N")) return 0;
      int32_t valor = 0;
      if (!Motor().ReadInteger(campo, &valor)) return 0;
      std::memcpy(destino, &valor, sizeof valor);
      return 1;
    }
    case TIPO_DOBLE: {
      if (tamano < 8 || (letra != "F" && letra != "N")) return 0;
      double valor = 0;
      if (!Motor().ReadDouble(campo, &valor)) return 0;
      std::memcpy(destino, &valor, sizeof valor);
      return 1;
    }
    case TIPO_TEXTO: {
      const int ancho = Motor().FieldWidth(campo);
      if (static_cast<int>(tamano) < ancho + 1) return 0;
      std::string valor;
      if (!Motor().ReadText(campo, &valor)) return 0;
      const size_t n = valor.size() < static_cast<size_t>(tamano - 1) ? valor.size() : tamano - 1;
      std::memcpy(destino, valor.data(), n);
      static_cast<char*>(destino)[n] = '\0';
      return 1;
    }
    default:
      return 0;
  }
}

int CTabla::EscribirCampo(const std::string& campo, const void* valor, int tipo, int /*tamano*/) {
  if (!SeleccionarParaCampo(campo)) return 0;
  if (!TipoAdmitido(Motor().FieldType(campo), tipo)) return 0;
  xbase::Failure fallo = xbase::Failure::kNone;
  xbase::DamageInfo dano;
  if (!Confirmar(Motor().Write(campo, tipo, valor), &fallo, &dano)) {
    AvisarFalloEscritura(entorno, fallo, dano, rutaTabla, alias, campo);
    return 0;
  }
  return 1;
}

int CTabla::EscribirCampos(const std::vector<CValorCampo>& valores) {
  if (!Seleccionar()) return 0;
  std::vector<xbase::Engine::FieldValue> campos;
  std::string nombres;
  for (const CValorCampo& v : valores) {
    if (!TipoAdmitido(Motor().FieldType(v.campo), v.tipo)) return 0;
    campos.push_back({v.campo, v.tipo, v.valor});
    nombres += (nombres.empty() ? "" : ", ") + v.campo;
  }
  xbase::Failure fallo = xbase::Failure::kNone;
  xbase::DamageInfo dano;
  if (!Confirmar(Motor().WriteFields(campos), &fallo, &dano)) {
    AvisarFalloEscritura(entorno, fallo, dano, rutaTabla, alias, nombres);
    return 0;
  }
  return 1;
}

int CTabla::EscribirRegistrosCon(const std::vector<int32_t>& registros,
                                 const std::vector<CValorCampo>& valores, size_t porRegistro) {
  if (!Seleccionar()) return 0;
  if (porRegistro == 0 || valores.size() != registros.size() * porRegistro) return 0;
  std::vector<xbase::Engine::FieldValue> campos;
  campos.reserve(valores.size());
  for (size_t i = 0; i < valores.size(); ++i) {
    const CValorCampo& v = valores[i];
    // The type of a field is the first record's to check: the others name the same fields.
    if (i < porRegistro && !TipoAdmitido(Motor().FieldType(v.campo), v.tipo)) return 0;
    campos.push_back({v.campo, v.tipo, v.valor});
  }
  xbase::Failure fallo = xbase::Failure::kNone;
  xbase::DamageInfo dano;
  if (!Confirmar(Motor().WriteRecords(registros, campos, porRegistro), &fallo, &dano)) {
    std::string nombres;
    for (size_t i = 0; i < porRegistro; ++i) nombres += (i == 0 ? "" : ", ") + valores[i].campo;
    AvisarFalloEscritura(entorno, fallo, dano, rutaTabla, alias, nombres);
    return 0;
  }
  return 1;
}

namespace {

class CRelevoEtiqueta : public xbase::ProgressSink {
 public:
  explicit CRelevoEtiqueta(CProgresoEtiqueta* progreso_) : progreso(progreso_) {}
  void Progress(int percent) override {
    if (progreso != nullptr) progreso->Avanzar(percent);
  }

 private:
  CProgresoEtiqueta* progreso;
};

}  // namespace

int CTabla::Empaquetar(CInformeEmpaquetado* informe) {
  *informe = CInformeEmpaquetado();
  accesoDenegado = false;
  if (!Seleccionar()) return 0;
  const bool hecho = Motor().Pack();
  accesoDenegado = !hecho && Motor().LastFailure() == xbase::Failure::kDenied;
  const xbase::PackReport r = Motor().LastPack();
  informe->conservados = r.kept;
  informe->quitados = r.removed;
  informe->recuperados = r.recovered;
  informe->perdidos = r.missing;
  return hecho ? 1 : 0;
}

int CTabla::CrearEtiqueta(const std::string& etiqueta, const std::string& clave,
                          const std::string& condicion, CProgresoEtiqueta* progreso) {
  accesoDenegado = false;
  if (!Seleccionar()) return 0;
  CRelevoEtiqueta relevo(progreso);
  Motor().SetProgressSink(&relevo);
  const bool hecho = Motor().CreateTag("", etiqueta, clave, 1, false, condicion);
  accesoDenegado = !hecho && Motor().LastFailure() == xbase::Failure::kDenied;
  Motor().SetProgressSink(nullptr);
  return hecho ? 1 : 0;
}

int CTabla::LongitudCampo(const std::string& campo) {
  if (!SeleccionarParaCampo(campo)) return 0;
  return Motor().FieldWidth(campo);
}

int CTabla::DecimalesCampo(const std::string& campo) {
  if (!SeleccionarParaCampo(campo)) return 0;
  return Motor().FieldDecimals(campo);
}

int CTabla::LeerCampos(std::initializer_list<CCampoLeido> campos) {
  int leidos = 0;
  if (!Seleccionar()) {
    // Not open: each field as LeerCampo finds it (the engine's current table may have it).
    for (const CCampoLeido& c : campos) {
      if (c.tipo == TIPO_TEXTO)
        leidos += LeerTexto(c.campo, static_cast<std::string*>(c.destino));
      else
        leidos += LeerCampo(c.campo, c.destino, c.tipo, c.tipo == TIPO_DOBLE ? 8 : 4);
    }
    return leidos;
  }
  xbase::Engine& motor = Motor();
  // A load calls this for every row with the same fields: what each name stands for is
  // learned once per open of the table, then the row's fields are read in one call.
  const uint64_t serie = motor.OpenSerial();
  if (serie != serieCampos) {
    camposResueltos.clear();
    serieCampos = serie;
  }
  xbase::Engine::FieldRead enPila[16];
  std::vector<xbase::Engine::FieldRead> enMonton;
  xbase::Engine::FieldRead* lecturas = enPila;
  if (campos.size() > std::size(enPila)) {
    enMonton.resize(campos.size());
    lecturas = enMonton.data();
  }
  size_t n = 0;
  size_t k = 0;
  for (const CCampoLeido& c : campos) {
    if (k == camposResueltos.size()) camposResueltos.emplace_back();
    CCampoResuelto& r = camposResueltos[k++];
    if (!r.resuelto || r.tipoPedido != c.tipo || r.nombre != c.campo) {
      r.nombre = c.campo;
      r.tipoPedido = c.tipo;
      r.resuelto = true;
      r.numero = 0;
      // A field that cannot be read (none by that name, a type the kind cannot come from)
      // leaves its destination as it was.
      const std::string letra = motor.FieldType(r.nombre);
      bool legible = false;
      if (c.tipo == TIPO_ENTERO || c.tipo == TIPO_LARGO)
        legible = letra == "I" || letra == "N";
      else if (c.tipo == TIPO_DOBLE)
        legible = letra == "F" || letra == "N";
      else if (c.tipo == TIPO_TEXTO)
        legible = !letra.empty() && letra != "I";
      if (legible) r.numero = motor.FieldNumber(r.nombre);
    }
    if (r.numero <= 0) continue;
    xbase::Engine::FieldRead lectura;
    lectura.number = r.numero;
    lectura.kind = c.tipo == TIPO_DOBLE   ? xbase::kKindDouble
                   : c.tipo == TIPO_TEXTO ? xbase::kKindText
                                          : xbase::kKindInteger;
    lectura.value = c.destino;
    lecturas[n++] = lectura;
  }
  leidos = motor.ReadFieldsByNumber(lecturas, n);
  for (size_t i = 0; i < n; ++i) {
    const xbase::Engine::FieldRead& l = lecturas[i];
    if (!l.read || l.kind != xbase::kKindText) continue;
    // As LeerTexto: the text up to a NUL it may hold.
    std::string& texto = *static_cast<std::string*>(l.value);
    const size_t nul = texto.find('\0');
    if (nul != std::string::npos) texto.resize(nul);
  }
  return leidos;
}

int CTabla::LeerTexto(const std::string& campo, std::string* valor) {
  const int ancho = LongitudCampo(campo);
  if (ancho <= 0) return 0;
  std::string buffer(static_cast<size_t>(ancho) + 1, '\0');
  if (!LeerCampo(campo, buffer.data(), TIPO_TEXTO, static_cast<uint16_t>(ancho + 1))) return 0;
  buffer.resize(std::strlen(buffer.c_str()));
  *valor = std::move(buffer);
  return 1;
}

int CTabla::EscribirTexto(const std::string& campo, const std::string& valor) {
  return EscribirCampo(campo, valor.c_str(), TIPO_TEXTO, static_cast<int>(valor.size()) + 1);
}
