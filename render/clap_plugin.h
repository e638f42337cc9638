// One instance of a CLAP plug-in (the first the library's factory offers), loaded and driven
// the way a host does it: values are set while inactive, then it is activated and processes
// stereo float blocks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "clap/clap_abi.h"

class ClapPlugin {
public:
    // Loads the library, initialises its entry, creates and initialises the instance.
    // Throws Failure when any of this does not work.
    explicit ClapPlugin(const std::string& path);
    ~ClapPlugin();  // deactivates when active, destroys the instance, unloads the library
    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;

    std::string effectName() const;
    std::string vendorName() const;
    int numInputs() const { return inputs; }
    int numOutputs() const { return outputs; }

    bool hasParameter(clap_id id) const;
    // The display of a plain value, as the plug-in writes it.
    std::string valueText(clap_id id, double plain) const;
    // Plain values by id, while inactive.
    void setValues(const std::vector<std::pair<clap_id, double>>& values);

    // Activates and starts processing at the rate, for blocks of at most maxBlockSize.
    void resume(double sampleRate, int maxBlockSize);
    // Frames by which the output lags the input, while active (0 without the latency extension).
    int latency() const;
    // At most the configured block size; a null inputs[1] stands for a silent second input.
    void process(float** inputs, float** outputs, int frames);
    void suspend();

private:
    void unload();
    int mainPortChannels(bool isInput) const;
    const void* extension(const char* id) const;

    std::string path;
    void* library = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_latency_t* latencyExtension = nullptr;
    clap_host_t host;
    int inputs = 0, outputs = 0;
    bool active = false, processing = false;
    int64_t steadyTime = 0;
    std::vector<float> silence;  // the second input of a mono file
    std::vector<float*> inputChannels;
};
