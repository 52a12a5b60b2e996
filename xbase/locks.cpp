/*
 * Turns lock requests on single bytes of an open file into fcntl calls. Setting, releasing and
 * testing all pick their command through Probe, which settles the lock kind once for the process.
 * TryLock and LockWaiting share Attempt, which hands back an errno, and LockFailure sorts that
 * into a conflict or an I/O error. A separate set of device and inode pairs records open tables,
 * and RefuseSecondOpen consults it only once classic locks are known or forced.
 */
#include "xbase/locks.h"

#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <utility>

#include "xbase/fault_seam.h"

namespace xbase {
namespace {

enum class Flavour { kUnknown, kOfd, kClassic };

Flavour g_flavour = Flavour::kUnknown;
bool g_force_classic = false;
int g_wait_ms = 10000;

std::multiset<std::pair<dev_t, ino_t>>& Opens() {
  // Never destroyed: tables still open when the process ends unregister as the engine is
  // destroyed, and the engine may outlive any static made after it.
  static auto* opens = new std::multiset<std::pair<dev_t, ino_t>>();
  return *opens;
}

struct flock MakeLock(short type, uint64_t offset) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = static_cast<off_t>(offset);
  l.l_len = 1;
  // The OFD commands reject a non-zero l_pid with EINVAL, which Probe would take for a kernel
  // without them.
  l.l_pid = 0;
  return l;
}

Flavour Probe(int fd) {
  if (g_force_classic) return Flavour::kClassic;
  if (g_flavour != Flavour::kUnknown) return g_flavour;
  struct flock l = MakeLock(F_RDLCK, lock_bytes::kBase);
  seam::NoteOsCall();
  // GETLK only asks, so probing takes no lock. EINVAL alone selects classic locks; another error
  // still settles on OFD.
  g_flavour = (::fcntl(fd, F_OFD_GETLK, &l) == 0 || errno != EINVAL) ? Flavour::kOfd
                                                                      : Flavour::kClassic;
  return g_flavour;
}

int SetCommand(int fd) { return Probe(fd) == Flavour::kOfd ? F_OFD_SETLK : F_SETLK; }
int GetCommand(int fd) { return Probe(fd) == Flavour::kOfd ? F_OFD_GETLK : F_GETLK; }

// 0 on success, else the errno.
int Attempt(int fd, uint64_t offset, LockKind kind) {
  struct flock l = MakeLock(kind == LockKind::kRead ? F_RDLCK : F_WRLCK, offset);
  seam::NoteOsCall();
  if (::fcntl(fd, SetCommand(fd), &l) == 0) return 0;
  return errno;
}

Status LockFailure(const File& file, int error) {
  if (error == EAGAIN || error == EACCES) {
    return Status::Fail(Failure::kLocked, "locked by another copy: " + file.path());
  }
  return Status::Fail(Failure::kIo, ErrnoText("lock " + file.path(), error));
}

}  // namespace

Status TryLock(const File& file, uint64_t offset, LockKind kind) {
  int error = Attempt(file.fd(), offset, kind);
  return error == 0 ? Status::Ok() : LockFailure(file, error);
}

Status LockWaiting(const File& file, uint64_t offset, LockKind kind) {
  // Holders keep the update lock for microseconds, so start with short naps and grow them.
  long nap_us = 20;
  long waited_us = 0;
  const long limit_us = static_cast<long>(g_wait_ms) * 1000;
  for (;;) {
    int error = Attempt(file.fd(), offset, kind);
    if (error == 0) return Status::Ok();
    if (error == EINTR) continue;
    // The limit is tested after an attempt, so even a wait of 0 tries once. waited_us adds up the
    // naps asked for, not clock time: 20, 40 and so on to 2560 us, about 5 ms in all, then 5000 us
    // each.
    if ((error != EAGAIN && error != EACCES) || waited_us >= limit_us) {
      return LockFailure(file, error);
    }
    struct timespec ts {0, nap_us * 1000};
    ::nanosleep(&ts, nullptr);
    waited_us += nap_us;
    nap_us = std::min(nap_us * 2, 5000L);
  }
}

void Unlock(const File& file, uint64_t offset) {
  struct flock l = MakeLock(F_UNLCK, offset);
  seam::NoteOsCall();
  ::fcntl(file.fd(), SetCommand(file.fd()), &l);
}

Status HeldByAnother(const File& file, uint64_t offset, bool* held) {
  struct flock l = MakeLock(F_WRLCK, offset);
  seam::NoteOsCall();
  // GETLK sets l_type to F_UNLCK when nothing conflicts and otherwise overwrites l with a lock
  // that is in the way. On failure *held is left alone.
  if (::fcntl(file.fd(), GetCommand(file.fd()), &l) != 0) {
    return Status::Fail(Failure::kIo, ErrnoText("lock test " + file.path(), errno));
  }
  *held = l.l_type != F_UNLCK;
  return Status::Ok();
}

bool UsingOfdLocks() { return !g_force_classic && g_flavour != Flavour::kClassic; }

void ForceClassicLocksForTesting(bool on) { g_force_classic = on; }

int UpdateLockWaitMs() { return g_wait_ms; }
void SetUpdateLockWaitMsForTesting(int ms) { g_wait_ms = ms; }

Status RefuseSecondOpen(const std::string& path) {
  if (!g_force_classic && g_flavour != Flavour::kClassic) return Status::Ok();
  struct stat st {};
  if (!StatPath(path, &st)) return Status::Ok();
  // Device and inode also match the same file reached by another path or a hard link.
  if (Opens().count({st.st_dev, st.st_ino}) != 0) {
    return Status::Fail(Failure::kLocked,
                        "the table is already open in this process, and classic locks allow "
                        "one open per process: " + path);
  }
  return Status::Ok();
}

void RegisterOpen(dev_t device, ino_t inode) { Opens().insert({device, inode}); }

void UnregisterOpen(dev_t device, ino_t inode) {
  auto it = Opens().find({device, inode});
  // Erasing through the iterator removes one entry, where erasing by value would remove every open
  // of the file. With two opens registered, one close leaves one.
  if (it != Opens().end()) Opens().erase(it);
}

}  // namespace xbase
