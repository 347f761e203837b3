// The resampler chains with the product's stage definitions: the stage count from the
// two oversampling parameters, the chain's order, names and wiring for each factor, the
// stages kept and numbered on when the factor changes, the errors of definitions that
// are missing or of another class, a stage that cannot be made, and an upsampler and a
// downsampler back to back against an ideal delay (impulse at the reported latency,
// passband level, images and aliases), with blocks that allocate nothing.

#include "Audio/Processes/CModResampler.h"

#include "Audio/Processes/CModFilterFIR.h"

#include "Audio/Filters/FilterTestSupport.h"
#include "ModuleTestSupport.h"
#include "support/RecordingConsole.h"
#include "support/SystemAllocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// The product's stage definitions, as the shared tree holds them.
constexpr const char* kInterpolator = "modUpsamplerInterpolator";
constexpr const char* kDecimator = "modDownsamplerDecimator";
constexpr const char* kSteepUp = "modUpsamplerFilterSteep";
constexpr const char* kSteepDown = "modDownsamplerFilterSteep";
constexpr const char* kSoft = "modResamplerFilterSoft";

// Latencies worked out by hand from the filter definitions. Their kernels are designed
// at 44100 Hz: half length floor(44100^2 x 0.125 x length / freq), 330 (steep up: 15 ms,
// 11025 Hz), 531 (steep down: 24 ms, 10980 Hz) and 32 (soft: 1.6 ms, 12000 Hz), each
// filter adding its block (64, 128 and 32); an interpolator doubles, a decimator halves
// rounding up. Index: the number of doublings.
constexpr int32_t kUpsamplerLatency[4] = {0, 330 + 64, 2 * 394 + 32 + 32, 2 * 852 + 32 + 32};
constexpr int32_t kDownsamplerLatency[4] = {0, (531 + 128 + 1) / 2, (64 / 2 + 659 + 1) / 2,
                                            ((64 / 2 + 64) / 2 + 659 + 1) / 2};
// Both back to back, at the base rate.
constexpr int32_t kChainLatency[4] = {0, 527, 559, 575};

class ModResampler : public AudioModuleTest
{
protected:
    void SetUp() override
    {
        AudioModuleTest::SetUp();
        registerFilterClasses();
        buildStageDefinitions();
    }
    void TearDown() override
    {
        dropSecond();
        AudioModuleTest::TearDown();
    }

    // A global parameter definition over min .. max under owner.
    void param(CObject* owner, const char* name, const char* defaults, const char* min, const char* max)
    {
        CObject* def = tree->bare(owner, "audio:param", name,
                                  {{"element-size", "1"}, {"converter", "cvt.linear"}, {"min-values", min},
                                   {"max-values", max}, {"def-values", defaults}, {"is-global", "true"}});
        EXPECT_EQ(tree->complete(def), "");
    }

    // One of the product's FIR filter definitions: "count" and "index" declared without a
    // parameter (one filter, item 0), the rest with the product's values ("length" in
    // seconds).
    void firDefinition(CObject* audio, const char* name, const char* latency, const char* length, const char* freq,
                       const char* beta)
    {
        auto* def = tree->definition(audio, "audio:modFilterFIR", name,
                                     {{"gen-array", "shared::audio.fltarray.firlp"}, {"is-terminal-whole", "true"},
                                      {"is-zero-latency", "false"}, {"is-smooth-update", "true"},
                                      {"xfade-length", "0.015"}});
        param(def, "latency", latency, "0", "14");
        param(def, "fixsr", "1", "0", "1");
        param(def, "length", length, "0.0001", "0.5");
        param(def, "freq", freq, "20", "22050");
        param(def, "beta", beta, "1", "100");
        const char* names[] = {"count", "index", "latency", "fixsr", "length", "freq", "beta"};
        for (int32_t i = 0; i < 7; ++i)
            alloc(def, names[i], i);
        EXPECT_EQ(tree->finish(def), "");
    }

