/*
 * Exercises the expression compiler and evaluator end to end: each case compiles a text against a
 * MemoryContext filled in SetUp, evaluates it, and compares show()'s rendering of the result, or
 * the thrown error's sub-code, with the expected string. SetUp copies the global settings and
 * TearDown puts them back, so a test may change EXACT, paths or the working date without affecting
 * later tests. The tables cover widths and decimals, constant folding, precedence, string and date
 * operators, functions, aliases and members, argument and compile errors, nesting limits, name
 * lookup counts and the defaulting of division by zero.
 */
#include "xbase/expr.h"

#include <gtest/gtest.h>

#include "xbase/date_text.h"
#include "xbase/expr_memory_context.h"
#include "xbase/number_format.h"
#include "xbase/settings.h"

namespace xbase {
namespace {

// A value as the tables below write it: "C:text", "M:text", "N<Str length>:<Str without leading
// blanks>" (so that widths and decimals are checked), "D:YYYYMMDD", ".T.", "NIL"; an error as
// "E<sub-code>".
std::string show(const Value& v) {
  // Every ValueType has a case; the trailing "?" is reached only for a value outside the enum.
  switch (v.type()) {
    case ValueType::Nil:
      return "NIL";
    case ValueType::Character:
      return "C:" + std::string(v.str());
    case ValueType::Memo:
      return "M:" + std::string(v.str());
    case ValueType::Numeric: {
      // str() pads the number to its width, so the length recorded is the width: a width of 13
      // with 2 decimals renders as nine blanks and "5.00", shown as "N13:5.00".
      std::string s = str(v);
      // npos means the text is all blanks; it is then kept whole instead of being cut.
      std::size_t lead = s.find_first_not_of(' ');
      return "N" + std::to_string(s.size()) + ":" +
             (lead == std::string::npos ? s : s.substr(lead));
    }
    case ValueType::Date: {
      std::string s = "D:";
      // Dates appear as DToS text, so the empty date shows as eight blanks, as in the Min(FECHA,
      // EMPTYD) case.
      append_dtos(s, v.as_date());
      return s;
    }
    case ValueType::Logical:
      return v.as_logical() ? ".T." : ".F.";
  }
  return "?";
}

class ExprTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A full copy of the settings, put back by TearDown even when a check fails.
    saved_ = settings();
    // A field keeps its own width when a result passes it through unchanged (AMOUNT, IIF, Min),
    // while arithmetic on it takes the runtime's widths: AMOUNT + 1 is N13.
    ctx.set_field("AMOUNT", Value::number(-12.35, 5, 2));  // N(8,2)
    ctx.set_field("QTY", Value::integer(123, 5));          // N(5,0)
    // Integer fields N1, N2 and so on, named after their values, let operators be tested at run
    // time, where literals would be folded at compile time.
    for (int n : {1, 2, 3, 7, 10, 100, 999999999})
      ctx.set_field("N" + std::to_string(n), Value::integer(n, 10));
    ctx.set_field("X01", Value::number(0.1, 10, 1));
    ctx.set_field("X02", Value::number(0.2, 10, 1));
    ctx.set_field("X03", Value::number(0.3, 10, 1));
    ctx.set_field("X125", Value::number(1.25, 10, 2));
    ctx.set_field("X250", Value::number(2.5, 10, 2));
    ctx.set_field("X30", Value::number(3.0, 10, 1));
    ctx.set_field("TRUE", Value::logical(true));
    ctx.set_field("FALSE", Value::logical(false));
    ctx.set_field("NAME", Value::character("N\xfa\xf1"
                                           "ez     "));  // C(10)
    ctx.set_field("FECHA", Value::date(julian_from_ymd(2024, 3, 15)));
    ctx.set_field("EMPTYD", Value::date(kEmptyDate));
    ctx.set_field("NOTE", Value::memo("memo text"));
    // Registered under the alias OLD, which FieldsAliasesAndMembers reaches in several spellings.
    ctx.set_field("CODIGO", Value::character("A1"), "OLD");
    // Members are reached with :: or self:, not as plain names.
    ctx.set_member("CNAME", Value::character("tag"));
    ctx.set_member("NCOUNT", Value::integer(3));
  }
  void TearDown() override { settings() = saved_; }

