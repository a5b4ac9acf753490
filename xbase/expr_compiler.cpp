// The parser of the expression language: recursive descent over the runtime's precedence levels,
// building the node tree with constant folding as it goes.
#include <cmath>
#include <vector>

#include "xbase/expr.h"
#include "xbase/expr_error.h"
#include "xbase/expr_lexer.h"
#include "xbase/expr_node.h"
#include "xbase/number_scan.h"

namespace xbase {

using namespace expr_internal;

namespace {

// Nesting limits: the parser recurses per parenthesis and operator level, the evaluator per tree
// level; both stay far below the stack's capacity.
constexpr int kMaxNesting = 200;
// checked() tests each composite node against this height as it is built, so the error is raised
// as soon as the tree passes it.
constexpr int kMaxHeight = 400;

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// A literal starting with 0x or 0X is read as hexadecimal, anything else through Val()'s scan.
Value number_literal(std::string_view t) {
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    std::uint64_t v = 0;
    bool overflow = false;
    for (char c : t.substr(2)) {
      // Or-ing 0x20 lower-cases letters, so A-F and a-f both map to 10-15.
      int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      // The check runs before each shift: once the value exceeds INT64_MAX >> 4, one more digit
      // would pass INT64_MAX, and the literal is flagged as overflowed.
      if (v > (std::uint64_t(INT64_MAX) >> 4)) overflow = true;
      v = (v << 4) | std::uint64_t(d);
    }
    // An overflowed hex literal becomes a double of width 10 instead of an integer.
    if (overflow) return Value::number(std::ldexp(double(v), 0), 10, 0);
    return Value::integer(std::int64_t(v), 10);
  }
  // The lexer hands over digits with at most one point: the scan of Val() reads them whole.
  const NumberScan scan = scan_number(t);
  // int_digits counts the characters before the point, or the whole text when there is none.
  const std::size_t int_digits = scan.point_read ? scan.point_at : t.size();
  const double magnitude = scan.value();
  if (!scan.point_read) {
    // An integer literal gets width 10, or its digit count + 1 from 10 digits on: "12345678901"
    // has 11 digits and gets width 12. Digits beyond the integer range give a double of that
    // width.
    int width = int_digits < 10 ? 10 : int(int_digits) + 1;
    if (scan.overflow) return Value::number(magnitude, width, 0);
    return Value::integer(std::int64_t(scan.whole), width);
  }
  // With a point there is no + 1: "123.45" gets width 10 and 2 decimals, and "12345678901.5" gets
  // width 11.
  int width = int_digits < 10 ? 10 : int(int_digits);
  return Value::number(magnitude, width, scan.fraction_digits);
}

Error complexity_error(std::string_view text) {
  Error e("Expression too complex: \"" + std::string(text) + "\"");
  e.subsystem("BASE", kSubComplexity).gen(kGenComplexity).op(std::string(text));
  return e;
}

class Parser {
 public:
  // The first token is read here, so every level starts by looking at tok_ without reading.
  Parser(std::string_view text, ExprContext* ctx) : text_(text), lexer_(text), ctx_(ctx) {
    advance();
  }

  NodePtr parse() {
    NodePtr root = list();
    if (tok_.kind != Tok::End) fail("unexpected '" + std::string(tok_.text) + "'");
    return root;
  }

 private:
  // Counts the recursion on the C++ stack. Each guard adds one and throws the complexity error
  // past 200, and the destructor gives the level back even while an exception unwinds.
  struct Nesting {
    explicit Nesting(Parser& p) : p_(p) {
      if (++p_.nesting_ > kMaxNesting) throw complexity_error(p_.text_);
    }
    ~Nesting() { --p_.nesting_; }
    Parser& p_;
  };

  void advance() { tok_ = lexer_.next(); }
  bool accept(Tok kind) {
    if (tok_.kind != kind) return false;
    advance();
    return true;
  }
  [[noreturn]] void fail(const std::string& detail) { throw syntax_error(detail, text_); }
  void expect(Tok kind, const char* what) {
    if (!accept(kind)) fail(std::string("expected ") + what);
  }
  NodePtr checked(NodePtr node) {
    if (node->height > kMaxHeight) throw complexity_error(text_);
    return node;
  }

  // expr {, expr}: every item is evaluated, the last one is the value.
  NodePtr list() {
    std::vector<NodePtr> items;
    items.push_back(expression());
    while (accept(Tok::Comma)) items.push_back(expression());
    return checked(make_list(std::move(items)));
  }

  NodePtr expression() {
    Nesting guard(*this);
    return or_level();
  }

  NodePtr or_level() {
    NodePtr left = and_level();
    while (accept(Tok::Or)) left = checked(make_or(std::move(left), and_level()));
    return left;
  }

  NodePtr and_level() {
    NodePtr left = not_level();
    while (accept(Tok::And)) left = checked(make_and(std::move(left), not_level()));
    return left;
  }

