// Structural check of a compound index as written on disk: every tree's page layout, key order,
// parent entries, sibling chains, leaf free-space fields and canonical leaf bytes, and pages used
// twice. For tests, tools and diagnosis; the index itself never needs it.
#pragma once

#include <string>

#include "xbase/cdx_index.h"

namespace xbase {

// Empty when the directory and every tag are sound; otherwise one line per problem found (the
// first few).
std::string cdx_check(CdxIndex& index);

}  // namespace xbase
