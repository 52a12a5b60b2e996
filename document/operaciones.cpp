// The operations store: the current holder's operations in the order of the PRIMERO tag,
// loaded from OPERACIONES, stored one at a time (new or changed) and deleted. OPERACIONES is open
// only for the length of one load, store or delete; the portfolio lock keeps other users off the
// holder's rows meanwhile.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

#include "document/doc.h"
#include "document/importacion.h"
#include "store/mensaje.h"
#include "store/textos.h"

namespace {

void Mensaje(CEntorno& entorno, const char* clave, const std::string& extra = "") {
  CDlgMensaje dlg(entorno);
  dlg.Mostrar(clave, ICONO_INFORMACION, extra);
}

// 9999 as "9.999": a count in the user's words.
std::string ConMillares(int64_t n) {
  std::string t = std::to_string(n);
  for (int i = static_cast<int>(t.size()) - 3; i > 0; i -= 3) t.insert(static_cast<size_t>(i), ".");
  return t;
}

// Whether an N field of that width and decimals holds valor as the engine writes it ("%*.*f").
// Most values are far from the limit and are settled without formatting them.
bool CabeNumero(double valor, int ancho, int decimales) {
  if (!std::isfinite(valor)) return false;
  // Places left for the integer part: a negative number keeps its sign even when it rounds to 0.
  const int enteras = ancho - (decimales > 0 ? decimales + 1 : 0) - (std::signbit(valor) ? 1 : 0);
  if (enteras >= 1 && enteras <= 15 && decimales <= 15) {
    // Below the limit by more than the rounding to `decimales` can add, it fits.
    const double limite = std::pow(10.0, enteras) - std::pow(10.0, -decimales);
    if (std::fabs(valor) < limite) return true;
  }
  char texto[512];
  const int n = std::snprintf(texto, sizeof texto, "%*.*f", ancho, decimales, valor);
  return n >= 0 && n <= ancho;
}

// The condition that keeps reading while the row is the holder's. The identifier comes from the
// table; it is quoted with a delimiter it does not contain, so it can never change the
// expression. Empty when no delimiter fits.
std::string CondicionTitular(const std::string& id) {
  for (char delimitador : {'\'', '"'}) {
    if (id.find(delimitador) == std::string::npos)
      return "idtitular = " + std::string(1, delimitador) + id + std::string(1, delimitador);
  }
  return "";
}

// The operation the current row of OPERACIONES holds. The nine fields are read in one call: a
// load reads every field of every row of the holder.
COperacion FilaActual(CTabla& tabla) {
  COperacion op;
  tabla.LeerCampos({{"idtitular", TIPO_TEXTO, &op.idtitular},
                    {"descrip", TIPO_TEXTO, &op.descrip},
                    {"operac", TIPO_TEXTO, &op.operac},
                    {"fecha", TIPO_TEXTO, &op.fecha},
                    {"n_orden", TIPO_ENTERO, &op.n_orden},
                    {"ntitul_1", TIPO_DOBLE, &op.ntitul_1},
                    {"importe", TIPO_DOBLE, &op.importe},
                    {"ntitul_2", TIPO_DOBLE, &op.ntitul_2},
                    {"valor", TIPO_DOBLE, &op.valor}});
  op.registro = tabla.NumRegistro();
  op.consistente = 1;
  return op;
}

}  // namespace

void COperacion::Vaciar() {
  idtitular.clear();
  descrip.clear();
  operac.clear();
  fecha.clear();
  n_orden = 0;
  registro = -1;
  ntitul_1 = importe = ntitul_2 = valor = 0;
  consistente = 1;
}

bool COperacion::EsDistinta(const COperacion& o) const {
  return idtitular != o.idtitular || descrip != o.descrip || operac != o.operac ||
         fecha != o.fecha || n_orden != o.n_orden || ntitul_1 != o.ntitul_1 ||
         importe != o.importe || ntitul_2 != o.ntitul_2 || valor != o.valor ||
         registro != o.registro || consistente != o.consistente;
}

