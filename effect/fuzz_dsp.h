// Filter records of the fuzz network, and the arithmetic that designs and runs them: plain
// records plus small inline functions, so that the effect, the tests and the benchmarks all
// run exactly the same code. Stored values (coefficients, memory, per-block values, the
// delay ring) are 32-bit floats; the processing kernel is templated on the type of its
// intermediates, so the same path can also run in double precision as a reference.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz_params.h"

struct BandSection {
    float weight;       // signed output weight of the band
    float driveDb;      // drive offset added to Amplify
    float smoothScale;  // 44100 / sampleRate, factor of the smoother coefficient
    float b0;           // feed-forward coefficients are b0, 0, -b0
    float a1;
    float a2;
};

struct EqSection {
    float b0;
    float b1;  // also the first feedback coefficient of the peaking design
    float b2;
    float a2;
    float frequency;  // Hz, fixed at construction
    float q;          // fixed at construction
};

// Memory of one section; index 0 is a band's first stage, index 1 its second.
struct FilterState {
    float smooth;
    float x1[2];
    float x2[2];
    float y1[2];
    float y2[2];
};

namespace fuzzdsp {

constexpr int kNumBands = 5;
constexpr int kNumEqSections = 3;

constexpr float kDefaultSampleRate = 44100.0f;
// Rates above this (8 x 192 kHz) are treated as this: a 5 ms ring stays at 7680 floats.
constexpr float kMaxSampleRate = 1536000.0f;
// Designs never place a section above this fraction of the rate; see designAngle.
constexpr double kMaxDesignFraction = 0.45;
constexpr double kTwoPi = 6.283185307;  // the design constant, as a double

// Limits on values derived from host-written parameters. They lie far outside the normal
// ranges (drive 30 to 120 dB, gain 0 to 2, EQ -24 to +24 dB) and only keep every derived
// value finite; the parameters themselves are stored and read back unchanged.
constexpr double kMaxDriveDb = 400.0;  // 10^(400/20) = 1e20, a finite float
constexpr double kMaxGain = 1000.0;
constexpr double kMaxEqGainDb = 120.0;
// The band smoother's step k; see blockValuesFor.
constexpr double kMaxSmoothStep = 1.5;

// ---------------------------------------------------------------------------------------
// Sample rate

// The rate the effect runs at for a rate a host asks for: NaN, infinities and rates of 0 or
// below give the default, finite rates above the maximum give the maximum.
inline float usableSampleRate(float rate) {
    if (!(rate > 0.0f) || std::isinf(rate)) return kDefaultSampleRate;
    return rate < kMaxSampleRate ? rate : kMaxSampleRate;
}

// The same for a rate that a host gives as a double. It is compared in double first, so
// that the conversion never leaves the float range: NaN, infinities and rates of 0 or
// below give the default, finite rates above the maximum the maximum.
inline float usableSampleRate(double rate) {
    if (!(rate > 0.0) || std::isinf(rate)) return kDefaultSampleRate;
    if (rate >= static_cast<double>(kMaxSampleRate)) return kMaxSampleRate;
    return usableSampleRate(static_cast<float>(rate));
}

// 5 ms of samples, truncated, and at least one slot so that the ring always has a place to
// read and write (rates below 200 Hz give less than one sample). For usable rates the
// product is at most 7680, so the conversion is defined.
inline uint32_t delayLengthFor(float usableRate) {
    const double samples = 5.0 * static_cast<double>(usableRate) / 1000.0;
    return samples >= 1.0 ? static_cast<uint32_t>(samples) : 1u;
}

// 44100 / rate: the band smoother's rate factor.
inline float rateFactorFor(float usableRate) { return kDefaultSampleRate / usableRate; }

// ---------------------------------------------------------------------------------------
// Filter design (cookbook constant-skirt-gain band-pass and peaking equaliser)

// The value if it lies in [low, high], the nearer limit if it lies outside, and `ifNan` for
// NaN. Comparisons come first, so every input gives a defined result.
inline double limited(double value, double low, double high, double ifNan) {
    if (value != value) return ifNan;
    return value < low ? low : (value > high ? high : value);
}

// Angular frequency of a section. The frequency is limited to 0.45 x rate: a section at or
// above half the rate has sin(w) <= 0, so alpha <= 0 and a pole on or outside the unit
// circle. Below the limit 0 < w < 0.9 pi, so sin(w) > 0. Ordinary rates are unaffected: the
// highest section (3000 Hz) reaches the limit only below 6667 Hz.
inline float designAngle(float frequency, float usableRate) {
    const double limit = kMaxDesignFraction * usableRate;
    const double f = frequency < limit ? frequency : limit;
    return static_cast<float>(f * kTwoPi / usableRate);
}

// Keeps the recursion y[n] = ... - a1 y[n-1] - a2 y[n-2] stable on the stored floats. It is
// stable exactly when |a2| < 1 and |a1| < 1 + a2 (the stability triangle). Both designs
// give, in exact arithmetic, a2 = (1 - d) / (1 + d) with d > 0 and 1 + a2 - |a1| =
// 2 (1 - |cos w|) / a0 > 0; but that margin is about w^2, which for the 120 Hz band at the
// highest rate (w = 4.9e-4, margin 2.4e-7) is two float steps below 2, so rounding could
// close it. (A scan of every section over 100 Hz to 1.536 MHz finds that it never does;
// this keeps it so for any rate.) Then |a1| becomes the largest float below 1 + a2. The
// test is exact in double (the sum of three floats of similar scale) and leaves every
// design inside the triangle untouched.
inline void keepStable(float& a1, float& a2) {
    if (!(a2 < 1.0f)) a2 = std::nextafter(1.0f, 0.0f);
    if (!(a2 > -1.0f)) a2 = std::nextafter(-1.0f, 0.0f);
    if (a1 != a1) a1 = 0.0f;
    const double bound = 1.0 + static_cast<double>(a2);
    if (std::fabs(static_cast<double>(a1)) < bound) return;
    float magnitude = static_cast<float>(bound);
    while (static_cast<double>(magnitude) >= bound) magnitude = std::nextafter(magnitude, 0.0f);
    a1 = std::copysign(magnitude, a1);
}

// Band-pass with peak gain q at `frequency`: b = q alpha (1, 0, -1) / a0. Sine and cosine
// are evaluated in double and rounded once to float, so maths libraries that differ in the
// last bit of a double still give the same float, unless the exact value lies within that
// bit of a float rounding boundary; the remaining arithmetic is float, as the named
// intermediates are.
inline void designBandPass(BandSection& section, float frequency, float q, float usableRate) {
    const float w = designAngle(frequency, usableRate);
    const float alpha = static_cast<float>(std::sin(static_cast<double>(w)) * 0.5 / q);
    const float a0 = 1.0f + alpha;
    section.b0 = q * alpha / a0;
    section.a1 = static_cast<float>(std::cos(static_cast<double>(w)) * -2.0 / a0);
    section.a2 = (1.0f - alpha) / a0;
    keepStable(section.a1, section.a2);
}

// Peaking section: gain g dB at its frequency, unity far from it. With g = 0, A is exactly
// 1, alpha A + 1 rounds exactly as a0 does, so b0 = 1 and b2 = a2: the identity. The gain is
// limited to +-120 dB (NaN counts as 0 dB): with A = 1e3 at the highest rate, the 350 Hz
// section's a2 = (1 - alpha / A) / (1 + alpha / A) is still 1.6e-6, 27 float steps, below 1.
// A section without a valid frequency or q (before the fixed settings are stored) passes
// the signal.
inline void designPeaking(EqSection& section, float gainDb, float usableRate) {
    if (!(section.frequency > 0.0f) || !(section.q > 0.0f)) {
        section.b0 = 1.0f;
        section.b1 = section.b2 = section.a2 = 0.0f;
        return;
    }
    const double g = limited(gainDb, -kMaxEqGainDb, kMaxEqGainDb, 0.0);
    const float A = static_cast<float>(std::pow(10.0, g / 40.0));
    const float w = designAngle(section.frequency, usableRate);
    const float alpha = static_cast<float>(std::sin(static_cast<double>(w)) * 0.5 / section.q);
    const float a0 = alpha / A + 1.0f;
    section.b0 = (alpha * A + 1.0f) / a0;
    section.b1 = static_cast<float>(std::cos(static_cast<double>(w)) * -2.0 / a0);
    section.b2 = (1.0f - alpha * A) / a0;
    section.a2 = (1.0f - alpha / A) / a0;
    keepStable(section.b1, section.a2);
}

// One row of a method's band table.
struct BandRow {
    float frequency;
    float q;
    float driveDb;
    float weight;
};

inline const BandRow kMethodBands[kNumMethods][kNumBands] = {
    // Normal
    {{120, 0.7f, 0, 2.0f}, {200, 0.7f, 0, 2.0f}, {500, 1.0f, 0, 2.0f}, {1000, 1.0f, 0, 2.0f}, {2000, 1.0f, 0, 2.1f}},
    // Bright
    {{120, 0.7f, 0, 1.6f}, {200, 0.7f, 0, 1.9f}, {500, 1.0f, 0, 1.5f}, {1000, 1.0f, 0, 2.0f}, {1500, 1.0f, 0, 3.1f}},
    // Plastique
    {{120, 1.0f, 0, -1.0f}, {200, 2.0f, 0, 1.4f}, {500, 2.0f, 0, 1.6f}, {1000, 2.0f, 10, -1.0f}, {1500, 3.0f, 20, -4.0f}},
};

// Loads a method's rows into the five bands; smoothScale is left alone. An index that
// selects no method (methodIndexOf gives -1) changes nothing.
inline void designBands(BandSection* bands, int methodIndex, float usableRate) {
    if (methodIndex < 0 || methodIndex >= kNumMethods) return;
    for (int k = 0; k < kNumBands; ++k) {
        const BandRow& row = kMethodBands[methodIndex][k];
        designBandPass(bands[k], row.frequency, row.q, usableRate);
        bands[k].driveDb = row.driveDb;
        bands[k].weight = row.weight;
    }
}

// The three tone EQ sections from the program's Low, Middle and High gains.
inline void designToneEqSections(EqSection* toneEq, const FuzzProgram& program, float usableRate) {
    const float gains[kNumEqSections] = {program.low, program.middle, program.high};
    for (int i = 0; i < kNumEqSections; ++i) designPeaking(toneEq[i], gains[i], usableRate);
}

// ---------------------------------------------------------------------------------------
// Per-block values

struct BlockValues {
    float smoothStep[kNumBands];  // smoothCoef x smoothScale, limited to [0, kMaxSmoothStep]
    float bandLevel[kNumBands];   // drive gain
    float bandOut[kNumBands];     // output factor
    float rightSign;              // +1 or -1
    bool chained;                 // Plastique: each band's first stage reads the previous one
};

// smoothCoef = (1 - Damping)^2 x 0.6 x rateFactor + 0.1; the step of band k is smoothCoef x
// its smoothScale, before the limit.
inline float smootherCoefficient(const FuzzProgram& program, float usableRate) {
    const double rateFactor = rateFactorFor(usableRate);
    const double oneMinusDamping = 1.0 - static_cast<double>(program.damping);
    return static_cast<float>(std::pow(oneMinusDamping, 2.0) * 0.6 * rateFactor + 0.1);
}

// The band smoother s += (c - s) k, that is s' = (1 - k) s + k c, is stable for 0 < k < 2
// and diverges from k = 2 on (22050 Hz with Damping 0 gives k = 2.6). k is limited to
// [0, kMaxSmoothStep] = [0, 1.5] (NaN to 0), which leaves the formula's own response alone
// wherever it is comfortably stable: at 44.1 kHz and above k <= 0.7 for any Damping, every
// Damping keeps its k from about 29.4 kHz up, and every factory program (k <= 1.38) at
// 22.05 kHz. The bound: the clipper gives |c| <= 1, so |s'| <= |1 - k| |s| + k, and
// |s| <= 3 is kept by every k in [0, 1.5]: |1 - k| 3 + k is 3 - 2k for k <= 1 and 4k - 3
// above, both at most 3. From silence on, and across changes of k between blocks, every
// band output stays within +-3 (1.5 / (2 - 1.5) = 3 is the smoother's gain at half the rate
// at the limit; for k <= 1 the bound is 1).
//
// The drive exponent is limited to +-400 dB, so the drive gain is a finite float: a finite
// band output times it is finite or +-inf, and the clipper maps both into [-1, 1], never NaN.
// The gain is limited to +-1000, so with the bounded smoother every sum is finite: |sum| <=
// 3 x 1000 x 0.08 x 1.5 x 10.1 (the largest sum of |weight| of a method), about 3.7e3,
// before the tone EQ.
inline BlockValues blockValuesFor(const FuzzProgram& program, const BandSection* bands, float usableRate) {
    BlockValues values;
    const float smoothCoef = smootherCoefficient(program, usableRate);
    const float outScale = static_cast<float>(limited(program.gain, -kMaxGain, kMaxGain, 0.0) * 0.4 / 5.0);
    for (int k = 0; k < kNumBands; ++k) {
        const float step = smoothCoef * bands[k].smoothScale;
        values.smoothStep[k] = static_cast<float>(limited(step, 0.0, kMaxSmoothStep, 0.0));
        const double driveDb = static_cast<double>(bands[k].driveDb) + program.amplify;
        values.bandLevel[k] = static_cast<float>(std::pow(10.0, limited(driveDb, -kMaxDriveDb, kMaxDriveDb, 0.0) / 20.0));
        values.bandOut[k] = static_cast<float>(static_cast<double>(outScale) * bands[k].weight * 1.5);
    }
    values.rightSign = program.invertRight >= 0.5f ? -1.0f : 1.0f;
    values.chained = methodIndexOf(program.method) == kMethodPlastique;
    return values;
}

// ---------------------------------------------------------------------------------------
// Processing

// The offset on every stored memory value. With silent input the sections settle on fixed
// points driven by it (the first 120 Hz stage near 1e-9 / w^2, about 3e-6 at 44.1 kHz), so
// memory never decays into subnormal floats.
constexpr double kMemoryOffset = 1e-9;

// One band-pass stage: y = (x - x[n-2]) b0 - a1 y[n-1] - a2 y[n-2], then the memory shift.
template <typename Real>
inline Real bandPassStage(const BandSection& b, FilterState& s, int stage, Real x) {
    const Real y = (x - Real(s.x2[stage])) * Real(b.b0) - Real(b.a1) * Real(s.y1[stage]) - Real(b.a2) * Real(s.y2[stage]);
    s.x2[stage] = s.x1[stage];
    s.x1[stage] = static_cast<float>(x + Real(kMemoryOffset));
    s.y2[stage] = s.y1[stage];
    s.y1[stage] = static_cast<float>(y + Real(kMemoryOffset));
    return y;
}

// One tone EQ section: y = b0 v + (x[n-1] - y[n-1]) b1 + b2 x[n-2] - a2 y[n-2].
template <typename Real>
inline Real peakingSection(const EqSection& e, FilterState& t, Real v) {
    const Real y = Real(e.b0) * v + (Real(t.x1[0]) - Real(t.y1[0])) * Real(e.b1) + Real(e.b2) * Real(t.x2[0]) -
                   Real(e.a2) * Real(t.y2[0]);
    t.x2[0] = t.x1[0];
    t.x1[0] = static_cast<float>(v + Real(kMemoryOffset));
    t.y2[0] = t.y1[0];
    t.y1[0] = static_cast<float>(y + Real(kMemoryOffset));
    return y;
}

// u / (1 + |u|), written as sign(u) (1 - 1 / (|u| + 1)). 0 gives exactly 0 (1 - 1/1); for
// finite u the result lies in (-1, 1) in exact arithmetic and in [-1, 1] after rounding
// (|u| above about 1.7e7 rounds to +-1 in float); +-inf gives +-1.
template <typename Real>
inline Real softClip(Real u) {
    const bool negative = u < Real(0);
    const Real m = negative ? -u : u;
    const Real c = Real(1) - Real(1) / (m + Real(1));
    return negative ? -c : c;
}

// Everything one block reads and writes. Coefficients, Dis. EQ and Delay R. are read through
// these pointers for every sample; FuzzCore points them at its copy for the block, which no
// other thread writes. The filter memory and the ring position are copied into locals for
// the block and written back at its end.
struct Network {
    const BandSection* bands;    // kNumBands
    const EqSection* toneEq;     // kNumEqSections
    const FuzzProgram* program;  // disEq and delayRight, read per sample
    FilterState* bandState;      // kNumBands
    FilterState* toneEqState;    // kNumEqSections
    float* delayBuffer;          // may be null (then delayLength is 0)
    uint32_t delayLength;
    uint32_t* delayIndex;
};

enum class Output { add, replace };

template <typename Real, Output mode>
inline void writeOutput(float& out, Real value) {
    if (mode == Output::add) out = static_cast<float>(Real(out) + value);
    else out = static_cast<float>(value);
}

// The network over one block. Each sample reads both inputs before it writes either
// output, and writes only sample n of the outputs, so outputs that are the same buffers as
// the inputs give the same result as separate ones. in1 may be null.
template <typename Real, Output mode>
inline void processBlock(const Network& net, const BlockValues& values, const float* in0, const float* in1,
                         float* out0, float* out1, int32_t frames) {
    if (frames <= 0) return;
    FilterState band[kNumBands];
    FilterState eq[kNumEqSections];
    std::memcpy(band, net.bandState, sizeof band);
    std::memcpy(eq, net.toneEqState, sizeof eq);
    uint32_t delayIndex = *net.delayIndex;
    const Real rightSign = Real(values.rightSign);

    for (int32_t n = 0; n < frames; ++n) {
        Real x = Real(in0[n]);
        if (in1) x = x + Real(in1[n]);

        Real sum = Real(0);
        for (int k = 0; k < kNumBands; ++k) {
            const BandSection& b = net.bands[k];
            FilterState& s = band[k];
            const Real y = bandPassStage(b, s, 0, x);
            if (values.chained) x = y;
            const Real z = bandPassStage(b, s, 1, y);
            const Real c = softClip(z * Real(values.bandLevel[k]));
            s.smooth = static_cast<float>(Real(s.smooth) + (c - Real(s.smooth)) * Real(values.smoothStep[k]));
            sum = sum + Real(s.smooth) * Real(values.bandOut[k]);
        }

        if (net.program->disEq == 0.0f) {
            for (int i = 0; i < kNumEqSections; ++i) sum = peakingSection(net.toneEq[i], eq[i], sum);
        }

        writeOutput<Real, mode>(out0[n], sum);
        if (net.program->delayRight >= 0.5f && net.delayLength > 0) {
            if (delayIndex >= net.delayLength) delayIndex = 0;  // before the read
            const float delayed = net.delayBuffer[delayIndex];
            net.delayBuffer[delayIndex] = static_cast<float>(sum);
            ++delayIndex;
            writeOutput<Real, mode>(out1[n], rightSign * Real(delayed));
        } else {
            writeOutput<Real, mode>(out1[n], rightSign * sum);
        }
    }

    std::memcpy(net.bandState, band, sizeof band);
    std::memcpy(net.toneEqState, eq, sizeof eq);
    *net.delayIndex = delayIndex;
}

// ---------------------------------------------------------------------------------------
// State

inline bool isFinite(const FilterState& s) {
    return std::isfinite(s.smooth) && std::isfinite(s.x1[0]) && std::isfinite(s.x1[1]) && std::isfinite(s.x2[0]) &&
           std::isfinite(s.x2[1]) && std::isfinite(s.y1[0]) && std::isfinite(s.y1[1]) && std::isfinite(s.y2[0]) &&
           std::isfinite(s.y2[1]);
}

inline bool memoryIsFinite(const Network& net) {
    for (int k = 0; k < kNumBands; ++k)
        if (!isFinite(net.bandState[k])) return false;
    for (int i = 0; i < kNumEqSections; ++i)
        if (!isFinite(net.toneEqState[i])) return false;
    return true;
}

// Band-pass memory follows the input linearly: ordinary audio, even with peaks of 1e6,
// keeps it below about 1e7. A value above this limit came from absurd input (such as
// +-3e38), and although finite, a resonance can multiply it past the float range in the
// next samples, so that the next block's output turns to NaN. The smoothers and the tone
// EQ only ever see soft-clipped, bounded values and need no such limit.
constexpr float kMaxBandMemory = 1e20f;

inline bool bandMemoryIsBounded(const Network& net) {
    for (int k = 0; k < kNumBands; ++k) {
        const FilterState& s = net.bandState[k];
        for (int stage = 0; stage < 2; ++stage) {
            const float values[4] = {s.x1[stage], s.x2[stage], s.y1[stage], s.y2[stage]};
            for (float v : values)
                if (!(std::fabs(v) <= kMaxBandMemory)) return false;  // NaN fails too
        }
    }
    return true;
}

inline void clearDelayRing(const Network& net) {
    if (net.delayBuffer) std::memset(net.delayBuffer, 0, net.delayLength * sizeof(float));
    *net.delayIndex = 0;
}

inline void clearNetwork(const Network& net) {
    clearDelayRing(net);
    std::memset(net.bandState, 0, kNumBands * sizeof(FilterState));
    std::memset(net.toneEqState, 0, kNumEqSections * sizeof(FilterState));
}

// The whole audio path for one block: per-block values, the network, and recovery. Memory
// that a NaN or infinity reached never becomes finite again on its own (NaN - NaN stays
// NaN), so a block that leaves any memory value non-finite clears the memory and the ring
// (which then holds non-finite sums); the next block starts from silence. So does band
// memory beyond kMaxBandMemory, which would overflow soon. Other memory is never touched.
template <typename Real, Output mode>
inline void runBlock(const Network& net, float usableRate, const float* in0, const float* in1, float* out0,
                     float* out1, int32_t frames) {
    if (frames <= 0) return;
    const BlockValues values = blockValuesFor(*net.program, net.bands, usableRate);
    processBlock<Real, mode>(net, values, in0, in1, out0, out1, frames);
    if (!memoryIsFinite(net) || !bandMemoryIsBounded(net)) clearNetwork(net);
}

}  // namespace fuzzdsp
