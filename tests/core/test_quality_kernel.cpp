// The quality mode's oversampled part: ADAA2 against its definition, the filters against
// their stated responses, and every vector kernel against the plain reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "effect/fuzz_quality_kernel.h"
#include "effect/fuzz_quality_plain.h"

namespace {

using fuzzfast::Isa;

double clip(double u) { return u / (1.0 + std::fabs(u)); }

// ADAA2 as the kernel computes it for inputs x (newest), xp, xpp.
double adaa2(double x, double xp, double xpp) {
    using fuzzq::kernel::Point;
    using fuzzq::kernel::pointAt;
    using fuzzq::kernel::meanOfF1;
    const Point<fuzzq::PlainOps> p = pointAt<fuzzq::PlainOps>(x, xp, xpp), pp = pointAt<fuzzq::PlainOps>(xp, xpp, xpp);
    const Point<fuzzq::PlainOps> ppp = pointAt<fuzzq::PlainOps>(xpp, xpp, xpp);
    const double mean = meanOfF1<fuzzq::PlainOps>(p.x, p.F1, p.F2, pp.x, pp.F1, pp.F2, p.invD);
    const double meanBefore = meanOfF1<fuzzq::PlainOps>(pp.x, pp.F1, pp.F2, ppp.x, ppp.F1, ppp.F2, pp.invD);
    return fuzzq::kernel::adaa2<fuzzq::PlainOps>(x, xp, pp.F2, xpp, mean, meanBefore, p.invH);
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

// The vector kernels' logarithm, with the two divisions it shares its own with.
TEST(QualityAdaa2, FastLogarithmAndInversesAreGoodToTheLastBits) {
    const auto fast = [](double u, double d, double h, double& invD, double& invH) {
        double log = 0.0;
        fuzzq::kernel::fastLogAndInverses<fuzzq::PlainOps>(u, d, h, log, invD, invH);
        return log;
    };
    const double distances[][2] = {{1.0, 1.0}, {1e-4, 3e9}, {-2e9, 2e-4}, {0.37, -5.0}};
    for (double u = 0.0; u < 2e9; u = u * 1.37 + 1e-9) {
        const double exact = std::log(1.0 + u);
        for (const auto& dh : distances) {
            double invD = 0.0, invH = 0.0, invDNegative = 0.0, invHNegative = 0.0;
            EXPECT_NEAR(fast(u, dh[0], dh[1], invD, invH), exact, 6e-16 * std::max(1.0, exact)) << u;
            EXPECT_EQ(fast(-u, dh[0], dh[1], invDNegative, invHNegative), fast(u, dh[0], dh[1], invD, invH));
            EXPECT_NEAR(invD * dh[0], 1.0, 1e-15) << u;
            EXPECT_NEAR(invH * dh[1], 1.0, 1e-15) << u;
        }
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

// Driven values for five bands, band k's from k * frames: large and small sines, noise,
// silence, values that repeat and stand still (the near-point branches), steps, the
// limits, and huge values.
std::vector<float> drivenBands(int frames) {
    std::vector<float> d(static_cast<std::size_t>(frames) * fuzzq::kBands, 0.0f);
    const auto at = [&](int k, int n) -> float& { return d[static_cast<std::size_t>(k) * frames + n]; };
    uint32_t state = 3;
    for (int n = 0; n < frames; ++n) {
        state = state * 1664525u + 1013904223u;
        const double random = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        at(0, n) = 3000.0 * std::sin(0.07 * n);
        at(1, n) = 0.8 * std::sin(0.011 * n) + 1e-7 * random;
        at(2, n) = (n / 40) % 3 == 0 ? 0.0 : 50.0 * random;
        at(3, n) = (n / 25) % 2 ? 1e9 : -2.5;
        at(4, n) = n % 200 < 100 ? std::round(4.0 * std::sin(0.05 * n)) : 1e-3 * std::sin(0.3 * n);
    }
    return d;
}

// The kernel over runs of `run` frames.
std::vector<float> runKernel(fuzzq::Kernel kernel, const std::vector<float>& driven, int frames, int run = 64) {
    fuzzq::OversamplerState state;
    fuzzq::clear(state);
    static fuzzq::Workspace work = {};
    const double bandOut[fuzzq::kBands] = {0.24, -0.2, 0.3, -0.12, 0.5};
    std::vector<float> out(frames);
    for (int start = 0; start < frames; start += run)
        kernel(state, work, &driven[start], frames, bandOut, &out[start], std::min(run, frames - start));
    return out;
}

// The vector kernels differ from the plain one only in their logarithm and divisions and
// in fused multiply-adds: by rounding, amplified at most 1 / kNear^2 in the divided
// differences. How a block is cut into runs changes nothing.
TEST(QualityKernels, VectorKernelsFollowThePlainOne) {
    constexpr int kFrames = 6000;
    const std::vector<float> driven = drivenBands(kFrames);
    const std::vector<float> plain = runKernel(fuzzq::kernelFor(Isa::scalar), driven, kFrames);
    for (Isa isa : fuzzfast::kIsas) {
        const fuzzq::Kernel kernel = fuzzq::kernelFor(isa);
        if (!kernel || !fuzzfast::cpuRuns(isa)) continue;
        SCOPED_TRACE(fuzzfast::isaName(isa));
        const std::vector<float> vector = runKernel(kernel, driven, kFrames);
        for (int run : {1, 7, 256}) EXPECT_EQ(runKernel(kernel, driven, kFrames, run), vector) << run;
        double worst = 0.0;
        for (int n = 0; n < kFrames; ++n) worst = std::max(worst, std::fabs(double(vector[n]) - plain[n]));
        EXPECT_LT(worst, 1e-6);
    }
}

TEST(QualityKernels, SilenceStaysExactlySilentAndNaNReachesTheOutput) {
    std::vector<float> driven(64 * fuzzq::kBands, 0.0f);
    for (Isa isa : fuzzfast::kIsas) {
        const fuzzq::Kernel kernel = fuzzq::kernelFor(isa);
        if (!kernel || !fuzzfast::cpuRuns(isa)) continue;
        SCOPED_TRACE(fuzzfast::isaName(isa));
        for (float v : runKernel(kernel, driven, 64)) EXPECT_EQ(v, 0.0f);
        std::vector<float> poisoned = driven;
        poisoned[2 * 64 + 10] = std::numeric_limits<float>::quiet_NaN();
        const std::vector<float> out = runKernel(kernel, poisoned, 64);
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](float v) { return std::isnan(v); }));
    }
}

}  // namespace
