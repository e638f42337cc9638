// Parameter and program changes from a second thread while the audio thread processes, as
// hosts do (automation and the user interface run beside the audio callback). The effect
// takes no locks: a change is applied to a working copy and published as a whole, and each
// block reads the set published at its start. Nothing may crash, the output must stay
// finite and bounded, and changes from another thread must sound like the same kind of
// changes made between blocks on one thread (a block that read half of a redesign would
// ring far louder).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "tests/support/hostile_host.h"
#include "tests/support/stress_support.h"

namespace {

typedef AEffect* (*EntryPoint)(audioMasterCallback);

struct Lcg {
    std::uint32_t state;
    std::uint32_t next() { return state = state * 1664525u + 1013904223u; }
    std::uint32_t below(std::uint32_t n) { return (next() >> 8) % n; }
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
};

// What the second thread writes: normalised values in 0..1 (ordinary automation), or also
// the extreme values of a host gone wrong.
enum class Writes { ordinary, extreme };

struct StressResult {
    bool finite = true;
    bool programsInRange = true;
    float peak = 0.0f;
    long changesDuringAudio = 0;
};

// One change of the kind hosts make: mostly a parameter, sometimes a program (including
// numbers the effect rejects), now and then a display text read.
void makeChange(AEffect* effect, Lcg& rng, Writes writes, const std::vector<float>& extremes) {
    char text[hostile::kParamTextSize + 7];
    const std::uint32_t action = rng.below(100);
    if (action < 80) {
        float value = rng.unit();
        if (writes == Writes::extreme && rng.below(3) == 0) value = extremes[rng.below(extremes.size())];
        effect->setParameter(effect, static_cast<VstInt32>(rng.below(10)), value);
    } else if (action < 88) {
        effect->dispatcher(effect, effSetProgram, 0, static_cast<VstIntPtr>(rng.below(11)) - 1, nullptr, 0);
    } else {  // a host's window showing the values
        effect->dispatcher(effect, effGetParamDisplay, static_cast<VstInt32>(rng.below(10)), 0, text, 0);
    }
}

StressResult runStress(AEffect* effect, Writes writes) {
    constexpr int kMinBlocks = 2000;
    constexpr VstInt32 kBlock = 256;
    constexpr long kMinChanges = 2000;
    const std::vector<float> extremes = hostile::extremeValues();
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};

    std::thread control([&] {
        Lcg rng{12345};
        while (!stop.load(std::memory_order_relaxed)) {
            makeChange(effect, rng, writes, extremes);
            changes.fetch_add(1, std::memory_order_relaxed);
        }
    });

    StressResult result;
    std::vector<float> inLeft, inRight, outLeft(kBlock), outRight(kBlock);
    hostile::testSignal(inLeft, inRight, kBlock * 64);
    const long changesAtStart = changes.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int block = 0; block < kMinBlocks || changes.load() - changesAtStart < kMinChanges; ++block) {
        const std::size_t offset = static_cast<std::size_t>(block % 64) * kBlock;
        float* inputs[2] = {inLeft.data() + offset, inRight.data() + offset};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        effect->processReplacing(effect, inputs, outputs, kBlock);
        // A host's display of the current program, while the other thread sets it.
        const VstIntPtr program = effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0);
        result.programsInRange = result.programsInRange && program >= 0 && program < 9;
        result.finite = result.finite && hostile::allFinite(outLeft) && hostile::allFinite(outRight);
        result.peak = std::max({result.peak, hostile::peak(outLeft), hostile::peak(outRight)});
        if (std::chrono::steady_clock::now() > deadline) break;
    }
    result.changesDuringAudio = changes.load() - changesAtStart;
    stop = true;
    control.join();
    return result;
}

// The loudest output of blocks of 512 frames of the test signal with ordinary changes:
// from a second thread as fast as it can make them, or the same changes on the audio
// thread between blocks, as many before each block as the second thread had completed.
constexpr VstInt32 kPeakBlock = 512;
constexpr std::uint32_t kPeakSeed = 777;

struct PeakSignal {
    std::vector<float> inLeft, inRight, outLeft = std::vector<float>(kPeakBlock), outRight = std::vector<float>(kPeakBlock);
    PeakSignal() { hostile::testSignal(inLeft, inRight, kPeakBlock * 64); }

    float processBlock(AEffect* effect, int block) {
        const std::size_t offset = static_cast<std::size_t>(block % 64) * kPeakBlock;
        float* inputs[2] = {inLeft.data() + offset, inRight.data() + offset};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        effect->processReplacing(effect, inputs, outputs, kPeakBlock);
        return std::max(hostile::peak(outLeft), hostile::peak(outRight));
    }
};

