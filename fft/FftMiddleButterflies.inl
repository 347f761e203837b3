// The butterflies of the middle-order complex transform, for any lane count. Included
// (inside namespace zek, anonymous namespace open) by a family's lane file after it has
// defined kLanes, ZEK_INLINE and the vector type Vd with vadd, vsub, vmul, vset1, vload
// and vstore (aligned).
//
// Butterflies are written on a complex type C with add, sub, addNegI/subNegI (a plus or
// minus -i b forward, +i b inverse) and mulW1 (times e^(-i pi/4) forward, e^(+i pi/4)
// inverse). e^(-3i pi/4) is (-i) e^(-i pi/4) with the -i folded into the sum, so no
// product uses more than the one constant sqrt(1/2).

// sqrt(1/2) one unit in the last place below the nearest double, as the small transforms
// and the radix passes hold it.
constexpr double kSqrtHalf = 0.7071067811865475;

// The split form: the real parts of kLanes consecutive points, then their imaginary parts.
struct Split
{
    Vd re;
    Vd im;
};

ZEK_INLINE Split add(Split a, Split b)
{
    return {vadd(a.re, b.re), vadd(a.im, b.im)};
}

ZEK_INLINE Split sub(Split a, Split b)
{
    return {vsub(a.re, b.re), vsub(a.im, b.im)};
}

// a + (-i) b forward, a + i b inverse.
template <bool Inverse>
ZEK_INLINE Split addNegI(Split a, Split b)
{
    if constexpr (Inverse)
        return {vsub(a.re, b.im), vadd(a.im, b.re)};
    else
        return {vadd(a.re, b.im), vsub(a.im, b.re)};
}

template <bool Inverse>
ZEK_INLINE Split subNegI(Split a, Split b)
{
    return addNegI<!Inverse>(a, b);
}

// z e^(-i pi/4) = ((re + im) c, (im - re) c) forward; ((re - im) c, (im + re) c) inverse.
template <bool Inverse>
ZEK_INLINE Split mulW1(Split z)
{
    const Vd c = vset1(kSqrtHalf);
    if constexpr (Inverse)
        return {vmul(vsub(z.re, z.im), c), vmul(vadd(z.im, z.re), c)};
    else
        return {vmul(vadd(z.re, z.im), c), vmul(vsub(z.im, z.re), c)};
}

ZEK_INLINE Split loadSplit(const double* p)
{
    return {vload(p), vload(p + kLanes)};
}

ZEK_INLINE void storeSplit(double* p, Split z)
{
    vstore(p, z.re);
    vstore(p + kLanes, z.im);
}

// z times the table value (c, d) = (cos, -sin) of one block: (re c - im d, im c + re d)
// forward, (re c + im d, im c - re d) inverse (the conjugate factor).
template <bool Inverse>
ZEK_INLINE Split twiddle(Split z, const double* block)
{
    const Vd c = vload(block), d = vload(block + kLanes);
    if constexpr (Inverse)
        return {vadd(vmul(z.re, c), vmul(z.im, d)), vsub(vmul(z.im, c), vmul(z.re, d))};
    else
        return {vsub(vmul(z.re, c), vmul(z.im, d)), vadd(vmul(z.im, c), vmul(z.re, d))};
}

// In-place DFTs of 4 and 8 values in natural order (x[m] in, X[q] out).
template <bool Inverse, class C>
ZEK_INLINE void dft4(C* x)
{
    const C a = add(x[0], x[2]), b = sub(x[0], x[2]);
    const C c = add(x[1], x[3]), d = sub(x[1], x[3]);
    x[0] = add(a, c);
    x[2] = sub(a, c);
    x[1] = addNegI<Inverse>(b, d);
    x[3] = subNegI<Inverse>(b, d);
}

template <bool Inverse, class C>
ZEK_INLINE void dft8(C* x)
{
    const C a0 = add(x[0], x[4]), a1 = sub(x[0], x[4]);
    const C a2 = add(x[2], x[6]), a3 = sub(x[2], x[6]);
    const C b0 = add(x[1], x[5]), b1 = sub(x[1], x[5]);
    const C b2 = add(x[3], x[7]), b3 = sub(x[3], x[7]);
    const C e0 = add(a0, a2), e2 = sub(a0, a2);
    const C e1 = addNegI<Inverse>(a1, a3), e3 = subNegI<Inverse>(a1, a3);
    const C o0 = add(b0, b2), o2 = sub(b0, b2);
    const C o1 = mulW1<Inverse>(addNegI<Inverse>(b1, b3));
    const C o3 = mulW1<Inverse>(subNegI<Inverse>(b1, b3));
    x[0] = add(e0, o0);
    x[4] = sub(e0, o0);
    x[2] = addNegI<Inverse>(e2, o2);
    x[6] = subNegI<Inverse>(e2, o2);
    x[1] = add(e1, o1);
    x[5] = sub(e1, o1);
    x[3] = addNegI<Inverse>(e3, o3);
    x[7] = subNegI<Inverse>(e3, o3);
}

template <int Radix, bool Inverse, class C>
ZEK_INLINE void dft(C* x)
{
    if constexpr (Radix == 4)
        dft4<Inverse>(x);
    else
        dft8<Inverse>(x);
}

// The exponent that leg l carries: l with its bits reversed over log2(Radix) bits.
template <int Radix>
constexpr int legExponent(int l)
{
    return Radix == 4 ? ((l & 1) << 1) | (l >> 1) : ((l & 1) << 2) | (l & 2) | (l >> 2);
}

