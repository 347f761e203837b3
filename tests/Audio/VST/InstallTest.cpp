// Installing the bundle as a user does (cmake --install with a prefix), then loading it
// from there with the host tool, as a DAW that scans lib/vst3 would, and rendering.

#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace zek::test {
namespace {

void putLe(std::ofstream& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(char((value >> (8 * i)) & 0xFF));
}

// A stereo 16-bit PCM WAV of frames samples of a 440 Hz sine at half scale, 48 kHz.
void writeSineWav(const std::string& path, uint32_t frames)
{
    std::ofstream out(path, std::ios::binary);
    const uint32_t dataBytes = frames * 4;
    out.write("RIFF", 4);
    putLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, 2, 2);
    putLe(out, 48000, 4);
    putLe(out, 48000 * 4, 4);
    putLe(out, 4, 2);
    putLe(out, 16, 2);
    out.write("data", 4);
    putLe(out, dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto sample = int16_t(std::lround(16384.0 * std::sin(2.0 * M_PI * 440.0 * i / 48000.0)));
        putLe(out, uint16_t(sample), 2);
        putLe(out, uint16_t(sample), 2);
    }
}

// The bytes of the "data" chunk of a RIFF WAV file, or nothing.
std::string wavData(const std::string& bytes)
{
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0)
            return bytes.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return {};
}

TEST(ProductInstall, TheBundleInstalledUnderAPrefixLoadsAndRenders)
{
    CTempFolder folder;
    const std::string prefix = folder.file("prefix");
    const CProgramRun install = runProgram(ZEK_CMAKE_COMMAND, {"--install", BREVANTIS_BUILD_DIR, "--prefix", prefix},
                                           folder.file("install.out"), folder.file("install.err"));
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::string bundle = prefix + "/lib/vst3/Brevantis.vst3";
    ASSERT_TRUE(std::filesystem::is_regular_file(bundle + "/Contents/x86_64-linux/Brevantis.so")) << install.out;

    constexpr uint32_t kFrames = 4800;
    writeSineWav(folder.file("in.wav"), kFrames);
    const CProgramRun render = runProgram(ZEK_VST3HOST_PATH,
                                          {"--plugin", bundle, folder.file("in.wav"), folder.file("out.wav")},
                                          folder.file("render.out"), folder.file("render.err"));
    ASSERT_EQ(render.status, 0) << render.err;
    const std::string data = wavData(readFileBytes(folder.file("out.wav")));
    // 32-bit float stereo, longer than the input by the latency and the tail.
    ASSERT_GT(data.size(), size_t(kFrames) * 8);
    float largest = 0.0f;
    for (size_t at = 0; at + 4 <= data.size(); at += 4) {
        float sample = 0.0f;
        std::memcpy(&sample, data.data() + at, 4);
        ASSERT_TRUE(std::isfinite(sample));
        largest = std::max(largest, std::fabs(sample));
    }
    EXPECT_GT(largest, 0.05f);
}

} // namespace
} // namespace zek::test
