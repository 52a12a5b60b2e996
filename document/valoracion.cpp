// The valuation engine: for one holder, every sale is matched to the oldest lots first and
// produces the rows of groups F2 and F3 of the return.
//
// The problem: the stored lots carry the values left by the last run, and a changed or deleted
// operation anywhere in a security's history changes everything after it. The decision: keep no
// state between runs. Every run resets each acquisition from its stored figures, replays the
// events of each security in date and order-number order, and hands back the rows of this run
// only and every operation with the recomputed lot values.
//
// Figures are compared to the unit and to the last bit, so each formula is computed in the order
// its definition writes it (R * M / S is (R * M) / S) and every rounding goes through Redondear.
//
// The rules rescan a security's list from its start for every event, and each event walks the
// lots from the start. Each entry's date and kind are read once per security (clavesFecha,
// tiposLista); the search goes on from the last event, and the walk and the sum of the shares
// held pass over the sold-out lots, which take no part in either: a history of thousands of
// events then costs what its lots with shares cost. FijarBusquedaCompleta brings back the walks
// as written, to check that both give the same run to the last bit.
//
// The trail of a row (CExplicacion) is filled only when asked for: every step tests one flag.

#include "document/valoracion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "document/ajustar.h"
#include "document/mapa_hash.h"
#include "document/redondear.h"

namespace {

// Dates the rules name, as working dates: rows are kept for events after the end of 1998; a
// lot acquired (or rights sold) from 23/03/1989 on never keeps a negative value.
constexpr std::string_view kFinDe1998 = "31121998";
constexpr std::string_view kFinDe1999 = "31121999";
constexpr std::string_view kDesde23031989 = "23031989";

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

// A lot that holds no shares at all (+0, as a sale leaves it): a sale, a rights sale or a "DA "
// leaves it as it is, and so do bonus shares of a finite proportion unless it is the last lot
// listed before them (its r + y is +0 + ±0 = +0 and h - y is h).
bool Agotado(const COperacion& lote) { return lote.ntitul_2 == 0 && !std::signbit(lote.ntitul_2); }

bool Posterior(int32_t clave1, int32_t clave2) {
  return clave1 >= 0 && clave2 >= 0 && clave1 > clave2;
}
bool Igual(int32_t clave1, int32_t clave2) {
  return clave1 >= 0 && clave2 >= 0 && clave1 == clave2;
}

// Days in a month of the Gregorian calendar.
int DiasDelMes(int mes, int anio) {
  static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mes == 2 && CAjustar::EsBisiestoGregoriano(anio)) return 29;
  return dias[mes - 1];
}

// The date key `meses` calendar months from dia/mes/anio (negative: earlier); a day the target
// month lacks becomes its last day (31/03 two months on is 31/05; 31/12 is 29/02 in a leap year).
int32_t MesesDesde(int dia, int mes, int anio, int meses) {
  int total = anio * 12 + (mes - 1) + meses;
  const int a = total / 12;
  const int m = total % 12 + 1;
  const int d = std::min(dia, DiasDelMes(m, a));
  return a * 10000 + m * 100 + d;
}

}  // namespace

CValoracion::CValoracion(CSalidaValoracion& salida, bool explicar)
    : salida(salida), explicar(explicar) {}

bool CValoracion::Valorar(const std::vector<COperacion>& operaciones) {
  propias = operaciones;
  valoradas = &propias;
  enSitio = false;
  return Correr();
}

bool CValoracion::ValorarEnSitio(std::vector<COperacion>& operaciones) {
  std::vector<COperacion>().swap(propias);
  valoradas = &operaciones;
  enSitio = true;
  return Correr();
}

bool CValoracion::Correr() {
  inconsistente = false;
  filasF2.clear();
  filasF3.clear();
  explicacionesF2.clear();
  explicacionesF3.clear();
  pasos.clear();
  historias.clear();

  // Descriptions as held, trailing blanks included: they name the lists and set their order.
  CMapaHash<std::vector<int>> posiciones;
  for (size_t i = 0; i < valoradas->size(); ++i) {
    const COperacion& op = (*valoradas)[i];
    std::vector<int>* lista = posiciones.Buscar(op.descrip);
    if (lista == nullptr) lista = &posiciones.Poner(op.descrip, {});
    lista->push_back(static_cast<int>(i));
  }

  posiciones.Recorrer([this](const std::string& descripcion, std::vector<int>& lista) {
    ValorarDescripcion(descripcion, lista);
  });
  return !inconsistente;
}

