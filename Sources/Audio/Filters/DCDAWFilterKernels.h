#pragma once
// The DCDAW filter ops: for first-order sections and for biquads an init op (fills a
// section state from coefficients), an update op (hands new coefficients to a running
// state) and process ops (filter a block), with their static op records.
//
// Operands (CDCDAWOp.h):
//   init, update   data[0] state, data[1] coefficients: b0, b1, a1 (first order) or
//                  b0, b1, b2, a1, a2 (biquad), all divided by a0; init reads the
//                  sample rate from value
//   process        data[0] output, data[1] state, data[2] input, count samples; output
//                  and input may be the same buffer; nothing happens for count <= 0
// Calling order on one state: init once, then updates and processes in any order, never
// two at the same time.
//
// Coefficient changes glide. An update on an idle state starts a raised-cosine
// transition of N samples (N = 15 ms of the init rate for first-order states, 25 ms for
// biquads, rounded half away from zero); an update during a transition is held until it
// ends (a later one replaces it) and then starts the next transition at once. Sample n
// of a transition (n = 0 .. N-1) weighs the old coefficients by 0.5 + f and the new by
// 0.5 - f, f = 0.5 cos(pi n / N), taken from a two-term recurrence: sample 0 uses only
// the old ones, the sample after the N-th only the new ones.
//   First order (s += k (x - s)): the coefficient k and the gain g glide.
//   Biquad (direct form II): during a transition line A runs a filter whose
//   coefficients glide from old to new and line B the old filter, both from the delay
//   line as it was when the transition started; the output fades from B to A.
// A biquad on the general op set whose numerator equals its denominator (a 0 dB shelf or
// peak) and that is not in a transition passes its input through unchanged: its output
// is exactly the input, and its delay line keeps following the denominator (to rounding,
// computed in independent runs rather than sample by sample), so that an update glides
// from the state the section would have had. Every other section's samples are those of
// the formulas above, in their order.
// State persists across blocks, so a transition may span any number of them and a block
// cut anywhere gives the same samples. With N = 0 (rates below about 34 Hz for first
// order, 20 Hz for biquads) an update never takes effect.
//
// Threads: any, one state at a time. Allocation: none; no function is called per
// sample (the two trigonometric calls are at the start of a transition).

#include "Audio/Filters/CDCDAWOp.h"

#include <cstdint>