  // Compile errors and evaluation errors both become "E" plus the sub-code, -1 when the error
  // carries none.
  std::string run(std::string_view text) {
    try {
      // Passing the context lets names be resolved now instead of at the first evaluation.
      Expression e = Expression::compile(text, &ctx);
      return show(e.eval(ctx));
    } catch (const Error& err) {
      return "E" + std::to_string(err.subCode.value_or(-1));
    }
  }

  struct Case {
    const char* text;
    std::string expected;
  };
  void check(std::initializer_list<Case> cases) {
    // The case text goes into the failure message so a failing row can be found.
    for (const Case& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
  }

  MemoryContext ctx;
  Settings saved_;
};

// Run-time results: N10/N2 gives 5.00 at width 13, and a product adds the operands' decimals, so
// X125*X125 keeps 4 (1.5625 at N15) and N2*X30 keeps 1.
TEST_F(ExprTest, NumberWidthsAndDecimals) {
  check({
      {"1.5", "N12:1.5"},
      {"123", "N10:123"},
      {"1.50", "N13:1.50"},
      {".5", "N12:0.5"},
      {"1234567890", "N11:1234567890"},
      {"-1234567890", "N20:-1234567890"},
      {"0x1F", "N10:31"},
      {"N10/N2", "N13:5.00"},
      {"N1+X250", "N13:3.50"},
      {"N2*X30", "N12:6.0"},
      {"X125*X125", "N15:1.5625"},
      {"N7%N3", "N13:1.00"},
      {"N2**N3**N2", "N13:64.00"},
      {"N2^N3", "N13:8.00"},
      {"N999999999+N1", "N10:1000000000"},
      {"AMOUNT", "N8:-12.35"},
      {"QTY", "N5:123"},
      {"QTY + 1", "N10:124"},
      {"AMOUNT + 1", "N13:-11.35"},
      {"-AMOUNT", "N13:12.35"},
      {"QTY * 2", "N10:246"},
      {"QTY / 2", "N13:61.50"},
      {"Int(AMOUNT)", "N5:-12"},
      {"Abs(AMOUNT)", "N13:12.35"},
      {"Round(AMOUNT,1)", "N12:-12.4"},
      {"IIF(.T., AMOUNT, 0)", "N8:-12.35"},
      {"IIF(TRUE, AMOUNT, 0)", "N8:-12.35"},
      {"Max(N1, AMOUNT)", "N10:1"},
      {"Max(1, 2.5)", "N12:2.5"},
      {"Min(QTY, 200)", "N5:123"},
  });
}

// The same operations on literals fold at compile time with other widths: 10/2 is the integer 5 at
// N10 where N10/N2 is 5.00 at N13, and 1.25*1.25 is cut to 1.56. -2**2 giving 4 shows unary minus
// binding tighter than **.
TEST_F(ExprTest, ConstantsFoldAsTheRuntimeCompilerFoldsThem) {
  check({
      {"10/2", "N10:5"},
      {"Str(10/2)", "C:         5"},
      {"10/4", "N13:2.50"},
      {"7%3", "N10:1"},
      {"7.5%2", "N13:1.50"},
      {"1.25*1.25", "N13:1.56"},  // a product of literals keeps at most 2 decimals
      {"2*1.5", "N12:3.0"},
      {"Int(1.9)", "N10:1"},
      {"-2**2", "N13:4.00"},
      {"-N3**2", "N13:9.00"},
      {"10-5-2", "N10:3"},
      {"2+3*4", "N10:14"},
      {"N7%N3*N2", "N13:2.00"},
      {"N100/N10/N2", "N13:5.00"},
      {"1/0", "E1340"},  // not folded: raised when evaluated
      {"'ab' + 'cd'", "C:abcd"},
      {"Len('abc')", "N10:3"},
      {"SToD('20240315') + 1", "D:20240316"},
  });
  // is_constant holds when every part folded, calls of functions on constants included.
  EXPECT_TRUE(Expression::compile("10/2 + Len('abc') * 2").is_constant());
  EXPECT_TRUE(Expression::compile("Upper('a') + DToS(SToD('20240101'))").is_constant());
  // A field reference keeps the expression non-constant even when compiled with a context.
  EXPECT_FALSE(Expression::compile("QTY + 1", &ctx).is_constant());
  // 1/0 is not folded, so its error appears only at evaluation and the expression stays
  // non-constant.
  EXPECT_FALSE(Expression::compile("1/0").is_constant());
}

// .AND. and .OR. yield the deciding operand rather than a logical, so .T. .AND. 1 gives 1, while a
// non-logical left side raises 1066. The comma operator evaluates left to right and yields the
// last value.
TEST_F(ExprTest, PrecedenceAndLogicalOperators) {
  check({
      {"N1 < N2 = .T.", ".T."},
      {".NOT. N1 = N2", ".T."},
      {".NOT. .F. .AND. .F.", ".F."},
      {".T. .OR. .F. .AND. .F.", ".T."},
      {"FALSE .AND. TRUE .OR. TRUE", ".T."},
      {"!TRUE", ".F."},
      {"! FALSE .and. TRUE", ".T."},
      {".T. .AND. 1", "N10:1"},
      {".F. .OR. 1", "N10:1"},
      {"TRUE .AND. N1", "N10:1"},
      {"FALSE .OR. NAME",
       "C:N\xfa\xf1"
       "ez     "},
      {"FALSE .AND. N1/0 = 1", ".F."},  // short-circuit: the right side is not evaluated
      {"TRUE .OR. Upper(1) = 'A'", ".T."},
      {"N1 .AND. TRUE", "E1066"},
      {"N1 .OR. TRUE", "E1066"},
      {".y. .and. .Y.", ".T."},
      {".n. .or. .N.", ".F."},
      {"X01 + X02 = X03", ".F."},
      {"1 = 1.0", ".T."},
      {"N1 == 1", ".T."},
      {"FECHA > EMPTYD", ".T."},
      {".F. < .T.", ".T."},
      {"FALSE < TRUE", ".T."},
      {"TRUE = TRUE", ".T."},
      {"1, 2", "N10:2"},
      {"(1, 'x')", "C:x"},
  });
}

// With EXACT off, = compares only as many characters as the right side has, so 'abc' = 'ab' holds,
// 'ab' = 'abc' does not, and anything equals ''. The same prefix rule makes 'abc' > 'ab' false but
// >= true. 'a' < 'B' false and 'Z' < 'a' true show that ordering does not ignore case.
TEST_F(ExprTest, StringComparisonsWithoutExact) {
  check({
      {"'abc' = 'ab'", ".T."},
      {"'ab' = 'abc'", ".F."},
      {"'abc' = ''", ".T."},
      {"'' = 'abc'", ".F."},
      {"'' = ''", ".T."},
      {"'abc  ' = 'abc'", ".T."},
      {"'abc' = 'abc  '", ".F."},
      {"'abc' == 'abc  '", ".F."},
      {"'ABC' == 'abc'", ".F."},
      {"'abc' == 'abc'", ".T."},
      {"'abc' != 'ab'", ".F."},
      {"'ab' != 'abc'", ".T."},
      {"'abc' <> 'ab'", ".F."},
      {"'abc' # 'ab'", ".F."},
      {"'abc' > 'ab'", ".F."},
      {"'abc' >= 'ab'", ".T."},
      {"'ab' < 'abc'", ".T."},
      {"'' < 'a'", ".T."},
      {"'a' > ''", ".F."},
      {"'a' < 'B'", ".F."},
      {"'Z' < 'a'", ".T."},
      {"'A' = 'a'", ".F."},
      {"NAME = 'N'", ".T."},
      {"NOTE = 'memo'", ".T."},
      {"'\xc1LVAREZ' > 'AZUL'", ".T."},
      {"'NU\xd1"
       "EZ' < 'NUOZ'",
       ".T."},
      {"'NUNEZ' < 'NU\xd1"
       "EZ'",
       ".T."},
      {"'\xc2' > 'z'", ".T."},
      {"'bc' $ 'abcd'", ".T."},
      {"'' $ 'abcd'", ".F."},
      {"'B' $ 'abc'", ".F."},
  });
  // With EXACT on, = ignores trailing blanks on both sides and drops the prefix rule, while ==
  // still compares every character.
  settings().exact = true;
  check({{"'abc  ' = 'abc'", ".T."},
         {"'abc' = 'ab'", ".F."},
         {"'ab' = 'ab  '", ".T."},
         {"'abc' == 'abc  '", ".F."}});
}

// '-' moves the left operand's trailing blanks to the end of the result: 'ab  ' - 'cd ' gives
// 'abcd   '. Comparing with NIL is false except NIL against NIL, and ordering or arithmetic with
// NIL raise errors. Days added to a date are truncated toward zero, so FECHA + 1.9 adds 1 and
// FECHA - 1.9 subtracts 1.
TEST_F(ExprTest, StringsDatesAndNil) {
  check({
      {"'ab  ' + 'cd '", "C:ab  cd "},
      {"'ab  ' - 'cd '", "C:abcd   "},
      {"'   ' - 'x'", "C:x   "},
      {"'ab' - ''", "C:ab"},
      {"'' - 'ab '", "C:ab "},
      {"NAME - 'x'",
       "C:N\xfa\xf1"
       "ezx     "},
      {"NOTE", "M:memo text"},
      {"NOTE + 'x'", "C:memo textx"},
      {"\"a'b\"", "C:a'b"},
      {"'c\"d'", "C:c\"d"},
      {"[abc]", "C:abc"},
      {"NIL", "NIL"},
      {"NIL = NIL", ".T."},
      {"NIL == NIL", ".T."},
      {"1 = NIL", ".F."},
      {"NIL = 1", ".F."},
      {"'a' == NIL", ".F."},
      {"NIL != NIL", ".F."},
      {"N1 <> NIL", ".T."},
      {"NIL < 1", "E1073"},
      {"NIL + 1", "E1081"},
      {"DToS(FECHA)", "C:20240315"},
      {"DToC(FECHA)", "C:15-03-24"},
      {"DToS(EMPTYD)", "C:        "},
      {"DToC(EMPTYD)", "C:  -  -  "},
      {"FECHA + 1.9", "D:20240316"},
      {"FECHA - 1.9", "D:20240314"},
      {"1 + FECHA", "D:20240316"},
      {"FECHA - CToD('')", "N10:2460385"},
      {"FECHA - SToD('20240301')", "N10:14"},
      {"CToD('') + 1", "D:00000000"},
      {"DToC(EMPTYD + 1)", "C:00-00-00"},
      {"Year(EMPTYD + 1)", "N5:0"},
      {"EMPTYD < FECHA", ".T."},
      {"Year(FECHA)", "N5:2024"},
      {"Month(FECHA)", "N3:3"},
      {"Day(FECHA)", "N3:15"},
      {"CToD('15-03-24')", "D:19240315"},
      {"CToD('01-02-19')", "D:20190201"},
      {"SToD('20240230')", "D:        "},
      {"FECHA + 'a'", "E1081"},
      {"FECHA - .T.", "E1082"},
      {"N1 - FECHA", "E1082"},
      {"FECHA + 1e", "E1449"},
  });
}

// SubStr counts a negative start from the end, truncates fractional arguments and gives '' for a
// zero or negative length. Chr(321) gives 'A' because 321 - 256 = 65. Descend of a date is a
// constant less its day count: Descend(EMPTYD) - Descend(FECHA) = 5231808 - 2771423 = 2460385, the
// same as FECHA - CToD('').
TEST_F(ExprTest, Functions) {
  check({
      {"Upper('a\xe1\xf1\xfc\xe2z')", "C:A\xc1\xd1\xdc\xe2Z"},
      {"Lower('A\xc1\xd1\xc2')", "C:a\xe1\xf1\xc2"},
      {"upper(NAME)",
       "C:N\xda\xd1"
       "EZ     "},
      {"Str(123, 10, 2)", "C:    123.00"},
      {"Str(1.5, 5)", "C:    2"},
      {"Str(3.14159, 4, 3)", "C:****"},
      {"Str(5, 3, 1)", "C:5.0"},
      {"sTr(QTY, 5)", "C:  123"},
      {"Str(AMOUNT)", "C:  -12.35"},
      {"StrZero(5, 3)", "C:005"},
      {"StrZero(-5, 4)", "C:-005"},
      {"StrZero(5)", "C:0000000005"},
      {"Val('12.5')", "N4:12.5"},
      {"Val('  -12.50  ')", "N10:-12.5000"},
      {"SubStr('abcdef', 2, 3)", "C:bcd"},
      {"SubStr('abcdef', 0, 2)", "C:ab"},
      {"SubStr('abcdef', -2)", "C:ef"},
      {"SubStr('abcdef', -2, 1)", "C:e"},
      {"SubStr('abcdef', -10, 2)", "C:ab"},
      {"SubStr('abcdef', 7)", "C:"},
      {"SubStr('abcdef', 6)", "C:f"},
      {"SubStr('abcdef', 2, 0)", "C:"},
      {"SubStr('abcdef', 2, -1)", "C:"},
      {"SubStr('abcdef', 2, 100)", "C:bcdef"},
      {"SubStr('abcdef', 2.7, 1.9)", "C:b"},
      {"Left('abcdef', 3)", "C:abc"},
      {"Left('abc', 2.9)", "C:ab"},
      {"Left('abc', 10)", "C:abc"},
      {"Left('abc', -1)", "C:"},
      {"Right('abcdef', 2)", "C:ef"},
      {"Right(123, 2)", "C:"},
      {"Trim('  ab  ')", "C:  ab"},
      {"RTrim('ab' + Chr(9))", "C:ab\t"},
      {"LTrim(Chr(9) + Chr(10) + Chr(13) + ' ab ')", "C:ab "},
      {"AllTrim(Chr(9) + ' ab ' + Chr(9) + ' ')", "C:ab \t"},
      {"PadL('abc', 6)", "C:   abc"},
      {"PadC('abc', 6)", "C: abc  "},
      {"PadR('abc', 6)", "C:abc   "},
      {"PadL('abcdef', 3)", "C:abc"},
      {"PadR('abcdef', 3)", "C:abc"},
      {"PadL(12.5, 8, '0')", "C:000012.5"},
      {"PadL(FECHA, 10)", "C:  15-03-24"},
      {"PadR(.T., 5)", "C:"},
      {"PadR(NIL, 5)", "C:"},
      {"PadR('a', 0)", "C:"},
      {"PadC('ab', 5, '*-')", "C:*ab**"},
      {"Space(2.9)", "C:  "},
      {"Space(-1)", "C:"},
      {"Replicate('ab', 3)", "C:ababab"},
      {"Replicate('ab', 0)", "C:"},
      {"Replicate('', 5)", "C:"},
      {"Len('abc')", "N10:3"},
      {"Len(NAME)", "N10:10"},
      {"Len(NOTE)", "N10:9"},
      {"At('bc', 'abcbc')", "N10:2"},
      {"At('', 'abc')", "N10:0"},
      {"RAt('b', 'abcb')", "N10:4"},
      {"RAt('abcde', 'abc')", "N10:0"},
      {"Empty('  ' + Chr(9) + Chr(13) + Chr(10))", ".T."},
      {"Empty(Chr(0))", ".F."},
      {"Empty(0)", ".T."},
      {"Empty(-0.0)", ".T."},
      {"Empty(0.001)", ".F."},
      {"Empty(.F.)", ".T."},
      {"Empty('')", ".T."},
      {"Empty(EMPTYD)", ".T."},
      {"Empty(FECHA)", ".F."},
      {"Empty(NIL)", ".T."},
      {"Descend('A')", "C:\xbf"},
      {"Descend(' ')", "C:\xe0"},
      {"Descend('')", "C:"},
      {"Descend(5)", "N13:-5.00"},
      {"Descend(FECHA)", "N10:2771423"},
      {"Descend(EMPTYD)", "N10:5231808"},
      {"Descend(.T.)", ".F."},
      {"Descend(NIL)", "NIL"},
      {"Deleted()", ".F."},
      {"RecNo()", "N10:1"},
      {"LastRec()", "N10:1"},
      {"Round(2.675, 2)", "N13:2.68"},
      {"Round(1234.5678, -2)", "N10:1200"},
      {"Int(-2.9)", "N10:-2"},
      {"Abs(-3)", "N10:3"},
      {"Max(N1, N2)", "N10:2"},
      {"Min(FECHA, EMPTYD)", "D:        "},
      {"Max(.F., .T.)", ".T."},
      {"Chr(65)", "C:A"},
      {"Chr(321)", "C:A"},
      {"Asc('A')", "N10:65"},
      {"Asc('')", "N10:0"},
      {"ValType(NOTE)", "C:M"},
      {"ValType(FECHA)", "C:D"},
      {"ValType(NIL)", "C:U"},
      {"IsAlpha('\xd1')", ".T."},
      {"IsUpper('\xc2')", ".F."},
      {"IsLower('\xf1')", ".T."},
      {"IsDigit('5x')", ".T."},
      {"Transform('abc', '@!')", "C:ABC"},
      {"Transform(1234.5, '9,999.99')", "C:1,234.50"},
      {"Transform(5, '9,999')", "C:    5"},
      {"Transform(5, '999')", "C:  5"},
      {"Transform(12345, '999')", "C:***"},
      {"Transform('1234', '@R 99-99')", "C:12-34"},
      {"Transform('abcd', '!X')", "C:Ab"},
      {"Transform(.T., 'Y')", "C:Y"},
      {"Transform(FECHA, '')", "C:15-03-24"},
      {"Transform(0, '@Z 999')", "C:   "},
      {"IIF(TRUE, 'a', 1)", "C:a"},
      {"IF(FALSE, 'a', 1)", "N10:1"},
      {"IIF(FALSE, N1/0, 2)", "N10:2"},
      {"IIF(N1, 2, 3)", "E1066"},
  });
}

// Names and aliases are case-insensitive, and an alias may be a parenthesised expression yielding
// text whose trailing blank is ignored ('OL' + 'D '). Failures differ by sub-code: 1002 for an
// alias, 1003 for a name, 1004 for a member, 1065 for an alias expression that is a number.
TEST_F(ExprTest, FieldsAliasesAndMembers) {
  check({
      {"amount", "N8:-12.35"},
      {"OLD->CODIGO", "C:A1"},
      {"old->codigo", "C:A1"},
      {"(OLD)->CODIGO", "C:A1"},
      {"( OLD )->CODIGO", "C:A1"},
      {"('OLD')->CODIGO", "C:A1"},
      {"('OL' + 'D ')->CODIGO", "C:A1"},
      {"FIELD->QTY", "N5:123"},
      {"_FIELD->QTY", "N5:123"},
      {"::cName", "C:tag"},
      {"self:cName", "C:tag"},
      {"::nCount + 1", "N10:4"},
      {"::cName := 'x', ::cName", "C:x"},
      {"::nope", "E1004"},
      {"::Method()", "E1004"},
      {"NOSUCH", "E1003"},
      {"NOALIAS->X", "E1002"},
      {"(NOALIAS)->X", "E1002"},
      {"OLD->NOFIELD", "E1003"},
      {"(1)->X", "E1065"},
  });
  // The CPATH functions return these settings.
  settings().pathStart = "C:\\app\\";
  settings().pathDbf = "C:\\app\\DBF\\";
  settings().pathInforme = "";
  check({{"CPATHSTART()", "C:C:\\app\\"},
         {"cPathDbf() + 'x.dbf'", "C:C:\\app\\DBF\\x.dbf"},
         {"CPATHINFORME()", "C:"}});
  // Called with an argument, CPATHINFORME also stores it in the settings.
  EXPECT_EQ(run("CPATHINFORME('D:\\inf\\')"), "C:D:\\inf\\");
  EXPECT_EQ(settings().pathInforme, "D:\\inf\\");
}

// Each operator and function has its own sub-code of the argument error; requests for huge strings
// raise 1234 instead of allocating.
TEST_F(ExprTest, OperatorArgumentErrors) {
  check({
      {"N1 + 'a'", "E1081"},
      {"'a' - 1", "E1082"},
      {"'a' * 2", "E1083"},
      {"'a' / 2", "E1084"},
      {"'a' % 2", "E1085"},
      {"'a' ** 2", "E1088"},
      {"-'a'", "E1080"},
      {"N1 = 'a'", "E1071"},
      {"N1 < 'a'", "E1073"},
      {"N1 <= 'a'", "E1074"},
      {"N1 > 'a'", "E1075"},
      {"N1 >= 'a'", "E1076"},
      {"N1 == 'a'", "E1070"},
      {"N1 != 'a'", "E1072"},
      {"N1 $ 'a'", "E1109"},
      {"!N1", "E1077"},
      {"N1 / 0", "E1340"},
      {"N1 % 0", "E1341"},
      {"Upper(1)", "E1102"},
      {"Lower(1)", "E1103"},
      {"DToS('x')", "E1120"},
      {"DToC(1)", "E1118"},
      {"CToD(1)", "E1119"},
      {"Year(1)", "E1112"},
      {"Month(1)", "E1113"},
      {"Day(1)", "E1114"},
      {"Round('a', 1)", "E1094"},
      {"Int('a')", "E1090"},
      {"Abs('a')", "E1089"},
      {"At(1, 'a')", "E1108"},
      {"Chr('a')", "E1104"},
      {"Asc(1)", "E1107"},
      {"Space('a')", "E1105"},
      {"Replicate(1, 2)", "E1106"},
      {"Len(1)", "E1111"},
      {"Str('a')", "E1099"},
      {"Str(1, NIL)", "E1099"},
      {"StrZero('a')", "E9999"},
      {"Str(1, 2, 'a')", "E1099"},
      {"Val(1)", "E1098"},
      {"SubStr(1, 1)", "E1110"},
      {"SubStr('a', 'b')", "E1110"},
      {"Left(1, 1)", "E1124"},
      {"Trim(1)", "E1100"},
      {"LTrim(1)", "E1101"},
      {"AllTrim(1)", "E2022"},
      {"Max('a', 'b')", "E1093"},
      {"Min(1, 'a')", "E1092"},
      {"Transform(1, 2)", "E1122"},
      {"Replicate('ab', 1000000000000)", "E1234"},
      {"Space(1000000000000)", "E1234"},
      {"Str(1, 100000000)", "E1234"},
  });
  // The error names subsystem, generic code, operator text and the operands as text, the number
  // without its padding.
  try {
    Expression::compile("N1 + 'a'", &ctx).eval(ctx);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.subSystem, "BASE");
    EXPECT_EQ(e.genCode, kGenArg);
    EXPECT_EQ(e.operation, "+");
    ASSERT_EQ(e.args.size(), 2u);
    EXPECT_EQ(e.args[0], "1");
    EXPECT_EQ(e.args[1], "a");
  }
}

