// Image-layer drawing and resampling beside plain references, in the same run:
//  - DecodeThenBlend/<format>/<opacity>: the layer's runs decoded into a pixel buffer,
//    then every pixel blended by a switch on its run kind (the obvious way);
//    DrawImageLayer/<format>/<opacity>: CLinearBitmap::drawImageLayer of the same
//    prepared layer into the same bitmap. A 512 x 512 layer (a disc with a gradient, a
//    flat band and a translucent halo: skip, blend, copy and fill runs) of 2 or 4 bytes a
//    pixel, opaque (opacity 1) or partial (0.6).
//  - LanczosF64/<scale>: a direct two-pass Lanczos-3 in doubles (weights computed for the
//    call, vertical pass, then horizontal); Resample/<scale>: CImageResampler::resample
//    with the same geometry, both from a 1024 x 1024 layer of 4 bytes a pixel at scale
//    0.5, 0.75 and 1.5 of its own.
// Every benchmark reports MP/s (layer pixels drawn, or output pixels made); ours also
// vsReference, their processor time over the reference's just before (below 1 is
// faster). Each pair is checked once to give the same bytes (within 1 for resampling).
#include "Core/ByteOrder.h"
#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "Other/CImageResampler.h"
#include "Other/CLinearBitmap.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using zek::bench::timeLoop;

// ---- layers ----

constexpr int kDrawSide = 512;
constexpr int kResampleSide = 1024;

// Raw pixels of a skin-like layer: a disc of radius 0.4 side with an anti-aliased edge, a
// gradient inside, a flat band across it, and a translucent halo around it.
std::vector<uint8_t> skinPixels(int side, int bytesPerPixel)
{
    std::vector<uint8_t> out(size_t(side) * side * bytesPerPixel, 0);
    const double c = side / 2.0, r = side * 0.4;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Distances are measured from pixel centres, hence the added halves.
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            // The edge fades over one pixel of distance: full alpha up to r - 0.5, none from r +
            // 0.5. At d = r the value is 127.5, stored as 127.
            double alpha = std::clamp(r + 0.5 - d, 0.0, 1.0) * 255.0;
            // For a side of 512 the band is rows 206 to 306. Its constant shade gives stretches of
            // equal pixels, where the gradient changes along the row.
            const bool band = std::abs(y - side / 2) < side / 10;
            int shade = band ? 180 : (x + y) / 4 % 256;
            // The halo begins where the edge has faded out and falls linearly from just under 100
            // to 0. For a side of 512, r is 204.8 and the halo ends at 235.52, so at d = 220.16
            // alpha is 50.
            if (d > r + 0.5 && d < r * 1.15) {
                alpha = 100.0 * (r * 1.15 - d) / (r * 0.15);
                shade = 40;
            }
            uint8_t* p = &out[(size_t(y) * side + x) * bytesPerPixel];
            // Alpha is the last byte in both layouts: a shade index and alpha, or three colour
            // bytes and alpha. blendDecoded reads them from the same places.
            if (bytesPerPixel == 2) {
                p[0] = uint8_t(shade);
                p[1] = uint8_t(alpha);
            } else {
                p[0] = uint8_t(shade);
                p[1] = uint8_t(255 - shade);
                p[2] = uint8_t(band ? 60 : x % 256);
                p[3] = uint8_t(alpha);
            }
        }
    }
    return out;
}

std::unique_ptr<zek::CImageLayer> codedLayer(int side, int bytesPerPixel)
{
    const std::vector<uint8_t> pixels = skinPixels(side, bytesPerPixel);
    auto layer = std::make_unique<zek::CImageLayer>();
    // Set up without pixels, since encodeRuns supplies them next from the raw buffer. Later
    // readers such as decodeRuns use only the coded data, as the raw buffer ends with this
    // function.
    layer->setup(0, side, side, 0, 0, 0, 0, 0, bytesPerPixel, 0, nullptr, bytesPerPixel * 8, 2.0, 0.0);
    layer->encodeRuns(pixels.data(), bytesPerPixel * 8);
    return layer;
}

// ---- the drawing reference: decode, then blend pixel by pixel ----

struct CDecodedPixel
{
    // The low two bits of the run header: 0 skipped, 1 blended by the pixel's own alpha, 2 copied,
    // 3 filled with one colour.
    uint8_t kind;
    uint8_t bytes[4];
};

