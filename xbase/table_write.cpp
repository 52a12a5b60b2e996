// Changes to a table: append, field write, delete, record locks, pack and tag creation. Each
// change runs inside Table::Change (update write lock, index marked "update in progress"), and
// writes the table before the index, so a crash between the two leaves the mark set for the
// next lock holder to find. A write that fails puts back what it can, and says so.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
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

Status Table::WriteTable(uint64_t offset, const void* bytes, size_t n, const std::string& old) {
  const WriteKind kind = offset + n > signature_.size ? WriteKind::kExtending : WriteKind::kInside;
  written_end_ = std::max(written_end_, offset + n);
  // Remembered before the write: a write that fails may still have changed some bytes.
  undo_.push_back(UndoEntry{offset, old});
  unsynced_ = true;
  Status written = file_.WriteAt(offset, bytes, n, kind);
  if (written.ok()) {
    records_.Patch(offset, static_cast<const char*>(bytes), n);
  } else {
    records_.Invalidate();
  }
  return written;
}

bool Table::Undo() {
  bool undone = true;
  for (size_t i = undo_.size(); i > 0; --i) {
    const UndoEntry& e = undo_[i - 1];
    if (!file_.WriteAt(e.offset, e.old.data(), e.old.size(), WriteKind::kInside).ok()) {
      undone = false;
    } else if (i == commit_entry_) {
      commit_entry_ = 0;  // the change is no longer part of the table
    }
  }
  if (undo_length_ != 0) {
    if (file_.Truncate(undo_length_).ok()) {
      written_end_ = 0;  // the table is as long as it was
    } else {
      undone = false;
    }
    undo_length_ = 0;
  }
  if (!undo_.empty()) {
    records_.Invalidate();
    // What the header says again.
    uint8_t h[12];
    size_t got = 0;
    if (file_.ReadAt(0, h, sizeof h, &got).ok() && got == sizeof h) {
      layout_.header_count = dbf::Get32(h + dbf::kRecordCount);
      std::memcpy(header_date_, h + dbf::kUpdateYear, 3);
    }
  }
  undo_.clear();
  return undone;
}

Status Table::WriteToday() {
  uint8_t today[3];
  dbf::PutToday(today);
  if (std::memcmp(today, header_date_, 3) == 0) return Status::Ok();
  const std::string old(reinterpret_cast<const char*>(header_date_), 3);
  XBASE_RETURN_IF_ERROR(WriteTable(dbf::kUpdateYear, today, 3, old));
  std::memcpy(header_date_, today, 3);
  return Status::Ok();
}

Status Table::AppendBlank() { return AppendRecord({}); }

Status Table::AppendRecord(const std::vector<FieldWrite>& writes) {
  // Every value is encoded before anything is written: one that does not fit refuses the record.
  std::string record = blank_;
  for (const FieldWrite& w : writes) {
    XBASE_RETURN_IF_ERROR(Encode(layout_.schema.fields[static_cast<size_t>(w.field)], w.kind,
                                 w.value, record.data()));
  }
  pending_top_ = false;
  const uint32_t count_before = count_;
  Status s = Change(
      [this, &record]() -> Status {
        const uint32_t n = count_;
        if (n == UINT32_MAX) return Status::Fail(Failure::kBadArgument, "the table is full");
        std::string bytes = record;
        bytes.push_back(static_cast<char>(dbf::kEndOfFile));
        // The record and the end marker after it, then the header's date and count, then the tags.
        // Taken back, the end marker returns to where the records end. The record is on the
        // disk before the count that makes it part of the table.
        XBASE_RETURN_IF_ERROR(WriteTable(RecordOffset(n + 1), bytes.data(), bytes.size(),
                                         std::string(1, static_cast<char>(dbf::kEndOfFile))));
        XBASE_RETURN_IF_ERROR(SyncTable());
        uint8_t before[7], after[7];
        std::memcpy(before, header_date_, 3);
        dbf::Put32(before + 3, layout_.header_count);
        dbf::PutToday(after);
        dbf::Put32(after + 3, n + 1);
        XBASE_RETURN_IF_ERROR(WriteTable(dbf::kUpdateYear, after, sizeof after,
                                         std::string(reinterpret_cast<const char*>(before), 7)));
        commit_entry_ = undo_.size();
        std::memcpy(header_date_, after, 3);
        layout_.header_count = n + 1;
        count_ = n + 1;
        pos_.recno = n + 1;
        pos_.eof = pos_.bof = pos_.found = false;
        pos_.record = record;
        pos_.cursor.valid = false;
        if (Index* index = active_index())
          XBASE_RETURN_IF_ERROR(index->Insert(n + 1, record.data()));
        return Status::Ok();
      },
      /*reads_count=*/true);
  if (s.ok()) {
    pos_.loaded_epoch = epoch_;
  } else {
    if (count_ > count_before) count_ = count_before;  // taken back
    if (pos_.recno > count_) SetEof(&pos_);
  }
  return s;
}