void CDoc::LeerOperacion(int i, COperacion& registro) const {
  if (i >= 0 && i < NumeroOperaciones()) registro = operaciones[static_cast<size_t>(i)];
}

void CDoc::LeerOperacionesTitular(const std::string& identificador,
                                  std::vector<COperacion>* destino) {
  std::vector<COperacion>& lista = destino != nullptr ? *destino : operaciones;
  const bool propia = &lista == &operaciones;
  if (propia) listaComoLeida = false;
  if (identificador.empty()) {
    lista.clear();
    return;
  }
  CTabla tabla(entorno);
  tabla.FijarBaseDatos(&baseDatos);
  if (!tabla.Abrir(MODO_LECTURA, "PRIMERO", "operaciones", 1)) return;
  lista.clear();
  // Read again, the holder's list is mostly as long as the one the document holds.
  if (&lista != &operaciones) lista.reserve(operaciones.size());
  siguienteOrden = 0;
  anchoDescripcion = tabla.LongitudCampo("descrip");
  // The rows the list has no room for go into pieces of a fixed size, joined into the list once
  // the count is known: a list that doubles as it grows holds its old and its new copy at once,
  // half again the memory of a large holder.
  constexpr size_t kFilasPorTrozo = 4096;
  std::vector<std::vector<COperacion>> trozos;
  size_t enTrozos = 0;
  const std::string condicion = CondicionTitular(identificador);
  if (!condicion.empty() && tabla.Buscar(identificador, 1, "PRIMERO", 0)) {
    while (tabla.CumpleCondicion(condicion)) {
      if (trozos.empty() && lista.size() < lista.capacity()) {
        LeerFilaOperacion(tabla, lista);
      } else {
        if (trozos.empty() || trozos.back().size() == kFilasPorTrozo) {
          trozos.emplace_back();
          trozos.back().reserve(kFilasPorTrozo);
        }
        LeerFilaOperacion(tabla, trozos.back());
        ++enTrozos;
      }
      if (!tabla.Siguiente("")) break;
    }
  }
  if (enTrozos > 0) {
    lista.reserve(lista.size() + enTrozos);
    for (std::vector<COperacion>& trozo : trozos) {
      std::move(trozo.begin(), trozo.end(), std::back_inserter(lista));
      std::vector<COperacion>().swap(trozo);
    }
  }
  siguienteOrden = siguienteOrden + 1;
  tabla.Cerrar();
  if (propia) {
    listaComoLeida = true;
    idListaLeida = identificador;
  }
}

void CDoc::LeerFilaOperacion(CTabla& tabla, std::vector<COperacion>& destino) {
  COperacion op = FilaActual(tabla);
  if (op.n_orden > siguienteOrden) siguienteOrden = op.n_orden;
  destino.push_back(std::move(op));
}

bool CDoc::RegistroEsDe(CTabla& tabla, int32_t registro, const std::string& id) {
  if (registro <= 0 || !tabla.IrARegistro(registro)) return false;
  if (tabla.NumRegistro() != registro || tabla.RegistroBorrado()) return false;
  std::string suyo;
  return tabla.LeerTexto("idtitular", &suyo) && suyo == id;
}

bool CDoc::RegistroEs(CTabla& tabla, const COperacion& guardada) {
  if (!RegistroEsDe(tabla, guardada.registro, guardada.idtitular)) return false;
  // After a pack another operation of the same holder may sit at that number: the row must still
  // be the one that was loaded (its order number is unique among the holder's operations).
  std::string descrip, operac, fecha;
  int32_t n_orden = 0;
  return tabla.LeerTexto("descrip", &descrip) && tabla.LeerTexto("operac", &operac) &&
         tabla.LeerTexto("fecha", &fecha) &&
         tabla.LeerCampo("n_orden", &n_orden, TIPO_ENTERO, sizeof n_orden) &&
         descrip == guardada.descrip && operac == guardada.operac && fecha == guardada.fecha &&
         n_orden == guardada.n_orden;
}

