#pragma once
// Golden pictures: a drawing test renders a picture and compares it, pixel for pixel,
// with the PNG <golden folder>/<name>.png kept in the repository.
//
// On a mismatch the test's output folder receives <name>.actual.png (what was drawn)
// and <name>.diff.png (differing pixels red, equal ones a dim grey of the golden), and
// the failure names both files and the number of differing pixels.
//
// Goldens are written on purpose only: with the environment variable
// ZEK_WRITE_GOLDENS=1 the picture is stored as the golden (folder made as needed) and
// the check passes; look at the file before committing it.

#include "support/image/PngFile.h"

#include <gtest/gtest.h>

#include <string>

namespace zek::test {

struct GoldenFolders
{
    std::string golden;  // where <name>.png is kept
    std::string output;  // where .actual.png and .diff.png go
};

// The check; a pixel differs when any of its three bytes differs by more than
// tolerance (0: exact).
testing::AssertionResult matchesGolden(const GoldenFolders& folders, const std::string& name,
                                       const RgbImage& actual, int tolerance = 0);

} // namespace zek::test
