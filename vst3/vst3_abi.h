// The VST 3 binary interface as this plug-in uses it (interface release 3.7.14): COM-like
// interfaces as abstract classes whose pure virtual methods are the vtable slots in order,
// and the plain records they exchange, declared here from the published layout. The static
// assertions at the end pin sizes and offsets for x86-64 (Linux and Windows) and 32-bit
// Windows, so a wrong declaration fails the build instead of a host.
//
// Rules the declarations keep: no data members and no virtual destructor in an interface,
// no overloaded virtual methods, methods in exactly the slot order; an interface extends
// only the one it is listed under (most extend FUnknown directly).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// Only 32-bit Windows builds give the interface methods __stdcall; elsewhere the macro is empty
// and the compiler's default convention applies.
#define VST3_CALL __stdcall
#else
#define VST3_CALL
#endif

namespace vst3 {

// --- basic types ---------------------------------------------------------------------------

typedef int8_t int8;
// These fixed-width names declare every field below, so each record has the same size on all the
// checked targets.
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
// TBool is one byte, a uint8 rather than a C++ bool.
typedef uint8 TBool;
// tresult carries the codes below; success is 0 and kResultFalse is 1 on every system.
typedef int32 tresult;
typedef char char8;
// char16_t keeps UTF-16 text at two bytes per unit on every system, which wchar_t does not.
typedef char16_t char16;
typedef char16 TChar;
// 128 UTF-16 units, 256 bytes: the fixed text buffer for names and titles in the records below.
typedef TChar String128[128];
// FIDString points either at a 16-byte binary id, compared with sameUid, or at a short C string
// such as the platform and view type names further down.
typedef const char8* FIDString;
typedef const char8* CString;
// TUID is an array of char, so a TUID parameter decays to a pointer and can go straight into
// sameUid.
typedef char TUID[16];

typedef uint32 ParamID;
// One double type serves both the normalised and the plain values passed through the controller's
// conversion methods.
typedef double ParamValue;
typedef double SampleRate;
typedef float Sample32;
typedef double Sample64;
// Sample positions are 64-bit.
typedef int64 TSamples;
// A speaker arrangement is a 64-bit mask; the empty, stereo and mono constants below are values of
// it.
typedef uint64 SpeakerArrangement;
typedef int32 MediaType;
typedef int32 BusDirection;
typedef int32 BusType;
typedef int32 IoMode;
typedef int32 UnitID;
typedef int32 ProgramListID;
typedef int16 CtrlNumber;
typedef int32 UCoord;

// --- result codes (their values differ between Windows and the other systems) -------------

#ifdef _WIN32
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
constexpr tresult kResultOk = 0;
// kResultTrue is the same code as kResultOk, so a yes and a success cannot be told apart;
// kResultFalse is a no that is not a failure.
constexpr tresult kResultTrue = kResultOk;
constexpr tresult kResultFalse = 1;
// Written as unsigned hex and cast, because each literal exceeds the int32 range; after the cast
// these failure codes are negative.
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
// Outside Windows the codes are small integers: kNoInterface is -1 and the other failures count up
// from 2, so a failure check there cannot go by the sign.
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = kResultOk;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif

// --- interface and class ids ------------------------------------------------------------------

// An id as sixteen bytes in memory, built from the four words it is written as. Windows
// lays out the first eight bytes as a COM GUID (l1 little-endian, then the high and the
// low half of l2, each little-endian); other systems store all four words big-endian.
struct Uid {
    // Plain bytes, so an id can be compared and copied into TUID fields byte for byte, as the
    // factory does with a 16-byte memcpy.
    char bytes[16];
};

constexpr char byteOf(uint32 word, int shift) { return static_cast<char>(static_cast<uint8>(word >> shift)); }

// A constexpr builder, so every id below is a compile-time constant whose bytes the static
// assertions at the end can check. Example: l2 = 0xF2D54301 fills bytes 4 to 7 with D5 F2 01 43 on
// Windows and with F2 D5 43 01 elsewhere.
constexpr Uid makeUid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
#ifdef _WIN32
    // Bytes 8 to 15 come out the same in both branches: l3 and l4 are always written most
    // significant byte first.
    return {{byteOf(l1, 0), byteOf(l1, 8), byteOf(l1, 16), byteOf(l1, 24), byteOf(l2, 16), byteOf(l2, 24),
             byteOf(l2, 0), byteOf(l2, 8), byteOf(l3, 24), byteOf(l3, 16), byteOf(l3, 8), byteOf(l3, 0),
             byteOf(l4, 24), byteOf(l4, 16), byteOf(l4, 8), byteOf(l4, 0)}};
#else
    // Every word goes most significant byte first, so the sixteen bytes read like the four words
    // written in sequence.
    return {{byteOf(l1, 24), byteOf(l1, 16), byteOf(l1, 8), byteOf(l1, 0), byteOf(l2, 24), byteOf(l2, 16),
             byteOf(l2, 8), byteOf(l2, 0), byteOf(l3, 24), byteOf(l3, 16), byteOf(l3, 8), byteOf(l3, 0),
             byteOf(l4, 24), byteOf(l4, 16), byteOf(l4, 8), byteOf(l4, 0)}};
#endif
}

