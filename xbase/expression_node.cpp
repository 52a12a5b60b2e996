/*
 * Turns typed requests from the parser into nodes that compute their result from raw record bytes.
 * Each Make function picks a concrete class hidden in this file, and the tree is then reached only
 * through Node's virtual calls. Evaluation is a recursive pull: a root asks its operands for text,
 * a number or a logical, down to leaves that read at a fixed offset or return a constant. Nodes
 * hold no state that changes during evaluation; a caller that needs working space passes it in.
 * Operand types and field bounds are not checked here, so the parser must have settled them first.
 */
#include "xbase/expression_node.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "xbase/expression_number.h"

namespace xbase::expr {

// The three defaults here answer for nodes of another type: a numeric node asked for text appends
// nothing, a text node asked for a number gives 0. A concrete class overrides only what its type
// can produce.
void Node::AppendText(const char*, std::string*) const {}

// The fallback for computed texts such as Str and Concatenation, which have no stored bytes to
// point at. Clearing first matters because AppendText only adds, so a reused scratch would
// otherwise keep its old content in front.
std::string_view Node::Text(const char* record, std::string* scratch) const {
  scratch->clear();
  AppendText(record, scratch);
  return *scratch;
}

double Node::Number(const char*) const { return 0.0; }

bool Node::Logical(const char*) const { return false; }

int ComparePadded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  // An empty view may hold a null pointer, which memcmp must not be given even for zero bytes.
  if (common > 0) {
    const int c = std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  // The rest of the longer text against the blanks the shorter is padded with.
  const bool a_longer = a.size() > b.size();
  const std::string_view rest = a_longer ? a.substr(common) : b.substr(common);
  for (char ch : rest) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    // The first byte that is not a blank decides. "AB" against "AB  " runs out of bytes and gives
    // 0. "AB" against "AB" plus a tab gives 1, because the tab (9) sorts below the blank (32) that
    // pads the shorter text.
    if (byte != ' ') return (byte > ' ') == a_longer ? 1 : -1;
  }
  return 0;
}

namespace {

// Gives 0 for an empty list, so a parent without children would count as a leaf of depth 1.
int DeepestOf(const std::vector<NodePtr>& nodes) {
  int deepest = 0;
  for (const NodePtr& node : nodes) deepest = std::max(deepest, node->depth());
  return deepest;
}

// Character fields and fields of any type the language does not know: the bytes as stored.
// Date fields are the same with type D (their width is 8, checked by the parser).
class FieldText final : public Node {
 public:
  FieldText(ValueType type, int offset, int width) : Node(type, width, 1), offset_(offset) {}
  void AppendText(const char* record, std::string* out) const override {
    out->append(record + offset_, static_cast<std::size_t>(width()));
  }
  // No copy is made: the view points into the record and lives only as long as the caller's
  // buffer.
  std::string_view Text(const char* record, std::string*) const override {
    return std::string_view(record + offset_, static_cast<std::size_t>(width()));
  }

 private:
  int offset_;
};

// Holds a number stored as text, parsed again at each evaluation. A blank field reads as 0.
class FieldNumeric final : public Node {
 public:
  FieldNumeric(int offset, int field_width)
      : Node(ValueType::kNumeric, 0, 1), offset_(offset), field_width_(field_width) {}
  double Number(const char* record) const override {
    return ParseNumber(std::string_view(record + offset_, static_cast<std::size_t>(field_width_)));
  }

 private:
  int offset_;
  int field_width_;
};

// Visual FoxPro's integer field: four bytes, little-endian two's complement.
class FieldInteger final : public Node {
 public:
  explicit FieldInteger(int offset) : Node(ValueType::kNumeric, 0, 1), offset_(offset) {}
  double Number(const char* record) const override {
    // Joining unsigned bytes by value works at any alignment and on any host byte order. FE FF FF
    // FF becomes 0xFFFFFFFE, and the cast to a signed 32-bit integer makes it -2.
    const auto* p = reinterpret_cast<const unsigned char*>(record + offset_);
    const std::uint32_t bits =
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<double>(static_cast<std::int32_t>(bits));
  }

