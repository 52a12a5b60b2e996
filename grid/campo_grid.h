#pragma once
// CCampoGrid is one column of a grid view, as its row of the field dictionary describes it: the
// heading, the type letter, the width, the help topic and the edit rules, bound while a record
// is on show to one field of that record, whose value it turns into cell text and back. Columns
// whose values come from a fixed list keep the lines of their code table (.TAB). The grid view
// owns its descriptors; this half is Qt-free (texts are Windows-1252 bytes). Interface thread.

#include <string>
#include <vector>

class CEntorno;

// The fourteen type letters a dictionary row may give; any other makes a column that shows and
// accepts nothing.
inline constexpr const char* TIPOS_CAMPO = "9ABDEFNXCLTIP0";

class CCampoGrid {
 public:
  // Binds the descriptor to a text field (types A, B, C, D, F, I, L, T, X) or a number field
  // (9, N, P) of the record on show; the other kind of binding is dropped. REQUIRES: the field
  // outlives the binding (Desenlazar, or another Enlazar).
  void Enlazar(std::string* campo);
  void Enlazar(double* campo);
  void Desenlazar();
  bool Enlazado() const { return enlaceTexto != nullptr || enlaceNumero != nullptr; }

  // Builds `texto` from the bound value by the rules of the type.
  void Mostrar();
  const std::string& Texto() const { return texto; }
  // The text Mostrar would build were the bound field to hold `valor` (a text field's value for
  // the text types, a number's for 9, N and P; the other kind shows nothing). Needs no binding:
  // a view formats any record's field with it.
  std::string TextoDe(const std::string& valor) const;
  std::string TextoDe(double valor) const;
  // Stores a cell text into the bound value, then shows it again. False when the type takes no
  // value (0 and unknown letters) or nothing is bound; types B and E accept and store nothing.
  bool Asignar(const std::string& celda);
  bool Vaciar() { return Asignar(""); }

  // Code table lines: type C a description, type L the code (first CLAVETAB characters) and its
  // description (the rest of the line).
  void AgregarDescripcion(const std::string& linea);
  void AgregarCodigo(const std::string& linea);
  // Types C and L: `lista` from the code table (the text is ignored). Type T: an empty text
  // starts the list of values met again as "|"; another text is added to it. Others: empty.
  void ComponerLista(const std::string& valor);
  // Plain substring search of `lista`.
  bool EnLista(const std::string& valor) const;

  // The key rule of the type for one typed character (a Windows-1252 byte, or 8 Backspace and
  // 13 Enter): the character to put in the editor, or 0 to drop it.
  int FiltrarTecla(int caracter) const;
  // The widest data the column is meant to hold, in the characters whose width in the grid's
  // font gives the column's data width ("9" digits and "." group separators, "W" letters).
  std::string MuestraAncho() const;
  // Display format handed to the grid: "," for numbers, "dd/mm/yyyy" for dates, else empty.
  std::string FormatoColumna() const;
  // Edit mask: "00/00/0000" for dates, else empty.
  std::string MascaraColumna() const;
  bool TieneLista() const { return TIPODATO == 'C' || TIPODATO == 'L' || TIPODATO == 'T'; }
  bool EsNumero() const { return TIPODATO == '9' || TIPODATO == 'N' || TIPODATO == 'P'; }

  // Fields of the dictionary row.
  char TIPODATO = ' ';
  int TAMANO = 0;
  int decimales = 0;
  int INDICEAYUD = -1;
  bool SOLOSALIDA = false;
  std::string DESCLARGA;
  std::string DESCCORTA;
  int CLAVETAB = 0;
  std::string FICHEROTAB;
  char C_TRUE = 0;
  char C_FALSE = 0;
  // The column may be edited at present (a view switches it per record).
  bool editable = true;

  std::vector<std::string> codigos;
  std::vector<std::string> descripciones;
  std::string lista;

 private:
  bool TipoConocido() const;
  // The text of the value one of the two points to, by the rules of the type.
  std::string Formatear(const std::string* valorTexto, const double* valorNumero) const;

  std::string* enlaceTexto = nullptr;
  double* enlaceNumero = nullptr;
  std::string texto;
};

// Reads the columns of one grid from the dictionary table `tabla` (its name resolved by the
// table layer) in `directorio`, index `indice`: the rows from the one found by grid key +
// record type, for as long as tiporeg equals the record type. Appends them to *columnas; false,
// with nothing added, when the table cannot be opened or the key is not found (the table layer
// shows its own messages through entorno).
bool CargarDiccionario(CEntorno& entorno, const std::string& directorio, const std::string& tabla,
                       const std::string& indice, const std::string& clave_grid,
                       const std::string& tipo_registro, std::vector<CCampoGrid>* columnas);

// Reads the code table `directorio` + FICHEROTAB + ".TAB" (name resolved without regard to case)
// into a type C or L descriptor and composes its list. False, with the list as it was, when the
// file is missing or cannot be read; other types: false, nothing read.
bool LeerTablaCodigos(const std::string& directorio, CCampoGrid* campo);
