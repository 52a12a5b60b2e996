#include "xbase/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstring>

#include "xbase/index_header.h"
#include "xbase/locks.h"
#include "xbase/paths.h"

namespace xbase {
namespace {

constexpr int kOpenAttempts = 5;

// Whether the index file at path shows a change in progress (its counter odd): records past
// the table's count are then what that change left.
bool IndexMarksChange(const File& index) {
  uint8_t counter[8] = {};
  size_t got = 0;
  if (!index.ReadAt(tvx::kCounter, counter, sizeof counter, &got).ok() || got != sizeof counter)
    return false;
  return (counter[0] & 1) != 0;  // little-endian: the low byte holds the parity
}

// The same at open, before the table has its index: the file is opened just for this (no lock
// of this process is on it yet).
bool IndexMarksChange(const std::string& path) {
  File index;
  return File::Open(path, O_RDONLY, 0, &index).ok() && IndexMarksChange(index);
}

TableSignature FromStat(const struct stat& st) {
  TableSignature s;
  s.size = static_cast<uint64_t>(st.st_size);
  s.first.sec = st.st_mtim.tv_sec;
  s.first.nsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  s.last = s.first;
  return s;
}

FileTime Now() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return FileTime{ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec)};
}

}  // namespace

Status Table::Create(const std::string& path, const std::vector<FieldSpec>& fields) {
  std::string header;
  XBASE_RETURN_IF_ERROR(dbf::BuildHeader(fields, &header));
  header.push_back(static_cast<char>(dbf::kEndOfFile));
  {
    File file;
    XBASE_RETURN_IF_ERROR(File::Open(path, O_RDWR | O_CREAT | O_EXCL, 0644, &file));
    Status written = file.WriteAt(0, header.data(), header.size(), WriteKind::kExtending);
    if (!written.ok()) {
      file.Close();
      RemoveFile(path);
      return written;
    }
  }
  // The new table's index: empty (an index left by an earlier table of that name is not its),
  // then opened once so that it records the table's state.
  std::unique_ptr<Index> index;
  Status made = Index::CreateFile(ResolveCaseInsensitive(IndexPathFor(path)), &index);
  index.reset();
  std::unique_ptr<Table> table;
  if (made.ok()) made = Open(path, kModeExclusive, nullptr, &table);
  if (!made.ok()) {
    table.reset();
    RemoveFile(path);
    return made;
  }
  return Status::Ok();
}

