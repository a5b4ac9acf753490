// Expressions over tables: the ExprContext that finds fields in the work areas (the current one,
// `alias->field` and `(alias)->field`), answers Deleted(), RecNo() and LastRec(), and turns field
// bytes into values and values back into fields with the runtime's type check. Also the key
// compiler that lets tables keep their tags through compiled expressions. It does not open or
// close work areas.
#pragma once

#include <deque>
#include <string>

#include "xbase/expr_context.h"
#include "xbase/table.h"
#include "xbase/table_keys.h"
#include "xbase/value.h"
#include "xbase/work_areas.h"

namespace xbase {

class TableContext : public ExprContext {
 public:
  // Unaliased names are fields of the work areas' current table.
  explicit TableContext(WorkAreas& areas = work_areas());
  // Unaliased names are fields of `table` (a table being keyed, which may be open outside the
  // work areas); aliased names still come from the work areas.
  explicit TableContext(Table& table, WorkAreas& areas = work_areas());

  // Changes the table of unaliased names (nullptr: the current work area).
  void set_table(Table* table);

  bool resolve_field(std::string_view alias, std::string_view name, FieldRef& out) override;
  bool has_alias(std::string_view alias) override;
  void field_value(const FieldRef& field, Value& out) override;
  bool deleted() override;
  std::uint32_t recno() override;
  std::uint32_t lastrec() override;

 private:
  Table* table_for(const FieldRef& field);
  Table* own_table();
  static std::size_t intern(std::deque<std::string>& list, std::string_view name);

  WorkAreas& areas_;
  Table* table_ = nullptr;
  // Names behind FieldRef handles: a field is checked against its name before it is read, so a
  // work area reopened or reselected since the look-up is found again instead of misread.
  std::deque<std::string> names_;
  std::deque<std::string> aliases_;
};

// The value of a field of the current record: C (also V, Q) character with its trailing blanks,
// M (and the other memo types) memo, N and F numeric with the field's width and decimals, the
// binary numeric types (I, +, B, Y, 2, 4, 8) numeric, D date, T and @ the date of the timestamp,
// L logical.
void field_to_value(Table& table, int pos, Value& out);

// Stores a value in a field of the current record. A value of another type than the field's
// (NIL included) raises the runtime's data type error; text longer than a character field is cut.
void value_to_field(Table& table, int pos, const Value& value);

// The blank value of a field type (blanks of the width for C and M, 0, the empty date, .F.), or
// NIL for a type without one.
Value blank_value(char type, int width, int decimals);

// The index key of an expression's value; NIL raises the invalid key type error.
KeyValue key_value(const Value& value);

// Makes compiled expressions the tables' key compiler. Called once at start-up by every program
// that writes tables with tags; answers the compiler it replaced.
KeyCompiler install_expression_key_compiler();

// The compiler itself, for callers that want it without installing it.
CompiledKey compile_table_key(const std::string& key, const std::string& condition);

}  // namespace xbase
