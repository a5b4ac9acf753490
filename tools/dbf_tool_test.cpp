/*
 * Runs the renova-dbf commands end to end through run(): JSON lines go in on standard input for
 * load, and dump's JSON lines are read back. Writable tables are created in temporary directories,
 * while fixtures are only opened by read commands such as info, dump and check. The tests cover a
 * create, load and dump round trip; a load that rejects a bad record whole; command-line and
 * run-time errors with their exit codes; append and pack; and dump in tag order, with check
 * catching a damaged table.
 */
#include "tools/dbf_tool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "xbase/table.h"
#include "xbase/table_keys.h"
#include "xbase/table_test_util.h"

namespace renova_dbf {
namespace {

using xbase::testing::fixture;
using xbase::testing::read_bytes;
using xbase::testing::TempDir;

struct Result {
  int code;
  std::string out, err;
};

// input becomes standard input, which load reads as JSON lines.
Result run_tool(std::vector<std::string> args, const std::string& input = {}) {
  std::istringstream in(input);
  std::ostringstream out, err;
  int code = run(args, in, out, err);
  return {code, out.str(), err.str()};
}

TEST(DbfTool, CreateLoadDumpRoundTrip) {
  TempDir dir;
  std::string t = dir.file("t.dbf");
  ASSERT_EQ(
      run_tool({"create", t, "NAME:C:6", "AMOUNT:N:8:2", "QTY:N:5", "BORN:D", "OK:L", "NOTES:M"})
          .code,
      0);
  // The first line's recno is ignored, so the record lands at 1. Field names match regardless of
  // case (name for NAME). Numbers may come as JSON numbers or strings, and 0.005 rounds to 0.01 in
  // an N:8:2 field. The blank line is skipped. Null and empty strings leave logical, numeric and
  // date fields empty, and the last line is stored deleted.
  const std::string input =
      "{\"recno\":7,\"deleted\":false,\"NAME\":\"Pe\xc3\xb1"
      "a  \",\"AMOUNT\":\"-12.35\","
      "\"QTY\":\"123\",\"BORN\":\"20240229\",\"OK\":true,\"NOTES\":\"l1\\r\\nl2\\u0001\"}\n"
      "{\"name\":\"\xe2\x82\xac\\u0081\\t\",\"AMOUNT\":0.005,\"QTY\":-7,\"OK\":false}\n"
      "\n"
      "{\"NAME\":\"gone\",\"deleted\":true,\"OK\":null,\"AMOUNT\":\"\",\"BORN\":\"\"}\n";
  Result load = run_tool({"load", t}, input);
  ASSERT_EQ(load.code, 0) << load.err;
  Result dump = run_tool({"dump", t});
  EXPECT_EQ(dump.out,
            "{\"recno\":1,\"deleted\":false,\"NAME\":\"Pe\xc3\xb1"
            "a  \",\"AMOUNT\":\"-12.35\","
            "\"QTY\":\"123\",\"BORN\":\"20240229\",\"OK\":true,\"NOTES\":\"l1\\r\\nl2\\u0001\"}\n"
            "{\"recno\":2,\"deleted\":false,\"NAME\":\"\xe2\x82\xac\\u0081\\t   \",\"AMOUNT\":"
            "\"0.01\",\"QTY\":\"-7\",\"BORN\":\"\",\"OK\":false,\"NOTES\":\"\"}\n");
  // --deleted adds deleted records to the dump; without it, record 3 is left out.
  Result all = run_tool({"dump", t, "--deleted"});
  EXPECT_NE(all.out.find("{\"recno\":3,\"deleted\":true,\"NAME\":\"gone  \",\"AMOUNT\":\"\","
                         "\"QTY\":\"\",\"BORN\":\"\",\"OK\":null,\"NOTES\":\"\"}\n"),
            std::string::npos);
  // The dump of a table loads back into an identical table.
  std::string copy = dir.file("copy.dbf");
  ASSERT_EQ(
      run_tool({"create", copy, "NAME:C:6", "AMOUNT:N:8:2", "QTY:N:5", "BORN:D", "OK:L", "NOTES:M"})
          .code,
      0);
  // Loading the full dump, deleted flags included, into a fresh table must give back the same
  // dump.
  ASSERT_EQ(run_tool({"load", copy}, all.out).code, 0);
  EXPECT_EQ(run_tool({"dump", copy, "--deleted"}).out, all.out);
}

TEST(DbfTool, LoadRejectsARecordWithoutWritingAnyOfIt) {
  TempDir dir;
  std::string t = dir.file("t.dbf");
  ASSERT_EQ(run_tool({"create", t, "NAME:C:4", "N:N:5:2", "D:D", "L:L", "M:M"}).code, 0);
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"{\"NAME\":\"toolong\"}", "field NAME"},
      {"{\"NAME\":\"\\u2603\"}", "no Windows-1252 byte"},
      {"{\"N\":\"123.456\"}", "does not fit"},
      {"{\"N\":\"abc\"}", "not a number"},
      {"{\"D\":\"20230230\"}", "not a date"},
      {"{\"L\":\"T\"}", "field L"},
      {"{\"OTHER\":1}", "no such field"},
      {"{\"NAME\":\"ok\",\"M\":\"memo\",\"N\":999.999}", "field N"},
      {"{\"NAME\":\"ok\"", "line 2"},
      {"[1]", "line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string before = read_bytes(t);
    std::string before_memo = read_bytes(dir.file("t.fpt"));
    // Each run loads one good line and then the bad one. The message must name the problem or, for
    // lines that are not a JSON object, the line, counted from 1.
    Result r = run_tool({"load", t}, std::string("{\"NAME\":\"a\"}\n") + c.line + "\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    auto table = xbase::Table::open(t, true, true);
    EXPECT_EQ(table->record_count(), 1u);  // the good first line only
    table->close();
    // pack leaves the good record, so dump must print something; zap then empties the table, so
    // the next case starts from nothing.
    run_tool({"pack", t});
    ASSERT_EQ(run_tool({"dump", t}).out.size() > 0, true);
    xbase::Table::open(t, false)->zap();
  }
}

TEST(DbfTool, CommandLineErrorsAndFixtures) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{}, 2, "usage"},
      {{"frob", "x.dbf"}, 2, "unknown command"},
      {{"dump", fixture("orden.dbf"), "--sideways"}, 2, "unknown option"},
      {{"dump", fixture("orden.dbf"), "--tag", "NOPE"}, 1, "no tag named NOPE"},
      {{"info", dir.file("missing.dbf")}, 1, "os error 2"},
      {{"create", dir.file("c.dbf"), "A:X:3"}, 1, "type X"},
      {{"create", dir.file("c.dbf"), "A:D:9"}, 2, "D is 8"},
      {{"create", dir.file("c.dbf"), "A"}, 2, "NAME:TYPE"},
      {{"create", dir.file("c.dbf"), "A:C"}, 2, "needs a width"},
  };
  for (const Case& c : cases) {
    Result r = run_tool(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE((r.err + r.out).find(c.says), std::string::npos) << r.err;
  }
  Result info = run_tool({"info", fixture("clientes.dbf")});
  EXPECT_EQ(info.code, 0);
  EXPECT_NE(info.out.find("field 11 OBSERV M 10 0"), std::string::npos);
  EXPECT_NE(info.out.find("records 200"), std::string::npos);
  Result dump = run_tool({"dump", fixture("clientes.dbf")});
  // 200 records less 13 deleted ones gives 187 lines for a plain dump, and --deleted gives all
  // 200.
  EXPECT_EQ(std::count(dump.out.begin(), dump.out.end(), '\n'), 187);
  Result deleted = run_tool({"dump", fixture("clientes.dbf"), "--deleted"});
  EXPECT_EQ(std::count(deleted.out.begin(), deleted.out.end(), '\n'), 200);
}

