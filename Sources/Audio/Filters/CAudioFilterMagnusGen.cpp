// CAudioFilterMagnusGen: peaking and band-pass biquads with a matched Nyquist gain.
//
// The constants are used exactly as they stand, some a unit in the last place away from
// the simple values they replace: h just below 0.5, H just above 0.5, Dc just above 2;
// kF0Limit and kFlLimit are 0.49 and 0.48 in single precision.

#include "Audio/Filters/CAudioFilterMagnusGen.h"

#include "Audio/Filters/CDCDAWFilterWorkspace.h"
#include "Audio/Filters/DCDAWFilterKernels.h"
#include "Core/CErrorList.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

// Solves biquad coefficients whose gain at half the rate equals that of an analog peak or
// band-pass. generate reads the three design values, turns them into fractions of the rate and
// band edges, and calls one solver by type; the solver returns coefficients not yet divided by a0,
// which appendIIRSection normalises. The solvers do not test their square roots or divisions: an
// impossible design yields NaN or infinity, and appendIIRSection then appends nothing. The
// band-pass solvers are the peaking ones reduced to gain 0 far away, 1 at the centre and 1/2 in
// power at the edges.
constexpr double kPi = 3.14159265358979323846;
// h and H both play the squared edge gain 1/2 of the band-pass designs; Dc is the division by that
// same 1/2.
constexpr double h = 0.4999999999999999;
constexpr double H = 0.5000000000000001;
constexpr double Dc = 2.0000000000000004;
// These keep tan(pi f0c) moderate near half the rate, where it would run off to infinity: a centre
// at 0.5 is designed as 0.49. The edge limit is lower, so a clamped edge stays below a clamped
// centre.
constexpr double kF0Limit = 0.49000000953674316;
constexpr double kFlLimit = 0.47999998927116394;
constexpr double kPi2 = 9.869604401089358;         // pi^2
constexpr double kHalfPi2 = 4.93480220054468;      // pi^2 / 2
constexpr double kTwoPi2 = 19.739208802178716;     // 2 pi^2
constexpr double kHalfPi4 = 48.7045455170012;      // pi^4 / 2
constexpr double kPi4 = 97.40909103400243;         // pi^4
constexpr double kTwoPi4 = 194.8181820680049;      // 2 pi^4
constexpr double kInvTwoPi = 0.15915494309189535;  // 1 / (2 pi)

inline double sq(double x) { return x * x; }

struct Coefficients
{
    // Raw values: a0 is in general not 1, and b and a only make a runnable filter after division
    // by it.
    double b0, b1, b2, a0, a1, a2;
};

// Peaking, from the centre f0 and lower edge fl (fractions of the rate), gains G0 far
// away, GB at the edges and Gp at the centre.
Coefficients solvePeak(double G0, double fl, double GB, double f0, double Gp)
{
    const double f0c = std::min(f0, kF0Limit);
    const double flc = std::min(fl, kFlLimit);
    const double P = sq(2.0 * kPi * f0c);
    const double Q = sq(2.0 * kPi * flc);
    const double G02 = G0 * G0;
    const double GB2 = GB * GB;
    const double Gp2 = Gp * Gp;

    const double D1 = (GB2 - Gp2) * Q * (kPi4 + P * P);
    const double D2 = (G02 - GB2) * kPi2 * (Q * Q + P * P);
    const double D3 = (Gp2 - G02) * P * (kTwoPi2 * Q);
    // The squared gain of the analog prototype at half the rate, as an average of the three
    // squared gains weighted by D1, D2 and D3. The weights come from multiplying out (pi^2 - P)^2
    // and (Q - P)^2, with the cross terms gathered in D3, so the three must be changed together.
    const double GN2 = (G02 * D1 + Gp2 * D2 + GB2 * D3) / (D1 + D2 + D3);
    const double GN = std::sqrt(GN2);

    const double tanw = std::tan(kPi * f0c);
    const double T = tanw * tanw;
    // P / (2 pi) is half of w0^2 / pi, the frequency that mirrors half the rate about the centre
    // on a log scale, where the prototype has the gain GN again. The digital response is made to
    // pass through GN there too. With f0 = 0.25 the mirror point is an eighth of the rate.
    const double U = sq(std::tan(P * kInvTwoPi));
    const double W = std::sqrt((Gp2 - GN2) * (Gp2 - G02)) / std::fabs(Gp2 - G02);
    const double W2 = W * T;
    const double R = (G02 - GN2) / (U * (Gp2 - G02));
    const double Z = -2.0 - R * T + 2.0 * W;
    const double V = 2.0 * (G0 - GN) * GN - R * (Gp2 - G02) * W2;
    const double Y = T * GN2 * Z + V * W2;

    const double rootZ = std::sqrt(Z) * std::fabs(tanw);
    const double rootY = std::sqrt(Y);
    // The sums show what is pinned: at DC b adds up to 4 G0 W2 and a to 4 W2, gain G0; at half the
    // rate the alternating sums are 4 GN and 4, gain GN. rootY and rootZ cancel in both, so they
    // only shape the peak between.
    return {G0 * W2 + GN + rootY, 2.0 * (G0 * W2 - GN), G0 * W2 + GN - rootY,
            1.0 + W2 + rootZ,     2.0 * W2 - 2.0,       1.0 + W2 - rootZ};
}