// The ordinary changes of makeChange, from kPeakSeed on, in turn.
struct Changes {
    AEffect* effect;
    std::vector<float> extremes = hostile::extremeValues();
    Lcg rng{kPeakSeed};
    void operator()(long) { makeChange(effect, rng, Writes::ordinary, extremes); }
};

class HostileStress : public ::testing::Test {
protected:
    void SetUp() override {
        handle = dlopen(VF_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        effect = entry(hostile::versionOnlyHost);
        ASSERT_NE(effect, nullptr);
    }
    void TearDown() override {
        if (effect) {
            EXPECT_EQ(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0), 1);
        }
        if (handle) dlclose(handle);
    }
    void* handle = nullptr;
    AEffect* effect = nullptr;
};

// Bound for ordinary values (0..1). Each band's smoother stays within the soft clipper's
// [-1, 1], so the band sum is at most Gain (<= 2) x 0.4 / 5 x 1.5 x the sum of |weight| of a
// method (<= 10.1): 2.43. The three tone EQ sections boost by at most +24 dB (15.85) each
// in steady state, 2.43 x 15.85^3 = 9.7e3; coefficient changes in mid-stream can overshoot
// that for a while, hence a bound a hundred times higher. A runaway filter passes it at once.
constexpr float kOrdinaryBound = 1e6f;

// Bound for extreme values: the effect limits what it derives from them (gain to 1000, EQ
// gains to +-120 dB, 1e6 per section), so 1000 x 0.12 x 10.1 x (1e6)^3 = 1.2e21, times the
// same margin. In effect, finite with headroom; a value that escaped the limits reaches inf.
constexpr float kExtremeBound = 1.2e23f;

TEST_F(HostileStress, OrdinaryAutomationDuringProcessing) {
    const StressResult result = runStress(effect, Writes::ordinary);
    EXPECT_GT(result.changesDuringAudio, 0);
    EXPECT_TRUE(result.finite);
    EXPECT_TRUE(result.programsInRange);
    EXPECT_LE(result.peak, kOrdinaryBound);
    std::printf("peak %g after %ld changes\n", result.peak, result.changesDuringAudio);
}

// Each block sees either the old or the new designs of every filter, so changes from
// another thread sound like the same changes made between blocks on one thread (see
// stress_support.h); a block that read half of a redesign rings far louder.
TEST_F(HostileStress, ChangesFromAnotherThreadSoundLikeChangesBetweenBlocks) {
    constexpr int kBlocks = 4000;
    PeakSignal signal;
    Changes changes{effect};
    const stresstest::PeakRun beside = stresstest::peakWithChangesBeside(
        kBlocks, std::ref(changes), [&](int b) { return signal.processBlock(effect, b); });
    if (!beside.pinned) GTEST_SKIP() << "cannot run the two threads on one CPU";
    float betweenPeaks[2] = {0.0f, 0.0f};
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0), 1);
        effect = reinterpret_cast<EntryPoint>(dlsym(handle, "VSTPluginMain"))(hostile::versionOnlyHost);
        ASSERT_NE(effect, nullptr);
        Changes again{effect};
        betweenPeaks[run] = stresstest::peakWithChangesBetween(run == 0 ? beside.before : beside.after,
                                                                std::ref(again),
                                                                [&](int b) { return signal.processBlock(effect, b); });
    }
    const float between = std::max(betweenPeaks[0], betweenPeaks[1]);
    const long made = beside.after.back() - beside.before.front();
    std::printf("peak with changes from another thread %g, between blocks %g and %g, ratio %.3f (%ld changes in "
                "%d blocks, %ld blocks interrupted)\n",
                beside.peak, betweenPeaks[0], betweenPeaks[1], beside.peak / between, made, kBlocks,
                beside.interrupted());
    EXPECT_GT(made, 0);
    EXPECT_GT(between, 0.0f);
    EXPECT_LE(beside.peak, kOrdinaryBound);
    EXPECT_LE(beside.peak, stresstest::kPeakRatio * between);
}

TEST_F(HostileStress, ExtremeValuesDuringProcessing) {
    const StressResult result = runStress(effect, Writes::extreme);
    EXPECT_GT(result.changesDuringAudio, 0);
    EXPECT_TRUE(result.finite);
    EXPECT_TRUE(result.programsInRange);
    EXPECT_LE(result.peak, kExtremeBound);
    std::printf("peak %g after %ld changes\n", result.peak, result.changesDuringAudio);
}

}  // namespace
