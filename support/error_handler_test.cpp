/*
 * Tests the general error handler: which refusals are quiet, how the guarded and general scopes
 * switch the handler, how guarded_step records or passes on errors, and, in death tests, that a
 * fatal error writes Error.log in the current folder and exits with 1. Each death test runs the
 * fatal path in a forked child and afterwards checks the files the child left in a temporary
 * folder.
 */
#include "support/error_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "support/error_text.h"
#include "support/guarded_step.h"
#include "testing/temp_folder.h"
#include "xbase/settings.h"

namespace fs = std::filesystem;
using xbase::Error;

namespace {

using test_support::read_file;
using test_support::TempFolder;

// An open error that can be defaulted unless told otherwise, so is_quiet_failure depends on the os
// code alone.
Error open_error(int os, bool can_default = true) {
  return Error("Open error")
      .subsystem("DBFCDX", 1001)
      .gen(xbase::kGenOpen)
      .os(os)
      .defaultable(can_default);
}

// The settings are process-wide, so tests that change them put the flag back to false and the last
// code back to 0.
void reset_flags() {
  xbase::settings().networkError = false;
  xbase::settings().lastErrorCode = 0;
}

// The death tests fork without exec ("fast" style): the child runs the statement only, in the
// temporary folder the parent made, and the parent then reads what the child wrote there.
class ErrorHandlerDeathTest : public ::testing::Test {
 protected:
  // Set in SetUp so it applies to every test of the fixture before its EXPECT_EXIT runs.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

}  // namespace

// Covers each accepted os code for opens, a non-defaultable open, codes just outside the set, a
// create code that is quiet only for opens, both append-lock cases, and a read class that is never
// quiet.
TEST(ErrorHandler, QuietFailuresByClassCodeAndDefault) {
  struct Case {
    const char* name;
    Error error;
    bool quiet;
  } cases[] = {
      {"open 32", open_error(32), true},
      {"open 5", open_error(5), true},
      {"open 4", open_error(4), true},
      {"open 2", open_error(2), true},
      {"open 3", open_error(3), true},
      {"open 53", open_error(53), true},
      {"open 67", open_error(67), true},
      {"open 32 not defaultable", open_error(32, false), false},
      {"open 33", open_error(33), false},
      {"open 0", open_error(0), false},
      {"create 3", Error("c").gen(xbase::kGenCreate).os(3).defaultable(), true},
      {"create 2", Error("c").gen(xbase::kGenCreate).os(2).defaultable(), true},
      {"create 32", Error("c").gen(xbase::kGenCreate).os(32).defaultable(), false},
      {"append lock", Error("a").gen(xbase::kGenAppendLock).defaultable(), true},
      {"append lock not defaultable", Error("a").gen(xbase::kGenAppendLock), false},
      {"read 32", Error("r").gen(xbase::kGenRead).os(32).defaultable(), false},
  };
  // The case name is streamed so a failure names the row.
  for (const auto& c : cases) EXPECT_EQ(renova::is_quiet_failure(c.error), c.quiet) << c.name;
}

TEST(ErrorHandler, FailQuietlySetsFlagsOnlyUnderTheGeneralHandler) {
  reset_flags();
  EXPECT_TRUE(renova::fail_quietly(open_error(32)));
  EXPECT_TRUE(xbase::settings().networkError);
  EXPECT_EQ(xbase::settings().lastErrorCode, 32);

  // An append lock sets the flag and leaves the last code alone.
  reset_flags();
  // An earlier value that must survive the append-lock call.
  xbase::settings().lastErrorCode = 4;
  EXPECT_TRUE(renova::fail_quietly(Error("a").gen(xbase::kGenAppendLock).defaultable()));
  EXPECT_TRUE(xbase::settings().networkError);
  EXPECT_EQ(xbase::settings().lastErrorCode, 4);

  reset_flags();
  EXPECT_FALSE(renova::fail_quietly(open_error(33)));
  EXPECT_FALSE(xbase::settings().networkError);

  {
    // Inside a guarded step the same quiet open is refused and no flag is set. The inner
    // GeneralHandlerScope makes it quiet again, and leaving each scope restores the state it
    // found.
    renova::GuardedScope guarded;
    EXPECT_FALSE(renova::general_handler_in_force());
    EXPECT_FALSE(renova::fail_quietly(open_error(32)));
    EXPECT_FALSE(xbase::settings().networkError);
    {
      renova::GeneralHandlerScope general;
      EXPECT_TRUE(renova::fail_quietly(open_error(2)));
      EXPECT_EQ(xbase::settings().lastErrorCode, 2);
    }
    EXPECT_FALSE(renova::general_handler_in_force());
  }
  EXPECT_TRUE(renova::general_handler_in_force());
  reset_flags();
}

// A zero division is resumed only outside guarded steps, and a different generic code is never
// resumed.
TEST(ErrorHandler, DivisionByZeroYieldsZeroOutsideGuardedSteps) {
  Error zero = Error("Zero divisor").subsystem("BASE", 1340).gen(xbase::kGenZeroDiv);
  EXPECT_TRUE(renova::handle_division_by_zero(zero));
  EXPECT_FALSE(renova::handle_division_by_zero(Error("Argument error").gen(xbase::kGenArg)));
  // The scope stays open to the end of the test and is undone by its destructor.
  renova::GuardedScope guarded;
  EXPECT_FALSE(renova::handle_division_by_zero(zero));
}

// guarded_step answers true when the body returns nothing or true, and false when the body returns
// false or throws. Only a thrown error reaches the recorder, as ERRORMESSAGE text.
TEST(GuardedStep, RecordsUnderErrorControlAndRestoresTheBlock) {
  std::vector<std::string> recorded;
  auto record = [&](const std::string& text) { recorded.push_back(text); };

  EXPECT_TRUE(renova::guarded_step(
      true, [] {}, record));
  EXPECT_FALSE(renova::guarded_step(
      true, [] { return false; }, record));
  EXPECT_TRUE(recorded.empty());

  // A runtime error with a call stack, so the recorded text can be compared with ERRORMESSAGE's
  // full output.
  Error failing = Error("Corruption detected").subsystem("DBFCDX", 1012).file("A.DBF");
  failing.callStack = {{"CTABLA:ACTUALIZA", 12}};
  bool inside_guarded = false;
  EXPECT_FALSE(renova::guarded_step(
      true,
      [&] {
        // Captured inside the body to show that a guarded scope is in force while the step runs;
        // after the step the general handler is back.
        inside_guarded = !renova::general_handler_in_force();
        throw failing;
      },
      record));
  EXPECT_TRUE(inside_guarded);
  EXPECT_TRUE(renova::general_handler_in_force());
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0], renova::ERRORMESSAGE(failing));

  // A recorder may also take the error itself; an own error travels the same way.
  int gen = -1;
  EXPECT_FALSE(renova::guarded_step(
      true, [] { throw renova::GENERROR("No se pudo insertar"); },
      [&](const std::string& text, const Error& e) {
        recorded.push_back(text);
        gen = e.genCode;
      }));
  EXPECT_EQ(gen, 0);
  EXPECT_NE(recorded.back().find("No se pudo insertar"), std::string::npos);

  // Without error control an error goes to the enclosing step when there is one.
  std::vector<std::string> outer;
  // With error control off, the inner step hands its error on, so the outer recorder gets it, the
  // inner recorder gets nothing, and the code after the inner call never runs.
  EXPECT_FALSE(renova::guarded_step(
      true,
      [&] {
        renova::guarded_step(
            false, [] { throw Error("Inner failure"); }, record);
        // Reached only if the inner step let the body's error go unreported.
        ADD_FAILURE() << "the inner step went on";
      },
      [&](const std::string& text) { outer.push_back(text); }));
  ASSERT_EQ(outer.size(), 1u);
  EXPECT_NE(outer[0].find("Inner failure"), std::string::npos);
  EXPECT_EQ(recorded.size(), 2u);

  // Steps that only test: any error is false, recorded nowhere.
  EXPECT_TRUE(renova::tested_step([] { return true; }));
  EXPECT_FALSE(renova::tested_step([] { throw Error("x"); }));
  EXPECT_EQ(recorded.size(), 2u);
  EXPECT_TRUE(renova::general_handler_in_force());
}

