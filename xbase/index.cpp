#include "xbase/index.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <list>
#include <numeric>

#include "xbase/dbf.h"
#include "xbase/engine.h"

namespace xbase {
namespace {

constexpr size_t kPageCacheCapacity = 1024;  // 4 MiB of index pages per open table
constexpr uint32_t kRebuildBatch = 4096;     // records read per call during a rebuild

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool SameDefinitions(const std::vector<TagDefinition>& a, const std::vector<TagDefinition>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].key != b[i].key || a[i].condition != b[i].condition ||
        a[i].descending != b[i].descending) {
      return false;
    }
  }
  return true;
}

// Sorts count entries of size e held back to back in *flat.
void SortEntries(std::string* flat, size_t count, size_t e) {
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  const char* base = flat->data();
  std::sort(order.begin(), order.end(), [base, e](uint32_t a, uint32_t b) {
    return std::memcmp(base + a * e, base + b * e, e) < 0;
  });
  std::string sorted(flat->size(), '\0');
  for (size_t i = 0; i < count; ++i) std::memcpy(sorted.data() + i * e, base + order[i] * e, e);
  flat->swap(sorted);
}

std::string Describe(const TableSignature& s) {
  std::string text = std::to_string(s.size) + " bytes, " + std::to_string(s.count) +
                     " records, modified " + std::to_string(s.first.sec) + "." +
                     std::to_string(s.first.nsec);
  if (s.last != s.first) {
    text += " to " + std::to_string(s.last.sec) + "." + std::to_string(s.last.nsec);
  }
  return text;
}

}  // namespace

Index::~Index() { header_.Detach(); }

Status Index::OpenFile(const std::string& path, bool writable, std::unique_ptr<Index>* out) {
  std::unique_ptr<Index> index(new Index());
  index->path_ = path;
  index->file_ = std::make_unique<File>();
  XBASE_RETURN_IF_ERROR(File::Open(path, writable ? O_RDWR : O_RDONLY, 0, index->file_.get()));
  auto store = std::make_unique<FilePageStore>(index->file_.get(), kPageCacheCapacity);
  index->file_store_ = store.get();
  index->store_ = std::move(store);
  XBASE_RETURN_IF_ERROR(index->Attach());
  *out = std::move(index);
  return Status::Ok();
}

Status Index::Attach() {
  const bool was_mapped = header_.mapped();
  struct stat st {};
  XBASE_RETURN_IF_ERROR(file_->Stat(&st));
  file_size_ = static_cast<uint64_t>(st.st_size);
  device_ = st.st_dev;
  inode_ = st.st_ino;
  // A file too short to hold its header is left alone: Load then asks for a rebuild, which
  // writes a fresh header first.
  attached_ = st.st_size >= static_cast<off_t>(kPageSize);
  if (!attached_) return Status::Ok();
  return header_.Attach(file_.get(), was_mapped);
}

Status Index::MapHeader() {
  if (!attached_) return Status::Ok();
  return header_.Map();
}

Status Index::ReadCounter(uint64_t* value) {
  if (!attached_) {
    *value = 0;
    return Status::Ok();
  }
  return header_.ReadCounter(value);
}

Status Index::CreateFile(const std::string& path, std::unique_ptr<Index>* out) {
  {
    File file;
    XBASE_RETURN_IF_ERROR(File::Open(path, O_RDWR | O_CREAT, 0644, &file));
    XBASE_RETURN_IF_ERROR(WriteEmptyHeader(&file, 0));
    XBASE_RETURN_IF_ERROR(file.Truncate(2 * kPageSize));
  }
  return OpenFile(path, true, out);
}

std::unique_ptr<Index> Index::InMemory(std::vector<TagDefinition> definitions) {
  std::unique_ptr<Index> index(new Index());
  index->definitions_ = std::move(definitions);
  index->store_ = std::make_unique<MemoryPageStore>();
  return index;
}

Status Index::Refresh() {
  if (!attached_) return Status::Ok();
  return header_.RefreshAll();
}

bool Index::Describes(const TableSignature& table) const {
  if (file_ == nullptr) return true;
  return attached_ && (header_.Counter() & 1) == 0 && header_.Signature().Covers(table);
}

