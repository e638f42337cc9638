// The quality mode's oversampled part: ADAA2 against its definition, the filters against
// their stated responses, and every vector kernel against the plain reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "effect/fuzz_quality_kernel.h"

namespace {

using fuzzfast::Isa;

// One double per lane with std::log, as the plain kernel has it.
struct TestOps {
    using V = double;
    using M = bool;
    static V load(const double* p) { return *p; }
    static void store(double* p, V v) { *p = v; }
    static V splat(double v) { return v; }
    static V add(V a, V b) { return a + b; }
    static V sub(V a, V b) { return a - b; }
    static V mul(V a, V b) { return a * b; }
    static V div(V a, V b) { return a / b; }
    static V abs(V a) { return std::fabs(a); }
    static V withSignOf(V magnitude, V of) { return std::copysign(magnitude, of); }
    static M greater(V a, V b) { return a > b; }
    static M lessEq(V a, V b) { return a <= b; }
    static V select(M m, V yes, V no) { return m ? yes : no; }
    static M both(M a, M b) { return a && b; }
    static bool any(M m) { return m; }
    static double sumLanes(V v) { return v; }
    static V log1pAbs(V u) { return std::log(1.0 + std::fabs(u)); }
    static V splitExponent(V y, V& m) {
        int e = 0;
        m = 2.0 * std::frexp(y, &e);
        return e - 1;
    }
};

double clip(double u) { return u / (1.0 + std::fabs(u)); }

// ADAA2 as the kernel computes it for inputs x (newest), xp, xpp.
double adaa2(double x, double xp, double xpp) {
    using namespace fuzzq::kernel;
    const Point<TestOps> p = pointAt<TestOps>(x), pp = pointAt<TestOps>(xp), ppp = pointAt<TestOps>(xpp);
    return fuzzq::kernel::adaa2<TestOps>(p, pp, xpp, meanOfF1<TestOps>(p, pp, true), meanOfF1<TestOps>(pp, ppp, true), true);
}

// Its definition: 2 F2[x0, x1, x2] = 2 times the integral of f over the simplex
// x0 + s (x1 - x0) + t (x2 - x0), s, t >= 0, s + t <= 1 (midpoint rule on a fine grid).
double adaa2ByIntegration(double x0, double x1, double x2) {
    constexpr int kSteps = 1500;
    const double h = 1.0 / kSteps;
    double sum = 0.0;
    for (int i = 0; i < kSteps; ++i) {
        const double s = (i + 0.5) * h;
        for (int j = 0; i + j < kSteps; ++j) {
            const double t = (j + 0.5) * h;
            // Cells on the diagonal lie half outside the simplex: count them half.
            const double weight = i + j == kSteps - 1 ? 0.5 : 1.0;
            sum += weight * clip(x0 + s * (x1 - x0) + t * (x2 - x0));
        }
    }
    return 2.0 * sum * h * h;
}

// Every branch: points far apart, each pair near, all three near, across zero, and far
// out where the antiderivatives are large.
TEST(QualityAdaa2, MatchesItsDefinitionInEveryCase) {
    const struct {
        double x, xp, xpp;
    } cases[] = {
        {0.3, -0.2, 0.5},         {2.0, 1.0, 0.5},          {-3.0, 4.0, 1.0},    {0.5, 0.5 + 1e-6, -0.4},
        {0.5, -0.4, -0.4 + 1e-6}, {0.7, 0.1, 0.7 + 1e-6},   {1.0, 1.0, 1.0},     {0.2, 0.2 + 2e-5, 0.2 - 3e-5},
        {1e-5, -1e-5, 2e-5},      {-2e-5, 3e-5, -2e-5},     {1500.0, 900.0, 1200.0}, {1e6, 1e6 + 50.0, 1e6 - 80.0},
        {80.0, -60.0, 79.0},        {-1e9, -1e9 + 1.0, -1e9}, {0.0, 0.0, 0.0},     {40.0, -40.0, 40.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.xp << ", " << c.xpp);
        // The grid's error is about 1e-6 of the range of f over the triangle.
        EXPECT_NEAR(adaa2(c.x, c.xp, c.xpp), adaa2ByIntegration(c.x, c.xp, c.xpp), 2e-6);
    }
}

TEST(QualityAdaa2, ConstantInputGivesTheClipperAndLargeInputsItsLimit) {
    for (double u : {-1e9, -50.0, -1.0, -1e-3, 0.0, 1e-7, 0.25, 3.0, 1e4}) EXPECT_NEAR(adaa2(u, u, u), clip(u), 1e-12);
    EXPECT_NEAR(adaa2(1e9, 9e8, 8e8), 1.0, 1e-8);
    EXPECT_NEAR(adaa2(-1e9, -9e8, -8e8), -1.0, 1e-8);
}

TEST(QualityAdaa2, FastLogarithmIsGoodToTheLastBits) {
    for (double u = 0.0; u < 2e9; u = u * 1.37 + 1e-9) {
        const double exact = std::log(1.0 + u);
        EXPECT_NEAR(fuzzq::kernel::fastLog1pAbs<TestOps>(u), exact, 4e-16 * std::max(1.0, exact)) << u;
        EXPECT_EQ(fuzzq::kernel::fastLog1pAbs<TestOps>(-u), fuzzq::kernel::fastLog1pAbs<TestOps>(u));
    }
}

// ---------------------------------------------------------------------------------------
// Filters

double decibels(double gain) { return 20.0 * std::log10(gain); }

// Magnitude at f (in units of the 2 fs rate) of the interpolator (both phases) and the
// decimator, from their tables.
double interpolatorGain(double f) {
    double re = 1.0, im = 0.0;  // centre tap; odd taps at +-(2i + 1)
    for (int i = 0; i < fuzzq::kInterpPairs; ++i) re += 2.0 * fuzzq::kInterp[i] * std::cos(2 * M_PI * f * (2 * i + 1));
    return std::hypot(re, im) / 2.0;  // the taps are doubled for the zero-stuffed input
}

double decimatorGain(double f) {
    double sum = 0.0;
    const int centre = fuzzq::kDecimatorTaps / 2;
    for (int i = 0; i < fuzzq::kDecimatorHalf; ++i) {
        const double tap = fuzzq::kDecimator[i];
        sum += i == centre ? tap : 2.0 * tap * std::cos(2 * M_PI * f * (centre - i));
    }
    return std::fabs(sum);
}

TEST(QualityFilters, InterpolatorAndDecimatorMeetTheirBands) {
    double interpolatorSum = 0.0;
    for (double c : fuzzq::kInterp) interpolatorSum += 2.0 * c;
    EXPECT_NEAR(interpolatorSum, 1.0, 1e-15);
    for (double f = 0.0; f <= 0.1134; f += 0.001) {  // pass bands, to 10 kHz at 44.1 kHz
        EXPECT_NEAR(decibels(interpolatorGain(f)), 0.0, 0.001) << f;
        EXPECT_NEAR(decibels(decimatorGain(f)), 0.0, 0.001) << f;
    }
    for (double f = 0.3866; f <= 0.5; f += 0.001) EXPECT_LT(decibels(interpolatorGain(f)), -88.0) << f;
    for (double f = 0.2732; f <= 0.5; f += 0.001) EXPECT_LT(decibels(decimatorGain(f)), -88.0) << f;
}

// ---------------------------------------------------------------------------------------
// Kernels

// Driven values for five bands: large and small sines, noise, silence, values that repeat
// and stand still (the near-point branches), steps, the limits, and huge values.
std::vector<double> drivenFrames(int frames) {
    std::vector<double> d(static_cast<std::size_t>(frames) * fuzzq::kFrameLanes, 0.0);
    uint32_t state = 3;
    for (int n = 0; n < frames; ++n) {
        state = state * 1664525u + 1013904223u;
        const double random = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        double* f = &d[static_cast<std::size_t>(n) * fuzzq::kFrameLanes];
        f[0] = 3000.0 * std::sin(0.07 * n);
        f[1] = 0.8 * std::sin(0.011 * n) + 1e-7 * random;
        f[2] = (n / 40) % 3 == 0 ? 0.0 : 50.0 * random;
        f[3] = (n / 25) % 2 ? 1e9 : -2.5;
        f[4] = n % 200 < 100 ? std::round(4.0 * std::sin(0.05 * n)) : 1e-3 * std::sin(0.3 * n);
    }
    return d;
}

std::vector<float> runKernel(fuzzq::Kernel kernel, const std::vector<double>& driven, int frames) {
    fuzzq::OversamplerState state;
    fuzzq::clear(state);
    const double bandOut[fuzzq::kFrameLanes] = {0.24, -0.2, 0.3, -0.12, 0.5};
    std::vector<float> out(frames);
    for (int start = 0; start < frames; start += 64)
        kernel(state, &driven[static_cast<std::size_t>(start) * fuzzq::kFrameLanes], bandOut, &out[start],
               std::min(64, frames - start));
    return out;
}

// The vector kernels differ from the plain one only in their logarithm and in the order
// of the decimator's sums: by rounding, amplified at most 1 / kNear^2 in the divided
// differences.
TEST(QualityKernels, VectorKernelsFollowThePlainOne) {
    constexpr int kFrames = 6000;
    const std::vector<double> driven = drivenFrames(kFrames);
    const std::vector<float> plain = runKernel(fuzzq::kernelFor(Isa::scalar), driven, kFrames);
    for (Isa isa : {Isa::sse2, Isa::avx2}) {
        const fuzzq::Kernel kernel = fuzzq::kernelFor(isa);
        if (!kernel || !fuzzfast::cpuRuns(isa)) continue;
        SCOPED_TRACE(fuzzfast::isaName(isa));
        const std::vector<float> vector = runKernel(kernel, driven, kFrames);
        double worst = 0.0;
        for (int n = 0; n < kFrames; ++n) worst = std::max(worst, std::fabs(double(vector[n]) - plain[n]));
        EXPECT_LT(worst, 1e-6);
    }
}

TEST(QualityKernels, SilenceStaysExactlySilentAndNaNReachesTheOutput) {
    std::vector<double> driven(64 * fuzzq::kFrameLanes, 0.0);
    for (Isa isa : fuzzfast::kIsas) {
        const fuzzq::Kernel kernel = fuzzq::kernelFor(isa);
        if (!kernel || !fuzzfast::cpuRuns(isa)) continue;
        SCOPED_TRACE(fuzzfast::isaName(isa));
        for (float v : runKernel(kernel, driven, 64)) EXPECT_EQ(v, 0.0f);
        std::vector<double> poisoned = driven;
        poisoned[10 * fuzzq::kFrameLanes + 2] = std::numeric_limits<double>::quiet_NaN();
        const std::vector<float> out = runKernel(kernel, poisoned, 64);
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](float v) { return std::isnan(v); }));
    }
}

}  // namespace
