// The VST 3 plug-in (argv[1], the binary inside the bundle) in a host of our own, with the
// VST 2.x build of the same effect (argv[2]) as the reference for its sound and texts and
// the CLAP build (argv[3], optional) as the other user of its state format: module
// entry points, factory and class records, interfaces and vtable slots, buses and
// arrangements, parameters and their texts, factory programs, the controller's values,
// state round trips and hostile states, bypass, the processing rules hosts and the format's
// validator rely on (state transitions, flushes, block sizes, rates, silence flags),
// automation at sample offsets, many instances and repeated loading.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <atomic>
#include <thread>

#include "tests/support/stress_support.h"
#endif

#include "effect/fuzz_params.h"
#include "effect/plugin_state.h"
#include "tests/clap/clap_test_host.h"
#include "tests/support/check.h"
#include "tests/support/golden_render.h"
#include "tests/support/state_bytes.h"
#include "tests/support/vst_reference.h"
#include "tests/vst3/vst3_test_host.h"

// On Linux (without sanitizers, which bring their own allocator) the test counts the heap
// calls its own thread makes while countingHeapCalls is set: process must make none.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VF_COUNT_HEAP_CALLS 1
extern "C" {
// glibc's own allocation functions. The replacements below forward to them, so counting a call
// never recurses into the counting malloc itself.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}
namespace {
// Per thread, so only calls made on the thread that sets it are counted. Allocations by the
// plug-in's other threads, or by the test's other threads, never add to heapCalls while the audio
// path runs here.
thread_local bool countingHeapCalls = false;
// Incremented only from a thread whose countingHeapCalls is set. testProcessAllocatesNothing sets
// it on its one thread, so no synchronisation is needed.
int heapCalls = 0;
// Called first by every replaced function, so an allocation and a free each count once, before the
// C library does the work.
void countHeapCall() {
    if (countingHeapCalls) ++heapCalls;
}
}  // namespace
extern "C" {
// Defining malloc and its relatives in the executable replaces the C library's for the whole
// process, including calls made from inside the loaded plug-in. A heap call made during process on
// the counting thread is therefore seen.
void* malloc(std::size_t n) {
    countHeapCall();
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
    countHeapCall();
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
    countHeapCall();
    return __libc_realloc(p, n);
}
// aligned_alloc takes (alignment, size), the same order as __libc_memalign, so the arguments pass
// through unchanged.
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    countHeapCall();
    return __libc_memalign(alignment, n);
}
// Counted like the others. The result is stored in *p and the status is returned, as
// posix_memalign's contract asks.
int posix_memalign(void** p, std::size_t alignment, std::size_t n) {
    countHeapCall();
    *p = __libc_memalign(alignment, n);
    // A zero-size request reports success even when no block came back, so *p may then be null
    // with 0 returned.
    return *p || n == 0 ? 0 : 12;  // ENOMEM
}
// Frees are counted too, so the audio-path test proves process neither takes nor gives back heap
// memory.
void free(void* p) {
    countHeapCall();
    __libc_free(p);
}
}
#endif

namespace {

using namespace vst3test;

// Set once from argv in main before any test runs. Each test opens its own Module from this path.
const char* gPluginPath = nullptr;
// The VST 2.x build, loaded through reference::VstReference wherever sound, texts, defaults or
// program names are compared.
const char* gVst2Path = nullptr;
// Null when no third argument is given. testClapState then returns at once and checks nothing.
const char* gClapPath = nullptr;
// After the effect's ten: the quality mode, the bypass and the program; their ids are also
// those of their records in a saved state.
constexpr ParamID kQuality = kNumParams;
// The ids run on from the ten effect parameters: with kNumParams ten, these are 10, 11 and 12, and
// kParamCount below is 13.
constexpr ParamID kBypass = kNumParams + 1;
constexpr ParamID kProgram = kNumParams + 2;
// The record ids the saved state uses for the three extras. The static_assert keeps them equal to
// the parameter ids, so savedValue can be called with either name.
constexpr uint32_t kQualityRecord = pluginstate::extraId(pluginstate::kQuality);
constexpr uint32_t kBypassRecord = pluginstate::extraId(pluginstate::kBypass);
constexpr uint32_t kProgramRecord = pluginstate::extraId(pluginstate::kProgram);
static_assert(kQualityRecord == kQuality && kBypassRecord == kBypass && kProgramRecord == kProgram, "ids");
constexpr int32 kParamCount = kNumParams + 3;
// Used both as "absent" from savedValue and as a hostile value given to setters, parsers and
// states.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Raised by every call to difference and printed at the end of main, so a run reports the worst
// gap from the VST 2.x build across all tests.
double gLargestDifference = 0.0;

// --- helpers ---------------------------------------------------------------------------------

std::string hex(const char* bytes, std::size_t n) {
    // Upper-case hex, two digits per byte in memory order. A 16-byte id becomes 32 characters,
    // comparable with the strings in kExpectedClasses.
    std::string s;
    char digits[3];
    for (std::size_t i = 0; i < n; ++i) {
        // Cast through unsigned char so a byte of 0x80 or more prints as two digits instead of a
        // sign-extended int. The buffer of three holds two digits and the terminator.
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
        s += digits;
    }
    return s;
}

// An ASCII text from a UTF-16 buffer of `capacity` units; "<unterminated>" without a 0.
std::string ascii(const char16* text, std::size_t capacity) {
    // Stops at the first 0 unit. Any unit at or above 0x80 becomes '?', so a text with non-ASCII
    // content never equals an expected ASCII string.
    std::string s;
    for (std::size_t i = 0; i < capacity; ++i) {
        if (text[i] == 0) return s;
        s += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    }
    // Reached only when no terminator lies within capacity. Callers compare against this marker to
    // catch a plug-in that filled the whole buffer.
    return "<unterminated>";
}

// Widens byte by byte. It is only given ASCII texts here, which the plug-in's parsers receive as
// UTF-16.
std::u16string utf16(const char* text) {
    std::u16string s;
    for (; *text; ++text) s += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return s;
}

// Only spaces are trimmed. An all-blank or empty string gives "". Example: " 65.0 " gives a=1,
// last non-blank 4, substr(1, 4) = "65.0".
std::string trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// "<refused>" keeps a failed call apart from an empty text. A text is read up to String128's 128
// units.
std::string valueText(IEditController* c, ParamID id, double v) {
    String128 text;
    if (c->getParamStringByValue(id, v, text) != kResultOk) return "<refused>";
    return ascii(text, 128);
}

// Exact comparison through memcmp, bit for bit: renderings must match to the last bit, not within
// a tolerance. The lengths of the left channels are compared first.
bool sameBits(const Stereo& a, const Stereo& b) {
    return a.left.size() == b.left.size() &&
           std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)) == 0 &&
           std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)) == 0;
}

// Largest difference between two renderings, also recorded for the summary.
double difference(const Stereo& a, const Stereo& b) {
    // Renderings of different lengths start at 1e30, so a length mismatch always shows as a huge
    // difference, whatever the samples say.
    double largest = a.left.size() == b.left.size() ? 0.0 : 1e30;
    for (std::size_t i = 0; i < a.left.size() && i < b.left.size(); ++i) {
        // The per-sample difference is the sum of both channels' absolute differences, taken in
        // double so the float subtraction loses nothing.
        const double d = std::fabs(double(a.left[i]) - b.left[i]) + std::fabs(double(a.right[i]) - b.right[i]);
        if (!(d <= largest)) largest = d;
    }
    // Only a larger result replaces the recorded maximum, so the summary line in main holds the
    // worst of all calls.
    if (largest > gLargestDifference) gLargestDifference = largest;
    return largest;
}

// Checks both channels, sample by sample. One NaN or infinity anywhere gives false.
bool allFinite(const Stereo& s) {
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
    }
    return true;
}

// The golden input's two channels, kept as vectors so tests can take sub-ranges and pointers into
// them.
struct Signal {
    std::vector<float> left, right;
};

// Copies golden::makeInput's first and second channels, so every test feeds the same deterministic
// input to the VST 3 and VST 2.x builds.
Signal testSignal() {
    const golden::Input in = golden::makeInput();
    return {in.first, in.second};
}

// The samples from `from` to the end of both channels. from must not exceed the signal's length.
Stereo slice(const Signal& in, std::size_t from) {
    return {std::vector<float>(in.left.begin() + static_cast<std::ptrdiff_t>(from), in.left.end()),
            std::vector<float>(in.right.begin() + static_cast<std::ptrdiff_t>(from), in.right.end())};
}

// Renders with the VST 2.x build in blocks taken in turn from `blocks`, repeating the list. The
// tests pass program -1 where they compare the defaults.
Stereo vst2Render(float rate, int program, const Signal& in, const std::vector<int>& blocks) {
    reference::VstReference vst(gVst2Path);
    Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.left.size())};
    CHECK(vst.loaded());
    if (!vst.loaded()) return out;
    vst.start(rate, program);
    std::size_t start = 0;
    // A zero-length entry moves on to the next size without a call. The last block is cut to what
    // remains. Example: blocks {0, 300, 650} over 1000 samples gives calls of 300, 650 and then
    // 50.
    for (std::size_t b = 0; start < in.left.size(); ++b) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blocks[b % blocks.size()]),
                                                             in.left.size() - start));
        if (n > 0) vst.process(&in.left[start], &in.right[start], &out.left[start], &out.right[start], n);
        start += static_cast<std::size_t>(n);
    }
    return out;
}

