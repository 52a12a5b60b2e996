// Changes to a table: append, field write, delete, record locks, pack and tag creation. Each
// change runs inside Table::Change (update write lock, index marked "update in progress"), and
// writes the table before the index, so a crash between the two leaves the mark set for the
// next lock holder to find. A write that fails puts back what it can, and says so.

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>

#include "xbase/field_codec.h"
#include "xbase/locks.h"
#include "xbase/paths.h"
#include "xbase/table.h"

namespace xbase {
namespace {

constexpr uint32_t kPackBatch = 4096;  // records copied per read by a pack

Status Encode(const FieldDef& field, int kind, const void* value, char* record) {
  if (value == nullptr) return Status::Fail(Failure::kBadArgument, "no value given");
  switch (kind) {
    case kKindInteger:
    case kKindLong:
      return codec::WriteInteger(field, *static_cast<const int32_t*>(value), record);
    case kKindDouble:
      return codec::WriteDouble(field, *static_cast<const double*>(value), record);
    case kKindText:
      return codec::WriteText(field, std::string_view(static_cast<const char*>(value)), record);
    default:
      return Status::Fail(Failure::kBadArgument, "unknown value kind " + std::to_string(kind));
  }
}

Status NoRecord() { return Status::Fail(Failure::kBadArgument, "there is no current record"); }

}  // namespace

Status Table::WriteRecordBytes(uint32_t record, int offset, const char* bytes, size_t n,
                               const char* before_record) {
  const uint64_t at = RecordOffset(record) + static_cast<uint64_t>(offset);
  const WriteKind kind = at + n > signature_.size ? WriteKind::kExtending : WriteKind::kInside;
  NoteWritten(at, n);
  Status written = file_.WriteAt(at, bytes, n, kind);
  if (written.ok()) {
    records_.Patch(at, bytes, n);
    return written;
  }
  // Put the old bytes back; if even that fails, nobody can say what the record holds now.
  if (!file_.WriteAt(at, before_record + offset, n, kind).ok()) table_dirty_ = true;
  records_.Invalidate();
  return written;
}

Status Table::UpdateHeaderAfterAppend(uint32_t new_count) {
  uint8_t before[7], after[7];
  std::memcpy(before, header_date_, 3);
  dbf::Put32(before + 3, layout_.header_count);
  dbf::PutToday(after);
  dbf::Put32(after + 3, new_count);
  Status written = file_.WriteAt(dbf::kUpdateYear, after, sizeof after, WriteKind::kInside);
  if (!written.ok()) {
    if (!file_.WriteAt(dbf::kUpdateYear, before, sizeof before, WriteKind::kInside).ok()) {
      table_dirty_ = true;
    }
    records_.Invalidate();
    return written;
  }
  records_.Patch(dbf::kUpdateYear, reinterpret_cast<const char*>(after), sizeof after);
  std::memcpy(header_date_, after, 3);
  layout_.header_count = new_count;
  return Status::Ok();
}

Status Table::AppendBlank() {
  pending_top_ = false;
  Status s = Change([this]() -> Status {
    const uint32_t n = count_;
    if (n == UINT32_MAX) return Status::Fail(Failure::kBadArgument, "the table is full");
    const std::string record = blank_;
    std::string bytes = record;
    bytes.push_back(static_cast<char>(dbf::kEndOfFile));
    const uint64_t at = RecordOffset(n + 1);
    NoteWritten(at, bytes.size());
    Status written = file_.WriteAt(at, bytes.data(), bytes.size(), WriteKind::kExtending);
    if (!written.ok()) {
      // The count still says n records; put the end marker back after them.
      const char end = static_cast<char>(dbf::kEndOfFile);
      file_.WriteAt(at, &end, 1, WriteKind::kInside);
      records_.Invalidate();
      return written;
    }
    records_.Patch(at, bytes.data(), bytes.size());
    const uint32_t old_header_count = layout_.header_count;
    XBASE_RETURN_IF_ERROR(UpdateHeaderAfterAppend(n + 1));
    count_ = n + 1;
    if (Index* index = active_index()) {
      Status indexed = index->Insert(n + 1, record.data());
      if (!indexed.ok()) {
        // Take the record back out of the count: the caller is told it was not appended.
        count_ = n;
        uint8_t h[7];
        std::memcpy(h, header_date_, 3);
        dbf::Put32(h + 3, old_header_count);
        if (file_.WriteAt(dbf::kUpdateYear, h, sizeof h, WriteKind::kInside).ok()) {
          layout_.header_count = old_header_count;
        } else {
          table_dirty_ = true;
        }
        records_.Invalidate();
        return indexed;
      }
    }
    pos_.recno = n + 1;
    pos_.eof = pos_.bof = pos_.found = false;
    pos_.record = record;
    pos_.cursor.valid = false;
    return Status::Ok();
  }, /*reads_count=*/true);
  if (s.ok()) pos_.loaded_epoch = epoch_;
  return s;
}

Status Table::Write(int field, int kind, const void* value) {
  const FieldDef& f = layout_.schema.fields[static_cast<size_t>(field)];
  XBASE_RETURN_IF_ERROR(ResolvePendingTop());
  if (pos_.eof || pos_.recno < 1 || pos_.recno > count_) return NoRecord();
  std::string after = pos_.record;
  XBASE_RETURN_IF_ERROR(Encode(f, kind, value, after.data()));
  const size_t width = static_cast<size_t>(f.width);
  XBASE_RETURN_IF_ERROR(Refresh());
  // Storing back what the field holds is most writes: it costs nothing.
  if (std::memcmp(after.data() + f.offset, pos_.record.data() + f.offset, width) == 0) {
    return Status::Ok();
  }
  const std::string encoded(after.data() + f.offset, width);
  const uint32_t record = pos_.recno;
  Status s = Change([&]() -> Status {
    std::string before;
    XBASE_RETURN_IF_ERROR(LoadRecord(record, &before));
    std::string next = before;
    std::memcpy(next.data() + f.offset, encoded.data(), width);
    if (next != before) {
      uint8_t today[3];
      dbf::PutToday(today);
      if (std::memcmp(today, header_date_, 3) != 0) {
        XBASE_RETURN_IF_ERROR(file_.WriteAt(dbf::kUpdateYear, today, 3, WriteKind::kInside));
        records_.Patch(dbf::kUpdateYear, reinterpret_cast<const char*>(today), 3);
        std::memcpy(header_date_, today, 3);
      }
      XBASE_RETURN_IF_ERROR(
          WriteRecordBytes(record, f.offset, encoded.data(), width, before.data()));
      if (Index* index = active_index()) {
        Status indexed = index->Update(record, before.data(), next.data());
        if (!indexed.ok()) {
          WriteRecordBytes(record, f.offset, before.data() + f.offset, width, next.data());
          return indexed;
        }
      }
    }
    pos_.record = next;
    pos_.cursor.valid = false;
    return Status::Ok();
  });
  if (s.ok()) pos_.loaded_epoch = epoch_;
  return s;
}

Status Table::Delete() {
  XBASE_RETURN_IF_ERROR(ResolvePendingTop());
  if (pos_.eof || pos_.recno < 1 || pos_.recno > count_) return NoRecord();
  XBASE_RETURN_IF_ERROR(Refresh());
  if (pos_.record[0] == dbf::kDeletedFlag) return Status::Ok();
  const uint32_t record = pos_.recno;
  Status s = Change([&]() -> Status {
    std::string before;
    XBASE_RETURN_IF_ERROR(LoadRecord(record, &before));
    std::string next = before;
    next[0] = dbf::kDeletedFlag;
    if (next != before) {
      XBASE_RETURN_IF_ERROR(WriteRecordBytes(record, 0, next.data(), 1, before.data()));
      if (Index* index = active_index()) {
        Status indexed = index->Update(record, before.data(), next.data());
        if (!indexed.ok()) {
          WriteRecordBytes(record, 0, before.data(), 1, next.data());
          return indexed;
        }
      }
    }
    pos_.record = next;
    pos_.cursor.valid = false;
    return Status::Ok();
  });
  if (s.ok()) pos_.loaded_epoch = epoch_;
  return s;
}

Status Table::Commit() {
  Status s = pending_failure_;
  pending_failure_ = Status::Ok();
  return s;
}

Status Table::LockRecord(int64_t record) {
  uint32_t count = 0;
  XBASE_RETURN_IF_ERROR(RecordCount(&count));
  if (record < 1 || record > count) {
    return Status::Fail(Failure::kBadArgument, "no record " + std::to_string(record));
  }
  const uint32_t r = static_cast<uint32_t>(record);
  if (locked_record_ == r) return Status::Ok();
  Status locked = TryLock(file_, lock_bytes::Record(r), LockKind::kWrite);
  if (!locked.ok()) {
    if (locked.failure() != Failure::kLocked) return locked;
    return Status::Fail(Failure::kLocked, "another copy holds the lock of record " + std::to_string(r));
  }
  // Only now that the new lock is held does the old one go.
  if (locked_record_ != 0) Unlock(file_, lock_bytes::Record(locked_record_));
  locked_record_ = r;
  return Status::Ok();
}

void Table::UnlockRecord(int64_t record) {
  if (locked_record_ == 0 || (record != 0 && record != locked_record_)) return;
  Unlock(file_, lock_bytes::Record(locked_record_));
  locked_record_ = 0;
}

Status Table::RecordLocked(int64_t record, bool* locked) {
  *locked = false;
  if (record < 1 || record > UINT32_MAX) return Status::Ok();
  return HeldByAnother(file_, lock_bytes::Record(static_cast<uint32_t>(record)), locked);
}

Status Table::Pack() {
  if (mode_ != kModeExclusive) {
    return Status::Fail(Failure::kLocked, "a pack needs the table open exclusively: " + path_);
  }
  XBASE_RETURN_IF_ERROR(Read([](Position*) { return Status::Ok(); }));
  const std::string temp = PackTempPathFor(path_);
  XBASE_RETURN_IF_ERROR(RemoveFile(temp));
  struct stat st {};
  XBASE_RETURN_IF_ERROR(file_.Stat(&st));
  File out;
  XBASE_RETURN_IF_ERROR(File::Open(temp, O_RDWR | O_CREAT | O_EXCL, st.st_mode & 0777, &out));
  auto abandon = [&](Status failure) {
    out.Close();
    RemoveFile(temp);
    return failure;
  };

  // The packed table: the same header bytes (fields, version, language), the live records.
  std::string header(layout_.header_length, '\0');
  size_t got = 0;
  Status s = file_.ReadAt(0, header.data(), header.size(), &got);
  if (!s.ok()) return abandon(s);
  if (got != header.size()) return abandon(Status::Fail(Failure::kDamaged, "the header is gone"));
  s = out.WriteAt(0, header.data(), header.size(), WriteKind::kExtending);
  if (!s.ok()) return abandon(s);
  const RecordBatchReader read = BatchReader();
  const size_t length = layout_.record_length;
  uint32_t live = 0;
  std::string batch, kept;
  for (uint32_t first = 1; first <= count_; first += kPackBatch) {
    const uint32_t n = std::min(kPackBatch, count_ - first + 1);
    s = read(first, n, &batch);
    if (!s.ok()) return abandon(s);
    kept.clear();
    for (uint32_t k = 0; k < n; ++k) {
      const char* record = batch.data() + size_t{k} * length;
      if (record[0] != dbf::kDeletedFlag) kept.append(record, length);
    }
    s = out.WriteAt(layout_.header_length + uint64_t{live} * length, kept.data(), kept.size(),
                    WriteKind::kExtending);
    if (!s.ok()) return abandon(s);
    live += static_cast<uint32_t>(kept.size() / length);
  }
  const char end = static_cast<char>(dbf::kEndOfFile);
  s = out.WriteAt(layout_.header_length + uint64_t{live} * length, &end, 1, WriteKind::kExtending);
  if (!s.ok()) return abandon(s);
  uint8_t h[7];
  dbf::PutToday(h);
  dbf::Put32(h + 3, live);
  s = out.WriteAt(dbf::kUpdateYear, h, sizeof h, WriteKind::kInside);
  if (!s.ok()) return abandon(s);
  s = out.Sync();
  if (!s.ok()) return abandon(s);
  // Locked before it gets the table's name, so that nobody opens it in between.
  s = TryLock(out, lock_bytes::kOpenMode, LockKind::kWrite);
  if (!s.ok()) return abandon(s);
  s = RenameFile(temp, path_);
  if (!s.ok()) return abandon(s);
  SyncDirectoryOf(path_);

  // Carry on with the packed file; the old one (and its locks) goes only now.
  File old = std::move(file_);
  file_ = std::move(out);
  struct stat now {};
  XBASE_RETURN_IF_ERROR(file_.Stat(&now));
  if (registered_) UnregisterOpen(device_, inode_);
  device_ = now.st_dev;
  inode_ = now.st_ino;
  RegisterOpen(device_, inode_);
  registered_ = true;
  old.Close();
  locked_record_ = 0;
  records_.Invalidate();
  expressions_.clear();
  XBASE_RETURN_IF_ERROR(StatTable(&signature_, true));
  pos_ = Position();
  pos_.record = blank_;
  pending_top_ = true;
  exclusive_fresh_ = false;
  if (index_ != nullptr) {
    // Record numbers changed: every tag is built again, in the same index file.
    Status rebuilt = index_->Rebuild(layout_.schema, count_, BatchReader(), signature_, nullptr);
    if (!rebuilt.ok()) {
      epoch_valid_ = false;
      if (rebuilt.index_damaged()) return Status::Fail(Failure::kDamaged, rebuilt.message());
      return rebuilt;
    }
    epoch_ = index_->Counter();
    epoch_valid_ = true;
  }
  exclusive_fresh_ = true;
  return Status::Ok();
}

Status Table::CreateTag(const std::string& index_file, const std::string& tag,
                        const std::string& key, bool descending, const std::string& condition) {
  if (!index_file.empty()) {
    struct stat wanted {}, ours {};
    const bool same = StatPath(ResolveCaseInsensitive(index_file), &wanted) &&
                      StatPath(index_ != nullptr ? index_->path()
                                                 : ResolveCaseInsensitive(IndexPathFor(path_)),
                               &ours) &&
                      wanted.st_dev == ours.st_dev && wanted.st_ino == ours.st_ino;
    if (!same) {
      return Status::Fail(Failure::kBadArgument,
                          "tags go only into the table's own compound index, not " + index_file);
    }
  }
  if (mode_ == kModeReadOnly || !file_.writable()) {
    return Status::Fail(Failure::kReadOnly, "the table is open read-only: " + path_);
  }
  TagDefinition definition;
  definition.name = tag;
  for (char& c : definition.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  definition.key = key;
  definition.condition = condition;
  definition.descending = descending;
  XBASE_RETURN_IF_ERROR(LockUpdate(LockKind::kWrite));
  std::string repair;
  Status s = Revalidate(&repair, true);
  if (s.ok() && index_ == nullptr) {
    s = Index::CreateFile(ResolveCaseInsensitive(IndexPathFor(path_)), &index_);
    if (s.ok()) s = index_->Load(layout_.schema, signature_, &repair);
  }
  if (s.ok()) {
    s = index_->CreateTag(definition, layout_.schema, count_, BatchReader(), signature_,
                          settings_->progress);
    if (s.ok()) {
      epoch_ = index_->Counter();
      epoch_valid_ = true;
      memory_index_.reset();
    } else {
      epoch_valid_ = false;
      exclusive_fresh_ = false;
    }
  }
  UnlockUpdate();
  pos_.cursor.valid = false;
  if (s.index_damaged()) return Status::Fail(Failure::kDamaged, s.message());
  return s;
}

}  // namespace xbase
