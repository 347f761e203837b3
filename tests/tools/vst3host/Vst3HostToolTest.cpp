// zek_vst3host as a program: command lines against the test effect module, with WAV
// files written here, checking what it prints, the file it writes (sample by sample
// against input x gain delayed by the latency) and, for each kind of failure, its one
// line and exit status.

#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/vst3/effect/TestGainEffect.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace zek::test;
namespace effect = zek::test::gaineffect;

namespace {

using ToolRun = CProgramRun;

// Both streams of a run land in two fixed names inside the test's own folder. A test reads the
// text and exit status from the returned ToolRun, so it can run the tool several times and still
// compare the runs.
ToolRun runTool(const CTempFolder& folder, const std::vector<std::string>& arguments)
{
    return runProgram(ZEK_VST3HOST_PATH, arguments, folder.file("stdout"), folder.file("stderr"));
}

// Interleaved float samples, exact in 32 bits.
std::vector<float> testSignal(int channels, int frames)
{
    // The casts come before the multiplication, so the element count is worked out in size_t and
    // not in int.
    std::vector<float> samples(size_t(channels) * size_t(frames));
    // The modulo keeps the numerator from -128 to 128, so samples run from -0.5 to 0.5 in steps of
    // 1/256. The factor c + 3 makes channels differ, so swapped channels show: frame 1 is (3 -
    // 128) / 256 = -0.48828125 in channel 0 and (4 - 128) / 256 = -0.484375 in channel 1. The
    // pattern repeats after 257 frames, which a delay of 100 samples can't hide behind.
    for (int n = 0; n < frames; ++n) {
        for (int c = 0; c < channels; ++c)
            samples[size_t(n) * size_t(channels) + size_t(c)] = float((n * (c + 3)) % 257 - 128) / 256.0f;
    }
    return samples;
}

// Writes the same signal that expectRendered later computes again, so no reference file is needed.
// The function returns void because the ASSERT macros need that; a failed one leaves this helper
// and not the calling test.
void writeWav(const std::string& path, int channels, int frames, int rate = 44100)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const std::vector<float> samples = testSignal(channels, frames);
    // sf_writef_float counts frames, not single samples, so two channels of 1000 frames give 1000
    // here. EXPECT lets the function go on to close the file after a short write.
    EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    sf_close(file);
}

