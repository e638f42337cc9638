// The fuzz effect without any plug-in format: parameters, programs, filter designs, sample
// rate and the audio path. Each format's wrapper (VST 2.x, LV2) drives one of these.
//
// Threads: parameter and program changes may come from another thread than the audio
// path, as the formats allow; they store floats and rewrite coefficients in place, and the
// audio path reads them per block or per sample (see fuzzdsp::Network). setSampleRate
// replaces the delay ring and must not overlap run().
#pragma once

#include <cstdint>

#include "fuzz_dsp.h"
#include "fuzz_fast.h"
#include "fuzz_params.h"
#include "fuzz_quality.h"

class FuzzCore {
public:
    FuzzCore();
    ~FuzzCore();
    FuzzCore(const FuzzCore&) = delete;
    FuzzCore& operator=(const FuzzCore&) = delete;

    // A parameter in its internal unit (see kParameterInfo). Indexes outside the parameter
    // range are ignored, or read as 0. Values are stored as given, never clamped.
    void setValue(int index, float value);
    float value(int index) const;

    // Copies program slot `program` (0 to kNumPrograms - 1) into the working copy, redesigns
    // and clears the audio state. Returns false, changing nothing, for other numbers.
    bool loadProgram(int program);
    const FuzzProgram& currentProgram() const { return current; }
    // A slot's program, or null outside 0 to kNumPrograms - 1.
    const FuzzProgram* programSlot(int program) const;
    void setCurrentName(const char* name);

    // NaN, infinite and non-positive rates give 44100 Hz; see fuzzdsp::usableSampleRate.
    void setSampleRate(float rate);
    float rate() const { return rate_; }

    // Zeroes all filter memory and the delay ring.
    void clearState();

    // The alias-suppressed quality mode (fuzz_quality.h), off at first. May be switched from
    // any thread; the output fades between the modes over about 10 ms.
    void setQuality(bool on) { quality.request(on); }
    bool qualityOn() const { return quality.requested(); }
    // Delay of the output in samples: fuzzq::kLatency in the quality mode, else 0.
    int latency() const { return quality.requested() ? fuzzq::kLatency : 0; }

    // One block. in1 may be null (the network is then fed from in0 alone); the outputs may
    // be the input buffers. Nothing happens for frames <= 0.
    void run(const float* in0, const float* in1, float* out0, float* out1, int32_t frames, fuzzdsp::Output mode);

protected:
    void designToneEq();
    void designMethod();
    void resetDelayRing();
    // The members as the network the DSP functions read and write.
    fuzzdsp::Network network();

    float rate_ = fuzzdsp::kDefaultSampleRate;
    float* delayBuffer = nullptr;
    uint32_t delayLength = 0;
    uint32_t delayIndex = 0;
    FuzzProgram programs[kNumPrograms] = {};
    FuzzProgram current = {};
    BandSection bands[fuzzdsp::kNumBands] = {};
    EqSection toneEq[fuzzdsp::kNumEqSections] = {};
    FilterState bandState[fuzzdsp::kNumBands] = {};
    FilterState toneEqState[fuzzdsp::kNumEqSections] = {};
    // The audio path with the kernel for this CPU, chosen once.
    fuzzfast::AudioPath audio;
    // The quality mode's path, used instead of `audio` while engaged.
    fuzzq::QualityPath quality;
};
