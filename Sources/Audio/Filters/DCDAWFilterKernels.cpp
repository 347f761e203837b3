// The DCDAW filter ops: first-order and biquad sections with gliding coefficient
// changes.

#include "Audio/Filters/DCDAWFilterKernels.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace zek::dcdaw {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Prepares a half cosine that falls from 0.5 towards -0.5 over length samples without calling cos
// for each one. fade is 0.5 cos(0) and fadePrev is the value one step earlier, 0.5 cos(-x),
// written as a sine. The old weight is 0.5 + fade and the new one 0.5 - fade: for a length of 4
// the old weights are 1, 0.854, 0.5 and 0.146, so the first sample still belongs wholly to the old
// coefficients.
void startCrossfade(CDCDAWCrossfade& crossfade, int32_t length) noexcept
{
    crossfade.remaining = length;
    if (length <= 0)
        return; // nothing to run: the target is never reached
    const double x = kPi / length;
    crossfade.fade = 0.5;
    crossfade.fadePrev = 0.5 * std::sin(kPi / 2 - x);
    crossfade.fadeMul = 2.0 * std::cos(x);
}

// Uses cos((i + 1)x) = 2 cos(x) cos(ix) - cos((i - 1)x). Each step needs the two values before it,
// so this must run exactly once per gliding sample, after the weights have been taken from fade.
inline void advanceCrossfade(CDCDAWCrossfade& crossfade) noexcept
{
    const double next = crossfade.fadeMul * crossfade.fade - crossfade.fadePrev;
    crossfade.fadePrev = crossfade.fade;
    crossfade.fade = next;
    --crossfade.remaining;
}

// ---- first order ----------------------------------------------------------------------

enum class FirstOrderOutput
{
    LowPass,      // s
    HighPass,     // x - s
    HighPassGain, // g (x - s)
};

// Turns the coefficients into a one-pole smoother s += k (x - s). With coefficients[2] = -0.9, k
// is 0.1 and s keeps 0.9 of itself for each sample. g rescales x - s to the designed high-pass
// gain: coefficients[1] = -0.95 gives g = 1.056, and the first output for a step of 1 is 1.056 x
// 0.9 = 0.95. Targets start equal to the current values, so no glide is under way.
void firstOrderInit(CDCDAWOpCall* call) noexcept
{
    auto* state = reinterpret_cast<CDCDAWFirstOrderState*>(call->data[0]);
    const double* coefficients = call->data[1];
    std::memset(static_cast<void*>(state), 0, sizeof(*state));
    state->k = coefficients[2] + 1.0;
    state->g = coefficients[1] / coefficients[2];
    state->kTarget = state->k;
    state->gTarget = state->g;
    state->transitionLength = transitionLength(kFirstOrderTransitionSeconds, call->value);
}

// Starts a glide to new coefficients and leaves s alone, so the signal carries on. During a
// running glide the target must not move, as that would make a jump; the new values wait as
// pending, and a further update replaces them, so only the latest is kept.
void firstOrderUpdate(CDCDAWOpCall* call) noexcept
{
    auto* state = reinterpret_cast<CDCDAWFirstOrderState*>(call->data[0]);
    const double* coefficients = call->data[1];
    const double k = coefficients[2] + 1.0;
    const double g = coefficients[1] / coefficients[2];
    if (state->crossfade.remaining > 0) {
        state->kPending = k;
        state->gPending = g;
        state->pendingFlag = 1;
        return;
    }
    state->kTarget = k;
    state->gTarget = g;
    startCrossfade(state->crossfade, state->transitionLength);
}

template <FirstOrderOutput Output>
inline double firstOrderOut(double x, double s, double g) noexcept
{
    if constexpr (Output == FirstOrderOutput::LowPass)
        return s;
    else if constexpr (Output == FirstOrderOutput::HighPass)
        return x - s;
    else
        return g * (x - s);
}

