#pragma once
// CCartera is one holder as the document keeps it in its holder list: identifier (the CARTERAS
// field idtitular), name without trailing blanks, and the record number of its CARTERAS row.

#include <cstdint>
#include <string>

class CCartera {
 public:
  CCartera() = default;
  CCartera(std::string id_, std::string nombre_, int32_t registro_)
      : id(std::move(id_)), nombre(std::move(nombre_)), registro(registro_) {}
  virtual ~CCartera() = default;

  std::string id;
  std::string nombre;
  int32_t registro = -1;
};
