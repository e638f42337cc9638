/*
 * Extends the base dispatcher with the second-version opcodes, 25 through 58, turning each into a
 * virtual call and converting its answer to the integer the host expects. Any other opcode falls
 * back to AudioEffect::dispatcher. Most remaining methods are thin wrappers that send one host
 * opcode through callHost and reshape the reply into a bool, a 32-bit integer or a pointer, so
 * without a host callback they yield false, 0 or null. Two tables list the capability strings of
 * hosts and of plug-ins.
 */
#include "audioeffectx.h"

// The array sizes are fixed in the header declaration, so adding a string means changing the count
// there too.
const char* const AudioEffectX::hostCanDos[13] = {
    "sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents", "receiveVstMidiEvent",
    "receiveVstTimeInfo", "reportConnectionChanges", "acceptIOChanges", "sizeWindow", "asyncProcessing",
    "offline", "supplyIdle", "supportShell",
};

// Plug-in capability strings, which a subclass's canDo can compare its argument against.
const char* const AudioEffectX::plugCanDos[23] = {
    "sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents", "receiveVstMidiEvent",
    "receiveVstTimeInfo", "offline", "plugAsChannelInsert", "plugAsSend", "mixDryWet", "noRealTime",
    "multipass", "metapass", "1in1out", "1in2out", "2in1out", "2in2out", "2in4out", "4in2out", "4in4out",
    "4in8out", "8in4out", "8in8out",
};

// Turns a bool answer into the 1 or 0 that the opcode returns.
static VstIntPtr asResult(bool b) { return b ? 1 : 0; }

VstIntPtr AudioEffectX::dispatcher(VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // ptr is viewed as text once; only the text opcodes below use this view, and the others cast
    // ptr themselves.
    char* text = static_cast<char*>(ptr);
    switch (opCode) {
        case effProcessEvents: return processEvents(static_cast<VstEvents*>(ptr));
        // The dispatcher answers 1 for an automatable parameter, and the default virtual says
        // every parameter is automatable.
        case effCanBeAutomated: return asResult(canParameterBeAutomated(index));
        case effString2Parameter: return asResult(string2parameter(index, text));
        case effGetNumProgramCategories: return getNumCategories();
        case effGetProgramNameIndexed:
            // value carries the first argument and index the second, the reverse of most opcodes
            // here.
            return asResult(getProgramNameIndexed(static_cast<VstInt32>(value), index, text));
        case effCopyProgram: return asResult(copyProgram(index));
        // The connection state comes from value being nonzero, and both connection opcodes answer
        // 1 whatever the virtual does.
        case effConnectInput: inputConnected(index, value != 0); return 1;
        case effConnectOutput: outputConnected(index, value != 0); return 1;
        case effGetInputProperties: return asResult(getInputProperties(index, static_cast<VstPinProperties*>(ptr)));
        case effGetOutputProperties:
            return asResult(getOutputProperties(index, static_cast<VstPinProperties*>(ptr)));
        case effGetPlugCategory: return getPlugCategory();
        case effGetCurrentPosition: return reportCurrentPosition();
        // The buffer pointer goes back to the host as an integer, so null becomes 0.
        case effGetDestinationBuffer: return reinterpret_cast<VstIntPtr>(reportDestinationBuffer());
        case effOfflineNotify:
            // value becomes the second argument and a nonzero index becomes the flag.
            return asResult(offlineNotify(static_cast<VstAudioFile*>(ptr), static_cast<VstInt32>(value), index != 0));
        case effOfflinePrepare:
            return asResult(offlinePrepare(static_cast<VstOfflineTask*>(ptr), static_cast<VstInt32>(value)));
        case effOfflineRun: return asResult(offlineRun(static_cast<VstOfflineTask*>(ptr), static_cast<VstInt32>(value)));
        case effProcessVarIo: return asResult(processVariableIo(static_cast<VstVariableIo*>(ptr)));
        case effSetSpeakerArrangement:
            // The first arrangement arrives in value, cast back from an integer to a pointer, and
            // the second arrives in ptr; getSpeakerArrangement sends its pair to the host the same
            // way.
            return asResult(setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                                  static_cast<VstSpeakerArrangement*>(ptr)));
        // Both values are stored together, and the opcode answers 1.
        case effSetBlockSizeAndSampleRate: setBlockSizeAndSampleRate(static_cast<VstInt32>(value), opt); return 1;
        case effSetBypass: return asResult(setBypass(value != 0));
        case effGetEffectName: return asResult(getEffectName(text));
        case effGetErrorText: return asResult(getErrorText(text));
        case effGetVendorString: return asResult(getVendorString(text));
        case effGetProductString: return asResult(getProductString(text));
        case effGetVendorVersion: return getVendorVersion();
        // All four arguments pass through unchanged, so a subclass sees exactly what the host
        // sent.
        case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
        // canDo's integer is returned as it is, not reduced to 1 or 0.
        case effCanDo: return canDo(text);
        case effGetTailSize: return getGetTailSize();
        case effIdle: return fxIdle();
        case effGetIcon: return reinterpret_cast<VstIntPtr>(getIcon());
        case effSetViewPosition: return asResult(setViewPosition(index, static_cast<VstInt32>(value)));
        case effGetParameterProperties:
            return asResult(getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)));
        // The answer is 0 when keysRequired() is true and 1 when it is false.
        case effKeysRequired: return keysRequired() ? 0 : 1;
        case effGetVstVersion: return getVstVersion();
        // Everything outside 25 to 58, unknown opcodes included, goes to the first-version
        // dispatcher, which answers 0 to opcodes it does not handle.
        default: return AudioEffect::dispatcher(opCode, index, value, ptr, opt);
    }
}

