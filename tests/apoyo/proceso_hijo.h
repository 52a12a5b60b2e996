#pragma once
// CProcesoHijo runs a function in a forked child process, standing for another copy of the
// program on the same files, with two pipes to step the two processes in turn. Fork before the
// parent opens any table: a child must open its own files (a descriptor inherited from the
// parent would share the parent's locks). The child ends with the function's result as its exit
// status; a child that outlives its time limit is killed.

#include <functional>
#include <string>

class CProcesoHijo {
 public:
  // The function receives this object, to talk to the parent with Avisar/Esperar.
  explicit CProcesoHijo(std::function<int(CProcesoHijo&)> funcion);
  ~CProcesoHijo();
  CProcesoHijo(const CProcesoHijo&) = delete;
  CProcesoHijo& operator=(const CProcesoHijo&) = delete;

  // Either side: sends a line / waits for the next line from the other side (empty on timeout or
  // when the other side is gone).
  void Avisar(const std::string& linea);
  std::string Esperar(int segundos = 20);

  // Parent: waits for the child to end and returns its exit status (-1 killed or timed out).
  int Terminar(int segundos = 30);
  // Parent: kills the child at once with SIGKILL and reaps it.
  void Matar();
  int Pid() const { return pid; }

 private:
  int pid = -1;
  bool enHijo = false;
  int leer = -1;
  int escribir = -1;
  std::string pendiente;
};