// Peaking with the frequencies taken relative to half the rate.
Coefficients solvePeakEdge(double G0, double fl, double GB, double f0, double Gp)
{
    double v = std::min(2.0 * f0, 0.99);
    double u = std::min(2.0 * fl, 0.98);
    // A second gain is matched at a quarter of the rate, v = 0.5. A centre right there makes g1
    // equal Gp2 and E zero, so both edges are scaled down by 1 %: v = 0.5 becomes 0.495.
    if (std::fabs(v - 0.5) < 0.01) {
        v *= 0.99;
        u *= 0.99;
    }
    const double V = v * v;
    const double U = u * u;
    const double G02 = G0 * G0;
    const double GB2 = GB * GB;
    const double Gp2 = Gp * Gp;

    const double F = Gp2 - GB2;
    const double K1 = F * U * (V * V + 1.0);
    const double K2 = F * U * (4.0 * V * V + 0.25);
    const double K3 = (GB2 - G02) * (U * U + V * V);
    const double K4 = U * (G02 - Gp2) * 2.0 * V;
    // g1 and gN are the squared prototype gains at a quarter of the rate and at half the rate.
    // They differ only in K2 against K1, the terms that hold the distance of each frequency from
    // the centre.
    const double g1 = (Gp2 * K3 + GB2 * K4 + G02 * K2) / (K3 + K4 + K2);
    const double gN = (Gp2 * K3 + GB2 * K4 + G02 * K1) / (K3 + K4 + K1);
    const double GN = std::sqrt(gN);

    const double S = std::sqrt((G02 - Gp2) / (gN - Gp2));
    const double T = sq(std::tan(v * kPi / 2.0));
    const double H1 = (G02 - g1) * (gN - Gp2) * T * T + (gN - g1) * (G02 - Gp2);
    const double H2 = (Gp2 - G02) * 2.0 * (gN - Gp2) * T;
    const double H3 = (g1 - Gp2) * S * 2.0 * (gN - Gp2) * T;
    const double E = (g1 - Gp2) * (gN - Gp2);
    const double Bq = std::sqrt((Gp2 * H1 + g1 * H2 + G0 * GN * H3) / E);
    const double Aq = std::sqrt((H1 + H2 + H3) / E);

    return {T * G0 + GN * S + Bq, 2.0 * (T * G0 - GN * S), T * G0 + GN * S - Bq,
            S + T + Aq,           2.0 * (T - S),           S + T - Aq};
}

// The standard parametric equaliser with a prescribed Nyquist gain, that of the analog
// prototype; dW is the band's width.
Coefficients solvePeakWidth(double G0, double Gp, double GB, double f0, double dW)
{
    const double w0 = 2.0 * kPi * f0;
    const double dw = 2.0 * kPi * dW;
    const double G02 = G0 * G0;
    const double GB2 = GB * GB;
    const double Gp2 = Gp * Gp;

    const double F = std::fabs(Gp2 - GB2);
    const double F00 = std::fabs(GB2 - G02);
    const double shift = sq(w0 * w0 - kPi2);
    // The squared prototype gain at half the rate, here from the band's width instead of an edge.
    // With the centre at half the rate shift is 0 and the result is Gp2.
    const double GN2 = (G02 * F * shift + Gp2 * kPi2 * F00 * dw * dw) / (F * shift + kPi2 * F00 * dw * dw);
    const double G1 = std::sqrt(GN2);

    const double G01 = std::fabs(Gp2 - G0 * G1);
    const double G11 = std::fabs(Gp2 - GN2);
    const double G00 = std::fabs(Gp2 - G02);
    const double F01 = std::fabs(GB2 - G0 * G1);
    const double F11 = std::fabs(GB2 - GN2);

    // The squared centre after the bilinear warp, corrected for the raised gain at half the rate;
    // DW below is the width warped likewise.
    const double W2 = std::sqrt(G11 / G00) * sq(std::tan(w0 / 2.0));
    const double DW = (1.0 + std::sqrt(F00 / F11) * W2) * std::tan(dw / 2.0);
    const double Cw = F11 * DW * DW - 2.0 * W2 * (F01 - std::sqrt(F00 * F11));
    const double Dd = 2.0 * W2 * (G01 - std::sqrt(G00 * G11));
    const double An = std::sqrt((Cw + Dd) / F);
    const double Bn = std::sqrt((Gp2 * Cw + GB2 * Dd) / F);

    return {G1 + G0 * W2 + Bn, -2.0 * (G1 - G0 * W2), G1 + G0 * W2 - Bn,
            1.0 + W2 + An,     2.0 * W2 - 2.0,        1.0 + W2 - An};
}

