#include "xbase/table_context.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "xbase/expr.h"
#include "xbase/number_format.h"
#include "xbase/settings.h"
#include "xbase/table_test_util.h"
#include "xbase/work_areas.h"

namespace xbase {
namespace {

using testing::copy_fixture;
using testing::TempDir;

// Installs the expression compiler for a test and restores what was there; settings too.
struct ExpressionKeys {
  KeyCompiler previous = install_expression_key_compiler();
  Settings saved = settings();
  ~ExpressionKeys() {
    set_key_compiler(previous);
    settings() = saved;
  }
};

std::string copy_table(const TempDir& dir, const std::string& base, bool memo) {
  copy_fixture(base + ".dbf", dir.file(base + ".dbf"));
  copy_fixture(base + ".cdx", dir.file(base + ".cdx"));
  if (memo) copy_fixture(base + ".fpt", dir.file(base + ".fpt"));
  return dir.file(base + ".dbf");
}

// Every tag of every fixture: the key and FOR texts stored in the index, compiled and evaluated
// on each record (deleted ones included), give exactly the stored key bytes of that record.
TEST(TableContext, KeysOfEveryFixtureTagMatchTheStoredKeys) {
  struct Fixture {
    const char* base;
    bool memo;
    int tags;
  };
  const Fixture fixtures[] = {
      {"clientes", true, 13}, {"orden", false, 2}, {"grande", false, 3},
      {"bytes", false, 1},    {"vacia", true, 2},
  };
  ExpressionKeys keys;
  settings().deletedHidden = false;
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.base);
    TempDir dir;
    auto table = Table::open(copy_table(dir, f.base, f.memo), true, true);
    ASSERT_EQ(table->tag_count(), f.tags);
    std::uint32_t count = table->record_count();
    for (int order = 1; order <= table->tag_count(); ++order) {
      TagInfo info = table->tag_info(order);
      SCOPED_TRACE(info.name + " " + info.key + " FOR " + info.condition);
      std::map<std::uint32_t, std::string> stored;
      std::set<std::string> keys_stored;
      table->for_each_key(order, [&](std::string_view key, std::uint32_t recno) {
        stored.emplace(recno, std::string(key));
        keys_stored.emplace(key);
      });
      int compared = 0;
      for (std::uint32_t r = 1; r <= count; ++r) {
        table->go_to(r);
        std::optional<std::string> key = table->current_key(order);
        auto it = stored.find(r);
        if (it == stored.end()) {
          // Left out by the FOR condition, or by a unique tag that holds the key already.
          if (info.unique)
            EXPECT_TRUE(key && keys_stored.count(*key)) << "record " << r;
          else
            EXPECT_FALSE(key.has_value()) << "record " << r << " has no stored key";
        } else {
          ASSERT_TRUE(key.has_value()) << "record " << r;
          EXPECT_EQ(*key, it->second) << "record " << r;
          ++compared;
        }
      }
      EXPECT_EQ(std::size_t(compared), stored.size());
    }
  }
}

// Field values carry the field's width and decimals: Str() of a numeric field and DToS() of a date
// field give back the stored bytes, on every record.
TEST(TableContext, FieldValuesReproduceTheStoredText) {
  ExpressionKeys keys;
  settings().deletedHidden = false;
  TempDir dir;
  WorkAreas areas;
  areas.open(copy_table(dir, "clientes", true), "", true, true);
  TableContext ctx(areas);
  struct Case {
    const char* expr;
    const char* field;
  };
  const Case cases[] = {
      {"Str(IMPORTE)", "IMPORTE"}, {"Str(CANTIDAD)", "CANTIDAD"}, {"Str(PORCEN)", "PORCEN"},
      {"DToS(FECHA)", "FECHA"},    {"NOMBRE", "NOMBRE"},          {"clientes->CODIGO", "CODIGO"},
  };
  Table& t = *areas.current();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    Expression e = Expression::compile(c.expr);
    int pos = t.field_pos(c.field);
    for (t.go_top(); !t.eof(); t.skip()) {
      const Value& v = e.eval(ctx);
      std::string_view raw = t.get_raw(pos);
      if (std::string(c.field) == "FECHA" && raw == "        ")
        EXPECT_EQ(v.str(), "        ");
      else
        ASSERT_EQ(v.str(), raw) << "record " << t.recno();
    }
  }
}

