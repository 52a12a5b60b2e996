#pragma once
// The commands of tarvimo-cli on one document: each takes its words (the command name first),
// answers on standard output (UTF-8) and returns the exit status: 0 done, 1 refused or failed
// (a table or index it reads that is missing, damaged or refused fails it too), 2 wrong usage,
// 3 (valorar, explicar, avisos) the valuation found an inconsistency. A command that changes a
// holder opens it first with its portfolio lock, as selecting it in the holder tree does.

#include <string>
#include <vector>

class CDoc;
class CEntornoTerminal;

inline constexpr int SALIDA_BIEN = 0;
inline constexpr int SALIDA_FALLO = 1;
inline constexpr int SALIDA_USO = 2;
inline constexpr int SALIDA_INCONSISTENTE = 3;

// Why the system did not let us read a file, in the user's words (strerror speaks English).
std::string MotivoLectura(int error);

class CComandos {
 public:
  CComandos(CEntornoTerminal& entorno, CDoc& doc);

  // Runs one command. `confirmado`: the user already said yes to deleting (--si).
  int Ejecutar(const std::vector<std::string>& palabras, bool confirmado);
  // Reads commands from standard input until its end; 0 when every command succeeded.
  int Sesion(bool confirmado);

 private:
  int Titulares();
  int NuevoTitular(const std::vector<std::string>& args);
  int Renombrar(const std::string& viejo, const std::string& nuevo);
  int BorrarTitular(const std::string& nombre, bool confirmado);
  int Operaciones(const std::string& nombre);
  int Anadir(const std::vector<std::string>& args);
  // Streams the file twice: checks every row, then stores them as one change (CImportacion).
  // `latin1`: the file is Latin-1 / Windows-1252, not UTF-8; `repetir`: a file whose rows the
  // holder all has already is imported anyway.
  int Importar(const std::string& nombre, const std::string& fichero, bool latin1, bool repetir);
  int BorrarOperacion(const std::string& nombre, const std::string& numero);
  int Reorganizar();
  int Valorar(const std::string& nombre);
  int Resultados(const std::vector<std::string>& args);
  // Values the holder keeping the trail and prints the explanation of every row (of one group,
  // or row N of it), each followed by its two-month warning when it has one.
  int Explicar(const std::vector<std::string>& args);
  // Values the holder and prints every loss row with a two-month warning and its purchases.
  int Avisos(const std::string& nombre);
  // Values the holder and prints what it holds at the end of 1999: per security, a line with its
  // shares and remaining acquisition value, then one line per lot (date, shares, value); with
  // `csv`, the same lots as a spreadsheet's CSV.
  int Cartera(const std::string& nombre, bool csv);
  int Abrir(const std::string& nombre);
  int Cerrar();

  // Opens the holder (UTF-8 name) with its portfolio lock and makes it current; false (message
  // shown) when it does not exist or another copy has it open.
  bool AbrirTitular(const std::string& nombre_utf8);
  // False (said) when the last valuation could not store its results files; `hecho` says what
  // the command did store before it, so that a script does not do it twice.
  bool ResultadosGuardados(const std::string& hecho = "");
  // The holder's operations could not be read (said): a valuation of none would pass for one
  // without sales, so none is run, and `resultados` shows no older one.
  bool OperacionesIlegibles(int fallos_antes);
  // The name the tree would accept for a holder (KD00005/KD00009 shown otherwise).
  bool NombreValido(const std::string& nombre);

  CEntornoTerminal& entorno;
  CDoc& doc;
};
