// CAudioFilterRBJGen: cookbook biquads.

#include "Audio/Filters/CAudioFilterRBJGen.h"

#include "Audio/Filters/CDCDAWFilterWorkspace.h"
#include "Audio/Filters/DCDAWFilterKernels.h"
#include "Core/CErrorList.h"

#include <cmath>

namespace zek {

namespace {

// Evaluates closed biquad formulas. generate turns frequency, gain and bandwidth into the
// intermediate terms of a Design, designType writes the coefficients and the numerator's kind for
// the type, and the kind then selects the workspace key and process op. What "bw" means depends on
// the flags read at init: a bandwidth in octaves, a Q, or the pole radius of type 9.
constexpr double kPi = 3.14159265358979323846;
// ln 2 / 2: octaves to the argument of sinh.
constexpr double kHalfLn2 = 0.34657359027997264;

// Numerator shapes, each run by its own process op.
enum Kind
{
    // Types 5 to 10 keep this kind, their numerators having none of the special shapes below.
    kGeneral,
    kLowPass,
    kHighPass,
    kBandPass,
    kNotch,
    kKindCount,
};

using dcdaw::kRBJOps;

// Indexed by Kind, like kOpsByKind: a new kind needs its row at the same position in both.
constexpr uint32_t kKeyByKind[kKindCount] = {
    CDCDAWFilterWorkspace::kBiquad,         CDCDAWFilterWorkspace::kBiquadLowPass,
    CDCDAWFilterWorkspace::kBiquadHighPass, CDCDAWFilterWorkspace::kBiquadBandPass,
    CDCDAWFilterWorkspace::kBiquadNotch,
};

constexpr CDCDAWFilterOps opsOf(int process)
{
    return {&kRBJOps[dcdaw::kBiquadInit], &kRBJOps[dcdaw::kBiquadUpdate], &kRBJOps[process],
            dcdaw::kBiquadStateSize};
}

const CDCDAWFilterOps kOpsByKind[kKindCount] = {
    opsOf(dcdaw::kBiquadCommon),   opsOf(dcdaw::kBiquadLowPass), opsOf(dcdaw::kBiquadHighPass),
    opsOf(dcdaw::kBiquadBandPass), opsOf(dcdaw::kBiquadNotch),
};

// One design: inputs, then the coefficients and kind the type's formula writes.
struct Design
{
    double A, r, cosw, sinw, alpha, S2;
    double b0, b1, b2, a0, a1, a2;
    Kind kind;
};

void designType(int type, Design& d)
{
    const double A = d.A;
    const double cosw = d.cosw;
    const double alpha = d.alpha;
    const double S2 = d.S2;
    d.kind = kGeneral;
    // The common denominator of most cookbook types.
    d.a0 = 1.0 + alpha;
    d.a1 = -2.0 * cosw;
    d.a2 = 1.0 - alpha;
    switch (type) {
    case 0: // low-pass
        d.b0 = (1.0 - cosw) / 2.0;
        d.b1 = 1.0 - cosw;
        d.b2 = (1.0 - cosw) / 2.0;
        d.kind = kLowPass;
        break;
    case 1: // high-pass
        d.b0 = (1.0 + cosw) / 2.0;
        d.b1 = -(1.0 + cosw);
        d.b2 = (1.0 + cosw) / 2.0;
        d.kind = kHighPass;
        break;
    case 2: // band-pass, 0 dB peak
        d.b0 = alpha;
        d.b1 = 0.0;
        d.b2 = -alpha;
        d.kind = kBandPass;
        break;
    case 3: // band-pass, peak gain Q
        // sinw / 2 is alpha times Q when alpha is sinw / (2 Q), so this is type 2 scaled by Q.
        d.b0 = d.sinw / 2.0;
        d.b1 = 0.0;
        d.b2 = -d.sinw / 2.0;
        d.kind = kBandPass;
        break;
    case 4: // notch
        d.b0 = 1.0;
        d.b1 = -2.0 * cosw;
        d.b2 = 1.0;
        d.kind = kNotch;
        break;
    case 5: // all-pass
        // The denominator's coefficients in reverse order, which gives magnitude 1 at all
        // frequencies.
        d.b0 = 1.0 - alpha;
        d.b1 = -2.0 * cosw;
        d.b2 = 1.0 + alpha;
        break;
    case 6: // peaking
        // The gain at the centre is (alpha A) / (alpha / A) = A^2, the linear "gain". With gain 4
        // and alpha 0.5, A = 2, b0 = 2 and a0 = 1.25.
        d.b0 = 1.0 + alpha * A;
        d.b1 = -2.0 * cosw;
        d.b2 = 1.0 - alpha * A;
        d.a0 = 1.0 + alpha / A;
        d.a2 = 1.0 - alpha / A;
        break;
    case 7: // low shelf
        // The gain is A^2 at DC and 1 at half the rate; type 8 swaps the two ends.
        d.b0 = A * ((A + 1.0) - (A - 1.0) * cosw + S2);
        d.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cosw);
        d.b2 = A * ((A + 1.0) - (A - 1.0) * cosw - S2);
        d.a0 = (A + 1.0) + (A - 1.0) * cosw + S2;
        d.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cosw);
        d.a2 = (A + 1.0) + (A - 1.0) * cosw - S2;
        break;
    case 8: // high shelf
        d.b0 = A * ((A + 1.0) + (A - 1.0) * cosw + S2);
        d.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosw);
        d.b2 = A * ((A + 1.0) + (A - 1.0) * cosw - S2);
        d.a0 = (A + 1.0) - (A - 1.0) * cosw + S2;
        d.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosw);
        d.a2 = (A + 1.0) - (A - 1.0) * cosw - S2;
        break;
    case 9: { // all-pass with pole radius r, written through the pole's components
        const double r = d.r;
        const double sr = d.sinw / r;
        const double cr = cosw / r;
        // b reduces to (r^2, -2 r cosw, 1), the mirror of a; the poles lie inside the unit circle
        // only for r below 1. A radius of 0 gives NaN in b1, so nothing is appended.
        d.b0 = r * r;
        d.b1 = -2.0 * (r * r) * cr;
        d.b2 = (r * r) * (sr * sr + cr * cr);
        d.a0 = 1.0;
        d.a1 = -2.0 * r * cosw;
        d.a2 = (r * d.sinw) * (r * d.sinw) + (r * cosw) * (r * cosw);
        break;
    }
    default: // 10
        // Over the common denominator the gain at w is sinw / alpha, which is 2 Q in the Q modes.
        d.b0 = -cosw;
        d.b1 = 2.0;
        d.b2 = -cosw;
        break;
    }
}

} // namespace