// The record of `id` in a saved state: its plain value, NaN when absent.
double savedValue(const std::vector<uint8_t>& state, uint32_t id) {
    // Layout: a 12-byte header, then 12-byte records, each a little-endian 4-byte id and the 8
    // little-endian bytes of a double. Only whole records are read, and the first record with the
    // id wins.
    for (std::size_t at = 12; at + 12 <= state.size(); at += 12) {
        uint32_t rid = 0;
        uint64_t bits = 0;
        for (int i = 0; i < 4; ++i) rid |= uint32_t(state[at + i]) << (8 * i);
        if (rid != id) continue;
        for (int i = 0; i < 8; ++i) bits |= uint64_t(state[at + 4 + i]) << (8 * i);
        double v;
        // memcpy turns the assembled bits into a double without aliasing. The result is the plain
        // value, such as dB, not the normalized one.
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    return kNaN;
}

// --- module, factory, classes ------------------------------------------------------------------

void testModuleEntryPoints() {
    // Each Module is its own load of the plug-in binary. The entry and exit calls below are
    // counted against that load.
    Module module(gPluginPath);
    CHECK(module.entryPointsFound());
    if (!module.entryPointsFound()) return;
    CHECK(!module.leave());  // more exits than entries: refused, harmless
    CHECK(module.enter());
    CHECK(module.enter());  // loaded twice by one process
    // Two calls on one load give one factory. Each call hands out its own reference, released at
    // the end of the block.
    IPluginFactory* f = module.getFactory();
    IPluginFactory* g = module.getFactory();
    CHECK(f && f == g);
    if (f) {
        // Every factory interface the plug-in claims must give back the very same object pointer,
        // compared as FUnknown.
        for (const Uid* iid : {&kFUnknownIid, &kIPluginFactoryIid, &kIPluginFactory2Iid, &kIPluginFactory3Iid}) {
            FUnknown* same = query<FUnknown>(f, *iid);
            CHECK(same == static_cast<FUnknown*>(f));
            if (same) same->release();
        }
        // obj starts as a non-null value, its own address, so the check proves a refused query
        // writes nullptr rather than leaving the slot alone.
        void* obj = &obj;
        CHECK(f->queryInterface(kIComponentIid.bytes, &obj) == kNoInterface && obj == nullptr);
        CHECK(f->queryInterface(kFUnknownIid.bytes, nullptr) != kResultOk);
        f->release();
        g->release();
    }
    // Two enters need two leaves. A third leave, with nothing left to balance, must be refused.
    CHECK(module.leave());
    CHECK(module.leave());
    CHECK(!module.leave());
}

// What each class record must say, by class index: the id as hex text in each platform's byte
// layout, the category, the name, the class flags and the subcategories.
struct ExpectedClass {
    const char* linuxBytes;
    const char* windowsBytes;
    const char* category;
    const char* name;
    uint32 flags;
    const char* subCategories;
};

// The ids as four words F64054F8 A5D949F3 85596941 E6234BFC and 45E411AC 4B214B06
// B7DC50FF 6C0F8FE0, laid out by hand for each platform.
const ExpectedClass kExpectedClasses[2] = {
    {"F64054F8A5D949F385596941E6234BFC", "F85440F6D9A5F34985596941E6234BFC", "Audio Module Class", "Velquard Fuzz", 1,
     "Fx|Distortion"},
    {"45E411AC4B214B06B7DC50FF6C0F8FE0", "AC11E445214B064BB7DC50FF6C0F8FE0", "Component Controller Class",
     "Velquard Fuzz Controller", 0, ""},
};

// Chooses the layout of the platform the test is built for, as hex() of the 16 id bytes shows it
// there.
std::string expectedCid(const ExpectedClass& c) {
#ifdef _WIN32
    return c.windowsBytes;
#else
    return c.linuxBytes;
#endif
}

void testFactoryRecords() {
    Module module(gPluginPath);
    // One factory, used for every record and for createInstance below.
    IPluginFactory* factory = module.open();
    CHECK(factory != nullptr);
    if (!factory) return;
    PFactoryInfo info;
    // 0x5A fill, so a field the plug-in never writes cannot pass as an expected empty or zero
    // value. The url and email checks then prove the empty texts were written.
    std::memset(&info, 0x5A, sizeof info);
    CHECK(factory->getFactoryInfo(&info) == kResultOk);
    CHECK(!std::strcmp(info.vendor, "Velquard Software") && info.url[0] == 0 && info.email[0] == 0);
    CHECK_EQ_INT(info.flags, PFactoryInfo::kUnicode);
    CHECK(factory->getFactoryInfo(nullptr) != kResultOk);
    CHECK_EQ_INT(factory->countClasses(), 2);

    // The extended factory adds getClassInfo2 and getClassInfoUnicode. This reference is released
    // at the end of the function.
    auto* factory3 = query<IPluginFactory3>(factory, kIPluginFactory3Iid);
    CHECK(factory3 != nullptr);
    if (!factory3) return;
    for (int32 i = 0; i < 2; ++i) {
        const ExpectedClass& e = kExpectedClasses[i];
        PClassInfo a;
        PClassInfo2 b;
        PClassInfoW w;
        std::memset(&a, 0x5A, sizeof a);
        std::memset(&b, 0x5A, sizeof b);
        std::memset(&w, 0x5A, sizeof w);
        CHECK(factory->getClassInfo(i, &a) == kResultOk);
        CHECK(factory3->getClassInfo2(i, &b) == kResultOk);
        CHECK(factory3->getClassInfoUnicode(i, &w) == kResultOk);
        // The narrow, extended and Unicode records must carry the same id, cardinality, category
        // and name for each class.
        CHECK(hex(a.cid, 16) == expectedCid(e) && hex(b.cid, 16) == expectedCid(e) && hex(w.cid, 16) == expectedCid(e));
        CHECK(a.cardinality == kManyInstances && b.cardinality == kManyInstances && w.cardinality == kManyInstances);
        CHECK(!std::strcmp(a.category, e.category) && !std::strcmp(b.category, e.category) &&
              !std::strcmp(w.category, e.category));
        CHECK(!std::strcmp(a.name, e.name) && !std::strcmp(b.name, e.name) && ascii(w.name, 64) == e.name);
        CHECK(b.classFlags == e.flags && w.classFlags == e.flags);
        CHECK(!std::strcmp(b.subCategories, e.subCategories) && !std::strcmp(w.subCategories, e.subCategories));
        CHECK(!std::strcmp(b.vendor, "Velquard Software") && ascii(w.vendor, 64) == "Velquard Software");
        CHECK(!std::strcmp(b.version, VF_VERSION) && ascii(w.version, 64) == VF_VERSION);
        CHECK(!std::strcmp(b.sdkVersion, "VST 3.7.14") && ascii(w.sdkVersion, 64) == "VST 3.7.14");
    }
    // Index 2 is one past the two classes. Negative and large indexes must be refused too.
    for (int32 bad : {2, -1, 1000}) {
        PClassInfo a;
        PClassInfo2 b;
        PClassInfoW w;
        CHECK(factory->getClassInfo(bad, &a) != kResultOk);
        CHECK(factory3->getClassInfo2(bad, &b) != kResultOk);
        CHECK(factory3->getClassInfoUnicode(bad, &w) != kResultOk);
    }
    CHECK(factory3->setHostContext(nullptr) == kResultOk);

    // createInstance takes sixteen-byte ids; unknown ones and missing interfaces give nothing.
    struct CreateCase {
        const Uid* cid;
        const Uid* iid;
        bool created;
    };
    // Differs from the processor's id, as written in kExpectedClasses, only in the last word, so a
    // factory that compared part of the id would wrongly create an object.
    const Uid unknown = makeUid(0xF64054F8, 0xA5D949F3, 0x85596941, 0xE6234BFD);
    const CreateCase cases[] = {
        {&vst3ids::kProcessorCid, &kIComponentIid, true},       {&vst3ids::kProcessorCid, &kIAudioProcessorIid, true},
        {&vst3ids::kProcessorCid, &kFUnknownIid, true},         {&vst3ids::kControllerCid, &kIEditControllerIid, true},
        {&vst3ids::kControllerCid, &kIUnitInfoIid, true},       {&vst3ids::kProcessorCid, &kIEditControllerIid, false},
        {&vst3ids::kControllerCid, &kIComponentIid, false},     {&unknown, &kIComponentIid, false},
        {&vst3ids::kProcessorCid, &kIPluginFactoryIid, false},
    };
    for (const CreateCase& c : cases) {
        // Preset to a non-null value each time, so every refusal must write nullptr.
        void* obj = &obj;
        const tresult result = factory->createInstance(c.cid->bytes, c.iid->bytes, &obj);
        CHECK((result == kResultOk) == c.created);
        CHECK((obj != nullptr) == c.created);
        // Only created objects are released, so each successful case leaves no reference behind.
        if (obj) static_cast<FUnknown*>(obj)->release();
    }
    void* obj = nullptr;
    // Null output, class or interface pointers must all be refused. obj stays nullptr for the two
    // that have somewhere to write.
    CHECK(factory->createInstance(vst3ids::kProcessorCid.bytes, kIComponentIid.bytes, nullptr) != kResultOk);
    CHECK(factory->createInstance(nullptr, kIComponentIid.bytes, &obj) != kResultOk && obj == nullptr);
    CHECK(factory->createInstance(vst3ids::kProcessorCid.bytes, nullptr, &obj) != kResultOk && obj == nullptr);
    factory3->release();
}

// A method called through its vtable slot, as a host compiled elsewhere calls it.
template <class Result, class... Args>
Result callSlot(void* object, int slot, Args... args) {
    using Method = Result(VST3_CALL*)(void*, Args...);
    // A COM-style object begins with a pointer to its table of methods. The slot's function is
    // called with the object as its first argument and VST3_CALL's convention. Slots count from 0,
    // with FUnknown's queryInterface, addRef and release in 0 to 2.
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Method>(table[slot])(object, args...);
}

void testInterfaces() {
    Module module(gPluginPath);
    Instance instance(module.open());
    CHECK(instance.ok());
    if (!instance.ok()) return;
    IComponent* component = instance.component();
    IEditController* controller = instance.controller();

    // One object identity per object, whichever interface is asked.
    FUnknown* viaComponent = query<FUnknown>(component, kFUnknownIid);
    FUnknown* viaProcessor = query<FUnknown>(instance.processor(), kFUnknownIid);
    CHECK(viaComponent && viaComponent == viaProcessor);
    if (viaComponent) viaComponent->release();
    if (viaProcessor) viaProcessor->release();
    auto* base = query<IPluginBase>(component, kIPluginBaseIid);
    CHECK(base != nullptr);
    if (base) base->release();
    auto* requirements = query<IProcessContextRequirements>(component, kIProcessContextRequirementsIid);
    CHECK(requirements != nullptr);
    if (requirements) {
        // Zero: the processor asks the host for none of the process context's optional fields.
        CHECK_EQ_INT(requirements->getProcessContextRequirements(), 0);
        requirements->release();
    }
    // Separate objects: the component is not the controller, nor the reverse.
    void* obj = &obj;
    CHECK(component->queryInterface(kIEditControllerIid.bytes, &obj) == kNoInterface && obj == nullptr);
    CHECK(controller->queryInterface(kIComponentIid.bytes, &obj) == kNoInterface && obj == nullptr);
    CHECK(component->queryInterface(nullptr, &obj) != kResultOk);
    CHECK(component->queryInterface(kIComponentIid.bytes, nullptr) != kResultOk);
    // addRef returns the new count and release the count after it, so release must give one less
    // than the addRef just before.
    const uint32 count = component->addRef();
    CHECK(component->release() == count - 1);

    TUID controllerId;
    // The component names the controller class by the id of class record 1, in the platform's
    // layout.
    CHECK(component->getControllerClassId(controllerId) == kResultOk);
    CHECK(hex(controllerId, 16) == expectedCid(kExpectedClasses[1]));

    // Slots: IComponent 7 getBusCount; IAudioProcessor 5 canProcessSampleSize, 6
    // getLatencySamples; IEditController 8 getParameterCount; IUnitInfo 5 getProgramListCount.
    CHECK_EQ_INT((callSlot<int32, MediaType, BusDirection>(component, 7, kAudio, kInput)), 1);
    CHECK_EQ_INT((callSlot<tresult, int32>(instance.processor(), 5, kSample32)), kResultTrue);
    CHECK_EQ_INT((callSlot<tresult, int32>(instance.processor(), 5, kSample64)), kResultFalse);
    CHECK_EQ_INT((callSlot<uint32>(instance.processor(), 6)), 0);
    CHECK_EQ_INT((callSlot<int32>(controller, 8)), kParamCount);
    auto* units = query<IUnitInfo>(controller, kIUnitInfoIid);
    CHECK(units != nullptr);
    if (units) {
        CHECK_EQ_INT((callSlot<int32>(units, 5)), 1);
        units->release();
    }
}

// --- buses and arrangements ---------------------------------------------------------------------

void testBuses() {
    Module module(gPluginPath);
    Instance instance(module.open());
    CHECK(instance.ok());
    if (!instance.ok()) return;
    IComponent* c = instance.component();
    IAudioProcessor* p = instance.processor();
    // One stereo audio bus each way and no event buses.
    CHECK_EQ_INT(c->getBusCount(kAudio, kInput), 1);
    CHECK_EQ_INT(c->getBusCount(kAudio, kOutput), 1);
    CHECK_EQ_INT(c->getBusCount(kEvent, kInput), 0);
    CHECK_EQ_INT(c->getBusCount(kEvent, kOutput), 0);
    for (BusDirection dir : {kInput, kOutput}) {
        BusInfo first, again;
        // Two different fill bytes: only if every byte is written, both times the same, can the
        // two results be equal under memcmp.
        std::memset(&first, 0x5A, sizeof first);
        std::memset(&again, 0xA5, sizeof again);
        CHECK(c->getBusInfo(kAudio, dir, 0, first) == kResultOk);
        CHECK(c->getBusInfo(kAudio, dir, 0, again) == kResultOk);
        CHECK(std::memcmp(&first, &again, sizeof first) == 0);  // every byte written, the same each time
        CHECK(first.mediaType == kAudio && first.direction == dir && first.channelCount == 2);
        CHECK(ascii(first.name, 128) == (dir == kInput ? "Stereo In" : "Stereo Out"));
        CHECK(first.busType == kMain && first.flags == kDefaultActive);
        // Index 1, index -1 and an event bus must be refused for each direction.
        CHECK(c->getBusInfo(kAudio, dir, 1, again) != kResultOk);
        CHECK(c->getBusInfo(kAudio, dir, -1, again) != kResultOk);
        CHECK(c->getBusInfo(kEvent, dir, 0, again) != kResultOk);
        // Bus 0 can be switched off and on again. Index 1 and event buses are refused.
        CHECK(c->activateBus(kAudio, dir, 0, 0) == kResultOk);
        CHECK(c->activateBus(kAudio, dir, 0, 1) == kResultOk);
        CHECK(c->activateBus(kAudio, dir, 1, 1) != kResultOk);
        CHECK(c->activateBus(kEvent, dir, 0, 1) != kResultOk);
        SpeakerArrangement arrangement = 0;
        CHECK(p->getBusArrangement(dir, 0, arrangement) == kResultTrue && arrangement == kSpeakerArrStereo);
        CHECK(p->getBusArrangement(dir, 1, arrangement) == kResultFalse);
    }
    // 7 is neither input nor output, so the count must be 0 rather than a refusal code.
    BusDirection badDirection = 7;
    CHECK_EQ_INT(c->getBusCount(kAudio, badDirection), 0);
    RoutingInfo in = {}, out = {};
    // Routing information is refused, as the plug-in has no event buses to route from.
    CHECK(c->getRoutingInfo(in, out) != kResultOk);

    // Stereo in and out only; anything else is refused and stereo stays.
    struct ArrangementCase {
        std::vector<SpeakerArrangement> ins, outs;
        bool accepted;
    };
    // Only one stereo input with one stereo output is accepted. Mono on either side, two inputs,
    // no input, a mask other than stereo's, or an empty arrangement are all refused.
    const ArrangementCase cases[] = {
        {{kSpeakerArrStereo}, {kSpeakerArrStereo}, true},
        {{kSpeakerArrMono}, {kSpeakerArrMono}, false},
        {{kSpeakerArrMono}, {kSpeakerArrStereo}, false},
        {{kSpeakerArrStereo}, {kSpeakerArrMono}, false},
        {{kSpeakerArrStereo, kSpeakerArrStereo}, {kSpeakerArrStereo}, false},
        {{}, {kSpeakerArrStereo}, false},
        {{0x3F}, {0x3F}, false},
        {{kSpeakerArrEmpty}, {kSpeakerArrEmpty}, false},
    };
    for (const ArrangementCase& a : cases) {
        std::vector<SpeakerArrangement> ins = a.ins, outs = a.outs;
        // An empty input list is passed as nullptr with count 0, as a host with nothing to offer
        // would pass it.
        const tresult result = p->setBusArrangements(ins.empty() ? nullptr : ins.data(), static_cast<int32>(ins.size()),
                                                     outs.data(), static_cast<int32>(outs.size()));
        CHECK((result == kResultTrue) == a.accepted);
        SpeakerArrangement now = 0;
        // After every case, accepted or refused, the input must still report stereo, so a refusal
        // leaves the arrangement as it was.
        CHECK(p->getBusArrangement(kInput, 0, now) == kResultTrue && now == kSpeakerArrStereo);
    }
    SpeakerArrangement stereo = kSpeakerArrStereo;
    // A null array with a count of 1 must be refused on either side.
    CHECK(p->setBusArrangements(nullptr, 1, &stereo, 1) == kResultFalse);
    CHECK(p->setBusArrangements(&stereo, 1, nullptr, 1) == kResultFalse);
    CHECK(p->canProcessSampleSize(kSample32) == kResultTrue);
    CHECK(p->canProcessSampleSize(kSample64) == kResultFalse);
    // 2 names neither 32-bit nor 64-bit samples.
    CHECK(p->canProcessSampleSize(2) == kResultFalse);
    CHECK_EQ_INT(p->getLatencySamples(), 0);
}

// --- parameters ---------------------------------------------------------------------------------

struct ExpectedParam {
    const char* title;
    const char* units;
    int32 steps;
    // The other defaults are exact normalized values: switches off or on, the first method,
    // Standard quality, bypass off, program 0.
    double defaultValue;  // NaN: the VST 2.x build's value at creation
    // The SDK's ParameterInfo flags: 1 kCanAutomate, 8 kIsList, 0x8000 kIsProgramChange, 0x10000
    // kIsBypass. steps is the SDK's stepCount: 2 gives Method three values, 8 gives the program
    // nine.
    int32 flags;
};

// Indexed by parameter id, which equals the index: the ten effect parameters, then Quality, Bypass
// and Program.
const ExpectedParam kExpectedParams[kParamCount] = {
    {"Amplify", "dB", 0, kNaN, 1},  {"Damping", "%", 0, kNaN, 1}, {"Gain", "dB", 0, kNaN, 1},
    {"Low", "dB", 0, kNaN, 1},      {"Middle", "dB", 0, kNaN, 1}, {"High", "dB", 0, kNaN, 1},
    {"Dis. EQ", "", 1, 0.0, 1},     {"Delay R.", "", 1, 1.0, 1},  {"Invert R", "", 1, 1.0, 1},
    {"Method", "", 2, 0.0, 1 | 8},  {"Quality", "", 1, 0.0, 1 | 8},   {"Bypass", "", 1, 0.0, 1 | 0x10000},
    {"Program", "", 8, 0.0, 1 | 8 | 0x8000},
};

void testParameterInfo() {
    Module module(gPluginPath);
    Instance instance(module.open());
    reference::VstReference vst(gVst2Path);
    CHECK(instance.ok() && vst.loaded());
    if (!instance.ok() || !vst.loaded()) return;
    IEditController* c = instance.controller();
    CHECK_EQ_INT(c->getParameterCount(), kParamCount);
    for (int32 i = 0; i < kParamCount; ++i) {
        const ExpectedParam& e = kExpectedParams[i];
        vst3::ParameterInfo info, again;
        // Two different fills compared with memcmp afterwards: every byte of the record must be
        // written, and the same both times.
        std::memset(&info, 0x5A, sizeof info);
        std::memset(&again, 0xA5, sizeof again);
        CHECK(c->getParameterInfo(i, info) == kResultOk);
        CHECK(c->getParameterInfo(i, again) == kResultOk);
        CHECK(std::memcmp(&info, &again, sizeof info) == 0);
        CHECK_EQ_INT(info.id, i);
        CHECK(ascii(info.title, 128) == e.title && ascii(info.shortTitle, 128) == e.title);
        CHECK(ascii(info.units, 128) == e.units);
        CHECK_EQ_INT(info.stepCount, e.steps);
        // For continuous parameters the default comes from the VST 2.x build just loaded, whose
        // values at creation are its defaults.
        const double expectedDefault = std::isnan(e.defaultValue) ? double(vst.parameter(i)) : e.defaultValue;
        CHECK(info.defaultNormalizedValue == expectedDefault);
        CHECK(c->getParamNormalized(static_cast<ParamID>(i)) == expectedDefault);
        CHECK_EQ_INT(info.unitId, kRootUnitId);
        CHECK_EQ_INT(info.flags, e.flags);
    }
    vst3::ParameterInfo info;
    // kParamCount is one past the last index.
    CHECK(c->getParameterInfo(kParamCount, info) != kResultOk);
    CHECK(c->getParameterInfo(-1, info) != kResultOk);
}

// Texts: the VST 2.x display of the same value (blanks trimmed, the method's whole name),
// and every such text read back to a value that shows it again.
void testParameterTexts() {
    Module module(gPluginPath);
    Instance instance(module.open());
    reference::VstReference vst(gVst2Path);
    CHECK(instance.ok() && vst.loaded());
    if (!instance.ok() || !vst.loaded()) return;
    IEditController* c = instance.controller();
    // The reference is started before any display is read, at the rate the texts are compared at.
    vst.start(44100.0f);
    // Includes 1/3 and values close to the Method's thirds, where stepped texts change.
    const float values[] = {0.0f, 0.1f, 0.25f, 1.0f / 3.0f, 0.5f, 0.77f, 0.9f, 1.0f};
    for (int i = 0; i < kNumParams; ++i) {
        for (float v : values) {
            vst.setParameter(i, v);
            const std::string expected = trim(vst.display(i));
            const std::string shown = valueText(c, static_cast<ParamID>(i), v);
            if (i == kMethod) {
                // The VST 2.x build shows at most the first eight characters of the Method's name.
                CHECK(shown.substr(0, 8) == expected);
                CHECK(shown == kMethodNames[methodIndexOf(v)]);
            } else {
                CHECK(shown == expected);
            }
            // Mismatches other than the Method's are printed with both texts, to show what
            // differs.
            if (shown != expected && i != kMethod)
                std::fprintf(stderr, "param %d at %g: '%s', VST 2.x '%s'\n", i, double(v), shown.c_str(), expected.c_str());
            // Each shown text must parse back to a value that shows the same text again. The value
            // itself may differ, for instance within a step.
            std::u16string typed = utf16(shown.c_str());
            double back = -1.0;
            // &typed[0] gives the u16string's buffer, which the language keeps 0-terminated, as
            // the plug-in's parser expects.
            CHECK(c->getParamValueByString(static_cast<ParamID>(i), &typed[0], back) == kResultOk);
            CHECK(valueText(c, static_cast<ParamID>(i), back) == shown);
        }
    }
    // Program p sits at p / 8.0, the first value of its step, and must show the VST 2.x build's
    // name for program p.
    for (int p = 0; p < kNumFactoryPrograms; ++p) CHECK(valueText(c, kProgram, p / 8.0) == vst.programName(p));
    CHECK(valueText(c, kBypass, 0.0) == "off" && valueText(c, kBypass, 1.0) == "on");

    struct TextCase {
        ParamID id;
        const char* text;
        bool accepted;
        double normalized;
    };
    // Amplify maps 0..1 linearly onto 30..100 dB, so "65 dB" is 0.5. Blanks and a missing unit are
    // accepted, a wrong unit or an out-of-range value refused. Method digits are indexes: "1" is
    // 0.5 of three values. Programs and Quality take names in any case, while a prefix of a name
    // is refused.
    const TextCase cases[] = {
        {kAmplify, "65 dB", true, 0.5},      {kAmplify, " 65.0 ", true, 0.5},  {kAmplify, "200 dB", false, 0},
        {kAmplify, "65 %", false, 0},        {kAmplify, "loud", false, 0},      {kAmplify, "", false, 0},
        {kAmplify, "nan", false, 0},         {kDamping, "35.0 %", true, 0.35},  {kDamping, "101", false, 0},
        {kGain, "-oo dB", true, 0.0},        {kGain, "-oo", true, 0.0},         {kLow, "-24.0 dB", true, 0.0},
        {kHigh, "24.5", false, 0},           {kDisEq, "on", true, 1.0},         {kDisEq, "OFF", true, 0.0},
        {kDelayRight, "maybe", false, 0},    {kMethod, "Plastique", true, 1.0}, {kMethod, "bright", true, 0.5},
        {kMethod, "1", true, 0.5},           {kMethod, "3", false, 0},          {kBypass, "on", true, 1.0},
        {kBypass, "Off", true, 0.0},         {kBypass, "half", false, 0},       {kProgram, "Blackout", true, 0.5},
        {kProgram, "x-bass", true, 0.75},    {kProgram, "Blackou", false, 0},   {kParamCount, "1", false, 0},
        {kQuality, "High", true, 1.0},       {kQuality, "standard", true, 0.0}, {kQuality, "2", false, 0},
    };
    for (const TextCase& t : cases) {
        std::u16string typed = utf16(t.text);
        double v = -1.0;
        const bool accepted = c->getParamValueByString(t.id, &typed[0], v) == kResultOk;
        CHECK(accepted == t.accepted);
        if (accepted != t.accepted) std::fprintf(stderr, "text '%s' for %u\n", t.text, t.id);
        // Values are compared only when the text was, rightly, accepted.
        if (accepted && t.accepted) CHECK(std::fabs(v - t.normalized) < 1e-6);
    }
    double v = 0.0;
    std::u16string accented = u"65 dB\u00e9";
    // A non-ASCII unit after an otherwise good text makes the whole text refused.
    CHECK(c->getParamValueByString(kAmplify, &accented[0], v) != kResultOk);
    std::u16string longText(300, u'6');
    // 300 units, more than a String128 holds, must be refused rather than cut short.
    CHECK(c->getParamValueByString(kAmplify, &longText[0], v) != kResultOk);
    CHECK(c->getParamValueByString(kAmplify, nullptr, v) != kResultOk);

    // Any value, however odd: never more than the String128 holds.
    for (ParamID id = 0; id <= ParamID(kParamCount); ++id) {
        for (double value : {-1e300, -1.0, 0.0, 0.5, 1.0, 2.0, 1e300, kNaN, std::numeric_limits<double>::infinity()}) {
            // 136 units: the 128 a String128 holds and 8 guard units set to a fill value. Any
            // write past unit 127 shows in the guard check.
            char16 buffer[136];
            for (char16& unit : buffer) unit = 0xBEEF;
            const tresult result = c->getParamStringByValue(id, value, buffer);
            CHECK((result == kResultOk) == (id < ParamID(kParamCount)));
            if (result == kResultOk) CHECK(ascii(buffer, 128) != "<unterminated>");
            for (int k = 128; k < 136; ++k) CHECK(buffer[k] == 0xBEEF);
        }
    }
}

// Plain values: the display's unit, linear in the normalized value; steps counted as hosts do.
void testPlainValues() {
    Module module(gPluginPath);
    Instance instance(module.open());
    CHECK(instance.ok());
    if (!instance.ok()) return;
    IEditController* c = instance.controller();
    struct PlainCase {
        ParamID id;
        double normalized, plain;
    };
    // Continuous parameters are linear: Amplify 30..100 dB, Gain 0..2, Low and High -24..24 dB.
    // Stepped ones take min(steps, floor(v × (steps + 1))). For Method 0.33 × 3 = 0.99 gives 0 and
    // 0.67 × 3 = 2.01 gives 2. For Program 0.99 × 9 = 8.91 gives 8. Normalized values outside 0..1
    // clamp.
    const PlainCase toPlain[] = {
        {kAmplify, 0.0, 30.0}, {kAmplify, 1.0, 100.0}, {kAmplify, 0.5, 65.0}, {kDamping, 0.35, 35.0},
        {kGain, 0.5, 1.0},     {kGain, 1.0, 2.0},      {kLow, 0.0, -24.0},    {kHigh, 1.0, 24.0},
        {kDisEq, 0.49, 0.0},   {kDisEq, 0.5, 1.0},     {kMethod, 0.33, 0.0},  {kMethod, 0.34, 1.0},
        {kMethod, 0.66, 1.0},  {kMethod, 0.67, 2.0},   {kMethod, 1.0, 2.0},   {kBypass, 1.0, 1.0},
        {kProgram, 0.5, 4.0},  {kProgram, 0.99, 8.0},  {kProgram, 1.0, 8.0},  {kAmplify, 2.0, 100.0},
        {kAmplify, -1.0, 30.0},
    };
    for (const PlainCase& t : toPlain) CHECK(std::fabs(c->normalizedParamToPlain(t.id, t.normalized) - t.plain) < 1e-12);
    // The reverse divides a step index by the step count: Method 1 is 1/2 and Program 4 is 4/8.
    // Plain values out of range clamp, and NaN gives 0.
    const PlainCase toNormalized[] = {
        {kAmplify, 0.5, 65.0}, {kGain, 0.5, 1.0},    {kMethod, 0.5, 1.0}, {kProgram, 0.5, 4.0},
        {kAmplify, 1.0, 1e9},  {kAmplify, 0.0, -5.0}, {kAmplify, 0.0, kNaN}, {kDisEq, 1.0, 1.0},
    };
    for (const PlainCase& t : toNormalized) CHECK(std::fabs(c->plainParamToNormalized(t.id, t.plain) - t.normalized) < 1e-12);
    // The round trip is exact only for continuous parameters. Stepped ones snap to their steps and
    // are skipped.
    for (ParamID id = 0; id < ParamID(kNumParams); ++id) {
        if (kExpectedParams[id].steps > 0) continue;
        for (double v = 0.0; v <= 1.0; v += 0.125) CHECK(std::fabs(c->plainParamToNormalized(id, c->normalizedParamToPlain(id, v)) - v) < 1e-12);
    }
    // An unknown id converts to 0 rather than failing, since the call has no result code.
    CHECK(c->normalizedParamToPlain(kParamCount, 0.5) == 0.0);
}

// The controller's copy: set by the host, never reported back; a program brings its values
// as the VST 2.x program change does, and the host is asked to read them again.
void testControllerValues() {
    Module module(gPluginPath);
    Instance instance(module.open());
    reference::VstReference vst(gVst2Path);
    CHECK(instance.ok() && vst.loaded());
    if (!instance.ok() || !vst.loaded()) return;
    IEditController* c = instance.controller();
    struct SetCase {
        ParamID id;
        double value;
        bool accepted;
        double after;
    };
    // NaN is refused and the previous 0.25 stays. Out-of-range values clamp to 0..1. A stepped
    // parameter keeps the exact value set: 0.6 for Method is not snapped.
    const SetCase cases[] = {
        {kAmplify, 0.25, true, 0.25}, {kAmplify, kNaN, false, 0.25}, {kAmplify, 1.5, true, 1.0},
        {kAmplify, -3.0, true, 0.0},  {kMethod, 0.6, true, 0.6},     {kBypass, 1.0, true, 1.0},
    };
    for (const SetCase& t : cases) {
        CHECK((c->setParamNormalized(t.id, t.value) == kResultOk) == t.accepted);
        CHECK(c->getParamNormalized(t.id) == t.after);
    }
    CHECK(c->setParamNormalized(kParamCount, 0.5) != kResultOk);
    // The top bit set: an id far past any parameter.
    CHECK(c->setParamNormalized(0x80000000u, 0.5) != kResultOk);
    CHECK(c->getParamNormalized(kParamCount) == 0.0);
    // The host's own setParamNormalized calls must never come back to it as edits or restart
    // requests.
    CHECK(instance.handler.edits.empty() && instance.handler.restarts.empty());

    vst.start(44100.0f);
    // Saved before the programs are chosen, for the comparison after the loop.
    const std::vector<uint8_t> processorState = instance.save();
    for (int p : {4, 1, 8, 0, 6, 5}) {
        CHECK(c->setParamNormalized(kProgram, p / 8.0) == kResultOk);
        vst.setProgram(p);
        for (int i = 0; i < kNumParams; ++i) {
            const double v = c->getParamNormalized(static_cast<ParamID>(i));
            // Continuous values must equal the VST 2.x build's program values exactly. Stepped
            // ones are compared through their first eight characters of text.
            if (kExpectedParams[i].steps == 0) CHECK(v == double(vst.parameter(i)));
            CHECK(valueText(c, static_cast<ParamID>(i), v).substr(0, 8) == trim(vst.display(i)));
        }
        CHECK(c->setParamNormalized(kAmplify, 0.125) == kResultOk);
        // p / 8.0 + 0.01 still floors to program p; for p = 8 it clamps to 1.0. A program is
        // applied only when the index changes, so the Amplify set just before survives.
        CHECK(c->setParamNormalized(kProgram, p / 8.0 + 0.01) == kResultOk);  // the same program: nothing new
        CHECK(c->getParamNormalized(kAmplify) == 0.125);
    }
    // Nothing is asked of the host from inside its own call.
    CHECK(instance.handler.edits.empty() && instance.handler.restarts.empty());
    CHECK(instance.save() == processorState);  // the processor hears of programs only through process

    // The handler is kept with a reference while set, and let go when replaced or at terminate.
    ComponentHandler other;
    CHECK(c->setComponentHandler(&other) == kResultOk);
    // Two references on the new handler, the test's and the controller's; the old handler is back
    // to the test's one.
    CHECK(other.refs == 2 && instance.handler.refs == 1);
    CHECK(c->terminate() == kResultOk);
    CHECK(other.refs == 1);
    // Initialized again and given back the instance's own handler, so the rest of the instance's
    // life runs with its usual setup.
    CHECK(c->initialize(&instance.context) == kResultOk);
    CHECK(c->setComponentHandler(&instance.handler) == kResultOk);
}

void testUnitsAndPrograms() {
    Module module(gPluginPath);
    Instance instance(module.open());
    reference::VstReference vst(gVst2Path);
    CHECK(instance.ok() && vst.loaded());
    if (!instance.ok() || !vst.loaded()) return;
    auto* units = query<IUnitInfo>(instance.controller(), kIUnitInfoIid);
    CHECK(units != nullptr);
    if (!units) return;
    vst.start(44100.0f);
    CHECK_EQ_INT(units->getUnitCount(), 1);
    UnitInfo unit;
    std::memset(&unit, 0x5A, sizeof unit);
    // One root unit named "Root", with no parent, owning program list 1.
    CHECK(units->getUnitInfo(0, unit) == kResultOk);
    CHECK(unit.id == kRootUnitId && unit.parentUnitId == kNoParentUnitId && ascii(unit.name, 128) == "Root");
    CHECK_EQ_INT(unit.programListId, 1);
    CHECK(units->getUnitInfo(1, unit) != kResultOk && units->getUnitInfo(-1, unit) != kResultOk);
    CHECK_EQ_INT(units->getProgramListCount(), 1);
    ProgramListInfo list;
    std::memset(&list, 0x5A, sizeof list);
    CHECK(units->getProgramListInfo(0, list) == kResultOk);
    // The only program list: id 1, with one entry per factory program.
    CHECK(list.id == 1 && ascii(list.name, 128) == "Factory Presets" && list.programCount == kNumFactoryPrograms);
    CHECK(units->getProgramListInfo(1, list) != kResultOk);
    for (int p = 0; p < kNumFactoryPrograms; ++p) {
        String128 name;
        CHECK(units->getProgramName(1, p, name) == kResultOk);
        CHECK(ascii(name, 128) == vst.programName(p));
    }
    String128 name;
    CHECK(units->getProgramName(1, kNumFactoryPrograms, name) != kResultOk);
    CHECK(units->getProgramName(1, -1, name) != kResultOk);
    // List id 0 does not exist, and a null name buffer is refused.
    CHECK(units->getProgramName(0, 0, name) != kResultOk);
    CHECK(units->getProgramName(1, 0, nullptr) != kResultOk);
    // The program records carry no extra attributes and no pitch names.
    CHECK(units->getProgramInfo(1, 0, "name", name) == kResultFalse);
    CHECK(units->hasProgramPitchNames(1, 0) == kResultFalse);
    CHECK_EQ_INT(units->getSelectedUnit(), kRootUnitId);
    CHECK(units->selectUnit(0) == kResultOk);
    // Preset to 5 so the refusal is seen not to depend on what the plug-in writes there.
    UnitID byBus = 5;
    CHECK(units->getUnitByBus(kAudio, kInput, 0, 0, byBus) == kResultFalse);
    units->release();
}

// --- state ---------------------------------------------------------------------------------------

// Every value the host can read: the processor's bytes and the controller's values.
struct Snapshot {
    // The processor's saved bytes and every controller value, so equality shows that nothing a
    // host can read has changed.
    std::vector<uint8_t> processor;
    std::vector<double> controller;
    bool operator==(const Snapshot& o) const { return processor == o.processor && controller == o.controller; }
};

Snapshot snapshot(Instance& instance) {
    Snapshot s{instance.save(), {}};
    for (int32 i = 0; i < kParamCount; ++i) s.controller.push_back(instance.controller()->getParamNormalized(ParamID(i)));
    return s;
}

// Normalized values in parameter order; index 9, Method, at 1.0 is its last value. They differ
// from program 5's, so a load that missed them would show.
const double kChosen[kNumParams] = {0.7, 0.1225, 0.3, 0.34, 0.69, 0.77, 1.0, 0.0, 0.0, 1.0};

void setChosen(Instance& instance, bool bypass) {
    ParameterChanges program;
    // Flushed on its own and first, because the program sets all ten values. The values flushed
    // after it then override them, while the program record stays 5.
    program.add(kProgram, 0, 5 / 8.0);  // first: a program replaces all ten values
    instance.flush(program);
    ParameterChanges values;
    for (int i = 0; i < kNumParams; ++i) values.add(ParamID(i), 0, kChosen[i]);
    values.add(kBypass, 0, bypass ? 1.0 : 0.0);
    instance.flush(values);
}

void testStateRoundTrip() {
    const Signal in = testSignal();
    Module module(gPluginPath);
    IPluginFactory* factory = module.open();
    Instance a(factory), b(factory);
    CHECK(a.ok() && b.ok());
    if (!a.ok() || !b.ok()) return;
    setChosen(a, false);

    // The CLAP plug-in's layout, two records longer; written and read in small pieces.
    const std::vector<uint8_t> saved = a.save(3);
    CHECK_EQ_INT(saved.size(), 12 + 12 * kParamCount);
    CHECK(saved == a.save());
    // The twelve header bytes are compared whole.
    CHECK(std::memcmp(saved.data(), "VQFZ\x01\0\0\0\x0D\0\0\0", 12) == 0);
    const uint32_t ids[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, kQualityRecord, kBypassRecord, kProgramRecord};
    // The low byte of each record's id, in the order expected: the ten parameters, then the three
    // extras.
    for (std::size_t i = 0; i < std::size(ids); ++i) CHECK_EQ_INT(saved[12 + 12 * i], ids[i]);
    for (int i = 0; i < kNumParams; ++i) {
        // The plain value is worked out through the other instance's controller. The tolerance is
        // relative, so a plain value of 0 must match exactly.
        const double expected = b.controller()->normalizedParamToPlain(ParamID(i), kChosen[i]);
        CHECK(std::fabs(savedValue(saved, ParamID(i)) - expected) <= 1e-5 * std::fabs(expected));
    }
    CHECK(savedValue(saved, kBypassRecord) == 0.0 && savedValue(saved, kProgramRecord) == 5.0);

    // Read in pieces of 5 and written again in pieces of 7, giving the same bytes.
    CHECK(b.load(saved, 5));
    CHECK(b.save(7) == saved);
    for (int i = 0; i < kNumParams; ++i) CHECK(std::fabs(b.controller()->getParamNormalized(ParamID(i)) - kChosen[i]) < 1e-6);
    CHECK(b.controller()->getParamNormalized(kProgram) == 5 / 8.0);
    CHECK(b.handler.restarts.empty());  // the host asked: nothing to re-read
    a.start(48000.0);
    b.start(48000.0);
    CHECK(sameBits(a.render(in.left, in.right, 64), b.render(in.left, in.right, 64)));

    // A state loaded while active sounds from the next block, as if it had been there before.
    Instance c(factory), d(factory);
    c.start(48000.0);
    CHECK(c.load(saved));
    CHECK(d.load(saved));
    d.start(48000.0);
    CHECK(sameBits(c.render(in.left, in.right, 64), d.render(in.left, in.right, 64)));

    // A CLAP state (no bypass or program record) and a state of bypass alone.
    Instance e(factory);
    // stateBytes(version, count, records): two records only. Everything absent takes its default,
    // such as Amplify's 65 dB, and Method's plain 1 is normalized 0.5.
    CHECK(e.load(stateBytes(1, 2, {{kHigh, -2.0}, {kMethod, 1.0}})));
    const std::vector<uint8_t> loaded = e.save();
    CHECK(savedValue(loaded, kHigh) == -2.0 && savedValue(loaded, kMethod) == 1.0 && savedValue(loaded, kAmplify) == 65.0);
    CHECK(savedValue(loaded, kBypassRecord) == 0.0 && savedValue(loaded, kProgramRecord) == 0.0);
    CHECK(e.controller()->getParamNormalized(kMethod) == 0.5);
    CHECK(e.load(stateBytes(1, 1, {{kBypassRecord, 1.0}})));
    // Each load starts from the defaults: High returns to 6 dB instead of keeping the -2 dB of the
    // state loaded before.
    CHECK(savedValue(e.save(), kBypassRecord) == 1.0 && savedValue(e.save(), kHigh) == 6.0);
    CHECK(e.controller()->getParamNormalized(kBypass) == 1.0);

    // Where the host's stream stands: written and read from there on, nothing after the
    // state is read, and no seeking.
    Stream positioned({'a', 'b', 'c'});
    // Three bytes already stand in the stream. The state must be appended after them, without
    // seeking back.
    positioned.position = 3;
    CHECK(a.component()->getState(&positioned) == kResultOk);
    CHECK(positioned.bytes.size() == 3 + saved.size() && std::equal(saved.begin(), saved.end(), positioned.bytes.begin() + 3));
    std::vector<uint8_t> framed = {'a', 'b', 'c'};
    framed.insert(framed.end(), saved.begin(), saved.end());
    // A byte after the state, which must stay unread: the position stops just past the state.
    framed.push_back('z');
    Stream embedded(framed);
    embedded.position = 3;
    CHECK(e.component()->setState(&embedded) == kResultOk);
    CHECK(embedded.position == 3 + saved.size() && embedded.seeks == 0);
    CHECK(e.save() == saved);
    CHECK(positioned.seeks == 0);
}

// One state format for both plug-ins: what the CLAP build saves, this one loads, value for
// value, with bypass off and the first program.
void testClapState() {
    // Without a CLAP path there is nothing to compare against.
    if (!gClapPath) return;
    claptest::Library library(gClapPath);
    claptest::Host clapHost;
    claptest::Instance clap(library.open(), clapHost, "com.velquard.fuzz");
    CHECK(clap.plugin() != nullptr);
    if (!clap.plugin()) return;
    claptest::InputEvents values;
    // The CLAP side takes plain values: dB, percent, and Method's last index 2.0.
    const double chosen[kNumParams] = {72.5, 12.25, 0.6, -7.5, 9.0, 13.0, 1.0, 0.0, 0.0, 2.0};
    for (int i = 0; i < kNumParams; ++i) values.add(0, static_cast<clap_id>(i), chosen[i]);
    clap.flush(values);
    const std::vector<uint8_t> clapState = clap.save();

    Module module(gPluginPath);
    Instance instance(module.open());
    CHECK(instance.ok() && instance.load(clapState));
    const std::vector<uint8_t> saved = instance.save();
    for (int i = 0; i < kNumParams; ++i) CHECK(std::fabs(savedValue(saved, ParamID(i)) - chosen[i]) < 1e-5);
    CHECK(savedValue(saved, kBypassRecord) == 0.0 && savedValue(saved, kProgramRecord) == 0.0);
    // The CLAP state's records are compared with the first records of this plug-in's state, which
    // has two more after them.
    CHECK(std::equal(clapState.begin() + 12, clapState.end(), saved.begin() + 12));  // the same records first
    library.close();
}

void testHostileStates() {
    Module module(gPluginPath);
    IPluginFactory* factory = module.open();
    Instance a(factory), c(factory);
    CHECK(a.ok() && c.ok());
    if (!a.ok() || !c.ok()) return;
    // a saves with bypass on and c is set differently, so any partial load of a's state into c
    // would show in its snapshot.
    setChosen(a, true);
    const std::vector<uint8_t> saved = a.save();
    setChosen(c, false);

    // Each must be refused by both sides: an empty or short header, an unknown version, no
    // records, non-finite or out-of-range values, unknown ids, duplicate records, and counts that
    // do not match the records that follow.
    std::vector<std::vector<uint8_t>> hostile = {
        {},
        {'V', 'Q', 'F'},
        stateBytes(2, kNumParams, {}),
        stateBytes(1, 0, {}),
        stateBytes(1, 1, {{kAmplify, kNaN}}),
        stateBytes(1, 1, {{kAmplify, std::numeric_limits<double>::infinity()}}),
        stateBytes(1, 1, {{kAmplify, 29.0}}),
        stateBytes(1, 1, {{kMethod, 3.0}}),
        stateBytes(1, 1, {{kBypassRecord, 2.0}}),
        stateBytes(1, 1, {{kBypassRecord, -1.0}}),
        stateBytes(1, 1, {{kBypassRecord, kNaN}}),
        stateBytes(1, 1, {{kProgramRecord, 9.0}}),
        stateBytes(1, 1, {{kProgramRecord, -1.0}}),
        stateBytes(1, 1, {{kNumParams + pluginstate::kNumExtras, 1.0}}),
        stateBytes(1, 1, {{0xFFFFFFFFu, 1.0}}),
        stateBytes(1, 2, {{kAmplify, 40.0}, {kAmplify, 50.0}}),
        stateBytes(1, 2, {{kBypassRecord, 1.0}, {kBypassRecord, 0.0}}),
        stateBytes(1, 0xFFFFFFFFu, {{kAmplify, 40.0}}),
        stateBytes(1, 65, {{kAmplify, 40.0}}),
        stateBytes(1, 2, {{kAmplify, 40.0}}),  // fewer records than counted
    };
    std::vector<uint8_t> garbage(4096);
    uint32_t seed = 99;
    // A linear congruential sequence from a fixed seed, with the top eight bits used, so the
    // garbage is the same on every run.
    for (uint8_t& byte : garbage) byte = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    hostile.push_back(garbage);
    std::vector<uint8_t> badMagic = saved;
    badMagic[0] = 'X';
    hostile.push_back(badMagic);
    // Every fifth cut of a valid state, from 1 byte to one short of whole.
    for (std::size_t cut = 1; cut < saved.size(); cut += 5) hostile.emplace_back(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut));

    const Snapshot before = snapshot(c);
    for (const auto& bytes : hostile) {
        Stream s1(bytes), s2(bytes);
        CHECK(c.component()->setState(&s1) == kResultFalse);
        CHECK(c.controller()->setComponentState(&s2) == kResultFalse);
    }
    // The same valid state through streams set with failAt at 0, 5 and 20. Any failure along the
    // way must fail the load as a whole.
    for (std::size_t failAt : {0u, 5u, 20u}) {
        Stream s1(saved), s2(saved);
        s1.failAt = s2.failAt = failAt;
        CHECK(c.component()->setState(&s1) != kResultOk);
        CHECK(c.controller()->setComponentState(&s2) != kResultOk);
    }
    CHECK(c.component()->setState(nullptr) != kResultOk);
    CHECK(c.controller()->setComponentState(nullptr) != kResultOk);
    // The refusals are all or nothing: the snapshot equals the one taken before any hostile load.
    CHECK(snapshot(c) == before);
    CHECK(c.handler.restarts.empty());

    // A stream that fails while the state is written.
    Stream full;
    full.failAt = 20;
    // A failing stream and a null stream must make getState report failure.
    CHECK(c.component()->getState(&full) != kResultOk);
    CHECK(c.component()->getState(nullptr) != kResultOk);
    // The controller's own state is empty and never refused.
    Stream empty;
    CHECK(c.controller()->getState(&empty) == kResultOk && empty.bytes.empty());
    CHECK(c.controller()->setState(&empty) == kResultOk);

    // The instance still works with the refused data behind it.
    CHECK(c.load(saved));
    CHECK(snapshot(c).processor == saved);
}

