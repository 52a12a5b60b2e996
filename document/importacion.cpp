// An import of many operations as one change for the user (see importacion.h), and the repair,
// at the next open of the holder, of an import that a crash cut off.

#include "document/importacion.h"

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "document/ajustar.h"
#include "document/doc.h"
#include "store/mensaje.h"
#include "store/textos.h"
#include "xbase/engine.h"

namespace {

std::string Grupo(const COperacion& op) { return SinBlancosFinales(op.descrip); }

// What makes two operations the same for the user: the five values typed.
uint64_t Huella(const COperacion& op) {
  std::string clave = SinBlancosFinales(op.descrip);
  clave += '\x1f';
  clave += op.operac;
  clave += '\x1f';
  clave += op.fecha;
  clave += '\x1f';
  char numeros[2 * sizeof(double)];
  std::memcpy(numeros, &op.ntitul_1, sizeof(double));
  std::memcpy(numeros + sizeof(double), &op.importe, sizeof(double));
  clave.append(numeros, sizeof numeros);
  return std::hash<std::string>{}(clave);
}

// Ctrl-C, SIGTERM and a hang-up wait while it lives: the step that makes an import live is not
// cut in two by them, and they take effect as soon as it is over.
class CSenalesRetenidas {
 public:
  CSenalesRetenidas() {
    sigset_t retenidas;
    sigemptyset(&retenidas);
    sigaddset(&retenidas, SIGINT);
    sigaddset(&retenidas, SIGTERM);
    sigaddset(&retenidas, SIGHUP);
    sigaddset(&retenidas, SIGQUIT);
    sigprocmask(SIG_BLOCK, &retenidas, &antes);
  }
  ~CSenalesRetenidas() { sigprocmask(SIG_SETMASK, &antes, nullptr); }
  CSenalesRetenidas(const CSenalesRetenidas&) = delete;
  CSenalesRetenidas& operator=(const CSenalesRetenidas&) = delete;

 private:
  sigset_t antes;
};

// The record numbers of the live rows of OPERACIONES whose idtitular is id, in tag order.
std::vector<int32_t> RegistrosDe(CTabla& tabla, const std::string& id) {
  std::vector<int32_t> registros;
  if (!tabla.Buscar(id, 1, "PRIMERO", 0)) return registros;
  do {
    std::string suyo;
    if (tabla.FinFichero() || !tabla.LeerTexto("idtitular", &suyo) || suyo != id) break;
    registros.push_back(tabla.NumRegistro());
  } while (tabla.Siguiente(""));
  return registros;
}

}  // namespace

std::string IdMarcaImportacion(const std::string& id) {
  if (id.empty()) return std::string();
  std::string marca = id;
  // Identifiers are creation stamps, all digits; a letter in front can be no holder's.
  marca[0] = id[0] >= '0' && id[0] <= '9' ? static_cast<char>('A' + (id[0] - '0')) : '#';
  return marca;
}

CImportacion::CImportacion(CDoc& doc_) : doc(doc_) {
  const CCartera* cartera = doc.titulares.Buscar(doc.titularActual);
  if (cartera == nullptr) return;
  id = cartera->id;
  tabla.FijarBaseDatos(&doc.baseDatos);
  if (!tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1)) return;
  abierta = true;
  mayorOrden = CDoc::MayorOrden(tabla);
  ordenInicial = doc.siguienteOrden;
  existentes.reserve(doc.operaciones.size());
  for (const COperacion& op : doc.operaciones) {
    int32_t& mayor = mayorPorGrupo[Grupo(op)];
    mayor = std::max(mayor, op.n_orden);
    existentes.insert(Huella(op));
  }
}

CImportacion::~CImportacion() {
  if (empezada && !terminada) Deshacer();
  if (tabla.EstaAbierta()) tabla.Cerrar();
}

CImportacion::EPrevision CImportacion::Prever(const COperacion& op, std::string* detalle) {
  COperacion propuesta = op;
  propuesta.idtitular = id;
  propuesta.n_orden = 1;
  if (propuesta.operac == CODIGO_ADQ) {
    propuesta.ntitul_2 = propuesta.ntitul_1;
    propuesta.valor = propuesta.importe;
  }
  if (!doc.CampoQueCabe(tabla, propuesta, detalle)) return EPrevision::kNoCabe;
  ++previstas;
  if (existentes.count(Huella(op)) != 0) ++repetidas;
  const std::string grupo = Grupo(op);
  const int64_t suyas = ++previstasPorGrupo[grupo];
  const auto mayor = mayorPorGrupo.find(grupo);
  const int64_t ultimo = (mayor != mayorPorGrupo.end() ? mayor->second : 0) + suyas;
  if (!desbordado && ultimo > mayorOrden) {
    desbordado = true;
    valorDesbordado = grupo;
    return EPrevision::kOrdenDesbordado;
  }
  return EPrevision::kBien;
}

