#pragma once
// CDoc is the program's one document: it owns the holder list read from CARTERAS, the current
// holder and its portfolio lock, the current holder's operations, and the results of the last
// valuation. Views call its operations and it tells every registered CVista about each change
// with a numbered hint. It reaches the user and the installation only through CEntorno.
// Interface thread only.
//
// Its operations live in several files: doc.cpp (creation, views, closing, language),
// titulares.cpp (holders and portfolio locks), operaciones.cpp (the operations store),
// reorganizacion.cpp (reorganisation and find commands), valorar.cpp (the document's part of
// the valuation; the engine itself is CValoracion) and resultados.cpp (the results files).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/cartera.h"
#include "document/cartera_final.h"
#include "document/completar.h"
#include "document/mapa_hash.h"
#include "document/operacion.h"
#include "document/resultado.h"
#include "document/salida_valoracion.h"
#include "document/vista.h"
#include "store/base_datos.h"
#include "store/tabla.h"

class CEntorno;
class CValoracion;

using CMapaTitulares = CMapaHash<CCartera>;

class CDoc : private CSalidaValoracion {
 public:
  // REQUIRES: entorno outlives the document.
  explicit CDoc(CEntorno& entorno);
  virtual ~CDoc();
  CDoc(const CDoc&) = delete;
  CDoc& operator=(const CDoc&) = delete;

  // Creation of the new document: sets up the database on DirectorioRed and opens CARTERAS
  // shared. True when CARTERAS could be opened. The first time in the process for a directory
  // whose file system keeps locks on this machine alone, warns first (NOALCA).
  bool NuevoDocumento();
  // Closing: clears bloqueo of the record this document holds locked.
  void CerrarDocumento();

  void AnadirVista(CVista* vista);
  void QuitarVista(CVista* vista);
  void ActualizarVistas(int aviso, const void* objeto = nullptr);

  const std::string& Titulo() const { return titulo; }

  // Holders and portfolios.
  void CargarTitulares(bool silencioso);
  void ActualizarTitulares();
  void SeleccionarTitular(const std::string& nombre);
  bool AbrirTitular(const std::string& nombre);
  bool CerrarTitular(const std::string& nombre);
  bool TitularBloqueado(const std::string& nombre);
  bool ExisteTitular(const std::string& nombre);
  std::string NuevoTitular();
  bool RenombrarTitular(const std::string& viejo, const std::string& nuevo);
  void BorrarTitular(const std::string& nombre);
  int NumeroTitulares() const { return static_cast<int>(titulares.Tamano()); }
  const std::string& NombreTitular() const { return titularActual; }
  const CMapaTitulares& Titulares() const { return titulares; }
  void CambioDeIdioma();
  int AnchoCartera() const { return anchoCartera; }

  // Operations store.
  int NumeroOperaciones() const { return static_cast<int>(operaciones.size()); }
  void LeerOperacion(int i, COperacion& registro) const;
  int GuardarOperacion(COperacion& registro, int i);
  void BorrarOperacion(int i);
  // Stores new operations of the current holder in order, with OPERACIONES opened once, then
  // values the holder once. All or nothing: none is stored when one does not fit its fields
  // (KD00010), and after a failed store the rows already stored by this call are deleted again.
  // Returns how many were stored.
  int ImportarOperaciones(std::vector<COperacion>& nuevas);
  // Declared width of descrip in OPERACIONES (known after the first load).
  int AnchoDescripcion() const { return anchoDescripcion; }
  int OperacionActual() const { return operacionActual; }
  void FijarOperacionActual(int n) { operacionActual = n; }

  // Quick-fill of the description column (descripciones.cpp): the descriptions that start with
  // `tecleado`, case and accents aside, the current holder's first, then those of all holders
  // in OPERACIONES, each group alphabetical; at most `maximo`. OPERACIONES is read for them once,
  // at the first call, and what this document stores is added as it stores it.
  std::vector<std::string> CompletarDescripcion(const std::string& tecleado, size_t maximo);
  // The current holder's description that `descripcion` is within two letters of, when the
  // holder does not use `descripcion` itself: a new row with it would start another security.
  // Empty when there is none.
  std::string DescripcionParecida(const std::string& descripcion);

  // Reorganisation and find commands.
  void ReorganizarDatos();
  void IrATitular();
  void IrAOperacion();

