// The valuation engine: for the current holder, every sale is matched to the oldest lots first
// and produces the rows of groups F2 and F3 of the return.
//
// The problem: the stored lots carry the values left by the last run, and a changed or deleted
// operation anywhere in a security's history changes everything after it. The decision: keep no
// state between runs. Every run resets each acquisition from its stored figures, replays the
// events of each security in date and order-number order, writes the rows of this run only, and
// stores every operation back with the recomputed lot values.
//
// Figures are compared to the unit and to the last bit, so each formula is computed in the order
// its definition writes it (R * M / S is (R * M) / S) and every rounding goes through Redondear.
//
// The next-event search rescans a security's list from its start for every event and each event
// walks the lots from the start, as the rules are written; what makes that cheap is that each
// entry's date and kind are read once per security (clavesFecha, tiposLista), so a rescan only
// compares integers and adds shares in the same order as ever.

#include <algorithm>

#include "document/ajustar.h"
#include "document/doc.h"
#include "document/redondear.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"

namespace {

// Dates the rules name, as working dates: rows are kept for events after the end of 1998; a
// lot acquired (or rights sold) from 23/03/1989 on never keeps a negative value.
constexpr std::string_view kFinDe1998 = "31121998";
constexpr std::string_view kFinDe1999 = "31121999";
constexpr std::string_view kDesde23031989 = "23031989";

// The largest order number STR(n_orden,4) and the 4-digit field hold.
constexpr size_t kMaximoOrdenes = 9999;

// The kinds of tiposLista.
constexpr char kLote = 'A';
constexpr char kVenta = 'T';
constexpr char kDerechos = 'V';
constexpr char kLiberadas = 'L';
constexpr char kDA = 'D';

char TipoDe(const std::string& codigo) {
  if (codigo == CODIGO_ADQ) return kLote;
  if (codigo == CODIGO_TRS) return kVenta;
  if (codigo == CODIGO_VD) return kDerechos;
  if (codigo == CODIGO_ACL) return kLiberadas;
  if (codigo == CODIGO_DA) return kDA;
  return 0;
}

// A working date as an integer that orders like CAjustar::CompararFechas: year, month, day.
// -1 when the date is not valid (CompararFechas answers -2 for it: never later, never equal).
int32_t ClaveDeFecha(CAjustar& ajustar, std::string_view ddmmaaaa) {
  int dia, mes, anio;
  if (!ajustar.EsFechaValida(ddmmaaaa) || !ajustar.DescomponerFecha(ddmmaaaa, dia, mes, anio))
    return -1;
  return anio * 10000 + mes * 100 + dia;
}

// The date key and the kind of every entry of lista.
void Fechar(const std::vector<COperacion>& lista, std::vector<int32_t>& claves,
            std::vector<char>& tipos) {
  CAjustar ajustar;
  claves.resize(lista.size());
  tipos.resize(lista.size());
  for (size_t i = 0; i < lista.size(); ++i) {
    claves[i] = ClaveDeFecha(ajustar, FechaDDMMAAAA(lista[i].fecha));
    tipos[i] = TipoDe(lista[i].operac);
  }
}

bool Posterior(int32_t clave1, int32_t clave2) {
  return clave1 >= 0 && clave2 >= 0 && clave1 > clave2;
}
bool Igual(int32_t clave1, int32_t clave2) {
  return clave1 >= 0 && clave2 >= 0 && clave1 == clave2;
}

void MostrarMensaje(const std::string& clave) {
  CDlgMensaje dlg;
  dlg.Mostrar(clave, ICONO_INFORMACION, "");
}

// True when the row `guardada` already holds every stored field of op numbered `n_orden`.
bool GuardadaIgual(const COperacion& guardada, const COperacion& op, int32_t n_orden) {
  return guardada.n_orden == n_orden && guardada.idtitular == op.idtitular &&
         guardada.descrip == op.descrip && guardada.operac == op.operac &&
         guardada.fecha == op.fecha && guardada.ntitul_1 == op.ntitul_1 &&
         guardada.importe == op.importe && guardada.ntitul_2 == op.ntitul_2 &&
         guardada.valor == op.valor;
}

}  // namespace