    // The stage definitions under "shared::audio". The one named replaced is made of
    // replacementTag with its attributes instead, or left out without a tag.
    void buildStageDefinitions(const char* replaced = nullptr, const char* replacementTag = nullptr,
                               const Attributes& replacementAttributes = {})
    {
        CObject* shared = CObject::sharedObject();
        if (CObject* old = shared->findObject("audio"))
            CObject::destroy(old);
        CObject* audio = tree->bare(shared, "test:object", "audio");
        CObject* flt = tree->bare(audio, "test:object", "flt");
        EXPECT_EQ(tree->complete(tree->bare(flt, "audio:fltgen-firlp", "firlp")), "");
        CObject* arrays = tree->bare(audio, "test:object", "fltarray");
        CObject* array = tree->bare(arrays, "audio:fltgen-array", "firlp");
        EXPECT_EQ(tree->complete(tree->bare(array, "audio:fltgen-array-item", "i0",
                                            {{"fltgen", "shared::audio.flt.firlp"}, {"index", "0"}})),
                  "");
        EXPECT_EQ(tree->complete(array), "");

        auto make = [&](const char* name, auto build) {
            if (replaced && std::string(replaced) == name) {
                if (replacementTag) {
                    CObject* object = tree->bare(audio, replacementTag, name, replacementAttributes);
                    if (dynamic_cast<CAudioProcessDefBase*>(object)) {
                        EXPECT_EQ(tree->complete(object), "");
                    }
                }
                return;
            }
            build();
        };
        make(kInterpolator, [&] { tree->definition(audio, "audio:modInterpolator", kInterpolator); });
        make(kDecimator, [&] { tree->definition(audio, "audio:modDecimator", kDecimator); });
        make(kSteepUp, [&] { firDefinition(audio, kSteepUp, "6", "0.015", "11025", "18"); });
        make(kSteepDown, [&] { firDefinition(audio, kSteepDown, "7", "0.024", "10980", "18"); });
        make(kSoft, [&] { firDefinition(audio, kSoft, "5", "0.0016", "12000", "18.4"); });
    }

    // A resampler definition; a null mode or host mode is declared without a parameter
    // (not set up). The mode's range reaches beyond its states, for values out of range.
    CAudioProcessDefBase* resamplerDefinition(bool upsampler, const char* mode, const char* hostMode)
    {
        auto* def = define("audio:modResampler", upsampler ? "up" : "down",
                           {{"is-upsampler", upsampler ? "true" : "false"}});
        if (mode)
            param(def, "mode", mode, "-10", "10");
        if (hostMode)
            param(def, "host-mode", hostMode, "-3", "3");
        alloc(def, "mode", 0);
        alloc(def, "host-mode", 1);
        EXPECT_EQ(tree->finish(def), "");
        return def;
    }

    CModResampler* resampler() const { return as<CModResampler>(); }

    // The stages as (local name, definition name).
    static std::vector<std::pair<std::string, std::string>> stagesOf(const CModResampler* sequence)
    {
        std::vector<std::pair<std::string, std::string>> out;
        const std::string prefix = utf8(*sequence->name()) + ".";
        for (int32_t i = 0; i < sequence->stageCount(); ++i) {
            const CModProcessSeq::CStageRecord& stage = sequence->stage(i);
            std::string name = utf8(stage.name);
            if (name.rfind(prefix, 0) == 0)
                name = name.substr(prefix.size());
            EXPECT_EQ(stage.process->name(), &stage.name);
            out.push_back({name, utf8(stage.process->definition()->getName())});
        }
        return out;
    }

