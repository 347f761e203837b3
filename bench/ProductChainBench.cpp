// The product's signal chain for one channel at 48 kHz, run as the host wrapper runs it
// (tests/support/ProductChainRig.h: slices of at most 512 samples under the flush-to-zero
// guard), beside peer tube and saturation effects from Debian packages, loaded through
// their plain C LADSPA interface (ladspa.h), one channel, default controls, the same
// input and the same blocks, in the same run:
//  - ProductChain/ModeSwitch/<block>: the block in which the oversampling changes from
//    1X to 8X, in a chain warmed up at 1X only (no set-up warm-up: the stages are made in
//    that block); it reports cold-ms (the first such block of the run,
//    which sets up the FFT contexts that 8X needs: cold-setups counts them; 0 means an
//    earlier benchmark of this run had made them already) and warm-ms (the mean of the
//    others, whose contexts come from the cache);
//  - ProductChain/Switches/block:<block>/Hz:<rate>: a chain that hands oversampling
//    changes over as the host wrapper does (COversamplingHandover), taken through every
//    mode and both bypass states first, then, nine times over, switched between every
//    two of 1X, 2X, 4X and 8X and given a program's worth of parameter changes at once
//    keeping 8X and going to 2X. A change's cost is the slowest of the blocks of the
//    0.3 s from it on, each block taken as the median of that block over the nine runs
//    (what the change costs each time it is made, not an interrupt one run meets):
//    worst-ms is the largest of those, steady-ms the mean steady 8X block of the same
//    size, x-steady their ratio (the change's budget against a steady block's),
//    x-steady-floor the same ratio for as many stretches of steady 8X without a change
//    taken the same way (what the machine alone adds to a block's worst); x-steady-max
//    and x-steady-floor-max are the single slowest blocks of the run (changes, steady)
//    over the steady block; x-cold is a steady 8X block run after the caches were filled
//    with other data over a warm one (what a copy of the graph that stood idle pays in
//    its first block); the label names the change whose block was the slowest;
//  - ProductChain/<mode>/<block>: steady blocks of 512 or 64 samples in 1X, 2X, 4X, 8X;
//    ProductChain/44.1kHz/<mode>/512 the same at 44.1 kHz;
//  - Peer/<plug-in>/<block>: the peers; a plug-in that is not installed is skipped with
//    a message (scripts/setup installs zam-plugins and tap-plugins). ZamTube, the one
//    peer that also models a triode, runs first, so that each mode of the chain shows
//    its factor against ZamTube's of the same run and block (x-ZamTube);
//  - ProductChain/Partitioned/<mode>/512: the chain with every resampler kernel run as a
//    partitioned convolution (the FIR module's path before short kernels went to direct
//    form); x-direct is its time over the default chain's of the same mode and run;
//  - ProductChain/EveryOutput/<mode>/512: the chain with the down side's filters computing
//    every output (as before they computed only those their decimators keep); x-kept is
//    its time over the default chain's of the same mode and run;
//  - ProductStage/FIR/{2205,2401}/128/Partitioned: the Hilbert filter at 44.1 and 48 kHz
//    (labelled with the plan's stage blocks);
//  - ProductStage/FIR/<taps>/<block>/{Partitioned,Direct}: one kernel alone, as the FIR
//    module runs it in normal mode (65 taps at block 32: the soft resampler filter; the
//    others bracket the direct-form limit); x-partitioned is the partitioned time over
//    the direct one's;
//  - ProductStage/IIR/Shelf{0dB,6dB}/512: one biquad on the general op set (the product's
//    low shelf at the 8X rate), at 0 dB (passed through, its line followed) and +6 dB;
//  - ProductStage/IIR/{Sections4,Lanes2,Lanes4}/{Sequential,Fused}/512: sections run one
//    op pass each or fused (dcdaw::runFused), over one, two or four signals; x-sequential
//    is the one-pass-each time over the fused one's;
//  - ProductStage/FIR/65/32/Direct{EveryOutput,KeptOutputs}: the soft filter computing
//    every output or only those a decimator keeps; x-every is the first over the second;
//  - ProductStage/Triode/<path>/512: the triode stage alone (Audio/Processes/KorenStage.h)
//    on each of its paths, a block of the same noise as the pair (s, q) at the product's
//    default tube; x-scalar is the scalar path's time over this one's.
// Every benchmark reports ns/sample (processor time per input sample) and rt-factor
// (audio seconds per processor second); the peers also show the chain's factors at 1X
// and 8X for the same block (chain-1X, chain-8X) beside their own. The goals per channel:
// at least 300 times real time at 1X and 40 times at 8X; against ZamTube at least 20
// times at 1X and 2 times at 8X.
#include "BenchSupport.h"
#include "support/ProductChainRig.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/CDirectConvolver.h"
#include "Audio/Filters/CFFTContext.h"
#include "Audio/Filters/CFFTConvolver.h"
#include "Audio/Filters/DCDAWFilterKernels.h"
#include "Audio/Processes/KorenStage.h"
#include "Core/CEmbeddedResources.h"
#include "Core/CResourceMap.h"
#include "Platform/FlushToZero.h"
#include "fft/Cpu.h"

#include <benchmark/benchmark.h>
#include <ladspa.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using zek::bench::randomValues;
using zek::bench::threadSeconds;
using zek::bench::timeLoop;
using zek::test::CProductChainRig;

constexpr double kRate = 48000.0;
// The benchmark embeds the document under this name, which the framework's start-up
// does not load.
constexpr const char* kDocument = "ProductSharedData.xml";

struct Mode
{
    const char* name;
    double oversampling;
};
const Mode kModes[] = {{"1X", 1.0}, {"2X", 2.0}, {"4X", 3.0}, {"8X", 4.0}};

// The input every benchmark runs: a second of noise at -6 dBFS, repeated.
const std::vector<double>& input()
{
    static const std::vector<double> samples = [] {
        std::vector<double> v = randomValues(int64_t(kRate), 7);
        for (double& x : v)
            x *= 0.5;
        return v;
    }();
    return samples;
}

// The chain's factors by mode (1X, 8X) and block (512, 64), for the peers to show; and
// ZamTube's by block, for the chain.
double gChainFactor[2][2] = {};
double gZamTubeFactor[2] = {};
// The chain's seconds per block of 512 by mode, for its partitioned variant to compare.
double gChainSeconds[4] = {};