// nonzero maps any host answer other than 0 to true; asInt below narrows the pointer-sized answer
// to 32 bits.
static bool nonzero(VstIntPtr answer) { return answer != 0; }
static VstInt32 asInt(VstIntPtr answer) { return static_cast<VstInt32>(answer); }

// The filter travels in value, and index is 0.
void AudioEffectX::wantEvents(VstInt32 filter) { callHost(audioMasterWantMidi, 0, filter); }
VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    // The host's answer is read as a pointer, which is null when there is no host callback.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}
VstInt32 AudioEffectX::tempoAt(VstInt32 pos) { return asInt(callHost(audioMasterTempoAt, 0, pos)); }
VstInt32 AudioEffectX::getNumAutomatableParameters() {
    return asInt(callHost(audioMasterGetNumAutomatableParameters));
}
VstInt32 AudioEffectX::getParameterQuantization() { return asInt(callHost(audioMasterGetParameterQuantization)); }
bool AudioEffectX::ioChanged() { return nonzero(callHost(audioMasterIOChanged)); }
bool AudioEffectX::needIdle() { return nonzero(callHost(audioMasterNeedIdle)); }
bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    return nonzero(callHost(audioMasterSizeWindow, width, height));
}
double AudioEffectX::updateSampleRate() {
    callHost(audioMasterGetSampleRate);
    return sampleRate;
}
VstInt32 AudioEffectX::updateBlockSize() {
    callHost(audioMasterGetBlockSize);
    return blockSize;
}
VstInt32 AudioEffectX::getInputLatency() { return asInt(callHost(audioMasterGetInputLatency)); }
VstInt32 AudioEffectX::getOutputLatency() { return asInt(callHost(audioMasterGetOutputLatency)); }
AEffect* AudioEffectX::getPreviousPlug(VstInt32) {
    return reinterpret_cast<AEffect*>(callHost(audioMasterGetPreviousPlug));
}
AEffect* AudioEffectX::getNextPlug(VstInt32) { return reinterpret_cast<AEffect*>(callHost(audioMasterGetNextPlug)); }

