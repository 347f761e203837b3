// The Lanczos resampler: kernels per quantised phase, tap tables per axis, and the
// two-pass scaling in strips of output rows.
//
// Roads through CImageResampler::resample, in order:
//  1. Arguments checked; nothing is written when they are unusable.
//  2. An empty source gives zero rows.
//  3. Steps and starts settled (pixel-centre shift for steps of 0 or more), filters set
//     up (the horizontal one shares the vertical one when the steps are equal), tap
//     tables built.
//  4. Per strip of output rows: each source column is copied as floats into the column
//     buffer (edge rows repeated) and filtered vertically into the strip buffer, one
//     padded row per output row; then each strip row gets its edge columns repeated,
//     is filtered horizontally into the column buffer and stored as bytes.

#include "Other/CImageResampler.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zek {

namespace {

// Bounds that keep the buffers of absurd requests from exploding: at most this many
// samples on each side of a tap's centre, and padded rows or columns this long.
constexpr int32_t kMaxHalf = 512;
constexpr double kMaxPaddedSamples = double(1 << 26);
// Floats of slack after every buffer.
constexpr int64_t kSlackFloats = 16;
// The working set a strip aims at, in bytes.
constexpr double kStripBudget = 5500000.0;

int32_t halfOf(double lobes, double step)
{
    const double cutoff = step > 1.0 ? 1.0 / step : 1.0;
    const double half = std::ceil(lobes / cutoff);
    return half > double(kMaxHalf) ? kMaxHalf + 1 : int32_t(half);
}

// The channels sums of kernel[i] * samples[i] over n = taps * channels floats, the
// channels interleaved. The products are gathered in four lanes (i mod 4), which is
// one lane set per channel for 1, 2 and 4 channels.
inline void dot(const float* kernel, const float* samples, int32_t n, int32_t channels, float* out)
{
    if (channels == 3) {
        float acc[3] = {0.0f, 0.0f, 0.0f};
        for (int32_t i = 0; i < n; i += 3) {
            acc[0] += kernel[i] * samples[i];
            acc[1] += kernel[i + 1] * samples[i + 1];
            acc[2] += kernel[i + 2] * samples[i + 2];
        }
        out[0] = acc[0];
        out[1] = acc[1];
        out[2] = acc[2];
        return;
    }
    float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        lane[0] += kernel[i] * samples[i];
        lane[1] += kernel[i + 1] * samples[i + 1];
        lane[2] += kernel[i + 2] * samples[i + 2];
        lane[3] += kernel[i + 3] * samples[i + 3];
    }
    for (; i < n; ++i)
        lane[i & 3] += kernel[i] * samples[i];
    switch (channels) {
    case 1:
        out[0] = (lane[0] + lane[1]) + (lane[2] + lane[3]);
        break;
    case 2:
        out[0] = lane[0] + lane[2];
        out[1] = lane[1] + lane[3];
        break;
    default:
        out[0] = lane[0];
        out[1] = lane[1];
        out[2] = lane[2];
        out[3] = lane[3];
        break;
    }
}

// Restores the floating-point rounding mode on the way out.
class CRoundToNearest
{
public:
    CRoundToNearest() : mSaved(std::fegetround())
    {
        if (mSaved != FE_TONEAREST)
            std::fesetround(FE_TONEAREST);
    }
    ~CRoundToNearest()
    {
        if (mSaved != FE_TONEAREST)
            std::fesetround(mSaved);
    }
    CRoundToNearest(const CRoundToNearest&) = delete;
    CRoundToNearest& operator=(const CRoundToNearest&) = delete;

private:
    int mSaved;
};

} // namespace

// ---- CSincFilter ---------------------------------------------------------------------

CImageResampler::CSincFilter::~CSincFilter()
{
    for (float* block : mBlocks)
        CZekMemAllocator::free(block);
}

