// libFuzzer target for the results-file reader: any bytes, as a file on disk, must read back as
// whole 72-byte records without a crash, and every row read must re-encode to the bytes the
// reader took from (its texts cut at their NUL) and give cell texts without reading past them.
//
// Built by CMake with -DTARVIMO_FUZZ=ON (clang); scripts/fuzz runs it on corpus/resultados.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/resultado.h"

namespace {

std::string RutaTemporal() {
  static std::string ruta = [] {
    char plantilla[] = "/tmp/resultados-fuzz-XXXXXX";
    const int fd = mkstemp(plantilla);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(plantilla);
  }();
  return ruta;
}

// The bytes of a record as the writer would give them back: texts up to their NUL (at most 15
// and 8 bytes), the rest of each text field and the filler zero.
void Normalizar(const unsigned char* origen, unsigned char* destino) {
  std::memcpy(destino, origen, TAMANO_RESULTADO);
  auto cortar = [&](size_t pos, size_t tamano) {
    size_t n = 0;
    while (n < tamano - 1 && origen[pos + n] != 0) ++n;
    std::memset(destino + pos + n, 0, tamano - n);
  };
  cortar(POS_DESCRIP, 16);
  cortar(POS_FECHA_TRANS, 9);
  cortar(POS_FECHA_ADQ, 9);
  std::memset(destino + 41, 0, 3);
  std::memset(destino + 66, 0, 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
  const std::string ruta = RutaTemporal();
  FILE* f = std::fopen(ruta.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (tamano > 0 && std::fwrite(datos, 1, tamano, f) != tamano) std::abort();
  std::fclose(f);

  std::vector<CResultado> filas;
  if (!LeerResultados(ruta, &filas)) std::abort();
  if (filas.size() != tamano / TAMANO_RESULTADO) std::abort();
  const std::vector<CResultado> en_memoria = DecodificarResultados(datos, tamano);
  if (en_memoria.size() != filas.size()) std::abort();

  const std::string cabecera = "cabecera";
  size_t largo_esperado = cabecera.size() + 1;
  for (size_t i = 0; i < filas.size(); ++i) {
    unsigned char esperado[TAMANO_RESULTADO];
    Normalizar(datos + i * TAMANO_RESULTADO, esperado);
    const auto bytes = CodificarResultado(filas[i]);
    if (std::memcmp(bytes.data(), esperado, TAMANO_RESULTADO) != 0) std::abort();
    if (std::memcmp(CodificarResultado(en_memoria[i]).data(), esperado, TAMANO_RESULTADO) != 0)
      std::abort();
    const auto celdas = TextosCeldas(filas[i]);
    if (celdas[2].size() != 10 || celdas[3].size() != 10) std::abort();
    for (const std::string& celda : celdas) largo_esperado += celda.size() + 1;
    largo_esperado += 1;
  }
  if (TextoPortapapeles(filas, cabecera).size() != largo_esperado) std::abort();
  return 0;
}
