// xBase expressions compiled once and evaluated per record: index keys and FOR conditions,
// default values over the previous record, IF/ACTION conditions with a `self` object, folder
// expressions. The text is compiled into a tree (constant sub-expressions folded as the runtime's
// own compiler folds them, field names resolved against the context when one is given); each
// evaluation reuses the tree's buffers, so evaluating the same expression allocates nothing once
// warm. One expression is evaluated by one thread at a time and is not re-entrant.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "xbase/expr_context.h"
#include "xbase/value.h"

namespace xbase {

namespace expr_internal {
class Node;
}

class Expression {
 public:
  Expression();
  ~Expression();
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;

  // Compiles `text`. Throws xbase::Error (subsystem "BASE") for text that does not compile, an
  // unknown function, an expression nested too deeply, and — when a context is given — a field or
  // alias the context does not know. Without a context, names are looked up at first evaluation.
  static Expression compile(std::string_view text, ExprContext* ctx = nullptr);

  // The value for the context's current record; the reference stays valid until the next
  // evaluation. Run-time errors (type mismatch, division by zero not defaulted by the context)
  // are thrown as xbase::Error.
  const Value& eval(ExprContext& ctx);

  const std::string& text() const { return text_; }
  bool compiled() const { return root_ != nullptr; }
  // The whole expression folded to a constant at compile time.
  bool is_constant() const;

 private:
  std::string text_;
  std::unique_ptr<expr_internal::Node> root_;
  bool busy_ = false;
};

// Compiles and evaluates once.
Value evaluate(std::string_view text, ExprContext& ctx);

}  // namespace xbase
