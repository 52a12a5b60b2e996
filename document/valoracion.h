#pragma once
// CValoracion is one run of the valuation over one holder's operations: it takes them in their
// stored order (description, date, order number, code) and the outside world it reports to, and
// hands back the operations with their lots valued and their marks, the rows of groups F2 and
// F3, the inconsistency flag and, when asked for, the trail of every row and the two-month
// warnings. It reads no table and writes no file: the document reads the operations, stores them
// and writes the results files (CDoc::Valorar). Create one per run; interface thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "document/operacion.h"
#include "document/resultado.h"
#include "document/salida_valoracion.h"

// The event of the valuation being applied to the lots.
struct CTransmision {
  double ntitulos = 0;     // shares (or rights) still to match; 0 for "DA "
  double importe = 0;      // amount still to match
  double disponibles = 0;  // shares held before the event (ntitul_2 of the lots listed before it)
  double precio = 0;       // "VD ": importe / ntitulos at the start of the event
  double pendientes = 0;   // "ACL": bonus shares not yet given out
  int indice = -1;         // position of the event's operation in the security's list
};

// Where the valuation stands in a security: date (DDMMYYYY), code and order number of the last
// event taken. Order number 0 means before everything.
struct CPosicion {
  std::string fecha = "        ";
  std::string operac;
  int32_t n_orden = 0;
};

// One change an event made to a lot before the row's event: the trail of a lot's value.
struct CPasoLote {
  int lote = -1;      // position of the lot among the operations handed to the run
  int evento = -1;    // position of the event's operation
  int orden = 0;      // the security's orden-th event taken
  char codigo = 0;    // 'T' "TRS", 'V' "VD ", 'L' "ACL", 'D' "DA "
  std::string fecha;  // the event's date, DDMMYYYY
  double titulosAntes = 0, titulosDespues = 0;  // the lot's ntitul_2
  double valorAntes = 0, valorDespues = 0;      // the lot's valor
  double parte = 0;         // X (the lot's part of the amount) or Y (bonus shares it received)
  double sinRedondear = 0;  // the new value before Redondear (V - X, V - P)
};

// Why a row is what it is: the data of its arithmetic, kept beside the row (never in the
// results files). Figures are those the rules used, unrounded where the rules keep them so.
struct CExplicacion {
  char codigo = 0;  // the event that gave the row: 'T', 'V' or 'D'
  int evento = -1;  // position of the event's operation among those handed to the run
  int lote = -1;    // position of the lot the event met
  int orden = 0;    // the row's event is the security's orden-th event taken (1 first)
  // The event as entered and as it stood when it reached this lot.
  double titulosEvento = 0, importeEvento = 0;  // ntitul_1 and importe of the operation
  double s = 0, m = 0;  // shares still to match and amount left (T); rights left (V)
  double k = 0, t = 0;  // the rights' price (V); the shares held before the event (D)
  // The lot when the event reached it.
  double r = 0, v = 0;
  bool agotado = false;     // "TRS" only: R < S, the lot sold out
  double x = 0;             // the part taken: R * M / S (sold out), P = V * S / R, or X (V, D)
  double w = 0;             // "VD " and "DA ": Redondear(V - X)
  bool mismaFecha = false;  // lot and event share a date
  int anios = 0;
  int grupo = 0;
  // The two-month rule: the purchases of the same description from two months before to two
  // months after the sale date (positions among the operations handed to the run) that hold the
  // loss back: one after the sale's day always, one before it or on its day only if it still
  // holds shares right after the sale. Empty when the row is not a loss or none does.
  std::vector<int> compras;
  std::string desde, hasta;  // the window of the rule, DDMMYYYY (set for loss rows)
};

class CValoracion {
 public:
  // REQUIRES: salida outlives the run. `explicar`: keep the trail of every row and the warnings
  // (costs a little; nothing when false).
  explicit CValoracion(CSalidaValoracion& salida, bool explicar = false);
  // The rows go to the outside world security by security (ValorTerminado); a caller that has
  // no use for them afterwards lets the run forget them, and Filas() stays empty. A large holder
  // then does not hold its rows twice.
  void FijarSinFilas() { sinFilas = true; }
  CValoracion(const CValoracion&) = delete;
  CValoracion& operator=(const CValoracion&) = delete;

  // Values the operations (one holder's, in stored order) security by security, in the order of
  // CMapaHash's buckets. Returns true when no inconsistency was found.
  bool Valorar(const std::vector<COperacion>& operaciones);
  // The same run over the caller's list itself, which receives the lots' values and the marks
  // security by security, as each is done, instead of a copy being made: a large holder is then
  // held once. Every entry stays whole meanwhile (a view may read the list while a message of
  // the run is up); a security not yet done keeps what it held. Operaciones() is then that list,
  // so the run must not outlive it. REQUIRES: nothing else changes the list during the run.
  bool ValorarEnSitio(std::vector<COperacion>& operaciones);

  // The operations handed to Valorar, in the same order: every acquisition with the shares and
  // value left after the last event, every event with its mark (consistente).
  const std::vector<COperacion>& Operaciones() const { return *valoradas; }
  bool Inconsistente() const { return inconsistente; }
  // The rows of each group over all securities, as the results files receive them.
  const std::vector<CResultado>& Filas(int grupo) const { return grupo == 0 ? filasF2 : filasF3; }
  // Beside each row (same index) its explanation; empty unless the run keeps the trail.
  const std::vector<CExplicacion>& Explicaciones(int grupo) const {
    return grupo == 0 ? explicacionesF2 : explicacionesF3;
  }
  // What happened to the row's lot before the row's event, oldest first.
  std::vector<CPasoLote> HistoriaDe(const CExplicacion& explicacion) const;