// Each pass of the outer loop runs either what is left of a glide or the steady rest of the block.
// With a transition of 4 samples just started and n = 10, 4 samples glide and 6 are steady; with
// an update pending it is 4, 4 and 2. The glide's position lives in the state, so it can continue
// over several calls.
template <FirstOrderOutput Output>
void firstOrderProcess(CDCDAWOpCall* call) noexcept
{
    const int32_t n = call->count;
    if (n <= 0)
        return;
    double* out = call->data[0];
    auto* state = reinterpret_cast<CDCDAWFirstOrderState*>(call->data[1]);
    const double* in = call->data[2];
    CDCDAWCrossfade& crossfade = state->crossfade;
    double s = state->s;
    int32_t i = 0;
    while (i < n) {
        if (crossfade.remaining > 0) {
            for (; i < n && crossfade.remaining > 0; ++i) {
                const double wOld = 0.5 + crossfade.fade;
                const double wNew = 0.5 - crossfade.fade;
                const double x = in[i];
                // A single state is enough here: k is blended for each sample and s moves on
                // continuously.
                s += (wOld * state->k + wNew * state->kTarget) * (x - s);
                out[i] = firstOrderOut<Output>(x, s, wOld * state->g + wNew * state->gTarget);
                advanceCrossfade(crossfade);
            }
            if (crossfade.remaining == 0) {
                // The target has to become the current value before a pending update replaces it,
                // because the next glide starts from there.
                state->k = state->kTarget;
                if constexpr (Output == FirstOrderOutput::HighPassGain)
                    state->g = state->gTarget;
                if (state->pendingFlag) {
                    state->kTarget = state->kPending;
                    state->gTarget = state->gPending;
                    state->pendingFlag = 0;
                    startCrossfade(crossfade, state->transitionLength);
                }
            }
            // Back to the test at the top, since a pending update may have started another glide
            // with samples of this block still to do.
            continue;
        }
        const double k = state->k;
        const double g = state->g;
        // Two samples per turn, with the first one's state in s0; the second depends on it, so the
        // order is fixed.
        for (; i + 1 < n; i += 2) {
            const double x0 = in[i];
            const double x1 = in[i + 1];
            const double s0 = s + k * (x0 - s);
            s = s0 + k * (x1 - s0);
            out[i] = firstOrderOut<Output>(x0, s0, g);
            out[i + 1] = firstOrderOut<Output>(x1, s, g);
        }
        // An odd number of steady samples leaves one over.
        if (i < n) {
            const double x = in[i];
            s += k * (x - s);
            out[i] = firstOrderOut<Output>(x, s, g);
            ++i;
        }
    }
    state->s = s;
}

// ---- biquads --------------------------------------------------------------------------

// Numerator shapes y(c, w, w1, w2) of the process ops.
struct CommonShape
{
    static double y(const double* c, double w, double w1, double w2) noexcept { return c[0] * w + c[1] * w1 + c[2] * w2; }
};
struct LowPassShape
{
    // Stands for b1 = 2 b0 and b2 = b0, so c[1] and c[2] are not read. The coefficients must have
    // been designed with that shape, or this op gives a different filter from the common one; the
    // shapes below make similar assumptions.
    static double y(const double* c, double w, double w1, double w2) noexcept { return c[0] * (w + 2.0 * w1 + w2); }
};
struct HighPassShape
{
    static double y(const double* c, double w, double w1, double w2) noexcept { return c[0] * (w - 2.0 * w1 + w2); }
};
struct BandPassShape
{
    // Stands for b1 = 0 and b2 = -b0.
    static double y(const double* c, double w, double, double w2) noexcept { return c[0] * (w - w2); }
};
struct NotchShape
{
    static double y(const double* c, double w, double w1, double w2) noexcept { return c[0] * (w + w2) + c[1] * w1; }
};

// b0, b1, b2, a1, a2 -> b0, b1, b2, -a1, -a2.
inline void loadBiquad(double* to, const double* coefficients) noexcept
{
    to[0] = coefficients[0];
    to[1] = coefficients[1];
    to[2] = coefficients[2];
    // With the signs turned here, the recursion in the process ops is a plain sum: w = x + c3 w1 +
    // c4 w2.
    to[3] = -coefficients[3];
    to[4] = -coefficients[4];
}

// Clears the delay line, any glide and the pending flag, then makes the target equal to the
// current coefficients.
void biquadInit(CDCDAWOpCall* call) noexcept
{
    auto* state = reinterpret_cast<CDCDAWBiquadState*>(call->data[0]);
    std::memset(static_cast<void*>(state), 0, sizeof(*state));
    loadBiquad(state->c, call->data[1]);
    std::memcpy(state->t, state->c, sizeof(state->t));
    state->transitionLength = transitionLength(kBiquadTransitionSeconds, call->value);
}

