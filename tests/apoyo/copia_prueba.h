#pragma once
// CCopiaPrueba is a copy of the program driven at random, for the tests with many copies and
// with crashes: one document on a machine of its own (CPuestoPrueba), with holders of its own
// named after its number ("C3T1", "C3T2", ...), on which it creates holders, opens them with the
// portfolio lock, appends, changes and deletes operations, values them and deletes holders, as a
// user at the holder tree and the operations grid would. It keeps its own record of what it
// believes stored, built only from what the document's operations answered (for a delete, which
// answers nothing, from what its list then holds), and checks on every open and after every change
// that the document shows exactly that. Each change is announced to a sink before it starts
// and when it returned, so that a parent that kills the copy knows which changes had returned:
//
//   B <tab> kind <tab> ...   a change starts: T holder name | A id op | C id old-key op |
//                            D id key | V id | X id | R
//   E <tab> kind [...]       it returned done (T: name and identifier of the new holder)
//   N <tab> kind             it returned refused, nothing changed
//
// where an op is descrip, operac, fecha, ntitul_1 and importe separated by tabs and a key is
// those five joined by "|". Lives in the process that stands for the copy; one thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "document/doc.h"
#include "entorno_prueba.h"
#include "puesto_prueba.h"
#include "tablas_prueba.h"

class CCopiaPrueba {
 public:
  struct CTitular {
    std::string nombre;
    std::string id;
    bool vivo = true;
    std::multiset<std::string> operaciones;  // keys (ClaveOperacion) of its live operations
  };

  // numero names its holders and sets its amounts apart from every other copy's (each amount
  // it types is unique); avisar receives the announcements.
  CCopiaPrueba(const CPuestoPrueba& puesto, int numero, uint32_t semilla,
               std::function<void(const std::string&)> avisar);
  ~CCopiaPrueba();

  // Creates the environment and the document (as the program starts) and, the first time,
  // takes as its own the holders named after its number that the tables hold, with their
  // operations. Later (after Terminar) it checks that its holders are still there. False when
  // the document could not be created.
  bool Iniciar();
  // Closes the current holder and the document, as the program ends.
  void Terminar();

  // One change at random: create, open, append, change, delete, value, delete a holder.
  void Paso();
  // One change at random on the current holder only (append, change, delete, value), so that
  // its lock is never let go.
  void PasoEnElTitularActual();
  // Closes the current holder (the root of the tree is selected).
  void Cerrar();
  // Opens the holder with its portfolio lock and makes it current, checking what it shows.
  // False when another copy held it or its operations could not be read.
  bool Abrir(const std::string& id);
  // Tries to open a holder of another copy, as a click on it in the tree would, and gives it
  // back at once when the lock was free. True when the lock was obtained.
  bool Entrometerse(const std::string& nombre);
  // The data reorganisation. *tablas gets the tables it rebuilt ("CARTERAS", "OPERACIONES");
  // true when every message shown was one that a refused table explains.
  bool Reorganizar(std::vector<std::string>* tablas);

  CDoc& Doc() { return *doc; }
  CEntornoPrueba& Entorno() { return *entorno; }
  const std::string& Actual() const { return actual; }  // id of the current holder, or empty
  const std::map<std::string, CTitular>& Titulares() const { return titulares; }

  // Told of the portfolio lock: with the id it holds after it obtained one, with empty text
  // before it does anything that may give it up.
  std::function<void(const std::string& id)> alCambiarCandado;

  // What went wrong that the copy's rules do not explain; the test fails on any of them.
  std::vector<std::string> fallos;
  // Changes done and refused, by kind; messages KD00008 (rows renumbered by a reorganisation).
  std::map<std::string, int> hechos, rechazados;
  int renumeradas = 0;

  // The key of an operation: descrip and operac without trailing blanks, fecha, ntitul_1 and
  // importe, joined by "|".
  static std::string ClaveOperacion(const COperacion& op);
  // The same key, from a row of OPERACIONES as the file holds it (a date that is not all
  // digits reads as the blank date).
  static std::string ClaveOperacion(const CFilaLeida& fila);

 private:
  int Azar(int n) { return static_cast<int>(azar() % static_cast<uint32_t>(n)); }
  // An operation typed as the grid takes it (ComprobarEntrada), with a new amount; with the
  // code and the description given when they are not empty.
  COperacion Teclear(const std::string& codigo = "", const std::string& valor = "");
  // Where the messages of a change start; resets the count of retries.
  size_t Empezar();
  void Avisar(const std::string& linea) { avisar(linea); }
  // Messages shown since `desde` that are not among `admitidas`, each one a failure.
  void Comprobar(size_t desde, const std::set<std::string>& admitidas, const std::string& que);
  // Whether, since `desde`, the user refused a retry (WIN055 or WIN046 answered no) or a row
  // was found renumbered (KD00008): what explains a refused change.
  bool Explicado(size_t desde) const;
  void Candado(const std::string& id);
  // Compares the document's list with the record of the current holder.
  void ComprobarLista(const std::string& que);

  void CrearTitular();
  void Anadir();
  void Cambiar();
  void Borrar();
  void Valorar();
  void BorrarTitular();

  const CPuestoPrueba& puesto;
  int numero;
  std::mt19937 azar;
  std::function<void(const std::string&)> avisar;
  std::unique_ptr<CEntornoPrueba> entorno;
  std::unique_ptr<CDoc> doc;
  bool iniciada = false;
  std::map<std::string, CTitular> titulares;  // by identifier
  std::string actual;
  int siguienteTitular = 1;
  int64_t siguienteImporte = 0;
  std::vector<bool> negativas;  // for each message shown: whether the user declined a retry
  int reintentos = 0;           // retries answered during the current change
  bool responderNo = false;     // declines every retry (the reorganisation never waits)
};
