#include "paths/sys_refresh.h"

#include <gtest/gtest.h>

using namespace renova;

namespace {

// Installing answers the previous hook. Putting it back (here an empty one) stops the counting and
// leaves no hook for later tests.
TEST(SysRefresh, CallsTheInstalledHook) {
  int calls = 0;
  VL_SYSREFRESH();  // nothing installed: nothing happens
  auto previous = set_sys_refresh([&] { ++calls; });
  VL_SYSREFRESH();
  VL_SYSREFRESH();
  EXPECT_EQ(calls, 2);
  set_sys_refresh(previous);
  VL_SYSREFRESH();
  EXPECT_EQ(calls, 2);
}

}  // namespace