void CValoracion::ValorarDescripcion(const std::string& descripcion, std::vector<int>& posiciones) {
  descripcionActual = descripcion;
  ordenEvento = 0;
  CPosicion posicion;
  resultados_f2.clear();
  resultados_f3.clear();
  explicadas_f2.clear();
  explicadas_f3.clear();

  // The security's operations go into a list of their own, in which the lots change, and back
  // when it is done: moved from the run's own copy, copied from a caller's list (which stays
  // whole meanwhile). Every acquisition starts again from its stored figures.
  std::vector<COperacion> lista;
  lista.reserve(posiciones.size());
  for (int p : posiciones) {
    COperacion& op = (*valoradas)[static_cast<size_t>(p)];
    lista.push_back(enSitio ? op : std::move(op));
    COperacion& enLista = lista.back();
    if (enLista.operac == CODIGO_ADQ) {
      enLista.ntitul_2 = enLista.ntitul_1;
      enLista.valor = enLista.importe;
    }
  }

  CAjustar ajustar;
  Fechar(lista, clavesFecha, tiposLista);
  listaFechada = &lista;
  busqueda = CBusqueda();
  fechaBuscada.clear();
  ordenBuscado = 0;
  // Whether the security's events stand in date and order-number order (those of a valid date;
  // one of an invalid date is never the next event).
  ordenada = true;
  {
    int32_t claveAnterior = -1, ordenAnterior = 0;
    for (size_t i = 0; i < lista.size() && ordenada; ++i) {
      if (tiposLista[i] == kLote || tiposLista[i] == 0 || clavesFecha[i] < 0) continue;
      const int32_t clave = clavesFecha[i];
      const int32_t orden = lista[i].n_orden;
      if (clave < claveAnterior || (clave == claveAnterior && orden < ordenAnterior))
        ordenada = false;
      claveAnterior = clave;
      ordenAnterior = orden;
    }
  }
  posicionesLista = &posiciones;

  // Each event walks the lots that precede it from the first; lots sold out take no part in it,
  // so the walk skips them, as long as the lots stand in date and order-number order (the lots
  // an event meets are then the first ones, and skipping one never skips the walk's end).
  saltarAgotados = !busquedaCompleta && !seguirLotes;
  {
    int32_t claveAnterior = -1, ordenAnterior = 0;
    std::vector<int32_t> registros;
    for (size_t i = 0; i < lista.size() && saltarAgotados; ++i) {
      if (tiposLista[i] != kLote) continue;
      const int32_t clave = clavesFecha[i];
      const int32_t orden = lista[i].n_orden;
      if (clave < 0 || clave < claveAnterior || (clave == claveAnterior && orden < ordenAnterior))
        saltarAgotados = false;
      claveAnterior = clave;
      ordenAnterior = orden;
      registros.push_back(lista[i].registro);
    }
    std::sort(registros.begin(), registros.end());
    registrosUnicos = std::adjacent_find(registros.begin(), registros.end()) == registros.end();
  }
  RehacerVivos(lista);

  CTransmision evento;
  while (SiguienteTransmision(posicion, evento, lista)) {
    COperacion& operacion = lista[static_cast<size_t>(evento.indice)];
    const bool esLiberadas = posicion.operac == CODIGO_ACL;
    // More shares sold than held. Bonus shares over lots that hold no shares at all have no
    // proportion to be shared out by (N / T with T = 0) and are the same inconsistency.
    const bool faltan = evento.ntitulos - evento.disponibles > 0 && !esLiberadas;
    const bool liberadasSinTitulos = esLiberadas && evento.disponibles == 0;
    if (faltan || liberadasSinTitulos) {
      if (!inconsistente) salida.MensajeValoracion("KD00003");
      inconsistente = true;
      resultados_f2.clear();
      resultados_f3.clear();
      explicadas_f2.clear();
      explicadas_f3.clear();
      operacion.consistente = 0;
      break;
    }
    operacion.consistente = 1;
    eventoActual = posiciones[static_cast<size_t>(evento.indice)];
    operacionEvento = &operacion;
    ++ordenEvento;

    // A rights sale of no rights places nothing (D step 3), so its price is never used.
    // A sale or bonus shares change the lots' shares: the next search sums them again.
    if (esLiberadas || tiposLista[static_cast<size_t>(evento.indice)] == kVenta)
      busqueda.sumaValida = false;

    if (posicion.operac == CODIGO_VD)
      evento.precio = evento.ntitulos != 0 ? evento.importe / evento.ntitulos : 0;
    if (esLiberadas) evento.pendientes = evento.ntitulos;

    const int32_t claveEvento = ClaveDeFecha(ajustar, posicion.fecha);
    const char tipoEvento = tiposLista[static_cast<size_t>(evento.indice)];
    // Bonus shares skip a sold-out lot only when their proportion is a number and the last lot
    // (which takes what is left over, sold out or not) is known by its record.
    const bool saltar = saltarAgotados &&
                        (tipoEvento != kLiberadas ||
                         (registrosUnicos && std::isfinite(evento.ntitulos / evento.disponibles)));
    const size_t antesF2 = explicadas_f2.size(), antesF3 = explicadas_f3.size();
    if (saltar)
      RecorrerVivos(evento, posicion, lista, claveEvento, tipoEvento);
    else
      RecorrerLotes(evento, posicion, lista, claveEvento, tipoEvento);
    // The two-month rule looks at the lots as the event left them: a purchase whose shares this
    // sale (or an earlier one) took holds nothing back.
    if (explicar) {
      for (size_t i = antesF2; i < explicadas_f2.size(); ++i)
        BuscarCompras(explicadas_f2[i], resultados_f2[i], lista, evento.indice, claveEvento);
      for (size_t i = antesF3; i < explicadas_f3.size(); ++i)
        BuscarCompras(explicadas_f3[i], resultados_f3[i], lista, evento.indice, claveEvento);
    }
  }
  listaFechada = nullptr;
  saltarAgotados = false;
  posicionesLista = nullptr;
  eventoActual = -1;
  operacionEvento = nullptr;

  for (size_t j = 0; j < lista.size(); ++j)
    (*valoradas)[static_cast<size_t>(posiciones[j])] = std::move(lista[j]);

  if (!sinFilas) {
    filasF2.insert(filasF2.end(), resultados_f2.begin(), resultados_f2.end());
    filasF3.insert(filasF3.end(), resultados_f3.begin(), resultados_f3.end());
  }
  if (explicar) {
    explicacionesF2.insert(explicacionesF2.end(), explicadas_f2.begin(), explicadas_f2.end());
    explicacionesF3.insert(explicacionesF3.end(), explicadas_f3.begin(), explicadas_f3.end());
  }
  salida.ValorTerminado(descripcion, resultados_f2, resultados_f3);
}

