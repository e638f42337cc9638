// The plug-in's effect: a stereo fuzz with five driven bands, a tone EQ and a delayed,
// optionally inverted right channel.
#pragma once

#include "../framework/audioeffectx.h"
#include "fuzz_dsp.h"
#include "fuzz_fast.h"
#include "fuzz_params.h"

// Owns the delay ring and the filter memory. network() lends the DSP code pointers to these
// members for each block, so they must stay valid while a block runs.
class FuzzEffect : public AudioEffectX {
public:
    explicit FuzzEffect(audioMasterCallback audioMaster);
    ~FuzzEffect() override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    void setSampleRate(float newSampleRate) override;
    void setBlockSizeAndSampleRate(VstInt32 newBlockSize, float newSampleRate) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    VstPlugCategory getPlugCategory() override { return kPlugCategEffect; }
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 1; }

    // Resets to program 0 and clears the filter memory.
    void initPrograms();
    void designBandPass(BandSection& section, float frequency, float q);
    void designToneEq();
    void designMethod();
    void clearState();

protected:
    void resetDelayRing();
    // Built anew for each block and each clear, so a ring that setSampleRate reallocated is always
    // the one seen.
    fuzzdsp::Network network();

    // Owned by the effect and replaced on every sample rate change. It is null, with delayLength
    // 0, when allocation fails.
    float* delayBuffer = nullptr;
    uint32_t delayLength = 0;
    // Next ring position; the kernel wraps it to 0 once it reaches delayLength.
    uint32_t delayIndex = 0;
    FuzzProgram programs[kNumPrograms] = {};
    // The live parameter values that both the display and the DSP read.
    FuzzProgram current = {};
    BandSection bands[5] = {};
    EqSection toneEq[3] = {};
    // Filter memory of the bands and the tone EQ sections. clearState clears it, and so does the
    // audio path when it turns non-finite or unbounded.
    FilterState bandState[5] = {};
    FilterState toneEqState[3] = {};
    // The audio path with the kernel for this CPU, chosen once.
    fuzzfast::AudioPath audio;
};