Status Table::Open(const std::string& path, int mode, const TableSettings* settings,
                   std::unique_ptr<Table>* out) {
  if (mode != kModeShared && mode != kModeReadOnly && mode != kModeExclusive &&
      mode != kModeRepair) {
    return Status::Fail(Failure::kBadArgument, "unknown open mode " + std::to_string(mode));
  }
  static const TableSettings kDefaults;
  std::unique_ptr<Table> t(new Table());
  t->path_ = path;
  t->repair_ = mode == kModeRepair;
  if (t->repair_) mode = kModeExclusive;
  t->mode_ = mode;
  t->settings_ = settings != nullptr ? settings : &kDefaults;
  t->approximate_ = t->settings_->approximate_default;
  struct stat st {};
  for (int attempt = 1;; ++attempt) {
    XBASE_RETURN_IF_ERROR(RefuseSecondOpen(path));
    Status opened = File::Open(path, O_RDWR, 0, &t->file_);
    if (!opened.ok() && opened.failure() == Failure::kDenied && mode == kModeReadOnly) {
      opened = File::Open(path, O_RDONLY, 0, &t->file_);
    }
    XBASE_RETURN_IF_ERROR(opened);
    Status locked = TryLock(t->file_, lock_bytes::kOpenMode,
                            mode == kModeExclusive ? LockKind::kWrite : LockKind::kRead);
    if (!locked.ok()) {
      if (locked.failure() != Failure::kLocked) return locked;
      return Status::Fail(Failure::kLocked,
                          mode == kModeExclusive
                              ? "another copy has the table open: " + path
                              : "another copy has the table open exclusively: " + path);
    }
    XBASE_RETURN_IF_ERROR(t->file_.Stat(&st));
    if (!S_ISREG(st.st_mode)) return Status::Fail(Failure::kDamaged, "not a regular file: " + path);
    // A pack replaces the table by renaming a new file over it, and keeps the old file locked
    // until it is done. Having the lock on a file that no longer has a name means we opened
    // the old one just before: open the path again.
    bool current = st.st_nlink > 0;
    if (current && !SharesPageCache(t->file_, st.st_dev)) {
      struct stat named {};
      current = StatPath(path, &named) && named.st_ino == st.st_ino && named.st_dev == st.st_dev;
    }
    if (current) break;
    t->file_.Close();
    if (attempt == kOpenAttempts) {
      return Status::Fail(Failure::kLocked, "the table was being replaced: " + path);
    }
  }
  t->device_ = st.st_dev;
  t->inode_ = st.st_ino;
  RegisterOpen(t->device_, t->inode_);
  t->registered_ = true;
  t->shares_cache_ = SharesPageCache(t->file_, st.st_dev);

  // The header: read what the fixed part says it needs, and check it all against the file.
  Table* table = t.get();
  auto load = [table, &path](const struct stat& now) -> Status {
    const uint64_t size = static_cast<uint64_t>(now.st_size);
    std::vector<uint8_t> bytes(4096);
    size_t got = 0;
    XBASE_RETURN_IF_ERROR(table->file_.ReadAt(0, bytes.data(), bytes.size(), &got));
    const uint32_t stated = dbf::StatedHeaderLength(bytes.data(), got);
    if (stated > got && stated <= size) {
      bytes.resize(stated);
      XBASE_RETURN_IF_ERROR(table->file_.ReadAt(0, bytes.data(), bytes.size(), &got));
    }
    Status parsed = dbf::ParseHeader(bytes.data(), got, size, &table->layout_);
    if (!parsed.ok()) return parsed.Prefixed(path + ": ");
    std::memcpy(table->header_date_, bytes.data() + dbf::kUpdateYear, 3);
    // Records the header does not count, or counts and the file does not hold, are not served
    // as if the table were whole: the open fails, unless it is for the pack that recovers them.
    dbf::Extent extent;
    Status fits = dbf::CheckExtent(table->layout_, size, &extent);
    if (!fits.ok() && fits.damage().kind == DamageInfo::kPastCount &&
        IndexMarksChange(ResolveCaseInsensitive(IndexPathFor(path)))) {
      fits = dbf::CheckExtent(table->layout_, size, &extent, true);
    }
    if (!fits.ok()) {
      fits = fits.Prefixed(path + ": ");
      if (!table->repair_) return fits;
      table->damaged_ = fits;
    }
    table->NoteExtent(extent);
    return Status::Ok();
  };
  Status loaded = load(st);
  if (!loaded.ok() && loaded.failure() == Failure::kDamaged && mode != kModeExclusive) {
    // The size and the header were read without the update lock: an append of another copy
    // may have come between the two. Under the lock they agree, or the damage is real.
    XBASE_RETURN_IF_ERROR(t->LockUpdate(LockKind::kRead));
    loaded = t->file_.Stat(&st);
    if (loaded.ok()) loaded = load(st);
    t->UnlockUpdate();
  }
  XBASE_RETURN_IF_ERROR(loaded);
  t->signature_ = FromStat(st);
  t->signature_.count = t->layout_.header_count;
  t->signature_.header_length = t->layout_.header_length;
  t->signature_.record_length = t->layout_.record_length;
  t->signature_.fingerprint = t->layout_.fingerprint;
  t->blank_ = dbf::BlankRecord(t->layout_);
  t->pos_.record = t->blank_;
  if (mode == kModeExclusive) RemoveFile(PackTempPathFor(path));
  XBASE_RETURN_IF_ERROR(t->OpenIndex());
  *out = std::move(t);
  return Status::Ok();
}

Table::~Table() {
  if (index_locked_too_) UnlockUpdate();
  if (index_ != nullptr && epoch_valid_ && memory_index_ == nullptr && shares_cache_) {
    index_->KeepPagesForNextOpen(epoch_);
  }
  index_.reset();
  memory_index_.reset();
  file_.Close();  // drops the open-mode lock and the record lock with the descriptor
  if (registered_) UnregisterOpen(device_, inode_);
}

