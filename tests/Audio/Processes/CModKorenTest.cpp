// The triode stage as a module: its thirteen slots with their defaults, its quadrature
// input from port 1 or the signal itself, values that hold after mu changes, and the
// regModuleParam lines of unbound slots. The stage's arithmetic itself is checked
// against Koren's relation in KorenStageTest.cpp.

#include "Audio/Processes/CModKoren.h"

#include "ModuleTestSupport.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

struct Pair
{
    double s, q;
};

class ModKoren : public AudioModuleTest
{
protected:
    // A Koren definition whose listed slots are bound to global parameters of the given
    // defaults, named after the slots as the product names them.
    void makeKoren(const std::vector<std::pair<int32_t, double>>& bound)
    {
        CAudioProcessDefBase* def = define("audio:modKoren", "koren");
        for (const auto& [index, value] : bound) {
            paramDef(def, kNames[index], std::to_string(value).c_str());
            alloc(def, kNames[index], index);
        }
        ASSERT_EQ(tree->finish(def), "");
        ASSERT_EQ(instantiate(def), "");
    }

    // Sources for ports 0 and 1 (the latter only with quadrature) sending the pairs,
    // one per sample, and a receiver.
    void feedPairs(const std::vector<Pair>& pairs, bool quadrature)
    {
        feed({{0, 0, 0}});
        sources[0]->signal = [pairs](int32_t, int64_t t) { return pairs[size_t(t) % pairs.size()].s; };
        if (quadrature) {
            feed({{0, 0, 0}}, 44100.0, 1);
            sources[1]->signal = [pairs](int32_t, int64_t t) { return pairs[size_t(t) % pairs.size()].q; };
        }
        receive();
    }

    // One block of the pairs; the samples received.
    std::vector<double> run(size_t count)
    {
        receivers[0]->received[0].clear();
        block(int32_t(count));
        return receivers[0]->received[0];
    }

    static constexpr const char* kNames[13] = {"mu",   "x",     "kG1",  "kP",      "kVB",    "Imin",   "Imax",
                                               "Vbias", "Vgain", "mult", "mode", "voltage", "current"};
    static constexpr double kDefaults[13] = {58.5, 1.23, 659, 267, 1849, 0.5, 5.5, 180, 1.0, 0.5, 0, 0.5, 0.5};
};

const std::vector<Pair> kPairs = {{0.5, 0}, {-0.5, 0}, {0, 0.5}, {0.3, 0.4}, {0, 0}};
// Hand-computed from the model at the defaults.
const std::vector<double> kOmni = {0.269079, -0.265608, -0.279210, -0.0674801, 0.0};
const std::vector<double> kLevelDependent = {0.268049, -0.266263, -0.286288, -0.0713362, 0.0};

void expectValues(const std::vector<double>& got, const std::vector<double>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 5e-7) << "sample " << i;
    EXPECT_EQ(got.back(), 0.0) << "the rest pair gives exactly 0";
}

} // namespace

// With no slot bound the module runs on the type's defaults; each of the thirteen slots
// prints its regModuleParam line with the process's name.
TEST_F(ModKoren, UnboundSlotsRunOnTheDefaults)
{
    CRecordingConsole console;
    makeKoren({});
    feedPairs(kPairs, true);
    expectValues(run(kPairs.size()), kOmni);
    std::vector<std::string> expected;
    for (int32_t i = 0; i < 13; ++i)
        expected.push_back("regModuleParam error " + std::to_string(i) + " // plugin.modMain.x");
    EXPECT_EQ(console.lines(), expected);
}

// Every slot bound to a parameter at the default values: the known values in both
// modes, on the first update and after mu was something else.
TEST_F(ModKoren, KnownValuesHoldAfterMuChanges)
{
    std::vector<std::pair<int32_t, double>> bound;
    for (int32_t i = 0; i < 13; ++i)
        bound.push_back({i, kDefaults[i]});
    makeKoren(bound);
    feedPairs(kPairs, true);
    expectValues(run(kPairs.size()), kOmni);

    struct Step { const char* name; double mu; double mode; const std::vector<double>* expected; };
    const Step steps[] = {
        {"mu 100",                 100,  0, nullptr},
        {"mu back to 58.5",        58.5, 0, &kOmni},
        {"level-dependent",        58.5, 1, &kLevelDependent},
        {"mu 3, level-dependent",  3,    1, nullptr},
        {"mu back, mode 0.4 rounds to Omni", 58.5, 0.4, &kOmni},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        setParam("plugin.modMain.x.mu", 0, s.mu);
        setParam("plugin.modMain.x.mode", 0, s.mode);
        const std::vector<double> got = run(kPairs.size());
        if (s.expected)
            expectValues(got, *s.expected);
        else
            EXPECT_GT(std::fabs(got[0] - kOmni[0]), 1e-3) << "mu reaches the stage";
    }
}

// Without a port-1 channel the signal is its own companion (q = s); a port-1 channel of
// the module's channel takes over, and its removal hands back to the signal.
TEST_F(ModKoren, QuadratureFromPortOneOrTheSignal)
{
    makeKoren({{10, 0}});
    // Hand-computed: s = q = 0.5 and s = q = -0.25 at the defaults, Omni.
    const std::vector<Pair> same = {{0.5, 0.5}, {-0.25, -0.25}};
    const std::vector<double> expectedSame = {-0.01926696552653074, 0.019906306857972345};
    feedPairs(same, false);
    std::vector<double> got = run(2);
    EXPECT_NEAR(got[0], expectedSame[0], 1e-12);
    EXPECT_NEAR(got[1], expectedSame[1], 1e-12);
    ASSERT_NE(module<CModKorenModule>(0), nullptr);
    EXPECT_EQ(module<CModKorenModule>(0)->quadratureInput(), module<CModKorenModule>(0)->inputs[0]);

    // A quadrature source arrives: (0.5, 0) and (-0.5, 0) with q from port 1.
    feed({{0, 0, 0}}, 44100.0, 1);
    sources[1]->signal = [](int32_t, int64_t) { return 0.0; };
    sources[0]->signal = [](int32_t, int64_t t) { return t % 2 ? -0.5 : 0.5; };
    got = run(2);
    EXPECT_NEAR(got[0], kOmni[0], 5e-7);
    EXPECT_NE(module<CModKorenModule>(0)->quadratureInput(), module<CModKorenModule>(0)->inputs[0]);

    // It leaves again.
    sources[1]->resetLinks();
    sources.pop_back();
    sources[0]->signal = [](int32_t, int64_t t) { return t % 2 ? -0.25 : 0.5; };
    got = run(2);
    EXPECT_NEAR(got[0], expectedSame[0], 1e-12);
    EXPECT_EQ(module<CModKorenModule>(0)->quadratureInput(), module<CModKorenModule>(0)->inputs[0]);
    expectPoolIntact(pool(), {slot});
}

// Once warm, a stereo stage with its quadrature port asks the system for nothing.
TEST_F(ModKoren, AllocatesNothingOnceWarm)
{
    makeKoren({{0, 58.5}});
    feed({{0, 0, 0}, {1, 0, 0}});
    feed({{0, 0, 0}, {1, 0, 0}}, 44100.0, 1);
    receive()->record = false;
    EXPECT_EQ(steadyAllocations(), 0u);
}
