// Image-layer resampling: the filters' sizes, the byte conversion, the geometry of scaled
// copies worked out by hand, the resampler against a direct long-double Lanczos-3 on
// random pixels, and the cache of scaled copies (one copy per scale, also when eight
// threads ask at once; no copy for scales that are not numbers above 0).

#include "Other/CImageResampler.h"

#include "Other/CImageLayer.h"

#include "ImageTestSupport.h"
#include "support/RunDecoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <thread>

using namespace zek;
using namespace zek::test;

namespace {

using Geometry = CImageLayer::CScaledGeometry;

// A raw layer at scale 2 placed as given.
std::unique_ptr<CImageLayer> placedLayer(int width, int height, int offsetX, int offsetY, int alignment,
                                         int bytesPerPixel, const Bytes& pixels, int sampleValue = -1)
{
    auto layer = std::make_unique<CImageLayer>();
    // Slot 3 and scale 2.0 are fixed here because the copy tests expect colour slot 3 and treat
    // 2.0 as the layer's own scale. An empty vector is passed as a null pointer, so the geometry
    // tests can place a layer without any pixels.
    layer->setup(3, width, height, offsetX, offsetY, 5, 6, alignment, bytesPerPixel, sampleValue,
                 pixels.empty() ? nullptr : pixels.data(), bytesPerPixel * 8, 2.0, 0.0);
    return layer;
}

// Reads the layer's runs back to plain pixels, using the size and format the layer itself reports,
// so a copy whose header and runs disagree shows up as a decoding problem.
DecodedLayer decoded(const CImageLayer& layer)
{
    return decodeRuns(layer.pixelData(), layer.pixelDataSize(), layer.width(), layer.height(), layer.bytesPerPixel());
}

// ---- the long-double reference ----

using AxisTaps = std::vector<std::vector<std::pair<int, long double>>>;

// Lanczos-3 weights of one axis: output k is centred on source position start + k step;
// the cutoff is 1 / step when the step is above 1; taps beyond the edges read the edge.
AxisTaps lanczosAxis(int sourceSize, int count, long double start, long double step)
{
    const long double pi = std::numbers::pi_v<long double>;
    // Shrinking lowers the cutoff and widens the filter by the same factor. A step of 4/3 gives a
    // cutoff of 0.75 and a support of 4 source pixels each way; a step of 0.5 keeps the cutoff at
    // 1 and the support at 3.
    const long double cutoff = step > 1 ? 1 / step : 1;
    const long double support = 3 / cutoff;
    AxisTaps taps(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const long double p = start + k * step;
        long double sum = 0;
        // The range from floor to ceil can hold a tap too many at either end, which the distance
        // check drops. With p = -1/3 and support 4 it runs from -5 to 4, and the taps kept are -4
        // to 3, the eight that a step of 4/3 calls for.
        for (long i = long(std::floor(p - support)); i <= long(std::ceil(p + support)); ++i) {
            const long double x = i - p;
            if (std::fabs(x) > support)
                continue;
            const long double u = pi * cutoff * x;
            // The centre tap needs its own case because both quotients would be 0 / 0 there. The
            // second factor is the window, which falls to 0 at the support, so it makes no real
            // difference whether a tap exactly on the limit is kept.
            const long double w = x == 0 ? 1.0L : (std::sin(u) / u) * (std::sin(u / 3) / (u / 3));
            // Clamping the index instead of dropping the tap keeps its weight. Near an edge the
            // same source index is therefore listed several times, and the passes add up all its
            // entries.
            taps[size_t(k)].push_back({int(std::clamp<long>(i, 0, sourceSize - 1)), w});
            sum += w;
        }
        // The sampled weights do not add up to exactly 1, so they are divided by their sum.
        // Without this a flat area would change its value slightly from one output pixel to the
        // next.
        for (auto& tap : taps[size_t(k)])
            tap.second /= sum;
    }
    return taps;
}

// The scaled pixels, vertical pass first, rounded to nearest.
Bytes lanczosReference(const Bytes& source, int sourceWidth, int sourceHeight, int pitch, int bytesPerPixel,
                       int width, int height, long double startX, long double startY, long double stepX,
                       long double stepY)
{
    const AxisTaps rows = lanczosAxis(sourceHeight, height, startY, stepY);
    const AxisTaps columns = lanczosAxis(sourceWidth, width, startX, stepX);
    // The intermediate has the output's height but still the source's width, and its rows are
    // packed: the pitch applies only to reading the source. It stays in long double so that
    // nothing is rounded between the two passes.
    std::vector<long double> vertical(size_t(height) * sourceWidth * bytesPerPixel, 0);
    for (int k = 0; k < height; ++k)
        for (int x = 0; x < sourceWidth * bytesPerPixel; ++x)
            for (const auto& [row, w] : rows[size_t(k)])
                vertical[size_t(k) * sourceWidth * bytesPerPixel + x] += w * source[size_t(row) * pitch + x];
    Bytes out(size_t(width) * height * bytesPerPixel);
    for (int k = 0; k < height; ++k) {
        for (int j = 0; j < width; ++j) {
            for (int c = 0; c < bytesPerPixel; ++c) {
                long double v = 0;
                for (const auto& [column, w] : columns[size_t(j)])
                    v += w * vertical[(size_t(k) * sourceWidth + column) * bytesPerPixel + c];
                // The filter has negative lobes, so a sharp edge can push the sum below 0 or above
                // 255; the clamp must come before the narrowing to a byte. lround takes halves
                // away from zero, while the resampler's byte conversion takes them to even, so
                // 126.5 is 127 here and 126 there. The comparison therefore allows a difference of
                // 1.
                out[(size_t(k) * width + j) * bytesPerPixel + c] = uint8_t(std::lround(std::clamp<long double>(v, 0, 255)));
            }
        }
    }
    return out;
}

// Takes the low byte of each draw. The generator is passed by reference and moves on by one draw
// per byte, so adding or moving a call changes all the random data that follows it in the same
// test.
Bytes randomBytes(size_t count, std::mt19937& random)
{
    Bytes out(count);
    for (uint8_t& b : out)
        b = uint8_t(random());
    return out;
}

} // namespace