// Follows the same rule as the first-order update: a running glide keeps its target and the newest
// coefficients wait in p.
void biquadUpdate(CDCDAWOpCall* call) noexcept
{
    auto* state = reinterpret_cast<CDCDAWBiquadState*>(call->data[0]);
    if (state->crossfade.remaining > 0) {
        loadBiquad(state->p, call->data[1]);
        state->pendingFlag = 1;
        return;
    }
    loadBiquad(state->t, call->data[1]);
    // Line B continues with the old coefficients during the glide while line A moves to the new
    // ones. Both start from the same values, so their outputs agree at the first sample.
    state->w1B = state->w1A;
    state->w2B = state->w2A;
    startCrossfade(state->crossfade, state->transitionLength);
}

// A section whose numerator equals its denominator (b = a: what a 0 dB shelf or peak
// designs) passes its input through. Its delay line still follows the denominator alone,
// w[n] = x[n] + c3 w[n-1] + c4 w[n-2], so that a later update glides from the state the
// section would have had; only the line's last two values are needed, so they are found
// from independent chains instead of one dependent chain per sample: the block is cut into
// kPieces runs of L samples, each filtered from rest, and the runs are joined in order by
// the line's free response. That response is taken in the level/slope basis, from the
// two lines that start at (1, 1) and at (1, 0) and see no input: a line (w1, w2) goes on
// as w2 times the first plus (w1 - w2) times the second. Near DC the line is large and
// its two values nearly equal, and this basis keeps the join free of cancellation. All
// chains are independent and run side by side. The line equals the sample-by-sample
// recursion up to rounding; the output is the input itself.
inline bool isIdentityBiquad(const double* c) noexcept
{
    // c[3] and c[4] hold the negated denominator, so b1 = a1 reads as c[1] == -c[3]. The
    // comparison is exact: with a1 = -1.8 and a2 = 0.81 it needs c = 1, -1.8, 0.81, 1.8, -0.81,
    // and a section that is only close to this is filtered normally.
    return c[0] == 1.0 && c[1] == -c[3] && c[2] == -c[4];
}

constexpr int32_t kPieces = 8;
// Below this many samples per piece the plain recursion is as quick.
constexpr int32_t kMinPieceLength = 16;

// On entry w1 and w2 are the line before in[0], the newer value first; on return they are the line
// after in[n - 1]. With n = 1003 the pieces are 125 samples long, 1000 samples go through them and
// the loop at the end does the last 3. Below 128 samples the end loop does everything.
void followDenominator(const double* in, int32_t n, double c3, double c4, double& w1, double& w2) noexcept
{
    int32_t i = 0;
    const int32_t length = n / kPieces;
    if (length >= kMinPieceLength) {
        double p1[kPieces] = {};
        double p2[kPieces] = {};
        double level1 = 1.0, level2 = 1.0; // the free line from (1, 1)
        double slope1 = 1.0, slope2 = 0.0; // the free line from (1, 0)
        for (int32_t k = 0; k < length; ++k) {
            // Piece j reads its own stretch of the input from rest, so no piece waits for another.
            for (int32_t j = 0; j < kPieces; ++j) {
                const double w = in[j * length + k] + c3 * p1[j] + c4 * p2[j];
                p2[j] = p1[j];
                p1[j] = w;
            }
            // All pieces have the same length, so one pair of free responses serves each join.
            const double level = c3 * level1 + c4 * level2;
            level2 = level1;
            level1 = level;
            const double slope = c3 * slope1 + c4 * slope2;
            slope2 = slope1;
            slope1 = slope;
        }
        for (int32_t j = 0; j < kPieces; ++j) {
            // Pieces must be joined in ascending order, as each starts from the line the one
            // before left. A line of (5, 4) is 4 times (1, 1) plus 1 times (1, 0). Both new values
            // need the old w1 and w2, hence the temporaries.
            const double step = w1 - w2;
            const double last = p1[j] + (w2 * level1 + step * slope1);
            const double before = p2[j] + (w2 * level2 + step * slope2);
            w1 = last;
            w2 = before;
        }
        i = kPieces * length;
    }
    for (; i < n; ++i) {
        const double w = in[i] + c3 * w1 + c4 * w2;
        w2 = w1;
        w1 = w;
    }
}

