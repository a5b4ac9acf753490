/*
 * Builds and evaluates the expression tree. The make_* functions are the compiler's constructors:
 * they fold an operation into a ConstNode when its operands are literals and the result cannot
 * depend on settings or the record, and otherwise return one of the node classes here. Each node
 * evaluates its children through ExprContext, writes into a Value member it owns and returns a
 * reference to it, so a parent may hold a child's result only until that child is evaluated again.
 * Field nodes cache a FieldRef and redo the lookup when the context's generation changes. Errors
 * are thrown as Error, and BinaryNode alone lets the context substitute a default value.
 */
#include "xbase/expr_node.h"

#include <algorithm>

#include "xbase/expr_error.h"

namespace xbase::expr_internal {

namespace {

// A shared NIL that Call::arg returns by reference for arguments beyond count; being static, it
// outlives every call.
const Value kNil = Value();

// One more than the tallest node, so an empty argument list gives 1, the height of a leaf.
int height_of(const std::vector<NodePtr>& nodes) {
  int h = 0;
  for (const auto& n : nodes) h = std::max(h, n->height);
  return h + 1;
}

// The alias error is raised only when an alias was written, a context is at hand and that context
// does not know the alias; otherwise the variable error names the field as NAME or ALIAS->NAME.
[[noreturn]] void raise_missing_name(ExprContext* ctx, std::string_view alias,
                                     std::string_view name) {
  if (!alias.empty() && ctx && !ctx->has_alias(alias)) {
    Error e("Alias does not exist");
    e.subsystem("BASE", kSubNoAlias).gen(kGenNoAlias).op(std::string(alias));
    throw e;
  }
  std::string what =
      alias.empty() ? std::string(name) : std::string(alias) + "->" + std::string(name);
  Error e("Variable does not exist");
  e.subsystem("BASE", kSubNoVariable).gen(kGenNoVar).op(what);
  throw e;
}

[[noreturn]] void raise_no_method(std::string_view name) {
  Error e("No exported method");
  e.subsystem("BASE", kSubNoMethod).gen(kGenNoMethod).op(std::string(name));
  throw e;
}

class BinaryNode : public Node {
 public:
  BinaryNode(BinaryOp op, NodePtr l, NodePtr r)
      : op_(op), left_(std::move(l)), right_(std::move(r)) {
    height = std::max(left_->height, right_->height) + 1;
  }
  // Both operands are evaluated before the operator, with no short circuit. If apply_binary throws
  // an Error marked defaultable, the context's default_error may fill result_ and return true, and
  // that value becomes the result; any other error is rethrown unchanged.
  const Value& eval(ExprContext& ctx) override {
    const Value& a = left_->eval(ctx);
    const Value& b = right_->eval(ctx);
    try {
      apply_binary(op_, a, b, result_);
    } catch (const Error& e) {
      if (!e.canDefault || !ctx.default_error(e, result_)) throw;
    }
    return result_;
  }

 private:
  BinaryOp op_;
  NodePtr left_, right_;
  Value result_;
};

class NegateNode : public Node {
 public:
  explicit NegateNode(NodePtr operand) : operand_(std::move(operand)) {
    height = operand_->height + 1;
  }
  const Value& eval(ExprContext& ctx) override {
    apply_negate(operand_->eval(ctx), result_);
    return result_;
  }

 private:
  NodePtr operand_;
  Value result_;
};

class NotNode : public Node {
 public:
  explicit NotNode(NodePtr operand) : operand_(std::move(operand)) {
    height = operand_->height + 1;
  }
  const Value& eval(ExprContext& ctx) override {
    const Value& v = operand_->eval(ctx);
    if (!v.is_logical()) raise_argument_error(1077, ".NOT.", {&v});
    result_.set_logical(!v.as_logical());
    return result_;
  }

 private:
  NodePtr operand_;
  Value result_;
};

// .AND. / .OR.: short-circuit; when the left operand does not decide, the right operand's value
// is the result as it is, whatever its type.
class LogicalNode : public Node {
 public:
  LogicalNode(bool is_and, NodePtr l, NodePtr r)
      : is_and_(is_and), left_(std::move(l)), right_(std::move(r)) {
    height = std::max(left_->height, right_->height) + 1;
  }
  const Value& eval(ExprContext& ctx) override {
    const Value& a = left_->eval(ctx);
    if (!a.is_logical()) raise_argument_error(1066, is_and_ ? ".AND." : ".OR.", {&a});
    // is_and_ doubles as the deciding value: .AND. stops on .F. and .OR. on .T., and the left
    // node's own result is handed back rather than a copy.
    if (a.as_logical() != is_and_) return a;
    return right_->eval(ctx);
  }

