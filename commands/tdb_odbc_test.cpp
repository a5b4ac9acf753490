// The query cursor through the driver manager: column description, the value of each column
// type, the first-row rule of conditions, failures that leave an empty cursor, and the cursor's
// lifetime against its connection's.
#include "commands/tdb_odbc.h"

#include <gtest/gtest.h>

#include "commands/csql_odbc.h"
#include "commands/odbc_test_util.h"
#include "xbase/date.h"
#include "xbase/dbf_header.h"
#include "xbase/table.h"

namespace renova {
namespace {

using testing::OdbcTest;

std::string stamp_bytes(xbase::JulianDay day, std::uint32_t milliseconds) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[std::size_t(i)] = char(std::uint32_t(day) >> (8 * i));
    bytes[std::size_t(4 + i)] = char(milliseconds >> (8 * i));
  }
  return bytes;
}

class TDbOdbcTest : public OdbcTest {
 protected:
  void SetUp() override {
    OdbcTest::SetUp();
    xbase::Table::create(file("T.dbf"), {{"CODIGO", 'C', 6, 0},
                                         {"SALDO", 'N', 8, 2},
                                         {"ALTA", 'D', 8, 0},
                                         {"ACTIVO", 'L', 1, 0},
                                         {"NOTA", 'M', 10, 0}});
    auto t = xbase::Table::open(file("T.dbf"), false);
    struct Row {
      const char* codigo;
      double saldo;
      int y, m, d;
      bool activo;
      const char* nota;
      bool deleted;
    } rows[] = {{"A001", 20, 2024, 3, 15, true, "nota uno", false},
                {"A002", 1, 0, 0, 0, false, "", true},
                {"A003", 3.5, 2020, 2, 29, true,
                 "L\xednea 1\r\nL\xednea 2 con un texto bastante largo para el memo", false}};
    for (const Row& r : rows) {
      ASSERT_TRUE(t->append_blank());
      t->put_text(1, r.codigo);
      t->put_number(2, r.saldo);
      t->put_date(3, xbase::julian_from_ymd(r.y, r.m, r.d));
      t->put_logical(4, r.activo);
      t->put_text(5, r.nota);
      if (r.deleted) t->delete_record();
    }
    ASSERT_TRUE(t->append_blank());  // A004: every other field left blank
    t->put_text(1, "A004");
    t->close();
    // The table layer does not create date-time fields: S is written byte by byte.
    std::vector<xbase::DbfField> fields = xbase::fields_from_specs({{"CODIGO", 'C', 4, 0}});
    fields.push_back({"MOMENTO", 'T', 8, 0, 0, 5});
    std::vector<std::uint8_t> bytes = xbase::build_dbf_header(fields, 2024, 1, 2);
    bytes[4] = 1;
    std::string record = " S001" + stamp_bytes(xbase::julian_from_ymd(2023, 12, 31), 83000000);
    bytes.insert(bytes.end(), record.begin(), record.end());
    bytes.push_back(0x1A);
    xbase::testing::write_bytes(file("S.dbf"), std::string(bytes.begin(), bytes.end()));
    jet_.SQLHarbour(folder());
    fox_.SQLFoxPro(folder());
    ASSERT_TRUE(jet_.lSuccess);
    ASSERT_TRUE(fox_.lSuccess);
  }

  CSqlOdbc jet_;
  CSqlOdbc fox_;
};

