// libFuzzer target for the language library loader, RellenarTexto and the text conversion
// (store/recursos.h, store/codificacion.h). Built by CMake with -DTARVIMO_FUZZ=ON (clang);
// scripts/fuzz runs it on corpus/recursos.
//
// The input is a library image (loaded as given and with its CRC made right), and also a
// resource text to fill and convert. A valid image must answer every number it lists; an
// invalid one must fail with EINVAL and leave the Castilian set serving.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/codificacion.h"
#include "store/recursos.h"

namespace {

void Exigir(bool condicion) {
  if (!condicion) std::abort();
}

void Cargar(const std::string& imagen) {
  CRecursos r;
  long error = -1;
  if (r.CargarContenido(imagen, &error)) {
    Exigir(error == 0 && r.HayBiblioteca());
    for (int n : r.NumerosBiblioteca()) {
      Exigir(r.EnBiblioteca(n));
      Exigir(r.Cadena(n).find('\0') == std::string::npos);
    }
  } else {
    Exigir(error == EINVAL && !r.HayBiblioteca());
    Exigir(r.Cadena(126) == CRecursos::CadenaCastellana(126));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
  const std::string entrada(reinterpret_cast<const char*>(datos), tamano);

  Cargar(entrada);
  // Mutations rarely keep the CRC right; a resealed copy lets them reach the checks behind it.
  if (entrada.size() >= formato_rkd::kTamCabecera) {
    std::string resellada = entrada;
    const uint32_t crc = formato_rkd::CrcDeImagen(resellada);
    for (int i = 0; i < 4; ++i)
      resellada[formato_rkd::kPosCrc + i] = static_cast<char>(crc >> (8 * i));
    Cargar(resellada);
  }

  const std::string relleno = RellenarTexto(entrada, {1, "texto", -5L, 42});
  size_t porcientos = 0;
  for (char c : entrada) porcientos += c == '%';
  Exigir(Marcadores(entrada).size() <= porcientos);
  Exigir(relleno.size() <= entrada.size() + porcientos * 1001);

  // Every byte but the five undefined ones comes back through UTF-8; those come back as "?".
  std::string esperado = entrada;
  for (char& c : esperado) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) c = '?';
  }
  Exigir(DeUtf8(AUtf8(entrada)) == esperado);
  MayusculasCp1252(entrada);
  DeUtf8(entrada);
  return 0;
}
