#pragma once
// Registers the class table of the scheme facilities once per test process.

#include "ObjectTestSupport.h"

#include "Core/CClassRegistry.h"
#include "Core/CScheme.h"

#include <gtest/gtest.h>

namespace zek::test {

inline void registerSchemeClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(coreSchemeClassTable())), "");
}

} // namespace zek::test
