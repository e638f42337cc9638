// The quality mode's audio path: the base-rate network around the oversampled part, the
// crossfade between the modes, recovery, and the plain reference kernel.
#include "fuzz_quality.h"

#include <cmath>
#include <cstring>

#include "fuzz_fast_variants.h"
#include "fuzz_quality_kernel.h"
#include "fuzz_quality_plain.h"

namespace fuzzq {

namespace {

void processPlain(OversamplerState& state, Workspace& work, const float* driven, int stride, const double* bandOut,
                  float* out, int frames) {
    kernel::process<PlainOps>(state, work, driven, stride, bandOut, out, frames);
}

// u limited to +-kDriveLimit (a float exactly); NaN passes.
float limitedDrive(float u) {
    constexpr float limit = static_cast<float>(kDriveLimit);
    static_assert(limit == kDriveLimit, "the limit is a float");
    return u > limit ? limit : (u < -limit ? -limit : u);
}

// One tone EQ section grouped as the vector kernels group it, b0 v + (b1 x1 + (b2 x2 -
// a2 y2)) - b1 y1: the terms that do not wait for the last output first, so that each
// sample waits for the last only through one multiplication and one subtraction
// (fuzzdsp::peakingSection waits through five steps). Memory as there.
float eqSection(const EqSection& e, FilterState& t, float v) {
    const float early = e.b0 * v + (e.b1 * t.x1[0] + (e.b2 * t.x2[0] - e.a2 * t.y2[0]));
    const float y = early - e.b1 * t.y1[0];
    t.x2[0] = t.x1[0];
    t.x1[0] = v + static_cast<float>(fuzzdsp::kMemoryOffset);
    t.y2[0] = t.y1[0];
    t.y1[0] = y + static_cast<float>(fuzzdsp::kMemoryOffset);
    return y;
}

}  // namespace

void clear(OversamplerState& s) { std::memset(&s, 0, sizeof s); }

bool isFinite(const OversamplerState& s) {
    const double* v = &s.driven[0][0];
    const std::size_t count = sizeof s / sizeof(double);
    static_assert(sizeof s % sizeof(double) == 0, "OversamplerState holds doubles only");
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

Kernel kernelFor(fuzzfast::Isa isa) {
    switch (isa) {
        case fuzzfast::Isa::scalar: return processPlain;
#if VF_FAST_X86
        case fuzzfast::Isa::sse2: return processSse2;
        case fuzzfast::Isa::avx2: return processAvx2;
        case fuzzfast::Isa::avx512: return processAvx512;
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

QualityPath::QualityPath(fuzzfast::Isa isa)
    : isa_(usable(isa)), kernel_(fuzzq::kernelFor(isa_)), tap_(fuzzfast::tapKernelFor(isa_)) {
    clear();
}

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

// The vector kernels' bands, with the tone EQ off and no delay (the program's copy says
// so, the network's copy has no ring and its own EQ memory): their output is the
// standard mode's sum before the tone EQ. Non-finite memory is seen to by run().
void QualityPath::bandsTapped(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0,
                              const float* in1, int frames) {
    FuzzProgram program = *net.program;
    program.disEq = 1.0f;
    program.delayRight = 0.0f;
    FilterState eqMemory[fuzzdsp::kNumEqSections] = {};
    uint32_t delayIndex = 0;
    fuzzdsp::Network bands = net;
    bands.program = &program;
    bands.toneEqState = eqMemory;
    bands.delayBuffer = nullptr;
    bands.delayLength = 0;
    bands.delayIndex = &delayIndex;
    tap_(bands, values, in0, in1, standard_, tapRight_, &driven_[0][0], kChunk, frames);
    for (int k = 0; k < kBands; ++k) {
        const float level = values.bandLevel[k];
        for (int n = 0; n < frames; ++n) driven_[k][n] = limitedDrive(driven_[k][n] * level);
    }
}

// The scalar path's bands, sample by sample.
void QualityPath::bandsPlain(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0,
                             const float* in1, int frames, bool standardSounds) {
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
            driven_[k][n] = limitedDrive(u);
            if (standardSounds) {
                const float c = fuzzdsp::softClip(u);
                s.smooth = s.smooth + (c - s.smooth) * values.smoothStep[k];
                sum = sum + s.smooth * values.bandOut[k];
            }
        }
        standard_[n] = sum;
    }
}

// Stage 1, the bands, giving each band's driven signal and the standard mode's sum;
// stage 2, the oversampled part; stage 3, the smoother, the crossfade, tone EQ, delay and
// outputs as the standard path has them. Inputs are all read before any output is
// written.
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
    if (tap_) bandsTapped(net, values, in0, in1, frames);
    else bandsPlain(net, values, in0, in1, frames, !on || weight_ < 1.0f);

    if (running_) {
        double bandOut[kBands];
        for (int k = 0; k < kBands; ++k) bandOut[k] = values.bandOut[k];
        kernel_(state_, work_, &driven_[0][0], kChunk, bandOut, quality_, frames);
    }

    // Dis. EQ, Delay R. and the EQ's designs are read once per chunk, like the vector
    // kernels do; the memory is worked on in locals.
    const float step = values.smoothStep[0];
    const float rightSign = values.rightSign;
    const bool eqOn = net.program->disEq == 0.0f;
    const bool delayOn = net.program->delayRight >= 0.5f && net.delayLength > 0;
    EqSection sections[fuzzdsp::kNumEqSections];
    FilterState eq[fuzzdsp::kNumEqSections];
    std::memcpy(sections, net.toneEq, sizeof sections);
    std::memcpy(eq, net.toneEqState, sizeof eq);
    uint32_t delayIndex = *net.delayIndex;
    float smooth = smooth_, weight = weight_;
    int warmUp = warmUp_;
    for (int n = 0; n < frames; ++n) {
        if (!on) weight = weight - fadeStep > 0.0f ? weight - fadeStep : 0.0f;
        else if (warmUp > 0) --warmUp;
        else weight = weight + fadeStep < 1.0f ? weight + fadeStep : 1.0f;

        float sum = standard_[n];
        if (running_) {
            smooth = smooth + (quality_[n] - smooth) * step;
            if (weight >= 1.0f) sum = smooth;
            else if (weight > 0.0f) sum = sum + (smooth - sum) * weight;
        }
        if (eqOn) {
            for (int i = 0; i < fuzzdsp::kNumEqSections; ++i) sum = eqSection(sections[i], eq[i], sum);
        }
        fuzzdsp::writeOutput<float, mode>(out0[n], sum);
        if (delayOn) {
            if (delayIndex >= net.delayLength) delayIndex = 0;
            const float delayed = net.delayBuffer[delayIndex];
            net.delayBuffer[delayIndex] = sum;
            ++delayIndex;
            fuzzdsp::writeOutput<float, mode>(out1[n], rightSign * delayed);
        } else {
            fuzzdsp::writeOutput<float, mode>(out1[n], rightSign * sum);
        }
    }
    std::memcpy(net.toneEqState, eq, sizeof eq);
    *net.delayIndex = delayIndex;
    smooth_ = smooth;
    weight_ = weight;
    warmUp_ = warmUp;
    if (!on && weight_ <= 0.0f) running_ = false;
}

}  // namespace fuzzq
