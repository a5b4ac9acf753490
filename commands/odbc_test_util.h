// Helpers shared by the ODBC client tests: the driver manager pointed at the build's driver
// registration, a recording user interface in place of the terminal, and a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "support/user_interface.h"
#include "xbase/table_test_util.h"

namespace renova::testing {

class OdbcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The build folder holds odbcinst.ini naming the driver built beside it; the manager must
    // read it before its first call.
    setenv("ODBCSYSINI", RENOVA_BINARY_DIR, 1);
  }

  void SetUp() override {
    auto recording = std::make_unique<RecordingUserInterface>();
    ui_ = recording.get();
    previous_ = replace_user_interface(std::move(recording));
  }
  void TearDown() override { replace_user_interface(std::move(previous_)); }

  RecordingUserInterface& ui() { return *ui_; }
  std::string folder() const { return dir_.path().string(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  xbase::testing::TempDir dir_;
  RecordingUserInterface* ui_ = nullptr;
  std::unique_ptr<UserInterface> previous_;
};

}  // namespace renova::testing
