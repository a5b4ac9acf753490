/*
 * Tests translate() against tables of input and expected SQL for each dialect, then check the
 * other Translation fields: the table names and the split of a Jet INSERT ... SELECT without a
 * column list. Malformed statements must raise TranslateError, and normalize_date is checked on
 * its own. A final test joins random pieces into statements and requires that each one either
 * translates or throws TranslateError, never anything else.
 */
#include "odbc/sql/translator.h"

#include <gtest/gtest.h>

namespace odbc::sql {
namespace {

// One example: the dialect to translate from, the input text and the exact SQL expected; the
// rejection table leaves out as the empty string because only the throw is checked.
struct Case {
  Dialect dialect;
  const char* in;
  const char* out;
};

// Short aliases keep each case table entry to a line or two.
constexpr Dialect J = Dialect::kJet;
constexpr Dialect F = Dialect::kFoxPro;

TEST(Translator, RewritesStatementsOfBothDialects) {
  // Cases run in order but independently, so one failing translation does not hide the others.
  const Case cases[] = {
      // Plain statements pass through unchanged.
      {J, "UPDATE CLIENTES SET X = 1 WHERE CODIGO = 'A001'",
       "UPDATE CLIENTES SET X = 1 WHERE CODIGO = 'A001'"},
      {J, "DELETE FROM CLIENTES WHERE SALDO < 0", "DELETE FROM CLIENTES WHERE SALDO < 0"},
      {J, "SELECT COUNT(*) FROM T WHERE A IN (1, 2) AND B IS NOT NULL",
       "SELECT COUNT(*) FROM T WHERE A IN (1, 2) AND B IS NOT NULL"},
      {J, "SELECT COUNT(*) FROM T WHERE A NOT IN (SELECT A FROM U) AND B BETWEEN 1 AND 5",
       "SELECT COUNT(*) FROM T WHERE A NOT IN (SELECT A FROM U) AND B BETWEEN 1 AND 5"},
      // String literals: both quotes become SQLite's single quote; quotes inside are doubled.
      {J, "UPDATE T SET A = \"it's\"", "UPDATE T SET A = 'it''s'"},
      {J, "UPDATE T SET A = 'say \"\"x\"\"'", "UPDATE T SET A = 'say \"\"x\"\"'"},
      {F, "UPDATE T SET A = [x'y], B = \"z\"", "UPDATE T SET A = 'x''y', B = 'z'"},
      // Jet brackets are names.
      {J, "UPDATE [MY T] SET [A B] = 1", "UPDATE \"MY T\" SET \"A B\" = 1"},
      // + and & by run-time typed functions; & follows Jet's null rule, + binds tighter than &.
      {J, "UPDATE T SET A = B + 'x' & C", "UPDATE T SET A = xb_concat(xb_add(B, 'x'), C)"},
      {J, "UPDATE T SET A = B + C * 2", "UPDATE T SET A = xb_add(B, C * 2)"},
      {J, "UPDATE T SET A = (B + C) * 2", "UPDATE T SET A = (xb_add(B, C)) * 2"},
      {J, "UPDATE T SET A = B - C", "UPDATE T SET A = B - C"},
      {F, "UPDATE T SET A = B - C", "UPDATE T SET A = xb_sub(B, C)"},
      {J, "SELECT A MOD 7, A \\ 2, A ^ 2 FROM T", "SELECT A % 7, xb_idiv(A, 2), pow(A, 2) FROM T"},
      {J, "SELECT COUNT(*) FROM T WHERE X AND (A) MOD 7 = 1",
       "SELECT COUNT(*) FROM T WHERE X AND (A) % 7 = 1"},
      {J, "SELECT COUNT(*) FROM T WHERE A XOR B", "SELECT COUNT(*) FROM T WHERE xb_xor(A, B)"},
      // Date literals in US order or ISO; FoxPro's blank date is the empty text.
      {J, "UPDATE T SET D = #04/15/2013#", "UPDATE T SET D = '2013-04-15'"},
      {J, "UPDATE T SET D = #2013-04-15#", "UPDATE T SET D = '2013-04-15'"},
      {F, "UPDATE T SET D = {^2013-04-15} WHERE E = {} OR F = {04/15/2013}",
       "UPDATE T SET D = '2013-04-15' WHERE E = '' OR F = '2013-04-15'"},
      {J, "SELECT {d '2013-04-15'}, {fn UCASE(A)} FROM T", "SELECT '2013-04-15', upper(A) FROM T"},
      // FoxPro logical literals and operators.
      {F, "UPDATE T SET L = .T. WHERE M = .F. .AND. !N .OR. .NOT. O",
       "UPDATE T SET L = 1 WHERE M = 0 AND NOT N OR NOT O"},
      {F, "UPDATE T SET A = .NULL. WHERE B # 1 AND C == 'x' AND D != 2",
       "UPDATE T SET A = NULL WHERE B <> 1 AND C = 'x' AND D != 2"},
      {F, "SELECT COUNT(*) FROM T WHERE 'AB' $ NOMBRE",
       "SELECT COUNT(*) FROM T WHERE xb_contains('AB', NOMBRE)"},
      // Functions renamed, and forms SQLite cannot parse (LEFT/RIGHT are join keywords there).
      {J, "UPDATE T SET A = LEFT(B, 2) & RIGHT(B, 1), C = UCASE(MID(B, 2, 3))",
       "UPDATE T SET A = xb_concat(xb_left(B, 2), xb_right(B, 1)), C = upper(substr(B, 2, 3))"},
      {J, "SELECT COUNT(*) FROM T WHERE ISNULL(A) OR INSTR(B, 'x') > 0",
       "SELECT COUNT(*) FROM T WHERE (A IS NULL) OR jet_instr(B, 'x') > 0"},
      {J, "SELECT COUNT(*) FROM T LEFT JOIN U ON T.A = U.A",
       "SELECT COUNT(*) FROM T LEFT JOIN U ON T.A = U.A"},
      {F, "UPDATE T SET A = ALLTRIM(B) + TRIM(C), D = SUBSTR(E, 2)",
       "UPDATE T SET A = xb_add(trim(B), rtrim(C)), D = substr(E, 2)"},
      {F, "SELECT COUNT(*) FROM T WHERE INLIST(A, 1, 2) AND BETWEEN(B, 1, 9) AND NOT DELETED()",
       "SELECT COUNT(*) FROM T WHERE (A IN (1, 2)) AND (B BETWEEN 1 AND 9) AND NOT _deleted_"},
      {F, "UPDATE T SET A = STRTRAN(A, 'x', 'y'), B = MOD(B, 3) WHERE EMPTY(C)",
       "UPDATE T SET A = replace(A, 'x', 'y'), B = vfp_mod(B, 3) WHERE vfp_empty(C)"},
      {J, "SELECT COUNT(*) FROM T WHERE UNKNOWNFN(A) = 1",
       "SELECT COUNT(*) FROM T WHERE UNKNOWNFN(A) = 1"},
      // Jet's joined UPDATE, in SQLite's UPDATE ... FROM form.
      {J,
       "UPDATE CLIENTES INNER JOIN ZONAS ON CLIENTES.ZONA = ZONAS.ZONA SET CLIENTES.NOMBREZONA = "
       "ZONAS.NOMBRE, "
       "CLIENTES.N = 1 WHERE ZONAS.ACTIVA = TRUE",
       "UPDATE CLIENTES SET NOMBREZONA = ZONAS.NOMBRE, N = 1 FROM ZONAS WHERE ( CLIENTES.ZONA = "
       "ZONAS.ZONA) AND ( "
       "ZONAS.ACTIVA = TRUE)"},
      {J, "UPDATE A INNER JOIN B ON A.K = B.K SET A.X = B.X",
       "UPDATE A SET X = B.X FROM B WHERE ( A.K = B.K)"},
      // Jet-only keywords.
      {J, "SELECT DISTINCTROW TOP 5 A FROM T", "SELECT DISTINCT A FROM T LIMIT 5"},
      // The updater's carry-over, with its literal forms (dates in the run's format, padded
      // numbers).
      {J,
       "INSERT INTO CLIENTES SELECT XCLIENTES.* ,'abc' AS NOMBRE2 ,TRUE AS ACTIVO ,Null AS ALTA ,  "
       "       5 AS N FROM XCLIENTES",
       "INSERT INTO CLIENTES SELECT XCLIENTES.* ,'abc' AS NOMBRE2 ,TRUE AS ACTIVO ,Null AS ALTA ,  "
       "       5 AS N FROM XCLIENTES"},
      {J, "INSERT INTO CLIENTES (A, B) VALUES (1, 'x')",
       "INSERT INTO CLIENTES (A, B) VALUES (1, 'x')"},
      {J, "INSERT INTO CLIENTES(A,B) SELECT A, B FROM X",
       "INSERT INTO CLIENTES(A,B) SELECT A, B FROM X"},
      // Keywords inside string literals stay as they are.
      {J, "UPDATE T SET A = 'x + y & LEFT(' WHERE B = \"#1#\"",
       "UPDATE T SET A = 'x + y & LEFT(' WHERE B = '#1#'"},
  };
  // A TranslateError here is turned into a test failure that names the input, so the loop goes on
  // with the next case instead of ending the test.
  for (const Case& c : cases) {
    try {
      // Streaming c.in labels the mismatch with the statement that produced it.
      EXPECT_EQ(translate(c.in, c.dialect).sql, c.out) << c.in;
    } catch (const TranslateError& e) {
      ADD_FAILURE() << c.in << ": " << e.what();
    }
  }
}

TEST(Translator, ReportsTablesAndTheJetInsertSelectForm) {
  // With no column list under Jet, insert_table names the target and select_offset points at the
  // SELECT keyword in the output. tables lists the target first and then the source, in the order
  // they are written.
  Translation t = translate("INSERT INTO N SELECT XN.*, 1 AS F FROM XN", Dialect::kJet);
  EXPECT_EQ(t.insert_table, "N");
  EXPECT_EQ(t.sql.substr(t.select_offset), "SELECT XN.*, 1 AS F FROM XN");
  EXPECT_EQ(t.tables, (std::vector<std::string>{"N", "XN"}));

  // With a column list, or on FoxPro (positional), the statement runs as it is.
  EXPECT_EQ(translate("INSERT INTO N (A) SELECT A FROM XN", Dialect::kJet).insert_table, "");
  // The same statement shape under FoxPro is also left positional.
  EXPECT_EQ(translate("INSERT INTO N SELECT * FROM XN", Dialect::kFoxPro).insert_table, "");

  // Names come from a comma list, a bracketed name with a space, a JOIN and a subquery's FROM. The
  // alias x is not reported, and brackets are removed from "B c".
  t = translate(
      "SELECT COUNT(*) FROM A, [B c] x INNER JOIN D ON x.k = D.k WHERE E IN (SELECT k FROM F)",
      Dialect::kJet);
  EXPECT_EQ(t.tables, (std::vector<std::string>{"A", "B c", "D", "F"}));
  // The UPDATE target counts as a table even without a FROM.
  EXPECT_EQ(translate("UPDATE T SET A = 1", Dialect::kJet).tables, std::vector<std::string>{"T"});
}

// Each input fails in a different way: an unterminated string, an impossible date, an unclosed
// date literal, February 30, an unbalanced parenthesis in either direction, BETWEEN without AND,
// an unknown brace escape, and a missing expression.
TEST(Translator, RejectsWhatItCannotTranslate) {
  const Case cases[] = {
      {J, "UPDATE T SET A = 'open", ""},
      {J, "UPDATE T SET D = #13/45/2013#", ""},
      {J, "UPDATE T SET D = #04/15/2013", ""},
      {F, "UPDATE T SET D = {^2013-02-30}", ""},
      {J, "SELECT COUNT(*) FROM T WHERE (A = 1", ""},
      {J, "SELECT COUNT(*) FROM T WHERE A = 1)", ""},
      {J, "SELECT COUNT(*) FROM T WHERE A BETWEEN 1", ""},
      {J, "UPDATE T SET A = {zz 1}", ""},
      {J, "UPDATE T SET A = ", ""},
  };
  // EXPECT_THROW requires exactly TranslateError. Another exception type, or no exception at all,
  // fails the case.
  for (const Case& c : cases) EXPECT_THROW(translate(c.in, c.dialect), TranslateError) << c.in;
}

// Accepts month/day/year and year-first forms and pads single digits. 2012 is a leap year but 2013
// is not, so February 29 of 2013 is refused. Refusal returns the empty string rather than
// throwing.
TEST(Translator, NormalizesDates) {
  EXPECT_EQ(normalize_date("4/5/2013"), "2013-04-05");
  EXPECT_EQ(normalize_date("2013/4/5"), "2013-04-05");
  EXPECT_EQ(normalize_date("02/29/2012"), "2012-02-29");
  EXPECT_EQ(normalize_date("02/29/2013"), "");
  // A 12-hour time gains seconds and becomes 24-hour: 10:30 PM gives 22:30:00.
  EXPECT_EQ(normalize_date("04/15/2013 10:30 PM"), "2013-04-15 22:30:00");
  EXPECT_EQ(normalize_date("x"), "");
}

}  // namespace
}  // namespace odbc::sql