// --- bypass ------------------------------------------------------------------------------------------

// As the validator checks it: on through a flush and the controller, saved; off; the saved
// state loaded into both sides brings it back.
void testBypassPersistence() {
    const Signal in = testSignal();
    Module module(gPluginPath);
    Instance x(module.open());
    CHECK(x.ok() && x.start(44100.0));
    if (!x.ok()) return;
    ParameterChanges on;
    // Bypass is switched on in the processor through a flush and in the controller directly, as
    // the validator does on both sides.
    on.add(kBypass, 0, 1.0);
    CHECK(x.flush(on) == kResultOk);
    CHECK(x.controller()->setParamNormalized(kBypass, 1.0) == kResultOk);
    const std::vector<uint8_t> saved = x.save();
    Stream controllerState;
    // The controller's own state, empty here, is saved so it can be given back below along with
    // the component state.
    CHECK(x.controller()->getState(&controllerState) == kResultOk);
    ParameterChanges off;
    off.add(kBypass, 0, 0.0);
    CHECK(x.flush(off) == kResultOk);
    CHECK(x.controller()->setParamNormalized(kBypass, 0.0) == kResultOk);
    Stream component(saved), forController(saved), own(controllerState.bytes);
    CHECK(x.component()->setState(&component) == kResultOk);
    CHECK(x.controller()->setComponentState(&forController) == kResultOk);
    CHECK(x.controller()->setState(&own) == kResultOk);
    // Bypass returns through the component state given to the controller.
    CHECK(x.controller()->getParamNormalized(kBypass) == 1.0);
    Stereo out = x.render(in.left, in.right, 64);
    // While bypassed the output is the input, bit for bit.
    CHECK(sameBits(out, Stereo{in.left, in.right}));
}

