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
// both(M, M), any(M); sumLanes(V); log1pAbs(u) = ln(1 + |u|).
//
// Lanes. A vector holds bands (lane k of a frame is band k). Per base sample each band has
// two 2 fs inputs, even (earlier) and odd; ADAA2 reads only inputs, never outputs, so
// both are computed side by side once the inputs are known. Values stored in this base
// sample or the last are loaded at the width they were stored with (a wide load from
// narrower recent stores waits for them to reach the cache). For an input x, xp is the input before it and xpp the one
// before that.
#pragma once

#include <cmath>

#include "fuzz_quality.h"

#define VF_QUALITY_INLINE inline __attribute__((always_inline))

namespace fuzzq {
namespace kernel {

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

// kNear (1 + |a| + |b|): the distance up to which a and b count as one point.
template <class Ops>
VF_QUALITY_INLINE typename Ops::V nearness(typename Ops::V a, typename Ops::V b) {
    return Ops::mul(Ops::splat(kNear), Ops::add(Ops::splat(1.0), Ops::add(Ops::abs(a), Ops::abs(b))));
}

// F2[p, q] = (F2(p) - F2(q)) / (p - q), the mean of F1 between them. For near points, the
// trapezoid rule with its error term: (F1(p) + F1(q)) / 2 - F1''(m) (p - q)^2 / 12, where
// F1'' = f' = 1 / (1 + |m|)^2 at the midpoint m (the rest is of order (p - q)^4, or
// (p - q)^3 across 0 where f'' jumps).
template <class Ops>
VF_QUALITY_INLINE typename Ops::V meanOfF1(const Point<Ops>& p, const Point<Ops>& q, typename Ops::M bands) {
    using V = typename Ops::V;
    const V half = Ops::splat(0.5), one = Ops::splat(1.0);
    const V d = Ops::sub(p.x, q.x);
    const V distance = Ops::abs(d), limit = nearness<Ops>(p.x, q.x);
    const typename Ops::M near = Ops::lessEq(distance, limit), apart = Ops::greater(distance, limit);
    const auto direct = [&] { return Ops::div(Ops::sub(p.F2, q.F2), Ops::select(near, one, d)); };
    const auto trapezoid = [&] {
        const V slope = Ops::div(one, Ops::add(one, Ops::abs(Ops::mul(half, Ops::add(p.x, q.x)))));
        const V error = Ops::mul(Ops::mul(Ops::mul(slope, slope), Ops::mul(d, d)), Ops::splat(1.0 / 12.0));
        return Ops::sub(Ops::mul(half, Ops::add(p.F1, q.F1)), error);
    };
    // Only the bands count (the lanes beyond them hold zeros, near); NaN is neither near
    // nor apart and gives NaN either way.
    if (!Ops::any(Ops::both(near, bands))) return direct();
    if (!Ops::any(Ops::both(apart, bands))) return trapezoid();
    return Ops::select(near, trapezoid(), direct());
}

// ADAA2 where x and xpp are one point: with x = xpp = b, 2 F2[b, xp, b] = 2 (F1(b) -
// F2[b, xp]) / (b - xp), at b = (x + xpp) / 2; where xp is that point too, f at the
// centroid c plus the second-order term f''(c) sum (x_i - c)^2 / 24 (the variance of
// t0 x + t1 xp + t2 xpp, uniform on the simplex, is sum (x_i - c)^2 / 12).
template <class Ops>
typename Ops::V adaaAtOnePoint(const Point<Ops>& p, const Point<Ops>& pp, typename Ops::V xpp,
                               typename Ops::M lanes) {
    using V = typename Ops::V;
    const V half = Ops::splat(0.5), one = Ops::splat(1.0), two = Ops::splat(2.0);
    const V c = Ops::mul(Ops::add(Ops::add(p.x, pp.x), xpp), Ops::splat(1.0 / 3.0));
    const V d0 = Ops::sub(p.x, c), d1 = Ops::sub(pp.x, c), d2 = Ops::sub(xpp, c);
    const V spread = Ops::add(Ops::add(Ops::mul(d0, d0), Ops::mul(d1, d1)), Ops::mul(d2, d2));
    const V r = Ops::div(one, Ops::add(one, Ops::abs(c)));
    const V curvature = Ops::withSignOf(Ops::mul(Ops::mul(r, r), r), c);  // -f''(c) / 2
    const V onePoint = Ops::sub(Ops::mul(c, r), Ops::mul(curvature, Ops::mul(spread, Ops::splat(1.0 / 12.0))));

    // A signal that stands still (silence, for one) has all three points together in
    // every lane: then nothing below is needed.
    const V b = Ops::mul(half, Ops::add(p.x, xpp));
    const V distance = Ops::abs(Ops::sub(b, pp.x)), limit = nearness<Ops>(b, pp.x);
    if (!Ops::any(Ops::both(lanes, Ops::greater(distance, limit)))) return onePoint;
    const typename Ops::M together = Ops::lessEq(distance, limit);
    const Point<Ops> mid = pointAt<Ops>(b);
    const V e = Ops::select(together, one, Ops::sub(b, pp.x));
    const V meanToXp = Ops::div(Ops::sub(mid.F2, pp.F2), e);
    const V twoPoint = Ops::div(Ops::mul(two, Ops::sub(mid.F1, meanToXp)), e);
    return Ops::select(together, onePoint, twoPoint);
}

// ADAA2: y = 2 F2[x, xp, xpp] = 2 (F2[x, xp] - F2[xp, xpp]) / (x - xpp), the clipper's
// mean over the triangle of inputs. Near points take the forms above.
template <class Ops>
VF_QUALITY_INLINE typename Ops::V adaa2(const Point<Ops>& p, const Point<Ops>& pp, typename Ops::V xpp,
                                        typename Ops::V mean, typename Ops::V meanBefore, typename Ops::M bands) {
    using V = typename Ops::V;
    const V h = Ops::sub(p.x, xpp);
    const V distance = Ops::abs(h), limit = nearness<Ops>(p.x, xpp);
    const typename Ops::M onePoint = Ops::lessEq(distance, limit), apart = Ops::greater(distance, limit);
    const auto general = [&] {
        return Ops::div(Ops::mul(Ops::splat(2.0), Ops::sub(mean, meanBefore)),
                        Ops::select(onePoint, Ops::splat(1.0), h));
    };
    // As in meanOfF1, only the bands count.
    const typename Ops::M lanes = Ops::both(onePoint, bands);
    if (!Ops::any(lanes)) return general();
    if (!Ops::any(Ops::both(apart, bands))) return adaaAtOnePoint<Ops>(p, pp, xpp, lanes);
    return Ops::select(onePoint, adaaAtOnePoint<Ops>(p, pp, xpp, lanes), general());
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

// Lane k of a frame is band k; the lanes beyond the bands carry zeros.
alignas(64) inline constexpr double kLaneIndex[kFrameLanes] = {0, 1, 2, 3, 4, 5, 6, 7};

// The lanes a kernel processes: the bands, rounded up to whole vectors.
template <class Ops>
constexpr int processedLanes() {
    return (kBands + Ops::kWidth - 1) / Ops::kWidth * Ops::kWidth;
}

template <class Ops>
VF_QUALITY_INLINE void pushDriven(OversamplerState& s, const double* frame) {
    for (int l = 0; l < kFrameLanes; l += Ops::kWidth) {
        const typename Ops::V v = Ops::load(frame + l);
        Ops::store(&s.driven[s.drivenPos][l], v);
        Ops::store(&s.driven[s.drivenPos + kInterpHistory][l], v);
    }
    s.drivenPos = s.drivenPos + 1 == kInterpHistory ? 0 : s.drivenPos + 1;
}

// The odd 2 fs input of every band, the half-band value between driven samples n - 6 and
// n - 5 (w: the last kInterpHistory frames, oldest first).
template <class Ops>
VF_QUALITY_INLINE void interpolateOdd(const double (*w)[kFrameLanes], double* odd) {
    using V = typename Ops::V;
    constexpr int centre = kInterpPairs - 1;
    for (int l = 0; l < processedLanes<Ops>(); l += Ops::kWidth) {
        V sum = Ops::splat(0.0);
        for (int i = kInterpPairs - 1; i >= 0; --i) {
            const V pair = Ops::add(Ops::load(&w[centre + 1 + i][l]), Ops::load(&w[centre - i][l]));
            sum = Ops::add(sum, Ops::mul(Ops::splat(kInterp[i]), pair));
        }
        Ops::store(odd + l, sum);
    }
}

// The decimator's output for the window that ends with `even`, `odd`. The two newest
// values come from registers: loading them with the older ones from memory just written
// would stall on the stores.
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
    constexpr int older = kDecimatorWindow - 4;
    V acc = Ops::splat(0.0);
    for (int i = 0; i < older; i += Ops::kWidth)
        acc = Ops::add(acc, Ops::mul(Ops::load(window + i), Ops::load(kDecimatorTable.taps + i)));
    const double* taps = kDecimatorTable.taps + older;
    return Ops::sumLanes(acc) + taps[0] * window[older] + taps[1] * window[older + 1] + taps[2] * even +
           taps[3] * odd;
}

// (-a, 1 + 2a, -a) over the decimated sums.
template <class Ops>
VF_QUALITY_INLINE double undroop(OversamplerState& s, double decimated) {
    const double out = (1.0 + 2.0 * kDroop) * s.decimated[0] - kDroop * (decimated + s.decimated[1]);
    s.decimated[1] = s.decimated[0];
    s.decimated[0] = decimated;
    return out;
}

// One base sample: the bands' even 2 fs input is driven sample n - 6 itself, the odd one
// interpolated; ADAA2 on each, with the inputs before them (odd of the last base sample,
// then even of this one); the sums of each sub-sample decimated.
template <class Ops>
VF_QUALITY_INLINE double step(OversamplerState& s, const double* drivenFrame, const double* bandOut) {
    using V = typename Ops::V;
    pushDriven<Ops>(s, drivenFrame);
    const double(*w)[kFrameLanes] = s.driven + s.drivenPos;
    const double* even = w[kInterpPairs - 1];
    alignas(32) double odd[kFrameLanes];
    interpolateOdd<Ops>(w, odd);
    V evenSum = Ops::splat(0.0), oddSum = Ops::splat(0.0);
    for (int l = 0; l < processedLanes<Ops>(); l += Ops::kWidth) {
        const typename Ops::M bands = Ops::greater(Ops::splat(kBands - 0.5), Ops::load(kLaneIndex + l));
        const Point<Ops> lastOdd{Ops::load(s.lastOdd + l), Ops::load(s.lastOddF1 + l), Ops::load(s.lastOddF2 + l)};
        const Point<Ops> pe = pointAt<Ops>(Ops::load(even + l));
        const V meanEven = meanOfF1<Ops>(pe, lastOdd, bands);
        const V ye = adaa2<Ops>(pe, lastOdd, Ops::load(s.lastEven + l), meanEven, Ops::load(s.lastOddD + l), bands);
        const Point<Ops> po = pointAt<Ops>(Ops::load(odd + l));
        const V meanOdd = meanOfF1<Ops>(po, pe, bands);
        const V yo = adaa2<Ops>(po, pe, lastOdd.x, meanOdd, meanEven, bands);
        const V out = Ops::load(bandOut + l);
        evenSum = Ops::add(evenSum, Ops::mul(ye, out));
        oddSum = Ops::add(oddSum, Ops::mul(yo, out));
        Ops::store(s.lastEven + l, pe.x);
        Ops::store(s.lastOdd + l, po.x);
        Ops::store(s.lastOddF1 + l, po.F1);
        Ops::store(s.lastOddF2 + l, po.F2);
        Ops::store(s.lastOddD + l, meanOdd);
    }
    return undroop<Ops>(s, decimate<Ops>(s, Ops::sumLanes(evenSum), Ops::sumLanes(oddSum)));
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
