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
// anything reaches the file (a rename fails with EIO either way). kShortWrite writes the first
// half of the bytes, and the rest fails with ENOSPC (for a sync or a rename it is kIo). kKill
// raises SIGKILL in the calling process just before the operation, as a crash at that point would.
enum class FaultEffect { kNoSpace, kIo, kShortWrite, kKill };

// Arms the seam: the nth operation of kind op from now on (1 = the next one) gets effect; later
// ones run normally. Arming again replaces the earlier arming.
void ArmFault(FaultOp op, int64_t nth, FaultEffect effect);
void DisarmFault();

// Persistent failure: from the nth operation of kind op on, every operation of that kind fails
// with effect (kNoSpace or kIo; kShortWrite half-writes the first and fails the rest), as on a
// device that stays full or a share that dropped. Until DisarmFault.
void ArmPersistentFault(FaultOp op, int64_t nth, FaultEffect effect);

// Power cuts. While recording, the seam remembers for every file the engine opens for writing
// what the disk holds of it as of its last sync (and for every directory, the renames,
// creations and removals since its last sync). A cut then puts on the disk what a power cut
// may leave: each file as of its last sync, with some of the pages written since (whole, or
// only their first half: torn) as `pattern` chooses, the length as of the last sync or the
// newest, a prefix of the directory changes; then the process is killed (SIGKILL), so nothing
// after the cut reaches a file. pattern 0 drops everything unsynced, 1 keeps it all (a crash
// without a power cut), 2 keeps the first half of each file's unsynced pages in file order with
// the length they reach (a file cut short), any other value chooses pseudo-randomly from it.
// The files must be on the disk when recording starts (the test's own copies count as such).
void StartPowerCutRecording();
void StopPowerCutRecording();
// Cuts the power just before the nth sync from now (1 = the next one).
void ArmPowerCut(int64_t nth_sync, uint32_t pattern);
// Cuts the power now. Does not return.
[[noreturn]] void CutPowerNow(uint32_t pattern);
// Tests whose disk is the power-cut recording's model: false skips the fsync system call itself
// (the seam still counts the sync and records it as done), so that sweeps of thousands of cuts
// do not wait for the disk. True (the default) syncs for real.
void SetRealSyncsForTesting(bool on);
bool RealSyncs();

// "no space", "I/O error", "short write", "kill": for the messages of the tests that sweep faults.
const char* FaultEffectName(FaultEffect effect);

// Operations of kind op seen by the seam since the process started (kAny: all of them).
int64_t FaultOperationCount(FaultOp op);

// Every call the file and lock layers make to the operating system (reads, writes, stats,
// locks, opens, maps...). Tests use it to show that an operation made no call at all; the
// benchmark prints it per operation.
int64_t OsCallCount();

}  // namespace xbase