 private:
  bool is_and_;
  NodePtr left_, right_;
};

class IifNode : public Node {
 public:
  IifNode(NodePtr c, NodePtr t, NodePtr f)
      : cond_(std::move(c)), true_(std::move(t)), false_(std::move(f)) {
    height = std::max({cond_->height, true_->height, false_->height}) + 1;
  }
  const Value& eval(ExprContext& ctx) override {
    const Value& c = cond_->eval(ctx);
    if (!c.is_logical()) raise_argument_error(1066, "IIF", {&c});
    // Only the chosen branch is evaluated, so an error in the other branch is never raised for
    // this record.
    return c.as_logical() ? true_->eval(ctx) : false_->eval(ctx);
  }

 private:
  NodePtr cond_, true_, false_;
};

class CallNode : public Node {
 public:
  CallNode(const FunctionInfo& fn, std::vector<NodePtr> args)
      : fn_(fn), args_(std::move(args)), values_(args_.size(), nullptr) {
    height = height_of(args_);
  }
  const Value& eval(ExprContext& ctx) override {
    // The pointers are refreshed on every evaluation because a child may return a different object
    // each time, such as a LogicalNode returning either operand's result; values_ was sized in the
    // constructor, so nothing is allocated per record.
    for (std::size_t i = 0; i < args_.size(); ++i) values_[i] = &args_[i]->eval(ctx);
    Call call{&ctx, values_.data(), int(values_.size()), result_};
    fn_.fn(call);
    return result_;
  }

 private:
  const FunctionInfo& fn_;
  std::vector<NodePtr> args_;
  std::vector<const Value*> values_;
  Value result_;
};

class ListNode : public Node {
 public:
  explicit ListNode(std::vector<NodePtr> items) : items_(std::move(items)) {
    height = height_of(items_);
  }
  const Value& eval(ExprContext& ctx) override {
    // Every item but the last is evaluated only for its effects, such as a member assignment; the
    // last one's value is the list's value.
    for (std::size_t i = 0; i + 1 < items_.size(); ++i) items_[i]->eval(ctx);
    return items_.back()->eval(ctx);
  }

 private:
  std::vector<NodePtr> items_;
};

// A field named in the text, looked up once per context and then read by reference.
class FieldNode : public Node {
 public:
  FieldNode(std::string alias, std::string name)
      : alias_(std::move(alias)), name_(std::move(name)) {}
  // Records the context generation along with the reference, so eval can tell when the lookup must
  // be redone; a missing field throws here, which is at compile time when make_field gets a
  // context.
  void bind(ExprContext& ctx) {
    if (!ctx.resolve_field(alias_, name_, ref_)) raise_missing_name(&ctx, alias_, name_);
    bound_ = ctx.generation();
  }
  const Value& eval(ExprContext& ctx) override {
    // Re-resolves when the context reports a generation other than the recorded one, otherwise
    // reads through the cached ref_.
    if (bound_ != ctx.generation()) bind(ctx);
    ctx.field_value(ref_, result_);
    return result_;
  }

 private:
  std::string alias_, name_;
  FieldRef ref_;
  std::uint64_t bound_ = 0;  // generation of the context ref_ was found in
  Value result_;
};

// (expr)->field: the alias is computed, so the field is looked up again whenever it changes.
class AliasExprFieldNode : public Node {
 public:
  AliasExprFieldNode(NodePtr alias, std::string name)
      : alias_(std::move(alias)), name_(std::move(name)) {
    height = alias_->height + 1;
  }
  const Value& eval(ExprContext& ctx) override {
    const Value& a = alias_->eval(ctx);
    std::string alias;
    if (a.is_string()) {
      std::string_view s = a.str();
      // Leading and trailing blanks are trimmed, so " CUST " names CUST; an empty or all-blank
      // string leaves alias empty.
      std::size_t b = s.find_first_not_of(' ');
      std::size_t e = s.find_last_not_of(' ');
      if (b != std::string_view::npos) alias.assign(s.substr(b, e - b + 1));
    } else {
      raise_argument_error(1065, "->", {&a});
    }
    // The lookup is redone when the generation changes or the computed alias differs from the last
    // one; an empty alias is reported under the name "?".
    if (bound_ != ctx.generation() || alias != last_alias_) {
      if (alias.empty() || !ctx.resolve_field(alias, name_, ref_))
        raise_missing_name(&ctx, alias.empty() ? std::string_view("?") : alias, name_);
      bound_ = ctx.generation();
      last_alias_ = alias;
    }
    ctx.field_value(ref_, result_);
    return result_;
  }

