#pragma once
// The DBF header: its byte layout (the constants name the offsets), reading a header that any
// dBase III/IV, FoxPro or Visual FoxPro table may have, with every length checked against the
// file, and writing the header of a new table. Pure functions over bytes; the table owns the
// file. Layout in xbase/FORMAT.md.

#include <cstdint>
#include <string>
#include <vector>

#include "xbase/engine.h"
#include "xbase/schema.h"
#include "xbase/status.h"

namespace xbase::dbf {

// Header (32 bytes), then one 32-byte descriptor per field, then kTerminator; Visual FoxPro puts
// a 263-byte backlink after it. Records start at the header length.
inline constexpr int kVersion = 0;          // 1 byte: 0x03 dBase III without memo
inline constexpr int kUpdateYear = 1;       // 1 byte: year - 1900
inline constexpr int kUpdateMonth = 2;      // 1 byte
inline constexpr int kUpdateDay = 3;        // 1 byte
inline constexpr int kRecordCount = 4;      // 4 bytes, little-endian
inline constexpr int kHeaderLength = 8;     // 2 bytes, little-endian
inline constexpr int kRecordLength = 10;    // 2 bytes, little-endian
inline constexpr int kLanguageDriver = 29;  // 1 byte: 0x03 Windows ANSI
inline constexpr int kFixedHeaderSize = 32;
inline constexpr int kDescriptorSize = 32;
// Inside a descriptor:
inline constexpr int kFieldName = 0;       // 11 bytes, NUL-padded
inline constexpr int kFieldType = 11;      // 1 byte
inline constexpr int kFieldWidth = 16;     // 1 byte
inline constexpr int kFieldDecimals = 17;  // 1 byte

inline constexpr uint8_t kVersionDbase3 = 0x03;
inline constexpr uint8_t kLanguageWindowsAnsi = 0x03;
inline constexpr uint8_t kTerminator = 0x0D;
inline constexpr uint8_t kEndOfFile = 0x1A;
inline constexpr char kLiveFlag = ' ';
inline constexpr char kDeletedFlag = '*';

inline constexpr int kMaxFields = 1024;
// The bytes after a Visual FoxPro table's descriptors that may name its database container.
inline constexpr uint32_t kBacklinkSize = 263;

struct Layout {
  Schema schema;
  uint8_t version = kVersionDbase3;
  uint32_t header_count = 0;   // the record count the header states
  uint32_t header_length = 0;  // where records start
  uint32_t record_length = 0;  // stride between records (at least schema.record_length)
  uint32_t fingerprint = 0;    // CRC-32 of the fields' names, types, widths and decimals
};

// Reads a header from the first `available` bytes of a file of file_size bytes. A header the
// engine cannot trust gives kDamaged with the reason.
Status ParseHeader(const uint8_t* bytes, size_t available, uint64_t file_size, Layout* out);

// How many bytes ParseHeader may need: the header length the fixed header states (at least 32),
// or 0 when fewer than 12 bytes are available.
uint32_t StatedHeaderLength(const uint8_t* bytes, size_t available);

// How the records of a table of file_size bytes stand against its header's count. A table holds
// its counted records whole, then the end-of-file byte (or nothing). Past them, up to one record
// and its end byte is what an append that died before it counted its record leaves: a tail that
// readers ignore and the next change removes. A file shorter than its count, or holding more
// than that past it, is damaged (kShort, kPastCount) — unless unfinished_change: the table's
// index is marked "update in progress", and what lies past the count is the rest of a batch of
// appends that never counted its records, a longer tail of the same kind.
struct Extent {
  uint64_t end = 0;    // where the counted records end: where the end byte belongs
  uint64_t tail = 0;   // bytes from `end` to the end of the file (the end byte included)
  uint32_t whole = 0;  // complete records the file holds
  uint32_t cut = 0;    // bytes of a record cut short after them (a lone end byte is not one)
};
Status CheckExtent(const Layout& layout, uint64_t file_size, Extent* out,
                   bool unfinished_change = false);

// The header (header length bytes) of a new, empty table with these fields, or kBadArgument.
Status BuildHeader(const std::vector<FieldSpec>& fields, std::string* out);

// The record of a new blank record: live flag, blanks (binary zeros in I fields).
std::string BlankRecord(const Layout& layout);

// Writes today's local date into the three update-date bytes at p.
void PutToday(uint8_t* p);

uint32_t Get32(const uint8_t* p);
uint16_t Get16(const uint8_t* p);
void Put32(uint8_t* p, uint32_t v);
void Put16(uint8_t* p, uint16_t v);

}  // namespace xbase::dbf