Status Index::ReadDefinitions(bool* valid) {
  const uint8_t* page0 = header_.bytes();
  std::vector<TagDefinition> a, b;
  uint32_t gen_a = 0, gen_b = 0;
  const bool ok_a = DecodeDefinitions(page0 + tvx::kDefinitionsA, &a, &gen_a);
  bool ok_b = false;
  // The second copy matters only when the first is bad or a rewrite may have stopped half-way.
  if (!ok_a || (header_.Counter() & 1) != 0) {
    std::vector<uint8_t> page1(kPageSize);
    size_t got = 0;
    XBASE_RETURN_IF_ERROR(file_->ReadAt(kPageSize, page1.data(), kPageSize, &got));
    ok_b = got == kPageSize && DecodeDefinitions(page1.data(), &b, &gen_b);
  }
  *valid = ok_a || ok_b;
  if (ok_a && (!ok_b || gen_a >= gen_b)) {
    definitions_ = std::move(a);
    generation_ = gen_a;
  } else if (ok_b) {
    definitions_ = std::move(b);
    generation_ = gen_b;
  } else {
    definitions_.clear();
  }
  return Status::Ok();
}

void Index::CompileAll(const Schema& schema, std::string* problem) {
  if (!tags_.empty() && compiled_schema_ == &schema &&
      SameDefinitions(compiled_for_, definitions_)) {
    return;
  }
  tags_.clear();
  trees_.clear();
  std::vector<TagDefinition> kept;
  for (const TagDefinition& d : definitions_) {
    std::unique_ptr<Tag> tag;
    Status s = Tag::Compile(d, schema, &tag);
    if (!s.ok() || (d.key_length != 0 && (tag->definition().key_length != d.key_length ||
                                          tag->definition().key_type != d.key_type))) {
      if (problem->empty()) *problem = "tag " + d.name + " does not fit this table";
      continue;
    }
    kept.push_back(tag->definition());
    trees_.emplace_back(store_.get(), static_cast<uint8_t>(tags_.size()), tag->key_length());
    tags_.push_back(std::move(tag));
  }
  definitions_ = kept;
  compiled_for_ = kept;
  compiled_schema_ = &schema;
  roots_.assign(tags_.size(), TreeRoot{});
}

Status Index::Load(const Schema& schema, const TableSignature& table, std::string* problem,
                   bool just_opened) {
  problem->clear();
  ++version_;
  if (file_ == nullptr) return Status::Ok();
  file_store_->Invalidate();
  if (!attached_) {
    definitions_.clear();
    CompileAll(schema, problem);
    *problem = "the index file is cut short";
    return Status::Ok();
  }
  if (!just_opened) XBASE_RETURN_IF_ERROR(header_.RefreshAll());
  const uint8_t* page0 = header_.bytes();
  if (!HasIndexMagic(page0)) {
    definitions_.clear();
    CompileAll(schema, problem);
    *problem = "the index file is not an index of this engine";
    return Status::Ok();
  }
  bool valid = false;
  XBASE_RETURN_IF_ERROR(ReadDefinitions(&valid));
  CompileAll(schema, problem);
  if (!valid) {
    *problem = "the tag definitions are damaged";
    return Status::Ok();
  }
  PageSpace space = header_.Space();
  if (!just_opened) {
    struct stat st {};
    XBASE_RETURN_IF_ERROR(file_->Stat(&st));
    file_size_ = static_cast<uint64_t>(st.st_size);
  }
  const uint64_t file_pages = file_size_ / kPageSize;
  if (space.page_count < kFirstTreePage || space.page_count > file_pages) {
    if (problem->empty()) *problem = "the index file is cut short";
    space = PageSpace{};
  }
  store_->space() = space;
  file_store_->set_file_pages(static_cast<uint32_t>(std::min<uint64_t>(file_pages, UINT32_MAX)));
  for (size_t i = 0; i < tags_.size(); ++i) {
    TreeRoot r = header_.Root(static_cast<int>(i));
    if (r.root < kFirstTreePage || r.root >= space.page_count || r.height < 1 || r.height > 32) {
      if (problem->empty()) *problem = "tag " + tags_[i]->name() + " has no valid tree";
      r = TreeRoot{};
    }
    roots_[i] = r;
  }
  if (!problem->empty()) return Status::Ok();
  if ((header_.Counter() & 1) != 0) {
    *problem = "a change of the table was left half-made";
    return Status::Ok();
  }
  const TableSignature described = header_.Signature();
  if (!described.Covers(table)) {
    *problem = "the table changed after the index was written (index: " + Describe(described) +
               "; table: " + Describe(table) + ")";
  }
  return Status::Ok();
}