// Expands the coded rows into one entry per pixel, in row order. The data holds two bytes, then a
// table of four-byte little-endian row offsets counted from the start of the data, then the runs.
void decodeRuns(const zek::CImageLayer& layer, std::vector<CDecodedPixel>& out)
{
    const int width = layer.width(), format = layer.bytesPerPixel();
    // Copied and filled pixels of the two-byte format store only the shade index, without alpha.
    // Blended pixels store all their bytes in either format.
    const int colourBytes = format == 2 ? 1 : 4;
    const uint8_t* data = layer.pixelData();
    // Resets every entry on each call, because empty rows write nothing and would otherwise keep
    // the kinds of the previous call. The vector's capacity is reused.
    out.assign(size_t(width) * layer.height(), CDecodedPixel{0, {0, 0, 0, 0}});
    for (int row = 0; row < layer.height(); ++row) {
        // The entry of row 3 is at byte 14. An offset of 0 marks a row with no runs, whose pixels
        // stay skipped.
        const uint32_t offset = zek::readU32LE(data + 2 + 4 * row);
        if (offset == 0)
            continue;
        const uint8_t* p = data + offset;
        CDecodedPixel* pixel = &out[size_t(row) * width];
        for (int x = 0; x < width;) {
            uint32_t header = p[0];
            // Bit 2 selects a two-byte header. The count lies above it, so one byte holds up to 31
            // pixels and two bytes up to 8191. For example, 0x53 is a one-byte header of kind 3
            // with count 10.
            if (header & 4) {
                header = zek::readU16LE(p);
                p += 2;
            } else {
                p += 1;
            }
            const int kind = int(header & 3), count = int(header >> 3);
            for (int i = 0; i < count; ++i, ++pixel) {
                pixel->kind = uint8_t(kind);
                if (kind == 1)
                    std::memcpy(pixel->bytes, p + i * format, size_t(format));
                else if (kind == 2)
                    std::memcpy(pixel->bytes, p + i * colourBytes, size_t(colourBytes));
                else if (kind == 3)
                    std::memcpy(pixel->bytes, p, size_t(colourBytes));
            }
            // A fill stores one colour for the whole run and a skip stores nothing. A copy run of
            // 10 pixels takes 10 bytes in the two-byte format and 40 in the four-byte one.
            p += kind == 1 ? count * format : kind == 2 ? count * colourBytes : kind == 3 ? colourBytes : 0;
            x += count;
        }
    }
}

// Moves all four bytes, alpha included, towards s by w / 32768, with half a unit added before the
// shift. From 100 towards 200 with w = 16384 the step is 50, giving 150.
inline void four(uint8_t* d, const uint8_t* s, int32_t w)
{
    for (int b = 0; b < 4; ++b)
        d[b] = uint8_t(std::clamp(d[b] + (((s[b] - d[b]) * w + 16384) >> 15), 0, 255));
}

// Moves the three colour bytes by w / 2^k and leaves the fourth alone. Nothing is added before the
// shift, so a negative step rounds down: from 10 towards 9 with w = 1 and k = 8 the result is
// already 9.
inline void three(uint8_t* d, const uint8_t* s, int32_t w, int k)
{
    for (int b = 0; b < 3; ++b)
        d[b] = uint8_t(d[b] + (((s[b] - d[b]) * w) >> k));
}

// Entry i goes to bitmap pixel i, so the bitmap must have the layer's width and no gap between
// rows. The choice of four or three and the rounding in each case decide the exact bytes, which
// drawImageLayer's check compares.
void blendDecoded(const std::vector<CDecodedPixel>& pixels, int format, int32_t alpha, const uint8_t* shades,
                  zek::CLinearBitmap& bitmap)
{
    const bool opaque = alpha >= zek::CLinearBitmap::kOpaqueAlpha;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const CDecodedPixel& px = pixels[i];
        uint8_t* d = bitmap.pixels() + i * 4;
        if (px.kind == 0)
            continue;
        if (format == 2) {
            // The first byte selects a four-byte colour in the shade table. With partial opacity,
            // copied pixels go through four but filled ones through three, so the two differ in
            // rounding and in whether the fourth byte changes.
            const uint8_t* shade = shades + px.bytes[0] * 4;
            if (px.kind == 1)
                opaque ? three(d, shade, px.bytes[1], 8) : four(d, shade, px.bytes[1] * (alpha >> 8));
            else if (opaque)
                std::memcpy(d, shade, 4);
            else if (px.kind == 2)
                four(d, shade, alpha);
            else
                three(d, shade, alpha, 15);
        } else {
            if (px.kind == 1) {
                // The eight-bit pixel alpha times an eight-bit factor gives a weight on the scale
                // of 32768. At alpha = 16384 a pixel of 255 weighs 255 * 64 = 16320; when opaque
                // it weighs 255 * 128 = 32640.
                four(d, px.bytes, px.bytes[3] * (opaque ? 128 : alpha >> 8));
            } else if (!opaque) {
                four(d, px.bytes, alpha);
            } else {
                // Opaque copies and fills take only the colour from the layer and set the bitmap's
                // alpha to 255, whatever the fourth byte holds.
                std::memcpy(d, px.bytes, 3);
                d[3] = 255;
            }
        }
    }
}