  NodePtr not_level() {
    // NOT calls itself rather than expression(), so it takes its own guard; otherwise a long run
    // of .NOT. would recurse unchecked.
    if (accept(Tok::Not)) {
      Nesting guard(*this);
      return checked(make_not(not_level()));
    }
    return equality();
  }

  // Equality binds looser than comparison: "a < b = c" is Equal(Less(a, b), c).
  NodePtr equality() {
    NodePtr left = relational();
    for (;;) {
      BinaryOp op;
      if (tok_.kind == Tok::Equal)
        op = BinaryOp::Equal;
      else if (tok_.kind == Tok::ExactEqual)
        op = BinaryOp::ExactEqual;
      else if (tok_.kind == Tok::NotEqual)
        op = BinaryOp::NotEqual;
      else
        return left;
      advance();
      left = checked(make_binary(op, std::move(left), relational()));
    }
  }

  NodePtr relational() {
    NodePtr left = additive();
    for (;;) {
      BinaryOp op;
      switch (tok_.kind) {
        case Tok::Less:
          op = BinaryOp::Less;
          break;
        case Tok::LessEqual:
          op = BinaryOp::LessEqual;
          break;
        case Tok::Greater:
          op = BinaryOp::Greater;
          break;
        case Tok::GreaterEqual:
          op = BinaryOp::GreaterEqual;
          break;
        case Tok::Dollar:
          // $ shares the comparison level, so "a $ b + c" is Contains(a, Plus(b, c)).
          op = BinaryOp::Contains;
          break;
        default:
          return left;
      }
      advance();
      left = checked(make_binary(op, std::move(left), additive()));
    }
  }

  NodePtr additive() {
    NodePtr left = multiplicative();
    for (;;) {
      BinaryOp op;
      if (tok_.kind == Tok::Plus)
        op = BinaryOp::Plus;
      else if (tok_.kind == Tok::Minus)
        op = BinaryOp::Minus;
      else
        return left;
      advance();
      left = checked(make_binary(op, std::move(left), multiplicative()));
    }
  }

  NodePtr multiplicative() {
    NodePtr left = power();
    for (;;) {
      BinaryOp op;
      if (tok_.kind == Tok::Star)
        op = BinaryOp::Mult;
      else if (tok_.kind == Tok::Slash)
        op = BinaryOp::Div;
      else if (tok_.kind == Tok::Percent)
        op = BinaryOp::Mod;
      else
        return left;
      advance();
      left = checked(make_binary(op, std::move(left), power()));
    }
  }

  // Power associates to the left and binds looser than unary minus: -2**2 is 4.
  NodePtr power() {
    NodePtr left = unary();
    while (accept(Tok::Power))
      left = checked(make_binary(BinaryOp::Power, std::move(left), unary()));
    return left;
  }

  NodePtr unary() {
    Nesting guard(*this);
    // "--x" nests two Negate nodes. Unary plus builds no node, so "+x" is just x.
    if (accept(Tok::Minus)) return checked(make_negate(unary()));
    if (accept(Tok::Plus)) return unary();
    if (accept(Tok::Not)) return checked(make_not(unary()));
    return primary();
  }

  std::vector<NodePtr> arguments() {
    std::vector<NodePtr> args;
    // "F()" has no arguments, while "F(,)" has two NILs through the empty-slot rule below.
    if (accept(Tok::RParen)) return args;
    for (;;) {
      if (tok_.kind == Tok::Comma || tok_.kind == Tok::RParen)
        args.push_back(std::make_unique<ConstNode>(Value::nil()));  // F(a,,b): NIL
      else
        args.push_back(expression());
      if (accept(Tok::RParen)) return args;
      expect(Tok::Comma, "',' or ')'");
    }
  }

  std::string field_name_after_arrow() {
    if (tok_.kind != Tok::Name) fail("expected a field name after '->'");
    std::string name = upper_ascii(tok_.text);
    advance();
    return name;
  }

  NodePtr member_access() {
    if (tok_.kind != Tok::Name) fail("expected a member name");
    std::string name = upper_ascii(tok_.text);
    advance();
    // After "::name" or "self:name", a "(" makes a method call and the assignment token an
    // assignment; anything else reads the member.
    if (accept(Tok::LParen)) return checked(make_method_call(name, arguments()));
    if (accept(Tok::Assign)) return checked(make_member_assign(name, expression()));
    return make_member(name);
  }

  NodePtr function_call(const Token& name_tok) {
    std::string name = upper_ascii(name_tok.text);
    std::vector<NodePtr> args = arguments();
    // IIF and IF are taken before the function table, and their argument count of three is
    // enforced at compile time.
    if (name == "IIF" || name == "IF") {
      if (args.size() != 3) fail(name + "() takes three arguments");
      return checked(make_iif(std::move(args[0]), std::move(args[1]), std::move(args[2])));
    }
    const FunctionInfo* fn = find_function(name);
    // An unknown function fails at compile time, whether or not a context is given.
    if (!fn) {
      Error e("Undefined function: " + name);
      e.subsystem("BASE", kSubUndefinedFunction).gen(kGenNoFunc).op(name);
      throw e;
    }
    return checked(make_call(*fn, std::move(args)));
  }

