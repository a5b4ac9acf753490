/*
 * Checks XbaseTable through an in-memory SQLite connection that registers the dbf module with an
 * opener building an XbaseTable. The table is a temporary copy of the runtime's fixture. Each
 * `run` opens a fresh connection and closes it, so the next run sees only what reached the files.
 * Failing statements are checked by comparing file bytes before and after. A lowered flush
 * threshold forces changes out before the statement ends. Copying the files mid-statement
 * reproduces what a killed writer leaves, so the journal undo at the next open can be checked,
 * along with how damaged journals are handled.
 */
#include "odbc/vtab/xbase_table.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "odbc/vtab/dbf_module.h"
#include "xbase/error.h"

namespace fs = std::filesystem;

namespace odbc::vtab {
namespace {

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The runtime's clientes table (200 records, 13 deleted, memo notes) copied into a temporary
// folder, without its index unless asked.
class XbaseTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named by process id so parallel test processes do not share it, and remove_all
    // first clears anything an earlier process with the same id left behind.
    folder_ = fs::temp_directory_path() / ("odbc_xbase_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Only the .dbf and .fpt are copied, so tables are indexless unless a test calls with_index
    // before its first run.
    fs::path fixtures = fs::path(RENOVA_SHARED_DIR) / "fixtures" / "runtime";
    for (const char* ext : {".dbf", ".fpt"})
      fs::copy_file(fixtures / ("clientes" + std::string(ext)),
                    folder_ / ("clientes" + std::string(ext)));
  }
  void TearDown() override { fs::remove_all(folder_); }

  void with_index() {
    fs::copy_file(fs::path(RENOVA_SHARED_DIR) / "fixtures" / "runtime" / "clientes.cdx",
                  folder_ / "clientes.cdx");
  }

  // A connection with the table as CLIENTES; returns the first column of the first row or the
  // error.
  std::string run(bool jet, const std::string& sql) {
    ModuleContext context;
    // The threshold is copied into the lambda by value, so the opener needs no pointer back to the
    // fixture.
    std::size_t threshold = flush_threshold_;
    context.codec.jet = jet;
    // Jet mode hides deleted records and compares case-insensitively. The other mode shows deleted
    // records, which is why the same COUNT(*) gives 187 in one mode and 200 in the other.
    context.show_deleted = !jet;
    context.collation = jet ? kCaseInsensitiveCollation : "RTRIM";
    // A threshold of 0 skips set_flush_threshold, leaving the table's default buffer size.
    context.opener = [threshold](const std::string& path) -> std::unique_ptr<TableSource> {
      auto table = XbaseTable::open(path);
      if (threshold) table->set_flush_threshold(threshold);
      return table;
    };
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    register_dbf_module(db, &context);
    std::string out;
    char* error = nullptr;
    // A table that fails to open, for example because another holder has its lock, surfaces here,
    // and the result is returned as "error: " plus the message so tests can search it.
    if (sqlite3_exec(db, create_table_sql("CLIENTES", (folder_ / "clientes.dbf").string()).c_str(),
                     nullptr, nullptr, &error) != SQLITE_OK) {
      out = std::string("error: ") + error;
      sqlite3_free(error);
      sqlite3_close(db);
      return out;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      out = std::string("error: ") + sqlite3_errmsg(db);
    } else {
      // Only one step is taken. UPDATE, INSERT and DELETE produce no row, so an empty result means
      // success, and a NULL first column shows as "~".
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(stmt, 0);
        out = t ? reinterpret_cast<const char*>(t) : "~";
      } else if (rc != SQLITE_DONE) {
        out = std::string("error: ") + sqlite3_errmsg(db);
      }
    }
    // Finalising and closing ends the connection, so the next run opens the table anew from the
    // files.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
  }

  fs::path folder_;
  std::size_t flush_threshold_ = 0;  // 0: the table's own
};

// Where two tables first differ (-1: the same), aside from the header's last-update date and
// index flag, which every append rewrites (the flag follows the index, absent here).
long long difference(std::string a, std::string b) {
  // Each masked range is replaced by text of the same length, so the offsets after it stay
  // aligned. Files of 32 bytes or fewer are compared whole.
  for (std::string* s : {&a, &b})
    if (s->size() > 32) s->replace(1, 3, "...").replace(28, 1, ".");
  auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  // When one file is a prefix of the other, the answer is the shorter one's length; -1 requires
  // equal lengths and bytes.
  return pa == a.end() && pb == b.end() ? -1 : pa - a.begin();
}

