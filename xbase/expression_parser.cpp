// A recursive-descent parser over a one-token lexer. Grammar, loosest binding first:
//
//   or         := and { ".OR." and }
//   and        := not { ".AND." not }
//   not        := ( ".NOT." | "!" ) not | comparison
//   comparison := sum { ( "=" | "==" | "<>" | "#" | "!=" | "<" | "<=" | ">" | ">=" ) sum }
//   sum        := unary { ( "+" | "-" ) unary }
//   unary      := ( "-" | "+" ) unary | primary
//   primary    := number | text | ".T." | ".F." | field
//               | function "(" [ or { "," or } ] ")" | "(" or ")"
//
// Keywords, function and field names ignore ASCII case; blanks may separate any two tokens and
// are needed between none (".NOT.DELETED()"). Chains of "+", ".AND." and ".OR." become one node
// each, so a long key is a flat list; every way of nesting deeper (parentheses, prefixes,
// chained comparisons) counts against kMaxDepth.

#include "xbase/expression_parser.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "xbase/expression_number.h"

namespace xbase::expr {

namespace {

// One kind can cover several spellings: kNot stands for ".NOT." and "!", and kCompare for all
// comparison operators, with the exact one kept in Token::op.
enum class Tok {
  kEnd,
  kName,
  kText,
  kNumber,
  kTrue,
  kFalse,
  kAnd,
  kOr,
  kNot,
  kLeft,
  kRight,
  kComma,
  kPlus,
  kMinus,
  kCompare
};

// Cheap to copy, as its text is only a view into the input. Parser methods copy the current token
// before they advance, because Advance overwrites it.
struct Token {
  Tok kind = Tok::kEnd;
  // Byte offset of the token's first character, the opening quote for a text; at the end of the
  // input it is the input's length. Error messages report it.
  std::size_t position = 0;
  std::string_view text;  // the token as written; a text token without its quotes
  CompareOp op = CompareOp::kEqual;
};

// Written out by hand because the C library's isalpha follows the process locale. Bytes above 0x7F
// are therefore not letters, and the underscore counts as one.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Only word is folded, so upper must be given in capitals. "dtos" matches "DTOS", while "STRX"
// fails against "STR" on length alone.
bool SameWord(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

const char* TypeName(ValueType type) {
  switch (type) {
    case ValueType::kCharacter:
      return "text";
    case ValueType::kNumeric:
      return "number";
    case ValueType::kDate:
      return "date";
    case ValueType::kLogical:
      return "logical";
    case ValueType::kInvalid:
      break;
  }
  return "invalid";
}

// Bytes of the input shown in a message: printable ASCII as it is, others in hex, so a
// message never carries control bytes.
std::string Shown(std::string_view text) {
  // Counts input bytes, not output: a byte such as 0x0A grows to the four characters \x0A, so the
  // message may be longer than 20 characters but stays bounded.
  constexpr std::size_t kShownMax = 20;
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < kShownMax; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown.push_back(static_cast<char>(c));
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown.push_back(kHex[c >> 4]);
      shown.push_back(kHex[c & 0xF]);
    }
  }
  if (text.size() > kShownMax) shown += "...";
  return shown;
}

// Every grammar method starts with token_ on its first token and, on success, leaves token_ on the
// first token after its construct. A null result means the reason is already recorded, and callers
// pass it up without adding their own. An instance parses one text once.
class Parser {
 public:
  Parser(std::string_view text, const Schema& schema, std::string* error)
      : text_(text), schema_(schema), error_(error) {}

  // Loads the first token before the grammar starts, since the methods look at token_ without
  // reading it themselves.
  NodePtr Run() {
    if (!Advance()) return nullptr;
    if (token_.kind == Tok::kEnd) return Fail("empty expression");
    NodePtr root = ParseOr();
    if (root == nullptr) return nullptr;
    // ParseOr stops at the first token it cannot use. Without this test "A B" or "A)" would
    // compile as just A.
    if (token_.kind != Tok::kEnd) return Fail("unexpected " + Describe(token_));
    return root;
  }

 private:
  // ---- Lexer ----

