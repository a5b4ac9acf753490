// Splitting a text into its non-empty trimmed pieces at a separator ("0001#texto" at '#').
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace renova {

// The pieces of text between separators, trimmed, without the empty ones.
std::vector<std::string> SPLIT(std::string_view text, char separator);

}  // namespace renova
