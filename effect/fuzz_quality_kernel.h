// The oversampled part of the quality mode (see fuzz_quality.h), written once over a
// binding `Ops` of double-precision lanes and instantiated by the plain reference
// (fuzz_quality.cpp: one lane, std::log) and by one source file per instruction set.
//
// As in fuzz_fast_kernel.h, everything here is a template on Ops and each source file
// defines its Ops in an unnamed namespace, so no function compiled for a wider
// instruction set can be picked by the linker for code that runs on any CPU.
//
// Ops provides: V (Ops::kWidth doubles) and M (a mask of V's lanes); load, store, splat;
// add, sub, mul, div, abs, withSignOf(magnitude, of); greater, lessEq; select(M, yes, no),
// any(M); sumLanes(V); log1pAbs(u) = ln(1 + |u|).
//
// Lanes. The ten values of a base sample, the five bands' even (earlier) 2 fs sub-sample in
// lanes 0 to 4 and their odd sub-sample in lanes 5 to 9, are processed side by side: ADAA2
// reads only inputs, never outputs, so both sub-samples are independent once their inputs
// are known. For value j, x is its 2 fs input, xp the input before it and xpp the one
// before that (for the even lanes these come from the last base sample).
#pragma once

#include <cmath>

#include "fuzz_quality.h"

#define VF_QUALITY_INLINE inline __attribute__((always_inline))

