#pragma once
// An ideal delay for the tests of delay lines and latency alignment: what a delayed
// stream must be, computed from the whole input kept by the test: x[t - d], the fill
// value before the start (or where the line could not keep the history), and during a
// fade the raised-cosine mix of the two delays computed with std::cos.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zek::test {

// A delay schedule of fades over an ideal history.
class CIdealDelay
{
public:
    struct Fade
    {
        int64_t start;  // first sample of the fade
        int32_t from;
        int32_t to;
    };

    CIdealDelay(int32_t delay, int32_t fadeLength) : mInitial(delay), mFadeLength(fadeLength) {}

    void addFade(int64_t start, int32_t from, int32_t to) { mFades.push_back({start, from, to}); }
    // From now on the delay is this, without a fade (a change before the line ran).
    void jump(int64_t start, int32_t to) { mJumps.push_back({start, to, to}); }
    // From sample `at` on, samples before index first are no longer held by the line
    // and read as fill.
    void forgetBefore(int64_t first, int64_t at)
    {
        mForgottenBefore = first;
        mForgottenAt = at;
    }

    double sample(const std::vector<double>& x, int64_t t, int32_t delay, double fill) const
    {
        const int64_t i = t - delay;
        if (i < 0 || (t >= mForgottenAt && i < mForgottenBefore))
            return fill;
        return x[size_t(i)];
    }

    double expected(const std::vector<double>& x, int64_t t, double fill) const
    {
        int32_t delay = mInitial;
        for (const Fade& jump : mJumps) {
            if (t >= jump.start)
                delay = jump.to;
        }
        for (const Fade& fade : mFades) {
            if (t < fade.start)
                break;
            if (t < fade.start + mFadeLength) {
                const double w = 0.5 * std::cos(std::numbers::pi * double(t - fade.start) / double(mFadeLength));
                return (w + 0.5) * sample(x, t, fade.from, fill) + (0.5 - w) * sample(x, t, fade.to, fill);
            }
            delay = fade.to;
        }
        return sample(x, t, delay, fill);
    }

private:
    int32_t mInitial;
    int32_t mFadeLength;
    std::vector<Fade> mFades;
    std::vector<Fade> mJumps;
    int64_t mForgottenBefore = 0;
    int64_t mForgottenAt = 0;
};

} // namespace zek::test