TEST(TableContext, TypesAliasesAndRecordFunctions) {
  ExpressionKeys keys;
  settings().deletedHidden = false;
  TempDir dir;
  WorkAreas areas;
  areas.open(copy_table(dir, "clientes", true), "", true, true);
  areas.open(copy_table(dir, "orden", false), "", true, true);
  areas.select("clientes");
  areas.get("orden").go_to(3);
  Table& t = areas.get("clientes");
  t.go_to(5);
  TableContext ctx(areas);
  struct Case {
    const char* expr;
    char type;
    std::string shown;  // Str() of numbers, DToS() of dates, the text, T/F
  };
  const Case cases[] = {
      {"CANTIDAD", 'N', str(Value::integer(std::int64_t(t.get_number(7)), 5))},
      {"IMPORTE", 'N', std::string(t.get_raw(6))},
      {"FECHA", 'D', std::string(t.get_raw(9))},
      {"ACTIVO", 'L', t.get_logical(10) ? "T" : "F"},
      {"OBSERV", 'M', t.get_text(11)},
      {"ORDEN->PALABRA", 'C', std::string(areas.get("orden").get_raw(1))},
      {"(\"orden\")->PALABRA", 'C', std::string(areas.get("orden").get_raw(1))},
      {"FIELD->INICIAL", 'C', std::string(t.get_raw(2))},
      {"RecNo()", 'N', "         5"},
      {"LastRec()", 'N', "       200"},
      {"Deleted()", 'L', t.deleted() ? "T" : "F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    Value v = evaluate(c.expr, ctx);
    ASSERT_EQ(v.type_letter(), c.type);
    std::string shown;
    if (v.is_numeric())
      shown = str(v);
    else if (v.is_date())
      shown = v.as_date() == kEmptyDate ? "        " : dtos(v.as_date());
    else if (v.is_logical())
      shown = v.as_logical() ? "T" : "F";
    else
      shown = std::string(v.str());
    EXPECT_EQ(shown, c.shown);
  }
  // Names that are not there: a run-time error at evaluation, naming what was missing.
  for (const char* bad : {"NOSUCH", "nosuch->NOMBRE", "orden->NOMBRE"}) {
    SCOPED_TRACE(bad);
    try {
      evaluate(bad, ctx);
      ADD_FAILURE() << "evaluated";
    } catch (const Error& e) {
      EXPECT_TRUE(e.genCode == kGenNoVar || e.genCode == kGenNoAlias) << e.description;
    }
  }
  // A context looks its fields up again once the current work area changes.
  Expression e = Expression::compile("PALABRA");
  EXPECT_THROW(e.eval(ctx), Error);
  areas.select("orden");
  ctx.forget_fields();
  EXPECT_EQ(e.eval(ctx).str(), areas.get("orden").get_raw(1));
}

TEST(TableContext, ValuesIntoFieldsCheckTheType) {
  TempDir dir;
  std::string path = dir.file("tipos.dbf");
  Table::create(path, {{"TEXTO", 'C', 5, 0},
                       {"NUM", 'N', 8, 2},
                       {"FECHA", 'D', 8, 0},
                       {"SI", 'L', 1, 0},
                       {"NOTA", 'M', 10, 0}});
  auto t = Table::open(path, false);
  ASSERT_TRUE(t->append_blank());
  struct Case {
    int pos;
    Value value;
    bool accepted;
  };
  const Case cases[] = {
      {1, Value::character("abcdefgh"), true},
      {1, Value::integer(3), false},
      {1, Value::nil(), false},
      {2, Value::number(12.345, -1, 3), true},
      {2, Value::character("1"), false},
      {3, Value::date(2460385), true},
      {3, Value::logical(true), false},
      {4, Value::logical(true), true},
      {4, Value::date(1), false},
      {5, Value::memo("una nota larga"), true},
      {5, Value::integer(1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    if (!c.accepted) {
      try {
        value_to_field(*t, c.pos, c.value);
        ADD_FAILURE() << "accepted";
      } catch (const Error& e) {
        EXPECT_EQ(e.genCode, kGenDataType);
      }
      continue;
    }
    value_to_field(*t, c.pos, c.value);
  }
  t->commit();
  Value v;
  field_to_value(*t, 1, v);
  EXPECT_EQ(v.str(), "abcde");
  field_to_value(*t, 2, v);
  EXPECT_EQ(str(v), "   12.35");
  field_to_value(*t, 3, v);
  EXPECT_EQ(v.as_date(), 2460385);
  field_to_value(*t, 4, v);
  EXPECT_TRUE(v.as_logical());
  field_to_value(*t, 5, v);
  EXPECT_EQ(v.type_letter(), 'M');
  EXPECT_EQ(v.str(), "una nota larga");
  // A number too wide for its field is the runtime's width error.
  EXPECT_THROW(value_to_field(*t, 2, Value::integer(123456789)), Error);
}

TEST(TableContext, BlankValuesAndKeyValues) {
  EXPECT_EQ(blank_value('C', 4, 0).str(), "    ");
  EXPECT_EQ(blank_value('N', 6, 0).as_integer(), 0);
  EXPECT_EQ(blank_value('D', 8, 0).as_date(), kEmptyDate);
  EXPECT_FALSE(blank_value('L', 1, 0).as_logical());
  EXPECT_TRUE(blank_value('X', 1, 0).is_nil());
  EXPECT_EQ(key_value(Value::character("ab")).type, 'C');
  EXPECT_EQ(key_value(Value::memo("ab")).type, 'C');
  EXPECT_EQ(key_value(Value::integer(3)).type, 'N');
  EXPECT_EQ(key_value(Value::date(5)).type, 'D');
  EXPECT_EQ(key_value(Value::logical(true)).type, 'L');
  EXPECT_THROW(key_value(Value::nil()), Error);
  // Texts that do not compile are errors at compile time, for keys and filters alike.
  EXPECT_THROW(compile_table_key("UPPER(", ""), Error);
  EXPECT_THROW(compile_table_key("NOMBRE", "ACTIVO .AND."), Error);
}

}  // namespace
}  // namespace xbase

namespace xbase {
namespace {

// The binary numeric types cannot be created here; a table is made with character fields and
// their descriptors turned into I(4), B(8,2) and Y(8) ones, as another program would write them.
TEST(TableContext, BinaryNumericFields) {
  TempDir dir;
  std::string path = dir.file("binarios.dbf");
  Table::create(path, {{"ENTERO", 'C', 4, 0}, {"DOBLE", 'C', 8, 0}, {"MONEDA", 'C', 8, 0}});
  std::string bytes = testing::read_bytes(path);
  bytes[32 + 11] = 'I';
  bytes[64 + 11] = 'B';
  bytes[64 + 17] = 2;
  bytes[96 + 11] = 'Y';
  bytes[96 + 17] = 4;
  testing::write_bytes(path, bytes);
  auto t = Table::open(path, false);
  ASSERT_EQ(t->field_type(1), 'I');
  ASSERT_TRUE(t->append_blank());
  value_to_field(*t, 1, Value::integer(-123456));
  value_to_field(*t, 2, Value::number(2.25, -1, 2));
  value_to_field(*t, 3, Value::number(12.3456, -1, 4));
  EXPECT_THROW(value_to_field(*t, 1, Value::character("1")), Error);
  EXPECT_THROW(value_to_field(*t, 1, Value::number(3e10)), Error);  // does not fit 4 bytes
  t->commit();
  t->go_to(1);
  Value v;
  field_to_value(*t, 1, v);
  EXPECT_EQ(v.as_integer(), -123456);
  EXPECT_EQ(str(v), "   -123456");
  field_to_value(*t, 2, v);
  EXPECT_DOUBLE_EQ(v.as_double(), 2.25);
  EXPECT_EQ(v.decimals(), 2);
  field_to_value(*t, 3, v);
  EXPECT_DOUBLE_EQ(v.as_double(), 12.3456);
  EXPECT_EQ(v.decimals(), 4);
}

}  // namespace
}  // namespace xbase