// While on, the input passes unchanged (in place too), and changes still arrive; when it
// goes off at an offset the effect starts from silence, not from what it held before.
void testBypassSound() {
    const Signal in = testSignal();
    Module module(gPluginPath);
    IPluginFactory* factory = module.open();
    Instance y(factory), z(factory);
    CHECK(y.ok() && z.ok() && y.start(44100.0) && z.start(44100.0));
    if (!y.ok() || !z.ok()) return;
    // The first half is processed normally, so the effect holds state from it before bypass is
    // switched on.
    const std::size_t half = in.left.size() / 2;
    Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.left.size())};
    for (std::size_t at = 0; at < half; at += 64)
        y.process(&in.left[at], &in.right[at], &out.left[at], &out.right[at], 64);
    ParameterChanges on;
    on.add(kBypass, 0, 1.0);
    // Sent while bypassed, at offset 3. It must still take effect, which z's rendering below
    // assumes.
    on.add(kAmplify, 3, 0.9);
    Stereo inPlace{std::vector<float>(in.left.begin() + half, in.left.begin() + half + 64),
                   std::vector<float>(in.right.begin() + half, in.right.begin() + half + 64)};
    // In place: the input buffers are the output buffers, and must hold the unchanged input
    // afterwards.
    CHECK(y.process(inPlace.left.data(), inPlace.right.data(), inPlace.left.data(), inPlace.right.data(), 64, &on) == kResultOk);
    CHECK(std::memcmp(inPlace.left.data(), &in.left[half], 64 * sizeof(float)) == 0);
    CHECK(std::memcmp(inPlace.right.data(), &in.right[half], 64 * sizeof(float)) == 0);
    // Bypass goes off 17 frames into the next block. The first 17 frames still pass the input
    // unchanged.
    const std::size_t offAt = half + 64 + 17;
    ParameterChanges off;
    off.add(kBypass, 17, 0.0);
    CHECK(y.process(&in.left[half + 64], &in.right[half + 64], &out.left[half + 64], &out.right[half + 64], 64, &off) == kResultOk);
    CHECK(std::memcmp(&out.left[half + 64], &in.left[half + 64], 17 * sizeof(float)) == 0);
    for (std::size_t at = half + 128; at < in.left.size(); at += 64)
        y.process(&in.left[at], &in.right[at], &out.left[at], &out.right[at], 64);

    // z starts fresh with the Amplify change y took while bypassed, so matching it proves y
    // restarted from silence.
    ParameterChanges louder;
    louder.add(kAmplify, 0, 0.9);
    z.flush(louder);
    const Stereo tail = slice(in, offAt);
    Stereo expected{std::vector<float>(tail.left.size()), std::vector<float>(tail.left.size())};
    // z's first call is 64 - 17 = 47 frames, so its later 64-frame calls fall on y's block
    // boundaries from half + 128 on.
    z.process(tail.left.data(), tail.right.data(), expected.left.data(), expected.right.data(), 64 - 17);
    for (std::size_t at = 64 - 17; at < tail.left.size(); at += 64) {
        const int32 n = static_cast<int32>(std::min<std::size_t>(64, tail.left.size() - at));
        z.process(&tail.left[at], &tail.right[at], &expected.left[at], &expected.right[at], n);
    }
    CHECK(sameBits(slice(Signal{out.left, out.right}, offAt), expected));
}


