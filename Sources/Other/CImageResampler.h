#pragma once
// CImageResampler: the work context that scales raw image pixels with a separable
// windowed-sinc (Lanczos) filter in 32-bit floating point, vertical pass first. Image
// layers use it to make their scaled copies (CImageLayer::resample, Other/CImageLayer.h);
// idle contexts wait on the process-wide resampling list (Other/CResamplingRecordList.h)
// and keep their buffers, filters and tap tables for the next use.
//
// Sampling: output sample k of an axis is centred on source position p = start + k *
// step (source pixel i covers i - 0.5 .. i + 0.5). It is the sum over the taps j of
// kernel(phase)[j] * sample(floor(p) - half + 1 + j), where the phase p - floor(p) is
// quantised to 1/1000 and samples beyond the edges repeat the first or last row or
// column. Every kernel sums to 1. A filter of lobes L and step s (source pixels per
// output pixel) has cutoff c = 1 / s when s > 1, else 1; support L / c; half =
// ceil(L / c) and 2 * half taps; weight(x) = sin(a x) sin(b x) / x^2 with a = c * pi
// and b = a / L, the limit a * b at 0, and 0 beyond the support.
//
// Output floats become bytes clamped to 0..255 and rounded to nearest, ties to even.
//
// Threads: a context is used by one thread at a time. Allocation: pool blocks that grow
// to the largest job seen and are kept.

#include "Core/CArray.h"
#include "Core/CZekMemAllocator.h"
#include "Other/CResamplingRecordList.h"

#include <cstdint>

namespace zek {

class CImageResampler : public CZekMemAllocator, public CResamplingRecord
{
public:
    // Steps: source pixels per output pixel. A step of 0 or more is shifted to pixel
    // centres (start += step * 0.5 - 0.5), 0 standing for source size / output size; a
    // negative step is used as its absolute value with the start as given.
    struct CParams
    {
        int32_t sourcePitch = 0;       // bytes from row to row; 0: width * bytes per pixel
        int32_t destinationPitch = 0;  // likewise
        double stepX = 0.0;
        double stepY = 0.0;
        double startX = 0.0;
        double startY = 0.0;
        double lobes = 3.0;
    };

    // The windowed-sinc kernels of one axis, computed per quantised phase on first use.
    class CSincFilter
    {
    public:
        static constexpr int32_t kPhaseCount = 1000;
        static constexpr int32_t kKernelsPerBlock = 256;

        CSincFilter() noexcept = default;
        ~CSincFilter();
        CSincFilter(const CSincFilter&) = delete;
        CSincFilter& operator=(const CSincFilter&) = delete;

        // Sets the filter up for channels interleaved samples (1 to 4), lobes and a step
        // (its absolute value). False, with nothing changed, when all three equal the
        // last set-up; else the cached kernels are dropped and true is returned.
        bool setup(int32_t channels, double lobes, double step);
        // The kernel of a phase in 0..1, computed on first use: kernelStride floats,
        // weight j repeated once per channel, zeros after taps * channels.
        const float* kernelAt(double phase);
        // Fills kernel with the weights of distance t from the nearest tap (x = j - half
        // + t for tap j), normalised to sum 1, repeated per channel.
        void computeKernel(float* kernel, double t) const;

        int32_t taps() const { return mTaps; }
        int32_t half() const { return mHalf; }
        double cutoff() const { return mCutoff; }
        double support() const { return mSupport; }
        int32_t channels() const { return mChannels; }
        int32_t kernelStride() const { return mKernelStride; }
        double step() const { return mStep; }
        // Grows at every set-up that changes the filter.
        uint32_t generation() const { return mGeneration; }