  NodePtr primary() {
    Token t = tok_;
    switch (t.kind) {
      case Tok::Number:
        advance();
        return std::make_unique<ConstNode>(number_literal(t.text));
      case Tok::String:
        advance();
        return std::make_unique<ConstNode>(Value::character(t.text));
      case Tok::True:
        advance();
        return std::make_unique<ConstNode>(Value::logical(true));
      case Tok::False:
        advance();
        return std::make_unique<ConstNode>(Value::logical(false));
      case Tok::ColonColon:
        advance();
        return member_access();
      case Tok::LParen:
        return parenthesised();
      case Tok::Name:
        break;
      case Tok::End:
        fail("unexpected end of expression");
      default:
        fail("unexpected '" + std::string(t.text) + "'");
    }
    advance();
    if (accept(Tok::LParen)) return function_call(t);
    std::string name = upper_ascii(t.text);
    if (accept(Tok::Arrow)) {
      std::string field = field_name_after_arrow();
      // FIELD->x and _FIELD->x carry no alias (an empty string); any other name before -> is the
      // alias.
      std::string alias = (name == "FIELD" || name == "_FIELD") ? std::string() : name;
      return make_field(alias, field, ctx_);
    }
    // SELF starts a member access only when a ':' follows; otherwise it is looked up like any
    // other name.
    if (name == "SELF" && accept(Tok::Colon)) return member_access();
    // NIL is tested after the call and arrow forms, so "NIL(" is a function call and "NIL->X" a
    // field of alias NIL.
    if (name == "NIL") return std::make_unique<ConstNode>(Value::nil());
    // Any other bare name is a field. Without a context it is resolved at first evaluation.
    return make_field("", name, ctx_);
  }

  // ( list ), or (alias)->field where the alias is a name or computed by the list.
  NodePtr parenthesised() {
    Nesting guard(*this);
    advance();  // (
    // Looks ahead on a copy of the lexer and commits only to "(name)->". Then lexer_ takes the
    // copy's position, and advance() lands on the field name after the arrow.
    if (tok_.kind == Tok::Name) {
      Lexer probe = lexer_;
      Token close = probe.next();
      if (close.kind == Tok::RParen) {
        Token arrow = probe.next();
        if (arrow.kind == Tok::Arrow) {
          std::string alias = upper_ascii(tok_.text);
          lexer_ = probe;
          advance();
          return make_field(alias, field_name_after_arrow(), ctx_);
        }
      }
    }
    // In every other case lexer_ is untouched, so a lone name such as "(a)" is parsed again as an
    // ordinary list.
    NodePtr inner = list();
    expect(Tok::RParen, "')'");
    // A list followed by -> computes its alias at run time, as in "("A" + "B")->X" or
    // "(ALIAS())->X".
    if (accept(Tok::Arrow)) {
      std::string field = field_name_after_arrow();
      return checked(make_alias_expr_field(std::move(inner), field));
    }
    return inner;
  }

  std::string_view text_;
  Lexer lexer_;
  ExprContext* ctx_;
  Token tok_;
  int nesting_ = 0;
};

}  // namespace

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

// The parser holds views into e.text_, which stays in place until parse() has finished and e is
// returned.
Expression Expression::compile(std::string_view text, ExprContext* ctx) {
  Expression e;
  e.text_ = std::string(text);
  Parser parser(e.text_, ctx);
  e.root_ = parser.parse();
  return e;
}

const Value& Expression::eval(ExprContext& ctx) {
  if (!root_) throw Error("Expression not compiled").subsystem("BASE", kSubSyntax).gen(kGenSyntax);
  // busy_ refuses a nested evaluation of the same tree, whose shared buffers would be overwritten,
  // and reports it as a complexity error.
  if (busy_) {
    Error e("Expression evaluated again while it is being evaluated: \"" + text_ + "\"");
    e.subsystem("BASE", kSubComplexity).gen(kGenComplexity).op(text_);
    throw e;
  }
  busy_ = true;
  try {
    const Value& v = root_->eval(ctx);
    busy_ = false;
    return v;
  } catch (...) {
    busy_ = false;
    throw;
  }
}

bool Expression::is_constant() const {
  // Only a root folded into a literal node counts as constant.
  return root_ && root_->literal() != nullptr;
}

// Compiling with the context makes unknown fields fail at once. A copy is returned because
// eval()'s reference dies with e.
Value evaluate(std::string_view text, ExprContext& ctx) {
  Expression e = Expression::compile(text, &ctx);
  return e.eval(ctx);
}

}  // namespace xbase
