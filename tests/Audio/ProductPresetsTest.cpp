// The product's own data: the factory bank and the tube-model list the preset compiler
// builds from the sources in markup/, the registries and host parameters of the
// instance template, each program and each tube model run through the signal chain.
// The chain runs as the rig of support/ProductChainRig.h makes it from the product's
// instance template (registries bound, the first program applied), with the stores
// pointed at a temp folder.

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPreset.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Filters/CDirectConvolver.h"
#include "Audio/Processes/CIIRStage.h"
#include "Audio/Processes/KorenStage.h"
#include "Core/CDataBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "support/CAppDataTestSupport.h"
#include "support/ProductChainRig.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace zek::test {
namespace {

constexpr double kRate = 44100.0;

// The tube models in the selector's order, with the constants each sets: Koren's
// published mu, x, kG1, kP and kVB (ECC83's kVB clamped from 8837 to the stage's 2000),
// and the operating point of each (Imin and Imax in mA, Vbias in V, Vgain; mult in dB).
struct Model
{
    const char* name;
    double mu, x, kG1, kP, kVB, Imin, Imax, Vbias, Vgain, multDb;
};
const Model kModels[] = {
    {"12AX7", 100.0, 1.4, 1060, 600, 300, 0.2, 2, 180, 1, -4.13},
    {"12AT7", 60.0, 1.35, 460, 300, 300, 1, 10, 180, 1, -4.13},
    {"12AU7", 21.5, 1.3, 1180, 84, 300, 1, 12, 180, 2, -4.13},
    {"ECC83", 107.6, 1.03, 851, 682, 2000, 0.2, 2, 180, 1, -4.13},
    {"6DJ8", 28.0, 1.3, 330, 320, 300, 2, 15, 120, 2, -4.13},
    {"6AN8", 21.2, 1.36, 945, 84, 300, 1, 10, 150, 2, -4.13},
    {"2A3", 4.2, 1.4, 1500, 60, 300, 5, 30, 250, 5, -4.13},
    {"300B", 3.95, 1.4, 1550, 65, 300, 5, 30, 250, 5, -4.13},
    {"6C33C", 3.1, 1.4, 163, 15, 300, 5, 30, 150, 5, -4.13},
    {"EL34", 11.0, 1.35, 650, 60, 24, 5, 30, 250, 4, -4.13},
    {"6L6GC", 8.7, 1.35, 1460, 48, 12, 5, 30, 250, 4, -4.13},
    {"KT88", 8.8, 1.35, 730, 32, 16, 5, 30, 250, 4, -4.13},
    {"6550", 7.9, 1.35, 890, 60, 24, 5, 30, 250, 4, -4.13},
};

double dbToFactor(double db)
{
    return std::pow(10.0, db / 20.0);
}

// One stored entry taken apart: the parameter's name and its values, with the layout of
// its definition.
struct StoredEntry
{
    std::string name;
    CAudioParamStorage values;
};

void readEntry(const CDataBuffer& bytes, const CAudioParamInfo& info, StoredEntry& out)
{
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    CString name;
    ASSERT_EQ(takeMessage(reader.readString(name)), "");
    out.name = utf8(name);
    out.values.clear(info.layout());
    ASSERT_EQ(takeMessage(out.values.load(reader)), "");
}

// A stored bank file taken apart with zlib: the bank, and for a list its first word.
void readBankFile(const std::string& file, const char* type, CAudioPresetBank& bank, int32_t* listWord = nullptr)
{
    std::string blockType, raw;
    ASSERT_TRUE(unpackBlock(file, blockType, raw));
    ASSERT_EQ(blockType, type);
    size_t at = 0;
    if (listWord) {
        *listWord = int32_t(readLe32(raw, 0));
        at = 4;
    }
    CMemoryReader reader(raw.data() + at, int32_t(raw.size() - at));
    ASSERT_EQ(takeMessage(bank.load(reader)), "");
}

// The product's instance as the wrapper makes it, with the stores in a temp folder.
class ProductInstance : public testing::Test
{
protected:
    void SetUp() override { makeRig(kRate); }
    void makeRig(double rate)
    {
        rig.reset();  // the rig in place gives the shared object back first
        rig = std::make_unique<CProductChainRig>(rate, std::vector<int32_t>{0, 0}, productSharedDocument(),
                                                 CProductInstance::kProductTemplate);
        ASSERT_EQ(rig->setUpError(), "");
        master = dynamic_cast<CAudioParamRegistry*>(rig->instanceObject("plugin.param-registry"));
        koren = dynamic_cast<CAudioParamRegistry*>(rig->instanceObject("plugin.param-registry-koren"));
        ASSERT_NE(master, nullptr);
        ASSERT_NE(koren, nullptr);
    }
    void TearDown() override { rig.reset(); }

