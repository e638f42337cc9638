// The quality mode on the core: the switch and its fade, latency, reset, recovery from
// NaN and infinities, extreme settings and rates, and the shared smoother step.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "tests/support/quality_support.h"

// Every allocation of this test program passes here, so a test can see whether code under
// it allocates. The forms not replaced forward to these by default (test_sound.cpp
// replaces the nothrow new[] and forwards it to new[]); every delete is replaced, so that
// all of this memory goes back to free (also under the address sanitizer, whose own
// operators would otherwise meet memory from malloc).
static std::atomic<long> gAllocations{0};

static void* allocate(std::size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using qtest::Signal;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Stereo output of a core in blocks; `before(start)` runs before each block.
struct Output {
    Signal left, right;
};

template <class Before>
Output process(FuzzCore& core, const Signal& input, int block, Before before) {
    Output out{Signal(input.size()), Signal(input.size())};
    for (std::size_t start = 0; start < input.size(); start += block) {
        before(start);
        const int frames = static_cast<int>(std::min<std::size_t>(block, input.size() - start));
        core.run(input.data() + start, nullptr, out.left.data() + start, out.right.data() + start, frames,
                 fuzzdsp::Output::replace);
    }
    return out;
}

Output process(FuzzCore& core, const Signal& input, int block = 256) {
    return process(core, input, block, [](std::size_t) {});
}

double largestStep(const Signal& s, std::size_t from, std::size_t to) {
    double largest = 0.0;
    for (std::size_t n = from + 1; n < to; ++n) largest = std::max(largest, std::fabs(double(s[n]) - s[n - 1]));
    return largest;
}

TEST(QualityMode, LatencyIsReportedOnlyInTheQualityMode) {
    FuzzCore core;
    EXPECT_FALSE(core.qualityOn());
    EXPECT_EQ(core.latency(), 0);
    core.setQuality(true);
    EXPECT_TRUE(core.qualityOn());
    EXPECT_EQ(core.latency(), fuzzq::kLatency);
    core.setQuality(false);
    EXPECT_EQ(core.latency(), 0);
}

// Switching while a low sine plays with little drive (the clippers in their soft range, so
// that the output changes slowly and a click would stand out): the largest step from one
// sample to the next around each switch is no larger than the steady output of either
// mode has anyway. Without the fade, the 16-sample delay alone would jump by a quarter of
// the amplitude; without the warm-up, the fade would start on an empty pipeline.
TEST(QualityMode, SwitchingFadesWithoutAClick) {
    for (float rate : {44100.0f, 96000.0f}) {
        for (int program : {0, 2, 8, 4}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, program " << program);
            const Signal input = qtest::sine(static_cast<std::size_t>(rate), 110.0, rate, 0.05);
            constexpr std::size_t kBlock = 128;
            const std::size_t on = input.size() / 4 / kBlock * kBlock, off = 2 * on;
            FuzzCore core;
            core.setSampleRate(rate);
            core.loadProgram(program);
            core.setValue(kAmplify, 30.0f);
            if (program == 4) core.setValue(kDamping, 1.0f);  // the slowest smoother
            const Output out = process(core, input, kBlock, [&](std::size_t start) {
                if (start == on) core.setQuality(true);
                if (start == off) core.setQuality(false);
            });
            ASSERT_FALSE(core.qualityOn());
            const double steady = std::max(largestStep(out.left, on / 2, on), largestStep(out.left, off - on / 2, off));
            const std::size_t fade = static_cast<std::size_t>(rate * 0.03);
            EXPECT_LE(largestStep(out.left, on, on + fade), 1.05 * steady);
            EXPECT_LE(largestStep(out.left, off, off + fade), 1.05 * steady);
            EXPECT_LE(largestStep(out.left, off + fade, input.size()), 1.05 * steady);
        }
    }
}

// After the fade the output is the quality mode's own; after switching off and fading
// out, the standard path runs again, its memory carried on from the quality mode's.
TEST(QualityMode, AfterTheFadeTheOutputIsTheModesOwn) {
    const Signal input = qtest::guitar(0.5, 44100.0);
    FuzzCore switched, quality;
    quality.setQuality(true);
    quality.clearState();  // starts in the quality mode without a fade
    const std::size_t fadeOver = 2048;
    const Output a = process(switched, input, 256, [&](std::size_t start) {
        if (start == 0) switched.setQuality(true);
    });
    const Output b = process(quality, input, 256);
    // The standard smoothers' memory differs only in the first fade; from then on both
    // run the same quality path on the same band memory.
    for (std::size_t n = fadeOver; n < input.size(); ++n) ASSERT_NEAR(a.left[n], b.left[n], 1e-4) << n;
}

// Blocks in both modes, switching both ways, fading, and recovering from NaN: no
// allocation on the audio path.
TEST(QualityMode, TheAudioPathAllocatesNothing) {
    FuzzCore core;
    Signal input = qtest::guitar(0.5, 44100.0);
    input[5000] = kNaN;
    Signal left(input.size()), right(input.size());
    const long before = gAllocations.load();
    for (std::size_t start = 0, block = 0; start + 256 <= input.size(); start += 256, ++block) {
        if (block % 20 == 5) core.setQuality(!core.qualityOn());
        core.run(input.data() + start, input.data() + start, left.data() + start, right.data() + start, 256,
                 fuzzdsp::Output::replace);
    }
    EXPECT_EQ(gAllocations.load(), before);
}

TEST(QualityMode, ResetClearsEverything) {
    const Signal noise = qtest::guitar(0.3, 44100.0, 0.9);
    const Signal probe = qtest::sine(4096, 440.0, 44100.0, 0.3);
    FuzzCore used, fresh;
    for (FuzzCore* core : {&used, &fresh}) {
        core->setQuality(true);
        core->clearState();
    }
    process(used, noise);
    used.clearState();
    const Output a = process(used, probe), b = process(fresh, probe);
    EXPECT_EQ(0, std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)));
}

