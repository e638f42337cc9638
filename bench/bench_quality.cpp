// Cost of the quality mode against the standard mode, at 44.1 kHz for each method, in
// blocks of 64 and 512 frames of noise. Each benchmark runs a batch of blocks through the
// standard mode's plain scalar path (fuzzdsp::runBlock<float>), a batch through the
// standard mode as shipped (fuzzfast::AudioPath, the kernel this CPU runs) and a batch
// through the quality mode with one kernel, in turn, so that all three see the same load
// from other processes. Counters: the time per stereo frame of each (scalar_ns,
// shipped_ns, quality_ns) and the quality mode's cost as a multiple of each standard path
// (cost_vs_scalar, cost_vs_shipped). The silence cases feed zeros: the clippers' inputs
// then stand still, which takes ADAA2's near-point branches in every band.
//
//   bench_quality --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "effect/fuzz_core.h"
#include "effect/fuzz_dsp.h"
#include "effect/fuzz_fast.h"
#include "effect/fuzz_quality.h"

namespace {

using benchsupport::noise;
using benchsupport::threadSeconds;

constexpr float kRate = 44100.0f;
const float kMethodValues[kNumMethods] = {0.0f, 0.5f, 0.9f};
const char* const kMethodLabels[kNumMethods] = {"normal", "bright", "plastique"};

// A core whose network can be run by any path.
class BenchCore : public FuzzCore {
public:
    explicit BenchCore(int method) {
        setSampleRate(kRate);
        setValue(kMethod, kMethodValues[method]);
    }
    using FuzzCore::network;
};

enum class Path { scalar, shipped, quality };

struct Runner {
    Path path;
    BenchCore core;
    fuzzq::QualityPath quality;

    Runner(Path p, int method, fuzzfast::Isa isa) : path(p), core(method), quality(isa) {
        quality.request(true);
        quality.clear();
    }

    void block(const float* in, float* left, float* right, int frames) {
        switch (path) {
            case Path::scalar:
                fuzzdsp::runBlock<float, fuzzdsp::Output::replace>(core.network(), core.rate(), in, in, left, right,
                                                                   frames);
                break;
            case Path::shipped: core.run(in, in, left, right, frames, fuzzdsp::Output::replace); break;
            case Path::quality:
                quality.run(core.network(), core.rate(), in, in, left, right, frames, fuzzdsp::Output::replace);
                break;
        }
    }
};

void pairedCase(benchmark::State& state, fuzzfast::Isa isa, int method, int frames, bool silent) {
    constexpr int kBatch = 16;
    static const std::vector<float> loud = noise(1 << 16, 0.5f), silence(1 << 16, 0.0f);
    const std::vector<float>& input = silent ? silence : loud;
    Runner runners[3] = {{Path::scalar, method, isa}, {Path::shipped, method, isa}, {Path::quality, method, isa}};
    std::vector<float> left(frames), right(frames);
    double seconds[3] = {0, 0, 0};
    std::size_t start = 0;
    for (auto _ : state) {
        for (int r = 0; r < 3; ++r) {
            const double t0 = threadSeconds();
            std::size_t s = start;
            for (int b = 0; b < kBatch; ++b, s += frames) {
                if (s + frames > input.size()) s = 0;
                runners[r].block(input.data() + s, left.data(), right.data(), frames);
                benchmark::DoNotOptimize(left.data());
                benchmark::DoNotOptimize(right.data());
            }
            seconds[r] += threadSeconds() - t0;
        }
        start = (start + kBatch * frames) % input.size();
    }
    const double processed = static_cast<double>(state.iterations()) * kBatch * frames;
    if (processed == 0 || seconds[0] == 0 || seconds[1] == 0 || seconds[2] == 0) return;
    state.counters["scalar_ns"] = seconds[0] * 1e9 / processed;
    state.counters["shipped_ns"] = seconds[1] * 1e9 / processed;
    state.counters["quality_ns"] = seconds[2] * 1e9 / processed;
    state.counters["cost_vs_scalar"] = seconds[2] / seconds[0];
    state.counters["cost_vs_shipped"] = seconds[2] / seconds[1];
}

void registerAll() {
    for (fuzzfast::Isa isa : fuzzfast::kIsas) {
        if (!fuzzq::kernelFor(isa) || !fuzzfast::cpuRuns(isa)) continue;
        for (int method = 0; method < kNumMethods; ++method) {
            for (int frames : {64, 512}) {
                const std::string name = std::string("Quality_") + fuzzfast::isaName(isa) + "/" +
                                         kMethodLabels[method] + "/frames:" + std::to_string(frames);
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                    pairedCase(s, isa, method, frames, false);
                });
            }
        }
        const std::string silence = std::string("Quality_") + fuzzfast::isaName(isa) + "/silence/frames:512";
        benchmark::RegisterBenchmark(silence.c_str(), [=](benchmark::State& s) { pairedCase(s, isa, 0, 512, true); });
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
