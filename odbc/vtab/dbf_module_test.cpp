/*
 * Tests the dbf virtual-table module end to end on an in-memory SQLite connection. Each test
 * builds a Db whose opener hands out a fresh four-record MemoryTable, runs SQL against the
 * CLIENTES virtual table, and checks either the query text or the bytes the table stores. A single
 * Jet flag switches the codec, the visibility of deleted records and the character collation
 * together. Failure tests arm MemoryTable::fail_after_puts before a write, then compare the whole
 * table with its state before the statement.
 */
#include "odbc/vtab/dbf_module.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

#include "odbc/vtab/memory_table.h"
#include "xbase/error.h"

namespace odbc::vtab {
namespace {

// Four records: a live one, one marked deleted, one with blank values, one with accented text.
std::unique_ptr<MemoryTable> clientes() {
  auto t = std::make_unique<MemoryTable>(std::vector<Column>{{"CODIGO", 'C', 6, 0},
                                                             {"NOMBRE", 'C', 10, 0},
                                                             {"SALDO", 'N', 8, 2},
                                                             {"ALTA", 'D', 8, 0},
                                                             {"ACTIVO", 'L', 1, 0}});
  // The puts are bracketed by begin and commit. Record numbers start at 1, so the rowids below run
  // from 1 to 4 in the order the records are added.
  t->begin();
  auto add = [&](const char* codigo, const char* nombre, const char* saldo, const char* alta,
                 const char* activo, bool deleted) {
    std::uint32_t r = t->append();
    t->put(r, 0, codigo);
    t->put(r, 1, nombre);
    t->put(r, 2, saldo);
    t->put(r, 3, alta);
    t->put(r, 4, activo);
    if (deleted) t->set_deleted(r, true);
  };
  add("A001", "LOPEZ", "   12.50", "20240315", "T", false);
  // Record 2 is marked deleted: Jet scans never return it, while FoxPro scans show it with
  // _deleted_ = 1.
  add("A002", "PEREZ", "    1.00", "20230101", "F", true);
  // All-blank fields: Jet reads them as NULL, FoxPro as '', 0 and false.
  add("A003", "", "", "", " ", false);
  // \xCD is a Windows-1252 byte, which queries return as the two-byte UTF-8 sequence in the
  // expected rows.
  add("A004",
      "GARC\xCD"
      "A",
      "   -3.25", "20200229", "T", false);
  t->commit();
  return t;
}

class Db {
 public:
  // One flag sets the codec, whether deleted records show and the collation, so each case tests a
  // whole dialect.
  explicit Db(bool jet) {
    context_.codec.jet = jet;
    context_.show_deleted = !jet;
    context_.collation = jet ? kCaseInsensitiveCollation : "RTRIM";
    // The lambda captures this, so a Db must not be copied or moved. Any path other than
    // clientes.dbf throws, which UnknownFileFailsCreation relies on. It also keeps the table
    // pointer so tests can inspect stored bytes.
    context_.opener = [this](const std::string& path) -> std::unique_ptr<TableSource> {
      if (path != "clientes.dbf") throw xbase::Error("no such file").file(path);
      auto t = clientes();
      table = t.get();
      return t;
    };
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    EXPECT_EQ(register_dbf_module(db_, &context_), SQLITE_OK);
    // Creating the virtual table is what calls the opener, so table is null before this line.
    EXPECT_EQ(exec(create_table_sql("CLIENTES", "clientes.dbf")), "");
  }
  ~Db() { sqlite3_close(db_); }

  // "" or the error message.
  std::string exec(const std::string& sql) {
    char* error = nullptr;
    sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    return message;
  }

  // The rows of a query, columns joined by '|', rows by ';'; NULL as "~".
  std::string query(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      return sqlite3_errmsg(db_);
    std::string out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      if (!out.empty()) out += ";";
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i) out += "|";
        const unsigned char* text = sqlite3_column_text(stmt, i);
        // NULL is rendered as "~" so it can be told apart from an empty string.
        out += text ? reinterpret_cast<const char*>(text) : "~";
      }
    }
    sqlite3_finalize(stmt);
    return out;
  }

  MemoryTable* table = nullptr;

 private:
  ModuleContext context_;
  sqlite3* db_ = nullptr;
};

