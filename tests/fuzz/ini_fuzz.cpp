// libFuzzer target for the settings file's reading and editing (store/ini.h). Built by CMake
// with -DTARVIMO_FUZZ=ON (clang); scripts/fuzz runs it on corpus/ini.
//
// The input is the file's bytes, then NUL, section, NUL, key, NUL, value (missing parts take
// fixed defaults). Besides not crashing, a write must read back as written, leave another key
// as it was, and change nothing when repeated or refused.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/ini.h"

namespace {

std::string_view Parte(std::string_view* resto, std::string_view defecto) {
  if (resto->empty()) return defecto;
  const size_t nul = resto->find('\0');
  const std::string_view parte = resto->substr(0, nul);
  resto->remove_prefix(nul == std::string_view::npos ? resto->size() : nul + 1);
  return parte;
}

bool IgualesSinCaso(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
  }
  return true;
}

void Exigir(bool condicion) {
  if (!condicion) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
  std::string_view resto(reinterpret_cast<const char*>(datos), tamano);
  const std::string contenido(Parte(&resto, ""));
  const std::string seccion(Parte(&resto, "Idioma"));
  const std::string clave(Parte(&resto, "IdiomaV"));
  const std::string valor(resto);

  CIni ini(contenido);
  const auto antes = ini.Valor(seccion, clave);
  EnteroDeValor(antes, 50);
  const bool otra_clave =
      !(IgualesSinCaso(seccion, "Directorios") && IgualesSinCaso(clave, "DirBDRed"));
  const auto testigo = ini.Valor("Directorios", "DirBDRed");

  if (!ini.Fijar(seccion, clave, valor)) {
    Exigir(ini.Contenido() == contenido);
    return 0;
  }
  Exigir(ini.Valor(seccion, clave) == valor);
  if (otra_clave) Exigir(ini.Valor("Directorios", "DirBDRed") == testigo);
  const std::string una_vez = ini.Contenido();
  Exigir(ini.Fijar(seccion, clave, valor));
  Exigir(ini.Contenido() == una_vez);
  return 0;
}
