// Gain, polarity inversion and bypass with group solo, in one table: which buffer each
// channel sends (the input itself, the alternate input itself, a fresh scaled copy, or
// denormal-prevention noise), for the cases at the edges of each decision. Then the
// blocks that allocate nothing.

#include "Audio/CAudioParamStorage.h"
#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModGain.h"
#include "Audio/Processes/CModPhaseInv.h"

#include "Core/CSeedCounter.h"

#include "ModuleTestSupport.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using ModSwitches = AudioModuleTest;

enum Expect
{
    kPassMain,       // the main input buffer itself
    kPassAlternate,  // the port-1 buffer of the same channel itself
    kScaled,         // a fresh buffer of input x factor, bit for bit
    kNoise,          // a fresh buffer of noise within 2^-42, per instance
};

struct Param
{
    // Joins a parameter definition to a module slot: name and defaults go to paramDef(), and index
    // is the slot that alloc() binds it to. With allGroups the slot gets the use-all-groups
    // attribute, which the solo parameter needs because a channel has to see the values of groups
    // other than its own.
    const char* name;
    int32_t index;
    const char* defaults;  // def-values text: groups separated by ";"
    bool allGroups;
};

struct Set
{
    // A change made once the process is instantiated and fed, so it tests the path of a running
    // parameter and not that of a default. The name is the last part of the path under
    // plugin.modMain.x.
    const char* name;
    int32_t group;
    double value;
};

