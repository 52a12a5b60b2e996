#pragma once
// xbase::Engine is the table engine of one process: DBF tables, each with a compound index file
// beside it, opened into numbered work areas of which one is current. Operations that take no
// table act on the current table. One engine per process (Engine::Instance); every call comes
// from one thread. Other processes, on this machine or on others sharing the directory over NFS
// or SMB, share the files through OS byte-range locks (see xbase/FORMAT.md).
//
// The engine knows nothing of the program that uses it. Texts are bytes (the program's code
// page); field names and aliases are matched without regard to ASCII case.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xbase {

// Open modes, as callers pass them.
inline constexpr int kModeShared = 0;
inline constexpr int kModeReadOnly = 1;
inline constexpr int kModeExclusive = 2;
// An exclusive open that also takes a table whose record count disagrees with its file (see
// DamageInfo): nothing may be written to it but a Pack, which keeps every complete record the
// file holds and says what it kept (LastPack).
inline constexpr int kModeRepair = 3;

// Value kinds of Read/Write: a 32-bit integer (kKindInteger, kKindLong), a double, or a
// zero-terminated text.
inline constexpr int kKindInteger = 1;
inline constexpr int kKindLong = 2;
inline constexpr int kKindDouble = 8;
inline constexpr int kKindText = 1024;

// Types answered by ExpressionType.
inline constexpr int kExprInvalid = 0;
inline constexpr int kExprCharacter = 1;
inline constexpr int kExprNumeric = 2;
inline constexpr int kExprLogical = 3;
inline constexpr int kExprDate = 4;

// Results of AppendBlank.
inline constexpr int kAppendOk = -1;
inline constexpr int kAppendBusy = 4;      // the table's update lock stayed taken by another copy
inline constexpr int kAppendNoSpace = 5;   // the disk (or the file's size limit) is full
inline constexpr int kAppendIoError = 6;   // any other write failure
inline constexpr int kAppendReadOnly = 7;  // open read-only, or the system refuses the write
inline constexpr int kAppendRefused = 8;   // AppendRecord: a value does not fit its field

// Global settings (SetGlobal). Only kSettingDeletedHidden and kSettingApproximateSeek change
// behaviour; the others are accepted and remembered.
inline constexpr int kSettingTextTermination = 1;
inline constexpr int kSettingCentury = 2;
inline constexpr int kSettingDateForm = 3;
inline constexpr int kSettingLockRetryMs = 4;
inline constexpr int kSettingExclusiveDefault = 5;
inline constexpr int kSettingDeletedHidden = 6;    // 1: navigation and seeks skip deleted records
inline constexpr int kSettingApproximateSeek = 7;  // default of SetApproximateSeek
inline constexpr int kSettingExactCompare = 8;

// Why the last failing call failed.
enum class Failure {
  kNone,
  kNotFound,    // no file at the path
  kLocked,      // another copy holds a conflicting open, record lock or update lock
  kDamaged,     // the table file is not a table the engine can read
  kNoSpace,     // a write failed for lack of space
  kIo,          // any other operating-system failure
  kReadOnly,    // a write was asked of a table opened read-only
  kDenied,      // the operating system refused the access (EACCES, EPERM, EROFS)
  kNoTable,     // no current table
  kBadArgument  // unknown field or tag, a value that does not fit its field, a bad expression
};

struct FieldSpec {
  std::string name;  // at most 10 characters
  char type;         // 'C', 'N', 'F', 'D', 'L' or 'I'
  int width;         // C: 1..254; N, F: 1..20; D: 8; L: 1; I: 4
  int decimals;      // N, F only
};

// What is wrong with a table whose open (or read) failed with kDamaged, for the caller to put in
// its own words. The counts are those of kShort and kPastCount.
struct DamageInfo {
  enum Kind {
    kNone,
    kNotATable,  // too short for a header, or no DBF version byte
    kHeader,     // the header's lengths or field descriptors cannot be right
    kShort,      // the file holds fewer records than its header counts (a record cut short)
    kPastCount,  // the file holds more than one record past the header's count
  };
  Kind kind = kNone;
  uint32_t stated = 0;  // the record count the header states
  uint32_t held = 0;    // the complete records the file holds
  uint32_t cut = 0;     // bytes of a last record cut short (0 when none)
};

