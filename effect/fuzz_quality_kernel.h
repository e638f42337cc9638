// The oversampled part of the quality mode (see fuzz_quality.h), written once over a
// binding `Ops` of double-precision lanes and instantiated by the plain reference
// (fuzz_quality.cpp: one lane, std::log) and by one source file per instruction set.
//
// As in fuzz_fast_kernel.h, everything here is a template on Ops and each source file
// defines its Ops in an unnamed namespace, so no function compiled for a wider
// instruction set can be picked by the linker for code that runs on any CPU.
//
// Ops provides: V (Ops::kWidth doubles) and M (a mask of V's lanes); load, store, splat;
// add, sub, mul, mulAdd(a, b, c) = a b + c, div, abs, withSignOf(magnitude, of); greater,
// lessEq, equal; select(M, yes, no), both(M, M), any(M); logAndInverses(x, d, h, L, invD, invH):
// L = ln(1 + |x|), invD = 1 / d, invH = 1 / h.
//
// Lanes hold time. Nothing in the oversampled part feeds back: ADAA2 reads only inputs,
// the decimator and the droop filter are FIR filters. So a run of base samples is worked
// through in passes, each over all of its samples, one band at a time: the odd 2 fs
// inputs; at every input x its antiderivatives and the inverse distances to the two inputs
// before it (xp, xpp); the means of F1 between neighbours; ADAA2, added into each
// sub-sample's sum. Then the sums are decimated and the droop corrected. Each pass reads
// what earlier passes stored, never what its own last vector stored.
#pragma once

#include <cmath>

#include "fuzz_quality.h"

#define VF_QUALITY_INLINE inline __attribute__((always_inline))