// Runs a section as one delay line w followed by the numerator given by Shape. While a glide runs
// there are two lines: A uses blended coefficients and B the old ones, and the output fades from B
// to A. Afterwards A carries on alone with the new coefficients. Line A stays in locals until the
// end of the call, whereas B is stored after each gliding stretch.
template <class Shape>
void biquadProcess(CDCDAWOpCall* call) noexcept
{
    const int32_t n = call->count;
    if (n <= 0)
        return;
    double* out = call->data[0];
    auto* state = reinterpret_cast<CDCDAWBiquadState*>(call->data[1]);
    const double* in = call->data[2];
    CDCDAWCrossfade& crossfade = state->crossfade;
    double* c = state->c;
    double w1A = state->w1A;
    double w2A = state->w2A;
    int32_t i = 0;
    while (i < n) {
        if (crossfade.remaining > 0) {
            const double* t = state->t;
            double w1B = state->w1B;
            double w2B = state->w2B;
            for (; i < n && crossfade.remaining > 0; ++i) {
                const double wOld = 0.5 + crossfade.fade;
                const double wNew = 0.5 - crossfade.fade;
                double m[5];
                // At the first gliding sample wOld is 1 and wNew is 0, so the blend equals c and
                // the output starts without a step.
                for (int j = 0; j < 5; ++j)
                    m[j] = wOld * c[j] + wNew * t[j];
                const double x = in[i];
                const double wA = x + m[3] * w1A + m[4] * w2A;
                const double yA = Shape::y(m, wA, w1A, w2A);
                const double wB = x + c[3] * w1B + c[4] * w2B;
                const double yB = Shape::y(c, wB, w1B, w2B);
                // The output weights are the same ones that blend the coefficients, so B has faded
                // out by the time it is dropped.
                out[i] = wNew * yA + wOld * yB;
                w2A = w1A;
                w1A = wA;
                w2B = w1B;
                w1B = wB;
                advanceCrossfade(crossfade);
            }
            state->w1B = w1B;
            state->w2B = w2B;
            if (crossfade.remaining == 0) {
                // Line A is already running close to t at this point, so it simply goes on with t
                // as the current coefficients.
                std::memcpy(c, state->t, sizeof(state->t));
                if (state->pendingFlag) {
                    std::memcpy(state->t, state->p, sizeof(state->t));
                    state->pendingFlag = 0;
                    // The next glide needs a B line that starts where A is now. The value comes
                    // from the local, because state->w1A is not written until the call ends.
                    state->w1B = w1A;
                    state->w2B = w2A;
                    startCrossfade(crossfade, state->transitionLength);
                }
            }
            continue;
        }
        const double c3 = c[3];
        const double c4 = c[4];
        if constexpr (std::is_same_v<Shape, CommonShape>) {
            if (isIdentityBiquad(c)) {
                // Reads the input before the copy below, which could change it if the two buffers
                // overlap. A glide may have used up the first i samples, so both steps start at i.
                followDenominator(in + i, n - i, c3, c4, w1A, w2A);
                if (out != in)
                    std::memmove(out + i, in + i, size_t(n - i) * sizeof(double));
                // The rest of the block is done; leaving the loop still reaches the lines that
                // store the state.
                break;
            }
        }
        for (; i < n; ++i) {
            const double w = in[i] + c3 * w1A + c4 * w2A;
            out[i] = Shape::y(c, w, w1A, w2A);
            w2A = w1A;
            w1A = w;
        }
    }
    state->w1A = w1A;
    state->w2A = w2A;
}

// ---- fused sections ---------------------------------------------------------------------

enum class FusedKind : uint8_t
{
    LowPass1,
    HighPass1,
    HighPass1Gain,
    Common,
    LowPass,
    HighPass,
    BandPass,
    Notch,
    None,
};

// Defined after the op tables, because it recognises an op by the address of its table entry.
FusedKind fusedKindOf(const CDCDAWOp* op) noexcept;

