// Filter design, sample rate, state reset and the audio path of the fuzz effect. The
// arithmetic lives in fuzz_dsp.h; these operations connect it with the effect's members.
#include <new>

#include "fuzz_effect.h"

namespace {

bool buffersPresent(float** inputs, float** outputs) {
    return inputs && outputs && inputs[0] && outputs[0] && outputs[1];
}

}  // namespace

void FuzzEffect::setSampleRate(float newSampleRate) {
    const float rate = fuzzdsp::usableSampleRate(newSampleRate);
    AudioEffectX::setSampleRate(rate);

    delete[] delayBuffer;
    const uint32_t length = fuzzdsp::delayLengthFor(rate);
    delayBuffer = new (std::nothrow) float[length];
    // Without a ring the right channel is simply not delayed.
    delayLength = delayBuffer ? length : 0;

    designMethod();
    designToneEq();
    for (BandSection& band : bands) band.smoothScale = fuzzdsp::rateFactorFor(rate);
    clearState();
}

void FuzzEffect::setBlockSizeAndSampleRate(VstInt32 newBlockSize, float newSampleRate) {
    setBlockSize(newBlockSize);
    setSampleRate(newSampleRate);
}

void FuzzEffect::designBandPass(BandSection& section, float frequency, float q) {
    fuzzdsp::designBandPass(section, frequency, q, sampleRate);
}

void FuzzEffect::designToneEq() { fuzzdsp::designToneEqSections(toneEq, current, sampleRate); }

void FuzzEffect::designMethod() { fuzzdsp::designBands(bands, methodIndexOf(current.method), sampleRate); }

// The effect's members as the network the DSP functions read and write.
fuzzdsp::Network FuzzEffect::network() {
    return {bands, toneEq, &current, bandState, toneEqState, delayBuffer, delayLength, &delayIndex};
}

void FuzzEffect::clearState() {
    fuzzdsp::clearNetwork(network());
}

void FuzzEffect::resetDelayRing() {
    fuzzdsp::clearDelayRing(network());
}

void FuzzEffect::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (sampleFrames <= 0 || !buffersPresent(inputs, outputs)) return;
    const fuzzdsp::Network net = network();
    audio.run(net, sampleRate, inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, fuzzdsp::Output::add);
}

// Writes the outputs instead of adding to them, rather than clearing them first: a host
// may pass the input buffers as outputs, and clearing would erase the input.
void FuzzEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (sampleFrames <= 0 || !buffersPresent(inputs, outputs)) return;
    const fuzzdsp::Network net = network();
    audio.run(net, sampleRate, inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames,
              fuzzdsp::Output::replace);
}
