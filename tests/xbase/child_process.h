#pragma once
// A second process for cross-process tests: forked from the test, it runs steps that the test
// asks for one at a time and answers each with a text, so the two processes take turns on the
// same files. Every wait is bounded; a child that does not answer within a few seconds is
// killed and its step answers "timeout". The child must use only tables it opens itself.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

namespace xbase::testing {

class Child {
 public:
  // body(step) runs in the child for each Do(step) and answers it.
  explicit Child(std::function<std::string(int)> body);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  std::string Do(int step);
  // SIGKILL, then waits for it.
  void Kill();
  // Waits for the child to end by itself (it killed itself, say); its exit signal, 0 if none.
  int WaitForEnd();

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

// Runs body in a new process and waits (bounded) for it to end; answers its exit status, or
// the signal that ended it as 128 + signal.
int RunInChild(const std::function<int()>& body);

}  // namespace xbase::testing
