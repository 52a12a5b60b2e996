/*
 * Carries steps and answers over two pipes: a step goes down as an int32_t, and its answer comes
 * back as a uint32_t byte count followed by that many bytes. The forked child loops inside the
 * constructor and leaves through _exit, so it never runs on into the test's code. A pid_ of -1
 * means there is no process to ask or wait for.
 */
#include <cstring>

#include "child_process.h"

namespace xbase::testing {
namespace {

constexpr int kWaitMs = 20000;

bool WriteAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The timeout bounds each poll, not the whole message; a negative one skips poll and lets read
// block.
bool ReadAll(int fd, void* data, size_t n, int timeout_ms) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    struct pollfd pfd {
      fd, POLLIN, 0
    };
    if (timeout_ms >= 0 && ::poll(&pfd, 1, timeout_ms) <= 0) return false;
    ssize_t r = ::read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

int WaitBounded(pid_t pid) {
  int status = 0;
  for (int waited = 0; waited < kWaitMs; waited += 10) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    // A child ended by SIGKILL (9) gives 137, which WaitForEnd turns back into 9.
    if (r == pid) return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

}  // namespace

Child::Child(std::function<std::string(int)> body) {
  int down[2], up[2];
  if (::pipe(down) != 0 || ::pipe(up) != 0) return;
  pid_ = ::fork();
  // If the child kept down[1] open, its read could never see end of file once the parent is gone.
  if (pid_ == 0) {
    ::close(down[1]);
    ::close(up[0]);
    for (;;) {
      int32_t step = 0;
      if (!ReadAll(down[0], &step, sizeof step, -1) || step < 0) ::_exit(0);
      const std::string answer = body(step);
      const uint32_t n = static_cast<uint32_t>(answer.size());
      if (!WriteAll(up[1], &n, sizeof n) || !WriteAll(up[1], answer.data(), n)) ::_exit(1);
    }
  }
  ::close(down[0]);
  ::close(up[1]);
  to_child_ = down[1];
  from_child_ = up[0];
}

Child::~Child() {
  if (pid_ > 0) {
    const int32_t stop = -1;
    WriteAll(to_child_, &stop, sizeof stop);
    WaitBounded(pid_);
  }
  if (to_child_ >= 0) ::close(to_child_);
  if (from_child_ >= 0) ::close(from_child_);
}

std::string Child::Do(int step) {
  if (pid_ <= 0) return "no child";
  const int32_t s = step;
  uint32_t n = 0;
  if (!WriteAll(to_child_, &s, sizeof s) || !ReadAll(from_child_, &n, sizeof n, kWaitMs)) {
    return "timeout";
  }
  std::string answer(n, '\0');
  if (n > 0 && !ReadAll(from_child_, answer.data(), n, kWaitMs)) return "timeout";
  return answer;
}

void Child::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // The pid is reaped, so the destructor must not wait for it again; it still closes the pipes.
  pid_ = -1;
}

int Child::WaitForEnd() {
  if (pid_ <= 0) return -1;
  const int result = WaitBounded(pid_);
  pid_ = -1;
  return result > 128 ? result - 128 : 0;
}

int RunInChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  // _exit skips the exit handlers and stdio flushing inherited from the test process.
  if (pid == 0) ::_exit(body());
  return WaitBounded(pid);
}

}  // namespace xbase::testing
