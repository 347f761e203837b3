// The latency uniformer: the table read from its text, the delay and the reported
// latency for a sample rate and an input latency against the table by hand, the console
// lines of an unsupported rate and of a latency above the table's, the output against
// an ideal delay bit for bit, the definition's error frame, and blocks that allocate
// nothing once running.

#include "Audio/Processes/CModLatencyUniformer.h"

#include "ModuleTestSupport.h"
#include "support/RecordingConsole.h"
#include "support/SystemAllocations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

constexpr const char* kProductTable =
    "44100=1816;48000=1913;88200=2919;96000=3114;176400=5125;192000=5515;352800=9537;384000=10317";

using ModLatencyUniformer = AudioModuleTest;

std::vector<std::pair<int32_t, int32_t>> entries(const CLatencyDef& def)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const CLatencyDef::Entry& entry : def.latencies())
        out.push_back({entry.sampleRate, entry.latency});
    return out;
}

} // namespace

// One mono source of random samples at the rate with the input latency through the
// uniformer: the receiver sees x[t - delay] (0.0 before the start) exactly, with the
// reported latency, and the console the line of the case.
TEST_F(ModLatencyUniformer, DelaysToTheTableLatency)
{
    using Entries = std::vector<std::pair<int32_t, int32_t>>;
    const Entries product = {{44100, 1816}, {48000, 1913}, {88200, 2919}, {96000, 3114},
                             {176400, 5125}, {192000, 5515}, {352800, 9537}, {384000, 10317}};
    struct Case { const char* name; const char* table; double rate; int32_t inputLatency; int32_t delay; int32_t reported; const char* line; Entries entries; };
    const Case cases[] = {
        {"44.1 kHz, input latency 100",  kProductTable, 44100.0,  100,  1716, 1816, nullptr, product},
        {"50 kHz takes the 88.2 kHz entry", kProductTable, 50000.0, 0,  2919, 2919, nullptr, product},
        {"44099.6 Hz rounds to 44100",   kProductTable, 44099.6,  0,    1816, 1816, nullptr, product},
        {"384 kHz, the last entry",      kProductTable, 384000.0, 317,  10000, 10317, nullptr, product},
        {"input latency at the table's", kProductTable, 48000.0,  1913, 0,    1913, nullptr, product},
        {"400 kHz is unsupported",       kProductTable, 400000.0, 12,   0,    12,
         "Unsupported sample rate 400000.000000 in LatencyUniformer // plugin.modMain.x", product},
        {"input latency 2000 at 44.1 kHz", kProductTable, 44100.0, 2000, 0,   1816,
         "Too high latency 2000 at sample rate 44100.000000 in LatencyUniformer // plugin.modMain.x", product},
        {"parts skipped: one entry",     "44100=1816;;0=5;48000;96000=-3", 44100.0, 16, 1800, 1816, nullptr,
         {{44100, 1816}}},
        {"first entry in table order",   "96000=20;48000=10", 44100.0, 0, 20, 20, nullptr, {{96000, 20}, {48000, 10}}},
        {"an empty table",               "", 44100.0, 5, 0, 5,
         "Unsupported sample rate 44100.000000 in LatencyUniformer // plugin.modMain.x", {}},
    };
    std::mt19937 rng(106);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(12000);
    for (double& v : x)
        v = dist(rng);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropProcess();
        auto* def = dynamic_cast<CModLatencyUniformerDef*>(
            define("audio:modLatencyUniformer", "def", {{"latencies", c.table}}));
        ASSERT_NE(def, nullptr);
        ASSERT_EQ(tree->finish(def), "");
        EXPECT_EQ(entries(*def), c.entries);
        ASSERT_EQ(instantiate(def), "");

        CRecordingConsole console;
        feed({{0, 0, c.inputLatency}}, c.rate);
        sources[0]->signal = [&x](int32_t, int64_t t) { return x[size_t(t)]; };
        CTestLeaf* receiver = receive();
        for (int32_t b = 0; b < 100; ++b)
            block(120);

        EXPECT_EQ(receiver->inputLatency(), c.reported);
        const std::vector<double>& y = receiver->received[0];
        ASSERT_EQ(y.size(), x.size());
        for (size_t t = 0; t < y.size(); ++t) {
            const double expected = t >= size_t(c.delay) ? x[t - size_t(c.delay)] : 0.0;
            ASSERT_EQ(y[t], expected) << "sample " << t;
        }
        const std::vector<std::string> expectedLines = c.line ? std::vector<std::string>{c.line}
                                                              : std::vector<std::string>{};
        EXPECT_EQ(console.lines(), expectedLines);
    }
}

