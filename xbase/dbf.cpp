/*
 * Turns the raw header bytes of a table into a Layout and back, and measures the file against that
 * Layout. Reading goes from StatedHeaderLength, which tells how many bytes to fetch, to
 * ParseHeader, which walks the descriptors and adds up the field offsets, and then to CheckExtent,
 * which divides by the record length that ParseHeader has made sure is not zero. Writing goes
 * through BuildHeader, whose rules for names, types and widths are narrower than what is accepted
 * on reading. Nothing is kept between calls.
 */
#include "xbase/dbf.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "xbase/crc32.h"

namespace xbase::dbf {
namespace {

// A version byte outside this list makes ParseHeader answer kNotATable instead of a damaged
// header, so another dialect has to be added here before its tables can be read.
bool KnownVersion(uint8_t v) {
  static constexpr uint8_t kVersions[] = {0x03, 0x04, 0x05, 0x30, 0x31, 0x32, 0x43,
                                          0x63, 0x83, 0x8B, 0x8E, 0xCB, 0xF5, 0xFB};
  return std::find(std::begin(kVersions), std::end(kVersions), v) != std::end(kVersions);
}

bool IsVisualFoxPro(uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32; }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

Status Damaged(std::string reason, DamageInfo::Kind kind = DamageInfo::kHeader) {
  DamageInfo damage;
  damage.kind = kind;
  return Status::Damaged(damage, std::move(reason));
}

// Reads descriptor number `index` (1-based, for messages) at d into *field.
Status ParseDescriptor(const uint8_t* d, int index, FieldDef* field) {
  const std::string where = "field descriptor " + std::to_string(index);
  // The bound is tested before the byte, so a name without a NUL stops at the type byte instead of
  // running into it.
  size_t len = 0;
  while (len < 11 && d[kFieldName + len] != 0) ++len;
  std::string name(reinterpret_cast<const char*>(d + kFieldName), len);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return Damaged(where + " has no name");
  // Ten characters and the NUL fill the eleven bytes (some tools pad with blanks instead): a
  // name that fills all eleven has lost its end, and what follows it is not part of it.
  if (name.size() > 10) return Damaged(where + " has a name without its end (no NUL in 11 bytes)");
  for (unsigned char c : name) {
    if (c < 0x21 || c == 0x7F) return Damaged(where + " has a name that is not text");
  }
  unsigned char type = d[kFieldType];
  if (type < 0x21 || type > 0x7E) return Damaged(where + " has no type letter");
  int width = d[kFieldWidth];
  if (width == 0) return Damaged(where + " (" + name + ") has width 0");
  char t = static_cast<char>(std::toupper(type));
  // Only these three types have a fixed width on reading; another type keeps whatever its width
  // byte says, from 1 to 255. The type was upper-cased first, so a "d" of width 8 is read as a D
  // field.
  if ((t == 'D' && width != 8) || (t == 'L' && width != 1) || (t == 'I' && width != 4)) {
    return Damaged(where + " (" + name + ") has width " + std::to_string(width) +
                   ", which its type " + std::string(1, t) + " does not allow");
  }
  field->name = Upper(name);
  field->type = t;
  field->width = width;
  field->decimals = d[kFieldDecimals];
  return Status::Ok();
}

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 10) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '_') return false;
  }
  return true;
}