Status Table::OpenIndex() {
  const bool table_writable = file_.writable();
  // The index in the name's usual spelling first; another spelling only when that is missing.
  auto open_index = [&](const std::string& where, bool writable) {
    Status s = Index::OpenFile(where, writable, &index_);
    if (!s.ok() && s.failure() == Failure::kDenied && writable) {
      s = Index::OpenFile(where, false, &index_);
    }
    return s;
  };
  const std::string usual = IndexPathFor(path_);
  Status s = open_index(usual, table_writable);
  if (!s.ok() && s.failure() == Failure::kNotFound) {
    const std::string spelled = ResolveCaseInsensitive(usual);
    if (spelled != usual) s = open_index(spelled, table_writable);
  }
  if (!s.ok() && s.failure() == Failure::kNotFound) {
    // No index: its tag definitions are gone with it. A copy that may write gives the table an
    // empty one (under the update lock, so that two copies do not both make it).
    if (mode_ == kModeReadOnly || !table_writable) return Status::Ok();
    XBASE_RETURN_IF_ERROR(LockUpdate(LockKind::kWrite));
    const std::string where = ResolveCaseInsensitive(usual);
    s = Index::OpenFile(where, true, &index_);
    if (!s.ok() && s.failure() == Failure::kNotFound) s = Index::CreateFile(where, &index_);
    UnlockUpdate();
  }
  if (!s.ok()) {
    // An index that can be neither used nor replaced: the table opens without tags. One the
    // system does not let us read fails the open (kDenied): that is not a missing tag.
    if (s.failure() == Failure::kDamaged) {
      index_.reset();
      return Status::Ok();
    }
    return s;
  }

  // Most opens find the index as the last writer left it. On a file system whose page cache
  // all processes share, take that on trust for now: the first read checks afterwards that the
  // counter did not move since this header was read (see Read), so a header read while another
  // copy was changing it is never used.
  if (mode_ != kModeExclusive && shares_cache_ && index_->attached()) {
    std::string problem;
    XBASE_RETURN_IF_ERROR(index_->Load(layout_.schema, signature_, &problem, true));
    const uint64_t counter = index_->Counter();
    if (problem.empty() && (counter & 1) == 0) {
      epoch_ = counter;
      epoch_valid_ = true;
      // Pages an earlier open of this index kept, if nothing changed since.
      index_->TakeKeptPages(counter);
      return Status::Ok();
    }
  }
  return Read([](Position*) { return Status::Ok(); });
}

Status Table::StatTable(TableSignature* signature, bool read_header) {
  struct stat st {};
  XBASE_RETURN_IF_ERROR(file_.Stat(&st));
  TableSignature s = FromStat(st);
  if (!read_header && s.size == signature_.size && signature_.first <= s.first &&
      s.first <= signature_.last) {
    // Not a byte written since we last read the header (or since this copy's own change): it
    // says what it said then.
    TableSignature same = signature_;
    same.first = same.last = s.first;
    *signature = same;
    return Status::Ok();
  }
  uint8_t h[12];
  size_t got = 0;
  XBASE_RETURN_IF_ERROR(file_.ReadAt(0, h, sizeof h, &got));
  if (got != sizeof h)
    return Status::Fail(Failure::kDamaged, "the table's header is gone: " + path_);
  s.count = dbf::Get32(h + dbf::kRecordCount);
  s.header_length = dbf::Get16(h + dbf::kHeaderLength);
  s.record_length = dbf::Get16(h + dbf::kRecordLength);
  s.fingerprint = layout_.fingerprint;
  if (s.header_length != layout_.header_length || s.record_length != layout_.record_length) {
    return Status::Fail(Failure::kDamaged,
                        "the table's layout changed while it was open: " + path_);
  }
  std::memcpy(header_date_, h + dbf::kUpdateYear, 3);
  layout_.header_count = s.count;
  dbf::Extent extent;
  Status fits = dbf::CheckExtent(layout_, s.size, &extent);
  if (!fits.ok() && fits.damage().kind == DamageInfo::kPastCount && index_ != nullptr &&
      !index_->in_memory() && IndexMarksChange(index_->file())) {
    fits = dbf::CheckExtent(layout_, s.size, &extent, true);
  }
  if (!fits.ok()) {
    fits = fits.Prefixed(path_ + ": ");
    if (!repair_) return fits;
    damaged_ = fits;
  }
  // Unchanged since this copy left it with its end byte in place: no need to look at it again.
  if (extent.tail == 1 && tail_ == 0 && s.size == signature_.size) {
    count_ = std::min(layout_.header_count, extent.whole);
    whole_ = extent.whole;
  } else {
    NoteExtent(extent);
  }
  *signature = s;
  return Status::Ok();
}