// Only the synth flag is consulted: with effFlagsIsSynth set the category is synth, and otherwise
// it is unknown rather than plain effect.
VstPlugCategory AudioEffectX::getPlugCategory() {
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstInt32 AudioEffectX::willProcessReplacing() { return asInt(callHost(audioMasterWillReplaceOrAccumulate)); }
VstInt32 AudioEffectX::getCurrentProcessLevel() { return asInt(callHost(audioMasterGetCurrentProcessLevel)); }
VstInt32 AudioEffectX::getAutomationState() { return asInt(callHost(audioMasterGetAutomationState)); }

bool AudioEffectX::offlineRead(VstOfflineTask* offline, VstOfflineOption option, bool readSource) {
    // readSource goes in index as 1 or 0, the option in value and the task in ptr.
    return nonzero(callHost(audioMasterOfflineRead, readSource ? 1 : 0, option, offline));
}
bool AudioEffectX::offlineWrite(VstOfflineTask* offline, VstOfflineOption option) {
    return nonzero(callHost(audioMasterOfflineWrite, 0, option, offline));
}
bool AudioEffectX::offlineStart(VstAudioFile* audioFiles, VstInt32 numAudioFiles, VstInt32 numNewAudioFiles) {
    // The count of new files goes in index and the count of existing files in value, the reverse
    // of the parameter order.
    return nonzero(callHost(audioMasterOfflineStart, numNewAudioFiles, numAudioFiles, audioFiles));
}
VstInt32 AudioEffectX::offlineGetCurrentPass() { return nonzero(callHost(audioMasterOfflineGetCurrentPass)) ? 1 : 0; }
VstInt32 AudioEffectX::offlineGetCurrentMetaPass() {
    return nonzero(callHost(audioMasterOfflineGetCurrentMetaPass)) ? 1 : 0;
}
void AudioEffectX::setOutputSamplerate(float samplerate) {
    callHost(audioMasterSetOutputSampleRate, 0, 0, nullptr, samplerate);
}
bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement* pluginInput, VstSpeakerArrangement* pluginOutput) {
    // The input arrangement travels in value as an integer, and the output arrangement in ptr.
    return nonzero(callHost(audioMasterGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(pluginInput), pluginOutput));
}
bool AudioEffectX::getHostVendorString(char* text) { return nonzero(callHost(audioMasterGetVendorString, 0, 0, text)); }
bool AudioEffectX::getHostProductString(char* text) {
    return nonzero(callHost(audioMasterGetProductString, 0, 0, text));
}
VstInt32 AudioEffectX::getHostVendorVersion() { return asInt(callHost(audioMasterGetVendorVersion)); }
VstInt32 AudioEffectX::hostVendorSpecific(VstInt32 lArg1, VstInt32 lArg2, void* ptrArg, float floatArg) {
    // lArg1 is sent as index and lArg2 as value, and the answer is narrowed to 32 bits.
    return asInt(callHost(audioMasterVendorSpecific, lArg1, lArg2, ptrArg, floatArg));
}
VstInt32 AudioEffectX::canHostDo(char* text) { return nonzero(callHost(audioMasterCanDo, 0, 0, text)) ? 1 : 0; }
VstInt32 AudioEffectX::getHostLanguage() { return asInt(callHost(audioMasterGetLanguage)); }
void* AudioEffectX::openWindow(VstWindow* window) {
    return reinterpret_cast<void*>(callHost(audioMasterOpenWindow, 0, 0, window));
}
bool AudioEffectX::closeWindow(VstWindow* window) { return nonzero(callHost(audioMasterCloseWindow, 0, 0, window)); }
void* AudioEffectX::getDirectory() { return reinterpret_cast<void*>(callHost(audioMasterGetDirectory)); }
bool AudioEffectX::updateDisplay() { return nonzero(callHost(audioMasterUpdateDisplay)); }

// Only an answer of exactly 1 counts as success, so other nonzero answers and a missing host both
// give false.
bool AudioEffectX::sendVstEventsToHost(VstEvents* events) { return callHost(audioMasterProcessEvents, 0, 0, events) == 1; }