// Division by zero raises a defaultable error; once the context sets zeroDivisionYieldsZero, the
// same compiled e gives N1 / 0 as 0, so N1 / 0 + 1 is 1 and N7 % 0 is 0. The flag is read at
// evaluation, not at compile time.
TEST_F(ExprTest, DivisionByZeroCanBeDefaultedByTheCaller) {
  Expression e = Expression::compile("N1 / 0 + 1", &ctx);
  try {
    e.eval(ctx);
    FAIL();
  } catch (const Error& err) {
    EXPECT_EQ(err.genCode, kGenZeroDiv);
    EXPECT_EQ(err.subCode, 1340);
    EXPECT_TRUE(err.canDefault);
  }
  ctx.zeroDivisionYieldsZero = true;
  EXPECT_EQ(show(e.eval(ctx)), "N10:1");
  EXPECT_EQ(run("N7 % 0"), "N10:0");
  EXPECT_EQ(run("'a' / 0"), "E1084");  // only the defaultable error is defaulted
}

// Syntax problems all give 1449, while unknown functions, names and aliases keep their own generic
// codes; each case expects subsystem BASE.
TEST_F(ExprTest, CompileErrors) {
  struct Case {
    const char* text;
    int gen;
    int sub;
  } cases[] = {
      {"", kGenSyntax, 1449},          {"1 +", kGenSyntax, 1449},
      {"(1", kGenSyntax, 1449},        {"1.", kGenSyntax, 1449},
      {"1. + 2", kGenSyntax, 1449},    {"1e3", kGenSyntax, 1449},
      {"'abc", kGenSyntax, 1449},      {"[abc", kGenSyntax, 1449},
      {"IIF(1, 2)", kGenSyntax, 1449}, {"QTY QTY", kGenSyntax, 1449},
      {"1 2", kGenSyntax, 1449},       {"@", kGenSyntax, 1449},
      {"&x", kGenSyntax, 1449},        {"{|| 1}", kGenSyntax, 1449},
      {"::", kGenSyntax, 1449},        {"Upper(", kGenSyntax, 1449},
      {"OLD->", kGenSyntax, 1449},     {".X.", kGenSyntax, 1449},
      {"QTY)", kGenSyntax, 1449},      {"Foo(1)", kGenNoFunc, 1001},
      {"NOSUCH + 1", kGenNoVar, 1003}, {"NOALIAS->X", kGenNoAlias, 1002},
  };
  for (const auto& c : cases) {
    try {
      Expression::compile(c.text, &ctx);
      ADD_FAILURE() << "compiled: " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(e.genCode, c.gen) << c.text;
      EXPECT_EQ(e.subCode, c.sub) << c.text;
      EXPECT_EQ(e.subSystem, "BASE") << c.text;
    }
  }
}