int blockIndex(int64_t block)
{
    return block == 512 ? 0 : 1;
}

void report(benchmark::State& state, double secondsPerBlock, int64_t block, double rate = kRate)
{
    state.counters["ns/sample"] = secondsPerBlock * 1e9 / double(block);
    state.counters["rt-factor"] = secondsPerBlock > 0.0 ? double(block) / rate / secondsPerBlock : 0.0;
}

std::unique_ptr<CProductChainRig> makeChain(benchmark::State& state, double oversampling, double rate = kRate)
{
    // The FFT engine at this processor's level, as the plug-in's start-up fixes it.
    static const int32_t cpuStatus = zek::cpuInit();
    (void)cpuStatus;
    // The image sets and fonts the document loads, from this program's table (a rig gone
    // empties the resource map).
    zek::CResourceMap::global().addTable(zek::embeddedResourceTable());
    auto rig = std::make_unique<CProductChainRig>(rate, std::vector<int32_t>{0},
                                                  zek::test::productSharedDocument(kDocument));
    if (!rig->setUpError().empty()) {
        state.SkipWithError(rig->setUpError().c_str());
        return nullptr;
    }
    rig->setParam("oversampling", oversampling);
    return rig;
}

// Runs the chain over the input in blocks; `at` carries the position.
void runChain(CProductChainRig& rig, double* out, int64_t block, size_t& at)
{
    const std::vector<double>& in = input();
    if (at + size_t(block) > in.size())
        at = 0;
    const double* inputs[1] = {in.data() + at};
    double* outputs[1] = {out};
    rig.process(inputs, outputs, int32_t(block));
    at += size_t(block);
}

void BM_ChainModeSwitch(benchmark::State& state)
{
    const int64_t block = state.range(0);
    std::vector<double> out(static_cast<size_t>(block));
    double cold = -1.0;
    uint64_t coldSetups = 0;
    double warmTotal = 0.0;
    int64_t warmCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CProductChainRig> rig = makeChain(state, 1.0);
        if (!rig)
            return;
        size_t at = 0;
        for (int b = 0; b < 8; ++b)
            runChain(*rig, out.data(), block, at);
        rig->setParam("oversampling", 4.0);
        const uint64_t setups = zek::CFFTContext::setUpCount();
        state.ResumeTiming();
        const double start = threadSeconds();
        runChain(*rig, out.data(), block, at);
        const double seconds = threadSeconds() - start;
        state.PauseTiming();
        if (cold < 0.0) {
            cold = seconds;
            coldSetups = zek::CFFTContext::setUpCount() - setups;
        } else {
            warmTotal += seconds;
            ++warmCount;
        }
        rig.reset();
        state.ResumeTiming();
    }
    state.counters["cold-ms"] = cold * 1e3;
    state.counters["cold-setups"] = double(coldSetups);
    state.counters["warm-ms"] = warmCount > 0 ? warmTotal / double(warmCount) * 1e3 : 0.0;
}
BENCHMARK(BM_ChainModeSwitch)->Name("ProductChain/ModeSwitch")->Arg(512)->Arg(64)->Iterations(20)->Unit(benchmark::kMillisecond);

// The median of a few values (the upper one of an even count).
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The blocks of each stretch (the blocks from a change on), by the stretch's name, over
// the repetitions of a run. A stretch's cost is its slowest block position taken as the
// median of that block over the repetitions: what the change costs each time it is made,
// not the interrupt or page of another process that falls on some block of one run.
class CStretchBlocks
{
public:
    void add(const std::string& name, std::vector<double> blocks) { mRuns[name].push_back(std::move(blocks)); }
    // The largest of the stretches' costs; `name` := its stretch's name.
    double worstMedian(std::string* name = nullptr) const
    {
        double worst = 0.0;
        for (const auto& [stretch, runs] : mRuns) {
            for (size_t b = 0; b < runs.front().size(); ++b) {
                std::vector<double> column;
                for (const std::vector<double>& run : runs)
                    column.push_back(b < run.size() ? run[b] : 0.0);
                const double value = median(column);
                if (value > worst) {
                    worst = value;
                    if (name)
                        *name = stretch;
                }
            }
        }
        return worst;
    }
    // The single slowest block of every stretch and repetition.
    double worstSingle() const
    {
        double worst = 0.0;
        for (const auto& [stretch, runs] : mRuns) {
            for (const std::vector<double>& run : runs)
                worst = std::max(worst, *std::max_element(run.begin(), run.end()));
        }
        return worst;
    }

private:
    std::map<std::string, std::vector<std::vector<double>>> mRuns;
};

