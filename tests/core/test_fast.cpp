// The shipped audio path (fuzzfast::AudioPath, one kernel per instruction set) against the
// plain scalar path (fuzzdsp::runBlock<float>), each kernel on its own.
//
// Tolerance. The kernels store the same 32-bit values as the scalar path but round their
// intermediates differently (fused multiply-adds, another grouping of the terms). The
// scalar path with double-precision intermediates differs from it in the same way, so the
// bound is the one of the golden files, twice the largest difference between single and
// double precision of the scalar path (the spread), measured here for every case: both
// float paths lie about one spread from the double-precision result. At high drive the
// output follows the sign of the band signals, and a rounding difference near a zero
// crossing moves a sample a long way: the largest deviation comes from a few such events
// and varies by a factor of several from one input signal to the next, so where
// parameters change (up to full drive and +24 dB of EQ) the spread and the deviation are
// both the largest over four input signals.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "effect/fuzz_fast.h"
#include "tests/support/test_sound_support.h"

namespace {

using fuzzfast::Isa;

enum class Render { scalarFloat, scalarDouble, kernel };

// The effect processing blocks with one of the paths.
class PathEffect : public FuzzEffect {
public:
    PathEffect(Render render, Isa isa) : FuzzEffect(nullptr), render_(render), path_(isa) {}

    using FuzzEffect::bands;
    using FuzzEffect::bandState;
    using FuzzEffect::toneEq;
    using FuzzEffect::toneEqState;

    fuzzdsp::Network network() {
        return {bands, toneEq, &current, bandState, toneEqState, delayBuffer, delayLength, &delayIndex};
    }

    void process(float** inputs, float** outputs, VstInt32 frames) override {
        run<fuzzdsp::Output::add>(inputs, outputs, frames);
    }
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override {
        run<fuzzdsp::Output::replace>(inputs, outputs, frames);
    }

private:
    template <fuzzdsp::Output mode>
    void run(float** in, float** out, VstInt32 frames) {
        if (frames > 0) performRequestedClears();  // as the start of a block does
        switch (render_) {
            case Render::scalarFloat:
                fuzzdsp::runBlock<float, mode>(network(), sampleRate, in[0], in[1], out[0], out[1], frames);
                break;
            case Render::scalarDouble:
                fuzzdsp::runBlock<double, mode>(network(), sampleRate, in[0], in[1], out[0], out[1], frames);
                break;
            case Render::kernel: path_.run(network(), sampleRate, in[0], in[1], out[0], out[1], frames, mode); break;
        }
    }