void Table::NoteExtent(const dbf::Extent& extent) {
  count_ = std::min(layout_.header_count, extent.whole);
  whole_ = extent.whole;
  tail_ = extent.tail;
  if (tail_ == 1) {
    uint8_t end = 0;
    size_t got = 0;
    if (file_.ReadAt(extent.end, &end, 1, &got).ok() && got == 1 && end == dbf::kEndOfFile) {
      tail_ = 0;
    }
  }
}

Status Table::RemoveTail() {
  if (tail_ == 0 || !damaged_.ok()) return Status::Ok();
  // Past the counted records lies what an append left when it died before it counted its
  // record. We ignore it, but readers that read to the end of the file would show it as a live
  // row: the end byte goes back to where the records end, and the rest goes.
  const uint64_t end = RecordOffset(count_ + 1);
  const char eof = static_cast<char>(dbf::kEndOfFile);
  unsynced_ = true;
  XBASE_RETURN_IF_ERROR(file_.WriteAt(end, &eof, 1, WriteKind::kInside));
  XBASE_RETURN_IF_ERROR(file_.Truncate(end + 1));
  records_.Invalidate();
  tail_ = 0;
  whole_ = count_;
  signature_.size = end + 1;
  return Status::Ok();
}

Status Table::SignatureAfterChange(TableSignature* signature) {
  TableSignature s = signature_;
  s.count = layout_.header_count;
  if (shares_cache_) {
    // One page cache, one clock: the time the kernel stamped on our writes lies between the
    // time the table showed when the lock was taken and now. No need to ask.
    s.size = std::max(signature_.size, written_end_);
    s.last = Now();
  } else {
    // Elsewhere the time comes from the file server's clock: ask it.
    struct stat st {};
    XBASE_RETURN_IF_ERROR(file_.Stat(&st));
    const TableSignature seen = FromStat(st);
    s.size = seen.size;
    s.first = s.last = seen.first;
  }
  *signature = s;
  return Status::Ok();
}

Status Table::Revalidate(std::string* repair, bool read_count) {
  repair->clear();
  if (index_ != nullptr) XBASE_RETURN_IF_ERROR(index_->Refresh());
  // The header needs reading again unless the index shows no change by any copy since the
  // caches were filled and the file's size and time show none by anything else either.
  const bool unchanged = index_ != nullptr && epoch_valid_ && index_->Counter() == epoch_;
  TableSignature now;
  XBASE_RETURN_IF_ERROR(StatTable(&now, read_count || !unchanged));
  signature_ = now;
  if (index_ == nullptr) {
    // Without an index there is no counter to tell what changed: trust nothing cached.
    records_.Invalidate();
    epoch_valid_ = false;
    return Status::Ok();
  }
  const uint64_t counter = index_->Counter();
  if (!epoch_valid_ || counter != epoch_) {
    std::string problem;
    XBASE_RETURN_IF_ERROR(index_->Load(layout_.schema, now, &problem));
    records_.Invalidate();
    epoch_ = counter;
    epoch_valid_ = problem.empty();
    *repair = problem;
  } else if ((counter & 1) != 0) {
    *repair = "a change of the table was left half-made";
  } else if (!index_->Describes(now)) {
    *repair = "the table changed after the index was written";
  }
  if (repair->empty()) memory_index_.reset();
  return Status::Ok();
}

