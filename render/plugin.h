// One instance of a VST 2.x plug-in binary, loaded and driven the way a host does it.
#pragma once

#include <string>

#include "vst2/framework/vst2.h"

class Plugin {
public:
    // Loads the binary, creates an instance through its entry point and opens it.
    // Throws Failure when any of this does not work.
    explicit Plugin(const std::string& path);
    ~Plugin();  // suspends when running, closes the instance, unloads the binary
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    int numPrograms() const { return effect->numPrograms; }
    int numParams() const { return effect->numParams; }
    int numInputs() const { return effect->numInputs; }
    int numOutputs() const { return effect->numOutputs; }

    std::string effectName();
    std::string vendorName();
    int currentProgram();
    std::string programName(int program);
    std::string parameterName(int index);
    std::string parameterLabel(int index);
    std::string parameterDisplay(int index);
    float parameterValue(int index);

    void selectProgram(int program);
    void setParameter(int index, float value);

    // Sample rate and largest block, while suspended.
    void configure(float sampleRate, int maxBlockSize);
    void resume();
    // At most the configured block size, into zeroed outputs; a null inputs[1] stands for a
    // silent second input.
    void process(float** inputs, float** outputs, int frames);
    void suspend();

private:
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);
    std::string text(VstInt32 opcode, VstInt32 index = 0);

    void* library = nullptr;
    AEffect* effect = nullptr;
    bool running = false;
    bool replacing = true;  // processReplacing, else the accumulating process
};
