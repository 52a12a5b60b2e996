/*
 * Translates between the bytes of an index file's first two pages and the structures the index
 * works with. HeaderView reads and writes the fields of page 0 through one byte pointer, which
 * leads either to a shared mapping or to a private array. On a private copy the setters change
 * memory alone, so a caller refreshes before it reads, sets fields, then publishes the range it
 * touched; on a mapping the setters write the shared page directly. Definitions travel separately,
 * as checksummed blocks that are encoded and decoded whole.
 */
#include "xbase/index_header.h"

#include <atomic>
#include <cstring>

#include "xbase/contract.h"
#include "xbase/crc32.h"
#include "xbase/dbf.h"

namespace xbase {
namespace {

// Spelled out letter by letter so that the array has no closing zero: sizeof gives exactly the 8
// bytes that are stored and compared.
constexpr char kMagicBytes[8] = {'T', 'V', 'X', 'I', 'N', 'D', 'E', 'X'};

// Least significant byte first, built bytewise so that p needs no alignment: bytes 01 02 followed
// by six zeros give 0x0201, which is 513.
uint64_t Get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Sets *tags and *generation only after the whole block has passed, so on false the caller's
// values are unchanged. An empty tag list is valid.
bool DecodeDefinitions(const uint8_t* block, std::vector<TagDefinition>* tags,
                       uint32_t* generation) {
  using namespace tvx;
  const uint32_t length = dbf::Get32(block + kDefLength);
  // The length counts from the tag count on, so it is at least 4 (count and padding, no entries)
  // and at most 3072 - 12 = 3060. Checking it first keeps the checksum below from reading past the
  // block.
  if (length < kDefEntries - kDefTagCount || length > kDefinitionsSize - kDefTagCount) return false;
  // Covers the generation and the length itself (8 bytes) as well as the counted bytes, so a block
  // only partly overwritten is very unlikely to match.
  if (Crc32(block + kDefGeneration, 8 + length) != dbf::Get32(block + kDefCrc)) return false;
  const uint8_t* end = block + kDefTagCount + length;
  const int count = dbf::Get16(block + kDefTagCount);
  if (count > kMaxTags) return false;
  std::vector<TagDefinition> out;
  const uint8_t* p = block + kDefEntries;
  for (int i = 0; i < count; ++i) {
    // The 20 fixed bytes must be there before any of them is read; the two text lengths they hold
    // are then checked the same way.
    if (end - p < 20) return false;
    TagDefinition t;
    // A name of 12 bytes fills its field and has no closing zero, hence the bound on the scan.
    size_t name_len = 0;
    while (name_len < 12 && p[name_len] != 0) ++name_len;
    t.name.assign(reinterpret_cast<const char*>(p), name_len);
    t.key_type = static_cast<char>(p[12]);
    t.descending = (p[13] & 1) != 0;
    t.key_length = dbf::Get16(p + 14);
    const int key_len = dbf::Get16(p + 16);
    const int cond_len = dbf::Get16(p + 18);
    p += 20;
    if (end - p < key_len + cond_len) return false;
    t.key.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(key_len));
    p += key_len;
    t.condition.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(cond_len));
    p += cond_len;
    if (t.name.empty() || t.key.empty()) return false;
    out.push_back(std::move(t));
  }
  *tags = std::move(out);
  *generation = dbf::Get32(block + kDefGeneration);
  return true;
}

// After false the block may be cleared or half filled, so the caller must not write it out.
bool EncodeDefinitions(const std::vector<TagDefinition>& tags, uint32_t generation,
                       uint8_t* block) {
  using namespace tvx;
  if (tags.size() > static_cast<size_t>(kMaxTags)) return false;
  // Clearing first gives short names their zero padding, which decoding relies on to find their
  // end, and leaves no old bytes behind the last entry.
  std::memset(block, 0, kDefinitionsSize);
  uint8_t* p = block + kDefEntries;
  uint8_t* const end = block + kDefinitionsSize;
  for (const TagDefinition& t : tags) {
    // Room can run out before the tag limit does: with both texts at 255 bytes an entry takes 530,
    // so five fit into the 3056 bytes available and a sixth does not.
    const size_t need = 20 + t.key.size() + t.condition.size();
    if (t.name.size() > 12 || t.key.size() > kMaxExpressionLength ||
        t.condition.size() > kMaxExpressionLength || static_cast<size_t>(end - p) < need) {
      return false;
    }
    std::memcpy(p, t.name.data(), t.name.size());
    p[12] = static_cast<uint8_t>(t.key_type);
    p[13] = t.descending ? 1 : 0;
    dbf::Put16(p + 14, static_cast<uint16_t>(t.key_length));
    dbf::Put16(p + 16, static_cast<uint16_t>(t.key.size()));
    dbf::Put16(p + 18, static_cast<uint16_t>(t.condition.size()));
    p += 20;
    std::memcpy(p, t.key.data(), t.key.size());
    p += t.key.size();
    std::memcpy(p, t.condition.data(), t.condition.size());
    p += t.condition.size();
  }
  // One tag with a 4-byte key and no condition ends at offset 16 + 24 = 40, which gives length 28
  // and a checksum over 36 bytes.
  const uint32_t length = static_cast<uint32_t>(p - (block + kDefTagCount));
  dbf::Put32(block + kDefGeneration, generation);
  dbf::Put32(block + kDefLength, length);
  dbf::Put16(block + kDefTagCount, static_cast<uint16_t>(tags.size()));
  // Comes last because it covers the generation, length and count stored just above.
  dbf::Put32(block + kDefCrc, Crc32(block + kDefGeneration, 8 + length));
  return true;
}

