/*
 * Keeps one process-wide hook in a function-local static, created on first use.
 */
#include "paths/sys_refresh.h"

#include <utility>

namespace renova {

namespace {

std::function<void()>& hook() {
  static std::function<void()> installed;
  return installed;
}

}  // namespace

void VL_SYSREFRESH() {
  // With no hook installed, the call does nothing.
  if (hook()) hook()();
}

std::function<void()> set_sys_refresh(std::function<void()> replacement) {
  return std::exchange(hook(), std::move(replacement));
}

}  // namespace renova
