#include "plugin.h"

#include <dlfcn.h>

#include <cstring>

#include "failure.h"

namespace {

typedef AEffect*(VST_CALL* EntryPoint)(audioMasterCallback audioMaster);

// The host side of the callback: a 2.4 host that offers nothing else.
VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

EntryPoint findEntryPoint(void* library) {
    for (const char* name : {"VSTPluginMain", "main"}) {
        if (void* symbol = dlsym(library, name)) {
            EntryPoint entry;
            static_assert(sizeof entry == sizeof symbol, "function and data pointers differ");
            std::memcpy(&entry, &symbol, sizeof entry);
            return entry;
        }
    }
    return nullptr;
}

// Texts come back in buffers far larger than the interface's limits, always terminated.
constexpr std::size_t kTextBufferSize = 256;

}  // namespace

Plugin::Plugin(const std::string& path) {
    // A bare file name means the file here, not a search of the library path.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        throw Failure("cannot load plug-in: " + std::string(reason ? reason : path));
    }
    EntryPoint entry = findEntryPoint(library);
    if (!entry) {
        dlclose(library);
        throw Failure("'" + path + "' is not a VST 2.x plug-in (no VSTPluginMain or main)");
    }
    effect = entry(hostCallback);
    if (!effect) {
        dlclose(library);
        throw Failure("plug-in '" + path + "' refused to create an instance");
    }
    // A record with the wrong magic is nothing to close; the library stays loaded until exit.
    if (effect->magic != kEffectMagic)
        throw Failure("plug-in '" + path + "' returned no VST 2.x effect record");
    if (!effect->processReplacing && !effect->process) {
        dispatch(effClose);
        throw Failure("plug-in '" + path + "' has no audio processing");
    }
    replacing = effect->processReplacing &&
                ((effect->flags & effFlagsCanReplacing) != 0 || !effect->process);
    dispatch(effOpen);
}

Plugin::~Plugin() {
    if (running) suspend();
    dispatch(effClose);  // the record is gone after this call
    effect = nullptr;
    dlclose(library);
}

VstIntPtr Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

std::string Plugin::text(VstInt32 opcode, VstInt32 index) {
    char buffer[kTextBufferSize] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[kTextBufferSize - 1] = '\0';
    return buffer;
}

std::string Plugin::effectName() { return text(effGetEffectName); }
std::string Plugin::vendorName() { return text(effGetVendorString); }
int Plugin::currentProgram() { return static_cast<int>(dispatch(effGetProgram)); }
std::string Plugin::parameterName(int index) { return text(effGetParamName, index); }
std::string Plugin::parameterLabel(int index) { return text(effGetParamLabel, index); }
std::string Plugin::parameterDisplay(int index) { return text(effGetParamDisplay, index); }
float Plugin::parameterValue(int index) { return effect->getParameter(effect, index); }

std::string Plugin::programName(int program) {
    char buffer[kTextBufferSize] = {};
    if (dispatch(effGetProgramNameIndexed, program, -1, buffer) != 0) {
        buffer[kTextBufferSize - 1] = '\0';
        return buffer;
    }
    // Plug-ins without indexed names: select the program, read its name, select back.
    int previous = currentProgram();
    selectProgram(program);
    std::string name = text(effGetProgramName);
    selectProgram(previous);
    return name;
}

void Plugin::selectProgram(int program) { dispatch(effSetProgram, 0, program); }
void Plugin::setParameter(int index, float value) { effect->setParameter(effect, index, value); }

void Plugin::configure(float sampleRate, int maxBlockSize) {
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(effSetBlockSize, 0, maxBlockSize);
}

void Plugin::resume() {
    dispatch(effMainsChanged, 0, 1);
    running = true;
}

void Plugin::suspend() {
    dispatch(effMainsChanged, 0, 0);
    running = false;
}

void Plugin::process(float** inputs, float** outputs, int frames) {
    if (replacing)
        effect->processReplacing(effect, inputs, outputs, frames);
    else
        effect->process(effect, inputs, outputs, frames);  // adds into the zeroed outputs
}
