#include "xbase/fault.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "xbase/fault_seam.h"

namespace xbase {
namespace {

struct SeamState {
  std::array<int64_t, 5> counts{};
  bool armed = false;
  FaultOp op = FaultOp::kAny;
  int64_t at = 0;  // the count of `op` at which the fault strikes
  FaultEffect effect = FaultEffect::kIo;
  bool persistent = false;  // every operation from `at` on fails
  bool struck = false;      // a persistent fault struck already
  int64_t os_calls = 0;
};

// What the power-cut recording knows. Files by identity: a rename moves a name, not a file.
struct DiskImage {
  std::string path;     // its name now
  std::string durable;  // what the disk holds of it as of its last sync
};
struct NameChange {
  enum Kind { kCreate, kRename, kRemove } kind;
  std::string dir;    // the directory whose sync makes it durable
  std::string from;   // kRename: the old name
  std::string path;   // the name created, renamed to, or removed
  bool had = false;   // kRename, kRemove: a file was at path before
  std::string image;  // ... and what the disk held of it
};
struct PowerState {
  bool recording = false;
  bool armed = false;
  int64_t at = 0;  // the kSync count at which the power goes
  uint32_t pattern = 0;
  std::map<std::pair<dev_t, ino_t>, DiskImage> files;
  std::vector<NameChange> changes;
};

PowerState& Power() {
  static auto* state = new PowerState();
  return *state;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The seam's own reads and writes: outside the counts, never faulted.
bool ReadAll(int fd, std::string* out) {
  out->clear();
  char buffer[65536];
  for (off_t at = 0;;) {
    ssize_t r = ::pread(fd, buffer, sizeof buffer, at);
    if (r < 0) return false;
    if (r == 0) return true;
    out->append(buffer, static_cast<size_t>(r));
    at += r;
  }
}

bool ReadPath(const std::string& path, std::string* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ReadAll(fd, out);
  ::close(fd);
  return ok;
}

void WritePath(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  for (size_t done = 0; done < bytes.size();) {
    ssize_t w = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
    // Nothing better to do: the process dies next.
  }
  ::close(fd);
}

// The durable image of what is at path now: the recorded one when the file is known.
std::string ImageOf(const std::string& path, bool* had) {
  struct stat st {};
  *had = ::stat(path.c_str(), &st) == 0;
  if (!*had) return std::string();
  PowerState& p = Power();
  auto it = p.files.find({st.st_dev, st.st_ino});
  if (it != p.files.end()) return it->second.durable;
  std::string bytes;
  ReadPath(path, &bytes);
  return bytes;
}

// A small generator for the cut's choices, the same for the same pattern.
struct Choices {
  uint64_t state;
  explicit Choices(uint32_t pattern) : state(0x9E3779B97F4A7C15ull ^ pattern) {}
  uint32_t Next(uint32_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state % n);
  }
};

// What the disk shows of one file after the cut.
std::string AfterCut(const std::string& durable, const std::string& now, uint32_t pattern,
                     Choices* choose) {
  constexpr size_t kPage = 4096;
  std::vector<size_t> written;  // the pages whose bytes differ from the disk's
  for (size_t page = 0; page < now.size(); page += kPage) {
    const size_t n = std::min(kPage, now.size() - page);
    if (page + n > durable.size() || now.compare(page, n, durable, page, n) != 0) {
      written.push_back(page);
    }
  }
  const bool all = pattern == 1, none = pattern == 0, prefix = pattern == 2;
  std::string out = durable;
  if (prefix) {
    // The pages went out in file order and the power went half-way: the file as far as they
    // reached, its length with them.
    const size_t keep = written.size() / 2;
    size_t length = durable.size();
    for (size_t i = 0; i < keep; ++i) {
      const size_t page = written[i], end = std::min(page + kPage, now.size());
      if (out.size() < end) out.resize(end, '\0');
      out.replace(page, end - page, now, page, end - page);
      length = std::max(length, end);
    }
    if (now.size() < durable.size() && keep == written.size()) length = now.size();
    out.resize(length, '\0');
    return out;
  }
  const bool new_length = all || (!none && choose->Next(2) == 1);
  out.resize(new_length ? now.size() : durable.size(), '\0');
  for (size_t page : written) {
    const size_t end = std::min(page + kPage, now.size());
    // 0: the write never reached the disk; 1: all of the page did; 2: its first half (torn).
    const uint32_t what = all ? 1 : none ? 0 : choose->Next(3);
    if (what == 0) continue;
    const size_t upto = std::min(what == 1 ? end : std::min(end, page + kPage / 2), out.size());
    if (upto > page) out.replace(page, upto - page, now, page, upto - page);
  }
  return out;
}

[[noreturn]] void Cut(uint32_t pattern) {
  PowerState& p = Power();
  Choices choose(pattern);
  for (auto& [key, file] : p.files) {
    std::string now;
    if (!ReadPath(file.path, &now)) continue;
    WritePath(file.path, AfterCut(file.durable, now, pattern, &choose));
  }
  // The directories' changes reach the disk in the order they were made: some first ones.
  const size_t n = p.changes.size();
  const size_t kept = pattern == 1   ? n
                      : pattern == 0 ? 0
                                     : choose.Next(static_cast<uint32_t>(n + 1));
  for (size_t i = n; i > kept; --i) {
    const NameChange& c = p.changes[i - 1];
    switch (c.kind) {
      case NameChange::kCreate:
        ::unlink(c.path.c_str());
        break;
      case NameChange::kRename:
        ::rename(c.path.c_str(), c.from.c_str());
        if (c.had) WritePath(c.path, c.image);
        break;
      case NameChange::kRemove:
        if (c.had) WritePath(c.path, c.image);
        break;
    }
  }
  ::kill(::getpid(), SIGKILL);
  for (;;) ::pause();
}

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
  s.persistent = false;
}

void ArmPersistentFault(FaultOp op, int64_t nth, FaultEffect effect) {
  ArmFault(op, nth, effect);
  State().persistent = true;
  State().struck = false;
}

void DisarmFault() {
  State().armed = false;
  State().persistent = false;
}

void StartPowerCutRecording() {
  PowerState& p = Power();
  p.files.clear();
  p.changes.clear();
  p.armed = false;
  p.recording = true;
}

void StopPowerCutRecording() {
  PowerState& p = Power();
  p.recording = false;
  p.armed = false;
  p.files.clear();
  p.changes.clear();
}

void ArmPowerCut(int64_t nth_sync, uint32_t pattern) {
  PowerState& p = Power();
  p.armed = nth_sync > 0;
  p.at = State().counts[Slot(FaultOp::kSync)] + nth_sync;
  p.pattern = pattern;
}

void CutPowerNow(uint32_t pattern) { Cut(pattern); }

namespace {
bool g_real_syncs = true;
}  // namespace

void SetRealSyncsForTesting(bool on) { g_real_syncs = on; }
bool RealSyncs() { return g_real_syncs; }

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
  if (op == FaultOp::kSync) {
    PowerState& p = Power();
    if (p.recording && p.armed && s.counts[Slot(op)] == p.at) Cut(p.pattern);
  }
  if (!s.armed || (s.op != op && s.op != FaultOp::kAny)) return Decision::kProceed;
  if (s.persistent) {
    if (s.counts[Slot(s.op)] < s.at) return Decision::kProceed;
    const bool first = !s.struck;
    s.struck = true;
    switch (s.effect) {
      case FaultEffect::kShortWrite:
        return first ? Decision::kShortWrite : Decision::kNoSpace;
      case FaultEffect::kNoSpace:
        return Decision::kNoSpace;
      default:
        return Decision::kIo;
    }
  }
  if (s.counts[Slot(s.op)] != s.at) return Decision::kProceed;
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

bool Recording() { return Power().recording; }

void NoteOpenForWriting(const std::string& path, bool existed) {
  PowerState& p = Power();
  if (!p.recording) return;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (!existed) p.changes.push_back({NameChange::kCreate, DirectoryOf(path), "", path, false, ""});
  auto it = p.files.find({st.st_dev, st.st_ino});
  if (it != p.files.end()) {
    it->second.path = path;
    return;
  }
  DiskImage image{path, std::string()};
  if (existed) ReadPath(path, &image.durable);
  p.files.emplace(std::make_pair(st.st_dev, st.st_ino), std::move(image));
}

void NoteSynced(int fd, const std::string& path) {
  PowerState& p = Power();
  if (!p.recording) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    std::vector<NameChange> left;
    for (NameChange& c : p.changes)
      if (c.dir != path) left.push_back(std::move(c));
    p.changes = std::move(left);
    return;
  }
  auto it = p.files.find({st.st_dev, st.st_ino});
  if (it != p.files.end()) ReadAll(fd, &it->second.durable);
}

void NoteRename(const std::string& from, const std::string& to) {
  PowerState& p = Power();
  if (!p.recording) return;
  NameChange c{NameChange::kRename, DirectoryOf(to), from, to, false, ""};
  c.image = ImageOf(to, &c.had);
  struct stat st {};
  if (c.had && ::stat(to.c_str(), &st) == 0) p.files.erase({st.st_dev, st.st_ino});
  if (::stat(from.c_str(), &st) == 0) {
    auto it = p.files.find({st.st_dev, st.st_ino});
    if (it != p.files.end()) it->second.path = to;
  }
  p.changes.push_back(std::move(c));
}

void NoteRemove(const std::string& path) {
  PowerState& p = Power();
  if (!p.recording) return;
  NameChange c{NameChange::kRemove, DirectoryOf(path), "", path, false, ""};
  c.image = ImageOf(path, &c.had);
  if (!c.had) return;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) p.files.erase({st.st_dev, st.st_ino});
  p.changes.push_back(std::move(c));
}

}  // namespace seam
}  // namespace xbase
