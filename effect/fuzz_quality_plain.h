// The plain binding of the oversampled part's kernel (fuzz_quality_kernel.h): one double
// per lane, std::log and plain divisions. It is the quality mode's scalar kernel and the
// reference that the vector kernels are held against. Compiled only where no instruction
// set beyond the baseline is enabled (fuzz_quality.cpp and the tests).
#pragma once

#include <cmath>

namespace fuzzq {

struct PlainOps {
    using V = double;
    using M = bool;
    static constexpr int kWidth = 1;

    static V load(const double* p) { return *p; }
    static void store(double* p, V v) { *p = v; }
    static V splat(double v) { return v; }
    static V add(V a, V b) { return a + b; }
    static V sub(V a, V b) { return a - b; }
    static V mul(V a, V b) { return a * b; }
    static V mulAdd(V a, V b, V c) { return a * b + c; }
    static V div(V a, V b) { return a / b; }
    static V abs(V a) { return std::fabs(a); }
    static V withSignOf(V magnitude, V of) { return std::copysign(magnitude, of); }
    static M greater(V a, V b) { return a > b; }
    static M lessEq(V a, V b) { return a <= b; }
    static M equal(V a, V b) { return a == b; }
    static V select(M m, V yes, V no) { return m ? yes : no; }
    static M both(M a, M b) { return a && b; }
    static bool any(M m) { return m; }
    static void logAndInverses(V x, V d, V h, V& log, V& invD, V& invH) {
        log = std::log(1.0 + std::fabs(x));
        invD = 1.0 / d;
        invH = 1.0 / h;
    }
    // The vector kernels' logarithm, fastLogAndInverses, on one lane (for its tests).
    static V reciprocal(V q) { return 1.0 / q; }
    static V splitExponent(V y, V& m) {
        int e = 0;
        m = 2.0 * std::frexp(y, &e);
        return e - 1;
    }
};

}  // namespace fuzzq