// The quality mode: its latency (16 samples in High, none in Standard) follows the mode as
// the processor takes it, the controller tells the host when the mode changes
// (restartComponent with kLatencyChanged: once per change, not for the same mode again),
// the state carries it, and a state without it (an older one) loads as Standard.
void testQualityMode() {
    const Signal in = testSignal();
    Module module(gPluginPath);
    IPluginFactory* factory = module.open();
    Instance q(factory);
    CHECK(q.ok() && q.start(48000.0));
    if (!q.ok()) return;
    CHECK_EQ_INT(q.processor()->getLatencySamples(), 0);
    ParameterChanges high;
    high.add(kQuality, 0, 1.0);
    CHECK(q.flush(high) == kResultOk);
    CHECK_EQ_INT(q.processor()->getLatencySamples(), 16);
    // Cleared so only the two controller calls below are counted.
    q.handler.restarts.clear();
    CHECK(q.controller()->setParamNormalized(kQuality, 1.0) == kResultOk);
    // 0.9 floors to the same High mode as 1.0, so no second restart is asked for.
    CHECK(q.controller()->setParamNormalized(kQuality, 0.9) == kResultOk);  // the same mode
    CHECK(q.handler.restarts.size() == 1 && q.handler.restarts[0] == kLatencyChanged);

    // A switch inside a block, both ways: the output stays finite and bounded.
    Stereo out{std::vector<float>(512), std::vector<float>(512)};
    ParameterChanges both;
    // Standard from frame 100, High again from frame 300. The block ends in High, so the latency
    // stays 16.
    both.add(kQuality, 100, 0.0);
    both.add(kQuality, 300, 1.0);
    CHECK(q.process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), 512, &both) == kResultOk);
    bool bounded = true;
    for (float v : out.left) bounded = bounded && std::isfinite(v) && std::fabs(v) < 100.0f;
    CHECK(bounded);
    CHECK_EQ_INT(q.processor()->getLatencySamples(), 16);

    const std::vector<uint8_t> saved = q.save();
    CHECK(savedValue(saved, kQualityRecord) == 1.0);
    Instance r(factory);
    CHECK(r.ok() && r.load(saved));
    // The load is taken only with the next block, so the latency still reads the old mode.
    CHECK_EQ_INT(r.processor()->getLatencySamples(), 0);  // taken with the next block
    CHECK(r.start(48000.0));
    CHECK_EQ_INT(r.processor()->getLatencySamples(), 16);
    CHECK(r.controller()->getParamNormalized(kQuality) == 1.0);
    // Loading a state whose mode differs from the controller's asks the host to re-read the
    // latency.
    CHECK(!r.handler.restarts.empty() && r.handler.restarts.back() == kLatencyChanged);
    // A state with no Quality record. The empty flush makes the processor take the loaded values.
    CHECK(r.load(stateBytes(1, 1, {{kHigh, -2.0}})));
    ParameterChanges none;
    CHECK(r.flush(none) == kResultOk);
    CHECK_EQ_INT(r.processor()->getLatencySamples(), 0);
    CHECK(r.controller()->getParamNormalized(kQuality) == 0.0);
}