// Compares representations because == treats 0.0 and -0.0 as equal. The row that inverts zeros
// expects 0.0 * -1 = -0.0, and with == an output of plain 0.0 would pass there unnoticed.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Each row builds a process of its own, feeds it, applies its changes and runs two blocks of 64
// samples. Each channel is then judged by the row's expect value, unless a solo elsewhere turns
// that into noise.
TEST_F(ModSwitches, WhatEachChannelSends)
{
    // This is 1 + 2^-52, about 1 + 2.2e-16, and must still send the input itself. The next row's 1
    // + 1e-15 rounds to five such steps above 1 and must be multiplied, so the two rows enclose
    // the point where a gain stops counting as 1.
    const double justAboveOne = std::nextafter(1.0, 2.0);
    const Param gain{"gain", 0, "1", false};
    const Param mute{"mute", 1, "0", false};
    const Param invert{"phase-invert", 2, "0", false};
    const Param enableOff{"enable", 0, "0", false};
    const Param enableOn{"enable", 0, "1", false};
    // One default for each of the eight groups that the 8-channel rows use; the 2-channel rows
    // read only group 0 for their channels.
    const Param soloNone{"group-solo", 1, "0;0;0;0;0;0;0;0", true};

    struct Case
    {
        const char* name;
        const char* tag;
        std::vector<Param> params;
        std::vector<Set> sets;
        int32_t channels;  // 2: both in group 0; 8: channel k in group k
        bool alternate;    // a source on port 1
        bool zeros;        // the main input is all zeros
        // Compared directly with the channel index, which works because the 8-channel layout puts
        // channel k in group k.
        int32_t soloGroup; // -1, or the one group whose channel keeps its choice (others noise)
        Expect expect;
        // Read only by the kScaled check. Gain and polarity are folded into this one number, so
        // gain 1 with inversion is -1.
        double factor;
    };
    // An empty params list leaves the module's slots unbound, while an empty sets list keeps the
    // bound parameters at their defaults. Polarity is switched on both ways: by a default of 1 and
    // by a change from 0 to 1 after instantiation.
    const Case cases[] = {
        {"gain: next double above 1 counts as 1", "audio:modGain", {gain, mute, invert},
         {{"gain", 0, justAboveOne}}, 2, false, false, -1, kPassMain, 1},
        {"gain: 1 + 1e-15 is applied", "audio:modGain", {gain, mute, invert},
         {{"gain", 0, 1 + 1e-15}}, 2, false, false, -1, kScaled, 1 + 1e-15},
        {"gain: 0.5", "audio:modGain", {gain, mute, invert}, {{"gain", 0, 0.5}}, 2, false, false, -1, kScaled, 0.5},
        {"gain 1 with inversion: a negated copy", "audio:modGain", {gain, mute, invert},
         {{"phase-invert", 0, 1}}, 2, false, false, -1, kScaled, -1},
        {"gain: mute wins over gain and inversion", "audio:modGain", {gain, mute, invert},
         {{"gain", 0, 2}, {"phase-invert", 0, 1}, {"mute", 0, 1}}, 2, false, false, -1, kNoise, 0},
        {"gain: unbound slots read the defaults", "audio:modGain", {}, {}, 2, false, false, -1, kPassMain, 1},
        {"polarity: off passes the input", "audio:modPhaseInv", {enableOff}, {}, 2, false, false, -1, kPassMain, 1},
        {"polarity: inverting zeros gives -0.0", "audio:modPhaseInv", {enableOn}, {}, 2, false, true, -1, kScaled, -1},
        {"polarity: inverting a signal", "audio:modPhaseInv", {enableOff}, {{"enable", 0, 1}}, 2, false, false, -1,
         kScaled, -1},
        {"bypass off: the main input", "audio:modBypass", {enableOff, soloNone}, {}, 2, true, false, -1, kPassMain, 1},
        {"bypass on with port 1: the alternate", "audio:modBypass", {enableOn, soloNone}, {}, 2, true, false, -1,
         kPassAlternate, 1},
        {"bypass on without port 1: noise", "audio:modBypass", {enableOn, soloNone}, {}, 2, false, false, -1, kNoise,
         0},
        {"bypass: enable unbound passes the main input", "audio:modBypass", {}, {}, 2, true, false, -1, kPassMain, 1},
        {"bypass on, solo slot unbound: no group soloed", "audio:modBypass", {enableOn}, {}, 2, true, false, -1,
         kPassAlternate, 1},
        {"solo: group 3 of 8 soloed", "audio:modBypass", {enableOff, soloNone}, {{"group-solo", 3, 1}}, 8, true,
         false, 3, kPassMain, 1},
        {"solo: group 3 of 8 soloed, bypass on", "audio:modBypass", {enableOn, soloNone}, {{"group-solo", 3, 1}}, 8,
         true, false, 3, kPassAlternate, 1},
        {"solo: no group soloed", "audio:modBypass", {enableOff, soloNone}, {}, 8, true, false, -1, kPassMain, 1},
    };
    CRecordingConsole console;  // the unbound cases print their regModuleParam lines
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows define their process under the same name "def", so the one of the previous row
        // is dropped first.
        dropProcess();
        CAudioProcessDefBase* def = define(c.tag, "def");
        for (const Param& p : c.params) {
            paramDef(def, p.name, p.defaults);
            alloc(def, p.name, p.index, p.allGroups ? Attributes{{"use-all-groups", "true"}} : Attributes{});
        }
        // A failed ASSERT leaves the whole test function, so a row whose process cannot be built
        // also ends the rows after it.
        ASSERT_EQ(tree->finish(def), "");
        ASSERT_EQ(instantiate(def), "");
        std::vector<CTestLeaf::Output> layout;
        for (int32_t k = 0; k < c.channels; ++k)
            layout.push_back({k, c.channels == 8 ? k : 0, 0});
        feed(layout);
        if (c.zeros)
            sources[0]->signal = [](int32_t, int64_t) { return 0.0; };
        if (c.alternate) {
            // Has to come before sources[1] is indexed. The signal stays negative and its ranges
            // do not overlap between channels: channel 0 runs from -1 to -1.998, channel 1 from -2
            // to -2.998.
            feed(layout, 44100.0, 1);
            sources[1]->signal = [](int32_t j, int64_t t) { return -double(j + 1) - 0.002 * double(t % 500); };
        }
        receive()->record = false;
        for (const Set& s : c.sets)
            setParam((std::string("plugin.modMain.x.") + s.name).c_str(), s.group, s.value);

        // The second block checks that the choice of buffer holds beyond the block in which the
        // parameters were first read, and that a scaled copy follows the signal on to samples 64
        // to 127.
        for (int32_t b = 0; b < 2; ++b) {
            SCOPED_TRACE("block " + std::to_string(b));
            // The block stays open until finishBlock(), and the output buffers are inspected in
            // between.
            sendAndProcess(64);
            // Holds pointers into the output buffers, not copies, so the comparison between
            // instances has to come before finishBlock().
            std::vector<const double*> noise;
            for (int32_t k = 0; k < c.channels; ++k) {
                SCOPED_TRACE("channel " + std::to_string(k));
                // With soloGroup 3, channel 3 keeps the row's expectation and channels 0 to 2 and
                // 4 to 7 must send noise. With -1 every channel keeps it.
                const Expect expect = c.soloGroup >= 0 && k != c.soloGroup ? kNoise : c.expect;
                const double* out = outputBuffer(k);
                const double* main = sentBuffer(0, k);
                switch (expect) {
                case kPassMain:
                    // Compares addresses, so a copy with identical samples fails: passing through
                    // means handing on the same buffer.
                    EXPECT_EQ(out, main);
                    break;
                case kPassAlternate:
                    EXPECT_EQ(out, sentBuffer(1, k));
                    break;
                case kScaled:
                    // The input buffer went back to its list when the process released
                    // its inputs: its values come from the source's signal.
                    ASSERT_NE(out, main);
                    for (int32_t i = 0; i < 64; ++i) {
                        // Sample time runs on across blocks: the first sample of block 1 is t =
                        // 64.
                        const double in = sources[0]->signal(k, 64 * b + i);
                        ASSERT_TRUE(sameBits(out[i], in * c.factor)) << "sample " << i << ": " << out[i];
                    }
                    break;
                case kNoise: {
                    // Noise must go to a buffer of its own; written over the input it would change
                    // what other readers of that buffer see.
                    ASSERT_NE(out, main);
                    bool allZero = true;
                    for (int32_t i = 0; i < 64; ++i) {
                        // The limit lies just above 2^-42, which is about 2.274e-13.
                        ASSERT_LT(std::fabs(out[i]), 2.3e-13) << "sample " << i;
                        allZero = allZero && out[i] == 0.0;
                    }
                    // A buffer of zeros would also meet the limit above, so at least one sample
                    // has to differ from zero.
                    EXPECT_FALSE(allZero);
                    noise.push_back(out);
                    break;
                }
                }
            }
            // Compares the later noise buffers with the first; rows with fewer than two skip the
            // loop. A solo among eight channels leaves seven buffers, hence six comparisons.
            for (size_t i = 1; i < noise.size(); ++i)
                EXPECT_NE(std::memcmp(noise[0], noise[i], 64 * sizeof(double)), 0) << "instances share their noise";
            finishBlock();
            expectPoolIntact(pool(), {slot});
        }
    }
}