Status Index::WriteDefinitions() {
  if (file_ == nullptr) return Status::Ok();
  std::vector<uint8_t> block(tvx::kDefinitionsSize);
  if (!EncodeDefinitions(definitions_, generation_ + 1, block.data())) {
    return Status::Fail(Failure::kBadArgument, "the tag definitions do not fit the index header");
  }
  ++generation_;
  XBASE_RETURN_IF_ERROR(file_->WriteAt(kPageSize, block.data(), block.size(), WriteKind::kInside));
  std::memcpy(header_.bytes() + tvx::kDefinitionsA, block.data(), block.size());
  return header_.Publish(tvx::kDefinitionsA, tvx::kDefinitionsSize);
}

Status Index::BeginChange(uint32_t weight) {
  touched_ = false;
  commit_unknown_ = false;
  store_->BeginBatch();
  if (!attached_) return Status::Ok();
  const uint64_t c = header_.Counter();
  if ((c & 1) != 0) return Status::Ok();
  // Still odd: marked in progress, whatever the weight.
  header_.SetCounter(c + 1 + 2 * uint64_t{weight > 0 ? weight - 1 : 0});
  return header_.Publish(tvx::kCounter, 8);
}

Status Index::SyncMark() {
  if (file_ == nullptr || mark_durable_) return Status::Ok();
  XBASE_RETURN_IF_ERROR(file_->Sync());
  mark_durable_ = (header_.Counter() & 1) != 0;
  return Status::Ok();
}

Status Index::EndChange(const TableSignature& table) {
  // The trees' pages may reach the disk in any order the kernel likes, and before the header:
  // the disk must show the change unfinished before the first of them is written.
  if (touched_) XBASE_RETURN_IF_ERROR(SyncMark());
  XBASE_RETURN_IF_ERROR(store_->Flush());
  if (!attached_) return Status::Ok();
  header_.SetSignature(table);
  header_.SetSpace(store_->space());
  for (int i = 0; i < tvx::kMaxTags; ++i) {
    header_.SetRoot(
        i, static_cast<size_t>(i) < roots_.size() ? roots_[static_cast<size_t>(i)] : TreeRoot{});
  }
  // The mark is cleared last, and on its own: a header written only in part must still show
  // the change as unfinished. Pages and state are on the disk before the mark goes, so that a
  // power cut leaves either the mark (the next open rebuilds) or the whole new index.
  XBASE_RETURN_IF_ERROR(header_.Publish(0, tvx::kHotEnd));
  if (file_ != nullptr) {
    XBASE_RETURN_IF_ERROR(file_->Sync());
    mark_durable_ = true;
  }
  const uint64_t marked = header_.Counter() | 1;
  header_.SetCounter(marked + 1);
  Status cleared = header_.Publish(tvx::kCounter, 8);
  if (!cleared.ok()) {
    // A failed write may still have put (part of) the new counter in the file, and then the
    // change would look finished: set the mark again. If even that fails, nobody can tell.
    header_.SetCounter(marked);
    if (!header_.Publish(tvx::kCounter, 8).ok()) commit_unknown_ = true;
    return cleared;
  }
  // From here the kernel may write the even counter whenever it likes.
  mark_durable_ = false;
  touched_ = false;
  return Status::Ok();
}

