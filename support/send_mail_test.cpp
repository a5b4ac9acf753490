/*
 * Covers the installation name, the mapping from mail client outcomes to result codes, and whole
 * runs of send_incident_mail on a temporary result folder. The fixture limits PATH to a private
 * bin folder and installs a recording user interface that keeps each message. It can also write an
 * xdg-email script into that folder. Each run then checks the archive's entries through libzip,
 * the arguments the script recorded, and the messages kept.
 */
#include "support/send_mail.h"

#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/user_interface.h"
#include "xbase/table_test_util.h"

namespace renova {
namespace {

using xbase::testing::TempDir;
using xbase::testing::write_bytes;

// Both separator styles are accepted. A drive or a root leaves no name, so "Incidencias" is used.
TEST(SendMail, LicensePlateIsTheInstallationFolderName) {
  struct Case {
    const char* result_folder;
    const char* plate;
  } cases[] = {
      {"C:\\App\\EXE\\Actualizaciones\\20130415_0932", "EXE"},
      {"C:\\App\\EXE\\Actualizaciones\\20130415_0932\\", "EXE"},
      {"/srv/Contab Plus/actualizaciones/20130415_0932/", "Contab Plus"},
      {"/srv/resultados/run1", "resultados"},
      {"/srv/App/EXE/Actualizaciones/../Otra/run", "Otra"},
      {"/srv/Mi:Emp?re*sa|\"x\"/run", "Mi_Emp_re_sa__x_"},
      {"/srv/ mia /run", "mia"},
      {"C:\\Actualizaciones\\20130415_0932", "Incidencias"},
      {"/Actualizaciones/20130415_0932", "Incidencias"},
      {"/run", "Incidencias"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetLicensePlate(c.result_folder), c.plate) << c.result_folder;
  // A relative folder is taken from the current one.
  EXPECT_EQ(GetLicensePlate("Mia/Actualizaciones/x"), "Mia");
}

// Exit codes 2 and 5 become 11 and 12. Any other exit, a signal, or a process that could not start
// gives 2.
TEST(SendMail, OutcomesOfTheMailProgramAsResultCodes) {
  struct Case {
    platform::ProcessOutcome outcome;
    int code;
  } cases[] = {
      {{0, 0, 0, ""}, 0},  {{0, 2, 0, ""}, 11}, {{0, 1, 0, ""}, 2},           {{0, 4, 0, ""}, 2},
      {{0, 5, 0, ""}, 12}, {{0, -1, 9, ""}, 2}, {{2, -1, 0, "not found"}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(mail_result_code(c.outcome), c.code);
}

class SendMailRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved so TearDown can restore it, because SetUp makes the bin folder the only place where
    // commands are looked up.
    saved_path_ = getenv("PATH") ? getenv("PATH") : "";
    bin_ = dir_.path() / "bin";
    std::filesystem::create_directories(bin_);
    setenv("PATH", bin_.c_str(), 1);
    // The result folder sits under Inst/Actualizaciones, so the archive is named Inst.zip.
    result_ = (dir_.path() / "Inst" / "Actualizaciones" / "20250101_1200").string();
    std::filesystem::create_directories(result_);
    // user_interface() then returns the recording interface just installed, which is what makes
    // the cast below valid.
    auto previous = replace_user_interface(std::make_unique<RecordingUserInterface>());
    ui_ = static_cast<RecordingUserInterface*>(&user_interface());
  }
  void TearDown() override {
    replace_user_interface(nullptr);
    setenv("PATH", saved_path_.c_str(), 1);
  }

  void result_files() {
    write_bytes(result_ + "/update.xml", "<Update/>");
    write_bytes(result_ + "/update_common.xml", "<Common/>");
    // Only the two .xml files are packed; these two files show that others are left out.
    write_bytes(result_ + "/Incidents.dbf", "not sent");
    write_bytes(result_ + "/notes.txt", "not sent");
  }

  // A stand-in for the desktop's mail hand-off: keeps its arguments, ends with `code`.
  void mail_program(int code) {
    std::ofstream f(bin_ / "xdg-email");
    f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args_file()
      << "'\nexit " << code << "\n";
    f.close();
    // Without the execute bit the script could not be run through PATH.
    std::filesystem::permissions(bin_ / "xdg-email", std::filesystem::perms::owner_all);
  }

  std::string args_file() const { return (dir_.path() / "args.txt").string(); }
  std::string archive() const { return result_ + "/Inst.zip"; }

  // Empty when the archive cannot be opened, so a missing archive shows up as a mismatch.
  std::set<std::string> archive_names() const {
    std::set<std::string> names;
    int error = 0;
    zip_t* z = zip_open(archive().c_str(), ZIP_RDONLY, &error);
    if (!z) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
      names.insert(zip_get_name(z, zip_uint64_t(i), 0));
    zip_close(z);
    return names;
  }

  TempDir dir_;
  std::filesystem::path bin_;
  std::string result_;
  std::string saved_path_;
  RecordingUserInterface* ui_ = nullptr;
};

TEST_F(SendMailRun, WithoutAMailProgramTheUserIsToldWhereTheArchiveIs) {
  result_files();
  // No script has been written, so this run finds no mail program.
  EXPECT_FALSE(send_incident_mail(result_).has_value());
  EXPECT_EQ(archive_names(), (std::set<std::string>{"update.xml", "update_common.xml"}));
  // First a warning with the archive's path, then the information naming it.
  ASSERT_EQ(ui_->shown.size(), 2u);
  EXPECT_EQ(ui_->shown[0].kind, "warning");
  EXPECT_EQ(ui_->shown[0].text, archive());
  EXPECT_EQ(ui_->shown[1].kind, "information");
  EXPECT_NE(ui_->shown[1].text.find(archive()), std::string::npos);
}

TEST_F(SendMailRun, NothingToPackIsACompressionError) {
  write_bytes(result_ + "/Incidents.dbf", "not sent");
  mail_program(0);
  // With no XML file to pack, compression fails and the mail program is never run.
  EXPECT_FALSE(send_incident_mail(result_).has_value());
  ASSERT_EQ(ui_->shown.size(), 2u);
  EXPECT_EQ(ui_->shown[1].kind, "stop");
  EXPECT_EQ(ui_->shown[1].text, "Error al comprimir ficheros");
  EXPECT_EQ(ui_->shown[1].title, "Atenci\xf3n");
  EXPECT_FALSE(std::filesystem::exists(args_file()));  // the mail program was not called
}

TEST_F(SendMailRun, MailProgramGetsSubjectBodyAndArchive) {
  result_files();
  struct Case {
    int exit_code;
    std::optional<int> result;
    std::string stop_text;  // "" when no stop box
  } cases[] = {
      {0, 0, ""},
      {2, 11, "Fichero adjunto no encontrado"},
      {4, 2, "Fallo general "},
      {3, std::nullopt, ""},  // no mail program behind the hand-off: told where the archive is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exit_code);
    ui_->shown.clear();
    mail_program(c.exit_code);
    // Each pass rebuilds the same archive, with the script overwritten to exit with the new code.
    EXPECT_EQ(send_incident_mail(result_), c.result);
    std::ifstream in(args_file());
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    EXPECT_EQ(args,
              (std::vector<std::string>{
                  "--utf8", "--subject", "Incidencias proceso de actualizacion", "--body",
                  "Adjunto documentaci\xc3\xb3n necesaria sobre las incidencias producidas en "
                  "el proceso de actualizaci\xc3\xb3n de datos",
                  "--attach", archive()}));
    // The warning with the archive path always comes first. A stop box or the information message
    // follows, except after exit 0.
    ASSERT_EQ(ui_->shown.size(), c.stop_text.empty() && c.result ? 1u : 2u);
    if (!c.stop_text.empty()) {
      EXPECT_EQ(ui_->shown[1].kind, "stop");
      EXPECT_EQ(ui_->shown[1].text, c.stop_text);
    } else if (!c.result) {
      EXPECT_EQ(ui_->shown[1].kind, "information");
    }
  }
}

}  // namespace
}  // namespace renova
