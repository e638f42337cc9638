// The VST 2.x build of the effect as the reference the CLAP plug-in is compared with: the
// library loaded through its exported entry, driven through the effect record.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <string>
#include <vector>

#include "vst2/framework/vst2.h"

namespace claptest {

inline VstIntPtr VST_CALL referenceHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

class VstReference {
public:
    explicit VstReference(const char* path) {
        using Entry = AEffect*(VST_CALL*)(audioMasterCallback);
        Entry entry = nullptr;
#ifdef _WIN32
        handle_ = LoadLibraryA(path);
        if (handle_) entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(handle_, "VSTPluginMain")));
#else
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_) entry = reinterpret_cast<Entry>(dlsym(handle_, "VSTPluginMain"));
#endif
        if (entry) effect_ = entry(referenceHostCallback);
    }
    ~VstReference() {
        if (effect_) effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
#ifdef _WIN32
        if (handle_) FreeLibrary(handle_);
#else
        if (handle_) dlclose(handle_);
#endif
    }
    VstReference(const VstReference&) = delete;
    VstReference& operator=(const VstReference&) = delete;

    bool loaded() const { return effect_ != nullptr; }

    // Opened at `rate` with `program` (-1: as created), resumed.
    void start(float rate, int program = -1) {
        effect_->dispatcher(effect_, effOpen, 0, 0, nullptr, 0.0f);
        effect_->dispatcher(effect_, effSetSampleRate, 0, 0, nullptr, rate);
        effect_->dispatcher(effect_, effSetBlockSize, 0, 512, nullptr, 0.0f);
        if (program >= 0) effect_->dispatcher(effect_, effSetProgram, 0, program, nullptr, 0.0f);
        effect_->dispatcher(effect_, effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    void setParameter(int index, float normalised) { effect_->setParameter(effect_, index, normalised); }
    std::string display(int index) {
        char text[64] = {};
        effect_->dispatcher(effect_, effGetParamDisplay, index, 0, text, 0.0f);
        return text;
    }
    void process(const float* in0, const float* in1, float* out0, float* out1, int frames) {
        float* inputs[2] = {const_cast<float*>(in0), const_cast<float*>(in1)};
        float* outputs[2] = {out0, out1};
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }

private:
#ifdef _WIN32
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    AEffect* effect_ = nullptr;
};

}  // namespace claptest
