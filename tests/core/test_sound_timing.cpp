// When a parameter change made during a block takes effect. Hosts and the editor write
// parameters from other threads while a block runs: Amplify, Damping, Gain, Invert R and
// Method's routing take effect at the next block, Dis. EQ, Delay R. and redesigned
// coefficients at the next sample. Each case runs one long block while a second thread
// makes the change once the block has passed a trigger sample; every assertion holds for
// any timing of that thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

#include "tests/support/test_sound_support.h"

namespace {

constexpr std::size_t kBlock = 1 << 19;
constexpr std::size_t kTrigger = 1000;
constexpr std::size_t kNextBlock = 4096;
// Loads of a later sample may pass the store of an earlier output sample (store buffer), so
// the output position seen by the other thread can lag the reads by a few samples.
constexpr std::size_t kSlack = 64;

using Change = std::function<void(FuzzEffect&)>;

enum class Timing { block, sample, coefficients };

struct Case {
    const char* name;
    Change setup, change;
    Timing timing;
};

struct MidBlockRun {
    Stereo out;
    std::size_t unwrittenAfterChange;  // an output sample not yet written when the change was done
};

// One block of `input` through `effect`, with `change` made by another thread once the left
// output's sample kTrigger has been written.
MidBlockRun runWithChangeDuringBlock(FuzzEffect& effect, const Signal& input, const Change& change) {
    const float sentinel = std::numeric_limits<float>::quiet_NaN();
    MidBlockRun run{{Signal(input.size(), sentinel), Signal(input.size(), sentinel)}, input.size()};
    std::atomic<bool> watching{false};
    std::thread watcher([&] {
        const volatile float* left = run.out.left.data();
        watching = true;
        while (std::isnan(left[kTrigger])) {
        }
        change(effect);
        std::size_t n = kTrigger;
        while (n < input.size() && !std::isnan(left[n])) ++n;
        run.unwrittenAfterChange = n;
    });
    while (!watching) {
    }
    float* inputs[2] = {const_cast<float*>(input.data()), nullptr};
    float* outputs[2] = {run.out.left.data(), run.out.right.data()};
    effect.processReplacing(inputs, outputs, static_cast<VstInt32>(input.size()));
    watcher.join();
    return run;
}

std::size_t firstDifference(const Stereo& a, const Stereo& b) {
    for (std::size_t n = 0; n < a.left.size(); ++n)
        if (a.left[n] != b.left[n] || a.right[n] != b.right[n]) return n;
    return a.left.size();
}

Stereo blocks(const Case& c, const Signal& input, std::size_t split, bool changeAtSplit) {
    ProbeEffect e;
    c.setup(e);
    Stereo first = render(e, Signal(input.begin(), input.begin() + split), static_cast<int>(split));
    if (changeAtSplit) c.change(e);
    const Stereo second = render(e, Signal(input.begin() + split, input.end()), static_cast<int>(input.size() - split));
    first.left.insert(first.left.end(), second.left.begin(), second.left.end());
    first.right.insert(first.right.end(), second.right.begin(), second.right.end());
    return first;
}

Change set(int index, float value) {
    return [=](FuzzEffect& e) { e.setParameter(index, value); };
}

const Change kNothing = [](FuzzEffect&) {};

const Case kCases[] = {
    {"Amplify", kNothing, set(kAmplify, 0.9f), Timing::block},
    {"Damping", kNothing, set(kDamping, 0.9f), Timing::block},
    {"Gain", kNothing, set(kGain, 0.2f), Timing::block},
    {"Invert R", kNothing, set(kInvertRight, 0.0f), Timing::block},
    // From Plastique to a value that selects no band table: only the routing changes.
    {"Method routing", set(kMethod, 0.9f), set(kMethod, -1.0f), Timing::block},
    {"Dis. EQ", kNothing, set(kDisEq, 0.3f), Timing::sample},
    {"Delay R.", kNothing, set(kDelayRight, 0.0f), Timing::sample},
    {"High (EQ coefficients)", kNothing, set(kHigh, 1.0f), Timing::coefficients},
    {"Method (band coefficients)", kNothing, set(kMethod, 0.5f), Timing::coefficients},
};

TEST(SoundTiming, ChangesDuringABlockTakeEffectAtTheBlockOrTheSample) {
    const Signal input = concat(noise(kBlock, 0.5f), noise(kNextBlock, 0.5f, 9));
    const Signal block(input.begin(), input.begin() + kBlock);
    int landedInBlock = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ProbeEffect reference;
        c.setup(reference);
        const Stereo unchanged = render(reference, block, static_cast<int>(kBlock));

        ProbeEffect e;
        c.setup(e);
        const MidBlockRun run = runWithChangeDuringBlock(e, block, c.change);
        if (run.unwrittenAfterChange < kBlock) ++landedInBlock;
        const std::size_t changedAt = firstDifference(run.out, unchanged);

        if (c.timing == Timing::block) {
            EXPECT_EQ(changedAt, kBlock);  // the whole block keeps the values of its start
            // and the next block has the new value from its first sample.
            const Stereo next = render(e, Signal(input.begin() + kBlock, input.end()), static_cast<int>(kNextBlock));
            const Stereo expected = blocks(c, input, kBlock, true);
            EXPECT_TRUE(std::equal(next.left.begin(), next.left.end(), expected.left.begin() + kBlock));
            EXPECT_TRUE(std::equal(next.right.begin(), next.right.end(), expected.right.begin() + kBlock));
            EXPECT_NE(firstDifference(expected, blocks(c, input, kBlock, false)), input.size());
            continue;
        }
        EXPECT_GT(changedAt, kTrigger);
        EXPECT_LE(changedAt, run.unwrittenAfterChange + kSlack);
        if (c.timing == Timing::sample && changedAt < kBlock) {
            // Exactly as if the block had been split at that sample with the change between.
            const Stereo split = blocks(c, block, changedAt, true);
            EXPECT_EQ(run.out.left, split.left);
            EXPECT_EQ(run.out.right, split.right);
        }
    }
    // Whether the other thread was fast enough to land inside the blocks depends on the
    // machine; the assertions above hold either way.
    if (landedInBlock == 0) GTEST_SKIP() << "no change landed inside a block: nothing shown about timing";
}

}  // namespace
