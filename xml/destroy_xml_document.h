// Release of an XML tree held in memory: the node, everything below it and the siblings that
// follow it (with everything below them) are taken out of their tree and emptied.
#pragma once

#include "xml/xml_node.h"

namespace renova {

// Nothing happens for a null node. Handles to released nodes stay valid but hold nothing.
void DESTROYXMLDOCUMENT(const xml::NodePtr& node);

}  // namespace renova