// A block with NaN, infinities or absurd values clears the memory (as in the standard
// path); the next block sounds as from a fresh core.
TEST(QualityMode, NonFiniteInputRecoversLikeTheStandardPath) {
    const Signal probe = qtest::sine(1024, 440.0, 44100.0, 0.3);
    for (float bad : {kNaN, kInf, -kInf, 3e38f}) {
        SCOPED_TRACE(bad);
        FuzzCore hit, fresh;
        for (FuzzCore* core : {&hit, &fresh}) {
            core->setQuality(true);
            core->clearState();
        }
        Signal poisoned = qtest::sine(512, 440.0, 44100.0, 0.3);
        poisoned[100] = bad;
        process(hit, poisoned, 512);
        const Output a = process(hit, probe, 512), b = process(fresh, probe, 512);
        EXPECT_EQ(0, std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)));
    }
}

// Extreme drive, gain and EQ, every method, and rates from far below to the highest: the
// output stays finite and bounded as in the standard path.
TEST(QualityMode, ExtremeSettingsAndRatesStayFinite) {
    const struct {
        int index;
        float value;
    } settings[] = {{kAmplify, 400.0f}, {kAmplify, -400.0f}, {kGain, 1000.0f}, {kDamping, 0.0f},
                    {kDamping, 1.0f},  {kHigh, 24.0f},      {kMethod, 0.9f},  {kMethod, 0.5f}};
    for (float rate : {100.0f, 8000.0f, 22050.0f, 44100.0f, 192000.0f, 1536000.0f}) {
        for (const auto& setting : settings) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, parameter " << setting.index << " = " << setting.value);
            FuzzCore core;
            core.setSampleRate(rate);
            core.setQuality(true);
            core.clearState();
            core.setValue(setting.index, setting.value);
            Signal input = qtest::guitar(0.05, 44100.0, 1.0);
            for (std::size_t n = 0; n < input.size(); n += 97) input[n] = n % 2 ? 1e6f : -1e6f;
            const Output out = process(core, input, 333);
            for (std::size_t n = 0; n < input.size(); ++n) {
                ASSERT_TRUE(std::isfinite(out.left[n])) << n;
                ASSERT_TRUE(std::isfinite(out.right[n])) << n;
            }
        }
    }
}

