// The quality mode's audio path: the base-rate network around the oversampled part, the
// crossfade between the modes, recovery, and the plain reference kernel.
#include "fuzz_quality.h"

#include <cmath>
#include <cstring>

#include "fuzz_fast_variants.h"
#include "fuzz_quality_kernel.h"

namespace fuzzq {

namespace {

// One double per lane, std::log: the reference the vector kernels are held against.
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
};

void processPlain(OversamplerState& state, const double* driven, const double* bandOut, float* out, int frames) {
    kernel::process<PlainOps>(state, driven, bandOut, out, frames);
}

// u limited to +-kDriveLimit; NaN passes.
double limitedDrive(float u) {
    const double v = u;
    return v > kDriveLimit ? kDriveLimit : (v < -kDriveLimit ? -kDriveLimit : v);
}

}  // namespace

void clear(OversamplerState& s) { std::memset(&s, 0, sizeof s); }

bool isFinite(const OversamplerState& s) {
    const auto finite = [](const double* v, int n) {
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(v[i])) return false;
        return true;
    };
    return finite(&s.driven[0][0], 2 * kInterpHistory * kFrameLanes) && finite(s.lastEven, kFrameLanes) &&
           finite(s.lastOdd, kFrameLanes) && finite(s.lastOddF1, kFrameLanes) && finite(s.lastOddF2, kFrameLanes) &&
           finite(s.lastOddD, kFrameLanes) && finite(s.sum, 2 * kDecimatorWindow) && finite(s.decimated, 2);
}

Kernel kernelFor(fuzzfast::Isa isa) {
    switch (isa) {
        case fuzzfast::Isa::scalar: return processPlain;
#if VF_FAST_X86
        case fuzzfast::Isa::sse2: return processSse2;
        case fuzzfast::Isa::avx2:
        case fuzzfast::Isa::avx512: return processAvx2;
#else
        default: break;
#endif
    }
    return nullptr;
}

namespace {

fuzzfast::Isa usable(fuzzfast::Isa isa) {
    return fuzzq::kernelFor(isa) && fuzzfast::cpuRuns(isa) ? isa : fuzzfast::Isa::scalar;
}

}  // namespace

QualityPath::QualityPath() : QualityPath(fuzzfast::bestIsa()) {}

QualityPath::QualityPath(fuzzfast::Isa isa) : isa_(usable(isa)), kernel_(fuzzq::kernelFor(isa_)) { clear(); }

void QualityPath::clearAs(bool on) {
    fuzzq::clear(state_);
    smooth_ = 0.0f;
    running_ = on;
    warmUp_ = 0;
    weight_ = running_ ? 1.0f : 0.0f;
}

void QualityPath::run(const fuzzdsp::Network& net, float usableRate, const float* in0, const float* in1, float* out0,
                      float* out1, int32_t frames, fuzzdsp::Output mode) {
    if (frames <= 0) return;
    const fuzzdsp::BlockValues& values = cache_.valuesFor(net, usableRate);
    const double fadeSamples = static_cast<double>(usableRate) * kFadeSeconds;
    const float fadeStep = static_cast<float>(fadeSamples > 1.0 ? 1.0 / fadeSamples : 1.0);
    for (int32_t start = 0; start < frames; start += kChunk) {
        const int n = frames - start < kChunk ? static_cast<int>(frames - start) : kChunk;
        const float* chunkIn1 = in1 ? in1 + start : nullptr;
        if (mode == fuzzdsp::Output::add)
            runChunk<fuzzdsp::Output::add>(net, values, fadeStep, in0 + start, chunkIn1, out0 + start, out1 + start, n);
        else
            runChunk<fuzzdsp::Output::replace>(net, values, fadeStep, in0 + start, chunkIn1, out0 + start,
                                               out1 + start, n);
    }
    // As fuzzdsp::runBlock: memory that a NaN or infinity reached starts again from silence.
    if (!fuzzdsp::memoryIsFinite(net) || !fuzzdsp::bandMemoryIsBounded(net) || !isFinite(state_) ||
        !std::isfinite(smooth_)) {
        fuzzdsp::clearNetwork(net);
        fuzzq::clear(state_);
        smooth_ = 0.0f;
    }
}