// Decides which state type a pointer is cast to, so a new first-order kind has to be added here as
// well.
inline bool isFirstOrderKind(FusedKind kind) noexcept
{
    return kind == FusedKind::LowPass1 || kind == FusedKind::HighPass1 || kind == FusedKind::HighPass1Gain;
}

// Lanes as the compiler's vector type: its arithmetic is lane by lane, the same operation
// as on one double. Pairs (the baseline's vector width; four lanes in one 32-byte type
// measured slower there than two pairs).
using Lanes2 = double __attribute__((vector_size(16)));

// Gives one lane and two lanes the same get and set, so the code below is written once; with a
// single lane the index is ignored.
template <int L>
struct LaneTraits;
template <>
struct LaneTraits<1>
{
    using V = double;
    static double get(const V& v, int) noexcept { return v; }
    static void set(V& v, int, double x) noexcept { v = x; }
};
template <>
struct LaneTraits<2>
{
    using V = Lanes2;
    static double get(const V& v, int j) noexcept { return v[j]; }
    static void set(V& v, int j, double x) noexcept { v[j] = x; }
};
// One section's lanes: first order uses c0 = k, c1 = g and w1 = s; a biquad c0..c4 and its
// line (w1, w2).
template <class V>
struct FusedSection
{
    V c0, c1, c2, c3, c4;
    V w1, w2;
    FusedKind kind;
};

// Gathers section state from L separate channels into vectors, lane j from states[j]. Only current
// coefficients and line A are read; targets, pending values and line B are not, so no lane may be
// in a glide.
template <int L>
void loadFused(FusedSection<typename LaneTraits<L>::V>& section, FusedKind kind, double* const* states) noexcept
{
    using T = LaneTraits<L>;
    using V = typename T::V;
    const V zero{};
    // A first-order section fills only c0, c1 and w1; the other members stay zero.
    section.c0 = section.c1 = section.c2 = section.c3 = section.c4 = zero;
    section.w1 = section.w2 = zero;
    section.kind = kind;
    for (int j = 0; j < L; ++j) {
        if (isFirstOrderKind(kind)) {
            const auto* state = reinterpret_cast<const CDCDAWFirstOrderState*>(states[j]);
            T::set(section.c0, j, state->k);
            T::set(section.c1, j, state->g);
            T::set(section.w1, j, state->s);
        } else {
            const auto* state = reinterpret_cast<const CDCDAWBiquadState*>(states[j]);
            T::set(section.c0, j, state->c[0]);
            T::set(section.c1, j, state->c[1]);
            T::set(section.c2, j, state->c[2]);
            T::set(section.c3, j, state->c[3]);
            T::set(section.c4, j, state->c[4]);
            T::set(section.w1, j, state->w1A);
            T::set(section.w2, j, state->w2A);
        }
    }
}

// Writes back the delay lines alone, as the coefficients do not change in a fused run. Line B
// needs no update, since biquadUpdate copies it from A when a glide starts.
template <int L>
void storeFused(const FusedSection<typename LaneTraits<L>::V>& section, double* const* states) noexcept
{
    using T = LaneTraits<L>;
    for (int j = 0; j < L; ++j) {
        if (isFirstOrderKind(section.kind)) {
            reinterpret_cast<CDCDAWFirstOrderState*>(states[j])->s = T::get(section.w1, j);
        } else {
            auto* state = reinterpret_cast<CDCDAWBiquadState*>(states[j]);
            state->w1A = T::get(section.w1, j);
            state->w2A = T::get(section.w2, j);
        }
    }
}

