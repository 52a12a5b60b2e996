#pragma once
// The header of a compound index file (the table's name with extension TVX): page 0 holds the
// change counter, the signature of the table state the index describes, the page allocation,
// the root of every tag and the first copy of the tag definitions; page 1 holds the second copy.
// The constants name the byte offsets of xbase/FORMAT.md. HeaderView gives the index its header
// bytes: a shared mapping of page 0 where the file system keeps one page cache for every process
// (then reading the counter costs no system call), or a private copy read and written with
// pread/pwrite elsewhere (NFS, SMB). Owned by the index.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "xbase/btree.h"
#include "xbase/file.h"
#include "xbase/page_store.h"
#include "xbase/status.h"

namespace xbase::tvx {

// Page 0.
inline constexpr int kMagic = 0;            // 8 bytes "TVXINDEX"
inline constexpr int kFormatVersion = 8;    // 4 bytes: 1
inline constexpr int kPageSizeField = 12;   // 4 bytes: 4096
inline constexpr int kCounter = 16;         // 8 bytes: change counter, odd while a change is made
inline constexpr int kTableSize = 24;       // 8 bytes: table file size
inline constexpr int kTableMtimeSec = 32;   // 8 bytes: table modification time, seconds (the
inline constexpr int kTableMtimeNsec = 40;  // 4 bytes: ... and nanoseconds      earliest one)
inline constexpr int kTableCount = 44;      // 4 bytes: record count in the table header
inline constexpr int kTableHeaderLength = 48;   // 4 bytes
inline constexpr int kTableRecordLength = 52;   // 4 bytes
inline constexpr int kTableFingerprint = 56;    // 4 bytes: CRC-32 of the field descriptors
inline constexpr int kPageCount = 60;           // 4 bytes: pages in use, header pages included
inline constexpr int kFreeHead = 64;            // 4 bytes: first free page, 0 for none
inline constexpr int kTableMtimeLastNsec = 68;  // 4 bytes: the latest modification time the
inline constexpr int kTableMtimeLastSec = 72;   // 8 bytes: table may show (see TableSignature)
inline constexpr int kTagStates = 128;          // kMaxTags slots of kTagStateSize bytes
inline constexpr int kTagStateSize = 16;        //   root (4), height (2), reserved (2), entries (4)
inline constexpr int kMaxTags = 16;
inline constexpr int kHotEnd = kTagStates + kMaxTags * kTagStateSize;  // 384: what changes often
inline constexpr int kDefinitionsA = 1024;  // first copy of the definitions
inline constexpr int kDefinitionsSize = 3072;
// Page 1 holds the second copy at its offset 0.

// Inside a definitions block:
inline constexpr int kDefCrc = 0;         // 4 bytes: CRC-32 of bytes 4 .. 4 + length
inline constexpr int kDefGeneration = 4;  // 4 bytes: grows with every rewrite
inline constexpr int kDefLength = 8;      // 4 bytes: bytes from offset 12 on that are used
inline constexpr int kDefTagCount = 12;   // 2 bytes
inline constexpr int kDefEntries = 16;    // then per tag: name (12), key type (1), flags (1),
                                          // key length (2), key text length (2), condition
                                          // length (2), key text, condition text

inline constexpr uint32_t kVersion = 1;
inline constexpr int kMaxNameLength = 10;
inline constexpr int kMaxExpressionLength = 255;

}  // namespace xbase::tvx

namespace xbase {

struct TagDefinition {
  std::string name;       // upper case
  std::string key;        // key expression
  std::string condition;  // FOR condition, empty for none
  bool descending = false;
  char key_type = 'C';  // 'C', 'D', 'N' or 'L'
  int key_length = 0;
};

// A modification time.
struct FileTime {
  int64_t sec = 0;
  uint32_t nsec = 0;
  auto operator<=>(const FileTime&) const = default;
};

// The state of a table: its size, its header's count and lengths, its fields' fingerprint, and
// its modification time. A state that an index records may give the time as a range, first to
// last: a change that writes through a shared page cache knows that the time the kernel stamped
// on the table lies between the time the table showed before the change and the clock just
// after it, without asking (see Table::SignatureAfterChange). A state seen on the file has
// first == last.
struct TableSignature {
  uint64_t size = 0;
  FileTime first;
  FileTime last;
  uint32_t count = 0;
  uint32_t header_length = 0;
  uint32_t record_length = 0;
  uint32_t fingerprint = 0;
  bool operator==(const TableSignature&) const = default;
  // Whether `seen` (a state seen on the file) is one this state allows.
  bool Covers(const TableSignature& seen) const {
    return size == seen.size && count == seen.count && header_length == seen.header_length &&
           record_length == seen.record_length && fingerprint == seen.fingerprint &&
           first <= seen.first && seen.first <= last;
  }
};

// Definitions block <-> definitions. Decode answers false for a block whose checksum or lengths
// are wrong.
bool DecodeDefinitions(const uint8_t* block, std::vector<TagDefinition>* tags,
                       uint32_t* generation);
// false when the definitions do not fit a block.
bool EncodeDefinitions(const std::vector<TagDefinition>& tags, uint32_t generation, uint8_t* block);

class HeaderView {
 public:
  HeaderView() = default;
  ~HeaderView();
  HeaderView(const HeaderView&) = delete;
  HeaderView& operator=(const HeaderView&) = delete;

  // REQUIRES: file holds at least one page. map: use a shared mapping.
  Status Attach(File* file, bool map);
  void Detach();
  bool mapped() const { return mapped_ != nullptr; }
  // Switches a private copy to a shared mapping.
  Status Map();
  // The counter as the file holds it now: a load when mapped, else a read of its 8 bytes.
  Status ReadCounter(uint64_t* value);

  // Mapped: the counter as the file holds it now. Private copy: as of the last Refresh.
  uint64_t Counter() const {
    if (mapped_ != nullptr) {
      // Another process stores the counter through its own mapping of the same page. The fence
      // keeps the reads made before this load (when it checks that nothing changed under them)
      // before it; the acquiring load keeps the reads after it after it.
      __atomic_thread_fence(__ATOMIC_ACQUIRE);
      return __atomic_load_n(reinterpret_cast<const uint64_t*>(mapped_ + tvx::kCounter),
                             __ATOMIC_ACQUIRE);
    }
    return PrivateCounter();
  }
  void SetCounter(uint64_t value);
  // Private copy: reads the often-changing part (bytes 0 .. kHotEnd) again. Mapped: nothing.
  Status Refresh();
  // Private copy: reads all of page 0 again. Mapped: nothing.
  Status RefreshAll();
  // Private copy: writes bytes [offset, offset + n) to the file. Mapped: nothing to do.
  Status Publish(int offset, int n);

  uint8_t* bytes() { return mapped_ != nullptr ? mapped_ : local_.data(); }
  const uint8_t* bytes() const { return mapped_ != nullptr ? mapped_ : local_.data(); }

  TableSignature Signature() const;
  void SetSignature(const TableSignature& s);
  PageSpace Space() const;
  void SetSpace(const PageSpace& s);
  TreeRoot Root(int slot) const;
  void SetRoot(int slot, const TreeRoot& root);

 private:
  uint64_t PrivateCounter() const;

  File* file_ = nullptr;
  uint8_t* mapped_ = nullptr;
  std::array<uint8_t, kPageSize> local_{};
};

// Whether page 0 starts with this format's magic, version and page size.
bool HasIndexMagic(const uint8_t* page0);

// Writes a fresh page 0 and page 1 (no tags, the given counter) over whatever the file held.
Status WriteEmptyHeader(File* file, uint64_t counter);

}  // namespace xbase
