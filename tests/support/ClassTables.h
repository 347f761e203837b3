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
// error. Class by class, skipping tags already registered: a rig that ran earlier in the
// same program (tests/support/ProductChainRig.h) may have registered some of the
// framework's classes one by one. From the tests' set-up, on one thread.
inline void registerClassTableOnce(const CClassTableEntry* table)
{
    static std::set<const CClassTableEntry*> registered;
    if (!registered.insert(table).second)
        return;
    for (const CClassTableEntry* entry = table; entry->create; ++entry) {
        const CClassTableEntry one[] = {*entry, {nullptr, nullptr, nullptr}};
        if (!CClassRegistry::find(CString(entry->tag))) {
            EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(one)), "");
        }
    }
}

} // namespace zek::test
