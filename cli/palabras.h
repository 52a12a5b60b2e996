#pragma once
// Splits a command line of a session into words as a shell does: blanks separate words, double
// or single quotes keep blanks together (a quote may start in the middle of a word), and a
// backslash outside single quotes takes the next character as it is. False for an unterminated
// quote.

#include <string>
#include <vector>

bool PartirPalabras(const std::string& linea, std::vector<std::string>* palabras);
