// When a parameter change made during a block takes effect. Hosts and the editor write
// parameters from other threads while a block runs: every value, switch and redesigned
// coefficient takes effect at the next block, which starts from the same set as if the
// change had come between the blocks on one thread. Each case runs one long block while a
// second thread makes the change once the block has passed a trigger sample; every
// assertion holds for any timing of that thread.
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

using Change = std::function<void(FuzzEffect&)>;

struct Case {
    const char* name;
    Change setup, change;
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
    {"Amplify", kNothing, set(kAmplify, 0.9f)},
    {"Damping", kNothing, set(kDamping, 0.9f)},
    {"Gain", kNothing, set(kGain, 0.2f)},
    {"Invert R", kNothing, set(kInvertRight, 0.0f)},
    // From Plastique to a value that selects no band table: only the routing changes.
    {"Method routing", set(kMethod, 0.9f), set(kMethod, -1.0f)},
    {"Dis. EQ", kNothing, set(kDisEq, 0.3f)},
    {"Delay R.", kNothing, set(kDelayRight, 0.0f)},
    {"Delay R. on again (restarts the ring)", kNothing, set(kDelayRight, 1.0f)},
    {"High (EQ coefficients)", kNothing, set(kHigh, 1.0f)},
    {"Method (band coefficients)", kNothing, set(kMethod, 0.5f)},
    {"Program (clears the memory)", kNothing, [](FuzzEffect& e) { e.setProgram(4); }},
};

TEST(SoundTiming, ChangesDuringABlockTakeEffectAtTheNextBlock) {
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

        EXPECT_EQ(changedAt, kBlock);  // the whole block keeps the values of its start
        // and the next block has the new value from its first sample.
        const Stereo next = render(e, Signal(input.begin() + kBlock, input.end()), static_cast<int>(kNextBlock));
        const Stereo expected = blocks(c, input, kBlock, true);
        EXPECT_TRUE(std::equal(next.left.begin(), next.left.end(), expected.left.begin() + kBlock));
        EXPECT_TRUE(std::equal(next.right.begin(), next.right.end(), expected.right.begin() + kBlock));
        EXPECT_NE(firstDifference(expected, blocks(c, input, kBlock, false)), input.size());
    }
    // Whether the other thread was fast enough to land inside the blocks depends on the
    // machine; the assertions above hold either way.
    if (landedInBlock == 0) GTEST_SKIP() << "no change landed inside a block: nothing shown about timing";
}

}  // namespace
