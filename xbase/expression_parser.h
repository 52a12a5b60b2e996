#pragma once
// The parser of the expression language (the grammar opens expression_parser.cpp): text to a
// typed node tree, every type rule checked here so that evaluation never meets a type it cannot
// handle. Internal to Expression::Compile; any thread.

#include <string>
#include <string_view>

#include "xbase/expression_node.h"
#include "xbase/schema.h"

namespace xbase::expr {

// The root of the tree of text over schema, or nullptr with a short English reason in *error
// (which must not be null).
NodePtr Parse(std::string_view text, const Schema& schema, std::string* error);

}  // namespace xbase::expr
