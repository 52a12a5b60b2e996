#pragma once
// Table is one open table: its file and layout, its open-mode and record locks, its index, its
// caches and the current position. It keeps what it caches true to what other copies do: a
// read needs no lock while the index's change counter says that nothing changed since the
// caches were filled (the counter lives in a page every local process maps), and otherwise
// revalidates under the update read lock; every change runs under the update write lock with
// the index marked "update in progress" (see xbase/locks.h and xbase/FORMAT.md). Owned by the
// engine, one per work area; engine thread only.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "xbase/btree.h"
#include "xbase/dbf.h"
#include "xbase/engine.h"
#include "xbase/expression.h"
#include "xbase/file.h"
#include "xbase/index.h"
#include "xbase/locks.h"
#include "xbase/record_cache.h"
#include "xbase/status.h"

namespace xbase {

// The engine-wide settings a table follows.
struct TableSettings {
  bool deleted_hidden = false;
  bool approximate_default = false;
  ProgressSink* progress = nullptr;
};

class Table {
 public:
  // Creates a table with these fields (and its empty index) at path; fails when a file exists.
  static Status Create(const std::string& path, const std::vector<FieldSpec>& fields);
  // Opens the table at path in mode (kModeShared, kModeReadOnly, kModeExclusive, kModeRepair).
  static Status Open(const std::string& path, int mode, const TableSettings* settings,
                     std::unique_ptr<Table>* out);
  ~Table();

  const std::string& path() const { return path_; }
  const Schema& schema() const { return layout_.schema; }
  // The field called name (any ASCII case), -1 when none. Remembers the spellings asked for,
  // because callers ask for the same few names over and over.
  int FieldIndex(const std::string& name);

  // Orders: 0 and 1 natural; 2 + i the index's tag i.
  int OrderOfTag(const std::string& name) const;
  Status SetOrder(int order);
  int order() const { return order_; }
  void SetApproximate(bool on) { approximate_ = on; }

  Status Seek(const std::string& key, bool* positioned);
  bool found() const { return pos_.found; }
  Status GoTop();
  Status GoBottom();
  Status GoTo(int64_t record);
  Status Skip(int64_t count);
  bool Bof();
  bool Eof();
  uint32_t RecNo();
  Status RecordCount(uint32_t* count);
  Status Deleted(bool* deleted);

  Status LockRecord(int64_t record);
  void UnlockRecord(int64_t record);
  Status RecordLocked(int64_t record, bool* locked);

  // Appends a blank record, which becomes current.
  Status AppendBlank();
  Status Delete();
  // Whether every write since the last Commit reached the operating system.
  Status Commit();

  Status ReadInteger(int field, int32_t* value);
  Status ReadDouble(int field, double* value);
  Status ReadText(int field, std::string* value);
  // The current record as the field reads above see it, brought up to date once: what
  // *record points at holds until the next call that moves, reads or writes.
  Status CurrentRecord(const char** record);
  // kind as in engine.h; value points at an int32_t, a double or a zero-terminated text.
  Status Write(int field, int kind, const void* value);
  struct FieldWrite {
    int field;
    int kind;
    const void* value;
  };
  // Several fields of the current record as one change.
  Status WriteFields(const std::vector<FieldWrite>& writes);
  // A new record holding these values (blank elsewhere), appended as one change.
  Status AppendRecord(const std::vector<FieldWrite>& writes);
  // writes.size() / per_record new records, each from per_record consecutive writes, appended
  // as one change of that many appends' weight (see Change and Engine::AppendRecords).
  Status AppendRecords(const std::vector<FieldWrite>& writes, size_t per_record);
  // Record records[k] gets the per_record consecutive writes from k * per_record, all as one
  // change of the weight of as many WriteFields as records change (see Engine::WriteRecords).
  Status WriteRecords(const std::vector<uint32_t>& records, const std::vector<FieldWrite>& writes,
                      size_t per_record);

