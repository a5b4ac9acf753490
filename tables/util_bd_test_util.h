// Shared set-up of the table utilities' tests: a temporary folder with fixture copies, the
// expression key compiler installed, boxes recorded instead of shown, no wait between retries,
// and every work area closed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/user_interface.h"
#include "tables/util_bd_lock.h"
#include "xbase/settings.h"
#include "xbase/table_context.h"
#include "xbase/table_test_util.h"
#include "xbase/work_areas.h"

namespace renova::testing {

class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_settings_ = xbase::settings();
    previous_compiler_ = xbase::install_expression_key_compiler();
    auto ui = std::make_unique<RecordingUserInterface>();
    ui_ = ui.get();
    previous_ui_ = replace_user_interface(std::move(ui));
    previous_wait_ = set_retry_wait([this](std::chrono::milliseconds ms) {
      waited_ += ms;
      ++waits_;
      if (on_wait_) on_wait_();
    });
  }
  void TearDown() override {
    xbase::work_areas().close_all();
    set_retry_wait(previous_wait_);
    replace_user_interface(std::move(previous_ui_));
    xbase::set_key_compiler(previous_compiler_);
    xbase::settings() = saved_settings_;
  }

  // Copies a fixture table (with its index and memo files when it has them) into the folder.
  std::string copy_table(const std::string& base, const std::string& as = {}) {
    std::string name = as.empty() ? base : as;
    for (const char* ext : {".dbf", ".cdx", ".fpt"}) {
      std::string from = xbase::testing::fixture(base + ext);
      if (std::filesystem::exists(from))
        xbase::testing::copy_fixture(base + ext, dir_.file(name + ext));
    }
    return dir_.file(name + ".dbf");
  }
  std::string folder() const { return dir_.path().string() + "/"; }

  xbase::testing::TempDir dir_;
  RecordingUserInterface* ui_ = nullptr;
  int waits_ = 0;
  std::chrono::milliseconds waited_{0};
  std::function<void()> on_wait_;

 private:
  xbase::Settings saved_settings_;
  xbase::KeyCompiler previous_compiler_;
  std::unique_ptr<UserInterface> previous_ui_;
  RetryWait previous_wait_;
};

}  // namespace renova::testing
