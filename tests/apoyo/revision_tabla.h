#pragma once
// Checks of a table as another copy of the program would find it, for the fault and damage
// tests: the raw records of the file read without the engine, and a review through the engine
// that opens the table under an alias of its own, reads every record and walks every tag to
// show it agrees with a scan (the live records, each once, in key order, each found by a seek).
// Also a second process that reports which locks other copies would meet on a table. Test
// support; one thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CProcesoHijo;

// One record as the engine reads it: every field as text (N fields as their stored digits).
struct CFilaRevisada {
  int32_t registro = 0;
  bool borrada = false;
  std::map<std::string, std::string> campos;  // field name in upper case -> text
};

// A tag to check: its name and the key it must hold for a row (computed by the test).
struct CEtiquetaRevisada {
  std::string nombre;
  std::function<std::string(const CFilaRevisada&)> clave;
};

struct CRevision {
  bool abierta = false;
  std::string error;                 // why the table did not open
  std::vector<CFilaRevisada> filas;  // every record, deleted ones too, in record order
  std::vector<std::string> fallos;   // every disagreement found between a tag and the scan
  // The live rows, in record order.
  std::vector<const CFilaRevisada*> Vivas() const;
};

// Opens the table at ruta read-only under an alias of its own (the engine's global settings as
// the caller left them: deleted records hidden from navigation), reads every record and checks
// each tag. The table is closed again before it returns.
CRevision RevisarTabla(const std::string& ruta, const std::vector<CEtiquetaRevisada>& etiquetas);

// The tags of the installation's CARTERAS (ID, TITULAR) and OPERACIONES (PRIMERO).
std::vector<CEtiquetaRevisada> EtiquetasCarteras();
std::vector<CEtiquetaRevisada> EtiquetasOperaciones();

// The records of a DBF file read straight from its bytes (header count and lengths as stored,
// records cut short by the end of the file left out); empty when the header cannot be read.
std::vector<std::string> RegistrosCrudos(const std::string& ruta);
// The record count the DBF header states (-1 when there is no header).
int64_t CuentaCabecera(const std::string& ruta);

// What another copy meets on one table: whether it can open it exclusively, whether the
// update lock is held by another copy, and which records another copy holds locked.
struct CBloqueosAjenos {
  bool respondio = false;
  bool exclusiva = false;
  bool actualizacion = false;
  std::vector<int32_t> registros;
};

// A second process, forked at construction: construct it before this process opens any table.
class COtraCopia {
 public:
  COtraCopia();
  ~COtraCopia();
  COtraCopia(const COtraCopia&) = delete;
  COtraCopia& operator=(const COtraCopia&) = delete;

  // Asks the other process about the table at ruta; it opens the table itself (exclusively,
  // then shared) and closes it before it answers.
  CBloqueosAjenos Preguntar(const std::string& ruta);

 private:
  std::unique_ptr<CProcesoHijo> hijo;
};