// Each text nests 100000 levels (50000 for the calls) and must be refused with a complexity error
// instead of recursing until the stack runs out; 50 levels of parentheses must still work.
TEST_F(ExprTest, DeepNestingIsRefusedNotOverflowed) {
  std::string parens = std::string(100000, '(') + "1" + std::string(100000, ')');
  std::string minus = std::string(100000, '-') + "1";
  std::string nots = std::string(100000, '!') + ".T.";
  std::string chain = "QTY";
  for (int i = 0; i < 100000; ++i) chain += "+QTY";
  std::string calls;
  for (int i = 0; i < 50000; ++i) calls += "Upper(";
  calls += "'a'" + std::string(50000, ')');
  for (const std::string& text : {parens, minus, nots, chain, calls}) {
    try {
      Expression::compile(text, &ctx);
      ADD_FAILURE() << "compiled " << text.substr(0, 20);
    } catch (const Error& e) {
      EXPECT_EQ(e.genCode, kGenComplexity);
    }
  }
  EXPECT_EQ(run(std::string(50, '(') + "1" + std::string(50, ')')), "N10:1");
}

TEST_F(ExprTest, NamesAreLookedUpOnceAndValuesFollowTheRecord) {
  Expression e = Expression::compile("Upper(NAME) + Str(QTY, 3)", &ctx);
  // lookups counts name resolutions; compiling with ctx has already resolved NAME and QTY.
  int after_compile = ctx.lookups;
  EXPECT_EQ(show(e.eval(ctx)),
            "C:N\xda\xd1"
            "EZ     123");
  // Slot 1 is QTY, the second field set in SetUp, as the changed Str(QTY, 3) shows; evaluation
  // reads the slot again without a new lookup.
  ctx.values[1] = Value::integer(7, 5);
  EXPECT_EQ(show(e.eval(ctx)),
            "C:N\xda\xd1"
            "EZ       7");
  EXPECT_EQ(ctx.lookups, after_compile);
  ctx.forget_fields();  // e.g. the table was reopened: the names are looked up again, once
  e.eval(ctx);
  e.eval(ctx);
  // After forget_fields the first evaluation looks NAME and QTY up once each, two lookups, and the
  // second evaluation none.
  EXPECT_EQ(ctx.lookups, after_compile + 2);
  after_compile = ctx.lookups;

  // Compiled without a context: names are found at the first evaluation.
  Expression lazy = Expression::compile("QTY * 2");
  // QTY is still 7 from the change above, so QTY * 2 is 14.
  EXPECT_EQ(show(lazy.eval(ctx)), "N10:14");
  EXPECT_EQ(show(lazy.eval(ctx)), "N10:14");
  // One lookup serves both evaluations of the expression compiled without a context.
  EXPECT_EQ(ctx.lookups, after_compile + 1);
  Expression missing = Expression::compile("NOSUCH");
  // A missing name in a context-less compile fails only at evaluation.
  EXPECT_THROW(missing.eval(ctx), Error);

  // Deleted() and RecNo() read the context's record state; RecNo() gives 1 in Functions, before
  // this is set.
  ctx.isDeleted = true;
  ctx.recNo = 42;
  EXPECT_EQ(run("Deleted() .AND. RecNo() = 42"), ".T.");
}

TEST_F(ExprTest, WorkingDate) {
  // Date() returns the working date from settings, so Date() - FECHA is 0 on the same day.
  settings().workingDate = "20240315";
  EXPECT_EQ(run("Date()"), "D:20240315");
  EXPECT_EQ(run("Date() - FECHA"), "N10:0");
}

}  // namespace
}  // namespace xbase
