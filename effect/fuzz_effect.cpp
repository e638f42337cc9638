// Construction, identity, parameters and programs of the fuzz effect.
#include "fuzz_effect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "../framework/text.h"
#include "editor_factory.h"

namespace {

const char kEffectName[] = "Velquard Fuzz";
const char kVendorName[] = "Velquard Software";
const char kOutOfRangeText[] = "---";
const char kHugeText[] = " Huge!  ";
const char kNotANumberText[] = "  NaN   ";

// Program names in host buffers: hosts pass exactly 24 bytes for them.
constexpr std::size_t kMaxProgramNameChars = kVstMaxProgNameLen - 1;

bool isParameter(VstInt32 index) { return index >= 0 && index < kNumParams; }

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
    const int length = std::snprintf(formatted, sizeof formatted, "%.1f", static_cast<double>(value));
    const bool fits = std::isfinite(value) && length >= 0 && length <= kVstMaxParamStrLen;
    copyText(text, fits ? formatted : kHugeText, kVstMaxParamStrLen);
}

}  // namespace

FuzzEffect::FuzzEffect(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kNumFactoryPrograms, kNumParams) {
    AEffEditor* fuzzEditor = createFuzzEditor();
    setEditor(fuzzEditor);
    if (fuzzEditor) fuzzEditor->effect = this;
    FuzzEffect::setSampleRate(44100.0f);
    initPrograms();
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(fourCharCode('Q', 'v', 'R', 'n'));
    canMono(true);
    canProcessReplacing(true);
}

FuzzEffect::~FuzzEffect() {
    delete[] delayBuffer;
    delayBuffer = nullptr;
}

void FuzzEffect::initPrograms() {
    static const float kToneEqFrequency[3] = {350.0f, 1500.0f, 3000.0f};
    static const float kToneEqQ[3] = {0.9f, 0.9f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        toneEq[i].frequency = kToneEqFrequency[i];
        toneEq[i].q = kToneEqQ[i];
    }
    std::memset(programs, 0, sizeof programs);
    for (int i = 0; i < kNumFactoryPrograms; ++i) programs[i] = kFactoryPrograms[i];
    numPrograms = kNumFactoryPrograms;
    setProgram(0);
    clearState();
}

void FuzzEffect::setParameter(VstInt32 index, float value) {
    switch (index) {
        case kAmplify: current.amplify = 30.0f + (100.0f - 30.0f) * value; break;
        case kDamping: current.damping = value; break;
        case kGain: current.gain = 2.0f * value; break;
        case kLow: current.low = 48.0f * value - 24.0f; designToneEq(); break;
        case kMiddle: current.middle = 48.0f * value - 24.0f; designToneEq(); break;
        case kHigh: current.high = 48.0f * value - 24.0f; designToneEq(); break;
        case kDisEq: current.disEq = value; break;
        case kDelayRight:
            current.delayRight = value;
            if (isSwitchOn(value)) resetDelayRing();
            break;
        case kInvertRight: current.invertRight = value; break;
        case kMethod: current.method = value; designMethod(); break;
        default: break;
    }
}

float FuzzEffect::getParameter(VstInt32 index) {
    switch (index) {
        case kAmplify: return (current.amplify - 30.0f) / (100.0f - 30.0f);
        case kDamping: return current.damping;
        case kGain: return current.gain / 2.0f;
        case kLow: return (current.low + 24.0f) / 48.0f;
        case kMiddle: return (current.middle + 24.0f) / 48.0f;
        case kHigh: return (current.high + 24.0f) / 48.0f;
        case kDisEq: return current.disEq;
        case kDelayRight: return current.delayRight;
        case kInvertRight: return current.invertRight;
        case kMethod: return current.method;
        default: return 0.0f;
    }
}

void FuzzEffect::getParameterName(VstInt32 index, char* text) {
    copyText(text, isParameter(index) ? kParameterTexts[index].name : kOutOfRangeText, kVstMaxParamStrLen);
}

void FuzzEffect::getParameterLabel(VstInt32 index, char* label) {
    copyText(label, isParameter(index) ? kParameterTexts[index].label : kOutOfRangeText, kVstMaxParamStrLen);
}

void FuzzEffect::getParameterDisplay(VstInt32 index, char* text) {
    if (!text) return;
    switch (index) {
        case kAmplify: formatOneDecimal(current.amplify, text); break;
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
    if (program < 0 || program >= numPrograms) return;
    curProgram = program;
    current = programs[program];
    clearState();
    designToneEq();
    designMethod();
    if (editor) editor->update();
}

void FuzzEffect::setProgramName(char* name) {
    if (!name) return;
    copyText(current.name, name, kProgramNameSize - 1);
}

void FuzzEffect::getProgramName(char* name) { copyText(name, current.name, kMaxProgramNameChars); }

bool FuzzEffect::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    if (index < 0 || index >= numPrograms) return false;
    copyText(text, programs[index].name, kMaxProgramNameChars);
    return true;
}

bool FuzzEffect::getEffectName(char* name) {
    copyText(name, kEffectName, kVstMaxEffectNameLen);
    return true;
}

bool FuzzEffect::getVendorString(char* text) {
    copyText(text, kVendorName, kVstMaxVendorStrLen);
    return true;
}

bool FuzzEffect::getProductString(char* text) {
    copyText(text, kEffectName, kVstMaxProductStrLen);
    return true;
}
