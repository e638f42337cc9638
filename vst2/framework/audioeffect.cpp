/*
 * Implements the base effect. The constructor fills the host-facing record and points its object
 * field back at the instance. The free thunks stored in that record cast the field back and
 * forward each host call to the virtual methods, and dispatcher maps the first-version opcodes
 * onto those methods. Calls to the host go the other way through callHost, which answers 0 when
 * there is no callback. An instance lives until the host sends effClose, after which the thunk
 * deletes it.
 */
#include "audioeffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effect/parameter_text.h"
#include "effect/text.h"

namespace {

const char kHugeText[] = " Huge!  ";
const char kMinusInfinityText[] = "  -oo   ";

// Converts a float that a virtual operation returned into an integer without undefined
// behaviour: NaN gives 0, values beyond the 32-bit range stop at its ends.
VstInt32 truncateToInt32(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<VstInt32>(x);
}

}  // namespace

// Sample rate and block size start at 44100 and 1024 until the host sets them. The record starts
// with one input and two outputs, and processReplacing is wired in even though its flag is not yet
// set.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : sampleRate(44100.0f),
      editor(nullptr),
      audioMaster(audioMaster),
      numPrograms(numPrograms),
      numParams(numParams),
      curProgram(0),
      blockSize(1024) {
    // Zeroing first leaves flags, reserved fields, user and the padding at 0, so later setFlag
    // calls start from no flags set.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // The thunks below find the instance only through this field, so it must keep pointing at this
    // object for the record's whole life.
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processClassReplacing;
}

// The instance owns whatever editor setEditor handed it, so the editor is destroyed together with
// the effect.
AudioEffect::~AudioEffect() {
    delete editor;
    editor = nullptr;
}

void AudioEffect::setParameter(VstInt32, float) {}
float AudioEffect::getParameter(VstInt32) { return 0.0f; }

// The value is applied locally before the host is told, so a host that reads the parameter back
// while handling audioMasterAutomate sees the new value. Without a host callback, only the local
// change happens.
void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

// With no host callback callHost yields 0, so both beginEdit and endEdit then report false.
bool AudioEffect::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffect::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }

void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    // The host-visible flag follows the pointer, so passing null also withdraws effFlagsHasEditor.
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

void AudioEffect::processReplacing(float**, float**, VstInt32) {}

void AudioEffect::setProgramName(char* name) { copyText(name, "", 0); }
void AudioEffect::getProgramName(char* name) { copyText(name, "", 0); }
void AudioEffect::getParameterLabel(VstInt32, char* label) { copyText(label, "", 0); }
void AudioEffect::getParameterDisplay(VstInt32, char* text) { copyText(text, "", 0); }
void AudioEffect::getParameterName(VstInt32, char* text) { copyText(text, "", 0); }
VstInt32 AudioEffect::getChunk(void**, bool) { return 0; }
VstInt32 AudioEffect::setChunk(void*, VstInt32, bool) { return 0; }

VstIntPtr AudioEffect::dispatcher(VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opCode) {
        case effOpen: open(); return 0;
        case effClose: close(); return 0;
        case effSetProgram:
            // Out-of-range programs are ignored: with numPrograms 4, values 0 to 3 reach
            // setProgram, while 4 or -1 leave curProgram as it was.
            if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
            return 0;
        case effGetProgram: return getProgram();
        case effSetProgramName: setProgramName(static_cast<char*>(ptr)); return 0;
        case effGetProgramName: getProgramName(static_cast<char*>(ptr)); return 0;
        case effGetParamLabel: getParameterLabel(index, static_cast<char*>(ptr)); return 0;
        case effGetParamDisplay: getParameterDisplay(index, static_cast<char*>(ptr)); return 0;
        case effGetParamName: getParameterName(index, static_cast<char*>(ptr)); return 0;
        // The meter level is scaled by 32767 and truncated: a getVu of 0.5 gives 16383.5, returned
        // as 16383, and NaN gives 0.
        case effGetVu: return truncateToInt32(static_cast<double>(getVu()) * 32767.0);
        case effSetSampleRate: setSampleRate(opt); return 0;
        case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
        case effMainsChanged:
            // Zero means the audio is switched off; any other value resumes processing.
            if (value == 0) suspend();
            else resume();
            return 0;
        // Without an editor, the editor opcodes answer 0 and do nothing.
        case effEditGetRect: return editor ? editor->getRect(static_cast<ERect**>(ptr)) : 0;
        case effEditOpen: return editor ? editor->open(ptr) : 0;
        case effEditClose: if (editor) editor->close(); return 0;
        case effEditIdle: if (editor) editor->idle(); return 0;
        case effIdentify: return fourCharCode('N', 'v', 'E', 'f');
        // A nonzero index becomes isPreset true; setChunk also narrows the byte count carried in
        // value to 32 bits.
        case effGetChunk: return getChunk(static_cast<void**>(ptr), index != 0);
        case effSetChunk: return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
        default: return 0;  // effEditDraw, Mouse, Key, Top, Sleep and unknown opcodes
    }
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setFlag(VstInt32 flag, bool state) {
    if (state) cEffect.flags |= flag;
    else cEffect.flags &= ~flag;
}

