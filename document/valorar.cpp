// CDoc::Valorar, the document's part of the valuation: it reads the holder's operations afresh,
// has CValoracion value them, writes each security's rows to the results files as the run hands
// them over, and stores every operation back with its lot values and order number. A store that
// finds the rows renumbered by another copy reads them again and the run is made again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/doc.h"
#include "document/valoracion.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"

namespace {

// The largest order number STR(n_orden,4) and the 4-digit field hold.
constexpr size_t kMaximoOrdenes = 9999;

// Rows a valuation stores together, as one change of the engine each: one lock, one
// revalidation, one write of each index page, and a bounded amount of values held at once.
constexpr size_t kFilasPorCambio = 512;

// True when the row read as `leida` (its valued form; `antes` what the run changed of it, as
// read) already holds every stored field of op numbered `n_orden`.
bool GuardadaIgual(const COperacion& leida, const auto& antes, const COperacion& op,
                   int32_t n_orden) {
  return antes.n_orden == n_orden && leida.idtitular == op.idtitular &&
         leida.descrip == op.descrip && leida.operac == op.operac && leida.fecha == op.fecha &&
         leida.ntitul_1 == op.ntitul_1 && leida.importe == op.importe &&
         antes.ntitul_2 == op.ntitul_2 && antes.valor == op.valor;
}

// Positions by record number, for the thousands of lookups of one run: open addressing in one
// array rather than a node allocated per entry. A record number given twice keeps the later
// position, as a map's assignment does.
class CPosicionesPorRegistro {
 public:
  static constexpr size_t kNinguna = SIZE_MAX;

  explicit CPosicionesPorRegistro(size_t n) {
    // At most half full: every search meets an empty cell.
    while ((size_t{1} << bits) < 2 * n) ++bits;
    celdas.assign(size_t{1} << bits, CCelda{});
  }
  // REQUIRES: posicion < UINT32_MAX (a list holds fewer entries than record numbers exist).
  void Poner(int32_t registro, size_t posicion) {
    size_t i = Cubeta(registro);
    while (celdas[i].posicion != kVacia && celdas[i].registro != registro) i = Siguiente(i);
    celdas[i] = {registro, static_cast<uint32_t>(posicion)};
  }
  size_t Buscar(int32_t registro) const {
    for (size_t i = Cubeta(registro);; i = Siguiente(i)) {
      if (celdas[i].posicion == kVacia) return kNinguna;
      if (celdas[i].registro == registro) return celdas[i].posicion;
    }
  }

 private:
  // Eight bytes a cell: a large holder's map is no larger than it must be.
  static constexpr uint32_t kVacia = UINT32_MAX;
  struct CCelda {
    int32_t registro = 0;
    uint32_t posicion = kVacia;
  };
  size_t Cubeta(int32_t registro) const {
    return static_cast<size_t>(
        (uint64_t{static_cast<uint32_t>(registro)} * 0x9E3779B97F4A7C15ull) >> (64 - bits));
  }
  size_t Siguiente(size_t i) const { return (i + 1) & ((size_t{1} << bits) - 1); }

  int bits = 4;
  std::vector<CCelda> celdas;
};

}  // namespace

void CDoc::MensajeValoracion(const std::string& clave) {
  if (trasGuardar) {
    mensajesRetenidos.push_back(clave);
    return;
  }
  CDlgMensaje dlg(entorno);
  dlg.Mostrar(clave, ICONO_INFORMACION, "");
}

void CDoc::ValorTerminado(const std::string&, const std::vector<CResultado>& f2,
                          const std::vector<CResultado>& f3) {
  resultados_f2 = f2;
  resultados_f3 = f3;
  if (!resultados_f2.empty()) GuardarResultados(0);
  if (!resultados_f3.empty()) GuardarResultados(1);
}

void CDoc::AnotarResultado(const CResultado& fila) {
  (GrupoDeFila(fila) == 0 ? resultados_f2 : resultados_f3).push_back(fila);
}

bool CDoc::Valorar() {
  entorno.CursorEspera(true);
  // Another copy's reorganisation may renumber the holder's rows between a run's reading of them
  // and its storing of the lots: the store then finds them moved (KD00008) and reads the list
  // again, and the run is made again over it, so that the lots stored are a run's over what the
  // table holds. Twice more at most: a reorganisation takes far longer than a run.
  valorando = true;
  cambiados = CValoresCambiados();
  for (int vuelta = 0; !ValorarYGuardar() && vuelta < 2; ++vuelta) {
  }
  valorando = false;
  AnotarValoracion();
  entorno.CursorEspera(false);
  if (listaReleida) {
    listaReleida = false;
    cambiados.todas = true;
    ActualizarVistas(AVISO_OPERACIONES_CARGADAS);
  }
  return !inconsistente;
}