bool CImportacion::OrdenesCaben(std::string* valor, int32_t* maximo) const {
  // Numbered one after another from the holder's next order number while those fit; past that,
  // within each security, after what the holder already has there.
  const bool seguidos = ordenInicial - 1 + previstas <= mayorOrden;
  if (seguidos || !desbordado) return true;
  if (valor != nullptr) *valor = valorDesbordado;
  if (maximo != nullptr) *maximo = mayorOrden;
  return false;
}

bool CImportacion::CabenEnTabla(int64_t* libres) {
  if (!abierta || !tabla.Seleccionar()) return true;
  // Record numbers are 32-bit; one record more for the mark.
  const int64_t hay = xbase::Engine::Instance().RecordCount();
  const int64_t quedan = std::numeric_limits<int32_t>::max() - hay - 1;
  if (libres != nullptr) *libres = quedan < 0 ? 0 : quedan;
  return previstas <= quedan;
}

bool CImportacion::Empezar() {
  if (!abierta || empezada) return false;
  porGrupo = ordenInicial - 1 + previstas > mayorOrden;
  const std::string marca = IdMarcaImportacion(id);
  const std::vector<CValorCampo> campos = {{"idtitular", marca.c_str(), TIPO_TEXTO}};
  if (!tabla.AnadirRegistroCon(campos)) return false;
  registroMarca = tabla.NumRegistro();
  empezada = true;
  registros.reserve(static_cast<size_t>(std::min<int64_t>(previstas, 1 << 24)));
  return true;
}

int CImportacion::Anadir(COperacion& op) {
  if (!empezada || terminada) return 0;
  // A new lot starts from what it was bought for, as the valuation starts it; a lot that no
  // later operation touches is then stored once.
  if (op.operac == CODIGO_ADQ) {
    op.ntitul_2 = op.ntitul_1;
    op.valor = op.importe;
  }
  op.idtitular.clear();
  int32_t* mayor = porGrupo ? &mayorPorGrupo[Grupo(op)] : nullptr;
  if (!doc.EscribirEn(tabla, op, -1, mayor != nullptr ? *mayor + 1 : 0)) return 0;
  if (mayor != nullptr) *mayor = op.n_orden;
  registros.push_back(op.registro);
  ++guardadas;
  return 1;
}

bool CImportacion::Confirmar(bool recargar) {
  if (!empezada || terminada) return false;
  bool hecho;
  {
    CSenalesRetenidas retenidas;
    hecho = tabla.BorrarRegistro(registroMarca) != 0;
  }
  if (!hecho) {
    Deshacer();
    return false;
  }
  terminada = true;
  registros.clear();
  registros.shrink_to_fit();
  tabla.Cerrar();
  if (recargar) {
    doc.LeerOperacionesTitular(id);
    doc.Valorar();
    doc.ActualizarVistas(AVISO_VALORES_RECALCULADOS);
  } else {
    std::vector<COperacion>().swap(doc.operaciones);
  }
  return true;
}

void CImportacion::Deshacer() {
  if (!empezada || terminada) return;
  terminada = true;
  bool todo = true;
  for (auto r = registros.rbegin(); r != registros.rend(); ++r)
    todo = tabla.BorrarRegistro(*r) != 0 && todo;
  // The mark goes last, and only when every row went: while it stays, the next open finishes
  // the work.
  if (todo) tabla.BorrarRegistro(registroMarca);
  registros.clear();
  guardadas = 0;
  // The document's list never held these rows; its order numbers go back to where they were.
  doc.siguienteOrden = ordenInicial;
}

int64_t CDoc::RecuperarImportacion(const CCartera& cartera) {
  const std::string marca = IdMarcaImportacion(cartera.id);
  if (marca.empty()) return 0;
  {
    // The common case costs one read-only open and one seek.
    CTabla lectura;
    lectura.FijarBaseDatos(&baseDatos);
    if (!lectura.Abrir(MODO_LECTURA, "PRIMERO", "operaciones", 1)) return 0;
    const bool hayMarca = !RegistrosDe(lectura, marca).empty();
    lectura.Cerrar();
    if (!hayMarca) return 0;
  }
  CTabla tabla;
  tabla.FijarBaseDatos(&baseDatos);
  if (!tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1)) return 0;
  const std::vector<int32_t> marcas = RegistrosDe(tabla, marca);
  if (marcas.empty()) {
    tabla.Cerrar();
    return 0;
  }
  // The rows stored after the first mark are the cut import's: the portfolio lock kept every
  // other store of this holder out while it ran, and packing keeps the records' order.
  const int32_t desde = *std::min_element(marcas.begin(), marcas.end());
  int64_t descartadas = 0;
  bool todo = true;
  for (int32_t r : RegistrosDe(tabla, cartera.id)) {
    if (r <= desde) continue;
    if (tabla.BorrarRegistro(r)) {
      ++descartadas;
    } else {
      todo = false;
    }
  }
  if (todo) {
    for (int32_t r : marcas) tabla.BorrarRegistro(r);
  }
  tabla.Cerrar();
  return descartadas;
}
