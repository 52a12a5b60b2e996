/*
 * Two stores for tree pages, one over a file and one over a vector, with the same free-list
 * scheme. In the file store a read looks in the pending batch, then the cache, then the file, so a
 * change sees its own unflushed pages. Single-page writes go straight to WriteRun, or wait in
 * dirty_ until Flush joins neighbours into runs. WriteRun alone writes to the file, and it keeps
 * the cache in step. Allocating and releasing change only space_ and the pages themselves, so the
 * header has to be saved separately.
 */
#include "xbase/page_store.h"

#include <cstring>

#include "xbase/dbf.h"

namespace xbase {
namespace {

Status NoSuchPage(uint32_t page, uint32_t count) {
  return Status::IndexDamaged("page " + std::to_string(page) + " is outside the file (" +
                              std::to_string(count) + " pages)");
}

// Zeroing the page first wipes its old entries. A next of 0 ends the list, which works because
// page 0 is never a tree page.
void MakeFree(uint8_t* bytes, uint32_t next) {
  std::memset(bytes, 0, kPageSize);
  bytes[page::kType] = page::kFree;
  dbf::Put32(bytes + page::kNextFree, next);
}

}  // namespace

FilePageStore::FilePageStore(File* file, size_t capacity) : file_(file), capacity_(capacity) {}

// Returns the buffer for page, moved to the front of the list. If the page was not cached, the
// buffer holds zeros or the evicted page's bytes, so the caller has to overwrite it. Capacity must
// be at least 1, because a full cache evicts from the back of the list.
FilePageStore::Page* FilePageStore::Insert(uint32_t page) {
  auto found = index_.find(page);
  if (found != index_.end()) {
    // splice relinks the node without copying it, so the iterators in index_ stay valid.
    lru_.splice(lru_.begin(), lru_, found->second);
    return lru_.front().bytes.get();
  }
  std::unique_ptr<Page> bytes;
  if (lru_.size() >= capacity_) {
    bytes = std::move(lru_.back().bytes);
    index_.erase(lru_.back().number);
    lru_.pop_back();
  } else {
    bytes = std::make_unique<Page>();
  }
  lru_.push_front(Slot{page, std::move(bytes)});
  index_[page] = lru_.begin();
  return lru_.front().bytes.get();
}

Status FilePageStore::View(uint32_t page, const uint8_t** bytes) {
  if (page < kFirstTreePage || page >= space_.page_count)
    return NoSuchPage(page, space_.page_count);
  // Pending pages come before the cache, which may still hold their contents from before the
  // batch.
  if (!dirty_.empty()) {
    auto d = dirty_.find(page);
    if (d != dirty_.end()) {
      *bytes = d->second->data();
      return Status::Ok();
    }
  }
  // Walking a leaf views the same page again and again.
  if (!lru_.empty() && lru_.front().number == page) {
    *bytes = lru_.front().bytes->data();
    return Status::Ok();
  }
  auto found = index_.find(page);
  if (found != index_.end()) {
    lru_.splice(lru_.begin(), lru_, found->second);
    *bytes = found->second->bytes->data();
    return Status::Ok();
  }
  // Reading into scratch first means that a failed or short read neither evicts a page nor leaves
  // a half-filled one in the cache.
  Page scratch;
  size_t got = 0;
  XBASE_RETURN_IF_ERROR(file_->ReadAt(uint64_t{page} * kPageSize, scratch.data(), kPageSize, &got));
  if (got != kPageSize) return NoSuchPage(page, static_cast<uint32_t>(got));
  Page* slot = Insert(page);
  *slot = scratch;
  *bytes = slot->data();
  return Status::Ok();
}

Status FilePageStore::Write(uint32_t page, const uint8_t* bytes) {
  if (!batching_) return WriteRun(page, 1, bytes);
  if (page < kFirstTreePage) return Status::IndexDamaged("write to a header page");
  std::unique_ptr<Page>& slot = dirty_[page];
  if (slot == nullptr) slot = std::make_unique<Page>();
  std::memcpy(slot->data(), bytes, kPageSize);
  return Status::Ok();
}

Status FilePageStore::Flush() {
  batching_ = false;
  // Consecutive pages go out in one write.
  std::vector<uint8_t> run;
  uint32_t first = 0, expected = 0;
  Status s = Status::Ok();
  for (auto& [number, bytes] : dirty_) {
    // dirty_ is ordered by page number, so a gap ends a run: pages 5, 6 and 9 go out as 5-6 and
    // then 9. WriteRun erases the entries it writes, but those lie before the current one, so the
    // loop's iterator stays valid.
    if (!run.empty() && number != expected) {
      s = WriteRun(first, static_cast<uint32_t>(run.size() / kPageSize), run.data());
      if (!s.ok()) break;
      run.clear();
    }
    if (run.empty()) first = number;
    run.insert(run.end(), bytes->begin(), bytes->end());
    expected = number + 1;
  }
  if (s.ok() && !run.empty()) {
    s = WriteRun(first, static_cast<uint32_t>(run.size() / kPageSize), run.data());
  }
  if (s.ok()) {
    for (auto& [number, bytes] : dirty_)
      std::memcpy(Insert(number)->data(), bytes->data(), kPageSize);
  } else {
    Invalidate();
  }
  dirty_.clear();
  return s;
}

void FilePageStore::DropBatch() {
  batching_ = false;
  if (!dirty_.empty()) Invalidate();
  dirty_.clear();
}

Status FilePageStore::WriteRun(uint32_t first, uint32_t count, const uint8_t* bytes) {
  if (first < kFirstTreePage) return Status::IndexDamaged("write to a header page");
  // This run replaces pending copies of the same pages. Left in dirty_, they would hide it from
  // View and overwrite it at Flush.
  for (uint32_t i = 0; i < count && !dirty_.empty(); ++i) dirty_.erase(first + i);
  // With 10 pages in the file, a run of 2 from page 8 ends at 10 and is inside; a run of 3 extends
  // the file.
  WriteKind kind = first + count > file_pages_ ? WriteKind::kExtending : WriteKind::kInside;
  Status written =
      file_->WriteAt(uint64_t{first} * kPageSize, bytes, size_t{count} * kPageSize, kind);
  // Whatever reached the file or not, the cached copies must not disagree with it.
  for (uint32_t i = 0; i < count; ++i) {
    auto found = index_.find(first + i);
    if (found == index_.end()) continue;
    if (written.ok()) {
      std::memcpy(found->second->bytes->data(), bytes + size_t{i} * kPageSize, kPageSize);
    } else {
      lru_.erase(found->second);
      index_.erase(found);
    }
  }
  if (!written.ok()) return written;
  // A lone page enters the cache even if it was not there. A longer run only refreshes pages
  // already cached, so it evicts none.
  if (count == 1) std::memcpy(Insert(first)->data(), bytes, kPageSize);
  file_pages_ = std::max(file_pages_, first + count);
  return Status::Ok();
}

Status FilePageStore::Allocate(uint32_t* page) {
  if (space_.free_head != 0) {
    const uint8_t* bytes = nullptr;
    XBASE_RETURN_IF_ERROR(View(space_.free_head, &bytes));
    // The type check keeps a damaged list from handing out a page that a tree still uses.
    if (bytes[page::kType] != page::kFree) return Status::IndexDamaged("free list");
    *page = space_.free_head;
    space_.free_head = dbf::Get32(bytes + page::kNextFree);
    return Status::Ok();
  }
  *page = space_.page_count++;
  return Status::Ok();
}

Status FilePageStore::Release(uint32_t page) {
  Page bytes;
  MakeFree(bytes.data(), space_.free_head);
  // The page is written before free_head moves, so a failed write leaves the list head as it was.
  XBASE_RETURN_IF_ERROR(Write(page, bytes.data()));
  space_.free_head = page;
  return Status::Ok();
}

std::unique_ptr<FilePageStore::Cached> FilePageStore::Surrender() {
  auto out = std::make_unique<Cached>();
  // Moving the containers keeps the map's iterators into the list valid.
  out->lru = std::move(lru_);
  out->index = std::move(index_);
  Invalidate();
  return out;
}

// Replaces the whole cache without checking it, so the caller must know that the pages still match
// the file. It does nothing while writes are pending.
void FilePageStore::Adopt(std::unique_ptr<Cached> cached) {
  if (cached == nullptr || !dirty_.empty()) return;
  lru_ = std::move(cached->lru);
  index_ = std::move(cached->index);
}

void FilePageStore::Invalidate() {
  lru_.clear();
  index_.clear();
}

Status MemoryPageStore::View(uint32_t page, const uint8_t** bytes) {
  if (page < kFirstTreePage || page >= kFirstTreePage + pages_.size()) {
    return NoSuchPage(page, static_cast<uint32_t>(pages_.size() + kFirstTreePage));
  }
  *bytes = pages_[page - kFirstTreePage].data();
  return Status::Ok();
}

Status MemoryPageStore::Write(uint32_t page, const uint8_t* bytes) {
  return WriteRun(page, 1, bytes);
}

Status MemoryPageStore::WriteRun(uint32_t first, uint32_t count, const uint8_t* bytes) {
  if (first < kFirstTreePage) return Status::IndexDamaged("write to a header page");
  // pages_ starts at page 2, so a run of 3 from page 5 needs 5 + 3 - 2 = 6 elements and raises
  // page_count to at least 8. Growing the vector may move it, which ends pointers from View.
  size_t end = first + count - kFirstTreePage;
  if (pages_.size() < end) pages_.resize(end);
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(pages_[first + i - kFirstTreePage].data(), bytes + size_t{i} * kPageSize,
                kPageSize);
  }
  space_.page_count =
      std::max<uint32_t>(space_.page_count, static_cast<uint32_t>(end + kFirstTreePage));
  return Status::Ok();
}

Status MemoryPageStore::Allocate(uint32_t* page) {
  if (space_.free_head != 0) {
    *page = space_.free_head;
    space_.free_head = dbf::Get32(pages_[*page - kFirstTreePage].data() + page::kNextFree);
    return Status::Ok();
  }
  *page = space_.page_count++;
  // Keeps one element per counted tree page: in an empty store the first call returns page 2 and
  // leaves page_count at 3 with one zeroed element.
  pages_.resize(space_.page_count - kFirstTreePage);
  return Status::Ok();
}

Status MemoryPageStore::Release(uint32_t page) {
  MakeFree(pages_[page - kFirstTreePage].data(), space_.free_head);
  space_.free_head = page;
  return Status::Ok();
}

}  // namespace xbase