HeaderView::~HeaderView() { Detach(); }

// Drops any earlier mapping first. The file is borrowed, not owned, and must outlive the
// attachment. Without a mapping all of page 0 is read, definitions included; with one, the private
// array is not filled.
Status HeaderView::Attach(File* file, bool map) {
  REQUIRES(file != nullptr);
  Detach();
  file_ = file;
  if (map) {
    void* p = nullptr;
    XBASE_RETURN_IF_ERROR(file->Map(kPageSize, file->writable(), &p));
    mapped_ = static_cast<uint8_t*>(p);
    return Status::Ok();
  }
  return RefreshAll();
}

Status HeaderView::Map() {
  // Also answers ok when no file is attached, so success alone does not mean that the view is
  // mapped.
  if (mapped_ != nullptr || file_ == nullptr) return Status::Ok();
  void* p = nullptr;
  XBASE_RETURN_IF_ERROR(file_->Map(kPageSize, file_->writable(), &p));
  mapped_ = static_cast<uint8_t*>(p);
  return Status::Ok();
}

// Without a mapping the fresh value also lands in the private copy, so Counter() returns it from
// then on, while the signature, roots and allocation there stay as old as the last refresh.
Status HeaderView::ReadCounter(uint64_t* value) {
  if (mapped_ == nullptr) {
    size_t got = 0;
    XBASE_RETURN_IF_ERROR(file_->ReadAt(tvx::kCounter, local_.data() + tvx::kCounter, 8, &got));
    if (got != 8) return Status::IndexDamaged("header cut short");
  }
  *value = Counter();
  return Status::Ok();
}

void HeaderView::Detach() {
  if (mapped_ != nullptr) File::Unmap(mapped_, kPageSize);
  mapped_ = nullptr;
  file_ = nullptr;
}

uint64_t HeaderView::PrivateCounter() const { return Get64(local_.data() + tvx::kCounter); }

void HeaderView::SetCounter(uint64_t value) {
  if (mapped_ != nullptr) {
    // The release store keeps earlier writes to the page before the new counter, but would let
    // later ones move ahead of it. The fence after it stops that, so other processes cannot see
    // changes made under an odd counter before the odd counter itself.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    __atomic_store_n(reinterpret_cast<uint64_t*>(mapped_ + tvx::kCounter), value, __ATOMIC_RELEASE);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return;
  }
  // Other processes see this value only once the counter's bytes are published.
  Put64(local_.data() + tvx::kCounter, value);
}

Status HeaderView::Refresh() {
  if (mapped_ != nullptr) return Status::Ok();
  size_t got = 0;
  // Stops at byte 384. The definitions start at 1024 and are not read again here; RefreshAll does
  // that.
  XBASE_RETURN_IF_ERROR(file_->ReadAt(0, local_.data(), tvx::kHotEnd, &got));
  if (got != static_cast<size_t>(tvx::kHotEnd)) return Status::IndexDamaged("header cut short");
  return Status::Ok();
}

Status HeaderView::RefreshAll() {
  if (mapped_ != nullptr) return Status::Ok();
  size_t got = 0;
  XBASE_RETURN_IF_ERROR(file_->ReadAt(0, local_.data(), kPageSize, &got));
  if (got != kPageSize) return Status::IndexDamaged("header cut short");
  return Status::Ok();
}

// The range must lie within page 0, since it is taken from the private array of one page. Nothing
// is synced here.
Status HeaderView::Publish(int offset, int n) {
  if (mapped_ != nullptr) return Status::Ok();
  return file_->WriteAt(static_cast<uint64_t>(offset), local_.data() + offset,
                        static_cast<size_t>(n), WriteKind::kInside);
}