  Status ExpressionType(const std::string& text, int* type);
  Status EvaluateLogical(const std::string& text, bool* value);

  // *report says what was kept, removed and recovered.
  Status Pack(PackReport* report);
  Status CreateTag(const std::string& index_file, const std::string& tag, const std::string& key,
                   bool descending, const std::string& condition);

 private:
  // Changes record as one change: edit turns the record as the file holds it into the new one;
  // the bytes that differ reach the file in one write and the tags follow.
  Status ChangeRecord(uint32_t record, const std::function<void(std::string*)>& edit);
  // Where the table stands: the current record, and where it is in the current order's tree.
  struct Position {
    uint32_t recno = 1;
    bool bof = false;
    bool eof = false;
    bool found = false;
    std::string record;  // the current record (a blank one at the end of the table)
    uint64_t loaded_epoch = 0;
    Cursor cursor;  // valid when cursor_version == the index's version
    uint64_t cursor_version = 0;
  };
  struct CachedExpression {
    std::string text;
    std::unique_ptr<Expression> expression;
    std::string error;
  };

  Table() : records_(&file_) {}

  // --- coherence (table.cpp)
  Status OpenIndex();
  // The table's state as the file shows it now: its size and time, and the count, header and
  // record lengths from its header (read again when read_header, or when size or time moved).
  // Also refreshes count_ and header_date_.
  Status StatTable(TableSignature* signature, bool read_header);
  // After the update lock (read or write) was taken: brings caches, count and index in line
  // with the files. *repair says why the index must be rebuilt before use (empty when not).
  // read_count: the caller will write the record count back, so it is read from the file.
  Status Revalidate(std::string* repair, bool read_count);
  // Rebuilds the index (REQUIRES the update write lock or an exclusive open); when the index
  // file cannot be written, builds one in memory.
  Status Repair(const std::string& why);
  Status RepairInMemory();
  // Whether the index must be rebuilt before use, given what Revalidate reported.
  bool NeedsRepair(const std::string& repair) const;
  bool CanRepairFile() const;
  // The table's state right after this copy changed it (its header as this copy wrote it).
  // Where all processes share one page cache the modification time is given as a range
  // instead of asked for, see TableSignature.
  Status SignatureAfterChange(TableSignature* signature);
  // Takes in where the file's records stand against the count: count_, whole_ and tail_ (0
  // when all that follows the counted records is the end byte, or nothing).
  void NoteExtent(const dbf::Extent& extent);
  // Within a change: cuts off a tail left past the counted records and puts the end byte back.
  Status RemoveTail();

  Status LockUpdate(LockKind kind);
  void UnlockUpdate();
  // Runs op (which computes a new Position from pos_) with fresh caches; commits the Position
  // only when op succeeds on data that did not change under it.
  Status Read(const std::function<Status(Position*)>& op);
  // Runs op under the update write lock and the change protocol.
  // `weight` is how many changes it stands for: the index counter moves on as for that many,
  // so that the files are the same whether records came one at a time or together.
  Status Change(const std::function<Status()>& op, bool reads_count = false, uint32_t weight = 1);
  // Syncs the table file when the change wrote to it.
  Status SyncTable();
  // Makes pos_.record and count_ current (no system call while nothing changed).
  Status Refresh();
  Index* active_index() { return memory_index_ != nullptr ? memory_index_.get() : index_.get(); }
  // Whether a read may run without the update lock and be checked against the counter after.
  bool ReadsWithoutLock() const {
    return epoch_valid_ && (epoch_ & 1) == 0 && shares_cache_ && mode_ != kModeExclusive &&
           index_ != nullptr && index_->attached() && memory_index_ == nullptr;
  }
  RecordBatchReader BatchReader();
  uint64_t RecordOffset(uint32_t record) const {
    return layout_.header_length + uint64_t{record - 1} * layout_.record_length;
  }