TEST_F(XbaseTableTest, ReadsTheRuntimesTable) {
  // 200 records minus 13 deleted leaves 187 visible in jet mode.
  EXPECT_EQ(run(true, "SELECT COUNT(*) FROM CLIENTES"), "187");
  EXPECT_EQ(run(false, "SELECT COUNT(*) FROM CLIENTES"), "200");
  EXPECT_EQ(run(false, "SELECT SUM(_deleted_) FROM CLIENTES"), "13");
  EXPECT_NE(run(true, "SELECT COUNT(*) FROM CLIENTES WHERE length(OBSERV) > 0"), "0");
  EXPECT_EQ(run(true, "SELECT COUNT(*) FROM CLIENTES WHERE CODIGO = '' OR CODIGO IS NULL"), "0");
}

TEST_F(XbaseTableTest, WritesReachTheFilesAndAreSeenByTheNextConnection) {
  std::string total = run(true, "SELECT SUM(CANTIDAD) FROM CLIENTES");
  std::string live = run(true, "SELECT COUNT(*) FROM CLIENTES");
  // A successful UPDATE returns no row, hence "".
  EXPECT_EQ(run(true, "UPDATE CLIENTES SET CANTIDAD = CANTIDAD + 1"), "");
  // Each of the live records gains 1, so the sum grows by exactly the live count; deleted records
  // are hidden in jet mode and untouched.
  EXPECT_EQ(std::stoll(run(true, "SELECT SUM(CANTIDAD) FROM CLIENTES")),
            std::stoll(total) + std::stoll(live));
  // Copies with their memos, then marks them deleted.
  EXPECT_EQ(run(true, "INSERT INTO CLIENTES SELECT * FROM CLIENTES WHERE rowid <= 3"), "");
  // The three copies bring the file to 203 records.
  EXPECT_EQ(run(false, "SELECT COUNT(*) FROM CLIENTES"), "203");
  // Rows 201 to 203 are the copies of rows 1 to 3, so matching name and memo on each pair shows
  // the memos were copied, not just their block references.
  EXPECT_EQ(run(false,
                "SELECT COUNT(*) FROM CLIENTES a, CLIENTES b WHERE a.rowid <= 3 AND b.rowid = "
                "a.rowid + 200 "
                "AND a.OBSERV = b.OBSERV AND a.NOMBRE = b.NOMBRE"),
            run(true, "SELECT COUNT(*) FROM CLIENTES WHERE rowid <= 3"));
  // Deleting only marks the copies, so the deleted count goes from 13 to 16.
  EXPECT_EQ(run(true, "DELETE FROM CLIENTES WHERE rowid > 200"), "");
  EXPECT_EQ(run(false, "SELECT SUM(_deleted_) FROM CLIENTES"), "16");
  // A memo written in one mode is read back in the other.
  EXPECT_EQ(run(false, "UPDATE CLIENTES SET OBSERV = 'nota nueva' WHERE rowid = 1"), "");
  EXPECT_EQ(run(true, "SELECT OBSERV FROM CLIENTES WHERE rowid = 1"), "nota nueva");
}

TEST_F(XbaseTableTest, FailuresLeaveTheFilesAsTheyWere) {
  const std::string dbf = file_bytes(folder_ / "clientes.dbf"),
                    fpt = file_bytes(folder_ / "clientes.fpt");
  // Fails part-way, after earlier records were changed.
  EXPECT_NE(run(true,
                "UPDATE CLIENTES SET CANTIDAD = CASE WHEN rowid < 150 THEN 1 ELSE 9999999 END, "
                "OBSERV = 'x'")
                .find("numeric field overflow"),
            std::string::npos);
  // The insert fails on the first 'no date'; byte equality below shows no appended record
  // remained.
  EXPECT_NE(run(true, "INSERT INTO CLIENTES (CODIGO, FECHA) SELECT CODIGO, 'no date' FROM CLIENTES")
                .find("not a date"),
            std::string::npos);
  EXPECT_EQ(file_bytes(folder_ / "clientes.dbf"), dbf);
  EXPECT_EQ(file_bytes(folder_ / "clientes.fpt"), fpt);

  // Another user holding the table lock.
  auto holder = xbase::Table::open((folder_ / "clientes.dbf").string(), true);
  // With the lock held elsewhere, the statement must fail with a "locked" message and leave the
  // file as it was.
  ASSERT_TRUE(holder->lock_file());
  EXPECT_NE(run(true, "UPDATE CLIENTES SET CANTIDAD = 1").find("locked"), std::string::npos);
  holder->unlock();
  // Unlocking and releasing the holder closes it before the bytes are compared.
  holder.reset();
  EXPECT_EQ(file_bytes(folder_ / "clientes.dbf"), dbf);
}