bool CImageResampler::CSincFilter::setup(int32_t channels, double lobes, double step)
{
    step = std::fabs(step);
    if (mTaps > 0 && channels == mChannels && lobes == mLobes && step == mStep)
        return false;
    mChannels = channels;
    mLobes = lobes;
    mStep = step;
    mCutoff = step > 1.0 ? 1.0 / step : 1.0;
    mA = mCutoff * std::numbers::pi;
    mB = mA / lobes;
    mSupport = lobes / mCutoff;
    mHalf = int32_t(std::ceil(lobes / mCutoff));
    mTaps = 2 * mHalf;
    mKernelStride = (mTaps * channels + 3) & ~3;
    std::fill(std::begin(mPhaseCache), std::end(mPhaseCache), nullptr);
    // Blocks made for shorter kernels cannot hold these.
    if (mKernelStride > mBlockStride) {
        for (float* block : mBlocks)
            CZekMemAllocator::free(block);
        mBlocks.clear();
        mBlockStride = mKernelStride;
    }
    mBlockIndex = 0;
    mBlockFill = 0;
    ++mGeneration;
    return true;
}

const float* CImageResampler::CSincFilter::kernelAt(double phase)
{
    int32_t index = int32_t(phase * kPhaseCount + 0.5);
    index = std::clamp(index, 0, kPhaseCount);
    if (const float* cached = mPhaseCache[index])
        return cached;
    if (mBlockFill == kKernelsPerBlock) {
        ++mBlockIndex;
        mBlockFill = 0;
    }
    if (mBlockIndex >= mBlocks.count()) {
        const size_t floats = size_t(kKernelsPerBlock) * size_t(mBlockStride) + size_t(kSlackFloats);
        mBlocks.add(static_cast<float*>(CZekMemAllocator::alloc(floats * sizeof(float))));
    }
    float* kernel = mBlocks[mBlockIndex] + size_t(mBlockFill) * size_t(mBlockStride);
    ++mBlockFill;
    computeKernel(kernel, 1.0 - double(index) / kPhaseCount);
    mPhaseCache[index] = kernel;
    return kernel;
}

void CImageResampler::CSincFilter::computeKernel(float* kernel, double t) const
{
    // sin(a x) and sin(b x) along x = x0 + j, stepped with sin((n + 1) u) = 2 cos(u)
    // sin(n u) - sin((n - 1) u).
    const double x0 = double(-mHalf) + t;
    const double cosA = std::cos(mA);
    const double cosB = std::cos(mB);
    double sinA = std::sin(mA * x0);
    double sinB = std::sin(mB * x0);
    double sinABefore = std::sin(mA * (x0 - 1.0));
    double sinBBefore = std::sin(mB * (x0 - 1.0));
    double sum = 0.0;
    for (int32_t j = 0; j < mTaps; ++j) {
        const double x = x0 + j;
        double weight;
        if (x < -mSupport || x > mSupport)
            weight = 0.0;
        else if (std::fabs(x) < 2.3e-13)
            weight = mA * mB;
        else
            weight = sinA * sinB / (x * x);
        kernel[j] = float(weight);
        sum += double(kernel[j]);
        const double nextA = 2.0 * cosA * sinA - sinABefore;
        const double nextB = 2.0 * cosB * sinB - sinBBefore;
        sinABefore = sinA;
        sinBBefore = sinB;
        sinA = nextA;
        sinB = nextB;
    }
    const double scale = 1.0 / sum;
    for (int32_t j = 0; j < mTaps; ++j)
        kernel[j] = float(double(kernel[j]) * scale);
    // One weight per interleaved sample, from the last backwards so nothing is
    // overwritten before it is read.
    if (mChannels > 1) {
        for (int32_t j = mTaps - 1; j >= 0; --j) {
            const float weight = kernel[j];
            for (int32_t c = mChannels - 1; c >= 0; --c)
                kernel[j * mChannels + c] = weight;
        }
    }
    for (int32_t i = mTaps * mChannels; i < mKernelStride; ++i)
        kernel[i] = 0.0f;
}

// ---- CTapTable -----------------------------------------------------------------------

void CImageResampler::CTapTable::build(int32_t sourceLength, int32_t count, CSincFilter& filter, double start)
{
    const double step = filter.step();
    if (count == mCount && sourceLength == mSourceLength && start == mStart && step == mStep &&
        &filter == mFilter && filter.generation() == mGeneration)
        return;
    mSourceLength = sourceLength;
    mCount = count;
    mStart = start;
    mStep = step;
    mFilter = &filter;
    mGeneration = filter.generation();

    const int64_t half = filter.half();
    const double last = start + double(count - 1) * step;
    mLead = int32_t(std::max<int64_t>(0, half - int64_t(std::floor(start)) - 1));
    mTrail = int32_t(std::max<int64_t>(0, half - sourceLength + int64_t(std::floor(last)) + 1));
    mEntries.setCount(count);
    for (int32_t k = 0; k < count; ++k) {
        const double p = start + double(k) * step;
        const double whole = std::floor(p);
        mEntries[k] = {filter.kernelAt(p - whole), int64_t(whole) + mLead - half + 1};
    }
}