TEST_F(TDbOdbcTest, DescribesTheColumnsAndConvertsTheFirstRow) {
  auto c =
      TDbOdbc::New("SELECT codigo, SALDO, ALTA, ACTIVO, NOTA FROM T WHERE CODIGO = 'A003'", &fox_);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->lError);
  ASSERT_EQ(c->nFields, 5);
  struct Want {
    const char* name;
    char letter;
    int sql_type;
    int length;
    int decimals;
  } want[] = {{"CODIGO", 'C', 1, 6, 0},
              {"SALDO", 'N', 2, 8, 2},
              {"ALTA", 'D', 9, 10, 0},
              {"ACTIVO", 'L', -7, 1, 0},
              {"NOTA", 'M', -1, -1, 0}};
  for (int i = 0; i < 5; ++i) {
    const TDbOdbcField& f = c->aFields[std::size_t(i)];
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(f.cName, want[i].name);
    EXPECT_EQ(f.cType, want[i].letter);
    EXPECT_EQ(f.nSqlType, want[i].sql_type);
    if (want[i].length >= 0) {
      EXPECT_EQ(f.nLen, want[i].length);
    }
    EXPECT_LE(f.nLen, 32767);
    EXPECT_EQ(f.nDec, want[i].decimals);
    EXPECT_EQ(f.nCType, 1);
  }
  EXPECT_EQ(c->nRecno, 1);
  EXPECT_FALSE(c->lBof);
  EXPECT_FALSE(c->Eof());
  // Character text is padded to the column length plus one.
  EXPECT_EQ(c->FieldGet(1).str(), "A003   ");
  EXPECT_TRUE(c->FieldGet(2).is_numeric());
  EXPECT_DOUBLE_EQ(c->FieldGet(2).as_double(), 3.5);
  EXPECT_EQ(c->FieldGet(2).decimals(), 2);
  EXPECT_EQ(c->FieldGet(3).type(), xbase::ValueType::Character);  // a date column is its text
  EXPECT_EQ(c->FieldGet(3).str(), "2020-02-29");
  EXPECT_TRUE(c->FieldGet(4).as_logical());
  EXPECT_EQ(c->FieldGet(5).type(), xbase::ValueType::Memo);
  EXPECT_EQ(c->FieldGet(5).str(),
            "L\xednea 1\r\nL\xednea 2 con un texto bastante largo para el memo");
  EXPECT_EQ(c->aDataNull, std::vector<bool>(5, false));
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(c->aDataOrg[std::size_t(i)].str(), c->aBuffer[std::size_t(i)].str());
  EXPECT_TRUE(c->aFldPrimary.empty());
  EXPECT_TRUE(c->aIndex.empty());
  EXPECT_THROW(c->FieldGet(0), xbase::Error);
  EXPECT_THROW(c->FieldGet(6), xbase::Error);

  // GoTop fetches the same first row again.
  c->GoTop();
  EXPECT_EQ(c->nRecno, 1);
  EXPECT_EQ(c->FieldGet(1).str(), "A003   ");
  EXPECT_TRUE(fox_.aErrors.empty());

  // A timestamp column is fetched as the timestamp structure and delivers a date. (The driver
  // does not yet decode date-time fields, so only the description and the type are checked.)
  auto s = TDbOdbc::New("SELECT MOMENTO FROM S", &fox_);
  ASSERT_EQ(s->nFields, 1);
  EXPECT_EQ(s->aFields[0].cType, 'D');
  EXPECT_EQ(s->aFields[0].nSqlType, 11);
  EXPECT_EQ(s->aFields[0].nCType, 11);
  EXPECT_EQ(s->FieldGet(1).type(), xbase::ValueType::Date);
}

TEST_F(TDbOdbcTest, ConditionsHoldOnAFirstRowWhoseFirstColumnIsNotZero) {
  struct Case {
    bool fox;
    const char* query;
    bool holds;
    bool fails;
  } cases[] = {
      {false, "SELECT COUNT(*) FROM T WHERE SALDO > 10", true, false},
      {false, "SELECT COUNT(*) FROM T WHERE SALDO > 1000", false, false},
      {false, "SELECT COUNT(*) FROM T WHERE CODIGO = 'A002'", false, false},  // deleted: hidden
      {true, "SELECT COUNT(*) FROM T WHERE CODIGO = 'A002'", true, false},    // seen by VFP
      {false, "SELECT SALDO FROM T WHERE CODIGO = 'ZZZ'", false, false},      // no row
      {false, "SELECT SALDO FROM T WHERE CODIGO = 'A004'", false, false},     // NULL reads 0
      {false, "SELECT 1 FROM T", true, false},
      {false, "SELECT COUNT(*) FROM NOTABLE", false, true},
      {true, "SELECT COUNT(*) FROM T WHERE", false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.query);
    CSqlOdbc& o = k.fox ? fox_ : jet_;
    o.aErrors.clear();
    auto c = TDbOdbc::New(k.query, &o);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(condition_holds(*c), k.holds);
    EXPECT_EQ(c->lError, k.fails);
    // A query that fails to run leaves one entry on the connection and nothing else.
    EXPECT_EQ(o.aErrors.size(), k.fails ? 1u : 0u);
    if (k.fails) {
      EXPECT_EQ(o.aErrors[0].cOperation, "TDbOdbc:New() SQLExecDirect");
      EXPECT_EQ(o.aErrors[0].cWhere.rfind("On Procedure: TESTBODY Line: ", 0), 0u);
      EXPECT_EQ(o.aErrors[0].cDiagnostic.rfind("Class: ", 0), 0u);
    }
    c->End();
  }
  EXPECT_TRUE(ui().shown.empty());
}

TEST_F(TDbOdbcTest, ConditionOnAColumnThatIsNoNumberRaisesTheComparisonsError) {
  for (const char* query : {"SELECT CODIGO FROM T", "SELECT ACTIVO FROM T"}) {
    SCOPED_TRACE(query);
    auto c = TDbOdbc::New(query, &jet_);
    try {
      condition_holds(*c);
      ADD_FAILURE() << "no error raised";
    } catch (const xbase::Error& e) {
      EXPECT_EQ(e.genCode, xbase::kGenArg);
    }
  }
  // Without a row nothing is compared.
  auto none = TDbOdbc::New("SELECT CODIGO FROM T WHERE CODIGO = 'ZZZ'", &jet_);
  EXPECT_FALSE(condition_holds(*none));
}