    Render render_;
    fuzzfast::AudioPath path_;
};

constexpr int kFrames = 8192;
const float kRates[] = {44100.0f, 48000.0f, 96000.0f};

// Noise, a tenth of it, then silence: loud, quiet and decaying parts.
Signal testInput(uint32_t seed) {
    Signal s = noise(kFrames, 0.5f, seed);
    for (int n = kFrames / 2; n < kFrames; ++n) s[n] *= n < 3 * kFrames / 4 ? 0.1f : 0.0f;
    return s;
}

struct Change {
    int index;
    float value;
};

// Between blocks: Method (all three tables and routings), Dis. EQ, Delay R. and Invert R
// on and off, every parameter at the ends of its range.
const Change kAutomation[] = {
    {kMethod, 0.5f},  {kAmplify, 1.0f}, {kDisEq, 1.0f},   {kMethod, 1.0f},     {kInvertRight, 0.0f},
    {kDelayRight, 0.0f}, {kHigh, 1.0f}, {kDisEq, 0.0f},   {kLow, 0.0f},        {kDamping, 0.0f},
    {kMethod, 0.0f},  {kDelayRight, 1.0f}, {kGain, 1.0f}, {kMiddle, 1.0f},     {kAmplify, 0.0f},
    {kInvertRight, 1.0f}, {kDamping, 1.0f}, {kMethod, 0.9f}, {kAmplify, 0.8f}, {kDisEq, 0.3f},
    {kLow, 0.2f},     {kGain, 0.5f},    {kDisEq, 0.0f},   {kAmplify, 0.6f},    {kMethod, 0.2f},
};

// How a signal is fed: block sizes in turn, the calls, parameter changes between blocks.
struct Feed {
    std::vector<int> blocks;
    bool automate = false;
    bool mixedCalls = false;  // replacing, accumulating, in place, without second input
};

// Program `program` at `rate`, the signal on the first input (and half of it on the second),
// fed as `feed` says. Returns left then right.
Signal play(Render render, Isa isa, int program, float rate, const Signal& input, const Feed& feed) {
    PathEffect effect(render, isa);
    effect.setSampleRate(rate);
    effect.setProgram(program);
    Signal second(input.size());
    for (std::size_t n = 0; n < input.size(); ++n) second[n] = 0.5f * input[n];
    Signal left(input.size()), right(input.size());
    std::size_t start = 0;
    for (int block = 0; start < input.size(); ++block) {
        const int size = feed.blocks[block % feed.blocks.size()];
        const int frames = static_cast<int>(std::min<std::size_t>(size, input.size() - start));
        if (feed.automate) {
            const Change& c = kAutomation[block % (sizeof kAutomation / sizeof kAutomation[0])];
            effect.setParameter(c.index, c.value);
        }
        float* inputs[2] = {const_cast<float*>(input.data() + start), second.data() + start};
        float* outputs[2] = {left.data() + start, right.data() + start};
        switch (feed.mixedCalls ? block % 4 : 0) {
            case 0: effect.processReplacing(inputs, outputs, frames); break;
            case 1:
                inputs[1] = nullptr;
                effect.processReplacing(inputs, outputs, frames);
                break;
            case 2:
                std::fill(outputs[0], outputs[0] + frames, 0.25f);
                std::fill(outputs[1], outputs[1] + frames, -0.25f);
                effect.process(inputs, outputs, frames);
                break;
            default:
                std::memcpy(outputs[0], inputs[0], frames * sizeof(float));
                std::memcpy(outputs[1], inputs[1], frames * sizeof(float));
                effect.processReplacing(outputs, outputs, frames);
                break;
        }
        start += frames;
    }
    return concat(left, right);
}

// The largest deviation of the kernel from the scalar path and the spread of the scalar
// path, both over the given input signals.
struct Measure {
    double deviation = 0, spread = 0;
    bool finite = true;
};

Measure measure(Isa isa, int program, float rate, const std::vector<Signal>& inputs, const Feed& feed) {
    Measure m;
    for (const Signal& input : inputs) {
        const Signal scalar = play(Render::scalarFloat, Isa::scalar, program, rate, input, feed);
        const Signal reference = play(Render::scalarDouble, Isa::scalar, program, rate, input, feed);
        const Signal fast = play(Render::kernel, isa, program, rate, input, feed);
        m.finite = m.finite && allFinite(fast);
        m.deviation = std::max(m.deviation, maxAbsDiff(fast, scalar));
        m.spread = std::max(m.spread, maxAbsDiff(scalar, reference));
    }
    return m;
}

class FastKernel : public ::testing::TestWithParam<Isa> {
protected:
    void SetUp() override {
        if (!fuzzfast::kernelFor(isa())) GTEST_SKIP() << "no " << fuzzfast::isaName(isa()) << " kernel in this build";
        if (!fuzzfast::cpuRuns(isa()))
            GTEST_SKIP() << "this CPU cannot run the " << fuzzfast::isaName(isa()) << " kernel";
    }
    Isa isa() const { return GetParam(); }
};

// Every factory program (all three methods), every rate: within the spread.
TEST_P(FastKernel, FactoryProgramsStayWithinTwiceTheSpread) {
    const Feed feed{{64}};
    const std::vector<Signal> input{testInput(1)};
    for (float rate : kRates) {
        for (int program = 0; program < kNumFactoryPrograms; ++program) {
            SCOPED_TRACE(testing::Message() << kFactoryPrograms[program].name << " at " << rate << " Hz");
            const Measure m = measure(isa(), program, rate, input, feed);
            EXPECT_TRUE(m.finite);
            EXPECT_GT(m.spread, 0.0);
            EXPECT_LE(m.deviation, 2 * m.spread);
        }
    }
}

// The kernel's result does not depend on how the signal is cut into blocks, so every block
// size shares the bound above.
TEST_P(FastKernel, BlockSizesGiveTheSameOutput) {
    const Signal input = testInput(2);
    for (float rate : kRates) {
        for (int program = 0; program < kNumFactoryPrograms; ++program) {
            SCOPED_TRACE(testing::Message() << kFactoryPrograms[program].name << " at " << rate << " Hz");
            const Signal whole = play(Render::kernel, isa(), program, rate, input, Feed{{64}});
            for (int block : {1, 7, 512, 4096}) {
                // Single frames are slow in the sanitizer build; a quarter of the signal shows
                // them all the same.
                const Signal part(input.begin(), input.begin() + (block == 1 ? kFrames / 4 : kFrames));
                const Signal cut = play(Render::kernel, isa(), program, rate, part, Feed{{block}});
                const Signal expected =
                    block == 1 ? play(Render::kernel, isa(), program, rate, part, Feed{{64}}) : whole;
                EXPECT_EQ(cut, expected) << "blocks of " << block;
            }
        }
    }
}

// Parameters changed between blocks, odd block sizes, replacing, accumulating, in-place
// and single-input calls.
TEST_P(FastKernel, AutomationStaysWithinTwiceTheSpread) {
    const Feed feed{{64, 7, 512, 1, 100, 33, 256, 3}, true, true};
    const std::vector<Signal> inputs{testInput(3), testInput(4), testInput(5), testInput(6)};
    for (float rate : kRates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const Measure m = measure(isa(), 0, rate, inputs, feed);
        EXPECT_TRUE(m.finite);
        EXPECT_LE(m.deviation, 2 * m.spread);
    }
}

// Host values far outside 0..1: the derived values are limited, the output stays finite,
// and the kernel stays within the spread (which at such drive is of the order of the
// output itself).
TEST_P(FastKernel, ExtremeHostValuesStayFiniteAndWithinTheSpread) {
    struct Case {
        int index;
        float value;
    };
    const Case cases[] = {{kAmplify, 3.0f}, {kAmplify, -2.0f}, {kGain, 1e6f}, {kLow, 5.0f}, {kHigh, -5.0f},
                          {kDamping, -3.0f}, {kMethod, -0.5f}, {kMethod, 7.0f}};
    const std::vector<Signal> inputs{testInput(7), testInput(8)};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "parameter " << c.index << " = " << c.value);
        const Feed feed{{256}};
        Measure m;
        for (const Signal& input : inputs) {
            const auto playWith = [&](Render how, Isa isa) {
                PathEffect effect(how, isa);
                effect.setSampleRate(44100.0f);
                effect.setParameter(c.index, c.value);
                return render(effect, input, nullptr, 256).left;
            };
            const Signal scalar = playWith(Render::scalarFloat, Isa::scalar);
            const Signal fast = playWith(Render::kernel, isa());
            m.finite = m.finite && allFinite(fast);
            m.deviation = std::max(m.deviation, maxAbsDiff(fast, scalar));
            m.spread = std::max(m.spread, maxAbsDiff(scalar, playWith(Render::scalarDouble, Isa::scalar)));
        }
        EXPECT_TRUE(m.finite);
        EXPECT_LE(m.deviation, 2 * m.spread);
    }
}

