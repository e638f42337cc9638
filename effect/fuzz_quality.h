// The alias-suppressed quality mode: the network of fuzz_dsp.h with its nonlinear part run
// at twice the rate.
//
// Everything linear stays at the base rate, computed as the standard path does it: input
// sum, the five bands' band-pass stages (Plastique's chain included; with a vector kernel,
// the standard mode's own, tapped after the second stages), tone EQ, the right channel's
// sign and delay. Only the clippers move: each band's driven signal
// u = z x bandLevel is interpolated by 2, the clipper u / (1 + |u|) runs at 2 fs with
// second-order antiderivative anti-aliasing (ADAA2), the results times bandOut are summed
// and decimated back to fs, and a 3-tap filter undoes the top-octave droop of ADAA2.
//
// The smoothers. Band k's smoother s_k += (c_k - s_k) k_k is linear and every band has the
// same step (smoothScale is the same 44100 / rate for all bands, the Damping term is per
// program), so sum_k bandOut_k s_k obeys the same recursion with input
// sum_k bandOut_k c_k: one smoother on the decimated sum is the five smoothers, for every
// Damping and rate, k > 1 (rates below 36 kHz) included; it runs at the base rate with the
// standard path's step.
//
// Plastique chains the bands' first band-pass stages: band k's first stage reads band
// k - 1's first-stage output, a linear signal before any clipper. The chain therefore lies
// wholly in the base-rate part and is computed as in the standard path; each band's
// clipper still sees only its own driven signal, so the oversampled part is the same for
// every method.
//
// Latency: kLatency base samples at every rate (all filters are designed in normalised
// frequency). The standard mode has none.
#pragma once

#include <atomic>
#include <cstdint>

#include "fuzz_dsp.h"
#include "fuzz_fast.h"

