// Finding the driver without a system-wide file: ODBCSYSINI pointed at the folder that holds
// odbcinst.ini, only when nobody set it before, and the build's own layout (the registration
// beside the executables) serving a real connection.
#include "commands/odbc_registration.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "commands/csql_odbc.h"
#include "platform/environment.h"
#include "support/user_interface.h"
#include "xbase/table_test_util.h"

namespace renova {
namespace {

class OdbcRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::environment_variable("ODBCSYSINI");
    unsetenv("ODBCSYSINI");
  }
  void TearDown() override {
    if (saved_)
      setenv("ODBCSYSINI", saved_->c_str(), 1);
    else
      unsetenv("ODBCSYSINI");
  }

  std::optional<std::string> saved_;
};

TEST_F(OdbcRegistrationTest, SetsTheFolderOnlyWhenItHoldsTheRegistrationAndNothingWasSet) {
  xbase::testing::TempDir empty, registered, other;
  xbase::testing::write_bytes(registered.file("odbcinst.ini"), "[Driver]\nDriver = x.so\n");
  xbase::testing::write_bytes(other.file("odbcinst.ini"), "[Driver]\nDriver = y.so\n");

  EXPECT_FALSE(register_odbc_drivers_from(empty.path().string()));
  EXPECT_FALSE(platform::environment_variable("ODBCSYSINI"));
  EXPECT_FALSE(register_odbc_drivers_from(""));
  EXPECT_FALSE(platform::environment_variable("ODBCSYSINI"));

  EXPECT_TRUE(register_odbc_drivers_from(registered.path().string()));
  EXPECT_EQ(platform::environment_variable("ODBCSYSINI"), registered.path().string());

  // A setting already in place wins.
  EXPECT_FALSE(register_odbc_drivers_from(other.path().string()));
  EXPECT_EQ(platform::environment_variable("ODBCSYSINI"), registered.path().string());
  EXPECT_FALSE(ensure_odbc_driver_registration());
  EXPECT_EQ(platform::environment_variable("ODBCSYSINI"), registered.path().string());
}

TEST_F(OdbcRegistrationTest, TheBuildFolderRegistrationReachesTheDriver) {
  // The executables land in the build folder beside odbcinst.ini, which names the driver by its
  // full path: registering from there is all the program needs.
  ASSERT_TRUE(register_odbc_drivers_from(RENOVA_BINARY_DIR));
  auto previous = replace_user_interface(std::make_unique<RecordingUserInterface>());
  xbase::testing::TempDir data;
  for (bool fox : {false, true}) {
    CSqlOdbc o;
    if (fox)
      o.SQLFoxPro(data.path().string());
    else
      o.SQLHarbour(data.path().string());
    EXPECT_TRUE(o.lSuccess) << fox;
    EXPECT_TRUE(o.aErrors.empty());
  }
  replace_user_interface(std::move(previous));
}

}  // namespace
}  // namespace renova