void CValoracion::RecorrerLotes(CTransmision& evento, const CPosicion& posicion,
                                std::vector<COperacion>& lista, int32_t claveEvento,
                                char tipoEvento) {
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
  if (saltarAgotados) RehacerVivos(lista);
}

bool CValoracion::SiguienteTransmision(CPosicion& posicion, CTransmision& evento,
                                       std::vector<COperacion>& lista) {
  evento.disponibles = 0;
  evento.indice = -1;
  int lotes = 0;
  registroUltimoLote = -1;
  indiceUltimoLote = -1;

  // Inside the run the list's dates and kinds are read already; a list of a direct call gets
  // them read here.
  std::vector<int32_t> clavesPropias;
  std::vector<char> tiposPropios;
  const bool fechada = &lista == listaFechada && clavesFecha.size() == lista.size();
  if (!fechada) Fechar(lista, clavesPropias, tiposPropios);
  const std::vector<int32_t>& claves = fechada ? clavesFecha : clavesPropias;
  const std::vector<char>& tipos = fechada ? tiposLista : tiposPropios;

  // Order number 0 means "before everything" only until an event has been taken: an event
  // whose own order number is 0 (a blank numeric field written by another tool reads as 0)
  // would otherwise be found again and again, and the run would never end.
  const bool alPrincipio = posicion.n_orden == 0 && posicion.operac.empty();
  // In a list whose events stand in date and order-number order, no event before the last one
  // taken can be the next, so the search goes on from there. The shares held before the event
  // are then the sum so far continued, added in the same order as from the start, as long as
  // no lot's shares changed meanwhile (a sale or bonus shares change them: then the sum is made
  // again from the start).
  const bool seguir = fechada && ordenada && !busquedaCompleta && !alPrincipio &&
                      posicion.fecha == fechaBuscada && posicion.n_orden == ordenBuscado;
  size_t desde = 0;
  int32_t clavePosicion;
  if (seguir) {
    desde = busqueda.indice;
    clavePosicion = busqueda.clave;
    lotes = busqueda.lotes;
    registroUltimoLote = busqueda.ultimoLote;
    indiceUltimoLote = busqueda.indiceUltimo;
    if (busqueda.sumaValida) {
      evento.disponibles = busqueda.suma;
    } else if (saltarAgotados) {
      // A lot of +0 shares adds nothing: the sum is never -0, and s + 0 is s to the last bit.
      for (int i = primerVivo; i >= 0 && static_cast<size_t>(i) < desde;
           i = siguienteVivo[static_cast<size_t>(i)])
        evento.disponibles += lista[static_cast<size_t>(i)].ntitul_2;
    } else {
      for (size_t i = 0; i < desde; ++i)
        if (tipos[i] == kLote) evento.disponibles += lista[i].ntitul_2;
    }
  } else {
    CAjustar ajustar;
    clavePosicion = ClaveDeFecha(ajustar, posicion.fecha);
  }
  for (size_t i = desde; i < lista.size(); ++i) {
    const COperacion& op = lista[i];
    if (tipos[i] == kLote) {
      evento.disponibles += op.ntitul_2;
      ++lotes;
      registroUltimoLote = op.registro;
      indiceUltimoLote = static_cast<int>(i);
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
      if (fechada) {
        busqueda = {i + 1, clave,           lotes, registroUltimoLote, evento.disponibles,
                    true,  indiceUltimoLote};
        fechaBuscada = posicion.fecha;
        ordenBuscado = posicion.n_orden;
      }
      break;
    }
  }
  if (evento.indice < 0) return false;
  if (lotes > 0) return true;

  // No acquisition is listed before the event.
  COperacion& operacion = lista[static_cast<size_t>(evento.indice)];
  salida.MensajeValoracion(
      operacion.operac == CODIGO_TRS || operacion.operac == CODIGO_VD ? "KD00001" : "KD00003");
  inconsistente = true;
  operacion.consistente = 0;
  return false;
}

