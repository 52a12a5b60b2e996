#pragma once
// PageStore is where a B+tree keeps its fixed-size pages: the index file (with a small cache of
// recently used pages, write-through) or memory (an index rebuilt for a table whose index file
// cannot be written). Owned by the index; used by its trees. Page numbers below kFirstTreePage
// belong to the index header and are never handed out.

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "xbase/file.h"
#include "xbase/status.h"

namespace xbase {

inline constexpr size_t kPageSize = 4096;
inline constexpr uint32_t kFirstTreePage = 2;

// The allocation state of a store: how many pages exist, and the head of the free-page list.
// Kept in the index header; the store updates it and the index writes it back.
struct PageSpace {
  uint32_t page_count = kFirstTreePage;
  uint32_t free_head = 0;
};

class PageStore {
 public:
  virtual ~PageStore() = default;
  // Makes *bytes point at page's kPageSize bytes, valid until the next call on the store.
  // IndexDamaged when there is no such page.
  virtual Status View(uint32_t page, const uint8_t** bytes) = 0;
  virtual Status Write(uint32_t page, const uint8_t* bytes) = 0;
  // Writes count consecutive pages from first (a rebuild writes whole levels at once).
  virtual Status WriteRun(uint32_t first, uint32_t count, const uint8_t* bytes) = 0;
  // A page number for a new page: a freed one, or a new one past the end. The caller writes it.
  virtual Status Allocate(uint32_t* page) = 0;
  // Puts page on the free list.
  virtual Status Release(uint32_t page) = 0;
  virtual PageSpace& space() = 0;
  // Within one change a page is often written several times (an entry leaves a leaf and its
  // new key lands in the same leaf): between BeginBatch and Flush single-page writes only
  // update the store's copy, and Flush writes each changed page once. DropBatch forgets them
  // (the change failed; the index is left marked for repair anyway).
  virtual void BeginBatch() {}
  virtual Status Flush() { return Status::Ok(); }
  virtual void DropBatch() {}
};

// Page layout (xbase/FORMAT.md):
namespace page {
inline constexpr int kType = 0;      // 1 byte
inline constexpr int kTagSlot = 1;   // 1 byte
inline constexpr int kCount = 2;     // 2 bytes
inline constexpr int kLevel = 4;     // 2 bytes: 0 for leaves
inline constexpr int kNextFree = 8;  // 4 bytes, free pages only
inline constexpr int kEntries = 16;
inline constexpr uint8_t kLeaf = 1;
inline constexpr uint8_t kInternal = 2;
inline constexpr uint8_t kFree = 3;
}  // namespace page

// Pages of the index file. Reads go through a cache of up to `capacity` pages, which the index
// forgets whenever another copy changed the file. Writes go to the file (at once, or at Flush
// within a batch) and into the cache.
class FilePageStore : public PageStore {
 public:
  FilePageStore(File* file, size_t capacity);

  Status View(uint32_t page, const uint8_t** bytes) override;
  Status Write(uint32_t page, const uint8_t* bytes) override;
  Status WriteRun(uint32_t first, uint32_t count, const uint8_t* bytes) override;
  Status Allocate(uint32_t* page) override;
  Status Release(uint32_t page) override;
  PageSpace& space() override { return space_; }

  void BeginBatch() override { batching_ = true; }
  Status Flush() override;
  void DropBatch() override;

  // Forgets every cached page (another copy changed the index).
  void Invalidate();

  // The cached pages, handed whole from a store that closes to the next one of the same file.
  struct Cached;
  std::unique_ptr<Cached> Surrender();
  void Adopt(std::unique_ptr<Cached> cached);
  // How many pages the file itself holds; writes at or past it lengthen the file.
  void set_file_pages(uint32_t pages) { file_pages_ = pages; }

 private:
  using Page = std::array<uint8_t, kPageSize>;
  struct Slot {
    uint32_t number;
    std::unique_ptr<Page> bytes;
  };
  Page* Insert(uint32_t page);

  File* file_;
  size_t capacity_;
  uint32_t file_pages_ = 0;
  PageSpace space_;
  std::list<Slot> lru_;  // most recent first
  std::unordered_map<uint32_t, std::list<Slot>::iterator> index_;

 public:
  struct Cached {
    std::list<Slot> lru;
    std::unordered_map<uint32_t, std::list<Slot>::iterator> index;
  };

 private:
  bool batching_ = false;
  std::map<uint32_t, std::unique_ptr<Page>> dirty_;  // written in this batch, not yet in the file
};

// Pages in memory, for an index that lives only as long as the open table.
class MemoryPageStore : public PageStore {
 public:
  Status View(uint32_t page, const uint8_t** bytes) override;
  Status Write(uint32_t page, const uint8_t* bytes) override;
  Status WriteRun(uint32_t first, uint32_t count, const uint8_t* bytes) override;
  Status Allocate(uint32_t* page) override;
  Status Release(uint32_t page) override;
  PageSpace& space() override { return space_; }

 private:
  std::vector<std::array<uint8_t, kPageSize>> pages_;  // pages_[0] is page kFirstTreePage
  PageSpace space_;
};

}  // namespace xbase