  // --- navigation (table_navigation.cpp)
  Status LoadRecord(uint32_t record, std::string* out);
  Status Hidden(uint32_t record, bool* hidden);
  void SetEof(Position* p);
  Status Land(Position* p, uint32_t record);
  Status NaturalTop(Position* p);
  Status NaturalBottom(Position* p);
  Status NaturalSkip(Position* p, int64_t count);
  Status TagTop(Position* p, bool bottom);
  Status TagSkip(Position* p, int64_t count);
  Status TagSeek(Position* p, const std::string& key);
  // Lands on the cursor's entry, or moves on (back) over hidden records first.
  Status SettleOnCursor(Position* p, BTree& tree, const TreeRoot& root, bool forward, bool ok);
  Status ResolvePendingTop();
  // kBadArgument when the current order names a tag the index no longer has (another copy's
  // rebuild dropped it).
  Status CheckOrder() const;
  CachedExpression* Compiled(const std::string& text);

  // --- changes (table_write.cpp)
  // Writes table bytes within a change, remembering what they replaced (old, as long as the
  // bytes that existed there) so that a change that fails can be taken back.
  Status WriteTable(uint64_t offset, const void* bytes, size_t n, const std::string& old);
  // Puts back, newest first, what the failed change wrote. False when that failed too.
  bool Undo();
  Status WriteToday();

  std::string path_;
  int mode_ = kModeShared;
  const TableSettings* settings_ = nullptr;
  File file_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool registered_ = false;
  dbf::Layout layout_;
  std::string blank_;            // a blank record
  uint32_t count_ = 0;           // records held, as of the last revalidation
  uint32_t whole_ = 0;           // complete records the file holds (count_ or one more)
  uint64_t tail_ = 0;            // bytes past the counted records other than their end byte
  bool repair_ = false;          // opened with kModeRepair
  Status damaged_;               // kModeRepair: what is wrong with the count, until a pack
  uint8_t header_date_[3] = {};  // the update date the header held at the last revalidation
  bool shares_cache_ = false;    // see SharesPageCache
  RecordCache records_;
  std::unique_ptr<Index> index_;         // the index file, when there is one
  std::unique_ptr<Index> memory_index_;  // a rebuilt index the file could not take
  TableSignature memory_signature_;      // the table state memory_index_ was built for
  uint64_t epoch_ = 0;                   // index counter that the caches agree with
  bool epoch_valid_ = false;
  bool index_locked_too_ = false;
  bool unsynced_ = false;     // the table file holds writes not yet synced
  uint64_t written_end_ = 0;  // the end of the furthest table bytes the current change wrote
  struct UndoEntry {
    uint64_t offset;
    std::string old;
  };
  std::vector<UndoEntry> undo_;  // the current change's table writes
  // 1 + the index in undo_ of the write that made the current change part of the table (the
  // count of an append, the bytes of a field write or a delete); 0 before it, or once undone.
  size_t commit_entry_ = 0;
  // When not 0, the length the table goes back to when the current change is taken back: the
  // records a batch of appends wrote past the first must not stay past the count.
  uint64_t undo_length_ = 0;
  bool exclusive_fresh_ = false;  // exclusive open: caches and index checked, nobody else writes
  static constexpr int kReadsBeforeMapping = 2;
  int unmapped_reads_ = 0;
  static constexpr int kChangesBeforeMapping = 2;
  int unmapped_changes_ = 0;
  Status repair_failure_;     // why the last repair could not rewrite the index file
  TableSignature signature_;  // the table's state at the last revalidation or change
  Position pos_;
  Position spare_;           // where a move is computed before it is committed
  bool pending_top_ = true;  // positioned at the top lazily after open
  int order_ = 0;
  bool approximate_ = false;
  uint32_t locked_record_ = 0;
  Status pending_failure_;                   // a failed write not yet answered by Commit
  std::list<CachedExpression> expressions_;  // most recent first
  struct Spelling {
    std::string name;
    int field = -1;
  };
  std::array<Spelling, 64> spellings_;  // FieldIndex's answers, by a hash of the spelling
};

}  // namespace xbase
