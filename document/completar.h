#pragma once
// Quick-fill of security names and the typo hint: which stored descriptions complete what the
// user is typing, and which of the holder's own descriptions a new one is suspiciously close to.
// The valuation matches sales to lots by description, so "TELEFONCA" beside "TELEFONICA" would
// silently start another security. Texts are Windows-1252 bytes; comparisons ignore case and
// accents ("telefónica" matches "TELEFONICA") and leading and trailing blanks. Pure functions
// and a sorted index, no table: the document feeds them.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The text as compared: upper case, accents dropped (Á, à, ä → A; Ç → C; Ñ → N; ...), without
// leading and trailing blanks. One byte gives one byte, so a prefix of the text folds to the
// prefix of its fold.
std::string ClaveDescripcion(std::string_view cp1252);

// Levenshtein distance (insertions, deletions, substitutions, one each) between a and b,
// compared byte by byte; once it exceeds `limite` the search stops and limite + 1 is returned.
int DistanciaEdicion(std::string_view a, std::string_view b, int limite);

// A set of descriptions (trimmed, each once) kept in the order of their keys, so the ones that
// start with a text are found by two binary searches: fast enough for every key typed with
// thousands of descriptions.
class CIndiceDescripciones {
 public:
  // Adds a description (trimmed; an empty or already held one is ignored).
  void Anadir(std::string_view descripcion);
  // Adds many at once: one sort instead of one insertion each.
  void AnadirVarias(const std::vector<std::string>& descripciones);
  void Vaciar() { entradas.clear(); }
  size_t Tamano() const { return entradas.size(); }
  // The exact (trimmed) text is held.
  bool Contiene(std::string_view descripcion) const;
  // Appends to *salida, in order of key then text, the descriptions whose key starts with the key
  // of `prefijo`, skipping those `excluir` holds (may be null), until *salida has `maximo`.
  void Buscar(std::string_view prefijo, size_t maximo, std::vector<std::string>* salida,
              const CIndiceDescripciones* excluir = nullptr) const;
  // (key, text) pairs in order.
  const std::vector<std::pair<std::string, std::string>>& Entradas() const { return entradas; }

 private:
  std::vector<std::pair<std::string, std::string>> entradas;
};

// The completions of `tecleado`: the holder's own descriptions that start with it (case and
// accents aside), then those of the other holders, each group alphabetical; at most `maximo`.
// An empty `tecleado` gives every description in that order.
std::vector<std::string> Completaciones(std::string_view tecleado,
                                        const CIndiceDescripciones& propias,
                                        const CIndiceDescripciones& todas, size_t maximo);

// The holder's own description that `descripcion` is within two letters of, when `descripcion`
// itself is not one the holder uses (exactly, as the valuation compares them); empty when there
// is none, the text is empty, or it is so short that two letters would make it any other. The
// closest wins; among equally close ones, the first alphabetically.
std::string DescripcionParecida(std::string_view descripcion, const CIndiceDescripciones& propias);