 private:
  int offset_;
};

// Any byte but the four accepted letters is false, so a blank, not yet filled field counts as
// false.
class FieldLogical final : public Node {
 public:
  explicit FieldLogical(int offset) : Node(ValueType::kLogical, 0, 1), offset_(offset) {}
  bool Logical(const char* record) const override {
    const char c = record[offset_];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
  }

 private:
  int offset_;
};

// The base is initialised before text_, so text.size() is read before the string is moved away.
// The same order protects the depth and DeepestOf calls in the operator nodes below.
class TextLiteral final : public Node {
 public:
  explicit TextLiteral(std::string text)
      : Node(ValueType::kCharacter, static_cast<int>(text.size()), 1), text_(std::move(text)) {}
  void AppendText(const char*, std::string* out) const override { out->append(text_); }
  std::string_view Text(const char*, std::string*) const override { return text_; }

 private:
  std::string text_;
};

class NumberLiteral final : public Node {
 public:
  explicit NumberLiteral(double value) : Node(ValueType::kNumeric, 0, 1), value_(value) {}
  double Number(const char*) const override { return value_; }
  // The pointer leads into this node and dies with it. A negated literal is a Negation, so it
  // answers nullptr here and cannot serve as a size for STR().
  const double* AsNumberLiteral() const override { return &value_; }

 private:
  double value_;
};

class LogicalLiteral final : public Node {
 public:
  explicit LogicalLiteral(bool value) : Node(ValueType::kLogical, 0, 1), value_(value) {}
  bool Logical(const char*) const override { return value_; }

 private:
  bool value_;
};

class Deleted final : public Node {
 public:
  Deleted() : Node(ValueType::kLogical, 0, 1) {}
  // Byte 0 of a record is its deletion mark, '*' when deleted. The parser refuses fields at offset
  // 0 for the same reason.
  bool Logical(const char* record) const override { return record[0] == '*'; }
};

// A date is already held as its YYYYMMDD text, so DTOS only changes the type.
class Dtos final : public Node {
 public:
  explicit Dtos(NodePtr date)
      : Node(ValueType::kCharacter, 8, date->depth() + 1), date_(std::move(date)) {}
  void AppendText(const char* record, std::string* out) const override {
    date_->AppendText(record, out);
  }
  // Passes the operand's view through, so DTOS of a date field still points into the record and
  // costs no copy.
  std::string_view Text(const char* record, std::string* scratch) const override {
    return date_->Text(record, scratch);
  }

 private:
  NodePtr date_;
};

class Str final : public Node {
 public:
  Str(NodePtr number, int width, int decimals)
      : Node(ValueType::kCharacter, width, number->depth() + 1),
        number_(std::move(number)),
        decimals_(decimals) {}
  void AppendText(const char* record, std::string* out) const override {
    // AppendStr writes exactly width() bytes even when the number does not fit, which keeps the
    // fixed width promised by the node.
    AppendStr(number_->Number(record), width(), decimals_, out);
  }

 private:
  NodePtr number_;
  int decimals_;
};

// The parts append to one shared output in order, so no temporary text is built per part.
class Concatenation final : public Node {
 public:
  Concatenation(std::vector<NodePtr> parts, int width)
      : Node(ValueType::kCharacter, width, DeepestOf(parts) + 1), parts_(std::move(parts)) {}
  void AppendText(const char* record, std::string* out) const override {
    for (const NodePtr& part : parts_) part->AppendText(record, out);
  }
  bool IsConcatenation() const override { return true; }
  // Leaves this node without parts while its width stays as it was. Only MakeConcatenation calls
  // it, on a node it is about to discard.
  std::vector<NodePtr> TakeParts() { return std::move(parts_); }

 private:
  std::vector<NodePtr> parts_;
};

// Evaluated left to right, as the chain of binary operators it stands for.
class Sum final : public Node {
 public:
  Sum(std::vector<NodePtr> terms, std::vector<bool> added)
      : Node(ValueType::kNumeric, 0, DeepestOf(terms) + 1),
        terms_(std::move(terms)),
        added_(std::move(added)) {}
  double Number(const char* record) const override {
    // 10 - 4 + 1 goes 10, 6, 7. The first term is the start value, so added_[0] is not read, and
    // terms_ must hold at least one node. Another grouping could change the last bits of a
    // floating-point result.
    double total = terms_[0]->Number(record);
    for (std::size_t i = 1; i < terms_.size(); ++i) {
      const double term = terms_[i]->Number(record);
      total = added_[i] ? total + term : total - term;
    }
    return total;
  }

