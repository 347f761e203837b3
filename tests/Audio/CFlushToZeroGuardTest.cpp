// Flush-to-zero and denormals-are-zero for a scope, and the caller's mode afterwards.

#include "Audio/CFlushToZeroGuard.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace zek {
namespace {

// Half the smallest normal double: a denormal result unless flushed.
double halfOfSmallestNormal()
{
    volatile double smallest = DBL_MIN;
    return smallest * 0.5;
}

TEST(FlushToZeroGuard, SetsBothModesAndRestoresTheWordRead)
{
    struct Case
    {
        const char* name;
        uint32_t before;
    };
    // The default word (all exceptions masked, round to nearest), one with both modes
    // already on, one with only flush-to-zero, one with another rounding mode.
    const Case cases[] = {
        {"default",             0x1F80},
        {"both already set",    0x1F80 | 0x8040},
        {"flush-to-zero only",  0x1F80 | 0x8000},
        {"round down",          0x1F80 | 0x2000},
    };
    const uint32_t host = CFlushToZeroGuard::controlWord();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFlushToZeroGuard::setControlWord(c.before);
        {
            CFlushToZeroGuard guard;
            EXPECT_EQ(CFlushToZeroGuard::controlWord(), c.before | 0x8040u);
            EXPECT_EQ(halfOfSmallestNormal(), 0.0);
        }
        EXPECT_EQ(CFlushToZeroGuard::controlWord(), c.before);
    }
    CFlushToZeroGuard::setControlWord(host);
    EXPECT_GT(halfOfSmallestNormal(), 0.0);
}

} // namespace
} // namespace zek
