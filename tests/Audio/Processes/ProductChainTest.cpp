// The product's signal chain as its shared document defines it, instantiated and run as
// the host wrapper runs it (support/ProductChainRig.h), in every oversampling mode:
//  - the latency reported to the host is the uniformer's table value at every rate and
//    in every mode, also while modes switch, and what reaches the uniformer is the
//    Hilbert filter's latency plus the resamplers';
//  - bypass gives the input delayed by that latency, bit for bit;
//  - the signal and its quadrature companion reach the tube stage on the same sample;
//  - with the defaults the output is that of a chain assembled here from independent
//    pieces (kernels designed from their formulas, direct convolution, zero insertion
//    and decimation, the triode stage in long double, the DC high-pass from its formula,
//    ideal delays, 0 dB shelves as identity);
//  - the equalisers are stacked per band and get emphasis + EQ, their inverse, as gains;
//  - soloing a group leaves the others tiny noise;
//  - no NaN or infinity over the parameters' ranges, and no allocation in steady blocks.

#include "Core/CConsole.h"
#include "support/ProductChainRig.h"
#include "support/RecordingConsole.h"

#include "Audio/CAudioProcessStack.h"
#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Filters/CDirectConvolver.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Processes/CModFilterFIR.h"
#include "Audio/Processes/CIIRStage.h"
#include "Audio/Processes/CModFilterIIR.h"
#include "Audio/Processes/CModProcessSeq.h"
#include "Core/CClassRegistry.h"
#include "tools/markupc/MarkupCompiler.h"

#include "Audio/AudioParamTestSupport.h"
#include "Audio/Filters/FIRReferenceDesign.h"
#include "Audio/Filters/IIRReferenceDesign.h"
#include "support/SystemAllocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// The oversampling modes: the "oversampling" value and the doublings it makes.
struct Mode
{
    const char* name;
    double oversampling;
    int doublings;
};
const Mode kModes[] = {
    {"1X", 1.0, 0},
    {"2X", 2.0, 1},
    {"4X", 3.0, 2},
    {"8X", 4.0, 3},
};

// What the resamplers add, up and down together, at the base rate (their kernels are
// designed at 44.1 kHz whatever the rate: a fixed number of samples), by doublings.
constexpr int32_t kResamplerLatency[4] = {0, 527, 559, 575};

// The uniformer's table.
int32_t tableLatency(double rate)
{
    return rate == 44100.0 ? 1816 : rate == 48000.0 ? 1913 : rate == 96000.0 ? 3114 : -1;
}

// The Hilbert filter's latency: its half length floor(0.5 x rate x 50.023 ms) plus its
// 128-sample convolution block.
int32_t hilbertLatency(double rate)
{
    return int32_t(std::floor(0.0250115 * rate)) + 128;
}

using Signal = std::vector<double>;

// A host's buffers for the rig: every channel's input, the outputs of every block.
class CHostBuffers
{
public:
    explicit CHostBuffers(std::vector<Signal> inputs) : in(std::move(inputs)), out(in.size(), Signal(in[0].size(), 0.0)) {}

    // Blocks of `block` samples over the whole input.
    void run(CProductChainRig& rig, int32_t block)
    {
        for (size_t at = 0; at < in[0].size(); at += size_t(block))
            runBlock(rig, int32_t(at), std::min<int32_t>(block, int32_t(in[0].size() - at)));
    }
    void runBlock(CProductChainRig& rig, int32_t at, int32_t n)
    {
        const double* inputs[CAudioProcessPort::kMaxChannels];
        double* outputs[CAudioProcessPort::kMaxChannels];
        for (size_t c = 0; c < in.size(); ++c) {
            inputs[c] = in[c].data() + at;
            outputs[c] = out[c].data() + at;
        }
        rig.process(inputs, outputs, n);
    }

    std::vector<Signal> in;
    std::vector<Signal> out;
};

// A mix of three tones faded in from 0 over the first 200 samples.
Signal tones(int32_t n, double rate, double level = 1.0)
{
    Signal x(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double fade = std::min(1.0, double(i) / 200.0);
        x[size_t(i)] = level * fade *
                       (0.35 * std::sin(2.0 * M_PI * 1000.3 * t) + 0.25 * std::sin(2.0 * M_PI * 4321.0 * t + 1.0) +
                        0.15 * std::sin(2.0 * M_PI * 9876.0 * t + 2.0));
    }
    return x;
}

std::unique_ptr<CProductChainRig> makeRig(double rate, std::vector<int32_t> groups = {0})
{
    return std::make_unique<CProductChainRig>(rate, std::move(groups));
}

// A child process of a composite by its local name, or null.
CAudioProcessBase* childProcess(const CAudioProcess* composite, const char* name)
{
    const CAudioProcess::CChildEntry* entry = composite ? composite->child(CString(name)) : nullptr;
    return entry ? entry->process : nullptr;
}

// Stage k of a stack's group (by position among its groups), or null.
CAudioProcessBase* stackStage(const CAudioProcessBase* process, int32_t group, int32_t stage)
{
    const auto* stack = dynamic_cast<const CAudioProcessStack*>(process);
    if (!stack || group >= stack->groups().count())
        return nullptr;
    const CAudioProcessStack::CGroup* g = stack->groups()[group];
    if (stage >= g->stages.count() || g->stages[stage]->items.isEmpty())
        return nullptr;
    return g->stages[stage]->items[0]->process;
}

