#pragma once
// File is one open file descriptor of the engine, and the only place where the engine reads,
// writes, extends, syncs, stats or maps files: every call goes through the fault seam
// (xbase/fault.h) and is counted. Owned by the table or index that opened it; closing it is the
// owner's decision (remember that closing any descriptor of a file drops this process's classic
// POSIX locks on it, see xbase/locks.h).

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "xbase/status.h"

namespace xbase {

// Whether a write stays inside the file's current length or may lengthen it; the fault seam
// counts the two apart.
enum class WriteKind { kInside, kExtending };

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens path with open(2) flags (O_CLOEXEC is added). ENOENT gives kNotFound, EACCES, EPERM
  // and EROFS kDenied, other errors kIo.
  static Status Open(const std::string& path, int flags, mode_t mode, File* out);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // True when the descriptor was opened for writing.
  bool writable() const { return writable_; }

  // Reads up to n bytes at offset; *got is what the file holds there (less at its end).
  Status ReadAt(uint64_t offset, void* buffer, size_t n, size_t* got) const;
  // Writes all n bytes at offset or fails (kNoSpace for ENOSPC/EDQUOT/EFBIG, else kIo).
  Status WriteAt(uint64_t offset, const void* buffer, size_t n, WriteKind kind);
  // Sets the file's length (an extension for the fault seam either way).
  Status Truncate(uint64_t length);
  Status Sync();
  Status Stat(struct stat* st) const;

  // Maps length bytes from offset 0, shared, readable (and writable when asked). *out is the
  // mapping, released with Unmap.
  Status Map(size_t length, bool writable, void** out) const;
  static void Unmap(void* address, size_t length);

  void Close();

 private:
  int fd_ = -1;
  bool writable_ = false;
  std::string path_;
};

// rename(2) through the fault seam.
Status RenameFile(const std::string& from, const std::string& to);
// unlink(2); a missing file is not an error.
Status RemoveFile(const std::string& path);
// fsync of the directory that holds path, so that a rename in it is on disk.
Status SyncDirectoryOf(const std::string& path);
// stat(2) of a path, counted; false when there is no such file.
bool StatPath(const std::string& path, struct stat* st);

// Whether every process that opens files on this file's file system shares one page cache for
// them (local disks, tmpfs; device is the file's st_dev, the answer is kept per device): then a
// write is visible to the others' reads and shared mappings at once. False for NFS, SMB, FUSE and
// anything unknown, whose clients cache on their own.
bool SharesPageCache(const File& file, dev_t device);
// Tests: -1 asks the file system (the default), 0 answers false everywhere, 1 true everywhere.
void SetPageCacheSharingForTesting(int answer);

// Builds the reason text of an errno: "<what>: <strerror>".
std::string ErrnoText(const std::string& what, int error);
// The failure an errno stands for.
Failure FailureOfErrno(int error);

}  // namespace xbase
