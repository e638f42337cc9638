// The golden scenarios: a fixed input rendered through a plug-in instance that is reached
// only through its effect record, so the same code drives the effect in-process, the Linux
// library and both Windows DLLs. Header-only, standard C++ only (no test framework), as it
// also builds with mingw for the Wine tests.
//
// Files: fuzz_<rate>.f32, one per sample rate, float32 little-endian; for each scenario in
// turn kFrames interleaved left/right frames. Scenarios 0 to 8 are the factory programs;
// scenario 9 changes parameters between blocks and mixes call kinds (see renderScenario).
// Regenerate (after a deliberate change of the sound) with
//   VF_WRITE_GOLDEN=1 native_tests --gtest_filter='SoundGolden.*'
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "effect/fuzz_params.h"
#include "vst2/framework/vst2.h"

namespace golden {

constexpr int kFrames = 2048;
constexpr int kProgramScenarios = kNumFactoryPrograms;
constexpr int kScenarios = kProgramScenarios + 1;
constexpr int kNumRates = 2;
constexpr float kRates[kNumRates] = {44100.0f, 96000.0f};

// Allowed difference between any two builds, per rate and scenario, in full-scale units.
// It is twice the largest difference between the shipped single-precision path and the
// same path with double-precision intermediates (rounded up to one digit; the test
// SoundGolden.ToleranceIsTheMeasuredSpread measures that spread again): both are correct
// renderings of the same network, and another maths library (a last-bit difference in a
// sine or a power) perturbs the network less than that change of precision does. The drive
// (65 to 105 dB into a clipper whose slope is 1 at zero) turns last-bit differences of small
// band outputs into visible ones, more so at higher rates, where the band-pass poles lie
// nearer z = 1, and most in scenario 9, whose EQ lifts by up to 24 dB.
// Measured spreads, 44.1 kHz: 2.7e-4 2.1e-4 3.9e-4 2.7e-4 4.2e-4 1.8e-4 2.4e-4 4.8e-4 9.8e-5 1.1e-2
//                   96 kHz:   1.7e-3 1.3e-3 8.0e-4 1.7e-3 2.0e-3 1.3e-3 1.5e-3 2.9e-3 6.9e-4 1.3e-2
constexpr double kTolerances[2][kScenarios] = {
    {6e-4, 5e-4, 8e-4, 6e-4, 9e-4, 4e-4, 5e-4, 1e-3, 2e-4, 3e-2},
    {4e-3, 3e-3, 2e-3, 4e-3, 4e-3, 3e-3, 3e-3, 6e-3, 2e-3, 3e-2},
};

inline double toleranceFor(int rateIndex, int scenario) { return kTolerances[rateIndex][scenario]; }

// Exact floats everywhere: integers scaled by powers of two.
struct Input {
    std::vector<float> first, second;
};

inline Input makeInput() {
    Input in{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    uint32_t a = 1, b = 2;
    for (int n = 0; n < kFrames; ++n) {
        a = a * 1664525u + 1013904223u;
        b = b * 22695477u + 1u;
        const float noiseA = static_cast<float>(static_cast<int32_t>(a >> 8) - (1 << 23)) / 16777216.0f;  // +-0.5
        const float noiseB = static_cast<float>(static_cast<int32_t>(b >> 8) - (1 << 23)) / 33554432.0f;  // +-0.25
        const float saw = static_cast<float>((n * 37) % 256 - 128) / 256.0f;                            // +-0.5
        if (n < 768) {
            in.first[n] = noiseA;
            in.second[n] = noiseB;
        } else if (n < 1536) {
            in.first[n] = saw;
            in.second[n] = n < 1152 ? noiseB : 0.0f;
        }  // then silence: the network decays onto its offsets
    }
    return in;
}

// Block sizes cycle through these, so odd sizes and single frames are part of every run.
constexpr int kBlockSizes[] = {1, 7, 64, 512, 100, 33, 256, 3};

inline VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Scenario 9's parameter change before each block, in turn.
inline void automate(AEffect* effect, int block) {
    struct Change {
        VstInt32 index;
        float value;
    };
    static const Change changes[] = {
        {kAmplify, 0.8f}, {kDamping, 0.1f}, {kMethod, 0.9f},     {kLow, 0.0f},     {kDisEq, 1.0f},
        {kDelayRight, 0.0f}, {kInvertRight, 0.0f}, {kGain, 0.8f}, {kMethod, 0.5f}, {kDisEq, 0.0f},
        {kHigh, 1.0f},    {kMiddle, 0.9f},  {kAmplify, 0.2f},    {kDelayRight, 1.0f}, {kDamping, 0.0f},
        {kMethod, 0.0f},
    };
    const Change& change = changes[block % (sizeof changes / sizeof changes[0])];
    effect->setParameter(effect, change.index, change.value);
}

// One scenario, kFrames interleaved stereo frames. Scenario 9 also feeds some blocks
// without a second input, lets some blocks add into outputs that hold a copy of the input,
// and processes some in place.
inline std::vector<float> renderScenario(AEffect* effect, float rate, int scenario, const Input& in) {
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rate);
    effect->dispatcher(effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    if (scenario < kProgramScenarios) effect->dispatcher(effect, effSetProgram, 0, scenario, nullptr, 0.0f);

    std::vector<float> left(kFrames), right(kFrames), first = in.first, second = in.second;
    int block = 0;
    for (int start = 0; start < kFrames; ++block) {
        const int size = kBlockSizes[block % (sizeof kBlockSizes / sizeof kBlockSizes[0])];
        const int frames = size < kFrames - start ? size : kFrames - start;
        float* inputs[2] = {first.data() + start, second.data() + start};
        float* outputs[2] = {left.data() + start, right.data() + start};
        if (scenario < kProgramScenarios) {
            effect->processReplacing(effect, inputs, outputs, frames);
        } else {
            automate(effect, block);
            switch (block % 4) {
                case 0: effect->processReplacing(effect, inputs, outputs, frames); break;
                case 1: inputs[1] = nullptr; effect->processReplacing(effect, inputs, outputs, frames); break;
                case 2:
                    std::memcpy(outputs[0], inputs[0], frames * sizeof(float));
                    std::memcpy(outputs[1], inputs[1], frames * sizeof(float));
                    effect->process(effect, inputs, outputs, frames);
                    break;
                default:
                    std::memcpy(outputs[0], inputs[0], frames * sizeof(float));
                    std::memcpy(outputs[1], inputs[1], frames * sizeof(float));
                    effect->processReplacing(effect, outputs, outputs, frames);
                    break;
            }
        }
        start += frames;
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);

    std::vector<float> interleaved(2 * kFrames);
    for (int n = 0; n < kFrames; ++n) {
        interleaved[2 * n] = left[n];
        interleaved[2 * n + 1] = right[n];
    }
    return interleaved;
}

// All scenarios at one rate; `create` makes a fresh instance for each (closed by effClose).
inline std::vector<float> renderAll(const std::function<AEffect*()>& create, float rate) {
    const Input in = makeInput();
    std::vector<float> all;
    for (int scenario = 0; scenario < kScenarios; ++scenario) {
        AEffect* effect = create();
        if (!effect) return {};
        const std::vector<float> one = renderScenario(effect, rate, scenario, in);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

inline std::string fileName(float rate) { return "fuzz_" + std::to_string(static_cast<long>(rate)) + ".f32"; }

// Float32 little-endian; every supported target is little-endian, so bytes are copied.
inline std::vector<float> readFile(const std::string& path) {
    std::vector<float> data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        float chunk[1024];
        std::size_t got;
        while ((got = std::fread(chunk, sizeof(float), 1024, f)) > 0) data.insert(data.end(), chunk, chunk + got);
        std::fclose(f);
    }
    return data;
}

inline bool writeFile(const std::string& path, const std::vector<float>& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), sizeof(float), data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

struct Comparison {
    double maxDiff = 0;
    int worstFrame = 0;
    bool finite = true;
};

// The largest difference within one scenario of two renderings of all scenarios (both
// of the full size).
inline Comparison compareScenario(const std::vector<float>& actual, const std::vector<float>& expected, int scenario) {
    Comparison c;
    const std::size_t begin = static_cast<std::size_t>(scenario) * 2 * kFrames, end = begin + 2 * kFrames;
    for (std::size_t i = begin; i < end && i < actual.size() && i < expected.size(); ++i) {
        const double d = static_cast<double>(actual[i]) - expected[i];
        if (!(d == d) || d > 1e300 || d < -1e300) c.finite = false;
        const double magnitude = d < 0 ? -d : d;
        if (magnitude > c.maxDiff) {
            c.maxDiff = magnitude;
            c.worstFrame = static_cast<int>((i - begin) / 2);
        }
    }
    return c;
}

inline std::size_t fullSize() { return static_cast<std::size_t>(kScenarios) * 2 * kFrames; }

}  // namespace golden