 private:
  NodePtr alias_;
  std::string name_;
  std::string last_alias_;
  FieldRef ref_;
  std::uint64_t bound_ = 0;
  Value result_;
};

class MemberNode : public Node {
 public:
  explicit MemberNode(std::string name) : name_(std::move(name)) {}
  const Value& eval(ExprContext& ctx) override {
    // member copies the value into result_; false means the context has no member of that name.
    if (!ctx.member(name_, result_)) raise_no_method(name_);
    return result_;
  }

 private:
  std::string name_;
  Value result_;
};

class MemberAssignNode : public Node {
 public:
  MemberAssignNode(std::string name, NodePtr value)
      : name_(std::move(name)), value_(std::move(value)) {
    height = value_->height + 1;
  }
  const Value& eval(ExprContext& ctx) override {
    const Value& v = value_->eval(ctx);
    // A failure is reported under the name with a leading underscore, so assigning NAME reports
    // _NAME; on success the value node's own result is the expression's value.
    if (!ctx.assign_member(name_, v)) raise_no_method("_" + name_);
    return v;
  }

 private:
  std::string name_;
  NodePtr value_;
};

class MethodCallNode : public Node {
 public:
  MethodCallNode(std::string name, std::vector<NodePtr> args)
      : name_(std::move(name)), args_(std::move(args)), values_(args_.size(), nullptr) {
    height = height_of(args_);
  }
  const Value& eval(ExprContext& ctx) override {
    for (std::size_t i = 0; i < args_.size(); ++i) values_[i] = &args_[i]->eval(ctx);
    // Arguments are evaluated in order before the context dispatches the method; false from
    // call_method means no such method.
    if (!ctx.call_method(name_, values_.data(), int(values_.size()), result_))
      raise_no_method(name_);
    return result_;
  }