void CValoracion::RehacerVivos(const std::vector<COperacion>& lista) {
  primerVivo = -1;
  siguienteVivo.assign(lista.size(), -1);
  if (!saltarAgotados) return;
  int previo = -1;
  for (size_t i = 0; i < lista.size(); ++i) {
    if (tiposLista[i] != kLote || Agotado(lista[i])) continue;
    (previo < 0 ? primerVivo : siguienteVivo[static_cast<size_t>(previo)]) = static_cast<int>(i);
    previo = static_cast<int>(i);
  }
}

void CValoracion::RecorrerVivos(CTransmision& evento, const CPosicion& posicion,
                                std::vector<COperacion>& lista, int32_t claveEvento,
                                char tipoEvento) {
  // The last lot listed before bonus shares takes what is left over even when sold out: it is
  // met in its place among the others.
  int ultimo = -1;
  if (tipoEvento == kLiberadas && indiceUltimoLote >= 0 &&
      Agotado(lista[static_cast<size_t>(indiceUltimoLote)]))
    ultimo = indiceUltimoLote;
  int previo = -1;
  int i = primerVivo;
  while (i >= 0 || ultimo >= 0) {
    const bool esUltimo = ultimo >= 0 && (i < 0 || ultimo < i);
    const int actual = esUltimo ? ultimo : i;
    COperacion& lote = lista[static_cast<size_t>(actual)];
    const int32_t claveLote = clavesFecha[static_cast<size_t>(actual)];
    const bool precede = Posterior(claveEvento, claveLote) ||
                         (Igual(claveEvento, claveLote) && lote.n_orden < posicion.n_orden);
    if (!precede) break;
    const int siguiente = esUltimo ? i : siguienteVivo[static_cast<size_t>(actual)];
    if (tipoEvento == kVenta) {
      AplicarVenta(evento, posicion, lote);
    } else if (tipoEvento == kDerechos) {
      AplicarVentaDerechos(evento, posicion, lote);
    } else if (tipoEvento == kLiberadas) {
      AplicarLiberadas(evento, lote.registro, lote);
    } else {
      AplicarDA(evento, posicion, lote);
    }
    const bool vivo = !Agotado(lote);
    if (esUltimo) {
      ultimo = -1;
      if (vivo) {
        // Back among the lots with shares, between previo and i.
        siguienteVivo[static_cast<size_t>(actual)] = i;
        (previo < 0 ? primerVivo : siguienteVivo[static_cast<size_t>(previo)]) = actual;
        previo = actual;
      }
    } else if (vivo) {
      previo = actual;
    } else {
      (previo < 0 ? primerVivo : siguienteVivo[static_cast<size_t>(previo)]) = siguiente;
    }
    if (tipoEvento == kVenta && evento.ntitulos == 0) break;
    i = esUltimo ? i : siguiente;
  }
}

