// The kernel on SSE2, the baseline of every x86-64 CPU and of the 32-bit builds: the eight
// lanes as two four-float registers, and no fused multiply-add (products are rounded).
#include "fuzz_fast_variants.h"

#if VF_FAST_X86
#include <emmintrin.h>

#include <cstring>

#include "fuzz_fast_kernel.h"

namespace {

// Four-lane helpers.
__m128 select4(__m128 mask, __m128 yes, __m128 no) { return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no)); }
// Lanes moved up by one, lane 0 from lane 0 of `first`.
__m128 shiftIn4(__m128 v, __m128 first) { return _mm_move_ss(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 1, 0, 0)), first); }

struct Sse2 {
    struct V {
        __m128 lo, hi;
    };

    static V splat(float f) { return {_mm_set1_ps(f), _mm_set1_ps(f)}; }
    static V zero() { return {_mm_setzero_ps(), _mm_setzero_ps()}; }
    static V allOnes() {
        const __m128 ones = _mm_castsi128_ps(_mm_set1_epi32(-1));
        return {ones, ones};
    }
    static V bandMask() {
        return {_mm_castsi128_ps(_mm_set1_epi32(-1)), _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, 0))};
    }
    static V load(const float* p) { return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }
    static void store(float* p, V v) {
        _mm_storeu_ps(p, v.lo);
        _mm_storeu_ps(p + 4, v.hi);
    }
    static V set8(float a, float b, float c, float d, float e, float f, float g, float h) {
        return {_mm_setr_ps(a, b, c, d), _mm_setr_ps(e, f, g, h)};
    }
    static V add(V a, V b) { return {_mm_add_ps(a.lo, b.lo), _mm_add_ps(a.hi, b.hi)}; }
    static V sub(V a, V b) { return {_mm_sub_ps(a.lo, b.lo), _mm_sub_ps(a.hi, b.hi)}; }
    static V mul(V a, V b) { return {_mm_mul_ps(a.lo, b.lo), _mm_mul_ps(a.hi, b.hi)}; }
    static V div(V a, V b) { return {_mm_div_ps(a.lo, b.lo), _mm_div_ps(a.hi, b.hi)}; }
    static V mulAdd(V a, V b, V c) { return add(mul(a, b), c); }     // a b + c, product rounded
    static V negMulAdd(V a, V b, V c) { return sub(c, mul(a, b)); }  // c - a b
    static V abs(V a) { return andNot(splat(-0.0f), a); }
    static V andV(V a, V b) { return {_mm_and_ps(a.lo, b.lo), _mm_and_ps(a.hi, b.hi)}; }
    static V orV(V a, V b) { return {_mm_or_ps(a.lo, b.lo), _mm_or_ps(a.hi, b.hi)}; }
    static V andNot(V a, V b) { return {_mm_andnot_ps(a.lo, b.lo), _mm_andnot_ps(a.hi, b.hi)}; }  // ~a & b
    // -limit <= result <= limit; NaN stays NaN (min and max return their second operand
    // when either is NaN).
    static V limitMagnitude(V a, float limit) {
        const __m128 high = _mm_set1_ps(limit), low = _mm_set1_ps(-limit);
        return {_mm_max_ps(low, _mm_min_ps(high, a.lo)), _mm_max_ps(low, _mm_min_ps(high, a.hi))};
    }
    // Whether a < b in every lane (false where either is NaN).
    static bool allLess(V a, V b) {
        return (_mm_movemask_ps(_mm_cmplt_ps(a.lo, b.lo)) & _mm_movemask_ps(_mm_cmplt_ps(a.hi, b.hi))) == 0xf;
    }
    // Whether a and b hold the same values in every lane (false where either is NaN).
    static bool allEqual(V a, V b) {
        return (_mm_movemask_ps(_mm_cmpeq_ps(a.lo, b.lo)) & _mm_movemask_ps(_mm_cmpeq_ps(a.hi, b.hi))) == 0xf;
    }
    static V minV(V a, V b) { return {_mm_min_ps(a.lo, b.lo), _mm_min_ps(a.hi, b.hi)}; }  // b where NaN
    static V maxV(V a, V b) { return {_mm_max_ps(a.lo, b.lo), _mm_max_ps(a.hi, b.hi)}; }  // b where NaN
    // Eight floats from any address, read as bytes.
    static V loadBytes(const void* p) {
        V v;
        std::memcpy(&v.lo, p, sizeof v.lo);
        std::memcpy(&v.hi, static_cast<const char*>(p) + sizeof v.lo, sizeof v.hi);
        return v;
    }
    // All ones where a and b differ (or either is NaN).
    static V notEqual(V a, V b) { return {_mm_cmpneq_ps(a.lo, b.lo), _mm_cmpneq_ps(a.hi, b.hi)}; }
    static bool noneSet(V mask) { return (_mm_movemask_ps(mask.lo) | _mm_movemask_ps(mask.hi)) == 0; }
    static V select(V mask, V yes, V no) { return {select4(mask.lo, yes.lo, no.lo), select4(mask.hi, yes.hi, no.hi)}; }
    static V blend0(V a, V b) { return {_mm_move_ss(a.lo, b.lo), a.hi}; }  // lane 0 from b
    static V blend5(V a, V b) {                                              // lane 5 from b
        const __m128 lane1 = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0));
        return {a.lo, select4(lane1, b.hi, a.hi)};
    }
    static V blend05(V a, V b) { return blend0(blend5(a, b), b); }  // lanes 0 and 5 from b
    static V blend0to5(V a, V b) {                                  // lanes 0 to 5 from b
        return {b.lo, _mm_shuffle_ps(b.hi, a.hi, _MM_SHUFFLE(3, 2, 1, 0))};
    }
    static V reverse(V v) {
        const int backwards = _MM_SHUFFLE(0, 1, 2, 3);
        return {_mm_shuffle_ps(v.hi, v.hi, backwards), _mm_shuffle_ps(v.lo, v.lo, backwards)};
    }
    // Lanes 1 to 5 from lanes 0 to 4, lanes 0, 6 and 7 from lane 6.
    static V moveSum(V v) {
        const __m128 lane3And4 = _mm_shuffle_ps(v.lo, v.hi, _MM_SHUFFLE(0, 0, 3, 3));
        const __m128 hi = _mm_shuffle_ps(lane3And4, v.hi, _MM_SHUFFLE(2, 2, 2, 0));
        return {shiftIn4(v.lo, _mm_shuffle_ps(v.hi, v.hi, 2)), hi};
    }
    // Lane k from lane k - 1, lane 0 from lane 7.
    static V shiftUp(V v) {
        return {shiftIn4(v.lo, _mm_shuffle_ps(v.hi, v.hi, 3)), shiftIn4(v.hi, _mm_shuffle_ps(v.lo, v.lo, 3))};
    }
    static float lane7(V v) { return _mm_cvtss_f32(_mm_shuffle_ps(v.hi, v.hi, 3)); }
    static V loadMask(const uint32_t* p) {
        const float* f = reinterpret_cast<const float*>(p);
        return {_mm_loadu_ps(f), _mm_loadu_ps(f + 4)};
    }
};

}  // namespace

namespace fuzzfast {

bool processSse2(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
                 float* out0, float* out1, int32_t frames, fuzzdsp::Output mode) {
    return kernel::processBlock<Sse2>(net, values, in0, in1, out0, out1, frames, mode);
}

bool tapSse2(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
             float* out0, float* out1, float* tap, int32_t tapStride, int32_t frames) {
    return kernel::tapBlock<Sse2>(net, values, in0, in1, out0, out1, tap, tapStride, frames);
}

}  // namespace fuzzfast
#endif