 private:
  std::string name_;
  std::vector<NodePtr> args_;
  std::vector<const Value*> values_;
  Value result_;
};

bool is_literal_string(const Value* v) {
  return v && v->is_string();
}

NodePtr constant(Value v) {
  return std::make_unique<ConstNode>(std::move(v));
}

}  // namespace

const Value& Call::arg(int i) const {
  // Indices at or beyond count read the shared NIL, which is how missing trailing arguments reach
  // a builtin.
  return i < count ? *args[i] : kNil;
}

NodePtr make_binary(BinaryOp op, NodePtr left, NodePtr right) {
  const Value* a = left->literal();
  const Value* b = right->literal();
  if (a && b) {
    Value out;
    if (a->is_numeric() && b->is_numeric()) {
      // fold_numbers declines only Div and Mod by zero here, and those are left to BinaryNode, so
      // the zero-divisor error is raised at run time, where the context may supply a default.
      if (fold_numbers(op, *a, *b, out)) return constant(std::move(out));
      if (op != BinaryOp::Div && op != BinaryOp::Mod) {
        apply_binary(op, *a, *b, out);  // comparisons of two numbers cannot fail
        return constant(std::move(out));
      }
    } else if (is_literal_string(a) && is_literal_string(b)) {
      // Concatenation and "$" do not depend on settings; the comparisons do (SET EXACT).
      if (op == BinaryOp::Plus || op == BinaryOp::Minus || op == BinaryOp::Contains) {
        apply_binary(op, *a, *b, out);
        return constant(std::move(out));
      }
    } else if (!a->is_string() && !b->is_string()) {
      // Other pairs without strings, such as dates, logicals or NIL, are tried at compile time; a
      // pair of one string and one non-string is never folded.
      try {
        apply_binary(op, *a, *b, out);
        return constant(std::move(out));
      } catch (const Error&) {
        // left for run time, where the error is raised with the record at hand
      }
    }
  }
  return std::make_unique<BinaryNode>(op, std::move(left), std::move(right));
}

NodePtr make_negate(NodePtr operand) {
  // A non-numeric literal is not folded, so its error surfaces from NegateNode when evaluated.
  if (const Value* v = operand->literal(); v && v->is_numeric()) {
    Value out;
    apply_negate(*v, out);
    return constant(std::move(out));
  }
  return std::make_unique<NegateNode>(std::move(operand));
}

NodePtr make_not(NodePtr operand) {
  if (const Value* v = operand->literal(); v && v->is_logical())
    return constant(Value::logical(!v->as_logical()));
  return std::make_unique<NotNode>(std::move(operand));
}

// The runtime's compiler shortcuts a logical literal on either side: .T. .OR. x and x .OR. .T. are
// .T. without evaluating x; .F. .OR. x and x .OR. .F. are x (and the same for .AND.).
NodePtr make_and(NodePtr left, NodePtr right) {
  // The shortcut returns the other operand's node itself, so no LogicalNode remains and that
  // operand's type is never checked.
  if (const Value* v = left->literal(); v && v->is_logical())
    return v->as_logical() ? std::move(right) : constant(Value::logical(false));
  if (const Value* v = right->literal(); v && v->is_logical())
    return v->as_logical() ? std::move(left) : constant(Value::logical(false));
  return std::make_unique<LogicalNode>(true, std::move(left), std::move(right));
}

NodePtr make_or(NodePtr left, NodePtr right) {
  if (const Value* v = left->literal(); v && v->is_logical())
    return v->as_logical() ? constant(Value::logical(true)) : std::move(right);
  if (const Value* v = right->literal(); v && v->is_logical())
    return v->as_logical() ? constant(Value::logical(true)) : std::move(left);
  return std::make_unique<LogicalNode>(false, std::move(left), std::move(right));
}

NodePtr make_iif(NodePtr cond, NodePtr when_true, NodePtr when_false) {
  // A logical literal condition picks its branch now and discards the other node; a non-logical
  // literal is left for IifNode to reject at run time.
  if (const Value* v = cond->literal(); v && v->is_logical())
    return v->as_logical() ? std::move(when_true) : std::move(when_false);
  return std::make_unique<IifNode>(std::move(cond), std::move(when_true), std::move(when_false));
}

NodePtr make_call(const FunctionInfo& fn, std::vector<NodePtr> args) {
  // Folding runs the builtin with a null ctx over the literals' own values, so a folding function
  // whose arguments are all literals becomes one ConstNode holding out; an Error from the builtin
  // keeps the CallNode instead.
  if (fn.folds) {
    bool all_literal = true;
    std::vector<const Value*> values;
    for (const auto& a : args) {
      values.push_back(a->literal());
      if (!values.back()) all_literal = false;
    }
    if (all_literal) {
      Value out;
      Call call{nullptr, values.data(), int(values.size()), out};
      try {
        fn.fn(call);
        return constant(std::move(out));
      } catch (const Error&) {
        // not folded: the call raises its error when evaluated
      }
    }
  }
  return std::make_unique<CallNode>(fn, std::move(args));
}

NodePtr make_list(std::vector<NodePtr> items) {
  // A single item is returned as itself, with no ListNode around it.
  if (items.size() == 1) return std::move(items.front());
  return std::make_unique<ListNode>(std::move(items));
}

NodePtr make_field(std::string alias, std::string name, ExprContext* ctx) {
  auto node = std::make_unique<FieldNode>(std::move(alias), std::move(name));
  // With a context the field is bound now, so an unknown field fails compilation; without one, the
  // first eval binds it.
  if (ctx) node->bind(*ctx);
  return node;
}

NodePtr make_alias_expr_field(NodePtr alias, std::string name) {
  return std::make_unique<AliasExprFieldNode>(std::move(alias), std::move(name));
}

NodePtr make_member(std::string name) {
  return std::make_unique<MemberNode>(std::move(name));
}

NodePtr make_member_assign(std::string name, NodePtr value) {
  return std::make_unique<MemberAssignNode>(std::move(name), std::move(value));
}

NodePtr make_method_call(std::string name, std::vector<NodePtr> args) {
  return std::make_unique<MethodCallNode>(std::move(name), std::move(args));
}

}  // namespace xbase::expr_internal
