// Dialect translation: a small recursive-descent pass over the tokens. Statement structure is
// walked as a flat sequence of clause keywords and expressions; only expressions are parsed, with
// the dialects' precedence, so that operators whose SQLite form differs can be rewritten with
// their exact operands.
#include "odbc/sql/translator.h"

#include <cctype>
#include <map>
#include <set>

namespace odbc::sql {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Doubles each quote character inside, so quote("it's", '\'') gives 'it''s'. Used for SQLite
// strings with ' and identifiers with ".
std::string quote(std::string_view s, char q) {
  std::string out(1, q);
  for (char c : s) {
    out += c;
    if (c == q) out += q;
  }
  return out + q;
}

// Splits "  text" into its leading blanks and the rest.
std::string lead(const std::string& s) {
  // With no non-blank character, npos makes lead return the whole string and body return "".
  return s.substr(0, s.find_first_not_of(" \t\r\n"));
}
std::string body(const std::string& s) {
  size_t p = s.find_first_not_of(" \t\r\n");
  return p == std::string::npos ? "" : s.substr(p);
}

// Words that separate clauses; they are copied through and never parsed as expressions.
const std::set<std::string> kClauseWords = {
    "SELECT", "FROM",   "WHERE",  "GROUP",  "BY",    "ORDER", "HAVING",   "SET",         "VALUES",
    "INTO",   "INSERT", "UPDATE", "DELETE", "AS",    "JOIN",  "INNER",    "OUTER",       "LEFT",
    "RIGHT",  "FULL",   "CROSS",  "ON",     "UNION", "ALL",   "DISTINCT", "DISTINCTROW", "TOP",
    "ASC",    "DESC",   "LIMIT",  "OFFSET", "CASE",  "WHEN",  "THEN",     "ELSE",        "END"};

// Function names per dialect: SQLite built-ins with the same meaning, or functions the engine
// registers. Names not listed pass through unchanged.
const std::map<std::string, std::string> kJetFunctions = {
    {"UCASE", "upper"},     {"LCASE", "lower"},     {"UPPER", "upper"},    {"LOWER", "lower"},
    {"MID", "substr"},      {"LEFT", "xb_left"},    {"RIGHT", "xb_right"}, {"LEN", "length"},
    {"INSTR", "jet_instr"}, {"IIF", "iif"},         {"STR", "jet_str"},    {"VAL", "xb_val"},
    {"NZ", "ifnull"},       {"ROUND", "jet_round"}, {"INT", "xb_floor"},   {"FIX", "xb_trunc"},
    {"NOW", "xb_now"},      {"YEAR", "xb_year"},    {"MONTH", "xb_month"}, {"DAY", "xb_day"},
    {"SPACE", "xb_space"},  {"REPLACE", "replace"}, {"ABS", "abs"},        {"SGN", "sign"},
};
// Some names map differently than in Jet: FoxPro TRIM is rtrim and INT truncates, while Jet INT
// rounds down with xb_floor.
const std::map<std::string, std::string> kFoxFunctions = {
    {"UPPER", "upper"},    {"LOWER", "lower"},
    {"TRIM", "rtrim"},     {"ALLTRIM", "trim"},
    {"SUBSTR", "substr"},  {"LEFT", "xb_left"},
    {"RIGHT", "xb_right"}, {"LEN", "length"},
    {"AT", "vfp_at"},      {"STR", "vfp_str"},
    {"VAL", "xb_val"},     {"DTOS", "vfp_dtos"},
    {"YEAR", "xb_year"},   {"MONTH", "xb_month"},
    {"DAY", "xb_day"},     {"EMPTY", "vfp_empty"},
    {"IIF", "iif"},        {"NVL", "ifnull"},
    {"EVL", "vfp_evl"},    {"PADL", "vfp_padl"},
    {"PADR", "vfp_padr"},  {"REPLICATE", "vfp_replicate"},
    {"SPACE", "xb_space"}, {"INT", "xb_trunc"},
    {"MOD", "vfp_mod"},    {"CHR", "xb_chr"},
    {"ASC", "xb_asc"},
};

// Works on one token list with one read position, i_, and writes its results into the Translation
// that run sets in r_. The parsing methods each consume their own tokens and return SQLite text
// that starts with the first token's leading blanks. This way the pieces can be joined directly,
// keeping the statement's layout.
class Translator {
 public:
  Translator(std::vector<Token> tokens, Dialect dialect) : t_(std::move(tokens)), d_(dialect) {}

