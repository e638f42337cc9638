// Parameters, programs, sample rate, state and audio path of the format-neutral effect. The
// arithmetic lives in fuzz_dsp.h and fuzz_fast.h; this connects it with the members.
#include "fuzz_core.h"

#include <new>

#include "text.h"

FuzzCore::FuzzCore() {
    static const float kToneEqFrequency[fuzzdsp::kNumEqSections] = {350.0f, 1500.0f, 3000.0f};
    static const float kToneEqQ[fuzzdsp::kNumEqSections] = {0.9f, 0.9f, 1.0f};
    for (int i = 0; i < fuzzdsp::kNumEqSections; ++i) {
        toneEq[i].frequency = kToneEqFrequency[i];
        toneEq[i].q = kToneEqQ[i];
    }
    for (int i = 0; i < kNumFactoryPrograms; ++i) programs[i] = kFactoryPrograms[i];
    current = programs[0];
    setSampleRate(fuzzdsp::kDefaultSampleRate);
}

FuzzCore::~FuzzCore() {
    delete[] delayBuffer;
    delayBuffer = nullptr;
}

void FuzzCore::setValue(int index, float value) {
    if (!isParameterIndex(index)) return;
    current.*kProgramFields[index] = value;
    switch (index) {
        case kLow:
        case kMiddle:
        case kHigh: designToneEq(); break;
        case kMethod: designMethod(); break;
        case kDelayRight:
            if (isSwitchOn(value)) resetDelayRing();
            break;
        default: break;
    }
}

float FuzzCore::value(int index) const { return isParameterIndex(index) ? current.*kProgramFields[index] : 0.0f; }

bool FuzzCore::loadProgram(int program) {
    if (program < 0 || program >= kNumPrograms) return false;
    current = programs[program];
    clearState();
    designToneEq();
    designMethod();
    return true;
}

const FuzzProgram* FuzzCore::programSlot(int program) const {
    return program >= 0 && program < kNumPrograms ? &programs[program] : nullptr;
}

void FuzzCore::setCurrentName(const char* name) {
    if (name) copyText(current.name, name, kProgramNameSize - 1);
}

void FuzzCore::setSampleRate(float rate) {
    rate_ = fuzzdsp::usableSampleRate(rate);
    delete[] delayBuffer;
    const uint32_t length = fuzzdsp::delayLengthFor(rate_);
    delayBuffer = new (std::nothrow) float[length];
    // Without a ring the right channel is simply not delayed.
    delayLength = delayBuffer ? length : 0;

    designMethod();
    designToneEq();
    for (BandSection& band : bands) band.smoothScale = fuzzdsp::rateFactorFor(rate_);
    clearState();
}

void FuzzCore::designToneEq() { fuzzdsp::designToneEqSections(toneEq, current, rate_); }

void FuzzCore::designMethod() { fuzzdsp::designBands(bands, methodIndexOf(current.method), rate_); }

fuzzdsp::Network FuzzCore::network() {
    return {bands, toneEq, &current, bandState, toneEqState, delayBuffer, delayLength, &delayIndex};
}

void FuzzCore::clearState() {
    fuzzdsp::clearNetwork(network());
    quality.clear();
}

void FuzzCore::resetDelayRing() { fuzzdsp::clearDelayRing(network()); }

void FuzzCore::run(const float* in0, const float* in1, float* out0, float* out1, int32_t frames,
                   fuzzdsp::Output mode) {
    if (frames <= 0 || !in0 || !out0 || !out1) return;
    if (quality.engaged()) quality.run(network(), rate_, in0, in1, out0, out1, frames, mode);
    else audio.run(network(), rate_, in0, in1, out0, out1, frames, mode);
}