bool CDoc::Valorar() {
  entorno.CursorEspera(true);
  // Another copy's reorganisation may renumber the holder's rows between a run's reading of them
  // and its storing of the lots: the store then finds them moved (KD00008) and reads the list
  // again, and the run is made again over it, so that the lots stored are a run's over what the
  // table holds. Twice more at most: a reorganisation takes far longer than a run.
  valorando = true;
  for (int vuelta = 0; !ValorarYGuardar() && vuelta < 2; ++vuelta) {
  }
  valorando = false;
  AnotarValoracion();
  entorno.CursorEspera(false);
  if (listaReleida) {
    listaReleida = false;
    ActualizarVistas(AVISO_OPERACIONES_CARGADAS);
  }
  return !inconsistente;
}

bool CDoc::ValorarYGuardar() {
  posicionPorRegistro.clear();
  for (size_t i = 0; i < operaciones.size(); ++i)
    posicionPorRegistro[operaciones[i].registro] = static_cast<int>(i);

  const CCartera* cartera = titulares.Buscar(titularActual);
  std::vector<COperacion> leidas;
  LeerOperacionesTitular(cartera != nullptr ? cartera->id : std::string(), &leidas);

  // Descriptions as held, trailing blanks included: they name the lists and set their order.
  // The lists hold copies, in which every acquisition starts again from its stored figures;
  // leidas keeps the rows as they are in the table for the final store.
  CMapaHash<std::vector<COperacion>> listas;
  for (const COperacion& op : leidas) {
    std::vector<COperacion>* lista = listas.Buscar(op.descrip);
    if (lista == nullptr) lista = &listas.Poner(op.descrip, {});
    lista->push_back(op);
    if (op.operac == CODIGO_ADQ) {
      lista->back().ntitul_2 = op.ntitul_1;
      lista->back().valor = op.importe;
    }
  }

  inconsistente = false;
  BorrarResultadosAnteriores();

  listas.Recorrer([this](const std::string& descripcion, std::vector<COperacion>& lista) {
    ValorarDescripcion(descripcion, lista);
  });

  return GuardarOperacionesValoradas(leidas);
}

void CDoc::ValorarDescripcion(const std::string& descripcion, std::vector<COperacion>& lista) {
  descripcionActual = descripcion;
  CPosicion posicion;
  resultados_f2.clear();
  resultados_f3.clear();

  CAjustar ajustar;
  Fechar(lista, clavesFecha, tiposLista);
  listaFechada = &lista;

  CTransmision evento;
  while (SiguienteTransmision(posicion, evento, lista)) {
    COperacion& operacion = lista[static_cast<size_t>(evento.indice)];
    const bool esLiberadas = posicion.operac == CODIGO_ACL;
    // More shares sold than held. Bonus shares over lots that hold no shares at all have no
    // proportion to be shared out by (N / T with T = 0) and are the same inconsistency.
    const bool faltan = evento.ntitulos - evento.disponibles > 0 && !esLiberadas;
    const bool liberadasSinTitulos = esLiberadas && evento.disponibles == 0;
    if (faltan || liberadasSinTitulos) {
      if (!inconsistente) MostrarMensaje("KD00003");
      inconsistente = true;
      resultados_f2.clear();
      resultados_f3.clear();
      operacion.consistente = 0;
      break;
    }
    operacion.consistente = 1;

    // A rights sale of no rights places nothing (D step 3), so its price is never used.
    if (posicion.operac == CODIGO_VD)
      evento.precio = evento.ntitulos != 0 ? evento.importe / evento.ntitulos : 0;
    if (esLiberadas) evento.pendientes = evento.ntitulos;

    const int32_t claveEvento = ClaveDeFecha(ajustar, posicion.fecha);
    const char tipoEvento = tiposLista[static_cast<size_t>(evento.indice)];
    for (size_t i = 0; i < lista.size(); ++i) {
      if (tiposLista[i] != kLote) continue;
      COperacion& lote = lista[i];
      const int32_t claveLote = clavesFecha[i];
      const bool precede = Posterior(claveEvento, claveLote) ||
                           (Igual(claveEvento, claveLote) && lote.n_orden < posicion.n_orden);
      if (!precede) break;
      if (tipoEvento == kVenta) {
        AplicarVenta(evento, posicion, lote);
        if (evento.ntitulos == 0) break;
      } else if (tipoEvento == kDerechos) {
        AplicarVentaDerechos(evento, posicion, lote);
      } else if (tipoEvento == kLiberadas) {
        AplicarLiberadas(evento, lote.registro, lote);
      } else {
        AplicarDA(evento, posicion, lote);
      }
    }
  }
  listaFechada = nullptr;

  for (const COperacion& op : lista) {
    const auto it = posicionPorRegistro.find(op.registro);
    if (it != posicionPorRegistro.end() && static_cast<size_t>(it->second) < operaciones.size())
      operaciones[static_cast<size_t>(it->second)] = op;
  }

  if (!resultados_f2.empty()) GuardarResultados(0);
  if (!resultados_f3.empty()) GuardarResultados(1);
}