TEST(DbfTool, AppendAndPack) {
  TempDir dir;
  std::string a = dir.file("a.dbf"), b = dir.file("b.dbf");
  ASSERT_EQ(run_tool({"create", a, "ID:N:3", "NAME:C:5"}).code, 0);
  ASSERT_EQ(run_tool({"create", b, "NAME:C:3", "ID:N:4:1", "MORE:L"}).code, 0);
  ASSERT_EQ(run_tool({"load", a},
                     "{\"ID\":1,\"NAME\":\"uno\"}\n{\"ID\":2,\"deleted\":true}\n"
                     "{\"ID\":3,\"NAME\":\"tres\"}\n")
                .code,
            0);
  // append matches fields by name: deleted record 2 is skipped, NAME is cut to b's width of 3
  // (tres to tre), ID takes b's one decimal, and MORE, which a lacks, stays null.
  Result r = run_tool({"append", b, a});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "2 records appended\n");
  EXPECT_EQ(run_tool({"dump", b}).out,
            "{\"recno\":1,\"deleted\":false,\"NAME\":\"uno\",\"ID\":\"1.0\",\"MORE\":null}\n"
            "{\"recno\":2,\"deleted\":false,\"NAME\":\"tre\",\"ID\":\"3.0\",\"MORE\":null}\n");
  // pack drops a's deleted record and keeps the other 2.
  EXPECT_EQ(run_tool({"pack", a}).out, "2 records kept\n");
  EXPECT_EQ(run_tool({"append", b, dir.file("none.dbf")}).code, 1);
}