void BM_ChainSwitches(benchmark::State& state)
{
    const int64_t block = state.range(0);
    const double rate = double(state.range(1));
    std::vector<double> out(static_cast<size_t>(block));
    // Blocks that cover 0.3 s: a hand-over's priming and fade end within them.
    const int32_t span = std::max<int32_t>(2, int32_t(0.3 * rate / double(block)) + 1);
    constexpr int kRepetitions = 9;
    CStretchBlocks changes;
    CStretchBlocks steadySpans;
    double steadyTotal = 0.0;
    int64_t steadyCount = 0;
    std::vector<double> coldBlocks;
    for (auto _ : state) {
        std::unique_ptr<CProductChainRig> rig = makeChain(state, 4.0, rate);
        if (!rig)
            return;
        rig->useOversamplingHandover();
        size_t at = 0;
        auto runBlocks = [&](int32_t blocks) {
            std::vector<double> seconds(static_cast<size_t>(blocks));
            for (double& taken : seconds) {
                const double start = threadSeconds();
                runChain(*rig, out.data(), block, at);
                taken = threadSeconds() - start;
            }
            return seconds;
        };
        // Every mode and both bypass states once, as the host wrapper's set-up warm-up does.
        for (double mode : {2.0, 3.0, 4.0, 3.0, 2.0, 4.0, 1.0, 4.0}) {
            rig->setParam("oversampling", mode);
            runBlocks(span);
        }
        for (double bypass : {1.0, 0.0}) {
            rig->setParam("bypass-enable", bypass);
            runBlocks(span);
        }
        int32_t changeCount = 0;
        for (int repetition = 0; repetition < kRepetitions; ++repetition) {
            changeCount = 0;
            // Every ordered pair of modes.
            for (const Mode& from : kModes) {
                for (const Mode& to : kModes) {
                    if (&from == &to)
                        continue;
                    rig->setParam("oversampling", from.oversampling);
                    runBlocks(span);
                    rig->setParam("oversampling", to.oversampling);
                    changes.add(std::string(from.name) + " to " + to.name, runBlocks(span));
                    ++changeCount;
                }
            }
            // A program's worth of changes at once (what a program change or a state load
            // hands the audio side), keeping the mode and changing it.
            for (double mode : {4.0, 2.0}) {
                rig->setParam("oversampling", 4.0);
                runBlocks(span);
                const bool odd = mode == 2.0;
                rig->setParam("modBrevantis.voltage", odd ? 0.4 : 0.7);
                rig->setParam("modBrevantis.current", odd ? 0.3 : 0.6);
                rig->setParam("modOutGain.gain", odd ? 0.8 : 1.2);
                rig->setParam("oversampling", mode);
                changes.add(mode == 4.0 ? "program keeping 8X" : "program 8X to 2X", runBlocks(span));
                ++changeCount;
            }
        }
        rig->setParam("oversampling", 4.0);
        runBlocks(span);
        // As many spans of steady 8X as there were changes, taken as the changes are: the
        // slowest block the same count of blocks shows without any change (interrupts,
        // other processes' use of the caches), the floor under the changes' figures.
        for (int repetition = 0; repetition < kRepetitions; ++repetition) {
            for (int32_t k = 0; k < changeCount; ++k)
                steadySpans.add(std::to_string(k), runBlocks(span));
        }
        const int32_t steadyBlocks = std::max<int32_t>(64, int32_t(16384 / block));
        const double start = threadSeconds();
        for (int32_t b = 0; b < steadyBlocks; ++b)
            runChain(*rig, out.data(), block, at);
        steadyTotal += threadSeconds() - start;
        steadyCount += steadyBlocks;
        // A steady block whose state the caches no longer hold (as after other work, or
        // for a copy that stood idle): the same block after 64 MB were written.
        std::vector<char> evict(size_t(64) << 20);
        for (int k = 0; k < 9; ++k) {
            for (size_t i = 0; i < evict.size(); i += 64)
                evict[i] = char(evict[i] + 1);
            benchmark::DoNotOptimize(evict.data());
            const double coldStart = threadSeconds();
            runChain(*rig, out.data(), block, at);
            coldBlocks.push_back(threadSeconds() - coldStart);
        }
    }
    const double steady = steadyCount > 0 ? steadyTotal / double(steadyCount) : 0.0;
    auto ratio = [&](double seconds) { return steady > 0.0 ? seconds / steady : 0.0; };
    std::string worstChange;
    const double worst = changes.worstMedian(&worstChange);
    state.counters["worst-ms"] = worst * 1e3;
    state.counters["steady-ms"] = steady * 1e3;
    state.counters["x-steady"] = ratio(worst);
    state.counters["x-steady-floor"] = ratio(steadySpans.worstMedian());
    state.counters["x-steady-max"] = ratio(changes.worstSingle());
    state.counters["x-steady-floor-max"] = ratio(steadySpans.worstSingle());
    state.counters["x-cold"] = ratio(median(coldBlocks));
    state.counters["budget-ms"] = double(block) / rate * 1e3;
    state.SetLabel("worst: " + worstChange);
}
BENCHMARK(BM_ChainSwitches)
    ->Name("ProductChain/Switches")
    ->ArgNames({"block", "Hz"})
    ->ArgsProduct({{32, 64, 256, 1024, 4096}, {44100, 48000, 96000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void chainBenchmark(benchmark::State& state, int modeIndex, int64_t block, double rate = kRate)
{
    const Mode& mode = kModes[modeIndex];
    std::unique_ptr<CProductChainRig> rig = makeChain(state, mode.oversampling, rate);
    if (!rig)
        return;
    std::vector<double> out(static_cast<size_t>(block));
    size_t at = 0;
    // Warm-up: the chain is built in its first block; the pools fill.
    for (int b = 0; b < 64; ++b)
        runChain(*rig, out.data(), block, at);
    const double seconds = timeLoop(state, [&] { runChain(*rig, out.data(), block, at); });
    report(state, seconds, block, rate);
    if (rate != kRate)
        return;
    if (block == 512)
        gChainSeconds[modeIndex] = seconds;
    const double zamTube = gZamTubeFactor[blockIndex(block)];
    state.counters["x-ZamTube"] = zamTube > 0.0 ? state.counters["rt-factor"].value / zamTube : 0.0;
    if (modeIndex == 0 || modeIndex == 3)
        gChainFactor[modeIndex == 0 ? 0 : 1][blockIndex(block)] = state.counters["rt-factor"].value;
}

// ---- LADSPA peers ------------------------------------------------------------------------

struct Peer
{
    const char* name;
    const char* file;
    const char* package;
};
const Peer kPeers[] = {
    {"ZamTube",        "ZamTube-ladspa.so",    "zam-plugins"},
    {"ZamAutoSat",     "ZamAutoSat-ladspa.so", "zam-plugins"},
    {"TapTubeWarmth",  "tap_tubewarmth.so",    "tap-plugins"},
    {"TapSigmoid",     "tap_sigmoid.so",       "tap-plugins"},
};

// The folders LADSPA hosts search: $LADSPA_PATH, else the usual ones.
std::vector<std::string> ladspaFolders()
{
    std::vector<std::string> folders;
    if (const char* path = std::getenv("LADSPA_PATH")) {
        std::string rest = path;
        for (size_t colon; !rest.empty(); rest = colon == std::string::npos ? "" : rest.substr(colon + 1)) {
            colon = rest.find(':');
            if (colon != 0)
                folders.push_back(rest.substr(0, colon));
        }
    }
    for (const char* folder : {"/usr/lib/ladspa", "/usr/local/lib/ladspa", "/usr/lib/x86_64-linux-gnu/ladspa"})
        folders.push_back(folder);
    return folders;
}

// The default a host gives a control input from its range hints.
LADSPA_Data defaultControl(const LADSPA_PortRangeHint& hint, double rate)
{
    const LADSPA_PortRangeHintDescriptor d = hint.HintDescriptor;
    double low = hint.LowerBound;
    double high = hint.UpperBound;
    if (LADSPA_IS_HINT_SAMPLE_RATE(d)) {
        low *= rate;
        high *= rate;
    }
    const bool logarithmic = LADSPA_IS_HINT_LOGARITHMIC(d) && low > 0.0 && high > 0.0;
    auto between = [&](double weightLow) {
        return logarithmic ? std::exp(std::log(low) * weightLow + std::log(high) * (1.0 - weightLow))
                           : low * weightLow + high * (1.0 - weightLow);
    };
    double value = 0.0;
    switch (d & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM: value = low; break;
    case LADSPA_HINT_DEFAULT_LOW: value = between(0.75); break;
    case LADSPA_HINT_DEFAULT_MIDDLE: value = between(0.5); break;
    case LADSPA_HINT_DEFAULT_HIGH: value = between(0.25); break;
    case LADSPA_HINT_DEFAULT_MAXIMUM: value = high; break;
    case LADSPA_HINT_DEFAULT_0: value = 0.0; break;
    case LADSPA_HINT_DEFAULT_1: value = 1.0; break;
    case LADSPA_HINT_DEFAULT_100: value = 100.0; break;
    case LADSPA_HINT_DEFAULT_440: value = 440.0; break;
    default: value = LADSPA_IS_HINT_BOUNDED_BELOW(d) ? low : 0.0; break;
    }
    if (LADSPA_IS_HINT_INTEGER(d))
        value = std::round(value);
    return LADSPA_Data(value);
}

// One instance of a LADSPA plug-in's first descriptor, one channel: its audio input and
// output (every one of each kind shares the one buffer), every control input at its
// default, control outputs into a scratch value.
class CLadspaPeer
{
public:
    CLadspaPeer(const Peer& peer, int64_t block) : mIn(size_t(block)), mOut(size_t(block))
    {
        for (const std::string& folder : ladspaFolders()) {
            mLibrary = dlopen((folder + "/" + peer.file).c_str(), RTLD_NOW | RTLD_LOCAL);
            if (mLibrary)
                break;
        }
        if (!mLibrary) {
            error = std::string(peer.file) + " not found (install the Debian package " + peer.package + ")";
            return;
        }
        auto entry = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(mLibrary, "ladspa_descriptor"));
        mDescriptor = entry ? entry(0) : nullptr;
        if (!mDescriptor) {
            error = std::string(peer.file) + " has no LADSPA descriptor";
            return;
        }
        mHandle = mDescriptor->instantiate(mDescriptor, static_cast<unsigned long>(kRate));
        if (!mHandle) {
            error = std::string(peer.file) + " did not instantiate";
            return;
        }
        mControls.resize(mDescriptor->PortCount);
        for (unsigned long p = 0; p < mDescriptor->PortCount; ++p) {
            const LADSPA_PortDescriptor d = mDescriptor->PortDescriptors[p];
            LADSPA_Data* where = &mControls[p];
            if (LADSPA_IS_PORT_AUDIO(d))
                where = LADSPA_IS_PORT_INPUT(d) ? mIn.data() : mOut.data();
            else if (LADSPA_IS_PORT_INPUT(d))
                mControls[p] = defaultControl(mDescriptor->PortRangeHints[p], kRate);
            mDescriptor->connect_port(mHandle, p, where);
        }
        if (mDescriptor->activate)
            mDescriptor->activate(mHandle);
    }
    ~CLadspaPeer()
    {
        if (mHandle) {
            if (mDescriptor->deactivate)
                mDescriptor->deactivate(mHandle);
            mDescriptor->cleanup(mHandle);
        }
        if (mLibrary)
            dlclose(mLibrary);
    }
    CLadspaPeer(const CLadspaPeer&) = delete;
    CLadspaPeer& operator=(const CLadspaPeer&) = delete;

    // One block of the shared input, under the same guard as the chain.
    void run(size_t& at)
    {
        const std::vector<double>& in = input();
        const size_t n = mIn.size();
        if (at + n > in.size())
            at = 0;
        zek::platform::CFlushToZeroGuard guard;
        for (size_t i = 0; i < n; ++i)
            mIn[i] = LADSPA_Data(in[at + i]);
        mDescriptor->run(mHandle, n);
        at += n;
    }

    std::string error;

private:
    void* mLibrary = nullptr;
    const LADSPA_Descriptor* mDescriptor = nullptr;
    LADSPA_Handle mHandle = nullptr;
    std::vector<LADSPA_Data> mIn;
    std::vector<LADSPA_Data> mOut;
    std::vector<LADSPA_Data> mControls;
};

void peerBenchmark(benchmark::State& state, const Peer& peer, int64_t block)
{
    CLadspaPeer plugin(peer, block);
    if (!plugin.error.empty()) {
        state.SkipWithError(plugin.error.c_str());
        return;
    }
    size_t at = 0;
    for (int b = 0; b < 64; ++b)
        plugin.run(at);
    const double seconds = timeLoop(state, [&] { plugin.run(at); });
    report(state, seconds, block);
    if (&peer == &kPeers[0]) {
        gZamTubeFactor[blockIndex(block)] = state.counters["rt-factor"].value;
        return;
    }
    state.counters["chain-1X"] = gChainFactor[0][blockIndex(block)];
    state.counters["chain-8X"] = gChainFactor[1][blockIndex(block)];
}

// ---- stages ------------------------------------------------------------------------------

double gTriodeScalarSeconds = 0.0;

void triodeBenchmark(benchmark::State& state, zek::CKorenStage::Path path)
{
    const int64_t block = 512;
    zek::CKorenStage stage;
    stage.setPath(path);
    if (stage.path() != path) {
        state.SkipWithError("this processor does not run the path");
        return;
    }
    const std::vector<double>& in = input();
    std::vector<double> out(static_cast<size_t>(block));
    size_t at = 0;
    const double seconds = timeLoop(state, [&] {
        if (at + 2 * size_t(block) > in.size())
            at = 0;
        stage.process(in.data() + at, in.data() + at + size_t(block), out.data(), int32_t(block));
        at += size_t(block);
    });
    report(state, seconds, block);
    if (path == zek::CKorenStage::Path::kScalar)
        gTriodeScalarSeconds = seconds;
    state.counters["x-scalar"] = seconds > 0.0 ? gTriodeScalarSeconds / seconds : 0.0;
}

// Times run(in, out, count) over successive blocks of 512 samples of the input into one
// output block, and reports them; returns the seconds per block.
template <class Run>
double timeStageBlocks(benchmark::State& state, Run run, double rate = kRate)
{
    const int64_t length = 512;
    const std::vector<double>& in = input();
    std::vector<double> out(static_cast<size_t>(length));
    size_t at = 0;
    const double seconds = timeLoop(state, [&] {
        if (at + size_t(length) > in.size())
            at = 0;
        run(in.data() + at, out.data(), uint32_t(length));
        at += size_t(length);
    });
    report(state, seconds, length, rate);
    return seconds;
}

// One FIR kernel of a resampler alone, as CFIRChannelFilter runs it in normal mode: in
// direct form (CDirectConvolver) or partitioned (CFFTConvolver); x-partitioned is the
// partitioned time over this one's, both in this run.
std::map<std::pair<int64_t, int64_t>, double> gPartitionedSeconds;

void firBenchmark(benchmark::State& state, uint32_t taps, int32_t block, bool direct)
{
    zek::CAudioBufferPool pool;
    const std::vector<double> kernel = randomValues(int64_t(taps), 3);
    std::unique_ptr<zek::CDirectConvolver> directForm;
    std::unique_ptr<zek::CFFTConvolver> partitioned;
    if (direct) {
        directForm = std::make_unique<zek::CDirectConvolver>(&pool, uint32_t(block), kernel.data(), taps);
    } else {
        partitioned = std::make_unique<zek::CFFTConvolver>();
        partitioned->init(&pool, block, kernel.data(), int32_t(taps));
    }
    const double seconds = timeStageBlocks(state, [&](const double* in, double* out, uint32_t n) {
        if (direct)
            directForm->process(in, out, n);
        else
            partitioned->process(in, out, n);
    });
    const auto key = std::make_pair(int64_t(taps), int64_t(block));
    if (partitioned) {
        // The plan's stage blocks, first to last.
        std::string blocks;
        for (int k = 0; k < partitioned->stageCount(); ++k)
            blocks += (k ? "," : "") + std::to_string(partitioned->stage(k)->blockSize());
        state.SetLabel("stages " + blocks);
    }
    if (!direct)
        gPartitionedSeconds[key] = seconds;
    else if (gPartitionedSeconds.count(key) && seconds > 0.0)
        state.counters["x-partitioned"] = gPartitionedSeconds[key] / seconds;
}

// One biquad section on the general op set over blocks of 512, at 0 dB (numerator =
// denominator: passed through, its line followed) and at +6 dB (the recursion).
void iirBenchmark(benchmark::State& state, double gainDb)
{
    // The product's low shelf at 143 Hz, bandwidth 3.1 octaves, at the 8X rate.
    const double rate = 8.0 * kRate;
    const double w = 2.0 * 3.14159265358979323846 * 143.0 / rate;
    const double A = std::pow(10.0, gainDb / 40.0);
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * 3.1 * w / std::sin(w));
    const double s2 = 2.0 * std::sqrt(A) * alpha;
    const double cw = std::cos(w);
    const double a0 = (A + 1.0) + (A - 1.0) * cw + s2;
    double coefficients[5] = {A * ((A + 1.0) - (A - 1.0) * cw + s2) / a0, 2.0 * A * ((A - 1.0) - (A + 1.0) * cw) / a0,
                              A * ((A + 1.0) - (A - 1.0) * cw - s2) / a0, -2.0 * ((A - 1.0) + (A + 1.0) * cw) / a0,
                              ((A + 1.0) + (A - 1.0) * cw - s2) / a0};
    alignas(16) unsigned char state224[zek::dcdaw::kBiquadStateSize];
    zek::CDCDAWOpCall call;
    call.value = rate;
    call.data[0] = reinterpret_cast<double*>(state224);
    call.data[1] = coefficients;
    zek::dcdaw::kRBJOps[zek::dcdaw::kBiquadInit].func(&call);
    timeStageBlocks(
        state,
        [&](const double* in, double* out, uint32_t n) {
            zek::CDCDAWOpCall block;
            block.count = int32_t(n);
            block.data[0] = out;
            block.data[1] = reinterpret_cast<double*>(state224);
            block.data[2] = const_cast<double*>(in);
            zek::dcdaw::kRBJOps[zek::dcdaw::kBiquadCommon].func(&block);
        },
        rate);
}

// Sections run one op pass each or fused (dcdaw::runFused), over blocks of 512 at the 8X
// rate: "Sections4" one signal through four sections (shelves and a peak at +6 dB and
// -4 dB), "Lanes2" one +6 dB shelf on two signals (a signal and its companion), "Lanes4"
// on four (a stereo pair and their companions); x-sequential is the one-pass-each time over
// the fused one's, in this run.
struct FusedCase
{
    const char* name;
    int sections;
    int lanes;
};
std::map<std::string, double> gSequentialSeconds;

void fusedIirBenchmark(benchmark::State& state, FusedCase c, bool fused)
{
    const double rate = 8.0 * kRate;
    static const double kFreqs[4] = {143.0, 2830.0, 1000.0, 6000.0};
    static const double kGains[4] = {6.0, -4.0, 6.0, -4.0};
    std::vector<std::vector<unsigned char>> states;
    std::vector<double*> statePointers;
    std::vector<const zek::CDCDAWOp*> ops;
    for (int k = 0; k < c.sections; ++k) {
        const double w = 2.0 * 3.14159265358979323846 * kFreqs[k] / rate;
        const double A = std::pow(10.0, kGains[k] / 40.0);
        const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * 3.1 * w / std::sin(w));
        const double s2 = 2.0 * std::sqrt(A) * alpha;
        const double cw = std::cos(w);
        const double a0 = (A + 1.0) + (A - 1.0) * cw + s2;
        double coefficients[5] = {A * ((A + 1.0) - (A - 1.0) * cw + s2) / a0,
                                  2.0 * A * ((A - 1.0) - (A + 1.0) * cw) / a0,
                                  A * ((A + 1.0) - (A - 1.0) * cw - s2) / a0, -2.0 * ((A - 1.0) + (A + 1.0) * cw) / a0,
                                  ((A + 1.0) + (A - 1.0) * cw - s2) / a0};
        ops.push_back(&zek::dcdaw::kRBJOps[zek::dcdaw::kBiquadCommon]);
        for (int j = 0; j < c.lanes; ++j) {
            states.emplace_back(zek::dcdaw::kBiquadStateSize + 16);
            zek::CDCDAWOpCall call;
            call.value = rate;
            call.data[0] = reinterpret_cast<double*>(states.back().data());
            call.data[1] = coefficients;
            zek::dcdaw::kRBJOps[zek::dcdaw::kBiquadInit].func(&call);
            statePointers.push_back(call.data[0]);
        }
    }
    const std::vector<double>& in = input();
    const int64_t length = 512;
    std::vector<std::vector<double>> out(size_t(c.lanes), std::vector<double>(size_t(length)));
    size_t at = 0;
    const double seconds = timeLoop(state, [&] {
        if (at + size_t(length) * size_t(c.lanes) > in.size())
            at = 0;
        const double* lanesIn[zek::dcdaw::kMaxFusedLanes];
        double* lanesOut[zek::dcdaw::kMaxFusedLanes];
        for (int j = 0; j < c.lanes; ++j) {
            lanesIn[j] = in.data() + at + size_t(j) * size_t(length);
            lanesOut[j] = out[size_t(j)].data();
        }
        if (fused) {
            zek::dcdaw::runFused(ops.data(), statePointers.data(), c.sections, c.lanes, lanesOut, lanesIn,
                                 int32_t(length));
        } else {
            for (int j = 0; j < c.lanes; ++j) {
                for (int k = 0; k < c.sections; ++k) {
                    zek::CDCDAWOpCall block;
                    block.count = int32_t(length);
                    block.data[0] = lanesOut[j];
                    block.data[1] = statePointers[size_t(k * c.lanes + j)];
                    block.data[2] = const_cast<double*>(k == 0 ? lanesIn[j] : lanesOut[j]);
                    ops[size_t(k)]->func(&block);
                }
            }
        }
        at += size_t(length) * size_t(c.lanes);
    });
    report(state, seconds, length, rate);
    if (!fused)
        gSequentialSeconds[c.name] = seconds;
    else if (gSequentialSeconds.count(c.name) && seconds > 0.0)
        state.counters["x-sequential"] = gSequentialSeconds[c.name] / seconds;
}

