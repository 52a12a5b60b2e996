#pragma once
// CMapaHash is the document's map from a text to a value, kept in 17 buckets exactly as the
// program's order of holders and of securities needs: the bucket of a key is h modulo 17, where
// h starts at 0 and becomes h * 33 + byte for every byte of the key taken as a signed 8-bit
// value, in unsigned 32-bit arithmetic. A new key goes to the head of its bucket; a key already
// present keeps its place and takes the new value. Walking the map visits bucket 0 to 16, each
// from its head, so the key inserted last in a bucket comes first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <typename T>
class CMapaHash {
 public:
  static constexpr unsigned kCubetas = 17;

  static unsigned Cubeta(std::string_view clave) {
    uint32_t h = 0;
    for (char c : clave)
      h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h % kCubetas;
  }

  T* Buscar(std::string_view clave) {
    auto& cubeta = cubetas[Cubeta(clave)];
    for (auto& par : cubeta)
      if (par.first == clave) return &par.second;
    return nullptr;
  }
  const T* Buscar(std::string_view clave) const {
    return const_cast<CMapaHash*>(this)->Buscar(clave);
  }

  T& Poner(const std::string& clave, T valor) {
    if (T* existente = Buscar(clave)) {
      *existente = std::move(valor);
      return *existente;
    }
    // The head of a bucket is the back of its vector.
    auto& cubeta = cubetas[Cubeta(clave)];
    cubeta.emplace_back(clave, std::move(valor));
    ++tamano;
    return cubeta.back().second;
  }

  bool Quitar(std::string_view clave) {
    auto& cubeta = cubetas[Cubeta(clave)];
    for (auto it = cubeta.begin(); it != cubeta.end(); ++it) {
      if (it->first == clave) {
        cubeta.erase(it);
        --tamano;
        return true;
      }
    }
    return false;
  }

  void Vaciar() {
    for (auto& cubeta : cubetas) cubeta.clear();
    tamano = 0;
  }

  std::size_t Tamano() const { return tamano; }
  bool Vacio() const { return tamano == 0; }

  // f(const std::string& clave, T& valor), in the map's order.
  template <typename F>
  void Recorrer(F&& f) {
    for (auto& cubeta : cubetas)
      for (auto it = cubeta.rbegin(); it != cubeta.rend(); ++it) f(it->first, it->second);
  }
  template <typename F>
  void Recorrer(F&& f) const {
    for (const auto& cubeta : cubetas)
      for (auto it = cubeta.rbegin(); it != cubeta.rend(); ++it) f(it->first, it->second);
  }

 private:
  std::array<std::vector<std::pair<std::string, T>>, kCubetas> cubetas;
  std::size_t tamano = 0;
};