// Band-pass, unity at f, its Nyquist gain from the lower band edge.
Coefficients designBandPass(double fs, double f, double B)
{
    const double f0c = std::min(f / fs, kF0Limit);
    const double flc = std::min(std::pow(2.0, -B / 2.0) * f / fs, kFlLimit);
    const double P = sq(2.0 * kPi * f0c);
    const double Q = sq(2.0 * kPi * flc);

    const double E1 = kTwoPi2 * P * Q;
    const double E2 = -kHalfPi2 * (Q * Q + P * P);
    // The same average as GN2 in solvePeak with G0 = 0, Gp = 1 and GB^2 = 1/2: the D1 term drops
    // out of the numerator but stays in the denominator.
    const double r = (H * E1 + E2) / ((-h * P * P - kHalfPi4) * Q + E1 + E2);
    const double g = std::sqrt(r);

    const double tanw = std::tan(kPi * f0c);
    const double T = tanw * tanw;
    const double U = sq(std::tan(P * kInvTwoPi));
    // U * (1 / U) is 1 up to rounding, so q is sqrt(1 - r), the W of solvePeak.
    const double q = U * (1.0 / U) * std::sqrt(1.0 - r);
    const double W2 = q * T;
    const double Z = -2.0 - (1.0 / U) * (-r) * T + 2.0 * q;
    const double Y = T * r * Z + (-2.0 * r + W2 * r / U) * W2;

    const double rootY = std::sqrt(Y);
    const double rootZ = std::sqrt(Z) * std::fabs(tanw);
    return {rootY + g, -2.0 * g, g - rootY, 1.0 + W2 + rootZ, 2.0 * W2 - 2.0, 1.0 + W2 - rootZ};
}

// Band-pass, unity at f, frequencies relative to half the rate.
Coefficients designBandPass2(double fs, double f, double B)
{
    const double w = 2.0 * f / fs;
    double u = std::min(std::pow(2.0, -B / 2.0) * w, 0.98);
    double v = std::min(w, 0.99);
    // As in solvePeakEdge: a centre at a quarter of the rate would make r0 equal 1 and N zero.
    if (std::fabs(v - 0.5) < 0.01) {
        u *= 0.99;
        v *= 0.99;
    }
    const double U = u * u;
    const double V = v * v;

    const double P = H * (U * U + V * V) - 2.0 * U * V;
    const double Q = H * (U * U + V * V) - 2.0 * H * U * V;
    const double T = sq(std::tan(v * kPi / 2.0));
    // r0 and r1 are the squared prototype gains at a quarter of the rate and at half the rate; s
    // and k below take the places of S and GN * S in solvePeakEdge.
    const double r0 = Q / (P + h * U * (4.0 * V * V + 0.25));
    const double r1 = Q / (P + h * U * (V * V + 1.0));

    const double s = std::sqrt(-1.0 / (r1 - 1.0));
    const double k = s * std::sqrt(r1);
    const double N = (r1 - 1.0) * (r0 - 1.0);
    const double Y = (r0 - r1) - r0 * T * T * (r1 - 1.0);
    const double X = 2.0 * T * (r1 - 1.0) * (r0 - 1.0) * s;
    const double Z0 = std::sqrt((Y + 2.0 * T * r0 * (r1 - 1.0)) / N);
    const double Z1 = std::sqrt((Y + X + 2.0 * T * (r1 - 1.0)) / N);

    return {k + Z0, -2.0 * k, k - Z0, T + s + Z1, 2.0 * (T - s), T + s - Z1};
}

