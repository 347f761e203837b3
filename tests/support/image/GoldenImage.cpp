/*
 * Compares a drawn picture with its stored PNG, or stores it as the new golden when the
 * environment asks for that. matchesGolden reads the golden, has diffPicture count and draw the
 * differing pixels, and when the count is above zero writes the drawn picture and the diff to the
 * output folder before it returns the failure. The text of a read or write error goes into the
 * failure message.
 */
#include "support/image/GoldenImage.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zek::test {

namespace {

// Only the exact value 1 switches to writing; with the variable unset or set to 0 the check
// compares.
bool writingGoldens()
{
    const char* value = std::getenv("ZEK_WRITE_GOLDENS");
    return value && std::strcmp(value, "1") == 0;
}

// Differing pixels red, the others the golden's pixel at a third of its brightness.
RgbImage diffPicture(const RgbImage& golden, const RgbImage& actual, int tolerance, int& differing)
{
    RgbImage diff;
    diff.width = actual.width;
    diff.height = actual.height;
    diff.rgb.assign(actual.rgb.size(), 0);
    differing = 0;
    // Pixels of pictures of unlike sizes have no sure counterpart, so the golden's pixels are then
    // not read at all and every pixel of actual turns red.
    const bool sameSize = golden.width == actual.width && golden.height == actual.height;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const uint8_t* a = actual.pixel(x, y);
            uint8_t* d = diff.rgb.data() + (size_t(y) * size_t(actual.width) + size_t(x)) * 3;
            bool differs = !sameSize;
            if (sameSize) {
                const uint8_t* g = golden.pixel(x, y);
                // With a tolerance of 2, a channel of 100 against 103 differs; with 3 it passes.
                for (int c = 0; c < 3; ++c)
                    differs = differs || std::abs(int(a[c]) - int(g[c])) > tolerance;
                // Each channel is divided on its own, which keeps the hue; 255 becomes 85, so a
                // matching pixel stays well below the full red of a differing one.
                if (!differs)
                    for (int c = 0; c < 3; ++c)
                        d[c] = uint8_t(g[c] / 3);
            }
            if (differs) {
                ++differing;
                d[0] = 255;
                d[1] = 0;
                d[2] = 0;
            }
        }
    }
    return diff;
}

} // namespace

testing::AssertionResult matchesGolden(const GoldenFolders& folders, const std::string& name,
                                       const RgbImage& actual, int tolerance)
{
    namespace fs = std::filesystem;
    const std::string goldenPath = (fs::path(folders.golden) / (name + ".png")).string();
    std::string error;
    if (writingGoldens()) {
        // A folder that cannot be made is not reported here: the write that follows fails and
        // gives the message.
        std::error_code ignored;
        fs::create_directories(folders.golden, ignored);
        if (!writePng(goldenPath, actual, error))
            return testing::AssertionFailure() << "cannot write golden: " << error;
        std::printf("wrote golden %s\n", goldenPath.c_str());
        return testing::AssertionSuccess();
    }

    RgbImage golden;
    if (!readPng(goldenPath, golden, error))
        return testing::AssertionFailure() << "no golden '" << name << "' (" << error
                                           << "); run with ZEK_WRITE_GOLDENS=1 to write it";
    int differing = 0;
    const RgbImage diff = diffPicture(golden, actual, tolerance, differing);
    if (differing == 0)
        return testing::AssertionSuccess();

    std::error_code ignored;
    fs::create_directories(folders.output, ignored);
    const std::string actualPath = (fs::path(folders.output) / (name + ".actual.png")).string();
    const std::string diffPath = (fs::path(folders.output) / (name + ".diff.png")).string();
    std::string writeError;
    // Both writes share writeError, which writePng sets only on failure, so it is still empty
    // below when both files were written.
    writePng(actualPath, actual, writeError);
    writePng(diffPath, diff, writeError);
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "golden '" << name << "' differs in " << differing << " of " << actual.width * actual.height
            << " pixels";
    if (golden.width != actual.width || golden.height != actual.height)
        failure << " (golden " << golden.width << " x " << golden.height << ", drawn " << actual.width << " x "
                << actual.height << ")";
    failure << "; wrote " << actualPath << " and " << diffPath;
    if (!writeError.empty())
        failure << " (" << writeError << ")";
    return failure;
}

} // namespace zek::test