// Sixteen-byte comparison: ids are binary, never text.
inline bool sameUid(const char* a, const Uid& b) {
    // A null pointer never matches. Otherwise exactly sixteen bytes are read from a, so it must
    // point at a whole id; no terminator is looked for, and zero bytes inside an id compare like
    // any other byte.
    if (!a) return false;
    for (int i = 0; i < 16; ++i) {
        if (a[i] != b.bytes[i]) return false;
    }
    return true;
}

// Every id below goes through makeUid, so its bytes follow the order of the system being built
// for.
constexpr Uid kFUnknownIid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
constexpr Uid kIPluginBaseIid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
constexpr Uid kIPluginFactoryIid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
constexpr Uid kIPluginFactory2Iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
constexpr Uid kIPluginFactory3Iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
constexpr Uid kIBStreamIid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
constexpr Uid kIComponentIid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
constexpr Uid kIAudioProcessorIid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
constexpr Uid kIProcessContextRequirementsIid = makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
constexpr Uid kIEditControllerIid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
constexpr Uid kIEditController2Iid = makeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
constexpr Uid kIComponentHandlerIid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
constexpr Uid kIConnectionPointIid = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
constexpr Uid kIHostApplicationIid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
constexpr Uid kIMessageIid = makeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
constexpr Uid kIAttributeListIid = makeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
constexpr Uid kIUnitInfoIid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
constexpr Uid kIMidiMappingIid = makeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
constexpr Uid kIParameterChangesIid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
constexpr Uid kIParamValueQueueIid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
constexpr Uid kIEventListIid = makeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
constexpr Uid kIPlugViewIid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
constexpr Uid kIPlugFrameIid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
constexpr Uid kIPlugViewContentScaleSupportIid = makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
constexpr Uid kIRunLoopIid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
constexpr Uid kIEventHandlerIid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
constexpr Uid kITimerHandlerIid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

// --- FUnknown and the plug-in base -------------------------------------------------------------

class FUnknown {
public:
    // The first three slots of every interface's vtable. In Factory's implementation,
    // queryInterface writes the interface for iid into obj with a reference added, or null with
    // kNoInterface.
    virtual tresult VST3_CALL queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 VST3_CALL addRef() = 0;
    // release returns the count after the drop; FUnknown declares no destructor, so any deletion
    // is up to the implementing class.
    virtual uint32 VST3_CALL release() = 0;
};

class IPluginBase : public FUnknown {
public:
    // Slots 3 and 4 for both the processor and the controller, which reach IPluginBase through
    // IComponent and IEditController.
    virtual tresult VST3_CALL initialize(FUnknown* context) = 0;
    virtual tresult VST3_CALL terminate() = 0;
};

// --- the factory ---------------------------------------------------------------------------------