    // The chain is wired in series: the sequence's input into stage 0, each stage into the
    // next, the last (the only output child) into the receiver; without stages the input
    // goes straight to the receiver.
    static void expectWiredInSeries(CModResampler* sequence, const CAudioProcessBase* receiver)
    {
        const CArray<CAudioProcessPortForward>& forwards = sequence->mainPort()->forwards;
        ASSERT_EQ(forwards.count(), 1);
        const int32_t n = sequence->stageCount();
        if (n == 0) {
            EXPECT_EQ(forwards[0].target, receiver);
            EXPECT_TRUE(sequence->outputChildren().isEmpty());
            return;
        }
        EXPECT_EQ(forwards[0].target, sequence->stage(0).process);
        for (int32_t i = 0; i < n; ++i) {
            SCOPED_TRACE("stage " + std::to_string(i));
            const CArray<CAudioProcessConnection>& out = sequence->stage(i).process->outputConnections();
            ASSERT_EQ(out.count(), 1);
            EXPECT_EQ(out[0].target, i + 1 < n ? sequence->stage(i + 1).process : receiver);
        }
        ASSERT_EQ(sequence->outputChildren().count(), 1);
        EXPECT_EQ(sequence->outputChildren()[0], sequence->stage(n - 1).process);
    }

    // A second process (a downsampler after the slot's upsampler), fed by the slot.
    void instantiateSecond(CAudioProcessDefBase* def)
    {
        ASSERT_EQ(takeMessage(CAudioProcessDefBase::instantiate(def, second, secondName, &context, 0, 0, &pool(), false,
                                                                false)),
                  "");
        slot->addInput(second, 0, 0);
    }
    // A recording receiver of the second process.
    CTestLeaf* receiveSecond()
    {
        auto receiver = std::make_unique<CTestLeaf>();
        receiver->setIdentity(&receiverName, nullptr, &context, 0, false, 0, &pool());
        receiver->record = true;
        second->addInput(receiver.get(), 0, 0);
        receivers.push_back(std::move(receiver));
        return receivers.back().get();
    }
    // Detached from the slot's output, then from what it feeds, then destroyed.
    void dropSecond()
    {
        if (!second)
            return;
        if (slot)
            slot->removeInput(second, 0, 0);
        second->resetLinks();
        delete second;
        second = nullptr;
    }
    // One block: sources, the slot, the second process, receivers.
    void blockOfBoth(int32_t length)
    {
        for (auto& source : sources) {
            source->sourceBlockLength = length;
            source->process();
        }
        slot->process();
        if (second)
            second->process();
        for (auto& receiver : receivers)
            receiver->process();
    }
    void restartAll()
    {
        dropSecond();
        restart();
    }

    const CString secondName{"plugin.modMain.y"};
    CAudioProcessBase* second = nullptr;
};

using Stages = std::vector<std::pair<std::string, std::string>>;

// The largest deviation of y[t] from a cos(w t) + b sin(w t) fitted by least squares over
// t = from .. y.size() - 1, relative to the fitted amplitude (returned in amplitude).
double residualOfTone(const std::vector<double>& y, size_t from, double w, double& amplitude)
{
    long double cc = 0, cs = 0, ss = 0, yc = 0, ys = 0;
    for (size_t t = from; t < y.size(); ++t) {
        const long double c = std::cos((long double)w * t), s = std::sin((long double)w * t);
        cc += c * c;
        cs += c * s;
        ss += s * s;
        yc += y[t] * c;
        ys += y[t] * s;
    }
    const long double det = cc * ss - cs * cs;
    const long double a = (yc * ss - ys * cs) / det;
    const long double b = (ys * cc - yc * cs) / det;
    amplitude = double(std::sqrt(a * a + b * b));
    long double worst = 0;
    for (size_t t = from; t < y.size(); ++t) {
        const long double r = y[t] - a * std::cos((long double)w * t) - b * std::sin((long double)w * t);
        worst = std::max(worst, std::fabs(r));
    }
    return double(worst) / amplitude;
}

} // namespace

// ---- the chain's structure ------------------------------------------------------------------

