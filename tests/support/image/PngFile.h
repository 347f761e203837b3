#pragma once
// 8-bit RGB pictures for the drawing tests, read and written as PNG through libpng.
// Pictures carry red, green and blue only: the fourth byte of the bitmaps and surfaces
// they are made from is checked by the tests' own tables, not by pictures.

#include <cstdint>
#include <string>
#include <vector>

namespace zek::test {

struct RgbImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel

    const uint8_t* pixel(int x, int y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
    bool operator==(const RgbImage&) const = default;
};

// Red, green and blue of pixels of 4 bytes (R, G, B, any), rows stride bytes apart.
RgbImage rgbFromPixels(const uint8_t* pixels, int width, int height, int stride);

// Writes the picture as an 8-bit RGB PNG; false with error set on failure.
bool writePng(const std::string& path, const RgbImage& image, std::string& error);
// Reads a PNG of any libpng-readable kind as 8-bit RGB (alpha dropped, grey expanded);
// false with error set on failure.
bool readPng(const std::string& path, RgbImage& image, std::string& error);

} // namespace zek::test
