/*
 * Forks and execs a program with its three standard streams on pipes, then serves all of them from
 * one poll loop until both outputs reach end of file or the time runs out, and reaps the child.
 * Feeding the input and draining the outputs in the same loop avoids the deadlock in which each
 * process waits on a full pipe.
 */
#include "ejecutar.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern char** environ;

CEjecucion Ejecutar(const std::vector<std::string>& argumentos, const std::string& entrada,
                    const std::vector<std::string>& entorno_extra, int segundos) {
  CEjecucion r;
  // A program that ends before reading all its input must not take the test down with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return r;
  const pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // The child must drop its copy of in[1] too, or its standard input would never reach end of
    // file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    for (const std::string& v : entorno_extra) ::putenv(const_cast<char*>(v.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs the closing null, and argv[0] doubles as the path: there is no PATH search.
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  // in[1] is non-blocking, so a large input goes out in pieces over several turns; escrito counts
  // the bytes already accepted.
  size_t escrito = 0;
  if (entrada.empty()) {
    ::close(in[1]);
    in[1] = -1;
  }
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  int abiertos = 2;
  while (abiertos > 0) {
    const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(
                           limite - std::chrono::steady_clock::now())
                           .count();
    if (queda <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    // poll skips entries with a negative fd, so an output already closed can keep its slot.
    pollfd p[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    const int n = ::poll(p, in[1] >= 0 ? 3 : 2, static_cast<int>(queda));
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t leidos = ::read(p[i].fd, buffer, sizeof buffer);
      if (leidos <= 0) {
        ::close(p[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --abiertos;
      } else {
        (i == 0 ? r.salida : r.errores).append(buffer, static_cast<size_t>(leidos));
      }
    }
    if (in[1] >= 0 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t w = ::write(in[1], entrada.data() + escrito, entrada.size() - escrito);
      if (w > 0) escrito += static_cast<size_t>(w);
      // Closing the pipe after the last byte is what gives the program its end of input.
      if (w < 0 || escrito == entrada.size()) {
        ::close(in[1]);
        in[1] = -1;
      }
    }
  }
  for (int fd : {in[1], out[0], err[0]})
    if (fd >= 0) ::close(fd);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  // A failed exec shows as 127; death by a signal, the time limit's SIGKILL included, gives -1.
  r.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  return r;
}
