// Calls from the effect to its host: opcode and arguments sent, how the answer is read, and
// the fallback without a host callback.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "tests/vst2/test_framework_support.h"

namespace {

// Only the addresses of these buffers matter. They are passed as ptr or value and compared with
// what the host recorded; their bytes are never read.
char gArgA[8];  // pointers the effect hands to the host
char gArgB[8];

// Casts a buffer to the pointer type an operation takes, so the pointer the host records can be
// compared with gArgA.
template <typename T>
T* argA() {
    return reinterpret_cast<T*>(gArgA);
}
template <typename T>
T* argB() {
    return reinterpret_cast<T*>(gArgB);
}
// Pointer results and pointer-valued arguments become integers, so they fit the VstIntPtr columns
// of a case.
VstIntPtr asValue(const void* p) { return reinterpret_cast<VstIntPtr>(p); }

// The effect under test keeps a parameter so that setParameterAutomated can be observed.
struct HostCallEffect : PlainEffectX {
    using PlainEffectX::PlainEffectX;
    // Records the last setParameter call, so a test can see that setParameterAutomated also sets
    // the parameter locally.
    void setParameter(VstInt32 index, float value) override {
        lastIndex = index;
        lastValue = value;
    }
    VstInt32 lastIndex = -1;
    float lastValue = 0;
};

// One host-bound operation: the exact five arguments the host callback must receive, plus how the
// host's answer maps to the operation's result.
struct HostCallCase {
    const char* name;
    std::function<VstIntPtr(HostCallEffect&)> invoke;  // the operation; its result as an integer
    // Expected opcode, index, value, ptr and opt of the single recorded host call.
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    void* ptr;
    float opt;
    VstIntPtr withoutHost;                               // result without a host callback
    std::vector<std::pair<VstIntPtr, VstIntPtr>> answers;  // host answer -> result
};

std::ostream& operator<<(std::ostream& os, const HostCallCase& c) { return os << c.name; }

using E = HostCallEffect;
// A host answer that is gArgB's address, so pointer-returning operations can be seen passing the
// host's pointer back unchanged.
const VstIntPtr kPointerAnswer = asValue(gArgB);
// Operations without a result: the answer is ignored.
const std::vector<std::pair<VstIntPtr, VstIntPtr>> kIgnored = {{0, 0}, {5, 0}};
// Boolean results: any nonzero answer, -3 included, becomes 1.
const std::vector<std::pair<VstIntPtr, VstIntPtr>> kNonzeroIsTrue = {{0, 0}, {1, 1}, {-3, 1}};
// Pass-through results: zero, positive and negative answers come back unchanged.
const std::vector<std::pair<VstIntPtr, VstIntPtr>> kUnchanged = {{0, 0}, {2400, 2400}, {-7, -7}};
const std::vector<std::pair<VstIntPtr, VstIntPtr>> kPointer = {{0, 0}, {kPointerAnswer, kPointerAnswer}};

// Some mappings are not plain. MasterVersion turns a host answer of 0 into 1. The pin queries
// invert the answer, so 0 means connected (1) and the value column tells output (1) from input (0)
// on the same opcode. UpdateSampleRate and UpdateBlockSize return the stored 44100 and 1024
// whatever the host says. The offline pass queries turn any nonzero answer into 1. SendVstEvents
// is true only for an answer of exactly 1. OfflineRead puts its source flag in index.
const HostCallCase kHostCallCases[] = {
    {"SetParameterAutomated", [](E& e) { e.setParameterAutomated(3, 0.25f); return VstIntPtr(0); },
     audioMasterAutomate, 3, 0, nullptr, 0.25f, 0, kIgnored},
    {"MasterVersion", [](E& e) { return VstIntPtr(e.getMasterVersion()); }, audioMasterVersion, 0, 0, nullptr, 0, 1,
     {{2400, 2400}, {0, 1}, {2, 2}}},
    {"CurrentUniqueId", [](E& e) { return VstIntPtr(e.getCurrentUniqueId()); }, audioMasterCurrentId, 0, 0, nullptr,
     0, 0, kUnchanged},
    {"MasterIdle", [](E& e) { e.masterIdle(); return VstIntPtr(0); }, audioMasterIdle, 0, 0, nullptr, 0, 0,
     kIgnored},
    {"InputConnected", [](E& e) { return VstIntPtr(e.isInputConnected(5)); }, audioMasterPinConnected, 5, 0, nullptr,
     0, 1, {{0, 1}, {1, 0}, {-1, 0}}},
    {"OutputConnected", [](E& e) { return VstIntPtr(e.isOutputConnected(6)); }, audioMasterPinConnected, 6, 1,
     nullptr, 0, 1, {{0, 1}, {1, 0}}},
    {"WantEvents", [](E& e) { e.wantEvents(3); return VstIntPtr(0); }, audioMasterWantMidi, 0, 3, nullptr, 0, 0,
     kIgnored},
    {"TimeInfo", [](E& e) { return asValue(e.getTimeInfo(7)); }, audioMasterGetTime, 0, 7, nullptr, 0, 0, kPointer},
    {"TempoAt", [](E& e) { return VstIntPtr(e.tempoAt(1000)); }, audioMasterTempoAt, 0, 1000, nullptr, 0, 0,
     kUnchanged},
    {"NumAutomatableParameters", [](E& e) { return VstIntPtr(e.getNumAutomatableParameters()); },
     audioMasterGetNumAutomatableParameters, 0, 0, nullptr, 0, 0, kUnchanged},
    {"ParameterQuantization", [](E& e) { return VstIntPtr(e.getParameterQuantization()); },
     audioMasterGetParameterQuantization, 0, 0, nullptr, 0, 0, kUnchanged},
    {"IoChanged", [](E& e) { return VstIntPtr(e.ioChanged()); }, audioMasterIOChanged, 0, 0, nullptr, 0, 0,
     kNonzeroIsTrue},
    {"NeedIdle", [](E& e) { return VstIntPtr(e.needIdle()); }, audioMasterNeedIdle, 0, 0, nullptr, 0, 0,
     kNonzeroIsTrue},
    {"SizeWindow", [](E& e) { return VstIntPtr(e.sizeWindow(300, 200)); }, audioMasterSizeWindow, 300, 200, nullptr,
     0, 0, kNonzeroIsTrue},
    {"UpdateSampleRate", [](E& e) { return VstIntPtr(e.updateSampleRate()); }, audioMasterGetSampleRate, 0, 0,
     nullptr, 0, 44100, {{0, 44100}, {96000, 44100}}},
    {"UpdateBlockSize", [](E& e) { return VstIntPtr(e.updateBlockSize()); }, audioMasterGetBlockSize, 0, 0, nullptr,
     0, 1024, {{0, 1024}, {64, 1024}}},
    {"InputLatency", [](E& e) { return VstIntPtr(e.getInputLatency()); }, audioMasterGetInputLatency, 0, 0, nullptr,
     0, 0, kUnchanged},
    {"OutputLatency", [](E& e) { return VstIntPtr(e.getOutputLatency()); }, audioMasterGetOutputLatency, 0, 0,
     nullptr, 0, 0, kUnchanged},
    {"PreviousPlug", [](E& e) { return asValue(e.getPreviousPlug(3)); }, audioMasterGetPreviousPlug, 0, 0, nullptr, 0,
     0, kPointer},
    {"NextPlug", [](E& e) { return asValue(e.getNextPlug(4)); }, audioMasterGetNextPlug, 0, 0, nullptr, 0, 0,
     kPointer},
    {"WillProcessReplacing", [](E& e) { return VstIntPtr(e.willProcessReplacing()); },
     audioMasterWillReplaceOrAccumulate, 0, 0, nullptr, 0, 0, kUnchanged},
    {"CurrentProcessLevel", [](E& e) { return VstIntPtr(e.getCurrentProcessLevel()); },
     audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0, 0, kUnchanged},
    {"AutomationState", [](E& e) { return VstIntPtr(e.getAutomationState()); }, audioMasterGetAutomationState, 0, 0,
     nullptr, 0, 0, kUnchanged},
    {"OfflineReadSource", [](E& e) { return VstIntPtr(e.offlineRead(argA<VstOfflineTask>(), 5, true)); },
     audioMasterOfflineRead, 1, 5, gArgA, 0, 0, kNonzeroIsTrue},
    {"OfflineReadDestination", [](E& e) { return VstIntPtr(e.offlineRead(argA<VstOfflineTask>(), 5, false)); },
     audioMasterOfflineRead, 0, 5, gArgA, 0, 0, kNonzeroIsTrue},
    {"OfflineWrite", [](E& e) { return VstIntPtr(e.offlineWrite(argA<VstOfflineTask>(), 6)); },
     audioMasterOfflineWrite, 0, 6, gArgA, 0, 0, kNonzeroIsTrue},
    {"OfflineStart", [](E& e) { return VstIntPtr(e.offlineStart(argA<VstAudioFile>(), 3, 2)); },
     audioMasterOfflineStart, 2, 3, gArgA, 0, 0, kNonzeroIsTrue},
    {"OfflineCurrentPass", [](E& e) { return VstIntPtr(e.offlineGetCurrentPass()); },
     audioMasterOfflineGetCurrentPass, 0, 0, nullptr, 0, 0, {{0, 0}, {5, 1}}},
    {"OfflineCurrentMetaPass", [](E& e) { return VstIntPtr(e.offlineGetCurrentMetaPass()); },
     audioMasterOfflineGetCurrentMetaPass, 0, 0, nullptr, 0, 0, {{0, 0}, {-5, 1}}},
    {"SetOutputSamplerate", [](E& e) { e.setOutputSamplerate(48000.0f); return VstIntPtr(0); },
     audioMasterSetOutputSampleRate, 0, 0, nullptr, 48000.0f, 0, kIgnored},
    {"SpeakerArrangement",
     [](E& e) {
         // The input arrangement pointer travels in value as an integer and the output pointer in
         // ptr, which is why that row passes asValue(gArgA) and gArgB.
         return VstIntPtr(e.getSpeakerArrangement(argA<VstSpeakerArrangement>(), argB<VstSpeakerArrangement>()));
     },
     audioMasterGetSpeakerArrangement, 0, asValue(gArgA), gArgB, 0, 0, kNonzeroIsTrue},
    {"HostVendorString", [](E& e) { return VstIntPtr(e.getHostVendorString(gArgA)); }, audioMasterGetVendorString, 0,
     0, gArgA, 0, 0, kNonzeroIsTrue},
    {"HostProductString", [](E& e) { return VstIntPtr(e.getHostProductString(gArgA)); },
     audioMasterGetProductString, 0, 0, gArgA, 0, 0, kNonzeroIsTrue},
    {"HostVendorVersion", [](E& e) { return VstIntPtr(e.getHostVendorVersion()); }, audioMasterGetVendorVersion, 0,
     0, nullptr, 0, 0, kUnchanged},
    {"HostVendorSpecific", [](E& e) { return VstIntPtr(e.hostVendorSpecific(1, 2, gArgA, 3.5f)); },
     audioMasterVendorSpecific, 1, 2, gArgA, 3.5f, 0, kUnchanged},
    {"CanHostDo", [](E& e) { return VstIntPtr(e.canHostDo(gArgA)); }, audioMasterCanDo, 0, 0, gArgA, 0, 0,
     {{0, 0}, {7, 1}, {-1, 1}}},
    {"HostLanguage", [](E& e) { return VstIntPtr(e.getHostLanguage()); }, audioMasterGetLanguage, 0, 0, nullptr, 0, 0,
     kUnchanged},
    {"OpenWindow", [](E& e) { return asValue(e.openWindow(argA<VstWindow>())); }, audioMasterOpenWindow, 0, 0, gArgA,
     0, 0, kPointer},
    {"CloseWindow", [](E& e) { return VstIntPtr(e.closeWindow(argA<VstWindow>())); }, audioMasterCloseWindow, 0, 0,
     gArgA, 0, 0, kNonzeroIsTrue},
    {"Directory", [](E& e) { return asValue(e.getDirectory()); }, audioMasterGetDirectory, 0, 0, nullptr, 0, 0,
     kPointer},
    {"UpdateDisplay", [](E& e) { return VstIntPtr(e.updateDisplay()); }, audioMasterUpdateDisplay, 0, 0, nullptr, 0,
     0, kNonzeroIsTrue},
    {"SendVstEvents", [](E& e) { return VstIntPtr(e.sendVstEventsToHost(argA<VstEvents>())); },
     audioMasterProcessEvents, 0, 0, gArgA, 0, 0, {{1, 1}, {0, 0}, {2, 0}, {-1, 0}}},
};

class HostCalls : public ::testing::TestWithParam<HostCallCase> {};

// Each host answer gets a reset recorder and a new effect. The size check of exactly one call also
// shows that constructing the effect sent nothing to the host.
TEST_P(HostCalls, SendsOneCallWithOwnRecord) {
    const HostCallCase& c = GetParam();
    for (const auto& [answer, expected] : c.answers) {
        RecordingHost::reset(answer);
        HostCallEffect effect(RecordingHost::callback);
        EXPECT_EQ(c.invoke(effect), expected) << "host answer " << answer;
        ASSERT_EQ(RecordingHost::calls().size(), 1u);
        const HostCall& call = RecordingHost::calls()[0];
        // The host must see the effect's own AEffect record as the first argument, not some other
        // instance's.
        EXPECT_EQ(call.effect, effect.getAeffect());
        EXPECT_EQ(call.opcode, c.opcode);
        EXPECT_EQ(call.index, c.index);
        EXPECT_EQ(call.value, c.value);
        EXPECT_EQ(call.ptr, c.ptr);
        EXPECT_EQ(call.opt, c.opt);
    }
}

// With a null callback, no call can be made, and each operation returns its withoutHost value. For
// example, MasterVersion gives 1 and UpdateSampleRate gives 44100.
TEST_P(HostCalls, FallBackWithoutHost) {
    HostCallEffect effect(nullptr);
    EXPECT_EQ(GetParam().invoke(effect), GetParam().withoutHost);
}

INSTANTIATE_TEST_SUITE_P(Operations, HostCalls, ::testing::ValuesIn(kHostCallCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostCalls, SetParameterAutomatedSetsParameterFirst) {
    // The local parameter must be set both with a null callback and with a recording host.
    for (audioMasterCallback host : {audioMasterCallback(nullptr), &RecordingHost::callback}) {
        RecordingHost::reset();
        HostCallEffect effect(host);
        effect.setParameterAutomated(4, 0.75f);
        EXPECT_EQ(effect.lastIndex, 4);
        EXPECT_EQ(effect.lastValue, 0.75f);
    }
}

// The host's answer of 12345 is ignored: the update functions return the sample rate and block
// size the effect stored, 22050 and 32.
TEST(HostCalls, UpdatesReturnStoredMembers) {
    RecordingHost::reset(12345);
    HostCallEffect effect(RecordingHost::callback);
    effect.setSampleRate(22050.0f);
    effect.setBlockSize(32);
    EXPECT_EQ(effect.updateSampleRate(), 22050.0);
    EXPECT_EQ(effect.updateBlockSize(), 32);
}

}  // namespace
