// Helpers for the sound tests: an effect whose audio state is visible, deterministic test
// signals, block-wise rendering and a runner for the sox reference filters.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "effect/fuzz_dsp.h"
#include "vst2/fuzz_effect.h"

// The effect with its audio state opened up, and a switch that runs the same path with
// double-precision intermediates (the reference for tolerances).
class ProbeEffect : public FuzzEffect {
public:
    ProbeEffect() : FuzzEffect(nullptr) {}

    using FuzzEffect::bands;
    using FuzzEffect::bandState;
    using FuzzEffect::current;
    using FuzzEffect::delayBuffer;
    using FuzzEffect::delayIndex;
    using FuzzEffect::delayLength;
    using FuzzEffect::performRequestedClears;
    using FuzzEffect::toneEq;
    using FuzzEffect::toneEqState;

    bool doublePrecision = false;

    fuzzdsp::Network network() {
        return {bands, toneEq, &current, bandState, toneEqState, delayBuffer, delayLength, &delayIndex};
    }

    void process(float** inputs, float** outputs, VstInt32 frames) override {
        if (!doublePrecision) return FuzzEffect::process(inputs, outputs, frames);
        if (frames > 0) performRequestedClears();  // as the start of a block does
        fuzzdsp::runBlock<double, fuzzdsp::Output::add>(network(), sampleRate, inputs[0], inputs[1], outputs[0],
                                                        outputs[1], frames);
    }
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override {
        if (!doublePrecision) return FuzzEffect::processReplacing(inputs, outputs, frames);
        if (frames > 0) performRequestedClears();  // as the start of a block does
        fuzzdsp::runBlock<double, fuzzdsp::Output::replace>(network(), sampleRate, inputs[0], inputs[1], outputs[0],
                                                            outputs[1], frames);
    }

    bool memoryIsZero() const {
        const FilterState zero{};
        for (const FilterState& s : bandState)
            if (std::memcmp(&s, &zero, sizeof zero) != 0) return false;
        for (const FilterState& s : toneEqState)
            if (std::memcmp(&s, &zero, sizeof zero) != 0) return false;
        return true;
    }
};

using Signal = std::vector<float>;

struct Stereo {
    Signal left, right;
};

// Uniform noise in [-amplitude, amplitude) from a fixed-seed generator.
inline Signal noise(std::size_t frames, float amplitude, uint32_t seed = 1) {
    Signal s(frames);
    uint32_t state = seed;
    for (float& v : s) {
        state = state * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

inline Signal sine(std::size_t frames, double frequency, double rate, float amplitude) {
    Signal s(frames);
    for (std::size_t n = 0; n < frames; ++n)
        s[n] = amplitude * static_cast<float>(std::sin(6.283185307179586 * frequency * n / rate));
    return s;
}

inline Signal concat(Signal a, const Signal& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

enum class Call { replacing, accumulating };

// Runs the signal through the effect in blocks of `block` frames. in1 may be null (the
// effect then reads no second input); accumulating calls start from `prefill`.
inline Stereo render(FuzzEffect& effect, const Signal& in0, const Signal* in1, int block = 64,
                     Call call = Call::replacing, float prefill = 0.0f) {
    Stereo out{Signal(in0.size(), prefill), Signal(in0.size(), prefill)};
    for (std::size_t start = 0; start < in0.size(); start += block) {
        const int frames = static_cast<int>(std::min<std::size_t>(block, in0.size() - start));
        float* inputs[2] = {const_cast<float*>(in0.data() + start),
                            in1 ? const_cast<float*>(in1->data() + start) : nullptr};
        float* outputs[2] = {out.left.data() + start, out.right.data() + start};
        if (call == Call::replacing) effect.processReplacing(inputs, outputs, frames);
        else effect.process(inputs, outputs, frames);
    }
    return out;
}

inline Stereo render(FuzzEffect& effect, const Signal& in0, int block = 64) {
    return render(effect, in0, nullptr, block);
}

inline double maxAbs(const Signal& s) {
    double m = 0;
    for (float v : s) m = std::max(m, std::fabs(static_cast<double>(v)));
    return m;
}

inline double maxAbsDiff(const Signal& a, const Signal& b, std::size_t from = 0) {
    double m = 0;
    for (std::size_t n = from; n < a.size() && n < b.size(); ++n)
        m = std::max(m, std::fabs(static_cast<double>(a[n]) - b[n]));
    return m;
}

inline bool allFinite(const Signal& s) {
    for (float v : s)
        if (!std::isfinite(v)) return false;
    return true;
}

// ---------------------------------------------------------------------------------------
// sox as an independent reference filter

inline std::string findSox() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/sox";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Filters a mono float signal with sox effects, e.g. "bandpass -c 500 1q". Internally sox
// carries 32-bit integer samples, so its output is quantised to 2^-31 of full scale and
// clipped at +-1; callers keep their signals well inside.
inline Signal soxFilter(const Signal& input, double rate, const std::string& effects) {
    const std::string sox = findSox();
    if (sox.empty()) {
        ADD_FAILURE() << "sox not found in PATH: tools/setup.sh installs it";
        return {};
    }
    char dir[] = "/tmp/vf-sox-XXXXXX";
    if (!mkdtemp(dir)) {
        ADD_FAILURE() << "cannot create a temporary directory";
        return {};
    }
    const std::string in = std::string(dir) + "/in.raw", out = std::string(dir) + "/out.raw";
    FILE* f = std::fopen(in.c_str(), "wb");
    std::fwrite(input.data(), sizeof(float), input.size(), f);
    std::fclose(f);
    const std::string format = " -t raw -e floating-point -b 32 -c 1 -r " + std::to_string(static_cast<long>(rate));
    const std::string command = sox + " -D -V1" + format + " " + in + format + " " + out + " " + effects;
    Signal result(input.size());
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "sox failed: " << command;
        result.clear();
    } else if ((f = std::fopen(out.c_str(), "rb"))) {
        result.resize(std::fread(result.data(), sizeof(float), result.size(), f));
        std::fclose(f);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(dir);
    return result;
}
