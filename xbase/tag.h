#pragma once
// Tag is one compiled tag of an index: its definition, its key expression and FOR condition
// compiled against the table's schema, and how a record becomes an entry of its tree (the key
// bytes, then the record number big-endian). Keys: character keys are the expression's bytes at
// its fixed width; date keys YYYYMMDD; numeric keys 8 bytes that sort as the numbers do;
// logical keys "F" or "T"; a descending tag stores every key byte complemented. Owned by the
// index.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/expression.h"
#include "xbase/index_header.h"
#include "xbase/schema.h"
#include "xbase/status.h"

namespace xbase {

class Tag {
 public:
  // Compiles definition's expressions; fills in its key type and length. kBadArgument with the
  // reason when an expression does not compile, has no usable type or gives a key too long.
  static Status Compile(const TagDefinition& definition, const Schema& schema,
                        std::unique_ptr<Tag>* out);

  const TagDefinition& definition() const { return definition_; }
  const std::string& name() const { return definition_.name; }
  int key_length() const { return definition_.key_length; }
  int entry_size() const { return definition_.key_length + 4; }

  // Whether the record belongs in the tag (its FOR condition; true without one).
  bool Includes(const char* record) const;
  // The record's entry: key_length() bytes of key, then record big-endian. out holds entry_size().
  void MakeEntry(const char* record, uint32_t record_number, uint8_t* out) const;
  // The key bytes a caller's seek text stands for: for character and date tags the text itself
  // (possibly shorter than the key: a prefix; a longer one is cut to the key length and *beyond
  // says whether what was cut held more than blanks),
  // for numeric tags the encoding of the number the text holds.
  std::string SeekKey(std::string_view text, bool* beyond) const;

 private:
  Tag() = default;

  TagDefinition definition_;
  std::unique_ptr<Expression> key_;
  std::unique_ptr<Expression> condition_;
  mutable std::string scratch_;
};

// The 8 bytes, in memcmp order, of a number's numeric key.
void EncodeNumberKey(double value, uint8_t* out);

}  // namespace xbase