// One sample through one section: the steady formulas of the process ops above, written
// alike so that each lane computes what they compute.
template <class V>
inline V stepFused(FusedSection<V>& s, V x) noexcept
{
    // First-order kinds return from this switch; the others fall out of it to the shared recursion
    // below.
    switch (s.kind) {
    case FusedKind::LowPass1:
        s.w1 = s.w1 + s.c0 * (x - s.w1);
        return s.w1;
    case FusedKind::HighPass1:
        s.w1 = s.w1 + s.c0 * (x - s.w1);
        return x - s.w1;
    case FusedKind::HighPass1Gain:
        s.w1 = s.w1 + s.c0 * (x - s.w1);
        return s.c1 * (x - s.w1);
    default:
        break;
    }
    // The numerator needs the line as it was before this sample, so w1 and w2 are shifted only
    // after y is known.
    const V w = x + s.c3 * s.w1 + s.c4 * s.w2;
    V y;
    switch (s.kind) {
    case FusedKind::LowPass: y = s.c0 * (w + 2.0 * s.w1 + s.w2); break;
    case FusedKind::HighPass: y = s.c0 * (w - 2.0 * s.w1 + s.w2); break;
    case FusedKind::BandPass: y = s.c0 * (w - s.w2); break;
    case FusedKind::Notch: y = s.c0 * (w + s.w2) + s.c1 * s.w1; break;
    default: y = s.c0 * w + s.c1 * s.w1 + s.c2 * s.w2; break;
    }
    s.w2 = s.w1;
    s.w1 = w;
    return y;
}

// M sections (a constant, so that their lanes stay in registers) over L lanes.
template <int L, int M>
void runFusedLanes(const FusedKind* kinds, double* const* states, int laneCount, double* const* out,
                   const double* const* in, int32_t n) noexcept
{
    using T = LaneTraits<L>;
    using V = typename T::V;
    FusedSection<V> sections[M];
    for (int k = 0; k < M; ++k)
        loadFused<L>(sections[k], kinds[k], states + k * laneCount);
    // Each sample passes through all M sections before the next one is read, the output of one
    // section being the input of the next. A lane's input at i is read before its output at i is
    // written, so a lane may work in place.
    for (int32_t i = 0; i < n; ++i) {
        V x{};
        for (int j = 0; j < L; ++j)
            T::set(x, j, in[j][i]);
#pragma GCC unroll 8
        for (int k = 0; k < M; ++k)
            x = stepFused(sections[k], x);
        for (int j = 0; j < L; ++j)
            out[j][i] = T::get(x, j);
    }
    for (int k = 0; k < M; ++k)
        storeFused<L>(sections[k], states + k * laneCount);
}

// Turns the run-time section count into a template argument. The count must be from 1 to 8: any
// value outside 1 to 7 runs as eight sections and reads eight kinds and their states.
template <int L>
void runFusedGroup(const FusedKind* kinds, int sectionCount, double* const* states, int laneCount,
                   double* const* out, const double* const* in, int32_t n) noexcept
{
    switch (sectionCount) {
    case 1: runFusedLanes<L, 1>(kinds, states, laneCount, out, in, n); break;
    case 2: runFusedLanes<L, 2>(kinds, states, laneCount, out, in, n); break;
    case 3: runFusedLanes<L, 3>(kinds, states, laneCount, out, in, n); break;
    case 4: runFusedLanes<L, 4>(kinds, states, laneCount, out, in, n); break;
    case 5: runFusedLanes<L, 5>(kinds, states, laneCount, out, in, n); break;
    case 6: runFusedLanes<L, 6>(kinds, states, laneCount, out, in, n); break;
    case 7: runFusedLanes<L, 7>(kinds, states, laneCount, out, in, n); break;
    default: runFusedLanes<L, 8>(kinds, states, laneCount, out, in, n); break;
    }
}

} // namespace

// States are ordered by section and then by lane: with 3 lanes, section 1 of lane 2 is states[1 *
// 3 + 2] = states[5]. One gliding lane is enough to refuse the whole group, since fused code knows
// only steady coefficients.
bool canRunFused(const CDCDAWOp* const* ops, double* const* states, int sectionCount, int laneCount) noexcept
{
    if (sectionCount < 1 || sectionCount > kMaxFusedSections || laneCount < 1 || laneCount > kMaxFusedLanes)
        return false;
    for (int k = 0; k < sectionCount; ++k) {
        const FusedKind kind = fusedKindOf(ops[k]);
        if (kind == FusedKind::None)
            return false;
        for (int j = 0; j < laneCount; ++j) {
            const double* state = states[k * laneCount + j];
            if (isFirstOrderKind(kind)) {
                if (reinterpret_cast<const CDCDAWFirstOrderState*>(state)->crossfade.remaining > 0)
                    return false;
            } else {
                const auto* biquad = reinterpret_cast<const CDCDAWBiquadState*>(state);
                if (biquad->crossfade.remaining > 0)
                    return false;
                // The common op hands such a section's input on unchanged, while the fused formula
                // would compute it again and could differ by rounding.
                if (kind == FusedKind::Common && isIdentityBiquad(biquad->c))
                    return false;
            }
        }
    }
    return true;
}