// Reads field by field, so a writer busy in the same mapped page could leave a mixture. The result
// is dependable only if the counter is even and the same before and after.
TableSignature HeaderView::Signature() const {
  const uint8_t* p = bytes();
  TableSignature s;
  s.size = Get64(p + tvx::kTableSize);
  s.first.sec = static_cast<int64_t>(Get64(p + tvx::kTableMtimeSec));
  s.first.nsec = dbf::Get32(p + tvx::kTableMtimeNsec);
  s.last.sec = static_cast<int64_t>(Get64(p + tvx::kTableMtimeLastSec));
  s.last.nsec = dbf::Get32(p + tvx::kTableMtimeLastNsec);
  s.count = dbf::Get32(p + tvx::kTableCount);
  s.header_length = dbf::Get32(p + tvx::kTableHeaderLength);
  s.record_length = dbf::Get32(p + tvx::kTableRecordLength);
  s.fingerprint = dbf::Get32(p + tvx::kTableFingerprint);
  return s;
}

// Stores both ends of the modification time range, which TableSignature::Covers later compares
// with the time seen on the file.
void HeaderView::SetSignature(const TableSignature& s) {
  uint8_t* p = bytes();
  Put64(p + tvx::kTableSize, s.size);
  Put64(p + tvx::kTableMtimeSec, static_cast<uint64_t>(s.first.sec));
  dbf::Put32(p + tvx::kTableMtimeNsec, s.first.nsec);
  Put64(p + tvx::kTableMtimeLastSec, static_cast<uint64_t>(s.last.sec));
  dbf::Put32(p + tvx::kTableMtimeLastNsec, s.last.nsec);
  dbf::Put32(p + tvx::kTableCount, s.count);
  dbf::Put32(p + tvx::kTableHeaderLength, s.header_length);
  dbf::Put32(p + tvx::kTableRecordLength, s.record_length);
  dbf::Put32(p + tvx::kTableFingerprint, s.fingerprint);
}

PageSpace HeaderView::Space() const {
  return PageSpace{dbf::Get32(bytes() + tvx::kPageCount), dbf::Get32(bytes() + tvx::kFreeHead)};
}

void HeaderView::SetSpace(const PageSpace& s) {
  dbf::Put32(bytes() + tvx::kPageCount, s.page_count);
  dbf::Put32(bytes() + tvx::kFreeHead, s.free_head);
}

// Slot 2 starts at 128 + 2 * 16 = 160: root at 160, height at 164, entries at 168. The slot is not
// checked here and must be 0 to 15, or the offset leaves the tag states.
TreeRoot HeaderView::Root(int slot) const {
  const uint8_t* p = bytes() + tvx::kTagStates + slot * tvx::kTagStateSize;
  return TreeRoot{dbf::Get32(p), dbf::Get16(p + 4), dbf::Get32(p + 8)};
}

void HeaderView::SetRoot(int slot, const TreeRoot& root) {
  uint8_t* p = bytes() + tvx::kTagStates + slot * tvx::kTagStateSize;
  dbf::Put32(p, root.root);
  dbf::Put16(p + 4, root.height);
  // Bytes 6 and 7 and the last four of the slot are reserved or unused and keep what they held.
  dbf::Put32(p + 8, root.entries);
}

// Everything not set here is zero: no free page, no roots, and an empty table signature.
Status WriteEmptyHeader(File* file, uint64_t counter) {
  std::vector<uint8_t> pages(2 * kPageSize, 0);
  Put64(pages.data() + tvx::kCounter, counter);
  std::memcpy(pages.data() + tvx::kMagic, kMagicBytes, sizeof kMagicBytes);
  dbf::Put32(pages.data() + tvx::kFormatVersion, tvx::kVersion);
  dbf::Put32(pages.data() + tvx::kPageSizeField, kPageSize);
  // The header pages count as in use, so the allocation starts out at the first page a tree may
  // take.
  dbf::Put32(pages.data() + tvx::kPageCount, kFirstTreePage);
  // Both copies start at generation 1 with the same content. An empty list always fits, so the
  // results need no check. The first copy fills page 0 exactly to its end: 1024 + 3072 = 4096.
  EncodeDefinitions({}, 1, pages.data() + tvx::kDefinitionsA);
  EncodeDefinitions({}, 1, pages.data() + kPageSize);
  return file->WriteAt(0, pages.data(), pages.size(), WriteKind::kExtending);
}

// Looks at the first 16 bytes alone; a match says nothing about the counter or the definitions,
// which have checks of their own.
bool HasIndexMagic(const uint8_t* page0) {
  return std::memcmp(page0 + tvx::kMagic, kMagicBytes, sizeof kMagicBytes) == 0 &&
         dbf::Get32(page0 + tvx::kFormatVersion) == tvx::kVersion &&
         dbf::Get32(page0 + tvx::kPageSizeField) == kPageSize;
}

}  // namespace xbase
