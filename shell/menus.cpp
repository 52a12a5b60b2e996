/*
 * Turns line-based resource text into a tree of menu elements or a map of shortcut keys. Both
 * readers go line by line, share LeerId for the command number and decode the rest of the line
 * from Windows-1252. The menu reader keeps a stack of open popups, so nesting follows the "popup"
 * and "end" lines.
 */
#include "shell/menus.h"

#include <sstream>

#include "grid/texto.h"

namespace {

bool LeerId(const std::string& texto, size_t* i, int* id) {
  // Stops as soon as n passes 65535, so a long run of digits can't overflow: "70000" is refused.
  long n = 0;
  const size_t inicio = *i;
  while (*i < texto.size() && texto[*i] >= '0' && texto[*i] <= '9' && n <= 0xFFFF)
    n = n * 10 + (texto[(*i)++] - '0');
  if (*i == inicio || n > 0xFFFF) return false;
  *id = static_cast<int>(n);
  return true;
}

}  // namespace

std::vector<CElementoMenu> LeerMenu(const std::string& datos) {
  std::vector<CElementoMenu> raiz;
  // The popups being filled, innermost last.
  std::vector<std::vector<CElementoMenu>*> pila{&raiz};
  std::istringstream entrada(datos);
  std::string linea;
  while (std::getline(entrada, linea)) {
    std::vector<CElementoMenu>& destino = *pila.back();
    if (linea == "end") {
      // The root is never popped, so a surplus "end" does no harm.
      if (pila.size() > 1) pila.pop_back();
    } else if (linea == "separator") {
      if (pila.size() > 1) destino.push_back({CElementoMenu::SEPARADOR, 0, {}, {}});
    } else if (linea.rfind("popup ", 0) == 0) {
      destino.push_back({CElementoMenu::POPUP, 0, DesdeCp1252(linea.substr(6)), {}});
      // This pointer stays valid because only the innermost list grows: the parent gets no new
      // elements until "end" pops the child.
      pila.push_back(&destino.back().hijos);
    } else if (linea.rfind("item ", 0) == 0 && pila.size() > 1) {
      size_t i = 5;
      int id = 0;
      if (!LeerId(linea, &i, &id) || i >= linea.size() || linea[i] != ' ') continue;
      destino.push_back({CElementoMenu::ORDEN, id, DesdeCp1252(linea.substr(i + 1)), {}});
    }
  }
  return raiz;
}

std::map<int, QKeySequence> LeerAceleradores(const std::string& datos) {
  std::map<int, QKeySequence> teclas;
  std::istringstream entrada(datos);
  std::string linea;
  while (std::getline(entrada, linea)) {
    size_t i = 0;
    int id = 0;
    if (!LeerId(linea, &i, &id) || i >= linea.size() || linea[i] != ' ') continue;
    const QKeySequence tecla =
        QKeySequence::fromString(DesdeCp1252(linea.substr(i + 1)), QKeySequence::PortableText);
    // A later line with the same id replaces the earlier key.
    if (!tecla.isEmpty()) teclas[id] = tecla;
  }
  return teclas;
}
