/*
 * Keeps the location, retry count and expected layouts that tables are opened with, and sets the
 * engine's global options. The options are applied on construction, while the location counts as
 * configured only after Configurar. Layouts are kept in a list searched by name without regard to
 * case.
 */
#include "store/base_datos.h"

#include <cctype>

#include "xbase/engine.h"

CBaseDatos::CBaseDatos(CEntorno& entorno_) : entorno(entorno_) { AplicarAjustesMotor(); }

CBaseDatos::~CBaseDatos() { configurada = 0; }

void CBaseDatos::Configurar(const std::string& directorio_, int usar_reintentos, int reintentos_,
                            const std::string& extension_) {
  directorio = directorio_;
  usarReintentos = usar_reintentos;
  reintentos = usar_reintentos != 0 ? reintentos_ : 1;
  if (extension_.empty()) {
    extension = "DBF";
  } else if (extension_[0] == '.') {
    // Takes three characters after the dot: ".dbfx" gives "dbf".
    extension = extension_.substr(1, 3);
  } else {
    extension = extension_.substr(0, 3);
  }
  configurada = 1;
}

void CBaseDatos::AplicarAjustesMotor() {
  // Zero-terminated texts, four-digit years, dates as YYYYMMDD text, lock retry, shared by
  // default, deleted records hidden, exact seeks, non-exact text comparison.
  static constexpr int kValores[8] = {1, 1, 6, 100, 0, 1, 0, 0};
  xbase::Engine& motor = xbase::Engine::Instance();
  // The engine numbers its settings from 1, so kValores[2], the 6, goes to setting 3.
  for (int i = 0; i < 8; ++i) motor.SetGlobal(i + 1, kValores[i]);
}

namespace {

bool MismoNombre(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter because toupper is undefined for negative values, which accented letters
    // give where char is signed.
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::string ResolverRuta(const std::string& ruta) { return xbase::ResolveCaseInsensitive(ruta); }

void CBaseDatos::FijarDisposicion(const CDisposicion& disposicion) {
  for (CDisposicion& d : disposiciones) {
    if (MismoNombre(d.tabla, disposicion.tabla)) {
      d = disposicion;
      return;
    }
  }
  // May move the stored layouts, so a pointer got earlier from Disposicion must not be kept across
  // this call.
  disposiciones.push_back(disposicion);
}

const CDisposicion* CBaseDatos::Disposicion(const std::string& alias) const {
  for (const CDisposicion& d : disposiciones) {
    if (MismoNombre(d.tabla, alias)) return &d;
  }
  return nullptr;
}