bool CDoc::CabeOperacion(CTabla& tabla, const COperacion& op) {
  return CabeOperacion(tabla, Medidas(tabla), op);
}

bool CDoc::CabeOperacion(CTabla& tabla, const CMedidas& medidas, const COperacion& op) {
  std::string detalle;
  if (CampoQueCabe(medidas, op, &detalle)) return true;
  if (detalle.rfind("n_orden = ", 0) == 0) {
    // No value the user typed is too large: the security has run out of order numbers.
    CDlgMensaje dlg(entorno);
    dlg.MostrarCon("KD00013", ICONO_INFORMACION,
                   {ConMillares(MayorOrden(tabla)), SinBlancosFinales(op.descrip)});
    return false;
  }
  Mensaje(entorno, "KD00010", detalle);
  return false;
}

namespace {

const char* const kCamposTexto[4] = {"idtitular", "descrip", "operac", "fecha"};
const char* const kCamposNumero[5] = {"n_orden", "ntitul_1", "importe", "ntitul_2", "valor"};

}  // namespace

CDoc::CMedidas CDoc::Medidas(CTabla& tabla) {
  CMedidas m{};
  for (int k = 0; k < 4; ++k) m.textos[k] = tabla.LongitudCampo(kCamposTexto[k]);
  for (int k = 0; k < 5; ++k) {
    m.anchos[k] = tabla.LongitudCampo(kCamposNumero[k]);
    m.decimales[k] = tabla.DecimalesCampo(kCamposNumero[k]);
  }
  return m;
}

bool CDoc::CampoQueCabe(CTabla& tabla, const COperacion& op, std::string* detalle) {
  return CampoQueCabe(Medidas(tabla), op, detalle);
}

bool CDoc::CampoQueCabe(const CMedidas& medidas, const COperacion& op, std::string* detalle) {
  std::string nada;
  if (detalle == nullptr) detalle = &nada;
  const std::string* textos[4] = {&op.idtitular, &op.descrip, &op.operac, &op.fecha};
  for (int k = 0; k < 4; ++k) {
    const std::string& valor = *textos[k];
    // The length without trailing blanks, without making a copy for every row of an import.
    const size_t fin = valor.find_last_not_of(' ');
    const size_t largo = fin == std::string::npos ? 0 : fin + 1;
    if (static_cast<int>(largo) > medidas.textos[k]) {
      *detalle = std::string(kCamposTexto[k]) + " = " + SinBlancosFinales(valor);
      return false;
    }
  }
  const std::string fecha = SinBlancosFinales(op.fecha);
  const bool fechaValida =
      fecha.empty() ||
      (fecha.size() == 8 && fecha.find_first_not_of("0123456789") == std::string::npos);
  if (!fechaValida) {
    *detalle = "fecha = " + fecha;
    return false;
  }
  const double numeros[5] = {static_cast<double>(op.n_orden), op.ntitul_1, op.importe, op.ntitul_2,
                             op.valor};
  for (int k = 0; k < 5; ++k) {
    const int ancho = medidas.anchos[k];
    const int decimales = medidas.decimales[k];
    if (!CabeNumero(numeros[k], ancho, decimales)) {
      char texto[64];
      std::snprintf(texto, sizeof texto, "%.*f", decimales, numeros[k]);
      *detalle = std::string(kCamposNumero[k]) + " = " + texto;
      return false;
    }
  }
  return true;
}

int CDoc::EscribirOperacion(COperacion& registro, int i) {
  CTabla tabla(entorno);
  tabla.FijarBaseDatos(&baseDatos);
  if (!tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1)) return 0;
  const int escrito = EscribirEn(tabla, registro, i);
  tabla.Cerrar();
  ReleerSiHaceFalta();
  return escrito;
}

