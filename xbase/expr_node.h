// The compiled form of an expression: a tree of nodes, each evaluating into a value it owns, so
// that evaluating the same tree record after record reuses every buffer. Internal to the
// expression compiler; callers use Expression (expr.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "xbase/expr_context.h"
#include "xbase/expr_ops.h"
#include "xbase/value.h"

namespace xbase::expr_internal {

class Node {
 public:
  virtual ~Node() = default;
  // The node's value for the context's current record; valid until the node is evaluated again.
  virtual const Value& eval(ExprContext& ctx) = 0;
  // A constant the compiler may fold further (literals and folded literals).
  virtual const Value* literal() const { return nullptr; }

  int height = 1;  // longest path to a leaf: bounds the evaluator's recursion
};

using NodePtr = std::unique_ptr<Node>;

class ConstNode : public Node {
 public:
  explicit ConstNode(Value v) : value_(std::move(v)) {}
  const Value& eval(ExprContext&) override { return value_; }
  const Value* literal() const override { return &value_; }

 private:
  Value value_;
};

// A built-in function: reads `args`, writes `out`. Missing arguments are NIL.
struct Call {
  ExprContext* ctx;  // null while the compiler folds a call on literals
  const Value* const* args;
  int count;
  Value& out;
  const Value& arg(int i) const;
};
using Builtin = void (*)(Call& call);

struct FunctionInfo {
  const char* name;
  Builtin fn;
  // The runtime's compiler computes the call when every argument is a literal.
  bool folds;
};

// The function of this upper-case name, or null.
const FunctionInfo* find_function(std::string_view upper_name);

NodePtr make_binary(BinaryOp op, NodePtr left, NodePtr right);
NodePtr make_negate(NodePtr operand);
NodePtr make_not(NodePtr operand);
NodePtr make_and(NodePtr left, NodePtr right);
NodePtr make_or(NodePtr left, NodePtr right);
NodePtr make_iif(NodePtr cond, NodePtr when_true, NodePtr when_false);
NodePtr make_call(const FunctionInfo& fn, std::vector<NodePtr> args);
NodePtr make_list(std::vector<NodePtr> items);
NodePtr make_field(std::string alias, std::string name, ExprContext* ctx);
NodePtr make_alias_expr_field(NodePtr alias, std::string name);
NodePtr make_member(std::string name);
NodePtr make_member_assign(std::string name, NodePtr value);
NodePtr make_method_call(std::string name, std::vector<NodePtr> args);

}  // namespace xbase::expr_internal