Status Table::AppendRecords(const std::vector<FieldWrite>& writes, size_t per_record) {
  if (per_record == 0 || writes.empty() || writes.size() % per_record != 0)
    return Status::Fail(Failure::kBadArgument, "no records given");
  const size_t n_records = writes.size() / per_record;
  if (n_records > UINT32_MAX) return Status::Fail(Failure::kBadArgument, "too many records");
  const size_t size = blank_.size();
  // Every record is encoded before anything is written: one value that does not fit refuses
  // them all. Each is followed by the end marker, which the next record's write overwrites.
  const size_t stride = size + 1;
  std::string records;
  records.reserve(n_records * stride);
  for (size_t r = 0; r < n_records; ++r) {
    records += blank_;
    records.push_back(static_cast<char>(dbf::kEndOfFile));
    char* record = records.data() + r * stride;
    for (size_t w = r * per_record; w < (r + 1) * per_record; ++w) {
      XBASE_RETURN_IF_ERROR(Encode(layout_.schema.fields[static_cast<size_t>(writes[w].field)],
                                   writes[w].kind, writes[w].value, record));
    }
  }
  pending_top_ = false;
  const uint32_t count_before = count_;
  const uint32_t added = static_cast<uint32_t>(n_records);
  Status s = Change(
      [this, &records, size, stride, added]() -> Status {
        const uint32_t n = count_;
        if (added > UINT32_MAX - n) return Status::Fail(Failure::kBadArgument, "the table is full");
        // Every record and the end marker after them in one write, on the disk before the
        // header's date and count that make them part of the table: a crash or a power cut
        // before the count leaves them past it, under the index's "update in progress" mark
        // (synced before them), which tells the next open that they are an unfinished batch to
        // cut off rather than damage. The files end byte for byte as after single appends.
        uint8_t before[7], after[7];
        std::memcpy(before, header_date_, 3);
        dbf::Put32(before + 3, layout_.header_count);
        dbf::PutToday(after);
        dbf::Put32(after + 3, n + added);
        std::string block;
        block.reserve(size_t{added} * size + 1);
        for (uint32_t r = 0; r < added; ++r)
          block.append(records.data() + size_t{r} * stride, size);
        block.push_back(static_cast<char>(dbf::kEndOfFile));
        // Taken back, the table ends again where its records did.
        undo_length_ = RecordOffset(n + 1) + 1;
        XBASE_RETURN_IF_ERROR(WriteTable(RecordOffset(n + 1), block.data(), block.size(),
                                         std::string(1, static_cast<char>(dbf::kEndOfFile))));
        XBASE_RETURN_IF_ERROR(SyncTable());
        XBASE_RETURN_IF_ERROR(WriteTable(dbf::kUpdateYear, after, sizeof after,
                                         std::string(reinterpret_cast<const char*>(before), 7)));
        commit_entry_ = undo_.size();
        std::memcpy(header_date_, after, 3);
        layout_.header_count = n + added;
        count_ = n + added;
        pos_.recno = n + added;
        pos_.eof = pos_.bof = pos_.found = false;
        pos_.record.assign(records.data() + size_t{added - 1} * stride, size);
        pos_.cursor.valid = false;
        // The keys go in record by record, in the order single appends would put them, so the
        // trees come out page for page the same.
        if (Index* index = active_index()) {
          for (uint32_t r = 0; r < added; ++r)
            XBASE_RETURN_IF_ERROR(index->Insert(n + 1 + r, records.data() + size_t{r} * stride));
        }
        return Status::Ok();
      },
      /*reads_count=*/true, added);
  if (s.ok()) {
    pos_.loaded_epoch = epoch_;
  } else {
    if (count_ > count_before) count_ = count_before;  // taken back
    if (pos_.recno > count_) SetEof(&pos_);
  }
  return s;
}

Status Table::Write(int field, int kind, const void* value) {
  return WriteFields({FieldWrite{field, kind, value}});
}

