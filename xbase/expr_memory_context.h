// An in-memory expression context for tests, benchmarks and the fuzzer: named fields of the
// current work area and of other aliases, a deletion mark, a record number and the members of a
// `self` object. Header-only so that it adds nothing to the library.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "xbase/expr_context.h"

namespace xbase {

class MemoryContext : public ExprContext {
 public:
  // Adds a field to the current work area (alias "") or to an aliased one; names in upper case.
  // Returns the field's index in `values`.
  int set_field(const std::string& name, Value v, const std::string& alias = "") {
    values.push_back(std::move(v));
    areas_[alias][name] = int(values.size()) - 1;
    return int(values.size()) - 1;
  }
  void set_member(const std::string& name, Value v) { members_[name] = std::move(v); }
  const Value* member_value(const std::string& name) const {
    auto it = members_.find(name);
    return it == members_.end() ? nullptr : &it->second;
  }

  bool resolve_field(std::string_view alias, std::string_view name, FieldRef& out) override {
    ++lookups;
    auto area = areas_.find(std::string(alias));
    if (area == areas_.end()) return false;
    auto field = area->second.find(std::string(name));
    if (field == area->second.end()) return false;
    out.index = field->second;
    return true;
  }
  bool has_alias(std::string_view alias) override { return areas_.count(std::string(alias)) != 0; }
  void field_value(const FieldRef& field, Value& out) override {
    const Value& v = values[std::size_t(field.index)];
    if (v.is_string())
      out.set_string(v.str(), v.type());  // keeps out's buffer
    else
      out = v;
  }
  bool deleted() override { return isDeleted; }
  std::uint32_t recno() override { return recNo; }
  std::uint32_t lastrec() override { return lastRec; }
  bool member(std::string_view name, Value& out) override {
    auto it = members_.find(name);
    if (it == members_.end()) return false;
    out = it->second;
    return true;
  }
  bool assign_member(std::string_view name, const Value& value) override {
    auto it = members_.find(name);
    if (it == members_.end()) return false;
    it->second = value;
    return true;
  }

  bool isDeleted = false;
  std::uint32_t recNo = 1;
  std::uint32_t lastRec = 1;
  int lookups = 0;            // resolve_field calls: names are to be looked up once
  std::vector<Value> values;  // field values by index; tests change them between evaluations

 private:
  std::map<std::string, std::map<std::string, int>> areas_;  // alias -> name -> index
  std::map<std::string, Value, std::less<>> members_;
};

}  // namespace xbase