// Checks neither glides nor op kinds nor limits, so the caller must have established them, through
// canRunFused or as runSteady does from steadyChainKind's conditions.
void runFused(const CDCDAWOp* const* ops, double* const* states, int sectionCount, int laneCount,
              double* const* out, const double* const* in, int32_t count) noexcept
{
    if (count <= 0)
        return;
    FusedKind kinds[kMaxFusedSections];
    for (int k = 0; k < sectionCount; ++k)
        kinds[k] = fusedKindOf(ops[k]);
    // Lanes in pairs, then one: each lane's samples are the same whatever group it runs in.
    int lane = 0;
    // Five lanes run as 2, 2 and 1. Only the start of the states moves with the group; the stride
    // from one section to the next stays the full laneCount.
    while (lane < laneCount) {
        const int left = laneCount - lane;
        double* const* groupStates = states + lane;
        if (left >= 2) {
            runFusedGroup<2>(kinds, sectionCount, groupStates, laneCount, out + lane, in + lane, count);
            lane += 2;
        } else {
            runFusedGroup<1>(kinds, sectionCount, groupStates, laneCount, out + lane, in + lane, count);
            lane += 1;
        }
    }
}

// Tells whether runSteady can take the chain, and whether any section changes the signal. A chain
// without sections is accepted and passes through.
SteadyChain steadyChainKind(const CDCDAWOp* const* ops, double* const* states, int sectionCount,
                            int laneCount) noexcept
{
    if (sectionCount < 0 || sectionCount > kMaxSteadySections || laneCount < 1 || laneCount > kMaxFusedLanes)
        return SteadyChain::NotSteady;
    bool filters = false;
    for (int k = 0; k < sectionCount; ++k) {
        const FusedKind kind = fusedKindOf(ops[k]);
        if (kind == FusedKind::None)
            return SteadyChain::NotSteady;
        int passing = 0;
        for (int j = 0; j < laneCount; ++j) {
            const double* state = states[k * laneCount + j];
            if (isFirstOrderKind(kind)) {
                if (reinterpret_cast<const CDCDAWFirstOrderState*>(state)->crossfade.remaining > 0)
                    return SteadyChain::NotSteady;
            } else {
                const auto* biquad = reinterpret_cast<const CDCDAWBiquadState*>(state);
                if (biquad->crossfade.remaining > 0)
                    return SteadyChain::NotSteady;
                if (kind == FusedKind::Common && isIdentityBiquad(biquad->c))
                    ++passing;
            }
        }
        // runSteady looks at lane 0 alone to choose how a section runs, so the lanes have to
        // agree: all pass their input through or none does.
        if (passing != 0 && passing != laneCount)
            return SteadyChain::NotSteady;
        filters = filters || passing == 0;
    }
    return filters ? SteadyChain::Filters : SteadyChain::PassesThrough;
}

void runSteady(const CDCDAWOp* const* ops, double* const* states, int sectionCount, int laneCount,
               double* const* out, const double* const* in, int32_t count) noexcept
{
    if (count <= 0)
        return;
    // Where each lane's signal is: the input until a fused run has written the output.
    const double* const* current = in;
    int k = 0;
    while (k < sectionCount) {
        const auto* first = reinterpret_cast<const CDCDAWBiquadState*>(states[k * laneCount]);
        // The kind is tested first, so c is read only when the state really is a biquad's.
        if (fusedKindOf(ops[k]) == FusedKind::Common && isIdentityBiquad(first->c)) {
            for (int j = 0; j < laneCount; ++j) {
                auto* state = reinterpret_cast<CDCDAWBiquadState*>(states[k * laneCount + j]);
                // The state's own line is passed by reference and updated directly; a later update
                // can then glide from the right values.
                followDenominator(current[j], count, state->c[3], state->c[4], state->w1A, state->w2A);
            }
            ++k;
            continue;
        }
        int end = k + 1;
        // A run ends at the next section that passes through or at the fused limit; what follows
        // is handled by the next turn of the outer loop.
        while (end < sectionCount && end - k < kMaxFusedSections) {
            const auto* next = reinterpret_cast<const CDCDAWBiquadState*>(states[end * laneCount]);
            if (fusedKindOf(ops[end]) == FusedKind::Common && isIdentityBiquad(next->c))
                break;
            ++end;
        }
        runFused(ops + k, states + k * laneCount, end - k, laneCount, out, current, count);
        current = out;
        k = end;
    }
}