    double value(const std::string& name, int32_t element = 0, int32_t group = 0) const
    {
        const double* v = rig->param(name)->values().elementValues(group, element);
        return v ? *v : std::nan("");
    }
    const CAudioParamDef* definition(const std::string& key) const
    {
        return dynamic_cast<const CAudioParamDef*>(CObject::sharedObject()->findObject(
            CString(("shared::audio.modMain." + key).c_str())));
    }

    // n samples of a stereo test signal through the chain; false on a sample that is
    // not finite. peak: the largest magnitude after the latency.
    bool render(int32_t n, double& peak, std::vector<double>* both = nullptr)
    {
        const size_t count = size_t(n);
        std::vector<double> inL(count), inR(count), outL(count), outR(count);
        for (int32_t i = 0; i < n; ++i) {
            const double t = double(i) / kRate;
            inL[size_t(i)] = 0.5 * std::sin(2.0 * M_PI * 220.0 * t) + 0.2 * std::sin(2.0 * M_PI * 3300.0 * t);
            inR[size_t(i)] = 0.4 * std::sin(2.0 * M_PI * 440.0 * t + 0.3);
        }
        bool finite = true;
        peak = 0.0;
        for (int32_t at = 0; at < n; at += 512) {
            const int32_t length = std::min(512, n - at);
            const double* in[2] = {inL.data() + at, inR.data() + at};
            double* out[2] = {outL.data() + at, outR.data() + at};
            rig->process(in, out, length);
        }
        for (int32_t i = 0; i < n; ++i) {
            finite = finite && std::isfinite(outL[size_t(i)]) && std::isfinite(outR[size_t(i)]);
            if (i >= rig->latency())
                peak = std::max({peak, std::fabs(outL[size_t(i)]), std::fabs(outR[size_t(i)])});
        }
        if (both) {
            *both = outL;
            both->insert(both->end(), outR.begin(), outR.end());
        }
        return finite;
    }

    // Every factory program rendered on a fresh instance each (the rig is gone after).
    std::vector<std::vector<double>> renderEveryProgram(const CAudioPresetBank& bank)
    {
        std::vector<std::vector<double>> renders;
        for (int32_t i = 0; i < bank.presetCount(); ++i) {
            makeRig(kRate);
            master->setCurrentPreset(i, nullptr);
            double peak = 0.0;
            renders.emplace_back();
            EXPECT_TRUE(render(8192, peak, &renders.back()));
        }
        rig.reset();
        return renders;
    }

    CAppDataTestFolders folders;
    std::unique_ptr<CProductChainRig> rig;
    CAudioParamRegistry* master = nullptr;
    CAudioParamRegistry* koren = nullptr;
};

} // namespace

// ---- the factory bank ---------------------------------------------------------------------

