/*
 * Checks the registered functions by running one SELECT per case on a fresh in-memory connection
 * set up for the given dialect. Each case compares the text of the first column of the first row
 * with an expected string. NULL shows as "~", and failures show as the engine's message after
 * "prepare: " or "error: ".
 */
#include "odbc/engine/functions.h"

#include <gtest/gtest.h>

namespace odbc::engine {
namespace {

// The first column of the first row of a query on a connection with the dialect's functions.
std::string eval(const std::string& sql, sql::Dialect dialect) {
  // Each call opens and closes its own database, so no state carries from one case to the next.
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  register_functions(db, dialect);
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    out = std::string("prepare: ") + sqlite3_errmsg(db);
  } else if (sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(stmt, 0);
    // "~" stands for NULL because sqlite3_column_text returns a null pointer for it.
    out = t ? reinterpret_cast<const char*>(t) : "~";
  } else {
    // When a function calls sqlite3_result_error, stepping fails and sqlite3_errmsg carries that
    // function's message, as in "error: type mismatch in +".
    out = std::string("error: ") + sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

TEST(Functions, ComputeWhatTheDialectsMean) {
  // Only like() differs between the dialects at registration, so J and F matter only for the LIKE
  // cases.
  constexpr auto J = sql::Dialect::kJet;
  constexpr auto F = sql::Dialect::kFoxPro;
  struct Case {
    sql::Dialect dialect;
    const char* sql;
    const char* result;
  } cases[] = {
      {J, "SELECT xb_add('ab', 'cd')", "abcd"},
      {J, "SELECT xb_add(1, 2.5)", "3.5"},
      {J, "SELECT xb_add('2024-02-28', 2)", "2024-03-01"},
      {J, "SELECT xb_add(NULL, 'x')", "~"},
      {J, "SELECT xb_add('x', 1)", "error: type mismatch in +"},
      {J, "SELECT xb_concat(NULL, 'x') || xb_concat(5, NULL)", "x5"},
      {J, "SELECT xb_concat(NULL, NULL) IS NULL", "1"},
      {F, "SELECT xb_sub('ab  ', 'cd ') || '|'", "abcd   |"},
      {F, "SELECT xb_sub('2024-03-01', '2024-02-28')", "2"},
      {J,
       "SELECT upper('\xC3\xB1"
       "a\xC3\xA9\xC3\xA2')",
       "\xC3\x91"
       "A\xC3\x89\xC3\xA2"},  // â has no upper case
      {J, "SELECT lower('\xC3\x91')", "\xC3\xB1"},
      {J, "SELECT jet_instr('abcABC', 'C')", "3"},
      {J, "SELECT jet_instr(4, 'abcABC', 'C', 0)", "6"},
      {F, "SELECT vfp_at('b', 'abcb', 2)", "4"},
      {J, "SELECT jet_str(5) || '|' || jet_str(-5)", " 5|-5"},
      {F, "SELECT vfp_str(3.456, 8, 2)", "    3.46"},
      {F, "SELECT vfp_str(123456, 3)", "***"},
      {J, "SELECT xb_val('  12.5abc')", "12.5"},
      {J, "SELECT jet_round(2.5) || '|' || jet_round(3.5) || '|' || jet_round(0.125, 2)",
       "2|4|0.12"},
      {F, "SELECT vfp_mod(-7, 3) || '|' || vfp_mod(7, -3)", "2|-2"},
      {F,
       "SELECT vfp_empty('   ') || vfp_empty(0) || vfp_empty('') || vfp_empty('a') || "
       "vfp_empty(NULL)",
       "11100"},
      {F, "SELECT vfp_dtos('2024-03-15') || '|' || vfp_dtos('') || '|'", "20240315|        |"},
      {F, "SELECT vfp_padl('ab', 5, '0') || vfp_padr('abcdef', 3)", "000ababc"},
      {J, "SELECT xb_left('abcdef', 2) || xb_right('abcdef', 2)", "abef"},
      {J, "SELECT xb_chr(209)", "\xC3\x91"},
      {J, "SELECT xb_asc('\xC3\x91')", "209"},
      {J, "SELECT length(date())", "10"},
      {J,
       "SELECT 'ma\xC3\xB1"
       "ana' LIKE 'MA\xC3\x91%'",
       "1"},
      {F,
       "SELECT 'ma\xC3\xB1"
       "ana' LIKE 'MA\xC3\x91%'",
       "0"},
      {J, "SELECT ('b1' LIKE '[a-c]_') || ('d1' LIKE '[!a-c]1')", "11"},
      {J, "SELECT 'a%b' LIKE 'a!%b' ESCAPE '!'", "1"},
      {J, "SELECT xb_space(3) || '|'", "   |"},
      {F, "SELECT length(vfp_replicate('ab', 100000000))", "error: REPLICATE result too long"},
  };
  // The streamed SQL names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(eval(c.sql, c.dialect), c.result) << c.sql;
}

}  // namespace
}  // namespace odbc::engine
