/*
 * Checks the set-up call for real transforms: the fields and table pointers it puts in the spec
 * record, the status codes of its failures, and that it stays inside the buffer sizes promised.
 * Each test first asks getSizeReal for the byte counts, fills buffers of those sizes with a
 * marker, then calls initReal. The record is expected at the first 64-byte boundary of the spec
 * buffer, and its table addresses are worked out as offsets from there. The failure test also
 * feeds rejected records to the transform entries to see them refused.
 */
#include "fft/FftStatus.h"

#include "FftTestLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

constexpr uint8_t kCanary = 0xA5;
constexpr int64_t kGuard = 256;

// A block of memory with canary bytes on both sides of a window at an odd offset.
struct GuardedBlock
{
    // The initialisers read the parameters, not the members of the same name. The window starts
    // kGuard + offset bytes in, and for offsets up to 63 the 64 extra bytes leave at least 257
    // guard bytes behind it.
    explicit GuardedBlock(int64_t size, int64_t offset = 13) : bytes(size_t(size + 2 * kGuard + 64), kCanary), offset(kGuard + offset), size(size) {}
    uint8_t* window() { return bytes.data() + offset; }
    bool guardsIntact() const
    {
        // Only a write that changes a guard byte shows up here; a stray read, or a stray write of
        // the canary value itself, does not.
        for (int64_t i = 0; i < int64_t(bytes.size()); ++i)
            if ((i < offset || i >= offset + size) && bytes[size_t(i)] != kCanary)
                return false;
        return true;
    }
    std::vector<uint8_t> bytes;
    int64_t offset;
    int64_t size;
};

uint8_t* alignUp64(uint8_t* p)
{
    // Adding 63 and clearing the low six bits moves 0x1001 to 0x1040 and leaves 0x1000 where it
    // is.
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t(63));
}

struct Buffers
{
    int32_t specSize = 0, initSize = 0, workSize = 0;
    std::vector<uint8_t> spec, init;
};

// Sizes are queried with flag 8; FftSizeTest.cpp checks that the other flags give the same spec
// and work sizes. The nonzero fill makes a field that initReal should clear but skips stand out.
Buffers buffersFor(const FftLevelMembers& level, int32_t order)
{
    Buffers b;
    EXPECT_EQ(level.getSizeReal(order, 8, 1, &b.specSize, &b.initSize, &b.workSize), 0);
    b.spec.assign(size_t(b.specSize), 0xEE);
    b.init.assign(size_t(b.initSize), 0xEE);
    return b;
}

bool isAllZero(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

} // namespace

using FftInit = FftLevelTest;