  // Anything left after the top-level fragment can only be a ')' or '}' that closed nothing, so it
  // is reported as unbalanced.
  Translation run() {
    Translation r;
    r_ = &r;
    r.sql = fragment(0);
    if (peek().kind != TokenKind::kEnd) throw TranslateError("unbalanced '" + peek().text + "'");
    return r;
  }

 private:
  // Reading past the end returns the kEnd token, which tokenize always puts last, so lookahead
  // never leaves the vector.
  const Token& peek(size_t ahead = 0) const {
    size_t k = i_ + ahead;
    return k < t_.size() ? t_[k] : t_.back();
  }
  // Stays on the last token once reached, so repeated calls at the end keep returning kEnd instead
  // of running past it.
  const Token& next() {
    const Token& t = t_[i_];
    if (i_ + 1 < t_.size()) ++i_;
    return t;
  }
  bool is_op(const Token& t, const char* op) const {
    return t.kind == TokenKind::kOp && t.text == op;
  }
  bool is_word(const Token& t, const char* w) const {
    return t.kind == TokenKind::kWord && upper(t.text) == w;
  }
  bool jet() const { return d_ == Dialect::kJet; }

  void expect_op(const char* op) {
    if (!is_op(peek(), op))
      throw TranslateError(std::string("expected '") + op + "' before '" + describe(peek()) + "'");
  }
  static std::string describe(const Token& t) {
    return t.kind == TokenKind::kEnd ? "end of statement" : t.text;
  }