// ---- filters and bytes -----------------------------------------------------------------

TEST(SincFilter, CutoffSupportAndTapsFollowTheStep)
{
    struct Case { const char* name; double step; double cutoff; double support; int taps; };
    // The columns follow one rule for 3 lobes: the cutoff is 1 / step but at most 1, the support
    // is 3 / cutoff, and the taps are twice the support. For a step of 3 that is 1/3, 9 and 18.
    const Case cases[] = {
        {"halving: cutoff 0.5, support 6, 12 taps", 2.0, 0.5, 6.0, 12},
        {"doubling: cutoff 1, support 3, 6 taps", 0.5, 1.0, 3.0, 6},
        {"same size", 1.0, 1.0, 3.0, 6},
        {"0.75 of the size", 4.0 / 3.0, 0.75, 4.0, 8},
        {"a third", 3.0, 1.0 / 3.0, 9.0, 18},
        {"a negative step counts as its size", -2.0, 0.5, 6.0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int channels : {1, 2, 3, 4}) {
            // A new filter for each channel count, so that the first setup has something to change
            // and must return true.
            CImageResampler::CSincFilter filter;
            EXPECT_TRUE(filter.setup(channels, 3.0, c.step));
            EXPECT_FALSE(filter.setup(channels, 3.0, c.step)) << "the same set-up changes nothing";
            EXPECT_DOUBLE_EQ(filter.cutoff(), c.cutoff);
            EXPECT_DOUBLE_EQ(filter.support(), c.support);
            EXPECT_EQ(filter.taps(), c.taps);
            EXPECT_EQ(filter.half(), c.taps / 2);
            // The stride is counted in floats and rounded up to a multiple of 4. With 6 taps and 3
            // channels the weights fill 18 floats, so the stride is at least 20 and the floats
            // from 18 on are padding.
            EXPECT_EQ(filter.kernelStride() % 4, 0);
            EXPECT_GE(filter.kernelStride(), c.taps * channels);
            for (double phase : {0.0, 0.25, 0.5, 0.9995}) {
                const float* kernel = filter.kernelAt(phase);
                // This compares addresses, not weights: the second request for a phase has to
                // return the kernel already stored.
                EXPECT_EQ(filter.kernelAt(phase), kernel) << "a phase is computed once";
                for (int ch = 0; ch < channels; ++ch) {
                    double sum = 0;
                    for (int j = 0; j < c.taps; ++j) {
                        sum += kernel[j * channels + ch];
                        EXPECT_EQ(kernel[j * channels + ch], kernel[j * channels]) << "repeated per channel";
                    }
                    // The weights are floats, so their sum reaches 1 only to within float
                    // rounding.
                    EXPECT_NEAR(sum, 1.0, 1e-6) << "phase " << phase;
                }
                // The padding has to be zero, so that code which runs over the whole stride adds
                // nothing from beyond the last tap.
                for (int i = c.taps * channels; i < filter.kernelStride(); ++i)
                    EXPECT_EQ(kernel[i], 0.0f);
            }
            // Phase 0 puts the nearest tap (half - 1) at distance 0: the largest weight.
            const float* centred = filter.kernelAt(0.0);
            for (int j = 0; j < c.taps; ++j)
                EXPECT_LE(centred[j * channels], centred[(c.taps / 2 - 1) * channels]);
        }
    }
}