void CDoc::ReleerSiHaceFalta() {
  if (releerTitular.empty()) return;
  const std::string id = releerTitular;
  releerTitular.clear();
  // The rows were renumbered under us: what the list remembers is no longer where it was.
  const int32_t orden = siguienteOrden;
  LeerOperacionesTitular(id);
  if (siguienteOrden < orden) siguienteOrden = orden;
  // A view reloads on this hint, and reloading values the holder: inside a valuation the hint
  // waits for the valuation to end.
  if (valorando) {
    listaReleida = true;
  } else {
    ActualizarVistas(AVISO_OPERACIONES_CARGADAS);
  }
}

int CDoc::ImportarOperaciones(std::vector<COperacion>& nuevas) {
  CImportacion importacion(*this);
  if (!importacion.Abierta()) return 0;
  // The rows are imported all or none: one that its fields cannot hold (a number too wide, an
  // order number past four digits) is found before the first row is stored.
  for (const COperacion& op : nuevas) {
    std::string detalle;
    if (importacion.Prever(op, &detalle) == CImportacion::EPrevision::kNoCabe) {
      Mensaje(entorno, "KD00010", detalle);
      return 0;
    }
  }
  std::string valor;
  int32_t maximo = 0;
  if (!importacion.OrdenesCaben(&valor, &maximo)) {
    CDlgMensaje dlg(entorno);
    dlg.MostrarCon("KD00014", ICONO_INFORMACION, {ConMillares(maximo), SinBlancosFinales(valor)});
    return 0;
  }
  if (!importacion.Empezar()) return 0;
  for (COperacion& op : nuevas) {
    // When a store fails part-way (the disk filled up), the rows this import stored are taken
    // out again, so the user can mend the cause and import again.
    if (!importacion.Anadir(op)) {
      importacion.Deshacer();
      return 0;
    }
  }
  if (!importacion.Volcar()) {
    importacion.Deshacer();
    return 0;
  }
  const int guardadas = static_cast<int>(importacion.Guardadas());
  return importacion.Confirmar(true) ? guardadas : 0;
}

int32_t CDoc::MayorOrden(CTabla& tabla) {
  int32_t mayor = 1;
  for (int d = tabla.LongitudCampo("n_orden"); d > 0; --d) mayor *= 10;
  return mayor - 1;
}

int32_t CDoc::OrdenParaGuardar(CTabla& tabla, const COperacion& op, int i) const {
  if (siguienteOrden <= MayorOrden(tabla)) return siguienteOrden;
  // The holder's numbers ran past what the field holds (a holder of ten thousand operations).
  // The order number only orders operations of the same security and date, so the number after
  // the highest of those serves as well, and fits.
  int32_t mayor = 0;
  for (size_t k = 0; k < operaciones.size(); ++k) {
    const COperacion& otra = operaciones[k];
    if (static_cast<int>(k) != i && otra.fecha == op.fecha &&
        SinBlancosFinales(otra.descrip) == SinBlancosFinales(op.descrip))
      mayor = std::max(mayor, otra.n_orden);
  }
  return mayor + 1;
}

