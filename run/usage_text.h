// The usage text that "/?" shows (Windows-1252, lines joined by a line feed and a carriage return,
// no break after the last line).
#pragma once

#include <string>

namespace renova {

const std::string& usage_text();

}  // namespace renova
