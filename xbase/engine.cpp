/*
 * Keeps a list of work areas, each with room for one open table, and passes calls on to the table
 * of the current area, which Open or Select chooses. Field names and 1-based numbers from the
 * caller become field indexes here, and a Status from below becomes a plain result plus a stored
 * failure that LastFailure, LastError and LastDamage return. Calls that go through Impl::Current
 * clear that stored failure first, even simple queries such as Eof, so it has to be read before
 * the next such call.
 */
#include "xbase/engine.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "xbase/dbf.h"
#include "xbase/field_codec.h"
#include "xbase/file.h"
#include "xbase/status.h"
#include "xbase/table.h"

namespace xbase {

// tables, aliases and serials run in parallel: slot n - 1 of each belongs to area n, and Open
// grows them together. A closed area stays behind as an empty slot, so the numbers of the other
// areas do not change.
struct Engine::Impl {
  std::vector<std::unique_ptr<Table>> tables;  // work area n is tables[n - 1]
  std::vector<std::string> aliases;
  std::vector<uint64_t> serials;  // OpenSerial of each area's table
  // Counts successful opens and is not turned back by a close, so a reused area gets a new serial
  // and 0 is left to mean no table.
  uint64_t opens = 0;
  // Counted from 1; 0 until something is opened or selected. Select stores whatever number it
  // gets, so this may point at no table, which Current checks.
  int current = 0;
  int globals[kSettingExactCompare + 1] = {};
  TableSettings settings;
  Failure failure = Failure::kNone;
  std::string error;
  DamageInfo damage;
  PackReport pack;

  void Clear() {
    failure = Failure::kNone;
    error.clear();
    damage = DamageInfo();
  }
  // Returns false so that a caller can end with it. A status without a failure kind is stored as
  // kIo, and damage without a kind as kHeader, so that a failure does not look like success to
  // whoever asks later.
  bool Fail(const Status& s) {
    failure = s.failure() == Failure::kNone ? Failure::kIo : s.failure();
    error = s.message();
    damage = s.damage();
    if (failure == Failure::kDamaged && damage.kind == DamageInfo::kNone) {
      damage.kind = DamageInfo::kHeader;
    }
    return false;
  }
  // Success leaves the stored failure as it was; resetting it is the job of Clear at the start of
  // a call. ReadFieldsByNumber needs this, since a good read after a bad one must not hide the bad
  // one.
  bool Check(const Status& s) {
    if (s.ok()) return true;
    return Fail(s);
  }
  // The gate for calls that need a table: it clears the last failure, then gives the table, or
  // null with kNoTable set. The range test has to come before the slot is looked at, since current
  // may be any number.
  Table* Current() {
    Clear();
    if (current < 1 || current > static_cast<int>(tables.size()) || !tables[current - 1]) {
      failure = Failure::kNoTable;
      error = "no table is open in the current work area";
      return nullptr;
    }
    return tables[current - 1].get();
  }
  // The field of the current table called name, or -1 (with the failure set).
  int Field(Table* t, const std::string& name) {
    const int f = t->FieldIndex(name);
    if (f < 0) {
      failure = Failure::kBadArgument;
      error = "the table has no field " + name;
    }
    return f;
  }
  // The writes of a batch of records, per_record values each: the field names are looked up
  // once, for the first record, and every other record must name the same ones. False (with the
  // failure set) when a name is unknown or a record names others.
  bool BatchWrites(Table* t, const std::vector<FieldValue>& values, size_t per_record,
                   std::vector<Table::FieldWrite>* writes) {
    // Callers make sure that per_record is at least 1 and that values holds at least that many;
    // otherwise the indexing and the remainder below would be undefined.
    std::vector<int> fields(per_record);
    for (size_t i = 0; i < per_record; ++i) {
      fields[i] = Field(t, values[i].name);
      if (fields[i] < 0) return false;
    }
    writes->clear();
    writes->reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      const FieldValue& v = values[i];
      // With 3 values per record, the fourth value must carry the name of the first. Only then may
      // the index found for the first record be reused. The comparison is exact, so the same name
      // in another letter case is refused.
      if (i >= per_record && v.name != values[i % per_record].name) {
        failure = Failure::kBadArgument;
        error = "the records name different fields";
        return false;
      }
      writes->push_back(Table::FieldWrite{fields[i % per_record], v.kind, v.value});
    }
    return true;
  }
};