bool CDoc::SiguienteTransmision(CPosicion& posicion, CTransmision& evento,
                                std::vector<COperacion>& lista) {
  evento.disponibles = 0;
  evento.indice = -1;
  int lotes = 0;
  registroUltimoLote = -1;

  // Inside the run the list's dates and kinds are read already; a list of a direct call gets
  // them read here.
  std::vector<int32_t> clavesPropias;
  std::vector<char> tiposPropios;
  const bool fechada = &lista == listaFechada && clavesFecha.size() == lista.size();
  if (!fechada) Fechar(lista, clavesPropias, tiposPropios);
  const std::vector<int32_t>& claves = fechada ? clavesFecha : clavesPropias;
  const std::vector<char>& tipos = fechada ? tiposLista : tiposPropios;

  CAjustar ajustar;
  const int32_t clavePosicion = ClaveDeFecha(ajustar, posicion.fecha);
  // Order number 0 means "before everything" only until an event has been taken: an event
  // whose own order number is 0 (a blank numeric field written by another tool reads as 0)
  // would otherwise be found again and again, and the run would never end.
  const bool alPrincipio = posicion.n_orden == 0 && posicion.operac.empty();
  for (size_t i = 0; i < lista.size(); ++i) {
    const COperacion& op = lista[i];
    if (tipos[i] == kLote) {
      evento.disponibles += op.ntitul_2;
      ++lotes;
      registroUltimoLote = op.registro;
      continue;
    }
    if (tipos[i] == 0) continue;
    const int32_t clave = claves[i];
    if (alPrincipio || Posterior(clave, clavePosicion) ||
        (Igual(clave, clavePosicion) && op.n_orden > posicion.n_orden)) {
      posicion.fecha = FechaDDMMAAAA(op.fecha);
      posicion.operac = op.operac;
      posicion.n_orden = op.n_orden;
      evento.importe = op.importe;
      evento.ntitulos = op.operac == CODIGO_DA ? 0 : op.ntitul_1;
      evento.indice = static_cast<int>(i);
      break;
    }
  }
  if (evento.indice < 0) return false;
  if (lotes > 0) return true;

  // No acquisition is listed before the event.
  COperacion& operacion = lista[static_cast<size_t>(evento.indice)];
  MostrarMensaje(operacion.operac == CODIGO_TRS || operacion.operac == CODIGO_VD ? "KD00001"
                                                                                 : "KD00003");
  inconsistente = true;
  operacion.consistente = 0;
  return false;
}

// C to F apply the event to one lot and hand every change to ActualizarLote; each returns false
// only when that found no operation of the document's list for the lot. A lot the event leaves
// as it is needs no update and gives true.

