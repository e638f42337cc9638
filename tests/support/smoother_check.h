// The band smoother at low sample rates, shared by the native tests (test_smoother.cpp) and
// the Windows ones (wine/smoother_test.cpp). Header-only, standard C++ and the effect's own
// code: it builds with mingw as well.
//
// Reference: the formula as written, with no limit on the smoother's step k, in single-
// precision intermediates; its spread is its largest difference from the same with double-
// precision ones. Where the limit does not act (k <= 1.5), the plain path must equal the
// reference bit for bit and every kernel must lie within twice the spread of it (the
// tolerance between two builds of the golden files). Where the formula is unstable, the
// output must stay bounded.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effect/fuzz_dsp.h"
#include "vst2/fuzz_effect.h"
#include "effect/fuzz_fast.h"

namespace smoother {

using Signal = std::vector<float>;

// How the effect's blocks are processed.
enum class Path {
    kernel,           // the shipped audio path with one kernel (Isa::scalar: the plain one)
    unlimitedFloat,   // the formula without the limit on k, single-precision intermediates
    unlimitedDouble,  // the same with double-precision intermediates: the reference
};

class PathEffect : public FuzzEffect {
public:
    PathEffect(Path path, fuzzfast::Isa isa) : FuzzEffect(nullptr), path_(path), audioPath_(isa) {}

    // The largest step k of this block's bands, before the limit.
    float largestUnlimitedStep() const {
        float largest = 0;
        const float coef = fuzzdsp::smootherCoefficient(current, sampleRate);
        for (const BandSection& b : bands) largest = std::fmax(largest, coef * b.smoothScale);
        return largest;
    }

    void process(float** in, float** out, VstInt32 frames) override { run<fuzzdsp::Output::add>(in, out, frames); }
    void processReplacing(float** in, float** out, VstInt32 frames) override {
        run<fuzzdsp::Output::replace>(in, out, frames);
    }

private:
    template <fuzzdsp::Output mode>
    void run(float** in, float** out, VstInt32 frames) {
        if (frames > 0) performRequestedClears();  // as the start of a block does
        const fuzzdsp::Network net = network();
        if (path_ == Path::kernel) {
            audioPath_.run(net, sampleRate, in[0], in[1], out[0], out[1], frames, mode);
            return;
        }
        fuzzdsp::BlockValues values = fuzzdsp::blockValuesFor(current, bands, sampleRate);
        const float coef = fuzzdsp::smootherCoefficient(current, sampleRate);
        for (int k = 0; k < fuzzdsp::kNumBands; ++k) values.smoothStep[k] = coef * bands[k].smoothScale;
        if (path_ == Path::unlimitedFloat)
            fuzzdsp::processBlock<float, mode>(net, values, in[0], in[1], out[0], out[1], frames);
        else
            fuzzdsp::processBlock<double, mode>(net, values, in[0], in[1], out[0], out[1], frames);
    }

    Path path_;
    fuzzfast::AudioPath audioPath_;
};

constexpr int kFrames = 8192;

// Noise, a sawtooth and silence, as exact floats within +-0.5: loud, tonal and decaying parts.
inline Signal testInput() {
    Signal s(kFrames);
    uint32_t state = 7;
    for (int n = 0; n < kFrames; ++n) {
        state = state * 1664525u + 1013904223u;
        const float noise = static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / 16777216.0f;
        const float saw = static_cast<float>((n * 37) % 256 - 128) / 256.0f;
        s[n] = n < kFrames / 2 ? noise : (n < 3 * kFrames / 4 ? saw : 0.0f);
    }
    return s;
}

// Full-scale noise on both inputs (their sum reaches +-2), for the bounds.
inline Signal loudInput(int frames) {
    Signal s(frames);
    uint32_t state = 11;
    for (float& v : s) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    return s;
}

// Left then right; the input on the first input and half of it on the second.
inline Signal play(PathEffect& effect, const Signal& input, int block) {
    Signal second(input.size()), left(input.size()), right(input.size());
    for (std::size_t n = 0; n < input.size(); ++n) second[n] = 0.5f * input[n];
    for (std::size_t start = 0; start < input.size(); start += block) {
        const std::size_t remaining = input.size() - start;
        const int frames = remaining < static_cast<std::size_t>(block) ? static_cast<int>(remaining) : block;
        float* inputs[2] = {const_cast<float*>(input.data() + start), second.data() + start};
        float* outputs[2] = {left.data() + start, right.data() + start};
        effect.processReplacing(inputs, outputs, frames);
    }
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

inline Signal playProgram(Path path, fuzzfast::Isa isa, int program, float rate, const Signal& input) {
    PathEffect effect(path, isa);
    effect.setSampleRate(rate);
    effect.setProgram(program);
    return play(effect, input, 64);
}

inline double maxDiff(const Signal& a, const Signal& b) {
    double m = 0;
    for (std::size_t n = 0; n < a.size() && n < b.size(); ++n) {
        const double d = std::fabs(static_cast<double>(a[n]) - b[n]);
        if (!(d <= m)) m = d;  // NaN counts as the largest
    }
    return m;
}

inline double peak(const Signal& s) {
    double m = 0;
    for (float v : s) {
        const double a = std::fabs(static_cast<double>(v));
        if (!(a <= m)) m = a;  // NaN counts as the largest
    }
    return m;
}

// A factory program at a rate: how far the shipped path (with `isa`) lies from the
// reference, and the spread that bounds it.
struct Agreement {
    float largestStep = 0;  // k, before the limit
    double deviation = 0;   // shipped path against the reference
    double spread = 0;      // the reference against double-precision intermediates
    bool within() const { return spread > 0 && deviation <= 2 * spread; }
};

inline Agreement agreement(fuzzfast::Isa isa, int program, float rate) {
    const Signal input = testInput();
    Agreement a;
    PathEffect probe(Path::kernel, isa);
    probe.setSampleRate(rate);
    probe.setProgram(program);
    a.largestStep = probe.largestUnlimitedStep();
    const Signal reference = playProgram(Path::unlimitedFloat, isa, program, rate, input);
    a.spread = maxDiff(reference, playProgram(Path::unlimitedDouble, isa, program, rate, input));
    a.deviation = maxDiff(playProgram(Path::kernel, isa, program, rate, input), reference);
    return a;
}

// The largest output of "Normal Fuzz" with Damping 0 (the smoother's worst case) over 3 s
// of full-scale noise on both inputs. The hostile-host bound on the output was 4 while the
// smoother stayed within +-1; with the limit at 1.5 it may reach +-3, so the bound is 12
// (measured: 2.25 at 22.05 kHz, 2.54 at 16 kHz, 2.60 at 8 kHz, on every path).
constexpr double kLoudOutputBound = 12.0;

inline double loudPeakWithoutDamping(fuzzfast::Isa isa, float rate) {
    PathEffect effect(Path::kernel, isa);
    effect.setSampleRate(rate);
    effect.setParameter(kDamping, 0.0f);
    const Signal input = loudInput(static_cast<int>(3 * rate));
    Signal second(input), left(input.size()), right(input.size());
    for (std::size_t start = 0; start < input.size(); start += 256) {
        const int frames = static_cast<int>(input.size() - start < 256 ? input.size() - start : 256);
        float* inputs[2] = {const_cast<float*>(input.data() + start), second.data() + start};
        float* outputs[2] = {left.data() + start, right.data() + start};
        effect.processReplacing(inputs, outputs, frames);
    }
    const double l = peak(left), r = peak(right);
    return l > r || l != l ? l : r;
}

}  // namespace smoother
