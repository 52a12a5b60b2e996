// The bash completion of tarvimo-cli, run in a real bash: its commands come from the program's
// own --help, the holder names from the installation the typed --ini names, quoted whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directorio_temporal.h"
#include "ejecutar.h"

namespace {

const std::string kBin = std::string(TARVIMO_BINARY_DIR) + "/bin";
const std::string kCompletado =
    std::string(TARVIMO_SOURCE_DIR) + "/paquete/tarvimo-cli.bash-completion";

// What the completion offers for the words typed (the last one being completed), one per line.
std::string Ofrece(const std::vector<std::string>& palabras) {
  std::string linea;
  for (const std::string& p : palabras) linea += " '" + p + "'";
  const std::string guion = "shopt -s extglob; source '" + kCompletado +
                            "'; COMP_WORDS=(tarvimo-cli" + linea +
                            "); COMP_CWORD=" + std::to_string(palabras.size()) +
                            "; _tarvimo_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
  const CEjecucion r =
      Ejecutar({"/bin/bash", "--norc", "-c", guion}, "", {"PATH=" + kBin + ":/usr/bin:/bin"});
  EXPECT_EQ(r.estado, 0) << r.errores;
  return r.salida;
}

TEST(Completado, OrdenesTitularesYGrupos) {
  CDirectorioTemporal dir;
  const std::string ini = dir.Ruta() + "t.INI";
  for (const std::vector<std::string>& orden :
       {std::vector<std::string>{"instalar", dir.Ruta() + "inst"},
        {"nuevo-titular", "FAMILIA GARCIA"},
        {"nuevo-titular", "FERNANDO"},
        {"nuevo-titular", "ANA"}}) {
    std::vector<std::string> argumentos = {kBin + "/tarvimo-cli", "--ini", ini};
    argumentos.insert(argumentos.end(), orden.begin(), orden.end());
    ASSERT_EQ(Ejecutar(argumentos).estado, 0) << orden[0];
  }
  struct Caso {
    std::vector<std::string> palabras;
    std::string ofrecido;
  };
  const std::vector<Caso> casos = {
      {{"val"}, "valorar\n"},
      {{"nuevo"}, "nuevo-titular\n"},
      {{"--ini", ini, "valorar", "F"}, "FAMILIA\\ GARCIA\nFERNANDO\n"},
      {{"--ini", ini, "explicar", "A"}, "ANA\n"},
      {{"--ini", ini, "explicar", "ANA", ""}, "F2\nF3\n"},
      {{"--ini", ini, "resultados", "F"}, "F2\nF3\n"},
      {{"--ini", ini, "importar", "ANA", TARVIMO_SOURCE_DIR "/ejemplos/familia"},
       TARVIMO_SOURCE_DIR "/ejemplos/familia-garcia.csv\n"},
      {{"--ini", ini, "importar", "ANA", "x.csv", "--l"}, "--latin1\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.palabras.back());
    EXPECT_EQ(Ofrece(c.palabras), c.ofrecido);
  }
  // Every command of the program's own list is offered.
  const std::string todas = Ofrece({""});
  for (const char* orden : {"instalar", "titulares", "importar", "resultados", "avisos", "sesion"})
    EXPECT_NE(todas.find(std::string(orden) + "\n"), std::string::npos) << orden;
}

}  // namespace