// Stage 1, the bands as the standard path runs them, giving each band's driven signal
// and, while the standard mode still sounds, its smoothed sum; stage 2, the oversampled
// part; stage 3, the smoother, the crossfade, tone EQ, delay and outputs as the standard
// path has them. Inputs are all read before any output is written.
template <fuzzdsp::Output mode>
void QualityPath::runChunk(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, float fadeStep,
                           const float* in0, const float* in1, float* out0, float* out1, int frames) {
    const bool on = requested();
    if (on && !running_) {
        fuzzq::clear(state_);
        smooth_ = 0.0f;
        running_ = true;
        warmUp_ = kWarmUp;
    }
    const bool standardSounds = !on || weight_ < 1.0f;

    for (int n = 0; n < frames; ++n) {
        float x = in0[n];
        if (in1) x = x + in1[n];
        float sum = 0.0f;
        for (int k = 0; k < kBands; ++k) {
            const BandSection& b = net.bands[k];
            FilterState& s = net.bandState[k];
            const float y = fuzzdsp::bandPassStage<float>(b, s, 0, x);
            if (values.chained) x = y;
            const float z = fuzzdsp::bandPassStage<float>(b, s, 1, y);
            const float u = z * values.bandLevel[k];
            driven_[n][k] = limitedDrive(u);
            if (standardSounds) {
                const float c = fuzzdsp::softClip(u);
                s.smooth = s.smooth + (c - s.smooth) * values.smoothStep[k];
                sum = sum + s.smooth * values.bandOut[k];
            }
        }
        for (int k = kBands; k < kFrameLanes; ++k) driven_[n][k] = 0.0;
        standard_[n] = sum;
    }

    if (running_) {
        double bandOut[kFrameLanes] = {};
        for (int k = 0; k < kBands; ++k) bandOut[k] = values.bandOut[k];
        kernel_(state_, &driven_[0][0], bandOut, quality_, frames);
    }

    const float step = values.smoothStep[0];
    const float rightSign = values.rightSign;
    uint32_t delayIndex = *net.delayIndex;
    for (int n = 0; n < frames; ++n) {
        if (!on) weight_ = weight_ - fadeStep > 0.0f ? weight_ - fadeStep : 0.0f;
        else if (warmUp_ > 0) --warmUp_;
        else weight_ = weight_ + fadeStep < 1.0f ? weight_ + fadeStep : 1.0f;

        float sum = standard_[n];
        if (running_) {
            smooth_ = smooth_ + (quality_[n] - smooth_) * step;
            if (weight_ >= 1.0f) sum = smooth_;
            else if (weight_ > 0.0f) sum = sum + (smooth_ - sum) * weight_;
        }
        if (net.program->disEq == 0.0f) {
            for (int i = 0; i < fuzzdsp::kNumEqSections; ++i)
                sum = fuzzdsp::peakingSection<float>(net.toneEq[i], net.toneEqState[i], sum);
        }
        fuzzdsp::writeOutput<float, mode>(out0[n], sum);
        if (net.program->delayRight >= 0.5f && net.delayLength > 0) {
            if (delayIndex >= net.delayLength) delayIndex = 0;
            const float delayed = net.delayBuffer[delayIndex];
            net.delayBuffer[delayIndex] = sum;
            ++delayIndex;
            fuzzdsp::writeOutput<float, mode>(out1[n], rightSign * delayed);
        } else {
            fuzzdsp::writeOutput<float, mode>(out1[n], rightSign * sum);
        }
    }
    *net.delayIndex = delayIndex;
    if (!on && weight_ <= 0.0f) running_ = false;
}

}  // namespace fuzzq
