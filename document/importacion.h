#pragma once
// CImportacion stores many new operations of the document's current holder as one change for
// the user: a crash, a kill or a full disk at any point leaves either none or all of them live.
// It is used by CDoc::ImportarOperaciones and, row by row so that a file of any size is never
// held in memory, by tarvimo-cli's import. Interface thread only; one at a time per document.
//
// How. Before the first row, a mark row is appended to OPERACIONES under an identifier no holder
// has (the holder's own with its first digit turned into a letter, IdMarcaImportacion); the
// rows follow under the holder's identifier. While the mark is there, the holder's rows stored
// after it belong to an import that has not ended; the holder's portfolio lock keeps every other
// copy off the holder meanwhile. Deleting the mark, one record write with Ctrl-C and SIGTERM held
// off, makes them the holder's. The next copy that opens the holder after a crash finds the mark
// and deletes those rows, then the mark (CDoc::RecuperarImportacion, from CDoc::AbrirTitular).
//
// Memory: what it keeps per row foreseen is nothing; per security, a count; per operation the
// holder already has, a hash (for Repetidas).
//
// Use: Prever every row (nothing is stored), look at OrdenesCaben, Repetidas and CabenEnTabla,
// then Empezar, Anadir every row, and Confirmar (or Deshacer). A CImportacion destroyed before
// Confirmar undoes what it stored.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/doc.h"
#include "document/operacion.h"
#include "store/tabla.h"

// The identifier of the mark row of an import into the holder of identifier id.
std::string IdMarcaImportacion(const std::string& id);

class CImportacion {
 public:
  enum class EPrevision {
    kBien,
    kNoCabe,          // a number or text its field cannot hold (*detalle: "campo = valor")
    kOrdenDesbordado  // this row would be the 10,000th of its security (see OrdenesCaben)
  };

  // REQUIRES: doc has a current holder, opened with its portfolio lock; doc outlives this.
  // Opens OPERACIONES shared (Abierta() false and the table layer's message shown otherwise).
  explicit CImportacion(CDoc& doc);
  ~CImportacion();
  CImportacion(const CImportacion&) = delete;
  CImportacion& operator=(const CImportacion&) = delete;

  bool Abierta() const { return abierta; }

  // First pass, in file order: whether the row fits its fields, and counts it. No message.
  // kOrdenDesbordado is answered once, for the first row that would not fit the order numbers
  // should the import need numbering by security (OrdenesCaben says whether it does).
  EPrevision Prever(const COperacion& op, std::string* detalle);
  int64_t Previstas() const { return previstas; }
  // Rows foreseen that the holder already has (same description, code, date, titles, amount).
  int64_t Repetidas() const { return repetidas; }
  // False when the rows foreseen cannot all get an order number: *valor is the security with
  // more operations than the field can number (9,999), *maximo that number.
  bool OrdenesCaben(std::string* valor, int32_t* maximo) const;
  // False when OPERACIONES cannot hold that many more records (*libres: how many it can).
  bool CabenEnTabla(int64_t* libres);

  // False when the rows foreseen would not fit in what the disk has free, or in the size this
  // process may give a file (RLIMIT_FSIZE): *necesarios and *disponibles in bytes, an estimate
  // for the table and its index; *limite true when the process's file-size limit is the bound.
  bool CabeEnDisco(int64_t* necesarios, int64_t* disponibles, bool* limite);

  // Appends the mark. False (message shown) when it cannot be stored.
  bool Empezar();
  // Stores one row (as a new operation of the holder; ADQ lots start from their purchase). 1
  // when stored; 0 (message shown) when not, after which only Deshacer is left. Rows reach the
  // table a batch at a time (one change of the engine for many records): Volcar stores what
  // is still waiting, and Confirmar does so first.
  int Anadir(COperacion& op);
  // Stores the rows waiting. False (message shown) when they could not be stored: only
  // Deshacer is left.
  bool Volcar();
  // Rows in the table (those waiting not counted).
  int64_t Guardadas() const { return guardadas; }
  // Makes every stored row live at once. With `recargar`, the document reads the holder's
  // operations again, values them and tells its views; without it the document's list is
  // emptied and the caller selects the holder again before reading it (a holder of a million
  // operations is never held twice). False (message shown, nothing live) when the mark could not
  // be deleted.
  bool Confirmar(bool recargar);
  // Deletes the rows stored and the mark. Whatever it cannot delete the next open undoes.
  void Deshacer();

 private:
  CDoc& doc;
  CTabla tabla;
  bool abierta = false;
  bool empezada = false;
  bool terminada = false;
  std::string id;
  CDoc::CMedidas medidas{};
  int32_t registroMarca = -1;
  int32_t mayorOrden = 9999;
  int32_t ordenInicial = 1;
  int64_t previstas = 0;
  int64_t repetidas = 0;
  int64_t guardadas = 0;
  bool porGrupo = false;
  bool desbordado = false;
  std::string valorDesbordado;
  // Per security (description without trailing blanks): the highest order number the holder
  // has there, and how many rows foreseen for it.
  std::unordered_map<std::string, int32_t> mayorPorGrupo;
  std::unordered_map<std::string, int64_t> previstasPorGrupo;
  std::unordered_set<uint64_t> existentes;
  // Rows ready to store (their order numbers given), and their values for the table layer.
  std::vector<COperacion> lote;
  std::vector<CValorCampo> valoresLote;
  bool fallida = false;
};
