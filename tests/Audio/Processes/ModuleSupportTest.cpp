/*
 * Exercises the helpers that audio modules share: reading a parameter slot with its fallbacks,
 * turning the reading into a flag or a mode, binding a module's slot array, seeding noise states
 * and counting references to sample buffers. The reading cases need no process; they query a bare
 * storage that makeStorage() fills. The slot case needs the fixture, because a definition must be
 * finished, instantiated and run for a block before the module's values can be checked. The noise
 * case works on a global counter, so it measures from the value it finds there.
 */
#include "Audio/Processes/ModuleSupport.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CSeedCounter.h"

#include "ModuleTestSupport.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// The cases initialise this by position, so a new or moved field changes what their braces mean.
struct StorageShape
{
    bool setUp = true;
    bool singleGroup = false;
    bool singleElement = false;
    // One value per element, shared by the groups: an element without a stored value reads its own
    // entry, or entry 0 when the list is too short.
    std::vector<double> defaults;
    std::vector<std::vector<double>> groups;  // element values per group
};

// With setUp false the storage comes back before clear(), which is the state the "not set up" case
// needs. Otherwise the layout goes in first, then the defaults, then one change per group; an
// empty groups list leaves the defaults alone in the storage.
std::unique_ptr<CAudioParamStorage> makeStorage(const StorageShape& shape)
{
    auto storage = std::make_unique<CAudioParamStorage>();
    if (!shape.setUp)
        return storage;
    CAudioParamLayout layout;
    layout.singleGroup = shape.singleGroup;
    layout.singleElement = shape.singleElement;
    storage->clear(layout);
    storage->setDefaults(shape.defaults.data(), int32_t(shape.defaults.size()), nullptr);
    for (size_t g = 0; g < shape.groups.size(); ++g) {
        CAudioParamChange change;
        change.group = int32_t(g);
        change.elementCount = int32_t(shape.groups[g].size());
        // Each change carries the same layout that clear() received, so the single-group and
        // single-element flags agree throughout.
        change.layout = layout;
        change.values = shape.groups[g].data();
        storage->applyChange(change);
    }
    return storage;
}

