#pragma once
// Index is the compound index of one open table: the index file (or, for a table whose index
// file cannot be written, a copy that lives in memory), its compiled tags and their trees. It
// keeps every tag current as records change, rebuilds all tags from the table, and runs the
// change protocol of the header (counter odd while a change is made). It neither locks nor
// decides when to repair: the table does both. Owned by the table; one per open table.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xbase/btree.h"
#include "xbase/file.h"
#include "xbase/index_header.h"
#include "xbase/page_store.h"
#include "xbase/schema.h"
#include "xbase/status.h"
#include "xbase/tag.h"

namespace xbase {

class ProgressSink;

// Hands the rebuild the table's records: fills *bytes with records first .. first + count - 1
// (1-based), each record_length bytes, and answers how many it gave.
using RecordBatchReader = std::function<Status(uint32_t first, uint32_t count, std::string* bytes)>;

class Index {
 public:
  // The index file at path, which must exist; its header is read into a private copy.
  static Status OpenFile(const std::string& path, bool writable, std::unique_ptr<Index>* out);
  // A new index file at path with no tags (an existing file is replaced in place).
  static Status CreateFile(const std::string& path, std::unique_ptr<Index>* out);
  // An index in memory with these definitions, to be rebuilt before use.
  static std::unique_ptr<Index> InMemory(std::vector<TagDefinition> definitions);

  ~Index();

  bool in_memory() const { return file_ == nullptr; }
  // Whether the file holds a header (else a rebuild must write one first).
  bool attached() const { return attached_; }
  bool mapped() const { return header_.mapped(); }
  // From now on reads page 0 through a shared mapping (REQUIRES: the file system shares one
  // page cache between processes, see SharesPageCache).
  Status MapHeader();
  // The counter as the file holds it now (a system call unless mapped).
  Status ReadCounter(uint64_t* value);
  bool writable() const { return file_ == nullptr || file_->writable(); }
  const std::string& path() const { return path_; }
  // The index file (REQUIRES: not in memory).
  const File& file() const { return *file_; }
  // The definitions as last read (or set); those that did not compile are left out.
  const std::vector<TagDefinition>& definitions() const { return definitions_; }
  // Whether the header says it describes the table in state `table`, with no change half-made.
  bool Describes(const TableSignature& table) const;

  // The header's change counter: live when mapped; else as of the last Refresh.
  uint64_t Counter() const { return attached_ ? header_.Counter() : 0; }
  // Private header copy: reads the counter and the rest of the often-changing part again.
  Status Refresh();

  // Reads definitions, roots and allocation from the header and compiles the tags against
  // schema; forgets cached pages. Answers ok with *problem empty when the index can be used as
  // it is for a table in state `table`, else *problem says why it must be rebuilt first (the
  // definitions it could read are kept for that). just_opened: the file's length is known.
  Status Load(const Schema& schema, const TableSignature& table, std::string* problem,
              bool just_opened = false);

  // Rebuilds every tag from the table's records, keeping the definitions (those that compile),
  // then records `table` as the state it describes. REQUIRES: the caller holds the update lock
  // (or the table is open exclusively).
  Status Rebuild(const Schema& schema, uint32_t record_count, const RecordBatchReader& read,
                 const TableSignature& table, ProgressSink* progress);
  // Adds the tag (or replaces the one with its name) and rebuilds.
  Status CreateTag(const TagDefinition& definition, const Schema& schema, uint32_t record_count,
                   const RecordBatchReader& read, const TableSignature& table,
                   ProgressSink* progress);

  // The change protocol: BeginChange marks the index "update in progress" (odd counter) before
  // the table is touched; EndChange writes the trees' roots, the allocation and the table's new
  // state, then clears the mark. A change that fails half-way leaves the mark for the next lock
  // holder to find. For a power cut: the mark is synced before the first tree page is written,
  // pages and state are synced before the mark is cleared (the cleared mark itself is left to
  // the kernel: a disk that still shows the mark costs a rebuild, never a wrong answer).
  // `weight`: how many changes this one stands for (the counter moves on by as many).
  Status BeginChange(uint32_t weight = 1);
  Status EndChange(const TableSignature& table);
  // Within a change: syncs the file unless the disk is known to show the mark already.
  Status SyncMark();
  // A change failed after it touched the trees: forgets their unwritten pages (the mark stays).
  void AbandonChange();
  // Whether a tree was changed since BeginChange.
  bool touched() const { return touched_; }
  // After a failed EndChange: whether the change may have been recorded as finished after all
  // (then the table's new bytes must stay).
  bool commit_unknown() const { return commit_unknown_; }

  // Keeps every tag current: a new record, or a record whose bytes change from before to after.
  Status Insert(uint32_t record_number, const char* record);
  Status Update(uint32_t record_number, const char* before, const char* after);

  int tag_count() const { return static_cast<int>(tags_.size()); }
  Tag& tag(int i) { return *tags_[static_cast<size_t>(i)]; }
  BTree& tree(int i) { return trees_[static_cast<size_t>(i)]; }
  const TreeRoot& root(int i) const { return roots_[static_cast<size_t>(i)]; }
  // -1 when there is no tag of that name (any case).
  int FindTag(const std::string& name) const;

  // Bumped whenever any tree changes or is reloaded; cursors remember it.
  uint64_t version() const { return version_; }
  // Forgets cached pages (another copy changed the index).
  void ForgetPages();

  // A table that closes keeps its cached pages for the next open of the same index file in
  // this process, which takes them only if the counter still is `counter` (nothing changed
  // since they were read). Up to a few index files are kept.
  void KeepPagesForNextOpen(uint64_t counter);
  void TakeKeptPages(uint64_t counter);

 private:
  Index() = default;
  Status Attach();
  // Compiles definitions_ into tags_ (unless they are compiled already); definitions that do
  // not compile are dropped and named in *problem.
  void CompileAll(const Schema& schema, std::string* problem);
  // Reads the newest valid definitions block; false when neither copy is valid.
  Status ReadDefinitions(bool* valid);
  // Writes definitions_ into both copies (page 1 first), a generation on.
  Status WriteDefinitions();

  std::string path_;
  std::unique_ptr<File> file_;
  bool attached_ = false;   // header_ shows page 0 (the file holds at least one page)
  uint64_t file_size_ = 0;  // as of the last Attach
  dev_t device_ = 0;        // the file's identity, for pages kept across opens
  ino_t inode_ = 0;
  HeaderView header_;
  std::unique_ptr<PageStore> store_;
  FilePageStore* file_store_ = nullptr;  // store_ when it is the file's
  std::vector<TagDefinition> definitions_;
  std::vector<TagDefinition> compiled_for_;  // the definitions tags_ were compiled from
  const Schema* compiled_schema_ = nullptr;
  uint32_t generation_ = 0;
  std::vector<std::unique_ptr<Tag>> tags_;
  std::vector<BTree> trees_;
  std::vector<TreeRoot> roots_;
  bool touched_ = false;
  bool commit_unknown_ = false;
  // Whether the disk is known to show the "update in progress" mark: synced while it was set.
  bool mark_durable_ = false;
  uint64_t version_ = 1;
};

}  // namespace xbase