// The down side's soft filter (65 taps, block 32) computing every output, or only those
// its decimator keeps; x-every is the every-output time over this one's.
double gEveryOutputSeconds = 0.0;

void keptPhaseBenchmark(benchmark::State& state, bool keptOnly)
{
    zek::CAudioBufferPool pool;
    const std::vector<double> kernel = randomValues(65, 3);
    zek::CDirectConvolver convolver(&pool, 32, kernel.data(), 65);
    const double seconds = timeStageBlocks(state, [&](const double* in, double* out, uint32_t n) {
        convolver.process(in, out, n, keptOnly ? 0 : -1);
    });
    if (!keptOnly)
        gEveryOutputSeconds = seconds;
    else if (seconds > 0.0)
        state.counters["x-every"] = gEveryOutputSeconds / seconds;
}

// ZamTube first, so that the chain can show its ratio; the chain before the other peers,
// so that they can show its factors.
const bool gRegistered = [] {
    for (int64_t block : {512, 64})
        benchmark::RegisterBenchmark((std::string("Peer/") + kPeers[0].name + "/" + std::to_string(block)).c_str(),
                                     [block](benchmark::State& state) { peerBenchmark(state, kPeers[0], block); });
    for (int m = 0; m < 4; ++m)
        for (int64_t block : {512, 64})
            benchmark::RegisterBenchmark((std::string("ProductChain/") + kModes[m].name + "/" + std::to_string(block)).c_str(),
                                         [m, block](benchmark::State& state) { chainBenchmark(state, m, block); });
    for (int p = 1; p < 4; ++p)
        for (int64_t block : {512, 64})
            benchmark::RegisterBenchmark((std::string("Peer/") + kPeers[p].name + "/" + std::to_string(block)).c_str(),
                                         [p, block](benchmark::State& state) { peerBenchmark(state, kPeers[p], block); });
    for (int m = 0; m < 4; ++m)
        benchmark::RegisterBenchmark((std::string("ProductChain/44.1kHz/") + kModes[m].name + "/512").c_str(),
                                     [m](benchmark::State& state) { chainBenchmark(state, m, 512, 44100.0); });
    // The chain with every resampler kernel partitioned (the FIR module's path before
    // direct form; x-direct), and with the down side's filters computing every output
    // (before they computed only their decimators' outputs; x-kept): each one's time over
    // the default chain's of the same mode in this run.
    struct Variant
    {
        const char* name;
        const char* counter;
        void (*setOn)(bool);
    };
    for (Variant v : {Variant{"Partitioned", "x-direct", zek::CDirectConvolver::setEnabled},
                      Variant{"EveryOutput", "x-kept", zek::CDirectConvolver::setKeptPhaseEnabled}})
        for (int m = 0; m < 4; ++m)
            benchmark::RegisterBenchmark((std::string("ProductChain/") + v.name + "/" + kModes[m].name + "/512").c_str(),
                                         [m, v](benchmark::State& state) {
                                             const double defaultSeconds = gChainSeconds[m];
                                             v.setOn(false);
                                             chainBenchmark(state, m, 512);
                                             v.setOn(true);
                                             const double seconds = state.counters["ns/sample"].value * 512.0 * 1e-9;
                                             gChainSeconds[m] = defaultSeconds;
                                             state.counters[v.counter] =
                                                 defaultSeconds > 0.0 ? seconds / defaultSeconds : 0.0;
                                         });
    struct FirCase
    {
        uint32_t taps;
        int32_t block;
    };
    // The soft resampler filter (65 taps, block 32), and the limits of direct form.
    for (FirCase c : {FirCase{65, 32}, FirCase{72, 32}, FirCase{96, 16}, FirCase{96, 32}, FirCase{96, 128}})
        for (bool direct : {false, true})
            benchmark::RegisterBenchmark((std::string("ProductStage/FIR/") + std::to_string(c.taps) + "/" +
                                          std::to_string(c.block) + (direct ? "/Direct" : "/Partitioned"))
                                             .c_str(),
                                         [c, direct](benchmark::State& state) { firBenchmark(state, c.taps, c.block, direct); });
    // The Hilbert filter at 44.1 and 48 kHz (2 x 1102 + 1 and 2 x 1200 + 1 taps, block 128).
    for (uint32_t taps : {2205u, 2401u})
        benchmark::RegisterBenchmark(("ProductStage/FIR/" + std::to_string(taps) + "/128/Partitioned").c_str(),
                                     [taps](benchmark::State& state) { firBenchmark(state, taps, 128, false); });
    benchmark::RegisterBenchmark("ProductStage/IIR/Shelf0dB/512", [](benchmark::State& state) { iirBenchmark(state, 0.0); });
    benchmark::RegisterBenchmark("ProductStage/IIR/Shelf6dB/512", [](benchmark::State& state) { iirBenchmark(state, 6.0); });
    for (FusedCase c : {FusedCase{"Sections4", 4, 1}, FusedCase{"Lanes2", 1, 2}, FusedCase{"Lanes4", 1, 4}})
        for (bool fused : {false, true})
            benchmark::RegisterBenchmark((std::string("ProductStage/IIR/") + c.name + (fused ? "/Fused" : "/Sequential") +
                                          "/512")
                                             .c_str(),
                                         [c, fused](benchmark::State& state) { fusedIirBenchmark(state, c, fused); });
    benchmark::RegisterBenchmark("ProductStage/FIR/65/32/DirectEveryOutput",
                                 [](benchmark::State& state) { keptPhaseBenchmark(state, false); });
    benchmark::RegisterBenchmark("ProductStage/FIR/65/32/DirectKeptOutputs",
                                 [](benchmark::State& state) { keptPhaseBenchmark(state, true); });
    benchmark::RegisterBenchmark("ProductStage/Triode/Scalar/512",
                                 [](benchmark::State& state) { triodeBenchmark(state, zek::CKorenStage::Path::kScalar); });
    benchmark::RegisterBenchmark("ProductStage/Triode/Avx2/512",
                                 [](benchmark::State& state) { triodeBenchmark(state, zek::CKorenStage::Path::kAvx2); });
    return true;
}();

