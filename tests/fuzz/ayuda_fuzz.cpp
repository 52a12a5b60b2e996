// libFuzzer target for the help book loader and its search (ayuda/libro.h). Built by CMake
// with -DTARVIMO_FUZZ=ON (clang); scripts/fuzz runs it on corpus/ayuda.
//
// The input is a book image (loaded as given and with its CRC made right), and also a page and a
// query for the text helpers. A valid book must answer every number it lists and find only
// numbers it has; an invalid one must fail with EINVAL and hold nothing.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ayuda/libro.h"
#include "store/recursos.h"

namespace {

void Exigir(bool condicion) {
  if (!condicion) std::abort();
}

void Cargar(const std::string& imagen, const std::string& consulta) {
  CLibroAyuda libro;
  long error = -1;
  if (libro.CargarContenido(imagen, &error)) {
    Exigir(error == 0 && libro.Cargado() && libro.Tiene(libro.Contenido()));
    const auto numeros = libro.Numeros();
    Exigir(std::is_sorted(numeros.begin(), numeros.end()));
    for (uint32_t n : numeros) {
      Exigir(libro.Tiene(n));
      Exigir(libro.Pagina(n).size() <= imagen.size());
      libro.Titulo(n);
    }
    for (uint32_t n : libro.Buscar(consulta))
      Exigir(std::binary_search(numeros.begin(), numeros.end(), n));
  } else {
    Exigir(error == EINVAL && !libro.Cargado() && libro.Pagina(0).empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
  const std::string entrada(reinterpret_cast<const char*>(datos), tamano);
  const std::string consulta = entrada.substr(0, std::min<size_t>(entrada.size(), 12));

  Cargar(entrada, consulta);
  // Mutations rarely keep the CRC right; a resealed copy lets them reach the checks behind it.
  if (entrada.size() >= formato_libro::kTamCabecera) {
    std::string resellada = entrada;
    const uint32_t crc = formato_rkd::CrcDeImagen(resellada);
    for (int i = 0; i < 4; ++i)
      resellada[formato_libro::kPosCrc + i] = static_cast<char>(crc >> (8 * i));
    Cargar(resellada, consulta);
  }

  // The text helpers take any bytes: markup cut anywhere, entities half written, broken UTF-8.
  const std::string visible = TextoVisible(entrada);
  Exigir(visible.size() <= entrada.size() * 4 + 4);
  Plegar(entrada);
  Plegar(visible);
  return 0;
}
