/*
 * Makes tiny pseudo-random offsets for audio blocks, alone or added to a signal. The block
 * functions differ only in the source they pass to one shared template, which advances the
 * caller's state as it draws words. A separate function scrambles a counter value into a starting
 * state.
 */
#include "Audio/DenormNoise.h"

namespace zek {

namespace {

constexpr uint64_t kStepC = 0xAAAAAAAAAAAAAAAAull;
constexpr uint64_t kStepB = 0x5555555555555555ull;
constexpr double kPartScale = 1.0 / 144115188075855872.0;  // 2^-57
constexpr double kPartOffset = 1.0 / 4398046511104.0;      // 2^-42

inline uint64_t swapHalves(uint64_t v) noexcept
{
    return (v << 32) | (v >> 32);
}

inline uint64_t nextWord(CDenormNoiseState& s) noexcept
{
    // 2b + 1 is odd, so multiplying by it modulo 2^64 is reversible and loses nothing of a.
    const uint64_t m = (2 * s.b + 1) * s.a;
    const uint64_t r = swapHalves(m);
    s.c += kStepC + r;
    s.b += kStepB + m;
    // Uses the c just updated, as the return uses the new b; another order gives another sequence.
    s.a = m ^ s.c;
    return r ^ s.b;
}

inline double part(uint64_t word, int shift) noexcept
{
    // The offset centres the range: a part of 0x8000 gives 2^-42 - 2^-42, exactly 0.
    return double((word >> shift) & 0xFFFF) * kPartScale - kPartOffset;
}

// destination[i] = source(i) + noise value i, one generator step per four samples.
template <class Source>
inline void writeNoise(CDenormNoiseState& state, double* destination, int32_t count, Source source) noexcept
{
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint64_t word = nextWord(state);
        destination[i] = source(i) + part(word, 0);
        destination[i + 1] = source(i + 1) + part(word, 16);
        destination[i + 2] = source(i + 2) + part(word, 32);
        destination[i + 3] = source(i + 3) + part(word, 48);
    }
    // A short tail still costs a whole step, so two calls of 2 samples advance the state twice,
    // one call of 4 only once.
    if (i < count) {
        const uint64_t word = nextWord(state);
        for (int shift = 0; i < count; ++i, shift += 16)
            destination[i] = source(i) + part(word, shift);
    }
}

} // namespace

void fillDenormNoise(CDenormNoiseState& state, double* samples, int32_t count) noexcept
{
    writeNoise(state, samples, count, [](int32_t) { return 0.0; });
}

void addDenormNoise(CDenormNoiseState& state, const double* source, double* destination, int32_t count) noexcept
{
    writeNoise(state, destination, count, [source](int32_t i) { return source[i]; });
}

void addDenormNoiseFloat(CDenormNoiseState& state, const float* source, double* destination, int32_t count) noexcept
{
    writeNoise(state, destination, count, [source](int32_t i) { return double(source[i]); });
}

CDenormNoiseState noiseStateFromCounter(uint64_t c) noexcept
{
    constexpr uint64_t K = kStepC;
    constexpr uint64_t L = kStepB;
    const uint64_t s = c + 1;
    const uint64_t r = swapHalves(s);
    const uint64_t m1 = (2 * c + K + 3) * ((r + K) ^ s);
    const uint64_t s1 = swapHalves(m1) + r;
    const uint64_t a1 = c + m1;
    const uint64_t m2 = (2 * a1 + L + 2) * ((s1 + L - 1) ^ m1);
    const uint64_t s2 = s1 + swapHalves(m2) - 2;
    const uint64_t a2 = a1 + m2;
    // From here each round is a nextWord step with its output dropped: a2 stands for b, s2 for c
    // and m2 ^ s2 for a.
    const uint64_t m3 = (2 * a2 + 1) * (m2 ^ s2);
    const uint64_t s3 = swapHalves(m3) + s2 + K;
    const uint64_t a3 = a2 + m3 + L;
    const uint64_t m4 = (2 * a3 + 1) * (m3 ^ s3);
    const uint64_t s4 = swapHalves(m4) + s3 + K;
    const uint64_t a4 = a3 + m4 + L;
    return {m4 ^ s4, a4, s4};
}

} // namespace zek
