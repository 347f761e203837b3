#pragma once
// An independent reader of the run-length form of image layers, written from the format
// alone: u16 row count, one u32 offset per row (0: a transparent row), then runs with a
// one-byte header (count << 3 | kind) for up to 31 pixels or a two-byte little-endian
// header (count << 3 | 4 | kind); kinds 0 skip, 1 blend (count pixels, alpha last),
// 2 copy (count times the colour bytes), 3 fill (one pixel's colour bytes). Colour bytes
// are none (1-byte layers), the shade (2-byte) or R, G, B, 255 (4-byte).
//
// Every access is checked against the data's size; a fault is reported, never read.

#include <cstdint>
#include <string>
#include <vector>

namespace zek::test {

struct DecodedRun
{
    int kind;
    int count;
    bool operator==(const DecodedRun&) const = default;
};

struct DecodedLayer
{
    std::string problem;  // empty when the data decoded cleanly
    // width * height pixels of bytesPerPixel bytes: alpha; shade, alpha; or R, G, B, A.
    // Transparent pixels are all zero, opaque ones have alpha 255.
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> offsets;
    std::vector<std::vector<DecodedRun>> rows;
};

inline DecodedLayer decodeRuns(const uint8_t* data, size_t size, int width, int height, int bytesPerPixel)
{
    DecodedLayer out;
    const int colourBytes = bytesPerPixel == 1 ? 0 : bytesPerPixel == 2 ? 1 : 4;
    out.pixels.assign(size_t(width) * size_t(height) * size_t(bytesPerPixel), 0);
    out.rows.resize(size_t(height));
    const size_t head = 2 + 4 * size_t(height);
    if (size < head) {
        out.problem = "head cut";
        return out;
    }
    if ((data[0] | data[1] << 8) != (height & 0xFFFF)) {
        out.problem = "row count";
        return out;
    }
    for (int row = 0; row < height; ++row) {
        const uint8_t* o = data + 2 + 4 * row;
        size_t at = size_t(o[0]) | size_t(o[1]) << 8 | size_t(o[2]) << 16 | size_t(o[3]) << 24;
        out.offsets.push_back(uint32_t(at));
        if (at == 0)
            continue;
        int x = 0;
        while (x < width) {
            if (at >= size) {
                out.problem = "row " + std::to_string(row) + " cut";
                return out;
            }
            unsigned header = data[at];
            size_t headerBytes = 1;
            if (header & 4) {
                if (at + 2 > size) {
                    out.problem = "row " + std::to_string(row) + " cut";
                    return out;
                }
                header = data[at] | unsigned(data[at + 1]) << 8;
                headerBytes = 2;
            }
            at += headerBytes;
            const int count = int(header >> 3);
            const int kind = int(header & 3);
            if (count == 0 || x + count > width) {
                out.problem = "row " + std::to_string(row) + " bad count";
                return out;
            }
            out.rows[size_t(row)].push_back({kind, count});
            const size_t payload = kind == 0 ? 0 : kind == 1 ? size_t(count) * bytesPerPixel
                                                  : kind == 2 ? size_t(count) * colourBytes
                                                              : size_t(colourBytes);
            if (at + payload > size) {
                out.problem = "row " + std::to_string(row) + " payload cut";
                return out;
            }
            for (int i = 0; i < count; ++i) {
                uint8_t* pixel = out.pixels.data() + (size_t(row) * width + size_t(x + i)) * bytesPerPixel;
                if (kind == 0)
                    continue;
                if (kind == 1) {
                    for (int b = 0; b < bytesPerPixel; ++b)
                        pixel[b] = data[at + size_t(i) * bytesPerPixel + b];
                    continue;
                }
                const uint8_t* colour = data + at + (kind == 2 ? size_t(i) * colourBytes : 0);
                for (int b = 0; b < colourBytes; ++b)
                    pixel[b] = colour[b];
                pixel[bytesPerPixel - 1] = 255;
            }
            at += payload;
            x += count;
        }
    }
    return out;
}

} // namespace zek::test