Status Index::Rebuild(const Schema& schema, uint32_t record_count, const RecordBatchReader& read,
                      const TableSignature& table, ProgressSink* progress) {
  std::string dropped;
  CompileAll(schema, &dropped);
  XBASE_RETURN_IF_ERROR(BeginChange());
  // The rebuilt pages are written as they come; the mark must be on the disk before them.
  XBASE_RETURN_IF_ERROR(SyncMark());
  touched_ = true;
  ++version_;
  if (progress != nullptr) progress->Progress(0);
  if (file_ != nullptr) {
    if (!attached_ || !HasIndexMagic(header_.bytes())) {
      // Our own header cut short, or another format's file: start the header again, in place
      // (other copies hold the file open, so it is never replaced by another file). The counter
      // goes on from where it was, so their caches cannot mistake the new index for the old.
      const uint64_t counter = attached_ ? header_.Counter() : 0;
      header_.Detach();
      XBASE_RETURN_IF_ERROR(WriteEmptyHeader(file_.get(), (counter | 1) + 2));
      XBASE_RETURN_IF_ERROR(Attach());
    }
    XBASE_RETURN_IF_ERROR(WriteDefinitions());
    file_store_->Invalidate();
  }

  const size_t n_tags = tags_.size();
  std::vector<std::string> entries(n_tags);
  std::vector<size_t> counts(n_tags, 0);
  std::string batch;
  std::vector<uint8_t> entry(kMaxEntrySize);
  const uint32_t record_length = table.record_length;
  int last_percent = 0;
  for (uint32_t first = 1; first <= record_count && n_tags > 0; first += kRebuildBatch) {
    const uint32_t n = std::min(kRebuildBatch, record_count - first + 1);
    XBASE_RETURN_IF_ERROR(read(first, n, &batch));
    for (uint32_t k = 0; k < n; ++k) {
      const char* record = batch.data() + size_t{k} * record_length;
      for (size_t t = 0; t < n_tags; ++t) {
        if (!tags_[t]->Includes(record)) continue;
        tags_[t]->MakeEntry(record, first + k, entry.data());
        entries[t].append(reinterpret_cast<const char*>(entry.data()),
                          static_cast<size_t>(tags_[t]->entry_size()));
        ++counts[t];
      }
    }
    const int percent = static_cast<int>(uint64_t{first + n - 1} * 80 / record_count);
    if (progress != nullptr && percent > last_percent) {
      progress->Progress(percent);
      last_percent = percent;
    }
  }
  for (size_t t = 0; t < n_tags; ++t) {
    SortEntries(&entries[t], counts[t], static_cast<size_t>(tags_[t]->entry_size()));
  }
  if (progress != nullptr && last_percent < 85 && record_count > 0) progress->Progress(85);

  store_->space() = PageSpace{};
  uint32_t next = kFirstTreePage;
  for (size_t t = 0; t < n_tags; ++t) {
    XBASE_RETURN_IF_ERROR(trees_[t].BulkLoad(reinterpret_cast<const uint8_t*>(entries[t].data()),
                                             counts[t], &next, &roots_[t], nullptr));
    entries[t].clear();
    entries[t].shrink_to_fit();
  }
  store_->space() = PageSpace{next, 0};
  if (file_ != nullptr) {
    XBASE_RETURN_IF_ERROR(file_->Truncate(uint64_t{next} * kPageSize));
    file_store_->set_file_pages(next);
  }
  XBASE_RETURN_IF_ERROR(EndChange(table));
  if (progress != nullptr) progress->Progress(100);
  return Status::Ok();
}

Status Index::CreateTag(const TagDefinition& definition, const Schema& schema,
                        uint32_t record_count, const RecordBatchReader& read,
                        const TableSignature& table, ProgressSink* progress) {
  std::unique_ptr<Tag> tag;
  XBASE_RETURN_IF_ERROR(Tag::Compile(definition, schema, &tag));
  std::vector<TagDefinition> next = definitions_;
  auto same = std::find_if(next.begin(), next.end(),
                           [&](const TagDefinition& d) { return SameName(d.name, tag->name()); });
  if (same != next.end()) {
    *same = tag->definition();
  } else {
    if (next.size() >= static_cast<size_t>(tvx::kMaxTags)) {
      return Status::Fail(Failure::kBadArgument, "an index holds at most 16 tags");
    }
    next.push_back(tag->definition());
  }
  std::vector<uint8_t> probe(tvx::kDefinitionsSize);
  if (!EncodeDefinitions(next, generation_ + 1, probe.data())) {
    return Status::Fail(Failure::kBadArgument, "the tag definitions do not fit the index header");
  }
  definitions_ = std::move(next);
  return Rebuild(schema, record_count, read, table, progress);
}

