/*
 * Wraps the operating system's file calls so that they are counted and their errors come back as a
 * Status. Writes, length changes, syncs and renames first ask the seam through Consult, which may
 * order a failure before the system is touched; reads, opens, stats, mappings and removals are
 * only counted. A File owns its descriptor from a successful Open until Close, a move or its
 * destructor, with -1 meaning none. To make a rename last through a power cut, call RenameFile and
 * then SyncDirectoryOf on the new path.
 */
#include "xbase/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "xbase/fault_seam.h"

namespace xbase {

std::string ErrnoText(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// EAGAIN means a lock held elsewhere here, but WriteFailure below has its own mapping, in which
// EAGAIN and ENOENT end up as kIo.
Failure FailureOfErrno(int error) {
  switch (error) {
    case ENOENT:
      return Failure::kNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Failure::kNoSpace;
    case EAGAIN:
      return Failure::kLocked;
    case EACCES:
    case EPERM:
    case EROFS:
      return Failure::kDenied;
    default:
      return Failure::kIo;
  }
}

namespace {

Status WriteFailure(const std::string& path, int error) {
  Failure f =
      (error == ENOSPC || error == EDQUOT || error == EFBIG) ? Failure::kNoSpace : Failure::kIo;
  if (error == EACCES || error == EPERM || error == EROFS) f = Failure::kDenied;
  return Status::Fail(f, ErrnoText("write " + path, error));
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept
    : fd_(other.fd_), writable_(other.writable_), path_(std::move(other.path_)) {
  // Without this the moved-from object's destructor would close the descriptor that now belongs to
  // this one.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, or it would leak. The self-check above keeps a
    // self-assignment from closing the file it should keep.
    Close();
    fd_ = other.fd_;
    writable_ = other.writable_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

Status File::Open(const std::string& path, int flags, mode_t mode, File* out) {
  seam::NoteOsCall();
  const bool for_writing = (flags & O_ACCMODE) != O_RDONLY;
  struct stat before {};
  // This has to be asked before open, since O_CREAT may create the file and the answer would then
  // be true either way. The extra stat is made only while recording.
  const bool existed = for_writing && seam::Recording() && ::stat(path.c_str(), &before) == 0;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd >= 0 && for_writing) seam::NoteOpenForWriting(path, existed);
  if (fd < 0) {
    int error = errno;
    Failure f = Failure::kIo;
    if (error == ENOENT) f = Failure::kNotFound;
    if (error == EACCES || error == EROFS || error == EPERM) f = Failure::kDenied;
    // EEXIST arises when the caller asked for O_CREAT with O_EXCL and the path is already taken.
    if (error == EEXIST) f = Failure::kBadArgument;
    return Status::Fail(f, ErrnoText("open " + path, error));
  }
  // Reached only once the new descriptor exists, so a failed Open leaves out with the file it had
  // before.
  out->Close();
  out->fd_ = fd;
  out->writable_ = (flags & O_ACCMODE) != O_RDONLY;
  out->path_ = path;
  return Status::Ok();
}

Status File::ReadAt(uint64_t offset, void* buffer, size_t n, size_t* got) const {
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  // pread may return less than asked before the end of the file, so the loop goes on until n bytes
  // are in or a read gives 0. A short *got therefore means the end of the file, and *got is not
  // set on failure.
  while (done < n) {
    seam::NoteOsCall();
    ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Status::Fail(Failure::kIo, ErrnoText("read " + path_, errno));
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  *got = done;
  return Status::Ok();
}

Status File::WriteAt(uint64_t offset, const void* buffer, size_t n, WriteKind kind) {
  const auto* p = static_cast<const char*>(buffer);
  size_t limit = n;
  // The seam is asked once per WriteAt, however many pwrite calls the loop below needs.
  switch (seam::Consult(kind == WriteKind::kInside ? FaultOp::kWrite : FaultOp::kExtend)) {
    case seam::Decision::kProceed:
      break;
    case seam::Decision::kNoSpace:
      return WriteFailure(path_, ENOSPC);
    case seam::Decision::kIo:
      return WriteFailure(path_, EIO);
    case seam::Decision::kShortWrite:
      // Half of the bytes really reach the file before the failure is reported: for n = 4096, 2048
      // are written and the caller gets kNoSpace. Callers must expect a failed write to leave part
      // of its data behind.
      limit = n / 2;
      break;
  }
  size_t done = 0;
  while (done < limit) {
    seam::NoteOsCall();
    ssize_t r = ::pwrite(fd_, p + done, limit - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return WriteFailure(path_, errno);
    }
    // A write that makes no progress is turned into an error, because retrying it could loop
    // forever.
    if (r == 0) return WriteFailure(path_, EIO);
    done += static_cast<size_t>(r);
  }
  if (limit < n) return WriteFailure(path_, ENOSPC);
  return Status::Ok();
}

Status File::Truncate(uint64_t length) {
  switch (seam::Consult(FaultOp::kExtend)) {
    case seam::Decision::kProceed:
      break;
    case seam::Decision::kNoSpace:
    // Setting a length has no halfway state, so a short write counts as a full disk here.
    case seam::Decision::kShortWrite:
      return WriteFailure(path_, ENOSPC);
    case seam::Decision::kIo:
      return WriteFailure(path_, EIO);
  }
  seam::NoteOsCall();
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return WriteFailure(path_, errno);
  return Status::Ok();
}

Status File::Sync() {
  switch (seam::Consult(FaultOp::kSync)) {
    case seam::Decision::kProceed:
      break;
    case seam::Decision::kNoSpace:
      // A sync that must allocate what delayed writes left (or a network file system) fails so.
      return Status::Fail(Failure::kNoSpace, ErrnoText("fsync " + path_, ENOSPC));
    case seam::Decision::kIo:
    case seam::Decision::kShortWrite:
      return Status::Fail(Failure::kIo, ErrnoText("fsync " + path_, EIO));
  }
  seam::NoteOsCall();
  // With RealSyncs() false the fsync is skipped, but the seam is still told of the sync.
  if (RealSyncs() && ::fsync(fd_) != 0)
    return Status::Fail(FailureOfErrno(errno), ErrnoText("fsync " + path_, errno));
  seam::NoteSynced(fd_, path_);
  return Status::Ok();
}

Status File::Stat(struct stat* st) const {
  seam::NoteOsCall();
  if (::fstat(fd_, st) != 0) return Status::Fail(Failure::kIo, ErrnoText("fstat " + path_, errno));
  return Status::Ok();
}

Status File::Map(size_t length, bool writable, void** out) const {
  seam::NoteOsCall();
  int prot = PROT_READ | (writable ? PROT_WRITE : 0);
  // MAP_SHARED makes stores reach the file and other processes' mappings of it. The mapping does
  // not depend on the descriptor staying open, so it needs its own Unmap even after Close.
  void* p = ::mmap(nullptr, length, prot, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return Status::Fail(Failure::kIo, ErrnoText("mmap " + path_, errno));
  *out = p;
  return Status::Ok();
}

void File::Unmap(void* address, size_t length) {
  if (address == nullptr) return;
  seam::NoteOsCall();
  ::munmap(address, length);
}

void File::Close() {
  if (fd_ >= 0) {
    seam::NoteOsCall();
    ::close(fd_);
    // Makes a second Close harmless; the system may hand the same number to another file, which
    // must not be closed by mistake.
    fd_ = -1;
  }
}

Status RenameFile(const std::string& from, const std::string& to) {
  if (seam::Consult(FaultOp::kRename) != seam::Decision::kProceed) {
    return Status::Fail(Failure::kIo, ErrnoText("rename " + from, EIO));
  }
  seam::NoteOsCall();
  // The recording must see both names before the call: afterwards from is gone and a previous file
  // at to has been replaced.
  seam::NoteRename(from, to);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return Status::Fail(FailureOfErrno(errno), ErrnoText("rename " + from, errno));
  }
  return Status::Ok();
}

Status RemoveFile(const std::string& path) {
  seam::NoteOsCall();
  seam::NoteRemove(path);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return Status::Fail(Failure::kIo, ErrnoText("unlink " + path, errno));
  }
  return Status::Ok();
}

Status SyncDirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // "data/a.dbf" gives "data", "a.dbf" gives "." and "/a.dbf" gives "/", where cutting at the
  // slash would leave an empty name.
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  File d;
  XBASE_RETURN_IF_ERROR(File::Open(dir, O_RDONLY | O_DIRECTORY, 0, &d));
  return d.Sync();
}

namespace {
int g_sharing_override = -1;
}  // namespace

bool SharesPageCache(const File& file, dev_t device) {
  // The override is looked at before the kept answers and is not stored among them, so going back
  // to -1 restores the real ones.
  if (g_sharing_override >= 0) return g_sharing_override == 1;
  static std::map<dev_t, bool> known;
  auto it = known.find(device);
  if (it != known.end()) return it->second;
  struct statfs fs {};
  seam::NoteOsCall();
  // Stays false when fstatfs fails, and that answer is kept for the device as well.
  bool local = false;
  if (::fstatfs(file.fd(), &fs) == 0) {
    switch (static_cast<unsigned long>(fs.f_type)) {
      case 0xEF53:      // ext2, ext3, ext4
      case 0x58465342:  // xfs
      case 0x9123683E:  // btrfs
      case 0x01021994:  // tmpfs
      case 0x858458F6:  // ramfs
      case 0xF2F52010:  // f2fs
      case 0x2FC12FC1:  // zfs
      case 0xCA451A4E:  // bcachefs
      case 0x794C7630:  // overlayfs
      case 0x3153464A:  // jfs
      case 0x52654973:  // reiserfs
        local = true;
        break;
      default:
        local = false;
    }
  }
  known[device] = local;
  return local;
}

void SetPageCacheSharingForTesting(int answer) { g_sharing_override = answer; }

bool StatPath(const std::string& path, struct stat* st) {
  seam::NoteOsCall();
  // Any error of stat gives false, for instance a directory on the way that may not be searched,
  // not just a missing file.
  return ::stat(path.c_str(), st) == 0;
}

}  // namespace xbase