// ---- the interpolator side's soft filter ------------------------------------------------

// The up side's soft filter (65 taps, block 32) on the interpolator's zero-stuffed output
// (the input's odd positions zeroed): the zeros skipped, each phase over the line's
// nonzero samples; x-every is the every-output time on dense input over this one's.
void zeroStuffedBenchmark(benchmark::State& state)
{
    zek::CAudioBufferPool pool;
    const std::vector<double> kernel = randomValues(65, 3);
    zek::CDirectConvolver convolver(&pool, 32, kernel.data(), 65);
    const std::vector<double>& dense = input();
    std::vector<double> stuffed(dense.size());
    for (size_t i = 0; i < dense.size(); i += 2)
        stuffed[i] = 2.0 * dense[i];
    // Warm-up: the zeros are skipped once a whole line follows their pattern.
    std::vector<double> scratch(1024);
    convolver.process(stuffed.data(), scratch.data(), 1024);
    const double seconds = timeStageBlocks(state, [&](const double* in, double* out, uint32_t n) {
        convolver.process(stuffed.data() + (in - dense.data()), out, n);
    });
    if (!convolver.lastPassSkippedZeros())
        state.SkipWithError("the zeros were not skipped");
    else if (seconds > 0.0 && gEveryOutputSeconds > 0.0)
        state.counters["x-every"] = gEveryOutputSeconds / seconds;
}

