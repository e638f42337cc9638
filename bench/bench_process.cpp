// Cost of the audio path: processReplacing for each method at 64 and 512 frames per block,
// 44.1 kHz, over noise and over silence after a loud burst (where memory decaying into
// subnormal floats would show as a slow-down). Counters, from CPU time: per_frame, the time
// per stereo frame (one run of the network), and realtime_x, the real-time factor (seconds
// of audio per second of CPU, which the library prints as a rate, "/s").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "effect/fuzz_effect.h"

namespace {

constexpr double kRate = 44100.0;
const float kMethodValues[kNumMethods] = {0.0f, 0.5f, 0.9f};

std::vector<float> noise(std::size_t frames, float amplitude) {
    std::vector<float> s(frames);
    uint32_t state = 12345;
    for (float& v : s) {
        state = state * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

// Blocks of `frames` from a long signal, so the input is not one repeated block.
void run(benchmark::State& state, FuzzEffect& effect, const std::vector<float>& input, int frames) {
    std::vector<float> left(frames), right(frames);
    float* outputs[2] = {left.data(), right.data()};
    std::size_t start = 0;
    for (auto _ : state) {
        if (start + frames > input.size()) start = 0;
        float* inputs[2] = {const_cast<float*>(input.data() + start), const_cast<float*>(input.data() + start)};
        effect.processReplacing(inputs, outputs, frames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        start += frames;
    }
    const double processed = static_cast<double>(state.iterations()) * frames;
    state.counters["per_frame"] = benchmark::Counter(processed, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter(processed / kRate, benchmark::Counter::kIsRate);
}

void configure(FuzzEffect& effect, const benchmark::State& state) {
    effect.setSampleRate(static_cast<float>(kRate));
    effect.setParameter(kMethod, kMethodValues[state.range(0)]);
}

void BM_Noise(benchmark::State& state) {
    FuzzEffect effect(nullptr);
    configure(effect, state);
    const std::vector<float> input = noise(1 << 16, 0.5f);
    run(state, effect, input, static_cast<int>(state.range(1)));
}

void BM_SilenceAfterBurst(benchmark::State& state) {
    FuzzEffect effect(nullptr);
    configure(effect, state);
    const int frames = static_cast<int>(state.range(1));
    const std::vector<float> burst = noise(1 << 14, 1.0f);
    std::vector<float> left(burst.size()), right(burst.size());
    float* inputs[2] = {const_cast<float*>(burst.data()), nullptr};
    float* outputs[2] = {left.data(), right.data()};
    effect.processReplacing(inputs, outputs, static_cast<VstInt32>(burst.size()));
    run(state, effect, std::vector<float>(1 << 16, 0.0f), frames);
}

void arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"method", "frames"});
    for (int method = 0; method < kNumMethods; ++method)
        for (int frames : {64, 512}) b->Args({method, frames});
}

BENCHMARK(BM_Noise)->Apply(arguments);
BENCHMARK(BM_SilenceAfterBurst)->Apply(arguments);

}  // namespace

BENCHMARK_MAIN();