namespace fuzzq {

constexpr int kBands = fuzzdsp::kNumBands;

// ---------------------------------------------------------------------------------------
// Filters

// Interpolator: a 23-tap half-band low-pass at 2 fs (Kaiser window, beta 8.96, cut-off
// fs / 2), times 2 for the zero-stuffed input. Its even phase is the input itself (centre
// tap 1, the other even taps 0); its odd phase, the sample halfway between inputs n and
// n + 1, is sum_i kInterp[i] (x[n - i] + x[n + 1 + i]), scaled so that the taps sum to 1
// (DC passes exactly). Pass band to 0.227 fs within 0.0003 dB, images from 0.773 fs on
// (34.1 kHz at 44.1 kHz) below -89 dB: a sine up to 10 kHz reaches the clippers with its
// image 89 dB down.
constexpr int kInterpPairs = 6;
constexpr int kInterpHistory = 2 * kInterpPairs;  // base samples the odd phase reads
inline constexpr double kInterp[kInterpPairs] = {
    0.6147367949227855,    -0.15413932079151543, 0.05078010691475193,
    -0.013418815948398853, 0.002096227142682341, -5.4992240305669865e-05,
};

// Decimator: a 37-tap low-pass at 2 fs (Kaiser window, beta 8.96, cut-off 0.3866 fs), of
// which only every other output is computed. Pass band to 0.227 fs (10 kHz at 44.1 kHz)
// within 0.0004 dB; from 0.546 fs (24.1 kHz at 44.1 kHz) on, everything that would fold
// into 0 .. 0.454 fs (20 kHz) is at least 89 dB down. In between it rolls off: -1 dB at
// 0.317 fs, -3.5 dB at 0.363 fs, -20 dB at 0.454 fs (14, 16, 20 kHz at 44.1 kHz), where
// the factory programs' smoothers are already 10 dB and more down; from 88.2 kHz up the
// whole audio band is flat. (Flat to 0.454 fs would take a filter of some 120 taps and
// about 20 more samples of latency.) Symmetric: kDecimator[i] is tap i and tap 36 - i.
constexpr int kDecimatorTaps = 37;
constexpr int kDecimatorHalf = 19;
inline constexpr double kDecimator[kDecimatorHalf] = {
    2.1488207604041906e-06, 8.089410636170562e-05,  0.00012897576001645657, -0.0003103391889965558,
    -0.000999927727269332,  -0.00015323081243450408, 0.0028577269187593708, 0.003600050139537068,
    -0.003157511622937672,  -0.011448428305901754,   -0.004768247537006361, 0.01868130866052951,
    0.02764786393742096,    -0.009530007488580003,   -0.06375812606286152,  -0.04538973069239616,
    0.09873288996044308,    0.2944700601514749,      0.38662726196616093,
};

// ADAA2 smooths what the clipper outputs. In the linear range of the clipper it is the
// 3-tap mean (x[m] + x[m-1] + x[m-2]) / 3 at 2 fs; but the effect drives its clippers by 50
// dB and more, where the output is nearly sign(u) and ADAA2 smooths each of its steps
// with the triangle of two 2 fs samples: a droop of sinc^2(f / 2 fs), -0.37 dB at
// 0.227 fs (10 kHz at 44.1 kHz), -1.5 dB at 0.454 fs. The base-rate filter (-a, 1 + 2a, -a)
// rises as 1 + 2a (1 - cos w); a = 0.0245 keeps the product within 0.013 dB of flat up to
// 0.227 fs (least maximum deviation there) and within 0.7 dB up to 0.454 fs. (Driven
// softly, the mode is 1.2 dB down at 0.227 fs.)
constexpr double kDroop = 0.0245;

// Latency in base samples: the interpolator's even phase at base sample n is input n - 6
// (2 fs delay 12), ADAA2 adds 1, the decimator 18, taken at the newer sub-sample (2 fs
// sample 2n + 1): 12 + 1 + 18 - 1 = 30 at 2 fs, 15 at fs; the droop filter adds 1.
constexpr int kLatency = 16;

// ---------------------------------------------------------------------------------------
// The clipper and its antiderivatives

// Driven values are limited to this magnitude: the clipper's output there is within 1e-9
// of +-1, and the antiderivatives stay far inside the double range (F2 ~ u^2 / 2 = 5e17).
// NaN passes (and is recovered from like the standard path's).
constexpr double kDriveLimit = 1e9;

// Relative distance below which two inputs count as the same point for ADAA2's divided
// differences. The direct forms lose about eps |F2| / (d1 d2) to cancellation, with d1, d2
// the distances involved and |F2| <= u^2 / 2: with both distances at least
// kNear (1 + |a| + |b|) the loss is at most about 1e-16 / kNear^2 = 1e-8. The fallbacks
// are Taylor forms whose errors are of order kNear^2 = 1e-8.
constexpr double kNear = 1e-4;

// ---------------------------------------------------------------------------------------
// State

// The kernels work through a run of base samples in passes over time, one band at a time
// (see fuzz_quality_kernel.h): kSubChunk base samples per pass, a multiple of every
// vector width.
constexpr int kSubChunk = 64;
constexpr int kMaxWidth = 8;  // doubles in the widest vector
// Base samples of each sub-sample's 2 fs sum that the decimator reads before the newest:
// its taps reach 2 fs sample 2n + 1 - 36, the odd sum of n - 18.
constexpr int kSumHistory = (kDecimatorTaps - 1) / 2;

// Everything the oversampled part keeps from one run to the next, oldest values first.
struct OversamplerState {
    double driven[kBands][kInterpHistory];  // the last driven values of each band
    // Per band: the last even and odd 2 fs inputs, F1 and F2 at the odd one, and the mean
    // of F1 between the two.
    double lastEven[kBands];
    double lastOdd[kBands];
    double lastOddF1[kBands];
    double lastOddF2[kBands];
    double lastOddMean[kBands];
    double sumEven[kSumHistory];  // the 2 fs sums, even and odd sub-samples
    double sumOdd[kSumHistory];
    double decimated[2];  // the last two decimator outputs
};

// A kernel's scratch memory for one pass: one band's values at every step, then the sums.
// Point arrays hold the value of base sample n at kLead + n, so that n = -1 (the last
// sample of the previous pass) sits before the first.
struct Workspace {
    static constexpr int kLead = kMaxWidth;
    static constexpr int kPoints = kLead + kSubChunk;
    alignas(32) double driven[kInterpHistory + kSubChunk];
    alignas(32) double even[kPoints];  // the 2 fs inputs
    alignas(32) double odd[kPoints];
    alignas(32) double evenF1[kPoints];  // the antiderivatives there
    alignas(32) double evenF2[kPoints];
    alignas(32) double oddF1[kPoints];
    alignas(32) double oddF2[kPoints];
    // 1 / (x - xp) and 1 / (x - xpp) for each input x, 0 where the points count as one.
    alignas(32) double evenInvD[kPoints];
    alignas(32) double evenInvH[kPoints];
    alignas(32) double oddInvD[kPoints];
    alignas(32) double oddInvH[kPoints];
    alignas(32) double evenMean[kPoints];  // the mean of F1 from the input before
    alignas(32) double oddMean[kPoints];
    alignas(32) double sumEven[kSumHistory + kSubChunk];
    alignas(32) double sumOdd[kSumHistory + kSubChunk];
    alignas(32) double decimated[2 + kSubChunk];
    alignas(32) double out[kSubChunk];
};

void clear(OversamplerState& s);
bool isFinite(const OversamplerState& s);

// ---------------------------------------------------------------------------------------
// Kernels: the oversampled part over a run of base samples.

// driven: each band's driven values (limited to kDriveLimit), band k's `frames` values from
// driven + k * stride;
// bandOut: kBands factors; out: frames droop-corrected, decimated sums (before the
// smoother). The workspace holds nothing between calls.
using Kernel = void (*)(OversamplerState& state, Workspace& work, const float* driven, int stride,
                        const double* bandOut, float* out, int frames);

// The plain reference (scalar, std::log) and the vector kernels; null where this build has
// none for the instruction set.
Kernel kernelFor(fuzzfast::Isa isa);

// The vector kernels, each in its own source file (fuzz_quality_<isa>.cpp) compiled with
// that instruction set's flags.
void processSse2(OversamplerState& state, Workspace& work, const float* driven, int stride, const double* bandOut,
                 float* out, int frames);
void processAvx2(OversamplerState& state, Workspace& work, const float* driven, int stride, const double* bandOut,
                 float* out, int frames);
void processAvx512(OversamplerState& state, Workspace& work, const float* driven, int stride, const double* bandOut,
                   float* out, int frames);

// ---------------------------------------------------------------------------------------
// The audio path

// The quality mode and the switch to and from it. Requests may come from any thread; run
// and clear belong to the audio path (clear as FuzzCore::clearState does).
//
// Switching: the standard and the quality mode's sums (before the tone EQ) are crossfaded
// over kFadeSeconds. Switching on first runs the oversampled part kWarmUp samples from
// silence with the standard mode still sounding, so that the fade starts on a settled
// pipeline; switching off fades at once.
class QualityPath {
public:
    // The widest kernel this CPU runs, or the kernel of `isa` (scalar when it has none).
    QualityPath();
    explicit QualityPath(fuzzfast::Isa isa);

