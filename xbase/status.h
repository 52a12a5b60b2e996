#pragma once
// Status is the result of an internal engine operation: ok, a failure (a public Failure with a
// short reason), or the internal signal that an index page proved damaged (the table repairs
// the index and tries again; it never leaves the engine as such). The engine turns failures
// into LastFailure/LastError at its edge.

#include <string>
#include <utility>

#include "xbase/engine.h"

namespace xbase {

class Status {
 public:
  enum class Code { kOk, kFailed, kIndexDamaged };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status Fail(Failure failure, std::string message) {
    return Status(Code::kFailed, failure, std::move(message));
  }
  // A table file that cannot be right, with what is wrong with it.
  static Status Damaged(const DamageInfo& damage, std::string message) {
    Status s(Code::kFailed, Failure::kDamaged, std::move(message));
    s.damage_ = damage;
    return s;
  }
  static Status IndexDamaged(std::string message) {
    return Status(Code::kIndexDamaged, Failure::kDamaged, "index damaged: " + message);
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  bool index_damaged() const { return code_ == Code::kIndexDamaged; }
  Failure failure() const { return failure_; }
  const std::string& message() const { return message_; }
  const DamageInfo& damage() const { return damage_; }
  // The same failure with its message prefixed (a path).
  Status Prefixed(const std::string& prefix) const {
    Status s = *this;
    s.message_ = prefix + message_;
    return s;
  }

 private:
  Status(Code code, Failure failure, std::string message)
      : code_(code), failure_(failure), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  Failure failure_ = Failure::kNone;
  std::string message_;
  DamageInfo damage_;
};

#define XBASE_RETURN_IF_ERROR(expr)    \
  do {                                 \
    ::xbase::Status status_ = (expr);  \
    if (!status_.ok()) return status_; \
  } while (0)

}  // namespace xbase
