// Placeholder: filter design, sample rate and the audio path arrive with the sound work.
#include <cstring>

#include "fuzz_effect.h"

void FuzzEffect::setSampleRate(float newSampleRate) { AudioEffectX::setSampleRate(newSampleRate); }
void FuzzEffect::setBlockSizeAndSampleRate(VstInt32 newBlockSize, float newSampleRate) {
    setBlockSize(newBlockSize);
    setSampleRate(newSampleRate);
}
void FuzzEffect::designBandPass(BandSection&, float, float) {}
void FuzzEffect::designToneEq() {}
void FuzzEffect::designMethod() {}
void FuzzEffect::clearState() {
    std::memset(bandState, 0, sizeof bandState);
    std::memset(toneEqState, 0, sizeof toneEqState);
    resetDelayRing();
}
void FuzzEffect::resetDelayRing() { delayIndex = 0; }
void FuzzEffect::process(float**, float**, VstInt32) {}
void FuzzEffect::processReplacing(float**, float**, VstInt32) {}
