// How the table evaluates index keys without knowing the expression language: a process-wide hook
// turns a tag's key and FOR texts into evaluators over the current record of a Table. The
// expression layer registers itself at start-up; tests register plain functions.
#pragma once

#include <functional>
#include <string>

#include "xbase/date.h"

namespace xbase {

class Table;

// The result of a key expression: its type decides the key type of the tag.
struct KeyValue {
  char type = 'C';  // 'C' text (memo results too), 'N' number, 'D' date, 'L' logical
  std::string text;
  double number = 0;
  JulianDay date = kEmptyDate;
  bool logical = false;

  static KeyValue character(std::string value) { return {'C', std::move(value), 0, 0, false}; }
  static KeyValue numeric(double value) { return {'N', {}, value, 0, false}; }
  static KeyValue of_date(JulianDay value) { return {'D', {}, 0, value, false}; }
  static KeyValue of_logical(bool value) { return {'L', {}, 0, 0, value}; }
};

using KeyFn = std::function<KeyValue(Table&)>;
using ForFn = std::function<bool(Table&)>;

struct CompiledKey {
  KeyFn key;
  ForFn condition;  // empty when the FOR text is empty
};

// Compiles a key text and a FOR text (empty: none); throws xbase::Error when either does not
// compile.
using KeyCompiler =
    std::function<CompiledKey(const std::string& key, const std::string& condition)>;

// Replaces the process's compiler (an empty function removes it). Returns the previous one.
KeyCompiler set_key_compiler(KeyCompiler compiler);
const KeyCompiler& key_compiler();

}  // namespace xbase
