/*
 * Checks the mail hand-off in two ways: quoted arguments must split back exactly through
 * split_command_line, and open_mail_client must run whichever xdg-email the search path finds. The
 * second test points PATH at a temporary folder, so the program is first missing and then present.
 */
#include "platform/mail_client.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "testing/temp_folder.h"

namespace platform {
namespace {

TEST(MailClient, QuotedArgumentsSplitBackExactly) {
  const std::vector<std::vector<std::string>> cases = {
      {"plain"},
      {"with blanks", "and\ttabs"},
      {""},
      {"say \"hi\""},
      {"C:\\Temp\\", "ends in backslashes\\\\"},
      {"back\\slash \\\"quoted\\\""},
      {"Adjunto documentaci\xc3\xb3n necesaria", "--attach", "/tmp/a b/EXE.zip"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    // A plain program name comes first because split_command_line reads the first piece by
    // different rules, so the cases test only argument quoting.
    std::vector<std::string> line = {"prog"};
    line.insert(line.end(), args.begin(), args.end());
    EXPECT_EQ(split_command_line(internal::quote_command_line(line)), line);
  }
}

TEST(MailClient, HandsSubjectBodyAndAttachmentsToTheProgramOnThePath) {
  test_support::TempFolder temp("renova-mail");
  const auto& folder = temp.path();
  const std::string saved = getenv("PATH") ? getenv("PATH") : "";

  setenv("PATH", folder.c_str(), 1);
  EXPECT_FALSE(mail_client_available());
  // With no program found, the call reports os code 2 without running anything.
  EXPECT_EQ(open_mail_client({"s", "b", {}}).osCode, 2);

  // A stand-in that writes one argument per line and ends with the code it was given.
  const auto script = folder / "xdg-email";
  const auto out = folder / "args.txt";
  test_support::write_script(
      script, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() + "'\nexit 4\n");
  EXPECT_TRUE(mail_client_available());
  // The body's quotes and the attachment's blank test quoting end to end, and the attachment does
  // not exist, so its name is kept as written.
  ProcessOutcome outcome =
      open_mail_client({"Asunto", "Cuerpo \"con\" comillas", {(folder / "a b.zip").string()}});
  setenv("PATH", saved.c_str(), 1);

  EXPECT_TRUE(outcome.ran());
  // The script's exit code 4 comes back as exitCode while osCode stays 0.
  EXPECT_EQ(outcome.exitCode, 4);
  std::ifstream in(out);
  std::vector<std::string> got;
  for (std::string line; std::getline(in, line);) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"--utf8", "--subject", "Asunto", "--body",
                                           "Cuerpo \"con\" comillas", "--attach",
                                           (folder / "a b.zip").string()}));
}

}  // namespace
}  // namespace platform