// BuildHeader counts on these rules twice: a name of at most 10 characters leaves room for the NUL
// in its 11 bytes, and each width fits the single byte a descriptor has for it.
Status CheckSpec(const FieldSpec& f) {
  auto bad = [&](const std::string& why) {
    return Status::Fail(Failure::kBadArgument, "field " + f.name + ": " + why);
  };
  if (!ValidName(f.name)) return bad("the name must be 1 to 10 letters, digits or _");
  switch (f.type) {
    case 'C':
      if (f.width < 1 || f.width > 254) return bad("C width must be 1..254");
      return Status::Ok();
    case 'N':
    case 'F':
      if (f.width < 1 || f.width > 20) return bad("N and F widths must be 1..20");
      // The point and one digit before it take 2 of the width: N of width 5 holds 9.999, so 3
      // decimals pass and 4 do not. With 0 decimals there is no point, and width 1 is enough.
      if (f.decimals < 0 || f.decimals > 15 || (f.decimals > 0 && f.decimals > f.width - 2)) {
        return bad("decimals must leave room for the point and a digit");
      }
      return Status::Ok();
    case 'D':
      if (f.width != 8) return bad("D width must be 8");
      return Status::Ok();
    case 'L':
      if (f.width != 1) return bad("L width must be 1");
      return Status::Ok();
    case 'I':
      if (f.width != 4) return bad("I width must be 4");
      return Status::Ok();
    default:
      return bad("unknown type");
  }
}

}  // namespace

uint32_t Get32(const uint8_t* p) {
  // Each byte is widened before the shift; as a promoted int, a top byte of 0x80 or more shifted
  // by 24 would reach the sign bit.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t StatedHeaderLength(const uint8_t* bytes, size_t available) {
  // Twelve bytes reach to the end of the record length field. The floor of 32 makes a caller fetch
  // the whole fixed header even when the stated length is smaller, so that ParseHeader can say
  // what is wrong with it.
  if (available < 12) return 0;
  return std::max<uint32_t>(Get16(bytes + kHeaderLength), kFixedHeaderSize);
}

