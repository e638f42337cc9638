// Construction, identity, parameters and programs of the fuzz effect.
#include "fuzz_effect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "../framework/text.h"
#include "editor_factory.h"
#include "plugin_info.h"

namespace {

// Shown for any name, label or display requested with an index outside the parameters.
const char kOutOfRangeText[] = "---";
const char kHugeText[] = " Huge!  ";
const char kNotANumberText[] = "  NaN   ";

// Program names in host buffers: hosts pass exactly 24 bytes for them.
constexpr std::size_t kMaxProgramNameChars = kVstMaxProgNameLen - 1;

// Switch parameters count as on from 0.5 up: 0.49 reads "off", 0.5 reads "on".
bool isSwitchOn(float value) { return value >= 0.5f; }

// "%.1f" of an unclamped value can run to dozens of characters; what does not fit the
// host's 8 characters is shown as " Huge!  ". NaN and infinities get the texts of
// float2string, since the C libraries disagree on how to print them ("-nan", "nan").
void formatOneDecimal(float value, char* text) {
    if (std::isnan(value)) {
        copyText(text, kNotANumberText, kVstMaxParamStrLen);
        return;
    }
    char formatted[64];
    // snprintf returns the length the full text would need, even when the buffer is too small, so
    // the check below sees the true length. 12345678.0 needs 10 characters and shows as " Huge!
    // ", while -1234.5 needs 7 and is shown as it is. A negative result is a formatting error and
    // also gives " Huge!  ".
    const int length = std::snprintf(formatted, sizeof formatted, "%.1f", static_cast<double>(value));
    const bool fits = std::isfinite(value) && length >= 0 && length <= kVstMaxParamStrLen;
    copyText(text, fits ? formatted : kHugeText, kVstMaxParamStrLen);
}

}  // namespace

// The editor may be null, and it is told its effect only when there is one. The sample rate comes
// before the programs: setSampleRate allocates the delay ring and designs bands and tone EQ from
// the zero-initialised current program. initPrograms then loads program 0 and clears the filter
// memory.
FuzzEffect::FuzzEffect(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kNumFactoryPrograms, kNumParams) {
    AEffEditor* fuzzEditor = createFuzzEditor();
    setEditor(fuzzEditor);
    if (fuzzEditor) fuzzEditor->effect = this;
    FuzzEffect::setSampleRate(fuzzdsp::kDefaultSampleRate);
    initPrograms();
    setNumInputs(plugininfo::kNumInputs);
    setNumOutputs(plugininfo::kNumOutputs);
    const char* id = plugininfo::kVst2UniqueId;
    // The ID packs the first four characters of plugininfo::kVst2UniqueId into one code, so that
    // string needs at least four characters.
    setUniqueID(fourCharCode(id[0], id[1], id[2], id[3]));
    canMono(true);
    canProcessReplacing(true);
}

void FuzzEffect::initPrograms() {
    numPrograms = kNumFactoryPrograms;
    setProgram(0);
    clearState();
}

void FuzzEffect::setParameter(VstInt32 index, float value) {
    // Indices outside the parameters are ignored. The host's normalised value is converted to the
    // internal range before it is stored.
    if (isParameterIndex(index)) setValue(index, internalFromNormalised(index, value));
}

float FuzzEffect::getParameter(VstInt32 index) {
    // Out-of-range indices read as 0.
    return isParameterIndex(index) ? normalisedFromInternal(index, value(index)) : 0.0f;
}

void FuzzEffect::getParameterName(VstInt32 index, char* text) {
    copyText(text, isParameterIndex(index) ? kParameterTexts[index].name : kOutOfRangeText, kVstMaxParamStrLen);
}

void FuzzEffect::getParameterLabel(VstInt32 index, char* label) {
    copyText(label, isParameterIndex(index) ? kParameterTexts[index].label : kOutOfRangeText, kVstMaxParamStrLen);
}

void FuzzEffect::getParameterDisplay(VstInt32 index, char* text) {
    if (!text) return;
    switch (index) {
        case kAmplify: formatOneDecimal(current.amplify, text); break;
        // Damping is shown times 100: an internal 0.25 displays as "25.0".
        case kDamping: formatOneDecimal(current.damping * 100.0f, text); break;
        case kGain: dB2string(current.gain, text); break;
        case kLow: formatOneDecimal(current.low, text); break;
        case kMiddle: formatOneDecimal(current.middle, text); break;
        case kHigh: formatOneDecimal(current.high, text); break;
        case kDisEq: copyText(text, isSwitchOn(current.disEq) ? "on" : "off", kVstMaxParamStrLen); break;
        case kDelayRight: copyText(text, isSwitchOn(current.delayRight) ? "on" : "off", kVstMaxParamStrLen); break;
        case kInvertRight: copyText(text, isSwitchOn(current.invertRight) ? "on" : "off", kVstMaxParamStrLen); break;
        case kMethod: copyText(text, kMethodNames[methodDisplayIndexOf(current.method)], kVstMaxParamStrLen); break;
        default: copyText(text, kOutOfRangeText, kVstMaxParamStrLen); break;
    }
}

void FuzzEffect::setProgram(VstInt32 program) {
    // An out-of-range number or a failed loadProgram leaves curProgram and the editor untouched.
    // Only a program that loaded is made current and refreshed on screen.
    if (program < 0 || program >= numPrograms || !loadProgram(program)) return;
    curProgram = program;
    if (editor) editor->update();
}

void FuzzEffect::setProgramName(char* name) { setCurrentName(name); }

// At most kMaxProgramNameChars characters are copied, one short of the host's buffer.
void FuzzEffect::getProgramName(char* name) { copyText(name, current.name, kMaxProgramNameChars); }

// The category is ignored. Any index below numPrograms names a stored slot, and any other index
// returns false.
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
    // Any other vendor call is declined with 0. A match hands the scale factor in opt to the
    // editor and returns 1.
    if (index != fourCharCode('P', 'r', 'e', 'S') || value != fourCharCode('A', 'e', 'C', 's')) return 0;
    setFuzzEditorScale(editor, opt);
    return 1;
}