namespace {

bool SameAlias(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Callers mostly spell an alias as it was opened.
  if (a == b) return true;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

Engine& Engine::Instance() {
  static Engine engine;
  return engine;
}

Engine::Engine() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because destroying the unique_ptr needs its full type.
Engine::~Engine() = default;

void Engine::SetGlobal(int setting, int value) {
  impl_->Clear();
  if (setting < 1 || setting > kSettingExactCompare) {
    impl_->Fail(Status::Fail(Failure::kBadArgument, "unknown setting " + std::to_string(setting)));
    return;
  }
  // The value is kept as given for Global to return, while the two settings copied below are
  // reduced to on or off: a 5 is returned as 5 but acts as true.
  impl_->globals[setting] = value;
  if (setting == kSettingDeletedHidden) impl_->settings.deleted_hidden = value != 0;
  if (setting == kSettingApproximateSeek) impl_->settings.approximate_default = value != 0;
}

int Engine::Global(int setting) const {
  if (setting < 1 || setting > kSettingExactCompare) return 0;
  return impl_->globals[setting];
}

bool Engine::ReadFields(const std::string& path, std::vector<FieldSpec>* fields,
                        uint32_t* record_length) {
  impl_->Clear();
  fields->clear();
  File file;
  if (!impl_->Check(File::Open(path, O_RDONLY, 0, &file))) return false;
  struct stat st {};
  if (!impl_->Check(file.Stat(&st))) return false;
  // 4096 bytes hold the header of a plain table with up to 126 fields, 32 + 126 * 32 + 1 = 4065.
  // With 127 fields it is 4097, and a second read from offset 0 fetches the whole. If the file
  // ends sooner, got stays below the stated length and ParseHeader reports it.
  std::vector<uint8_t> bytes(4096);
  size_t got = 0;
  if (!impl_->Check(file.ReadAt(0, bytes.data(), bytes.size(), &got))) return false;
  const uint32_t stated = dbf::StatedHeaderLength(bytes.data(), got);
  if (stated > got) {
    bytes.resize(stated);
    if (!impl_->Check(file.ReadAt(0, bytes.data(), bytes.size(), &got))) return false;
  }
  dbf::Layout layout;
  const Status parsed =
      dbf::ParseHeader(bytes.data(), got, static_cast<uint64_t>(st.st_size), &layout);
  if (!impl_->Check(parsed.ok() ? parsed : parsed.Prefixed(path + ": "))) return false;
  for (const FieldDef& f : layout.schema.fields) {
    fields->push_back(FieldSpec{f.name, f.type, f.width, f.decimals});
  }
  if (record_length != nullptr) *record_length = layout.record_length;
  return true;
}

bool Engine::CreateTable(const std::string& path, const std::vector<FieldSpec>& fields) {
  impl_->Clear();
  return impl_->Check(Table::Create(path, fields));
}

int Engine::Open(const std::string& path, const std::string& alias, int mode, int driver) {
  (void)driver;
  impl_->Clear();
  if (alias.empty()) {
    impl_->Fail(Status::Fail(Failure::kBadArgument, "an alias is needed"));
    return 0;
  }
  // Checked before the file is touched. This keeps the aliases of open tables unique, which AreaOf
  // relies on when it stops at the first match.
  if (AreaOf(alias) != 0) {
    impl_->Fail(Status::Fail(Failure::kBadArgument, "the alias " + alias + " is already open"));
    return 0;
  }
  std::unique_ptr<Table> table;
  if (!impl_->Check(Table::Open(path, mode, &impl_->settings, &table))) return 0;
  // The lowest free area is taken: after area 2 of 3 is closed, the next open gets 2 and the one
  // after it gets 4. No area has been changed up to here, so a failed open leaves the current one
  // selected.
  size_t slot = 0;
  while (slot < impl_->tables.size() && impl_->tables[slot]) ++slot;
  if (slot == impl_->tables.size()) {
    impl_->tables.emplace_back();
    impl_->aliases.emplace_back();
    impl_->serials.emplace_back();
  }
  impl_->tables[slot] = std::move(table);
  impl_->aliases[slot] = alias;
  impl_->serials[slot] = ++impl_->opens;
  impl_->current = static_cast<int>(slot) + 1;
  return impl_->current;
}

void Engine::Close() {
  if (impl_->Current() == nullptr) return;
  // The area stays current but empty, so calls that need a table give kNoTable until Open or
  // Select picks another. The old serial stays in its slot, which is why OpenSerial tests the
  // table itself.
  impl_->tables[impl_->current - 1].reset();
  impl_->aliases[impl_->current - 1].clear();
}

void Engine::CloseAll() {
  impl_->Clear();
  for (auto& t : impl_->tables) t.reset();
  for (auto& a : impl_->aliases) a.clear();
}

int Engine::AreaOf(const std::string& alias) const {
  if (alias.empty()) {
    const int c = impl_->current;
    return c >= 1 && c <= static_cast<int>(impl_->tables.size()) && impl_->tables[c - 1] ? c : 0;
  }
  // Aliases are unique, and most callers ask for the table they are already working on.
  const int c = impl_->current;
  if (c >= 1 && c <= static_cast<int>(impl_->tables.size()) && impl_->tables[c - 1] &&
      SameAlias(impl_->aliases[c - 1], alias)) {
    return c;
  }
  for (size_t i = 0; i < impl_->tables.size(); ++i) {
    if (impl_->tables[i] && SameAlias(impl_->aliases[i], alias)) return static_cast<int>(i) + 1;
  }
  return 0;
}

void Engine::Select(int area) {
  impl_->Clear();
  // Not checked here; an area without a table shows up as kNoTable at the next call that needs
  // one.
  impl_->current = area;
}

int Engine::OrderOfTag(const std::string& tag) const {
  Table* t = impl_->Current();
  return t == nullptr ? 0 : t->OrderOfTag(tag);
}

void Engine::SetOrder(int order) {
  if (Table* t = impl_->Current()) impl_->Check(t->SetOrder(order));
}

int Engine::Order() const {
  Table* t = impl_->Current();
  return t == nullptr ? 0 : t->order();
}

void Engine::SetApproximateSeek(bool on) {
  if (Table* t = impl_->Current()) t->SetApproximate(on);
}

bool Engine::Seek(const std::string& key) {
  Table* t = impl_->Current();
  bool positioned = false;
  if (t == nullptr || !impl_->Check(t->Seek(key, &positioned))) return false;
  // False means either that no position was found or that the seek failed. LastFailure tells them
  // apart, and it has to be read before Found is called, which clears it.
  return positioned;
}

bool Engine::Found() const {
  Table* t = impl_->Current();
  return t != nullptr && t->found();
}

void Engine::GoTop() {
  if (Table* t = impl_->Current()) impl_->Check(t->GoTop());
}

void Engine::GoBottom() {
  if (Table* t = impl_->Current()) impl_->Check(t->GoBottom());
}

void Engine::GoTo(int32_t record) {
  if (Table* t = impl_->Current()) impl_->Check(t->GoTo(record));
}

void Engine::Skip(int32_t count) {
  if (Table* t = impl_->Current()) impl_->Check(t->Skip(count));
}

bool Engine::Bof() const {
  Table* t = impl_->Current();
  // With no table both Bof and Eof are true, so a loop that runs until Eof ends instead of
  // spinning.
  return t == nullptr || t->Bof();
}

bool Engine::Eof() const {
  Table* t = impl_->Current();
  return t == nullptr || t->Eof();
}

int32_t Engine::RecNo() const {
  Table* t = impl_->Current();
  return t == nullptr ? 0 : static_cast<int32_t>(t->RecNo());
}

int32_t Engine::RecordCount() const {
  Table* t = impl_->Current();
  uint32_t count = 0;
  if (t == nullptr || !impl_->Check(t->RecordCount(&count))) return 0;
  return static_cast<int32_t>(count);
}

bool Engine::Deleted() const {
  Table* t = impl_->Current();
  bool deleted = false;
  return t != nullptr && impl_->Check(t->Deleted(&deleted)) && deleted;
}

bool Engine::LockRecord(int32_t record) {
  Table* t = impl_->Current();
  return t != nullptr && impl_->Check(t->LockRecord(record));
}

void Engine::UnlockRecord(int32_t record) {
  if (Table* t = impl_->Current()) t->UnlockRecord(record);
}

bool Engine::RecordLocked(int32_t record) const {
  Table* t = impl_->Current();
  bool locked = false;
  return t != nullptr && impl_->Check(t->RecordLocked(record, &locked)) && locked;
}

int Engine::AppendBlank() { return AppendRecord({}); }

namespace {

// What an append that failed tells its caller.
int AppendResultOf(Failure failure) {
  switch (failure) {
    case Failure::kLocked:
      return kAppendBusy;
    case Failure::kNoSpace:
      return kAppendNoSpace;
    case Failure::kReadOnly:
    case Failure::kDenied:
      return kAppendReadOnly;
    case Failure::kBadArgument:
      return kAppendRefused;
    // Damage and other failures not listed above end up as an I/O error, so LastFailure gives the
    // finer answer.
    default:
      return kAppendIoError;
  }
}

}  // namespace

int Engine::AppendRecord(const std::vector<FieldValue>& values) {
  Table* t = impl_->Current();
  if (t == nullptr) return kAppendIoError;
  std::vector<Table::FieldWrite> writes;
  writes.reserve(values.size());
  // The names are all resolved before the table is asked to append, so an unknown one leaves the
  // table as it was.
  for (const FieldValue& v : values) {
    const int f = impl_->Field(t, v.name);
    if (f < 0) return kAppendRefused;
    writes.push_back(Table::FieldWrite{f, v.kind, v.value});
  }
  Status s = t->AppendRecord(writes);
  if (impl_->Check(s)) return kAppendOk;
  return AppendResultOf(s.failure());
}

int Engine::AppendRecords(const std::vector<FieldValue>& values, size_t per_record) {
  Table* t = impl_->Current();
  if (t == nullptr) return kAppendIoError;
  // The values must divide into whole records: 7 values at 3 per record leave 1 over and are
  // refused. The zero test comes first because a remainder by 0 is undefined.
  if (per_record == 0 || values.empty() || values.size() % per_record != 0) {
    impl_->failure = Failure::kBadArgument;
    impl_->error = "no records given";
    return kAppendRefused;
  }
  std::vector<Table::FieldWrite> writes;
  if (!impl_->BatchWrites(t, values, per_record, &writes)) return kAppendRefused;
  Status s = t->AppendRecords(writes, per_record);
  if (impl_->Check(s)) return kAppendOk;
  return AppendResultOf(s.failure());
}

bool Engine::Delete() {
  Table* t = impl_->Current();
  return t != nullptr && impl_->Check(t->Delete());
}

bool Engine::Commit() {
  Table* t = impl_->Current();
  return t != nullptr && impl_->Check(t->Commit());
}

int Engine::FieldCount() const {
  Table* t = impl_->Current();
  return t == nullptr ? 0 : static_cast<int>(t->schema().fields.size());
}

int Engine::FieldNumber(const std::string& name) const {
  Table* t = impl_->Current();
  // Relies on FieldIndex giving -1 for an unknown name, which becomes 0. Unlike FieldType, this
  // records no failure for such a name.
  return t == nullptr ? 0 : t->FieldIndex(name) + 1;
}

std::string Engine::FieldName(int number) const {
  Table* t = impl_->Current();
  if (t == nullptr || number < 1 || number > static_cast<int>(t->schema().fields.size())) return {};
  return t->schema().fields[static_cast<size_t>(number - 1)].name;
}

std::string Engine::FieldType(const std::string& name) const {
  Table* t = impl_->Current();
  if (t == nullptr) return {};
  const int f = impl_->Field(t, name);
  return f < 0 ? std::string() : std::string(1, t->schema().fields[static_cast<size_t>(f)].type);
}

int Engine::FieldWidth(const std::string& name) const {
  Table* t = impl_->Current();
  if (t == nullptr) return 0;
  const int f = impl_->Field(t, name);
  return f < 0 ? 0 : t->schema().fields[static_cast<size_t>(f)].width;
}

int Engine::FieldDecimals(const std::string& name) const {
  Table* t = impl_->Current();
  if (t == nullptr) return 0;
  const int f = impl_->Field(t, name);
  return f < 0 ? 0 : t->schema().fields[static_cast<size_t>(f)].decimals;
}

bool Engine::ReadInteger(const std::string& name, int32_t* value) const {
  Table* t = impl_->Current();
  if (t == nullptr) return false;
  const int f = impl_->Field(t, name);
  return f >= 0 && impl_->Check(t->ReadInteger(f, value));
}

bool Engine::ReadDouble(const std::string& name, double* value) const {
  Table* t = impl_->Current();
  if (t == nullptr) return false;
  const int f = impl_->Field(t, name);
  return f >= 0 && impl_->Check(t->ReadDouble(f, value));
}

bool Engine::ReadText(const std::string& name, std::string* value) const {
  Table* t = impl_->Current();
  if (t == nullptr) return false;
  const int f = impl_->Field(t, name);
  return f >= 0 && impl_->Check(t->ReadText(f, value));
}

int Engine::ReadFieldsByNumber(FieldRead* reads, size_t count) const {
  // Marked unread first, so that the flags are right even when there is no table or the record
  // cannot be loaded.
  for (size_t i = 0; i < count; ++i) reads[i].read = false;
  Table* t = impl_->Current();
  if (t == nullptr) return 0;
  const char* record = nullptr;
  if (!impl_->Check(t->CurrentRecord(&record))) return 0;
  const std::vector<FieldDef>& fields = t->schema().fields;
  int read = 0;
  for (size_t i = 0; i < count; ++i) {
    FieldRead& r = reads[i];
    // A bad number does not stop the other reads. The stored failure is that of the last read that
    // failed, and a result smaller than count tells the caller that there was one.
    if (r.number < 1 || r.number > static_cast<int>(fields.size())) {
      impl_->Fail(Status::Fail(Failure::kBadArgument,
                               "the table has no field number " + std::to_string(r.number)));
      continue;
    }
    const FieldDef& field = fields[static_cast<size_t>(r.number - 1)];
    Status s;
    switch (r.kind) {
      // Both kinds are written as 32 bits, so value has to point at an int32_t for kKindLong too.
      case kKindInteger:
      case kKindLong:
        s = codec::ReadInteger(field, record, static_cast<int32_t*>(r.value));
        break;
      case kKindDouble:
        s = codec::ReadDouble(field, record, static_cast<double*>(r.value));
        break;
      case kKindText:
        s = codec::ReadText(field, record, static_cast<std::string*>(r.value));
        break;
      default:
        s = Status::Fail(Failure::kBadArgument, "unknown kind " + std::to_string(r.kind));
        break;
    }
    r.read = impl_->Check(s);
    if (r.read) ++read;
  }
  return read;
}

uint64_t Engine::OpenSerial() const {
  const int c = impl_->current;
  // A serial stays in its slot after the table is closed, so the slot's table decides whether it
  // counts. A changed serial tells a caller that the area now holds another opening, and that
  // field numbers kept from before need looking up again.
  if (c < 1 || c > static_cast<int>(impl_->tables.size()) || !impl_->tables[c - 1]) return 0;
  return impl_->serials[static_cast<size_t>(c - 1)];
}

bool Engine::Write(const std::string& name, int kind, const void* value) {
  Table* t = impl_->Current();
  if (t == nullptr) return false;
  const int f = impl_->Field(t, name);
  return f >= 0 && impl_->Check(t->Write(f, kind, value));
}

bool Engine::WriteFields(const std::vector<FieldValue>& values) {
  Table* t = impl_->Current();
  if (t == nullptr) return false;
  std::vector<Table::FieldWrite> writes;
  writes.reserve(values.size());
  for (const FieldValue& v : values) {
    const int f = impl_->Field(t, v.name);
    if (f < 0) return false;
    writes.push_back(Table::FieldWrite{f, v.kind, v.value});
  }
  return impl_->Check(t->WriteFields(writes));
}

bool Engine::WriteRecords(const std::vector<int32_t>& records,
                          const std::vector<FieldValue>& values, size_t per_record) {
  Table* t = impl_->Current();
  if (t == nullptr) return false;
  // 2 records with 3 values each need exactly 6 values. An empty record list is refused as well,
  // since BatchWrites reads the names of the first record.
  if (per_record == 0 || records.empty() || values.size() != records.size() * per_record) {
    impl_->failure = Failure::kBadArgument;
    impl_->error = "no records given";
    return false;
  }
  std::vector<uint32_t> numbers;
  numbers.reserve(records.size());
  for (int32_t r : records) {
    // Tested before the cast, which would turn -1 into 4294967295. Only the lower end of the range
    // is checked here.
    if (r < 1) {
      impl_->failure = Failure::kBadArgument;
      impl_->error = "no record " + std::to_string(r);
      return false;
    }
    numbers.push_back(static_cast<uint32_t>(r));
  }
  std::vector<Table::FieldWrite> writes;
  if (!impl_->BatchWrites(t, values, per_record, &writes)) return false;
  return impl_->Check(t->WriteRecords(numbers, writes, per_record));
}

int Engine::ExpressionType(const std::string& expression) const {
  Table* t = impl_->Current();
  int type = kExprInvalid;
  if (t == nullptr || !impl_->Check(t->ExpressionType(expression, &type))) return kExprInvalid;
  return type;
}

bool Engine::EvaluateLogical(const std::string& expression) const {
  Table* t = impl_->Current();
  bool value = false;
  // False is also the answer when the expression cannot be evaluated; a caller that acts on false
  // should look at LastFailure.
  return t != nullptr && impl_->Check(t->EvaluateLogical(expression, &value)) && value;
}

bool Engine::Pack() {
  // Reset even when no table is open, so that LastPack does not show the figures of an earlier run
  // after a call that failed.
  impl_->pack = PackReport();
  Table* t = impl_->Current();
  return t != nullptr && impl_->Check(t->Pack(&impl_->pack));
}

const PackReport& Engine::LastPack() const { return impl_->pack; }

void Engine::SetProgressSink(ProgressSink* sink) { impl_->settings.progress = sink; }

bool Engine::CreateTag(const std::string& index_file, const std::string& tag,
                       const std::string& key, int option, bool descending,
                       const std::string& condition) {
  (void)option;
  Table* t = impl_->Current();
  return t != nullptr && impl_->Check(t->CreateTag(index_file, tag, key, descending, condition));
}

Failure Engine::LastFailure() const { return impl_->failure; }

// The reference is to the stored string, which the next call may clear or replace; copy it to keep
// it.
const std::string& Engine::LastError() const { return impl_->error; }

const DamageInfo& Engine::LastDamage() const { return impl_->damage; }

}  // namespace xbase