    private:
        int32_t mTaps = 0;
        double mA = 0.0;
        double mB = 0.0;
        double mCutoff = 0.0;
        double mSupport = 0.0;
        int32_t mHalf = 0;
        int32_t mKernelStride = 0;
        int32_t mChannels = 0;
        double mLobes = 0.0;
        double mStep = 0.0;
        uint32_t mGeneration = 0;
        // Kernel storage: blocks of kKernelsPerBlock kernels of mBlockStride floats.
        CArray<float*> mBlocks;
        int32_t mBlockStride = 0;   // the kernel stride the blocks were made for
        int32_t mBlockIndex = 0;    // the block being filled
        int32_t mBlockFill = 0;     // kernels in it
        const float* mPhaseCache[kPhaseCount + 1] = {};
    };

    // The taps of every output sample along one axis.
    class CTapTable
    {
    public:
        struct CEntry
        {
            const float* kernel;
            int64_t first;  // the padded sample of tap 0 (padded sample i is source i - lead)
        };

        CTapTable() noexcept = default;
        CTapTable(const CTapTable&) = delete;
        CTapTable& operator=(const CTapTable&) = delete;

        // Positions count outputs from start with the filter's step over a source of
        // sourceLength samples, and the padding they need: lead samples before the
        // source, trail after it. Nothing is done when nothing changed since the last
        // build (the filter's set-up included).
        void build(int32_t sourceLength, int32_t count, CSincFilter& filter, double start);
        // Forgets the last build.
        void invalidate() { mCount = -1; }

        int32_t lead() const { return mLead; }
        int32_t trail() const { return mTrail; }
        int32_t count() const { return mCount; }
        const CEntry* entries() const { return mEntries.data(); }

    private:
        int32_t mLead = 0;
        int32_t mTrail = 0;
        CArray<CEntry> mEntries;
        int32_t mSourceLength = -1;
        int32_t mCount = -1;
        double mStart = 0.0;
        double mStep = 0.0;
        const CSincFilter* mFilter = nullptr;
        uint32_t mGeneration = 0;
    };

    CImageResampler() noexcept = default;
    ~CImageResampler() override;

    // Scales source (sourceWidth x sourceHeight pixels of bytesPerPixel interleaved
    // bytes, 1 to 4) into destination (destinationWidth x destinationHeight). Returns 1
    // when the destination was written; 0, with the destination unchanged, when either
    // buffer is null, they are the same, a source size is negative, a destination size
    // below 1, bytesPerPixel outside 1..4, lobes below 2 or a step or start not finite.
    // A source of width or height 0 gives destination rows of zeros. Null params: all 0
    // and lobes 3.
    int32_t resample(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* destination,
                     int32_t destinationWidth, int32_t destinationHeight, int32_t bytesPerPixel,
                     const CParams* params = nullptr);

    // The vertical pass for count outputs: output k (channels floats at out + k *
    // outStride) is the sum of the kernel of entry k times column samples from the
    // entry's first padded sample on (channels interleaved floats per sample).
    static void dotVertical(const CTapTable::CEntry* entries, int32_t count, int32_t taps, int32_t channels,
                            const float* column, float* out, int64_t outStride);
    // The horizontal pass: output k (channels floats at out + k * channels) from the
    // padded row.
    static void dotHorizontal(const CTapTable::CEntry* entries, int32_t count, int32_t taps, int32_t channels,
                              const float* row, float* out);
    // Bytes from output floats: clamped to 0..255 (not a number gives 0), rounded to
    // nearest with ties to even.
    static void storeBytes(const float* values, uint8_t* out, int64_t count);

private:
    // A float buffer of at least floats (plus slack), 16-byte aligned, grown only.
    struct CFloatBuffer
    {
        float* data = nullptr;
        int64_t capacity = 0;
        float* ensure(int64_t floats);
        ~CFloatBuffer();
    };

    CFloatBuffer mStrip;
    CFloatBuffer mColumn;
    CSincFilter mVerticalFilter;
    CSincFilter mHorizontalFilter;
    CTapTable mVerticalTaps;
    CTapTable mHorizontalTaps;
};

} // namespace zek
