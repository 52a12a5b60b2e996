#pragma once
// The layout of one table's records as the DBF header describes it: the fields in order, each
// at its byte offset in the record. Byte 0 of every record is the deletion flag ('*' deleted,
// ' ' live), so the first field starts at offset 1. Owned by the table; read by expressions.

#include <string>
#include <string_view>
#include <vector>

namespace xbase {

struct FieldDef {
  std::string name;  // upper case as stored in the header
  char type = 'C';   // 'C', 'N', 'F', 'D', 'L', 'I', or another letter read as text
  int width = 0;
  int decimals = 0;
  int offset = 0;  // from the start of the record, deletion flag included
};

struct Schema {
  std::vector<FieldDef> fields;
  int record_length = 1;  // deletion flag plus the widths of every field

  // Index of the field named name (ASCII case ignored), -1 when none.
  int Find(std::string_view name) const;
};

}  // namespace xbase