 private:
  std::vector<NodePtr> terms_;
  std::vector<bool> added_;
};

class Negation final : public Node {
 public:
  explicit Negation(NodePtr number)
      : Node(ValueType::kNumeric, 0, number->depth() + 1), number_(std::move(number)) {}
  double Number(const char* record) const override { return -number_->Number(record); }

 private:
  NodePtr number_;
};

class Not final : public Node {
 public:
  explicit Not(NodePtr logical)
      : Node(ValueType::kLogical, 0, logical->depth() + 1), logical_(std::move(logical)) {}
  bool Logical(const char* record) const override { return !logical_->Logical(record); }

 private:
  NodePtr logical_;
};

class And final : public Node {
 public:
  explicit And(std::vector<NodePtr> operands)
      : Node(ValueType::kLogical, 0, DeepestOf(operands) + 1), operands_(std::move(operands)) {}
  // Stops at the first false operand. Evaluation has no side effects, so skipping the rest changes
  // only the cost.
  bool Logical(const char* record) const override {
    for (const NodePtr& operand : operands_) {
      if (!operand->Logical(record)) return false;
    }
    return true;
  }

 private:
  std::vector<NodePtr> operands_;
};

class Or final : public Node {
 public:
  explicit Or(std::vector<NodePtr> operands)
      : Node(ValueType::kLogical, 0, DeepestOf(operands) + 1), operands_(std::move(operands)) {}
  // Stops at the first true operand, so putting the cheapest or likeliest condition first saves
  // work per record.
  bool Logical(const char* record) const override {
    for (const NodePtr& operand : operands_) {
      if (operand->Logical(record)) return true;
    }
    return false;
  }

 private:
  std::vector<NodePtr> operands_;
};

// Translates the sign of a three-way comparison into the operator's answer: order -1 satisfies
// kLess, kLessEqual and kNotEqual. It cannot express unordered values, so CompareNumber has its
// own switch.
bool Holds(CompareOp op, int order) {
  switch (op) {
    case CompareOp::kEqual:
    case CompareOp::kExactEqual:
      return order == 0;
    case CompareOp::kNotEqual:
      return order != 0;
    case CompareOp::kLess:
      return order < 0;
    case CompareOp::kLessEqual:
      return order <= 0;
    case CompareOp::kGreater:
      return order > 0;
    case CompareOp::kGreaterEqual:
      return order >= 0;
  }
  return false;
}

// Holds what the comparisons share. The result is logical whatever the operands are, so a
// comparison can itself be an operand of another one.
class Comparison : public Node {
 public:
  Comparison(CompareOp op, NodePtr left, NodePtr right)
      : Node(ValueType::kLogical, 0, std::max(left->depth(), right->depth()) + 1),
        op_(op),
        left_(std::move(left)),
        right_(std::move(right)) {}

 protected:
  CompareOp op_;
  NodePtr left_;
  NodePtr right_;
};

// Characters and dates.
class CompareText final : public Comparison {
 public:
  using Comparison::Comparison;
  bool Logical(const char* record) const override {
    // Fields and literals hand out views without copying; only computed texts use these.
    std::string left_scratch;
    // Two scratch strings are needed: the view of the left text may point into its scratch and
    // must survive the evaluation of the right one.
    std::string right_scratch;
    const std::string_view a = left_->Text(record, &left_scratch);
    const std::string_view b = right_->Text(record, &right_scratch);
    // Exact equality includes the length, so "AB" == "AB " is false where "=" would pad and say
    // true.
    if (op_ == CompareOp::kExactEqual) return a == b;
    return Holds(op_, ComparePadded(a, b));
  }
};

// A NaN (only from arithmetic on infinities) is unordered: every comparison but "<>" is false.
class CompareNumber final : public Comparison {
 public:
  using Comparison::Comparison;
  bool Logical(const char* record) const override {
    const double a = left_->Number(record);
    const double b = right_->Number(record);
    switch (op_) {
      case CompareOp::kEqual:
      case CompareOp::kExactEqual:
        return a == b;
      case CompareOp::kNotEqual:
        return a != b;
      case CompareOp::kLess:
        return a < b;
      case CompareOp::kLessEqual:
        return a <= b;
      case CompareOp::kGreater:
        return a > b;
      case CompareOp::kGreaterEqual:
        return a >= b;
    }
    return false;
  }
};

class CompareLogical final : public Comparison {
 public:
  using Comparison::Comparison;
  bool Logical(const char* record) const override {
    const bool equal = left_->Logical(record) == right_->Logical(record);
    // Any operator other than kNotEqual is taken as equality. That holds because the parser
    // refuses ordering operators on logical operands.
    return op_ == CompareOp::kNotEqual ? !equal : equal;
  }
};

}  // namespace