// Adding to the outputs, and outputs that are the inputs, give what replacing into
// separate buffers gives.
TEST(QualityMode, AddingAndInPlaceMatchReplacing) {
    const Signal input = qtest::guitar(0.2, 44100.0);
    FuzzCore a, b, c;
    for (FuzzCore* core : {&a, &b, &c}) {
        core->setQuality(true);
        core->clearState();
    }
    const Output replaced = process(a, input, 200);
    Signal left(input.size(), 0.25f), right(input.size(), -0.5f), inPlace = input, inPlaceRight(input.size());
    for (std::size_t start = 0; start < input.size(); start += 200) {
        const int frames = static_cast<int>(std::min<std::size_t>(200, input.size() - start));
        b.run(input.data() + start, nullptr, left.data() + start, right.data() + start, frames, fuzzdsp::Output::add);
        c.run(inPlace.data() + start, nullptr, inPlace.data() + start, inPlaceRight.data() + start, frames,
              fuzzdsp::Output::replace);
    }
    for (std::size_t n = 0; n < input.size(); ++n) {
        ASSERT_EQ(left[n], 0.25f + replaced.left[n]) << n;
        ASSERT_EQ(right[n], -0.5f + replaced.right[n]) << n;
        ASSERT_EQ(inPlace[n], replaced.left[n]) << n;
    }
}

// The one smoother on the decimated sum stands for the five band smoothers only while all
// bands step alike: so they do at every rate and Damping, k > 1 below 36 kHz included.
TEST(QualityMode, AllBandsShareOneSmootherStep) {
    for (float rate : {8000.0f, 22050.0f, 32000.0f, 44100.0f, 96000.0f, 1536000.0f}) {
        for (float damping : {0.0f, 0.35f, 1.0f}) {
            qtest::OpenCore core;
            core.setSampleRate(rate);
            core.setValue(kDamping, damping);
            float reference = 0.0f;
            const fuzzdsp::Network net = core.network();
            const fuzzdsp::BlockValues values = fuzzdsp::blockValuesFor(*net.program, net.bands, core.rate());
            reference = values.smoothStep[0];
            for (int k = 1; k < fuzzdsp::kNumBands; ++k) EXPECT_EQ(values.smoothStep[k], reference);
            if (rate == 22050.0f && damping == 0.0f) {
                EXPECT_GT(reference, 1.0f);
            }
        }
    }
}

// The quality mode runs the bands as the standard mode's kernel does (Plastique's chained
// first stages included): its band memory is the standard mode's, bit for bit.
TEST(QualityMode, BandMemoryFollowsTheStandardPathExactly) {
    for (int program : {0, 2}) {
        const Signal input = qtest::guitar(0.2, 44100.0);
        qtest::OpenCore standard, quality;
        for (qtest::OpenCore* core : {&standard, &quality}) core->loadProgram(program);
        quality.setQuality(true);
        quality.clearState();
        process(standard, input, 256);
        process(quality, input, 256);
        for (int k = 0; k < fuzzdsp::kNumBands; ++k) {
            const FilterState& s = standard.bandState[k];
            const FilterState& q = quality.bandState[k];
            EXPECT_EQ(0, std::memcmp(s.x1, q.x1, sizeof s.x1) | std::memcmp(s.x2, q.x2, sizeof s.x2) |
                             std::memcmp(s.y1, q.y1, sizeof s.y1) | std::memcmp(s.y2, q.y2, sizeof s.y2))
                << "band " << k;
        }
    }
}

}  // namespace