namespace zek {

// A running raised-cosine transition.
struct CDCDAWCrossfade
{
    double fade;     // 0.5 cos(pi n / N) for the current sample n
    double fadePrev; // its value for n - 1
    double fadeMul;  // 2 cos(pi / N)
    int32_t remaining; // samples left; 0: no transition
};

// The first-order state: at most 128 bytes, fields in this order.
struct CDCDAWFirstOrderState
{
    double k;
    double g;
    double s; // the low-pass state
    double kTarget;
    double gTarget;
    CDCDAWCrossfade crossfade;
    double kPending;
    double gPending;
    uint8_t pendingFlag;
    int32_t transitionLength; // N
};

// The biquad state: at most 224 bytes, fields in this order.
struct CDCDAWBiquadState
{
    double c[5]; // b0, b1, b2, -a1, -a2 in use
    double w1A, w2A; // the delay line
    double w1B, w2B; // the outgoing filter's delay line during a transition
    double t[5];     // target coefficients
    CDCDAWCrossfade crossfade;
    double p[5]; // coefficients of the update held during a transition
    uint8_t pendingFlag;
    int32_t transitionLength; // N
};

namespace dcdaw {

constexpr uint32_t kFirstOrderStateSize = 128;
constexpr uint32_t kBiquadStateSize = 224;
static_assert(sizeof(CDCDAWFirstOrderState) <= kFirstOrderStateSize);
static_assert(sizeof(CDCDAWBiquadState) <= kBiquadStateSize);

constexpr double kFirstOrderTransitionSeconds = 0.015;
constexpr double kBiquadTransitionSeconds = 0.025;

// seconds x rate rounded half away from zero; 0 for a rate that is not a positive
// finite number, at most 2^31 - 1.
int32_t transitionLength(double seconds, double rate) noexcept;

// The op records in their three tables. First order: "DCDAW_fltlphp1i",
// "DCDAW_fltlphp1u", "DCDAW_fltlp1", "DCDAW_flthp1", "DCDAW_flthp1g".
enum : int
{
    kFirstOrderInit,
    kFirstOrderUpdate,
    kLowPass1,
    kHighPass1,
    kHighPass1Gain,
};
extern const CDCDAWOp kFirstOrderOps[5];
// Magnus: "DCDAW_fltbiqi", "DCDAW_fltbiqu", "DCDAW_fltbiqcommon".
// RBJ: those three, then "DCDAW_fltbiqlp", "DCDAW_fltbiqhp", "DCDAW_fltbiqbp",
// "DCDAW_fltbiqnotch".
enum : int
{
    kBiquadInit,
    kBiquadUpdate,
    kBiquadCommon,
    kBiquadLowPass,
    kBiquadHighPass,
    kBiquadBandPass,
    kBiquadNotch,
};
extern const CDCDAWOp kMagnusOps[3];
extern const CDCDAWOp kRBJOps[7];

// Fused sections: a chain of steady sections run in one pass over the block, each sample
// going through every section before the next sample starts, for laneCount signals side
// by side (the lanes of a section share its op, each has its own state). Its samples are
// those of the sections' process ops run one after the other over the block, bit for bit
// (the same operations in the same order, without fused multiply-adds); it only saves the
// passes and lets the sections' recursions overlap.
//   ops        sectionCount process ops, each one of the records above
//   states     sectionCount x laneCount states, section by section (section k, lane j at
//              k * laneCount + j)
//   out, in    laneCount output and input buffers of count samples; out[j] may be in[j]
constexpr int kMaxFusedSections = 8;
constexpr int kMaxFusedLanes = 4;

// True when every section can run fused: at most kMaxFusedSections sections, 1 to
// kMaxFusedLanes lanes, each op a process op of the tables above, and no state in a
// transition or passing its input through (a biquad whose numerator equals its
// denominator): those keep their own ops.
bool canRunFused(const CDCDAWOp* const* ops, double* const* states, int sectionCount, int laneCount) noexcept;

// Runs the fused pass; the caller has checked canRunFused. Nothing happens for count <= 0.
void runFused(const CDCDAWOp* const* ops, double* const* states, int sectionCount, int laneCount,
              double* const* out, const double* const* in, int32_t count) noexcept;

// Steady chains: the fused pass with the sections that pass their input through (a
// general biquad whose numerator equals its denominator, in every lane) left out of the
// sample loop. Such a section costs no pass over the samples: its output is its input,
// and its delay line follows the denominator over that input exactly as its own op's does
// (the same computation on the same samples), so that every state ends as the sections
// run one after the other would leave it. A chain may hold up to kMaxSteadySections
// sections; the fused runs between the pass-through sections hold up to
// kMaxFusedSections each.
constexpr int kMaxSteadySections = 16;

enum class SteadyChain
{
    NotSteady,     // some section in a transition (or pending one), an op the pass does not
                   // run, a section passing through in some lanes only, or too many
    Filters,       // runSteady writes every lane's output
    PassesThrough, // every section passes through: each output is its input
};

// What runSteady would do with this chain (states laid out as for canRunFused).
SteadyChain steadyChainKind(const CDCDAWOp* const* ops, double* const* states, int sectionCount,
                            int laneCount) noexcept;

// Runs a steady chain (steadyChainKind not NotSteady). With PassesThrough only the
// delay lines move and out is not written (it may be null); with Filters out[j] receives
// lane j's samples (out[j] may be in[j]). Nothing happens for count <= 0.
void runSteady(const CDCDAWOp* const* ops, double* const* states, int sectionCount, int laneCount,
               double* const* out, const double* const* in, int32_t count) noexcept;

} // namespace dcdaw

} // namespace zek
