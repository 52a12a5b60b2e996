/*
 * Forks a child and joins it to the parent by two one-way pipes; each side sets leer and escribir
 * to its own ends, so Avisar and Esperar work the same in both. Text travels as lines, and
 * pendiente keeps whatever was read beyond the line returned. In the parent, pid is positive until
 * the child has been reaped, so a later call cannot signal a reused pid.
 */
#include "proceso_hijo.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

CProcesoHijo::CProcesoHijo(std::function<int(CProcesoHijo&)> funcion) {
  int haciaHijo[2];
  int haciaPadre[2];
  if (::pipe(haciaHijo) != 0 || ::pipe(haciaPadre) != 0) throw std::runtime_error("pipe");
  pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // The child never leaves this block: _exit skips destructors and exit handlers, so it cannot
    // delete directories owned by objects it inherited from the parent.
    enHijo = true;
    ::close(haciaHijo[1]);
    ::close(haciaPadre[0]);
    leer = haciaHijo[0];
    escribir = haciaPadre[1];
    int resultado = 1;
    try {
      resultado = funcion(*this);
    } catch (...) {
      resultado = 99;
    }
    ::_exit(resultado);
  }
  ::close(haciaHijo[0]);
  ::close(haciaPadre[1]);
  leer = haciaPadre[0];
  escribir = haciaHijo[1];
}

CProcesoHijo::~CProcesoHijo() {
  if (!enHijo && pid > 0) Matar();
  if (leer >= 0) ::close(leer);
  if (escribir >= 0) ::close(escribir);
}

void CProcesoHijo::Avisar(const std::string& linea) {
  const std::string texto = linea + "\n";
  size_t hecho = 0;
  while (hecho < texto.size()) {
    const ssize_t n = ::write(escribir, texto.data() + hecho, texto.size() - hecho);
    if (n <= 0) return;
    hecho += static_cast<size_t>(n);
  }
}

std::string CProcesoHijo::Esperar(int segundos) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  for (;;) {
    // Buffered lines are served before the deadline is looked at: a read that brought "a\nb\n"
    // answers two calls.
    const size_t fin = pendiente.find('\n');
    if (fin != std::string::npos) {
      std::string linea = pendiente.substr(0, fin);
      pendiente.erase(0, fin + 1);
      return linea;
    }
    const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    // The deadline covers the whole line, not each read; a partial line stays in pendiente for the
    // next call.
    if (queda.count() <= 0) return "";
    pollfd p{leer, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(queda.count())) <= 0) return "";
    char buffer[256];
    const ssize_t n = ::read(leer, buffer, sizeof buffer);
    if (n <= 0) return "";
    pendiente.append(buffer, static_cast<size_t>(n));
  }
}

int CProcesoHijo::Terminar(int segundos) {
  if (pid <= 0) return -1;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  for (;;) {
    int estado = 0;
    // With WNOHANG waitpid returns 0 while the child still runs, hence the 5 ms sleep between
    // tries.
    const pid_t r = ::waitpid(pid, &estado, WNOHANG);
    if (r == pid) {
      pid = -1;
      return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    }
    if (std::chrono::steady_clock::now() >= limite) {
      Matar();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void CProcesoHijo::Matar() {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  pid = -1;
}