// Connected through IConnectionPoint (as most hosts connect the two), the controller tells
// the processor of a quality switch before it asks the host to restart: a host that reads
// the latency inside restartComponent, before any block, gets the new mode's. Messages the
// processor does not know are refused, and the connection keeps one peer.
void testQualitySwitchReachesTheProcessorBeforeTheRestart() {
    Module module(gPluginPath);
    IPluginFactory* factory = module.open();
    // true: the instance whose component and controller are connected through IConnectionPoint,
    // which the checks below rely on.
    Instance q(factory, true);
    CHECK(q.ok() && q.start(44100.0));
    if (!q.ok()) return;
    std::vector<int32> latencies;
    // Reads the latency inside the restart request, as a host may, before any block is processed.
    q.handler.onRestart = [&](int32 flags) {
        if (flags & kLatencyChanged) latencies.push_back(static_cast<int32>(q.processor()->getLatencySamples()));
    };
    CHECK(q.controller()->setParamNormalized(kQuality, 1.0) == kResultOk);
    CHECK(q.controller()->setParamNormalized(kQuality, 0.0) == kResultOk);
    // 16 after switching to High and 0 after switching back: each time the processor already knew
    // the new mode.
    CHECK(latencies == std::vector<int32>({16, 0}));
    // One message per mode switch passed between the two sides.
    CHECK_EQ_INT(static_cast<int>(q.context.messages.size()), 2);

    IConnectionPoint* point = query<IConnectionPoint>(q.component(), kIConnectionPointIid);
    CHECK(point != nullptr);
    if (!point) return;
    Message other;
    other.setMessageID("SomethingElse");
    other.attributes.setInt("on", 1);
    CHECK(point->notify(&other) == kResultFalse);
    CHECK(point->notify(nullptr) == kResultFalse);
    Message noValue;
    // The id of the quality message but no value attribute: refused, and the latency stays 0.
    noValue.setMessageID(q.context.messages[0]->id.c_str());
    CHECK(point->notify(&noValue) == kResultFalse);
    CHECK_EQ_INT(q.processor()->getLatencySamples(), 0);
    // The connection already has its peer; disconnecting a point that is not the peer, or
    // connecting to null, is an invalid argument.
    CHECK(point->connect(point) == kResultFalse);  // already connected
    CHECK(point->disconnect(point) == kInvalidArgument);
    CHECK(point->connect(nullptr) == kInvalidArgument);
    point->release();

    // Unconnected, the processor learns the mode from the next block, as before.
    Instance u(factory);
    CHECK(u.ok() && u.start(44100.0));
    CHECK(u.controller()->setParamNormalized(kQuality, 1.0) == kResultOk);
    CHECK_EQ_INT(u.processor()->getLatencySamples(), 0);
}

// --- sound against the VST 2.x build ------------------------------------------------------------

void testDefaultsAndPrograms() {
    const Signal in = testSignal();
    Module module(gPluginPath);
    IPluginFactory* factory = module.open();
    for (double rate : {44100.0, 96000.0}) {
        {
            Instance instance(factory);
            CHECK(instance.start(rate));
            // The defaults at each rate, rendered in 64-frame blocks, must equal the VST 2.x
            // build's output exactly.
            const double d = difference(instance.render(in.left, in.right, 64), vst2Render(float(rate), -1, in, {64}));
            CHECK(d == 0.0);
            std::printf("defaults at %g Hz: largest difference from the VST 2.x build %g\n", rate, d);
        }
        for (int program = 0; program < kNumFactoryPrograms; ++program) {
            Instance instance(factory);
            CHECK(instance.start(rate));
            ParameterChanges choice;
            // Program p at p / 8.0, rendered in 100-frame blocks, against the VST 2.x build
            // started on the same program.
            choice.add(kProgram, 0, program / 8.0);
            CHECK(instance.flush(choice) == kResultOk);
            const double d = difference(instance.render(in.left, in.right, 100), vst2Render(float(rate), program, in, {100}));
            CHECK(d == 0.0);
            if (d != 0.0) std::printf("program %d at %g Hz: largest difference %g\n", program, rate, d);
        }
    }
}

// A program chosen in process: the processor reports the ten values it took as its own
// changes, at the program's offset, the values the controller shows for that program; the
// same program again reports nothing.
void testProgramReported() {
    const Signal in = testSignal();
    Module module(gPluginPath);
    // shown is a second instance whose controller gives the values each program should bring.
    Instance instance(module.open()), shown(module.open());
    CHECK(instance.ok() && shown.ok() && instance.start(44100.0));
    if (!instance.ok() || !shown.ok()) return;
    std::vector<float> l(64), r(64);
    for (int p : {6, 2}) {
        CHECK(shown.controller()->setParamNormalized(kProgram, p / 8.0) == kResultOk);
        ParameterChanges choice, reported;
        choice.add(kProgram, 10, p / 8.0);
        // Chosen at offset 10: every one of the ten values must be reported once, at that same
        // offset, equal to what the controller shows for the program.
        CHECK(instance.process(in.left.data(), in.right.data(), l.data(), r.data(), 64, &choice, 0, &reported) == kResultOk);
        CHECK_EQ_INT(reported.queueCount(), kNumParams);
        for (int i = 0; i < kNumParams; ++i) {
            const auto points = reported.pointsOf(ParamID(i));
            CHECK(points.size() == 1 && points[0].first == 10);
            if (points.size() == 1) CHECK(points[0].second == shown.controller()->getParamNormalized(ParamID(i)));
        }
        ParameterChanges again, nothing;
        again.add(kProgram, 0, p / 8.0);
        // The program already chosen, again: nothing is reported.
        CHECK(instance.flush(again, &nothing) == kResultOk);
        CHECK_EQ_INT(nothing.queueCount(), 0);
    }
    ParameterChanges flushed, reported;
    flushed.add(kProgram, 0, 1.0);
    // Program 8, different from the last one chosen, flushed without audio: its values are
    // reported at offset 0.
    CHECK(instance.flush(flushed, &reported) == kResultOk);
    CHECK(reported.queueCount() == std::size_t(kNumParams) && reported.pointsOf(kAmplify).size() == 1);
    CHECK(reported.pointsOf(kAmplify)[0].first == 0);
}

struct Change {
    uint32_t frame;
    ParamID id;
    // A program change keeps the program's number here; the VST 3 side divides it by 8 for the
    // normalized value.
    float normalized;  // for the program: the program's number
};

// A change every 37 frames through every parameter and the values each takes, a second one
// at the same offset now and then, and a program change every 333 frames (never the one
// already chosen, which the VST 2.x build would load again).
std::vector<Change> automation(std::size_t frames) {
    // Values by parameter kind: six for continuous ones, two for switches, three for the Method.
    // Each parameter meets them in turn over the rounds.
    static const float continuous[] = {0.8f, 0.1f, 0.55f, 1.0f, 0.0f, 0.3f};
    static const float switches[] = {1.0f, 0.0f};
    static const float methods[] = {0.5f, 1.0f, 0.0f};
    std::vector<Change> changes;
    int step = 0, program = 0;
    // Frames 5, 42, 79 and so on, one parameter per step. Step 3 at frame 116 also sets parameter
    // 6 to 0. Step 8 at frame 301 chooses program 4.
    for (uint32_t frame = 5; frame < frames; frame += 37, ++step) {
        const int param = step % kNumParams;
        float v;
        switch (kParameterInfo[param].kind) {
            case ParameterKind::toggle: v = switches[(step / kNumParams) % 2]; break;
            case ParameterKind::selector: v = methods[(step / kNumParams) % 3]; break;
            default: v = continuous[(step / kNumParams) % 6]; break;
        }
        changes.push_back({frame, ParamID(param), v});
        if (step % 7 == 3) changes.push_back({frame, ParamID((param + 3) % kNumParams), 0.0f});
        if (step % 9 == 8) {
            // The program advances by 4 each time, which the comment above relies on to never
            // choose the current one again.
            program = (program + 4) % kNumFactoryPrograms;
            changes.push_back({frame, kProgram, float(program)});
        }
    }
    return changes;
}

// VST 3: points inside blocks of `block` frames. VST 2.x: the same changes between calls cut
// at the block boundaries and at the changes, passed on only when they change something.
void testAutomationAtOffsets(int32 block) {
    const Signal in = testSignal();
    const std::vector<Change> changes = automation(in.left.size());
    const uint32_t total = static_cast<uint32_t>(in.left.size());

    Module module(gPluginPath);
    Instance instance(module.open());
    CHECK(instance.ok() && instance.start(44100.0, block));
    if (!instance.ok()) return;
    Stereo vst3out{std::vector<float>(total), std::vector<float>(total)};
    std::size_t next = 0;
    int unread = 0;
    // Every change that falls inside the block goes in as a point at its offset from the block's
    // start.
    for (uint32_t start = 0; start < total; start += uint32_t(block)) {
        const uint32_t n = std::min<uint32_t>(uint32_t(block), total - start);
        ParameterChanges points;
        for (; next < changes.size() && changes[next].frame < start + n; ++next) {
            const Change& c = changes[next];
            points.add(c.id, int32(c.frame - start), c.id == kProgram ? c.normalized / 8.0 : double(c.normalized));
        }
        CHECK(instance.process(&in.left[start], &in.right[start], &vst3out.left[start], &vst3out.right[start], int32(n),
                               &points) == kResultOk);
        // unreadPoints counts points the plug-in left unread. Over the whole run it must be zero.
        unread += points.unreadPoints();
    }
    CHECK_EQ_INT(unread, 0);

    reference::VstReference vst(gVst2Path);
    CHECK(vst.loaded());
    if (!vst.loaded()) return;
    vst.start(44100.0f);
    Stereo ref{std::vector<float>(total), std::vector<float>(total)};
    next = 0;
    for (uint32_t start = 0; start < total; start += uint32_t(block)) {
        const uint32_t end = std::min<uint32_t>(start + uint32_t(block), total);
        uint32_t at = start;
        while (at < end) {
            // Every change due at or before `at` is applied before the next stretch, including
            // several at the same frame. Values already in effect are not sent again.
            for (; next < changes.size() && changes[next].frame <= at; ++next) {
                const Change& c = changes[next];
                if (c.id == kProgram) vst.setProgram(int(c.normalized));
                else if (c.normalized != vst.parameter(int(c.id))) vst.setParameter(int(c.id), c.normalized);
            }
            // The stretch ends at the next change inside the block, or at the block's end. Example
            // with blocks of 64 and a change at frame 116: block 64 runs 64 to 116, applies the
            // change, then runs 116 to 128.
            const uint32_t stop = next < changes.size() && changes[next].frame < end ? changes[next].frame : end;
            vst.process(&in.left[at], &in.right[at], &ref.left[at], &ref.right[at], int(stop - at));
            at = stop;
        }
    }
    const double d = difference(vst3out, ref);
    // Both sides must agree bit for bit, whatever block size is used.
    CHECK(sameBits(vst3out, ref));
    std::printf("automation in blocks of %d: largest difference from the VST 2.x build %g\n", block, d);

    // The changes matter: without them the output differs.
    Instance still(module.open());
    still.start(44100.0, block);
    // An instance without the changes must differ, so the comparison above really tested them.
    CHECK(!sameBits(still.render(in.left, in.right, block), vst3out));
}

// Random block sizes, 0 among them, give the VST 2.x build's output for the same calls.
void testVariableBlocks() {
    const Signal in = testSignal();
    std::vector<int> blocks = {0};
    uint32_t seed = 7;
    // A linear congruential sequence from a fixed seed: 40 sizes from 0 to 699 after a leading 0.
    for (int i = 0; i < 40; ++i) blocks.push_back(static_cast<int>(((seed = seed * 1664525u + 1013904223u) >> 8) % 700));
    Module module(gPluginPath);
    Instance instance(module.open());
    // The maximum block of 8192 covers the largest size drawn.
    CHECK(instance.ok() && instance.start(44100.0, 8192));
    if (!instance.ok()) return;
    Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.left.size())};
    std::size_t start = 0;
    for (std::size_t b = 0; start < in.left.size(); ++b) {
        const int32 n = static_cast<int32>(std::min<std::size_t>(static_cast<std::size_t>(blocks[b % blocks.size()]),
                                                                 in.left.size() - start));
        CHECK(instance.process(&in.left[start], &in.right[start], &out.left[start], &out.right[start], n) == kResultOk);
        start += static_cast<std::size_t>(n);
    }
    // The same size list goes to the VST 2.x build, so both see the very same calls.
    CHECK(sameBits(out, vst2Render(44100.0f, -1, in, blocks)));
}

// --- processing rules -------------------------------------------------------------------------------