// A change of the rate sets the line up afresh: the new delay holds at once (silence,
// then the delayed input). A change of the input latency alone (the oversampling) keeps
// the line: the old delay holds until the reader reaches the first sample written at
// the new latency, the new one from there on, with no fade and no silence. The
// reported latency stays the table's, and an unsupported rate prints its line once per
// change.
TEST_F(ModLatencyUniformer, ARateChangeStartsAfreshALatencyChangeJoins)
{
    auto* def = define("audio:modLatencyUniformer", "def", {{"latencies", kProductTable}});
    ASSERT_EQ(tree->finish(def), "");
    ASSERT_EQ(instantiate(def), "");
    CRecordingConsole console;
    feed({{0, 0, 100}}, 44100.0);
    std::vector<double> x(4000);
    for (size_t t = 0; t < x.size(); ++t)
        x[t] = 1.0 + double(t);
    int64_t offset = 0;
    sources[0]->signal = [&x, &offset](int32_t, int64_t t) { return x[size_t(t - offset)]; };
    CTestLeaf* receiver = receive();

    struct Case
    {
        const char* name;
        int32_t inputLatency;
        double rate;
        int32_t delay;
        int32_t reported;
        size_t lines;
        int32_t keptDelay;  // the delay before, on a line that keeps its history; -1: afresh
    };
    const Case cases[] = {
        {"44.1 kHz, 100",            100, 44100.0,  1716, 1816, 0, -1},
        {"44.1 kHz, 1000: joins",    1000, 44100.0, 816,  1816, 0, 1716},
        {"400 kHz",                  1000, 400000.0, 0,   1000, 1, -1},
        {"400 kHz, 1001: again",     1001, 400000.0, 0,   1001, 2, -1},
        {"48 kHz, 13",               13,  48000.0,  1900, 1913, 2, -1},
        {"48 kHz, 1900: joins",      1900, 48000.0, 13,   1913, 2, 1900},
    };
    constexpr size_t kRun = 2000;
    int64_t time = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refeed(0, {{0, 0, c.inputLatency}}, c.rate);
        offset = time;
        receiver->received[0].clear();
        for (int32_t b = 0; b < 20; ++b)
            block(100);
        time += int64_t(kRun);
        EXPECT_EQ(receiver->inputLatency(), c.reported);
        const std::vector<double>& y = receiver->received[0];
        ASSERT_EQ(y.size(), kRun);
        // The run before fed x[0 .. kRun - 1] too.
        for (size_t t = 0; t < y.size(); ++t) {
            double expected = t >= size_t(c.delay) ? x[t - size_t(c.delay)] : 0.0;
            if (c.keptDelay >= 0 && t < size_t(c.keptDelay))
                expected = x[kRun + t - size_t(c.keptDelay)];
            ASSERT_EQ(y[t], expected) << "sample " << t;
        }
        EXPECT_EQ(console.lines().size(), c.lines);
    }
}

// An error of the definition's flags comes back with a frame naming the uniformer's
// source and the definition.
TEST_F(ModLatencyUniformer, DefinitionErrorNamesTheUniformer)
{
    CObject* def = tree->bare(tree->root, "audio:modLatencyUniformer", "def",
                              {{"latencies", kProductTable}, {"stack-index-shift", "-1"}});
    const std::vector<std::string> lines = takeLines(def->init());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Invalid stack index shift value '-1' specified.");
    EXPECT_EQ(lines.back(), "Sources/Audio/Processes/CModLatencyUniformer( 107 ) // def");
}

// Once running, a block takes one pool buffer and nothing from the system, also after a
// reset, which empties the line: silence again for the delay's length.
TEST_F(ModLatencyUniformer, BlocksAllocateNothingAndResetEmptiesTheLine)
{
    ASSERT_TRUE(CSystemAllocationCount::countsOperatorNew());
    auto* def = define("audio:modLatencyUniformer", "def", {{"latencies", kProductTable}});
    ASSERT_EQ(tree->finish(def), "");
    ASSERT_EQ(instantiate(def), "");
    feed({{0, 0, 0}, {1, 0, 0}}, 384000.0);  // the longest delay: 10317 samples
    sources[0]->signal = [](int32_t, int64_t t) { return 1.0 + double(t % 1000); };
    CTestLeaf* receiver = receive();
    for (int32_t b = 0; b < 200; ++b)
        block(64);  // warm-up: the whole ring touched

    receiver->record = false;
    int64_t time = 12800;
    const int64_t resetAt = time;
    bool asExpected = true;
    receiver->onInputs = [&](CTestLeaf& leaf) {
        const double* samples = leaf.mainPort()->channelPointers[0]->buffer;
        for (int32_t i = 0; i < leaf.blockLength(); ++i, ++time) {
            const int64_t source = time - 10317;
            const double expected = source < resetAt ? 0.0 : 1.0 + double(source % 1000);
            asExpected = asExpected && samples[i] == expected;
        }
    };
    slot->reset();
    EXPECT_EQ(steadyAllocations(64, 0, 400), 0u);
    EXPECT_TRUE(asExpected);
}