TEST_F(XbaseTableTest, TableWithAnIndexIsWrittenOnlyWithItsIndex) {
  // The index is copied before the first run, so every connection opens the table with it.
  with_index();
  const std::string dbf = file_bytes(folder_ / "clientes.dbf");
  EXPECT_EQ(run(true, "SELECT COUNT(*) FROM CLIENTES"), "187");
  std::string result = run(true, "UPDATE CLIENTES SET CANTIDAD = 7 WHERE rowid = 5");
  if (!result.empty()) {
    // A table layer that cannot maintain the index refuses: the statement fails, nothing changes.
    EXPECT_NE(result.find("ndex"), std::string::npos) << result;  // "index" or "Index"
    EXPECT_EQ(file_bytes(folder_ / "clientes.dbf"), dbf);
    return;
  }
  // Otherwise the record's entry in the CANTIDAD tag follows the new value.
  auto table = xbase::Table::open((folder_ / "clientes.dbf").string(), true);
  // find_tag answers a positive order for a tag it finds.
  int order = table->find_tag("CANTIDAD");
  ASSERT_GT(order, 0);
  // Positioning on record 5 lets current_key build the key from the record's present value. The
  // scan finds the key actually stored for record 5, and equality shows the tag entry moved with
  // the update.
  table->go_to(5);
  std::optional<std::string> expected = table->current_key(order);
  ASSERT_TRUE(expected);
  std::string stored;
  table->for_each_key(order, [&](std::string_view key, std::uint32_t recno) {
    if (recno == 5) stored = std::string(key);
  });
  EXPECT_EQ(stored, *expected);
  EXPECT_EQ(run(true, "SELECT CANTIDAD FROM CLIENTES WHERE rowid = 5"), "7");
}

// With a tiny buffer changes are written out every few records: results are the same, and
// failures part-way are undone from the journal.
TEST_F(XbaseTableTest, ChangesWrittenOutBeforeTheEndAreCommittedOrUndone) {
  // With 2000 bytes, pending changes are written out, journal first, many records before each
  // failure below.
  flush_threshold_ = 2000;
  const std::string dbf = file_bytes(folder_ / "clientes.dbf");
  const std::string journal = (folder_ / "clientes.dbf-journal").string();
  struct Failing {
    const char* sql;
    const char* error;
  };
  // Each case fails after earlier rows were changed: an overflow at rowid 150, a bad date after 99
  // appends, and an overlong name at rowid 190.
  const Failing failing[] = {
      {"UPDATE CLIENTES SET CANTIDAD = CASE WHEN rowid < 150 THEN rowid ELSE 9999999 END, "
       "OBSERV = 'x'",
       "numeric field overflow"},
      {"INSERT INTO CLIENTES (CODIGO, FECHA) SELECT CODIGO, CASE WHEN rowid < 100 THEN "
       "'2024-01-01' ELSE 'no date' END FROM CLIENTES",
       "not a date"},
      {"UPDATE CLIENTES SET NOMBRE = CASE WHEN rowid < 190 THEN 'n' ELSE CAST(1e300 AS TEXT) || "
       "'too long for thirty characters' END",
       "too"},
  };
  for (const Failing& f : failing) {
    SCOPED_TRACE(f.sql);
    EXPECT_NE(run(true, f.sql).find(f.error), std::string::npos);
    // difference is used instead of plain equality because undone appends may still leave the
    // header's date and flag rewritten.
    EXPECT_EQ(difference(file_bytes(folder_ / "clientes.dbf"), dbf), -1);
    // A finished statement, whether committed or undone, leaves no journal.
    EXPECT_FALSE(fs::exists(journal));
  }

  std::string total = run(true, "SELECT SUM(CANTIDAD) FROM CLIENTES");
  std::string live = run(true, "SELECT COUNT(*) FROM CLIENTES");
  EXPECT_EQ(run(true, "UPDATE CLIENTES SET CANTIDAD = CANTIDAD + 1"), "");
  EXPECT_EQ(std::stoll(run(true, "SELECT SUM(CANTIDAD) FROM CLIENTES")),
            std::stoll(total) + std::stoll(live));
  EXPECT_EQ(run(true, "INSERT INTO CLIENTES SELECT * FROM CLIENTES WHERE rowid <= 3"), "");
  EXPECT_EQ(run(false, "SELECT COUNT(*) FROM CLIENTES"), "203");
  // Rowid 201 is an appended copy, so this updates memos of an original and of a new record in one
  // statement.
  EXPECT_EQ(run(false, "UPDATE CLIENTES SET OBSERV = 'nota nueva' WHERE rowid IN (1, 201)"), "");
  EXPECT_EQ(run(true, "SELECT group_concat(OBSERV, '|') FROM CLIENTES WHERE rowid IN (1, 201)"),
            "nota nueva|nota nueva");
  // The successful statements also removed their journal.
  EXPECT_FALSE(fs::exists(journal));
}