// A NaN sample poisons the block from that sample on in both paths; both clear the memory
// after it, and the next blocks agree again within the spread.
TEST_P(FastKernel, NonFiniteInputIsClearedLikeTheScalarPath) {
    for (float bad : {std::nanf(""), INFINITY, 3e38f}) {
        SCOPED_TRACE(bad);
        Signal input = testInput(9);
        input[1000] = bad;
        const Feed feed{{256}};
        const Signal scalar = play(Render::scalarFloat, Isa::scalar, 0, 44100.0f, input, feed);
        const Signal reference = play(Render::scalarDouble, Isa::scalar, 0, 44100.0f, input, feed);
        const Signal fast = play(Render::kernel, isa(), 0, 44100.0f, input, feed);
        // Frames before the bad sample, and from the next block (1024) on, in both channels.
        const auto part = [](const Signal& s, std::size_t from, std::size_t to) {
            Signal out(s.begin() + from, s.begin() + to);
            out.insert(out.end(), s.begin() + kFrames + from, s.begin() + kFrames + to);
            return out;
        };
        for (const auto& range : {std::make_pair(0, 1000), std::make_pair(1024, kFrames)}) {
            const Signal f = part(fast, range.first, range.second), s = part(scalar, range.first, range.second);
            EXPECT_TRUE(allFinite(f));
            EXPECT_LE(maxAbsDiff(f, s), 2 * maxAbsDiff(s, part(reference, range.first, range.second)));
        }
        if (std::isnan(bad)) {
            for (int n = 1000; n < 1024; ++n) EXPECT_TRUE(std::isnan(fast[n])) << n;  // left channel
        }
    }
}

TEST_P(FastKernel, InPlaceBlocksEqualSeparateBuffers) {
    const Signal input = testInput(10);
    for (int program : {0, 2}) {
        for (bool accumulate : {false, true}) {
            SCOPED_TRACE(testing::Message() << "program " << program << (accumulate ? ", accumulating" : ""));
            PathEffect separate(Render::kernel, isa()), inPlace(Render::kernel, isa());
            for (PathEffect* e : {&separate, &inPlace}) e->setProgram(program);
            Signal left(kFrames), right(kFrames), first = input, second(kFrames, 0.125f);
            for (int start = 0; start < kFrames; start += 100) {
                const int frames = std::min(100, kFrames - start);
                float* in[2] = {first.data() + start, second.data() + start};
                float* out[2] = {left.data() + start, right.data() + start};
                if (accumulate) {
                    std::memcpy(out[0], in[0], frames * sizeof(float));
                    std::memcpy(out[1], in[1], frames * sizeof(float));
                    separate.process(in, out, frames);
                    inPlace.process(in, in, frames);
                } else {
                    separate.processReplacing(in, out, frames);
                    inPlace.processReplacing(in, in, frames);
                }
            }
            EXPECT_EQ(first, left);
            EXPECT_EQ(second, right);
        }
    }
}