  // Valuation: reads the current holder's operations afresh, values them (CValoracion), writes
  // the results files security by security and stores every operation back. True when the run
  // found no inconsistency; the flag stays until the next run.
  bool Valorar();
  bool Inconsistente() const { return inconsistente; }
  // From now on every run keeps the trail of its rows and the two-month warnings (for the
  // results dialog and the explanation commands); off at creation, as it costs a little.
  void FijarExplicaciones(bool activas) { explicaciones = activas; }
  // The last run when it kept the trail, else null. Its rows are those the results files
  // received (unless a write failed), in the same order. Valid until the next run.
  const CValoracion* UltimaValoracion() const { return ultimaValoracion.get(); }
  // What the current holder still holds at the end of 1999, from the lots as the last
  // valuation left them in the list (see cartera_final.h).
  std::vector<CValorFinal> CarteraAFinDeAnio() const { return CarteraFinal(operaciones); }

  // Results files. False when the last valuation could not remove the old results files or write
  // its own (the message was shown): what the files hold is not that valuation's.
  bool ResultadosGuardados() const { return !resultadosFallidos; }

  CEntorno& Entorno() { return entorno; }

 private:
  // Used by no view or command; the tests reach them through CAccesoDoc.
  friend class CAccesoDoc;
  bool EscribirTitular(CCartera& cartera, bool anadir);
  std::string SellarHora();
  // The holder's rows in tag order into destino (none: the document's list).
  void LeerOperacionesTitular(const std::string& identificador,
                              std::vector<COperacion>* destino = nullptr);
  void LeerFilaOperacion(CTabla& tabla, std::vector<COperacion>& destino);
  // Stores one operation (i: its entry, -1 for a new one) without touching the list.
  int EscribirOperacion(COperacion& registro, int i);
  int SiguienteOrden() const { return siguienteOrden; }
  // Appends the rows kept for the group (0 F2, 1 F3) to its file. AnotarResultado adds a row to
  // those kept, in its group.
  bool GuardarResultados(int grupo);
  void AnotarResultado(const CResultado& fila);

  // True when a live CARTERAS record other than the holder's own holds its identifier.
  bool IdentificadorRepetido(const CCartera& cartera);
  // Positions tablaCarteras on the holder's own row: the record it was read from while that
  // still holds its identifier (for a moment two rows may hold one, see NuevoTitular), else the
  // first row found by the identifier. False when there is none. Opening, closing and rewriting
  // a holder go through it.
  bool IrAlTitular(const CCartera& cartera);
  // True when record `registro` of the open OPERACIONES is live and belongs to holder `id`.
  bool RegistroEsDe(CTabla& tabla, int32_t registro, const std::string& id);
  // True when the row of `guardada` still holds that operation as it was loaded or stored.
  bool RegistroEs(CTabla& tabla, const COperacion& guardada);
  // True when every field of op fits its field of the table; shows KD00010 otherwise.
  bool CabeOperacion(CTabla& tabla, const COperacion& op);
  // The same check without a message: false with *detalle "campo = valor" for the first field
  // that does not fit.
  bool CampoQueCabe(CTabla& tabla, const COperacion& op, std::string* detalle);
  // The widths and decimals of the fields of an open OPERACIONES, looked up once for the checks
  // of many rows (an import).
  struct CMedidas {
    int textos[4];  // idtitular, descrip, operac, fecha
    int anchos[5];  // n_orden, ntitul_1, importe, ntitul_2, valor
    int decimales[5];
  };
  static CMedidas Medidas(CTabla& tabla);
  bool CampoQueCabe(const CMedidas& medidas, const COperacion& op, std::string* detalle);
  bool CabeOperacion(CTabla& tabla, const CMedidas& medidas, const COperacion& op);
  // Undoes an import into this holder that a crash cut off (see importacion.h): deletes its rows
  // and its mark. Returns how many rows it deleted. REQUIRES: no other copy works on the holder
  // (this copy holds its portfolio lock, or has just found it free before deleting the holder).
  int64_t RecuperarImportacion(const CCartera& cartera);
  friend class CImportacion;
  // EscribirOperacion on an OPERACIONES table the caller opened; a positive `orden` is the order
  // number to give instead of OrdenParaGuardar's.
  int EscribirEn(CTabla& tabla, COperacion& registro, int i, int32_t orden = 0);
  // The order number a store gives op (entry i of the list, -1 for a new one): the next order
  // number, or, once that no longer fits the field, the next after the highest among the
  // operations of its security and date.
  int32_t OrdenParaGuardar(CTabla& tabla, const COperacion& op, int i) const;
  // The highest order number the n_orden field of the open OPERACIONES holds (9999).
  static int32_t MayorOrden(CTabla& tabla);
  // Reads the holder's operations again when a store found its row gone (releerTitular).
  void ReleerSiHaceFalta();
  // Deleting a CARTERAS row locks it, and the engine keeps one record lock per table for this
  // program, so the portfolio lock of the current holder went with it: takes it back.
  void RecuperarBloqueo();

