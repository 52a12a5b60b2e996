// The B+tree alone, over pages in memory and in a file: random inserts and removals checked
// against an ordered set, seeks of each kind, bulk loading, and damaged pages.

#include "xbase/btree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "temp_dir.h"
#include "xbase/page_store.h"

namespace xbase {
namespace {

constexpr int kKey = 12;

std::string MakeEntry(const std::string& key, uint32_t record, int key_length = kKey) {
  std::string e = key;
  e.resize(key_length, ' ');
  for (int i = 3; i >= 0; --i) e.push_back(static_cast<char>((record >> (8 * i)) & 0xFF));
  return e;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string EntryText(const BTree& tree, const Cursor& c) {
  return std::string(reinterpret_cast<const char*>(tree.EntryAt(c)), tree.entry_size());
}

// Every entry of the tree, first to last, then last to first reversed.
void ExpectSameOrder(BTree& tree, const TreeRoot& root, const std::set<std::string>& model) {
  std::vector<std::string> forward, backward;
  Cursor c;
  bool ok = false;
  ASSERT_TRUE(tree.First(root, &c, &ok).ok());
  while (ok) {
    forward.push_back(EntryText(tree, c));
    ASSERT_TRUE(tree.Next(root, &c, &ok).ok());
  }
  ASSERT_TRUE(tree.Last(root, &c, &ok).ok());
  while (ok) {
    backward.push_back(EntryText(tree, c));
    ASSERT_TRUE(tree.Prev(root, &c, &ok).ok());
  }
  std::vector<std::string> expected(model.begin(), model.end());
  EXPECT_EQ(forward, expected);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, expected);
  EXPECT_EQ(root.entries, model.size());
}

// Long keys make small pages hold few entries, so the tree grows several levels high.
void RandomWork(PageStore* store, int steps, uint32_t seed, int key_length) {
  BTree tree(store, 0, key_length);
  TreeRoot root;
  ASSERT_TRUE(tree.Create(&root).ok());
  std::set<std::string> model;
  std::mt19937 rng(seed);
  for (int i = 0; i < steps; ++i) {
    int choice = static_cast<int>(rng() % 10);
    if (choice < 6 || model.empty()) {
      // Few distinct keys, so many ties are broken by the record number.
      std::string key = "K" + std::to_string(rng() % 300);
      std::string e = MakeEntry(key, static_cast<uint32_t>(rng() % 100000), key_length);
      if (model.insert(e).second) {
        ASSERT_TRUE(tree.Insert(&root, Bytes(e)).ok()) << i;
      } else {
        EXPECT_TRUE(tree.Insert(&root, Bytes(e)).index_damaged());
      }
    } else {
      auto it = model.lower_bound(MakeEntry("K" + std::to_string(rng() % 300),
                                            static_cast<uint32_t>(rng() % 100000), key_length));
      if (it == model.end()) it = model.begin();
      ASSERT_TRUE(tree.Remove(&root, Bytes(*it)).ok()) << i;
      model.erase(it);
    }
  }
  ExpectSameOrder(tree, root, model);
  if (key_length > 100) {
    EXPECT_GE(root.height, 3);
  }
  // Seeks agree with the set's lower_bound, for present and absent targets.
  for (int i = 0; i < 300; ++i) {
    std::string target = MakeEntry("K" + std::to_string(rng() % 320),
                                   static_cast<uint32_t>(rng() % 100000), key_length);
    Cursor c;
    bool found = false;
    ASSERT_TRUE(tree.SeekAtLeast(root, Bytes(target), &c, &found).ok());
    auto lb = model.lower_bound(target);
    ASSERT_EQ(found, lb != model.end());
    if (found) {
      EXPECT_EQ(EntryText(tree, c), *lb);
    }
    ASSERT_TRUE(tree.SeekBelow(root, Bytes(target), &c, &found).ok());
    ASSERT_EQ(found, lb != model.begin());
    if (found) {
      EXPECT_EQ(EntryText(tree, c), *std::prev(lb));
    }
  }
  // Removing everything leaves an empty, usable tree.
  for (const std::string& e : model) ASSERT_TRUE(tree.Remove(&root, Bytes(e)).ok());
  ExpectSameOrder(tree, root, {});
  EXPECT_EQ(root.height, 1);
  EXPECT_TRUE(tree.Remove(&root, Bytes(MakeEntry("K1", 1, key_length))).index_damaged());
}

TEST(BTree, RandomInsertsAndRemovalsInMemoryKeepOrder) {
  for (int key_length : {12, 200}) {
    MemoryPageStore store;
    RandomWork(&store, 30000, 1, key_length);
  }
}

TEST(BTree, RandomInsertsAndRemovalsInAFileKeepOrder) {
  testing::TempDir dir;
  File file;
  ASSERT_TRUE(File::Open(dir.Path("t.idx"), O_RDWR | O_CREAT, 0644, &file).ok());
  FilePageStore store(&file, 8);  // a small cache, so pages come back from the file
  RandomWork(&store, 20000, 2, 200);
}

TEST(BTree, AscendingAppendsFillPages) {
  MemoryPageStore store;
  BTree tree(&store, 0, kKey);
  TreeRoot root;
  ASSERT_TRUE(tree.Create(&root).ok());
  const int n = 5000;
  for (int i = 0; i < n; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "%08d", i);
    ASSERT_TRUE(tree.Insert(&root, Bytes(MakeEntry(key, i + 1))).ok());
  }
  // Full leaves: about n / capacity of them, not twice that.
  uint32_t pages = 0;
  ASSERT_TRUE(tree.ForEachPage(root,
                               [&](uint32_t) {
                                 ++pages;
                                 return Status::Ok();
                               })
                  .ok());
  const uint32_t leaves = (n + tree.leaf_capacity() - 1) / tree.leaf_capacity();
  EXPECT_LE(pages, leaves + leaves / 10 + 3);
}

TEST(BTree, BulkLoadGivesTheSameTreeAsInserts) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{200}, size_t{30000}}) {
    MemoryPageStore store;
    BTree tree(&store, 3, kKey);
    std::set<std::string> model;
    std::mt19937 rng(static_cast<uint32_t>(n));
    while (model.size() < n) model.insert(MakeEntry("B" + std::to_string(rng() % 5000), rng()));
    std::string flat;
    for (const std::string& e : model) flat += e;
    uint32_t next = kFirstTreePage;
    TreeRoot root;
    int calls = 0;
    ASSERT_TRUE(tree.BulkLoad(Bytes(flat), n, &next, &root, [&](size_t, size_t) { ++calls; }).ok());
    store.space().page_count = next;
    EXPECT_GE(calls, 1);
    ExpectSameOrder(tree, root, model);
    // The loaded tree takes further changes.
    std::string extra = MakeEntry("B0", 7);
    if (model.insert(extra).second) {
      ASSERT_TRUE(tree.Insert(&root, Bytes(extra)).ok());
    }
    ExpectSameOrder(tree, root, model);
  }
}