int CValoracion::PosicionDe(const COperacion& lote) const {
  if (listaFechada == nullptr || posicionesLista == nullptr || listaFechada->empty()) return -1;
  const COperacion* inicio = listaFechada->data();
  if (&lote < inicio || &lote >= inicio + listaFechada->size()) return -1;
  return (*posicionesLista)[static_cast<size_t>(&lote - inicio)];
}

void CValoracion::AnotarPaso(char codigo, const COperacion& lote, double titulos, double valor,
                             double parte, double sinRedondear, const std::string& fecha) {
  CPasoLote paso;
  paso.lote = PosicionDe(lote);
  paso.evento = eventoActual;
  paso.orden = ordenEvento;
  paso.codigo = codigo;
  paso.fecha = operacionEvento != nullptr ? FechaDDMMAAAA(operacionEvento->fecha) : fecha;
  paso.titulosAntes = titulos;
  paso.titulosDespues = lote.ntitul_2;
  paso.valorAntes = valor;
  paso.valorDespues = lote.valor;
  paso.parte = parte;
  paso.sinRedondear = sinRedondear;
  pasos.push_back(std::move(paso));
}

// C to F apply the event to one lot; a lot the event leaves as it is is not touched.

void CValoracion::AplicarVenta(CTransmision& evento, const CPosicion& posicion, COperacion& lote) {
  const double r = lote.ntitul_2;
  const double v = lote.valor;
  const double s = evento.ntitulos;
  const double m = evento.importe;
  if (r == 0) return;

  CAjustar ajustar;
  const std::string fechaLote = FechaDDMMAAAA(lote.fecha);
  CResultado fila;
  fila.FijarDescripcion(descripcionActual);
  fila.FijarFechaTransmision(posicion.fecha);
  fila.FijarFechaAdquisicion(fechaLote);
  const bool seAnota = ajustar.CompararFechas(posicion.fecha, kFinDe1998) == 1;
  const bool mismaFecha = ajustar.CompararFechas(fechaLote, posicion.fecha) == 0;
  if (explicar) {
    enCurso = CExplicacion();
    enCurso.codigo = kVenta;
    enCurso.s = s;
    enCurso.m = m;
    enCurso.r = r;
    enCurso.v = v;
    enCurso.mismaFecha = mismaFecha;
    enCurso.lote = PosicionDe(lote);
  }

  double sinRedondear;
  if (r < s) {
    // The lot is sold out and takes its share of the amount.
    fila.ntitulos = r;
    fila.valor_trans = Redondear(r * m / s);
    fila.valor_adq = Redondear(v);
    fila.signo = fila.valor_trans < fila.valor_adq ? 'D' : 'I';
    fila.anios = mismaFecha ? 1 : ajustar.AniosTenencia(fechaLote, posicion.fecha);
    if (explicar) {
      enCurso.agotado = true;
      enCurso.x = r * m / s;
    }
    if (seAnota) AnotarResultado(fila);
    lote.ntitul_2 = 0;
    lote.valor = 0;
    sinRedondear = 0;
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
    if (explicar) enCurso.x = p;
    if (seAnota) AnotarResultado(fila);
    const double quedan = r - s;
    sinRedondear = v - p;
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
  if (seguirLotes)
    AnotarPaso(kVenta, lote, r, v, r < s ? r * m / s : v * s / r, sinRedondear, posicion.fecha);
}

void CValoracion::AplicarVentaDerechos(CTransmision& evento, const CPosicion& posicion,
                                       COperacion& lote) {
  const double r = lote.ntitul_2;
  const double v = lote.valor;
  const double s = evento.ntitulos;
  const double m = evento.importe;
  const double k = evento.precio;
  const std::string& fe = posicion.fecha;
  if (r == 0) return;

  CAjustar ajustar;
  // A lot whose value is already negative passes the rights on to the next lots.
  if (v < 0 && ajustar.CompararFechas(fe, kDesde23031989) >= 0 &&
      ajustar.CompararFechas(fe, kFinDe1999) == -1)
    return;
  if (s <= 0) return;

  const double x = std::min(r, s) * k;
  const double w = Redondear(v - x);
  double nuevoValor;
  if (w <= 0 && ajustar.CompararFechas(fe, kFinDe1998) == 1) {
    const std::string fechaLote = FechaDDMMAAAA(lote.fecha);
    CResultado fila;
    fila.FijarDescripcion(descripcionActual);
    fila.ntitulos = 0;
    fila.valor_adq = 0;
    // Over a lot with no value left the lot's own part of the proceeds is the gain: the rows of
    // one rights sale never add up to more than it brought.
    fila.valor_trans = v > 0 ? -w : Redondear(x);
    fila.signo = 'I';
    fila.anios = ajustar.AniosTenencia(fechaLote, fe);
    fila.FijarFechaTransmision(fe);
    fila.FijarFechaAdquisicion(fechaLote);
    if (explicar) {
      enCurso = CExplicacion();
      enCurso.codigo = kDerechos;
      enCurso.s = s;
      enCurso.m = m;
      enCurso.k = k;
      enCurso.r = r;
      enCurso.v = v;
      enCurso.x = x;
      enCurso.w = w;
      enCurso.mismaFecha = ajustar.CompararFechas(fechaLote, fe) == 0;
      enCurso.lote = PosicionDe(lote);
    }
    AnotarResultado(fila);
    nuevoValor = v <= 0 ? v : 0;
  } else {
    nuevoValor = w;
    if (w < 0 && ajustar.CompararFechas(fe, kDesde23031989) >= 0) nuevoValor = 0;
  }
  evento.ntitulos = s - r;
  if (evento.ntitulos < 0) evento.ntitulos = 0;
  lote.valor = nuevoValor;
  if (seguirLotes) AnotarPaso(kDerechos, lote, r, v, x, v - x, fe);
}

void CValoracion::AplicarLiberadas(CTransmision& evento, int32_t registro_lote, COperacion& lote) {
  const double r = lote.ntitul_2;
  const double n = evento.ntitulos;
  const double t = evento.disponibles;
  double h = evento.pendientes;
  if (h <= 0) return;
  // With no shares before the event there is no proportion to share out by; the run stops such
  // an event as inconsistent before it gets here, and a direct call shares out nothing.
  if (t == 0) return;

  const double y = std::min(Redondear(n / t * r), h);
  h = h - y;
  lote.ntitul_2 = r + y;
  if (registro_lote == registroUltimoLote) {
    // The last lot before the event takes what the proportional shares left over.
    lote.ntitul_2 = lote.ntitul_2 + h;
    h = 0;
  }
  evento.pendientes = h;
  if (seguirLotes) AnotarPaso(kLiberadas, lote, r, lote.valor, lote.ntitul_2 - r, n / t * r, "");
}

void CValoracion::AplicarDA(CTransmision& evento, const CPosicion& posicion, COperacion& lote) {
  const double r = lote.ntitul_2;
  const double v = lote.valor;
  const double m = evento.importe;
  const double t = evento.disponibles;
  const std::string& fe = posicion.fecha;
  if (r == 0 || v < 0) return;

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
      if (explicar) {
        enCurso = CExplicacion();
        enCurso.codigo = kDA;
        enCurso.m = m;
        enCurso.t = t;
        enCurso.r = r;
        enCurso.v = v;
        enCurso.x = x;
        enCurso.w = w;
        enCurso.mismaFecha = true;
        enCurso.lote = PosicionDe(lote);
      }
      AnotarResultado(fila);
    }
    lote.valor = 0;
  }
  if (seguirLotes) AnotarPaso(kDA, lote, r, v, x, v - x, fe);
}

