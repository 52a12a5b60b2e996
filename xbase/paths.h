#pragma once
// File names beside a table: its compound index and the temporary file of a pack, and the
// case-insensitive lookup of a name in its directory (the public ResolveCaseInsensitive).

#include <string>

namespace xbase {

// The table path with its extension replaced by the index extension, in the case style of the
// table's extension (all lower case stays lower case, all upper case upper, mixed capitalised).
// An existing file whose name differs only in case is found with ResolveCaseInsensitive.
std::string IndexPathFor(const std::string& table_path);

// Where a pack writes the packed table before it replaces the table.
std::string PackTempPathFor(const std::string& table_path);

}  // namespace xbase
