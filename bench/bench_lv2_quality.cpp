// Cost of the quality mode through the LV2 plug-in as a host loads it: the bundle's shared
// object opened with dlopen, two instances at 44.1 kHz with every port connected, one with
// the quality port at 0 and one at 1, fed the same noise in blocks of 512 frames. Each
// benchmark runs a batch of blocks through one instance and then through the other, in
// turn, so that both see the same load from other processes. Counters: the time per stereo
// frame of each (standard_ns, quality_ns) and their ratio (cost_ratio).
//
//   bench_lv2_quality --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "lv2/lv2_ports.h"

namespace {

using benchsupport::noise;
using benchsupport::threadSeconds;

constexpr double kRate = 44100.0;
constexpr uint32_t kFrames = 512;
const char* const kMethodLabels[kNumMethods] = {"normal", "bright", "plastique"};

// The bundle's descriptor, or null (the benchmark then reports an error).
const LV2_Descriptor* descriptor() {
    static void* library = dlopen(VF_LV2_PATH, RTLD_NOW | RTLD_LOCAL);
    using Entry = const LV2_Descriptor* (*)(uint32_t);
    static const Entry entry = library ? reinterpret_cast<Entry>(dlsym(library, "lv2_descriptor")) : nullptr;
    return entry ? entry(0) : nullptr;
}

// One instance with program 0's values, the given method and quality, its own buffers.
class Instance {
public:
    Instance(const LV2_Descriptor* d, int method, float quality) : d_(d), quality_(quality) {
        const LV2_Feature* const features[] = {nullptr};
        handle_ = d_->instantiate(d_, kRate, "", features);
        if (!handle_) return;
        for (int i = 0; i < kNumParams; ++i) {
            controls_[i] = lv2ports::portValue(i, kFactoryPrograms[0].*kProgramFields[i]);
            d_->connect_port(handle_, lv2ports::kFirstControl + static_cast<uint32_t>(i), &controls_[i]);
        }
        controls_[kMethod] = static_cast<float>(method);
        d_->connect_port(handle_, lv2ports::kQuality, &quality_);
        d_->connect_port(handle_, lv2ports::kLatency, &latency_);
        d_->connect_port(handle_, lv2ports::kOutLeft, left_.data());
        d_->connect_port(handle_, lv2ports::kOutRight, right_.data());
        d_->activate(handle_);
    }
    ~Instance() {
        if (!handle_) return;
        d_->deactivate(handle_);
        d_->cleanup(handle_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool valid() const { return handle_ != nullptr; }

    void block(const float* in0, const float* in1) {
        d_->connect_port(handle_, lv2ports::kInLeft, const_cast<float*>(in0));
        d_->connect_port(handle_, lv2ports::kInRight, const_cast<float*>(in1));
        d_->run(handle_, kFrames);
        benchmark::DoNotOptimize(left_.data());
        benchmark::DoNotOptimize(right_.data());
    }

private:
    const LV2_Descriptor* d_;
    LV2_Handle handle_ = nullptr;
    float controls_[kNumParams] = {};
    float quality_;
    float latency_ = 0.0f;
    std::vector<float> left_ = std::vector<float>(kFrames), right_ = std::vector<float>(kFrames);
};

void pairedCase(benchmark::State& state, int method) {
    constexpr int kBatch = 16;
    static const std::vector<float> in0 = noise(1 << 16, 0.5f, 1), in1 = noise(1 << 16, 0.25f, 2);
    const LV2_Descriptor* d = descriptor();
    if (!d) return state.SkipWithError("cannot load the LV2 plug-in");
    Instance standard(d, method, 0.0f), quality(d, method, 1.0f);
    if (!standard.valid() || !quality.valid()) return state.SkipWithError("cannot instantiate the LV2 plug-in");
    Instance* instances[2] = {&standard, &quality};
    for (Instance* instance : instances)  // past the quality mode's warm-up and fade
        for (int b = 0; b < 8; ++b) instance->block(in0.data(), in1.data());
    double seconds[2] = {0, 0};
    std::size_t start = 0;
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            const double t0 = threadSeconds();
            std::size_t s = start;
            for (int b = 0; b < kBatch; ++b, s += kFrames) {
                if (s + kFrames > in0.size()) s = 0;
                instances[i]->block(in0.data() + s, in1.data() + s);
            }
            seconds[i] += threadSeconds() - t0;
        }
        start = (start + kBatch * kFrames) % in0.size();
    }
    const double processed = static_cast<double>(state.iterations()) * kBatch * kFrames;
    if (processed == 0 || seconds[0] == 0 || seconds[1] == 0) return;
    state.counters["standard_ns"] = seconds[0] * 1e9 / processed;
    state.counters["quality_ns"] = seconds[1] * 1e9 / processed;
    state.counters["cost_ratio"] = seconds[1] / seconds[0];
}

void registerAll() {
    for (int method = 0; method < kNumMethods; ++method) {
        const std::string name = std::string("Lv2Quality/") + kMethodLabels[method] + "/frames:512";
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { pairedCase(s, method); });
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
