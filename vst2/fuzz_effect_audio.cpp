// Sample rate and the audio path of the VST 2.x effect: the host's calls passed on to the
// core.
#include "fuzz_effect.h"

namespace {

bool buffersPresent(float** inputs, float** outputs) {
    return inputs && outputs && inputs[0] && outputs[0] && outputs[1];
}

}  // namespace

void FuzzEffect::setSampleRate(float newSampleRate) {
    FuzzCore::setSampleRate(newSampleRate);
    AudioEffectX::setSampleRate(rate());
}

void FuzzEffect::setBlockSizeAndSampleRate(VstInt32 newBlockSize, float newSampleRate) {
    setBlockSize(newBlockSize);
    setSampleRate(newSampleRate);
}

void FuzzEffect::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (!buffersPresent(inputs, outputs)) return;
    run(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, fuzzdsp::Output::add);
}

// Writes the outputs instead of adding to them, rather than clearing them first: a host
// may pass the input buffers as outputs, and clearing would erase the input.
void FuzzEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (!buffersPresent(inputs, outputs)) return;
    run(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, fuzzdsp::Output::replace);
}