  // Reads the next token into token_. False (and the reason set) on a lexical error.
  bool Advance() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    // The reset keeps the previous token's text and operator from leaking into this one, and
    // leaves kEnd in place when only blanks remain. Reading again at the end gives kEnd again.
    token_ = Token();
    token_.position = pos_;
    if (pos_ >= text_.size()) return true;
    const std::size_t start = pos_;
    const char c = text_[pos_];
    // The zero byte stands for "nothing follows" and is neither a digit nor a letter, so a lone
    // "." at the end falls through to the unexpected character error.
    const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
    if (c == '\'' || c == '"') return LexText(c);
    // The byte after a point separates the two uses: ".5" is a number, ".T." a dotted word.
    if (IsDigit(c) || (c == '.' && IsDigit(next))) return LexNumber();
    if (c == '.' && IsLetter(next)) return LexDotWord();
    if (IsLetter(c)) {
      while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
      // No name is reserved here. Whether it means a function or a field is decided in
      // ParsePrimary by what follows it.
      token_.kind = Tok::kName;
      token_.text = text_.substr(start, pos_ - start);
      return true;
    }
    // Stepping over the first byte now lets Take look at a possible second one.
    ++pos_;
    switch (c) {
      case '(':
        token_.kind = Tok::kLeft;
        break;
      case ')':
        token_.kind = Tok::kRight;
        break;
      case ',':
        token_.kind = Tok::kComma;
        break;
      case '+':
        token_.kind = Tok::kPlus;
        break;
      case '-':
        token_.kind = Tok::kMinus;
        break;
      case '=':
        token_.op = Take('=') ? CompareOp::kExactEqual : CompareOp::kEqual;
        token_.kind = Tok::kCompare;
        break;
      case '<':
        // Two-byte operators are tried before the single "<". They must be written together: "< ="
        // gives two tokens, and the second is then refused where an operand is due.
        token_.op = Take('=')   ? CompareOp::kLessEqual
                    : Take('>') ? CompareOp::kNotEqual
                                : CompareOp::kLess;
        token_.kind = Tok::kCompare;
        break;
      case '>':
        token_.op = Take('=') ? CompareOp::kGreaterEqual : CompareOp::kGreater;
        token_.kind = Tok::kCompare;
        break;
      case '#':
        token_.op = CompareOp::kNotEqual;
        token_.kind = Tok::kCompare;
        break;
      case '!':
        // "!=" has to be tried first, or A != B would read as A followed by a negation.
        if (Take('=')) {
          token_.op = CompareOp::kNotEqual;
          token_.kind = Tok::kCompare;
        } else {
          token_.kind = Tok::kNot;
        }
        break;
      default:
        FailAt("unexpected character '" + Shown(text_.substr(start, 1)) + "'", start);
        return false;
    }
    // Covers one or two bytes depending on what Take consumed, so messages show the whole
    // operator.
    token_.text = text_.substr(start, pos_ - start);
    return true;
  }

  // Consumes c only when it is next; otherwise, and at the end of the input, nothing moves.
  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool LexText(char quote) {
    const std::size_t start = pos_;
    // The first matching quote closes the text, and there is no escape. A text holding one kind of
    // quote is written in the other kind, as in "it's"; 'a''b' gives two text tokens, which the
    // grammar refuses.
    const std::size_t close = text_.find(quote, start + 1);
    if (close == std::string_view::npos) {
      FailAt("unterminated text", start);
      return false;
    }
    token_.kind = Tok::kText;
    // With the quotes at offsets 4 and 8 this takes the 3 bytes from offset 5. Two adjacent quotes
    // give an empty text of width 0.
    token_.text = text_.substr(start + 1, close - start - 1);
    pos_ = close + 1;
    return true;
  }

