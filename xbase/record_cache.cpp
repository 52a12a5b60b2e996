/*
 * Serves byte ranges of a file from a small set of aligned blocks, evicting the least recently
 * used one. Read splits a range at block boundaries and gets each block through Load, which tries
 * the last used block, then the others, then the file. Patch changes only blocks already held and
 * does not write the file.
 */
#include "xbase/record_cache.h"

#include <algorithm>
#include <cstring>

namespace xbase {

// Reserving the full number up front means that adding a block never reallocates the vector.
RecordCache::RecordCache(File* file) : file_(file) { blocks_.reserve(kBlocks); }

void RecordCache::Invalidate() { blocks_.clear(); }

Status RecordCache::Load(uint64_t start, Block** out) {
  if (last_ < blocks_.size() && blocks_[last_].start == start) {
    blocks_[last_].used = ++clock_;
    *out = &blocks_[last_];
    return Status::Ok();
  }
  for (Block& b : blocks_) {
    if (b.start == start) {
      b.used = ++clock_;
      last_ = static_cast<size_t>(&b - blocks_.data());
      *out = &b;
      return Status::Ok();
    }
  }
  Block* slot = nullptr;
  if (blocks_.size() < kBlocks) {
    blocks_.emplace_back();
    slot = &blocks_.back();
    slot->bytes.resize(kBlockSize);
  } else {
    slot = &*std::min_element(blocks_.begin(), blocks_.end(),
                              [](const Block& a, const Block& b) { return a.used < b.used; });
  }
  size_t got = 0;
  Status s = file_->ReadAt(start, slot->bytes.data(), kBlockSize, &got);
  if (!s.ok()) {
    slot->valid = 0;
    // No aligned offset equals UINT64_MAX, so this slot cannot match until it is refilled; its old
    // bytes may be partly overwritten.
    slot->start = UINT64_MAX;
    return s;
  }
  slot->start = start;
  slot->valid = got;
  slot->used = ++clock_;
  last_ = static_cast<size_t>(slot - blocks_.data());
  *out = slot;
  return Status::Ok();
}

Status RecordCache::Read(uint64_t offset, size_t n, char* out) {
  while (n > 0) {
    const uint64_t start = offset / kBlockSize * kBlockSize;
    Block* b = nullptr;
    XBASE_RETURN_IF_ERROR(Load(start, &b));
    const size_t at = static_cast<size_t>(offset - start);
    const size_t take = std::min(n, kBlockSize - at);
    // With 100 valid bytes, a read of 20 at 90 copies 10 and fills 10 with blanks.
    const size_t have = at < b->valid ? std::min(take, b->valid - at) : 0;
    std::memcpy(out, b->bytes.data() + at, have);
    std::memset(out + have, ' ', take - have);
    offset += take;
    out += take;
    n -= take;
  }
  return Status::Ok();
}

void RecordCache::Patch(uint64_t offset, const char* data, size_t n) {
  for (Block& b : blocks_) {
    const uint64_t end = b.start + kBlockSize;
    // A dropped block starts at UINT64_MAX, so the first test skips it even though its end has
    // wrapped round.
    if (offset + n <= b.start || offset >= end) continue;
    const uint64_t from = std::max(offset, b.start);
    const uint64_t to = std::min(offset + n, end);
    const size_t at = static_cast<size_t>(from - b.start);
    if (at > b.valid) {
      // A write past what this block held would leave a hole in it: read it again instead.
      b.start = UINT64_MAX;
      b.valid = 0;
      continue;
    }
    std::memcpy(b.bytes.data() + at, data + (from - offset), static_cast<size_t>(to - from));
    b.valid = std::max(b.valid, static_cast<size_t>(to - b.start));
  }
}

}  // namespace xbase