// The tube section's copy for a group.
CAudioProcess* tubeSection(const CProductChainRig& rig, int32_t group = 0)
{
    return dynamic_cast<CAudioProcess*>(stackStage(childProcess(rig.mainProcess(), "modBrevantis"), group, 0));
}

// The stages of one equaliser of the group-0 tube section: one filter module per band.
std::vector<const CModFilterIIRModule*> equaliserBands(const CProductChainRig& rig, const char* name)
{
    std::vector<const CModFilterIIRModule*> bands;
    const CAudioProcessBase* stack = childProcess(tubeSection(rig), name);
    for (int32_t k = 0;; ++k) {
        auto* terminal = dynamic_cast<CAudioProcessTerminalBase*>(stackStage(stack, 0, k));
        if (!terminal || terminal->entries().isEmpty())
            break;
        bands.push_back(dynamic_cast<const CModFilterIIRModule*>(terminal->entries()[0]->current));
    }
    return bands;
}

double dbToFactor(double db)
{
    return std::pow(10.0, db / 20.0);
}

// ---- the reference chain ----------------------------------------------------------------

// A signal with the latency the graph's latency words would give it.
struct Stream
{
    std::vector<long double> x;
    int64_t latency = 0;
};

// y[n] = sum over k of h[k] x[n - block - k]: the FIR module's normal mode, which runs
// the kernel one convolution block late.
Stream convolve(const Stream& in, const std::vector<long double>& h, int32_t block)
{
    Stream out{std::vector<long double>(in.x.size(), 0.0L), in.latency + int64_t(h.size() / 2) + block};
    const int64_t n = int64_t(in.x.size());
    for (int64_t i = block; i < n; ++i) {
        const int64_t last = std::min<int64_t>(int64_t(h.size()) - 1, i - block);
        long double sum = 0.0L;
        for (int64_t k = 0; k <= last; ++k)
            sum += h[size_t(k)] * in.x[size_t(i - block - k)];
        out.x[size_t(i)] = sum;
    }
    return out;
}

// Zero insertion with gain 2 at twice the rate.
Stream interpolate(const Stream& in)
{
    Stream out{std::vector<long double>(2 * in.x.size(), 0.0L), 2 * in.latency};
    for (size_t i = 0; i < in.x.size(); ++i)
        out.x[2 * i] = 2.0L * in.x[i];
    return out;
}

// Every second sample, one sample late first when the latency is odd, so that the
// latency halves to a whole number.
Stream decimate(const Stream& in)
{
    const int64_t odd = in.latency % 2;
    Stream out{std::vector<long double>(in.x.size() / 2, 0.0L), (in.latency + odd) / 2};
    for (size_t i = 0; i < out.x.size(); ++i) {
        const int64_t from = int64_t(2 * i) - odd;
        out.x[i] = from >= 0 ? in.x[size_t(from)] : 0.0L;
    }
    return out;
}

Stream delayed(const Stream& in, int64_t samples)
{
    Stream out{std::vector<long double>(in.x.size(), 0.0L), in.latency + samples};
    for (size_t i = size_t(samples); i < in.x.size(); ++i)
        out.x[i] = in.x[i - size_t(samples)];
    return out;
}

// The triode stage with the product's defaults, "Omni" mode, from its equations.
long double triode(long double s, long double q)
{
    const long double mu = 58.5L, x = 1.23L, kG1 = 659.0L, kP = 267.0L, kVB = 1849.0L;
    const long double iMin = 0.5L, iMax = 5.5L, vBias = 180.0L, vGain = 1.0L;
    const long double mult = std::pow(10.0L, -4.13L / 20.0L);
    const long double voltage = std::pow(10.0L, -6.0L / 20.0L);
    const long double current = voltage;
    const long double i0 = (iMin + iMax) * 0.0005L;
    auto grid = [&](long double vp, long double i) {
        const long double e = std::pow(kG1 * i, 1.0L / x);
        return std::sqrt(kVB + vp * vp) * (std::log(std::exp(kP * e / vp) - 1.0L) / kP - 1.0L / mu);
    };
    const long double a = std::sqrt(s * s + q * q) + 1e-20L;
    const long double vp = s * mu * vGain * voltage / a + vBias;
    const long double i = q * 0.00045L * current * (iMax - iMin) / a + i0;
    return a * (-mult / (voltage * vGain)) * (grid(vp, i) - grid(vBias, i0));
}

// The first-order high-pass 1 - k / (1 - (1 - k) z^-1).
Stream dcHighPass(const Stream& in, long double freq, long double rate)
{
    const long double k = firstOrderK(freq, rate);
    Stream out{std::vector<long double>(in.x.size()), in.latency};
    long double lowPass = 0.0L;
    for (size_t i = 0; i < in.x.size(); ++i) {
        lowPass += k * (in.x[i] - lowPass);
        out.x[i] = in.x[i] - lowPass;
    }
    return out;
}

// The product's kernels, designed from their formulas.
struct ReferenceKernels
{
    std::vector<long double> hilbert = hilbertTaps(48000.0L, 0.050023L);
    std::vector<long double> steepUp = kaiserLowPassTaps(44100.0L, 0.015L, 11025.0L, 18.0L);
    std::vector<long double> steepDown = kaiserLowPassTaps(44100.0L, 0.024L, 10980.0L, 18.0L);
    std::vector<long double> soft = kaiserLowPassTaps(44100.0L, 0.0016L, 12000.0L, 18.4L);
};

