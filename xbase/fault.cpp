#include "xbase/fault.h"

#include <signal.h>
#include <unistd.h>

#include <array>

#include "xbase/fault_seam.h"

namespace xbase {
namespace {

struct SeamState {
  std::array<int64_t, 5> counts{};
  bool armed = false;
  FaultOp op = FaultOp::kAny;
  int64_t at = 0;  // the count of `op` at which the fault strikes
  FaultEffect effect = FaultEffect::kIo;
  int64_t os_calls = 0;
};

// Never destroyed, so that tables closed by the engine's static destructor can still count.
SeamState& State() {
  static auto* state = new SeamState();
  return *state;
}

size_t Slot(FaultOp op) { return static_cast<size_t>(op); }

}  // namespace

void ArmFault(FaultOp op, int64_t nth, FaultEffect effect) {
  SeamState& s = State();
  s.armed = nth > 0;
  s.op = op;
  s.at = s.counts[Slot(op)] + nth;
  s.effect = effect;
}

void DisarmFault() { State().armed = false; }

const char* FaultEffectName(FaultEffect effect) {
  switch (effect) {
    case FaultEffect::kNoSpace:
      return "no space";
    case FaultEffect::kIo:
      return "I/O error";
    case FaultEffect::kShortWrite:
      return "short write";
    case FaultEffect::kKill:
      return "kill";
  }
  return "";
}

int64_t FaultOperationCount(FaultOp op) { return State().counts[Slot(op)]; }

int64_t OsCallCount() { return State().os_calls; }

namespace seam {

Decision Consult(FaultOp op) {
  SeamState& s = State();
  ++s.counts[Slot(op)];
  ++s.counts[Slot(FaultOp::kAny)];
  if (!s.armed || (s.op != op && s.op != FaultOp::kAny) || s.counts[Slot(s.op)] != s.at) {
    return Decision::kProceed;
  }
  s.armed = false;
  switch (s.effect) {
    case FaultEffect::kNoSpace:
      return Decision::kNoSpace;
    case FaultEffect::kIo:
      return Decision::kIo;
    case FaultEffect::kShortWrite:
      return Decision::kShortWrite;
    case FaultEffect::kKill:
      kill(getpid(), SIGKILL);
      pause();
      break;
  }
  return Decision::kIo;
}

void NoteOsCall() { ++State().os_calls; }

}  // namespace seam
}  // namespace xbase
