// An import of many operations as one change for the user (see importacion.h), and the repair,
// at the next open of the holder, of an import that a crash cut off.

#include "document/importacion.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "document/ajustar.h"
#include "document/doc.h"
#include "store/base_datos.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"
#include "store/textos.h"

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

// Deletes the live rows of holder id stored after record `marca`, in record order, so that no
// list of them is ever held (an import may be of millions). Returns how many it deleted; *todo
// false when one could not be.
int64_t BorrarDespuesDe(CTabla& tabla, int32_t marca, const std::string& id, bool* todo) {
  *todo = true;
  if (!tabla.Seleccionar()) {
    *todo = false;
    return 0;
  }
  const int32_t ultimo = tabla.NumeroRegistros();
  int64_t borradas = 0;
  for (int32_t r = marca + 1; r > 0 && r <= ultimo; ++r) {
    if (!tabla.IrARegistro(r) || tabla.NumRegistro() != r || tabla.RegistroBorrado()) continue;
    std::string suyo;
    if (!tabla.LeerTexto("idtitular", &suyo) || suyo != id) continue;
    if (tabla.BorrarRegistro(r)) {
      ++borradas;
    } else {
      *todo = false;
    }
  }
  return borradas;
}

}  // namespace

std::string IdMarcaImportacion(const std::string& id) {
  if (id.empty()) return std::string();
  std::string marca = id;
  // Identifiers are creation stamps, all digits; a letter in front can be no holder's.
  marca[0] = id[0] >= '0' && id[0] <= '9' ? static_cast<char>('A' + (id[0] - '0')) : '#';
  return marca;
}

CImportacion::CImportacion(CDoc& doc_) : doc(doc_), tabla(doc_.entorno) {
  const CCartera* cartera = doc.titulares.Buscar(doc.titularActual);
  if (cartera == nullptr) return;
  id = cartera->id;
  // The holder's rows change: the next valuation reads them afresh.
  doc.listaComoLeida = false;
  tabla.FijarBaseDatos(&doc.baseDatos);
  if (!tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1)) return;
  abierta = true;
  medidas = CDoc::Medidas(tabla);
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
  if (!doc.CampoQueCabe(medidas, propuesta, detalle)) return EPrevision::kNoCabe;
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
  const int64_t hay = tabla.NumeroRegistros();
  const int64_t quedan = std::numeric_limits<int32_t>::max() - hay - 1;
  if (libres != nullptr) *libres = quedan < 0 ? 0 : quedan;
  return previstas <= quedan;
}

bool CImportacion::CabeEnDisco(int64_t* necesarios, int64_t* disponibles, bool* limite) {
  *necesarios = *disponibles = 0;
  *limite = false;
  if (!abierta) return true;
  int64_t registro = 1;  // the deletion flag
  for (const char* campo : {"idtitular", "descrip", "operac", "fecha", "n_orden", "ntitul_1",
                            "importe", "ntitul_2", "valor"})
    registro += tabla.LongitudCampo(campo);
  // A tag entry is the key (idtitular, descrip, fecha, n_orden, operac) and a record number;
  // pages of a tree grown by appends are about half full.
  const int64_t clave = tabla.LongitudCampo("idtitular") + tabla.LongitudCampo("descrip") + 8 + 4 +
                        tabla.LongitudCampo("operac") + 4;
  const int64_t enTabla = (previstas + 1) * registro;
  *necesarios = enTabla + (previstas + 1) * clave * 2;
  const std::string ruta =
      ResolverRuta(doc.entorno.Configuracion().DirectorioRed() + "OPERACIONES.DBF");
  struct statvfs disco {};
  int64_t libres = std::numeric_limits<int64_t>::max();
  if (::statvfs(ruta.c_str(), &disco) == 0)
    libres = static_cast<int64_t>(disco.f_bavail) * static_cast<int64_t>(disco.f_frsize);
  *disponibles = libres;
  if (*necesarios > libres) return false;
  struct rlimit tope {};
  struct stat estado {};
  if (::getrlimit(RLIMIT_FSIZE, &tope) == 0 && tope.rlim_cur != RLIM_INFINITY &&
      ::stat(ruta.c_str(), &estado) == 0) {
    const int64_t cabe = static_cast<int64_t>(tope.rlim_cur) - static_cast<int64_t>(estado.st_size);
    if (enTabla > cabe) {
      *necesarios = enTabla;
      *disponibles = cabe < 0 ? 0 : cabe;
      *limite = true;
      return false;
    }
  }
  return true;
}

bool CImportacion::Empezar() {
  if (!abierta || empezada) return false;
  porGrupo = ordenInicial - 1 + previstas > mayorOrden;
  const std::string marca = IdMarcaImportacion(id);
  const std::vector<CValorCampo> campos = {{"idtitular", marca.c_str(), TIPO_TEXTO}};
  if (!tabla.AnadirRegistroCon(campos)) return false;
  registroMarca = tabla.NumRegistro();
  empezada = true;
  return true;
}

