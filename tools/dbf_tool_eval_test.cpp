/*
 * Tests the eval and index commands, called directly through their command functions and through
 * run(), the tool's command-line entry. Each test copies fixture tables into a temporary
 * directory, so commands that write change only the copies. Eval cases compare the exact type
 * letter, tab and value text. Index cases reopen the table to inspect the tag that was built, then
 * run check over the result. Error cases require an exit code, empty standard output and a message
 * on the error stream, and afterwards no alias may be left open in the work areas.
 */
#include "tools/dbf_tool_eval.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/dbf_tool.h"
#include "tools/dbf_tool_index.h"
#include "xbase/table.h"
#include "xbase/table_keys.h"
#include "xbase/table_test_util.h"
#include "xbase/work_areas.h"

namespace renova_dbf {
namespace {

using xbase::testing::copy_fixture;
using xbase::testing::read_bytes;
using xbase::testing::TempDir;

// What one command returned: its exit code and everything it wrote to each stream.
struct Result {
  int code;
  std::string out, err;
};

// Calls one command function directly with fresh string streams, bypassing run()'s dispatch by
// command name, so eval_command and index_command are tested apart from the tool's own usage
// handling.
Result run_command(int (*command)(const std::vector<std::string>&, std::ostream&, std::ostream&),
                   std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = command(args, out, err);
  return {code, out.str(), err.str()};
}

// Goes through run() as the executable does, with an empty standard input.
Result run_tool(std::vector<std::string> args) {
  std::istringstream in;
  std::ostringstream out, err;
  int code = run(args, in, out, err);
  return {code, out.str(), err.str()};
}

// Copies the fixture's .dbf, its .cdx unless with_index is false, and its .fpt only when the
// fixture has one, then answers the copy's .dbf path, which is the only one the tests write or
// open.
std::string copy_table(const TempDir& dir, const std::string& base, bool with_index = true) {
  copy_fixture(base + ".dbf", dir.file(base + ".dbf"));
  if (with_index) copy_fixture(base + ".cdx", dir.file(base + ".cdx"));
  if (std::filesystem::exists(xbase::testing::fixture(base + ".fpt")))
    copy_fixture(base + ".fpt", dir.file(base + ".fpt"));
  return dir.file(base + ".dbf");
}

TEST(DbfToolEval, ValuesAsTheRuntimeShowsThem) {
  struct Case {
    const char* expr;
    const char* line;
  };
  // Numbers take the width Str() gives them: 1+2 pads to ten characters, while 10/4 and 1.50 keep
  // two decimals after the same padded integer part. 1/0 answers zero instead of failing, and an
  // empty CToD prints as eight spaces. The Upper case passes non-ASCII UTF-8 in and expects other
  // bytes back, which only works if the text is converted to Windows-1252 before evaluation and
  // back again for output.
  const Case cases[] = {
      {"Str(3.5,10,2)", "C\t      3.50\n"},
      {"1+2", "N\t         3\n"},
      {"10/4", "N\t         2.50\n"},
      {"1.50", "N\t         1.50\n"},
      {"1/0", "N\t         0\n"},
      {"SToD('20240315')", "D\t20240315\n"},
      {"CToD('')", "D\t        \n"},
      {"'a' $ 'cab'", "L\t.T.\n"},
      {".F.", "L\t.F.\n"},
      {"NIL", "U\tNIL\n"},
      {"Upper('\xc3\xb1"
       "and\xc3\xba')",
       "C\t\xc3\x91"
       "AND\xc3\x9a\n"},
      {"PadR('ab',4)+'|'", "C\tab  |\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    Result r = run_command(eval_command, {c.expr});
    // The error stream is shown on failure, so an expression that fails to compile shows its
    // message.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
  }
}

TEST(DbfToolEval, ThroughTheCommandLine) {
  Result r = run_tool({"eval", "Str(3.5,10,2)"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "C\t      3.50\n");
  // An evaluation error reaches the error stream prefixed with the tool's name and ending in a
  // newline, with exit code 1.
  Result bad = run_tool({"eval", "NOHAY"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "renova-dbf: Variable does not exist: NOHAY\n");
  Result usage = run_tool({"eval"});
  EXPECT_EQ(usage.code, 2);
  EXPECT_NE(usage.err.find("renova-dbf eval 'EXPR'"), std::string::npos) << usage.err;
  // With no arguments at all, the index usage line must also appear, because kEvalIndexUsage holds
  // both commands' lines.
  EXPECT_NE(run_tool({}).err.find("renova-dbf index T.dbf --tag NAME"), std::string::npos);
}

TEST(DbfToolEval, ErrorsGoToStandardErrorWithExitOne) {
  TempDir dir;
  std::string t = copy_table(dir, "clientes");
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // Exit 1 covers failures of the expression or the table: no compile, an unknown function, a type
  // mismatch, a missing field or alias, a record past the end, a table that does not exist. Exit 2
  // covers the command line itself: no expression, --recno with no value or a value that is not a
  // number, an unknown option.
  const Case cases[] = {
      {{"Upper("}, 1},                       // does not compile
      {{"NoSuchFunction(1)"}, 1},            // unknown function
      {{"'a'+1"}, 1},                        // type error
      {{"NOHAY", t}, 1},                     // no such field
      {{"nohay->NOMBRE", t}, 1},             // no such alias
      {{"NOMBRE", t, "--recno", "999"}, 1},  // outside the table
      {{"NOMBRE", dir.file("nada.dbf")}, 1},
      {{}, 2},
      {{"NOMBRE", t, "--recno"}, 2},
      {{"NOMBRE", t, "--recno", "x"}, 2},
      {{"NOMBRE", t, "--otro", "1"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    Result r = run_command(eval_command, c.args);
    EXPECT_EQ(r.code, c.code);
    // A failing command prints nothing on standard output, so a caller can tell a value from an
    // error by the stream alone.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
  // Failing runs that had opened the table must still close it; an alias left in the shared work
  // areas would carry over into later tests in the same process.
  EXPECT_TRUE(xbase::work_areas().aliases().empty());  // nothing left open
}

TEST(DbfToolEval, FieldsOfOneRecord) {
  TempDir dir;
  std::string t = copy_table(dir, "clientes");
  // Record 7 is chosen because it is deleted: eval must still position on it, and Deleted() must
  // answer .T.
  std::string recno = "7";  // a deleted record
  // The expected lines are read straight from the same record, so the test does not depend on the
  // fixture's data; the numbers given to get_raw and the other getters are field positions.
  auto table = xbase::Table::open(t, true, true);
  table->go_to(7);
  ASSERT_TRUE(table->deleted());
  struct Case {
    const char* expr;
    std::string line;
  };
  // Character, numeric and date fields print their stored text, so numbers keep the field's own
  // width and dates their stored digits. Logicals print .T. or .F., and the memo prints its text.
  const Case cases[] = {
      {"NOMBRE", "C\t" + std::string(table->get_raw(3)) + "\n"},
      {"clientes->CIUDAD", "C\t" + std::string(table->get_raw(4)) + "\n"},
      {"IMPORTE", "N\t" + std::string(table->get_raw(6)) + "\n"},
      {"FECHA", "D\t" + std::string(table->get_raw(9)) + "\n"},
      {"ACTIVO", std::string("L\t") + (table->get_logical(10) ? ".T." : ".F.") + "\n"},
      {"OBSERV", "M\t" + table->get_text(11) + "\n"},
      {"RecNo()", "N\t         7\n"},
      {"LastRec()", "N\t       200\n"},
      {"Deleted()", "L\t.T.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    Result r = run_command(eval_command, {c.expr, t, "--recno", recno});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.line);
  }
  // Without --recno: the first record.
  EXPECT_EQ(run_command(eval_command, {"RecNo()", t}).out, "N\t         1\n");
}

TEST(DbfToolIndex, TagsFromTextsThenCheck) {
  TempDir dir;
  std::string t = copy_table(dir, "clientes");
  struct Case {
    std::vector<std::string> options;
    const char* tag;
    char key_type;
    bool unique, descending;
    std::uint64_t keys;
  };
  // Tag names are stored uppercased, as ciunom comes back as CIUNOM, and the key type follows the
  // type of the key expression's result. A count of 0 means only the reported count is checked,
  // not an exact number.
  const Case cases[] = {
      {{"--tag", "ciunom", "--key", "UPPER(CIUDAD)+NOMBRE"}, "CIUNOM", 'C', false, false, 200},
      {{"--tag", "NOMBRE", "--key", "NOMBRE", "--descend"}, "NOMBRE", 'C', false, true, 200},
      {{"--tag", "ACTIMP", "--key", "IMPORTE", "--for", "ACTIVO"}, "ACTIMP", 'N', false, false, 0},
      {{"--tag", "CIUDADES", "--key", "CIUDAD", "--unique"}, "CIUDADES", 'C', true, false, 0},
      {{"--tag", "DIA", "--key", "FECHA"}, "DIA", 'D', false, false, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    std::vector<std::string> args = {t};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = run_command(index_command, args);
    ASSERT_EQ(r.code, 0) << r.err;
    auto table = xbase::Table::open(t, true, true);
    int order = table->find_tag(c.tag);
    // find_tag answers 0 when no tag has the name, so any positive order means the tag was found.
    ASSERT_GT(order, 0);
    xbase::TagInfo info = table->tag_info(order);
    EXPECT_EQ(info.key_type, c.key_type);
    EXPECT_EQ(info.unique, c.unique);
    EXPECT_EQ(info.descending, c.descending);
    std::uint64_t keys = 0;
    table->for_each_key(order, [&](std::string_view, std::uint32_t) { ++keys; });
    if (c.keys) {
      EXPECT_EQ(keys, c.keys);  // every record, the deleted ones too
    }
    // The command's summary must report the same number of keys as a walk over the tag finds.
    EXPECT_NE(r.out.find(std::to_string(keys) + " keys"), std::string::npos) << r.out;
  }
  {
    auto table = xbase::Table::open(t, true, true);
    EXPECT_EQ(table->tag_count(), 13 + 4);  // NOMBRE was replaced, not added
  }
  // check must find the rebuilt index consistent with the table.
  Result check = run_tool({"check", t});
  EXPECT_EQ(check.code, 0) << check.out;
  EXPECT_EQ(check.out, "OK\n");
}

TEST(DbfToolIndex, CreatesTheIndexAndRefusesBadTexts) {
  TempDir dir;
  // orden is copied without its .cdx, so the first index call must create the index file.
  std::string t = copy_table(dir, "orden", false);
  Result r = run_command(index_command, {t, "--tag", "PAL", "--key", "UPPER(PALABRA)"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("orden.cdx")));
  // Both files are captured after the good tag is built, so the failing calls below can be shown
  // to write nothing.
  std::string dbf = read_bytes(t), cdx = read_bytes(dir.file("orden.cdx"));
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // A key or FOR text that fails to compile, names a missing field, or a FOR that does not give a
  // logical answers 1, as does a missing table. A missing --tag, a missing or valueless --key, or
  // an unknown option answers 2.
  const Case cases[] = {
      {{t, "--tag", "MALA", "--key", "UPPER("}, 1},
      {{t, "--tag", "MALA", "--key", "PALABRA", "--for", "PALABRA ="}, 1},
      {{t, "--tag", "MALA", "--key", "NOHAY"}, 1},
      {{t, "--tag", "MALA", "--key", "PALABRA", "--for", "LEN(PALABRA)"}, 1},
      {{dir.file("nada.dbf"), "--tag", "X", "--key", "PALABRA"}, 1},
      {{t, "--key", "PALABRA"}, 2},
      {{t, "--tag", "X"}, 2},
      {{t, "--tag", "X", "--key"}, 2},
      {{t, "--tag", "X", "--key", "PALABRA", "--what"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 2 ? c.args.back() : "");
    Result bad = run_command(index_command, c.args);
    EXPECT_EQ(bad.code, c.code);
    EXPECT_NE(bad.err, "");
  }
  // Only PAL remains and both files match byte for byte: index compiles the key and FOR texts
  // before it opens the table, so a bad text never touches it.
  auto table = xbase::Table::open(t, true, true);
  EXPECT_EQ(table->tag_count(), 1);
  EXPECT_EQ(table->find_tag("MALA"), 0);
  table->close();
  EXPECT_EQ(read_bytes(t), dbf);
  EXPECT_EQ(read_bytes(dir.file("orden.cdx")), cdx);
  EXPECT_EQ(run_tool({"check", t}).out, "OK\n");
}

}  // namespace
}  // namespace renova_dbf