  // A sequence of clause words and expressions up to a closing parenthesis, a closing brace or the
  // end of the statement.
  std::string fragment(int depth) {
    std::string out;
    bool in_from = false, expect_table = false;
    std::string limit;
    // insert_stage follows the top-level pattern INSERT INTO table SELECT as 0 (start), 1
    // (INSERT), 2 (INTO), 3 (table) and 4 (SELECT). Any other token sets it to -1. Nested
    // fragments start at -1 and never record it.
    int insert_stage = depth == 0 ? 0 : -1;
    for (bool first = true;; first = false) {
      const Token& t = peek();
      if (t.kind == TokenKind::kEnd || is_op(t, ")") || is_op(t, "}")) break;
      if (is_op(t, ",") || is_op(t, ";")) {
        out += t.space + t.text;
        expect_table = in_from && t.text == ",";
        next();
        continue;
      }
      std::string word = t.kind == TokenKind::kWord ? upper(t.text) : "";
      bool call = is_op(peek(1), "(");
      // LEFT( and RIGHT( are function calls, not join words.
      if (kClauseWords.count(word) && !((word == "LEFT" || word == "RIGHT") && call)) {
        if (insert_stage == 0 && first && word == "INSERT")
          insert_stage = 1;
        else if (insert_stage == 1 && word == "INTO")
          insert_stage = 2;
        else if (insert_stage == 3 && word == "SELECT" && jet()) {
          // select_offset is the byte position of the SELECT word in the output, after its leading
          // blanks. It is recorded only for Jet and only when SELECT directly follows the table
          // name, so a column list in parentheses drops out of the pattern.
          r_->select_offset = out.size() + t.space.size();
          insert_stage = 4;
        } else if (insert_stage != 4)
          insert_stage = -1;
        // While inside FROM, join words and AS keep the clause open, so a comma there expects
        // another table. Any other clause word ends it.
        if (word == "FROM" || word == "JOIN")
          in_from = expect_table = true;
        else if (word == "INTO" || word == "UPDATE")
          expect_table = true;
        else if (word != "INNER" && word != "LEFT" && word != "RIGHT" && word != "OUTER" &&
                 word != "FULL" && word != "CROSS" && word != "AS")
          in_from = false;
        next();
        if (word == "DISTINCTROW") {
          out += t.space + "DISTINCT";
        } else if (word == "TOP" && jet()) {
          if (peek().kind != TokenKind::kNumber) throw TranslateError("TOP needs a number");
          limit = next().text;
        } else {
          out += t.space + t.text;
        }
        continue;
      }
      // Each word or bracketed name in a table position is recorded in tables, in order of
      // appearance. Bracketed names become double-quoted identifiers, so [My Table] becomes "My
      // Table".
      if (expect_table && (t.kind == TokenKind::kWord || t.kind == TokenKind::kName)) {
        std::string name = t.kind == TokenKind::kName ? t.value : t.text;
        r_->tables.push_back(name);
        if (insert_stage == 2) {
          insert_stage = 3;
          if (jet()) r_->insert_table = name;
        } else if (insert_stage != 4) {
          insert_stage = -1;
        }
        out += t.space + (t.kind == TokenKind::kName ? quote(name, '"') : t.text);
        next();
        expect_table = false;
        continue;
      }
      expect_table = false;
      if (insert_stage != 4) insert_stage = -1;
      out += expr(0);
    }
    // insert_table survives only when the whole INSERT INTO t SELECT pattern matched.
    if (insert_stage != 4 && depth == 0) r_->insert_table.clear();
    if (!limit.empty()) {
      size_t end = out.find_last_not_of(" \t\r\n;");
      // The LIMIT goes before trailing blanks and semicolons. "SELECT TOP 5 * FROM T;" becomes
      // "SELECT * FROM T LIMIT 5;".
      out.insert(end == std::string::npos ? 0 : end + 1, " LIMIT " + limit);
    }
    return out;
  }

  struct Op {
    int prec = 0;  // 0: not a binary operator
    std::string name;
  };

  Op binary_op() const {
    const Token& t = peek();
    if (t.kind == TokenKind::kDotWord) {
      if (t.value == "OR") return {1, "OR"};
      if (t.value == "AND") return {2, "AND"};
      return {};
    }
    if (t.kind == TokenKind::kWord) {
      std::string w = upper(t.text);
      if (w == "OR" || w == "XOR" || w == "EQV" || w == "IMP") return {1, w};
      if (w == "AND") return {2, w};
      if (w == "LIKE" || w == "IN" || w == "BETWEEN" || w == "IS") return {4, w};
      if (w == "NOT" && peek(1).kind == TokenKind::kWord) {
        std::string n = upper(peek(1).text);
        if (n == "LIKE" || n == "IN" || n == "BETWEEN") return {4, "NOT " + n};
      }
      if (w == "MOD") return {7, w};
      return {};
    }
    if (t.kind != TokenKind::kOp) return {};
    const std::string& o = t.text;
    if (o == "=" || o == "<>" || o == "!=" || o == "<" || o == "<=" || o == ">" || o == ">=" ||
        o == "==")
      return {4, o};
    if (!jet() && (o == "#" || o == "$")) return {4, o};
    if (jet() && o == "&") return {5, o};
    if (o == "+" || o == "-" || o == "||") return {6, o};
    if (o == "*" || o == "/" || o == "\\" || o == "%") return {7, o};
    if (o == "^") return {9, o};
    return {};
  }

  // The left operand's leading blanks move in front of the function name. With " a" and " b", call
  // gives " xb_add(a, b)".
  static std::string call(const std::string& lhs, const char* fn, const std::string& rhs) {
    return lead(lhs) + fn + "(" + body(lhs) + ", " + body(rhs) + ")";
  }