struct PFactoryInfo {
    // Bit values that can be combined; the factory sets only kUnicode.
    enum { kNoFlags = 0, kClassesDiscardable = 1, kLicenseCheck = 2, kComponentNonDiscardable = 8, kUnicode = 16 };
    // Each field holds a C string that must fit with its terminator. The factory zeroes the whole
    // record before copying the vendor in, so url and email stay all zero bytes.
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

// The largest int32; the factory reports it as the cardinality of both classes.
constexpr int32 kManyInstances = 0x7FFFFFFF;

// The offsets 20 and 52 checked at the end follow from the 16-byte cid plus the 4-byte
// cardinality, then the 32-byte category.
struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

// Flags for the class records; the factory table gives kDistributable to the processor class and
// none to the controller.
enum ComponentFlags : uint32 { kDistributable = 1, kSimpleModeSupported = 2 };

// Opens with PClassInfo's fields unchanged, so classFlags sits at 116, right after name.
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// The same fields as PClassInfo2, but name, vendor, version and sdkVersion are UTF-16, 64 units or
// 128 bytes each, while category and subCategories stay 8-bit. The factory's toUtf16 calls pass
// 64, a count of units rather than a sizeof.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

// Slots 3 to 6 after FUnknown. IPluginFactory2 and IPluginFactory3 only append to this order,
// which is why the factory answers all four ids with one pointer.
class IPluginFactory : public FUnknown {
public:
    virtual tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 VST3_CALL countClasses() = 0;
    virtual tresult VST3_CALL getClassInfo(int32 index, PClassInfo* info) = 0;
    // cid picks the class and iid the interface wanted; both are 16-byte binary ids under the
    // FIDString type.
    virtual tresult VST3_CALL createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    // The last slot; the factory accepts the context and keeps nothing.
    virtual tresult VST3_CALL setHostContext(FUnknown* context) = 0;
};

// --- streams ---------------------------------------------------------------------------------------

class IBStream : public FUnknown {
public:
    // Origins for seek's mode: the start, the current position or the end.
    enum { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
    // read and write report the number of bytes actually moved through their last argument.
    virtual tresult VST3_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult VST3_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    // seek takes a 64-bit position and one of the three modes and writes the resulting position to
    // result; tell reports the position alone.
    virtual tresult VST3_CALL seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult VST3_CALL tell(int64* pos) = 0;
};

// --- the processor side ------------------------------------------------------------------------------

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
// Media type, direction and bus type travel as plain int32 values; these enums name the ones in
// use.
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
// Bits of BusInfo::flags.
enum BusFlags : uint32 { kDefaultActive = 1, kIsControlVoltage = 2 };

// Arrangements are masks of speaker bits, so the empty arrangement is 0 and stereo's 3 has two
// bits set.
constexpr SpeakerArrangement kSpeakerArrEmpty = 0;
constexpr SpeakerArrangement kSpeakerArrStereo = 3;        // L | R
constexpr SpeakerArrangement kSpeakerArrMono = 0x80000;    // M

// The 256-byte UTF-16 name starts at 12, after three int32 fields, which puts busType at 268 and
// flags at 272.
struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// IPluginBase's two methods come first, so getControllerClassId is slot 5 of the component's
// vtable.
class IComponent : public IPluginBase {
public:
    // Writes the class id of the matching controller into classId.
    virtual tresult VST3_CALL getControllerClassId(TUID classId) = 0;
    virtual tresult VST3_CALL setIoMode(IoMode mode) = 0;
    virtual int32 VST3_CALL getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult VST3_CALL getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult VST3_CALL activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult VST3_CALL setActive(TBool state) = 0;
    // The processor's state goes in and out through a host stream.
    virtual tresult VST3_CALL setState(IBStream* state) = 0;
    virtual tresult VST3_CALL getState(IBStream* state) = 0;
};

// The values symbolicSampleSize takes in ProcessSetup and ProcessData, choosing between the 32-bit
// and 64-bit buffers of AudioBusBuffers.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
// The values of processMode in the same records.
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
// A tail of 0 samples, a value for getTailSamples.
constexpr uint32 kNoTail = 0;

// Three int32 fields fill 12 bytes, and 4 bytes of padding put the double sampleRate at 16, for 24
// bytes with 8-byte alignment.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

// Which union member holds the channel pointers follows symbolicSampleSize: kSample32 means
// channelBuffers32. Padding after numChannels places silenceFlags at 8 and the pointers at 16, so
// the record is 24 bytes on both widths; a 4-byte pointer is padded out by the uint64's alignment.
struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags;
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// Four bytes, two notes and a 16-bit mask, so the fields after it in ProcessContext stay 4-byte
// aligned.
struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

// state is at 0, and padding moves sampleRate to 8. The 8-byte fields then run up to tempo at 72,
// the two signature fields fill 80 to 88, chord is at 88, the subframe offset at 92, frameRate at
// 96 and samplesToNextClock at 104, padded to 112.
struct ProcessContext {
    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

// One parameter's changes within a block: getPoint returns the sample offset and value of the
// point at index, and addPoint appends a point and reports its index.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID VST3_CALL getParameterId() = 0;
    virtual int32 VST3_CALL getPointCount() = 0;
    virtual tresult VST3_CALL getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult VST3_CALL addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

// One queue per changed parameter, indexed from 0 to getParameterCount() - 1.
class IParameterChanges : public FUnknown {
public:
    virtual int32 VST3_CALL getParameterCount() = 0;
    // Borrowed: the caller does not release the queue.
    virtual IParamValueQueue* VST3_CALL getParameterData(int32 index) = 0;
    // Returns the queue for id and writes its index through the reference.
    virtual IParamValueQueue* VST3_CALL addParameterData(const ParamID& id, int32& index) = 0;
};

// An effect without event buses never reads events; the record stays opaque here.
struct Event;

// Event is passed only by reference, which its opaque declaration allows.
class IEventList : public FUnknown {
public:
    virtual int32 VST3_CALL getEventCount() = 0;
    virtual tresult VST3_CALL getEvent(int32 index, Event& e) = 0;
    virtual tresult VST3_CALL addEvent(Event& e) = 0;
};

// On 64-bit targets five int32 fields end at 20, padding moves inputs to 24, and each pointer
// takes 8: inputParameterChanges is at 40, processContext at 72, size 80. On 32-bit Windows no
// padding is needed: inputs is at 20, processContext at 44, size 48.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    // Arrays of numInputs and numOutputs bus records.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// Eight slots after FUnknown's three, in this order; setupProcessing and process take their
// records by reference.
class IAudioProcessor : public FUnknown {
public:
    virtual tresult VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                 int32 numOuts) = 0;
    virtual tresult VST3_CALL getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 VST3_CALL getLatencySamples() = 0;
    virtual tresult VST3_CALL setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult VST3_CALL setProcessing(TBool state) = 0;
    virtual tresult VST3_CALL process(ProcessData& data) = 0;
    virtual uint32 VST3_CALL getTailSamples() = 0;
};

// Its single method returns a bit mask of the ProcessContext fields the processor asks for.
class IProcessContextRequirements : public FUnknown {
public:
    virtual uint32 VST3_CALL getProcessContextRequirements() = 0;
};

// --- the controller side -------------------------------------------------------------------------------

struct ParameterInfo {
    // Bits combined into ParameterInfo::flags.
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1,
        kIsReadOnly = 2,
        kIsWrapAround = 4,
        kIsList = 8,
        kIsHidden = 16,
        kIsProgramChange = 0x8000,
        kIsBypass = 0x10000,
    };
    // After id, three 256-byte texts put units at 516 and stepCount at 772. defaultNormalizedValue
    // at 776 is already 8-byte aligned, and unitId at 784 and flags at 788 make 792.
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// Bits for restartComponent, which can be combined in one call.
enum RestartFlags : int32 {
    kReloadComponent = 1,
    kIoChanged = 2,
    kParamValuesChanged = 4,
    kLatencyChanged = 8,
    kParamTitlesChanged = 16,
};

// The host's side of edits, in the order beginEdit, performEdit with normalised values, endEdit:
// the same order FuzzEditor keeps with the VST 2 effect.
class IComponentHandler : public FUnknown {
public:
    virtual tresult VST3_CALL beginEdit(ParamID id) = 0;
    virtual tresult VST3_CALL performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult VST3_CALL endEdit(ParamID id) = 0;
    virtual tresult VST3_CALL restartComponent(int32 flags) = 0;
};

// Declared ahead because createView returns it before its definition further down.
class IPlugView;

// IPluginBase's two methods first, then these thirteen in this order.
class IEditController : public IPluginBase {
public:
    virtual tresult VST3_CALL setComponentState(IBStream* state) = 0;
    virtual tresult VST3_CALL setState(IBStream* state) = 0;
    virtual tresult VST3_CALL getState(IBStream* state) = 0;
    virtual int32 VST3_CALL getParameterCount() = 0;
    virtual tresult VST3_CALL getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // Writes into a String128 of 128 UTF-16 units.
    virtual tresult VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult VST3_CALL getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue VST3_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue VST3_CALL getParamNormalized(ParamID id) = 0;
    virtual tresult VST3_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;
    // name is a view type such as kEditorViewType below, compared as text rather than as an id.
    virtual IPlugView* VST3_CALL createView(FIDString name) = 0;
};

class IHostApplication : public FUnknown {
public:
    // getName fills a String128. createInstance takes non-const TUIDs, unlike the factory's method
    // of the same name.
    virtual tresult VST3_CALL getName(String128 name) = 0;
    virtual tresult VST3_CALL createInstance(TUID cid, TUID iid, void** obj) = 0;
};

// Messages between the processor and the controller, on the UI thread: host objects, keys
// are ASCII identifiers.
typedef const char* AttrID;

// Values are stored by ASCII key. getString's size is in bytes, so a String128 buffer is passed as
// 256.
class IAttributeList : public FUnknown {
public:
    virtual tresult VST3_CALL setInt(AttrID id, int64 value) = 0;
    virtual tresult VST3_CALL getInt(AttrID id, int64& value) = 0;
    virtual tresult VST3_CALL setFloat(AttrID id, double value) = 0;
    virtual tresult VST3_CALL getFloat(AttrID id, double& value) = 0;
    virtual tresult VST3_CALL setString(AttrID id, const TChar* string) = 0;
    virtual tresult VST3_CALL getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult VST3_CALL setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // Hands back a pointer and a size instead of copying the data.
    virtual tresult VST3_CALL getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

class IMessage : public FUnknown {
public:
    virtual FIDString VST3_CALL getMessageID() = 0;
    virtual void VST3_CALL setMessageID(FIDString id) = 0;
    virtual IAttributeList* VST3_CALL getAttributes() = 0;
};

// Each side's connection point is connected to the other's, and notify carries a message across.
class IConnectionPoint : public FUnknown {
public:
    virtual tresult VST3_CALL connect(IConnectionPoint* other) = 0;
    virtual tresult VST3_CALL disconnect(IConnectionPoint* other) = 0;
    virtual tresult VST3_CALL notify(IMessage* message) = 0;
};

// Units and factory programs.
constexpr UnitID kRootUnitId = 0;
// The parent id of the root unit.
constexpr UnitID kNoParentUnitId = -1;
// The program list id of a unit without programs.
constexpr ProgramListID kNoProgramListId = -1;

// The name sits at 8 after two int32 ids, so programListId lands at 264 and the size at 268.
struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

// The name at 4 puts programCount at 260, for 264 bytes.
struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

// Twelve methods after FUnknown's three, in this order.
class IUnitInfo : public FUnknown {
public:
    virtual int32 VST3_CALL getUnitCount() = 0;
    virtual tresult VST3_CALL getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 VST3_CALL getProgramListCount() = 0;
    virtual tresult VST3_CALL getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    // Names are looked up by list id and program index and written as String128 UTF-16 text.
    virtual tresult VST3_CALL getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult VST3_CALL getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                             String128 attributeValue) = 0;
    virtual tresult VST3_CALL hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult VST3_CALL getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                  String128 name) = 0;
    virtual UnitID VST3_CALL getSelectedUnit() = 0;
    virtual tresult VST3_CALL selectUnit(UnitID unitId) = 0;
    virtual tresult VST3_CALL getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                           UnitID& unitId) = 0;
    virtual tresult VST3_CALL setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

// --- the editor --------------------------------------------------------------------------------------------

struct ViewRect {
    // Fields in the order left, top, right, bottom; width is right - left and height is bottom -
    // top.
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

// Platform type names, compared as C strings by isPlatformTypeSupported and attached: the X11 one
// comes with a window id as parent, and the HWND one with a window handle, as in the VST 2 editor.
constexpr char kPlatformTypeX11EmbedWindowID[] = "X11EmbedWindowID";
constexpr char kPlatformTypeHWND[] = "HWND";
constexpr char kEditorViewType[] = "editor";

class IPlugFrame;

// Twelve methods after FUnknown's three; the size methods pass ViewRect pointers.
class IPlugView : public FUnknown {
public:
    virtual tresult VST3_CALL isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult VST3_CALL attached(void* parent, FIDString type) = 0;
    virtual tresult VST3_CALL removed() = 0;
    virtual tresult VST3_CALL onWheel(float distance) = 0;
    virtual tresult VST3_CALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VST3_CALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VST3_CALL getSize(ViewRect* size) = 0;
    virtual tresult VST3_CALL onSize(ViewRect* newSize) = 0;
    virtual tresult VST3_CALL onFocus(TBool state) = 0;
    // Gives the view the host object through which it asks for a new size.
    virtual tresult VST3_CALL setFrame(IPlugFrame* frame) = 0;
    virtual tresult VST3_CALL canResize() = 0;
    virtual tresult VST3_CALL checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
public:
    // The view's request for a new size, sent with the view itself.
    virtual tresult VST3_CALL resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

// The host's scale for the view (2.0 = 200 %), on the view.
class IPlugViewContentScaleSupport : public FUnknown {
public:
    virtual tresult VST3_CALL setContentScaleFactor(float factor) = 0;
};

// The host's run loop on Linux: the editor's only way to get its events and timers.
class IEventHandler : public FUnknown {
public:
    virtual void VST3_CALL onFDIsSet(int fd) = 0;
};

class ITimerHandler : public FUnknown {
public:
    // Called at the period given to registerTimer.
    virtual void VST3_CALL onTimer() = 0;
};

class IRunLoop : public FUnknown {
public:
    // A handler is registered for a file descriptor and a timer for a period in milliseconds; each
    // is removed by its handler pointer alone.
    virtual tresult VST3_CALL registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult VST3_CALL unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult VST3_CALL registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult VST3_CALL unregisterTimer(ITimerHandler* handler) = 0;
};

// --- layout checks (measured on x86-64 Linux, 64-bit and 32-bit Windows) -----------------------------

static_assert(sizeof(TUID) == 16 && sizeof(Uid) == 16, "ids are sixteen bytes");
// 128 units of two bytes.
static_assert(sizeof(String128) == 256, "String128");
// Three text fields of 64 + 256 + 128 = 448 bytes, then the int32 flags.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448, "PFactoryInfo");
// A 16-byte cid, a 4-byte cardinality, a 32-byte category and a 64-byte name give 20, 52 and 116.
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52,
              "PClassInfo");
// After PClassInfo's 116 bytes: classFlags takes it to 120, subCategories to 248, vendor and
// version of 64 each to 376, and sdkVersion to 440.
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
                  offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, sdkVersion) == 376,
              "PClassInfo2");