    static constexpr double kFadeSeconds = 0.01;
    // The oversampled part's memory: kInterpHistory driven values, the decimator's
    // kDecimatorTaps 2 fs sums (half as many base samples) and the droop filter's two.
    static constexpr int kWarmUp = kInterpHistory + (kDecimatorTaps + 1) / 2 + 2;
    // The longest run of base samples processed at once.
    static constexpr int kChunk = 256;

    void request(bool on) { requested_.store(on, std::memory_order_relaxed); }
    bool requested() const { return requested_.load(std::memory_order_relaxed); }
    // Whether run() must process the next block (quality on, or still fading out). When
    // false, the standard path alone produces the output.
    bool engaged() const { return requested() || running_; }
    fuzzfast::Isa isa() const { return isa_; }

    // Silence in the oversampled part; the mode becomes what is requested, without a fade.
    void clear() { clearAs(requested()); }
    // The same with the mode that was requested when the clear was asked for.
    void clearAs(bool on);

    // One block of the whole network, like fuzzfast::AudioPath::run, recovery included.
    void run(const fuzzdsp::Network& net, float usableRate, const float* in0, const float* in1, float* out0,
             float* out1, int32_t frames, fuzzdsp::Output mode);

private:
    template <fuzzdsp::Output mode>
    void runChunk(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, float fadeStep, const float* in0,
                  const float* in1, float* out0, float* out1, int frames);
    // The bands as the standard path runs them: driven_ and, while the standard mode
    // sounds, standard_. With a vector kernel (tapped) or the scalar path (plain).
    void bandsTapped(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0,
                     const float* in1, int frames);
    void bandsPlain(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0,
                    const float* in1, int frames, bool standardSounds);

    std::atomic<bool> requested_{false};
    bool running_ = false;  // the oversampled part runs
    int warmUp_ = 0;        // samples until the fade in starts
    float weight_ = 0.0f;   // of the quality mode's sum, 0 to 1
    float smooth_ = 0.0f;   // the one smoother on the decimated sum
    fuzzfast::Isa isa_;
    Kernel kernel_;
    fuzzfast::TapKernel tap_;
    fuzzfast::BlockValuesCache cache_;
    OversamplerState state_;
    Workspace work_ = {};
    // One chunk's driven values (band k's in driven_[k]), the standard mode's sums before
    // the tone EQ, the quality mode's decimated sums, and the tapping kernel's right output.
    float driven_[kBands][kChunk] = {};
    float standard_[kChunk] = {};
    float quality_[kChunk] = {};
    float tapRight_[kChunk] = {};
};

}  // namespace fuzzq
