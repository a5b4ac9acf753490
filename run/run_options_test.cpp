/*
 * Table-driven checks of parse_run_options: which argument lists ask for the usage text, and how
 * each option is read, defaulted, overwritten or ignored.
 */
#include "run/run_options.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;
using Codes = std::vector<std::string>;

}  // namespace

TEST(RunOptions, UsageOnlyForTheLoneQuestionMark) {
  struct Case {
    Args args;
    bool usage;
  } cases[] = {
      {{"/?"}, true},        {{"  /?  "}, true},
      {{"\t/? "}, true},     {{"/?\r\n"}, false} /* only blanks go at the end */,
      {{"/?", "/S"}, false}, {{"/S", "/?"}, false},
      {{"/?x"}, false},      {{}, false},
  };
  // The failure message shows the first argument and how many arguments there were.
  for (const auto& c : cases)
    EXPECT_EQ(renova::parse_run_options(c.args).showUsage, c.usage)
        << (c.args.empty() ? "(none)" : c.args[0]) << " +" << c.args.size();
}

TEST(RunOptions, ReadsEachOptionAsItAlwaysDid) {
  struct Case {
    const char* name;
    Args args;
    // Each case carries its own check, which is run on the parsed options.
    std::function<void(const renova::RunOptions&)> check;
  } cases[] = {
      {"defaults",
       {},
       [](const renova::RunOptions& o) {
         EXPECT_FALSE(o.showUsage);
         EXPECT_EQ(o.cTargetPath, "");
         EXPECT_EQ(o.cSourcePath, "");
         EXPECT_TRUE(o.lControlError);
         EXPECT_FALSE(o.lConCodigos);
         EXPECT_TRUE(o.aCodEmpresas.empty());
         // Every flag starts false except lControlError, which starts true.
         EXPECT_FALSE(o.lSoloEmpresas || o.lSoloComandos || o.lNoMostrarResultado || o.lSilentMode);
         EXPECT_EQ(o.cPathFileError, "");
         EXPECT_EQ(o.cResultPath, "");
       }},
      {"every option",
       {"/TARGETPATH:C:\\App\\EXE", "/SOURCEPATH:D:\\Old\\EXE", "/E", "/CODEMP:0001", "/SE", "/SC",
        "/ERRORFILE:C:\\tmp\\err.txt", "/NMR", "/S", "/RESULTPATH:C:\\res"},
       [](const renova::RunOptions& o) {
         EXPECT_EQ(o.cTargetPath, "C:\\App\\EXE");
         EXPECT_EQ(o.cSourcePath, "D:\\Old\\EXE");
         EXPECT_FALSE(o.lControlError);
         EXPECT_TRUE(o.lConCodigos);
         EXPECT_EQ(o.aCodEmpresas, Codes{"0001"});
         EXPECT_TRUE(o.lSoloEmpresas && o.lSoloComandos && o.lNoMostrarResultado && o.lSilentMode);
         EXPECT_EQ(o.cPathFileError, "C:\\tmp\\err.txt");
         EXPECT_EQ(o.cResultPath, "C:\\res");
       }},
      {"company list trimmed, empty pieces dropped",
       {"/CODEMP:0001, 0002,,0003"},
       [](const renova::RunOptions& o) {
         EXPECT_TRUE(o.lConCodigos);
         // " 0002" loses its blank, and the empty piece between the two commas is dropped, leaving
         // three codes.
         EXPECT_EQ(o.aCodEmpresas, (Codes{"0001", "0002", "0003"}));
       }},
      {"company option alone: no company at all",
       {"/CODEMP:"},
       [](const renova::RunOptions& o) {
         // The option alone still sets lConCodigos, with an empty list.
         EXPECT_TRUE(o.lConCodigos);
         EXPECT_TRUE(o.aCodEmpresas.empty());
       }},
      {"company list of blanks and commas",
       {"/CODEMP: , ,"},
       [](const renova::RunOptions& o) {
         EXPECT_TRUE(o.lConCodigos);
         // Pieces made only of blanks are dropped, leaving no codes.
         EXPECT_TRUE(o.aCodEmpresas.empty());
       }},
      {"lower case and misspelt options ignored",
       {"/s", "/e", "/se", "/targetpath:X", "/S ", " /S", "/NMRX", "/CODEMP", "-S", "/?"},
       [](const renova::RunOptions& o) {
         // None of these match: lower case, a trailing or leading blank on a flag, extra letters,
         // a missing colon, and "/?" among other arguments.
         EXPECT_FALSE(o.lSilentMode);
         EXPECT_TRUE(o.lControlError);
         EXPECT_FALSE(o.lSoloEmpresas);
         EXPECT_FALSE(o.lNoMostrarResultado);
         EXPECT_FALSE(o.lConCodigos);
         EXPECT_EQ(o.cTargetPath, "");
         EXPECT_FALSE(o.showUsage);
       }},
      {"last occurrence wins",
       {"/TARGETPATH:A", "/CODEMP:1,2", "/TARGETPATH:B", "/CODEMP:3"},
       [](const renova::RunOptions& o) {
         // Each later occurrence replaces the earlier value, including the whole company list.
         EXPECT_EQ(o.cTargetPath, "B");
         EXPECT_EQ(o.aCodEmpresas, Codes{"3"});
       }},
      {"leading blanks removed before prefixes, trailing blanks kept",
       {"  /TARGETPATH:C:\\A B\\ ", "\t/RESULTPATH: R ", " /SOURCEPATH:", " /ERRORFILE:e.txt"},
       [](const renova::RunOptions& o) {
         // The leading blanks before the option go, but the trailing blank of the value stays.
         EXPECT_EQ(o.cTargetPath, "C:\\A B\\ ");
         // The blank after the colon belongs to the value and is kept.
         EXPECT_EQ(o.cResultPath, " R ");
         // The prefix matches with nothing after it, giving an empty path.
         EXPECT_EQ(o.cSourcePath, "");
         EXPECT_EQ(o.cPathFileError, "e.txt");
       }},
      {"prefix options are case-sensitive too",
       {"/Targetpath:X", "/codemp:1"},
       [](const renova::RunOptions& o) {
         // Capitalised differently, neither prefix matches.
         EXPECT_EQ(o.cTargetPath, "");
         EXPECT_FALSE(o.lConCodigos);
       }},
  };
  for (const auto& c : cases) {
    // Names the failing case in the test output.
    SCOPED_TRACE(c.name);
    c.check(renova::parse_run_options(c.args));
  }
}