struct CDrawCase
{
    int format;
    double opacity;
    // Serves as both the benchmark name's ending and the key into gReferenceSeconds. Every opacity
    // below 1 gives the same text, so two partial cases of one format would collide.
    std::string suffix() const
    {
        return "/Format" + std::to_string(format) + (opacity >= 1.0 ? "/Opaque" : "/Partial");
    }
};
const CDrawCase kDrawCases[] = {{2, 1.0}, {2, 0.6}, {4, 1.0}, {4, 0.6}};

// Seconds per call, written by the reference benchmarks and read by ours under keys such as
// "draw/Format2/Opaque" and "resample/0.5". A repeated reference run replaces the earlier value.
std::map<std::string, double> gReferenceSeconds;

// The bitmap both draws start from, restored before every call.
void background(zek::CLinearBitmap& bitmap)
{
    for (uint32_t i = 0; i < bitmap.width() * bitmap.height() * 4; ++i)
        bitmap.pixels()[i] = uint8_t(i * 13 + 7);
}

// Built afresh by each benchmark, so the reference and our draw start from the same layer, colour
// and background.
struct CDrawFixture
{
    std::unique_ptr<zek::CImageLayer> layer;
    zek::CColor color;
    zek::CLinearBitmap::CLayerDraw draw;
    zek::CLinearBitmap bitmap;
    zek::CLinearBitmap start;

    explicit CDrawFixture(const CDrawCase& c) : layer(codedLayer(kDrawSide, c.format))
    {
        color.setFromRgb(60, 140, 220, 0.5, 1.0, 0.0);
        // Both draws use this one prepared record; the reference takes its alpha and shade table
        // from it, so the comparison covers decoding and blending, not the preparation.
        zek::CLinearBitmap::prepareLayerDraw(draw, *layer, color, true, c.opacity);
        (void)bitmap.setSize(kDrawSide, kDrawSide, true);
        (void)start.setSize(kDrawSide, kDrawSide, true);
        background(start);
    }
    // Blending reads what is already in the bitmap, so without this each call would draw over the
    // last result. The copy of 1 MiB is inside the timed loop of both benchmarks.
    void restore() { std::memcpy(bitmap.pixels(), start.pixels(), size_t(kDrawSide) * kDrawSide * 4); }
    void drawOurs() { bitmap.drawImageLayer(draw, 0, 0, {0, 0, kDrawSide, kDrawSide}); }
};

void decodeThenBlend(benchmark::State& state, const CDrawCase& c)
{
    CDrawFixture f(c);
    std::vector<CDecodedPixel> decoded;
    const double seconds = timeLoop(state, [&] {
        f.restore();
        // Decoding is repeated in every timed call, so its cost counts towards the reference. The
        // vector lives outside the loop and is not allocated anew each time.
        decodeRuns(*f.layer, decoded);
        blendDecoded(decoded, c.format, f.draw.alpha, f.draw.shades, f.bitmap);
        benchmark::DoNotOptimize(f.bitmap.pixels());
        benchmark::ClobberMemory();
    });
    gReferenceSeconds["draw" + c.suffix()] = seconds;
    // Counts every pixel of the layer, skipped ones included.
    state.counters["MP/s"] = double(kDrawSide) * kDrawSide / seconds / 1e6;
}

void drawImageLayer(benchmark::State& state, const CDrawCase& c)
{
    CDrawFixture f(c);
    // Once: the same bytes as the reference.
    std::vector<CDecodedPixel> decoded;
    f.restore();
    decodeRuns(*f.layer, decoded);
    blendDecoded(decoded, c.format, f.draw.alpha, f.draw.shades, f.bitmap);
    // Copies the reference result out, since the next restore overwrites the bitmap.
    std::vector<uint8_t> expected(f.bitmap.pixels(), f.bitmap.pixels() + size_t(kDrawSide) * kDrawSide * 4);
    f.restore();
    f.drawOurs();
    if (std::memcmp(expected.data(), f.bitmap.pixels(), expected.size()) != 0) {
        state.SkipWithError("drawImageLayer differs from the reference");
        return;
    }
    const double seconds = timeLoop(state, [&] {
        f.restore();
        f.drawOurs();
        benchmark::DoNotOptimize(f.bitmap.pixels());
        benchmark::ClobberMemory();
    });
    state.counters["MP/s"] = double(kDrawSide) * kDrawSide / seconds / 1e6;
    // Looks the key up without inserting it, so when the reference has not run, for instance
    // because of a filter, the ratio is left out.
    const auto it = gReferenceSeconds.find("draw" + c.suffix());
    if (it != gReferenceSeconds.end() && it->second > 0)
        state.counters["vsReference"] = seconds / it->second;
}