Status ParseHeader(const uint8_t* bytes, size_t available, uint64_t file_size, Layout* out) {
  if (file_size < kFixedHeaderSize || available < kFixedHeaderSize) {
    return Damaged(
        "the file is too short for a table header (" + std::to_string(file_size) + " bytes)",
        DamageInfo::kNotATable);
  }
  uint8_t version = bytes[kVersion];
  if (!KnownVersion(version)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", version);
    return Damaged(std::string("not a DBF table (version byte ") + hex + ")",
                   DamageInfo::kNotATable);
  }
  uint32_t header_length = Get16(bytes + kHeaderLength);
  uint32_t record_length = Get16(bytes + kRecordLength);
  if (header_length < kFixedHeaderSize + kDescriptorSize) {
    return Damaged("header length " + std::to_string(header_length) + " is too short");
  }
  if (header_length > file_size) {
    return Damaged("header length " + std::to_string(header_length) +
                   " is past the end of the file (" + std::to_string(file_size) + " bytes)");
  }
  // From here on an index below header_length lies inside the buffer, which the descriptor walk
  // and the gap check rely on.
  if (available < header_length) return Damaged("the header could not be read whole");

  Layout layout;
  layout.version = version;
  layout.header_count = Get32(bytes + kRecordCount);
  layout.header_length = header_length;
  // Byte 0 of a record is its deletion flag, so the first field starts at 1. With widths 10 and 8
  // the fields sit at 1 and 11, and the record needs 19 bytes.
  int offset = 1;
  uint32_t pos = kFixedHeaderSize;
  // Stops at the end mark or when less than a whole descriptor is left; the checks after the loop
  // tell the endings apart by pos. With header length 100 and no mark, pos goes 32, 64, 96 and 4
  // bytes remain, which is a cut descriptor.
  while (pos < header_length && bytes[pos] != kTerminator &&
         pos + kDescriptorSize <= header_length) {
    if (layout.schema.fields.size() >= static_cast<size_t>(kMaxFields)) {
      return Damaged("more than " + std::to_string(kMaxFields) + " fields");
    }
    FieldDef field;
    XBASE_RETURN_IF_ERROR(
        ParseDescriptor(bytes + pos, static_cast<int>(layout.schema.fields.size()) + 1, &field));
    field.offset = offset;
    offset += field.width;
    layout.schema.fields.push_back(std::move(field));
    pos += kDescriptorSize;
  }
  if (layout.schema.fields.empty()) return Damaged("the table has no fields");
  // A header length that cuts a descriptor, or that runs on past the descriptors into bytes
  // that are neither NULs nor a Visual FoxPro backlink, puts the records somewhere else than
  // where they were written: read (and kept by a repair) they would be other bytes.
  if (pos < header_length && bytes[pos] != kTerminator && header_length - pos > 1) {
    return Damaged("header length " + std::to_string(header_length) +
                   " ends inside a field descriptor");
  }
  // A header length that stops just before the descriptors' end mark puts the first record on
  // that mark and shifts every record by a byte: its deletion flag would be 0x0D, neither blank
  // nor "*", and every field would read one byte off.
  if (pos == header_length && pos < available && bytes[pos] == kTerminator) {
    return Damaged("header length " + std::to_string(header_length) +
                   " stops before the field descriptors' end mark at " + std::to_string(pos));
  }
  if (pos < header_length && bytes[pos] == kTerminator) {
    // With one field the mark is at 64 and gap is 65. A Visual FoxPro header of 328 bytes is then
    // all backlink after the mark, and no byte is left to test. The min keeps gap inside a header
    // too short for a full backlink.
    uint32_t gap = pos + 1;
    if (IsVisualFoxPro(version)) gap = std::min<uint32_t>(header_length, gap + kBacklinkSize);
    for (uint32_t i = gap; i < header_length; ++i) {
      if (bytes[i] != 0) {
        return Damaged("header length " + std::to_string(header_length) +
                       " runs past the field descriptors, which end at " + std::to_string(pos + 1));
      }
    }
  }
  layout.schema.record_length = offset;
  // A longer stated length is accepted and becomes the stride between records; a shorter one would
  // make the last fields read into the next record.
  if (record_length < static_cast<uint32_t>(offset)) {
    return Damaged("record length " + std::to_string(record_length) +
                   " disagrees with the fields, which need " + std::to_string(offset));
  }
  layout.record_length = record_length;
  // Each field adds a fixed 14-byte block to a running CRC, so the order of the fields counts as
  // well as their content. Unused name bytes stay zero and the name is already in upper case, so
  // its case in the file does not change the fingerprint.
  for (const FieldDef& f : layout.schema.fields) {
    uint8_t d[14] = {};
    std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), 11));
    d[11] = static_cast<uint8_t>(f.type);
    d[12] = static_cast<uint8_t>(f.width);
    d[13] = static_cast<uint8_t>(f.decimals);
    layout.fingerprint = xbase::Crc32(d, sizeof d, layout.fingerprint);
  }
  *out = std::move(layout);
  return Status::Ok();
}

Status CheckExtent(const Layout& layout, uint64_t file_size, Extent* out, bool unfinished_change) {
  // Take header length 65, stride 10 and count 3: the counted records end at 95. A file of 96
  // bytes has whole 3, a rest of 1 that is taken as the end byte, and tail 1. A file of 85 bytes
  // holds only 2 records and is kShort.
  const uint64_t body = file_size > layout.header_length ? file_size - layout.header_length : 0;
  const uint64_t whole = body / layout.record_length;
  const uint64_t rest = body % layout.record_length;
  Extent e;
  e.end = layout.header_length + uint64_t{layout.header_count} * layout.record_length;
  e.whole = static_cast<uint32_t>(std::min<uint64_t>(whole, UINT32_MAX));
  e.cut = rest > 1 ? static_cast<uint32_t>(rest) : 0;
  e.tail = file_size > e.end ? file_size - e.end : 0;
  *out = e;
  DamageInfo damage;
  damage.stated = layout.header_count;
  damage.held = e.whole;
  damage.cut = e.cut;
  if (whole < layout.header_count) {
    damage.kind = DamageInfo::kShort;
    return Status::Damaged(
        damage,
        "the header counts " + std::to_string(layout.header_count) +
            " records but the file holds " + std::to_string(whole) + " whole" +
            (e.cut > 0 ? " and " + std::to_string(e.cut) + " bytes of one more" : std::string()));
  }
  // In the same example a tail of 11 bytes, one record and an end byte, still passes, while 12
  // bytes give kPastCount.
  if (e.tail > uint64_t{layout.record_length} + 1 && !unfinished_change) {
    damage.kind = DamageInfo::kPastCount;
    return Status::Damaged(damage, "the header counts " + std::to_string(layout.header_count) +
                                       " records but the file holds " + std::to_string(whole));
  }
  return Status::Ok();
}

