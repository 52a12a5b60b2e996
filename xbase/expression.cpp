/*
 * Turns expression text into an object that can be evaluated against one record buffer after
 * another. Compile has expr::Parse build a node tree from the text and schema, then wraps its
 * root, which the returned object owns. Evaluation does no parsing: it picks the node routine that
 * matches the root's type.
 */
#include "xbase/expression.h"

#include <utility>

#include "xbase/expression_node.h"
#include "xbase/expression_parser.h"

namespace xbase {

namespace {

// The public face of a compiled tree: it owns the root and dispatches on the type fixed at
// compile time, so the fast paths make no checks per node.
class CompiledExpression final : public Expression {
 public:
  explicit CompiledExpression(expr::NodePtr root) : root_(std::move(root)) {}

  ValueType Type() const override { return root_->type(); }

  int Width() const override {
    const ValueType type = root_->type();
    // Numeric and logical results answer 0.
    return type == ValueType::kCharacter || type == ValueType::kDate ? root_->width() : 0;
  }

  Value Evaluate(const char* record) const override {
    Value value;
    value.type = root_->type();
    switch (value.type) {
      case ValueType::kCharacter:
      case ValueType::kDate:
        value.text.reserve(static_cast<std::size_t>(root_->width()));
        root_->AppendText(record, &value.text);
        break;
      case ValueType::kNumeric:
        value.number = root_->Number(record);
        break;
      case ValueType::kLogical:
        value.logical = root_->Logical(record);
        break;
      case ValueType::kInvalid:
        break;
    }
    return value;
  }

  // For a numeric or logical expression *out is left untouched, with no error reported.
  void EvaluateText(const char* record, std::string* out) const override {
    const ValueType type = root_->type();
    if (type == ValueType::kCharacter || type == ValueType::kDate) root_->AppendText(record, out);
  }

  bool EvaluateLogical(const char* record) const override {
    // The type test comes first, so Logical is asked only of a logical root; other types answer
    // false.
    return root_->type() == ValueType::kLogical && root_->Logical(record);
  }

 private:
  expr::NodePtr root_;
};

}  // namespace

std::unique_ptr<Expression> Expression::Compile(std::string_view text, const Schema& schema,
                                                std::string* error) {
  // Parse always gets a real string, so callers may pass a null error.
  std::string reason;
  expr::NodePtr root = expr::Parse(text, schema, &reason);
  if (root == nullptr) {
    if (error != nullptr) *error = std::move(reason);
    return nullptr;
  }
  // Clears any message left from an earlier failed compile.
  if (error != nullptr) error->clear();
  return std::make_unique<CompiledExpression>(std::move(root));
}

}  // namespace xbase
