/*
 * Holds the process-wide key compiler in a function-local static; setting it swaps in the new one
 * and returns the old.
 */
#include "xbase/table_keys.h"

namespace xbase {

namespace {

KeyCompiler& slot() {
  static KeyCompiler compiler;
  return compiler;
}

}  // namespace

KeyCompiler set_key_compiler(KeyCompiler compiler) {
  KeyCompiler previous = std::move(slot());
  slot() = std::move(compiler);
  return previous;
}

const KeyCompiler& key_compiler() {
  return slot();
}

}  // namespace xbase