// The chain with the defaults at 48 kHz, up to the uniformer's input; companionSkew
// moves the companion that many oversampled samples early (for the sensitivity check).
Stream referenceChain(const ReferenceKernels& k, const Signal& input, int doublings, int64_t companionSkew = 0)
{
    Stream signal{std::vector<long double>(input.begin(), input.end()), 0};
    Stream companion = convolve(signal, k.hilbert, 128);
    for (int i = 0; i < doublings; ++i) {
        signal = convolve(interpolate(signal), i == 0 ? k.steepUp : k.soft, i == 0 ? 64 : 32);
        companion = convolve(interpolate(companion), i == 0 ? k.steepUp : k.soft, i == 0 ? 64 : 32);
    }
    // The tube section's inputs are aligned to the later one, the companion.
    signal = delayed(signal, companion.latency - signal.latency - companionSkew);
    Stream tube{std::vector<long double>(signal.x.size()), companion.latency};
    for (size_t i = 0; i < tube.x.size(); ++i)
        tube.x[i] = triode(signal.x[i], -companion.x[i]);
    tube = dcHighPass(tube, 7.0L, 48000.0L * (1 << doublings));
    for (int i = doublings - 1; i >= 0; --i)
        tube = decimate(convolve(tube, i == 0 ? k.steepDown : k.soft, i == 0 ? 128 : 32));
    return tube;
}

// ---- a probe on the tube stage's inputs -------------------------------------------------

// Records channel 0 of its ports 0 and 1 each block, aligned as every process aligns its
// inputs, and sends nothing.
class CQuadratureProbe : public CAudioProcessBase
{
public:
    void process() override
    {
        prepareBlock();
        for (CAudioProcessPort* port : ports()) {
            if (port->id > 1 || port->channelCount == 0)
                continue;
            const double* samples = port->channelPointers[0]->buffer;
            Signal& into = port->id == 0 ? signal : companion;
            into.insert(into.end(), samples, samples + blockLength());
        }
        releaseBlockBuffers();
    }

    Signal signal;
    Signal companion;
};

class CQuadratureProbeDef : public CAudioProcessDefBase
{
public:
    static CObject* create() { return new CQuadratureProbeDef(); }
    CAudioProcessBase* createProcess() override { return new CQuadratureProbe(); }
};

// The product's document with a probe beside the tube stage, fed as the stage is.
std::vector<uint8_t> documentWithProbe()
{
    std::ifstream file(ZEK_PRODUCT_MARKUP_SOURCE);
    std::stringstream text;
    text << file.rdbuf();
    std::string xml = text.str();
    const std::string anchor = R"(<audio:process-link name="signal-in")";
    const size_t at = xml.find(anchor);
    if (at == std::string::npos)
        return {};
    xml.insert(at, R"(<test:quadrature-probe name="probe"/>
        <audio:process-link name="probe-signal" src="modEQ" dst="probe"/>
        <audio:process-link name="probe-companion" src="modPhaseInv" dst="probe/1"/>
        )");
    markupc::MarkupCompileResult result = markupc::compileMarkup(xml);
    return result.ok() ? result.bytes : std::vector<uint8_t>();
}

} // namespace

// ---- latency -----------------------------------------------------------------------------

TEST(ProductChain, ReportsTheTableLatencyAtEveryRateAndMode)
{
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(std::to_string(int(rate)) + " Hz " + mode.name);
            auto rig = makeRig(rate);
            ASSERT_EQ(rig->setUpError(), "");
            ASSERT_TRUE(rig->setParam("oversampling", mode.oversampling));
            CHostBuffers host({tones(1024, rate)});
            host.run(*rig, 512);
            EXPECT_EQ(rig->latency(), tableLatency(rate));
            const CAudioProcessBase* uniformer = childProcess(rig->mainProcess(), "modLatencyUniformer");
            ASSERT_NE(uniformer, nullptr);
            EXPECT_EQ(uniformer->inputLatency(), hilbertLatency(rate) + kResamplerLatency[mode.doublings]);
        }
    }
    EXPECT_EQ(hilbertLatency(44100.0), 1231);
}

TEST(ProductChain, LatencyStaysWhileModesSwitch)
{
    // "Auto" follows the host's mode: 0 is no oversampling, 1 one doubling; a negative
    // host mode overrides the user's choice with its magnitude.
    struct Step
    {
        const char* name;
        double oversampling;
        double hostMode;
        int doublings;
    };
    const Step steps[] = {
        {"1X",                     1.0,  0.0, 0},
        {"8X",                     4.0,  0.0, 3},
        {"2X",                     2.0,  0.0, 1},
        {"4X",                     3.0,  0.0, 2},
        {"Auto, host 0",           0.0,  0.0, 0},
        {"Auto, host 1",           0.0,  1.0, 1},
        {"8X under host mode -2",  4.0, -2.0, 2},
        {"1X",                     1.0,  0.0, 0},
    };
    auto rig = makeRig(48000.0);
    ASSERT_EQ(rig->setUpError(), "");
    CHostBuffers host({tones(48000, 48000.0)});
    int32_t at = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(rig->setParam("oversampling", s.oversampling));
        ASSERT_TRUE(rig->setParam("host-oversampling-mode", s.hostMode));
        for (int32_t b = 0; b < 8; ++b, at += 700) {
            host.runBlock(*rig, at % 40000, 700);
            ASSERT_EQ(rig->latency(), 1913) << "block " << b;
        }
        EXPECT_EQ(childProcess(rig->mainProcess(), "modLatencyUniformer")->inputLatency(),
                  hilbertLatency(48000.0) + kResamplerLatency[s.doublings]);
    }
}