TEST_F(ErrorHandlerDeathTest, FatalErrorWritesErrorLogAndExitsWithOne) {
  TempFolder temp("handler_log");
  // gen(32) sets the generic code, not the os code, so the description starts with "Error" rather
  // than the os-code prefix.
  Error e = Error("Corruption detected").subsystem("DBFCDX", 1012).gen(32).file("C:\\E\\A.DBF");
  e.arg("first").arg("second");
  e.callStack = {{"CTABLA:ACTUALIZA", 120}, {"MAIN", 9}};
  // Registered in the parent before the fork, so the child's report fills this section from it.
  renova::set_error_report_section("Bases de datos en uso",
                                   [] { return std::string("   1: EMPRESA  Registro 3 de 10"); });
  // The pattern is matched against the child's standard error, which must show the description
  // and, after a line break, the innermost call level.
  EXPECT_EXIT(
      {
        platform::set_current_folder(temp.path().string());
        renova::handle_fatal_error(e);
      },
      ::testing::ExitedWithCode(1), "Corruption detected.*\n.*CTABLA:ACTUALIZA");
  // An empty function rather than removal: the heading stays registered, and later reports fall
  // back to its default text.
  renova::set_error_report_section("Bases de datos en uso", nullptr);

  std::string log = read_file(temp.path() / "Error.log");
  // Checks fragments, not the whole log, because the size, dates, memory and system lines vary
  // from one machine to another.
  for (const char* expected :
       {"Aplicacion\r\n==========\r\n", "Descripci\xf3n del error\r\n",
        "   Error DBFCDX/1012  Corruption detected: C:\\E\\A.DBF\r\n", "   [   1] = first\r\n",
        "   [   2] = second\r\n", "Secuencia de llamadas\r\n",
        "   Llamado desde: CTABLA:ACTUALIZA(120)\r\n   Llamado desde: MAIN(9)\r\n", "Sistema\r\n",
        "Variables en uso\r\n", "RDDs Enlazados\r\n", "   DBFCDX", "Bases de datos en uso\r\n",
        "   1: EMPRESA  Registro 3 de 10", "Clases en uso\r\n", "An\xe1lisis de memoria\r\n"})
    EXPECT_NE(log.find(expected), std::string::npos) << expected;
  // The application section names the running executable's path.
  EXPECT_NE(log.find(platform::executable_path()), std::string::npos);
}

