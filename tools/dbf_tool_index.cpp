/*
 * Runs the index command: it parses the options, compiles the key and FOR texts, opens the table,
 * creates or replaces the tag, counts the new tag's keys and prints a one-line summary. guarded
 * turns a thrown Usage into exit 2 and other errors into exit 1.
 */
#include "tools/dbf_tool_index.h"

#include <ostream>

#include "tools/dbf_tool_eval.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/table_context.h"

namespace renova_dbf {

namespace {

using internal::to_cp1252;
using internal::Usage;

// args[0] is always the table and options start at 1. An option that needs a value takes one only
// when another argument follows; otherwise it falls through to the usage error.
int index(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw Usage{"index needs a table"};
  std::string tag, key, condition;
  // has_key records that --key was given, so --key '' still passes the usage check and is judged
  // by the compiler.
  bool unique = false, descend = false, has_key = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    if (a == "--unique")
      unique = true;
    else if (a == "--descend")
      descend = true;
    else if (a == "--tag" && has_value)
      tag = to_cp1252(args[++i]);
    else if (a == "--key" && has_value) {
      key = to_cp1252(args[++i]);
      has_key = true;
    } else if (a == "--for" && has_value)
      condition = to_cp1252(args[++i]);
    else
      throw Usage{"unknown option or missing value: " + a};
  }
  if (tag.empty() || !has_key) throw Usage{"index needs --tag NAME and --key EXPR"};
  // The expression compiler is installed only when none is set, so a compiler set beforehand is
  // kept.
  if (!xbase::key_compiler()) xbase::install_expression_key_compiler();
  // Both texts compile before the table is opened: a bad text leaves the index untouched.
  xbase::CompiledKey compiled = xbase::compile_table_key(key, condition);
  auto t = xbase::Table::open(args[0], false);
  t->create_tag(tag, key, compiled.key, condition, compiled.condition, unique, descend);
  int order = t->find_tag(tag);
  std::uint64_t keys = 0;
  // Keys are counted by walking the new tag before close, so the summary reports what was written.
  t->for_each_key(order, [&](std::string_view, std::uint32_t) { ++keys; });
  xbase::TagInfo info = t->tag_info(order);
  t->close();
  // The tag name is stored in Windows-1252 and converted back to UTF-8 for output.
  out << "tag " << xbase::cp1252_to_utf8(info.name) << ": " << keys << " keys of " << info.key_type
      << "(" << info.key_length << ")\n";
  return 0;
}

}  // namespace

int index_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return internal::guarded(index, args, out, err);
}

}  // namespace renova_dbf
