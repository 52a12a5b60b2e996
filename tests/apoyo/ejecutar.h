#pragma once
// Runs a program with arguments and an environment of its own, feeds its standard input and
// collects its standard output, standard error and exit status. For end-to-end tests of
// tarvimo-cli. A program that outlives the time limit is killed (estado -1).

#include <string>
#include <vector>

struct CEjecucion {
  std::string salida;
  std::string errores;
  int estado = -1;
};

CEjecucion Ejecutar(const std::vector<std::string>& argumentos, const std::string& entrada = "",
                    const std::vector<std::string>& entorno_extra = {}, int segundos = 60);