// Also: the chain's modules find every slot they read bound, so building and running it
// prints no "regModuleParam error <id>" (the modules' line for a slot left unbound) nor
// any other module line.
TEST(ProductChain, BypassIsTheInputDelayedByTheTableLatency)
{
    CRecordingConsole console;
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        auto rig = makeRig(48000.0);
        ASSERT_EQ(rig->setUpError(), "");
        ASSERT_TRUE(rig->setParam("oversampling", mode.oversampling));
        ASSERT_TRUE(rig->setParam("bypass-enable", 1.0));
        Signal input = tones(4096, 48000.0);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] += 1e-3 * std::sin(0.37 * double(i * i % 1031));
        CHostBuffers host({input});
        host.run(*rig, 1000);
        int32_t mismatches = 0;
        for (size_t i = 0; i < input.size(); ++i) {
            const double expected = i >= 1913 ? input[i - 1913] : 0.0;
            mismatches += host.out[0][i] != expected;
        }
        EXPECT_EQ(mismatches, 0);
    }
    // The blocks leave their lines to the main thread.
    CConsole::printDeferredLines();
    std::vector<std::string> moduleLines;
    for (const std::string& line : console.lines()) {
        if (line.find("regModuleParam") != std::string::npos || line.find(" // plugin.") != std::string::npos)
            moduleLines.push_back(line);
    }
    EXPECT_EQ(moduleLines, std::vector<std::string>{});
}

// ---- the tube stage's inputs --------------------------------------------------------------

TEST(ProductChain, SignalAndCompanionReachTheTubeTogether)
{
    registerClassTableOnce([] {
        static const CClassTableEntry table[] = {
            {"test:quadrature-probe", CQuadratureProbeDef::create, CObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        return table;
    }());
    const std::vector<uint8_t> document = documentWithProbe();
    ASSERT_FALSE(document.empty());
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        CProductChainRig rig(48000.0, {0}, document);
        ASSERT_EQ(rig.setUpError(), "");
        ASSERT_TRUE(rig.setParam("oversampling", mode.oversampling));
        Signal sine(8192);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = 0.5 * std::sin(2.0 * M_PI * 10000.0 / 48000.0 * double(i));
        CHostBuffers host({sine});
        host.run(rig, 512);
        auto* probe = dynamic_cast<CQuadratureProbe*>(childProcess(tubeSection(rig), "probe"));
        ASSERT_NE(probe, nullptr);
        ASSERT_EQ(probe->signal.size(), probe->companion.size());
        // The last quarter, long after both have arrived.
        const size_t from = probe->signal.size() * 3 / 4;
        double low = 1e300;
        double high = 0.0;
        for (size_t i = from; i < probe->signal.size(); ++i) {
            const double envelope = std::hypot(probe->signal[i], probe->companion[i]);
            low = std::min(low, envelope);
            high = std::max(high, envelope);
        }
        EXPECT_GT(low, 0.4);
        EXPECT_LE(high / low - 1.0, 0.02) << "the envelope " << low << " .. " << high;
    }
}

// ---- the defaults against an independent reference -----------------------------------------

TEST(ProductChain, DefaultsMatchTheChainBuiltFromIndependentPieces)
{
    const ReferenceKernels kernels;
    const int32_t n = 4000;
    const Signal input = tones(n, 48000.0, 0.8);
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        auto rig = makeRig(48000.0);
        ASSERT_EQ(rig->setUpError(), "");
        ASSERT_TRUE(rig->setParam("oversampling", mode.oversampling));
        CHostBuffers host({input});
        host.run(*rig, 1000);

        const Stream reference = referenceChain(kernels, input, mode.doublings);
        EXPECT_EQ(childProcess(rig->mainProcess(), "modLatencyUniformer")->inputLatency(), reference.latency);
        const int64_t pad = 1913 - reference.latency;
        double peak = 0.0;
        double worst = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            const long double expected = i >= pad ? reference.x[size_t(i - pad)] : 0.0L;
            peak = std::max(peak, std::fabs(host.out[0][size_t(i)]));
            worst = std::max(worst, double(std::fabs(host.out[0][size_t(i)] - expected)));
        }
        EXPECT_GT(peak, 0.1);
        EXPECT_LE(worst, 1e-7 * peak);

        if (mode.doublings == 3) {
            // The tolerance tells a chain one 8X sample out of step from the right one.
            const Stream skewed = referenceChain(kernels, input, mode.doublings, 1);
            double skew = 0.0;
            for (int32_t i = int32_t(pad); i < n; ++i)
                skew = std::max(skew, double(std::fabs(host.out[0][size_t(i)] - skewed.x[size_t(i - pad)])));
            EXPECT_GT(skew, 1e4 * 1e-7 * peak);
        }
    }
}