bool Table::NeedsRepair(const std::string& repair) const {
  if (repair.empty()) return false;
  return !(memory_index_ != nullptr && memory_signature_ == signature_);
}

bool Table::CanRepairFile() const {
  return index_ != nullptr && index_->writable() && file_.writable();
}

RecordBatchReader Table::BatchReader() {
  return [this](uint32_t first, uint32_t count, std::string* bytes) -> Status {
    const size_t length = size_t{count} * layout_.record_length;
    bytes->resize(length);
    size_t got = 0;
    XBASE_RETURN_IF_ERROR(file_.ReadAt(RecordOffset(first), bytes->data(), length, &got));
    // A last record cut short reads as blanks where the file ends.
    std::memset(bytes->data() + got, ' ', length - got);
    return Status::Ok();
  };
}

Status Table::Repair(const std::string& why) {
  repair_failure_ = Status::Ok();
  if (index_ == nullptr) return Status::Ok();
  // Records past the count that only the mark excuses (a batch of appends that never counted
  // them) go before the rebuild clears the mark, and off the disk, or the table would read as
  // damaged from then on. The one exception to an open not writing the table.
  const bool long_tail = tail_ > uint64_t{layout_.record_length} + 1;
  if (CanRepairFile() && long_tail) {
    Status cut = RemoveTail();
    if (cut.ok()) cut = SyncTable();
    if (cut.ok()) cut = StatTable(&signature_, true);
    if (!cut.ok()) {
      repair_failure_ = cut;
      return RepairInMemory();
    }
  }
  if (CanRepairFile()) {
    Status rebuilt = index_->Rebuild(layout_.schema, count_, BatchReader(), signature_, nullptr);
    if (rebuilt.ok()) {
      epoch_ = index_->Counter();
      epoch_valid_ = true;
      memory_index_.reset();
      return Status::Ok();
    }
    epoch_valid_ = false;
    repair_failure_ = Status::Fail(rebuilt.failure(), "the index must be rebuilt (" + why +
                                                          ") but cannot be: " + rebuilt.message());
    if (rebuilt.index_damaged()) return Status::Fail(Failure::kDamaged, rebuilt.message());
    if (rebuilt.failure() != Failure::kNoSpace && rebuilt.failure() != Failure::kIo) return rebuilt;
  } else {
    repair_failure_ =
        Status::Fail(Failure::kDenied, "the index must be rebuilt (" + why +
                                           ") but its file cannot be written: " + index_->path());
  }
  // Readers still get right answers, from an index built in memory.
  return RepairInMemory();
}

Status Table::RepairInMemory() {
  std::vector<TagDefinition> definitions;
  if (index_ != nullptr) definitions = index_->definitions();
  std::unique_ptr<Index> memory = Index::InMemory(std::move(definitions));
  XBASE_RETURN_IF_ERROR(
      memory->Rebuild(layout_.schema, count_, BatchReader(), signature_, nullptr));
  memory_index_ = std::move(memory);
  memory_signature_ = signature_;
  return Status::Ok();
}

Status Table::LockUpdate(LockKind kind) {
  if (mode_ == kModeExclusive) return Status::Ok();
  Status s = LockWaiting(file_, lock_bytes::kUpdate, kind);
  if (!s.ok()) {
    if (s.failure() != Failure::kLocked) return s;
    return Status::Fail(Failure::kLocked, "another copy kept the table's update lock: " + path_);
  }
  if (!shares_cache_ && index_ != nullptr && !index_->in_memory()) {
    // Taking a lock on a file is what makes an NFS or SMB client drop its stale cached pages of
    // that file (and releasing it what sends our writes): do it for the index file too.
    Status also = LockWaiting(index_->file(), lock_bytes::kUpdate, kind);
    if (!also.ok()) {
      Unlock(file_, lock_bytes::kUpdate);
      return also;
    }
    index_locked_too_ = true;
  }
  return Status::Ok();
}