// ---- the resampling reference: a direct two-pass Lanczos-3 in doubles ----

struct CAxisWeights
{
    std::vector<int> first;      // first source index of each output
    std::vector<double> weights; // taps per output, edge indices clamped in lanczosF64
    // The same for every output, so the weights of output k start at k * taps in the flat table.
    int taps = 0;
};

// For steps above 1 the kernel is widened by the step, so that shrinking averages over more source
// pixels. A step of 2 gives a cutoff of 0.5, a support of 6 and 12 taps; steps up to 1 give 6
// taps.
CAxisWeights axisWeights(int count, double start, double step)
{
    const double cutoff = step > 1 ? 1 / step : 1;
    const double support = 3 / cutoff;
    CAxisWeights axis;
    axis.taps = 2 * int(std::ceil(support));
    axis.first.resize(size_t(count));
    axis.weights.resize(size_t(count) * axis.taps);
    for (int k = 0; k < count; ++k) {
        const double p = start + k * step;
        // Puts half the taps at or before p and half after it: p = 10.25 with 6 taps covers 8 to
        // 13. Near the edges the index can be negative or past the end, which lanczosF64 clamps.
        const int first = int(std::floor(p)) - axis.taps / 2 + 1;
        axis.first[size_t(k)] = first;
        double sum = 0;
        double* w = &axis.weights[size_t(k) * axis.taps];
        for (int j = 0; j < axis.taps; ++j) {
            const double x = first + j - p;
            const double u = std::numbers::pi * cutoff * x;
            // The centre is handled apart because the formula would divide zero by zero there.
            w[j] = std::fabs(x) > support ? 0.0 : x == 0 ? 1.0 : std::sin(u) / u * (std::sin(u / 3) / (u / 3));
            sum += w[j];
        }
        // Makes the weights sum to 1, so a flat area keeps its value at any fractional position.
        for (int j = 0; j < axis.taps; ++j)
            w[j] /= sum;
    }
    return axis;
}

void lanczosF64(const uint8_t* source, int width, int height, uint8_t* out, int outWidth, int outHeight,
                int channels, double startX, double startY, double step, std::vector<double>& vertical)
{
    const CAxisWeights rows = axisWeights(outHeight, startY, step);
    const CAxisWeights columns = axisWeights(outWidth, startX, step);
    const int rowFloats = width * channels;
    // The first pass adds into this buffer, so it must start at zero on each call. The caller
    // keeps the vector, which saves allocating it again.
    vertical.assign(size_t(outHeight) * rowFloats, 0.0);
    for (int k = 0; k < outHeight; ++k) {
        double* v = &vertical[size_t(k) * rowFloats];
        for (int j = 0; j < rows.taps; ++j) {
            // Taps outside the image repeat the edge row: with a first index of -3, taps 0 to 3
            // all read row 0.
            const int row = std::clamp(rows.first[size_t(k)] + j, 0, height - 1);
            const double w = rows.weights[size_t(k) * rows.taps + j];
            const uint8_t* s = source + size_t(row) * rowFloats;
            for (int i = 0; i < rowFloats; ++i)
                v[i] += w * s[i];
        }
    }
    for (int k = 0; k < outHeight; ++k) {
        const double* v = &vertical[size_t(k) * rowFloats];
        uint8_t* o = out + size_t(k) * outWidth * channels;
        for (int x = 0; x < outWidth; ++x) {
            // Room for four channels, the most this function can take.
            double sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < columns.taps; ++j) {
                const int column = std::clamp(columns.first[size_t(x)] + j, 0, width - 1);
                const double w = columns.weights[size_t(x) * columns.taps + j];
                for (int c = 0; c < channels; ++c)
                    sum[c] += w * v[column * channels + c];
            }
            // Negative weights can carry a sum below 0 or above 255, so it is clamped before the
            // conversion, where 263 would otherwise wrap to 7. The first pass is not rounded, so
            // this is the only rounding.
            for (int c = 0; c < channels; ++c)
                o[x * channels + c] = uint8_t(std::lrint(std::clamp(sum[c], 0.0, 255.0)));
        }
    }
}