  // Precedence climbing: the right operand is parsed at one level above its operator, so a - b - c
  // groups as (a - b) - c.
  std::string expr(int min_prec) {
    std::string lhs = unary();
    while (true) {
      Op op = binary_op();
      if (op.prec == 0 || op.prec < min_prec) break;
      const Token& t = next();
      std::string sp = t.space;
      // IS takes an optional NOT and then either FoxPro .NULL. or an operand parsed at level 5.
      if (op.name == "IS") {
        std::string out = lhs + sp + "IS";
        if (is_word(peek(), "NOT")) out += next().space + "NOT";
        if (peek().kind == TokenKind::kDotWord && peek().value == "NULL")
          out += next().space + "NULL";
        else
          out += expr(5);
        lhs = out;
        continue;
      }
      std::string word = op.name;
      // NOT LIKE, NOT IN and NOT BETWEEN consume both words. The NOT is kept in the spacing text
      // so the shared code below sees only LIKE, IN or BETWEEN.
      if (word.rfind("NOT ", 0) == 0) {
        sp += "NOT" + next().space;
        word = word.substr(4);
      }
      if (word == "IN") {
        lhs += sp + "IN" + primary();
      } else if (word == "BETWEEN") {
        // The bounds are parsed at level 5 so that the AND between them is not read as a logical
        // AND. "x BETWEEN 1 AND 2 AND y" keeps "AND y" as a separate condition.
        std::string low = expr(5);
        const Token& a = peek();
        if (!is_word(a, "AND") && !(a.kind == TokenKind::kDotWord && a.value == "AND"))
          throw TranslateError("BETWEEN without AND");
        next();
        std::string high = expr(5);
        lhs += sp + "BETWEEN" + low + a.space + "AND" + high;
      } else if (word == "LIKE") {
        lhs += sp + "LIKE" + expr(5);
        if (is_word(peek(), "ESCAPE")) {
          std::string esc_space = next().space;
          lhs += esc_space + "ESCAPE" + expr(5);
        }
      } else {
        // The remaining operators are rewritten through combine with exactly the operands their
        // precedence gives them.
        std::string rhs = expr(op.prec + 1);
        lhs = combine(lhs, op.name, sp, t.text, rhs);
      }
    }
    return lhs;
  }

  std::string combine(const std::string& lhs, const std::string& op, const std::string& sp,
                      const std::string& text, const std::string& rhs) {
    // Applies in both dialects. In Jet only + goes through xb_add, and - stays the plain SQLite
    // operator.
    if (op == "+") return call(lhs, "xb_add", rhs);  // text concatenates, numbers add, dates + days
    if (op == "-" && !jet()) return call(lhs, "xb_sub", rhs);
    if (op == "&") return call(lhs, "xb_concat", rhs);
    if (op == "\\") return call(lhs, "xb_idiv", rhs);
    if (op == "^") return call(lhs, "pow", rhs);
    if (op == "XOR") return call(lhs, "xb_xor", rhs);
    if (op == "EQV") return call(lhs, "xb_eqv", rhs);
    if (op == "IMP") return call(lhs, "xb_imp", rhs);
    if (op == "$") return call(lhs, "xb_contains", rhs);
    // Jet MOD becomes SQLite %. In FoxPro, both MOD and % go to vfp_mod, while Jet % passes
    // through unchanged on the last line.
    if (op == "MOD") return jet() ? lhs + sp + "%" + rhs : call(lhs, "vfp_mod", rhs);
    if (op == "%" && !jet()) return call(lhs, "vfp_mod", rhs);
    // FoxPro # means not equal.
    if (op == "#") return lhs + sp + "<>" + rhs;
    if (op == "==") return lhs + sp + "=" + rhs;  // equal under the trailing-blank collation
    if (op == "AND" || op == "OR") return lhs + sp + op + rhs;
    return lhs + sp + text + rhs;
  }