TEST(ImageResampler, BytesAreClampedAndRoundedTiesToEven)
{
    struct Case { const char* name; float value; uint8_t byte; };
    // The ties show the rule: 126.5 and 254.5 go down and 127.5 goes up, each to the even
    // neighbour. Values out of range end at 0 or 255, and a value that is not a number becomes 0.
    const Case cases[] = {
        {"127.5 up to even", 127.5f, 128}, {"126.5 down to even", 126.5f, 126}, {"128.5", 128.5f, 128},
        {"0.49", 0.49f, 0},                {"254.5", 254.5f, 254},             {"254.51", 254.51f, 255},
        {"above 255", 300.0f, 255},        {"below 0", -3.0f, 0},              {"-0.4", -0.4f, 0},
        {"not a number", std::nanf(""), 0},
    };
    // Whatever rounding mode the caller left, the conversion rounds to nearest and leaves
    // the caller's mode in place.
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // 99 is not an expected result in the table, so a conversion that writes nothing
            // cannot pass.
            uint8_t byte = 99;
            CImageResampler::storeBytes(&c.value, &byte, 1);
            EXPECT_EQ(byte, c.byte) << "mode " << mode;
        }
        EXPECT_EQ(std::fegetround(), mode);
    }
    // The rounding mode belongs to the thread and outlives the test, so it is put back for the
    // tests that run afterwards.
    std::fesetround(FE_TONEAREST);
}