bool CDoc::ValorarYGuardar() {
  const CCartera* cartera = titulares.Buscar(titularActual);
  const std::string id = cartera != nullptr ? cartera->id : std::string();
  // A list just read from the table, that nothing has changed since, is what reading the holder
  // afresh would give: the run values that list itself, with no second read and no copy. Once
  // anything changed the list, the run reads the holder's rows afresh.
  const bool sobreLista = listaComoLeida && !id.empty() && id == idListaLeida;
  listaComoLeida = false;
  std::vector<COperacion> releidas;
  if (!sobreLista) LeerOperacionesTitular(id, &releidas);
  std::vector<COperacion>& leidas = sobreLista ? operaciones : releidas;
  // What the run changes of each row, as read: a row that already holds what the store would
  // write is left alone.
  std::vector<CComoLeida> comoLeidas;
  comoLeidas.reserve(leidas.size());
  for (const COperacion& op : leidas) comoLeidas.push_back({op.n_orden, op.ntitul_2, op.valor});

  inconsistente = false;
  BorrarResultadosAnteriores();

  CSalidaValoracion& salida = *this;
  auto valoracion = std::make_unique<CValoracion>(salida, explicaciones);
  // Without the trail the run is dropped once it is stored: its rows have reached the files.
  if (!explicaciones) valoracion->FijarSinFilas();
  // The trail keeps the run's operations beside its rows, so that run values a copy of its own.
  inconsistente =
      explicaciones ? !valoracion->Valorar(leidas) : !valoracion->ValorarEnSitio(leidas);
  const std::vector<COperacion>& valoradas = valoracion->Operaciones();

  // The operations this run found inconsistent; after a store, its messages are shown only when
  // one of them was not so before (or the holder is another one).
  std::vector<int32_t> ahora;
  for (const COperacion& op : valoradas)
    if (op.consistente == 0) ahora.push_back(op.registro);
  std::sort(ahora.begin(), ahora.end());
  if (trasGuardar) {
    const bool nueva = titularInconsistencias != titularActual ||
                       !std::includes(inconsistentesAnteriores.begin(),
                                      inconsistentesAnteriores.end(), ahora.begin(), ahora.end());
    const std::vector<std::string> retenidos = std::move(mensajesRetenidos);
    mensajesRetenidos.clear();
    if (nueva) {
      for (const std::string& clave : retenidos) {
        CDlgMensaje dlg(entorno);
        dlg.Mostrar(clave, ICONO_INFORMACION, "");
      }
    }
  }
  titularInconsistencias = titularActual;
  inconsistentesAnteriores = std::move(ahora);

  if (sobreLista) {
    // The run wrote into the list itself: what it changed is told from the rows as read (a list
    // just read marks every operation consistent). It changes nothing else a view shows.
    for (size_t i = 0; i < valoradas.size(); ++i) {
      const COperacion& op = valoradas[i];
      const int posicion = static_cast<int>(i);
      if (comoLeidas[i].ntitul_2 != op.ntitul_2 || comoLeidas[i].valor != op.valor)
        cambiados.valores.push_back(posicion);
      if (op.consistente != 1) cambiados.consistencia.push_back(posicion);
    }
    if (&valoradas != &operaciones) operaciones = valoradas;
  } else {
    // Every operation of the run goes over the document's operation with the same record
    // number, carrying the lots' values and the marks; one the list does not hold is not copied.
    CPosicionesPorRegistro posicionPorRegistro(operaciones.size());
    for (size_t i = 0; i < operaciones.size(); ++i)
      posicionPorRegistro.Poner(operaciones[i].registro, i);
    for (const COperacion& op : valoradas) {
      const size_t i = posicionPorRegistro.Buscar(op.registro);
      if (i == CPosicionesPorRegistro::kNinguna) continue;
      COperacion& antes = operaciones[i];
      const int posicion = static_cast<int>(i);
      if (antes.ntitul_2 != op.ntitul_2 || antes.valor != op.valor)
        cambiados.valores.push_back(posicion);
      if (antes.consistente != op.consistente) cambiados.consistencia.push_back(posicion);
      // The run changes nothing else a view shows; should it ever, every row is drawn again.
      if (antes.descrip != op.descrip || antes.operac != op.operac || antes.fecha != op.fecha ||
          antes.ntitul_1 != op.ntitul_1 || antes.importe != op.importe)
        cambiados.todas = true;
      antes = op;
    }
  }
  const bool guardadas = GuardarOperacionesValoradas(valoradas, comoLeidas);
  ultimaValoracion = explicaciones ? std::move(valoracion) : nullptr;
  return guardadas;
}