// The 128-byte UTF-16 name fills 52 to 180; subCategories runs from 184 to 312; vendor, version
// and sdkVersion are 128 bytes each, at 312, 440 and 568, ending at 696.
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, classFlags) == 180 &&
                  offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, sdkVersion) == 568,
              "PClassInfoW");
// 3 × 4 + 256 = 268, then busType and flags.
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
                  offsetof(BusInfo, flags) == 272,
              "BusInfo");
// Three int32 fields.
static_assert(sizeof(RoutingInfo) == 12, "RoutingInfo");
// On a target that aligned a double in a record to 4 bytes, the record would come to 20 and this
// check would fail.
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16 && alignof(ProcessSetup) == 8,
              "ProcessSetup");
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
                  offsetof(AudioBusBuffers, channelBuffers32) == 16,
              "AudioBusBuffers");
#if UINTPTR_MAX > 0xFFFFFFFFu
// Pointer width picks the expected layout, traced at ProcessData above.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
                  offsetof(ProcessData, inputParameterChanges) == 40 && offsetof(ProcessData, processContext) == 72,
              "ProcessData (64-bit)");
#else
static_assert(sizeof(ProcessData) == 48 && offsetof(ProcessData, inputs) == 20 &&
                  offsetof(ProcessData, inputParameterChanges) == 28 && offsetof(ProcessData, processContext) == 44,
              "ProcessData (32-bit)");