// NaN compares unequal even to itself, so a reading that let it through would fail any EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// The one reading rule, as a module of group g and element e sees a slot whose type
// default is 7.
TEST(ModuleParamRead, ReadingRule)
{
    struct Case
    {
        const char* name;
        StorageShape shape;
        bool bound;
        uint32_t group, element;
        double value;
    };
    // The fallbacks run from the stored value to default[e], then default[0], then the type's 7.
    // With defaults {1, 4, 6} and one stored element, element 2 reads 6; with defaults {1, 4},
    // element 5 has no entry and reads 1. A non-finite stored value skips the storage's default of
    // 1 and goes straight to 7. Single-group storage answers group 1 with group 0's value.
    const Case cases[] = {
        {"unbound slot",                      {},                                         false, 0, 0, 7.0},
        {"storage not set up",                {false, false, false, {1}, {}},              true,  0, 0, 7.0},
        {"set up, nothing stored, no default", {true, false, false, {}, {}},               true,  0, 0, 7.0},
        {"stored value",                      {true, false, false, {1}, {{2}, {3}}},      true,  1, 0, 3.0},
        {"single-group storage, group 0",     {true, true, false, {1}, {{2}}},            true,  0, 0, 2.0},
        {"single-group storage, group 1",     {true, true, false, {1}, {{2}}},            true,  1, 0, 2.0},
        {"single-element storage, element 3", {true, false, true, {1}, {{2, 5}}},         true,  0, 3, 2.0},
        {"element past the count: default[e]", {true, false, false, {1, 4, 6}, {{2}}},    true,  0, 2, 6.0},
        {"element past the count: default[0]", {true, false, false, {1, 4}, {{2}}},       true,  0, 5, 1.0},
        {"group past the count: default[e]",  {true, false, false, {1, 4}, {{2}}},        true,  3, 1, 4.0},
        {"stored NaN reads the type default", {true, false, false, {1}, {{kNaN}}},        true,  0, 0, 7.0},
        {"stored +inf reads the type default", {true, false, false, {1}, {{kInf}}},       true,  0, 0, 7.0},
        {"default -inf reads the type default", {true, false, false, {-kInf}, {}},        true,  0, 0, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto storage = makeStorage(c.shape);
        EXPECT_EQ(readModuleParam(c.bound ? storage.get() : nullptr, 7.0, c.group, c.element), c.value);
    }
}

TEST(ModuleParamRead, FlagsAndModes)
{
    struct Case { const char* name; double stored; bool flag; int32_t mode; };
    // A flag is set from 0.5 upwards, so -2.5 is false. A mode rounds halves away from zero: 2.5
    // gives 3, which half-to-even would not, and -2.5 gives -3, where floor(x + 0.5) would give
    // -2.
    const Case cases[] = {
        {"0.4999", 0.4999, false, 0},
        {"0.5",    0.5,    true,  1},
        {"2.5",    2.5,    true,  3},
        {"-2.5",   -2.5,   false, -3},
        {"-0.4",   -0.4,   false, 0},
        {"NaN reads the defaults", kNaN, true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The storage's default is 0 while the type defaults passed below are true and 9, so the
        // NaN case shows which of the two was read.
        const auto storage = makeStorage({true, false, false, {0}, {{c.stored}}});
        EXPECT_EQ(readModuleFlag(storage.get(), true, 0, 0), c.flag);
        EXPECT_EQ(readModuleMode(storage.get(), 9, 0, 0), c.mode);
    }
}

// A module type of six slots whose defaults are 100 + slot; each update reads them all.
class CSixSlotModule : public CAudioModule
{
public:
    static constexpr int32_t kParamSlotCount = 6;

    // Binding records the address of each slot's changed flag, so the array has to stay in place
    // afterwards.
    void bindParams() override { bindParamSlots(slots, kParamSlotCount); }
    void updateParams() noexcept override
    {
        for (int32_t n = 0; n < kParamSlotCount; ++n)
            values[n] = readModuleParam(slots[n].storage, 100.0 + n, group, element);
    }
    // Passes the input through without copying samples: the output takes its own reference to the
    // same buffer, so both sides can release it independently.
    void process() noexcept override { outputs[0].buffer = shareSampleBuffer((*inputs[0])->buffer); }

    CAudioModuleParamSlot slots[kParamSlotCount];
    double values[kParamSlotCount] = {};
};

class ModuleSlots : public AudioModuleTest
{
protected:
    void SetUp() override
    {
        AudioModuleTest::SetUp();
        static const CClassTableEntry table[] = {
            {"test:six-slot-terminal", CTestTerminalDef<CSixSlotModule>::create, CObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
    }
};

// A definition that declares fewer ids than the type has slots: every slot still has its
// entry in the changed-flag table; the undeclared ones print their regModuleParam line
// with the terminal's name and read the type's defaults.
TEST_F(ModuleSlots, UndeclaredSlotsReadTheDefaults)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> declared;
        std::vector<double> values;
        std::vector<std::string> moduleLines;
    };
    // A declared slot n has the default 10 + n and an undeclared one reads 100 + n, so every value
    // tells its slot and its source. Declaring 0, 1 and 5 leaves a gap in the middle; declaring 0
    // and 1 leaves the tail open.
    const Case cases[] = {
        {"declared 0, 1, 5", {0, 1, 5}, {10, 11, 102, 103, 104, 15},
         {"regModuleParam error 2 // plugin.modMain.x", "regModuleParam error 3 // plugin.modMain.x",
          "regModuleParam error 4 // plugin.modMain.x"}},
        {"declared 0, 1", {0, 1}, {10, 11, 102, 103, 104, 105},
         {"regModuleParam error 2 // plugin.modMain.x", "regModuleParam error 3 // plugin.modMain.x",
          "regModuleParam error 4 // plugin.modMain.x", "regModuleParam error 5 // plugin.modMain.x"}},
        {"all six", {0, 1, 2, 3, 4, 5}, {10, 11, 12, 13, 14, 15}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropProcess();
        CAudioProcessDefBase* def = define("test:six-slot-terminal", "def");
        for (int32_t index : c.declared) {
            const std::string name = "p" + std::to_string(index);
            paramDef(def, name.c_str(), std::to_string(10 + index).c_str());
            alloc(def, name.c_str(), index);
        }
        ASSERT_EQ(tree->finish(def), "");
        // Recording starts after the definition is finished, so the lines come from instantiating
        // and running it, and each case starts with an empty list.
        CRecordingConsole console;
        ASSERT_EQ(instantiate(def), "");
        feed({{0, 0, 0}});
        receive();
        // The module's values stay zero until updateParams() has run, so they are checked after a
        // block.
        block();

        std::vector<std::string> moduleLines;
        for (const std::string& line : console.lines()) {
            // Searching backwards from position 0 can match only at the start of the line.
            if (line.rfind("regModuleParam", 0) == 0)
                moduleLines.push_back(line);
        }
        EXPECT_EQ(moduleLines, c.moduleLines);
        CSixSlotModule* m = module<CSixSlotModule>(0);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->slotCount, 6u);
        for (int32_t n = 0; n < 6; ++n) {
            // Compares addresses, not flag states: entry n must point into slot n, declared or
            // not.
            EXPECT_EQ(m->changedFlags[n], &m->slots[n].changed) << "slot " << n;
            EXPECT_EQ(m->values[n], c.values[size_t(n)]) << "slot " << n;
        }
    }
}

// Each instance takes one value of the counter; consecutive instances get different
// states, those noiseStateFromCounter gives for the values taken.
TEST(ModuleNoise, SeedingTakesOneCounterValue)
{
    CSeedCounter& counter = CSeedCounter::global();
    // Other tests may have advanced the counter. If it stands at 5, the first state comes from 5,
    // the second from 6, and the counter ends at 7.
    const uint64_t before = counter.value();
    CDenormNoiseState first;
    CDenormNoiseState second;
    seedNoiseState(first);
    seedNoiseState(second);
    EXPECT_EQ(counter.value(), before + 2);
    const CDenormNoiseState expectedFirst = noiseStateFromCounter(before);
    const CDenormNoiseState expectedSecond = noiseStateFromCounter(before + 1);
    EXPECT_EQ(first.a, expectedFirst.a);
    EXPECT_EQ(first.b, expectedFirst.b);
    EXPECT_EQ(first.c, expectedFirst.c);
    EXPECT_EQ(second.a, expectedSecond.a);
    EXPECT_NE(first.a, second.a);
}

TEST(ModuleBuffers, ShareAndRelease)
{
    CAudioBufferPool pool;
    double* buffer = pool.alloc(64);
    EXPECT_EQ(shareSampleBuffer(buffer), buffer);
    EXPECT_EQ(CAudioBufferPool::header(buffer).refCount, 2u);

    // A second variable for the same address: the release takes the variable's address so that it
    // can null it, while buffer keeps the remaining reference.
    double* held = buffer;
    releaseSampleBufferRef(&held);
    EXPECT_EQ(held, nullptr) << "the variable no longer points at a reference it does not hold";
    EXPECT_EQ(CAudioBufferPool::header(buffer).refCount, 1u);
    releaseSampleBufferRef(&held);  // null: nothing
    EXPECT_EQ(CAudioBufferPool::header(buffer).refCount, 1u);
    // One reference is still held, so the buffer must not be on the free list yet.
    EXPECT_EQ(pool.freeHead(0), nullptr);

    releaseSampleBuffer(nullptr);
    releaseSampleBuffer(buffer);
    EXPECT_EQ(pool.freeHead(0), buffer) << "the last reference puts it back on its list";
    // A buffer on the free list already has a count of 1, the count a newly allocated one starts
    // with.
    EXPECT_EQ(CAudioBufferPool::header(buffer).refCount, 1u);
}