TEST(DbfTool, DumpInTagOrderAndCheck) {
  Result tagged = run_tool({"dump", fixture("clientes.dbf"), "--tag", "activos"});
  EXPECT_EQ(tagged.code, 0);
  EXPECT_EQ(std::count(tagged.out.begin(), tagged.out.end(), '\n'), 51);  // filtered, live only
  EXPECT_EQ(tagged.out.rfind("{\"recno\":", 0), 0u);
  // Each fixture must pass check as shipped.
  for (const char* name : {"bytes", "clientes", "grande", "orden", "vacia", "Incidents"}) {
    Result r = run_tool({"check", fixture(std::string(name) + ".dbf")});
    EXPECT_EQ(r.code, 0) << name << r.out;
    EXPECT_NE(r.out.find("OK"), std::string::npos);
  }

  TempDir dir;
  std::string t = dir.file("t.dbf");
  ASSERT_EQ(run_tool({"create", t, "CODE:C:4", "NOTE:M"}).code, 0);
  ASSERT_EQ(run_tool({"load", t},
                     "{\"CODE\":\"b\",\"NOTE\":\"one\"}\n"
                     "{\"CODE\":\"a\",\"NOTE\":\"two\"}\n")
                .code,
            0);
  // Swaps in a compiler that keys every record on field 1's text, whatever the key text says. The
  // previous compiler is restored at the end so later tests get it back.
  xbase::KeyCompiler previous = xbase::set_key_compiler([](const std::string&, const std::string&) {
    return xbase::CompiledKey{
        [](xbase::Table& t) { return xbase::KeyValue::character(t.get_text(1)); }, {}};
  });
  {
    auto table = xbase::Table::open(t, false);
    const xbase::CompiledKey c = xbase::key_compiler()("CODE", "");
    table->create_tag("CODE", "CODE", c.key);
  }
  EXPECT_EQ(run_tool({"check", t}).code, 0);
  // The tag puts a before b, so the tag-order dump starts at record 2; the tag name matches
  // regardless of case.
  EXPECT_EQ(run_tool({"dump", t, "--tag", "code"}).out.substr(0, 11), "{\"recno\":2,");
  // A key field changed behind the index's back, and two records sharing one memo block.
  std::string bytes = read_bytes(t);
  std::size_t first = 32 + 64 + 2;  // record 1
  // first + 1 is CODE's first byte in record 1, so changing it leaves that record's key in the
  // index stale.
  bytes[first + 1] = 'z';
  // Copies the 10 bytes at first + 5 to the same place in the next 15-byte record, so record 2
  // points at record 1's memo block.
  bytes.replace(first + 15 + 5, 10, bytes.substr(first + 5, 10));
  xbase::testing::write_bytes(t, bytes);
  Result bad = run_tool({"check", t});
  // check answers 1 and reports both faults on standard output.
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.out.find("stale key"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("also used by record 1"), std::string::npos) << bad.out;
  xbase::set_key_compiler(previous);
}

}  // namespace
}  // namespace renova_dbf