// After the families above, so that x-every has the every-output time of this run.
// Then the steep resampler filters (the up side's 661 taps at block 64, the down side's
// 1063 at block 128, both at twice the host rate) beside one phase of each in polyphase
// form (half the taps at half the block, at the host rate): two such phases over half the
// samples cost what one phase costs per sample, so the two ns/sample figures compare the
// forms directly.
const bool gZeroStuffedRegistered = [] {
    benchmark::RegisterBenchmark("ProductStage/FIR/65/32/DirectZeroStuffed",
                                 [](benchmark::State& state) { zeroStuffedBenchmark(state); });
    struct Steep
    {
        uint32_t taps;
        int32_t block;
    };
    for (Steep c : {Steep{661, 64}, Steep{331, 32}, Steep{1063, 128}, Steep{532, 64}})
        benchmark::RegisterBenchmark(("ProductStage/FIR/" + std::to_string(c.taps) + "/" + std::to_string(c.block) +
                                      "/Partitioned")
                                         .c_str(),
                                     [c](benchmark::State& state) { firBenchmark(state, c.taps, c.block, false); });
    return true;
}();

} // namespace

// ---- the equalisers' bands together, and the graph's own time ---------------------------

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CIIRStage.h"
#include "Platform/Clock.h"

namespace {
namespace lanes {

// One block of every channel (the same input on each, the channels' own states apart).
void runChainOn(CProductChainRig& rig, int channels, std::vector<std::vector<double>>& out, int64_t block, size_t& at)
{
    const std::vector<double>& in = input();
    if (at + size_t(block) > in.size())
        at = 0;
    const double* inputs[16];
    double* outputs[16];
    for (int c = 0; c < channels; ++c) {
        inputs[c] = in.data() + at + size_t(c);
        outputs[c] = out[size_t(c)].data();
    }
    rig.process(inputs, outputs, int32_t(block));
    at += size_t(block);
}

// The chain on `channels` channels of one group; shaped: both bands of emphasis and EQ
// away from 0 dB (as the factory programs set them), so that every shelf filters.
std::unique_ptr<CProductChainRig> makeChainOn(benchmark::State& state, double oversampling, int channels, bool shaped)
{
    static const int32_t cpuStatus = zek::cpuInit();
    (void)cpuStatus;
    zek::CResourceMap::global().addTable(zek::embeddedResourceTable());
    auto rig = std::make_unique<CProductChainRig>(kRate, std::vector<int32_t>(size_t(channels), 0),
                                                  zek::test::productSharedDocument(kDocument));
    if (!rig->setUpError().empty()) {
        state.SkipWithError(rig->setUpError().c_str());
        return nullptr;
    }
    rig->setParam("oversampling", oversampling);
    if (shaped) {
        // The tube section's parameters exist from the first block on.
        std::vector<std::vector<double>> out(static_cast<size_t>(channels), std::vector<double>(64));
        size_t at = 0;
        runChainOn(*rig, channels, out, 64, at);
        if (!rig->setElements("modBrevantis.em-gain", {std::pow(10.0, 6.0 / 20.0), std::pow(10.0, -4.0 / 20.0)}) ||
            !rig->setElements("modBrevantis.eq-gain", {std::pow(10.0, 3.0 / 20.0), std::pow(10.0, 2.0 / 20.0)})) {
            state.SkipWithError("no equaliser gains");
            return nullptr;
        }
    }
    return rig;
}

// Seconds per block of 512 of the bands-together run, by case, for x-together.
std::map<std::string, double> gTogetherSeconds;

// The chain per channel, with the bands together (default) or every section through its
// own op in turn; x-together: the section-by-section time over the together time of the
// same case in this run.
void shapedChainBenchmark(benchmark::State& state, int modeIndex, int channels, bool shaped, bool together)
{
    constexpr int64_t block = 512;
    const std::string key = std::to_string(modeIndex) + "/" + std::to_string(channels) + (shaped ? "s" : "");
    zek::setIIRSteadyPathEnabled(together);
    std::unique_ptr<CProductChainRig> rig = makeChainOn(state, kModes[modeIndex].oversampling, channels, shaped);
    if (!rig) {
        zek::setIIRSteadyPathEnabled(true);
        return;
    }
    std::vector<std::vector<double>> out(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(block)));
    size_t at = 0;
    for (int b = 0; b < 64; ++b)
        runChainOn(*rig, channels, out, block, at);
    const double seconds = timeLoop(state, [&] { runChainOn(*rig, channels, out, block, at); }) / channels;
    zek::setIIRSteadyPathEnabled(true);
    report(state, seconds, block);
    const double zamTube = gZamTubeFactor[blockIndex(block)];
    state.counters["x-ZamTube"] = zamTube > 0.0 ? state.counters["rt-factor"].value / zamTube : 0.0;
    if (together)
        gTogetherSeconds[key] = seconds;
    else if (gTogetherSeconds.count(key) && gTogetherSeconds[key] > 0.0)
        state.counters["x-together"] = seconds / gTogetherSeconds[key];
}

// The graph's own time inside the chain (default settings, one channel): the chain's
// time less the time its terminals spend in their modules (running them and mixing
// cross-fades, CAudioProcessTerminalBase::setModuleTimeSink), less the clock readings
// that measure it (two per terminal block, their cost measured here). What is left is
// the graph's block work: input preparation (updates, alignment, combination,
// forwarding), stacks and composites, publishing the modules' buffers. Both on the
// monotonic clock; ns/sample is the graph's time per input sample, graph-share its part
// of the chain's time, terminal-blocks the terminals run per block.
void graphBenchmark(benchmark::State& state, int modeIndex)
{
    constexpr int64_t block = 512;
    std::unique_ptr<CProductChainRig> rig = makeChainOn(state, kModes[modeIndex].oversampling, 1, false);
    if (!rig)
        return;
    std::vector<std::vector<double>> out(1, std::vector<double>(static_cast<size_t>(block)));
    size_t at = 0;
    for (int b = 0; b < 64; ++b)
        runChainOn(*rig, 1, out, block, at);
    // One clock reading.
    constexpr int kReadings = 100000;
    uint64_t sink = 0;
    const uint64_t clockStart = zek::platform::rawMonotonicNanoseconds();
    for (int i = 0; i < kReadings; ++i)
        sink += zek::platform::rawMonotonicNanoseconds();
    benchmark::DoNotOptimize(sink);
    const double readingNs = double(zek::platform::rawMonotonicNanoseconds() - clockStart) / kReadings;

    zek::CAudioProcessTerminalBase::CModuleTime modules;
    zek::CAudioProcessTerminalBase::setModuleTimeSink(&modules);
    uint64_t chainNs = 0;
    int64_t blocks = 0;
    for (auto _ : state) {
        const uint64_t start = zek::platform::rawMonotonicNanoseconds();
        runChainOn(*rig, 1, out, block, at);
        chainNs += zek::platform::rawMonotonicNanoseconds() - start;
        ++blocks;
    }
    zek::CAudioProcessTerminalBase::setModuleTimeSink(nullptr);
    if (blocks == 0)
        return;
    const double graphNs =
        std::max(0.0, double(chainNs) - double(modules.nanoseconds) - 2.0 * readingNs * double(modules.blocks));
    state.counters["ns/sample"] = graphNs / double(blocks) / double(block);
    state.counters["graph-share"] = chainNs > 0 ? graphNs / double(chainNs) : 0.0;
    state.counters["terminal-blocks"] = double(modules.blocks) / double(blocks);
    state.counters["clock-ns"] = readingNs;
}

const bool gRegistered = [] {
    for (int m = 0; m < 4; ++m) {
        for (bool together : {true, false})
            benchmark::RegisterBenchmark((std::string("ProductChain/") + (together ? "Together/" : "SectionBySection/") +
                                          kModes[m].name + "/512")
                                             .c_str(),
                                         [m, together](benchmark::State& state) {
                                             shapedChainBenchmark(state, m, 1, false, together);
                                         });
    }
    for (int m : {0, 3})
        for (int channels : {1, 2})
            for (bool together : {true, false})
                benchmark::RegisterBenchmark((std::string("ProductChain/Shaped/") + (channels == 1 ? "Mono/" : "Stereo/") +
                                              (together ? "Together/" : "SectionBySection/") + kModes[m].name + "/512")
                                                 .c_str(),
                                             [m, channels, together](benchmark::State& state) {
                                                 shapedChainBenchmark(state, m, channels, true, together);
                                             });
    for (int m = 0; m < 4; ++m)
        benchmark::RegisterBenchmark((std::string("ProductStage/Graph/") + kModes[m].name + "/512").c_str(),
                                     [m](benchmark::State& state) { graphBenchmark(state, m); });
    return true;
}();

} // namespace lanes
} // namespace