// The validator's state transitions, and calls out of the usual order.
void testStateTransitions() {
    const Signal in = testSignal();
    Module module(gPluginPath);
    IPluginFactory* factory = module.open();
    {
        // Never set up or activated: switching processing and activation off must still be
        // accepted.
        Instance never(factory);
        CHECK(never.ok());
        if (!never.ok()) return;
        CHECK(never.processor()->setProcessing(0) == kResultOk);
        CHECK(never.component()->setActive(0) == kResultOk);
    }
    Instance instance(factory), fresh(factory);
    IComponent* c = instance.component();
    IAudioProcessor* p = instance.processor();
    // Set up, activate, deactivate, buses off, terminate and initialize again, four times. Only
    // the first two rounds switch the buses back on.
    for (int round = 0; round < 4; ++round) {
        ProcessSetup setup = {kRealtime, kSample32, 8192, 44100.0};
        CHECK(p->setupProcessing(setup) == kResultOk);
        CHECK(c->setActive(1) == kResultOk);
        CHECK(c->setActive(0) == kResultOk);
        CHECK(c->activateBus(kAudio, kInput, 0, 0) == kResultOk && c->activateBus(kAudio, kOutput, 0, 0) == kResultOk);
        CHECK(c->terminate() == kResultOk);
        CHECK(c->initialize(&instance.context) == kResultOk);
        if (round < 2)
            CHECK(c->activateBus(kAudio, kInput, 0, 1) == kResultOk && c->activateBus(kAudio, kOutput, 0, 1) == kResultOk);
    }
    CHECK(c->initialize(&instance.context) == kResultFalse);  // already initialised
    for (int round = 0; round < 3; ++round) {  // suspend and resume
        ProcessSetup setup = {kRealtime, kSample32, 512, 48000.0};
        // setupProcessing, activate, deactivate in turn, as a host suspends and resumes.
        CHECK(p->setupProcessing(setup) == kResultOk && c->setActive(1) == kResultOk && c->setActive(0) == kResultOk);
    }
    CHECK(instance.start(44100.0) && fresh.start(44100.0));
    CHECK(c->setActive(1) == kResultOk);  // repeated
    // After all that, the instance must sound like a fresh one.
    CHECK(sameBits(instance.render(in.left, in.right, 64), fresh.render(in.left, in.right, 64)));

    // Deactivated and activated again between two blocks: as good as new.
    instance.stop();
    CHECK(instance.start(44100.0));
    Instance another(factory);
    another.start(44100.0);
    CHECK(sameBits(instance.render(in.left, in.right, 64), another.render(in.left, in.right, 64)));
    // 5 ms at 44100 Hz is 220.5 samples, reported as 220.
    CHECK_EQ_INT(p->getTailSamples(), 220);  // the right channel's 5 ms delay
}

// Parameter flushes in the validator's three forms, for both sample sizes.
void testFlushes() {
    Module module(gPluginPath);
    Instance instance(module.open());
    CHECK(instance.ok() && instance.start(44100.0));
    if (!instance.ok()) return;
    IAudioProcessor* p = instance.processor();
    for (int32 size : {kSample32, kSample64}) {
        ParameterChanges change;
        // Amplify to 1.0 with 32-bit samples and 0.0 with 64-bit, so each round's flush is seen in
        // the saved plain value: 100 or 30 dB.
        change.add(kAmplify, 0, size == kSample32 ? 1.0 : 0.0);
        // No buffers and numSamples 0: the flush form the validator uses most.
        ProcessData noBuffers = {};
        noBuffers.symbolicSampleSize = size;
        noBuffers.inputParameterChanges = &change;
        CHECK(p->process(noBuffers) == kResultOk);
        CHECK(savedValue(instance.save(), kAmplify) == (size == kSample32 ? 100.0 : 30.0));

        AudioBusBuffers in = {}, out = {};
        // Buses given but holding no channels.
        ProcessData noChannels = {};
        noChannels.symbolicSampleSize = size;
        noChannels.inputs = &in;
        noChannels.outputs = &out;
        noChannels.inputParameterChanges = &change;
        CHECK(p->process(noChannels) == kResultOk);

        // Nothing at all, not even changes.
        ProcessData nothing = {};
        nothing.symbolicSampleSize = size;
        CHECK(p->process(nothing) == kResultOk);
    }
}

// Rates the validator tries, odd ones and nonsense: every one gives a working instance.
void testRates() {
    const Signal in = testSignal();
    Module module(gPluginPath);
    IPluginFactory* factory = module.open();
    // From ordinary to absurd: tiny, zero, negative, NaN and infinite rates must each still start
    // and give finite output.
    const double rates[] = {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0,
                            1234.5678, 12345.678, 123456.78, 1234567.8, 1.0, 0.0, -44100.0, kNaN,
                            std::numeric_limits<double>::infinity()};
    for (double rate : rates) {
        Instance instance(factory);
        CHECK(instance.start(rate, 8192));
        CHECK(allFinite(instance.render(in.left, in.right, 128)));
        instance.stop();
        // Stopped and started again at 44100 Hz, the same instance must still give finite output.
        CHECK(instance.start(44100.0));
        CHECK(allFinite(instance.render(in.left, in.right, 128)));
    }
}

void testProcessingEdges() {
    const Signal in = testSignal();
    Module module(gPluginPath);
    IPluginFactory* factory = module.open();
    const std::size_t n = 64;

    // Silence flags in every combination: always accepted. A flag on the output means that
    // channel is all zeros: silent input is not silent output (the filters' resting points
    // are amplified), but it is while it passes through.
    {
        Instance instance(factory);
        instance.start(44100.0);
        std::vector<float> zeros(n, 0.0f), l(n), r(n);
        // Flags 0 to 3 cover every combination of the two input channels' silence bits, bit 0 left
        // and bit 1 right. A silent input still gives a non-zero output, so no output bit is set.
        for (uint64 flags = 0; flags < 4; ++flags) {
            CHECK(instance.process(zeros.data(), zeros.data(), l.data(), r.data(), int32(n), nullptr, flags) == kResultOk);
            CHECK(instance.outputSilence == 0 && l != zeros);
        }
        ParameterChanges bypassed;
        bypassed.add(kBypass, 0, 1.0);
        // Bypassed with silent input, both channels pass through as zeros, so both output bits are
        // set.
        CHECK(instance.process(zeros.data(), zeros.data(), l.data(), r.data(), int32(n), &bypassed, 3) == kResultOk);
        CHECK(instance.outputSilence == 3);
        std::vector<float> leftOnly(in.left.begin(), in.left.begin() + static_cast<std::ptrdiff_t>(n));
        // The input is flagged silent on both channels though the left is not. The plug-in looks
        // at its output and sets only bit 1, the right channel.
        CHECK(instance.process(leftOnly.data(), zeros.data(), l.data(), r.data(), int32(n), nullptr, 3) == kResultOk);
        CHECK(instance.outputSilence == 2);  // the host's flags were wrong: the output is looked at
        ParameterChanges back;
        // Bypass goes off at frame 10, so the effect's non-zero output clears both bits.
        back.add(kBypass, 10, 0.0);
        CHECK(instance.process(zeros.data(), zeros.data(), l.data(), r.data(), int32(n), &back, 3) == kResultOk);
        CHECK(instance.outputSilence == 0);
    }
    // Non-finite input: finite again after a change inside the block, and from the next block.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -3e38f}) {
        Instance instance(factory);
        instance.start(44100.0);
        std::vector<float> poisoned(in.left.begin(), in.left.begin() + static_cast<std::ptrdiff_t>(n));
        poisoned[3] = bad;
        std::vector<float> l(n), r(n);
        ParameterChanges change;
        change.add(kAmplify, 32, 0.6);
        CHECK(instance.process(poisoned.data(), poisoned.data(), l.data(), r.data(), int32(n), &change) == kResultOk);
        // From the change at frame 32 onwards the output must be finite again.
        for (std::size_t k = 32; k < n; ++k) CHECK(std::isfinite(l[k]) && std::isfinite(r[k]));
        CHECK(allFinite(instance.render(in.left, in.right, 64)));
    }
    // In place gives what separate buffers give; no input bus is a silent input.
    {
        Instance separate(factory), inPlace(factory), noInput(factory), silentInput(factory);
        for (Instance* i : {&separate, &inPlace, &noInput, &silentInput}) i->start(44100.0);
        // Rendered in 512-frame blocks, like the in-place loop below.
        const Stereo expected = separate.render(in.left, in.right, 512);
        Stereo buffers{in.left, in.right};
        for (std::size_t at = 0; at < in.left.size(); at += 512)
            inPlace.process(&buffers.left[at], &buffers.right[at], &buffers.left[at], &buffers.right[at], 512);
        CHECK(sameBits(buffers, expected));
        // The outputs are prefilled with 5.0, so the comparison proves the no-input call wrote
        // every sample.
        std::vector<float> l(n, 5.0f), r(n, 5.0f), zeros(n, 0.0f), l2(n), r2(n);
        CHECK(noInput.process(nullptr, nullptr, l.data(), r.data(), int32(n)) == kResultOk);
        silentInput.process(zeros.data(), zeros.data(), l2.data(), r2.data(), int32(n));
        CHECK(l == l2 && r == r2);
    }
    // Buffers the effect cannot use: 64-bit samples, a mono output, a negative count. The
    // call succeeds, changes are applied, and the instance keeps working.
    {
        Instance instance(factory), fresh(factory);
        instance.start(44100.0);
        fresh.start(44100.0);
        // The outputs are prefilled with 7.0 to show that the call zeroes them.
        std::vector<double> dl(n, 0.5), dr(n, 0.5), dout0(n, 7.0), dout1(n, 7.0);
        double* dins[2] = {dl.data(), dr.data()};
        double* douts[2] = {dout0.data(), dout1.data()};
        AudioBusBuffers din = {}, dout = {};
        din.numChannels = dout.numChannels = 2;
        din.channelBuffers64 = dins;
        dout.channelBuffers64 = douts;
        ParameterChanges change;
        change.add(kHigh, 3, 1.0);
        ProcessData data = {};
        data.symbolicSampleSize = kSample64;
        data.numSamples = int32(n);
        data.numInputs = data.numOutputs = 1;
        data.inputs = &din;
        data.outputs = &dout;
        data.inputParameterChanges = &change;
        CHECK(instance.processor()->process(data) == kResultOk);
        // 64-bit samples are not processed: both outputs come back zeroed, yet High's change at
        // frame 3 is applied, giving 24 dB.
        CHECK(dout0 == std::vector<double>(n, 0.0) && dout1 == std::vector<double>(n, 0.0));
        CHECK(savedValue(instance.save(), kHigh) == 24.0);

        std::vector<float> mono(n, 7.0f);
        float* monoOut[1] = {mono.data()};
        AudioBusBuffers oneChannel = {};
        oneChannel.numChannels = 1;
        oneChannel.channelBuffers32 = monoOut;
        data = {};
        data.symbolicSampleSize = kSample32;
        data.numSamples = int32(n);
        data.numOutputs = 1;
        data.outputs = &oneChannel;
        CHECK(instance.processor()->process(data) == kResultOk);
        // A single output channel is zeroed and left at that.
        CHECK(mono == std::vector<float>(n, 0.0f));
        std::vector<float> l(n, 7.0f), r(n, 7.0f);
        // A negative sample count touches no buffer: the 7.0 fill stays.
        CHECK(instance.process(in.left.data(), in.right.data(), l.data(), r.data(), -5) == kResultOk);
        CHECK(l == std::vector<float>(n, 7.0f));

        ParameterChanges back;
        // -24 + 48 × 0.625 = 6 dB, the default, so the instance should now sound like the fresh
        // one.
        back.add(kHigh, 0, 0.625);  // the default, 6 dB
        instance.flush(back);
        CHECK(sameBits(instance.render(in.left, in.right, 64), fresh.render(in.left, in.right, 64)));
    }
    // Hostile changes: unknown ids, NaN, offsets outside the block or going backwards, a
    // second queue for one parameter (the first counts).
    {
        Instance instance(factory);
        instance.start(44100.0);
        ParameterChanges changes;
        // Two unknown ids and a NaN value are ignored; Damping keeps its default 35 %.
        changes.add(kParamCount, 0, 1.0);
        changes.add(0x7FFFFFFF, 0, 1.0);
        changes.add(kDamping, 0, kNaN);
        changes.add(kLow, 40, 1.0);
        changes.add(kLow, 10, 0.0);     // backwards: applied where the last one was
        changes.add(kMiddle, -20, 1.0);  // before the block: at its start
        changes.add(kHigh, 5000, 0.0);   // after it: at its end
        changes.add(kAmplify, 0, 0.0);
        changes.add(kAmplify, 0, 1.0, true);
        std::vector<float> l(n), r(n);
        CHECK(instance.process(in.left.data(), in.right.data(), l.data(), r.data(), int32(n), &changes) == kResultOk);
        Stereo out{l, r};
        CHECK(allFinite(out));
        const std::vector<uint8_t> state = instance.save();
        // The last value of each queue is taken wherever its offset lay: Low -24, Middle 24, High
        // -24. Amplify's first queue, 0.0, gives 30 dB.
        CHECK(std::fabs(savedValue(state, kDamping) - 35.0) < 1e-5 && savedValue(state, kLow) == -24.0);
        CHECK(savedValue(state, kMiddle) == 24.0 && savedValue(state, kHigh) == -24.0);
        CHECK(savedValue(state, kAmplify) == 30.0);
    }
}