namespace {

// Rows stored per change: enough that the lock, the header and the index's state are paid for
// once per many rows; few enough that the batch and the index pages it changes (held until the
// change ends) stay within a couple of megabytes, and leave the page cache its upper levels.
constexpr size_t kFilasPorLote = 512;

}  // namespace

int CImportacion::Anadir(COperacion& op) {
  if (!empezada || terminada || fallida) return 0;
  // A new lot starts from what it was bought for, as the valuation starts it; a lot that no
  // later operation touches is then stored once.
  if (op.operac == CODIGO_ADQ) {
    op.ntitul_2 = op.ntitul_1;
    op.valor = op.importe;
  }
  // Numbered and checked as CDoc::EscribirEn does a new operation, then kept for the batch.
  int32_t* mayor = porGrupo ? &mayorPorGrupo[Grupo(op)] : nullptr;
  COperacion propuesta = op;
  propuesta.idtitular = id;
  propuesta.n_orden = mayor != nullptr ? *mayor + 1 : doc.OrdenParaGuardar(tabla, propuesta, -1);
  if (!doc.CabeOperacion(tabla, medidas, propuesta)) {
    fallida = true;
    return 0;
  }
  if (mayor != nullptr) *mayor = propuesta.n_orden;
  ++doc.siguienteOrden;
  op = propuesta;
  lote.push_back(std::move(propuesta));
  if (lote.size() >= kFilasPorLote && !Volcar()) return 0;
  return 1;
}

bool CImportacion::Volcar() {
  if (!empezada || terminada || fallida) return false;
  if (lote.empty()) return true;
  valoresLote.clear();
  valoresLote.reserve(lote.size() * 9);
  for (const COperacion& p : lote) {
    // The nine fields of each row reach the table together, as EscribirEn writes them.
    valoresLote.insert(valoresLote.end(), {{"idtitular", p.idtitular.c_str(), TIPO_TEXTO},
                                           {"descrip", p.descrip.c_str(), TIPO_TEXTO},
                                           {"operac", p.operac.c_str(), TIPO_TEXTO},
                                           {"fecha", p.fecha.c_str(), TIPO_TEXTO},
                                           {"n_orden", &p.n_orden, TIPO_ENTERO},
                                           {"ntitul_1", &p.ntitul_1, TIPO_DOBLE},
                                           {"importe", &p.importe, TIPO_DOBLE},
                                           {"ntitul_2", &p.ntitul_2, TIPO_DOBLE},
                                           {"valor", &p.valor, TIPO_DOBLE}});
  }
  const bool hecho = tabla.AnadirRegistrosCon(valoresLote, 9) != 0;
  valoresLote.clear();
  if (!hecho) {
    fallida = true;
    lote.clear();
    return false;
  }
  guardadas += static_cast<int64_t>(lote.size());
  lote.clear();
  return true;
}

bool CImportacion::Confirmar(bool recargar) {
  if (!empezada || terminada) return false;
  if (!Volcar()) {
    Deshacer();
    return false;
  }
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
  tabla.Cerrar();
  if (recargar) {
    doc.LeerOperacionesTitular(id);
    doc.Valorar();
    // The list was read again: every row may differ.
    doc.ActualizarVistas(AVISO_VALORES_RECALCULADOS);
  } else {
    std::vector<COperacion>().swap(doc.operaciones);
    doc.listaComoLeida = false;
  }
  return true;
}

void CImportacion::Deshacer() {
  if (!empezada || terminada) return;
  terminada = true;
  lote.clear();
  bool todo = true;
  BorrarDespuesDe(tabla, registroMarca, id, &todo);
  // The mark goes last, and only when every row went: while it stays, the next open finishes
  // the work.
  if (todo) tabla.BorrarRegistro(registroMarca);
  guardadas = 0;
  // The document's list never held these rows; its order numbers go back to where they were.
  doc.siguienteOrden = ordenInicial;
}

int64_t CDoc::RecuperarImportacion(const CCartera& cartera) {
  const std::string marca = IdMarcaImportacion(cartera.id);
  if (marca.empty()) return 0;
  {
    // The common case costs one read-only open and one seek.
    CTabla lectura(entorno);
    lectura.FijarBaseDatos(&baseDatos);
    if (!lectura.Abrir(MODO_LECTURA, "PRIMERO", "operaciones", 1)) return 0;
    const bool hayMarca = !RegistrosDe(lectura, marca).empty();
    lectura.Cerrar();
    if (!hayMarca) return 0;
  }
  listaComoLeida = false;
  CTabla tabla(entorno);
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
  bool todo = true;
  const int64_t descartadas = BorrarDespuesDe(tabla, desde, cartera.id, &todo);
  if (todo) {
    for (int32_t r : marcas) tabla.BorrarRegistro(r);
  }
  tabla.Cerrar();
  return descartadas;
}
