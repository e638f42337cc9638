// The kernel's operations on AVX registers, eight float lanes in one 256-bit register with
// fused multiply-adds, for the AVX2 kernel (fuzz_fast_avx2.cpp) and the AVX-512 one
// (fuzz_fast_avx512.cpp, the same operations with 32 registers). Included only by those
// two files, each compiled with its own target flags; everything here is in an unnamed
// namespace, so each file has its own copy (see fuzz_fast_kernel.h).
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace {

struct AvxOps {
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
    // Eight floats from any address, read as bytes.
    static V loadBytes(const void* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // All ones where a and b differ (or either is NaN).
    static V notEqual(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    static bool noneSet(V mask) { return _mm256_movemask_ps(mask) == 0; }
    static V select(V mask, V yes, V no) { return _mm256_blendv_ps(no, yes, mask); }
    static V blend5(V a, V b) { return _mm256_blend_ps(a, b, 0x20); }     // lane 5 from b
    static V blend05(V a, V b) { return _mm256_blend_ps(a, b, 0x21); }    // lanes 0 and 5 from b
    static V blend0to5(V a, V b) { return _mm256_blend_ps(a, b, 0x3f); }  // lanes 0 to 5 from b
    static V reverse(V v) { return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }
    // Lane k from lane k - 1, lane 0 from lane 7.
    static V shiftUp(V v) { return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6)); }
    // Lanes 1 to 5 from lanes 0 to 4, lanes 0, 6 and 7 from lane 6.
    static V moveSum(V v) { return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(6, 0, 1, 2, 3, 4, 6, 6)); }
    static float lane7(V v) { return _mm_cvtss_f32(_mm_permute_ps(_mm256_extractf128_ps(v, 1), 3)); }
    static V loadMask(const uint32_t* p) { return _mm256_loadu_ps(reinterpret_cast<const float*>(p)); }
};

}  // namespace