Status Table::WriteFields(const std::vector<FieldWrite>& writes) {
  XBASE_RETURN_IF_ERROR(ResolvePendingTop());
  if (pos_.eof || pos_.recno < 1 || pos_.recno > count_) return NoRecord();
  // Every value is encoded before anything is written: one that does not fit refuses them all.
  std::string after = pos_.record;
  for (const FieldWrite& w : writes) {
    XBASE_RETURN_IF_ERROR(
        Encode(layout_.schema.fields[static_cast<size_t>(w.field)], w.kind, w.value, after.data()));
  }
  XBASE_RETURN_IF_ERROR(Refresh());
  // Storing back what the fields hold is most writes: it costs nothing.
  if (after == pos_.record) return Status::Ok();
  return ChangeRecord(pos_.recno, [&](std::string* next) {
    for (const FieldWrite& w : writes) {
      const FieldDef& f = layout_.schema.fields[static_cast<size_t>(w.field)];
      std::memcpy(next->data() + f.offset, after.data() + f.offset, static_cast<size_t>(f.width));
    }
  });
}

Status Table::WriteRecords(const std::vector<uint32_t>& records,
                           const std::vector<FieldWrite>& writes, size_t per_record) {
  if (per_record == 0 || records.empty() || writes.size() != records.size() * per_record)
    return Status::Fail(Failure::kBadArgument, "no records given");
  XBASE_RETURN_IF_ERROR(ResolvePendingTop());
  // Every value is encoded before anything is written, into a blank record of its own: one
  // that does not fit refuses them all. The fields' bytes then go over what the file holds.
  const size_t size = blank_.size();
  std::string encoded;
  encoded.reserve(records.size() * size);
  for (size_t r = 0; r < records.size(); ++r) {
    encoded += blank_;
    for (size_t w = r * per_record; w < (r + 1) * per_record; ++w) {
      XBASE_RETURN_IF_ERROR(Encode(layout_.schema.fields[static_cast<size_t>(writes[w].field)],
                                   writes[w].kind, writes[w].value, encoded.data() + r * size));
    }
  }
  // The fields every record gets (the first record's; the others name the same).
  std::vector<const FieldDef*> fields;
  for (size_t w = 0; w < per_record; ++w)
    fields.push_back(&layout_.schema.fields[static_cast<size_t>(writes[w].field)]);
  auto edit = [&](size_t r, std::string* record) {
    for (const FieldDef* f : fields) {
      std::memcpy(record->data() + f->offset, encoded.data() + r * size + f->offset,
                  static_cast<size_t>(f->width));
    }
  };
  // Which records change, as the file holds them: storing back what a record holds costs
  // nothing, as for WriteFields, and the change weighs as many writes as records change.
  std::vector<size_t> changing;
  XBASE_RETURN_IF_ERROR(Read([&](Position*) -> Status {
    changing.clear();
    std::string before, after;
    for (size_t r = 0; r < records.size(); ++r) {
      if (records[r] < 1 || records[r] > count_)
        return Status::Fail(Failure::kBadArgument, "no record " + std::to_string(records[r]));
      XBASE_RETURN_IF_ERROR(LoadRecord(records[r], &before));
      after = before;
      edit(r, &after);
      if (after != before) changing.push_back(r);
    }
    return Status::Ok();
  }));
  if (changing.empty()) return Status::Ok();
  Status s = Change(
      [&]() -> Status {
        std::string before, next;
        for (size_t r : changing) {
          const uint32_t record = records[r];
          if (record > count_)
            return Status::Fail(Failure::kBadArgument, "no record " + std::to_string(record));
          XBASE_RETURN_IF_ERROR(LoadRecord(record, &before));
          next = before;
          edit(r, &next);
          size_t low = 0;
          while (low < next.size() && next[low] == before[low]) ++low;
          if (low == next.size()) continue;
          size_t high = next.size();
          while (next[high - 1] == before[high - 1]) --high;
          // Each record's changed bytes in one write, as a single change writes them, so no
          // other copy ever reads a record with some of its fields written and not the others.
          XBASE_RETURN_IF_ERROR(WriteToday());
          XBASE_RETURN_IF_ERROR(WriteTable(RecordOffset(record) + static_cast<uint64_t>(low),
                                           next.data() + low, high - low,
                                           before.substr(low, high - low)));
          // The keys change record by record, in the order single writes would change them, so
          // the trees come out page for page the same.
          if (Index* index = active_index())
            XBASE_RETURN_IF_ERROR(index->Update(record, before.data(), next.data()));
        }
        return Status::Ok();
      },
      /*reads_count=*/false, static_cast<uint32_t>(changing.size()));
  // The last record becomes current, as after the single writes.
  if (records.back() > count_) {
    SetEof(&pos_);
  } else {
    pos_.recno = records.back();
    pos_.eof = pos_.bof = pos_.found = false;
    pos_.cursor.valid = false;
    if (LoadRecord(pos_.recno, &pos_.record).ok()) {
      pos_.loaded_epoch = s.ok() ? epoch_ : 0;  // after a failure, read afresh at its next use
    } else {
      pos_.record = blank_;
      pos_.loaded_epoch = 0;
    }
  }
  return s;
}