TEST_F(TDbOdbcTest, NullsAndEmptyResultsGiveBlankValues) {
  auto none =
      TDbOdbc::New("SELECT CODIGO, SALDO, ALTA, ACTIVO, NOTA FROM T WHERE CODIGO = 'ZZZ'", &jet_);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->Eof());
  EXPECT_TRUE(none->lBof);
  EXPECT_EQ(none->nRecno, 0);
  EXPECT_EQ(none->FieldGet(1).type(), xbase::ValueType::Character);
  EXPECT_EQ(none->FieldGet(1).str(), "");
  EXPECT_EQ(none->FieldGet(2).as_double(), 0);
  EXPECT_EQ(none->FieldGet(3).as_date(), xbase::kEmptyDate);
  EXPECT_FALSE(none->FieldGet(4).as_logical());
  EXPECT_EQ(none->FieldGet(5).type(), xbase::ValueType::Memo);
  EXPECT_EQ(none->FieldGet(5).str(), "");

  // Jet reads blank fields as NULL: fetched as empty text, then converted (a logical reads
  // true, since only a first character "0" makes it false).
  jet_.aErrors.clear();
  auto blank = TDbOdbc::New("SELECT SALDO, ALTA, ACTIVO FROM T WHERE CODIGO = 'A004'", &jet_);
  ASSERT_NE(blank, nullptr);
  EXPECT_FALSE(blank->Eof());
  EXPECT_EQ(blank->aDataNull, (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(blank->FieldGet(1).is_numeric());
  EXPECT_EQ(blank->FieldGet(1).as_double(), 0);
  EXPECT_EQ(blank->FieldGet(2).str(), "");
  EXPECT_TRUE(blank->FieldGet(3).as_logical());
  EXPECT_TRUE(jet_.aErrors.empty());
}

TEST_F(TDbOdbcTest, OnlyQueriesRunAndOnlyOnAConnection) {
  EXPECT_EQ(TDbOdbc::New("SELECT 1 FROM T", nullptr), nullptr);
  auto lower = TDbOdbc::New("select count(*) from t", &jet_);
  EXPECT_TRUE(condition_holds(*lower));
  auto table = TDbOdbc::New("T", &jet_);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->Eof());
  EXPECT_TRUE(table->lError);
  EXPECT_EQ(table->hStmt, nullptr);
  ASSERT_EQ(jet_.aErrors.size(), 1u);
  EXPECT_TRUE(ui().shown.empty());
}

TEST_F(TDbOdbcTest, FailureRaisesWhenTheConnectionAborts) {
  jet_.lAbort = true;
  EXPECT_THROW(TDbOdbc::New("SELECT COUNT(*) FROM NOTABLE", &jet_), xbase::Error);
  EXPECT_EQ(jet_.aErrors.size(), 1u);
  // The connection is still usable, and the failed cursor left no handle behind.
  jet_.lAbort = false;
  auto c = TDbOdbc::New("SELECT COUNT(*) FROM T", &jet_);
  EXPECT_TRUE(condition_holds(*c));
  EXPECT_EQ(c->FieldGet(1).as_integer(), 3);
}

TEST_F(TDbOdbcTest, CursorEndedBeforeOrAfterItsConnection) {
  // Ended in the usual order.
  auto first = TDbOdbc::New("SELECT COUNT(*) FROM T", &jet_);
  ASSERT_NE(first->hStmt, nullptr);
  first->End();
  EXPECT_EQ(first->hStmt, nullptr);
  EXPECT_TRUE(first->aFields.empty());
  EXPECT_TRUE(first->aBuffer.empty());
  EXPECT_THROW(first->FieldGet(1), xbase::Error);
  first->End();

  // The connection closed under an open cursor takes the cursor's statement with it.
  auto second = TDbOdbc::New("SELECT COUNT(*) FROM T", &jet_);
  jet_.End();
  EXPECT_EQ(second->hStmt, nullptr);
  EXPECT_EQ(second->oOdbc, nullptr);
  second->GoTop();  // nothing to fetch from: blank values, no crash
  EXPECT_EQ(second->nRecno, 0);
  second->End();

  // The connection object destroyed first.
  std::unique_ptr<TDbOdbc> third;
  {
    CSqlOdbc o;
    o.SQLHarbour(folder());
    third = TDbOdbc::New("SELECT COUNT(*) FROM T", &o);
    EXPECT_TRUE(condition_holds(*third));
  }
  EXPECT_EQ(third->oOdbc, nullptr);
  third.reset();
}

}  // namespace
}  // namespace renova