// What the last Pack did.
struct PackReport {
  uint32_t kept = 0;       // live records in the packed table
  uint32_t removed = 0;    // deleted records taken out
  uint32_t recovered = 0;  // complete records past a damaged count, kept (kModeRepair)
  uint32_t missing = 0;    // records the count claimed that the file did not hold whole
  uint32_t cut = 0;        // bytes of a record cut short, dropped
};

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // Called with 0..100 while a tag is built.
  virtual void Progress(int percent) = 0;
};

class Engine {
 public:
  static Engine& Instance();

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void SetGlobal(int setting, int value);
  int Global(int setting) const;

  // The fields of the table at path, read from its header alone: no lock, no index, nothing
  // written. False when it cannot be read or is not a table (LastFailure says why). The record
  // length the header states goes to *record_length when given.
  bool ReadFields(const std::string& path, std::vector<FieldSpec>* fields,
                  uint32_t* record_length = nullptr);

  // Creates an empty table at path (and its empty index). Fails when a file exists there.
  bool CreateTable(const std::string& path, const std::vector<FieldSpec>& fields);

  // Opens the table at path under alias in mode; the new table becomes current. Returns its work
  // area (1 or more), 0 on failure. Never waits for another copy: a conflicting open fails at
  // once. A missing, stale or damaged index is rebuilt. `driver` is accepted and ignored.
  int Open(const std::string& path, const std::string& alias, int mode, int driver = 2);
  // Closes the current table (its locks go with it).
  void Close();
  void CloseAll();

  // Work area of the table open under alias (any case), 0 if none; with an empty alias, the
  // current area.
  int AreaOf(const std::string& alias) const;
  void Select(int area);

  // Order numbers: 0 and 1 are the natural (record-number) order; the tags of the index are 2,
  // 3, ... OrderOfTag answers 0 when the current table has no such tag.
  int OrderOfTag(const std::string& tag) const;
  void SetOrder(int order);
  int Order() const;

  void SetApproximateSeek(bool on);
  // Seeks key in the current order. A key shorter than the tag's key matches the first record
  // whose key begins with it. Answers true when positioned on a record: on the match, or, with
  // approximate seek on, on the next greater key (Found() false). A seek that finds nothing
  // leaves the table at its end.
  bool Seek(const std::string& key);
  bool Found() const;

  void GoTop();
  void GoBottom();
  void GoTo(int32_t record);
  void Skip(int32_t count);
  bool Bof() const;
  bool Eof() const;
  int32_t RecNo() const;
  int32_t RecordCount() const;
  bool Deleted() const;

  // Record locks: at most one per table for this program; obtaining another releases the
  // earlier. Never waits. RecordLocked answers whether another copy holds the record's lock.
  bool LockRecord(int32_t record);
  void UnlockRecord(int32_t record);
  bool RecordLocked(int32_t record) const;

  // Appends a blank record, which becomes current; answers kAppendOk or a failure code.
  int AppendBlank();
  struct FieldValue {
    std::string name;
    int kind;
    const void* value;
  };
  // Appends a record holding these values (blank elsewhere) as one change, so that no other copy
  // ever sees it blank or half written; it becomes current. Answers as AppendBlank, or
  // kAppendRefused (nothing appended) when a value does not fit its field.
  int AppendRecord(const std::vector<FieldValue>& values);
  // Appends values.size() / per_record records, each of per_record consecutive values naming
  // the same fields in the same order as the first, as one change: one update lock and one write
  // of each index page they touch. A failure takes them all back. The table is written record
  // by record as single appends write it, so a crash leaves what that many appends cut at the
  // same point would: the records counted so far, at most one past the count, and the index
  // marked for its rebuild. The last becomes current. Answers as AppendRecord; the files come
  // out byte for byte as from single appends (the index counter moves on as for one each).
  int AppendRecords(const std::vector<FieldValue>& values, size_t per_record);
  // Writes fields of several records as one change: records[k] gets the per_record consecutive
  // values from k * per_record, which name the same fields in the same order as the first
  // record's. Every value is checked first (one that does not fit refuses them all); each
  // record reaches the file in one write, as WriteFields writes it, under one update lock, with
  // one write of each index page they touch; a failure takes them all back. A record that
  // already holds its values is no change. The files come out byte for byte as from one
  // WriteFields per record (the index counter moves on as for one change per record changed).
  // The last record becomes current.
  bool WriteRecords(const std::vector<int32_t>& records, const std::vector<FieldValue>& values,
                    size_t per_record);
  // Marks the current record deleted and keeps every tag current.
  bool Delete();
  // Makes every change of the current table visible to other copies. Writes are written through,
  // so this answers whether everything written so far reached the operating system.
  bool Commit();