// The stage count of both kinds from (mode, host mode); the signal leaves an upsampler
// at the raised rate with the chain's latency, a downsampler at the lowered rate.
TEST_F(ModResampler, StageCountFollowsModeAndHostMode)
{
    struct Case { const char* name; const char* mode; const char* hostMode; int32_t stages; };
    const Case cases[] = {
        {"Auto, host 2",                 "0", "2",  4},
        {"4X, host -1",                  "3", "-1", 2},
        {"Auto, host 0",                 "0", "0",  0},
        {"8X, host 0",                   "4", "0",  6},
        {"1X, host 3",                   "1", "3",  0},
        {"2X, host 3",                   "2", "3",  2},
        {"Auto, host -3",                "0", "-3", 6},
        {"mode 2.5 rounds to 4X",        "2.5", "0", 4},
        {"mode not set up: 1X",          nullptr, "0", 0},
        {"host not set up: 0",           "3", nullptr, 4},
        {"neither set up",               nullptr, nullptr, 0},
        {"mode -1 asks for none",        "-1", "0",  0},
        {"mode 9 kept at 8X",            "9", "0",   6},
    };
    for (const bool upsampler : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(upsampler ? "upsampler, " : "downsampler, ") + c.name);
            restartAll();
            ASSERT_EQ(instantiate(resamplerDefinition(upsampler, c.mode, c.hostMode)), "");
            feed({{0, 0, 0}, {1, 0, 0}}, 44100.0);
            CTestLeaf* receiver = receive();
            block(64);
            block(64);
            ASSERT_EQ(resampler()->stageCount(), c.stages);
            EXPECT_EQ(resampler()->wantedStageCount(), c.stages);
            const int32_t doublings = c.stages / 2;
            const double factor = double(1 << doublings);
            EXPECT_EQ(receiver->inputSampleRate(), upsampler ? 44100.0 * factor : 44100.0 / factor);
            EXPECT_EQ(receiver->inputLatency(),
                      upsampler ? kUpsamplerLatency[doublings] : kDownsamplerLatency[doublings]);
            EXPECT_EQ(receiver->received[1].size(), size_t(upsampler ? 128.0 * factor : 128.0 / factor));
            expectWiredInSeries(resampler(), receiver);
        }
    }
}