TEST_P(FftInit, HeaderFields)
{
    const FftLevelLimits& limits = fftLevelLimits[level().family];
    struct Case
    {
        const char* name;
        int32_t flag;
        uint32_t forwardScaled, inverseScaled;
        // A literal for n = 64, so the formula for the factor in the loop is itself checked: 1/64
        // is 0.015625 and 1/sqrt(64) is 0.125.
        double factorAt6;
    };
    const Case cases[] = {
        {"flag 1", 1, 1, 0, 0.015625},
        {"flag 2", 2, 0, 1, 0.015625},
        {"flag 4", 4, 1, 1, 0.125},
        {"flag 8", 8, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        for (int32_t order = 0; order <= limits.middleMax; ++order) {
            SCOPED_TRACE(testing::Message() << c.name << ", order " << order);
            Buffers b = buffersFor(level(), order);
            FftRealSpec* spec = nullptr;
            // An init size of 0 means no buffer is needed, so a plain null is passed rather than
            // whatever data() gives for an empty vector.
            ASSERT_EQ(level().initReal(&spec, order, c.flag, 77, b.spec.data(), b.initSize ? b.init.data() : nullptr), 0);
            ASSERT_EQ(reinterpret_cast<uint8_t*>(spec), alignUp64(b.spec.data()));
            EXPECT_EQ(spec->id, 9u);
            EXPECT_EQ(spec->order, order);
            EXPECT_EQ(spec->hint, 77);
            EXPECT_EQ(spec->reserved, 0u);
            EXPECT_EQ(spec->forwardScaled, c.forwardScaled);
            EXPECT_EQ(spec->inverseScaled, c.inverseScaled);
            const double n = std::ldexp(1.0, order);
            const double factor = c.flag == 8 ? 0.0 : c.flag == 4 ? 1.0 / std::sqrt(n) : 1.0 / n;
            EXPECT_EQ(spec->factor, factor);
            if (order == 6) {
                EXPECT_EQ(spec->factor, c.factorAt6);
            }
            EXPECT_EQ(spec->outerTwiddles[0], nullptr);
            EXPECT_TRUE(isAllZero(spec->unused1, sizeof spec->unused1));
            const uint8_t* record = reinterpret_cast<const uint8_t*>(spec);
            // Direct orders carry no tables, so the pointers are expected to be null.
            if (order <= limits.directMax) {
                EXPECT_EQ(spec->workBufferSize, 0);
                EXPECT_EQ(spec->postTable, nullptr);
                EXPECT_EQ(spec->bitReversal, nullptr);
            } else if (order <= limits.halfSizeMax) {
                EXPECT_EQ(spec->workBufferSize, 0);
                EXPECT_EQ(spec->bitReversal, nullptr);
                EXPECT_EQ(reinterpret_cast<const uint8_t*>(spec->postTable), record + 192);
                EXPECT_EQ(reinterpret_cast<const uint8_t*>(spec->preTable), record + 192 + fftPostTableBytes(level().family, order));
            } else {
                // Beyond the half-size range the record is followed by bit reversal, codelet
                // twiddles, post table and pre table, in that order. At order 7 the bit reversal
                // takes 4 * 17 bytes from 136 to 204, the twiddles start at 256 and take 1024, the
                // post table starts at 1280 and the pre table at 1792.
                EXPECT_EQ(spec->workBufferSize, 16 << (order - 1));
                EXPECT_EQ(spec->workBufferSize, b.workSize - 64) << "the query adds 64 bytes of slack";
                EXPECT_EQ(reinterpret_cast<const uint8_t*>(spec->bitReversal), record + 136);
                const uint8_t* twiddles = reinterpret_cast<const uint8_t*>(spec->codeletTwiddles);
                EXPECT_EQ(twiddles, alignUp64(const_cast<uint8_t*>(record) + 136 + 4 * ((1 << (order - 3)) + 1)));
                EXPECT_EQ(reinterpret_cast<const uint8_t*>(spec->postTable), twiddles + (16 << (order - 1)));
                EXPECT_EQ(reinterpret_cast<const uint8_t*>(spec->preTable),
                          reinterpret_cast<const uint8_t*>(spec->postTable) + fftPostTableBytes(level().family, order));
            }
        }
    }
}

TEST_P(FftInit, FailuresLeaveNoUsableRecord)
{
    Buffers b = buffersFor(level(), 11);
    // A recognisable address that is only compared, never dereferenced; it shows whether a failed
    // call stored into the caller's pointer.
    FftRealSpec* const untouched = reinterpret_cast<FftRealSpec*>(0x1234);
    FftRealSpec* spec = untouched;
    EXPECT_EQ(level().initReal(nullptr, 5, 8, 1, b.spec.data(), nullptr), -8);
    EXPECT_EQ(level().initReal(&spec, -1, 8, 1, b.spec.data(), nullptr), -15);
    EXPECT_EQ(level().initReal(&spec, 29, 8, 1, b.spec.data(), nullptr), -15);
    EXPECT_EQ(level().initReal(&spec, 5, 8, 1, nullptr, nullptr), -8);
    // The record begins at most 63 bytes into the buffer, so byte 100 lies at least 37 bytes into
    // it and would reveal an early write.
    EXPECT_EQ(b.spec[100], 0xEE) << "nothing written before the record is placed";

    const auto* record = reinterpret_cast<const FftRealSpec*>(alignUp64(b.spec.data()));
    // A bad flag is found after the record has been placed: the id is cleared to 0, which makes
    // both transform entries answer -17, while the caller's pointer stays as it was.
    for (int32_t flag : {3, 0, 16, -8}) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(level().initReal(&spec, 6, flag, 1, b.spec.data(), nullptr), -16);
        EXPECT_EQ(spec, untouched);
        EXPECT_EQ(record->id, 0u);
        double data[64] = {};
        EXPECT_EQ(level().forwardReal(data, data, record, nullptr), -17);
        EXPECT_EQ(level().inverseReal(data, data, record, nullptr), -17);
    }

    // The missing init buffer is noticed later than a bad flag. By then the header has its id of
    // 9, but the table pointer is still null and the caller's pointer has not been set.
    EXPECT_EQ(level().initReal(&spec, 11, 8, 1, b.spec.data(), nullptr), -8) << "order 11 needs an init buffer";
    EXPECT_EQ(spec, untouched);
    EXPECT_EQ(record->id, 9u);
    EXPECT_EQ(record->postTable, nullptr);

    Buffers ten = buffersFor(level(), 10);
    EXPECT_EQ(ten.initSize, 0);
    EXPECT_EQ(level().initReal(&spec, 10, 8, 1, ten.spec.data(), nullptr), 0) << "order 10 reads the static table";

    // The transform entries check spec, then its id, then src and dst.
    double data[1024] = {};
    EXPECT_EQ(level().forwardReal(data, data, nullptr, nullptr), -8);
    EXPECT_EQ(level().forwardReal(nullptr, data, spec, nullptr), -8);
    EXPECT_EQ(level().inverseReal(data, nullptr, spec, nullptr), -8);
    // The null work buffer is accepted here even though the size query reports a nonzero work size
    // at order 10. The transform runs in place on 1024 doubles.
    EXPECT_EQ(level().forwardReal(data, data, spec, nullptr), kFftOk);
}

TEST_P(FftInit, RecordAtOddAddressStaysInsideItsSize)
{
    // Every path and table form up to order 12, then the level's largest middle order.
    std::vector<int32_t> orders;
    for (int32_t order = 0; order <= 12; ++order)
        orders.push_back(order);
    orders.push_back(fftLevelLimits[level().family].middleMax);
    for (int32_t order : orders) {
        // The offsets vary the padding before the record: if the storage itself starts on a
        // 64-byte boundary, offset 1 needs 63 bytes of padding and offset 63 needs one.
        for (int64_t offset : {1, 13, 63}) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", offset " << offset);
            int32_t specSize = 0, initSize = 0, workSize = 0;
            ASSERT_EQ(level().getSizeReal(order, 4, 1, &specSize, &initSize, &workSize), 0);
            GuardedBlock spec(specSize, offset);
            GuardedBlock init(initSize, offset);
            FftRealSpec* record = nullptr;
            ASSERT_EQ(level().initReal(&record, order, 4, 1, spec.window(), initSize ? init.window() : nullptr), 0);
            EXPECT_TRUE(spec.guardsIntact());
            // When initSize is 0 the window is empty, so this demands that the whole block is
            // unchanged.
            EXPECT_TRUE(init.guardsIntact());
        }
    }
}

ZEK_FFT_ALL_LEVELS(FftInit);