namespace fuzzq {
namespace kernel {

// An input x with the antiderivatives there, L = ln(1 + |x|), F1 = |x| - L,
// F2 = sign(x) (|x|^2 / 2 + |x| - (1 + |x|) L), and the inverse distances to the inputs
// before it: invD = 1 / (x - xp), invH = 1 / (x - xpp), each 0 where the two count as
// one point (distance at most kNear (1 + |a| + |b|)).
template <class Ops>
struct Point {
    typename Ops::V x, F1, F2, invD, invH;
};

// The distance up to which a and b count as one point.
template <class Ops>
VF_QUALITY_INLINE typename Ops::V nearness(typename Ops::V a, typename Ops::V b) {
    return Ops::mul(Ops::splat(kNear), Ops::add(Ops::splat(1.0), Ops::add(Ops::abs(a), Ops::abs(b))));
}

template <class Ops>
VF_QUALITY_INLINE Point<Ops> pointAt(typename Ops::V x, typename Ops::V xp, typename Ops::V xpp) {
    using V = typename Ops::V;
    const V one = Ops::splat(1.0), zero = Ops::splat(0.0);
    const V d = Ops::sub(x, xp), h = Ops::sub(x, xpp);
    const typename Ops::M nearD = Ops::lessEq(Ops::abs(d), nearness<Ops>(x, xp));
    const typename Ops::M nearH = Ops::lessEq(Ops::abs(h), nearness<Ops>(x, xpp));
    V L, invD, invH;
    Ops::logAndInverses(x, Ops::select(nearD, one, d), Ops::select(nearH, one, h), L, invD, invH);
    const V a = Ops::abs(x);
    const V F1 = Ops::sub(a, L);
    const V F2 = Ops::sub(Ops::mul(a, Ops::mulAdd(Ops::splat(0.5), a, one)), Ops::mul(Ops::add(one, a), L));
    return {x, F1, Ops::withSignOf(F2, x), Ops::select(nearD, zero, invD), Ops::select(nearH, zero, invH)};
}

// F2[p, q] = (F2(p) - F2(q)) / (p - q), the mean of F1 between them (invD: p's inverse
// distance to q). For near points, the trapezoid rule with its error term: (F1(p) +
// F1(q)) / 2 - F1''(m) (p - q)^2 / 12, where F1'' = f' = 1 / (1 + |m|)^2 at the midpoint m
// (the rest is of order (p - q)^4, or (p - q)^3 across 0 where f'' jumps).
template <class Ops>
VF_QUALITY_INLINE typename Ops::V meanOfF1(typename Ops::V px, typename Ops::V pF1, typename Ops::V pF2,
                                           typename Ops::V qx, typename Ops::V qF1, typename Ops::V qF2,
                                           typename Ops::V invD) {
    using V = typename Ops::V;
    const V direct = Ops::mul(Ops::sub(pF2, qF2), invD);
    // NaN is not near and gives NaN.
    const typename Ops::M near = Ops::equal(invD, Ops::splat(0.0));
    if (!Ops::any(near)) return direct;
    const V half = Ops::splat(0.5), one = Ops::splat(1.0);
    const V d = Ops::sub(px, qx);
    const V slope = Ops::div(one, Ops::add(one, Ops::abs(Ops::mul(half, Ops::add(px, qx)))));
    const V error = Ops::mul(Ops::mul(Ops::mul(slope, slope), Ops::mul(d, d)), Ops::splat(1.0 / 12.0));
    return Ops::select(near, Ops::sub(Ops::mul(half, Ops::add(pF1, qF1)), error), direct);
}

// ADAA2 where x and xpp are one point: with x = xpp = b, 2 F2[b, xp, b] = 2 (F1(b) -
// F2[b, xp]) / (b - xp), at b = (x + xpp) / 2; where xp is that point too, f at the
// centroid c plus the second-order term f''(c) sum (x_i - c)^2 / 24 (the variance of
// t0 x + t1 xp + t2 xpp, uniform on the simplex, is sum (x_i - c)^2 / 12). xp comes with
// F1 and F2 there.
template <class Ops>
typename Ops::V adaaAtOnePoint(typename Ops::V x, typename Ops::V xp, typename Ops::V xpF2, typename Ops::V xpp,
                               typename Ops::M lanes) {
    using V = typename Ops::V;
    const V half = Ops::splat(0.5), one = Ops::splat(1.0), two = Ops::splat(2.0);
    const V c = Ops::mul(Ops::add(Ops::add(x, xp), xpp), Ops::splat(1.0 / 3.0));
    const V d0 = Ops::sub(x, c), d1 = Ops::sub(xp, c), d2 = Ops::sub(xpp, c);
    const V spread = Ops::add(Ops::add(Ops::mul(d0, d0), Ops::mul(d1, d1)), Ops::mul(d2, d2));
    const V r = Ops::div(one, Ops::add(one, Ops::abs(c)));
    const V curvature = Ops::withSignOf(Ops::mul(Ops::mul(r, r), r), c);  // -f''(c) / 2
    const V onePoint = Ops::sub(Ops::mul(c, r), Ops::mul(curvature, Ops::mul(spread, Ops::splat(1.0 / 12.0))));

    // A signal that stands still (silence, for one) has all three points together in
    // every lane: then nothing below is needed.
    const V b = Ops::mul(half, Ops::add(x, xpp));
    const V distance = Ops::abs(Ops::sub(b, xp)), limit = nearness<Ops>(b, xp);
    if (!Ops::any(Ops::both(lanes, Ops::greater(distance, limit)))) return onePoint;
    const typename Ops::M together = Ops::lessEq(distance, limit);
    V L, invE, unused;
    Ops::logAndInverses(b, Ops::select(together, one, Ops::sub(b, xp)), one, L, invE, unused);
    const V a = Ops::abs(b);
    const V bF1 = Ops::sub(a, L);
    const V bF2 = Ops::withSignOf(
        Ops::sub(Ops::mul(a, Ops::mulAdd(Ops::splat(0.5), a, one)), Ops::mul(Ops::add(one, a), L)), b);
    const V meanToXp = Ops::mul(Ops::sub(bF2, xpF2), invE);
    const V twoPoint = Ops::mul(Ops::mul(two, Ops::sub(bF1, meanToXp)), invE);
    return Ops::select(together, onePoint, twoPoint);
}

// ADAA2: y = 2 F2[x, xp, xpp] = 2 (F2[x, xp] - F2[xp, xpp]) / (x - xpp), the clipper's
// mean over the triangle of inputs (mean = F2[x, xp], meanBefore = F2[xp, xpp], invH =
// 1 / (x - xpp) or 0 where x and xpp are one point).
template <class Ops>
VF_QUALITY_INLINE typename Ops::V adaa2(typename Ops::V x, typename Ops::V xp, typename Ops::V xpF2,
                                        typename Ops::V xpp, typename Ops::V mean, typename Ops::V meanBefore,
                                        typename Ops::V invH) {
    const typename Ops::V general = Ops::mul(Ops::mul(Ops::splat(2.0), Ops::sub(mean, meanBefore)), invH);
    const typename Ops::M onePoint = Ops::equal(invH, Ops::splat(0.0));
    if (!Ops::any(onePoint)) return general;
    return Ops::select(onePoint, adaaAtOnePoint<Ops>(x, xp, xpF2, xpp, onePoint), general);
}

// ---------------------------------------------------------------------------------------
// The passes over a run of `count` base samples (rounded up to whole vectors: the lanes
// beyond the run compute values that nothing keeps). L: where base sample 0 sits in the
// point arrays.

constexpr int L = Workspace::kLead;

// The even 2 fs inputs (driven sample n - 6 itself) and the odd ones, the half-band value
// between driven samples n - 6 and n - 5. work.driven[kInterpHistory + n] is driven
// sample n.
template <class Ops>
VF_QUALITY_INLINE void inputsPass(Workspace& w, int count) {
    for (int n = 0; n < count; n += Ops::kWidth) {
        const double* d = w.driven + kInterpPairs + n;  // d[0]: sample n - 6
        Ops::store(w.even + L + n, Ops::load(d));
        // Three chains of two taps each, so that no chain of fused steps is long.
        const auto pair = [&](int i) { return Ops::add(Ops::load(d + 1 + i), Ops::load(d - i)); };
        const auto twoTaps = [&](int i) {
            return Ops::mulAdd(Ops::splat(kInterp[i + 1]), pair(i + 1), Ops::mul(Ops::splat(kInterp[i]), pair(i)));
        };
        static_assert(kInterpPairs == 6, "three chains of two");
        Ops::store(w.odd + L + n, Ops::add(Ops::add(twoTaps(4), twoTaps(2)), twoTaps(0)));
    }
}

// The inputs in time order are ... odd n - 1, even n, odd n ...: even n has xp = odd n - 1
// and xpp = even n - 1, odd n has xp = even n and xpp = odd n - 1.
template <class Ops>
VF_QUALITY_INLINE void pointsPass(Workspace& w, int count) {
    using V = typename Ops::V;
    for (int n = L; n < L + count; n += Ops::kWidth) {
        const V even = Ops::load(w.even + n), odd = Ops::load(w.odd + n), oddBefore = Ops::load(w.odd + n - 1);
        const Point<Ops> e = pointAt<Ops>(even, oddBefore, Ops::load(w.even + n - 1));
        Ops::store(w.evenF1 + n, e.F1);
        Ops::store(w.evenF2 + n, e.F2);
        Ops::store(w.evenInvD + n, e.invD);
        Ops::store(w.evenInvH + n, e.invH);
        const Point<Ops> o = pointAt<Ops>(odd, even, oddBefore);
        Ops::store(w.oddF1 + n, o.F1);
        Ops::store(w.oddF2 + n, o.F2);
        Ops::store(w.oddInvD + n, o.invD);
        Ops::store(w.oddInvH + n, o.invH);
    }
}

template <class Ops>
VF_QUALITY_INLINE void meansPass(Workspace& w, int count) {
    for (int n = L; n < L + count; n += Ops::kWidth) {
        const typename Ops::V even = Ops::load(w.even + n), evenF1 = Ops::load(w.evenF1 + n),
                              evenF2 = Ops::load(w.evenF2 + n);
        Ops::store(w.evenMean + n, meanOfF1<Ops>(even, evenF1, evenF2, Ops::load(w.odd + n - 1),
                                                 Ops::load(w.oddF1 + n - 1), Ops::load(w.oddF2 + n - 1),
                                                 Ops::load(w.evenInvD + n)));
        Ops::store(w.oddMean + n, meanOfF1<Ops>(Ops::load(w.odd + n), Ops::load(w.oddF1 + n),
                                                Ops::load(w.oddF2 + n), even, evenF1, evenF2,
                                                Ops::load(w.oddInvD + n)));
    }
}

// ADAA2 at every input, times the band's output factor, into the sub-samples' sums (the
// first band stores, the others add, in band order).
template <class Ops>
VF_QUALITY_INLINE void adaaPass(Workspace& w, int count, double bandOut, bool first) {
    using V = typename Ops::V;
    const V factor = Ops::splat(bandOut);
    for (int n = 0; n < count; n += Ops::kWidth) {
        const int p = L + n;
        const V even = Ops::load(w.even + p), odd = Ops::load(w.odd + p), oddBefore = Ops::load(w.odd + p - 1);
        const V evenMean = Ops::load(w.evenMean + p);
        const V ye = adaa2<Ops>(even, oddBefore, Ops::load(w.oddF2 + p - 1), Ops::load(w.even + p - 1), evenMean,
                                Ops::load(w.oddMean + p - 1), Ops::load(w.evenInvH + p));
        const V yo = adaa2<Ops>(odd, even, Ops::load(w.evenF2 + p), oddBefore, Ops::load(w.oddMean + p), evenMean,
                                Ops::load(w.oddInvH + p));
        double* sumEven = w.sumEven + kSumHistory + n;
        double* sumOdd = w.sumOdd + kSumHistory + n;
        Ops::store(sumEven, first ? Ops::mul(ye, factor) : Ops::mulAdd(ye, factor, Ops::load(sumEven)));
        Ops::store(sumOdd, first ? Ops::mul(yo, factor) : Ops::mulAdd(yo, factor, Ops::load(sumOdd)));
    }
}

// Tap j of the decimator (symmetric).
constexpr double decimatorTap(int j) { return kDecimator[j < kDecimatorHalf ? j : kDecimatorTaps - 1 - j]; }

// The decimator's output for base sample n is its window ending with the odd sum of n:
// sum_j tap(j) s[2n + 1 - j], the even j on odd sums n - j / 2, the odd j on even sums
// n - (j - 1) / 2. Then the droop filter (-a, 1 + 2a, -a).
template <class Ops>
VF_QUALITY_INLINE void decimatePass(Workspace& w, int count) {
    using V = typename Ops::V;
    for (int n = 0; n < count; n += Ops::kWidth) {
        const double* odd = w.sumOdd + kSumHistory + n;
        const double* even = w.sumEven + kSumHistory + n;
        // Four chains: odd sums from the newest and from the oldest, even sums likewise.
        V acc[4] = {Ops::mul(Ops::splat(decimatorTap(0)), Ops::load(odd)),
                    Ops::mul(Ops::splat(decimatorTap(2 * kSumHistory)), Ops::load(odd - kSumHistory)),
                    Ops::mul(Ops::splat(decimatorTap(1)), Ops::load(even)),
                    Ops::mul(Ops::splat(decimatorTap(2 * kSumHistory - 1)), Ops::load(even - (kSumHistory - 1)))};
        for (int q = 1; q < kSumHistory / 2; ++q) {
            acc[0] = Ops::mulAdd(Ops::splat(decimatorTap(2 * q)), Ops::load(odd - q), acc[0]);
            acc[1] = Ops::mulAdd(Ops::splat(decimatorTap(2 * (kSumHistory - q))), Ops::load(odd - (kSumHistory - q)),
                                 acc[1]);
            acc[2] = Ops::mulAdd(Ops::splat(decimatorTap(2 * q + 1)), Ops::load(even - q), acc[2]);
            acc[3] = Ops::mulAdd(Ops::splat(decimatorTap(2 * (kSumHistory - 1 - q) + 1)),
                                 Ops::load(even - (kSumHistory - 1 - q)), acc[3]);
        }
        // The middle odd sum, n - kSumHistory / 2 (the centre tap).
        acc[0] = Ops::mulAdd(Ops::splat(decimatorTap(kSumHistory)), Ops::load(odd - kSumHistory / 2), acc[0]);
        Ops::store(w.decimated + 2 + n, Ops::add(Ops::add(acc[0], acc[1]), Ops::add(acc[2], acc[3])));
    }
    for (int n = 0; n < count; n += Ops::kWidth) {
        const double* d = w.decimated + 2 + n;
        const V centre = Ops::mul(Ops::splat(1.0 + 2.0 * kDroop), Ops::load(d - 1));
        Ops::store(w.out + n, Ops::sub(centre, Ops::mul(Ops::splat(kDroop), Ops::add(Ops::load(d), Ops::load(d - 2)))));
    }
}

template <class Ops>
constexpr int wholeVectors(int count) {
    return (count + Ops::kWidth - 1) / Ops::kWidth * Ops::kWidth;
}

template <int n>
VF_QUALITY_INLINE void copy(double* to, const double* from) {
    for (int i = 0; i < n; ++i) to[i] = from[i];
}

// One band over `count` base samples: state in, passes, state out.
template <class Ops>
VF_QUALITY_INLINE void band(OversamplerState& s, Workspace& w, int k, const float* driven, double bandOut,
                            int count) {
    const int vectors = wholeVectors<Ops>(count);
    copy<kInterpHistory>(w.driven, s.driven[k]);
    for (int n = 0; n < count; ++n) w.driven[kInterpHistory + n] = driven[n];
    w.even[L - 1] = s.lastEven[k];
    w.odd[L - 1] = s.lastOdd[k];
    w.oddF1[L - 1] = s.lastOddF1[k];
    w.oddF2[L - 1] = s.lastOddF2[k];
    w.oddMean[L - 1] = s.lastOddMean[k];
    inputsPass<Ops>(w, vectors);
    pointsPass<Ops>(w, vectors);
    meansPass<Ops>(w, vectors);
    adaaPass<Ops>(w, vectors, bandOut, k == 0);
    copy<kInterpHistory>(s.driven[k], w.driven + count);
    const int last = L + count - 1;
    s.lastEven[k] = w.even[last];
    s.lastOdd[k] = w.odd[last];
    s.lastOddF1[k] = w.oddF1[last];
    s.lastOddF2[k] = w.oddF2[last];
    s.lastOddMean[k] = w.oddMean[last];
}

// The kernel (see Kernel in fuzz_quality.h).
template <class Ops>
void process(OversamplerState& s, Workspace& w, const float* driven, int stride, const double* bandOut, float* out,
             int frames) {
    for (int start = 0; start < frames; start += kSubChunk) {
        const int count = frames - start < kSubChunk ? frames - start : kSubChunk;
        copy<kSumHistory>(w.sumEven, s.sumEven);
        copy<kSumHistory>(w.sumOdd, s.sumOdd);
        copy<2>(w.decimated, s.decimated);
        for (int k = 0; k < kBands; ++k) band<Ops>(s, w, k, driven + k * stride + start, bandOut[k], count);
        decimatePass<Ops>(w, wholeVectors<Ops>(count));
        copy<kSumHistory>(s.sumEven, w.sumEven + count);
        copy<kSumHistory>(s.sumOdd, w.sumOdd + count);
        copy<2>(s.decimated, w.decimated + count);
        for (int n = 0; n < count; ++n) out[start + n] = static_cast<float>(w.out[n]);
    }
}

// ---------------------------------------------------------------------------------------
// A double-precision logarithm for vectors, with two divisions folded into its own.
//
// ln(1 + |x|) for finite x (NaN and infinities give some finite value; the inputs of
// ADAA2 carry them on by themselves). With y = 1 + |x| = 2^e m, m in [sqrt(1/2),
// sqrt(2)), ln y = e ln 2 + 2 atanh(t), t = (m - 1) / (m + 1), |t| <= 0.1716, and
// 2 atanh(t) = 2 t sum_k t^(2k) / (2k + 1), k = 0 .. 9: the first omitted term, t^20 / 21,
// is 2.3e-17 of the sum.
//
// The three quotients t, 1 / d and 1 / h share one division: r = 1 / ((m + 1) d h), then
// t = (m - 1) r d h, 1 / d = r (m + 1) h, 1 / h = r (m + 1) d, each within a few units in
// the last place. d and h are distances of at least kNear (or 1) and at most 2 kDriveLimit,
// so the product stays far inside the double range.
//
// Ops provides splitExponent(y, m): m in [1, 2) and the unbiased exponent as a double, for
// y >= 1; and reciprocal(q) = 1 / q to within a unit or two in the last place.
template <class Ops>
VF_QUALITY_INLINE void fastLogAndInverses(typename Ops::V x, typename Ops::V d, typename Ops::V h,
                                          typename Ops::V& log, typename Ops::V& invD, typename Ops::V& invH) {
    using V = typename Ops::V;
    const V one = Ops::splat(1.0);
    V m;
    V e = Ops::splitExponent(Ops::add(one, Ops::abs(x)), m);
    const typename Ops::M high = Ops::greater(m, Ops::splat(1.4142135623730951));
    m = Ops::select(high, Ops::mul(m, Ops::splat(0.5)), m);
    e = Ops::select(high, Ops::add(e, one), e);
    const V above = Ops::add(m, one);
    const V dh = Ops::mul(d, h);
    const V r = Ops::reciprocal(Ops::mul(above, dh));
    invD = Ops::mul(r, Ops::mul(above, h));
    invH = Ops::mul(r, Ops::mul(above, d));
    const V t = Ops::mul(Ops::sub(m, one), Ops::mul(r, dh));
    const V t2 = Ops::mul(t, t);
    // Estrin's scheme over the ten coefficients 1 / (2k + 1): short dependency chains.
    const V t4 = Ops::mul(t2, t2), t8 = Ops::mul(t4, t4);
    const auto pair = [&](int k) {  // the terms k and k + 1
        return Ops::mulAdd(Ops::splat(1.0 / (2 * k + 3)), t2, Ops::splat(1.0 / (2 * k + 1)));
    };
    const V low = Ops::mulAdd(pair(2), t4, pair(0));             // k = 0 .. 3
    const V middle = Ops::mulAdd(pair(6), t4, pair(4));          // k = 4 .. 7
    const V series = Ops::mulAdd(Ops::mulAdd(pair(8), t8, middle), t8, low);  // k = 8, 9 last
    log = Ops::mulAdd(e, Ops::splat(0.69314718055994531), Ops::mul(Ops::add(t, t), series));
}

}  // namespace kernel
}  // namespace fuzzq