TEST(ImageResampler, ArgumentsThatCannotBeScaledLeaveTheDestination)
{
    const Bytes source(16, 50);
    CImageResampler::CParams fewLobes;
    fewLobes.lobes = 1.9;
    CImageResampler::CParams infiniteStep;
    infiniteStep.stepX = std::numeric_limits<double>::infinity();
    CImageResampler::CParams nanStart;
    nanStart.startY = std::nan("");
    CImageResampler::CParams hugeStep;
    // With 3 lobes a step of 1,000,000 would need a support of 3,000,000 source pixels and
    // 6,000,000 taps.
    hugeStep.stepX = 1e6;
    struct Case { const char* name; bool nullSource; int sw, sh, dw, dh, bytes; const CImageResampler::CParams* params; };
    const Case cases[] = {
        {"null source", true, 4, 4, 2, 2, 1, nullptr},
        {"negative source width", false, -1, 4, 2, 2, 1, nullptr},
        {"negative source height", false, 4, -1, 2, 2, 1, nullptr},
        {"destination width 0", false, 4, 4, 0, 2, 1, nullptr},
        {"destination height 0", false, 4, 4, 2, 0, 1, nullptr},
        {"5 bytes per pixel", false, 2, 2, 2, 2, 5, nullptr},
        {"lobes below 2", false, 4, 4, 2, 2, 1, &fewLobes},
        {"an infinite step", false, 4, 4, 2, 2, 1, &infiniteStep},
        {"a start that is not a number", false, 4, 4, 2, 2, 1, &nanStart},
        {"a step too long to filter", false, 4, 4, 2, 2, 1, &hugeStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new resampler, so a filter set up for one case cannot influence the
        // next.
        CImageResampler resampler;
        // 64 bytes are more than any case asks for; the largest, 2 x 2 pixels of 5 bytes, is 20.
        // Comparing the whole buffer also catches writes past the requested area.
        Bytes destination(64, 0xAB);
        EXPECT_EQ(resampler.resample(c.nullSource ? nullptr : source.data(), c.sw, c.sh, destination.data(), c.dw,
                                     c.dh, c.bytes, c.params),
                  0);
        EXPECT_EQ(destination, Bytes(64, 0xAB));
    }
    CImageResampler resampler;
    Bytes same(16, 1);
    // The vertical and horizontal passes read source pixels that earlier output would already have
    // replaced, so scaling a buffer onto itself is refused even when the sizes match.
    EXPECT_EQ(resampler.resample(same.data(), 2, 2, same.data(), 2, 2, 4), 0) << "source and destination the same";
}

TEST(ImageResampler, EmptySourcesGiveZeroRows)
{
    const Bytes source(8, 200);
    // One axis is empty at a time. Unlike a negative size, a size of 0 is a valid request: the
    // call returns 1 and clears the destination pixels.
    for (auto [width, height] : {std::pair{0, 4}, std::pair{4, 0}}) {
        CImageResampler resampler;
        // 3 x 2 pixels of 2 bytes with a pitch of 8: the two bytes after each row stay.
        Bytes destination(16, 0xAB);
        CImageResampler::CParams params;
        params.destinationPitch = 8;
        EXPECT_EQ(resampler.resample(source.data(), width, height, destination.data(), 3, 2, 2, &params), 1);
        EXPECT_EQ(destination, (Bytes{0, 0, 0, 0, 0, 0, 0xAB, 0xAB, 0, 0, 0, 0, 0, 0, 0xAB, 0xAB}));
    }
}

TEST(ImageResampler, MatchesALongDoubleLanczos3)
{
    // Random pixels of every format and assorted sizes, at the geometry of layer copies
    // (negative steps, starts as given) and with steps of 0 or more (pixel-centre shift),
    // one with padded source rows; every byte within 1 of the reference.
    std::mt19937 random(109);
    // One resampler serves all attempts, so the comparison also covers going from one step, pixel
    // format or size to another with the same object.
    CImageResampler resampler;
    int compared = 0;
    for (int attempt = 0; attempt < 60; ++attempt) {
        const int bytesPerPixel = attempt % 3 == 0 ? 1 : attempt % 3 == 1 ? 2 : 4;
        const int width = 1 + int(random() % 40), height = 1 + int(random() % 30);
        const Bytes pixels = randomBytes(size_t(width) * height * bytesPerPixel, random);
        const double scales[] = {1.0, 1.5, 0.6, 3.0, 4.0, 2.5};
        // The scales repeat every 6 attempts and the formats every 3, so each scale stays with one
        // format: 1.0 and 3.0 with 1 byte, 1.5 and 4.0 with 2, 0.6 and 2.5 with 4. Keep this in
        // mind when changing either list.
        const double scale = scales[attempt % 6];
        // The offsets run from -4 to 4 and the alignment takes all values of its four low bits,
        // which gives starts on both sides of 0.
        auto layer = placedLayer(width, height, int(random() % 9) - 4, int(random() % 9) - 4, int(random() % 16),
                                 bytesPerPixel, pixels);
        Geometry g;
        ASSERT_TRUE(layer->getScaledGeometry(scale, g));
        SCOPED_TRACE(testing::Message() << "attempt " << attempt << ": " << width << " x " << height << " x "
                                        << bytesPerPixel << " at " << scale);
        CImageResampler::CParams params;
        // The sign selects how the start is read. The geometry's start already holds the
        // pixel-centre shift, so the step is negated to have the start used as given; a positive
        // step would add the shift a second time. The reference takes the plain positive step.
        params.stepX = params.stepY = -g.step;
        params.startX = g.startX;
        params.startY = g.startY;
        Bytes out(size_t(g.width) * g.height * bytesPerPixel);
        ASSERT_EQ(resampler.resample(pixels.data(), width, height, out.data(), g.width, g.height, bytesPerPixel, &params),
                  1);
        const Bytes expected = lanczosReference(pixels, width, height, width * bytesPerPixel, bytesPerPixel, g.width,
                                                g.height, g.startX, g.startY, g.step, g.step);
        for (size_t i = 0; i < out.size(); ++i, ++compared)
            ASSERT_LE(std::abs(int(out[i]) - int(expected[i])), 1) << "byte " << i;
    }
    for (int attempt = 0; attempt < 12; ++attempt) {
        const int bytesPerPixel = 1 + attempt % 4;
        const int width = 2 + int(random() % 30), height = 2 + int(random() % 30);
        // Three extra bytes end each source row and are filled with random values too, so a
        // resampler that ignored the pitch or read into the padding would miss the reference.
        const int pitch = width * bytesPerPixel + 3;
        const Bytes pixels = randomBytes(size_t(pitch) * height, random);
        const int outWidth = 1 + int(random() % 50), outHeight = 1 + int(random() % 50);
        SCOPED_TRACE(testing::Message() << "step 0: " << width << " x " << height << " to " << outWidth << " x "
                                        << outHeight);
        CImageResampler::CParams params;
        params.sourcePitch = pitch;
        params.stepY = attempt % 2 ? 0.7 : 0.0;  // 0: source size over destination size
        params.startX = 0.25;
        // stepX is left unset, so it follows from the sizes: 30 source columns to 15 output
        // columns is a step of 2.
        const long double stepX = (long double)width / outWidth;
        const long double stepY = params.stepY > 0 ? 0.7L : (long double)height / outHeight;
        Bytes out(size_t(outWidth) * outHeight * bytesPerPixel);
        ASSERT_EQ(resampler.resample(pixels.data(), width, height, out.data(), outWidth, outHeight, bytesPerPixel,
                                     &params),
                  1);
        // For steps that are not negative the resampler adds step / 2 - 0.5 to the start, which
        // lines up pixel centres. With a step of 2 and the start 0.25 the first output column is
        // centred on 0.25 + 1 - 0.5 = 0.75. The reference adds nothing itself, so the shift is
        // worked out here.
        const Bytes expected = lanczosReference(pixels, width, height, pitch, bytesPerPixel, outWidth, outHeight,
                                                0.25L + stepX / 2 - 0.5L, stepY / 2 - 0.5L, stepX, stepY);
        for (size_t i = 0; i < out.size(); ++i, ++compared)
            ASSERT_LE(std::abs(int(out[i]) - int(expected[i])), 1) << "byte " << i;
    }
    // Guards against the loops comparing next to nothing, for example after a change to the sizes.
    EXPECT_GT(compared, 10000);
}

// ---- geometry --------------------------------------------------------------------------

TEST(ImageLayerGeometry, WorkedByHand)
{
    // Layers at scale 2. At 1.5: f = 0.75, step 4/3. Width 10 at offset 3: offset
    // floor(2.25) = 2, start 2 * 4/3 - 3 = -1/3, extent (10 + 1/3) * 0.75 = 7.75, width 8;
    // the pixel-centre shift 4/3 * 0.5 - 0.5 = 1/6 gives -1/6. Height 6 at -5: offset
    // floor(-3.75) = -4, start -16/3 + 5 = -1/3, extent 4.75, height 5, start -1/6.
    // Centred adds 0.5 * 4/3 * 0.25 = 1/6; at the end adds 4/3 * 0.25 = 1/3.
    // At 1.0: f = 0.5, step 2. Width 7 at offset 1: offset 0, start -1, extent 4, width 4,
    // start -1 + 0.5 = -0.5. Height 5 at 0: extent 2.5, height 3, start 0.5.
    // At 2.000000002: f = 1.000000001; width 3 gives the extent 3.000000003, cut to
    // 1/128 pixel: 3, not 4.
    struct Case
    {
        const char* name;
        int width, height, offsetX, offsetY, alignment;
        double scale;
        Geometry expected;
    };
    // In the alignment, 1 centres and 2 moves to the end horizontally, 4 and 8 do the same
    // vertically. In the last case a width of 0 still gives one column: the offset is floor(0.75)
    // = 0, the start 0 - 1 = -1, and the extent (0 + 1) * 0.75 = 0.75 is rounded up to 1.
    const Case cases[] = {
        {"own scale", 10, 6, 3, -5, 5, 2.0, {10, 6, 3, -5, 0.0, 0.0, 1.0}},
        {"1.5, alignment 0", 10, 6, 3, -5, 0, 1.5, {8, 5, 2, -4, -1.0 / 6, -1.0 / 6, 4.0 / 3}},
        {"1.5, centred both ways", 10, 6, 3, -5, 1 | 4, 1.5, {8, 5, 2, -4, 0.0, 0.0, 4.0 / 3}},
        {"1.5, at the ends", 10, 6, 3, -5, 2 | 8, 1.5, {8, 5, 2, -4, 1.0 / 6, 1.0 / 6, 4.0 / 3}},
        {"1.5, centred horizontally only", 10, 6, 3, -5, 1, 1.5, {8, 5, 2, -4, 0.0, -1.0 / 6, 4.0 / 3}},
        {"1.0", 7, 5, 1, 0, 0, 1.0, {4, 3, 0, 0, -0.5, 0.5, 2.0}},
        {"extent cut to 1/128 pixel", 3, 3, 0, 0, 0, 2.000000002, {3, 3, 0, 0, -5e-10, -5e-10, 1.0 / 1.000000001}},
        {"width 0", 0, 4, 1, 0, 0, 1.5, {1, 3, 0, 0, -1.0 + 1.0 / 6, 1.0 / 6, 4.0 / 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = placedLayer(c.width, c.height, c.offsetX, c.offsetY, c.alignment, 1, {});
        Geometry g;
        ASSERT_TRUE(layer->getScaledGeometry(c.scale, g));
        EXPECT_EQ(g.width, c.expected.width);
        EXPECT_EQ(g.height, c.expected.height);
        EXPECT_EQ(g.offsetX, c.expected.offsetX);
        EXPECT_EQ(g.offsetY, c.expected.offsetY);
        // The tolerance has to stay well below 5e-10, the start expected in the case of the cut
        // extent, or that shift could not be told from 0.
        EXPECT_NEAR(g.startX, c.expected.startX, 1e-12);
        EXPECT_NEAR(g.startY, c.expected.startY, 1e-12);
        EXPECT_NEAR(g.step, c.expected.step, 1e-12);
    }
}

TEST(ImageLayerGeometry, CopiesThatCannotExistAreRefused)
{
    // The size is chosen for the last case: scale 50 enlarges 25 times, to 25,000 x 25,000 pixels
    // of 4 bytes, which is 2,500,000,000 bytes and above 2,147,483,647. Each side alone would
    // still fit.
    auto layer = placedLayer(1000, 1000, 0, 0, 0, 4, {});
    struct Case { const char* name; double scale; };
    const Case cases[] = {
        {"not a number", std::nan("")}, {"infinite", std::numeric_limits<double>::infinity()},
        {"zero", 0.0},                  {"negative", -2.0},
        {"sides beyond 32 bits", 1e12}, {"raw bytes beyond 2^31 - 1", 50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry g;
        // A marker: a refused request must leave the caller's geometry as it was.
        g.width = 77;
        EXPECT_FALSE(layer->getScaledGeometry(c.scale, g));
        EXPECT_EQ(g.width, 77);
        EXPECT_EQ(layer->resample(c.scale), nullptr);
    }
    // Refusals must not leave entries behind in the cache either.
    EXPECT_EQ(layer->scaledCopies().count(), 0);
}

// ---- scaled copies -------------------------------------------------------------------

TEST(ImageResampling, RunLengthLayersAreTheirOwnCopies)
{
    std::unique_ptr<CImageLayer> layer(runLayer(0, 4, 3, 2, patternPixels(4, 3, 2, 1)));
    // The result can be the layer itself, which the unique_ptr above owns, so a caller must not
    // delete what resample returns.
    EXPECT_EQ(layer->resample(1.5), layer.get());
    EXPECT_EQ(layer->resample(2.0), layer.get());
    EXPECT_EQ(layer->scaledCopies().count(), 0);
}

TEST(ImageResampling, OneCopyPerScale)
{
    auto layer = placedLayer(9, 7, 1, 2, 0, 2, patternPixels(9, 7, 2, 5));
    CImageLayer* first = layer->resample(1.5);
    ASSERT_NE(first, nullptr);
    // Equal pointers show that the stored copy is returned; an equal copy made anew would fail
    // here.
    EXPECT_EQ(layer->resample(1.5), first);
    CImageLayer* other = layer->resample(1.0);
    EXPECT_NE(other, first);
    EXPECT_EQ(layer->resample(1.0), other);
    // Four requests at two scales leave two entries.
    EXPECT_EQ(layer->scaledCopies().count(), 2);
}

TEST(ImageResampling, OwnScaleKeepsGeometryAndPixels)
{
    for (int bytesPerPixel : {1, 2, 4}) {
        SCOPED_TRACE(bytesPerPixel);
        const Bytes pixels = patternPixels(13, 6, bytesPerPixel, 7);
        // Alignment 9 centres horizontally and moves to the end vertically. At the layer's own
        // scale there is no slack to share out, so the offsets must come back unchanged.
        auto layer = placedLayer(13, 6, -2, 4, 9, bytesPerPixel, pixels, 123);
        const CImageLayer* copy = layer->resample(2.0);
        ASSERT_NE(copy, nullptr);
        // The source layer is raw and its copy is run-length coded, so even at the layer's own
        // scale a separate layer is made.
        EXPECT_TRUE(copy->isRunLength());
        EXPECT_EQ(copy->width(), 13);
        EXPECT_EQ(copy->height(), 6);
        EXPECT_EQ(copy->offsetX(), -2);
        EXPECT_EQ(copy->offsetY(), 4);
        EXPECT_EQ(copy->scale(), 2.0);
        EXPECT_EQ(copy->invScale(), 0.5);
        EXPECT_EQ(copy->alignment(), 9);
        EXPECT_EQ(copy->colorSlot(), 3);
        EXPECT_EQ(copy->bytesPerPixel(), bytesPerPixel);
        EXPECT_EQ(copy->sampleValue(), 123);
        const auto coded = originRunLayer(13, 6, bytesPerPixel, pixels);
        // The coded data is compared, not the decoded pixels, so a different split into runs would
        // fail as well.
        EXPECT_EQ(layerData(*copy), layerData(*coded));
    }
}

TEST(ImageResampling, CopiesCarryTheHeaderAndTheirSampleValue)
{
    std::mt19937 random(5);
    const Bytes pixels = randomBytes(20 * 11 * 4, random);
    for (int sampleValue : {-1, 77}) {
        SCOPED_TRACE(sampleValue);
        auto layer = placedLayer(20, 11, 3, -1, 6, 4, pixels);
        // A value of 0 or more is handed on to the copy as it is; a negative one makes the copy
        // work out its own from the scaled pixels.
        layer->setSampleValue(sampleValue);  // negative: left to the copy
        const CImageLayer* copy = layer->resample(1.5);
        ASSERT_NE(copy, nullptr);
        Geometry g;
        // By the geometry rules this is 16 x 9: the width is (20 + 1/3) * 0.75 = 15.25 rounded up,
        // the height (11 + 1/3) * 0.75 = 8.5 rounded up. Rows and columns 1 to 6, read below for
        // the mean, therefore lie inside the copy.
        ASSERT_TRUE(layer->getScaledGeometry(1.5, g));
        EXPECT_EQ(copy->width(), g.width);
        EXPECT_EQ(copy->height(), g.height);
        EXPECT_EQ(copy->offsetX(), g.offsetX);
        EXPECT_EQ(copy->offsetY(), g.offsetY);
        EXPECT_EQ(copy->scale(), 1.5);
        EXPECT_EQ(copy->invScale(), 1.0 / 1.5);
        EXPECT_EQ(copy->alignment(), 6);
        EXPECT_EQ(copy->colorSlot(), 3);
        EXPECT_EQ(copy->extraWidth(), 0);
        // The scaled raw pixels, then the sample value rule: the mean of byte 0 over rows
        // and columns 1 to 6, halves up.
        CImageResampler resampler;
        CImageResampler::CParams params;
        // Negated for the same reason as in the reference comparison: the start is to be used as
        // given.
        params.stepX = params.stepY = -g.step;
        params.startX = g.startX;
        params.startY = g.startY;
        Bytes raw(size_t(g.width) * g.height * 4);
        ASSERT_EQ(resampler.resample(pixels.data(), 20, 11, raw.data(), g.width, g.height, 4, &params), 1);
        int sum = 0;
        for (int y = 1; y <= 6; ++y)
            for (int x = 1; x <= 6; ++x)
                sum += raw[(size_t(y) * g.width + x) * 4];
        // The mean is over 6 x 6 = 36 pixels, and floor(mean + 0.5) takes halves up: a sum of 4590
        // is a mean of 127.5 and gives 128.
        EXPECT_EQ(copy->sampleValue(), sampleValue >= 0 ? sampleValue : int(std::floor(sum / 36.0 + 0.5)));
        // The copy is the run form of those pixels.
        EXPECT_EQ(layerData(*copy), layerData(*originRunLayer(g.width, g.height, 4, raw)));
    }
}

TEST(ImageResampling, UniformLayersStayUniform)
{
    struct Case { const char* name; int bytesPerPixel; Bytes raw; Bytes drawn; };
    // Raw 4-byte pixels store blue first and the runs store red first, so bytes 0 and 2 change
    // places in the last two rows. The other formats keep their byte order.
    const Case cases[] = {
        {"coverage", 1, {200}, {200}},
        {"shade and alpha", 2, {90, 255}, {90, 255}},
        {"translucent shade", 2, {90, 100}, {90, 100}},
        {"colour, blue first when raw", 4, {10, 20, 30, 255}, {30, 20, 10, 255}},
        {"translucent colour", 4, {10, 20, 30, 128}, {30, 20, 10, 128}},
    };
    for (const Case& c : cases) {
        Bytes pixels;
        for (int i = 0; i < 17 * 12; ++i)
            pixels = concat(pixels, c.raw);
        auto layer = placedLayer(17, 12, 1, -3, 5, c.bytesPerPixel, pixels);
        // Since the weights add up to 1 and taps beyond the edges repeat the edge pixel, a single
        // colour has to survive every scale exactly, borders included; no tolerance is allowed
        // here.
        for (double scale : {0.5, 1.0, 1.5, 3.0, 4.0}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << scale);
            const CImageLayer* copy = layer->resample(scale);
            ASSERT_NE(copy, nullptr);
            const DecodedLayer pixelsDrawn = decoded(*copy);
            ASSERT_EQ(pixelsDrawn.problem, "");
            // Without this an empty copy would pass, as the loop below would have nothing to
            // check.
            ASSERT_GT(copy->width() * copy->height(), 0);
            for (int i = 0; i < copy->width() * copy->height(); ++i)
                ASSERT_EQ(Bytes(pixelsDrawn.pixels.begin() + i * c.bytesPerPixel,
                                pixelsDrawn.pixels.begin() + (i + 1) * c.bytesPerPixel),
                          c.drawn)
                    << "pixel " << i;
        }
    }
}

TEST(ImageResampling, EightThreadsAskingOneScaleGetOneCopy)
{
    auto layer = placedLayer(96, 80, 0, 0, 0, 4, patternPixels(96, 80, 4, 3));
    constexpr int kThreads = 8;
    // Each thread writes only its own element, so the results need no lock.
    CImageLayer* results[kThreads] = {};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Every thread waits until all eight have started, so that the requests overlap as far
            // as possible. The count must match the number of threads started, or the wait would
            // not end.
            while (ready.load() < kThreads) {
            }
            results[t] = layer->resample(1.25);
        });
    }
    // All threads must have finished before the results are read; the joins also make their writes
    // visible here.
    for (std::thread& thread : threads)
        thread.join();
    // Eight null results would be equal too, so the first is checked on its own.
    ASSERT_NE(results[0], nullptr);
    for (CImageLayer* result : results)
        EXPECT_EQ(result, results[0]);
    EXPECT_EQ(layer->scaledCopies().count(), 1);
}
