// A bank file saved by the preset manager's file code, read back in this process, renders
// every program as the plug-in does: each program of the bank, written as a preset file
// (the form of the host's state chunk), is loaded into a fresh instance of the bundle by
// the host tool and renders the same file, byte for byte, as the host tool choosing that
// program (renders repeat exactly: the product adds no denormal noise to its input, and
// the host tool writes no time stamp into its files).

#include "Audio/CAudioPreset.h"
#include "Core/CString.h"
#include "UI/Presets/CPresetFiles.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace zek::test {
namespace {

// A stereo 32-bit float WAV file of a 0.1 s test tone with a little noise-like detune.
void writeTestWav(const std::string& path)
{
    const int frames = 4410;
    const int channels = 2;
    std::string data;
    for (int n = 0; n < frames; ++n) {
        for (int c = 0; c < channels; ++c) {
            const float sample = float(0.5 * std::sin(2.0 * M_PI * (220.0 + 3.0 * c) * n / 44100.0));
            data.append(reinterpret_cast<const char*>(&sample), 4);
        }
    }
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    const std::string format = u16(3) + u16(channels) + u32(44100) + u32(44100 * 4 * channels) +
                               u16(uint16_t(4 * channels)) + u16(32);
    const std::string body = "WAVE" + std::string("fmt ") + u32(uint32_t(format.size())) + format + "data" +
                             u32(uint32_t(data.size())) + data;
    std::ofstream(path, std::ios::binary) << "RIFF" << u32(uint32_t(body.size())) << body;
}

TEST(BankFileBundle, ASavedBankRendersEveryProgramAsBefore)
{
    CTempFolder folder;
    // The factory bank as built, saved and read back through the files.
    CAudioPresetBank factory;
    ASSERT_EQ(takeMessage(factory.loadResource(CString(BREVANTIS_BUILD_DIR "/Presets/FactoryROM.cbf"))), "");
    ASSERT_GT(factory.presetCount(), 1);
    const std::string bankFile = folder.file("Brevantis_Factory ROM.cbf");
    ASSERT_TRUE(CPresetFiles::saveBankFile(CString(bankFile.c_str()), factory));
    CAudioPresetBank saved;
    ASSERT_EQ(takeMessage(saved.loadResource(CString(bankFile.c_str()))), "");
    ASSERT_EQ(saved.presetCount(), factory.presetCount());

    const std::string input = folder.file("in.wav");
    writeTestWav(input);
    // The programs must sound different, or equal renders would prove nothing.
    std::string firstRender;
    bool someProgramDiffers = false;
    for (int32_t k = 0; k < saved.presetCount(); ++k) {
        SCOPED_TRACE(utf8(saved.preset(k)->name()));
        const std::string presetFile = folder.file("program.cpf");
        ASSERT_TRUE(CPresetFiles::savePresetFile(CString(presetFile.c_str()), *saved.preset(k)));
        const std::string chosen = folder.file("chosen.wav");
        const std::string loaded = folder.file("loaded.wav");
        const CProgramRun byProgram =
            runProgram(ZEK_VST3HOST_PATH, {"--plugin", BREVANTIS_MODULE_PATH, "--program", std::to_string(k), input, chosen},
                       folder.file("stdout"), folder.file("stderr"));
        ASSERT_EQ(byProgram.status, 0) << byProgram.err;
        const CProgramRun byFile =
            runProgram(ZEK_VST3HOST_PATH, {"--plugin", BREVANTIS_MODULE_PATH, "--load-state", presetFile, input, loaded},
                       folder.file("stdout"), folder.file("stderr"));
        ASSERT_EQ(byFile.status, 0) << byFile.err;
        const std::string a = readFileBytes(chosen);
        const std::string b = readFileBytes(loaded);
        ASSERT_GT(a.size(), 44u);
        EXPECT_TRUE(a == b) << "the program's render differs from its saved preset's";
        if (k == 0)
            firstRender = a;
        else
            someProgramDiffers = someProgramDiffers || a != firstRender;
    }
    EXPECT_TRUE(someProgramDiffers);
}

} // namespace
} // namespace zek::test