Status Index::Insert(uint32_t record_number, const char* record) {
  std::array<uint8_t, kMaxEntrySize> entry;
  for (size_t t = 0; t < tags_.size(); ++t) {
    if (!tags_[t]->Includes(record)) continue;
    tags_[t]->MakeEntry(record, record_number, entry.data());
    touched_ = true;
    ++version_;
    XBASE_RETURN_IF_ERROR(trees_[t].Insert(&roots_[t], entry.data()));
  }
  return Status::Ok();
}

Status Index::Update(uint32_t record_number, const char* before, const char* after) {
  std::array<uint8_t, kMaxEntrySize> old_entry, new_entry;
  for (size_t t = 0; t < tags_.size(); ++t) {
    const Tag& tag = *tags_[t];
    const bool was_in = tag.Includes(before);
    const bool is_in = tag.Includes(after);
    if (!was_in && !is_in) continue;
    const size_t e = static_cast<size_t>(tag.entry_size());
    if (was_in) tag.MakeEntry(before, record_number, old_entry.data());
    if (is_in) tag.MakeEntry(after, record_number, new_entry.data());
    if (was_in && is_in && std::memcmp(old_entry.data(), new_entry.data(), e) == 0) continue;
    touched_ = true;
    ++version_;
    if (was_in) XBASE_RETURN_IF_ERROR(trees_[t].Remove(&roots_[t], old_entry.data()));
    if (is_in) XBASE_RETURN_IF_ERROR(trees_[t].Insert(&roots_[t], new_entry.data()));
  }
  return Status::Ok();
}

void Index::AbandonChange() {
  store_->DropBatch();
  ForgetPages();
}

namespace {

// Pages of an index file that a table left when it closed, with the header's changing part
// (counter, table state, allocation, roots) as it was then: a later open takes them only if
// its header shows exactly that. The counter alone would not do: an index file at a reused
// inode, or one copied back from a backup, can reach the same counter with other pages.
struct KeptPages {
  dev_t device;
  ino_t inode;
  uint32_t generation;
  std::array<uint8_t, tvx::kHotEnd - tvx::kCounter> header;
  std::unique_ptr<FilePageStore::Cached> pages;
};

// Never destroyed: tables may close from the engine's static destructor.
std::list<KeptPages>& Kept() {
  static auto* kept = new std::list<KeptPages>();
  return *kept;
}

constexpr size_t kKeptIndexes = 4;

}  // namespace

void Index::KeepPagesForNextOpen(uint64_t counter) {
  if (file_store_ == nullptr || !attached_ || (counter & 1) != 0) return;
  // The header as the pages agree with it: the one this open last read or wrote, which must
  // still carry the counter the caches were filled at. A mapped header is another copy's to
  // change at any moment, so it is copied between two looks at the counter: the same counter
  // before and after means no change began or ended while it was copied.
  if (Counter() != counter) return;
  std::array<uint8_t, tvx::kHotEnd - tvx::kCounter> header;
  std::memcpy(header.data(), header_.bytes() + tvx::kCounter, header.size());
  if (Counter() != counter) return;
  std::list<KeptPages>& kept = Kept();
  kept.remove_if([&](const KeptPages& k) { return k.device == device_ && k.inode == inode_; });
  kept.push_front(KeptPages{device_, inode_, generation_, header, file_store_->Surrender()});
  if (kept.size() > kKeptIndexes) kept.pop_back();
}

void Index::TakeKeptPages(uint64_t counter) {
  if (file_store_ == nullptr || !attached_) return;
  std::list<KeptPages>& kept = Kept();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->device != device_ || it->inode != inode_) continue;
    if (Counter() == counter && it->generation == generation_ &&
        std::memcmp(it->header.data(), header_.bytes() + tvx::kCounter, it->header.size()) == 0) {
      file_store_->Adopt(std::move(it->pages));
    }
    kept.erase(it);
    return;
  }
}

int Index::FindTag(const std::string& name) const {
  for (size_t i = 0; i < tags_.size(); ++i) {
    if (SameName(tags_[i]->name(), name)) return static_cast<int>(i);
  }
  return -1;
}

void Index::ForgetPages() {
  if (file_store_ != nullptr) file_store_->Invalidate();
  ++version_;
}

}  // namespace xbase
