#pragma once
// An import file (lector_csv.h) read as operations of the current holder: the encoding, the
// entry rules, the fields' room in OPERACIONES and the checks that stop an import before anything
// is stored (order numbers, table size, disk, a file already imported). tarvimo-cli's import and
// the desktop program's preview both go through CPrevisionImportacion, so a row is taken or
// refused alike, with the same reason, in both. The texts are the command line's own (UTF-8);
// the desktop program shows them as they are. Interface thread only.
//
// Use: construct over a CImportacion, Revisar every row of the file in order (nothing is
// stored), FinDeFichero, then Objecion says whether anything stops the import. The store itself
// is CImportacion's (Empezar, Anadir, Confirmar); GuardarPrevistas does it for rows held in
// memory.

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "document/entrada.h"
#include "document/importacion.h"
#include "document/lector_csv.h"
#include "document/operacion.h"
#include "store/codificacion.h"

// The encodings an import file may be in.
enum class ECodificacionImportacion { kUtf8, kWindows1252 };

// UTF-8 when every byte of the stream reads as UTF-8, Windows-1252 otherwise (a file of plain
// ASCII is UTF-8). Reads the stream to its end and puts it back at its start.
ECodificacionImportacion DetectarCodificacion(std::istream& entrada);

// Why a field could not be held in the tables' encoding, in the user's words.
std::string DescribirFalloUtf8(const CFalloUtf8& fallo);
// Why a typed operation was refused (`ancho`: the description's width).
std::string MotivoFalloEntrada(EFalloEntrada fallo, EFalloNumero numero, int ancho);
// The five fields of a row in Windows-1252 (taken as they are when `latin1`, converted from
// UTF-8 otherwise). False when one cannot be held: *motivo "la descripción: ...", *noUtf8 when
// the field's bytes are not UTF-8 at all.
bool CamposTecleados(const std::vector<std::string>& campos, bool latin1, COperacionTecleada* t,
                     std::string* motivo, bool* noUtf8);
// 1234567 as "1.234.567".
std::string ConMillares(int64_t n);

// One row of the file as the import sees it.
struct CFilaImportada {
  int linea = 0;
  COperacion op;       // the operation it would store (when motivo is empty)
  std::string motivo;  // why it is refused (UTF-8, without its line), empty when taken
  // The refusal came from the encoding of a field (the command line says those even past the
  // refusals it lists, without their line).
  bool deCodificacion = false;
  // A refused row's fields as the file has them (bytes, in the file's encoding), for showing.
  std::vector<std::string> campos;
};

// What stops an import once every row has been read: the first of these that holds, with its
// texts (UTF-8, whole sentences, in the order they are said).
struct CObjecionImportacion {
  enum EClase {
    kNinguna,
    kUtf8ComoLatin1,  // read as Windows-1252, the file's accented text is UTF-8
    kRechazadas,      // rows refused
    kOrdenes,         // a security would have more operations than order numbers
    kTabla,           // OPERACIONES cannot hold that many more records
    kDisco,           // the disk (or the file-size limit) cannot hold them
    kRepetidas,       // every row is one the holder has already
  };
  EClase clase = kNinguna;
  std::vector<std::string> textos;
  // kUtf8ComoLatin1: the line and the text that reads as UTF-8.
  int linea = 0;
  std::string texto;
  // kRechazadas: some refused field's bytes are not UTF-8 (the file is likely Windows-1252).
  bool noUtf8 = false;
};

class CPrevisionImportacion {
 public:
  // REQUIRES: importacion.Abierta(); doc and importacion outlive this.
  CPrevisionImportacion(CDoc& doc, CImportacion& importacion, bool latin1);

  // One row of the file, checked and (when taken) foreseen by the import. *fila gets it.
  void Revisar(const CFilaCsv& leida, CFilaImportada* fila);
  // The rows of a second reading of the file, checked again without being foreseen (the store
  // of tarvimo-cli): false with *fila's reason when the row is refused now.
  bool Releer(const CFilaCsv& leida, CFilaImportada* fila);
  // The end of the file: a quote still open there refuses the file (true and *fila filled).
  bool FinDeFichero(const CLectorCsv& lector, CFilaImportada* fila);

  int64_t Rechazadas() const { return rechazadas; }
  int64_t Previstas() const { return importacion.Previstas(); }
  int64_t Repetidas() const { return importacion.Repetidas(); }

  // What stops the import, kNinguna when nothing does. `nombre` is the holder's name (UTF-8);
  // `listadas` how many refused rows were shown one by one (the rest are counted in a text);
  // `repetir`: a file whose rows the holder all has is imported anyway.
  CObjecionImportacion Objecion(const std::string& nombre, int64_t listadas, bool repetir);

 private:
  bool Leer(const CFilaCsv& leida, CFilaImportada* fila);
  bool Comprobada(const CFilaCsv& leida, CFilaImportada* fila);

  CImportacion& importacion;
  const bool latin1;
  const int ancho;
  int64_t rechazadas = 0;
  bool noUtf8 = false;
  int lineaUtf8 = 0;
  std::string textoUtf8;
  bool algunoNoUtf8 = false;
  int lineaDesbordada = 0;
};

// Stores the operations (the rows taken by a preview over `importacion`) as one change and makes
// them live: Empezar, Anadir each, Confirmar(true) (the holder is read again and valued). The
// rows are never cut off half way: `progreso` (when set) is told how many are stored every so
// often, for a bar. Returns how many were stored; 0 when the store failed (message shown, nothing
// live).
int64_t GuardarPrevistas(CImportacion& importacion, std::vector<COperacion>& operaciones,
                         const std::function<void(int64_t)>& progreso = nullptr);