VstInt32 AudioEffect::getMasterVersion() {
    VstIntPtr answer = callHost(audioMasterVersion);
    // A host that answers 0, or no host at all, is treated as version 1.
    return answer ? static_cast<VstInt32>(answer) : 1;
}

VstInt32 AudioEffect::getCurrentUniqueId() { return static_cast<VstInt32>(callHost(audioMasterCurrentId)); }
void AudioEffect::masterIdle() { callHost(audioMasterIdle); }
// Input and output share one host opcode and are told apart by value 0 or 1; true is reported when
// the host answers 0.
bool AudioEffect::isInputConnected(VstInt32 input) { return callHost(audioMasterPinConnected, input, 0) == 0; }
bool AudioEffect::isOutputConnected(VstInt32 output) { return callHost(audioMasterPinConnected, output, 1) == 0; }

// Fixed-width decimal of 8 characters, digits truncated, as every display of the product
// formats it (effect/parameter_text.h).
void AudioEffect::float2string(float value, char* text) {
    // The helper writes into a buffer of the shared display size, and copyText then limits what
    // reaches the host buffer to 8 characters.
    char formatted[kParameterDisplaySize];
    formatFixedWidthNumber(value, formatted);
    copyText(text, formatted, kVstMaxParamStrLen);
}

void AudioEffect::dB2string(float value, char* text) {
    // The negated comparison sends 0, negative values and NaN to the minus-infinity text, because
    // log10 has no finite answer for them.
    if (!(value > 0.0f)) {
        copyText(text, kMinusInfinityText, kVstMaxParamStrLen);
        return;
    }
    // Computed in double: a gain of 0.5 gives 20 * log10(0.5), about -6.02.
    float2string(static_cast<float>(20.0 * std::log10(static_cast<double>(value))), text);
}

void AudioEffect::Hz2string(float samples, char* text) {
    // The argument is a period in samples, and 0 or NaN print 0 instead of being divided by. At
    // 44100 Hz, 100 samples print 441.
    if (samples == 0.0f || samples != samples) {
        float2string(0.0f, text);
        return;
    }
    float2string(getSampleRate() / samples, text);
}

void AudioEffect::ms2string(float samples, char* text) {
    // At 44100 Hz, 441 samples give 441 * 1000 / 44100 = 10; the product is formed in double
    // before narrowing.
    float2string(static_cast<float>(static_cast<double>(samples) * 1000.0 / getSampleRate()), text);
}

void AudioEffect::long2string(VstInt32 value, char* text) {
    // Numbers whose text would not fit the 8 characters are not cut into a wrong number.
    if (value >= 100000000 || value <= -10000000) {
        copyText(text, kHugeText, kVstMaxParamStrLen);
        return;
    }
    // Sixteen bytes hold any 32-bit value with its sign and terminator.
    char formatted[16];
    // Width 7 pads small numbers with leading spaces, so 42 becomes five spaces followed by 42.
    // The range check above keeps the longest accepted results, 99999999 and -9999999, at 8
    // characters.
    std::snprintf(formatted, sizeof formatted, "%7d", static_cast<int>(value));
    copyText(text, formatted, kVstMaxParamStrLen);
}

// Record thunks: the record's object field is the only way back to the instance.
static AudioEffect* objectOf(AEffect* e) { return static_cast<AudioEffect*>(e->object); }

// effClose is handled here rather than in dispatcher because the instance, and with it this
// record, is deleted after close() runs. The host must not use the record after this call, which
// answers 1.
VstIntPtr VST_CALL dispatchEffectClass(AEffect* e, VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr,
                                       float opt) {
    AudioEffect* effect = objectOf(e);
    if (opCode == effClose) {
        effect->dispatcher(opCode, index, value, ptr, opt);
        delete effect;
        return 1;
    }
    return effect->dispatcher(opCode, index, value, ptr, opt);
}

void VST_CALL processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    objectOf(e)->process(inputs, outputs, sampleFrames);
}

void VST_CALL processClassReplacing(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    objectOf(e)->processReplacing(inputs, outputs, sampleFrames);
}

void VST_CALL setParameterClass(AEffect* e, VstInt32 index, float value) { objectOf(e)->setParameter(index, value); }

float VST_CALL getParameterClass(AEffect* e, VstInt32 index) { return objectOf(e)->getParameter(index); }
