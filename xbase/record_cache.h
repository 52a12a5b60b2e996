#pragma once
// RecordCache keeps recently read blocks of a table file so that walking through records costs
// no system call per record. The table decides when its contents are stale (another copy changed
// the table) and calls Invalidate; its own writes go through Patch. Bytes past the end of the
// file read as blanks, as the missing part of a record cut short does. Owned by the table.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "xbase/file.h"
#include "xbase/status.h"

namespace xbase {

class RecordCache {
 public:
  explicit RecordCache(File* file);

  // Copies bytes [offset, offset + n) of the file into out.
  Status Read(uint64_t offset, size_t n, char* out);
  // The table wrote these bytes: cached copies take them.
  void Patch(uint64_t offset, const char* data, size_t n);
  void Invalidate();

 private:
  static constexpr size_t kBlockSize = 8192;
  static constexpr size_t kBlocks = 64;
  struct Block {
    uint64_t start = 0;
    size_t valid = 0;  // bytes the file held there when read
    uint64_t used = 0;
    std::vector<char> bytes;
  };
  Status Load(uint64_t start, Block** out);

  File* file_;
  std::vector<Block> blocks_;
  uint64_t clock_ = 0;
  size_t last_ = SIZE_MAX;  // the block the last read used
};

}  // namespace xbase