void CValoracion::AnotarResultado(const CResultado& fila) {
  const int grupo = GrupoDeFila(fila);
  (grupo == 0 ? resultados_f2 : resultados_f3).push_back(fila);
  if (!explicar) return;
  // A row added by a direct call has no trail of its own but still its place beside the rows.
  CExplicacion e = enCurso;
  enCurso = CExplicacion();
  e.evento = eventoActual;
  e.anios = fila.anios;
  e.grupo = grupo;
  e.orden = ordenEvento;
  if (operacionEvento != nullptr) {
    e.titulosEvento = operacionEvento->ntitul_1;
    e.importeEvento = operacionEvento->importe;
  }
  (grupo == 0 ? explicadas_f2 : explicadas_f3).push_back(std::move(e));
}

namespace {

// A run that reports to no one: the replay of one security for the history of its lots.
class CSalidaMuda : public CSalidaValoracion {
 public:
  void MensajeValoracion(const std::string&) override {}
  void ValorTerminado(const std::string&, const std::vector<CResultado>&,
                      const std::vector<CResultado>&) override {}
};

}  // namespace

std::vector<CPasoLote> CValoracion::HistoriaDe(const CExplicacion& explicacion) const {
  std::vector<CPasoLote> historia;
  if (explicacion.lote < 0 || static_cast<size_t>(explicacion.lote) >= valoradas->size())
    return historia;
  // What every event did to every lot is not kept during the run (it grows with events times
  // lots); it is found by valuing the security again, once, when a history is first asked for.
  // The run starts each lot from its stored figures, so this replay goes exactly as the first.
  const std::string& descripcion = (*valoradas)[static_cast<size_t>(explicacion.lote)].descrip;
  auto it = historias.find(descripcion);
  if (it == historias.end()) {
    std::vector<int> posiciones;
    std::vector<COperacion> lista;
    for (size_t i = 0; i < valoradas->size(); ++i) {
      if ((*valoradas)[i].descrip != descripcion) continue;
      posiciones.push_back(static_cast<int>(i));
      lista.push_back((*valoradas)[i]);
    }
    CSalidaMuda muda;
    CValoracion repeticion(muda, false);
    repeticion.seguirLotes = true;
    repeticion.Valorar(lista);
    std::vector<CPasoLote> pasos = std::move(repeticion.pasos);
    for (CPasoLote& paso : pasos) {
      if (paso.lote >= 0) paso.lote = posiciones[static_cast<size_t>(paso.lote)];
      if (paso.evento >= 0) paso.evento = posiciones[static_cast<size_t>(paso.evento)];
    }
    it = historias.emplace(descripcion, std::move(pasos)).first;
  }
  for (const CPasoLote& paso : it->second)
    if (paso.lote == explicacion.lote && paso.orden < explicacion.orden) historia.push_back(paso);
  return historia;
}