  std::string unary() {
    const Token& t = peek();
    if (is_op(t, "-") || is_op(t, "+")) {
      next();
      // The operand is parsed at level 8, which binds tighter than * but looser than ^. "-2^2"
      // becomes "-pow(2, 2)".
      return t.space + t.text + expr(8);
    }
    if (is_word(t, "NOT") || (t.kind == TokenKind::kDotWord && t.value == "NOT") ||
        (!jet() && is_op(t, "!"))) {
      next();
      // The operand is parsed at level 3, so NOT a = b negates the comparison but stops before AND
      // and OR. FoxPro ! is written as NOT.
      std::string operand = expr(3);
      // A blank is added when the operand has none, so "NOT(x)" becomes "NOT (x)".
      return t.space + "NOT" + (operand.empty() || operand[0] != ' ' ? " " : "") + operand;
    }
    if (is_word(t, "EXISTS")) {
      next();
      return t.space + t.text + primary();
    }
    return primary();
  }

  std::string primary() {
    const Token& t = next();
    switch (t.kind) {
      case TokenKind::kEnd:
        throw TranslateError("unexpected end of statement");
      case TokenKind::kString:
        // Strings are rewritten with single quotes, so a double-quoted string from the client
        // becomes a SQLite string rather than an identifier.
        return t.space + quote(t.value, '\'');
      case TokenKind::kDate:
        // A date becomes the string 'YYYY-MM-DD', with the time if one was given. A blank FoxPro
        // date becomes ''.
        return t.space + quote(t.value, '\'');
      case TokenKind::kNumber:
        return t.space + t.text;
      case TokenKind::kName:
        return t.space + quote(t.value, '"') + qualified();
      case TokenKind::kDotWord:
        // FoxPro logical constants become 1 and 0.
        if (t.value == "T" || t.value == "Y") return t.space + "1";
        if (t.value == "F" || t.value == "N") return t.space + "0";
        if (t.value == "NULL") return t.space + "NULL";
        throw TranslateError("unexpected ." + t.value + ".");
      case TokenKind::kOp:
        return op_primary(t);
      case TokenKind::kWord:
        break;
    }
    // A word followed directly by ( is a function call; any other word is a column, table or
    // keyword copied as written.
    if (is_op(peek(), "(")) return function(t);
    return t.space + t.text + qualified();
  }

  // ".field", ".*" after a name (no blanks in between).
  std::string qualified() {
    std::string out;
    // Joins only parts written without blanks around the dot, as in T.CODIGO, [T].[N] or T.*.
    while (is_op(peek(), ".") && peek().space.empty() && peek(1).space.empty() &&
           (peek(1).kind == TokenKind::kWord || peek(1).kind == TokenKind::kName ||
            is_op(peek(1), "*"))) {
      next();
      const Token& part = next();
      out += "." + (part.kind == TokenKind::kName ? quote(part.value, '"') : part.text);
    }
    return out;
  }

  std::string op_primary(const Token& t) {
    // A parenthesis opens a full fragment, so subqueries with their own clauses and IN lists both
    // work here.
    if (t.text == "(") {
      std::string inner = fragment(1);
      expect_op(")");
      return t.space + "(" + inner + next().space + ")";
    }
    if (t.text == "*" || t.text == "?") return t.space + t.text;
    // The escape's keyword is matched in any case. {d '...'} and {ts '...'} keep the string
    // exactly as written, with no date check.
    if (t.text == "{") {  // ODBC escape clauses: {fn f(x)}, {d '...'}, {ts '...'}, {oj ...}
      std::string kind = upper(peek().text);
      std::string out;
      if (kind == "FN") {
        next();
        out = t.space + body(primary());
      } else if ((kind == "D" || kind == "T" || kind == "TS") &&
                 peek(1).kind == TokenKind::kString) {
        next();
        out = t.space + quote(next().value, '\'');
      } else if (kind == "OJ") {
        next();
        out = t.space + body(fragment(1));
      } else {
        throw TranslateError("unknown escape {" + peek().text);
      }
      expect_op("}");
      next();
      return out;
    }
    throw TranslateError("unexpected '" + t.text + "'");
  }

