#include "support/error_text.h"

#include <gtest/gtest.h>

#include <climits>

#include "xbase/settings.h"

namespace {

using xbase::Error;

// Three levels and one more that the message leaves out.
Error with_calls(Error e) {
  // Four levels, so the message can be checked to stop after the third.
  e.callStack = {
      {"CTABLA:ACTUALIZA", 120}, {"CACTUALIZATABLAS:ACTUALIZA", 55}, {"MAIN", 9}, {"OUTER", 1}};
  return e;
}

// The three innermost levels, each with blanks inside its parentheses and no separator between
// levels.
const char* kCalls =
    " Llamado desde: CTABLA:ACTUALIZA( 120 )CACTUALIZATABLAS:ACTUALIZA( 55 )MAIN( 9 )";

}  // namespace

TEST(ErrorMessage, BuildsTheOneLineText) {
  struct Case {
    const char* name;
    Error error;
    std::string expected;
  } cases[] = {
      {"os code prefix",
       with_calls(
           Error("Open error").subsystem("DBFCDX", 1001).gen(21).os(32).file("C:\\E\\A.DBF")),
       std::string("(Error DOS 32) DBFCDX/1001  Open error: C:\\E\\A.DBF") + kCalls},
      {"operation without file name",
       with_calls(Error("Argument error").subsystem("BASE", 1068).op("DBUSEAREA")),
       std::string("Error BASE/1068  Argument error: DBUSEAREA") + kCalls},
      {"file name wins over operation",
       with_calls(Error("Read error").subsystem("DBFCDX", 1010).file("X.DBF").op("READ")),
       std::string("Error DBFCDX/1010  Read error: X.DBF") + kCalls},
      {"warning", with_calls(Error("Lock failure").subsystem("DBFCDX", 1038).warning()),
       std::string("Atenci\xf3nDBFCDX/1038  Lock failure") + kCalls},
      {"os code over warning", with_calls(Error("Busy").subsystem("DBFCDX", 1).os(5).warning()),
       std::string("(Error DOS 5) DBFCDX/1  Busy") + kCalls},
      {"missing subsystem and code", with_calls(Error("Something failed")),
       std::string("Error ?\?\?/?\?\?  Something failed") + kCalls},
      {"subsystem without code", with_calls(Error("x").subsystem("ODBC")),
       std::string("Error ODBC/?\?\?  x") + kCalls},
  };
  for (const auto& c : cases) EXPECT_EQ(renova::ERRORMESSAGE(c.error), c.expected) << c.name;
}

TEST(ErrorMessage, ShortCallSequenceAndOwnErrors) {
  // A call stack shorter than three levels gives only the levels it has.
  Error e("Only one level");
  e.callStack = {{"STEP", 7}};
  EXPECT_EQ(renova::ERRORMESSAGE(e), "Error ?\?\?/?\?\?  Only one level Llamado desde: STEP( 7 )");

  // An own error carries the runtime's defaults: empty subsystem, code 0, an error (severity 2),
  // and the place that raised it.
  Error own = renova::GENERROR("No se pudo insertar en la posici\xf3n determinada.");
  EXPECT_EQ(own.description, "No se pudo insertar en la posici\xf3n determinada.");
  EXPECT_EQ(own.severity, 2);
  EXPECT_EQ(own.genCode, 0);
  EXPECT_EQ(own.osCode, 0);
  ASSERT_EQ(own.callStack.size(), 1u);
  // GENERROR records the place that raised it; inside a gtest body the procedure name comes out as
  // TESTBODY.
  EXPECT_EQ(own.callStack[0].procedure, "TESTBODY");
  EXPECT_EQ(renova::error_description(own),
            "Error /0  No se pudo insertar en la posici\xf3n determinada.");
}

// Covers the table's ends (0 and 26), the empty entry 7 in both modes, and codes just outside the
// table on each side. It also covers the ten-place padding: INT_MAX fits in exactly ten places,
// while INT_MIN's eleven characters turn into stars.
TEST(CErrorCode, TextsOfMailResultCodes) {
  struct Case {
    int code;
    bool debug;
    std::string expected;
  } cases[] = {
      {0, false, ""},
      {1, false, "Abortado por el usuario"},
      {2, false, "Fallo general "},
      {7, false, ""},
      {7, true, ""},
      {19, false, "Sesi\xf3n inv\xe1lida"},
      {25, false, "Destinatario inv\xe1lido"},
      {26, false, "No soportado"},
      {27, false, "Error gen\xe9rico en el env\xedo."},
      {-1, false, "Error gen\xe9rico en el env\xedo."},
      {27, true,
       "Error gen\xe9rico. C\xf3"
       "digo (         27 )"},
      {-5, true,
       "Error gen\xe9rico. C\xf3"
       "digo (         -5 )"},
      {INT_MAX, true,
       "Error gen\xe9rico. C\xf3"
       "digo ( 2147483647 )"},
      {INT_MIN, true,
       "Error gen\xe9rico. C\xf3"
       "digo ( ********** )"},
  };
  // debugMode is process-wide, so it is saved here and put back after the cases.
  bool saved = xbase::settings().debugMode;
  for (const auto& c : cases) {
    xbase::settings().debugMode = c.debug;
    EXPECT_EQ(renova::CERRORCODE(c.code), c.expected) << c.code << (c.debug ? " debug" : "");
  }
  xbase::settings().debugMode = saved;
}