int32_t transitionLength(double seconds, double rate) noexcept
{
    const double samples = seconds * rate;
    // Written as a negation so that NaN also ends up here, together with zero and negative
    // products.
    if (!(samples > 0.0))
        return 0;
    // Tested before the conversion, because converting a double beyond the int32_t range is
    // undefined.
    if (samples >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    // Rounds to the nearest sample: 0.003 s at 44100 gives 132.3 and so 132, and less than half a
    // sample gives 0.
    return int32_t(std::round(samples));
}

// The entries' places are part of the contract: fusedKindOf looks them up by index constants, so a
// reordered table would pair an op with the wrong formula.
const CDCDAWOp kFirstOrderOps[5] = {
    {firstOrderInit, 2, 1, "DCDAW_fltlphp1i"},
    {firstOrderUpdate, 2, 1, "DCDAW_fltlphp1u"},
    {firstOrderProcess<FirstOrderOutput::LowPass>, 3, 3, "DCDAW_fltlp1"},
    {firstOrderProcess<FirstOrderOutput::HighPass>, 3, 3, "DCDAW_flthp1"},
    {firstOrderProcess<FirstOrderOutput::HighPassGain>, 3, 3, "DCDAW_flthp1g"},
};

const CDCDAWOp kMagnusOps[3] = {
    {biquadInit, 2, 1, "DCDAW_fltbiqi"},
    {biquadUpdate, 2, 1, "DCDAW_fltbiqu"},
    {biquadProcess<CommonShape>, 3, 3, "DCDAW_fltbiqcommon"},
};

// The first three entries repeat the functions of kMagnusOps in the same order. They are still
// separate objects with their own addresses.
const CDCDAWOp kRBJOps[7] = {
    {biquadInit, 2, 1, "DCDAW_fltbiqi"},
    {biquadUpdate, 2, 1, "DCDAW_fltbiqu"},
    {biquadProcess<CommonShape>, 3, 3, "DCDAW_fltbiqcommon"},
    {biquadProcess<LowPassShape>, 3, 3, "DCDAW_fltbiqlp"},
    {biquadProcess<HighPassShape>, 3, 3, "DCDAW_fltbiqhp"},
    {biquadProcess<BandPassShape>, 3, 3, "DCDAW_fltbiqbp"},
    {biquadProcess<NotchShape>, 3, 3, "DCDAW_fltbiqnotch"},
};

namespace {

// Compares addresses and not function pointers, so a copy of a table entry is not recognised and
// gives None.
FusedKind fusedKindOf(const CDCDAWOp* op) noexcept
{
    if (op == &kFirstOrderOps[kLowPass1])
        return FusedKind::LowPass1;
    if (op == &kFirstOrderOps[kHighPass1])
        return FusedKind::HighPass1;
    if (op == &kFirstOrderOps[kHighPass1Gain])
        return FusedKind::HighPass1Gain;
    // The common op stands in two tables, and either entry counts. One index serves both, so it
    // must keep the same place in each.
    if (op == &kRBJOps[kBiquadCommon] || op == &kMagnusOps[kBiquadCommon])
        return FusedKind::Common;
    if (op == &kRBJOps[kBiquadLowPass])
        return FusedKind::LowPass;
    if (op == &kRBJOps[kBiquadHighPass])
        return FusedKind::HighPass;
    if (op == &kRBJOps[kBiquadBandPass])
        return FusedKind::BandPass;
    if (op == &kRBJOps[kBiquadNotch])
        return FusedKind::Notch;
    // The init and update ops end here too, which keeps a chain containing them from being fused.
    return FusedKind::None;
}

} // namespace

} // namespace zek::dcdaw