void Table::UnlockUpdate() {
  if (mode_ == kModeExclusive) return;
  if (index_locked_too_ && index_ != nullptr) Unlock(index_->file(), lock_bytes::kUpdate);
  index_locked_too_ = false;
  Unlock(file_, lock_bytes::kUpdate);
}

Status Table::Read(const std::function<Status(Position*)>& op) {
  std::string damage;  // what an earlier attempt found wrong with the index's pages
  if (mode_ == kModeExclusive && exclusive_fresh_) {
    // Nobody else can change an exclusively open table: the caches are the truth.
    spare_ = pos_;
    Status s = op(&spare_);
    if (s.ok()) {
      std::swap(pos_, spare_);
      return s;
    }
    if (!s.index_damaged()) return s;
    damage = s.message();
    exclusive_fresh_ = false;
  } else if (ReadsWithoutLock()) {
    // A table used for more than a moment gets its index header mapped, so that looking at the
    // counter costs no system call; a table that may write maps only an index it may write, since
    // its changes store into the page.
    if (!index_->mapped() && (index_->writable() || !file_.writable()) &&
        ++unmapped_reads_ == kReadsBeforeMapping + 1) {
      index_->MapHeader();
    }
    // Mapped, the counter shows a change before the work is done; unmapped, only after.
    if (!index_->mapped() || index_->Counter() == epoch_) {
      spare_ = pos_;
      Status s = op(&spare_);
      uint64_t after = 0;
      // Nothing changed while op read: what it read is what a locked read would have seen.
      if (index_->ReadCounter(&after).ok() && after == epoch_) {
        if (s.ok()) {
          std::swap(pos_, spare_);
          return s;
        }
        if (s.code() == Status::Code::kFailed) return s;
        // Damage on pages nobody was changing is real: the locked read repairs it first. Left
        // to be found again, it may not be: the locked read finds its place in the tag anew,
        // and a damaged tag can lead it back to where it stands, so a step never moved.
        if (s.index_damaged()) damage = s.message();
      }
    }
    index_->ForgetPages();
    records_.Invalidate();
    epoch_valid_ = false;
  }
  XBASE_RETURN_IF_ERROR(LockUpdate(LockKind::kRead));
  Status s = Status::Ok();
  for (int round = 0; round < 3; ++round) {
    std::string repair;
    s = Revalidate(&repair, false);
    if (s.ok() && repair.empty()) repair = damage;
    if (s.ok() && NeedsRepair(repair)) {
      if (CanRepairFile() && mode_ != kModeExclusive) {
        UnlockUpdate();
        s = LockUpdate(LockKind::kWrite);
        if (!s.ok()) return s;
        std::string again;
        s = Revalidate(&again, false);
        if (s.ok() && again.empty()) again = damage;
        repair = again;
      }
      if (s.ok() && NeedsRepair(repair)) s = Repair(repair);
    }
    if (!s.ok()) break;
    if (mode_ == kModeExclusive) exclusive_fresh_ = true;
    spare_ = pos_;
    s = op(&spare_);
    if (s.ok()) {
      std::swap(pos_, spare_);
      break;
    }
    if (!s.index_damaged()) break;
    // The index's pages lied: rebuild it, then try again.
    damage = s.message();
    epoch_valid_ = false;
    exclusive_fresh_ = false;
    if (index_ != nullptr) index_->ForgetPages();
    memory_index_.reset();
  }
  UnlockUpdate();
  if (s.index_damaged()) return Status::Fail(Failure::kDamaged, s.message());
  return s;
}

