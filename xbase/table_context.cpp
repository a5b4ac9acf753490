/*
 * Connects expression evaluation to tables. TableContext resolves a field name, with or without an
 * alias, to a FieldRef holding the field position, a pointer to an interned copy of the name and
 * an area number. field_value later reads that field again from whichever table the area names at
 * that moment. field_to_value and value_to_field convert between the stored field types and
 * runtime values, raising the DBFCDX data type and width errors. compile_table_key builds key and
 * FOR closures, each owning one Expression and one TableContext that is pointed at the table being
 * keyed before every evaluation.
 */
#include "xbase/table_context.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "xbase/expr.h"

namespace xbase {

namespace {

// FieldRef.area: 0 the unaliased table, n > 0 the alias aliases_[n - 1].
constexpr int kOwnArea = 0;

Error data_type_error(Table& table, int pos) {
  Error e("Data type error: field " + table.field_name(pos));
  e.subsystem("DBFCDX", 1020)
      .gen(kGenDataType)
      .file(table.path())
      .op("PUT")
      .arg(table.field_name(pos));
  return e;
}

Error unsupported_field(Table& table, int pos) {
  Error e("Unsupported field type " + std::string(1, table.field_type(pos)) + ": field " +
          table.field_name(pos));
  e.subsystem("DBFCDX", 1020).gen(kGenDataType).file(table.path()).arg(table.field_name(pos));
  return e;
}

// Assembles the first n bytes of raw (fewer if raw is shorter), least significant first, then
// sign-extends from the top bit of the last byte read. For example, bytes FE FF with n 2 give
// 0xFFFE; bit 15 is set, so the result is -2. With n 0 the result is 0.
std::int64_t little_endian(std::string_view raw, std::size_t n) {
  std::uint64_t v = 0;
  n = std::min(n, raw.size());
  for (std::size_t i = n; i-- > 0;) v = (v << 8) | std::uint8_t(raw[i]);
  if (n > 0 && n < 8 && ((v >> (8 * n - 1)) & 1)) v |= ~std::uint64_t(0) << (8 * n);
  return std::int64_t(v);
}

// Fills every byte of raw, lowest first, so the stored width is raw's size. Bits of value beyond
// that width are dropped, so the caller checks the range first.
void put_little_endian(std::string& raw, std::int64_t value) {
  std::uint64_t v = std::uint64_t(value);
  for (char& c : raw) {
    c = char(v & 0xFF);
    v >>= 8;
  }
}

// Display width of an integer stored in n bytes, as the runtime gives it.
int binary_width(int bytes) {
  switch (bytes) {
    case 1:
      return 4;
    case 2:
      return 6;
    case 8:
      return 20;
    default:
      return 10;
  }
}

// True only for whole numbers within about ±9.2e18, which is inside the int64 range, so the cast
// in field_to_value cannot overflow. NaN fails every comparison and is refused as well.
bool fits_int64(double x) {
  return x >= -9.2e18 && x <= 9.2e18 && x == std::floor(x);
}

}  // namespace

// Look-ups are repeated after every forget_fields(): each name is kept once, so that a context
// used for a long time does not grow.
std::size_t TableContext::intern(std::deque<std::string>& list, std::string_view name) {
  // This is a linear search that returns the index of an equal entry or appends a new one. A deque
  // keeps the addresses of existing elements valid across emplace_back, which the handles given
  // out by resolve_field rely on.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == name) return i;
  list.emplace_back(name);
  return list.size() - 1;
}

TableContext::TableContext(WorkAreas& areas) : areas_(areas) {}

TableContext::TableContext(Table& table, WorkAreas& areas) : areas_(areas), table_(&table) {}

// The same table keeps the resolved fields. A different table makes earlier FieldRefs point at the
// wrong fields, so forget_fields makes them be looked up again.
void TableContext::set_table(Table* table) {
  if (table == table_) return;
  table_ = table;
  forget_fields();
}

// A null table_ means the current work area, looked up on each call, so selecting another area
// changes what unaliased names read.
Table* TableContext::own_table() {
  return table_ ? table_ : areas_.current();
}

// Fails for an unknown alias, a closed table, or a field that field_pos reports as 0. The handle
// points at the name as the table spells it. The area is 0 for unaliased names, or the alias's
// interned index plus one, so the alias is found by its text again on every read.
bool TableContext::resolve_field(std::string_view alias, std::string_view name, FieldRef& out) {
  Table* t = alias.empty() ? own_table() : areas_.find(alias);
  if (!t || !t->is_open()) return false;
  int pos = t->field_pos(name);
  if (pos == 0) return false;
  out.index = pos;
  out.handle = &names_[intern(names_, t->field_name(pos))];
  out.area = alias.empty() ? kOwnArea : int(intern(aliases_, alias)) + 1;
  return true;
}

bool TableContext::has_alias(std::string_view alias) {
  return alias.empty() || areas_.find(alias) != nullptr;
}

// An aliased reference is looked up again on every call, so a closed alias gives nullptr and a
// reopened one gives the table now open under it.
Table* TableContext::table_for(const FieldRef& field) {
  if (field.area == kOwnArea) return own_table();
  return areas_.find(aliases_[std::size_t(field.area - 1)]);
}

void TableContext::field_value(const FieldRef& field, Value& out) {
  Table* t = table_for(field);
  const std::string& name = *static_cast<const std::string*>(field.handle);
  int pos = field.index;
  // The cached position is used only while it still names a field of the same name. Otherwise the
  // name is searched again, for example after a table with other fields has been opened under the
  // alias.
  if (t && t->is_open() && (pos > t->field_count() || t->field_name(pos) != name))
    pos = t->field_pos(name);
  if (!t || !t->is_open() || pos == 0) {
    // Only an aliased reference whose alias no longer resolves is a missing alias (BASE 1002). A
    // closed table or a field gone from the table is a missing variable (BASE 1003).
    bool alias_gone = field.area != kOwnArea && !t;
    Error e(alias_gone ? "Alias does not exist" : "Variable does not exist");
    e.subsystem("BASE", alias_gone ? 1002 : 1003)
        .gen(alias_gone ? kGenNoAlias : kGenNoVar)
        .op(name);
    throw e;
  }
  field_to_value(*t, pos, out);
}

bool TableContext::deleted() {
  Table* t = own_table();
  return t && t->is_open() && t->deleted();
}

std::uint32_t TableContext::recno() {
  Table* t = own_table();
  return t && t->is_open() ? t->recno() : 0;
}

std::uint32_t TableContext::lastrec() {
  Table* t = own_table();
  return t && t->is_open() ? t->record_count() : 0;
}

void field_to_value(Table& table, int pos, Value& out) {
  const DbfField& f = table.field(pos);
  switch (f.type) {
    case 'C':
    case 'V':
    case 'Q':
      out.set_string(table.get_raw(pos));
      return;
    case 'M':
    case 'G':
    case 'P':
    case 'W':
      out.set_string(table.get_text(pos), ValueType::Memo);
      return;
    case 'N':
    case 'F': {
      double x = table.get_number(pos);
      // Whole-number N values become integers of the field's width, and values beyond int64 stay
      // doubles. With decimals, the width counts only the digits before the point: N(8,2) gives 8
      // - 2 - 1 = 5.
      if (f.decimals == 0 && fits_int64(x))
        out.set_integer(std::int64_t(x), f.length);
      else if (f.decimals == 0)
        out.set_double(x, f.length, 0);
      else
        out.set_double(x, std::max(f.length - f.decimals - 1, 1), f.decimals);
      return;
    }
    case 'I':
    case '+':
    case '2':
    case '4': {
      // '2' is two bytes, 'I' its field length, '+' and '4' four bytes, and any width other than
      // 1, 2, 3, 4 or 8 becomes 4. The width shown follows the bytes: I(4,2) shows 10 - 2 - 1 = 7
      // digits before the point.
      int bytes = f.type == '2' ? 2 : f.type == 'I' ? f.length : 4;
      if (bytes != 1 && bytes != 2 && bytes != 3 && bytes != 4 && bytes != 8) bytes = 4;
      if (f.decimals == 0)
        out.set_integer(little_endian(table.get_raw(pos), std::size_t(bytes)), binary_width(bytes));
      else
        out.set_double(table.get_number(pos), std::max(binary_width(bytes) - f.decimals - 1, 1),
                       f.decimals);
      return;
    }
    case 'B':
    case '8':
      // Doubles take 20 places less the decimals and the point, so B(8,2) gives 17.
      out.set_double(table.get_number(pos), f.decimals > 0 ? 20 - f.decimals - 1 : 20, f.decimals);
      return;
    case 'Y':
      // Currency always shows 4 decimals, whatever decimals the field declares.
      out.set_double(table.get_number(pos), 15, 4);
      return;
    case 'D':
      out.set_date(table.get_date(pos));
      return;
    case 'T':
    case '@': {
      // No timestamp values here: the day part stands for the field.
      std::int64_t day = little_endian(table.get_raw(pos), 4);
      out.set_date(day > 0 ? JulianDay(day) : kEmptyDate);
      return;
    }
    case 'L':
      out.set_logical(table.get_logical(pos));
      return;
    default:
      throw unsupported_field(table, pos);
  }
}

void value_to_field(Table& table, int pos, const Value& value) {
  const DbfField& f = table.field(pos);
  switch (f.type) {
    case 'C':
    case 'M':
    case 'G':
    case 'P':
    case 'W':
      // Memo types go to put_text, which raises its own type error when no memo file is open.
      if (!value.is_string()) throw data_type_error(table, pos);
      table.put_text(pos, value.str());
      return;
    case 'N':
    case 'F':
      if (!value.is_numeric()) throw data_type_error(table, pos);
      table.put_number(pos, value.as_double());
      return;
    case 'I':
    case 'B':
    case 'Y': {
      if (!value.is_numeric()) throw data_type_error(table, pos);
      std::string raw(std::size_t(f.length), '\0');
      double x = value.as_double();
      if (f.type == 'B') {
        // B stores the double's own bit pattern, so the field's decimals play no part.
        put_little_endian(raw, std::bit_cast<std::int64_t>(x));
      } else {
        double scaled = std::round(x * std::pow(10.0, f.type == 'Y' ? 4 : f.decimals));
        double limit = f.length >= 8 ? 9.2e18 : std::ldexp(1.0, 8 * f.length - 1);
        if (!(std::fabs(scaled) < limit)) {
          Error e("Data width error: field " + f.name);
          e.subsystem("DBFCDX", 1021).gen(kGenDataWidth).file(table.path()).arg(f.name);
          throw e;
        }
        put_little_endian(raw, std::int64_t(scaled));
      }
      table.put_raw(pos, raw);
      return;
    }
    case 'D':
      if (!value.is_date()) throw data_type_error(table, pos);
      table.put_date(pos, value.as_date());
      return;
    case 'L':
      if (!value.is_logical()) throw data_type_error(table, pos);
      table.put_logical(pos, value.as_logical());
      return;
    default:
      throw unsupported_field(table, pos);
  }
}

// An N value with decimals gets width - decimals - 1 places before the point (N(8,2) gives 5).
// Without decimals, a width that is not positive is passed as -1.
Value blank_value(char type, int width, int decimals) {
  switch (type) {
    case 'C':
    case 'M':
      return Value::character(std::string(std::size_t(std::max(width, 0)), ' '));
    case 'N':
    case 'F':
      return decimals > 0 ? Value::number(0, std::max(width - decimals - 1, 1), decimals)
                          : Value::integer(0, width > 0 ? width : -1);
    case 'L':
      return Value::logical(false);
    case 'D':
      return Value::date(kEmptyDate);
    default:
      return Value::nil();
  }
}

// Memo values are keyed as character. Only NIL leaves the switch and reaches the invalid key type
// error.
KeyValue key_value(const Value& value) {
  switch (value.type()) {
    case ValueType::Character:
    case ValueType::Memo:
      return KeyValue::character(std::string(value.str()));
    case ValueType::Numeric:
      return KeyValue::numeric(value.as_double());
    case ValueType::Date:
      return KeyValue::of_date(value.as_date());
    case ValueType::Logical:
      return KeyValue::of_logical(value.as_logical());
    case ValueType::Nil:
      break;
  }
  Error e("Invalid key type: the key expression gives NIL");
  e.subsystem("DBFCDX", 1026).gen(kGenDataType);
  throw e;
}

// Both texts are compiled here, so syntax errors show when the key compiler is called. shared_ptr
// lets every copy of a closure share one Expression and context. set_table then points the context
// at the table being keyed before each evaluation.
CompiledKey compile_table_key(const std::string& key, const std::string& condition) {
  // One expression and context per evaluator: the table calls them for one record at a time.
  struct Evaluator {
    Expression expression;
    TableContext context;
    const Value& eval(Table& table) {
      context.set_table(&table);
      return expression.eval(context);
    }
  };
  auto k = std::make_shared<Evaluator>(Evaluator{Expression::compile(key), TableContext()});
  CompiledKey out;
  out.key = [k](Table& table) { return key_value(k->eval(table)); };
  // An empty or all-blank condition means no FOR condition, and out.condition stays empty.
  if (condition.find_first_not_of(' ') != std::string::npos) {
    auto c = std::make_shared<Evaluator>(Evaluator{Expression::compile(condition), TableContext()});
    out.condition = [c](Table& table) {
      const Value& v = c->eval(table);
      // Any result that is not logical, NIL included, raises DBFCDX 1026 with the table's path.
      if (!v.is_logical()) {
        Error e("Invalid FOR condition: the expression does not give a logical value");
        e.subsystem("DBFCDX", 1026).gen(kGenDataType).file(table.path());
        throw e;
      }
      return v.as_logical();
    };
  }
  return out;
}

// The compiler it replaced is returned so that it can be restored, as the tests do.
KeyCompiler install_expression_key_compiler() {
  return set_key_compiler(compile_table_key);
}

}  // namespace xbase