// The child's current folder is deleted before the handler runs, so creating Error.log fails. The
// handler must still show the error and exit with 1.
TEST_F(ErrorHandlerDeathTest, ExitsWithOneWhenTheLogCannotBeWritten) {
  TempFolder temp("handler_nolog");
  fs::create_directories(temp.path() / "gone");
  EXPECT_EXIT(
      {
        platform::set_current_folder((temp.path() / "gone").string());
        fs::remove_all(temp.path() / "gone");
        renova::handle_fatal_error(Error("Nowhere to write"));
      },
      ::testing::ExitedWithCode(1), "Nowhere to write");
}

// The provider for "Clases en uso" re-enters the handler while the first report is being built.
// The second entry exits with 1 before the first one writes anything, so no Error.log appears.
TEST_F(ErrorHandlerDeathTest, ReentryEndsAtOnceWithoutALog) {
  TempFolder temp("handler_reentry");
  EXPECT_EXIT(
      {
        platform::set_current_folder(temp.path().string());
        renova::set_error_report_section("Clases en uso", []() -> std::string {
          renova::handle_fatal_error(Error("Second error"));
        });
        renova::handle_fatal_error(Error("First error"));
      },
      ::testing::ExitedWithCode(1), "");
  // Only the parent can check this, after the child has ended.
  EXPECT_FALSE(fs::exists(temp.path() / "Error.log"));
}

// With error control off and no enclosing step, the error reaches the fatal handler, which writes
// the log.
TEST_F(ErrorHandlerDeathTest, ErrorsOutsideEveryStepReachTheHandler) {
  TempFolder temp("handler_escape");
  // Without error control a guarded step hands its error on.
  EXPECT_EXIT(
      {
        platform::set_current_folder(temp.path().string());
        renova::guarded_step(
            false, [] { throw Error("Uncontrolled"); }, [](const std::string&) {});
      },
      ::testing::ExitedWithCode(1), "Uncontrolled");
  EXPECT_NE(read_file(temp.path() / "Error.log").find("Uncontrolled"), std::string::npos);

  // An exception that escapes where nothing catches it ends in the handler too.
  fs::remove(temp.path() / "Error.log");
  // The throw leaves a noexcept lambda, which calls std::terminate, and the handler that ERRORSYS
  // installed turns that into a fatal error.
  EXPECT_EXIT(
      {
        platform::set_current_folder(temp.path().string());
        renova::ERRORSYS();
        void (*thrower)() = [] { throw Error("Escaped"); };
        auto no_exceptions = [thrower]() noexcept { thrower(); };
        no_exceptions();
      },
      ::testing::ExitedWithCode(1), "Escaped");
  EXPECT_NE(read_file(temp.path() / "Error.log").find("Escaped"), std::string::npos);
}