// The down side's soft filters (direct form) that took only the outputs their decimator
// keeps in the last block.
int32_t softFiltersKeepingOnePhase(const CProductChainRig& rig)
{
    const auto* chain = dynamic_cast<const CModProcessSeq*>(childProcess(rig.mainProcess(), "modDownsampler"));
    int32_t count = 0;
    for (int32_t k = 0; chain && k < chain->stageCount(); ++k) {
        const auto* filter = dynamic_cast<const CModFilterFIR*>(chain->stage(k).process);
        if (!filter || filter->entries().isEmpty())
            continue;
        const auto* module = dynamic_cast<const CModFilterFIRModule*>(filter->entries()[0]->current);
        const CDirectConvolver* direct = module ? module->channelFilter(0).direct() : nullptr;
        count += direct && direct->lastPassKeptOnePhase() ? 1 : 0;
    }
    return count;
}

// The resamplers' short kernels (the 65-tap soft filters of 4X and 8X) run in direct form,
// the down side's computing only the outputs their decimators keep; in every mode, and
// through switches between the modes, the chain renders an impulse and noise as with
// every kernel partitioned (every output computed), within 1e-12 of the output's peak, at
// the same latency, in host blocks of 512 and 37.
TEST(ProductChain, ResamplersInDirectFormRenderAsPartitioned)
{
    const int32_t n = 6000;
    Signal impulse(static_cast<size_t>(n), 0.0);
    impulse[300] = 0.5;
    Signal noise(static_cast<size_t>(n));
    uint32_t seed = 5;
    for (double& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = 0.5 * double(int32_t(seed)) / 2147483648.0;
    }
    struct Case
    {
        std::string name;
        std::vector<double> modes; // "oversampling" for each equal part of the input
        int32_t softFilters;       // the down side's soft filters at the last mode
    };
    std::vector<Case> cases;
    for (const Mode& mode : kModes)
        cases.push_back({mode.name, {mode.oversampling}, mode.oversampling >= 4.0 ? 2 : mode.oversampling >= 3.0 ? 1 : 0});
    cases.push_back({"1X, 8X, 4X, 8X, 2X, 8X", {1.0, 4.0, 3.0, 4.0, 2.0, 4.0}, 2});
    for (const Case& c : cases) {
        for (int32_t block : {512, 37}) {
            for (const auto& [kind, input] : {std::pair{"impulse", impulse}, std::pair{"noise", noise}}) {
                SCOPED_TRACE(c.name + ", block " + std::to_string(block) + ", " + kind);
                Signal out[2];
                int32_t latency[2] = {};
                for (int path = 0; path < 2; ++path) {
                    CDirectConvolver::setEnabled(path == 0);
                    auto rig = makeRig(48000.0);
                    ASSERT_EQ(rig->setUpError(), "");
                    CHostBuffers host({input});
                    const int32_t part = n / int32_t(c.modes.size());
                    for (size_t m = 0; m < c.modes.size(); ++m) {
                        ASSERT_TRUE(rig->setParam("oversampling", c.modes[m]));
                        const int32_t end = m + 1 == c.modes.size() ? n : part * int32_t(m + 1);
                        for (int32_t at = part * int32_t(m); at < end; at += block)
                            host.runBlock(*rig, at, std::min(block, end - at));
                    }
                    out[path] = host.out[0];
                    latency[path] = childProcess(rig->mainProcess(), "modLatencyUniformer")->inputLatency();
                    // (After the impulse the down side's input falls to exact zeros, which
                    // the zero skipping takes.)
                    if (path == 0 && std::string(kind) == "noise") {
                        EXPECT_EQ(softFiltersKeepingOnePhase(*rig), c.softFilters);
                    }
                }
                CDirectConvolver::setEnabled(true);
                EXPECT_EQ(latency[0], latency[1]);
                double peak = 0.0, worst = 0.0;
                for (int32_t i = 0; i < n; ++i) {
                    peak = std::max(peak, std::fabs(out[1][size_t(i)]));
                    worst = std::max(worst, std::fabs(out[0][size_t(i)] - out[1][size_t(i)]));
                }
                EXPECT_GT(peak, 1e-3);
                EXPECT_LE(worst, 1e-12 * peak);
            }
        }
    }
}

// ---- equalisers --------------------------------------------------------------------------

