/*
 * Turns table records and seek texts into byte strings that sort correctly under plain byte
 * comparison. Compile must succeed first: it builds the expressions and settles the key type and
 * length. MakeEntry and SeekKey both switch on that type, so a change to one encoding must be made
 * in the other or seeks stop matching stored entries.
 */
#include "xbase/tag.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>

#include "xbase/btree.h"
#include "xbase/field_codec.h"

namespace xbase {
namespace {

std::string Upper(std::string s) {
  // toupper is undefined for negative values other than EOF, so bytes above 127 go through
  // unsigned char first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

Status Bad(const std::string& tag, const std::string& why) {
  return Status::Fail(Failure::kBadArgument, "tag " + tag + ": " + why);
}

}  // namespace

void EncodeNumberKey(double value, uint8_t* out) {
  if (value == 0 || std::isnan(value)) value = 0;  // one key for +0, -0 (and NaN)
  uint64_t bits = std::bit_cast<uint64_t>(value);
  // Positive numbers get the sign bit set, which lifts them above all negatives; negatives are
  // fully inverted, so a larger magnitude sorts lower. 1.0 (3FF0...) becomes BFF0..., and -1.0
  // (BFF0...) becomes 400F....
  bits = (bits & (uint64_t{1} << 63)) != 0 ? ~bits : bits | (uint64_t{1} << 63);
  // Most significant byte first, whatever the host's byte order, because memcmp decides on the
  // first differing byte.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
}

Status Tag::Compile(const TagDefinition& definition, const Schema& schema,
                    std::unique_ptr<Tag>* out) {
  // The constructor is private, so std::make_unique could not reach it.
  std::unique_ptr<Tag> tag(new Tag());
  tag->definition_ = definition;
  tag->definition_.name = Upper(definition.name);
  const std::string& name = tag->definition_.name;
  if (name.empty() || name.size() > static_cast<size_t>(tvx::kMaxNameLength)) {
    return Bad(name, "a tag name has 1 to 10 characters");
  }
  if (definition.key.size() > static_cast<size_t>(tvx::kMaxExpressionLength) ||
      definition.condition.size() > static_cast<size_t>(tvx::kMaxExpressionLength)) {
    return Bad(name, "expression longer than 255 characters");
  }
  std::string error;
  tag->key_ = Expression::Compile(definition.key, schema, &error);
  if (tag->key_ == nullptr) return Bad(name, "key: " + error);
  int length = 0;
  char type = 'C';
  switch (tag->key_->Type()) {
    case ValueType::kCharacter:
      type = 'C';
      length = tag->key_->Width();
      break;
    case ValueType::kDate:
      type = 'D';
      length = 8;
      break;
    case ValueType::kNumeric:
      type = 'N';
      length = 8;
      break;
    case ValueType::kLogical:
      type = 'L';
      length = 1;
      break;
    case ValueType::kInvalid:
      return Bad(name, "the key has no type");
  }
  // Only a character key can fail here; the other types have fixed lengths of 1 or 8.
  if (length < 1 || length > kMaxKeyLength) {
    return Bad(name, "key length " + std::to_string(length) + " (1 to 240 allowed)");
  }
  // Replaces whatever type and length the caller's definition carried with those derived from the
  // expression.
  tag->definition_.key_type = type;
  tag->definition_.key_length = length;
  if (!definition.condition.empty()) {
    tag->condition_ = Expression::Compile(definition.condition, schema, &error);
    if (tag->condition_ == nullptr) return Bad(name, "condition: " + error);
    if (tag->condition_->Type() != ValueType::kLogical) {
      return Bad(name, "the condition is not a logical expression");
    }
  }
  *out = std::move(tag);
  return Status::Ok();
}

bool Tag::Includes(const char* record) const {
  return condition_ == nullptr || condition_->EvaluateLogical(record);
}

void Tag::MakeEntry(const char* record, uint32_t record_number, uint8_t* out) const {
  const size_t length = static_cast<size_t>(definition_.key_length);
  switch (definition_.key_type) {
    case 'N':
      EncodeNumberKey(key_->Evaluate(record).number, out);
      break;
    case 'L':
      out[0] = key_->EvaluateLogical(record) ? 'T' : 'F';
      break;
    default:
      scratch_.clear();
      key_->EvaluateText(record, &scratch_);
      // Pads with blanks or cuts, so the memcpy below always has length bytes to read.
      scratch_.resize(length, ' ');
      std::memcpy(out, scratch_.data(), length);
      break;
  }
  if (definition_.descending) {
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(~out[i]);
  }
  // Written after the complement, so equal keys stay in ascending record order even in a
  // descending tag. Record 258 ends in 00 00 01 02.
  for (int i = 0; i < 4; ++i) out[length + i] = static_cast<uint8_t>(record_number >> (24 - 8 * i));
}

std::string Tag::SeekKey(std::string_view text, bool* beyond) const {
  const size_t length = static_cast<size_t>(definition_.key_length);
  std::string key;
  *beyond = false;
  switch (definition_.key_type) {
    case 'N': {
      key.resize(8);
      EncodeNumberKey(codec::ParseNumber(text), reinterpret_cast<uint8_t*>(key.data()));
      break;
    }
    case 'L': {
      std::string_view v = text;
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      // Empty or all-blank text gives F.
      bool t = !v.empty() && std::strchr("TtYy", v.front()) != nullptr;
      key.assign(1, t ? 'T' : 'F');
      break;
    }
    default:
      // Short text is not padded, so it stays a prefix. With length 3, "ABCD" gives "ABC" and sets
      // *beyond, while "ABC " leaves it false.
      key.assign(text.substr(0, std::min(text.size(), length)));
      // Past the key length only blanks can still match a key.
      for (size_t i = length; i < text.size(); ++i) {
        if (text[i] != ' ') *beyond = true;
      }
      break;
  }
  // Complements just the bytes present, so a prefix still matches the start of a stored descending
  // key.
  if (definition_.descending) {
    for (char& c : key) c = static_cast<char>(~static_cast<unsigned char>(c));
  }
  return key;
}

}  // namespace xbase