const double kResampleScales[] = {0.5, 0.75, 1.5};

struct CResampleFixture
{
    std::unique_ptr<zek::CImageLayer> layer;
    std::vector<uint8_t> pixels;
    zek::CImageLayer::CScaledGeometry geometry;
    std::vector<uint8_t> out;

    explicit CResampleFixture(double factor) : pixels(skinPixels(kResampleSide, 4))
    {
        // The layer serves only to work out the geometry. Both resamplers read the raw pixels
        // directly.
        layer = std::make_unique<zek::CImageLayer>();
        layer->setup(0, kResampleSide, kResampleSide, 0, 0, 0, 0, 0, 4, 0, pixels.data(), 32, 2.0, 0.0);
        // The layer is set up with a scale of 2.0, so the factor is relative to that: 0.75 asks
        // for 1.5.
        layer->getScaledGeometry(2.0 * factor, geometry);
        out.resize(size_t(geometry.width) * geometry.height * 4);
    }
    double outputPixels() const { return double(geometry.width) * geometry.height; }
};

// Knows only the values in kResampleScales; another factor would be named "1.5" and share that
// benchmark's key. A new scale needs its own name here.
std::string scaleName(double factor)
{
    return factor == 0.5 ? "0.5" : factor == 0.75 ? "0.75" : "1.5";
}

void lanczosReference(benchmark::State& state, double factor)
{
    CResampleFixture f(factor);
    std::vector<double> vertical;
    const double seconds = timeLoop(state, [&] {
        lanczosF64(f.pixels.data(), kResampleSide, kResampleSide, f.out.data(), f.geometry.width, f.geometry.height, 4,
                   f.geometry.startX, f.geometry.startY, f.geometry.step, vertical);
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    });
    gReferenceSeconds["resample/" + scaleName(factor)] = seconds;
    state.counters["MP/s"] = f.outputPixels() / seconds / 1e6;
}

void resample(benchmark::State& state, double factor)
{
    CResampleFixture f(factor);
    // Lives across the check and the timed loop, so whatever it keeps between calls is in place
    // before timing starts. The reference computes its weights in every call.
    zek::CImageResampler resampler;
    zek::CImageResampler::CParams params;
    // The resampler is given the step negated, while lanczosF64 takes it as it is. The start
    // positions are the same for both.
    params.stepX = params.stepY = -f.geometry.step;
    params.startX = f.geometry.startX;
    params.startY = f.geometry.startY;
    const auto run = [&] {
        return resampler.resample(f.pixels.data(), kResampleSide, kResampleSide, f.out.data(), f.geometry.width,
                                  f.geometry.height, 4, &params);
    };
    // Once: within 1 of the reference.
    std::vector<uint8_t> expected(f.out.size());
    std::vector<double> vertical;
    lanczosF64(f.pixels.data(), kResampleSide, kResampleSide, expected.data(), f.geometry.width, f.geometry.height, 4,
               f.geometry.startX, f.geometry.startY, f.geometry.step, vertical);
    run();
    for (size_t i = 0; i < expected.size(); ++i) {
        // Against a reference of 128, results of 127 to 129 pass. One byte further off ends the
        // benchmark before any timing.
        if (std::abs(int(expected[i]) - int(f.out[i])) > 1) {
            state.SkipWithError("the resampler differs from the reference by more than 1");
            return;
        }
    }
    const double seconds = timeLoop(state, [&] {
        benchmark::DoNotOptimize(run());
        benchmark::ClobberMemory();
    });
    state.counters["MP/s"] = f.outputPixels() / seconds / 1e6;
    const auto it = gReferenceSeconds.find("resample/" + scaleName(factor));
    if (it != gReferenceSeconds.end() && it->second > 0)
        state.counters["vsReference"] = seconds / it->second;
}

// Initialising this constant registers the benchmarks before main runs. Each reference must be
// registered ahead of its counterpart, which looks up the stored time when it finishes.
const bool kRegistered = [] {
    for (const CDrawCase& c : kDrawCases) {
        benchmark::RegisterBenchmark(("DecodeThenBlend" + c.suffix()).c_str(), decodeThenBlend, c);
        benchmark::RegisterBenchmark(("DrawImageLayer" + c.suffix()).c_str(), drawImageLayer, c);
    }
    for (double factor : kResampleScales) {
        benchmark::RegisterBenchmark(("LanczosF64/" + scaleName(factor)).c_str(), lanczosReference, factor);
        benchmark::RegisterBenchmark(("Resample/" + scaleName(factor)).c_str(), resample, factor);
    }
    return true;
}();

} // namespace
