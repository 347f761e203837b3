// The op runner: what an op sees in its call record, the buffer references held for the
// call and given back after it, the notify flags, and call records reused from the
// context's free list.

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/CDCDAWContext.h"
#include "Audio/Filters/CDCDAWOp.h"
#include "Audio/Filters/DCDAWOpRunner.h"
#include "support/SystemAllocations.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zek;

namespace {

// What the recording op saw during its last call.
struct Seen
{
    // Compared by address with the op constants, so a test can tell which descriptor reached the
    // op.
    const CDCDAWOp* op = nullptr;
    int32_t count = 0;
    double value = 0.0;
    std::vector<double*> data;
    // Holds entries for the op's real operands only, whereas data holds all five slots.
    std::vector<uint32_t> refCounts;
    // Kept only so its address can be compared with that of a later call; it isn't read through
    // after the run.
    CDCDAWOpCall* record = nullptr;
};
Seen gSeen;
// When set, the op asks its runner to raise these flags.
CDCDAWNotify* gNotify = nullptr;

// Runs inside the op, so the counts it reads include whatever references the runner holds at that
// moment. It copies the fields into gSeen because the record goes back to the context after the
// call and may be filled again by the next run.
void recordCall(CDCDAWOpCall* call, int operands) noexcept
{
    gSeen.op = call->op;
    gSeen.count = call->count;
    gSeen.value = call->value;
    gSeen.record = call;
    // clear() keeps the capacity reserved in SetUp, so the push_backs below don't allocate, which
    // the allocation-counting test relies on.
    gSeen.data.clear();
    gSeen.refCounts.clear();
    for (int i = 0; i < CDCDAWOpCall::kMaxOperands; ++i) {
        gSeen.data.push_back(call->data[i]);
        // Slots past the op's operand count are null and have no buffer header to read.
        if (i < operands)
            gSeen.refCounts.push_back(CAudioBufferPool::header(call->data[i]).refCount);
    }
    call->notify = gNotify;
}
void twoOperandOp(CDCDAWOpCall* call) noexcept
{
    recordCall(call, 2);
}
void threeOperandOp(CDCDAWOpCall* call) noexcept
{
    recordCall(call, 3);
}

// The first number equals the operand count that the matching function passes to recordCall; keep
// the two in step.
const CDCDAWOp kTwo = {twoOperandOp, 2, 1, "test_two"};
const CDCDAWOp kThree = {threeOperandOp, 3, 3, "test_three"};

// GoogleTest builds a new fixture for each test, so the pool and context start fresh, while gSeen
// and gNotify are globals and have to be reset in SetUp.
class DCDAWOpRunnerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gSeen = Seen();
        // Room for every call's record, so that the op allocates nothing while counted.
        gSeen.data.reserve(CDCDAWOpCall::kMaxOperands);
        // Both reserves must follow the assignment above, which replaces the vectors along with
        // their storage.
        gSeen.refCounts.reserve(CDCDAWOpCall::kMaxOperands);
        gNotify = nullptr;
    }
    // A test may leave gNotify pointing at a local of its body, which is gone by the time the next
    // test runs.
    void TearDown() override { gNotify = nullptr; }

    // Declared before the context, so it is destroyed after it.
    CAudioBufferPool pool;
    CDCDAWContext context;
};

TEST_F(DCDAWOpRunnerTest, AFilterOpSeesItsOperandsHeldForTheCall)
{
    double* state = pool.alloc(224);
    double* coefficients = pool.alloc(40);
    dcdaw::runFilterOp(&context, &kTwo, 5, state, coefficients, 44100.0);
    EXPECT_EQ(gSeen.op, &kTwo);
    EXPECT_EQ(gSeen.count, 5);
    EXPECT_EQ(gSeen.value, 44100.0);
    EXPECT_EQ(gSeen.data, (std::vector<double*>{state, coefficients, nullptr, nullptr, nullptr}));
    // Each buffer starts with the caller's single reference and the runner adds one: 1 + 1 = 2.
    // The checks below see it back at 1.
    EXPECT_EQ(gSeen.refCounts, (std::vector<uint32_t>{2, 2})) << "one reference more while the op runs";
    EXPECT_EQ(CAudioBufferPool::header(state).refCount, 1u);
    EXPECT_EQ(CAudioBufferPool::header(coefficients).refCount, 1u);
    CAudioBufferPool::release(state);
    CAudioBufferPool::release(coefficients);
}