bool CDoc::AplicarVenta(CTransmision& evento, const CPosicion& posicion, COperacion& lote) {
  const double r = lote.ntitul_2;
  const double v = lote.valor;
  const double s = evento.ntitulos;
  const double m = evento.importe;
  if (r == 0) return true;

  CAjustar ajustar;
  const std::string fechaLote = FechaDDMMAAAA(lote.fecha);
  CResultado fila;
  fila.FijarDescripcion(descripcionActual);
  fila.FijarFechaTransmision(posicion.fecha);
  fila.FijarFechaAdquisicion(fechaLote);
  const bool seAnota = ajustar.CompararFechas(posicion.fecha, kFinDe1998) == 1;

  if (r < s) {
    // The lot is sold out and takes its share of the amount.
    fila.ntitulos = r;
    fila.valor_trans = Redondear(r * m / s);
    fila.valor_adq = Redondear(v);
    fila.signo = fila.valor_trans < fila.valor_adq ? 'D' : 'I';
    fila.anios = ajustar.CompararFechas(fechaLote, posicion.fecha) == 0
                     ? 1
                     : ajustar.AniosTenencia(fechaLote, posicion.fecha);
    if (seAnota) AnotarResultado(fila);
    lote.ntitul_2 = 0;
    lote.valor = 0;
    evento.ntitulos = s - r;
    evento.importe = m - r * m / s;
    if (evento.importe < 0) evento.importe = 0;
  } else {
    // The lot covers the rest of the sale and takes whatever amount remains.
    const double p = v * s / r;
    fila.ntitulos = s;
    fila.valor_trans = Redondear(m);
    fila.valor_adq = Redondear(p);
    if (p < m)
      fila.signo = 'I';
    else if (p == m)
      fila.signo = '-';
    else
      fila.signo = 'D';
    const int anios = ajustar.AniosTenencia(fechaLote, posicion.fecha);
    fila.anios = anios == 0 ? 1 : anios;
    if (seAnota) AnotarResultado(fila);
    const double quedan = r - s;
    double valorQueda = Redondear(v - p);
    if (quedan <= 0) {
      lote.ntitul_2 = 0;
      lote.valor = 0;
    } else {
      if (valorQueda < 0 && ajustar.CompararFechas(fechaLote, kDesde23031989) >= 0) valorQueda = 0;
      lote.ntitul_2 = quedan;
      lote.valor = valorQueda;
    }
    evento.ntitulos = 0;
  }
  return ActualizarLote(lote);
}

bool CDoc::AplicarVentaDerechos(CTransmision& evento, const CPosicion& posicion, COperacion& lote) {
  const double r = lote.ntitul_2;
  const double v = lote.valor;
  const double s = evento.ntitulos;
  const double m = evento.importe;
  const double k = evento.precio;
  const std::string& fe = posicion.fecha;
  if (r == 0) return true;

  CAjustar ajustar;
  // A lot whose value is already negative passes the rights on to the next lots.
  if (v < 0 && ajustar.CompararFechas(fe, kDesde23031989) >= 0 &&
      ajustar.CompararFechas(fe, kFinDe1999) == -1)
    return true;
  if (s <= 0) return true;

  const double x = std::min(r, s) * k;
  const double w = Redondear(v - x);
  double nuevoValor;
  if (w <= 0 && ajustar.CompararFechas(fe, kFinDe1998) == 1) {
    const std::string fechaLote = FechaDDMMAAAA(lote.fecha);
    CResultado fila;
    fila.FijarDescripcion(descripcionActual);
    fila.ntitulos = 0;
    fila.valor_adq = 0;
    fila.valor_trans = v > 0 ? -w : m;
    fila.signo = 'I';
    fila.anios = ajustar.AniosTenencia(fechaLote, fe);
    fila.FijarFechaTransmision(fe);
    fila.FijarFechaAdquisicion(fechaLote);
    AnotarResultado(fila);
    nuevoValor = v <= 0 ? v : 0;
  } else {
    nuevoValor = w;
    if (w < 0 && ajustar.CompararFechas(fe, kDesde23031989) >= 0) nuevoValor = 0;
  }
  evento.ntitulos = s - r;
  if (evento.ntitulos < 0) evento.ntitulos = 0;
  lote.valor = nuevoValor;
  return ActualizarLote(lote);
}

bool CDoc::AplicarLiberadas(CTransmision& evento, int32_t registro_lote, COperacion& lote) {
  const double r = lote.ntitul_2;
  const double n = evento.ntitulos;
  const double t = evento.disponibles;
  double h = evento.pendientes;
  if (h <= 0) return true;
  // With no shares before the event there is no proportion to share out by; the run stops such
  // an event as inconsistent before it gets here, and a direct call shares out nothing.
  if (t == 0) return true;

  const double y = std::min(Redondear(n / t * r), h);
  h = h - y;
  lote.ntitul_2 = r + y;
  if (registro_lote == registroUltimoLote) {
    // The last lot before the event takes what the proportional shares left over.
    lote.ntitul_2 = lote.ntitul_2 + h;
    h = 0;
  }
  evento.pendientes = h;
  return ActualizarLote(lote);
}