// The solo slot read across the groups of whatever storage it holds: one that solos
// group 1 silences the channel of group 0; one set up without any group silences none.
TEST_F(ModSwitches, SoloStorageWithoutGroupsSilencesNothing)
{
    // The process starts with an ordinary solo parameter of two groups, both 0. Its storage is
    // exchanged by hand further down, to reach a state without groups.
    CAudioProcessDefBase* def = define("audio:modBypass", "def");
    paramDef(def, "enable", "0");
    paramDef(def, "group-solo", "0;0");
    alloc(def, "enable", 0);
    alloc(def, "group-solo", 1, {{"use-all-groups", "true"}});
    ASSERT_EQ(tree->finish(def), "");
    ASSERT_EQ(instantiate(def), "");
    // Channel 0 belongs to group 0 and channel 1 to group 1, so a solo of group 1 concerns them
    // differently.
    feed({{0, 0, 0}, {1, 1, 0}});
    receive()->record = false;
    block();

    // Builds a storage with one default element of 0 and then one change per group. {{0}, {1}}
    // gives group 0 the value 0 and group 1 the value 1; an empty list skips the loop and leaves
    // the default alone, with no group.
    auto storageOf = [](std::vector<std::vector<double>> groups) {
        auto storage = std::make_unique<CAudioParamStorage>();
        storage->clear(CAudioParamLayout{});
        const double zero = 0.0;
        storage->setDefaults(&zero, 1, nullptr);
        for (size_t g = 0; g < groups.size(); ++g) {
            CAudioParamChange change;
            change.group = int32_t(g);
            change.elementCount = int32_t(groups[g].size());
            change.values = groups[g].data();
            storage->applyChange(change);
        }
        return storage;
    };
    struct Case { const char* name; std::vector<std::vector<double>> groups; bool channel0Silent; };
    const Case cases[] = {
        {"group 1 soloed", {{0}, {1}}, true},
        {"no groups", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Owned by this iteration; the modules' slots are given only the raw pointer.
        const auto solo = storageOf(c.groups);
        ASSERT_TRUE(solo->isLayoutValid());
        for (int32_t k = 0; k < 2; ++k)
            module<CModBypassModule>(k)->slots[CModBypassModule::kGroupSolo].storage = solo.get();
        // A change of the enable flag updates both modules.
        setParam("plugin.modMain.x.enable", 0, 0.0);
        // The value equals the default, so bypass stays off and only the solo storage can decide
        // what is sent.
        setParam("plugin.modMain.x.enable", 1, 0.0);
        sendAndProcess();
        EXPECT_EQ(module<CModBypassModule>(0)->isSilent(), c.channel0Silent);
        EXPECT_FALSE(module<CModBypassModule>(1)->isSilent());
        EXPECT_EQ(outputBuffer(1), sentBuffer(0, 1));
        // Silence and passing the input must exclude each other: a silent channel 0 sends another
        // buffer, an audible one the input buffer itself.
        EXPECT_EQ(outputBuffer(0) == sentBuffer(0, 0), !c.channel0Silent);
        finishBlock();
        // The slots must let go of the storage before solo is destroyed at the end of the
        // iteration, or they would keep a dangling pointer.
        for (int32_t k = 0; k < 2; ++k)
            module<CModBypassModule>(k)->slots[CModBypassModule::kGroupSolo].storage = nullptr;
    }
}

// The gain and bypass modules each take one value of the seed counter at init; the
// polarity module keeps no noise.
TEST_F(ModSwitches, NoiseModulesTakeOneSeedEach)
{
    struct Case { const char* name; const char* tag; int32_t channels; uint64_t seeds; };
    const Case cases[] = {
        {"gain, 2 channels", "audio:modGain", 2, 2},
        {"bypass, 3 channels", "audio:modBypass", 3, 3},
        {"polarity, 2 channels", "audio:modPhaseInv", 2, 0},
    };
    CRecordingConsole console;  // unbound slots print their lines
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropProcess();
        CAudioProcessDefBase* def = define(c.tag, "def");
        ASSERT_EQ(tree->finish(def), "");
        ASSERT_EQ(instantiate(def), "");
        std::vector<CTestLeaf::Output> layout;
        for (int32_t k = 0; k < c.channels; ++k)
            layout.push_back({k, 0, 0});
        feed(layout);
        receive()->record = false;
        // The counter is global and other tests advance it too, so only the difference counts. It
        // is read before the first block, since the seeds are expected to be taken while the
        // blocks run.
        const uint64_t before = CSeedCounter::global().value();
        block();
        // A second block shows that no further seeds are drawn once the modules are initialised.
        block();
        EXPECT_EQ(CSeedCounter::global().value() - before, c.seeds);
    }
}

