/*
 * Keeps one tag's entries sorted in a B-tree of fixed-size pages, read and written through a
 * PageStore. Entries are equal-length byte strings ordered by memcmp; leaves hold entries, and
 * internal pages hold slots made of a separator entry and a four-byte child page number. Searches
 * go down from a TreeRoot and record their path in a Cursor, which stepping, splitting and
 * removing then climb back up. Insert and Remove update the TreeRoot they are given, so the caller
 * must go on with the updated one. BulkLoad builds a whole tree bottom-up from entries that are
 * already sorted.
 */
#include "xbase/btree.h"

#include <algorithm>
#include <cstring>

#include "xbase/contract.h"
#include "xbase/dbf.h"

namespace xbase {
namespace {

// Limit on the levels of a tree. Searches reject a height outside 1 to 32 before following any
// page, and growth stops at the same limit.
constexpr int kMaxHeight = 32;

uint16_t CountOf(const uint8_t* p) { return dbf::Get16(p + page::kCount); }
void SetCount(uint8_t* p, int n) { dbf::Put16(p + page::kCount, static_cast<uint16_t>(n)); }

// The first slot of the leaf whose entry is not below target (count when none is).
int LeafLowerBound(const uint8_t* leaf, int count, const uint8_t* target, size_t e) {
  // Slots before lo are below target and slots from hi on are not. With entries 10, 20 and 30,
  // target 20 ends at slot 1 and target 35 at slot 3, the count.
  int lo = 0, hi = count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (std::memcmp(leaf + page::kEntries + mid * e, target, e) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Level 0 is a leaf and levels count upwards from there. Clearing the whole page leaves the slots
// past the count zero, a state that splits and removals restore as well.
void InitPage(uint8_t* p, uint8_t type, uint8_t slot, int level) {
  std::memset(p, 0, kPageSize);
  p[page::kType] = type;
  p[page::kTagSlot] = slot;
  dbf::Put16(p + page::kLevel, static_cast<uint16_t>(level));
}

}  // namespace

BTree::BTree(PageStore* store, uint8_t tag_slot, int key_length)
    : store_(store), tag_slot_(tag_slot), key_length_(key_length) {
  // The length fixes the entry size and so the page capacities. The tree's pages must be read with
  // the same length they were written with.
  REQUIRES(1 <= key_length && key_length <= kMaxKeyLength);
}

int BTree::leaf_capacity() const {
  return static_cast<int>((kPageSize - page::kEntries) / static_cast<size_t>(entry_size()));
}

int BTree::internal_capacity() const {
  // A slot here carries four more bytes than a leaf's, for the child's page number.
  return static_cast<int>((kPageSize - page::kEntries) / static_cast<size_t>(entry_size() + 4));
}

// Compares the page with what the path down to it implies: type, tag, level and a count that fits.
// An empty leaf passes, since a tree without entries is one empty leaf, but an internal page
// without children cannot be descended and is refused.
Status BTree::CheckPage(uint32_t number, const uint8_t* p, int level) const {
  const uint8_t want = level == 0 ? page::kLeaf : page::kInternal;
  const int capacity = level == 0 ? leaf_capacity() : internal_capacity();
  const int count = CountOf(p);
  if (p[page::kType] != want || p[page::kTagSlot] != tag_slot_ ||
      dbf::Get16(p + page::kLevel) != level || count > capacity || (level > 0 && count == 0)) {
    return Status::IndexDamaged("page " + std::to_string(number) +
                                " is not the page its parent names");
  }
  return Status::Ok();
}

// The bytes remain the store's and are read-only here. Code that changes a page works on its own
// copy and hands that to Write.
Status BTree::ViewChecked(uint32_t number, int level, const uint8_t** bytes) {
  XBASE_RETURN_IF_ERROR(store_->View(number, bytes));
  return CheckPage(number, *bytes, level);
}

Status BTree::CopyLeaf(uint32_t number, std::array<uint8_t, kPageSize>* page) {
  const uint8_t* view = nullptr;
  XBASE_RETURN_IF_ERROR(ViewChecked(number, 0, &view));
  std::memcpy(page->data(), view, kPageSize);
  return Status::Ok();
}

Status BTree::Create(TreeRoot* root) {
  uint32_t number = 0;
  XBASE_RETURN_IF_ERROR(store_->Allocate(&number));
  std::array<uint8_t, kPageSize> p;
  InitPage(p.data(), page::kLeaf, tag_slot_, 0);
  // The root is filled in only after the page is written, so a failure leaves the caller's
  // TreeRoot as it was.
  XBASE_RETURN_IF_ERROR(store_->Write(number, p.data()));
  *root = TreeRoot{number, 1, 0};
  return Status::Ok();
}

const uint8_t* BTree::EntryAt(const Cursor& c) const { return c.entry.data(); }

// Copies the entry into the cursor, so EntryAt does not depend on the page view staying valid. The
// slot must be below the leaf's count.
void BTree::Take(const uint8_t* leaf, int slot, Cursor* c) const {
  const size_t e = static_cast<size_t>(entry_size());
  const uint8_t* at = leaf + page::kEntries + static_cast<size_t>(slot) * e;
  c->entry.assign(at, at + e);
  c->slot = slot;
  c->valid = true;
}

// Sets only the leaf and its count. Slot, entry and valid are left alone, so the cursor is not
// usable until Take picks an entry.
Status BTree::LoadLeaf(uint32_t number, Cursor* c, const uint8_t** bytes) {
  XBASE_RETURN_IF_ERROR(ViewChecked(number, 0, bytes));
  c->leaf = number;
  c->leaf_count = CountOf(*bytes);
  return Status::Ok();
}

// Goes down to the one leaf where target belongs and records the page and child index of each
// internal level. It chooses no slot, so the cursor is still invalid on return. When rightmost is
// asked for, it gets one flag per level, the leaf included, true while each step so far took the
// last child.
Status BTree::Descend(const TreeRoot& root, const uint8_t* target, bool strictly_below, Cursor* c,
                      std::vector<bool>* rightmost) {
  if (root.height < 1 || root.height > kMaxHeight) return Status::IndexDamaged("tree height");
  c->path.clear();
  c->valid = false;
  if (rightmost != nullptr) rightmost->clear();
  const size_t e = static_cast<size_t>(entry_size());
  const size_t ie = e + 4;
  uint32_t number = root.root;
  bool edge = true;
  for (int level = root.height - 1; level > 0; --level) {
    const uint8_t* p = nullptr;
    XBASE_RETURN_IF_ERROR(ViewChecked(number, level, &p));
    const int count = CountOf(p);
    // The last child whose separator is <= target (< target when looking below it).
    int lo = 1, hi = count;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      int cmp = std::memcmp(p + page::kEntries + mid * ie, target, e);
      if (strictly_below ? cmp < 0 : cmp <= 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    const int child = lo - 1;
    edge = edge && child == count - 1;
    c->path.push_back({number, child});
    if (rightmost != nullptr) rightmost->push_back(edge);
    number = dbf::Get32(p + page::kEntries + child * ie + e);
  }
  const uint8_t* leaf = nullptr;
  XBASE_RETURN_IF_ERROR(LoadLeaf(number, c, &leaf));
  if (rightmost != nullptr) rightmost->push_back(edge);
  return Status::Ok();
}

// Goes down from page number, which sits depth levels below the root, along the first or last
// children to a leaf. The first depth steps of the path are kept and the rest rebuilt; depth 0
// starts from the root.
Status BTree::DescendEdge(const TreeRoot& root, size_t depth, uint32_t number, bool last,
                          Cursor* c) {
  const size_t e = static_cast<size_t>(entry_size());
  const size_t ie = e + 4;
  c->path.resize(depth);
  for (int level = root.height - 1 - static_cast<int>(depth); level > 0; --level) {
    const uint8_t* p = nullptr;
    XBASE_RETURN_IF_ERROR(ViewChecked(number, level, &p));
    const int child = last ? CountOf(p) - 1 : 0;
    c->path.push_back({number, child});
    number = dbf::Get32(p + page::kEntries + child * ie + e);
  }
  const uint8_t* leaf = nullptr;
  return LoadLeaf(number, c, &leaf);
}

// Climbs until some ancestor has another child on the wanted side, then goes down that child's
// near edge. Without one the cursor becomes invalid and moved is false. In a tree of height 3,
// path[0] is at level 2 and path[1] at level 1, hence the level computed as height minus depth.
Status BTree::StepLeaf(const TreeRoot& root, bool forward, Cursor* c, bool* moved) {
  const size_t e = static_cast<size_t>(entry_size());
  const size_t ie = e + 4;
  // Each turn moves to a leaf strictly after (before) the previous one, so this ends.
  for (;;) {
    size_t depth = c->path.size();
    while (depth > 0) {
      Cursor::Step& step = c->path[depth - 1];
      const uint8_t* p = nullptr;
      XBASE_RETURN_IF_ERROR(ViewChecked(step.page, root.height - static_cast<int>(depth), &p));
      const int count = CountOf(p);
      // The index was recorded earlier; if the page has since lost children, it may point past the
      // end.
      if (step.child >= count) return Status::IndexDamaged("stale path");
      if (forward ? step.child + 1 < count : step.child > 0) {
        step.child += forward ? 1 : -1;
        uint32_t child = dbf::Get32(p + page::kEntries + step.child * ie + e);
        XBASE_RETURN_IF_ERROR(DescendEdge(root, depth, child, !forward, c));
        break;
      }
      --depth;
    }
    if (depth == 0) {
      c->valid = false;
      *moved = false;
      return Status::Ok();
    }
    // An empty leaf offers nothing to stand on, so the loop steps again from it.
    if (c->leaf_count > 0) {
      const uint8_t* leaf = nullptr;
      XBASE_RETURN_IF_ERROR(ViewChecked(c->leaf, 0, &leaf));
      Take(leaf, forward ? 0 : c->leaf_count - 1, c);
      *moved = true;
      return Status::Ok();
    }
  }
}

// Finds the first entry not below target. When found is false, every entry is smaller and the
// cursor is invalid.
Status BTree::SeekAtLeast(const TreeRoot& root, const uint8_t* target, Cursor* c, bool* found) {
  XBASE_RETURN_IF_ERROR(Descend(root, target, false, c, nullptr));
  const uint8_t* leaf = nullptr;
  XBASE_RETURN_IF_ERROR(ViewChecked(c->leaf, 0, &leaf));
  const size_t e = static_cast<size_t>(entry_size());
  const int count = c->leaf_count;
  const int lo = LeafLowerBound(leaf, count, target, e);
  if (lo < count) {
    Take(leaf, lo, c);
    *found = true;
    return Status::Ok();
  }
  // All entries in this leaf are below target, so the answer can only be the first entry of a
  // later leaf. That entry must not be below target, or the separators and leaves disagree.
  c->slot = count - 1;
  XBASE_RETURN_IF_ERROR(StepLeaf(root, true, c, found));
  if (*found && std::memcmp(EntryAt(*c), target, e) < 0) {
    return Status::IndexDamaged("entries out of order");
  }
  return Status::Ok();
}

// Mirror of SeekAtLeast: finds the last entry strictly below target. An entry equal to target is
// skipped, which is why Descend is told to go left of an equal separator.
Status BTree::SeekBelow(const TreeRoot& root, const uint8_t* target, Cursor* c, bool* found) {
  XBASE_RETURN_IF_ERROR(Descend(root, target, true, c, nullptr));
  const uint8_t* leaf = nullptr;
  XBASE_RETURN_IF_ERROR(ViewChecked(c->leaf, 0, &leaf));
  const size_t e = static_cast<size_t>(entry_size());
  const int count = c->leaf_count;
  const int lo = LeafLowerBound(leaf, count, target, e);
  if (lo > 0) {
    Take(leaf, lo - 1, c);
    *found = true;
    return Status::Ok();
  }
  // Nothing here is below target, so the answer is the last entry of an earlier leaf, if there is
  // one.
  c->slot = 0;
  XBASE_RETURN_IF_ERROR(StepLeaf(root, false, c, found));
  if (*found && std::memcmp(EntryAt(*c), target, e) >= 0) {
    return Status::IndexDamaged("entries out of order");
  }
  return Status::Ok();
}

Status BTree::First(const TreeRoot& root, Cursor* c, bool* found) {
  if (root.height < 1 || root.height > kMaxHeight) return Status::IndexDamaged("tree height");
  c->valid = false;
  XBASE_RETURN_IF_ERROR(DescendEdge(root, 0, root.root, false, c));
  if (c->leaf_count > 0) {
    const uint8_t* leaf = nullptr;
    XBASE_RETURN_IF_ERROR(ViewChecked(c->leaf, 0, &leaf));
    Take(leaf, 0, c);
    *found = true;
    return Status::Ok();
  }
  // Reached only when the edge leaf is empty; for a tree that is a single empty leaf, the path is
  // empty and found becomes false.
  return StepLeaf(root, true, c, found);
}

Status BTree::Last(const TreeRoot& root, Cursor* c, bool* found) {
  if (root.height < 1 || root.height > kMaxHeight) return Status::IndexDamaged("tree height");
  c->valid = false;
  XBASE_RETURN_IF_ERROR(DescendEdge(root, 0, root.root, true, c));
  if (c->leaf_count > 0) {
    const uint8_t* leaf = nullptr;
    XBASE_RETURN_IF_ERROR(ViewChecked(c->leaf, 0, &leaf));
    Take(leaf, c->leaf_count - 1, c);
    *found = true;
    return Status::Ok();
  }
  return StepLeaf(root, false, c, found);
}

// Moves within the leaf when it can and through StepLeaf otherwise. After running off the end the
// cursor is invalid, so further calls to Next or Prev report no move until a new search.
Status BTree::Next(const TreeRoot& root, Cursor* c, bool* moved) {
  if (!c->valid) {
    *moved = false;
    return Status::Ok();
  }
  const size_t e = static_cast<size_t>(entry_size());
  if (c->slot + 1 < c->leaf_count) {
    const uint8_t* leaf = nullptr;
    XBASE_RETURN_IF_ERROR(ViewChecked(c->leaf, 0, &leaf));
    // The slot was chosen for a leaf with the old count. After an insert or removal it could name
    // another entry, so a changed count is an error rather than a guess.
    if (CountOf(leaf) != c->leaf_count) return Status::IndexDamaged("leaf changed under a cursor");
    Take(leaf, c->slot + 1, c);
    *moved = true;
    return Status::Ok();
  }
  // StepLeaf overwrites the cursor's entry, so the old one is kept to prove that the new leaf
  // really continues upwards. This also stops a walk that damaged links would lead back to earlier
  // entries.
  const std::vector<uint8_t> before = c->entry;
  XBASE_RETURN_IF_ERROR(StepLeaf(root, true, c, moved));
  if (*moved && std::memcmp(EntryAt(*c), before.data(), e) <= 0) {
    return Status::IndexDamaged("entries out of order");
  }
  return Status::Ok();
}

Status BTree::Prev(const TreeRoot& root, Cursor* c, bool* moved) {
  if (!c->valid) {
    *moved = false;
    return Status::Ok();
  }
  const size_t e = static_cast<size_t>(entry_size());
  if (c->slot > 0) {
    const uint8_t* leaf = nullptr;
    XBASE_RETURN_IF_ERROR(ViewChecked(c->leaf, 0, &leaf));
    if (CountOf(leaf) != c->leaf_count) return Status::IndexDamaged("leaf changed under a cursor");
    Take(leaf, c->slot - 1, c);
    *moved = true;
    return Status::Ok();
  }
  const std::vector<uint8_t> before = c->entry;
  XBASE_RETURN_IF_ERROR(StepLeaf(root, false, c, moved));
  if (*moved && std::memcmp(EntryAt(*c), before.data(), e) >= 0) {
    return Status::IndexDamaged("entries out of order");
  }
  return Status::Ok();
}

// Adds an entry that must not be present yet; a duplicate is reported as damage. A TreeRoot with
// page 0 has no tree yet and gets an empty one first.
Status BTree::Insert(TreeRoot* root, const uint8_t* entry) {
  if (root->root == 0) XBASE_RETURN_IF_ERROR(Create(root));
  Cursor c;
  std::vector<bool> rightmost;
  XBASE_RETURN_IF_ERROR(Descend(*root, entry, false, &c, &rightmost));
  const size_t e = static_cast<size_t>(entry_size());
  std::array<uint8_t, kPageSize> page;
  XBASE_RETURN_IF_ERROR(CopyLeaf(c.leaf, &page));
  uint8_t* p = page.data();
  const int count = CountOf(p);
  const int pos = LeafLowerBound(p, count, entry, e);
  if (pos < count && std::memcmp(p + page::kEntries + pos * e, entry, e) == 0) {
    return Status::IndexDamaged("an entry is in the tag twice");
  }
  if (count < leaf_capacity()) {
    uint8_t* at = p + page::kEntries + pos * e;
    // Moves the entries from pos on up by one; memmove is needed because the two ranges overlap.
    std::memmove(at + e, at, (count - pos) * e);
    std::memcpy(at, entry, e);
    SetCount(p, count + 1);
    XBASE_RETURN_IF_ERROR(store_->Write(c.leaf, p));
    ++root->entries;
    return Status::Ok();
  }
  // Split. Appending at the right edge of the tree keeps the left page full (ascending keys
  // then fill pages completely); otherwise the entries are shared half and half.
  std::vector<uint8_t> all((count + 1) * e);
  std::memcpy(all.data(), p + page::kEntries, pos * e);
  std::memcpy(all.data() + pos * e, entry, e);
  std::memcpy(all.data() + (pos + 1) * e, p + page::kEntries + pos * e, (count - pos) * e);
  const bool append = pos == count && rightmost.back();
  // With a full leaf of 10, an entry added at the tree's right edge leaves 10 on the left and 1 on
  // the right; anywhere else the 11 are shared 5 and 6.
  const int left_n = append ? count : (count + 1) / 2;
  const int right_n = count + 1 - left_n;
  uint32_t right_page = 0;
  XBASE_RETURN_IF_ERROR(store_->Allocate(&right_page));
  std::array<uint8_t, kPageSize> right;
  InitPage(right.data(), page::kLeaf, tag_slot_, 0);
  std::memcpy(right.data() + page::kEntries, all.data() + left_n * e, right_n * e);
  SetCount(right.data(), right_n);
  std::memset(p + page::kEntries, 0, kPageSize - page::kEntries);
  std::memcpy(p + page::kEntries, all.data(), left_n * e);
  SetCount(p, left_n);
  XBASE_RETURN_IF_ERROR(store_->Write(right_page, right.data()));
  XBASE_RETURN_IF_ERROR(store_->Write(c.leaf, p));
  ++root->entries;
  // The right leaf's first entry becomes its separator: entries equal to or above it are looked
  // for on the right, as Descend does.
  std::vector<uint8_t> separator(right.data() + page::kEntries, right.data() + page::kEntries + e);
  return InsertSeparator(root, c.path, c.path.size(), separator.data(), right_page);
}

// Puts right_page just after the child that split, whose parent is path[depth - 1]. A full parent
// splits too and the call repeats one level up; depth 0 means the root itself split and the tree
// grows by one level.
Status BTree::InsertSeparator(TreeRoot* root, std::vector<Cursor::Step>& path, size_t depth,
                              const uint8_t* separator, uint32_t right_page) {
  const size_t e = static_cast<size_t>(entry_size());
  const size_t ie = e + 4;
  if (depth == 0) {
    if (root->height >= kMaxHeight) return Status::IndexDamaged("tree too high");
    uint32_t number = 0;
    XBASE_RETURN_IF_ERROR(store_->Allocate(&number));
    std::array<uint8_t, kPageSize> p;
    InitPage(p.data(), page::kInternal, tag_slot_, root->height);
    // Slot 0 gets the old root as its child and keeps a zero separator, which Descend never
    // compares.
    uint8_t* first = p.data() + page::kEntries;
    dbf::Put32(first + e, root->root);
    std::memcpy(first + ie, separator, e);
    dbf::Put32(first + ie + e, right_page);
    SetCount(p.data(), 2);
    XBASE_RETURN_IF_ERROR(store_->Write(number, p.data()));
    root->root = number;
    ++root->height;
    return Status::Ok();
  }
  const Cursor::Step step = path[depth - 1];
  const int level = root->height - static_cast<int>(depth);
  const uint8_t* view = nullptr;
  XBASE_RETURN_IF_ERROR(ViewChecked(step.page, level, &view));
  std::array<uint8_t, kPageSize> p;
  std::memcpy(p.data(), view, kPageSize);
  const int count = CountOf(p.data());
  const int at = step.child + 1;
  if (count < internal_capacity()) {
    uint8_t* slot = p.data() + page::kEntries + at * ie;
    std::memmove(slot + ie, slot, (count - at) * ie);
    std::memcpy(slot, separator, e);
    dbf::Put32(slot + e, right_page);
    SetCount(p.data(), count + 1);
    return store_->Write(step.page, p.data());
  }
  std::vector<uint8_t> all((count + 1) * ie);
  std::memcpy(all.data(), p.data() + page::kEntries, at * ie);
  std::memcpy(all.data() + at * ie, separator, e);
  dbf::Put32(all.data() + at * ie + e, right_page);
  std::memcpy(all.data() + (at + 1) * ie, p.data() + page::kEntries + at * ie, (count - at) * ie);
  // The page is at the tree's right edge only if the new slot goes last and each ancestor was left
  // through its last child. Only then is the left page kept full, as with leaves.
  bool edge = at == count;
  for (size_t d = 0; d + 1 < depth && edge; ++d) {
    const uint8_t* up = nullptr;
    XBASE_RETURN_IF_ERROR(ViewChecked(path[d].page, root->height - 1 - static_cast<int>(d), &up));
    edge = path[d].child == CountOf(up) - 1;
  }
  const int left_n = edge ? count : (count + 1) / 2;
  const int right_n = count + 1 - left_n;
  uint32_t new_page = 0;
  XBASE_RETURN_IF_ERROR(store_->Allocate(&new_page));
  std::array<uint8_t, kPageSize> right;
  InitPage(right.data(), page::kInternal, tag_slot_, level);
  std::memcpy(right.data() + page::kEntries, all.data() + left_n * ie, right_n * ie);
  SetCount(right.data(), right_n);
  std::memset(p.data() + page::kEntries, 0, kPageSize - page::kEntries);
  std::memcpy(p.data() + page::kEntries, all.data(), left_n * ie);
  SetCount(p.data(), left_n);
  XBASE_RETURN_IF_ERROR(store_->Write(new_page, right.data()));
  XBASE_RETURN_IF_ERROR(store_->Write(step.page, p.data()));
  // The first separator of the new right page goes up to the parent. It also stays in slot 0 of
  // that page, where it is not compared.
  std::vector<uint8_t> promoted(all.data() + left_n * ie, all.data() + left_n * ie + e);
  return InsertSeparator(root, path, depth - 1, promoted.data(), new_page);
}

// Takes out an entry that must be there. Neighbouring leaves are not merged or rebalanced: a leaf
// stays however few entries it has and is released only when empty.
Status BTree::Remove(TreeRoot* root, const uint8_t* entry) {
  if (root->root == 0) return Status::IndexDamaged("an entry is missing from the tag");
  Cursor c;
  XBASE_RETURN_IF_ERROR(Descend(*root, entry, false, &c, nullptr));
  const size_t e = static_cast<size_t>(entry_size());
  std::array<uint8_t, kPageSize> page;
  XBASE_RETURN_IF_ERROR(CopyLeaf(c.leaf, &page));
  uint8_t* p = page.data();
  const int count = CountOf(p);
  const int pos = LeafLowerBound(p, count, entry, e);
  if (pos == count || std::memcmp(p + page::kEntries + pos * e, entry, e) != 0) {
    return Status::IndexDamaged("an entry is missing from the tag");
  }
  uint8_t* at = p + page::kEntries + pos * e;
  std::memmove(at, at + e, (count - pos - 1) * e);
  std::memset(p + page::kEntries + (count - 1) * e, 0, e);
  SetCount(p, count - 1);
  // The count is unsigned, so it is not taken below zero.
  if (root->entries > 0) --root->entries;
  // A root leaf stays even when empty, because the tree must keep at least one page.
  if (count - 1 > 0 || c.path.empty()) return store_->Write(c.leaf, p);
  XBASE_RETURN_IF_ERROR(store_->Release(c.leaf));
  return RemoveChild(root, c.path, c.path.size());
}

// Drops the slot of a child that has already been released. If that empties this page, it is
// released as well and the call repeats one level up.
Status BTree::RemoveChild(TreeRoot* root, std::vector<Cursor::Step>& path, size_t depth) {
  const size_t e = static_cast<size_t>(entry_size());
  const size_t ie = e + 4;
  const Cursor::Step step = path[depth - 1];
  const int level = root->height - static_cast<int>(depth);
  const uint8_t* view = nullptr;
  XBASE_RETURN_IF_ERROR(ViewChecked(step.page, level, &view));
  std::array<uint8_t, kPageSize> p;
  std::memcpy(p.data(), view, kPageSize);
  const int count = CountOf(p.data());
  uint8_t* at = p.data() + page::kEntries + step.child * ie;
  std::memmove(at, at + ie, (count - step.child - 1) * ie);
  std::memset(p.data() + page::kEntries + (count - 1) * ie, 0, ie);
  SetCount(p.data(), count - 1);
  if (count - 1 == 0) {
    XBASE_RETURN_IF_ERROR(store_->Release(step.page));
    if (depth == 1) {
      // Every page of the tree is gone, so a fresh empty leaf becomes the root. Create resets the
      // entry count, which is saved and put back around it.
      const uint32_t entries = root->entries;
      XBASE_RETURN_IF_ERROR(Create(root));
      root->entries = entries;
      return Status::Ok();
    }
    return RemoveChild(root, path, depth - 1);
  }
  XBASE_RETURN_IF_ERROR(store_->Write(step.page, p.data()));
  // A root left with one child hands the tree to that child.
  while (depth == 1 && root->height > 1) {
    const uint8_t* r = nullptr;
    XBASE_RETURN_IF_ERROR(ViewChecked(root->root, root->height - 1, &r));
    if (CountOf(r) != 1) break;
    const uint32_t old = root->root;
    root->root = dbf::Get32(r + page::kEntries + e);
    --root->height;
    XBASE_RETURN_IF_ERROR(store_->Release(old));
  }
  return Status::Ok();
}

// Builds the tree from count entries, which must already be in ascending order without duplicates,
// as that is not checked here. Pages are numbered on from *next_page, which is moved past each
// finished level, leaves first and the root last.
Status BTree::BulkLoad(const uint8_t* entries, size_t count, uint32_t* next_page, TreeRoot* root,
                       const std::function<void(size_t, size_t)>& progress) {
  const size_t e = static_cast<size_t>(entry_size());
  const size_t ie = e + 4;
  constexpr size_t kRun = 256;  // pages written per call
  std::vector<uint8_t> run;
  run.reserve(kRun * kPageSize);
  uint32_t run_first = *next_page;
  auto flush = [&]() -> Status {
    if (run.empty()) return Status::Ok();
    uint32_t pages = static_cast<uint32_t>(run.size() / kPageSize);
    XBASE_RETURN_IF_ERROR(store_->WriteRun(run_first, pages, run.data()));
    run_first += pages;
    run.clear();
    return Status::Ok();
  };
  auto add_page = [&]() -> uint8_t* {
    run.resize(run.size() + kPageSize);
    return run.data() + run.size() - kPageSize;
  };

  // Leaves: children of the next level as (first entry, page).
  std::vector<uint8_t> level_seps;
  std::vector<uint32_t> level_pages;
  // Pages are filled to nine tenths, so later inserts find room before they cause splits. With
  // room for 50 entries, a leaf gets 45.
  const size_t per_leaf = std::max<size_t>(1, static_cast<size_t>(leaf_capacity()) * 9 / 10);
  size_t done = 0;
  // Runs at least once, so that no entries still produce one empty leaf to serve as the root.
  do {
    size_t n = std::min(per_leaf, count - done);
    uint8_t* p = add_page();
    InitPage(p, page::kLeaf, tag_slot_, 0);
    std::memcpy(p + page::kEntries, entries + done * e, n * e);
    SetCount(p, static_cast<int>(n));
    const uint32_t number = *next_page + static_cast<uint32_t>(level_pages.size());
    level_pages.push_back(number);
    level_seps.insert(level_seps.end(), p + page::kEntries, p + page::kEntries + e);
    done += n;
    if (run.size() == kRun * kPageSize) {
      XBASE_RETURN_IF_ERROR(flush());
      if (progress) progress(done, count);
    }
  } while (done < count);
  XBASE_RETURN_IF_ERROR(flush());
  *next_page += static_cast<uint32_t>(level_pages.size());

  int level = 0;
  // At least two children per page make each level smaller than the one below, without which the
  // loop would not end.
  const size_t per_node = std::max<size_t>(2, static_cast<size_t>(internal_capacity()) * 9 / 10);
  while (level_pages.size() > 1) {
    ++level;
    if (level >= kMaxHeight) return Status::IndexDamaged("tree too high");
    std::vector<uint8_t> seps;
    std::vector<uint32_t> pages;
    run_first = *next_page;
    for (size_t i = 0; i < level_pages.size(); i += per_node) {
      size_t n = std::min(per_node, level_pages.size() - i);
      uint8_t* p = add_page();
      InitPage(p, page::kInternal, tag_slot_, level);
      for (size_t k = 0; k < n; ++k) {
        uint8_t* slot = p + page::kEntries + k * ie;
        std::memcpy(slot, level_seps.data() + (i + k) * e, e);
        dbf::Put32(slot + e, level_pages[i + k]);
      }
      SetCount(p, static_cast<int>(n));
      pages.push_back(*next_page + static_cast<uint32_t>(pages.size()));
      // The first entry under a page's first child stands for the whole page one level up.
      seps.insert(seps.end(), level_seps.data() + i * e, level_seps.data() + (i + 1) * e);
      if (run.size() == kRun * kPageSize) XBASE_RETURN_IF_ERROR(flush());
    }
    XBASE_RETURN_IF_ERROR(flush());
    *next_page += static_cast<uint32_t>(pages.size());
    level_pages.swap(pages);
    level_seps.swap(seps);
  }
  *root = TreeRoot{level_pages[0], static_cast<uint16_t>(level + 1), static_cast<uint32_t>(count)};
  if (progress) progress(count, count);
  return Status::Ok();
}

Status BTree::ForEachPage(const TreeRoot& root, const std::function<Status(uint32_t)>& visit) {
  if (root.root == 0) return Status::Ok();
  if (root.height < 1 || root.height > kMaxHeight) return Status::IndexDamaged("tree height");
  const size_t e = static_cast<size_t>(entry_size());
  const size_t ie = e + 4;
  std::vector<std::pair<uint32_t, int>> stack{{root.root, root.height - 1}};
  while (!stack.empty()) {
    auto [number, level] = stack.back();
    stack.pop_back();
    const uint8_t* p = nullptr;
    XBASE_RETURN_IF_ERROR(ViewChecked(number, level, &p));
    if (level > 0) {
      const int count = CountOf(p);
      // Child numbers are copied out and stacked before visit runs, so visit may release the page
      // or make the store drop the view. Parents are visited before their children.
      std::vector<uint32_t> children;
      for (int i = 0; i < count; ++i)
        children.push_back(dbf::Get32(p + page::kEntries + i * ie + e));
      for (uint32_t child : children) stack.push_back({child, level - 1});
    }
    XBASE_RETURN_IF_ERROR(visit(number));
  }
  return Status::Ok();
}

}  // namespace xbase