// Band-pass, unity at f, from both band edges.
Coefficients designBandPass3(double fs, double f, double B)
{
    const double f0 = std::min(f / fs, 0.5);
    // The upper edge stops at half the rate, which narrows the band. With f / fs = 1/3 and B = 2,
    // fh would be 0.667 and becomes 0.5, fl is 0.167, and the width used is 0.333.
    const double fh = std::min(std::pow(2.0, B / 2.0) * f0, 0.5);
    const double fl = std::pow(2.0, -B / 2.0) * f0;

    const double W0 = sq(2.0 * kPi * f0);
    const double A1 = kTwoPi4 * sq(fh - fl);
    const double A2 = h * sq(W0 - kPi2);
    // The squared prototype gain at half the rate; the steps after it are those of solvePeakWidth
    // with the band-pass gains put in.
    const double R = A1 / (A2 + A1);

    const double q = std::sqrt(std::fabs(1.0 - R));
    const double T = sq(std::tan(kPi * f0));
    const double tw = std::tan(kPi * (fh - fl));
    const double Ed = std::fabs(H - R);
    const double K = sq((std::sqrt(H / Ed) * T * q + 1.0) * tw) * Ed;
    const double L = K + 2.0 * T * q * (std::sqrt(H * Ed) - H);
    const double M = 2.0 * T * q * (1.0 - q);

    const double g = std::sqrt(R);
    const double Y = std::sqrt((L + M) * Dc);
    const double Z = std::sqrt((L + M * H) * Dc);
    return {g + Z, -2.0 * g, g - Z, 1.0 + T * q + Y, 2.0 * T * q - 2.0, 1.0 + T * q - Y};
}

const CDCDAWFilterOps kOps = {&dcdaw::kMagnusOps[dcdaw::kBiquadInit], &dcdaw::kMagnusOps[dcdaw::kBiquadUpdate],
                              &dcdaw::kMagnusOps[dcdaw::kBiquadCommon], dcdaw::kBiquadStateSize};

} // namespace

CAudioFilterMagnusGen::CAudioFilterMagnusGen() noexcept
    : CAudioFilterTypedGen(kTypeCount, "@zekstr_CAudioFilterMagnusGen_init_InvalidType Invalid filter type '%1' specified.")
{
}

CObject* CAudioFilterMagnusGen::create()
{
    return new CAudioFilterMagnusGen();
}

void CAudioFilterMagnusGen::generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params,
                                     CDCDAWContext* context, double sampleRate) const noexcept
{
    double freq = 0.0;
    if (!params.find("freq", freq) || 2.0 * freq > sampleRate)
        return;
    double gain = 0.0;
    double bw = 0.0;
    // Both are required for all types, even though types 4 and 5 make no use of the gain.
    if (!params.find("gain", gain) || !params.find("bw", bw))
        return;

    // The prototype of the peaking types: 1 far away, Gp at f0, sqrt(Gp) at the band
    // edges; the solvers divide by Gp^2 - 1.
    const double f0 = freq / sampleRate;
    // The edges lie bw / 2 octaves either side of the centre. For 4800 Hz at a rate of 48000 and
    // bw 1, f0 = 0.1, fl = 0.0707 and dW = 0.1414 - 0.0707 = 0.0707.
    const double fl = std::pow(2.0, -bw / 2.0) * f0;
    const double dW = (std::pow(2.0, bw / 2.0) - std::pow(2.0, -bw / 2.0)) * f0;
    const double Gp = std::fabs(gain - 1.0) < 0.001 ? 0.999 : gain;
    // Half the peak in decibels: a gain of 4 has edges at 2. A negative gain gives NaN here.
    const double GB = std::sqrt(Gp);

    Coefficients c;
    switch (type()) {
    case 1:
        c = solvePeakEdge(1.0, fl, GB, f0, Gp);
        break;
    case 2:
        c = solvePeakWidth(1.0, Gp, GB, f0, dW);
        break;
    case 3:
        c = designBandPass(sampleRate, freq, bw);
        // Scaling the numerator alone multiplies the whole response and leaves the poles in place.
        c.b0 *= gain;
        c.b1 *= gain;
        c.b2 *= gain;
        break;
    case 4:
        c = designBandPass2(sampleRate, freq, bw);
        break;
    case 5:
        c = designBandPass3(sampleRate, freq, bw);
        break;
    default:
        c = solvePeak(1.0, fl, GB, f0, Gp);
        break;
    }
    const double b[3] = {c.b0, c.b1, c.b2};
    const double a[2] = {c.a1, c.a2};
    // The key is shared with the general kind of the RBJ generator and an entry is only inserted
    // when missing, so within one context the first of the two to append supplies the ops for
    // both.
    appendIIRSection(design, context, b, 3, a, 2, c.a0, CDCDAWFilterWorkspace::kBiquad, kOps);
}

} // namespace zek
