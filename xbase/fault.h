#pragma once
// The fault seam of the engine's file layer, public so that tests can reach it: arm it to make
// the n-th write, extension, sync or rename fail (or to kill the process there), and read how
// many operating-system calls the file layer has made. Process-wide, single-threaded like the
// engine. Nothing in production code arms it; disarmed, it costs one counter increment per call.

#include <cstdint>

namespace xbase {

// What the seam counts. kWrite: a write inside a file's current length. kExtend: a write past
// the end or a change of a file's length (ftruncate, fallocate). kSync: fsync of a file or a
// directory. kRename: a rename of a file. kAny: every one of the above.
enum class FaultOp { kWrite, kExtend, kSync, kRename, kAny };

// What happens at the armed operation. kNoSpace and kIo fail it with ENOSPC or EIO before
// anything reaches the file. kShortWrite writes the first half of the bytes, and the rest fails
// with ENOSPC (for a sync or a rename it is kIo). kKill raises SIGKILL in the calling process
// just before the operation, as a crash at that point would.
enum class FaultEffect { kNoSpace, kIo, kShortWrite, kKill };

// Arms the seam: the nth operation of kind op from now on (1 = the next one) gets effect; later
// ones run normally. Arming again replaces the earlier arming.
void ArmFault(FaultOp op, int64_t nth, FaultEffect effect);
void DisarmFault();

// "no space", "I/O error", "short write", "kill": for the messages of the tests that sweep faults.
const char* FaultEffectName(FaultEffect effect);

// Operations of kind op seen by the seam since the process started (kAny: all of them).
int64_t FaultOperationCount(FaultOp op);

// Every call the file and lock layers make to the operating system (reads, writes, stats,
// locks, opens, maps...). Tests use it to show that an operation made no call at all; the
// benchmark prints it per operation.
int64_t OsCallCount();

}  // namespace xbase