  // The steps of one security. Exposed so that each rule can be checked on a list of its own.
  // SiguienteTransmision finds the next event of `lista` after `posicion` and the shares held
  // before it; false when the security is done.
  bool SiguienteTransmision(CPosicion& posicion, CTransmision& evento,
                            std::vector<COperacion>& lista);
  void AplicarVenta(CTransmision& evento, const CPosicion& posicion, COperacion& lote);
  void AplicarVentaDerechos(CTransmision& evento, const CPosicion& posicion, COperacion& lote);
  void AplicarDA(CTransmision& evento, const CPosicion& posicion, COperacion& lote);
  void AplicarLiberadas(CTransmision& evento, int32_t registro_lote, COperacion& lote);
  // Adds a row of the security being valued to its group (and its explanation when kept).
  void AnotarResultado(const CResultado& fila);

  // Makes every next-event search scan the security's list from its start and every event walk
  // all its lots, as the rules are written, instead of going on from the last event and passing
  // over sold-out lots: to check that both give the same run.
  void FijarBusquedaCompleta(bool completa) { busquedaCompleta = completa; }

 private:
  bool Correr();
  void ValorarDescripcion(const std::string& descripcion, std::vector<int>& posiciones);
  // The walk over the lots with shares left (saltarAgotados): the list of them made afresh, and
  // one event applied to those that precede it.
  void RehacerVivos(const std::vector<COperacion>& lista);
  void RecorrerVivos(CTransmision& evento, const CPosicion& posicion,
                     std::vector<COperacion>& lista, int32_t claveEvento, char tipoEvento);
  // The trail: the lot's position in valoradas when the lot is one of them.
  int PosicionDe(const COperacion& lote) const;
  void AnotarPaso(char codigo, const COperacion& lote, double titulos, double valor, double parte,
                  double sinRedondear, const std::string& fecha);
  // The two-month rule for a row of the event at `indiceVenta` of the security's list (date key
  // `claveVenta`), right after that event, while clavesFecha, tiposLista and posicionesLista
  // still describe the security.
  void BuscarCompras(CExplicacion& explicacion, const CResultado& fila,
                     const std::vector<COperacion>& lista, int indiceVenta,
                     int32_t claveVenta) const;
  // One event applied to every lot that precedes it, sold out or not.
  void RecorrerLotes(CTransmision& evento, const CPosicion& posicion,
                     std::vector<COperacion>& lista, int32_t claveEvento, char tipoEvento);

  CSalidaValoracion& salida;
  const bool explicar;
  bool seguirLotes = false;  // record every change to every lot (pasos): the replay of HistoriaDe
  std::vector<COperacion> propias;  // the run's own copy (Valorar)
  std::vector<COperacion>* valoradas = &propias;
  bool enSitio = false;   // valoradas is the caller's list (ValorarEnSitio)
  bool sinFilas = false;  // FijarSinFilas
  bool inconsistente = false;
  std::vector<CResultado> filasF2, filasF3;
  std::vector<CExplicacion> explicacionesF2, explicacionesF3;
  std::vector<CPasoLote> pasos;
  // The lots' histories by description, filled when first asked for.
  mutable std::map<std::string, std::vector<CPasoLote>> historias;

  // The security being valued.
  std::string descripcionActual;
  std::vector<CResultado> resultados_f2, resultados_f3;
  std::vector<CExplicacion> explicadas_f2, explicadas_f3;
  int32_t registroUltimoLote = -1;
  int indiceUltimoLote = -1;  // the entry of that lot in the security's list
  // Its list and, for every entry, its position in valoradas, its date as a comparable key (-1
  // for a date that is not valid) and its kind ('A' an acquisition; 'T', 'V', 'L', 'D' the
  // events "TRS", "VD ", "ACL", "DA "; 0 any other code). listaFechada is that list, null
  // between securities.
  const std::vector<COperacion>* listaFechada = nullptr;
  // Where the last next-event search of the security stopped: after the event at indice - 1,
  // whose date key is clave, with the lots before it counted and their shares summed.
  struct CBusqueda {
    size_t indice = 0;
    int32_t clave = -1;
    int lotes = 0;
    int32_t ultimoLote = -1;
    double suma = 0;
    bool sumaValida = true;
    int indiceUltimo = -1;
  };
  CBusqueda busqueda;
  std::string fechaBuscada;  // the position that search left (the next search must start there)
  int32_t ordenBuscado = 0;
  bool ordenada = false;  // the security's events stand in date and order-number order
  bool busquedaCompleta = false;
  // The lots of the security that still hold shares (every lot whose ntitul_2 is not +0), in
  // list order, linked by siguienteVivo from primerVivo (-1 ends). Used only while saltarAgotados:
  // the lots stand in date and order-number order, so the lots an event meets are a prefix.
  bool saltarAgotados = false;
  bool registrosUnicos = false;  // no two lots of the security share a record number
  int primerVivo = -1;
  std::vector<int> siguienteVivo;
  const std::vector<int>* posicionesLista = nullptr;
  std::vector<int32_t> clavesFecha;
  std::vector<char> tiposLista;
  // The explanation of the row being made (filled by the Aplicar steps when the trail is kept).
  CExplicacion enCurso;
  int eventoActual = -1;                        // its position in valoradas
  int ordenEvento = 0;                          // how many events of the security were taken
  const COperacion* operacionEvento = nullptr;  // the event in the security's list
};