namespace fuzzq {
namespace kernel {

// Lanes processed: kValues rounded up to whole vectors of up to four doubles.
constexpr int kLanes = 12;

// x and the antiderivatives there: L = ln(1 + |x|), F1 = |x| - L,
// F2 = sign(x) (|x|^2 / 2 + |x| - (1 + |x|) L).
template <class Ops>
struct Point {
    typename Ops::V x, F1, F2;
};

template <class Ops>
VF_QUALITY_INLINE Point<Ops> pointAt(typename Ops::V x) {
    using V = typename Ops::V;
    const V a = Ops::abs(x);
    const V L = Ops::log1pAbs(x);
    const V one = Ops::splat(1.0);
    const V F1 = Ops::sub(a, L);
    const V F2 = Ops::sub(Ops::mul(a, Ops::add(Ops::mul(Ops::splat(0.5), a), one)), Ops::mul(Ops::add(one, a), L));
    return {x, F1, Ops::withSignOf(F2, x)};
}

// kNear (1 + |a| + |b|): the distance below which a and b count as one point.
template <class Ops>
VF_QUALITY_INLINE typename Ops::M nearEachOther(typename Ops::V a, typename Ops::V b) {
    const typename Ops::V tolerance =
        Ops::mul(Ops::splat(kNear), Ops::add(Ops::splat(1.0), Ops::add(Ops::abs(a), Ops::abs(b))));
    return Ops::lessEq(Ops::abs(Ops::sub(a, b)), tolerance);
}

// F2[p, q] = (F2(p) - F2(q)) / (p - q), the mean of F1 between them. For near points, the
// trapezoid rule with its error term: (F1(p) + F1(q)) / 2 - F1''(m) (p - q)^2 / 12, where
// F1'' = f' = 1 / (1 + |m|)^2 at the midpoint m (the rest is of order (p - q)^4, or
// (p - q)^3 across 0 where f'' jumps).
template <class Ops>
VF_QUALITY_INLINE typename Ops::V meanOfF1(const Point<Ops>& p, const Point<Ops>& q) {
    using V = typename Ops::V;
    const V half = Ops::splat(0.5), one = Ops::splat(1.0);
    const V d = Ops::sub(p.x, q.x);
    const typename Ops::M near = nearEachOther<Ops>(p.x, q.x);
    const V direct = Ops::div(Ops::sub(p.F2, q.F2), Ops::select(near, one, d));
    const V slope = Ops::div(one, Ops::add(one, Ops::abs(Ops::mul(half, Ops::add(p.x, q.x)))));
    const V trapezoid = Ops::sub(Ops::mul(half, Ops::add(p.F1, q.F1)),
                                 Ops::mul(Ops::mul(Ops::mul(slope, slope), Ops::mul(d, d)), Ops::splat(1.0 / 12.0)));
    return Ops::select(near, trapezoid, direct);
}

// ADAA2 where x and xpp are one point: with x = xpp = b, 2 F2[b, xp, b] = 2 (F1(b) -
// F2[b, xp]) / (b - xp), at b = (x + xpp) / 2; where xp is that point too, f at the
// centroid c plus the second-order term f''(c) sum (x_i - c)^2 / 24 (the variance of
// t0 x + t1 xp + t2 xpp, uniform on the simplex, is sum (x_i - c)^2 / 12).
template <class Ops>
typename Ops::V adaaAtOnePoint(const Point<Ops>& p, const Point<Ops>& pp, typename Ops::V xpp) {
    using V = typename Ops::V;
    const V half = Ops::splat(0.5), one = Ops::splat(1.0), two = Ops::splat(2.0);
    const V b = Ops::mul(half, Ops::add(p.x, xpp));
    const Point<Ops> mid = pointAt<Ops>(b);
    const typename Ops::M together = nearEachOther<Ops>(b, pp.x);
    const V e = Ops::select(together, one, Ops::sub(b, pp.x));
    const V meanToXp = Ops::div(Ops::sub(mid.F2, pp.F2), e);
    const V twoPoint = Ops::div(Ops::mul(two, Ops::sub(mid.F1, meanToXp)), e);

    const V c = Ops::mul(Ops::add(Ops::add(p.x, pp.x), xpp), Ops::splat(1.0 / 3.0));
    const V d0 = Ops::sub(p.x, c), d1 = Ops::sub(pp.x, c), d2 = Ops::sub(xpp, c);
    const V spread = Ops::add(Ops::add(Ops::mul(d0, d0), Ops::mul(d1, d1)), Ops::mul(d2, d2));
    const V r = Ops::div(one, Ops::add(one, Ops::abs(c)));
    const V curvature = Ops::withSignOf(Ops::mul(Ops::mul(r, r), r), c);  // -f''(c) / 2
    const V onePoint = Ops::sub(Ops::mul(c, r), Ops::mul(curvature, Ops::mul(spread, Ops::splat(1.0 / 12.0))));
    return Ops::select(together, onePoint, twoPoint);
}

// ADAA2: y = 2 F2[x, xp, xpp] = 2 (F2[x, xp] - F2[xp, xpp]) / (x - xpp), the clipper's
// mean over the triangle of inputs. Near points take the forms above.
template <class Ops>
VF_QUALITY_INLINE typename Ops::V adaa2(const Point<Ops>& p, const Point<Ops>& pp, typename Ops::V xpp,
                                        typename Ops::V mean, typename Ops::V meanBefore) {
    using V = typename Ops::V;
    const typename Ops::M onePoint = nearEachOther<Ops>(p.x, xpp);
    const V h = Ops::select(onePoint, Ops::splat(1.0), Ops::sub(p.x, xpp));
    const V y = Ops::div(Ops::mul(Ops::splat(2.0), Ops::sub(mean, meanBefore)), h);
    if (!Ops::any(onePoint)) return y;
    return Ops::select(onePoint, adaaAtOnePoint<Ops>(p, pp, xpp), y);
}

// ---------------------------------------------------------------------------------------
// One base sample

// The decimator's taps against its window (oldest first, padded at the old end).
struct DecimatorTable {
    double taps[kDecimatorWindow];
    constexpr DecimatorTable() : taps() {
        constexpr int pad = kDecimatorWindow - kDecimatorTaps;
        for (int i = pad; i < kDecimatorWindow; ++i) {
            const int tap = i - pad;
            const int mirrored = kDecimatorTaps - 1 - tap;
            taps[i] = kDecimator[tap < mirrored ? tap : mirrored];
        }
    }
};
inline constexpr DecimatorTable kDecimatorTable{};

// Lane values that never meet a near-point case and keep every pad lane finite.
constexpr double kPadX = 1.0, kPadXp = 0.0, kPadXpp = -1.0;

template <class Ops>
VF_QUALITY_INLINE void pushDriven(OversamplerState& s, const double* frame) {
    for (int l = 0; l < kFrameLanes; ++l) {
        s.driven[s.drivenPos][l] = frame[l];
        s.driven[s.drivenPos + kInterpHistory][l] = frame[l];
    }
    s.drivenPos = s.drivenPos + 1 == kInterpHistory ? 0 : s.drivenPos + 1;
}

// The two 2 fs inputs of every band: the even one is driven sample n - 6, the odd one the
// half-band value between n - 6 and n - 5. x gets the even ones in lanes 0 to 4, the odd
// ones in 5 to 9.
template <class Ops>
VF_QUALITY_INLINE void interpolate(const OversamplerState& s, double* x) {
    using V = typename Ops::V;
    const double(*w)[kFrameLanes] = s.driven + s.drivenPos;  // oldest first, w[11] newest
    constexpr int centre = kInterpPairs - 1;
    double odd[kFrameLanes];
    for (int l = 0; l < kFrameLanes; l += Ops::kWidth) {
        V sum = Ops::splat(0.0);
        for (int i = kInterpPairs - 1; i >= 0; --i) {
            const V pair = Ops::add(Ops::load(&w[centre + 1 + i][l]), Ops::load(&w[centre - i][l]));
            sum = Ops::add(sum, Ops::mul(Ops::splat(kInterp[i]), pair));
        }
        Ops::store(odd + l, sum);
    }
    for (int k = 0; k < kBands; ++k) {
        x[k] = w[centre][k];
        x[kBands + k] = odd[k];
    }
}

// Lanes 0 to 4 from `before`, 5 to 9 from `now`, the pads `pad`.
template <class Ops>
VF_QUALITY_INLINE void shifted(double* to, const double* before, const double* now, double pad) {
    for (int k = 0; k < kBands; ++k) {
        to[k] = before[k];
        to[kBands + k] = now[k];
    }
    for (int j = kValues; j < kLanes; ++j) to[j] = pad;
}

// The sum of one sub-sample's bands times their factors, in the bands' order.
template <class Ops>
VF_QUALITY_INLINE double bandSum(const double* y, const double* bandOut) {
    double sum = 0.0;
    for (int k = 0; k < kBands; ++k) sum += y[k] * bandOut[k];
    return sum;
}

template <class Ops>
VF_QUALITY_INLINE double decimate(OversamplerState& s, double even, double odd) {
    using V = typename Ops::V;
    const double values[2] = {even, odd};
    for (double v : values) {
        s.sum[s.sumPos] = v;
        s.sum[s.sumPos + kDecimatorWindow] = v;
        s.sumPos = s.sumPos + 1 == kDecimatorWindow ? 0 : s.sumPos + 1;
    }
    const double* window = s.sum + s.sumPos;
    V acc = Ops::splat(0.0);
    for (int i = 0; i < kDecimatorWindow; i += Ops::kWidth)
        acc = Ops::add(acc, Ops::mul(Ops::load(window + i), Ops::load(kDecimatorTable.taps + i)));
    return Ops::sumLanes(acc);
}

// (-a, 1 + 2a, -a) over the decimated sums.
template <class Ops>
VF_QUALITY_INLINE double undroop(OversamplerState& s, double decimated) {
    const double out = (1.0 + 2.0 * kDroop) * s.decimated[0] - kDroop * (decimated + s.decimated[1]);
    s.decimated[1] = s.decimated[0];
    s.decimated[0] = decimated;
    return out;
}

template <class Ops>
VF_QUALITY_INLINE double step(OversamplerState& s, const double* drivenFrame, const double* bandOut) {
    using V = typename Ops::V;
    pushDriven<Ops>(s, drivenFrame);
    alignas(32) double x[kLanes], F1[kLanes], F2[kLanes];
    alignas(32) double xp[kLanes], F1p[kLanes], F2p[kLanes], xpp[kLanes];
    alignas(32) double mean[kLanes], meanBefore[kLanes], y[kLanes];
    interpolate<Ops>(s, x);
    for (int j = kValues; j < kLanes; ++j) x[j] = kPadX;
    for (int j = 0; j < kLanes; j += Ops::kWidth) {
        const Point<Ops> p = pointAt<Ops>(Ops::load(x + j));
        Ops::store(F1 + j, p.F1);
        Ops::store(F2 + j, p.F2);
    }
    shifted<Ops>(xp, s.lastOdd, x, kPadXp);
    shifted<Ops>(F1p, s.lastOddF1, F1, 0.0);
    shifted<Ops>(F2p, s.lastOddF2, F2, 0.0);
    shifted<Ops>(xpp, s.lastEven, s.lastOdd, kPadXpp);
    for (int j = 0; j < kLanes; j += Ops::kWidth) {
        const Point<Ops> p{Ops::load(x + j), Ops::load(F1 + j), Ops::load(F2 + j)};
        const Point<Ops> pp{Ops::load(xp + j), Ops::load(F1p + j), Ops::load(F2p + j)};
        Ops::store(mean + j, meanOfF1<Ops>(p, pp));
    }
    shifted<Ops>(meanBefore, s.lastOddD, mean, 0.0);
    for (int j = 0; j < kLanes; j += Ops::kWidth) {
        const Point<Ops> p{Ops::load(x + j), Ops::load(F1 + j), Ops::load(F2 + j)};
        const Point<Ops> pp{Ops::load(xp + j), Ops::load(F1p + j), Ops::load(F2p + j)};
        const V out = adaa2<Ops>(p, pp, Ops::load(xpp + j), Ops::load(mean + j), Ops::load(meanBefore + j));
        Ops::store(y + j, out);
    }
    for (int k = 0; k < kBands; ++k) {
        s.lastEven[k] = x[k];
        s.lastOdd[k] = x[kBands + k];
        s.lastOddF1[k] = F1[kBands + k];
        s.lastOddF2[k] = F2[kBands + k];
        s.lastOddD[k] = mean[kBands + k];
    }
    const double decimated = decimate<Ops>(s, bandSum<Ops>(y, bandOut), bandSum<Ops>(y + kBands, bandOut));
    return undroop<Ops>(s, decimated);
}

// The kernel: `frames` base samples.
template <class Ops>
void process(OversamplerState& s, const double* driven, const double* bandOut, float* out, int frames) {
    for (int n = 0; n < frames; ++n)
        out[n] = static_cast<float>(step<Ops>(s, driven + n * kFrameLanes, bandOut));
}

// ---------------------------------------------------------------------------------------
// A double-precision logarithm for vectors: ln(1 + |u|) for finite u (NaN and infinities
// give some finite value; the inputs of ADAA2 carry them on by themselves). With
// y = 1 + |u| = 2^e m, m in [sqrt(1/2), sqrt(2)), ln y = e ln 2 + 2 atanh(t),
// t = (m - 1) / (m + 1), |t| <= 0.1716, and 2 atanh(t) = 2 t sum_k t^(2k) / (2k + 1): the
// first omitted term, t^20 / 21, is 2.3e-17 of the sum, so the result is good to a few
// units in the last place. Ops provides splitExponent(y, m): m in [1, 2) and the unbiased
// exponent as a double.
template <class Ops>
VF_QUALITY_INLINE typename Ops::V fastLog1pAbs(typename Ops::V u) {
    using V = typename Ops::V;
    const V one = Ops::splat(1.0);
    V m;
    V e = Ops::splitExponent(Ops::add(one, Ops::abs(u)), m);
    const typename Ops::M high = Ops::greater(m, Ops::splat(1.4142135623730951));
    m = Ops::select(high, Ops::mul(m, Ops::splat(0.5)), m);
    e = Ops::select(high, Ops::add(e, one), e);
    const V t = Ops::div(Ops::sub(m, one), Ops::add(m, one));
    const V t2 = Ops::mul(t, t);
    V series = Ops::splat(1.0 / 19.0);
    for (int k = 8; k >= 0; --k) series = Ops::add(Ops::mul(series, t2), Ops::splat(1.0 / (2 * k + 1)));
    return Ops::add(Ops::mul(e, Ops::splat(0.69314718055994531)), Ops::mul(Ops::add(t, t), series));
}

}  // namespace kernel
}  // namespace fuzzq