bool CDoc::AplicarDA(CTransmision& evento, const CPosicion& posicion, COperacion& lote) {
  const double r = lote.ntitul_2;
  const double v = lote.valor;
  const double m = evento.importe;
  const double t = evento.disponibles;
  const std::string& fe = posicion.fecha;
  if (r == 0 || v < 0) return true;

  const double x = r * m / t;
  const double w = Redondear(v - x);
  if (w >= 0) {
    lote.valor = w;
  } else if (w < 0) {
    CAjustar ajustar;
    if (ajustar.CompararFechas(fe, kFinDe1998) == 1) {
      // The excess is a gain of the day of the "DA " itself.
      CResultado fila;
      fila.FijarDescripcion(descripcionActual);
      fila.ntitulos = 0;
      fila.valor_adq = 0;
      fila.valor_trans = -w;
      fila.signo = 'I';
      fila.FijarFechaTransmision(fe);
      fila.FijarFechaAdquisicion(fe);
      fila.anios = 0;
      AnotarResultado(fila);
    }
    lote.valor = 0;
  }
  return ActualizarLote(lote);
}

bool CDoc::ActualizarLote(const COperacion& lote) {
  const auto it = posicionPorRegistro.find(lote.registro);
  if (it == posicionPorRegistro.end() || static_cast<size_t>(it->second) >= operaciones.size())
    return false;
  operaciones[static_cast<size_t>(it->second)] = lote;
  return true;
}

void CDoc::AnotarResultado(const CResultado& fila) {
  if (fila.anios <= 2)
    resultados_f2.push_back(fila);
  else
    resultados_f3.push_back(fila);
}

bool CDoc::GuardarOperacionesValoradas(const std::vector<COperacion>& leidas) {
  // Numbering the operations 1, 2, 3, ... in list order keeps the order the list gives (an
  // operation just stored sorts after the others of its security and date, since the store gave it
  // the highest number) while the numbers stay within the four digits of the index key, edit after
  // edit.
  //
  // The next operation stored takes the number after the highest. When that would not fit four
  // digits (9,999 operations or more) the holder's operations are numbered 1, 2, 3, ... per
  // security instead: the order number only orders operations of the same security and date,
  // and this way the holder can still grow.
  //
  // Every store is nine committed field writes. A row that already holds exactly what would be
  // written (as this run read it) is left as it is: the table ends the same, and an edit writes
  // only the rows it changed instead of the whole holder. OPERACIONES is opened once, and only
  // when some row needs writing.
  std::unordered_map<int32_t, const COperacion*> filaDe;
  filaDe.reserve(leidas.size());
  for (const COperacion& op : leidas) filaDe[op.registro] = &op;

  const bool porDescripcion = operaciones.size() + 1 > kMaximoOrdenes;
  std::unordered_map<std::string, int32_t> ultimoPorDescripcion;
  // The highest number the holder's rows hold afterwards: a row whose store failed keeps its
  // old one, and the next operation stored must still sort after it.
  int32_t mayor = 0;
  CTabla tabla;
  tabla.FijarBaseDatos(&baseDatos);
  enum { CERRADA, ABIERTA, SIN_TABLA } estado = CERRADA;
  for (size_t i = 0; i < operaciones.size(); ++i) {
    COperacion& op = operaciones[i];
    const int32_t numero =
        porDescripcion ? ++ultimoPorDescripcion[op.descrip] : static_cast<int32_t>(i + 1);
    const auto fila = filaDe.find(op.registro);
    if (fila != filaDe.end() && GuardadaIgual(*fila->second, op, numero)) {
      op.n_orden = numero;
      mayor = std::max(mayor, numero);
      continue;
    }
    if (estado == CERRADA)
      estado = tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1) ? ABIERTA : SIN_TABLA;
    if (estado == ABIERTA && EscribirEn(tabla, op, static_cast<int>(i), numero)) {
      mayor = std::max(mayor, numero);
    } else {
      mayor = std::max(mayor, fila != filaDe.end() ? fila->second->n_orden : op.n_orden);
    }
  }
  if (estado == ABIERTA) tabla.Cerrar();
  siguienteOrden = mayor + 1;
  const bool movidas = !releerTitular.empty();
  ReleerSiHaceFalta();
  return !movidas;
}