TEST(BTree, DamagedPagesAreReportedNotFollowed) {
  MemoryPageStore store;
  BTree tree(&store, 0, kKey);
  TreeRoot root;
  ASSERT_TRUE(tree.Create(&root).ok());
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(tree.Insert(&root, Bytes(MakeEntry("D", i))).ok());
  ASSERT_GE(root.height, 2);
  // Point the root's first child back at the root itself: a cycle.
  const uint8_t* view = nullptr;
  ASSERT_TRUE(store.View(root.root, &view).ok());
  std::array<uint8_t, kPageSize> p;
  std::memcpy(p.data(), view, kPageSize);
  std::memcpy(p.data() + page::kEntries + tree.entry_size(), &root.root, 4);
  ASSERT_TRUE(store.Write(root.root, p.data()).ok());
  Cursor c;
  bool found = false;
  EXPECT_TRUE(tree.First(root, &c, &found).index_damaged());
  EXPECT_TRUE(tree.SeekAtLeast(root, Bytes(MakeEntry("D", 5)), &c, &found).index_damaged());
  // A child number past the end of the store.
  uint32_t far = 999999;
  std::memcpy(p.data() + page::kEntries + tree.entry_size(), &far, 4);
  ASSERT_TRUE(store.Write(root.root, p.data()).ok());
  EXPECT_TRUE(tree.First(root, &c, &found).index_damaged());
}

}  // namespace
}  // namespace xbase