TEST_F(ProductInstance, FactoryBankHoldsProgramsOfItsOwnWithEveryValueInRange)
{
    CAudioPresetBank bank;
    readBankFile(readFileBytes(ZEK_FACTORY_BUILT), "abnk", bank);
    ASSERT_GE(bank.presetCount(), 10);
    ASSERT_LE(bank.presetCount(), 16);
    EXPECT_EQ(utf8(bank.name()), "Factory ROM");

    std::set<std::string> names;
    std::set<int> oversamplingModes;
    int bright = 0;
    int dark = 0;
    for (int32_t i = 0; i < bank.presetCount(); ++i) {
        const CAudioPreset& preset = *bank.preset(i);
        const std::string name = utf8(preset.name());
        SCOPED_TRACE(name);
        ASSERT_EQ(name.rfind("222l:", 0), 0u);
        EXPECT_TRUE(names.insert(name).second);
        EXPECT_NE(preset.findEntry(CString("oversampling")), nullptr);
        EXPECT_NE(preset.findEntry(CString("modBrevantis.koren-model")), nullptr);
        for (auto* it = preset.entries().first(); it; it = CAudioPreset::EntryMap::next(it)) {
            const std::string key = utf8(it->key);
            SCOPED_TRACE(key);
            const CAudioParamDef* def = definition(key);
            ASSERT_NE(def, nullptr);
            const CAudioParamInfo& info = def->info();
            EXPECT_TRUE(info.isStorable() || info.isPersistent());
            StoredEntry entry;
            readEntry(it->value, info, entry);
            EXPECT_EQ(entry.name, "plugin.modMain." + key);
            ASSERT_EQ(entry.values.groupCount(), 1);
            if (key == "preset-name") {
                EXPECT_EQ(utf8(entry.values.data().getString(int32_t(entry.values.elementValues(0, 0)[0]))),
                          name.substr(5));
                continue;
            }
            ASSERT_EQ(info.layout().dataType, kAudioParamDataFloat);
            const double low = std::min(info.minValue(0), info.maxValue(0));
            const double high = std::max(info.minValue(0), info.maxValue(0));
            for (int32_t e = 0; e < entry.values.elementCount(0); ++e) {
                const double v = entry.values.elementValues(0, e)[0];
                EXPECT_GE(v, low) << "element " << e;
                EXPECT_LE(v, high) << "element " << e;
            }
            if (key == "oversampling")
                oversamplingModes.insert(int(entry.values.elementValues(0, 0)[0]));
            if (key == "modBrevantis.em-gain" && entry.values.elementCount(0) == 2) {
                const double high = entry.values.elementValues(0, 1)[0];
                bright += high > 1.0 ? 1 : 0;
                dark += high < 1.0 ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(oversamplingModes, (std::set<int>{0, 1, 2, 3, 4})) << "Auto, 1X, 2X, 4X and 8X each used";
    EXPECT_GT(bright, 0);
    EXPECT_GT(dark, 0);
}

TEST_F(ProductInstance, MasterStartsWithTheFactoryProgramsAndAppliesTheFirst)
{
    CAudioPresetBank bank;
    readBankFile(readFileBytes(ZEK_FACTORY_BUILT), "abnk", bank);
    ASSERT_EQ(master->getPresetCount(), bank.presetCount());
    for (int32_t i = 0; i < bank.presetCount(); ++i)
        EXPECT_EQ(utf8(master->getPresetName(i)), utf8(bank.preset(i)->name()));
    EXPECT_EQ(master->getCurrentPresetIndex(), 0);
    EXPECT_EQ(utf8(rig->param("preset-name")->getStringValue(0, 0)), "Clean Warmth");
    EXPECT_EQ(value("modBrevantis.koren-model"), 1.0) << "12AT7";
    EXPECT_NEAR(value("modBrevantis.voltage"), dbToFactor(-9.0), 1e-12);
}

// Each program, chosen as the host chooses one, reaches its parameters, and the chain
// renders finite, audible output with it.
TEST_F(ProductInstance, EachProgramAppliesItsValuesAndRendersFiniteOutput)
{
    CAudioPresetBank bank;
    readBankFile(readFileBytes(ZEK_FACTORY_BUILT), "abnk", bank);
    for (int32_t i = 0; i < bank.presetCount(); ++i) {
        const CAudioPreset& preset = *bank.preset(i);
        SCOPED_TRACE(utf8(preset.name()));
        master->setCurrentPreset(i, nullptr);
        ASSERT_EQ(master->getCurrentPresetIndex(), i);
        for (const char* key : {"oversampling", "modBrevantis.koren-model", "modBrevantis.voltage",
                                "modBrevantis.em-gain", "modOutGain.gain"}) {
            SCOPED_TRACE(key);
            const CDataBuffer* bytes = preset.findEntry(CString(key));
            ASSERT_NE(bytes, nullptr);
            StoredEntry entry;
            readEntry(*bytes, definition(key)->info(), entry);
            for (int32_t e = 0; e < entry.values.elementCount(0); ++e)
                EXPECT_EQ(value(key, e), entry.values.elementValues(0, e)[0]);
        }
        const Model& model = kModels[int(value("modBrevantis.koren-model"))];
        EXPECT_EQ(value("modBrevantis.koren-params.mu"), model.mu) << model.name;
        double peak = 0.0;
        EXPECT_TRUE(render(8192, peak));
        EXPECT_GT(peak, 0.01);
        EXPECT_LT(peak, 4.0);
    }
}

// A Butterworth filter of even order as second-order sections, designed and run in long
// double by the bilinear transform with the corner prewarped (section k of n has
// Q = 1 / (2 sin((2k - 1) pi / 2n))): independent of the product's filter generators.
class CButterworthReference
{
public:
    CButterworthReference(bool highPass, int order, double corner, double rate)
    {
        const long double k = std::tan(3.141592653589793238462643383279502884L * corner / rate);
        for (int section = 1; section <= order / 2; ++section) {
            const long double q =
                1.0L / (2.0L * std::sin((2 * section - 1) * 3.141592653589793238462643383279502884L / (2 * order)));
            const long double norm = 1.0L / (1.0L + k / q + k * k);
            Section s;
            s.b0 = highPass ? norm : k * k * norm;
            s.b1 = highPass ? -2.0L * s.b0 : 2.0L * s.b0;
            s.b2 = s.b0;
            s.a1 = 2.0L * (k * k - 1.0L) * norm;
            s.a2 = (1.0L - k / q + k * k) * norm;
            mSections.push_back(s);
        }
    }
    double run(double sample)
    {
        long double x = sample;
        for (Section& s : mSections) {
            // Transposed direct form II.
            const long double y = s.b0 * x + s.z1;
            s.z1 = s.b1 * x - s.a1 * y + s.z2;
            s.z2 = s.b2 * x - s.a2 * y;
            x = y;
        }
        return double(x);
    }

private:
    struct Section
    {
        long double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    };
    std::vector<Section> mSections;
};

// Stereo pink noise limited to the audio band, at -18 dBFS RMS per channel, the same on
// every run: white noise from a fixed-seed Mersenne twister (its sequence is fixed by the
// standard) through Paul Kellet's pink filter, then a 4th-order Butterworth high-pass at
// 20 Hz and an 8th-order Butterworth low-pass at 20 kHz (CButterworthReference), each
// channel scaled to the level over its whole length. Without the band limit a fifth of
// the noise's energy lies below 20 Hz, where the chain's DC filter takes it out, and
// levels matched on it leave every program louder than its input on music.
std::vector<std::vector<double>> audioBandPinkNoise(int32_t n, uint32_t seed, double rate)
{
    std::mt19937 random(seed);
    std::vector<std::vector<double>> channels(2, std::vector<double>(size_t(n)));
    for (std::vector<double>& channel : channels) {
        CButterworthReference highPass(true, 4, 20.0, rate);
        CButterworthReference lowPass(false, 8, 20000.0, rate);
        double b[7] = {};
        double sum = 0.0;
        for (double& sample : channel) {
            const double white = double(random()) / 2147483648.0 - 1.0;
            b[0] = 0.99886 * b[0] + white * 0.0555179;
            b[1] = 0.99332 * b[1] + white * 0.0750759;
            b[2] = 0.96900 * b[2] + white * 0.1538520;
            b[3] = 0.86650 * b[3] + white * 0.3104856;
            b[4] = 0.55000 * b[4] + white * 0.5329522;
            b[5] = -0.7616 * b[5] - white * 0.0168980;
            const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
            b[6] = white * 0.115926;
            sample = lowPass.run(highPass.run(pink));
            sum += sample * sample;
        }
        const double scale = dbToFactor(-18.0) / std::sqrt(sum / double(n));
        for (double& sample : channel)
            sample *= scale;
    }
    return channels;
}

double rmsDb(const std::vector<std::vector<double>>& channels, size_t from, size_t to)
{
    double sum = 0.0;
    for (const std::vector<double>& channel : channels)
        for (size_t i = from; i < to; ++i)
            sum += channel[i] * channel[i];
    return 10.0 * std::log10(sum / double(channels.size() * (to - from)));
}

// Every factory program keeps the level of pink noise limited to 20 Hz - 20 kHz at
// -18 dBFS RMS within 0.5 dB (RMS from 1 s to 3 s, the chain's latency taken off), so
// that stepping through the programs compares tone, not loudness; no output sample
// reaches 0 dBFS. Run at 48 kHz in real time, as a host plays. (The programs were once
// matched on pink noise without the band limit, and came out 0.65 to 0.88 dB louder on
// this one.)
TEST_F(ProductInstance, EachProgramKeepsTheLevelOfPinkNoise)
{
    constexpr double kLevelRate = 48000.0;
    makeRig(kLevelRate);
    ASSERT_EQ(rig->setUpError(), "");
    master = dynamic_cast<CAudioParamRegistry*>(rig->instanceObject("plugin.param-registry"));
    ASSERT_NE(master, nullptr);
    const int32_t second = int32_t(kLevelRate);
    const int32_t n = 3 * second + 4096;
    const std::vector<std::vector<double>> in = audioBandPinkNoise(n, 20261214, kLevelRate);
    const double inDb = rmsDb(in, size_t(second), size_t(3 * second));
    CAudioPresetBank bank;
    readBankFile(readFileBytes(ZEK_FACTORY_BUILT), "abnk", bank);
    for (int32_t i = 0; i < bank.presetCount(); ++i) {
        const std::string name = utf8(bank.preset(i)->name()).substr(5);  // less "222l:"
        SCOPED_TRACE(name);
        master->setCurrentPreset(i, nullptr);
        std::vector<std::vector<double>> out(2, std::vector<double>(size_t(n)));
        for (int32_t at = 0; at < n; at += 512) {
            const int32_t length = std::min(512, n - at);
            const double* inputs[2] = {in[0].data() + at, in[1].data() + at};
            double* outputs[2] = {out[0].data() + at, out[1].data() + at};
            rig->process(inputs, outputs, length);
        }
        const size_t latency = size_t(rig->latency());
        ASSERT_LT(latency, 4096u);
        double peak = 0.0;
        for (const std::vector<double>& channel : out)
            for (double sample : channel)
                peak = std::max(peak, std::fabs(sample));
        const double change = rmsDb(out, size_t(second) + latency, size_t(3 * second) + latency) - inDb;
        std::printf("[ level    ] %-16s %+6.2f dB, peak %6.2f dBFS\n", name.c_str(), change, 20.0 * std::log10(peak));
        EXPECT_LE(std::fabs(change), 0.5);
        EXPECT_LT(peak, 1.0);
    }
}

// Each program's two renders agree within bound times the first one's peak.
void expectProgramsAgree(const CAudioPresetBank& bank, const std::vector<std::vector<double>>& reference,
                         const std::vector<std::vector<double>>& other, double bound)
{
    for (int32_t i = 0; i < bank.presetCount(); ++i) {
        SCOPED_TRACE(utf8(bank.preset(i)->name()));
        const std::vector<double>& a = reference[size_t(i)];
        const std::vector<double>& b = other[size_t(i)];
        ASSERT_EQ(a.size(), b.size());
        double peak = 0.0, difference = 0.0;
        for (size_t n = 0; n < a.size(); ++n) {
            peak = std::max(peak, std::fabs(a[n]));
            difference = std::max(difference, std::fabs(b[n] - a[n]));
        }
        EXPECT_GT(peak, 0.01);
        EXPECT_LE(difference, bound * peak);
        std::printf("%s: largest difference %.3g of the peak\n", utf8(bank.preset(i)->name()).c_str(), difference / peak);
    }
}

// The triode stage's vector path against its scalar one (the stage's bits before it ran
// in passes, Processes/KorenStageTest.cpp): every factory program, each on a fresh
// instance per path, renders within 1e-11 of its peak. (The stage's own outputs differ by
// at most some 4e-15 of their peak; the filters after it carry a last-bit difference up
// to about 9e-12 of the chain's peak, in the 8X programs.)
TEST_F(ProductInstance, EachProgramRendersOnTheVectorPathAsOnTheScalarPath)
{
    if (CKorenStage::widestPath() != CKorenStage::Path::kAvx2)
        GTEST_SKIP() << "this processor does not run AVX2";
    CAudioPresetBank bank;
    readBankFile(readFileBytes(ZEK_FACTORY_BUILT), "abnk", bank);
    CKorenStage::setDefaultPath(CKorenStage::Path::kScalar);
    const std::vector<std::vector<double>> scalar = renderEveryProgram(bank);
    CKorenStage::setDefaultPath(CKorenStage::Path::kAvx2);
    const std::vector<std::vector<double>> vector = renderEveryProgram(bank);
    CKorenStage::setDefaultPath(CKorenStage::widestPath());
    expectProgramsAgree(bank, scalar, vector, 1e-11);
}

// The down side's short resampler kernels computing only what their decimators keep,
// against the same kernels computing every output: every factory program within 1e-12 of
// its peak. And against every kernel partitioned (the resamplers before direct form)
// within 2e-11: there the two convolutions' last bits differ before the triode, and the
// 8X programs' shelves (direct form II, a line up to 1e5 times their input at the top
// rate) carry their own rounding of such a difference up to 1.5e-11 of the peak.
TEST_F(ProductInstance, EachProgramRendersWithDecimatingResamplersAsBefore)
{
    CAudioPresetBank bank;
    readBankFile(readFileBytes(ZEK_FACTORY_BUILT), "abnk", bank);
    CDirectConvolver::setEnabled(false);
    const std::vector<std::vector<double>> partitioned = renderEveryProgram(bank);
    CDirectConvolver::setEnabled(true);
    CDirectConvolver::setKeptPhaseEnabled(false);
    const std::vector<std::vector<double>> everyOutput = renderEveryProgram(bank);
    CDirectConvolver::setKeptPhaseEnabled(true);
    const std::vector<std::vector<double>> keptOutputs = renderEveryProgram(bank);
    {
        SCOPED_TRACE("kept outputs against every output");
        expectProgramsAgree(bank, everyOutput, keptOutputs, 1e-12);
    }
    {
        SCOPED_TRACE("against every kernel partitioned");
        expectProgramsAgree(bank, partitioned, keptOutputs, 2e-11);
    }
}

// The equalisers' bands run together and a stage's channels side by side, against every
// section run through its own op in turn: every factory program renders the same samples,
// bit for bit.
TEST_F(ProductInstance, EachProgramRendersWithEqualiserBandsTogetherAsSectionBySection)
{
    CAudioPresetBank bank;
    readBankFile(readFileBytes(ZEK_FACTORY_BUILT), "abnk", bank);
    setIIRSteadyPathEnabled(false);
    const std::vector<std::vector<double>> sectionBySection = renderEveryProgram(bank);
    setIIRSteadyPathEnabled(true);
    const std::vector<std::vector<double>> together = renderEveryProgram(bank);
    expectProgramsAgree(bank, sectionBySection, together, 0.0);
    for (int32_t i = 0; i < bank.presetCount(); ++i) {
        SCOPED_TRACE(utf8(bank.preset(i)->name()));
        ASSERT_EQ(sectionBySection[size_t(i)].size(), together[size_t(i)].size());
        EXPECT_EQ(std::memcmp(sectionBySection[size_t(i)].data(), together[size_t(i)].data(),
                              together[size_t(i)].size() * sizeof(double)),
                  0);
    }
}

// ---- the tube models ----------------------------------------------------------------------

TEST_F(ProductInstance, TubeModelsNameTheSelectorsStatesInOrder)
{
    const CAudioParamInfo* info = rig->param("modBrevantis.koren-model")->info();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->stateNames().count(), int32_t(std::size(kModels)));
    ASSERT_EQ(info->minValue(0), 0.0);
    ASSERT_EQ(info->maxValue(0), double(std::size(kModels) - 1));
    const CAudioPresetBank* models = koren->enumeratedBank();
    ASSERT_NE(models, nullptr);
    ASSERT_EQ(models->presetCount(), int32_t(std::size(kModels)));
    for (int32_t i = 0; i < int32_t(std::size(kModels)); ++i) {
        SCOPED_TRACE(kModels[i].name);
        EXPECT_EQ(utf8(info->stateNames()[i]), kModels[i].name);
        EXPECT_EQ(utf8(models->preset(i)->name()), std::string("ZKKR:") + kModels[i].name);
    }
}

TEST(ProductPresets, TubeModelListIsAnAppDataListOfOneBank)
{
    CAudioPresetBank bank;
    int32_t word = 0;
    readBankFile(readFileBytes(ZEK_KOREN_MODELS_BUILT), "alst", bank, &word);
    EXPECT_EQ(word, 1);
    EXPECT_EQ(bank.presetCount(), int32_t(std::size(kModels)));
    for (int32_t i = 0; i < bank.presetCount(); ++i)
        EXPECT_EQ(bank.preset(i)->entries().count(), 11) << "ten constants and the name";
}

// Selecting a model (as the editor or a program does) sets the ten constants the Koren
// stage reads, and the stage's slots take them at the next block.
TEST_F(ProductInstance, SelectingEachModelSetsTheKorenStagesTenConstants)
{
    for (int32_t i = int32_t(std::size(kModels)) - 1; i >= 0; --i) {
        const Model& m = kModels[i];
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(rig->setParam("modBrevantis.koren-model", double(i)));
        double peak = 0.0;
        EXPECT_TRUE(render(512, peak));
        struct Constant { const char* name; double expected; };
        const Constant constants[] = {
            {"mu", m.mu},       {"x", m.x},         {"kG1", m.kG1},     {"kP", m.kP},
            {"kVB", m.kVB},     {"Imin", m.Imin},   {"Imax", m.Imax},   {"Vbias", m.Vbias},
            {"Vgain", m.Vgain}, {"mult", dbToFactor(m.multDb)},
        };
        for (const Constant& c : constants) {
            SCOPED_TRACE(c.name);
            CAudioParam* p = rig->param(std::string("modBrevantis.koren-params.") + c.name);
            ASSERT_NE(p->values().elementValues(0, 0), nullptr);
            EXPECT_NEAR(*p->values().elementValues(0, 0), c.expected, 1e-9 * std::fabs(c.expected));
            // What the stage reads in the block.
            ASSERT_NE(p->processValues().elementValues(0, 0), nullptr);
            EXPECT_NEAR(*p->processValues().elementValues(0, 0), c.expected, 1e-9 * std::fabs(c.expected));
        }
        EXPECT_EQ(utf8(rig->param("modBrevantis.koren-params.mode-name")->getStringValue(0, 0)), m.name);
    }
}

// The stage's operating point (Koren's equations, long double) is finite with a positive
// mean plate current for every model at the product's defaults, and the plate voltage
// stays positive at the largest swing the product allows (voltage 0 dB).
TEST_F(ProductInstance, EachModelsOperatingPointIsFinite)
{
    const double voltage = value("modBrevantis.voltage");
    EXPECT_NEAR(voltage, dbToFactor(-9.0), 1e-12) << "the first program's voltage";
    for (int32_t i = 0; i < int32_t(std::size(kModels)); ++i) {
        SCOPED_TRACE(kModels[i].name);
        ASSERT_TRUE(rig->setParam("modBrevantis.koren-model", double(i)));
        auto constant = [&](const char* name) {
            return (long double)value(std::string("modBrevantis.koren-params.") + name);
        };
        const long double mu = constant("mu"), x = constant("x"), kG1 = constant("kG1"), kP = constant("kP");
        const long double kVB = constant("kVB"), Imin = constant("Imin"), Imax = constant("Imax");
        const long double Vbias = constant("Vbias"), Vgain = constant("Vgain");
        const long double I0 = (Imin + Imax) * 0.0005L;
        EXPECT_GT(I0, 0.0L);
        const long double E0 = std::exp(std::log(kG1 * I0) / x);
        const long double Y0 = std::log(std::exp(E0 * kP / Vbias) - 1.0L) / kP;
        const long double Vg0 = std::sqrt(kVB + Vbias * Vbias) * (Y0 - 1.0L / mu);
        EXPECT_TRUE(std::isfinite(double(Vg0))) << "E0 " << double(E0) << " Y0 " << double(Y0);
        EXPECT_LT(Vg0, 0.0L) << "a negative grid bias";
        for (long double swingVoltage : {(long double)dbToFactor(-6.0), 1.0L}) {
            EXPECT_GT(Vbias - mu * Vgain * swingVoltage, 0.0L) << "plate voltage at the largest swing";
            EXPECT_GT(I0 - 0.00045L * (Imax - Imin), 0.0L) << "plate current at the largest swing";
        }
    }
}

// ---- host parameters ----------------------------------------------------------------------

TEST_F(ProductInstance, HostParametersExposeTheEditorsParametersInOrder)
{
    auto* list = dynamic_cast<CAudioExtParamList*>(rig->instanceObject("plugin.ext-param-list"));
    ASSERT_NE(list, nullptr);
    // The texts at normalised 0, 0.5 and 1 as the product's ranges give them.
    struct Case { const char* extName; const char* param; int32_t element; const char* unit; const char* texts[3]; };
    const Case cases[] = {
        {"Model",   "modBrevantis.koren-model", 0, "",   {"12AX7", "2A3", "6550"}},
        {"Mode",    "modBrevantis.mode",        0, "",   {"Omni", "Lvl.dep", "Lvl.dep"}},
        {"Voltage", "modBrevantis.voltage",     0, "dB", {"-12.0", "-6.0", "0.0"}},
        {"Current", "modBrevantis.current",     0, "dB", {"-12.0", "-6.0", "0.0"}},
        {"Emph Lo", "modBrevantis.em-gain",     0, "dB", {"-24.0", "0.0", "24.0"}},
        {"Emph Hi", "modBrevantis.em-gain",     1, "dB", {"-24.0", "0.0", "24.0"}},
        {"EQ Lo",   "modBrevantis.eq-gain",     0, "dB", {"-12.0", "0.0", "12.0"}},
        {"EQ Hi",   "modBrevantis.eq-gain",     1, "dB", {"-12.0", "0.0", "12.0"}},
        {"Output",  "modOutGain.gain",          0, "dB", {"-12.0", "0.0", "12.0"}},
        {"Phase",   "modOutGain.phase-invert",  0, "",   {"Off", "On", "On"}},
        {"Oversmp", "oversampling",             0, "",   {"Auto", "2X", "8X"}},
        {"Bypass",  "bypass-enable",            0, "",   {"Off", "On", "On"}},
    };
    ASSERT_EQ(list->count(), int32_t(std::size(cases)));
    for (int32_t i = 0; i < list->count(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.extName);
        CAudioExtParam* host = list->entry(i);
        EXPECT_EQ(utf8(host->extName()), c.extName);
        EXPECT_LE(host->extName().length(), 7);
        EXPECT_EQ(host->param(), rig->param(c.param));
        EXPECT_EQ(host->elementIndex(), c.element);
        EXPECT_EQ(host->group(), 0);
        const CAudioParamInfo* info = host->param()->info();
        ASSERT_NE(info, nullptr);
        ASSERT_NE(info->converter(0), nullptr);
        EXPECT_TRUE(info->isStorable() || info->isPersistent()) << "a value programs keep";
        EXPECT_EQ(utf8(host->getLabel()), c.unit);
        // Normalised 0, 0.5 and 1 give texts that read back as the same text.
        const double norms[3] = {0.0, 0.5, 1.0};
        for (int k = 0; k < 3; ++k) {
            const CString text = host->normToText(norms[k]);
            EXPECT_EQ(utf8(text), c.texts[k]) << norms[k];
            EXPECT_EQ(utf8(host->normToText(host->textToNorm(text))), utf8(text)) << norms[k];
        }
    }
}

// ---- the preset compiler ------------------------------------------------------------------

namespace {

CProgramRun runCompiler(const CTempFolder& folder, const std::string& models, const std::string& factory)
{
    return runProgram(ZEK_PRESETC_PATH,
                      {ZEK_PRODUCT_MARKUP_COMPILED, models, folder.file("AppDataLocal_koren-presets"), factory,
                       folder.file("FactoryROM.cbf")},
                      folder.file("stdout"), folder.file("stderr"));
}

int lineCount(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(ProductPresets, SameSourcesGiveTheSameBytes)
{
    CTempFolder first;
    CTempFolder second;
    ASSERT_EQ(runCompiler(first, ZEK_KOREN_MODELS_SOURCE, ZEK_FACTORY_SOURCE).status, 0);
    ASSERT_EQ(runCompiler(second, ZEK_KOREN_MODELS_SOURCE, ZEK_FACTORY_SOURCE).status, 0);
    for (const char* name : {"AppDataLocal_koren-presets", "FactoryROM.cbf"}) {
        SCOPED_TRACE(name);
        const std::string bytes = readFileBytes(first.file(name));
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, readFileBytes(second.file(name)));
    }
    EXPECT_EQ(readFileBytes(first.file("FactoryROM.cbf")), readFileBytes(ZEK_FACTORY_BUILT)) << "as the build made it";
    EXPECT_EQ(readFileBytes(first.file("AppDataLocal_koren-presets")), readFileBytes(ZEK_KOREN_MODELS_BUILT));
}

// A damaged source stops the compiler with its file and line, and nothing is written.
TEST(ProductPresets, DamagedSourceFailsWithFileAndLine)
{
    struct Case
    {
        const char* name;
        bool inModels;     // damage the model list, else the factory programs
        bool whole;        // the text is the whole source, else it is added at the end
        const char* text;
        int line;          // the failing line of the text
        const char* message;
    };
    const Case cases[] = {
        {"value above the range",   false, false, "preset Damaged\nmodBrevantis.voltage = 3\n", 2, "outside the parameter's range"},
        {"value below the range",   true,  false, "preset Damaged\nmu = 0.5\n", 2, "outside the parameter's range"},
        {"text no converter reads", false, false, "preset Damaged\noversampling = 16X\n", 2, "is not a value"},
        {"unknown parameter",       false, false, "preset Damaged\nmodBrevantis.tone = 1\n", 2, "has no parameter definition"},
        {"unknown tube model",      false, false, "preset Damaged\nmodBrevantis.koren-model = ZKKR:6SN7\n", 2, "no preset"},
        {"key given twice",         false, false, "preset Damaged\noversampling = 1X\noversampling = 2X\n", 3, "given twice"},
        {"unknown statement",       false, false, "volume 3\n", 1, "unknown statement"},
        {"preset named twice",      true,  false, "preset 12AX7\n", 1, "a second preset"},
        {"value outside a preset",  true,  true,  "form alst\nbank X\nregistry ZKKR a b\nmu = 1\n", 4, "outside a preset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder folder;
        std::string text;
        if (!c.whole) {
            text = readFileBytes(c.inModels ? ZEK_KOREN_MODELS_SOURCE : ZEK_FACTORY_SOURCE);
            if (!text.empty() && text.back() != '\n')
                text += "\n";
        }
        const int line = lineCount(text) + c.line;
        const std::string damaged = folder.file("damaged.presets");
        writeBytes(damaged, text + c.text);
        const CProgramRun run = c.inModels ? runCompiler(folder, damaged, ZEK_FACTORY_SOURCE)
                                           : runCompiler(folder, ZEK_KOREN_MODELS_SOURCE, damaged);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(damaged + ":" + std::to_string(line) + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::ifstream(folder.file("FactoryROM.cbf")).good());
        EXPECT_FALSE(std::ifstream(folder.file("AppDataLocal_koren-presets")).good());
    }
}

} // namespace zek::test