  // "1.5", ".5" and "1." are numbers; in "1.AND." the point opens the keyword.
  bool LexNumber() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      const char after = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
      // In "1.AND." the byte after the point is a letter, so the number ends as "1" and the point
      // is left for LexDotWord. Literals have no exponent form either: "1E5" splits into the
      // number 1 and the name E5.
      if (!IsLetter(after)) {
        ++pos_;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      }
    }
    token_.kind = Tok::kNumber;
    token_.text = text_.substr(start, pos_ - start);
    return true;
  }

  bool LexDotWord() {
    const std::size_t start = pos_;
    ++pos_;
    while (pos_ < text_.size() && IsLetter(text_[pos_])) ++pos_;
    const std::string_view word = text_.substr(start + 1, pos_ - start - 1);
    // The closing point is required, so ".AND B" fails at the offset where the point should stand
    // rather than at the start of the word.
    if (!Take('.')) {
      FailAt("'.' expected after '." + Shown(word) + "'", pos_);
      return false;
    }
    token_.text = text_.substr(start, pos_ - start);
    if (SameWord(word, "AND")) {
      token_.kind = Tok::kAnd;
    } else if (SameWord(word, "OR")) {
      token_.kind = Tok::kOr;
    } else if (SameWord(word, "NOT")) {
      token_.kind = Tok::kNot;
    } else if (SameWord(word, "T")) {
      token_.kind = Tok::kTrue;
    } else if (SameWord(word, "F")) {
      token_.kind = Tok::kFalse;
    } else {
      FailAt("unknown operator '" + Shown(token_.text) + "'", start);
      return false;
    }
    return true;
  }

  // The end has no text to quote and needs words of its own. A text token is labelled as such
  // because its quotes were stripped, so 'AND' would otherwise look like a name.
  static std::string Describe(const Token& token) {
    switch (token.kind) {
      case Tok::kEnd:
        return "end of expression";
      case Tok::kText:
        return "text '" + Shown(token.text) + "'";
      default:
        return "'" + Shown(token.text) + "'";
    }
  }

  // ---- Errors and limits ----

  NodePtr FailAt(const std::string& reason, std::size_t position) {
    // Only the first failure is kept, since it lies nearest the cause. The null result lets
    // callers report and give up in one return statement.
    if (!failed_) {
      failed_ = true;
      *error_ = reason + " at offset " + std::to_string(position);
    }
    return nullptr;
  }
  // Blames the current token, so it fits only while token_ is still the offending one. After an
  // Advance use FailAt with a saved position.
  NodePtr Fail(const std::string& reason) { return FailAt(reason, token_.position); }

  // Counts one level of parser recursion; false (and the reason set) past the limit.
  bool Enter(std::size_t position) {
    // Each cycle in the grammar passes through here: ParseOr for parentheses and arguments,
    // ParseNot and ParseUnary for prefixes. Run's own ParseOr takes one level, so 99 nested
    // parentheses parse and the 100th is refused. Failing paths may skip Leave, because the whole
    // parse ends with them.
    if (++nesting_ > kMaxDepth) {
      FailAt("expression nested too deeply", position);
      return false;
    }
    return true;
  }
  void Leave() { --nesting_; }

  // Needed besides Enter because a tree can deepen without recursion: each further "=" in a
  // chained comparison wraps the tree so far in one more node. The node must not be null; a
  // refused one is destroyed here.
  NodePtr Checked(NodePtr node, std::size_t position) {
    if (node->depth() > kMaxDepth) return FailAt("expression nested too deeply", position);
    if (node->width() > kMaxTextWidth) return FailAt("text result too long", position);
    return node;
  }

  // ---- Grammar ----

  NodePtr ParseOr() {
    if (!Enter(token_.position)) return nullptr;
    NodePtr result = ParseLogicalChain(Tok::kOr);
    Leave();
    return result;
  }

  // .OR. and .AND.: one node for the whole chain. The .OR. level parses .AND. chains.
  NodePtr ParseLogicalChain(Tok op) {
    // One body serves both levels, the .OR. level calling itself for its .AND. operands. A .OR. B
    // .AND. C therefore becomes an Or of A and an And of B and C.
    const bool is_or = op == Tok::kOr;
    const std::size_t start = token_.position;
    NodePtr first = is_or ? ParseLogicalChain(Tok::kAnd) : ParseNot();
    if (first == nullptr) return nullptr;
    // A single operand passes through with whatever type it has, as this level also carries plain
    // texts and numbers. Logical operands are demanded only once an operator is present.
    if (token_.kind != op) return first;
    std::vector<NodePtr> operands;
    std::size_t position = start;
    operands.push_back(std::move(first));
    for (;;) {
      // Checks the operand added last, so the first one is tested on the first pass and a wrong
      // one is reported at its own position before anything after it is read.
      if (operands.back()->type() != ValueType::kLogical) {
        return FailAt(std::string(is_or ? "'.OR.'" : "'.AND.'") +
                          " needs logical operands, not a " + TypeName(operands.back()->type()),
                      position);
      }
      if (token_.kind != op) break;
      if (!Advance()) return nullptr;
      position = token_.position;
      NodePtr operand = is_or ? ParseLogicalChain(Tok::kAnd) : ParseNot();
      if (operand == nullptr) return nullptr;
      operands.push_back(std::move(operand));
    }
    return Checked(is_or ? MakeOr(std::move(operands)) : MakeAnd(std::move(operands)), start);
  }

  NodePtr ParseNot() {
    // ".NOT." binds looser than comparisons: .NOT. A = B negates the result of A = B.
    if (token_.kind != Tok::kNot) return ParseComparison();
    const std::size_t start = token_.position;
    if (!Enter(start) || !Advance()) return nullptr;
    NodePtr operand = ParseNot();
    Leave();
    if (operand == nullptr) return nullptr;
    if (operand->type() != ValueType::kLogical) {
      return FailAt(
          std::string("'.NOT.' needs a logical operand, not a ") + TypeName(operand->type()),
          start);
    }
    return Checked(MakeNot(std::move(operand)), start);
  }

  // Chains group to the left. 1 < 2 = .T. compares the logical result of 1 < 2 with .T., while 1 <
  // 2 < 3 is refused because a logical meets a number.
  NodePtr ParseComparison() {
    NodePtr left = ParseSum();
    if (left == nullptr) return nullptr;
    while (token_.kind == Tok::kCompare) {
      const Token op = token_;
      if (!Advance()) return nullptr;
      NodePtr right = ParseSum();
      if (right == nullptr) return nullptr;
      // Nothing is converted implicitly. A date compares with a text only after DTOS() has made it
      // one, and MakeComparison relies on both types being the same.
      if (left->type() != right->type()) {
        return FailAt(std::string("cannot compare a ") + TypeName(left->type()) + " with a " +
                          TypeName(right->type()),
                      op.position);
      }
      // Of the operators only "=", "==" and the spellings of "not equal" make sense for .T. and
      // .F.; CompareLogical depends on this.
      if (left->type() == ValueType::kLogical && op.op != CompareOp::kEqual &&
          op.op != CompareOp::kExactEqual && op.op != CompareOp::kNotEqual) {
        return FailAt("logical values compare only for equality", op.position);
      }
      left = Checked(MakeComparison(op.op, std::move(left), std::move(right)), op.position);
      if (left == nullptr) return nullptr;
    }
    return left;
  }

  NodePtr ParseSum() {
    const std::size_t start = token_.position;
    NodePtr first = ParseUnary();
    if (first == nullptr) return nullptr;
    if (token_.kind != Tok::kPlus && token_.kind != Tok::kMinus) return first;
    // Saved before first is moved into the list. Later terms are measured against it, so a chain
    // cannot switch from numbers to texts midway.
    const ValueType type = first->type();
    std::vector<NodePtr> terms;
    std::vector<bool> added;
    terms.push_back(std::move(first));
    added.push_back(true);
    // Runs along as the width of the joined text: a 10-byte field + 'AB' + STR(N, 5) gives 17. The
    // 64-bit type keeps a large field width from overflowing before the limit is tested; for
    // numbers it stays 0.
    std::int64_t width = terms.back()->width();
    while (token_.kind == Tok::kPlus || token_.kind == Tok::kMinus) {
      const Token op = token_;
      if (!Advance()) return nullptr;
      NodePtr term = ParseUnary();
      if (term == nullptr) return nullptr;
      const bool plus = op.kind == Tok::kPlus;
      const bool texts = type == ValueType::kCharacter && term->type() == ValueType::kCharacter;
      const bool numbers = type == ValueType::kNumeric && term->type() == ValueType::kNumeric;
      // "-" is accepted between numbers only, and dates take part in neither operator.
      if (!(numbers || (plus && texts))) {
        return FailAt(plus ? std::string("'+' needs two texts or two numbers, not a ") +
                                 TypeName(type) + " and a " + TypeName(term->type())
                           : std::string("'-' needs two numbers, not a ") + TypeName(type) +
                                 " and a " + TypeName(term->type()),
                      op.position);
      }
      width += term->width();
      // Tested at each term, so an overlong chain stops at the operator that crosses the limit,
      // and the int sum in MakeConcatenation stays in range.
      if (width > kMaxTextWidth) return FailAt("text result too long", op.position);
      terms.push_back(std::move(term));
      added.push_back(plus);
    }
    // A chain of any length adds one level to its deepest term, so a sum of 500 plain fields has
    // depth 2.
    if (type == ValueType::kCharacter) return Checked(MakeConcatenation(std::move(terms)), start);
    return Checked(MakeSum(std::move(terms), std::move(added)), start);
  }

  NodePtr ParseUnary() {
    if (token_.kind != Tok::kMinus && token_.kind != Tok::kPlus) return ParsePrimary();
    const Token op = token_;
    if (!Enter(op.position) || !Advance()) return nullptr;
    NodePtr operand = ParseUnary();
    Leave();
    if (operand == nullptr) return nullptr;
    if (operand->type() != ValueType::kNumeric) {
      return FailAt("sign before a " + std::string(TypeName(operand->type())), op.position);
    }
    // A plus sign leaves no node behind, so +5 is still a literal and STR(N, +5) is accepted.
    if (op.kind == Tok::kPlus) return operand;
    return Checked(MakeNegation(std::move(operand)), op.position);
  }

  NodePtr ParsePrimary() {
    // A copy, because the Advance calls below replace token_ while the old text and position are
    // still needed.
    const Token token = token_;
    switch (token.kind) {
      case Tok::kNumber:
        if (!Advance()) return nullptr;
        return MakeNumberLiteral(ParseNumber(token.text));
      case Tok::kText:
        // Tested before the literal is built, as TextLiteral narrows the size to an int. It also
        // comes before Advance, so the message points at the text itself.
        if (token.text.size() > static_cast<std::size_t>(kMaxTextWidth)) {
          return Fail("text result too long");
        }
        if (!Advance()) return nullptr;
        return MakeTextLiteral(std::string(token.text));
      case Tok::kTrue:
      case Tok::kFalse:
        if (!Advance()) return nullptr;
        return MakeLogicalLiteral(token.kind == Tok::kTrue);
      case Tok::kLeft: {
        if (!Advance()) return nullptr;
        NodePtr inner = ParseOr();
        if (inner == nullptr) return nullptr;
        if (token_.kind != Tok::kRight) return Fail("')' expected, not " + Describe(token_));
        if (!Advance()) return nullptr;
        // Parentheses only steer the grouping; the inner node is returned as it is, and a
        // parenthesised literal still counts as a literal.
        return inner;
      }
      case Tok::kName:
        if (!Advance()) return nullptr;
        // Only a following "(" makes a name a function, so a field that is called STR stays
        // usable.
        if (token_.kind == Tok::kLeft) return ParseCall(token);
        return ParseField(token);
      default:
        return Fail("unexpected " + Describe(token));
    }
  }

  // The only place where a field's position is checked; the nodes then read record bytes without
  // any test of their own.
  NodePtr ParseField(const Token& name) {
    const int index = schema_.Find(name.text);
    if (index < 0) return FailAt("unknown field '" + Shown(name.text) + "'", name.position);
    const FieldDef& field = schema_.fields[static_cast<std::size_t>(index)];
    // A schema read from a damaged header must not make an evaluation read outside the record.
    const std::int64_t end = static_cast<std::int64_t>(field.offset) + field.width;
    // Offset 0 is refused because the deletion mark sits there. With a record_length of 21, a
    // 10-byte field at offset 11 ends at 21 and fits, while at offset 12 it does not.
    bool fits = field.offset >= 1 && field.width >= 1 && end <= schema_.record_length;
    if (field.type == 'D') fits = fits && field.width == 8;
    // FieldInteger reads four bytes regardless of the declared width, so any other width would
    // break the bounds test above.
    if (field.type == 'I') fits = fits && field.width == 4;
    if (!fits) {
      return FailAt("field '" + Shown(name.text) + "' does not fit its record", name.position);
    }
    return MakeField(field);
  }

  enum class Function { kDtos, kStr, kDeleted };

  // Arguments are parsed the same way for all functions, and their number and types are judged
  // afterwards. An unknown name is refused before its arguments are read.
  NodePtr ParseCall(const Token& name) {
    Function function;
    if (SameWord(name.text, "DTOS")) {
      function = Function::kDtos;
    } else if (SameWord(name.text, "STR")) {
      function = Function::kStr;
    } else if (SameWord(name.text, "DELETED")) {
      function = Function::kDeleted;
    } else {
      return FailAt("unknown function '" + Shown(name.text) + "'", name.position);
    }
    if (!Advance()) return nullptr;  // the "("
    std::vector<NodePtr> arguments;
    if (token_.kind != Tok::kRight) {
      for (;;) {
        // Each argument is a full expression and counts as one nesting level. After a comma
        // another one is required, so STR(N,) fails at the ")".
        NodePtr argument = ParseOr();
        if (argument == nullptr) return nullptr;
        arguments.push_back(std::move(argument));
        if (token_.kind != Tok::kComma) break;
        if (!Advance()) return nullptr;
      }
    }
    if (token_.kind != Tok::kRight) return Fail("')' expected, not " + Describe(token_));
    if (!Advance()) return nullptr;

    // Argument errors point at the function's name, since by now token_ is already past the
    // closing parenthesis.
    const std::size_t at = name.position;
    switch (function) {
      case Function::kDeleted:
        if (!arguments.empty()) return FailAt("DELETED() takes no arguments", at);
        return MakeDeleted();
      case Function::kDtos:
        if (arguments.size() != 1 || arguments[0]->type() != ValueType::kDate) {
          return FailAt("DTOS() takes one date", at);
        }
        return Checked(MakeDtos(std::move(arguments[0])), at);
      case Function::kStr:
        break;
    }
    if (arguments.empty() || arguments.size() > 3 || arguments[0]->type() != ValueType::kNumeric) {
      return FailAt("STR() takes a number and at most a width and decimals", at);
    }
    int width = 10;
    int decimals = 0;
    // The count is tested first, so an omitted width or decimals keeps its default and
    // WholeLiteral never touches a missing argument.
    if (arguments.size() >= 2 && !WholeLiteral(*arguments[1], 1, kMaxStrWidth, &width)) {
      return FailAt("STR() width must be a whole number from 1 to " + std::to_string(kMaxStrWidth),
                    at);
    }
    if (arguments.size() == 3 && !WholeLiteral(*arguments[2], 0, kMaxStrDecimals, &decimals)) {
      return FailAt(
          "STR() decimals must be a whole number from 0 to " + std::to_string(kMaxStrDecimals), at);
    }
    return Checked(MakeStr(std::move(arguments[0]), width, decimals), at);
  }

  // The width of a text result is fixed at compile time, so STR's sizes must be literals.
  static bool WholeLiteral(const Node& node, int low, int high, int* value) {
    const double* literal = node.AsNumberLiteral();
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined. STR(N, 8.0) passes, while 8.5 fails on floor and a computed 4+4 is not a literal
    // at all.
    if (literal == nullptr || !(*literal >= low && *literal <= high) ||
        std::floor(*literal) != *literal) {
      return false;
    }
    *value = static_cast<int>(*literal);
    return true;
  }

  std::string_view text_;
  const Schema& schema_;
  std::string* error_;
  // Offset of the first byte not yet read, just behind token_.
  std::size_t pos_ = 0;
  Token token_;
  // Levels currently open between Enter and Leave, which is not the depth of the tree built so
  // far.
  int nesting_ = 0;
  bool failed_ = false;
};

}  // namespace

// The tree keeps no reference to text or schema: literals are copied and fields reduced to type,
// offset and width, so both may go away afterwards. *error is written only on failure, and error
// must point to a string because FailAt writes through it directly.
NodePtr Parse(std::string_view text, const Schema& schema, std::string* error) {
  return Parser(text, schema, error).Run();
}

}  // namespace xbase::expr