  std::string function(const Token& name) {
    std::string fn = upper(name.text);
    next();  // (
    std::vector<std::string> args;
    if (!is_op(peek(), ")")) {
      while (true) {
        std::string arg;
        // Keeps DISTINCT inside aggregates, as in COUNT(DISTINCT x).
        if (is_word(peek(), "DISTINCT")) arg = next().space + "DISTINCT";
        arg += expr(0);
        args.push_back(arg);
        if (!is_op(peek(), ",")) break;
        next();
      }
    }
    expect_op(")");
    next();
    std::string sp = name.space;
    auto joined = [&](size_t from) {
      std::string out;
      for (size_t k = from; k < args.size(); ++k) out += (k > from ? ", " : "") + body(args[k]);
      return out;
    };
    // ISNULL with one argument becomes a parenthesized IS NULL test in both dialects. With any
    // other number of arguments it passes through as a call.
    if (fn == "ISNULL" && args.size() == 1) return sp + "(" + body(args[0]) + " IS NULL)";
    if (!jet()) {
      if (fn == "INLIST" && args.size() >= 2)
        return sp + "(" + body(args[0]) + " IN (" + joined(1) + "))";
      if (fn == "BETWEEN" && args.size() == 3)
        return sp + "(" + body(args[0]) + " BETWEEN " + body(args[1]) + " AND " + body(args[2]) +
               ")";
      // DELETED() names the deleted-record column. DELETED('a') or DELETED(a) qualifies it with
      // that alias, after removing the quotes around a string alias.
      if (fn == "DELETED") {
        if (args.empty()) return sp + kDeletedColumn;
        std::string alias = body(args[0]);
        if (alias.size() >= 2 && alias.front() == '\'') alias = alias.substr(1, alias.size() - 2);
        return sp + alias + "." + kDeletedColumn;
      }
      if (fn == "STRTRAN" && args.size() == 3) return sp + "replace(" + joined(0) + ")";
    }
    // Names missing from the dialect's map keep their original spelling, so SQLite or registered
    // functions such as COUNT and SUM pass through.
    const auto& table = jet() ? kJetFunctions : kFoxFunctions;
    auto it = table.find(fn);
    std::string target = it == table.end() ? name.text : it->second;
    std::string out = sp + target + "(";
    // Each argument keeps its own leading blanks after the comma.
    for (size_t k = 0; k < args.size(); ++k) out += (k ? "," : "") + args[k];
    return out + ")";
  }

  std::vector<Token> t_;
  size_t i_ = 0;
  Dialect d_;
  Translation* r_ = nullptr;
};

}  // namespace