TEST(DbfModule, ReadsEachDialectsValues) {
  struct Case {
    bool jet;
    const char* sql;
    const char* rows;
  } cases[] = {
      // Jet: trailing blanks trimmed, blanks read as NULL, deleted records invisible.
      {true, "SELECT CODIGO, NOMBRE, SALDO, ALTA, ACTIVO FROM CLIENTES",
       "A001|LOPEZ|12.5|2024-03-15|1;A003||~|~|~;A004|GARC\xC3\x8D"
       "A|-3.25|2020-02-29|1"},
      {true,
       "SELECT COUNT(*) FROM CLIENTES WHERE NOMBRE = 'garc\xC3\xAD"
       "a'",
       "1"},
      {true, "SELECT COUNT(*) FROM CLIENTES WHERE CODIGO > 'a001'", "2"},
      {true, "SELECT CODIGO FROM CLIENTES WHERE rowid = 4", "A004"},
      {true, "SELECT CODIGO FROM CLIENTES WHERE rowid = 2", ""},
      // FoxPro with deleted records shown: padded text, blanks as '', 0 and false.
      {false,
       "SELECT CODIGO || '|', SALDO, ALTA, ACTIVO, _deleted_ FROM CLIENTES WHERE rowid IN (2, 3)",
       "A002  ||1.0|2023-01-01|0|1;A003  ||0||0|0"},
      {false, "SELECT COUNT(*) FROM CLIENTES WHERE CODIGO = 'A001' AND NOMBRE = 'LOPEZ'", "1"},
      {false, "SELECT COUNT(*) FROM CLIENTES WHERE NOMBRE = 'lopez'", "0"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh Db and table, so no case sees another case's data.
    Db db(c.jet);
    EXPECT_EQ(db.query(c.sql), c.rows) << c.sql;
  }
}

TEST(DbfModule, EqualityLookupsMatchWhatAScanFinds) {
  struct Case {
    bool jet;
    const char* where;
    const char* count;
  } cases[] = {
      {true, "CODIGO = 'a001'", "1"},
      {true, "CODIGO = 'A002'", "0"},  // deleted: hidden on Jet
      {false, "CODIGO = 'A002'", "1"},
      {false, "CODIGO = 'A001  '", "1"},
      {false, "NOMBRE = 'lopez'", "0"},
      {true,
       "NOMBRE = 'garc\xC3\xAD"
       "a'",
       "1"},
      {true, "SALDO = 12.5", "1"},
      {true, "SALDO = '12.5'", "1"},
      {true, "ACTIVO = 1", "2"},
      {true, "ALTA = '2020-02-29'", "1"},
      {false, "ALTA = ''", "1"},
      {true, "SALDO = (SELECT b.SALDO FROM CLIENTES b WHERE b.CODIGO = CLIENTES.CODIGO)", "2"},
  };
  for (const auto& c : cases) {
    Db db(c.jet);
    EXPECT_EQ(db.query(std::string("SELECT COUNT(*) FROM CLIENTES WHERE ") + c.where), c.count)
        << c.where;
  }
  // A change made by the connection is seen by its next lookup.
  Db db(true);
  // The first lookup runs before the change. Db never raises context_.statement, so the later
  // counts show that a change made by this connection is visible without a new statement number.
  ASSERT_EQ(db.query("SELECT COUNT(*) FROM CLIENTES WHERE CODIGO = 'A001'"), "1");
  ASSERT_EQ(db.exec("UPDATE CLIENTES SET CODIGO = 'Z9' WHERE CODIGO = 'A001'"), "");
  EXPECT_EQ(db.query("SELECT COUNT(*) FROM CLIENTES WHERE CODIGO = 'A001'"), "0");
  // Under Jet's ESWIN_CI collation, 'z9' matches the stored 'Z9'.
  EXPECT_EQ(db.query("SELECT COUNT(*) FROM CLIENTES WHERE CODIGO = 'z9'"), "1");
}

// Each statement's result is checked by a follow-up query. For example, SALDO 12.50 * 2 reads back
// as 25.0, and the Jet self-copy doubles the 3 visible records to 6.
TEST(DbfModule, WritesThroughTheTable) {
  struct Case {
    bool jet;
    const char* statement;
    const char* check;
    const char* rows;
  } cases[] = {
      {true, "UPDATE CLIENTES SET SALDO = SALDO * 2, NOMBRE = 'x' WHERE CODIGO = 'A001'",
       "SELECT NOMBRE, SALDO FROM CLIENTES WHERE CODIGO = 'A001'", "x|25.0"},
      {true, "DELETE FROM CLIENTES WHERE CODIGO = 'A003'", "SELECT COUNT(*) FROM CLIENTES", "2"},
      {true, "INSERT INTO CLIENTES (CODIGO, ALTA, ACTIVO) VALUES ('B1', '31/12/2024', TRUE)",
       "SELECT rowid, CODIGO, SALDO, ALTA, ACTIVO FROM CLIENTES WHERE CODIGO = 'B1'",
       "5|B1|~|2024-12-31|1"},
      {true, "INSERT INTO CLIENTES SELECT * FROM CLIENTES", "SELECT COUNT(*) FROM CLIENTES", "6"},
      // Dates as statements carry them: ISO, YYYYMMDD, and day first with two or four year digits.
      {true,
       "INSERT INTO CLIENTES (CODIGO, ALTA) VALUES ('D1', '2013-04-15 10:00:00'), ('D2', "
       "'20130415'), "
       "('D3', '15-04-13'), ('D4', '15.04.1913'), ('D5', '01/02/30')",
       "SELECT group_concat(ALTA, ' ') FROM CLIENTES WHERE CODIGO LIKE 'D%'",
       "2013-04-15 2013-04-15 2013-04-15 1913-04-15 1930-02-01"},
      // FoxPro: the deleted record is changed and keeps its mark; copies arrive as live records.
      {false, "UPDATE CLIENTES SET SALDO = 7", "SELECT SUM(SALDO), SUM(_deleted_) FROM CLIENTES",
       "28.0|1"},
      {false, "INSERT INTO CLIENTES SELECT * FROM CLIENTES WHERE _deleted_",
       "SELECT COUNT(*), SUM(_deleted_) FROM CLIENTES", "5|1"},
  };
  for (const auto& c : cases) {
    // In the FoxPro cases all 4 records are visible, so SET SALDO = 7 sums to 28.0, and copying
    // the one deleted record gives 5 records with still only 1 marked.
    Db db(c.jet);
    EXPECT_EQ(db.exec(c.statement), "") << c.statement;
    EXPECT_EQ(db.query(c.check), c.rows) << c.statement;
  }
  Db db(true);
  ASSERT_EQ(db.exec("UPDATE CLIENTES SET NOMBRE = 'N\xC3\x91' WHERE CODIGO = 'A001'"), "");
  // The Ñ is stored as the single byte \xD1 and padded with blanks to NOMBRE's width of 10.
  EXPECT_EQ(db.table->get(1, 1), "N\xD1        ");  // stored as Windows-1252, padded
  ASSERT_EQ(db.exec("DELETE FROM CLIENTES WHERE CODIGO = 'A004'"), "");
  // DELETE only marks the record, so the file still holds 4 records.
  EXPECT_TRUE(db.table->deleted(4));
  EXPECT_EQ(db.table->record_count(), 4u);
}

// Each case must fail with the given message text and leave every row and the record count
// unchanged. For example, 12.50 + 1000000 needs 10 characters in SALDO's width of 8, and
// '1-2-2024' fits none of the accepted date layouts.
TEST(DbfModule, FailedStatementLeavesTheTableAsItWas) {
  struct Case {
    const char* statement;
    const char* error;
    int fail_after = -1;
  } cases[] = {
      {"UPDATE CLIENTES SET SALDO = SALDO + 1000000", "numeric field overflow"},
      {"UPDATE CLIENTES SET NOMBRE = 'ABCDEFGHIJKLMNOP' WHERE CODIGO > 'A001'", "too long"},
      {"UPDATE CLIENTES SET ALTA = 'mañana'", "is not a date"},
      {"UPDATE CLIENTES SET ALTA = '30-02-24'", "is not a date"},
      {"UPDATE CLIENTES SET ALTA = '1-2-2024'", "is not a date"},
      {"UPDATE CLIENTES SET SALDO = 'abc'", "is not a number"},
      {"UPDATE CLIENTES SET SALDO = 1, NOMBRE = 'z'", "injected", 3},
      {"INSERT INTO CLIENTES SELECT * FROM CLIENTES", "injected", 6},
      {"UPDATE CLIENTES SET rowid = 9 WHERE rowid = 1", "cannot be changed"},
  };
  for (const auto& c : cases) {
    Db db(true);
    std::string before = db.query("SELECT rowid, * FROM CLIENTES");
    // fail_after is -1 for cases that fail on their own values rather than on an injected error.
    db.table->fail_after_puts(c.fail_after);
    EXPECT_NE(db.exec(c.statement).find(c.error), std::string::npos) << c.statement;
    EXPECT_EQ(db.query("SELECT rowid, * FROM CLIENTES"), before) << c.statement;
    // A record count of 4 shows that records appended by a failed INSERT are removed as well.
    EXPECT_EQ(db.table->record_count(), 4u);
  }
}

// Statement-level undo inside an open transaction. The first UPDATE and the N1 insert stay, while
// the failed copy and the failed UPDATE are undone.
TEST(DbfModule, FailedStatementInsideATransactionIsUndoneAlone) {
  Db db(true);
  ASSERT_EQ(db.exec("BEGIN"), "");
  ASSERT_EQ(db.exec("UPDATE CLIENTES SET SALDO = 1"), "");
  ASSERT_EQ(db.exec("INSERT INTO CLIENTES (CODIGO) VALUES ('N1')"), "");
  db.table->fail_after_puts(7);  // the copy fails on its second record
  EXPECT_NE(db.exec("INSERT INTO CLIENTES SELECT * FROM CLIENTES"), "");
  db.table->fail_after_puts(2);
  EXPECT_NE(db.exec("UPDATE CLIENTES SET SALDO = 5, NOMBRE = 'q'"), "");
  ASSERT_EQ(db.exec("COMMIT"), "");
  // Worked result: 3 live records set to 1, plus N1 with a NULL SALDO, give 4 rows and a sum of
  // 3.0. NOMBRE keeps LOPEZ because the 'q' update was undone. The record count of 5 is the 4
  // records plus N1.
  EXPECT_EQ(db.query("SELECT COUNT(*), SUM(SALDO), MAX(NOMBRE) FROM CLIENTES"), "4|3.0|LOPEZ");
  EXPECT_EQ(db.table->record_count(), 5u);
}

TEST(DbfModule, DamagedDateReadsBlankAndIsLeftAloneByUpdates) {
  Db db(true);
  db.table->begin();
  // Writes bytes directly into ALTA of record 3 (field index 3), bypassing the codec, to produce a
  // date that does not parse.
  db.table->put(3, 3, "2020022X");
  db.table->commit();
  EXPECT_EQ(db.query("SELECT ALTA FROM CLIENTES WHERE CODIGO = 'A003'"), "~");
  ASSERT_EQ(db.exec("UPDATE CLIENTES SET NOMBRE = 'z'"), "");
  // The update of NOMBRE must leave the damaged ALTA bytes exactly as they were.
  EXPECT_EQ(db.table->get(3, 3), "2020022X");
  EXPECT_EQ(db.table->get(3, 1), "z         ");
}

TEST(DbfModule, UnknownFileFailsCreation) {
  Db db(true);
  // The opener's error message reaches the caller of CREATE VIRTUAL TABLE.
  EXPECT_NE(db.exec(create_table_sql("X", "missing.dbf")).find("no such file"), std::string::npos);
}

}  // namespace
}  // namespace odbc::vtab