#endif
// The offsets traced at ProcessContext above.
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, tempo) == 72 &&
                  offsetof(ProcessContext, frameRate) == 96 && offsetof(ProcessContext, samplesToNextClock) == 104,
              "ProcessContext");
// The offsets traced at ParameterInfo above.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, units) == 516 &&
                  offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
                  offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788,
              "ParameterInfo");
// Two int32 ids and a 256-byte name come before programListId.
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, programListId) == 264, "UnitInfo");
// One int32 id and a 256-byte name come before programCount.
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260, "ProgramListInfo");
// Four int32 fields.
static_assert(sizeof(ViewRect) == 16, "ViewRect");

// Both branches of result codes agree on these two; only the failure codes differ by system.
static_assert(kResultOk == 0 && kResultFalse == 1, "success is 0, a plain no is 1");
#ifdef _WIN32
static_assert(kNoInterface == static_cast<tresult>(0x80004002u), "Windows result codes");
#else
static_assert(kNoInterface == -1, "result codes of other systems");
#endif
// Pins values that the code writes into host records or compares against.
static_assert(kSpeakerArrStereo == 3 && kParamValuesChanged == 4 && PFactoryInfo::kUnicode == 16 &&
                  kManyInstances == 0x7FFFFFFF,
              "constants");
// Each flag is the single bit declared above.
static_assert(ParameterInfo::kCanAutomate == 1 && ParameterInfo::kIsReadOnly == 2 && ParameterInfo::kIsWrapAround == 4 &&
                  ParameterInfo::kIsList == 8 && ParameterInfo::kIsHidden == 16 &&
                  ParameterInfo::kIsProgramChange == 0x8000 && ParameterInfo::kIsBypass == 0x10000,
              "parameter flags");
#ifdef _WIN32
// Traced through makeUid with l1 = 0xE831FF31 and l2 = 0xF2D54301: bytes[0] is l1's low byte 31,
// bytes[3] its high byte E8, and bytes[4] is byteOf(l2, 16), D5.
static_assert(kIComponentIid.bytes[0] == '\x31' && kIComponentIid.bytes[3] == '\xE8' && kIComponentIid.bytes[4] == '\xD5',
              "COM byte order of ids on Windows");
#else
// Most significant first: bytes[0] is l1's high byte E8, bytes[3] its low byte 31, and bytes[4] is
// l2's high byte F2.
static_assert(kIComponentIid.bytes[0] == '\xE8' && kIComponentIid.bytes[3] == '\x31' && kIComponentIid.bytes[4] == '\xF2',
              "big-endian byte order of ids");
#endif

}  // namespace vst3