namespace {

// Tokens made by the rewrite get one leading blank by default, so the joined output stays
// separated.
Token make(TokenKind kind, std::string text, std::string space = " ") {
  Token t;
  t.kind = kind;
  t.text = std::move(text);
  t.space = std::move(space);
  return t;
}

// Jet's `UPDATE a INNER JOIN b ON c SET a.f = b.g WHERE w` becomes SQLite's
// `UPDATE a SET f = b.g FROM b WHERE (c) AND (w)`: SQLite names the joined tables in FROM and
// its SET targets cannot be qualified. Other statements are returned unchanged.
std::vector<Token> rewrite_update_join(std::vector<Token> t) {
  auto word = [&](size_t i, const char* w) {
    return t[i].kind == TokenKind::kWord && upper(t[i].text) == w;
  };
  // Only statements whose first token is UPDATE are considered; everything else is returned as is.
  if (t.empty() || !word(0, "UPDATE")) return t;
  // Positions at parenthesis depth 0 of JOIN, ON, SET and WHERE.
  size_t join = 0, on = 0, set = 0, where = 0, first_join_word = 0;
  int depth = 0;
  // The kEnd token is excluded, and positions inside parentheses are ignored, so a subquery's
  // JOIN, ON or WHERE is never taken.
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    if (t[i].kind == TokenKind::kOp && t[i].text == "(") ++depth;
    if (t[i].kind == TokenKind::kOp && t[i].text == ")") --depth;
    if (depth != 0) continue;
    // The INNER, LEFT or RIGHT before JOIN is remembered so it is dropped together with the JOIN.
    if (!join && (word(i, "INNER") || word(i, "LEFT") || word(i, "RIGHT")) && !set)
      first_join_word = i;
    if (!join && word(i, "JOIN") && !set)
      join = i;
    else if (join && !on && word(i, "ON"))
      on = i;
    else if (!set && word(i, "SET"))
      set = i;
    else if (set && !where && word(i, "WHERE"))
      where = i;
  }
  // Without a JOIN, ON and SET in that order, the statement is left unchanged.
  if (!join || !on || !set || on > set) return t;
  if (!first_join_word) first_join_word = join;
  size_t end = t.size() - 1;  // the kEnd token
  size_t stop = where ? where : end;
  // The test's UPDATE T INNER JOIN U ON T.CODIGO = U.CODIGO SET T.N = U.N + T.N WHERE U.CODIGO <>
  // 'b  2' becomes UPDATE T SET N = U.N + T.N FROM U WHERE (T.CODIGO = U.CODIGO) AND (U.CODIGO <>
  // 'b  2').
  std::vector<Token> out(t.begin(), t.begin() + first_join_word);  // UPDATE a
  out.push_back(t[set]);
  // Assignments, without qualifiers on their targets.
  bool target = true;
  depth = 0;
  for (size_t i = set + 1; i < stop; ++i) {
    if (t[i].kind == TokenKind::kOp && t[i].text == "(") ++depth;
    if (t[i].kind == TokenKind::kOp && t[i].text == ")") --depth;
    // A target written as qualifier.field at depth 0 keeps only the field, which takes the
    // qualifier's leading blanks. Only the right side of the assignment keeps its qualifiers.
    if (target && depth == 0 && i + 2 < stop && t[i + 1].kind == TokenKind::kOp &&
        t[i + 1].text == "." && t[i + 1].space.empty() && t[i + 2].space.empty()) {
      Token field = t[i + 2];
      field.space = t[i].space;
      out.push_back(field);
      i += 2;
      target = false;
      continue;
    }
    // A new target is expected only after a comma at depth 0, which starts the next assignment.
    target = depth == 0 && t[i].kind == TokenKind::kOp && t[i].text == ",";
    out.push_back(t[i]);
  }
  out.push_back(make(TokenKind::kWord, "FROM"));
  // Every token between JOIN and ON goes into FROM, so with several joins the later JOIN and ON
  // words are copied there too.
  out.insert(out.end(), t.begin() + join + 1, t.begin() + on);  // the joined table and its alias
  out.push_back(make(TokenKind::kWord, "WHERE"));
  out.push_back(make(TokenKind::kOp, "("));
  // The ON condition and the WHERE condition are each put in parentheses, so an OR inside either
  // one cannot change how they are combined with AND.
  out.insert(out.end(), t.begin() + on + 1, t.begin() + set);
  out.push_back(make(TokenKind::kOp, ")", ""));
  if (where) {
    out.push_back(make(TokenKind::kWord, "AND"));
    out.push_back(make(TokenKind::kOp, "("));
    out.insert(out.end(), t.begin() + where + 1, t.begin() + end);
    out.push_back(make(TokenKind::kOp, ")", ""));
  }
  out.push_back(t[end]);
  return out;
}

}  // namespace

Translation translate(std::string_view statement, Dialect dialect) {
  std::vector<Token> tokens = tokenize(statement, dialect);
  // The joined-UPDATE rewrite runs on tokens before translation and only for Jet. The Translator
  // then rewrites operators and functions in the result, including the moved parts.
  if (dialect == Dialect::kJet) tokens = rewrite_update_join(std::move(tokens));
  return Translator(std::move(tokens), dialect).run();
}

}  // namespace odbc::sql
