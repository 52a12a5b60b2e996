#pragma once
// The menus and accelerator tables of the language resources (resources/README.md: menus.txt)
// read into what the frame and the holder tree build their Qt menus from. The data come from
// CRecursos::Recurso in Windows-1252; a line that does not parse is skipped, so a damaged library
// costs a menu item, never the program.

#include <QKeySequence>
#include <QString>
#include <map>
#include <string>
#include <vector>

struct CElementoMenu {
  enum Clase { POPUP, ORDEN, SEPARADOR };
  Clase clase = ORDEN;
  int id = 0;
  QString texto;
  std::vector<CElementoMenu> hijos;  // of a popup
};

// The first-level popups of a menu resource, with their items.
std::vector<CElementoMenu> LeerMenu(const std::string& datos);

// Command id -> key of an accelerator table resource.
std::map<int, QKeySequence> LeerAceleradores(const std::string& datos);
