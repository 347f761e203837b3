#pragma once
// Class tables for tests that register their own markup classes.

#include "Core/CClassRegistry.h"
#include "Core/CErrorList.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <set>

namespace zek::test {

// Registers a class table the first time it is asked for (tables are static, known by
// address): the tests register their own classes, and a tag registered twice is an
// error. From the tests' set-up, on one thread.
inline void registerClassTableOnce(const CClassTableEntry* table)
{
    static std::set<const CClassTableEntry*> registered;
    if (registered.insert(table).second) {
        EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(table)), "");
    }
}

} // namespace zek::test
