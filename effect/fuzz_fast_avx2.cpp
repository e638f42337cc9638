// The kernel on AVX2 with FMA: the eight lanes in one register, fused multiply-adds. This
// file alone is compiled with -mavx2 -mfma (and -ffp-contract=off, so that the only fused
// operations are the ones written below); fuzz_fast.cpp calls it only on CPUs that have both.
#include "fuzz_fast_variants.h"

#if VF_FAST_X86
#include <immintrin.h>

#include "fuzz_fast_kernel.h"

namespace {

struct Avx2 {
    using V = __m256;

    static V splat(float f) { return _mm256_set1_ps(f); }
    static V zero() { return _mm256_setzero_ps(); }
    static V allOnes() { return _mm256_castsi256_ps(_mm256_set1_epi32(-1)); }
    static V bandMask() { return _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, -1, -1, 0, 0, 0)); }
    static V load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
    static V set8(float a, float b, float c, float d, float e, float f, float g, float h) {
        return _mm256_setr_ps(a, b, c, d, e, f, g, h);
    }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V div(V a, V b) { return _mm256_div_ps(a, b); }
    static V mulAdd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }      // a b + c
    static V negMulAdd(V a, V b, V c) { return _mm256_fnmadd_ps(a, b, c); }  // c - a b
    static V abs(V a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    static V andV(V a, V b) { return _mm256_and_ps(a, b); }
    static V orV(V a, V b) { return _mm256_or_ps(a, b); }
    static V andNot(V a, V b) { return _mm256_andnot_ps(a, b); }  // ~a & b
    // -limit <= result <= limit; NaN stays NaN (min and max return their second operand
    // when either is NaN).
    static V limitMagnitude(V a, float limit) {
        return _mm256_max_ps(_mm256_set1_ps(-limit), _mm256_min_ps(_mm256_set1_ps(limit), a));
    }
    // Whether a < b in every lane (false where either is NaN).
    static bool allLess(V a, V b) { return _mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_LT_OQ)) == 0xff; }
    // Whether a and b hold the same values in every lane (false where either is NaN).
    static bool allEqual(V a, V b) { return _mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_EQ_OQ)) == 0xff; }
    static V minV(V a, V b) { return _mm256_min_ps(a, b); }  // b where either is NaN
    static V maxV(V a, V b) { return _mm256_max_ps(a, b); }  // b where either is NaN
    static V select(V mask, V yes, V no) { return _mm256_blendv_ps(no, yes, mask); }
    static V blend0(V a, V b) { return _mm256_blend_ps(a, b, 0x01); }     // lane 0 from b
    static V blend5(V a, V b) { return _mm256_blend_ps(a, b, 0x20); }     // lane 5 from b
    static V blend05(V a, V b) { return _mm256_blend_ps(a, b, 0x21); }    // lanes 0 and 5 from b
    static V blend0to5(V a, V b) { return _mm256_blend_ps(a, b, 0x3f); }  // lanes 0 to 5 from b
    // Lane k from lane k - 1, lane 0 from lane 7.
    static V reverse(V v) { return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }
    static V shiftUp(V v) { return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6)); }
    static float lane7(V v) { return _mm_cvtss_f32(_mm_permute_ps(_mm256_extractf128_ps(v, 1), 3)); }
    // All ones in lanes k with low < k <= high.
    static V lanesBetween(int32_t low, int32_t high) {
        const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i m = _mm256_and_si256(_mm256_cmpgt_epi32(k, _mm256_set1_epi32(low)),
                                           _mm256_cmpgt_epi32(_mm256_set1_epi32(high + 1), k));
        return _mm256_castsi256_ps(m);
    }
};

}  // namespace

namespace fuzzfast {

bool processAvx2(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
                 float* out0, float* out1, int32_t frames, fuzzdsp::Output mode) {
    return kernel::processBlock<Avx2>(net, values, in0, in1, out0, out1, frames, mode);
}

}  // namespace fuzzfast
#endif
