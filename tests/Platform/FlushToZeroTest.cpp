// The flush-to-zero guard: both modes inside its scope whatever the word before, that
// word back afterwards (also when an exception leaves the scope), and the arithmetic it
// changes: a denormal result becomes zero and a denormal operand reads as zero.

#include "Platform/FlushToZero.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <stdexcept>

using zek::platform::CFlushToZeroGuard;

namespace {

constexpr uint32_t kFlushToZero = 0x8000;
constexpr uint32_t kDenormalsAreZero = 0x0040;

// Restores the thread's word the test found, whatever the test did to it.
class FlushToZero : public testing::Test
{
protected:
    void SetUp() override { mOriginal = CFlushToZeroGuard::controlWord(); }
    void TearDown() override { CFlushToZeroGuard::setControlWord(mOriginal); }

    uint32_t mOriginal = 0;
};

// Kept out of the compiler's reach, so that the operations run on the processor.
volatile double gTiny = DBL_MIN;     // the smallest normal number
volatile double gDenormal = DBL_MIN / 4.0;

} // namespace

TEST_F(FlushToZero, SetsBothModesAndRestoresTheWordBefore)
{
    struct Case
    {
        const char* name;
        uint32_t before;  // mode bits set before the guard
    };
    const Case cases[] = {
        {"neither",                   0},
        {"flush-to-zero alone",       kFlushToZero},
        {"denormals-are-zero alone",  kDenormalsAreZero},
        {"both already",              kFlushToZero | kDenormalsAreZero},
    };
    EXPECT_EQ(CFlushToZeroGuard::kMask, kFlushToZero | kDenormalsAreZero);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t word = (mOriginal & ~CFlushToZeroGuard::kMask) | c.before;
        CFlushToZeroGuard::setControlWord(word);
        {
            CFlushToZeroGuard guard;
            EXPECT_EQ(CFlushToZeroGuard::controlWord(), word | CFlushToZeroGuard::kMask);
        }
        EXPECT_EQ(CFlushToZeroGuard::controlWord(), word);
    }
}

TEST_F(FlushToZero, ExceptionLeavingTheScopeRestoresTheWord)
{
    const uint32_t word = mOriginal & ~CFlushToZeroGuard::kMask;
    CFlushToZeroGuard::setControlWord(word);
    try {
        CFlushToZeroGuard guard;
        throw std::runtime_error("leaves the scope");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(CFlushToZeroGuard::controlWord(), word);
}

TEST_F(FlushToZero, DenormalResultsAndOperandsBecomeZeroInside)
{
    CFlushToZeroGuard::setControlWord(mOriginal & ~CFlushToZeroGuard::kMask);
    // Outside: gradual underflow.
    EXPECT_GT(gTiny * 0.25, 0.0);
    EXPECT_GT(gDenormal * 2.0, 0.0);
    {
        CFlushToZeroGuard guard;
        EXPECT_EQ(gTiny * 0.25, 0.0) << "a denormal result is flushed";
        EXPECT_EQ(gDenormal * 2.0, 0.0) << "a denormal operand reads as zero";
        EXPECT_EQ(gTiny * 2.0, 2.0 * DBL_MIN) << "normal numbers are untouched";
    }
    EXPECT_GT(gTiny * 0.25, 0.0);
}
