// What an expression asks of the world it is evaluated in: fields of the current or an aliased
// work area, the current record's deletion mark and number, the members of the object that plays
// `self` (`::cName`, `self:cName`), and what to do with a defaultable error. The table layer
// implements it over work areas; tests implement it in memory. Every member has a harmless
// default, so an implementation overrides only what it offers. Names (aliases, fields, members)
// arrive in ASCII upper case, as written in the expression otherwise.
#pragma once

#include <cstdint>
#include <string_view>

#include "xbase/error.h"
#include "xbase/value.h"

namespace xbase {

// A field found by name, in the context's own terms (work area and position, or anything else it
// can look up again without a name search).
struct FieldRef {
  int area = 0;
  int index = -1;
  const void* handle = nullptr;
};

class ExprContext {
 public:
  ExprContext();
  ExprContext(const ExprContext&);
  ExprContext& operator=(const ExprContext&);
  virtual ~ExprContext() = default;

  // Compiled expressions remember the fields they found per context; after this call they look
  // them up again (for a context whose work areas were reopened or restructured).
  void forget_fields();
  // Identifies this context and the generation of its field look-ups.
  std::uint64_t generation() const { return generation_; }

  // Finds a field: `alias` is empty for the current work area. False when there is none.
  virtual bool resolve_field(std::string_view alias, std::string_view name, FieldRef& out);
  // Whether a work area is open under this alias (tells a missing alias from a missing field).
  virtual bool has_alias(std::string_view alias);
  // The value of a field found by resolve_field, on the current record.
  virtual void field_value(const FieldRef& field, Value& out);

  virtual bool deleted() { return false; }
  virtual std::uint32_t recno() { return 0; }
  virtual std::uint32_t lastrec() { return 0; }

  // Members of `self`: read, assign (`::cName := x`) and call (`::Method(args)`). False when the
  // object has no such member (or there is no object).
  virtual bool member(std::string_view name, Value& out);
  virtual bool assign_member(std::string_view name, const Value& value);
  virtual bool call_method(std::string_view name, const Value* const* args, int count, Value& out);

  // A defaultable error (division or modulus by zero): true, with `substitute` set, lets the
  // evaluation go on with that value as the operation's result, as the runtime's error handler
  // does when it answers with a default. The default answers with 0 when zeroDivisionYieldsZero.
  virtual bool default_error(const Error& error, Value& substitute);

  bool zeroDivisionYieldsZero = false;

 private:
  std::uint64_t generation_;
};

}  // namespace xbase
