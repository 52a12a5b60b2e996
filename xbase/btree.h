#pragma once
// BTree is one tag's B+tree over a PageStore: fixed-size entries (the key bytes, then the record
// number as 4 big-endian bytes) in memcmp order, so equal keys are ordered by record number and
// every entry is unique. Leaves hold entries; internal pages hold (separator, child) pairs where
// the separator of child 0 is ignored and every entry under child i is >= separator i and below
// separator i+1. Deletion frees pages that become empty instead of merging them; a rebuild
// packs the tree again. Owned by the index, which keeps the TreeRoot in its header.
//
// Every page read is checked (type, tag, level, count, child numbers) so a damaged file gives
// IndexDamaged, never a wild read or an endless walk.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xbase/page_store.h"
#include "xbase/status.h"

namespace xbase {

// The longest key a tag may have, and its entry with the record number.
inline constexpr int kMaxKeyLength = 240;
inline constexpr size_t kMaxEntrySize = kMaxKeyLength + 4;

struct TreeRoot {
  uint32_t root = 0;    // 0: no tree yet
  uint16_t height = 0;  // 1 when the root is a leaf
  uint32_t entries = 0;
};

// A position in a tree: the path of internal pages from the root, the leaf and the slot in
// it, and a copy of the entry there (so that the caller may keep it while pages come and go).
struct Cursor {
  struct Step {
    uint32_t page;
    int child;
  };
  std::vector<Step> path;
  uint32_t leaf = 0;
  int slot = -1;
  int leaf_count = 0;          // entries in the leaf when it was read
  std::vector<uint8_t> entry;  // entry_size bytes
  bool valid = false;
};

class BTree {
 public:
  // REQUIRES: 1 <= key_length <= kMaxKeyLength.
  BTree(PageStore* store, uint8_t tag_slot, int key_length);

  int key_length() const { return key_length_; }
  int entry_size() const { return key_length_ + 4; }
  int leaf_capacity() const;
  int internal_capacity() const;

  // Allocates an empty root leaf.
  Status Create(TreeRoot* root);
  // Inserts entry (entry_size bytes). IndexDamaged when it is already there.
  Status Insert(TreeRoot* root, const uint8_t* entry);
  // Removes entry; IndexDamaged when it is not there.
  Status Remove(TreeRoot* root, const uint8_t* entry);

  // Positions c on the first entry >= target (entry_size bytes). *found false (c invalid) when
  // every entry is smaller.
  Status SeekAtLeast(const TreeRoot& root, const uint8_t* target, Cursor* c, bool* found);
  // Positions c on the last entry < target; *found false when there is none.
  Status SeekBelow(const TreeRoot& root, const uint8_t* target, Cursor* c, bool* found);
  Status First(const TreeRoot& root, Cursor* c, bool* found);
  Status Last(const TreeRoot& root, Cursor* c, bool* found);
  // Moves c one entry on (or back); *moved false at the end (c then invalid).
  Status Next(const TreeRoot& root, Cursor* c, bool* moved);
  Status Prev(const TreeRoot& root, Cursor* c, bool* moved);
  const uint8_t* EntryAt(const Cursor& c) const;

  // Writes a tree of the sorted, distinct entries (count of them, back to back) into
  // consecutive pages from *next_page on, which it advances; leaves and internal pages are
  // filled to about nine tenths. progress(done, total) is called now and then.
  Status BulkLoad(const uint8_t* entries, size_t count, uint32_t* next_page, TreeRoot* root,
                  const std::function<void(size_t, size_t)>& progress);

  // Calls visit(page) for every page of the tree (to free a tree being replaced).
  Status ForEachPage(const TreeRoot& root, const std::function<Status(uint32_t)>& visit);

 private:
  Status CheckPage(uint32_t number, const uint8_t* bytes, int level) const;
  // Views page `number`, which must be a page of this tree at `level`.
  Status ViewChecked(uint32_t number, int level, const uint8_t** bytes);
  // A copy of leaf `number`, checked, to be changed and written back.
  Status CopyLeaf(uint32_t number, std::array<uint8_t, kPageSize>* page);
  // Walks from the root towards target, filling c's path; c's leaf is the one target belongs in.
  Status Descend(const TreeRoot& root, const uint8_t* target, bool strictly_below, Cursor* c,
                 std::vector<bool>* rightmost);
  // From path[depth] (its child already chosen), fills the rest of the path down to a leaf,
  // always taking the first (or last) child.
  Status DescendEdge(const TreeRoot& root, size_t depth, uint32_t page, bool last, Cursor* c);
  // Moves c to the next (or previous) leaf that holds an entry; *moved false at the end.
  Status StepLeaf(const TreeRoot& root, bool forward, Cursor* c, bool* moved);
  // Makes c's leaf `page` (checked), and *bytes its contents, valid until the next store call.
  Status LoadLeaf(uint32_t page, Cursor* c, const uint8_t** bytes);
  // Copies the entry at slot of the leaf bytes into c.
  void Take(const uint8_t* leaf, int slot, Cursor* c) const;
  Status InsertSeparator(TreeRoot* root, std::vector<Cursor::Step>& path, size_t depth,
                         const uint8_t* separator, uint32_t right_page);
  Status RemoveChild(TreeRoot* root, std::vector<Cursor::Step>& path, size_t depth);

  PageStore* store_;
  uint8_t tag_slot_;
  int key_length_;
};

}  // namespace xbase