// Each factor's chain, its stages numbered in creation order: an upsampler appends
// (interpolator, filter) pairs, a downsampler prepends (filter, decimator) pairs; the
// steep filters sit next to the base rate.
TEST_F(ModResampler, ChainOrderAndNumbering)
{
    struct Case { const char* name; bool upsampler; const char* mode; Stages stages; };
    const Case cases[] = {
        {"up 2X", true, "2", {{"modInterpInterp0", kInterpolator}, {"modFilter1", kSteepUp}}},
        {"up 4X", true, "3", {{"modInterpInterp0", kInterpolator}, {"modFilter1", kSteepUp},
                              {"modInterpInterp2", kInterpolator}, {"modFilter3", kSoft}}},
        {"up 8X", true, "4", {{"modInterpInterp0", kInterpolator}, {"modFilter1", kSteepUp},
                              {"modInterpInterp2", kInterpolator}, {"modFilter3", kSoft},
                              {"modInterpInterp4", kInterpolator}, {"modFilter5", kSoft}}},
        {"down 2X", false, "2", {{"modFilter1", kSteepDown}, {"modInterpDecim0", kDecimator}}},
        {"down 4X", false, "3", {{"modFilter3", kSoft}, {"modInterpDecim2", kDecimator},
                                 {"modFilter1", kSteepDown}, {"modInterpDecim0", kDecimator}}},
        {"down 8X", false, "4", {{"modFilter5", kSoft}, {"modInterpDecim4", kDecimator},
                                 {"modFilter3", kSoft}, {"modInterpDecim2", kDecimator},
                                 {"modFilter1", kSteepDown}, {"modInterpDecim0", kDecimator}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartAll();
        ASSERT_EQ(instantiate(resamplerDefinition(c.upsampler, c.mode, "0")), "");
        EXPECT_EQ(resampler()->stageCount(), 0) << "no chain before the first block";
        feed({{0, 0, 0}}, 48000.0);
        CTestLeaf* receiver = receive();
        block(32);
        EXPECT_EQ(stagesOf(resampler()), c.stages);
        EXPECT_EQ(resampler()->nextNumber(), uint32_t(c.stages.size()));
        expectWiredInSeries(resampler(), receiver);
        for (int32_t i = 0; i < resampler()->stageCount(); ++i)
            EXPECT_EQ(resampler()->stage(i).process->elementIndex(), slot->elementIndex());
    }
}

// Going from 8X to 2X removes the four stages away from the base rate (the end of an
// upsampler, the start of a downsampler), parks them and keeps the steep pair itself;
// going back takes the same four stages back in their places (the same processes, no
// new number). The signal flows at the new rate and latency in the block of each
// change.
TEST_F(ModResampler, FactorChangesKeepTheSteepPair)
{
    struct Case { const char* name; bool upsampler; Stages at2X; Stages back8X; };
    const Case cases[] = {
        {"upsampler", true,
         {{"modInterpInterp0", kInterpolator}, {"modFilter1", kSteepUp}},
         {{"modInterpInterp0", kInterpolator}, {"modFilter1", kSteepUp}, {"modInterpInterp2", kInterpolator},
          {"modFilter3", kSoft}, {"modInterpInterp4", kInterpolator}, {"modFilter5", kSoft}}},
        {"downsampler", false,
         {{"modFilter1", kSteepDown}, {"modInterpDecim0", kDecimator}},
         {{"modFilter5", kSoft}, {"modInterpDecim4", kDecimator}, {"modFilter3", kSoft},
          {"modInterpDecim2", kDecimator}, {"modFilter1", kSteepDown}, {"modInterpDecim0", kDecimator}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartAll();
        ASSERT_EQ(instantiate(resamplerDefinition(c.upsampler, "4", "0")), "");
        feed({{0, 0, 0}}, 44100.0);
        CTestLeaf* receiver = receive();
        block(64);
        ASSERT_EQ(resampler()->stageCount(), 6);
        const int32_t steepAt = c.upsampler ? 0 : 4;
        const CAudioProcessBase* steepRate = resampler()->stage(steepAt).process;
        const CAudioProcessBase* steepFilter = resampler()->stage(steepAt + 1).process;
        std::vector<const CAudioProcessBase*> at8X;
        for (int32_t i = 0; i < resampler()->stageCount(); ++i)
            at8X.push_back(resampler()->stage(i).process);

        struct Step { const char* mode; const Stages* stages; int32_t doublings; };
        const Step steps[] = {{"2", &c.at2X, 1}, {"4", &c.back8X, 3}};
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string("mode ") + step.mode);
            setParam("plugin.modMain.x.mode", 0, std::atof(step.mode));
            receiver->received[0].clear();
            block(64);
            EXPECT_EQ(stagesOf(resampler()), *step.stages);
            const int32_t keptAt = c.upsampler ? 0 : resampler()->stageCount() - 2;
            EXPECT_EQ(resampler()->stage(keptAt).process, steepRate);
            EXPECT_EQ(resampler()->stage(keptAt + 1).process, steepFilter);
            expectWiredInSeries(resampler(), receiver);
            const double factor = double(1 << step.doublings);
            EXPECT_EQ(receiver->inputSampleRate(), c.upsampler ? 44100.0 * factor : 44100.0 / factor);
            EXPECT_EQ(receiver->inputLatency(), c.upsampler ? kUpsamplerLatency[step.doublings]
                                                             : kDownsamplerLatency[step.doublings]);
            EXPECT_EQ(receiver->received[0].size(), size_t(c.upsampler ? 64.0 * factor : 64.0 / factor));
            EXPECT_EQ(resampler()->parkedCount(), 6 - resampler()->stageCount());
        }
        for (int32_t i = 0; i < resampler()->stageCount(); ++i)
            EXPECT_EQ(resampler()->stage(i).process, at8X[size_t(i)]) << "stage " << i << " taken back";
        EXPECT_EQ(resampler()->nextNumber(), 6u);
    }
    dropProcess();
    expectPoolIntact(pool(), {});
}

// A stage definition that is missing, or that is no process definition, fails init with
// the finder's message and a frame naming the resampler's place for that definition and
// the process; the other kind's rate stage is not looked for.
TEST_F(ModResampler, MissingOrMistypedDefinitionFailsInit)
{
    struct Case { const char* name; bool upsampler; const char* replaced; const char* tag; const char* message; int32_t line; };
    const Case cases[] = {
        {"interpolator missing",     true,  kInterpolator, nullptr, "Unable to find object 'shared::audio.modUpsamplerInterpolator'", 26},
        {"decimator of another class", false, kDecimator, "test:object", "Incompatible type of object 'shared::audio.modDownsamplerDecimator'", 26},
        {"steep up missing",         false, kSteepUp,      nullptr, "Unable to find object 'shared::audio.modUpsamplerFilterSteep'", 29},
        {"steep up of another class", true, kSteepUp,     "test:object", "Incompatible type of object 'shared::audio.modUpsamplerFilterSteep'", 29},
        {"steep down missing",       true,  kSteepDown,    nullptr, "Unable to find object 'shared::audio.modDownsamplerFilterSteep'", 32},
        {"soft filter missing",      false, kSoft,         nullptr, "Unable to find object 'shared::audio.modResamplerFilterSoft'", 35},
        {"soft filter of another class", true, kSoft,      "audio:fltgen-firlp", "Incompatible type of object 'shared::audio.modResamplerFilterSoft'", 35},
        {"decimator missing: not looked for by an upsampler", true, kDecimator, nullptr, nullptr, 0},
        {"interpolator missing: not looked for by a downsampler", false, kInterpolator, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartAll();
        buildStageDefinitions(c.replaced, c.tag);
        const std::vector<std::string> lines = takeLines(CAudioProcessDefBase::instantiate(
            resamplerDefinition(c.upsampler, "2", "0"), slot, fullName, &context, 0, 0, &pool(), false, false));
        if (!c.message) {
            EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
            continue;
        }
        ASSERT_GE(lines.size(), 3u) << testing::PrintToString(lines);
        EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << lines[0];
        const std::string frame =
            "Sources/Audio/Processes/CModResampler( " + std::to_string(c.line) + " ) // plugin.modMain.x";
        EXPECT_NE(std::find(lines.begin(), lines.end(), frame), lines.end()) << testing::PrintToString(lines);
    }
}

// A stage whose instantiation fails is never wired: the unfinished pair goes, the chain
// keeps its whole pairs and stops growing until the wanted count changes, and the error
// is printed once per such change; the signal keeps flowing through what was built.
TEST_F(ModResampler, StageThatCannotBeMadeDropsItsPair)
{
    struct Case { const char* name; bool upsampler; const char* broken; int32_t at4X; int32_t at8X; };
    const Case cases[] = {
        {"up, soft filter fails",          true,  kSoft,          2, 2},
        {"down, soft filter fails",        false, kSoft,          2, 2},
        {"up, interpolator fails",         true,  kInterpolator,  0, 0},
        {"down, steep filter fails",       false, kSteepDown,     0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartAll();
        buildStageDefinitions(c.broken, "test:leaf-def", {{"test-fail-init", "true"}});
        ASSERT_EQ(instantiate(resamplerDefinition(c.upsampler, "3", "0")), "");
        feed({{0, 0, 0}}, 44100.0);
        CTestLeaf* receiver = receive();
        CRecordingConsole console;
        auto failures = [&console] {
            const std::vector<std::string> lines = console.lines();
            return std::count(lines.begin(), lines.end(), std::string("Init failed."));
        };

        // The host mode does not count while the mode is not Auto: a change of it runs the
        // chain's update without changing the wanted count.
        struct Step { const char* name; const char* param; double value; int32_t stages; long failures; };
        const Step steps[] = {
            {"4X",                             nullptr,     0.0, c.at4X, 1},
            {"4X, host mode changed: no retry", "host-mode", 1.0, c.at4X, 1},
            {"2X: nothing to make",            "mode",      2.0, c.at4X == 0 ? 0 : 2, c.at4X == 0 ? 2 : 1},
            {"8X: tried again",                "mode",      4.0, c.at8X, c.at4X == 0 ? 3 : 2},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            if (step.param)
                setParam(("plugin.modMain.x." + std::string(step.param)).c_str(), 0, step.value);
            receiver->received[0].clear();
            for (int32_t b = 0; b < 3; ++b)
                block(64);
            EXPECT_EQ(resampler()->stageCount(), step.stages);
            EXPECT_EQ(failures(), step.failures);
            expectWiredInSeries(resampler(), receiver);
            const double factor = c.upsampler ? double(1 << (step.stages / 2)) : 1.0 / double(1 << (step.stages / 2));
            EXPECT_EQ(receiver->received[0].size(), size_t(3 * 64 * factor));
        }
    }
}

// ---- the product's chains back to back ------------------------------------------------------

// An upsampler and a downsampler in series at 44.1 and 48 kHz in 2X, 4X and 8X. An
// impulse comes out whole at the reported latency (the equivalent filter is symmetric
// about it, its taps summing to the DC gain); a sine below 0.45 fs comes out as itself
// delayed by the latency, every sample within 1.16e-7 of its amplitude (level within
// +-1e-6 dB, phase exact); at the upsampler's output, the images leave the tone clean to
// 120 dB.
TEST_F(ModResampler, BackToBackChainIsADelayInTheBand)
{
    struct Case { const char* name; double rate; int32_t mode; };
    const Case cases[] = {
        {"44.1 kHz, 2X", 44100.0, 2}, {"44.1 kHz, 4X", 44100.0, 3}, {"44.1 kHz, 8X", 44100.0, 4},
        {"48 kHz, 2X",   48000.0, 2}, {"48 kHz, 4X",   48000.0, 3}, {"48 kHz, 8X",   48000.0, 4},
    };
    // 1e-6 dB as a factor, less one.
    const double levelTolerance = std::pow(10.0, 1e-6 / 20.0) - 1.0;
    constexpr int64_t kLength = 6000;
    constexpr int64_t kImpulseAt = 300;
    for (const Case& c : cases) {
        const int32_t doublings = c.mode - 1;
        const int32_t latency = kChainLatency[doublings];
        const int32_t factor = 1 << doublings;
        // The impulse first, then sines up to 0.45 fs.
        for (const double tone : {0.0, 0.01, 0.2, 0.37, 0.45}) {
            SCOPED_TRACE(std::string(c.name) + ", tone " + std::to_string(tone) + " fs");
            restartAll();
            const std::string mode = std::to_string(c.mode);
            ASSERT_EQ(instantiate(resamplerDefinition(true, mode.c_str(), "0")), "");
            instantiateSecond(resamplerDefinition(false, mode.c_str(), "0"));
            feed({{0, 0, 0}}, c.rate);
            const double w = 2.0 * std::numbers::pi * tone;
            sources[0]->signal = [tone, w](int32_t, int64_t t) {
                return tone == 0.0 ? (t == kImpulseAt ? 1.0 : 0.0) : std::sin(w * double(t) + 0.3);
            };
            CTestLeaf* oversampled = receive();
            CTestLeaf* receiver = receiveSecond();
            for (int64_t t = 0; t < kLength; t += 100)
                blockOfBoth(100);

            EXPECT_EQ(oversampled->inputSampleRate(), c.rate * factor);
            EXPECT_EQ(receiver->inputSampleRate(), c.rate);
            EXPECT_EQ(receiver->inputLatency(), latency);
            const std::vector<double>& y = receiver->received[0];
            ASSERT_EQ(y.size(), size_t(kLength));
            for (double v : y)
                ASSERT_TRUE(std::isfinite(v));
            if (tone == 0.0) {
                const auto peak = std::max_element(y.begin(), y.end(), [](double a, double b) {
                    return std::fabs(a) < std::fabs(b);
                });
                EXPECT_EQ(peak - y.begin(), kImpulseAt + latency);
                for (int32_t k = 1; k < latency; ++k)
                    ASSERT_NEAR(y[size_t(kImpulseAt + latency - k)], y[size_t(kImpulseAt + latency + k)], 1e-12)
                        << "tap " << k;
                continue;
            }
            // Steady state: the chain's whole response has passed.
            const size_t from = size_t(3 * latency);
            double worst = 0.0;
            for (size_t t = from; t < y.size(); ++t)
                worst = std::max(worst, std::fabs(y[t] - std::sin(w * double(int64_t(t) - latency) + 0.3)));
            EXPECT_LE(worst, levelTolerance) << "passband deviation";
            double amplitude = 0.0;
            const double residual =
                residualOfTone(oversampled->received[0], from * size_t(factor), w / double(factor), amplitude);
            EXPECT_NEAR(amplitude, 1.0, 1e-6);
            EXPECT_LE(residual, 1e-6) << "images at the oversampled rate";
        }
    }
}

// A downsampler fed at the oversampled rate with tones between 0.55 fs and the
// oversampled Nyquist frequency (fs: the base rate): their aliases stay 120 dB below
// them at the base rate.
TEST_F(ModResampler, DownsamplerRejectsAliases)
{
    struct Case { const char* name; double rate; int32_t mode; std::vector<double> tones; };
    const Case cases[] = {
        {"44.1 kHz, 2X", 44100.0, 2, {0.55, 0.8, 0.99}},
        {"48 kHz, 4X",   48000.0, 3, {0.55, 0.99, 1.0, 1.2, 1.6, 1.95}},
        {"44.1 kHz, 8X", 44100.0, 4, {0.55, 1.3, 2.0, 2.4, 3.2, 3.95}},
        {"48 kHz, 8X",   48000.0, 4, {0.6, 1.5, 2.6, 3.5}},
    };
    constexpr int64_t kLength = 4000;
    for (const Case& c : cases) {
        const int32_t factor = 1 << (c.mode - 1);
        for (const double tone : c.tones) {
            SCOPED_TRACE(std::string(c.name) + ", tone " + std::to_string(tone) + " fs");
            restartAll();
            const std::string mode = std::to_string(c.mode);
            ASSERT_EQ(instantiate(resamplerDefinition(false, mode.c_str(), "0")), "");
            feed({{0, 0, 0}}, c.rate * factor);
            const double w = 2.0 * std::numbers::pi * tone / double(factor);
            sources[0]->signal = [w](int32_t, int64_t t) { return std::sin(w * double(t) + 0.7); };
            CTestLeaf* receiver = receive();
            for (int64_t t = 0; t < kLength; t += 100)
                block(int32_t(100 * factor));
            const std::vector<double>& y = receiver->received[0];
            ASSERT_EQ(y.size(), size_t(kLength));
            double worst = 0.0;
            for (size_t t = size_t(3 * kDownsamplerLatency[c.mode - 1]); t < y.size(); ++t)
                worst = std::max(worst, std::fabs(y[t]));
            EXPECT_LE(worst, 1e-6);
        }
    }
}

// After the first blocks, a chain of both kinds at 8X takes nothing from the system, also
// across a reset; every output is finite.
TEST_F(ModResampler, BlocksAllocateNothingAndStayFinite)
{
    ASSERT_TRUE(CSystemAllocationCount::countsOperatorNew());
    ASSERT_EQ(instantiate(resamplerDefinition(true, "4", "0")), "");
    instantiateSecond(resamplerDefinition(false, "4", "0"));
    feed({{0, 0, 0}, {1, 0, 0}}, 48000.0);
    CTestLeaf* receiver = receiveSecond();
    for (int32_t b = 0; b < 20; ++b)
        blockOfBoth(128);  // warm-up: the chains, the filters, the pool's lists

    bool finite = true;
    watchFinite(receiver, finite);
    CSystemAllocationCount allocations;
    for (int32_t b = 0; b < 200; ++b) {
        if (b == 100) {
            slot->reset();
            second->reset();
        }
        blockOfBoth(128);
    }
    const uint64_t counted = allocations.count();
    EXPECT_EQ(counted, 0u);
    EXPECT_TRUE(finite);
    EXPECT_EQ(receiver->blockLength(), 128);
}