// Appends beyond one bulk write arrive whole and in order.
TEST_F(XbaseTableTest, LargeAppendsArriveWhole) {
  // With their memos (written record by record), then without (written in bulk).
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(run(false, "INSERT INTO CLIENTES SELECT * FROM CLIENTES"), "");
  // The three copies with memos take 200 records to 1600. These three inserts without OBSERV take
  // 1600 to 12800.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(
        run(false, "INSERT INTO CLIENTES (CODIGO, IMPORTE) SELECT CODIGO, IMPORTE FROM CLIENTES"),
        "");
  EXPECT_EQ(run(false, "SELECT COUNT(*) FROM CLIENTES"), "12800");
  // After the first insert, rows 201 to 400 copy 1 to 200; after the second, 401 to 800 copy 1 to
  // 400; after the third, 801 to 1600 copy 1 to 800. So row a+800 is a copy of row a for all 800
  // of them.
  EXPECT_EQ(run(false,
                "SELECT COUNT(*) FROM CLIENTES a JOIN CLIENTES b ON b.rowid = a.rowid + 800 "
                "WHERE a.rowid <= 800 AND a.CODIGO = b.CODIGO AND a.OBSERV = b.OBSERV"),
            "800");
  // Rows 6401 to 12800 copy rows 1 to 6400 with only CODIGO and IMPORTE, so their memos are empty.
  EXPECT_EQ(run(false,
                "SELECT COUNT(*) FROM CLIENTES a JOIN CLIENTES b ON b.rowid = a.rowid + 6400 "
                "WHERE a.CODIGO = b.CODIGO AND a.IMPORTE = b.IMPORTE AND b.OBSERV = ''"),
            "6400");
}

// A writer killed with changes written out: the next open puts the table back.
TEST_F(XbaseTableTest, AJournalLeftByAKilledWriterIsUndoneAtTheNextOpen) {
  const fs::path dbf = folder_ / "clientes.dbf";
  const std::string before = file_bytes(dbf);
  const fs::path crashed = folder_ / "crashed";
  fs::create_directories(crashed);
  {
    auto table = XbaseTable::open(dbf.string());
    // A threshold of 1 makes earlier changes get written out, with the journal, while the
    // statement is still open.
    table->set_flush_threshold(1);
    table->begin();
    const std::size_t cantidad = 6, observ = 10;
    // Starting at 1 and stepping by 7 up to 120 changes 18 records: 1, 8, … 120.
    for (std::uint32_t r = 1; r <= 120; r += 7) table->put(r, cantidad, "  999");
    table->put(2, observ, "memo of a statement that never ended");
    table->set_deleted(3, true);
    std::uint32_t added = table->append();
    table->put(added, 0, "NUEVO ");
    table->put(4, cantidad, "  123");  // pending, not written out
    // The journal's presence and the changed bytes show that changes reached the disk before any
    // commit.
    ASSERT_TRUE(fs::exists(folder_ / "clientes.dbf-journal"));
    ASSERT_NE(difference(file_bytes(dbf), before), -1);
    // What the disk holds at this moment is what a killed process leaves.
    for (const char* name : {"clientes.dbf", "clientes.fpt", "clientes.dbf-journal"})
      fs::copy_file(folder_ / name, crashed / name);
    // Rolling back the live table must restore the original, which the check after the block
    // confirms.
    table->rollback();
  }
  EXPECT_EQ(difference(file_bytes(dbf), before), -1);

  // Opening the copy that still has a journal undoes the written changes, including the append, so
  // the count is back to 200 and the journal is removed.
  auto recovered = XbaseTable::open((crashed / "clientes.dbf").string());
  EXPECT_FALSE(fs::exists(crashed / "clientes.dbf-journal"));
  EXPECT_EQ(recovered->record_count(), 200u);
  // The table is released first so the file is closed when its bytes are read.
  recovered.reset();
  EXPECT_EQ(difference(file_bytes(crashed / "clientes.dbf"), before), -1);
}

// Journals that are not this table's, or cut short before any record was saved.
TEST_F(XbaseTableTest, DamagedOrEmptyJournals) {
  const fs::path dbf = folder_ / "clientes.dbf";
  const fs::path journal = folder_ / "clientes.dbf-journal";
  const std::string before = file_bytes(dbf);
  {
    // A journal too short to hold a header is discarded, and the open succeeds.
    std::ofstream(journal, std::ios::binary) << "RNV";  // cut inside the header
  }
  EXPECT_NO_THROW(XbaseTable::open(dbf.string()));
  EXPECT_FALSE(fs::exists(journal));
  {
    // Content that is not a journal makes open throw and keeps both the journal and the table
    // untouched.
    std::ofstream(journal, std::ios::binary) << std::string(16, 'z');  // something else
  }
  EXPECT_THROW(XbaseTable::open(dbf.string()), xbase::Error);
  EXPECT_TRUE(fs::exists(journal));
  EXPECT_EQ(file_bytes(dbf), before);
}

}  // namespace
}  // namespace odbc::vtab
