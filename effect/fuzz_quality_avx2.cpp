// The quality mode's oversampled part on AVX2 with FMA: four doubles per register.
#include "fuzz_fast_variants.h"

#if VF_FAST_X86
#include <immintrin.h>

#include "fuzz_quality_kernel.h"

namespace {

// Binds the kernel's Ops to 256-bit registers; masks are doubles whose lanes are all ones or all
// zeros, as the compares produce.
struct Avx2 {
    using V = __m256d;
    using M = __m256d;
    static constexpr int kWidth = 4;

    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V splat(double v) { return _mm256_set1_pd(v); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V mulAdd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }
    static V reciprocal(V q) { return _mm256_div_pd(_mm256_set1_pd(1.0), q); }
    // Clears only the sign bit: -0.0 has just that bit set, and andnot keeps every other bit of a.
    static V abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    static V withSignOf(V magnitude, V of) {
        const V sign = _mm256_set1_pd(-0.0);
        return _mm256_or_pd(_mm256_andnot_pd(sign, magnitude), _mm256_and_pd(sign, of));
    }
    static M greater(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static M lessEq(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
    static M equal(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    // blendv takes its second operand wherever a mask lane's sign bit is set, so yes goes second.
    static V select(M m, V yes, V no) { return _mm256_blendv_pd(no, yes, m); }
    static M both(M a, M b) { return _mm256_and_pd(a, b); }
    // movemask gathers the four lanes' sign bits into an int, nonzero when any lane compared true.
    static bool any(M m) { return _mm256_movemask_pd(m) != 0; }
    // As Sse2::splitExponent.
    static V splitExponent(V y, V& m) {
        // For y >= 1 the sign bit is clear, so shifting right by 52 leaves just the biased
        // exponent.
        const __m256i bits = _mm256_castpd_si256(y);
        const __m256i mantissa = _mm256_and_si256(bits, _mm256_set1_epi64x(0x000fffffffffffffLL));
        m = _mm256_castsi256_pd(_mm256_or_si256(mantissa, _mm256_set1_epi64x(0x3ff0000000000000LL)));
        const __m256i biased =
            _mm256_or_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x4330000000000000LL));
        // The exponent sits in the low bits of 2^52, so subtracting 2^52 + 1023 unbiases it: y =
        // 3.0 has exponent field 1024, giving 1, with m = 1.5.
        return _mm256_sub_pd(_mm256_castsi256_pd(biased), _mm256_set1_pd(4503599627370496.0 + 1023.0));
    }
    static void logAndInverses(V x, V d, V h, V& log, V& invD, V& invH) {
        fuzzq::kernel::fastLogAndInverses<Avx2>(x, d, h, log, invD, invH);
    }
};

}  // namespace

namespace fuzzq {

void processAvx2(OversamplerState& state, Workspace& work, const float* driven, int stride, const double* bandOut,
                 float* out, int frames) {
    kernel::process<Avx2>(state, work, driven, stride, bandOut, out, frames);
}

}  // namespace fuzzq
#endif