Status BuildHeader(const std::vector<FieldSpec>& fields, std::string* out) {
  if (fields.empty()) return Status::Fail(Failure::kBadArgument, "a table needs a field");
  if (fields.size() > 255) return Status::Fail(Failure::kBadArgument, "more than 255 fields");
  uint32_t record_length = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    XBASE_RETURN_IF_ERROR(CheckSpec(fields[i]));
    for (size_t j = 0; j < i; ++j) {
      if (Upper(fields[j].name) == Upper(fields[i].name)) {
        return Status::Fail(Failure::kBadArgument, "field " + fields[i].name + " appears twice");
      }
    }
    record_length += static_cast<uint32_t>(fields[i].width);
  }
  if (record_length > 65535) return Status::Fail(Failure::kBadArgument, "records too long");
  // With 2 fields this gives 97, and the end mark goes to byte 96. The limit of 255 fields gives
  // 8193, so the value fits the two bytes it is written to.
  uint32_t header_length = kFixedHeaderSize + kDescriptorSize * fields.size() + 1;
  std::string h(header_length, '\0');
  auto* p = reinterpret_cast<uint8_t*>(h.data());
  p[kVersion] = kVersionDbase3;
  PutToday(p + kUpdateYear);
  Put32(p + kRecordCount, 0);
  Put16(p + kHeaderLength, static_cast<uint16_t>(header_length));
  Put16(p + kRecordLength, static_cast<uint16_t>(record_length));
  p[kLanguageDriver] = kLanguageWindowsAnsi;
  for (size_t i = 0; i < fields.size(); ++i) {
    uint8_t* d = p + kFixedHeaderSize + kDescriptorSize * i;
    std::string name = Upper(fields[i].name);
    std::memcpy(d + kFieldName, name.data(), name.size());
    d[kFieldType] = static_cast<uint8_t>(fields[i].type);
    d[kFieldWidth] = static_cast<uint8_t>(fields[i].width);
    d[kFieldDecimals] = static_cast<uint8_t>(
        fields[i].type == 'N' || fields[i].type == 'F' ? fields[i].decimals : 0);
  }
  p[header_length - 1] = kTerminator;
  *out = std::move(h);
  return Status::Ok();
}

std::string BlankRecord(const Layout& layout) {
  // The blanks also set the live flag in byte 0 and cover the bytes past the last field when the
  // stride is longer than the fields need.
  std::string r(layout.record_length, ' ');
  const bool vfp = IsVisualFoxPro(layout.version);
  for (const FieldDef& f : layout.schema.fields) {
    bool binary = f.type == 'I' || (vfp && (f.type == 'Y' || f.type == 'T' || f.type == 'B' ||
                                            f.type == 'M' || f.type == 'G' || f.type == '0'));
    if (binary) std::memset(r.data() + f.offset, 0, static_cast<size_t>(f.width));
  }
  return r;
}

void PutToday(uint8_t* p) {
  time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  // tm_year counts from 1900, so 2024 is stored as 124, and the clamp keeps it within one byte.
  // tm_mon counts from 0 and needs the 1 added.
  p[0] = static_cast<uint8_t>(std::clamp(local.tm_year, 0, 255));
  p[1] = static_cast<uint8_t>(local.tm_mon + 1);
  p[2] = static_cast<uint8_t>(local.tm_mday);
}

}  // namespace xbase::dbf
