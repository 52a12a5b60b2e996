#pragma once
// The nodes of a compiled expression: a tree, each node typed at compile time and evaluated
// straight from the record bytes. Built and owned by the parser (expression_parser.h), then by
// the Expression that holds the root; immutable after that, so any thread may evaluate it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/expression.h"
#include "xbase/schema.h"

namespace xbase::expr {

// Deeper trees are refused at compile time, so neither the parser nor an evaluation nor the
// destruction of a tree can recurse deep enough to overflow the stack.
inline constexpr int kMaxDepth = 100;
// Longer texts are refused too: no key or condition comes near it, and a text as long as the
// input allows would be built again for every record.
inline constexpr int kMaxTextWidth = 65535;

class Node {
 public:
  Node(ValueType type, int width, int depth) : type_(type), width_(width), depth_(depth) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  ValueType type() const { return type_; }
  // Character: the exact length of every text the node gives; date: 8; otherwise 0.
  int width() const { return width_; }
  // 1 for a leaf, 1 + the deepest child otherwise.
  int depth() const { return depth_; }

  // Character and date nodes: append the text, exactly width() bytes.
  virtual void AppendText(const char* record, std::string* out) const;
  // Character and date nodes: the text, pointing into the record, into the node, or into
  // *scratch (overwritten), whichever avoids a copy. Valid until *scratch changes.
  virtual std::string_view Text(const char* record, std::string* scratch) const;
  virtual double Number(const char* record) const;
  virtual bool Logical(const char* record) const;

  // Kinds the parser looks into: STR() takes literal widths, and "+" chains are kept flat.
  virtual const double* AsNumberLiteral() const { return nullptr; }
  virtual bool IsConcatenation() const { return false; }

 private:
  ValueType type_;
  int width_;
  int depth_;
};

using NodePtr = std::unique_ptr<Node>;

enum class CompareOp { kEqual, kExactEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual };

// Leaves. REQUIRES (checked by the parser): the field lies inside the record.
NodePtr MakeField(const FieldDef& field);
NodePtr MakeTextLiteral(std::string text);
NodePtr MakeNumberLiteral(double value);
NodePtr MakeLogicalLiteral(bool value);
NodePtr MakeDeleted();

// Operators. Each REQUIRES operands of the types it names (checked by the parser).
NodePtr MakeDtos(NodePtr date);
NodePtr MakeStr(NodePtr number, int width, int decimals);
// Character operands; operands that are themselves concatenations are spliced in.
NodePtr MakeConcatenation(std::vector<NodePtr> parts);
// Numeric terms, each added (true) or subtracted (false).
NodePtr MakeSum(std::vector<NodePtr> terms, std::vector<bool> added);
NodePtr MakeNegation(NodePtr number);
NodePtr MakeNot(NodePtr logical);
NodePtr MakeAnd(std::vector<NodePtr> operands);
NodePtr MakeOr(std::vector<NodePtr> operands);
// Both operands of one type; logical operands only with the equality operators.
NodePtr MakeComparison(CompareOp op, NodePtr left, NodePtr right);

// Texts compared as if the shorter were padded with blanks; bytes unsigned. <0, 0 or >0.
int ComparePadded(std::string_view a, std::string_view b);

}  // namespace xbase::expr