// Once warm, none of the three asks the system for anything, whichever buffer it sends.
TEST_F(ModSwitches, AllocateNothingOnceWarm)
{
    struct Case { const char* name; const char* tag; const char* param; int32_t index; const char* defaults; };
    // Without a source on port 1, bypass switched on has no alternate to send, which makes that
    // row the noise case.
    const Case cases[] = {
        {"gain, applied", "audio:modGain", "gain", 0, "0.5"},
        {"gain, muted", "audio:modGain", "mute", 1, "1"},
        {"polarity, inverting", "audio:modPhaseInv", "enable", 0, "1"},
        {"bypass, noise", "audio:modBypass", "enable", 0, "1"},
        {"bypass, main", "audio:modBypass", "enable", 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropProcess();
        CAudioProcessDefBase* def = define(c.tag, "def");
        paramDef(def, c.param, c.defaults);
        // Fills the slots below the wanted one with the same parameter. For mute at index 1, slot
        // 0 is bound to mute as well, so the gain slot also reads 1.
        for (int32_t i = 0; i < c.index; ++i)
            alloc(def, c.param, i);
        alloc(def, c.param, c.index);
        ASSERT_EQ(tree->finish(def), "");
        ASSERT_EQ(instantiate(def), "");
        feed({{0, 0, 0}, {1, 0, 0}});
        receive()->record = false;
        EXPECT_EQ(steadyAllocations(), 0u);
    }
}