// A queue that claims more points than it has: its points are read, and the block does not
// wait for the rest.
class LyingQueue : public ValueQueue {
public:
    // One real point, Amplify to 1.0 at offset 0, against a claimed count of the largest int32.
    LyingQueue() : ValueQueue(kAmplify) { points.push_back({0, 1.0}); }
    int32 VST3_CALL getPointCount() override { return std::numeric_limits<int32>::max(); }
};

class OneQueue : public HostObject<IParameterChanges> {
public:
    int32 VST3_CALL getParameterCount() override { return 1; }
    // Only index 0 has a queue; the changes object claims one.
    IParamValueQueue* VST3_CALL getParameterData(int32 index) override { return index == 0 ? &queue : nullptr; }
    // Input changes are never added to by the plug-in, so this gives nothing.
    IParamValueQueue* VST3_CALL addParameterData(const ParamID&, int32&) override { return nullptr; }
    LyingQueue queue;

private:
    const Uid& interfaceId() const override { return kIParameterChangesIid; }
};

void testLyingQueue() {
    Module module(gPluginPath);
    Instance instance(module.open());
    CHECK(instance.ok() && instance.start(44100.0));
    if (!instance.ok()) return;
    OneQueue changes;
    ProcessData data = {};
    data.symbolicSampleSize = kSample32;
    data.inputParameterChanges = &changes;
    // Timed: a reader that trusted the claimed count would not finish within the second.
    const auto start = std::chrono::steady_clock::now();
    CHECK(instance.processor()->process(data) == kResultOk);
    CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
    // The one real point was read: Amplify is at its top, 100 dB.
    CHECK(savedValue(instance.save(), kAmplify) == 100.0);
}

#ifdef VF_COUNT_HEAP_CALLS
// The audio path allocates and frees nothing: blocks with automation at offsets, program
// changes, bypass on and off, a state loaded meanwhile, flushes, and buffers it cannot use.
void testProcessAllocatesNothing() {
    const Signal in = testSignal();
    Module module(gPluginPath);
    IPluginFactory* factory = module.open();
    Instance source(factory), instance(factory);
    CHECK(instance.ok() && source.ok() && instance.start(44100.0, 64));
    if (!instance.ok() || !source.ok()) return;
    setChosen(source, false);
    const std::vector<uint8_t> state = source.save();
    // Every change list, the state stream and the buffers are made before counting starts, so only
    // the plug-in's own heap calls can count.
    std::vector<std::unique_ptr<ParameterChanges>> blocks;
    for (int b = 0; b < 32; ++b) {
        blocks.push_back(std::make_unique<ParameterChanges>());
        ParameterChanges& c = *blocks.back();
        // Each block has a change at an offset and a High change near the other end. Some add a
        // program or switch bypass on or off.
        c.add(ParamID(b % kNumParams), b % 64, (b % 5) / 4.0);
        c.add(kHigh, 63 - b % 64, (b % 3) / 2.0);
        if (b % 4 == 1) c.add(kProgram, 20, (b % 9) / 8.0);
        if (b % 8 == 3) c.add(kBypass, 7, 1.0);
        if (b % 8 == 5) c.add(kBypass, 30, 0.0);
    }
    Stream loaded(state);
    std::vector<float> l(64), r(64);
    countingHeapCalls = true;
    for (int b = 0; b < 32; ++b) {
        const std::size_t at = static_cast<std::size_t>(b) * 64;
        instance.process(&in.left[at], &in.right[at], l.data(), r.data(), 64, blocks[std::size_t(b)].get());
        // A state loaded from the counting thread between blocks, and a flush at block 20.
        if (b == 10) instance.component()->setState(&loaded);
        if (b == 20) instance.flush(*blocks[0]);
    }
    // No input buses and a zero-length block end the counted run.
    instance.process(nullptr, nullptr, l.data(), r.data(), 64);
    instance.process(in.left.data(), in.right.data(), l.data(), r.data(), 0);
    countingHeapCalls = false;
    CHECK_EQ_INT(heapCalls, 0);
}
#endif

// Many instances at once are independent.
void testManyInstances() {
    const Signal in = testSignal();
    Module module(gPluginPath);
    IPluginFactory* factory = module.open();
    std::vector<std::unique_ptr<Instance>> many;
    for (int i = 0; i < 48; ++i) {
        many.push_back(std::make_unique<Instance>(factory));
        // Even indexes run at 96000 Hz and odd ones at 44100 Hz, each with its own Amplify, i /
        // 47.
        CHECK(many.back()->ok() && many.back()->start(i % 2 ? 44100.0 : 96000.0));
        ParameterChanges change;
        change.add(kAmplify, 0, i / 47.0);
        many.back()->flush(change);
    }
    for (int i = 0; i < 48; ++i) {
        // The plain value each instance should have saved, worked out through instance 0's
        // controller.
        const double expected = many[0]->controller()->normalizedParamToPlain(kAmplify, i / 47.0);
        CHECK(std::fabs(savedValue(many[std::size_t(i)]->save(), kAmplify) - expected) < 1e-4);
    }
    const Stereo first = many[1]->render(in.left, in.right, 256);
    for (int i = 3; i < 48; i += 2) {
        ParameterChanges change;
        // Odd instances from 3 get instance 1's rate and Amplify, so each must render exactly what
        // instance 1 did.
        change.add(kAmplify, 0, 1 / 47.0);
        many[std::size_t(i)]->flush(change);
        CHECK(sameBits(many[std::size_t(i)]->render(in.left, in.right, 256), first));
    }
}

// Load, enter, create, process, destroy, leave, unload: again and again.
void testLoadCycles() {
    const Signal in = testSignal();
    for (int cycle = 0; cycle < 20; ++cycle) {
        Module module(gPluginPath);
        IPluginFactory* factory = module.open();
        CHECK(factory != nullptr);
        if (!factory) return;
        // The instance is declared after the module, so it is destroyed before the module unloads
        // in each cycle.
        Instance instance(factory);
        CHECK(instance.ok() && instance.start(44100.0));
        instance.render(in.left, in.right, 512);
    }
}

#ifndef _WIN32
// The UI thread loads and saves states while the audio thread processes with automation:
// nothing breaks, the output stays finite, and the last state loaded is what is saved and
// what sounds once the audio side has caught up.
void testStateBesideProcessing() {
    const Signal in = testSignal();
    Module module(gPluginPath);
    IPluginFactory* factory = module.open();
    Instance instance(factory);
    CHECK(instance.ok() && instance.start(44100.0, 64));
    if (!instance.ok()) return;
    std::vector<std::vector<uint8_t>> states;
    // Two states that differ in Amplify, so each load can be told apart in the saved value.
    for (double amplify : {0.2, 0.8}) {
        Instance source(factory);
        ParameterChanges change;
        change.add(kAmplify, 0, amplify);
        source.flush(change);
        states.push_back(source.save());
    }
    std::atomic<bool> finite{true}, done{false};
    // The audio thread processes 3000 blocks with a High change in each, over 32 blocks of the
    // input.
    std::thread audio([&] {
        std::vector<float> l(64), r(64);
        for (int block = 0; block < 3000; ++block) {
            ParameterChanges changes;
            changes.add(kHigh, block % 64, (block % 48) / 48.0);
            const std::size_t at = static_cast<std::size_t>(block % 32) * 64;
            instance.process(&in.left[at], &in.right[at], l.data(), r.data(), 64, &changes);
            for (int k = 0; k < 64; ++k) {
                if (!std::isfinite(l[std::size_t(k)]) || !std::isfinite(r[std::size_t(k)])) finite = false;
            }
        }
        done = true;
    });
    std::size_t last = 0;
    // Loads alternate between the two states until the audio thread is done, and at least twice.
    for (int i = 0; !done || i < 2; ++i) {
        last = static_cast<std::size_t>(i % 2);
        Stream s(states[last]);
        CHECK(instance.component()->setState(&s) == kResultOk);
        const double amplify = savedValue(instance.save(), kAmplify);
        // A save during processing shows one of the two states' Amplify, never a mix.
        CHECK(amplify == savedValue(states[0], kAmplify) || amplify == savedValue(states[1], kAmplify));
    }
    audio.join();
    CHECK(finite);
    // Once the audio thread has stopped, the last state loaded is what a save shows.
    CHECK(savedValue(instance.save(), kAmplify) == savedValue(states[last], kAmplify));

    Instance reference(factory);
    Stream s(states[last]);
    CHECK(reference.component()->setState(&s) == kResultOk);
    ParameterChanges high;
    // The automation moved High after the last load, so the reference gets the High the instance
    // now saves, through a flush.
    high.add(kHigh, 0, instance.controller()->plainParamToNormalized(kHigh, savedValue(instance.save(), kHigh)));
    reference.start(44100.0, 64);
    reference.flush(high);
    // Stopped and started so both instances begin from silence before their renderings are
    // compared.
    instance.stop();
    instance.start(44100.0, 64);
    CHECK(sameBits(instance.render(in.left, in.right, 64), reference.render(in.left, in.right, 64)));
}

// States set on the processor from the UI thread as fast as it can beside the audio
// thread sound like the same states set between blocks on one thread (see
// stress_support.h): each block reads one consistent set. Sixteen states
// (stresstest::parameterSets), set in turn.
void testStatesBesideProcessingSoundLikeStatesBetweenBlocks() {
    constexpr int kBlocks = 2000;
    constexpr int32 kBlock = 512;
    std::vector<std::vector<uint8_t>> pool;
    // Sixteen parameter sets from a fixed seed, each made into a full version 1 state.
    for (const auto& records : stresstest::parameterSets(16, 777)) pool.push_back(stateBytes(1, kNumParams, records));
    const golden::Input in = golden::makeInput();
    Module module(gPluginPath);
    IPluginFactory* factory = module.open();
    // Run once per mode by compare: change loads the states from the pool in turn, block processes
    // one of four input blocks and returns its peak.
    const auto peakOf = [&](const std::vector<long>& counts, stresstest::PeakRun* run) {
        Instance instance(factory);
        CHECK(instance.ok() && instance.start(44100.0, kBlock));
        std::vector<float> l(kBlock), r(kBlock);
        bool loaded = true;
        const auto change = [&](long i) {
            Stream s(pool[static_cast<std::size_t>(i) % pool.size()]);
            // Each load's result is kept, so a single refused load fails the check after the run.
            loaded = instance.component()->setState(&s) == kResultOk && loaded;
        };
        const auto block = [&](int b) {
            const std::size_t at = static_cast<std::size_t>(b % 4) * kBlock;
            instance.process(&in.first[at], &in.second[at], l.data(), r.data(), kBlock);
            return stresstest::blockPeak(l.data(), r.data(), kBlock);
        };
        const float peak = stresstest::peakOfRun(kBlocks, counts, run, change, block);
        CHECK(loaded);
        instance.stop();
        return peak;
    };
    const stresstest::Comparison c = stresstest::compare("states", kBlocks, peakOf);
    // When compare reports the beside run as not pinned, the test returns without checking the
    // peaks.
    if (!c.beside.pinned) return;
    CHECK(std::isfinite(c.beside.peak) && c.between > 0.0f);
    // The peak with states set beside processing may exceed the between-blocks one only by
    // stresstest::kPeakRatio.
    CHECK(c.beside.peak <= stresstest::kPeakRatio * c.between);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // The plug-in binary and the VST 2.x build are required; the CLAP build is optional.
    if (argc < 3) {
        std::fprintf(stderr, "usage: vst3_host_test PLUGIN-BINARY VST2-PLUGIN [CLAP-PLUGIN]\n");
        return 2;
    }
    gPluginPath = argv[1];
    gVst2Path = argv[2];
    gClapPath = argc > 3 ? argv[3] : nullptr;
#ifndef _WIN32
    // The ThreadSanitizer build runs the test of the threads alone.
    if (std::getenv("VF_THREADED_ONLY")) {
        testStateBesideProcessing();
        testStatesBesideProcessingSoundLikeStatesBetweenBlocks();
        return checkSummary("vst3_host_test (threads)");
    }
#endif
    // Each test loads the module itself, so the tests do not depend on one another's instances.
    testModuleEntryPoints();
    testFactoryRecords();
    testInterfaces();
    testBuses();
    testParameterInfo();
    testParameterTexts();
    testPlainValues();
    testControllerValues();
    testUnitsAndPrograms();
    testStateRoundTrip();
    testClapState();
    testHostileStates();
    testBypassPersistence();
    testBypassSound();
    testQualityMode();
    testQualitySwitchReachesTheProcessorBeforeTheRestart();
    testDefaultsAndPrograms();
    testProgramReported();
    // From one frame per block, where every change falls on a block start, up to 512.
    for (int32 block : {1, 7, 64, 512}) testAutomationAtOffsets(block);
    testVariableBlocks();
    testStateTransitions();
    testFlushes();
    testRates();
    testProcessingEdges();
    testLyingQueue();
#ifdef VF_COUNT_HEAP_CALLS
    testProcessAllocatesNothing();
#endif
    testManyInstances();
    testLoadCycles();
#ifndef _WIN32
    testStateBesideProcessing();
    testStatesBesideProcessingSoundLikeStatesBetweenBlocks();
#endif
    // The worst difference any call to difference() recorded over all the tests.
    std::printf("largest difference from the VST 2.x build: %g\n", gLargestDifference);
    return checkSummary("vst3_host_test");
}