bool CDoc::GuardarOperacionesValoradas(const std::vector<COperacion>& leidas,
                                       const std::vector<CComoLeida>& comoLeidas) {
  // Numbering the operations 1, 2, 3, ... in list order keeps the order the list gives (an
  // operation just stored sorts after the others of its security and date, since the store gave it
  // the highest number) while the numbers stay within the four digits of the index key, edit after
  // edit. But an operation changed to another security or date sits in the list where it was,
  // while the run valued it last of its new security and date: list order would put it before
  // operations it came after, and the next reload would value it otherwise. Then the numbers
  // follow the order the run read the rows in instead, so a reload values exactly as this run.
  //
  // The next operation stored takes the number after the highest. When that would not fit four
  // digits (9,999 operations or more) the holder's operations are numbered 1, 2, 3, ... per
  // security instead: the order number only orders operations of the same security and date,
  // and this way the holder can still grow.
  //
  // A row that already holds exactly what would be written (as this run read it) is left as it
  // is: the table ends the same, and an edit writes only the rows it changed instead of the
  // whole holder. The others are checked as single stores check them, then written many at a
  // time, each batch one change of the engine, the files byte for byte as from single stores
  // (after an import every row takes a new number). OPERACIONES is opened once, and only when
  // some row needs writing.
  CPosicionesPorRegistro leidaEn(leidas.size());
  for (size_t k = 0; k < leidas.size(); ++k) leidaEn.Poner(leidas[k].registro, k);
  constexpr size_t kNoLeida = CPosicionesPorRegistro::kNinguna;

  // The list's order agrees with the run's when, among the operations of one security and date,
  // list order is read order. The run read them sorted by security and date, so each security
  // and date is one run of consecutive rows there.
  std::vector<size_t> orden(operaciones.size());
  for (size_t i = 0; i < orden.size(); ++i) orden[i] = i;
  {
    std::vector<size_t> grupoDe(leidas.size());
    size_t grupos = 0;
    for (size_t k = 0; k < leidas.size(); ++k) {
      if (k > 0 &&
          (leidas[k].descrip != leidas[k - 1].descrip || leidas[k].fecha != leidas[k - 1].fecha))
        ++grupos;
      grupoDe[k] = grupos;
    }
    std::vector<size_t> ultimaLeida(leidas.empty() ? 0 : grupos + 1, SIZE_MAX);
    bool deAcuerdo = true;
    for (size_t i = 0; i < operaciones.size() && deAcuerdo; ++i) {
      const size_t k = leidaEn.Buscar(operaciones[i].registro);
      if (k == kNoLeida) continue;
      size_t& previa = ultimaLeida[grupoDe[k]];
      if (previa != SIZE_MAX && previa > k) deAcuerdo = false;
      previa = k;
    }
    if (!deAcuerdo) {
      // Read order first; an operation the run did not read keeps its place after them.
      auto rango = [&](size_t i) {
        const size_t k = leidaEn.Buscar(operaciones[i].registro);
        return k != kNoLeida ? k : leidas.size() + i;
      };
      std::stable_sort(orden.begin(), orden.end(),
                       [&](size_t a, size_t b) { return rango(a) < rango(b); });
    }
  }

  const bool porDescripcion = operaciones.size() + 1 > kMaximoOrdenes;
  std::unordered_map<std::string, int32_t> ultimoPorDescripcion;
  // The highest number the holder's rows hold afterwards: a row whose store failed keeps its
  // old one, and the next operation stored must still sort after it.
  int32_t mayor = 0;
  std::vector<int32_t> numeros(operaciones.size());
  // The operations of a security mostly follow one another: its counter is looked up again
  // only when the security changes.
  const std::string* descripcion = nullptr;
  int32_t* ultimo = nullptr;
  for (size_t n = 0; n < orden.size(); ++n) {
    const size_t i = orden[n];
    if (!porDescripcion) {
      numeros[i] = static_cast<int32_t>(n + 1);
      continue;
    }
    if (descripcion == nullptr || *descripcion != operaciones[i].descrip) {
      descripcion = &operaciones[i].descrip;
      ultimo = &ultimoPorDescripcion[*descripcion];
    }
    numeros[i] = ++*ultimo;
  }
  std::vector<size_t> pendientes;
  for (size_t i = 0; i < operaciones.size(); ++i) {
    COperacion& op = operaciones[i];
    const int32_t numero = numeros[i];
    const size_t k = leidaEn.Buscar(op.registro);
    if (k != kNoLeida && GuardadaIgual(leidas[k], comoLeidas[k], op, numero)) {
      op.n_orden = numero;
      mayor = std::max(mayor, numero);
    } else {
      pendientes.push_back(i);
    }
  }
  // The number a row keeps when its store fails: as read, or the list's.
  auto numeroSiFalla = [&](size_t i) {
    const size_t k = leidaEn.Buscar(operaciones[i].registro);
    return k != kNoLeida ? comoLeidas[k].n_orden : operaciones[i].n_orden;
  };
  CTabla tabla(entorno);
  tabla.FijarBaseDatos(&baseDatos);
  if (!pendientes.empty() && tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1)) {
    const CMedidas medidas = Medidas(tabla);
    std::vector<size_t> lote;
    std::vector<int32_t> registros;
    std::vector<CValorCampo> valores;
    for (size_t desde = 0; desde < pendientes.size(); desde += kFilasPorCambio) {
      const size_t hasta = std::min(pendientes.size(), desde + kFilasPorCambio);
      lote.clear();
      registros.clear();
      valores.clear();
      for (size_t p = desde; p < hasta; ++p) {
        const size_t i = pendientes[p];
        COperacion& op = operaciones[i];
        const int32_t numero = numeros[i];
        // An operation never stored goes the single way, which appends it.
        if (op.idtitular.empty()) {
          mayor = std::max(mayor, EscribirEn(tabla, op, static_cast<int>(i), numero)
                                      ? numero
                                      : numeroSiFalla(i));
          continue;
        }
        // The checks of a single store, in the same order and with the same messages.
        COperacion propuesta = op;
        propuesta.n_orden = numero;
        if (!CabeOperacion(tabla, medidas, propuesta)) {
          mayor = std::max(mayor, numeroSiFalla(i));
          continue;
        }
        if (!RegistroEs(tabla, op)) {
          if (releerTitular.empty()) {
            CDlgMensaje dlg(entorno);
            dlg.Mostrar("KD00008", ICONO_INFORMACION, "");
          }
          releerTitular = op.idtitular;
          mayor = std::max(mayor, numeroSiFalla(i));
          continue;
        }
        lote.push_back(i);
        registros.push_back(op.registro);
        valores.insert(valores.end(), {{"idtitular", op.idtitular.c_str(), TIPO_TEXTO},
                                       {"descrip", op.descrip.c_str(), TIPO_TEXTO},
                                       {"operac", op.operac.c_str(), TIPO_TEXTO},
                                       {"fecha", op.fecha.c_str(), TIPO_TEXTO},
                                       {"n_orden", &numeros[i], TIPO_ENTERO},
                                       {"ntitul_1", &op.ntitul_1, TIPO_DOBLE},
                                       {"importe", &op.importe, TIPO_DOBLE},
                                       {"ntitul_2", &op.ntitul_2, TIPO_DOBLE},
                                       {"valor", &op.valor, TIPO_DOBLE}});
      }
      if (lote.empty()) continue;
      if (tabla.EscribirRegistrosCon(registros, valores, 9)) {
        for (size_t i : lote) {
          operaciones[i].n_orden = numeros[i];
          mayor = std::max(mayor, numeros[i]);
        }
        siguienteOrden += static_cast<int32_t>(lote.size());
        continue;
      }
      // The batch was taken back whole (and the failure said): one failure must not cost the
      // store of every row of it, so each is stored on its own, as single stores store them,
      // and a row that fails again says so and keeps what it held.
      for (size_t i : lote) {
        mayor = std::max(mayor, EscribirEn(tabla, operaciones[i], static_cast<int>(i), numeros[i])
                                    ? numeros[i]
                                    : numeroSiFalla(i));
      }
    }
    tabla.Cerrar();
  } else {
    for (size_t i : pendientes) mayor = std::max(mayor, numeroSiFalla(i));
  }
  siguienteOrden = mayor + 1;
  const bool movidas = !releerTitular.empty();
  ReleerSiHaceFalta();
  return !movidas;
}