TEST_F(DCDAWOpRunnerTest, ABlockOpSeesOutputStateInput)
{
    struct Case
    {
        const char* name;
        bool inPlace;
        std::vector<uint32_t> refCountsInCall;
    };
    // The runner takes one reference per operand slot, not per distinct buffer. In place, one
    // buffer fills the output and input slots, so it counts 1 + 2 = 3 in both, while state stays
    // at 1 + 1 = 2.
    const Case cases[] = {
        {"separate buffers", false, {2, 2, 2}},
        {"output is the input", true, {3, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double* input = pool.alloc(64 * sizeof(double));
        double* state = pool.alloc(128);
        double* output = c.inPlace ? input : pool.alloc(64 * sizeof(double));
        dcdaw::runBlockOp(&context, &kThree, 64, output, state, input);
        EXPECT_EQ(gSeen.count, 64);
        EXPECT_EQ(gSeen.data, (std::vector<double*>{output, state, input, nullptr, nullptr}));
        EXPECT_EQ(gSeen.refCounts, c.refCountsInCall);
        EXPECT_EQ(CAudioBufferPool::header(input).refCount, 1u);
        EXPECT_EQ(CAudioBufferPool::header(state).refCount, 1u);
        EXPECT_EQ(CAudioBufferPool::header(output).refCount, 1u);
        // In place, output is the same pointer as input and carries one caller reference, so a
        // second release would give back one the test doesn't own.
        if (!c.inPlace)
            CAudioBufferPool::release(output);
        CAudioBufferPool::release(state);
        CAudioBufferPool::release(input);
    }
}

TEST_F(DCDAWOpRunnerTest, NotifyRaisesBothFlagsOnlyWhenTheOpAsks)
{
    double* a = pool.alloc(8);
    double* b = pool.alloc(8);
    uint8_t first = 0, second = 0;
    dcdaw::runFilterOp(&context, &kTwo, 0, a, b, 0.0);
    // The flags promote to int and can't cancel, so a zero sum means both are zero.
    EXPECT_EQ(first + second, 0);

    CDCDAWNotify notify = {{&first, &second}};
    gNotify = &notify;
    dcdaw::runFilterOp(&context, &kTwo, 0, a, b, 0.0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // The record goes back with notify cleared: a later op that leaves it alone raises
    // nothing.
    first = second = 0;
    gNotify = nullptr;
    dcdaw::runFilterOp(&context, &kTwo, 0, a, b, 0.0);
    EXPECT_EQ(first + second, 0);
    CAudioBufferPool::release(a);
    CAudioBufferPool::release(b);
}

TEST_F(DCDAWOpRunnerTest, CallRecordsComeBackForTheNextRun)
{
    double* a = pool.alloc(8);
    double* b = pool.alloc(8);
    double* c = pool.alloc(8);
    // This run comes before counting starts, so that the record exists and is back on the free
    // list when the loop asks for one.
    dcdaw::runFilterOp(&context, &kTwo, 0, a, b, 0.0);
    CDCDAWOpCall* firstRecord = gSeen.record;
    uint64_t allocations = 0;
    {
        // Only the runs sit in this scope; the expectations are kept outside because GoogleTest
        // may allocate for itself.
        test::CSystemAllocationCount counter;
        for (int i = 0; i < 100; ++i) {
            dcdaw::runBlockOp(&context, &kThree, 1, a, b, c);
            dcdaw::runFilterOp(&context, &kTwo, 0, a, b, 0.0);
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    // The last of the 200 counted runs used the same record as the first run, so it was handed
    // back after each call rather than replaced.
    EXPECT_EQ(gSeen.record, firstRecord);
    CAudioBufferPool::release(a);
    CAudioBufferPool::release(b);
    CAudioBufferPool::release(c);
}

} // namespace
