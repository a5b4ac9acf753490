// The hook through which long loops let the user interface process pending events, so that the
// progress window stays alive. The layers below the interface call VL_SYSREFRESH; the interface
// installs what it does.
#pragma once

#include <functional>

namespace renova {

// Runs the installed hook, if any.
void VL_SYSREFRESH();

// Installs the hook (an empty function removes it) and answers the one it replaces.
std::function<void()> set_sys_refresh(std::function<void()> hook);

}  // namespace renova