// The output file against input x gain delayed by the latency, followed by the tail.
void expectRendered(const std::string& path, int channels, int frames, float gain)
{
    // libsndfile wants the format field to be zero when it opens such a file for reading, and then
    // fills in the structure from the header.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, channels);
    // The render is longer than its input: 1000 frames give 1000 + 100 + 16 = 1116, the same sum
    // as the tool's summary "1000 + 116 samples".
    const int64_t total = frames + effect::kLatencySamples + effect::kTailSamples;
    EXPECT_EQ(info.frames, total);
    std::vector<float> samples(size_t(total) * size_t(channels));
    EXPECT_EQ(sf_readf_float(file, samples.data(), total), total);
    sf_close(file);

    const std::vector<float> input = testSignal(channels, frames);
    // Counts every differing sample but prints the first three, so a wrong gain or delay doesn't
    // flood the log with thousands of lines.
    int mismatches = 0;
    for (int64_t n = 0; n < total; ++n) {
        for (int c = 0; c < channels; ++c) {
            // Output frame n carries input frame n - 100. For 1000 frames, output 0 to 99 must be
            // silent, 100 to 1099 hold the input, and 1100 to 1115 are the silent tail.
            const int64_t k = n - effect::kLatencySamples;
            const float wanted = k >= 0 && k < frames ? input[size_t(k) * size_t(channels) + size_t(c)] * gain : 0.0f;
            const float actual = samples[size_t(n) * size_t(channels) + size_t(c)];
            // The comparison has no tolerance: the samples are multiples of 1/256 and the gains
            // used here (1, 0.5, 0.25, 1.5) keep the products exact in a float. The counter stands
            // after && and so moves on a mismatch only.
            if (actual != wanted && mismatches++ < 3)
                ADD_FAILURE() << "frame " << n << " channel " << c << ": " << actual << " instead of " << wanted;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The RIFF chunk ids of a WAV file, in order, walked by hand.
std::vector<std::string> wavChunkIds(const std::string& bytes)
{
    std::vector<std::string> ids;
    // Bytes that don't begin with a RIFF/WAVE header give an empty list, which the caller has to
    // rule out before it looks at the first or last id.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return ids;
    // The walk starts behind "RIFF", the size and "WAVE", 12 bytes in all. It goes on while a
    // whole 8-byte chunk header fits, so a few stray bytes at the end are not taken for a chunk.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        // The size is stored low byte first, so the loop begins at the highest byte: 10 00 00 00
        // gives 16. The uint8_t cast stops bytes from 0x80 up being extended with their sign.
        for (int i = 3; i >= 0; --i)
            size = size << 8 | uint8_t(bytes[at + 4 + size_t(i)]);
        ids.push_back(bytes.substr(at, 4));
        // RIFF pads a chunk of odd size with one byte that its size doesn't count: a chunk of 5
        // bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return ids;
}

// GoogleTest builds a new fixture for each test, so every test gets its own folder and freshly
// written inputs, and nothing an earlier test rendered can be found there.
struct VstHostTool : ::testing::Test
{
    void SetUp() override
    {
        writeWav(folder.file("stereo.wav"), 2, 1000);
        writeWav(folder.file("mono.wav"), 1, 999);
        // Three channels is the count the test effect refuses; the two files above have counts it
        // accepts.
        writeWav(folder.file("three.wav"), 3, 100);
        std::ofstream(folder.file("garbage.wav")) << "not a sound file";
        // Three bytes, where a state saved by the test effect has 8, so the effect itself has to
        // turn it down.
        std::ofstream(folder.file("short.state")) << "abc";
    }
    std::string file(const std::string& name) const { return folder.file(name); }

    CTempFolder folder;
    const std::string plugin = ZEK_TEST_EFFECT_PATH;
};

} // namespace

TEST_F(VstHostTool, ListsTheClassParametersLatencyAndTail)
{
    // Without input and output files the tool describes the effect and renders nothing. The text
    // value is twice the normalised one, so "Gain=0.5" shows as 0.25, while the default of 0.5
    // stands for a gain of 1.
    const ToolRun run = runTool(folder, {"--plugin", plugin, "--set", "Gain=0.5"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "class: Test Gain (5A7E3C21-9B4D-4F60-8E12-7D3B6A9C0F45)\n"
                       "  category: Fx, vendor: Quenlar Test, version: 1.0.0, sdk: VST 3.6.5\n"
                       "parameters: 1\n"
                       "  0: \"Gain\", units \"x\", default 0.5, value \"0.500\" (0.25)\n"
                       "latency: 100 samples\n"
                       "tail: 16 samples\n");
}

TEST_F(VstHostTool, RendersThroughTheEffect)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        const char* input;
        int channels;
        int frames;
        float gain;
        const char* summary;
    };
    // Block counts are the total length divided by the block size, rounded up: 1116 / 512 gives 3,
    // 1116 / 37 gives 31, 1116 / 1300 gives 1. The mono case has 999 + 116 = 1115 blocks of one
    // sample. Normalised gains are half the factor expected in the samples, such as 0.125 for
    // 0.25.
    const Case cases[] = {
        {"default gain, blocks of 512", {}, "stereo.wav", 2, 1000, 1.0f,
         "rendered: 1000 + 116 samples, 2 channels, 3 blocks of 512"},
        {"gain by text, blocks of 37", {"--set", "Gain=0.5", "--block", "37"}, "stereo.wav", 2, 1000, 0.5f,
         "rendered: 1000 + 116 samples, 2 channels, 31 blocks of 37"},
        {"normalised gain, offline, one block", {"--set-normalized", "Gain=0.125", "--offline", "--block", "1300"},
         "stereo.wav", 2, 1000, 0.25f, "rendered: 1000 + 116 samples, 2 channels, 1 blocks of 1300"},
        {"the later setting wins", {"--set", "Gain=2", "--set-normalized", "Gain=0.75"}, "stereo.wav", 2, 1000,
         1.5f, "rendered: 1000 + 116 samples, 2 channels, 3 blocks of 512"},
        {"mono, blocks of 1", {"--block", "1"}, "mono.wav", 1, 999, 1.0f,
         "rendered: 999 + 116 samples, 1 channel, 1115 blocks of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--plugin", plugin};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(file(c.input));
        arguments.push_back(file("out.wav"));
        const ToolRun run = runTool(folder, arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("latency: 100 samples\n"), std::string::npos) << run.out;
        // The added newline ties the match to the end of the line, so "blocks of 37" would not be
        // found in "blocks of 370".
        EXPECT_NE(run.out.find(std::string(c.summary) + "\n"), std::string::npos) << run.out;
        expectRendered(file("out.wav"), c.channels, c.frames, c.gain);
        // The cases share one output name. Removing the file makes the next case prove that it
        // wrote its own.
        std::filesystem::remove(file("out.wav"));
    }
}

// Equal renders must give equal files: the output holds the format and the samples and
// nothing stamped with the time of writing (libsndfile's PEAK chunk of float files).
TEST_F(VstHostTool, TheOutputHoldsOnlyTheFormatAndTheSamples)
{
    const ToolRun run = runTool(folder, {"--plugin", plugin, file("stereo.wav"), file("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    // libsndfile leaves a "PAD " chunk of zeros where the PEAK chunk would go.
    const std::vector<std::string> ids = wavChunkIds(readFileBytes(file("out.wav")));
    // front() and back() are undefined on an empty vector, so a file that is no WAV has to end the
    // test here.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), "fmt ");
    // With "data" last, nothing follows the samples, which is another place where a writer could
    // put extra chunks.
    EXPECT_EQ(ids.back(), "data");
    for (const std::string& id : ids)
        EXPECT_TRUE(id == "fmt " || id == "fact" || id == "PAD " || id == "data") << "chunk \"" << id << "\"";
    expectRendered(file("out.wav"), 2, 1000, 1.0f);
}

TEST_F(VstHostTool, ASavedStateRestores)
{
    // The nine digits are chosen so that a state kept as the displayed text would show:
    // 0.123456789 is a gain of 0.246913578, displayed as "0.247", from which the full value can't
    // be recovered.
    const ToolRun saved = runTool(folder, {"--plugin", plugin, "--set-normalized", "Gain=0.123456789", "--save-state",
                                           file("gain.state")});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(saved.out.find("state: saved 8 bytes to " + file("gain.state") + "\n"), std::string::npos) << saved.out;
    // The next run starts from the default and takes the saved value before the settings,
    // to the last digit.
    const ToolRun restored = runTool(folder, {"--plugin", plugin, "--load-state", file("gain.state")});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.out.find("state: restored 8 bytes from " + file("gain.state") + "\n"), std::string::npos)
        << restored.out;
    // No setting is given in this run, so a state that was read but not applied would show the
    // default of 0.5 here.
    EXPECT_NE(restored.out.find("  0: \"Gain\", units \"x\", default 0.5, value \"0.247\" (0.123456789)\n"),
              std::string::npos)
        << restored.out;
}

TEST_F(VstHostTool, EachFailureIsOneLineWithItsExitStatus)
{
    const std::string noEntry = ZEK_TEST_NO_ENTRY_POINTS_PATH;
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        // Left empty where the wording comes partly from the system's loader or libsndfile; then
        // the prefix, the line count and the status are still checked. FileFailuresNameTheFile
        // covers the beginning of such messages.
        std::string line; // stderr without "zek_vst3host: " and the newline
    };
    // The status tells the kind of failure: 2 for the command line, 3 for a module that can't be
    // loaded, 4 for parameters and programs, 5 for files that can't be read or an output that
    // can't be opened, 6 for the channel count, and 8 for a state that is refused or can't be
    // written.
    const Case cases[] = {
        {"unknown option", {"--plugin", plugin, "--loud"}, 2, "unknown option '--loud' (see --help)"},
        {"option without its value", {"--plugin", plugin, "--block"}, 2, "--block wants a value"},
        {"block of 0", {"--plugin", plugin, "--block", "0"}, 2,
         "--block 0: wants a whole number of samples from 1 to 1048576"},
        {"setting without =", {"--plugin", plugin, "--set", "Gain"}, 2, "--set wants NAME=TEXT"},
        {"normalised value not a number", {"--plugin", plugin, "--set-normalized", "Gain=half"}, 2,
         "--set-normalized Gain=half: 'half' is not a number"},
        {"program not a number", {"--plugin", plugin, "--program", "first"}, 2,
         "--program first: wants a program number from 0"},
        {"negative program", {"--plugin", plugin, "--program", "-1"}, 2,
         "--program -1: wants a program number from 0"},
        {"one file only", {"--plugin", plugin, file("stereo.wav")}, 2,
         "give both an input and an output file, or neither"},
        {"missing entry points", {"--plugin", noEntry}, 3,
         noEntry + ": missing entry points GetPluginFactory, ModuleEntry, ModuleExit"},
        {"no such module", {"--plugin", file("absent.so")}, 3, ""},
        {"unknown parameter", {"--plugin", plugin, "--set", "Volume=1"}, 4,
         "unknown parameter 'Volume' (parameters: Gain)"},
        {"text the parameter refuses", {"--plugin", plugin, "--set", "Gain=loud"}, 4,
         "parameter 'Gain' refuses 'loud'"},
        {"program of an effect without programs", {"--plugin", plugin, "--program", "0"}, 4,
         "--program: the effect has no program parameter"},
        {"unreadable input", {"--plugin", plugin, file("garbage.wav"), file("out.wav")}, 5, ""},
        {"missing input", {"--plugin", plugin, file("absent.wav"), file("out.wav")}, 5, ""},
        {"unwritable output", {"--plugin", plugin, file("stereo.wav"), file("no/such/folder/out.wav")}, 5, ""},
        {"refused channel count", {"--plugin", plugin, file("three.wav"), file("out.wav")}, 6,
         plugin + ": the effect refuses 3 channels"},
        {"missing state", {"--plugin", plugin, "--load-state", file("absent.state")}, 5,
         file("absent.state") + ": cannot read the state (No such file or directory)"},
        {"state that is a folder", {"--plugin", plugin, "--load-state", folder.path()}, 5,
         folder.path() + ": cannot read the state (a folder)"},
        {"refused state", {"--plugin", plugin, "--load-state", file("short.state")}, 8,
         file("short.state") + ": the effect refuses the state (result 1)"},
        {"unwritable state", {"--plugin", plugin, "--save-state", file("no/such/folder/gain.state")}, 8,
         file("no/such/folder/gain.state") + ": cannot write the state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(folder, c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        // One line, naming the problem.
        ASSERT_EQ(run.err.rfind("zek_vst3host: ", 0), 0u) << run.err;
        // The first newline must also be the last character, which means exactly one line. With
        // empty text both sides would be npos and agree, so the prefix check before it has to stop
        // the test in that case.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        if (!c.line.empty()) {
            EXPECT_EQ(run.err, "zek_vst3host: " + c.line + "\n");
        }
        EXPECT_FALSE(std::filesystem::exists(file("out.wav"))); // nothing half-written stays
    }
}

TEST_F(VstHostTool, FileFailuresNameTheFile)
{
    const ToolRun unreadable = runTool(folder, {"--plugin", plugin, file("garbage.wav"), file("out.wav")});
    // rfind from position 0 can match at the start alone, so this is a prefix test. It ends at the
    // parenthesis because the reason inside it is worded outside the tool.
    EXPECT_EQ(unreadable.err.rfind("zek_vst3host: " + file("garbage.wav") + ": cannot read (", 0), 0u)
        << unreadable.err;
    const ToolRun unwritable =
        runTool(folder, {"--plugin", plugin, file("stereo.wav"), file("no/such/folder/out.wav")});
    EXPECT_EQ(unwritable.err.rfind("zek_vst3host: " + file("no/such/folder/out.wav") + ": cannot write (", 0), 0u)
        << unwritable.err;
    const ToolRun absent = runTool(folder, {"--plugin", file("absent.so")});
    EXPECT_EQ(absent.err.rfind("zek_vst3host: " + file("absent.so") + ": cannot load (", 0), 0u) << absent.err;
}

TEST_F(VstHostTool, HelpNamesTheDefaultModule)
{
    const ToolRun run = runTool(folder, {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Brevantis.vst3"), std::string::npos) << run.out;
}

// The product's class names no vendor of its own: the tool shows its factory's, as hosts
// do.
TEST_F(VstHostTool, AClassWithoutVendorShowsTheFactorys)
{
    // With no arguments at all the tool takes its default module, so this run looks at the
    // product's bundle and not at the test effect.
    const ToolRun run = runTool(folder, {});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(", vendor: Quenlar, version: "), std::string::npos) << run.out;
}

// What the product's bundle (the tool's default module) refuses reaches the standard
// error as the tool's one line: a gain typed as a number beyond any double (which the
// bundle would take as infinity, clamped to +12 dB), as the text "inf" is, and the
// set-up at a rate above the bundle's latency table, naming the rate.
TEST_F(VstHostTool, TheProductsRefusalsAreOneLineOnTheStandardError)
{
    writeWav(file("400k.wav"), 2, 1000, 400000);
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string line;
    };
    // No case passes --plugin, so all run against the default module. The last one gets past
    // opening the input and fails at the set-up, which shares status 3 with modules that can't be
    // loaded.
    const Case cases[] = {
        {"a gain beyond any double", {"--set", "Output=1e400"}, 4, "parameter 'Output' refuses '1e400'"},
        {"a negative one with its unit", {"--set", "Output=-1e999 dB"}, 4, "parameter 'Output' refuses '-1e999 dB'"},
        {"a rate above the latency table", {file("400k.wav"), file("out.wav")}, 3,
         file("400k.wav") + ": the effect refuses the set-up at 400000 Hz, blocks of 512 samples (result 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(folder, c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, "zek_vst3host: " + c.line + "\n");
        EXPECT_FALSE(std::filesystem::exists(file("out.wav")));
    }
    // A large gain that a double holds is clamped to the range, as before.
    const ToolRun large = runTool(folder, {"--set", "Output=1e300"});
    EXPECT_EQ(large.status, 0) << large.err;
    // The default shown is the first program's +0.5 dB on the -12..+12 dB range.
    EXPECT_NE(large.out.find("\"Output\", units \"dB\", default 0.520833, value \"12.0\""), std::string::npos)
        << large.out;
}