int CDoc::EscribirEn(CTabla& tabla, COperacion& registro, int i, int32_t orden) {
  // The table no longer holds what the list was read from.
  listaComoLeida = false;
  const bool nueva = registro.idtitular.empty();
  COperacion propuesta = registro;
  std::string idTitular;
  if (nueva) {
    const CCartera* cartera = titulares.Buscar(titularActual);
    if (cartera == nullptr) return 0;
    idTitular = cartera->id;
    propuesta.idtitular = idTitular;
  } else {
    if (i < 0 || i >= NumeroOperaciones()) return 0;
    idTitular = operaciones[static_cast<size_t>(i)].idtitular;
  }
  // A changed operation that stays in its security and date keeps its place among the
  // operations of that day: a fresh, highest number would value it after its neighbours.
  // Moved to another security or date it goes last there, as a new one does.
  const COperacion* antes = nueva ? nullptr : &operaciones[static_cast<size_t>(i)];
  if (orden > 0)
    propuesta.n_orden = orden;
  else if (antes != nullptr &&
           SinBlancosFinales(antes->descrip) == SinBlancosFinales(propuesta.descrip) &&
           SinBlancosFinales(antes->fecha) == SinBlancosFinales(propuesta.fecha))
    propuesta.n_orden = antes->n_orden;
  else
    propuesta.n_orden = OrdenParaGuardar(tabla, propuesta, nueva ? -1 : i);
  // Nothing is written that the fields cannot hold: no asterisks, no cut numbers or names.
  if (!CabeOperacion(tabla, propuesta)) return 0;

  // The nine fields reach the row as one change: another copy, or this one after a crash, never
  // finds an operation blank or half written, and a write that fails leaves the row as it was.
  const std::vector<CValorCampo> campos = {{"idtitular", propuesta.idtitular.c_str(), TIPO_TEXTO},
                                           {"descrip", propuesta.descrip.c_str(), TIPO_TEXTO},
                                           {"operac", propuesta.operac.c_str(), TIPO_TEXTO},
                                           {"fecha", propuesta.fecha.c_str(), TIPO_TEXTO},
                                           {"n_orden", &propuesta.n_orden, TIPO_ENTERO},
                                           {"ntitul_1", &propuesta.ntitul_1, TIPO_DOBLE},
                                           {"importe", &propuesta.importe, TIPO_DOBLE},
                                           {"ntitul_2", &propuesta.ntitul_2, TIPO_DOBLE},
                                           {"valor", &propuesta.valor, TIPO_DOBLE}};
  if (nueva) {
    if (!tabla.AnadirRegistroCon(campos)) return 0;
    propuesta.registro = tabla.NumRegistro();
  } else {
    // The row is found again by its record number; if the tables were packed by another copy
    // meanwhile that number may be another holder's row, which must never be overwritten.
    if (!RegistroEs(tabla, operaciones[static_cast<size_t>(i)])) {
      // The valuation stores every row in turn and most of them moved together: the user hears
      // of it once, then the list is read again.
      if (releerTitular.empty()) Mensaje(entorno, "KD00008");
      releerTitular = idTitular;
      return 0;
    }
    if (!tabla.EscribirCampos(campos)) return 0;
  }
  ++siguienteOrden;
  registro = propuesta;
  return 1;
}

int CDoc::GuardarOperacion(COperacion& registro, int i) {
  const int n = NumeroOperaciones();
  listaComoLeida = false;
  if (i == n) {
    if (!EscribirOperacion(registro, -1)) return 0;
    operaciones.push_back(registro);
  } else if (i >= 0 && i < n) {
    if (!EscribirOperacion(registro, i)) return 0;
    operaciones[static_cast<size_t>(i)] = registro;
  } else {
    return 0;
  }
  trasGuardar = true;
  Valorar();
  trasGuardar = false;
  cambiados.guardada = i;
  ActualizarVistas(AVISO_VALORES_RECALCULADOS, &cambiados);
  return 1;
}

void CDoc::BorrarOperacion(int i) {
  if (i < 0 || i >= NumeroOperaciones()) return;
  CTabla tabla(entorno);
  tabla.FijarBaseDatos(&baseDatos);
  if (!tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1)) return;
  const COperacion& op = operaciones[static_cast<size_t>(i)];
  if (!RegistroEs(tabla, op)) {
    tabla.Cerrar();
    Mensaje(entorno, "KD00008");
    releerTitular = op.idtitular;
    ReleerSiHaceFalta();
    return;
  }
  // A row that could not be deleted stays in the list, so the list and the table still agree.
  const int borrado = tabla.BorrarRegistro(op.registro);
  tabla.Cerrar();
  if (!borrado) return;
  operaciones.erase(operaciones.begin() + i);
  listaComoLeida = false;
  ActualizarVistas(AVISO_OPERACION_QUITADA);
  trasGuardar = true;
  Valorar();
  trasGuardar = false;
  ActualizarVistas(AVISO_VALORES_RECALCULADOS, &cambiados);
}
