// Small helpers shared by the framework and effect tests: concrete effects, a recording
// host callback, a counting editor and text buffers with guard bytes behind them.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "vst2/framework/aeffeditor.h"
#include "vst2/framework/audioeffectx.h"

// The least concrete effect of each base class.
struct PlainEffect : AudioEffect {
    explicit PlainEffect(audioMasterCallback host = nullptr, VstInt32 programs = 1, VstInt32 params = 1)
        : AudioEffect(host, programs, params) {}
    void process(float**, float**, VstInt32) override {}
};

struct PlainEffectX : AudioEffectX {
    explicit PlainEffectX(audioMasterCallback host = nullptr, VstInt32 programs = 1, VstInt32 params = 1)
        : AudioEffectX(host, programs, params) {}
    void process(float**, float**, VstInt32) override {}
};

// One call the effect made to its host.
struct HostCall {
    AEffect* effect;
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    void* ptr;
    float opt;
};

// A host callback that records every call and answers a settable value. The callback type
// carries no context, so the record is process-wide; reset() starts a test afresh.
struct RecordingHost {
    static std::vector<HostCall>& calls() {
        static std::vector<HostCall> recorded;
        return recorded;
    }
    static VstIntPtr& answer() {
        static VstIntPtr value = 0;
        return value;
    }
    static void reset(VstIntPtr newAnswer = 0) {
        calls().clear();
        answer() = newAnswer;
    }
    static VstIntPtr VST_CALL callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                       float opt) {
        calls().push_back({effect, opcode, index, value, ptr, opt});
        return answer();
    }
};

// An editor that counts what the effect's dispatcher asks of it. idle and postUpdate keep
// the base behaviour; update can post one more update to test the deferred redraw.
struct CountingEditor : AEffEditor {
    explicit CountingEditor(int* destroyed = nullptr) : destroyedCounter(destroyed) {}
    ~CountingEditor() override {
        if (destroyedCounter) ++*destroyedCounter;
    }

    VstInt32 getRect(ERect** rect) override {
        ++getRectCalls;
        if (rect) *rect = &ownRect;
        return rectAnswer;
    }
    VstInt32 open(void* ptr) override {
        ++openCalls;
        AEffEditor::open(ptr);
        return openAnswer;
    }
    void close() override { ++closeCalls; }
    void update() override {
        ++updateCalls;
        if (postAgainInUpdate > 0) {
            --postAgainInUpdate;
            postUpdate();
        }
    }

    int* destroyedCounter;
    ERect ownRect = {0, 0, 325, 288};
    VstInt32 rectAnswer = 1;
    VstInt32 openAnswer = 1;
    int postAgainInUpdate = 0;
    int getRectCalls = 0;
    int openCalls = 0;
    int closeCalls = 0;
    int updateCalls = 0;
};

// A text buffer of Size bytes as a host passes it, followed by guard bytes that no
// operation may touch.
template <std::size_t Size>
struct GuardedText {
    static constexpr std::size_t kGuardBytes = 32;
    static constexpr char kFill = 0x5A;

    GuardedText() { std::memset(bytes, kFill, sizeof bytes); }

    char* data() { return bytes; }
    bool terminated() const { return std::memchr(bytes, '\0', Size) != nullptr; }
    bool guardIntact() const {
        for (std::size_t i = Size; i < sizeof bytes; ++i)
            if (bytes[i] != kFill) return false;
        return true;
    }
    // The text when it is terminated inside the buffer; otherwise a marker that fails
    // any comparison with an expected text.
    std::string text() const { return terminated() ? std::string(bytes) : std::string("<unterminated>"); }
    bool untouched() const {
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            if (bytes[i] != kFill) return false;
        return true;
    }

    char bytes[Size + kGuardBytes];
};

// Parameter names, labels and displays: 8 characters and the terminator.
using ParamText = GuardedText<kVstMaxParamStrLen + 1>;
// Program names: hosts pass exactly 24 bytes.
using ProgramNameText = GuardedText<kVstMaxProgNameLen>;

// The built Linux plug-in, loaded once as a host loads it and kept for the whole run.
struct PluginLibrary {
    typedef AEffect* (*EntryPoint)(audioMasterCallback);

    static PluginLibrary& instance() {
        static PluginLibrary library;
        return library;
    }

    void* handle = nullptr;
    EntryPoint vstPluginMain = nullptr;
    EntryPoint main = nullptr;

private:
    PluginLibrary() {
#ifdef VF_PLUGIN_PATH
        handle = dlopen(VF_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
#endif
        if (!handle) return;
        vstPluginMain = reinterpret_cast<EntryPoint>(dlsym(handle, "VSTPluginMain"));
        main = reinterpret_cast<EntryPoint>(dlsym(handle, "main"));
    }
};

// A host callback like a current host's: it answers the version query with 2400 (2.4)
// and everything else with 0.
inline VstIntPtr VST_CALL versionHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}
