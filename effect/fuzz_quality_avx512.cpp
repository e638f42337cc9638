// The quality mode's oversampled part on AVX-512 (foundation): eight doubles per register,
// masks in mask registers, the exponent split by getexp/getmant, and the logarithm's one
// division as an estimate refined twice by Newton's method.
#include "fuzz_fast_variants.h"

#if VF_FAST_X86
#include <immintrin.h>

#include "fuzz_quality_kernel.h"

namespace {

struct Avx512 {
    using V = __m512d;
    using M = __mmask8;
    static constexpr int kWidth = 8;
    // The masked forms with every lane set: the unmasked ones pass an undefined vector.
    static constexpr M kAll = 0xff;

    static V load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
    static V splat(double v) { return _mm512_set1_pd(v); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V mulAdd(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    static V div(V a, V b) { return _mm512_div_pd(a, b); }
    // The estimate is within 2^-14; each step squares the error: 2^-28, then 2^-56 plus
    // rounding.
    static V reciprocal(V q) {
        const V one = _mm512_set1_pd(1.0);
        V r = _mm512_maskz_rcp14_pd(kAll, q);
        r = _mm512_fmadd_pd(r, _mm512_fnmadd_pd(q, r, one), r);
        return _mm512_fmadd_pd(r, _mm512_fnmadd_pd(q, r, one), r);
    }
    static V abs(V a) { return _mm512_abs_pd(a); }
    static V withSignOf(V magnitude, V of) {
        const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ULL));
        // Bitwise sign ? of : magnitude.
        return _mm512_castsi512_pd(
            _mm512_ternarylogic_epi64(sign, _mm512_castpd_si512(of), _mm512_castpd_si512(magnitude), 0xca));
    }
    static M greater(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static M lessEq(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
    static M equal(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static V select(M m, V yes, V no) { return _mm512_mask_blend_pd(m, no, yes); }
    static M both(M a, M b) { return static_cast<M>(a & b); }
    static bool any(M m) { return m != 0; }
    static V splitExponent(V y, V& m) {
        m = _mm512_maskz_getmant_pd(kAll, y, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero);
        return _mm512_maskz_getexp_pd(kAll, y);
    }
    static void logAndInverses(V x, V d, V h, V& log, V& invD, V& invH) {
        fuzzq::kernel::fastLogAndInverses<Avx512>(x, d, h, log, invD, invH);
    }
};

}  // namespace

namespace fuzzq {

void processAvx512(OversamplerState& state, Workspace& work, const float* driven, int stride,
                   const double* bandOut, float* out, int frames) {
    kernel::process<Avx512>(state, work, driven, stride, bandOut, out, frames);
}

}  // namespace fuzzq
#endif