// After a loud burst the network settles on the fixed points of the 1e-9 offsets: no
// stored value is subnormal, so silence costs what noise costs.
TEST_P(FastKernel, SilenceAfterABurstLeavesNoSubnormalMemory) {
    for (float rate : kRates) {
        PathEffect effect(Render::kernel, isa());
        effect.setSampleRate(rate);
        render(effect, noise(kFrames, 1.0f, 11), 256);
        render(effect, Signal(4 * kFrames, 0.0f), 256);
        const auto normalOrZero = [](float v) { return v == 0.0f || std::fabs(v) >= FLT_MIN; };
        for (const FilterState* states : {effect.bandState, effect.toneEqState}) {
            const int count = states == effect.bandState ? fuzzdsp::kNumBands : fuzzdsp::kNumEqSections;
            for (int k = 0; k < count; ++k) {
                const FilterState& s = states[k];
                for (float v : {s.smooth, s.x1[0], s.x1[1], s.x2[0], s.x2[1], s.y1[0], s.y1[1], s.y2[0], s.y2[1]})
                    EXPECT_TRUE(normalOrZero(v)) << rate << " Hz, section " << k << ": " << v;
            }
        }
    }
}

// Another thread's redesign can be read half done. The Low section with the first feedback
// coefficient of its +24 dB design and the second of its -24 dB one has a pole at 1.4; the
// kernel, which uses what it reads for a chunk, moves such a set into the stable region
// instead of running it (unguarded, the output would overflow within the first block).
TEST_P(FastKernel, UnstableCoefficientSetsAreNotRun) {
    PathEffect boost(Render::kernel, isa()), cut(Render::kernel, isa()), mixed(Render::kernel, isa());
    boost.setParameter(kLow, 1.0f);
    cut.setParameter(kLow, 0.0f);
    mixed.setParameter(kLow, 1.0f);
    mixed.toneEq[0].a2 = cut.toneEq[0].a2;
    const float b1 = boost.toneEq[0].b1, a2 = mixed.toneEq[0].a2;
    ASSERT_GE(std::fabs(b1), 1.0f + a2) << "the mixture is meant to be unstable";
    const Stereo out = render(mixed, noise(kFrames, 0.5f, 12), 512);
    EXPECT_TRUE(allFinite(out.left));
    EXPECT_LT(maxAbs(out.left), 1e3);
}

std::string isaLabel(const testing::TestParamInfo<Isa>& info) { return fuzzfast::isaName(info.param); }

INSTANTIATE_TEST_SUITE_P(Kernels, FastKernel, ::testing::Values(Isa::sse2, Isa::avx2, Isa::avx512), isaLabel);

// The effect runs the widest kernel this CPU runs; the scalar one exists everywhere.
TEST(FastDispatch, TheEffectsKernelRunsOnThisCpu) {
    ASSERT_NE(fuzzfast::kernelFor(Isa::scalar), nullptr);
    EXPECT_TRUE(fuzzfast::cpuRuns(Isa::scalar));
    const Isa best = fuzzfast::bestIsa();
    EXPECT_NE(fuzzfast::kernelFor(best), nullptr);
    EXPECT_TRUE(fuzzfast::cpuRuns(best));
    EXPECT_EQ(fuzzfast::AudioPath().isa(), best);
    for (Isa isa : fuzzfast::kIsas) {
        if (fuzzfast::kernelFor(isa) && fuzzfast::cpuRuns(isa)) {
            EXPECT_GE(static_cast<int>(best), static_cast<int>(isa));
        }
    }
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_NE(fuzzfast::kernelFor(Isa::sse2), nullptr);
    EXPECT_TRUE(fuzzfast::cpuRuns(Isa::sse2));
#endif
}

// A kernel this CPU cannot run is never chosen: such a path falls back to the scalar one.
TEST(FastDispatch, UnusableKernelsFallBackToTheScalarPath) {
    for (Isa isa : fuzzfast::kIsas) {
        const fuzzfast::AudioPath path(isa);
        const bool usable = fuzzfast::kernelFor(isa) && fuzzfast::cpuRuns(isa);
        EXPECT_EQ(path.isa(), usable ? isa : Isa::scalar);
    }
}

}  // namespace
