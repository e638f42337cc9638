// The VST 2.x build of the effect as the reference the other formats are compared with: the
// library loaded through its exported entry and driven through the effect record.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <string>

#include "vst2/framework/vst2.h"

namespace reference {

// Answers the host-version query with 2400 and every other request with 0, which is all the effect
// gets from this host.
inline VstIntPtr VST_CALL vst2HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Owns the loaded library and the effect it created. effect_ stays null if the library, its
// VSTPluginMain entry or the entry's result is missing, and every method except loaded() uses
// effect_ directly, so call them only after loaded() returns true.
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
        if (entry) effect_ = entry(vst2HostCallback);
    }
    // Closes the effect before unloading the library, because the dispatcher lives in the
    // library's code and would be gone after the unload.
    ~VstReference() {
        if (effect_) dispatch(effClose);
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
        // Resuming comes last, so the rate, block size of 512 and program are all set before the
        // effect may process.
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        dispatch(effSetBlockSize, 0, 512);
        if (program >= 0) setProgram(program);
        dispatch(effMainsChanged, 0, 1);
    }
    void setProgram(int program) { dispatch(effSetProgram, 0, program); }
    void setParameter(int index, float normalised) { effect_->setParameter(effect_, index, normalised); }
    float parameter(int index) { return effect_->getParameter(effect_, index); }
    std::string display(int index) {
        // Zeroed so the result is an empty string when the effect writes nothing.
        char text[64] = {};
        dispatch(effGetParamDisplay, index, 0, text);
        return text;
    }
    std::string programName(int program) {
        char text[64] = {};
        dispatch(effGetProgramNameIndexed, program, 0, text);
        return text;
    }
    void process(const float* in0, const float* in1, float* out0, float* out1, int frames) {
        float* inputs[2] = {const_cast<float*>(in0), const_cast<float*>(in1)};
        float* outputs[2] = {out0, out1};
        // Replacing call: the outputs are overwritten, not added to.
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }

private:
    // Fills the unused arguments of each opcode with zeros.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }

#ifdef _WIN32
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    AEffect* effect_ = nullptr;
};

}  // namespace reference
