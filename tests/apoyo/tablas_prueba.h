#pragma once
// Full scans of the system's tables, for the tests that check what several copies or a crash
// left behind: every record of a table file in record-number order, read from the file itself
// as another xBase tool would (not through the engine), and the walk of every tag of the system
// (ID and TITULAR of CARTERAS, PRIMERO of OPERACIONES) with the engine, compared with a sort of
// the records each should hold. ComprobarEtiquetas opens and closes the tables: never call it
// while a child that stands for another copy is being forked.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CFilaLeida {
  int32_t registro = 0;
  bool borrada = false;
  std::map<std::string, std::string> campos;  // field name in lower case -> its bytes as stored

  // The field without its trailing blanks; a number read as the engine reads it (blank is 0).
  std::string Texto(const std::string& campo) const;
  double Numero(const std::string& campo) const;
};

// Every record the table at `ruta` holds: the header's count, but never more than the file
// holds whole. False, with *error, when the file is not a table that can be read.
bool LeerFilas(const std::string& ruta, std::vector<CFilaLeida>* filas, std::string* error);

// Checks every tag of CARTERAS and OPERACIONES in the database directory `datos` against a full
// scan of its table; one text per disagreement (none when all agree). Deleted records are made
// visible for the walk, so a tag that wrongly kept one shows it.
std::vector<std::string> ComprobarEtiquetas(const std::string& datos);

// The key of tag PRIMERO for a record of OPERACIONES, built from its fields as the key
// expression "idtitular+descrip+DTOS(fecha)+STR(n_orden,4)+operac" defines it.
std::string ClavePrimero(const CFilaLeida& fila);
