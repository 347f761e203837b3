#pragma once
// The recursive sections of the filter generators designed again from their published
// formulas alone, in long double, as independent references (header only):
//  - cookbook: the Audio EQ Cookbook biquads (types 0 to 8) and the RBJ generator's two
//    own types, with "bw" read as the Form says;
//  - firstOrderK: the coefficient k of the first-order generator's one-pole low-pass
//    s += k (x - s), whose magnitude at freq is 1/sqrt(2).

#include "FIRReferenceDesign.h"

#include <array>
#include <cmath>

namespace zek::test {

// How "bw" is read.
enum Form
{
    kOctaves,      // bandwidth in octaves, digital (w / sin w corrected)
    kOctavesPlain, // "is-type2": bandwidth in octaves without the correction
    kQ,            // "is-q"
    kGainQ,        // "is-gain-q": the gain is the quality factor
};

// b0 b1 b2 a1 a2, divided by a0.
using Coefficients = std::array<long double, 5>;

// The Audio EQ Cookbook (types 0 to 8) and the two own types, in long double.
inline Coefficients cookbook(int type, Form form, long double rate, long double f0, long double gain, long double bw)
{
    const long double w0 = 2.0L * kPiL * f0 / rate;
    const long double cs = std::cos(w0);
    const long double sn = std::sin(w0);
    const long double A = std::sqrt(gain);
    long double alpha;
    switch (form) {
    case kOctaves: alpha = sn * std::sinh(std::log(2.0L) / 2.0L * bw * w0 / sn); break;
    case kOctavesPlain: alpha = sn * std::sinh(std::log(2.0L) / 2.0L * bw); break;
    case kQ: alpha = sn / (2.0L * bw); break;
    default: alpha = sn / (2.0L * gain); break;
    }
    const long double r = form == kGainQ ? gain : bw;
    const long double sqA2alpha = 2.0L * std::sqrt(A) * alpha;
    long double b0, b1, b2;
    long double a0 = 1.0L + alpha, a1 = -2.0L * cs, a2 = 1.0L - alpha;
    switch (type) {
    case 0: b0 = (1.0L - cs) / 2.0L, b1 = 1.0L - cs, b2 = (1.0L - cs) / 2.0L; break;
    case 1: b0 = (1.0L + cs) / 2.0L, b1 = -(1.0L + cs), b2 = (1.0L + cs) / 2.0L; break;
    case 2: b0 = alpha, b1 = 0.0L, b2 = -alpha; break;
    case 3: b0 = sn / 2.0L, b1 = 0.0L, b2 = -sn / 2.0L; break;
    case 4: b0 = 1.0L, b1 = -2.0L * cs, b2 = 1.0L; break;
    case 5: b0 = 1.0L - alpha, b1 = -2.0L * cs, b2 = 1.0L + alpha; break;
    case 6:
        b0 = 1.0L + alpha * A, b1 = -2.0L * cs, b2 = 1.0L - alpha * A;
        a0 = 1.0L + alpha / A, a2 = 1.0L - alpha / A;
        break;
    case 7:
        b0 = A * ((A + 1.0L) - (A - 1.0L) * cs + sqA2alpha);
        b1 = 2.0L * A * ((A - 1.0L) - (A + 1.0L) * cs);
        b2 = A * ((A + 1.0L) - (A - 1.0L) * cs - sqA2alpha);
        a0 = (A + 1.0L) + (A - 1.0L) * cs + sqA2alpha;
        a1 = -2.0L * ((A - 1.0L) + (A + 1.0L) * cs);
        a2 = (A + 1.0L) + (A - 1.0L) * cs - sqA2alpha;
        break;
    case 8:
        b0 = A * ((A + 1.0L) + (A - 1.0L) * cs + sqA2alpha);
        b1 = -2.0L * A * ((A - 1.0L) + (A + 1.0L) * cs);
        b2 = A * ((A + 1.0L) + (A - 1.0L) * cs - sqA2alpha);
        a0 = (A + 1.0L) - (A - 1.0L) * cs + sqA2alpha;
        a1 = 2.0L * ((A - 1.0L) - (A + 1.0L) * cs);
        a2 = (A + 1.0L) - (A - 1.0L) * cs - sqA2alpha;
        break;
    case 9: // all-pass with its poles at radius r
        b0 = r * r, b1 = -2.0L * r * cs, b2 = 1.0L;
        a0 = 1.0L, a1 = -2.0L * r * cs, a2 = r * r;
        break;
    default: b0 = -cs, b1 = 2.0L, b2 = -cs; break;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// k = cos w - 1 + sqrt((2 - cos w)^2 - 1): the low-pass pole sits at 1 - k.
inline long double firstOrderK(long double freq, long double rate)
{
    const long double c = std::cos(2.0L * kPiL * freq / rate);
    return c - 1.0L + std::sqrt((2.0L - c) * (2.0L - c) - 1.0L);
}

} // namespace zek::test
