#pragma once
// Byte-range locks that the engine takes on table (and index) files. Stateless functions over a
// File plus the process-wide choice between open-file-description and classic POSIX locks.
// Called by the table only; see the design below.
//
// Lock design
// -----------
// Every lock is an fcntl byte-range lock on the table file, at offsets far beyond any data
// (base 2^40): copies of the program on other machines that share the directory over NFS or SMB
// see them, and tools that only read the table are never blocked by them. No flock, no lock
// files: a crashed copy's locks vanish with its descriptors.
//
//   base + 0       open mode. Shared and read-only opens hold a read lock, an exclusive open a
//                  write lock, from open to close. F_SETLK: a conflicting open fails at once.
//   base + 1       update. A writer (append, field write, delete, index change, rebuild) holds a
//                  write lock for the length of one change; a reader holds a read lock while it
//                  fills its caches from the index and the table, so it never sees a half-made
//                  page. Waited for with a bounded retry (UpdateLockWaitMs, 10 s).
//   base + 16 + r  the lock of record r. Write lock, F_SETLK, at most one per open table: the
//                  lock on the new record is obtained before the earlier one is released.
//
// Open-file-description locks (F_OFD_SETLK, F_OFD_SETLKW, F_OFD_GETLK) belong to the open file,
// not to the process: two opens of one table in this process conflict as two processes do, and
// closing a descriptor drops only that open's locks. Where the kernel lacks them we fall back to
// classic POSIX locks, which belong to the process and which closing ANY descriptor of the file
// drops. In that mode a table file is open at most once per process (ClaimClassicOpen refuses a
// second open) and the engine never opens and closes a table file that it holds locks on.
//
// Order: the open-mode lock at open; then record locks and the update lock as calls need them.
// The update lock is never held when a call returns and no table's update lock is taken while
// another's is held, so copies never deadlock. On file systems whose page cache is not coherent
// between machines (NFS, SMB) the same update byte is also locked on the index file, after the
// table's, because those clients revalidate a file's cached pages when a lock on it is taken and
// write them back when it is released. Close drops the record lock, the open-mode lock and
// everything else by closing the descriptor.

#include <sys/types.h>

#include <cstdint>

#include "xbase/file.h"
#include "xbase/status.h"

namespace xbase {

enum class LockKind { kRead, kWrite };

namespace lock_bytes {
inline constexpr uint64_t kBase = uint64_t{1} << 40;
inline constexpr uint64_t kOpenMode = kBase + 0;
inline constexpr uint64_t kUpdate = kBase + 1;
inline constexpr uint64_t kRecordBase = kBase + 16;
inline constexpr uint64_t Record(uint32_t record) { return kRecordBase + record; }
}  // namespace lock_bytes

// Takes the lock at once or answers kLocked.
Status TryLock(const File& file, uint64_t offset, LockKind kind);
// Takes the lock, retrying for up to UpdateLockWaitMs(); kLocked when it stayed taken.
Status LockWaiting(const File& file, uint64_t offset, LockKind kind);
void Unlock(const File& file, uint64_t offset);
// Whether another open (another process, or another open file description) holds a lock that
// conflicts with a write lock at offset.
Status HeldByAnother(const File& file, uint64_t offset, bool* held);

// True when the kernel gives open-file-description locks (probed once on the first lock).
bool UsingOfdLocks();
// Tests: use classic POSIX locks even where OFD locks exist. Call before any table is open.
void ForceClassicLocksForTesting(bool on);

// How long LockWaiting keeps retrying; tests shorten it.
int UpdateLockWaitMs();
void SetUpdateLockWaitMsForTesting(int ms);

// The table files this process has open, by (device, inode). With classic locks a second open
// of one file is refused before its descriptor exists (RefuseSecondOpen answers kLocked),
// because closing that descriptor later would drop the first open's locks. With OFD locks, or
// before any lock told which kind the kernel has (then nothing is open yet), it answers ok.
Status RefuseSecondOpen(const std::string& path);
void RegisterOpen(dev_t device, ino_t inode);
void UnregisterOpen(dev_t device, ino_t inode);

}  // namespace xbase