TEST(ProductChain, BandCountStacksTheEqualisers)
{
    auto rig = makeRig(48000.0);
    ASSERT_EQ(rig->setUpError(), "");
    CHostBuffers host({tones(1024, 48000.0)});
    struct Band
    {
        int type;  // 7 low shelf, 8 high shelf
        double freq;
    };
    struct Case
    {
        const char* name;
        double bandCount;
        std::vector<Band> bands;
    };
    // A third band reads the first band's defaults (the defaults hold two elements).
    const Case cases[] = {
        {"the default two bands", 2.0, {{7, 143.0}, {8, 2830.0}}},
        {"three",                 3.0, {{7, 143.0}, {8, 2830.0}, {7, 143.0}}},
        {"one",                   1.0, {{7, 143.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.run(*rig, 512);
        ASSERT_TRUE(rig->setParam("modBrevantis.band-count", c.bandCount));
        host.run(*rig, 512);
        for (const char* equaliser : {"modEQ", "modEQHilb", "modEmphOut"}) {
            SCOPED_TRACE(equaliser);
            const std::vector<const CModFilterIIRModule*> bands = equaliserBands(*rig, equaliser);
            ASSERT_EQ(bands.size(), c.bands.size());
            for (size_t k = 0; k < bands.size(); ++k) {
                SCOPED_TRACE("band " + std::to_string(k));
                ASSERT_NE(bands[k], nullptr);
                ASSERT_EQ(bands[k]->chain().design().sections.count(), 1);
                const CAudioFilterSection& s = *bands[k]->chain().design().sections[0];
                const Coefficients expected = cookbook(c.bands[k].type, kOctaves, 48000.0L, c.bands[k].freq, 1.0L, 3.1L);
                ASSERT_EQ(s.b.count(), 3);
                ASSERT_EQ(s.a.count(), 2);
                const double actual[5] = {s.b[0], s.b[1], s.b[2], s.a[0], s.a[1]};
                for (int i = 0; i < 5; ++i)
                    EXPECT_NEAR(actual[i], double(expected[size_t(i)]), 1e-12) << "coefficient " << i;
            }
        }
    }
}

// The equalisers' bands run together (a stack's stages leave their sections to the next,
// a stage's channels run side by side): mono, stereo and three channels in blocks of 1, 37
// and 512, with every band type, both DC filters and more bands than one pass takes,
// through a change of the gains (a transition in every band, then steady again) and of a
// band's type (every stage cross-fades to a new module, the index being smooth), give the
// samples of every section run through its own op in turn, bit for bit.
TEST(ProductChain, EqualiserBandsRunTogetherAsSectionBySection)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> groups;
        double dcIndex; // 1 HP-6dB, 2 HP-12dB
        double bandCount;
    };
    // Twenty bands: more sections than one lane holds, so that a later stage runs the
    // earlier ones' sections on its input before its own.
    const Case cases[] = {
        {"mono", {0}, 1.0, 5.0},
        {"stereo, twenty bands", {0, 0}, 2.0, 20.0},
        {"three channels", {0, 0, 0}, 1.0, 5.0},
    };
    // Off;Peaking;Lo-shelf;Hi-shelf;Lo-pass;Hi-pass, and the process op each band runs.
    const std::vector<double> index = {1.0, 2.0, 3.0, 4.0, 5.0};
    const std::vector<double> freq = {1000.0, 143.0, 2830.0, 15000.0, 40.0};
    const std::string bandOps[] = {"DCDAW_fltbiqcommon", "DCDAW_fltbiqcommon", "DCDAW_fltbiqcommon", "DCDAW_fltbiqlp",
                                   "DCDAW_fltbiqhp"};
    const int32_t total = 4000;
    const int32_t change = 700; // a transition of 1200 samples, then steady again
    const int32_t typeChange = 1500; // every band cross-fades to a new module (the index is smooth)
    std::vector<double> newIndex = index;
    newIndex[2] = 1.0; // the high shelf becomes a peak
    for (const Case& c : cases) {
        std::vector<Signal> inputs;
        for (size_t ch = 0; ch < c.groups.size(); ++ch) {
            Signal x = tones(total, 48000.0, 0.5);
            std::rotate(x.begin(), x.begin() + int32_t(97 * ch), x.end());
            inputs.push_back(x);
        }
        for (int32_t block : {1, 37, 512}) {
            SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
            std::vector<Signal> renders[2];
            for (bool together : {false, true}) {
                setIIRSteadyPathEnabled(together);
                auto rig = makeRig(48000.0, c.groups);
                ASSERT_EQ(rig->setUpError(), "");
                CHostBuffers host(inputs);
                host.runBlock(*rig, 0, 1);
                ASSERT_TRUE(rig->setParam("modBrevantis.band-count", c.bandCount));
                for (const char* equaliser : {"modEQ", "modEQHilb", "modEmphOut"}) {
                    ASSERT_TRUE(rig->setElements(std::string("modBrevantis.") + equaliser + ".index", index));
                    ASSERT_TRUE(rig->setElements(std::string("modBrevantis.") + equaliser + ".freq", freq));
                }
                ASSERT_TRUE(rig->setParam("modBrevantis.modDCFilter.index", c.dcIndex));
                ASSERT_TRUE(rig->setElements("modBrevantis.em-gain", {dbToFactor(6.0), dbToFactor(-4.0), dbToFactor(3.0),
                                                                      dbToFactor(1.0), dbToFactor(2.0)}));
                ASSERT_TRUE(rig->setElements("modBrevantis.eq-gain", {dbToFactor(-3.0), dbToFactor(5.0), dbToFactor(2.0),
                                                                      dbToFactor(4.0), dbToFactor(-1.0)}));
                for (int32_t at = 1; at < total; at += block) {
                    if (at <= change && at + block > change) {
                        ASSERT_TRUE(rig->setElements("modBrevantis.eq-gain",
                                                     {dbToFactor(2.0), dbToFactor(-6.0), dbToFactor(1.0),
                                                      dbToFactor(-2.0), dbToFactor(3.0)}));
                    }
                    if (at <= typeChange && at + block > typeChange) {
                        for (const char* equaliser : {"modEQ", "modEQHilb", "modEmphOut"})
                            ASSERT_TRUE(rig->setElements(std::string("modBrevantis.") + equaliser + ".index", newIndex));
                    }
                    host.runBlock(*rig, at, std::min(block, total - at));
                }
                const std::vector<const CModFilterIIRModule*> bands = equaliserBands(*rig, "modEQ");
                ASSERT_EQ(bands.size(), size_t(c.bandCount));
                for (size_t k = 0; k < std::size(bandOps); ++k) {
                    ASSERT_EQ(bands[k]->chain().stageCount(), 1) << "band " << k;
                    EXPECT_EQ(bands[k]->chain().stage(0).ops.process->name, bandOps[k]) << "band " << k;
                }
                // The first band left its sections to the next in the last block.
                const auto* first = dynamic_cast<const CModFilterIIR*>(
                    stackStage(childProcess(tubeSection(*rig), "modEQ"), 0, 0));
                ASSERT_NE(first, nullptr);
                EXPECT_EQ(first->leftSectionsToNext(), together);
                renders[together ? 1 : 0] = host.out;
            }
            setIIRSteadyPathEnabled(true);
            for (size_t ch = 0; ch < c.groups.size(); ++ch) {
                SCOPED_TRACE("channel " + std::to_string(ch));
                double peak = 0.0;
                for (double v : renders[0][ch])
                    peak = std::max(peak, std::fabs(v));
                EXPECT_GT(peak, 0.01);
                EXPECT_EQ(std::memcmp(renders[0][ch].data(), renders[1][ch].data(), size_t(total) * sizeof(double)), 0);
            }
        }
    }
}

TEST(ProductChain, EqualisersTakeEmphasisPlusEqAndTheInverseOfTheEmphasis)
{
    auto rig = makeRig(48000.0);
    ASSERT_EQ(rig->setUpError(), "");
    CHostBuffers host({tones(512, 48000.0)});
    // Per band (low, high), in dB.
    struct Case
    {
        const char* name;
        double emphasis[2];
        double eq[2];
    };
    const Case cases[] = {
        {"both at their tops",        {24.0, 24.0},   {12.0, 12.0}},
        {"both at their bottoms",     {-24.0, -24.0}, {-12.0, -12.0}},
        {"mixed signs",               {-24.0, 18.0},  {12.0, -7.5}},
        {"emphasis alone",            {13.0, -20.0},  {0.0, 0.0}},
        {"zero",                      {0.0, 0.0},     {0.0, 0.0}},
    };
    const double shelfFreq[2] = {143.0, 2830.0};
    const int shelfType[2] = {7, 8};
    host.run(*rig, 512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rig->setElements("modBrevantis.em-gain", {dbToFactor(c.emphasis[0]), dbToFactor(c.emphasis[1])}));
        ASSERT_TRUE(rig->setElements("modBrevantis.eq-gain", {dbToFactor(c.eq[0]), dbToFactor(c.eq[1])}));
        host.run(*rig, 512);
        const CAudioParam* in = rig->param("modBrevantis.eq-gain-in");
        const CAudioParam* inverse = rig->param("modBrevantis.em-gain-inv");
        for (int band = 0; band < 2; ++band) {
            SCOPED_TRACE("band " + std::to_string(band));
            const double inGain = dbToFactor(c.emphasis[band] + c.eq[band]);
            const double inverseGain = dbToFactor(-c.emphasis[band]);
            EXPECT_NEAR(in->values().value(0, band) / inGain, 1.0, 1e-12);
            EXPECT_NEAR(inverse->values().value(0, band) / inverseGain, 1.0, 1e-12);
            // The values lie within what the parameters declare (a host or an editor would
            // clamp them to it).
            for (const CAudioParam* p : {in, inverse}) {
                const double v = p->values().value(0, band);
                EXPECT_GE(v, p->info()->minValue(0) * (1.0 - 1e-12));
                EXPECT_LE(v, p->info()->maxValue(0) * (1.0 + 1e-12));
            }
            struct Target
            {
                const char* equaliser;
                double gain;
            };
            for (const Target& t : {Target{"modEQ", inGain}, Target{"modEQHilb", inGain},
                                    Target{"modEmphOut", inverseGain}}) {
                SCOPED_TRACE(t.equaliser);
                const std::vector<const CModFilterIIRModule*> bands = equaliserBands(*rig, t.equaliser);
                ASSERT_EQ(bands.size(), 2u);
                const CAudioFilterSection& s = *bands[size_t(band)]->chain().design().sections[0];
                const Coefficients expected = cookbook(shelfType[band], kOctaves, 48000.0L, shelfFreq[band], t.gain, 3.1L);
                const double actual[5] = {s.b[0], s.b[1], s.b[2], s.a[0], s.a[1]};
                for (int i = 0; i < 5; ++i)
                    EXPECT_NEAR(actual[i], double(expected[size_t(i)]), 1e-10 * std::max(1.0, std::fabs(actual[i])))
                        << "coefficient " << i;
            }
        }
    }
}

