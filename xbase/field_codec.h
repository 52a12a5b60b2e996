#pragma once
// Reading and writing one field's value inside a record image, by the field's type and the
// caller's value kind. Pure functions; the table calls them on its current record. Numbers are
// right-aligned text in N and F fields, 4-byte little-endian in I fields; dates are YYYYMMDD
// text; logicals one letter. Independent of the C locale.

#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/schema.h"
#include "xbase/status.h"

namespace xbase::codec {

// The value of numeric text as atof reads it: leading blanks skipped, then the longest prefix
// that is a decimal number; 0 when there is none. Never infinite or NaN.
double ParseNumber(std::string_view text);

// field's bytes in record as each kind.
Status ReadInteger(const FieldDef& field, const char* record, int32_t* value);
Status ReadDouble(const FieldDef& field, const char* record, double* value);
Status ReadText(const FieldDef& field, const char* record, std::string* value);

// Writes value into field's bytes of record (a copy the caller owns). A value that the field
// cannot hold exactly as asked is refused with kBadArgument and record is left unchanged.
Status WriteInteger(const FieldDef& field, int32_t value, char* record);
Status WriteDouble(const FieldDef& field, double value, char* record);
Status WriteText(const FieldDef& field, std::string_view value, char* record);

}  // namespace xbase::codec
