// Binary interface of VST 2.x plug-ins: the effect record, callback types, opcodes and
// flags, declared from the published layout. Only what this project uses is named.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows every callback type below uses the C calling convention; other targets have a
// single convention, so the macro is empty there.
#define VST_CALL __cdecl
#else
#define VST_CALL
#endif

// Fixed 32-bit integers for counts and indexes, whatever the size of the platform's int.
typedef int32_t VstInt32;
// Pointer-sized, so that value arguments and dispatcher results can carry a pointer, as the
// speaker-arrangement and buffer opcodes do.
typedef intptr_t VstIntPtr;

struct AEffect;

// The host's callback; its effect argument may be null, as in the entry point's version query made
// before any instance exists.
typedef VstIntPtr(VST_CALL* audioMasterCallback)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                  VstIntPtr value, void* ptr, float opt);
typedef VstIntPtr(VST_CALL* AEffectDispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                    VstIntPtr value, void* ptr, float opt);
typedef void(VST_CALL* AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                           VstInt32 sampleFrames);
typedef void(VST_CALL* AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float value);
typedef float(VST_CALL* AEffectGetParameterProc)(AEffect* effect, VstInt32 index);

// Hosts read this record by offset, so field order and types fix the binary layout, and moving or
// resizing a field breaks every host.
struct AEffect {
    // Hosts expect kEffectMagic here.
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    // Back-pointer to the owning AudioEffect, which the record thunks cast back.
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    // Reserved bytes that pad the record to its documented size; the constructor zeroes them.
    char future[60];
};

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows, magic sits at 0 and four pointers end at 20. Five int32s end at 40, two
// reserved fields at 48, and three int32s plus ioRatio at 64, where object lies. With user,
// uniqueID sits at 72, version at 76 and processReplacing at 80, and its 4 bytes plus 60 future
// bytes total 144.
static_assert(sizeof(AEffect) == 144, "AEffect size on 32-bit Windows");
static_assert(offsetof(AEffect, object) == 64, "AEffect::object offset");
static_assert(offsetof(AEffect, uniqueID) == 72, "AEffect::uniqueID offset");
static_assert(offsetof(AEffect, processReplacing) == 80, "AEffect::processReplacing offset");
#elif defined(__x86_64__) || defined(_M_X64)
// On x86-64 the same order gives: magic padded to 8, four 8-byte pointers to 40, five int32s to 60
// padded to 64, and two reserved fields to 80. Three int32s and ioRatio reach 96 for object, and
// user reaches 112 for uniqueID. version reaches 120 for processReplacing, then 128 plus 60 future
// bytes is padded to 192.
static_assert(sizeof(AEffect) == 192, "AEffect size on x86-64");
static_assert(offsetof(AEffect, object) == 96, "AEffect::object offset");
static_assert(offsetof(AEffect, uniqueID) == 112, "AEffect::uniqueID offset");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect::processReplacing offset");
#endif

// The field order is top, left, bottom, right.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
static_assert(sizeof(ERect) == 8, "ERect is four 16-bit values");

// Records the interface passes through without this code reading them.
struct VstEvents;
struct VstTimeInfo;
struct VstPinProperties;
struct VstOfflineTask;
struct VstAudioFile;
struct VstSpeakerArrangement;
struct VstVariableIo;
struct VstWindow;
struct VstParameterProperties;
typedef VstInt32 VstOfflineOption;

// Packs four characters into one integer with the first character in the top byte; the unsigned
// char step keeps characters above 127 from sign-extending. For example, 'V', 's', 't', 'P' gives
// 0x56737450.
constexpr VstInt32 fourCharCode(char a, char b, char c, char d) {
    return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

// The value hosts expect in the record's magic field.
constexpr VstInt32 kEffectMagic = fourCharCode('V', 's', 't', 'P');

// Documented sizes of the text buffers hosts hand in, terminator excluded.
enum VstStringLimits {
    // This 8-character limit bounds every parameter text helper in AudioEffect.
    kVstMaxParamStrLen = 8,
    kVstMaxProgNameLen = 24,
    kVstMaxEffectNameLen = 32,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
};

// The bit values are fixed by the interface, and setFlag ORs them into the record's flags or
// clears them.
enum VstAEffectFlags {
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,
    effFlagsExtHasBuffer = 1 << 11,
};

enum VstPlugCategory {
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
};

// The values are fixed by the interface, so they are numbered explicitly; callHost passes them to
// the host unchanged.
enum AudioMasterOpcodes {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterSetTime = 9,
    audioMasterTempoAt = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    // Width goes in index and height in value, as sizeWindow sends them.
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,
    audioMasterGetNextPlug = 21,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetSpeakerArrangement = 31,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,
    audioMasterCloseWindow = 40,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    // The later 2.x interface: a gesture on one parameter begins and ends (index).
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// Numbered implicitly from 0, so entries must not be inserted or reordered; the assert below
// checks two anchors.
enum AEffectOpcodes {
    effOpen = 0,
    effClose,
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effGetVu,
    effSetSampleRate,
    effSetBlockSize,
    effMainsChanged,
    effEditGetRect,
    effEditOpen,
    effEditClose,
    effEditDraw,
    effEditMouse,
    effEditKey,
    effEditIdle,
    effEditTop,
    effEditSleep,
    effIdentify,
    effGetChunk,
    effSetChunk,
    // AudioEffect::dispatcher handles 0 to 24, and AudioEffectX::dispatcher handles the opcodes
    // from here on.
    effProcessEvents,  // 25
    effCanBeAutomated,
    effString2Parameter,
    effGetNumProgramCategories,
    effGetProgramNameIndexed,
    effCopyProgram,
    effConnectInput,
    effConnectOutput,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effGetCurrentPosition,
    effGetDestinationBuffer,
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun,
    effProcessVarIo,
    effSetSpeakerArrangement,
    effSetBlockSizeAndSampleRate,
    effSetBypass,
    effGetEffectName,
    effGetErrorText,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific,
    effCanDo,
    effGetTailSize,
    effIdle,
    effGetIcon,
    effSetViewPosition,
    effGetParameterProperties,
    effKeysRequired,
    effGetVstVersion,  // 58
};
// Fails the build if an entry is added or removed before either anchor.
static_assert(effProcessEvents == 25 && effGetVstVersion == 58, "opcode numbering");

// The plug-in's entry point under both names hosts look for.
#if defined(_WIN32)
#define VST_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the entry point exported even when the build hides symbols by default.
#define VST_EXPORT extern "C" __attribute__((visibility("default")))
#endif
