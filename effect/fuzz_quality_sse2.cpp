// The quality mode's oversampled part on SSE2: two doubles per register.
#include "fuzz_fast_variants.h"

#if VF_FAST_X86
#include <emmintrin.h>

#include "fuzz_quality_kernel.h"

namespace {

struct Sse2 {
    using V = __m128d;
    using M = __m128d;
    static constexpr int kWidth = 2;

    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V splat(double v) { return _mm_set1_pd(v); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V mulAdd(V a, V b, V c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
    static V div(V a, V b) { return _mm_div_pd(a, b); }
    static V reciprocal(V q) { return _mm_div_pd(_mm_set1_pd(1.0), q); }
    static V abs(V a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
    static V withSignOf(V magnitude, V of) {
        const V sign = _mm_set1_pd(-0.0);
        return _mm_or_pd(_mm_andnot_pd(sign, magnitude), _mm_and_pd(sign, of));
    }
    static M greater(V a, V b) { return _mm_cmpgt_pd(a, b); }
    static M lessEq(V a, V b) { return _mm_cmple_pd(a, b); }
    static M equal(V a, V b) { return _mm_cmpeq_pd(a, b); }
    static V select(M m, V yes, V no) { return _mm_or_pd(_mm_and_pd(m, yes), _mm_andnot_pd(m, no)); }
    static M both(M a, M b) { return _mm_and_pd(a, b); }
    static bool any(M m) { return _mm_movemask_pd(m) != 0; }
    // y = 2^e m with m in [1, 2), for positive normal y; e as a double (its biased value
    // 0 .. 2047 placed in the mantissa of 2^52, which is then subtracted).
    static V splitExponent(V y, V& m) {
        const __m128i bits = _mm_castpd_si128(y);
        const __m128i mantissa = _mm_and_si128(bits, _mm_set1_epi64x(0x000fffffffffffffLL));
        m = _mm_castsi128_pd(_mm_or_si128(mantissa, _mm_set1_epi64x(0x3ff0000000000000LL)));
        const __m128i biased = _mm_or_si128(_mm_srli_epi64(bits, 52), _mm_set1_epi64x(0x4330000000000000LL));
        return _mm_sub_pd(_mm_castsi128_pd(biased), _mm_set1_pd(4503599627370496.0 + 1023.0));
    }
    static void logAndInverses(V x, V d, V h, V& log, V& invD, V& invH) {
        fuzzq::kernel::fastLogAndInverses<Sse2>(x, d, h, log, invD, invH);
    }
};

}  // namespace

namespace fuzzq {

void processSse2(OversamplerState& state, Workspace& work, const float* driven, int stride, const double* bandOut,
                 float* out, int frames) {
    kernel::process<Sse2>(state, work, driven, stride, bandOut, out, frames);
}

}  // namespace fuzzq
#endif
