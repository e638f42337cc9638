// The plug-in's VST 2.x effect: the format-neutral FuzzCore behind the host's opcodes,
// normalised parameters, texts and program slots.
#pragma once

#include "framework/audioeffectx.h"
#include "effect/fuzz_core.h"

// Derives protected from FuzzCore: the effect calls the core's methods directly, while outside
// code reaches the core only through the using declaration for clearState.
class FuzzEffect : public AudioEffectX, protected FuzzCore {
public:
    explicit FuzzEffect(audioMasterCallback audioMaster);

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    // processReplacing writes the outputs; process adds its result to what they already hold.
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
    // Reported to the host as an effect, not as an instrument.
    VstPlugCategory getPlugCategory() override { return kPlugCategEffect; }
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // Restores the factory program count and loads the first program; the constructor calls it
    // once.
    void initPrograms();
    using FuzzCore::clearState;
};