CAudioFilterRBJGen::CAudioFilterRBJGen() noexcept
    : CAudioFilterTypedGen(kTypeCount, "@zekstr_CAudioFilterRBJGen_init_InvalidType Invalid filter type '%1' specified.")
{
}

CObject* CAudioFilterRBJGen::create()
{
    return new CAudioFilterRBJGen();
}

CErrorList* CAudioFilterRBJGen::init()
{
    if (CErrorList* error = CAudioFilterTypedGen::init())
        return error; // framed with this object's name already
    mIsQ = getAttrBool("is-q");
    mIsType2 = getAttrBool("is-type2");
    mIsInverted = getAttrBool("is-inverted");
    mIsGainQ = getAttrBool("is-gain-q");
    return nullptr;
}

void CAudioFilterRBJGen::generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params,
                                  CDCDAWContext* context, double sampleRate) const noexcept
{
    double freq = 0.0;
    double gain = 0.0;
    double bw = 0.0;
    // All three must exist, even for types that use no gain.
    if (!params.find("freq", freq) || !params.find("gain", gain) || !params.find("bw", bw))
        return;
    if (2.0 * freq > sampleRate)
        return;

    Design d{};
    const double w = 2.0 * kPi * freq / sampleRate;
    d.sinw = std::sin(w);
    d.cosw = std::cos(w);
    d.A = std::sqrt(gain);
    d.r = bw;
    // Takes precedence over is-q. The gain then serves as Q and, through A, still as gain.
    if (mIsGainQ) {
        d.r = gain;
        d.alpha = d.sinw / (2.0 * gain);
        d.S2 = std::sqrt(d.A) * d.sinw / gain;
    } else if (mIsQ) {
        d.alpha = d.sinw / (2.0 * bw);
        d.S2 = std::sqrt(d.A) * d.sinw / bw;
    } else {
        double x = bw * kHalfLn2;
        // Widens the band to make up for the bilinear squeeze. At a quarter of the rate with bw 1
        // the factor is 1.571 and alpha 0.572, against 0.354 without it. At 0 Hz it is 0 / 0, so
        // types that use alpha append nothing.
        if (!mIsType2)
            x = x * w / d.sinw;
        d.alpha = d.sinw * std::sinh(x);
        d.S2 = 2.0 * d.alpha * std::sqrt(d.A);
    }
    designType(type(), d);
    // Flips the polarity only; the numerator keeps its proportions, so the kind still fits.
    if (mIsInverted && (type() == 0 || type() == 1)) {
        d.b0 = -d.b0;
        d.b1 = -d.b1;
        d.b2 = -d.b2;
    }
    const double b[3] = {d.b0, d.b1, d.b2};
    const double a[2] = {d.a1, d.a2};
    appendIIRSection(design, context, b, 3, a, 2, d.a0, kKeyByKind[d.kind], kOpsByKind[d.kind]);
}

} // namespace zek
