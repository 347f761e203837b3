#pragma once
// The resource table built into this program: the named byte blocks the application's
// start-up enters into the resource map (Core/CResourceMap.h) before it loads
// "SharedData.xml".
//
// Declared here and defined in a source the build generates (tools/embed, CMake
// function zek_embed_resources): the plug-in module embeds the product's resources,
// every test executable that needs a table embeds one of its own. The table and its
// bytes are constant data that live as long as the program; the call is safe from any
// thread.

#include "Core/CResourceMap.h"

namespace zek {

// The table: {data, name} entries, each data a u32 little-endian byte count and the
// bytes, ended by an entry whose data is null.
const CResourceTableEntry* embeddedResourceTable() noexcept;

} // namespace zek