Status Table::Delete() {
  XBASE_RETURN_IF_ERROR(ResolvePendingTop());
  if (pos_.eof || pos_.recno < 1 || pos_.recno > count_) return NoRecord();
  XBASE_RETURN_IF_ERROR(Refresh());
  if (pos_.record[0] == dbf::kDeletedFlag) return Status::Ok();
  return ChangeRecord(pos_.recno, [](std::string* next) { (*next)[0] = dbf::kDeletedFlag; });
}

Status Table::ChangeRecord(uint32_t record, const std::function<void(std::string*)>& edit) {
  Status s = Change([&]() -> Status {
    std::string before;
    XBASE_RETURN_IF_ERROR(LoadRecord(record, &before));
    std::string next = before;
    edit(&next);
    size_t low = 0;
    while (low < next.size() && next[low] == before[low]) ++low;
    if (low < next.size()) {
      size_t high = next.size();
      while (next[high - 1] == before[high - 1]) --high;
      // The bytes that change reach the file in one write, so no other copy ever reads the
      // record with some of its fields written and not the others.
      XBASE_RETURN_IF_ERROR(WriteToday());
      XBASE_RETURN_IF_ERROR(WriteTable(RecordOffset(record) + static_cast<uint64_t>(low),
                                       next.data() + low, high - low,
                                       before.substr(low, high - low)));
      commit_entry_ = undo_.size();
      if (Index* index = active_index()) {
        XBASE_RETURN_IF_ERROR(index->Update(record, before.data(), next.data()));
      }
    }
    pos_.record = next;
    pos_.cursor.valid = false;
    return Status::Ok();
  });
  if (s.ok()) {
    pos_.loaded_epoch = epoch_;
  } else if (!LoadRecord(record, &pos_.record).ok()) {
    pos_.record = blank_;  // what the record holds now, after the change was taken back
  }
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
    return Status::Fail(Failure::kLocked,
                        "another copy holds the lock of record " + std::to_string(r));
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

Status Table::Pack(PackReport* report) {
  *report = PackReport();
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
  // A damaged count: every complete record the file holds is kept, past the count too. A
  // table that is whole leaves out the tail of an append that never counted its record.
  const uint32_t records = damaged_.ok() ? count_ : whole_;
  uint32_t live = 0;
  std::string batch, kept;
  for (uint32_t first = 1; first <= records; first += kPackBatch) {
    const uint32_t n = std::min(kPackBatch, records - first + 1);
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
  // The packed table is in place from here on; a failure after this still says so.
  const Status synced = SyncDirectoryOf(path_);
  report->kept = live;
  report->removed = records - live;
  if (!damaged_.ok()) {
    const uint32_t stated = layout_.header_count;
    report->recovered = records > stated ? records - stated : 0;
    report->missing = stated > records ? stated - records : 0;
    report->cut = damaged_.damage().cut;
    damaged_ = Status::Ok();
  }

  // Carry on with the packed file; the old one (and its locks) goes only now.
  File old = std::move(file_);
  file_ = std::move(out);
  unsynced_ = false;  // the packed file was synced before its rename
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
  return synced;
}

Status Table::CreateTag(const std::string& index_file, const std::string& tag,
                        const std::string& key, bool descending, const std::string& condition) {
  if (!index_file.empty()) {
    struct stat wanted {
    }, ours{};
    const bool same =
        StatPath(ResolveCaseInsensitive(index_file), &wanted) &&
        StatPath(index_ != nullptr ? index_->path() : ResolveCaseInsensitive(IndexPathFor(path_)),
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
  if (!damaged_.ok()) return damaged_;
  TagDefinition definition;
  definition.name = tag;
  for (char& c : definition.name)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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