// ---- CImageResampler ---------------------------------------------------------------

CImageResampler::CFloatBuffer::~CFloatBuffer()
{
    if (data)
        CZekMemAllocator::free(data);
}

float* CImageResampler::CFloatBuffer::ensure(int64_t floats)
{
    const int64_t needed = floats + kSlackFloats;
    if (needed > capacity) {
        if (data)
            CZekMemAllocator::free(data);
        data = static_cast<float*>(CZekMemAllocator::alloc(size_t(needed) * sizeof(float)));
        capacity = needed;
    }
    return data;
}

CImageResampler::~CImageResampler() = default;

void CImageResampler::dotVertical(const CTapTable::CEntry* entries, int32_t count, int32_t taps, int32_t channels,
                                  const float* column, float* out, int64_t outStride)
{
    const int32_t n = taps * channels;
    for (int32_t k = 0; k < count; ++k)
        dot(entries[k].kernel, column + entries[k].first * channels, n, channels, out + k * outStride);
}

void CImageResampler::dotHorizontal(const CTapTable::CEntry* entries, int32_t count, int32_t taps, int32_t channels,
                                    const float* row, float* out)
{
    const int32_t n = taps * channels;
    for (int32_t k = 0; k < count; ++k)
        dot(entries[k].kernel, row + entries[k].first * channels, n, channels, out + int64_t(k) * channels);
}

void CImageResampler::storeBytes(const float* values, uint8_t* out, int64_t count)
{
    CRoundToNearest nearest;
    for (int64_t i = 0; i < count; ++i) {
        const float v = values[i];
        const float held = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
        out[i] = uint8_t(std::nearbyint(held));
    }
}

