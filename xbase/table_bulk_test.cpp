// Bulk record access of Table: reads in blocks, writes and appends of whole records under the
// file lock, and cutting back a table's own appends, with the index kept or the call refused.
#include <gtest/gtest.h>

#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/table_keys.h"
#include "xbase/table_test_util.h"

namespace xbase {
namespace {

using testing::TempDir;

std::string make_table(TempDir& dir, int records) {
  std::string path = dir.file("bulk.dbf");
  Table::create(path, {{"A", 'C', 4, 0}});
  auto t = Table::open(path, false);
  for (int i = 1; i <= records; ++i) {
    t->append_blank();
    t->put_text(1, "R" + std::to_string(i));
  }
  return path;
}

TEST(TableBulk, ReadsWritesAndAppendsWholeRecords) {
  TempDir dir;
  std::string path = make_table(dir, 5);
  auto t = Table::open(path, true);
  std::string out;
  EXPECT_EQ(t->read_records(4, 10, out), 2u);
  EXPECT_EQ(out, " R4   R5  ");
  EXPECT_EQ(t->read_records(6, 1, out), 0u);
  EXPECT_EQ(t->read_records(0, 1, out), 0u);

  // Shared: the file lock first.
  EXPECT_THROW(t->write_records(1, " X1  "), Error);
  EXPECT_THROW(t->append_records(" N1  "), Error);
  ASSERT_TRUE(t->lock_file());
  EXPECT_THROW(t->write_records(5, " X5   X6  "), Error);  // past the end
  EXPECT_THROW(t->write_records(1, " X1 "), Error);        // not whole records
  t->write_records(2, "*X2   X3  ");
  t->append_records(" N6   N7  ");
  EXPECT_TRUE(t->is_locked(1));  // still holding the file lock
  EXPECT_EQ(t->record_count(), 7u);
  t->go_to(2);
  EXPECT_TRUE(t->deleted());
  EXPECT_EQ(t->get_text(1), "X2  ");
  t->go_to(7);
  EXPECT_EQ(t->get_text(1), "N7  ");

  // Appends through append_blank keep the file lock too, and are cut back with the bulk ones.
  ASSERT_TRUE(t->append_blank());
  t->put_text(1, "B8");
  t->commit();
  EXPECT_TRUE(t->is_locked(1));
  t->truncate_appended(5);
  EXPECT_EQ(t->record_count(), 5u);
  t->unlock();
  EXPECT_THROW(t->truncate_appended(4), Error);
  t.reset();

  auto again = Table::open(path, false);
  EXPECT_EQ(again->record_count(), 5u);
  again->go_to(5);
  EXPECT_EQ(again->get_text(1), "R5  ");
}

TEST(TableBulk, TableWithAnIndexIsWrittenRecordByRecordOnly) {
  // The tag's key, as the expression compiler would give it.
  KeyCompiler previous = set_key_compiler([](const std::string&, const std::string&) {
    CompiledKey c;
    c.key = [](Table& t) { return KeyValue::character(t.get_text(1)); };
    return c;
  });
  struct Restore {
    KeyCompiler& previous;
    ~Restore() { set_key_compiler(previous); }
  } restore{previous};
  TempDir dir;
  std::string path = make_table(dir, 3);
  {
    auto x = Table::open(path, false);
    x->create_tag("A", "A", [](Table& t) { return KeyValue::character(t.get_text(1)); });
  }
  auto t = Table::open(path, true);
  ASSERT_TRUE(t->lock_file());
  EXPECT_THROW(t->write_records(1, " X1 "), Error);
  EXPECT_THROW(t->append_records(" N4 "), Error);
  // Cutting back appends takes their keys out.
  ASSERT_TRUE(t->append_blank());
  t->put_text(1, "ZZ");
  t->commit();
  t->truncate_appended(3);
  t->unlock();
  int order = t->find_tag("A");
  ASSERT_GT(order, 0);
  std::vector<std::uint32_t> in_tag;
  t->for_each_key(order, [&](std::string_view, std::uint32_t recno) { in_tag.push_back(recno); });
  EXPECT_EQ(in_tag, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(t->record_count(), 3u);
}

}  // namespace
}  // namespace xbase