  CEntorno& entorno;
  std::vector<CVista*> vistas;
  std::string titulo;

  // Holders.
  CBaseDatos baseDatos;
  CTabla tablaCarteras;
  CMapaTitulares titulares;
  std::string titularActual;
  std::string tituloSinTitular;
  int32_t registroBloqueado = -1;
  int anchoCartera = 40;
  int anchoIdTitular = 19;
  std::string ultimaHora;  // the last identifier given, so two holders never share one

  // Operations.
  std::vector<COperacion> operaciones;
  // The order number the next stored operation receives. The valuation's final store sets it
  // to 1 first, so that the holder's operations are numbered 1, 2, 3, ... in list order.
  int32_t siguienteOrden = 1;
  int operacionActual = 0;
  int anchoDescripcion = 30;
  std::string releerTitular;
  // The descriptions for quick-fill: the current holder's, made again from `operaciones` after
  // any hint that may have changed them; all holders', read once and added to as rows are stored.
  const CIndiceDescripciones& DescripcionesPropias();
  void LeerTodasLasDescripciones();
  void AnotarDescripciones(int aviso, const void* objeto);
  CIndiceDescripciones descripcionesPropias;
  CIndiceDescripciones descripcionesTodas;
  bool propiasAlDia = false;
  bool todasLeidas = false;
  bool valorando = false;     // a valuation is running
  bool listaReleida = false;  // the list was read again during it
  // The list is, entry for entry, what the table held when it was read for holder
  // idListaLeida, and nothing changed it since: the next valuation runs over it without
  // reading the holder again. Anything that changes the list clears it, and so does a run.
  bool listaComoLeida = false;
  std::string idListaLeida;

  // Valuation.
  bool inconsistente = false;
  bool explicaciones = false;
  // The run after a store or a deletion keeps its messages until it knows whether the store
  // made an inconsistency that was not there before: the same operations still in red say it
  // already, and the message is not shown again.
  bool trasGuardar = false;
  std::vector<std::string> mensajesRetenidos;
  std::string titularInconsistencias;             // whose operations the next line holds
  std::vector<int32_t> inconsistentesAnteriores;  // record numbers, sorted
  // What the last run changed in the list, for hint -8.
  CValoresCambiados cambiados;
  std::unique_ptr<CValoracion> ultimaValoracion;
  // The rows of the security the run handed over last, for the results files.
  std::vector<CResultado> resultados_f2;
  std::vector<CResultado> resultados_f3;

  // Results files of the run: BorrarResultadosAnteriores at its start (false, WIN131 shown, when
  // a file stays), AnotarValoracion at its end, which records in the settings what the run left
  // (see ESTADO_RESULTADOS_CLAVE in resultado.h) so the next run of the program knows it too.
  bool BorrarResultadosAnteriores();
  bool GuardarGrupo(int grupo);
  void AnotarValoracion();
  bool resultadosFallidos = false;
  bool escritoF2 = false;
  bool escritoF3 = false;

  // What the run reports: catalogue messages, and each security's rows for the results files.
  void MensajeValoracion(const std::string& clave) override;
  void ValorTerminado(const std::string& descripcion, const std::vector<CResultado>& f2,
                      const std::vector<CResultado>& f3) override;
  // One run of the valuation and its store; false when the store found the rows renumbered by
  // another copy (and read the list again).
  bool ValorarYGuardar();
  // What a run changes of a row it read (its lot and order number), as read.
  struct CComoLeida {
    int32_t n_orden;
    double ntitul_2, valor;
  };
  // Step 8: stores every operation of the list, numbering them 1, 2, 3, ... in list order (or
  // in the order the run read them when the list disagrees with it);
  // leidas are the holder's rows as the run read and valued them, comoLeidas (same index) what
  // they held of the rest as read. False when it found the rows renumbered by another copy and
  // read the list again.
  bool GuardarOperacionesValoradas(const std::vector<COperacion>& leidas,
                                   const std::vector<CComoLeida>& comoLeidas);
};
