// Construction, identity, parameters and programs of the fuzz effect.
#include "fuzz_effect.h"

#include "effect/text.h"
#include "editor_factory.h"
#include "effect/parameter_text.h"
#include "effect/plugin_info.h"

namespace {

// Returned as name and label for any index outside the parameter range, so the host still gets
// text to show.
const char kOutOfRangeText[] = "---";

// Program names in host buffers: hosts pass exactly 24 bytes for them.
constexpr std::size_t kMaxProgramNameChars = kVstMaxProgNameLen - 1;

}  // namespace

// The editor is set before initPrograms, so the program change there already repaints it. A null
// editor, from a build without a window system or a failed allocation, leaves the effect without
// one.
FuzzEffect::FuzzEffect(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kNumFactoryPrograms, kNumParams) {
    AEffEditor* fuzzEditor = createFuzzEditor();
    setEditor(fuzzEditor);
    if (fuzzEditor) fuzzEditor->effect = this;
    // Runs this class's version: the core takes the rate first and the base then stores whatever
    // the core's rate() reports.
    FuzzEffect::setSampleRate(fuzzdsp::kDefaultSampleRate);
    initPrograms();
    setNumInputs(plugininfo::kNumInputs);
    setNumOutputs(plugininfo::kNumOutputs);
    const char* id = plugininfo::kVst2UniqueId;
    // Only the first four characters of the id string count, packed into one 32-bit code.
    setUniqueID(fourCharCode(id[0], id[1], id[2], id[3]));
    canMono(true);
    canProcessReplacing(true);
}

// Loads program 0 through setProgram, then calls the core's clearState once the load is done.
void FuzzEffect::initPrograms() {
    numPrograms = kNumFactoryPrograms;
    setProgram(0);
    clearState();
}

// Indices out of range are ignored; the host's normalised value is mapped to the core's internal
// range before it is stored.
void FuzzEffect::setParameter(VstInt32 index, float value) {
    if (isParameterIndex(index)) setValue(index, internalFromNormalised(index, value));
}

// The same mapping back; an index out of range reads as 0.
float FuzzEffect::getParameter(VstInt32 index) {
    return isParameterIndex(index) ? normalisedFromInternal(index, value(index)) : 0.0f;
}

void FuzzEffect::getParameterName(VstInt32 index, char* text) {
    copyText(text, isParameterIndex(index) ? kParameterTexts[index].name : kOutOfRangeText, kVstMaxParamStrLen);
}

void FuzzEffect::getParameterLabel(VstInt32 index, char* label) {
    copyText(label, isParameterIndex(index) ? kParameterTexts[index].label : kOutOfRangeText, kVstMaxParamStrLen);
}

// A null buffer is skipped. The text is formatted at the core's display size, and only the copy
// into the host's buffer is cut to the VST 2 limit.
void FuzzEffect::getParameterDisplay(VstInt32 index, char* text) {
    if (!text) return;
    char display[kParameterDisplaySize];
    formatParameterDisplay(index, value(index), display);
    copyText(text, display, kVstMaxParamStrLen);
}

// A program out of range, or one the core fails to load, leaves curProgram and the editor
// unchanged.
void FuzzEffect::setProgram(VstInt32 program) {
    if (program < 0 || program >= numPrograms || !loadProgram(program)) return;
    curProgram = program;
    if (editor) editor->update();
}

void FuzzEffect::setProgramName(char* name) { setCurrentName(name); }

void FuzzEffect::getProgramName(char* name) { copyCurrentName(name, kMaxProgramNameChars); }

// The category is ignored; an index outside the program count returns false.
bool FuzzEffect::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    if (index < 0 || index >= numPrograms) return false;
    copyText(text, programSlot(index)->name, kMaxProgramNameChars);
    return true;
}

bool FuzzEffect::getEffectName(char* name) {
    copyText(name, plugininfo::kName, kVstMaxEffectNameLen);
    return true;
}

bool FuzzEffect::getVendorString(char* text) {
    copyText(text, plugininfo::kVendor, kVstMaxVendorStrLen);
    return true;
}

bool FuzzEffect::getProductString(char* text) {
    copyText(text, plugininfo::kName, kVstMaxProductStrLen);
    return true;
}

VstInt32 FuzzEffect::getVendorVersion() { return plugininfo::kVst2VendorVersion; }

// Hosts that draw at a higher resolution tell their scale as 'PreS', 'AeCs' and the factor.
VstInt32 FuzzEffect::vendorSpecific(VstInt32 index, VstIntPtr value, void*, float opt) {
    // Any other vendor call gets 0. With no editor the factor is dropped, yet the call still
    // answers 1.
    if (index != fourCharCode('P', 'r', 'e', 'S') || value != fourCharCode('A', 'e', 'C', 's')) return 0;
    setFuzzEditorScale(editor, opt);
    return 1;
}