// Chooses how the stored bytes are read from the one-letter field type. FieldInteger and
// FieldLogical take no width because they read four bytes and one byte whatever the schema says,
// so the width must have been checked before.
NodePtr MakeField(const FieldDef& field) {
  switch (field.type) {
    case 'N':
    case 'F':
      return std::make_unique<FieldNumeric>(field.offset, field.width);
    case 'I':
      return std::make_unique<FieldInteger>(field.offset);
    case 'L':
      return std::make_unique<FieldLogical>(field.offset);
    case 'D':
      return std::make_unique<FieldText>(ValueType::kDate, field.offset, field.width);
    default:
      return std::make_unique<FieldText>(ValueType::kCharacter, field.offset, field.width);
  }
}

NodePtr MakeTextLiteral(std::string text) { return std::make_unique<TextLiteral>(std::move(text)); }

NodePtr MakeNumberLiteral(double value) { return std::make_unique<NumberLiteral>(value); }

NodePtr MakeLogicalLiteral(bool value) { return std::make_unique<LogicalLiteral>(value); }

NodePtr MakeDeleted() { return std::make_unique<Deleted>(); }

NodePtr MakeDtos(NodePtr date) { return std::make_unique<Dtos>(std::move(date)); }

NodePtr MakeStr(NodePtr number, int width, int decimals) {
  return std::make_unique<Str>(std::move(number), width, decimals);
}

// Flattens one level, which is enough because each inner concatenation was itself built flat. 'A'
// + ('B' + STR(N, 5)) arrives as widths 1 and 6 and becomes three parts of total width 7. The int
// sum cannot overflow, since the parser has already held it to kMaxTextWidth.
NodePtr MakeConcatenation(std::vector<NodePtr> parts) {
  std::vector<NodePtr> flat;
  int width = 0;
  for (NodePtr& part : parts) {
    width += part->width();
    if (part->IsConcatenation()) {
      for (NodePtr& inner : static_cast<Concatenation&>(*part).TakeParts()) {
        flat.push_back(std::move(inner));
      }
    } else {
      flat.push_back(std::move(part));
    }
  }
  return std::make_unique<Concatenation>(std::move(flat), width);
}

NodePtr MakeSum(std::vector<NodePtr> terms, std::vector<bool> added) {
  return std::make_unique<Sum>(std::move(terms), std::move(added));
}

NodePtr MakeNegation(NodePtr number) { return std::make_unique<Negation>(std::move(number)); }

NodePtr MakeNot(NodePtr logical) { return std::make_unique<Not>(std::move(logical)); }

NodePtr MakeAnd(std::vector<NodePtr> operands) {
  return std::make_unique<And>(std::move(operands));
}

NodePtr MakeOr(std::vector<NodePtr> operands) { return std::make_unique<Or>(std::move(operands)); }

// Only the left type selects the class, so operands of different types would be read through the
// wrong accessor. Dates share the default branch with characters because both deliver text.
NodePtr MakeComparison(CompareOp op, NodePtr left, NodePtr right) {
  switch (left->type()) {
    case ValueType::kNumeric:
      return std::make_unique<CompareNumber>(op, std::move(left), std::move(right));
    case ValueType::kLogical:
      return std::make_unique<CompareLogical>(op, std::move(left), std::move(right));
    default:
      return std::make_unique<CompareText>(op, std::move(left), std::move(right));
  }
}

}  // namespace xbase::expr
