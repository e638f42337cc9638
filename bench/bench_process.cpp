// Cost of the audio path: processReplacing at 44.1 kHz for each method at 64 and 512 frames
// per block, the shipped path (fuzzfast::AudioPath, the kernel this CPU runs) beside the
// plain scalar path (fuzzdsp::runBlock<float>), in the same run. Each scalar case runs
// right before its shipped case; the shipped case reports its speed-up over the median of
// the scalar case's repetitions.
//
// Counters, from CPU time: per_frame, the time per stereo frame (one run of the network);
// cpu_s_per_hour, CPU seconds per hour of audio (both printed as inverted rates, "s" after
// the number: 25.1ns, 3.6s); speedup, scalar time / shipped time. Also: both paths in turn
// within one benchmark (Paired, see pairedCase), silence after a loud burst (memory
// decaying into subnormal floats would show as a slow-down), and each kernel variant this
// CPU runs on its own.
//
//   bench_process --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "effect/fuzz_dsp.h"
#include "vst2/fuzz_effect.h"
#include "effect/fuzz_fast.h"

namespace {

using benchsupport::noise;
using benchsupport::threadSeconds;

constexpr double kRate = 44100.0;
const float kMethodValues[kNumMethods] = {0.0f, 0.5f, 0.9f};
const char* const kMethodLabels[kNumMethods] = {"normal", "bright", "plastique"};
const int kFrames[] = {64, 512};

// How a block is processed.
enum class Path { scalar, shipped, variant };

// The effect with a switch between the paths; `variant` runs one kernel on its own.
class BenchEffect : public FuzzEffect {
public:
    BenchEffect(Path path, fuzzfast::Isa isa) : FuzzEffect(nullptr), path_(path), variant_(isa) {}

    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override {
        const fuzzdsp::Network net{bands,       toneEq,      &current,    bandState,
                                   toneEqState, delayBuffer, delayLength, &delayIndex};
        switch (path_) {
            case Path::scalar:
                fuzzdsp::runBlock<float, fuzzdsp::Output::replace>(net, sampleRate, inputs[0], inputs[1], outputs[0],
                                                                   outputs[1], frames);
                break;
            case Path::shipped: FuzzEffect::processReplacing(inputs, outputs, frames); break;
            case Path::variant:
                variant_.run(net, sampleRate, inputs[0], inputs[1], outputs[0], outputs[1], frames,
                             fuzzdsp::Output::replace);
                break;
        }
    }

private:
    Path path_;
    fuzzfast::AudioPath variant_;
};

// Per-frame times of the scalar repetitions so far, by method and block size.
std::map<std::pair<int, int>, std::vector<double>>& scalarTimes() {
    static std::map<std::pair<int, int>, std::vector<double>> times;
    return times;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Blocks of `frames` from a long signal, so the input is not one repeated block. Returns
// the CPU time per frame in ns and sets the counters.
double run(benchmark::State& state, FuzzEffect& effect, const std::vector<float>& input, int frames) {
    std::vector<float> left(frames), right(frames);
    float* outputs[2] = {left.data(), right.data()};
    std::size_t start = 0;
    const double begin = threadSeconds();
    for (auto _ : state) {
        if (start + frames > input.size()) start = 0;
        float* inputs[2] = {const_cast<float*>(input.data() + start), const_cast<float*>(input.data() + start)};
        effect.processReplacing(inputs, outputs, frames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        start += frames;
    }
    const double seconds = threadSeconds() - begin;
    const double processed = static_cast<double>(state.iterations()) * frames;
    const double audioHours = processed / kRate / 3600.0;
    const auto inverseRate = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["per_frame"] = benchmark::Counter(processed, inverseRate);
    state.counters["cpu_s_per_hour"] = benchmark::Counter(audioHours, inverseRate);
    return processed > 0 ? seconds * 1e9 / processed : 0.0;
}

void configure(FuzzEffect& effect, int method) {
    effect.setSampleRate(static_cast<float>(kRate));
    effect.setParameter(kMethod, kMethodValues[method]);
}

void noiseCase(benchmark::State& state, Path path, fuzzfast::Isa isa, int method, int frames) {
    BenchEffect effect(path, isa);
    configure(effect, method);
    static const std::vector<float> input = noise(1 << 16, 0.5f);
    const double perFrame = run(state, effect, input, frames);
    const std::pair<int, int> key{method, frames};
    if (path == Path::scalar) {
        scalarTimes()[key].push_back(perFrame);
    } else if (!scalarTimes()[key].empty() && perFrame > 0) {
        state.counters["speedup"] = median(scalarTimes()[key]) / perFrame;
    }
}

// Noise at full scale, then silence: the filter memory settles on the fixed points of the
// 1e-9 offsets instead of decaying towards zero.
void silenceCase(benchmark::State& state, Path path, int method, int frames) {
    BenchEffect effect(path, fuzzfast::Isa::scalar);
    configure(effect, method);
    const std::vector<float> burst = noise(1 << 14, 1.0f);
    std::vector<float> left(burst.size()), right(burst.size());
    float* inputs[2] = {const_cast<float*>(burst.data()), nullptr};
    float* outputs[2] = {left.data(), right.data()};
    effect.processReplacing(inputs, outputs, static_cast<VstInt32>(burst.size()));
    static const std::vector<float> silence(1 << 16, 0.0f);
    run(state, effect, silence, frames);
}

// The scalar and the shipped path in turn, batches of the same blocks, in one benchmark:
// both see the same load from other processes, so their ratio is steadier than that of
// two benchmarks run one after the other. Counters: scalar_ns and shipped_ns per frame,
// speedup; the benchmark's own times cover both paths.
void pairedCase(benchmark::State& state, int method, int frames) {
    constexpr int kBatch = 16;
    BenchEffect scalar(Path::scalar, fuzzfast::Isa::scalar), shipped(Path::shipped, fuzzfast::Isa::scalar);
    configure(scalar, method);
    configure(shipped, method);
    static const std::vector<float> input = noise(1 << 16, 0.5f);
    std::vector<float> left(frames), right(frames);
    float* outputs[2] = {left.data(), right.data()};
    const auto batch = [&](BenchEffect& effect, std::size_t start) {
        for (int b = 0; b < kBatch; ++b, start += frames) {
            if (start + frames > input.size()) start = 0;
            float* inputs[2] = {const_cast<float*>(input.data() + start), const_cast<float*>(input.data() + start)};
            effect.processReplacing(inputs, outputs, frames);
            benchmark::DoNotOptimize(left.data());
        }
    };
    double scalarSeconds = 0, shippedSeconds = 0;
    std::size_t start = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        batch(scalar, start);
        const double t1 = threadSeconds();
        batch(shipped, start);
        shippedSeconds += threadSeconds() - t1;
        scalarSeconds += t1 - t0;
        start = (start + kBatch * frames) % input.size();
    }
    const double processed = static_cast<double>(state.iterations()) * kBatch * frames;
    if (processed == 0 || shippedSeconds == 0) return;
    state.counters["scalar_ns"] = scalarSeconds * 1e9 / processed;
    state.counters["shipped_ns"] = shippedSeconds * 1e9 / processed;
    state.counters["speedup"] = scalarSeconds / shippedSeconds;
}

std::string name(const char* kind, int method, int frames) {
    return std::string(kind) + "/" + kMethodLabels[method] + "/frames:" + std::to_string(frames);
}

void registerAll() {
    for (int method = 0; method < kNumMethods; ++method) {
        for (int frames : kFrames) {
            benchmark::RegisterBenchmark(name("Scalar", method, frames).c_str(), [=](benchmark::State& s) {
                noiseCase(s, Path::scalar, fuzzfast::Isa::scalar, method, frames);
            });
            benchmark::RegisterBenchmark(name("Shipped", method, frames).c_str(), [=](benchmark::State& s) {
                noiseCase(s, Path::shipped, fuzzfast::Isa::scalar, method, frames);
            });
        }
    }
    for (int method = 0; method < kNumMethods; ++method)
        for (int frames : kFrames)
            benchmark::RegisterBenchmark(name("Paired", method, frames).c_str(),
                                         [=](benchmark::State& s) { pairedCase(s, method, frames); });
    for (int method = 0; method < kNumMethods; ++method)
        for (int frames : kFrames)
            benchmark::RegisterBenchmark(name("ShippedSilenceAfterBurst", method, frames).c_str(),
                                         [=](benchmark::State& s) { silenceCase(s, Path::shipped, method, frames); });
    for (fuzzfast::Isa isa : fuzzfast::kIsas) {
        if (isa == fuzzfast::Isa::scalar || !fuzzfast::kernelFor(isa) || !fuzzfast::cpuRuns(isa)) continue;
        const std::string kind = std::string("Variant_") + fuzzfast::isaName(isa);
        for (int method = 0; method < kNumMethods; ++method)
            benchmark::RegisterBenchmark(name(kind.c_str(), method, 512).c_str(), [=](benchmark::State& s) {
                noiseCase(s, Path::variant, isa, method, 512);
            });
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