void CValoracion::BuscarCompras(CExplicacion& explicacion, const CResultado& fila,
                                const std::vector<COperacion>& lista, int indiceVenta,
                                int32_t claveVenta) const {
  explicacion.compras.clear();
  if (fila.signo != 'D' || explicacion.evento < 0 || indiceVenta < 0 || claveVenta < 0) return;
  const COperacion& venta = lista[static_cast<size_t>(indiceVenta)];
  CAjustar ajustar;
  int dia, mes, anio;
  const std::string fecha = FechaDDMMAAAA(venta.fecha);
  if (!ajustar.EsFechaValida(fecha) || !ajustar.DescomponerFecha(fecha, dia, mes, anio)) return;
  const int32_t desde = MesesDesde(dia, mes, anio, -2);
  const int32_t hasta = MesesDesde(dia, mes, anio, 2);
  auto texto = [](int32_t clave) {
    char t[16];
    std::snprintf(t, sizeof t, "%02d%02d%04d", clave % 100, clave / 100 % 100, clave / 10000);
    return std::string(t);
  };
  explicacion.desde = texto(desde);
  explicacion.hasta = texto(hasta);
  // The security's own purchases in the window, as the sale left them. One made after the sale's
  // day always holds the loss back; one made before it or on its day only while it still holds
  // shares (the rest of the row's own lot after a partial sale among them): a purchase this sale
  // or an earlier one sold out is no longer with the holder.
  for (size_t j = 0; j < lista.size() && j < tiposLista.size() && j < posicionesLista->size();
       ++j) {
    if (tiposLista[j] != kLote) continue;
    const int32_t clave = clavesFecha[j];
    if (clave < desde || clave > hasta) continue;
    if (clave <= claveVenta && !(lista[j].ntitul_2 > 0)) continue;
    explicacion.compras.push_back((*posicionesLista)[j]);
  }
}