  // Fields of the current table. FieldNumber is 1-based, 0 when there is no such field.
  int FieldCount() const;
  int FieldNumber(const std::string& name) const;
  std::string FieldName(int number) const;
  std::string FieldType(const std::string& name) const;  // one letter; empty when none
  int FieldWidth(const std::string& name) const;
  int FieldDecimals(const std::string& name) const;

  // Reads a field of the current record. Text of a character field keeps its trailing blanks;
  // text of a date field is YYYYMMDD (blanks when empty); numbers that cannot be read are 0.
  bool ReadInteger(const std::string& name, int32_t* value) const;
  bool ReadDouble(const std::string& name, double* value) const;
  bool ReadText(const std::string& name, std::string* value) const;
  // One field for ReadFieldsByNumber: its 1-based number (FieldNumber), the kind it is read as
  // (kKindInteger or kKindLong into an int32_t, kKindDouble into a double, kKindText into a
  // std::string) and where it goes; read tells whether it was.
  struct FieldRead {
    int number = 0;
    int kind = 0;
    void* value = nullptr;
    bool read = false;
  };
  // Reads several fields of the current record as ReadInteger, ReadDouble and ReadText read
  // them, with the record brought up to date once, so that all come from one version of it.
  // Answers how many were read; one that cannot be read leaves its value as it was. For callers
  // that read every field of many records: the names are looked up once, not per record.
  int ReadFieldsByNumber(FieldRead* reads, size_t count) const;
  // Tells this open of the current table apart from every other open in this process (0 when
  // no table is current): field numbers learned from the table hold while it stays the same.
  uint64_t OpenSerial() const;
  // Writes a field of the current record (kind and value as above: kKindText points to a
  // zero-terminated text). A value that does not fit the field (a number too wide for it, a text
  // longer than the field once its trailing blanks are left out, a date that is not YYYYMMDD or
  // blank) is refused and nothing is written. Written through, tags kept current.
  bool Write(const std::string& name, int kind, const void* value);
  // Writes several fields of the current record as one change: every value is checked first
  // (one that does not fit refuses them all and nothing is written), then the record reaches
  // the file in one write, so another copy sees it whole, and every tag is kept current.
  bool WriteFields(const std::vector<FieldValue>& values);

  // Expressions over the current table (see xbase/expression.h for the language).
  int ExpressionType(const std::string& expression) const;
  bool EvaluateLogical(const std::string& expression) const;

  // Removes the deleted records of the current table; needs an exclusive open. A crash at any
  // moment leaves either the table as it was or the packed table. Opened with kModeRepair, a
  // table whose count disagrees with its file keeps every complete record it holds, past the
  // count too; what is left of a record cut short is dropped. LastPack says what was done.
  bool Pack();
  const PackReport& LastPack() const;
  void SetProgressSink(ProgressSink* sink);
  // Builds (or rebuilds) tag over the current table, reporting progress to the sink. index_file
  // empty means the table's own compound index. `option` is accepted and ignored.
  bool CreateTag(const std::string& index_file, const std::string& tag, const std::string& key,
                 int option, bool descending, const std::string& condition);

  Failure LastFailure() const;
  // A short English reason for the last failure, for diagnostics and messages.
  const std::string& LastError() const;
  // When the last failure was kDamaged: what is wrong with the table (kind kNone otherwise).
  const DamageInfo& LastDamage() const;

 private:
  Engine();
  ~Engine();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The file beside a table that holds its compound index: the table path with its extension
// replaced by this one (in the case of the table's own extension: "TVX" or "tvx").
inline constexpr const char* kIndexExtension = "TVX";

// Resolves the last component of path without regard to case in its directory: the path of an
// existing file whose name differs only in case, or path itself when none (or when it exists).
std::string ResolveCaseInsensitive(const std::string& path);

}  // namespace xbase
