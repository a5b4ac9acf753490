// Locks as another process sees them: the exact byte positions of both variants, and two processes
// appending to one shared table without losing a record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "platform/file.h"
#include "testing/child_process.h"
#include "xbase/error.h"
#include "xbase/settings.h"
#include "xbase/table.h"
#include "xbase/table_test_util.h"

namespace xbase {
namespace {

using testing::TempDir;

using test_support::in_child;

// 1 when another process cannot take the byte range, 0 when it can.
int held_by_other(const std::string& path, std::uint64_t offset, std::uint64_t length) {
  // The probe runs in a child process so that the lock attempt comes from a different process. A
  // lock result of 32 counts as held. A failed open gives 2 and any other lock error gives 3, so a
  // broken probe can never pass for 1 or 0.
  return in_child([&] {
    platform::File f;
    if (f.open(path, platform::OpenAccess::kReadWrite, platform::OpenShare::kShared) != 0) return 2;
    int rc = f.lock(offset, length, platform::LockKind::kExclusive, platform::LockWait::kNoWait);
    return rc == 32 ? 1 : rc == 0 ? 0 : 3;
  });
}

// Without a tag, record n is locked at byte 0x40000000 + header length + (n - 1) * record length.
// Record 2 is 0x40000000 + 98 + 17 = 0x40000073, and record 3 adds another 17, giving 0x40000084.
// With a tag the bytes count down from c.header = 0x7FFFFFFE, so record 2 is 0x7FFFFFFC and record
// 3 is 0x7FFFFFFB.
TEST(TableLocks, PositionsFollowTheRuntimeWithAndWithoutStructuralIndex) {
  struct Case {
    bool cdx;
    std::uint64_t record2, record3, header, file_start, file_length;
  } cases[] = {
      // Header length 98, record length 17 (two fields of 8 bytes), as in the runtime's listing.
      {false, 0x40000073, 0x40000084, 0x40000000, 0x40000001, 0x3FFFFFFD},
      {true, 0x7FFFFFFC, 0x7FFFFFFB, 0x7FFFFFFE, 0x77FFFFFF, 0x07FFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cdx ? "with cdx" : "without cdx");
    TempDir dir;
    std::string path = dir.file("f_plain.dbf");
    Table::create(path, {{"A", 'C', 8, 0}, {"B", 'C', 8, 0}});
    {
      auto t = Table::open(path, false);
      for (int i = 0; i < 3; ++i) t->append_blank();
    }
    // The tag is created in its own exclusive open. The shared open below must find it, as
    // tag_count checks.
    if (c.cdx) {
      auto x = Table::open(path, false);
      x->create_tag("A", "A", [](Table& t) { return KeyValue::character(t.get_text(1)); });
    }
    auto t = Table::open(path, true);
    EXPECT_EQ(t->tag_count(), c.cdx ? 1 : 0);
    t->go_to(2);
    ASSERT_TRUE(t->lock_record());
    EXPECT_EQ(held_by_other(path, c.record2, 1), 1);
    EXPECT_EQ(held_by_other(path, c.record3, 1), 0);
    // Record 3 is taken while record 2 is still held; the one unlock below then frees record 2 as
    // well.
    ASSERT_TRUE(t->lock_record(3));
    EXPECT_EQ(held_by_other(path, c.record3, 1), 1);
    t->unlock();
    EXPECT_EQ(held_by_other(path, c.record2, 1), 0);
    ASSERT_TRUE(t->lock_file());
    EXPECT_EQ(held_by_other(path, c.file_start, 1), 1);
    // Both ends of the file range are probed. The last byte is file_start + file_length - 1, which
    // is 0x7FFFFFFD in both variants.
    EXPECT_EQ(held_by_other(path, c.file_start + c.file_length - 1, 1), 1);
    // The file lock leaves the header byte free.
    EXPECT_EQ(held_by_other(path, c.header, 1), 0);
    t->unlock();
    EXPECT_EQ(held_by_other(path, c.file_start, c.file_length), 0);
  }
}

TEST(TableLocks, AppendFailsAtOnceWhenAnotherProcessHoldsTheNextRecord) {
  TempDir dir;
  std::string path = dir.file("t.dbf");
  Table::create(path, {{"A", 'C', 8, 0}, {"B", 'C', 8, 0}});
  // Because f is declared outside the lambda, the child keeps the descriptor, and with it the
  // lock, until release.
  platform::File f;  // the child's: it holds the lock until released
  test_support::HoldingChild other([&] {
    f.open(path, platform::OpenAccess::kReadWrite, platform::OpenShare::kShared);
    // Byte 0x40000000 + 98 is record 1's lock byte in the plain layout traced above, which is the
    // record an append to this empty table needs.
    f.lock(0x40000000 + 98, 1, platform::LockKind::kExclusive, platform::LockWait::kNoWait);
  });
  ASSERT_TRUE(other.running());
  auto t = Table::open(path, true);
  // The append fails without waiting, sets networkError and leaves the count at 0. Once the child
  // lets go, the same call succeeds and clears the flag.
  EXPECT_FALSE(t->append_blank());
  EXPECT_TRUE(settings().networkError);
  EXPECT_EQ(t->record_count(), 0u);
  other.release();
  EXPECT_TRUE(t->append_blank());
  EXPECT_FALSE(settings().networkError);
  EXPECT_EQ(t->record_count(), 1u);
}

class TwoProcesses : public ::testing::TestWithParam<bool> {};

TEST_P(TwoProcesses, AppendingAndUpdatingLoseNothing) {
  const bool indexed = GetParam();
  // Keys: who and sequence, so that every record has its own entry.
  KeyCompiler previous = set_key_compiler([](const std::string&, const std::string&) {
    return CompiledKey{
        [](Table& t) { return KeyValue::numeric(t.get_number(1) * 100000 + t.get_number(2)); }, {}};
  });
  TempDir dir;
  std::string path = dir.file("shared.dbf");
  Table::create(
      path, {{"WHO", 'N', 1, 0}, {"SEQ", 'N', 5, 0}, {"HITS", 'N', 6, 0}, {"NOTE", 'M', 10, 0}});
  {
    auto t = Table::open(path, false);
    t->append_blank();  // record 1: a counter both processes increment
    t->put_number(3, 0);
    // key_compiler()("", "") hands back the key function registered just above.
    if (indexed) t->create_tag("WHOSEQ", "WHO*100000+SEQ", key_compiler()("", "").key);
  }
  const int kEach = 150;
  auto work = [&](int who) {
    auto t = Table::open(path, true);
    for (int i = 0; i < kEach; ++i) {
      while (!t->append_blank()) usleep(100);
      t->put_number(1, who);
      t->put_number(2, i);
      t->put_text(4, "memo " + std::to_string(who) + "/" + std::to_string(i));
      // The appended record is released before the counter record's lock is sought.
      t->unlock();
      t->go_to(1);
      while (!t->lock_record()) usleep(100);
      t->put_number(3, t->get_number(3) + 1);  // re-read after the lock: no lost update
      t->unlock();
    }
    t->close();
    return 0;
  };
  // The child runs work(2) while the parent runs work(1). Any exception in the child makes its
  // exit status 1. _exit ends the child without running the atexit handlers and static destructors
  // it inherited from the parent.
  pid_t pid = fork();
  if (pid == 0) {
    int rc = 1;
    try {
      rc = work(2);
    } catch (...) {
    }
    _exit(rc);
  }
  work(1);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  auto t = Table::open(path, true, true);
  // There must be 301 records: the counter plus 150 from each process. The counter must read 300,
  // one increment per appended record.
  EXPECT_EQ(t->record_count(), 1u + 2u * kEach);
  t->go_to(1);
  EXPECT_EQ(t->get_number(3), 2 * kEach);
  std::set<std::pair<int, int>> seen;
  for (t->go_to(2); !t->eof(); t->skip()) {
    int who = int(t->get_number(1)), seq = int(t->get_number(2));
    EXPECT_EQ(t->get_text(4), "memo " + std::to_string(who) + "/" + std::to_string(seq));
    seen.insert({who, seq});
  }
  // The set reaches 300 distinct (who, seq) pairs only if no record was lost or written twice.
  EXPECT_EQ(seen.size(), 2u * kEach);
  if (indexed) {
    // Every record has its one entry, in key order.
    std::vector<std::uint32_t> entries;
    double last = -1;
    t->set_order(1);
    // Record 1 has WHO and SEQ blank, so its key is 0, which is above the starting -1. It
    // therefore comes first and is counted among the 301 entries.
    for (t->go_top(); !t->eof(); t->skip()) {
      double key = t->get_number(1) * 100000 + t->get_number(2);
      EXPECT_GT(key, last);
      last = key;
      entries.push_back(t->recno());
    }
    EXPECT_EQ(entries.size(), 1u + 2u * kEach);
  }
  set_key_compiler(previous);
}

INSTANTIATE_TEST_SUITE_P(TableLocks, TwoProcesses, ::testing::Values(false, true));

}  // namespace
}  // namespace xbase