Status Table::Change(const std::function<Status()>& op, bool reads_count, uint32_t weight) {
  if (mode_ == kModeReadOnly || !file_.writable()) {
    return Status::Fail(Failure::kReadOnly, "the table is open read-only: " + path_);
  }
  // A damaged table open for its repair takes no write but the pack: a record written at its
  // count could be one the file holds past it.
  if (!damaged_.ok()) return damaged_;
  // An index the system lets us read but not write (its permissions, an immutable file) would
  // refuse the change half-way, after the table took it: refused before anything is written.
  if (index_ != nullptr && !index_->writable()) {
    return Status::Fail(Failure::kDenied, "the index cannot be written: " + index_->path());
  }
  XBASE_RETURN_IF_ERROR(LockUpdate(LockKind::kWrite));
  // A table that keeps changing gets its index header mapped too: the marks and the state of
  // every change are then stores into the page, not writes.
  if (shares_cache_ && mode_ != kModeExclusive && index_ != nullptr && index_->writable() &&
      !index_->mapped() && ++unmapped_changes_ == kChangesBeforeMapping + 1) {
    index_->MapHeader();
  }
  Status s = Status::Ok();
  if (!(mode_ == kModeExclusive && exclusive_fresh_)) {
    std::string repair;
    s = Revalidate(&repair, reads_count);
    if (s.ok() && !repair.empty()) {
      memory_index_.reset();
      s = Repair(repair);
      if (s.ok() && memory_index_ != nullptr) s = repair_failure_;
    }
    if (s.ok() && mode_ == kModeExclusive) exclusive_fresh_ = true;
  }
  if (s.ok() && !damaged_.ok()) s = damaged_;
  if (s.ok()) s = RemoveTail();
  if (s.ok() && index_ != nullptr) s = index_->BeginChange(weight);
  // An append puts records past the count before the count: the mark that says they are an
  // unfinished change must be on the disk first.
  if (s.ok() && index_ != nullptr && reads_count) s = index_->SyncMark();
  if (s.ok()) {
    written_end_ = 0;
    undo_.clear();
    undo_length_ = 0;
    commit_entry_ = 0;
    s = op();
    // The index file gets the trees' pages and the table's new state only after the table was
    // written, and on the disk: a power cut must never find an index that describes records
    // the disk lost. A change that fails on the way takes its table writes back.
    if (s.ok()) s = SyncTable();
    TableSignature after;
    if (s.ok() && index_ != nullptr) {
      s = SignatureAfterChange(&after);
      if (s.ok()) s = index_->EndChange(after);
      if (s.ok()) {
        epoch_ = index_->Counter();
        signature_ = after;
      }
    }
    if (!s.ok()) {
      // Taken back unless the index may already say the change was made.
      const bool undone =
          (index_ != nullptr && index_->commit_unknown() ? false : Undo()) && SyncTable().ok();
      // The write that made the change part of the table went through and could not be taken
      // back (the device fails every write now): the change stands, and says so. Its index,
      // left marked, is rebuilt by the next holder of the update lock.
      const bool stands = commit_entry_ != 0;
      if (index_ != nullptr && undone && !index_->touched() && SignatureAfterChange(&after).ok() &&
          index_->EndChange(after).ok()) {
        // Nothing of the index changed and the table is as it was: all is consistent.
        epoch_ = index_->Counter();
        signature_ = after;
      } else if (index_ != nullptr) {
        // Left marked "update in progress": the next holder of the update lock rebuilds it.
        index_->AbandonChange();
        epoch_valid_ = false;
        exclusive_fresh_ = false;
      }
      if (stands) {
        records_.Invalidate();
        s = Status::Ok();
      }
    }
    undo_.clear();
    undo_length_ = 0;
    commit_entry_ = 0;
  }
  UnlockUpdate();
  if (!s.ok()) pending_failure_ = s;
  if (s.index_damaged()) return Status::Fail(Failure::kDamaged, s.message());
  return s;
}

Status Table::SyncTable() {
  if (!unsynced_) return Status::Ok();
  XBASE_RETURN_IF_ERROR(file_.Sync());
  unsynced_ = false;
  return Status::Ok();
}

Status Table::Refresh() {
  if (mode_ == kModeExclusive && exclusive_fresh_) return Status::Ok();
  if (ReadsWithoutLock() && index_->mapped() && index_->Counter() == epoch_ &&
      pos_.loaded_epoch == epoch_) {
    return Status::Ok();
  }
  return Read([this](Position* p) -> Status {
    if (!p->eof && p->recno >= 1 && p->recno <= count_) {
      XBASE_RETURN_IF_ERROR(LoadRecord(p->recno, &p->record));
    }
    p->loaded_epoch = epoch_;
    return Status::Ok();
  });
}

}  // namespace xbase