// ---- group solo --------------------------------------------------------------------------

TEST(ProductChain, SoloLeavesTheOtherGroupsTinyNoise)
{
    auto rig = makeRig(48000.0, {0, 1});
    ASSERT_EQ(rig->setUpError(), "");
    ASSERT_TRUE(rig->setParam("io-params.channel-group-solo", 1.0, 1));
    CHostBuffers host({tones(4096, 48000.0), tones(4096, 48000.0)});
    host.run(*rig, 512);
    // After the latency, group 0 is noise: tiny, and not silence.
    int32_t nonZero = 0;
    double loudest = 0.0;
    for (size_t i = 2048; i < 4096; ++i) {
        loudest = std::max(loudest, std::fabs(host.out[0][i]));
        nonZero += host.out[0][i] != 0.0;
    }
    EXPECT_LT(loudest, 2.3e-13);
    EXPECT_GT(nonZero, 1000);
    double soloed = 0.0;
    for (size_t i = 2048; i < 4096; ++i)
        soloed = std::max(soloed, std::fabs(host.out[1][i]));
    EXPECT_GT(soloed, 0.1);
}

// ---- safety ------------------------------------------------------------------------------

TEST(ProductChain, NoNaNOrInfinityOverTheParameterRanges)
{
    // A parameter below "plugin.modMain.modBrevantis." at the end of its declared range
    // (-1 the minimum, 1 the maximum), or at a value (0).
    struct Setting
    {
        std::string param;
        int end;
        double value = 0.0;
    };
    struct Case
    {
        std::string name;
        std::vector<Setting> settings;
    };
    const char* const constants[] = {"mu", "x", "kG1", "kP", "kVB", "Imin", "Imax", "Vbias", "Vgain", "mult"};
    std::vector<Case> cases;
    std::vector<Setting> allLow;
    std::vector<Setting> allHigh;
    for (const char* constant : constants) {
        const std::string param = std::string("koren-params.") + constant;
        cases.push_back({param + " at its minimum", {{param, -1}}});
        cases.push_back({param + " at its maximum", {{param, 1}}});
        allLow.push_back({param, -1});
        allHigh.push_back({param, 1});
    }
    // Vscale = mu x Vgain x voltage = 750 swings the plate from Vbias = 50 far below zero.
    const std::vector<Setting> negativePlate = {
        {"koren-params.mu", 1}, {"koren-params.Vgain", 1}, {"voltage", 1}, {"koren-params.Vbias", -1}};
    std::vector<Setting> negativePlateLevel = negativePlate;
    negativePlateLevel.push_back({"mode", 0, 1.0});
    const std::vector<Case> corners = {
        {"plate voltage below zero",         negativePlate},
        {"... level-dependent",              negativePlateLevel},
        {"every constant at its minimum",    allLow},
        {"every constant at its maximum",    allHigh},
        {"V and I Param at their minimum",   {{"voltage", -1}, {"current", -1}}},
        {"V and I Param at their maximum",   {{"voltage", 1}, {"current", 1}, {"mode", 0, 1.0}}},
        {"emphasis and EQ at their tops",    {{"em-gain", 1}, {"eq-gain", 1}}},
        {"emphasis and EQ at their bottoms", {{"em-gain", -1}, {"eq-gain", -1}}},
        {"emphasis up, EQ down, V maximum",  {{"em-gain", 1}, {"eq-gain", -1}, {"voltage", 1}}},
    };
    cases.insert(cases.end(), corners.begin(), corners.end());

    const Signal loud = tones(48000, 48000.0, 4.0);
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        auto rig = makeRig(48000.0);
        ASSERT_EQ(rig->setUpError(), "");
        ASSERT_TRUE(rig->setParam("oversampling", mode.oversampling));
        CHostBuffers host({loud});
        host.runBlock(*rig, 0, 1024);
        int32_t at = 1024;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (const Setting& s : c.settings) {
                const std::string name = "modBrevantis." + s.param;
                const CAudioParamInfo* info = rig->param(name)->info();
                ASSERT_NE(info, nullptr) << name;
                const double value = s.end < 0 ? info->minValue(0) : s.end > 0 ? info->maxValue(0) : s.value;
                if (info->layout().singleElement)
                    ASSERT_TRUE(rig->setParam(name, value));
                else
                    ASSERT_TRUE(rig->setElements(name, {value, value}));
            }
            int32_t bad = 0;
            for (int32_t b = 0; b < 3; ++b, at = (at + 1024) % 46000) {
                host.runBlock(*rig, at, 1024);
                for (int32_t i = 0; i < 1024; ++i)
                    bad += !std::isfinite(host.out[0][size_t(at + i)]);
            }
            EXPECT_EQ(bad, 0);
            // Back to the defaults for the next case.
            for (const Setting& s : c.settings)
                rig->param("modBrevantis." + s.param)->resetToDefaults(-1, -1, true, nullptr, CAudioParamChangeContext());
        }
    }
}

TEST(ProductChain, SteadyBlocksAllocateNothing)
{
    const Signal input = tones(64 * 200, 48000.0);
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        auto rig = makeRig(48000.0);
        ASSERT_EQ(rig->setUpError(), "");
        CHostBuffers host({input});
        auto blocks = [&](int32_t count) {
            for (int32_t b = 0; b < count; ++b)
                host.runBlock(*rig, (b % 200) * 64, 64);
        };
        ASSERT_TRUE(rig->setParam("oversampling", mode.oversampling));
        blocks(100);
        CSystemAllocationCount allocations;
        blocks(1000);
        EXPECT_EQ(allocations.count(), 0u) << "in the mode";
        // Another mode, once its change has settled.
        ASSERT_TRUE(rig->setParam("oversampling", mode.oversampling == 4.0 ? 1.0 : mode.oversampling + 1.0));
        blocks(100);
        allocations.reset();
        blocks(1000);
        EXPECT_EQ(allocations.count(), 0u) << "after switching";
    }
}
