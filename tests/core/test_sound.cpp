// The fuzz effect's audio behaviour through its own operations: the right channel's delay
// and inversion, accumulating and replacing calls, inputs, method and EQ switching, sample
// rates, extreme parameter values, recovery from NaN input, in-place buffers and a failed
// allocation of the delay ring.
#include <gtest/gtest.h>

#include <limits>
#include <new>

#include "tests/support/test_sound_support.h"

// A switch that makes the next nothrow array allocation fail, for the delay ring's failure
// path. Everything else goes to the ordinary allocator (so delete[] pairs with it, also
// under the address sanitizer).
static bool gFailNextNothrowArray = false;

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (gFailNextNothrowArray) {
        gFailNextNothrowArray = false;
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class Sound : public testing::Test {
protected:
    ProbeEffect effect;
    const Signal input = concat(noise(1500, 0.5f), sine(1500, 220, 44100, 0.3f));
};

// ---------------------------------------------------------------------------------------
// Right channel

TEST_F(Sound, RightIsSilentForTheRingLengthThenTheLeftLateAndSigned) {
    struct Case {
        float rate, invert;
        uint32_t length;
        float sign;
    } cases[] = {{44100, 1.0f, 220, -1}, {22050, 0.0f, 110, 1}, {48000, 0.5f, 240, -1}, {44100, 0.49f, 220, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, Invert R " << c.invert);
        ProbeEffect e;
        e.setSampleRate(c.rate);
        e.setParameter(kInvertRight, c.invert);
        e.setParameter(kDelayRight, 0.5f);  // exactly 0.5 delays
        ASSERT_EQ(e.delayLength, c.length);
        const Stereo out = render(e, input, 64);
        for (std::size_t n = 0; n < c.length; ++n) ASSERT_EQ(out.right[n], 0.0f) << n;
        for (std::size_t n = c.length; n < input.size(); ++n)
            ASSERT_EQ(out.right[n], c.sign * out.left[n - c.length]) << n;
        EXPECT_GT(maxAbs(out.left), 0.1);
    }
}

TEST_F(Sound, RightEqualsLeftWithoutDelayAndInversion) {
    for (float off : {0.0f, 0.49f, -1.0f}) {
        ProbeEffect e;
        e.setParameter(kDelayRight, off);
        e.setParameter(kInvertRight, off);
        const Stereo out = render(e, input, 64);
        EXPECT_EQ(out.right, out.left) << off;
    }
    ProbeEffect mono;
    mono.setProgram(3);  // "Mono Fuzz"
    const Stereo out = render(mono, input, 64);
    EXPECT_EQ(out.right, out.left);
}

TEST_F(Sound, DelayOnAgainRestartsTheRingAndDelayOffKeepsIt) {
    render(effect, input, 64);
    effect.setParameter(kDelayRight, 0.0f);
    const std::vector<float> ring(effect.delayBuffer, effect.delayBuffer + effect.delayLength);
    const uint32_t index = effect.delayIndex;
    render(effect, input, 64);
    EXPECT_EQ(std::vector<float>(effect.delayBuffer, effect.delayBuffer + effect.delayLength), ring);
    EXPECT_EQ(effect.delayIndex, index);

    effect.setParameter(kDelayRight, 1.0f);
    render(effect, input, 64);
    effect.setParameter(kDelayRight, 1.0f);  // already on: zeroed again
    const Stereo out = render(effect, input, 64);
    for (std::size_t n = 0; n < 220; ++n) ASSERT_EQ(out.right[n], 0.0f) << n;
    EXPECT_EQ(out.right[220], -out.left[0]);
}

// ---------------------------------------------------------------------------------------
// Calls and inputs

TEST_F(Sound, ProcessAddsToWhatTheOutputsHold) {
    ProbeEffect accumulating;
    const Stereo replaced = render(effect, input, nullptr, 64, Call::replacing, 123.0f);
    const Stereo added = render(accumulating, input, nullptr, 64, Call::accumulating, 0.25f);
    for (std::size_t n = 0; n < input.size(); ++n) {
        ASSERT_EQ(added.left[n], 0.25f + replaced.left[n]) << n;
        ASSERT_EQ(added.right[n], 0.25f + replaced.right[n]) << n;
    }
}

TEST_F(Sound, NullSecondInputIsASilentOne) {
    ProbeEffect other;
    const Signal zeros(input.size(), 0.0f);
    const Stereo withNull = render(effect, input, nullptr, 64);
    const Stereo withZeros = render(other, input, &zeros, 64);
    EXPECT_EQ(withNull.left, withZeros.left);
    EXPECT_EQ(withNull.right, withZeros.right);
}

TEST_F(Sound, InputsAreAddedNotAveraged) {
    ProbeEffect other;
    Signal doubled = input;
    for (float& v : doubled) v *= 2.0f;
    const Stereo both = render(effect, input, &input, 64);
    const Stereo single = render(other, doubled, nullptr, 64);
    EXPECT_EQ(both.left, single.left);
    EXPECT_EQ(both.right, single.right);
}

TEST_F(Sound, NoFramesWritesNothingAndKeepsTheState) {
    ProbeEffect fresh;
    for (int frames : {0, -1, -100000}) {
        float in[4] = {1, 1, 1, 1}, left[4] = {7, 7, 7, 7}, right[4] = {7, 7, 7, 7};
        float* inputs[2] = {in, in};
        float* outputs[2] = {left, right};
        effect.processReplacing(inputs, outputs, frames);
        effect.process(inputs, outputs, frames);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(left[i] == 7 && right[i] == 7);
    }
    EXPECT_TRUE(effect.memoryIsZero());
    const Stereo a = render(effect, input, 64), b = render(fresh, input, 64);
    EXPECT_EQ(a.left, b.left);
}

TEST_F(Sound, MissingBufferPointersAreIgnored) {
    float in[4] = {1, 1, 1, 1}, out[4] = {7, 7, 7, 7};
    float* none[2] = {nullptr, nullptr};
    float* inputs[2] = {in, in};
    float* outputs[2] = {out, nullptr};
    effect.processReplacing(none, outputs, 4);
    effect.processReplacing(inputs, outputs, 4);
    effect.process(nullptr, nullptr, 4);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_TRUE(effect.memoryIsZero());
}

// In place: the host passes input buffers as outputs. The result must equal separate
// buffers whose outputs start with what the shared buffers held.
TEST_F(Sound, InPlaceCallsEqualSeparateBuffers) {
    const Signal second = noise(input.size(), 0.3f, 7);
    for (Call call : {Call::replacing, Call::accumulating}) {
        for (bool crossed : {false, true}) {
            SCOPED_TRACE(testing::Message() << (call == Call::replacing ? "replacing" : "accumulating")
                                            << (crossed ? ", crossed" : ", straight"));
            ProbeEffect inPlace, separate;
            Signal a = input, b = second;
            const Signal initialLeft = crossed ? second : input, initialRight = crossed ? input : second;
            Signal left = initialLeft, right = initialRight;
            for (std::size_t start = 0; start < input.size(); start += 100) {
                const int frames = static_cast<int>(std::min<std::size_t>(100, input.size() - start));
                float* shared[2] = {a.data() + start, b.data() + start};
                float* sharedOut[2] = {crossed ? shared[1] : shared[0], crossed ? shared[0] : shared[1]};
                float* inputs[2] = {const_cast<float*>(input.data()) + start, const_cast<float*>(second.data()) + start};
                float* outputs[2] = {left.data() + start, right.data() + start};
                if (call == Call::replacing) {
                    inPlace.processReplacing(shared, sharedOut, frames);
                    separate.processReplacing(inputs, outputs, frames);
                } else {
                    inPlace.process(shared, sharedOut, frames);
                    separate.process(inputs, outputs, frames);
                }
            }
            EXPECT_EQ(crossed ? b : a, left);
            EXPECT_EQ(crossed ? a : b, right);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Method and tone EQ

TEST_F(Sound, MethodValuesSelectTheirBandTable) {
    const float belowThird = std::nextafter(1.0f / 3.0f, 0.0f);
    struct Case {
        float value, canonical;
    } cases[] = {{0.0f, 0.0f},   {belowThird, 0.0f}, {1.0f / 3.0f, 0.5f}, {0.5f, 0.5f}, {0.66f, 0.5f},
                 {0.67f, 0.9f},  {1.0f, 0.9f},       {2.0f, 0.9f},        {kInf, 0.9f}, {kNaN, 0.0f},
                 {-0.3f, 0.0f},  {-0.34f, 0.0f},     {-kInf, 0.0f}};  // below -1/3: the Normal rows stay
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ProbeEffect chosen, canonical;
        chosen.setParameter(kMethod, c.value);
        canonical.setParameter(kMethod, c.canonical);
        EXPECT_EQ(std::memcmp(chosen.bands, canonical.bands, sizeof chosen.bands), 0);
        EXPECT_EQ(render(chosen, input, 64).left, render(canonical, input, 64).left);
    }
}

TEST_F(Sound, PlastiqueChainsTheFirstStages) {
    // Against the plain network with the Plastique rows but parallel first stages.
    effect.setParameter(kMethod, 1.0f);
    ProbeEffect parallel;
    parallel.setParameter(kMethod, 1.0f);
    const Stereo chained = render(effect, input, 64);
    fuzzdsp::BlockValues values = fuzzdsp::blockValuesFor(parallel.current, parallel.bands, 44100);
    ASSERT_TRUE(values.chained);
    values.chained = false;
    Stereo unchained{Signal(input.size()), Signal(input.size())};
    fuzzdsp::processBlock<float, fuzzdsp::Output::replace>(parallel.network(), values, input.data(), nullptr,
                                                           unchained.left.data(), unchained.right.data(),
                                                           static_cast<int32_t>(input.size()));
    EXPECT_GT(maxAbsDiff(chained.left, unchained.left), 0.01);
}

TEST_F(Sound, ToneEqRunsOnlyWhenDisEqIsExactlyZero) {
    struct Case {
        float disEq;
        bool active;
    } cases[] = {{0.0f, true}, {-0.0f, true}, {1e-30f, false}, {0.3f, false}, {0.5f, false}, {1.0f, false},
                 {kNaN, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disEq);
        ProbeEffect cut, boost;
        for (ProbeEffect* e : {&cut, &boost}) e->setParameter(kDisEq, c.disEq);
        cut.setParameter(kLow, 0.0f);
        boost.setParameter(kLow, 1.0f);
        const bool differs = render(cut, input, 64).left != render(boost, input, 64).left;
        EXPECT_EQ(differs, c.active);
    }
}

// In exact arithmetic a 0 dB section passes its input: y = v + b1 (x1 - y1) + a2 (x2 - y2)
// with x1 = y1 and x2 = y2 (the offsets are the same on both). With double intermediates
// that holds exactly; with float ones (the shipped path) each sample's rounding, 2^-24 of
// the running values, circulates through the recursions, which measures 7e-6 of a peak near
// 1. A gain error of 0.01 dB would be 1e-3.
TEST_F(Sound, ToneEqAtZeroDecibelsPassesTheSum) {
    for (bool doublePrecision : {true, false}) {
        ProbeEffect on, off;
        for (int band : {kLow, kMiddle, kHigh}) on.setParameter(band, 0.5f);
        off.setParameter(kDisEq, 1.0f);
        on.doublePrecision = off.doublePrecision = doublePrecision;
        const Signal withEq = render(on, input, 64).left, withoutEq = render(off, input, 64).left;
        if (doublePrecision) EXPECT_EQ(withEq, withoutEq);
        else EXPECT_LT(maxAbsDiff(withEq, withoutEq), 3e-5 * maxAbs(withoutEq));
    }
}

// Relative error bound for the tone EQ chain from float coefficients: near a section's
// centre its denominator is about 2 (1 - r) sin w, and half a float step of b1 (about 2) is
// 2^-23, so the response there moves by up to 2^-24 / ((1 - r) sin w) of itself; the
// sections' errors add, and the float recursion adds at most as much again.
double toneEqRoundingBound(const EqSection* sections, float rate) {
    double sum = 0;
    for (int i = 0; i < fuzzdsp::kNumEqSections; ++i) {
        const double r = std::sqrt(sections[i].a2);
        const double w = sections[i].frequency * 6.283185307 / rate;
        sum += 1.0 / ((1.0 - r) * std::sin(w));
    }
    return 2.0 * std::ldexp(sum, -24);
}

// The tone EQ is linear and nothing feeds back from it, so the output with the EQ equals the
// output without it filtered by the three peaking sections: sox's chain of equalizers is an
// independent implementation of those.
TEST_F(Sound, ToneEqInTheRealOutputMatchesSoxEqualizers) {
    struct Case {
        float rate, low, middle, high;
    } cases[] = {{44100, 25 / 48.0f, 21 / 48.0f, 30 / 48.0f},  // the factory program's +1, -3, +6 dB
                 {96000, 25 / 48.0f, 21 / 48.0f, 30 / 48.0f},
                 {48000, 0.55f, 0.3f, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ProbeEffect on, off;
        for (ProbeEffect* e : {&on, &off}) {
            e->setSampleRate(c.rate);
            e->setParameter(kGain, 0.01f);  // keeps every boosted stage inside sox's full scale
            e->setParameter(kLow, c.low);
            e->setParameter(kMiddle, c.middle);
            e->setParameter(kHigh, c.high);
        }
        off.setParameter(kDisEq, 1.0f);
        const Signal loud = concat(noise(3000, 0.8f), sine(3000, 350, c.rate, 0.5f));
        const Signal withEq = render(on, loud, 64).left, withoutEq = render(off, loud, 64).left;
        char chain[200];
        std::snprintf(chain, sizeof chain, "equalizer 350 0.9q %g equalizer 1500 0.9q %g equalizer 3000 1q %g",
                      on.current.low, on.current.middle, on.current.high);
        const Signal reference = soxFilter(withoutEq, c.rate, chain);
        ASSERT_EQ(reference.size(), withEq.size());
        // Measured: 1.7e-5, 1.2e-4 and 1.6e-5 of the peak against bounds of 9.9e-5, 4.6e-4
        // and 1.3e-4. A wrong section (frequency, q or gain) differs by percent.
        EXPECT_LT(maxAbsDiff(withEq, reference), toneEqRoundingBound(on.toneEq, c.rate) * maxAbs(withEq));
        EXPECT_GT(maxAbsDiff(withEq, withoutEq), 0.05 * maxAbs(withEq));
    }
}

// ---------------------------------------------------------------------------------------
// Sample rate, state and parameters

TEST_F(Sound, SampleRatesGiveAUsableRateAndABoundedOutput) {
    struct Case {
        float requested, rate;
        uint32_t ring;
    } cases[] = {{0, 44100, 220},     {-1, 44100, 220},     {kNaN, 44100, 220},     {kInf, 44100, 220},
                 {-kInf, 44100, 220}, {1e12f, 1536000, 7680}, {100, 100, 1},        {22050, 22050, 110},
                 {6000, 6000, 30},    {1e-30f, 1e-30f, 1},  {192000, 192000, 960}};
    const Signal loud = concat(noise(4000, 1.0f), Signal(2000, 0.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        ProbeEffect e;
        e.setParameter(kDamping, 0.0f);  // the smoother's worst case
        e.setSampleRate(c.requested);
        EXPECT_EQ(e.getSampleRate(), c.rate);
        EXPECT_EQ(e.delayLength, c.ring);
        for (const BandSection& b : e.bands) EXPECT_EQ(b.smoothScale, 44100.0f / c.rate);
        const Stereo out = render(e, loud, 64);
        EXPECT_TRUE(allFinite(out.left) && allFinite(out.right));
        // 4 held while the smoother stayed within +-1; its limit of 1.5 lets it reach +-3.
        EXPECT_LT(maxAbs(out.left), 12.0);
        EXPECT_LT(maxAbs(out.right), 12.0);
    }
}

TEST_F(Sound, EveryRateChangeRedesignsAndClears) {
    render(effect, input, 64);
    ASSERT_FALSE(effect.memoryIsZero());
    for (float rate : {44100.0f, 44100.0f, 96000.0f}) {
        effect.setSampleRate(rate);
        EXPECT_TRUE(effect.memoryIsZero());
        EXPECT_EQ(effect.delayIndex, 0u);
        BandSection expected[fuzzdsp::kNumBands] = {};
        fuzzdsp::designBands(expected, kMethodNormal, rate);
        for (int k = 0; k < fuzzdsp::kNumBands; ++k) EXPECT_EQ(effect.bands[k].a1, expected[k].a1);
        render(effect, input, 64);
    }
}

TEST_F(Sound, BlockSizeAndSampleRateOpcodeSetsTheRateProperly) {
    AEffect* record = effect.getAeffect();
    record->dispatcher(record, effSetBlockSizeAndSampleRate, 0, 256, nullptr, 48000.0f);
    EXPECT_EQ(effect.getSampleRate(), 48000.0f);
    EXPECT_EQ(effect.getBlockSize(), 256);
    EXPECT_EQ(effect.delayLength, 240u);
    BandSection expected[fuzzdsp::kNumBands] = {};
    fuzzdsp::designBands(expected, kMethodNormal, 48000.0f);
    EXPECT_EQ(effect.bands[0].b0, expected[0].b0);
    record->dispatcher(record, effSetBlockSizeAndSampleRate, 0, 512, nullptr, 0.0f);
    EXPECT_EQ(effect.getSampleRate(), 44100.0f);
    EXPECT_EQ(effect.delayLength, 220u);
}

TEST_F(Sound, ProgramChangesClearTheMemoryOtherChangesDoNot) {
    render(effect, input, 64);
    effect.setParameter(kMethod, 0.5f);
    effect.setParameter(kLow, 0.9f);
    effect.setParameter(kAmplify, 0.9f);
    // Clears are made at the start of the next block; performRequestedClears is that step.
    effect.performRequestedClears();
    EXPECT_FALSE(effect.memoryIsZero());
    effect.setProgram(9);  // rejected
    effect.performRequestedClears();
    EXPECT_FALSE(effect.memoryIsZero());
    effect.setProgram(1);
    effect.performRequestedClears();
    EXPECT_TRUE(effect.memoryIsZero());
    EXPECT_EQ(effect.delayIndex, 0u);
    for (uint32_t i = 0; i < effect.delayLength; ++i) ASSERT_EQ(effect.delayBuffer[i], 0.0f);
}

TEST_F(Sound, SilenceLeavesASmallConstantThatGrowsWithAmplify) {
    const Signal silence(40000, 0.0f);
    double previous = 0;
    for (float amplify : {0.0f, 0.5f, 1.0f}) {
        ProbeEffect e;
        e.setParameter(kAmplify, amplify);
        const Signal out = render(e, silence, 512).left;
        const float last = out.back();
        EXPECT_NE(last, 0.0f);
        EXPECT_LT(std::fabs(last), 0.5f);
        EXPECT_NEAR(out[out.size() - 1000], last, 1e-6 + 1e-4 * std::fabs(last));
        EXPECT_GT(std::fabs(last), previous);
        previous = std::fabs(last);
    }
}

// Any float a host writes: the value reads back as written, and loud finite input still
// gives finite, bounded output.
TEST_F(Sound, ExtremeParameterValuesKeepTheOutputFinite) {
    const float extremes[] = {kNaN, kInf, -kInf, 1e30f, -1e30f};
    const Signal loud = concat(noise(2000, 1.0f), Signal(500, 0.0f));
    for (int index = 0; index < kNumParams; ++index) {
        for (float value : extremes) {
            SCOPED_TRACE(testing::Message() << "parameter " << index << " = " << value);
            ProbeEffect e;
            e.setParameter(index, value);
            const float read = e.getParameter(index);
            if (std::isnan(value)) EXPECT_TRUE(std::isnan(read));
            else if (std::isinf(value)) EXPECT_EQ(read, value);
            else EXPECT_NEAR(read / value, 1.0f, 1e-6f);
            const Stereo out = render(e, loud, 64);
            ASSERT_TRUE(allFinite(out.left) && allFinite(out.right));
            EXPECT_LT(maxAbs(out.left), 1e30);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Non-finite input

TEST_F(Sound, OutputIsFiniteAgainOneBlockAfterNonFiniteInput) {
    for (float bad : {kNaN, kInf, -kInf, 3e38f}) {
        SCOPED_TRACE(bad);
        ProbeEffect e;
        render(e, input, 64);
        Signal poisoned = noise(64, 0.5f, 3);
        poisoned[10] = bad;
        const Signal other(64, bad);
        render(e, poisoned, &other, 64);
        const Stereo after = render(e, input, 64);
        EXPECT_TRUE(allFinite(after.left) && allFinite(after.right));
        EXPECT_GT(maxAbs(after.left), 0.1);
    }
}

TEST_F(Sound, FiniteInputIsNeverReset) {
    // The effect's kernel without the recovery check, block by block, gives the same output.
    const Signal loud = concat(noise(3000, 1e4f, 5), input);
    const Stereo out = render(effect, loud, 128);
    ProbeEffect plain;
    const fuzzfast::Kernel kernel = fuzzfast::kernelFor(fuzzfast::bestIsa());
    Stereo reference{Signal(loud.size()), Signal(loud.size())};
    for (std::size_t start = 0; start < loud.size(); start += 128) {
        const int32_t frames = static_cast<int32_t>(std::min<std::size_t>(128, loud.size() - start));
        const fuzzdsp::BlockValues values = fuzzdsp::blockValuesFor(plain.current, plain.bands, 44100);
        kernel(plain.network(), values, loud.data() + start, nullptr, reference.left.data() + start,
               reference.right.data() + start, frames, fuzzdsp::Output::replace);
    }
    EXPECT_EQ(out.left, reference.left);
    EXPECT_EQ(out.right, reference.right);
}

// ---------------------------------------------------------------------------------------
// Delay ring allocation

TEST_F(Sound, FailedRingAllocationLeavesAWorkingUndelayedEffect) {
    gFailNextNothrowArray = true;
    effect.setSampleRate(48000);
    EXPECT_EQ(effect.delayBuffer, nullptr);
    EXPECT_EQ(effect.delayLength, 0u);
    EXPECT_EQ(effect.getSampleRate(), 48000.0f);
    effect.setParameter(kDelayRight, 1.0f);
    effect.setProgram(0);
    const Stereo out = render(effect, input, 64);
    for (std::size_t n = 0; n < input.size(); ++n) ASSERT_EQ(out.right[n], -out.left[n]) << n;

    effect.setSampleRate(48000);
    EXPECT_EQ(effect.delayLength, 240u);
    const Stereo delayed = render(effect, input, 64);
    EXPECT_EQ(delayed.right[239], 0.0f);
    EXPECT_EQ(delayed.right[240], -delayed.left[0]);
}

}  // namespace
