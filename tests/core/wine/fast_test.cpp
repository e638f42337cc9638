// Every kernel of the Windows build, each on its own, against the plain scalar path of the
// same build: the 32-bit build runs them with 8 vector registers and a realigned stack.
// The kernel stays within twice the scalar path's spread between single- and
// double-precision intermediates (the bound of tests/core/test_fast.cpp), gives the same output
// for any block size and in place as with separate buffers. Linked with the effect's code;
// the plug-in DLL (argv[1]) is not used.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/support/check.h"
#include "vst2/fuzz_effect.h"
#include "effect/fuzz_fast.h"

namespace {

using fuzzfast::Isa;
using Signal = std::vector<float>;

enum class Render { scalarFloat, scalarDouble, kernel };

class PathEffect : public FuzzEffect {
public:
    PathEffect(Render render, Isa isa) : FuzzEffect(nullptr), render_(render), path_(isa) {}

    void process(float** in, float** out, VstInt32 frames) override { run<fuzzdsp::Output::add>(in, out, frames); }
    void processReplacing(float** in, float** out, VstInt32 frames) override {
        run<fuzzdsp::Output::replace>(in, out, frames);
    }

private:
    template <fuzzdsp::Output mode>
    void run(float** in, float** out, VstInt32 frames) {
        if (frames > 0) performRequestedClears();  // as the start of a block does
        const fuzzdsp::Network net{bands,       toneEq,      &current,    bandState,
                                   toneEqState, delayBuffer, delayLength, &delayIndex};
        switch (render_) {
            case Render::scalarFloat:
                fuzzdsp::runBlock<float, mode>(net, sampleRate, in[0], in[1], out[0], out[1], frames);
                break;
            case Render::scalarDouble:
                fuzzdsp::runBlock<double, mode>(net, sampleRate, in[0], in[1], out[0], out[1], frames);
                break;
            case Render::kernel: path_.run(net, sampleRate, in[0], in[1], out[0], out[1], frames, mode); break;
        }
    }

    Render render_;
    fuzzfast::AudioPath path_;
};

constexpr int kFrames = 4096;

Signal testInput() {
    Signal s(kFrames);
    uint32_t state = 1;
    for (int n = 0; n < kFrames; ++n) {
        state = state * 1664525u + 1013904223u;
        const float noise = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
        s[n] = noise * (n < kFrames / 2 ? 1.0f : (n < 3 * kFrames / 4 ? 0.1f : 0.0f));
    }
    return s;
}

// Left then right, in blocks of `block` frames, the input on both inputs.
Signal play(Render render, Isa isa, int program, float rate, const Signal& input, int block) {
    PathEffect effect(render, isa);
    effect.setSampleRate(rate);
    effect.setProgram(program);
    Signal left(input.size()), right(input.size());
    for (std::size_t start = 0; start < input.size(); start += block) {
        const std::size_t remaining = input.size() - start;
        const int frames = remaining < static_cast<std::size_t>(block) ? static_cast<int>(remaining) : block;
        float* inputs[2] = {const_cast<float*>(input.data() + start), const_cast<float*>(input.data() + start)};
        float* outputs[2] = {left.data() + start, right.data() + start};
        effect.processReplacing(inputs, outputs, frames);
    }
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

double maxDiff(const Signal& a, const Signal& b) {
    double m = 0;
    for (std::size_t n = 0; n < a.size(); ++n) {
        const double d = std::fabs(static_cast<double>(a[n]) - b[n]);
        if (!(d <= m)) m = d;  // NaN counts as the largest
    }
    return m;
}

void checkKernel(Isa isa) {
    const Signal input = testInput();
    double worstRatio = 0;
    for (float rate : {44100.0f, 96000.0f}) {
        for (int program : {0, 1, 2}) {  // Normal, Bright, Plastique
            const Signal scalar = play(Render::scalarFloat, Isa::scalar, program, rate, input, 64);
            const Signal reference = play(Render::scalarDouble, Isa::scalar, program, rate, input, 64);
            const Signal fast = play(Render::kernel, isa, program, rate, input, 64);
            const double spread = maxDiff(scalar, reference), deviation = maxDiff(fast, scalar);
            CHECK(spread > 0);
            CHECK(deviation <= 2 * spread);
            if (deviation > 2 * spread)
                std::fprintf(stderr, "%s, program %d at %g Hz: deviation %g, spread %g\n", fuzzfast::isaName(isa),
                             program, rate, deviation, spread);
            if (spread > 0 && deviation / spread > worstRatio) worstRatio = deviation / spread;
            for (int block : {1, 7, 512}) CHECK(play(Render::kernel, isa, program, rate, input, block) == fast);
        }
    }

    // In place: the outputs are the input buffers.
    PathEffect separate(Render::kernel, isa), inPlace(Render::kernel, isa);
    Signal first = input, second(kFrames, 0.125f), left(kFrames), right(kFrames);
    for (int start = 0; start < kFrames; start += 100) {
        const int frames = kFrames - start < 100 ? kFrames - start : 100;
        float* in[2] = {first.data() + start, second.data() + start};
        float* out[2] = {left.data() + start, right.data() + start};
        separate.processReplacing(in, out, frames);
        inPlace.processReplacing(in, in, frames);
    }
    CHECK(first == left);
    CHECK(second == right);
    std::printf("%s: largest deviation %.2f spreads\n", fuzzfast::isaName(isa), worstRatio);
}

}  // namespace

int main() {
    for (Isa isa : fuzzfast::kIsas) {
        if (isa == Isa::scalar) continue;
        if (!fuzzfast::kernelFor(isa) || !fuzzfast::cpuRuns(isa)) {
            std::printf("%s: not run (not in this build or not on this CPU)\n", fuzzfast::isaName(isa));
            continue;
        }
        checkKernel(isa);
    }
    std::printf("the effect runs %s\n", fuzzfast::isaName(fuzzfast::bestIsa()));
    return checkSummary("fast_test");
}
