// Base effect class: owns the record given to the host and turns the first-version
// dispatcher opcodes (0 to 24) into virtual operations with harmless defaults.
#pragma once

#include <atomic>

#include "aeffeditor.h"
#include "vst2.h"

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();

    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    virtual void setParameterAutomated(VstInt32 index, float value);
    // A user's gesture on one parameter in the editor, told to the host around the
    // automated changes it makes, so that the host can record it. True if the host answered.
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);

    AEffect* getAeffect() { return &cEffect; }
    void setEditor(AEffEditor* newEditor);

    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);

    virtual VstIntPtr dispatcher(VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);
    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);
    virtual float getVu() { return 0.0f; }
    virtual VstInt32 getChunk(void** data, bool isPreset);
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset);
    virtual void setSampleRate(float newSampleRate) { sampleRate = newSampleRate; }
    virtual void setBlockSize(VstInt32 newBlockSize) { blockSize = newBlockSize; }
    virtual void suspend() {}
    virtual void resume() {}

    virtual void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    virtual void setNumInputs(VstInt32 count) { cEffect.numInputs = count; }
    virtual void setNumOutputs(VstInt32 count) { cEffect.numOutputs = count; }
    virtual void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
    virtual void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
    virtual void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
    virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    virtual void setRealtimeQualities(VstInt32 count) { cEffect.realQualities = count; }
    virtual void setOfflineQualities(VstInt32 count) { cEffect.offQualities = count; }
    virtual void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }

    virtual float getSampleRate() { return sampleRate; }
    virtual VstInt32 getBlockSize() { return blockSize; }
    virtual VstInt32 getMasterVersion();
    virtual VstInt32 getCurrentUniqueId();
    virtual void masterIdle();
    virtual bool isInputConnected(VstInt32 input);
    virtual bool isOutputConnected(VstInt32 output);

    // Number-to-text operations: each writes at most 8 characters and a terminator.
    virtual void dB2string(float value, char* text);
    virtual void Hz2string(float samples, char* text);
    virtual void ms2string(float samples, char* text);
    virtual void float2string(float value, char* text);
    virtual void long2string(VstInt32 value, char* text);

protected:
    // Calls the host with this instance's record; 0 when there is no host callback.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void setFlag(VstInt32 flag, bool state);

    float sampleRate;
    AEffEditor* editor;
    audioMasterCallback audioMaster;
    VstInt32 numPrograms;
    VstInt32 numParams;
    std::atomic<VstInt32> curProgram;  // hosts ask for it on one thread and set it on another
    VstInt32 blockSize;
    AEffect cEffect;
};

// The plug-in supplies this: creates one instance for the entry point, or null.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);

// Record thunks, exposed for tests that drive an object without the entry point.
VstIntPtr VST_CALL dispatchEffectClass(AEffect* e, VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr,
                                       float opt);
void VST_CALL processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames);
void VST_CALL processClassReplacing(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames);
void VST_CALL setParameterClass(AEffect* e, VstInt32 index, float value);
float VST_CALL getParameterClass(AEffect* e, VstInt32 index);