namespace odbc::sql {
namespace {

// Statements made of random pieces of both dialects: each one is translated or refused with
// TranslateError, never anything else (no crash, no other exception, no endless loop).
TEST(Translator, SurvivesArbitraryPieces) {
  // Half literals such as "[z", a lone "{" and a lone "." are included so that joined pieces often
  // form unclosed or malformed constructs.
  const char* const pieces[] = {"UPDATE",  "T",
                                "SET",     "A",
                                "=",       "(",
                                ")",       ",",
                                "+",       "&",
                                "-",       "'x'",
                                "\"y\"",   "[z",
                                "]",       "#1/2/2003#",
                                "{",       "}",
                                "^",       "LEFT",
                                "JOIN",    "ON",
                                "SELECT",  "*",
                                "FROM",    "WHERE",
                                "BETWEEN", "AND",
                                "NOT",     "IN",
                                "IS",      "NULL",
                                ".T.",     ".AND.",
                                "!",       "$",
                                "DELETED", "INLIST",
                                "TOP",     "5",
                                "INNER",   "MOD",
                                "\\",      "fn",
                                "d",       "'2003-01-02'",
                                ";",       "INSERT",
                                "INTO",    "."};
  // The number of pieces, taken from the array's size so the list can grow without other edits.
  const size_t count = sizeof pieces / sizeof pieces[0];
  // A fixed seed makes every run produce the same 20000 statements, so a failure can be
  // reproduced.
  unsigned state = 12345;
  // A linear congruential generator on unsigned arithmetic, where wraparound modulo 2^32 is well
  // defined.
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (int round = 0; round < 20000; ++round) {
    std::string statement;
    // Statements are from 1 to 14 pieces long.
    int length = 1 + static_cast<int>(next() % 14);
    for (int k = 0; k < length; ++k)
      statement += std::string(pieces[(next() >> 8) % count]) + ((next() & 16) ? " " : "");
    // The same text goes through both dialects, because each tokenizes it differently.
    for (Dialect dialect : {Dialect::kJet, Dialect::kFoxPro}) {
      try {
        // Only TranslateError is caught. Any other exception escapes and fails the test, while a
        // crash or an endless loop stops the run.
        translate(statement, dialect);
      } catch (const TranslateError&) {
      }
    }
  }
}

}  // namespace
}  // namespace odbc::sql