int32_t CImageResampler::resample(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                                  uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                                  int32_t bytesPerPixel, const CParams* params)
{
    const CParams given = params ? *params : CParams{};
    if (!source || !destination || source == destination || sourceWidth < 0 || sourceHeight < 0 ||
        destinationWidth < 1 || destinationHeight < 1 || bytesPerPixel < 1 || bytesPerPixel > 4)
        return 0;
    if (!(given.lobes >= 2.0) || !std::isfinite(given.lobes) || !std::isfinite(given.stepX) ||
        !std::isfinite(given.stepY) || !std::isfinite(given.startX) || !std::isfinite(given.startY))
        return 0;
    const int32_t channels = bytesPerPixel;
    const int64_t sourcePitch = given.sourcePitch ? given.sourcePitch : int64_t(sourceWidth) * channels;
    const int64_t destinationPitch =
        given.destinationPitch ? given.destinationPitch : int64_t(destinationWidth) * channels;
    const int64_t rowBytes = int64_t(destinationWidth) * channels;

    if (sourceWidth == 0 || sourceHeight == 0) {
        for (int32_t k = 0; k < destinationHeight; ++k)
            std::memset(destination + k * destinationPitch, 0, size_t(rowBytes));
        return 1;
    }

    // Steps and starts of both axes.
    double stepX = given.stepX;
    double stepY = given.stepY;
    double startX = given.startX;
    double startY = given.startY;
    const auto settle = [](double& step, double& start, int32_t sourceSize, int32_t destinationSize) {
        if (step >= 0.0) {
            if (step == 0.0)
                step = double(sourceSize) / double(destinationSize);
            start += step * 0.5 - 0.5;
        } else {
            step = -step;
        }
    };
    settle(stepX, startX, sourceWidth, destinationWidth);
    settle(stepY, startY, sourceHeight, destinationHeight);
    const int32_t halfX = halfOf(given.lobes, stepX);
    const int32_t halfY = halfOf(given.lobes, stepY);
    if (halfX > kMaxHalf || halfY > kMaxHalf)
        return 0;
    // The padding the taps need before and after the source, before any is allocated.
    const auto padded = [](double start, double step, int32_t count, int32_t half, int32_t sourceSize) {
        const double last = start + double(count - 1) * step;
        const double lead = std::max(0.0, half - std::floor(start) - 1.0);
        const double trail = std::max(0.0, half - sourceSize + std::floor(last) + 1.0);
        return lead + sourceSize + trail;
    };
    if (padded(startX, stepX, destinationWidth, halfX, sourceWidth) > kMaxPaddedSamples ||
        padded(startY, stepY, destinationHeight, halfY, sourceHeight) > kMaxPaddedSamples)
        return 0;

    CSincFilter& verticalFilter = mVerticalFilter;
    verticalFilter.setup(channels, given.lobes, stepY);
    CSincFilter* horizontalFilter = &verticalFilter;
    if (stepX != stepY) {
        mHorizontalFilter.setup(channels, given.lobes, stepX);
        horizontalFilter = &mHorizontalFilter;
    }
    mVerticalTaps.build(sourceHeight, destinationHeight, verticalFilter, startY);
    mHorizontalTaps.build(sourceWidth, destinationWidth, *horizontalFilter, startX);

    const int32_t verticalTaps = verticalFilter.taps();
    const int32_t horizontalTaps = horizontalFilter->taps();
    const int64_t horizontalLead = mHorizontalTaps.lead();
    const int64_t paddedRow = (horizontalLead + sourceWidth + mHorizontalTaps.trail()) * channels;
    const int64_t paddedColumn = (int64_t(mVerticalTaps.lead()) + sourceHeight + mVerticalTaps.trail()) * channels;
    const double stripEstimate = kStripBudget * destinationHeight /
                                 (double(sourcePitch) * sourceHeight + 1.0 + 4.0 * destinationHeight * double(paddedRow));
    const int32_t stripRows =
        int32_t(std::min<double>(std::max(std::trunc(stripEstimate), 8.0), double(destinationHeight)));
    float* strip = mStrip.ensure(int64_t(stripRows) * paddedRow);
    float* column = mColumn.ensure(std::max(paddedColumn, int64_t(destinationWidth) * channels));

    const CTapTable::CEntry* rows = mVerticalTaps.entries();
    const CTapTable::CEntry* columns = mHorizontalTaps.entries();
    const int64_t verticalLead = mVerticalTaps.lead();
    for (int32_t k0 = 0; k0 < destinationHeight; k0 += stripRows) {
        const int32_t k1 = std::min(k0 + stripRows, destinationHeight);
        // The padded source rows this strip's taps read.
        const int64_t firstRow = rows[k0].first;
        const int64_t endRow = rows[k1 - 1].first + verticalTaps;
        for (int32_t x = 0; x < sourceWidth; ++x) {
            const uint8_t* sourceColumn = source + int64_t(x) * channels;
            for (int64_t i = firstRow; i < endRow; ++i) {
                const int64_t sourceRow = std::clamp<int64_t>(i - verticalLead, 0, sourceHeight - 1);
                const uint8_t* s = sourceColumn + sourceRow * sourcePitch;
                for (int32_t c = 0; c < channels; ++c)
                    column[i * channels + c] = float(s[c]);
            }
            dotVertical(rows + k0, k1 - k0, verticalTaps, channels, column, strip + (horizontalLead + x) * channels,
                        paddedRow);
        }
        for (int32_t k = k0; k < k1; ++k) {
            float* row = strip + int64_t(k - k0) * paddedRow;
            const float* firstPixel = row + horizontalLead * channels;
            const float* lastPixel = row + (horizontalLead + sourceWidth - 1) * channels;
            for (int64_t i = 0; i < horizontalLead; ++i)
                std::memcpy(row + i * channels, firstPixel, size_t(channels) * sizeof(float));
            for (int64_t i = horizontalLead + sourceWidth; i * channels < paddedRow; ++i)
                std::memcpy(row + i * channels, lastPixel, size_t(channels) * sizeof(float));
            dotHorizontal(columns, destinationWidth, horizontalTaps, channels, row, column);
            storeBytes(column, destination + k * destinationPitch, rowBytes);
        }
    }
    return 1;
}

} // namespace zek
