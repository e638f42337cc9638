// The dispatchers of AudioEffect (opcodes 0 to 24) and AudioEffectX (25 to 58): which
// virtual operation each opcode reaches, with which arguments, and what the host gets back.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/vst2/test_framework_support.h"

namespace {

// Only the address of this array matters: describe maps it to "buf", so a log entry shows that the
// host's ptr reached the operation unchanged and in which argument position.
char gHostBuffer[64];   // the ptr a host passes in the cases below
// Passed through the integer value slot (as kOtherAsValue) and returned by RecordingX::getIcon, so
// describe's "other" marks a pointer that arrived by a different route than ptr.
char gOtherBuffer[64];  // a second pointer, passed in value
// Its address, converted to VstIntPtr, is the result expected for effGetDestinationBuffer, so the
// test checks that the returned pointer comes back unaltered.
float gDestination[4];  // what reportDestinationBuffer hands out

// Compares by identity, not contents; any pointer other than the two buffers prints "unknown". A
// char* or void** argument also lands here, because a conversion to const void* ranks above a
// conversion to bool in overload resolution.
std::string describe(const void* ptr) {
    if (ptr == gHostBuffer) return "buf";
    if (ptr == gOtherBuffer) return "other";
    return ptr ? "unknown" : "null";
}

// Prints bools as words so a log reads "getChunk(buf,false)" rather than "getChunk(buf,0)".
std::string describe(bool b) { return b ? "true" : "false"; }

// Builds "name(a,b,...)" from any streamable arguments; floats use the stream's default format, so
// 48000.0f prints as "48000" and 0.5f as "0.5", which the expected log strings rely on.
template <typename... Args>
std::string call(const char* name, Args... args) {
    std::ostringstream os;
    os << name << '(';
    // Starts empty and is set to "," by the fold after the first argument, so no comma leads and
    // none trails; with no arguments the result is "name()".
    const char* separator = "";
    ((os << separator << args, separator = ","), ...);
    os << ')';
    return os.str();
}

// Logs every first-version operation the dispatcher reaches. Answers are fixed so that the
// dispatcher's result can be traced to them.
template <class Base>
struct Recording : Base {
    // The three answers are distinct, so a result the host receives can be traced to the one
    // operation that produced it.
    static constexpr VstInt32 kProgramAnswer = 7;
    static constexpr VstInt32 kGetChunkAnswer = 42;
    static constexpr VstInt32 kSetChunkAnswer = 43;

    // Five programs are what make effSetProgram accept 0 to 4 and reject 5 in the tables below.
    Recording() : Base(nullptr, 5, 10) {}

    void open() override { log.push_back("open"); }
    void close() override { log.push_back("close"); }
    VstInt32 getProgram() override {
        log.push_back("getProgram");
        return kProgramAnswer;
    }
    void setProgram(VstInt32 program) override { log.push_back(call("setProgram", program)); }
    void setProgramName(char* name) override { log.push_back(call("setProgramName", describe(name))); }
    void getProgramName(char* name) override { log.push_back(call("getProgramName", describe(name))); }
    void getParameterLabel(VstInt32 index, char* text) override {
        log.push_back(call("getParameterLabel", index, describe(text)));
    }
    void getParameterDisplay(VstInt32 index, char* text) override {
        log.push_back(call("getParameterDisplay", index, describe(text)));
    }
    void getParameterName(VstInt32 index, char* text) override {
        log.push_back(call("getParameterName", index, describe(text)));
    }
    float getVu() override {
        log.push_back("getVu");
        return vu;
    }
    // The expected "buf" shows that the dispatcher hands the host's ptr over as the void** itself,
    // not the address of a local.
    VstInt32 getChunk(void** data, bool isPreset) override {
        log.push_back(call("getChunk", describe(data), describe(isPreset)));
        return kGetChunkAnswer;
    }
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override {
        log.push_back(call("setChunk", describe(data), byteSize, describe(isPreset)));
        return kSetChunkAnswer;
    }
    void setSampleRate(float rate) override { log.push_back(call("setSampleRate", rate)); }
    void setBlockSize(VstInt32 size) override { log.push_back(call("setBlockSize", size)); }
    void suspend() override { log.push_back("suspend"); }
    void resume() override { log.push_back("resume"); }

    // Entries are joined by single spaces; with no entries the result is the empty string, which
    // is what an expectedLog of "" compares against.
    std::string joinedLog() const {
        std::string all;
        for (const auto& entry : log) all += (all.empty() ? "" : " ") + entry;
        return all;
    }

    // The default 0.5 is why the GetVu case in the first table expects 16383.
    float vu = 0.5f;
    std::vector<std::string> log;
};

// Also logs every second-version operation; bool answers follow boolAnswer.
struct RecordingX : Recording<PlainEffectX> {
    // Negative and far from any value the dispatcher might produce by itself, so Result::Int can
    // only pass if this answer was forwarded.
    static constexpr VstInt32 kIntAnswer = -123456;

    VstInt32 processEvents(VstEvents* events) override { return logInt(call("processEvents", describe(events))); }
    bool canParameterBeAutomated(VstInt32 index) override { return logBool(call("canParameterBeAutomated", index)); }
    bool string2parameter(VstInt32 index, char* text) override {
        return logBool(call("string2parameter", index, describe(text)));
    }
    VstInt32 getNumCategories() override { return logInt("getNumCategories"); }
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override {
        return logBool(call("getProgramNameIndexed", category, index, describe(text)));
    }
    bool copyProgram(VstInt32 destination) override { return logBool(call("copyProgram", destination)); }
    void inputConnected(VstInt32 index, bool state) override {
        log.push_back(call("inputConnected", index, describe(state)));
    }
    void outputConnected(VstInt32 index, bool state) override {
        log.push_back(call("outputConnected", index, describe(state)));
    }
    bool getInputProperties(VstInt32 index, VstPinProperties* p) override {
        return logBool(call("getInputProperties", index, describe(p)));
    }
    bool getOutputProperties(VstInt32 index, VstPinProperties* p) override {
        return logBool(call("getOutputProperties", index, describe(p)));
    }
    // Always synth, regardless of any flag, so the Synth result distinguishes this override from
    // the base default exercised later.
    VstPlugCategory getPlugCategory() override {
        log.push_back("getPlugCategory");
        return kPlugCategSynth;
    }
    VstInt32 reportCurrentPosition() override { return logInt("reportCurrentPosition"); }
    float* reportDestinationBuffer() override {
        log.push_back("reportDestinationBuffer");
        return gDestination;
    }
    bool offlineNotify(VstAudioFile* files, VstInt32 count, bool start) override {
        return logBool(call("offlineNotify", describe(files), count, describe(start)));
    }
    bool offlinePrepare(VstOfflineTask* task, VstInt32 count) override {
        return logBool(call("offlinePrepare", describe(task), count));
    }
    bool offlineRun(VstOfflineTask* task, VstInt32 count) override {
        return logBool(call("offlineRun", describe(task), count));
    }
    bool processVariableIo(VstVariableIo* io) override { return logBool(call("processVariableIo", describe(io))); }
    bool setSpeakerArrangement(VstSpeakerArrangement* in, VstSpeakerArrangement* out) override {
        return logBool(call("setSpeakerArrangement", describe(in), describe(out)));
    }
    void setBlockSizeAndSampleRate(VstInt32 size, float rate) override {
        log.push_back(call("setBlockSizeAndSampleRate", size, rate));
    }
    bool setBypass(bool onOff) override { return logBool(call("setBypass", describe(onOff))); }
    bool getEffectName(char* text) override { return logBool(call("getEffectName", describe(text))); }
    bool getErrorText(char* text) override { return logBool(call("getErrorText", describe(text))); }
    bool getVendorString(char* text) override { return logBool(call("getVendorString", describe(text))); }
    bool getProductString(char* text) override { return logBool(call("getProductString", describe(text))); }
    VstInt32 getVendorVersion() override { return logInt("getVendorVersion"); }
    VstInt32 vendorSpecific(VstInt32 a, VstIntPtr b, void* p, float f) override {
        return logInt(call("vendorSpecific", a, b, describe(p), f));
    }
    VstInt32 canDo(char* text) override { return logInt(call("canDo", describe(text))); }
    // Returns a pointer rather than a flag, so the test sees that effGetIcon widens the pointer
    // into the result without changing it.
    void* getIcon() override {
        log.push_back("getIcon");
        return gOtherBuffer;
    }
    bool setViewPosition(VstInt32 x, VstInt32 y) override { return logBool(call("setViewPosition", x, y)); }
    VstInt32 getGetTailSize() override { return logInt("getGetTailSize"); }
    VstInt32 fxIdle() override { return logInt("fxIdle"); }
    bool getParameterProperties(VstInt32 index, VstParameterProperties* p) override {
        return logBool(call("getParameterProperties", index, describe(p)));
    }
    bool keysRequired() override { return logBool("keysRequired"); }
    VstInt32 getVstVersion() override { return logInt("getVstVersion"); }

    // Every bool-returning override goes through here, so flipping boolAnswer flips every such
    // answer at once.
    bool logBool(const std::string& entry) {
        log.push_back(entry);
        return boolAnswer;
    }
    VstInt32 logInt(const std::string& entry) {
        log.push_back(entry);
        return kIntAnswer;
    }

    // The parameterised test sets this before dispatching, so each bool case runs once with true
    // and once with false.
    bool boolAnswer = true;
};

using RecordingEffect = Recording<PlainEffect>;

// One host call, given as the five dispatcher arguments, together with the log and the result that
// call must produce.
struct DispatchCase {
    const char* name;
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    void* ptr;
    float opt;
    const char* expectedLog;  // the operations reached, in order; empty: none
    // Compared exactly with the dispatcher's return value; for opcodes with nothing to report it
    // is 0.
    VstIntPtr expectedResult;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const DispatchCase& c) { return os << c.name; }

// Opcodes 0 to 24, and every number outside 0 to 58, on an effect without an editor.
const DispatchCase kFirstVersionCases[] = {
    {"Open", effOpen, 0, 0, nullptr, 0, "open", 0},
    {"Close", effClose, 0, 0, nullptr, 0, "close", 0},
    {"SetProgramFirst", effSetProgram, 0, 0, nullptr, 0, "setProgram(0)", 0},
    {"SetProgramLast", effSetProgram, 0, 4, nullptr, 0, "setProgram(4)", 0},
    {"SetProgramCount", effSetProgram, 0, 5, nullptr, 0, "", 0},
    {"SetProgramNegative", effSetProgram, 0, -1, nullptr, 0, "", 0},
    {"SetProgramBeyond32Bits", effSetProgram, 0, static_cast<VstIntPtr>(INT64_C(0x100000002)), nullptr, 0, "", 0},
    {"SetProgramLowest", effSetProgram, 0, INTPTR_MIN, nullptr, 0, "", 0},
    {"GetProgram", effGetProgram, 0, 0, nullptr, 0, "getProgram", RecordingEffect::kProgramAnswer},
    {"SetProgramName", effSetProgramName, 0, 0, gHostBuffer, 0, "setProgramName(buf)", 0},
    {"GetProgramName", effGetProgramName, 0, 0, gHostBuffer, 0, "getProgramName(buf)", 0},
    {"GetParamLabel", effGetParamLabel, 3, 0, gHostBuffer, 0, "getParameterLabel(3,buf)", 0},
    {"GetParamDisplay", effGetParamDisplay, 4, 0, gHostBuffer, 0, "getParameterDisplay(4,buf)", 0},
    {"GetParamName", effGetParamName, 5, 0, gHostBuffer, 0, "getParameterName(5,buf)", 0},
    {"GetParamNameOutOfRange", effGetParamName, -1, 0, gHostBuffer, 0, "getParameterName(-1,buf)", 0},
    {"GetVu", effGetVu, 0, 0, nullptr, 0, "getVu", 16383},
    {"SetSampleRate", effSetSampleRate, 0, 0, nullptr, 48000.0f, "setSampleRate(48000)", 0},
    {"SetBlockSize", effSetBlockSize, 0, 512, nullptr, 0, "setBlockSize(512)", 0},
    {"MainsOff", effMainsChanged, 0, 0, nullptr, 0, "suspend", 0},
    {"MainsOn", effMainsChanged, 0, 1, nullptr, 0, "resume", 0},
    {"MainsTwo", effMainsChanged, 0, 2, nullptr, 0, "resume", 0},
    {"MainsNegative", effMainsChanged, 0, -1, nullptr, 0, "resume", 0},
    {"EditGetRectNoEditor", effEditGetRect, 0, 0, gHostBuffer, 0, "", 0},
    {"EditOpenNoEditor", effEditOpen, 0, 0, gHostBuffer, 0, "", 0},
    {"EditCloseNoEditor", effEditClose, 0, 0, nullptr, 0, "", 0},
    {"EditDraw", effEditDraw, 0, 0, gHostBuffer, 0, "", 0},
    {"EditMouse", effEditMouse, 1, 2, nullptr, 0, "", 0},
    {"EditKey", effEditKey, 0, 65, nullptr, 0, "", 0},
    {"EditIdleNoEditor", effEditIdle, 0, 0, nullptr, 0, "", 0},
    {"EditTop", effEditTop, 0, 0, nullptr, 0, "", 0},
    {"EditSleep", effEditSleep, 0, 0, nullptr, 0, "", 0},
    {"Identify", effIdentify, 0, 0, nullptr, 0, "", 0x4E764566},
    {"GetChunkProgram", effGetChunk, 0, 0, gHostBuffer, 0, "getChunk(buf,false)", RecordingEffect::kGetChunkAnswer},
    {"GetChunkPreset", effGetChunk, 1, 0, gHostBuffer, 0, "getChunk(buf,true)", RecordingEffect::kGetChunkAnswer},
    {"GetChunkNegativeIndex", effGetChunk, -1, 0, gHostBuffer, 0, "getChunk(buf,true)",
     RecordingEffect::kGetChunkAnswer},
    {"SetChunkProgram", effSetChunk, 0, 100, gHostBuffer, 0, "setChunk(buf,100,false)",
     RecordingEffect::kSetChunkAnswer},
    {"SetChunkPreset", effSetChunk, 2, 7, gHostBuffer, 0, "setChunk(buf,7,true)", RecordingEffect::kSetChunkAnswer},
    {"OpcodeMinusOne", -1, 1, 1, gHostBuffer, 1, "", 0},
    {"OpcodeLowest", INT_MIN, 0, 0, nullptr, 0, "", 0},
    {"Opcode59", 59, 1, 1, gHostBuffer, 1, "", 0},
    {"Opcode1000", 1000, 0, 0, nullptr, 0, "", 0},
    {"OpcodeHighest", INT_MAX, 0, 0, nullptr, 0, "", 0},
};

// The same table holds for AudioEffect itself and, passed on unchanged, for AudioEffectX.
template <class Effect>
void expectFirstVersionCase(const DispatchCase& c) {
    // A fresh effect per case keeps the log limited to what this single call reached. The table
    // shows the argument rules: effSetProgram takes the program from value and rejects anything
    // outside 0 to 4. 0x100000002 is rejected even though its low 32 bits are 2, so the range
    // check sees the full width. effGetChunk treats any nonzero index, including -1, as a preset,
    // and effSetChunk takes the byte size from value. effMainsChanged suspends only on 0, so 2 and
    // -1 resume. Editor opcodes on an effect without an editor, and opcodes outside 0 to 58, reach
    // nothing and answer 0.
    Effect effect;
    EXPECT_EQ(effect.dispatcher(c.opcode, c.index, c.value, c.ptr, c.opt), c.expectedResult);
    EXPECT_EQ(effect.joinedLog(), c.expectedLog);
}

class FirstVersionDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(FirstVersionDispatch, AudioEffect) { expectFirstVersionCase<RecordingEffect>(GetParam()); }
// Running the same table on RecordingX shows that the extended dispatcher hands opcodes 0 to 24
// and unknown opcodes to the first-version path, with identical results and logs.
TEST_P(FirstVersionDispatch, AudioEffectXPassesOn) { expectFirstVersionCase<RecordingX>(GetParam()); }

// The generator uses each case's name as the test name, so names in the table must be unique and
// contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Opcodes, FirstVersionDispatch, ::testing::ValuesIn(kFirstVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers the whole range from effProcessEvents to effGetVstVersion with nonzero arguments and a
// real pointer; the first-version dispatcher must ignore every one of them.
TEST(FirstVersionDispatch, AudioEffectAnswersZeroToSecondVersionOpcodes) {
    // The loop relies on these opcodes being contiguous integers, so every number in between is
    // also checked.
    for (VstInt32 opcode = effProcessEvents; opcode <= effGetVstVersion; ++opcode) {
        RecordingEffect effect;
        EXPECT_EQ(effect.dispatcher(opcode, 1, 1, gHostBuffer, 1.0f), 0) << opcode;
        EXPECT_TRUE(effect.log.empty()) << opcode;
    }
}

// Uses the base effect without overrides, so the stored current program is observed through both
// effGetProgram and getProgram.
TEST(FirstVersionDispatch, SetProgramInBaseStoresCurrentProgram) {
    PlainEffect effect(nullptr, 5, 1);
    effect.dispatcher(effSetProgram, 0, 3, nullptr, 0);
    EXPECT_EQ(effect.dispatcher(effGetProgram, 0, 0, nullptr, 0), 3);
    // Both calls are out of range for five programs and are dropped, so the program set earlier,
    // 3, stays current.
    effect.dispatcher(effSetProgram, 0, 5, nullptr, 0);
    effect.dispatcher(effSetProgram, 0, -1, nullptr, 0);
    EXPECT_EQ(effect.getProgram(), 3);
}

struct VuCase {
    const char* name;
    float vu;
    VstIntPtr expected;
};

std::ostream& operator<<(std::ostream& os, const VuCase& c) { return os << c.name; }

class VuDispatch : public ::testing::TestWithParam<VuCase> {};

// The expected values show how effGetVu derives its integer: vu times 32767, truncated toward zero
// and clamped to the 32-bit range. For example, 0.5 gives 16383.5 and then 16383, -0.5 gives
// -16383, 1e30 and infinity give INT32_MAX, and NaN gives 0.
TEST_P(VuDispatch, ScalesAndTruncatesWithinInt32) {
    RecordingEffect effect;
    effect.vu = GetParam().vu;
    EXPECT_EQ(effect.dispatcher(effGetVu, 0, 0, nullptr, 0), GetParam().expected);
}

// Each case is named by its name field, as in the first-version suite.
INSTANTIATE_TEST_SUITE_P(Values, VuDispatch,
                         ::testing::Values(VuCase{"Half", 0.5f, 16383}, VuCase{"One", 1.0f, 32767},
                                           VuCase{"Zero", 0.0f, 0}, VuCase{"MinusHalf", -0.5f, -16383},
                                           VuCase{"Huge", 1e30f, INT32_MAX}, VuCase{"MinusHuge", -1e30f, INT32_MIN},
                                           VuCase{"Infinity", HUGE_VALF, INT32_MAX},
                                           VuCase{"MinusInfinity", -HUGE_VALF, INT32_MIN},
                                           VuCase{"NaN", __builtin_nanf(""), 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// What an AudioEffectX result means for each case: fixed, or derived from the answers of
// the recording effect.
enum class Result { Zero, One, Bool, InverseBool, Int, Synth, Destination, Icon };

// Like DispatchCase, except that the expected result is given as a kind, because Bool kinds depend
// on boolAnswer and are resolved only when the test runs.
struct SecondVersionCase {
    const char* name;
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    void* ptr;
    float opt;
    const char* expectedLog;
    Result result;
};

std::ostream& operator<<(std::ostream& os, const SecondVersionCase& c) { return os << c.name; }

// Lets a pointer travel in the integer value slot, as effSetSpeakerArrangement expects for its
// input arrangement.
const VstIntPtr kOtherAsValue = reinterpret_cast<VstIntPtr>(gOtherBuffer);

// The logs fix how arguments are unpacked: effGetProgramNameIndexed passes value as the category
// and index as the index, hence "(7,4,buf)". effConnectInput and effOfflineNotify turn any nonzero
// value or index into true, and effSetSpeakerArrangement takes the input from value and the output
// from ptr. effSetViewPosition takes x from index and y from value, and
// effSetBlockSizeAndSampleRate takes the size from value and the rate from opt. Connect and
// SetBlockSizeAndSampleRate answer 1 whatever happens; KeysRequired answers the inverse of the
// override.
const SecondVersionCase kSecondVersionCases[] = {
    {"ProcessEvents", effProcessEvents, 0, 0, gHostBuffer, 0, "processEvents(buf)", Result::Int},
    {"CanBeAutomated", effCanBeAutomated, 3, 0, nullptr, 0, "canParameterBeAutomated(3)", Result::Bool},
    {"String2Parameter", effString2Parameter, 2, 0, gHostBuffer, 0, "string2parameter(2,buf)", Result::Bool},
    {"GetNumProgramCategories", effGetNumProgramCategories, 0, 0, nullptr, 0, "getNumCategories", Result::Int},
    {"GetProgramNameIndexed", effGetProgramNameIndexed, 4, 7, gHostBuffer, 0, "getProgramNameIndexed(7,4,buf)",
     Result::Bool},
    {"CopyProgram", effCopyProgram, 3, 0, nullptr, 0, "copyProgram(3)", Result::Bool},
    {"ConnectInputOff", effConnectInput, 1, 0, nullptr, 0, "inputConnected(1,false)", Result::One},
    {"ConnectInputOn", effConnectInput, 1, 5, nullptr, 0, "inputConnected(1,true)", Result::One},
    {"ConnectOutputOn", effConnectOutput, 0, 1, nullptr, 0, "outputConnected(0,true)", Result::One},
    {"GetInputProperties", effGetInputProperties, 1, 0, gHostBuffer, 0, "getInputProperties(1,buf)", Result::Bool},
    {"GetOutputProperties", effGetOutputProperties, 0, 0, gHostBuffer, 0, "getOutputProperties(0,buf)",
     Result::Bool},
    {"GetPlugCategory", effGetPlugCategory, 0, 0, nullptr, 0, "getPlugCategory", Result::Synth},
    {"GetCurrentPosition", effGetCurrentPosition, 0, 0, nullptr, 0, "reportCurrentPosition", Result::Int},
    {"GetDestinationBuffer", effGetDestinationBuffer, 0, 0, nullptr, 0, "reportDestinationBuffer",
     Result::Destination},
    {"OfflineNotifyStart", effOfflineNotify, 1, 3, gHostBuffer, 0, "offlineNotify(buf,3,true)", Result::Bool},
    {"OfflineNotifyStop", effOfflineNotify, 0, 3, gHostBuffer, 0, "offlineNotify(buf,3,false)", Result::Bool},
    {"OfflinePrepare", effOfflinePrepare, 0, 4, gHostBuffer, 0, "offlinePrepare(buf,4)", Result::Bool},
    {"OfflineRun", effOfflineRun, 0, 5, gHostBuffer, 0, "offlineRun(buf,5)", Result::Bool},
    {"ProcessVarIo", effProcessVarIo, 0, 0, gHostBuffer, 0, "processVariableIo(buf)", Result::Bool},
    {"SetSpeakerArrangement", effSetSpeakerArrangement, 0, kOtherAsValue, gHostBuffer, 0,
     "setSpeakerArrangement(other,buf)", Result::Bool},
    {"SetBlockSizeAndSampleRate", effSetBlockSizeAndSampleRate, 0, 256, nullptr, 96000.0f,
     "setBlockSizeAndSampleRate(256,96000)", Result::One},
    {"SetBypassOn", effSetBypass, 0, 1, nullptr, 0, "setBypass(true)", Result::Bool},
    {"SetBypassOff", effSetBypass, 0, 0, nullptr, 0, "setBypass(false)", Result::Bool},
    {"GetEffectName", effGetEffectName, 0, 0, gHostBuffer, 0, "getEffectName(buf)", Result::Bool},
    {"GetErrorText", effGetErrorText, 0, 0, gHostBuffer, 0, "getErrorText(buf)", Result::Bool},
    {"GetVendorString", effGetVendorString, 0, 0, gHostBuffer, 0, "getVendorString(buf)", Result::Bool},
    {"GetProductString", effGetProductString, 0, 0, gHostBuffer, 0, "getProductString(buf)", Result::Bool},
    {"GetVendorVersion", effGetVendorVersion, 0, 0, nullptr, 0, "getVendorVersion", Result::Int},
    {"VendorSpecific", effVendorSpecific, 1, 2, gHostBuffer, 0.5f, "vendorSpecific(1,2,buf,0.5)", Result::Int},
    {"CanDo", effCanDo, 0, 0, gHostBuffer, 0, "canDo(buf)", Result::Int},
    {"GetTailSize", effGetTailSize, 0, 0, nullptr, 0, "getGetTailSize", Result::Int},
    {"Idle", effIdle, 0, 0, nullptr, 0, "fxIdle", Result::Int},
    {"GetIcon", effGetIcon, 0, 0, nullptr, 0, "getIcon", Result::Icon},
    {"SetViewPosition", effSetViewPosition, 10, 20, nullptr, 0, "setViewPosition(10,20)", Result::Bool},
    {"GetParameterProperties", effGetParameterProperties, 2, 0, gHostBuffer, 0, "getParameterProperties(2,buf)",
     Result::Bool},
    {"KeysRequired", effKeysRequired, 0, 0, nullptr, 0, "keysRequired", Result::InverseBool},
    {"GetVstVersion", effGetVstVersion, 0, 0, nullptr, 0, "getVstVersion", Result::Int},
};

// Maps a kind to a concrete number. For example, InverseBool with boolAnswer true gives 0, because
// effKeysRequired reports 1 only when keys are not required.
VstIntPtr expectedResult(Result kind, bool boolAnswer) {
    switch (kind) {
        case Result::Zero: return 0;
        case Result::One: return 1;
        case Result::Bool: return boolAnswer ? 1 : 0;
        case Result::InverseBool: return boolAnswer ? 0 : 1;
        case Result::Int: return RecordingX::kIntAnswer;
        case Result::Synth: return kPlugCategSynth;
        case Result::Destination: return reinterpret_cast<VstIntPtr>(gDestination);
        case Result::Icon: return reinterpret_cast<VstIntPtr>(gOtherBuffer);
    }
    return -1;
}

// The tuple pairs each case with a bool, so every opcode is checked under both answers of logBool.
class SecondVersionDispatch : public ::testing::TestWithParam<std::tuple<SecondVersionCase, bool>> {};

TEST_P(SecondVersionDispatch, ReachesOperationAndAnswers) {
    // The structured binding refers into the parameter held by gtest, so nothing is copied per
    // test.
    const auto& [c, boolAnswer] = GetParam();
    RecordingX effect;
    // Must be set before dispatching; the overrides read it at call time.
    effect.boolAnswer = boolAnswer;
    EXPECT_EQ(effect.dispatcher(c.opcode, c.index, c.value, c.ptr, c.opt), expectedResult(c.result, boolAnswer));
    EXPECT_EQ(effect.joinedLog(), c.expectedLog);
}

// Combine yields every case crossed with false and true, doubling the number of tests.
INSTANTIATE_TEST_SUITE_P(Opcodes, SecondVersionDispatch,
                         ::testing::Combine(::testing::ValuesIn(kSecondVersionCases), ::testing::Bool()),
                         [](const auto& info) {
                             // The suffix keeps the two runs of one case apart in test names.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_True" : "_False");
                         });

// The defaults of AudioEffectX as a host sees them; a null ptr is never dereferenced.
struct DefaultAnswer {
    // The value passed for one opcode and the result a default effect must give. The index is
    // always 0 and ptr always null.
    VstInt32 opcode;
    VstIntPtr value;
    VstIntPtr expected;
};

// One effect serves every opcode in turn, so the list must hold only calls that leave state
// intact. effSetBlockSizeAndSampleRate is left out because it would change what the checks after
// the loop read.
TEST(SecondVersionDefaults, AnswerUnsupportedFeatures) {
    const DefaultAnswer answers[] = {
        {effProcessEvents, 0, 0},      {effCanBeAutomated, 0, 1},          {effString2Parameter, 0, 0},
        {effGetNumProgramCategories, 0, 1}, {effGetProgramNameIndexed, 0, 0}, {effCopyProgram, 0, 0},
        {effConnectInput, 1, 1},       {effConnectOutput, 0, 1},           {effGetInputProperties, 0, 0},
        {effGetOutputProperties, 0, 0}, {effGetPlugCategory, 0, kPlugCategUnknown},
        {effGetCurrentPosition, 0, 0}, {effGetDestinationBuffer, 0, 0},    {effOfflineNotify, 0, 0},
        {effOfflinePrepare, 0, 0},     {effOfflineRun, 0, 0},              {effProcessVarIo, 0, 0},
        {effSetSpeakerArrangement, 0, 0}, {effSetBypass, 1, 0},            {effGetEffectName, 0, 0},
        {effGetErrorText, 0, 0},       {effGetVendorString, 0, 0},         {effGetProductString, 0, 0},
        {effGetVendorVersion, 0, 0},   {effVendorSpecific, 0, 0},          {effCanDo, 0, 0},
        {effGetTailSize, 0, 0},        {effIdle, 0, 0},                    {effGetIcon, 0, 0},
        {effSetViewPosition, 0, 0},    {effGetParameterProperties, 0, 0},  {effKeysRequired, 0, 1},
        {effGetVstVersion, 0, 2},
    };
    PlainEffectX effect;
    // A copy of the whole AEffect taken before any call, so flags can be compared afterwards.
    const AEffect before = *effect.getAeffect();
    for (const auto& a : answers)
        EXPECT_EQ(effect.dispatcher(a.opcode, 0, a.value, nullptr, 0), a.expected) << "opcode " << a.opcode;
    // Checked after the loop: none of the listed opcodes may change the flags, the sample rate of
    // 44100 or the block size of 1024.
    EXPECT_EQ(effect.getAeffect()->flags, before.flags);
    EXPECT_EQ(effect.getSampleRate(), 44100.0f);
    EXPECT_EQ(effect.getBlockSize(), 1024);
}

// With the base implementation, the same call that answered 1 to RecordingX also stores both
// values, which the getters then report.
TEST(SecondVersionDefaults, SetBlockSizeAndSampleRateStoresBoth) {
    PlainEffectX effect;
    EXPECT_EQ(effect.dispatcher(effSetBlockSizeAndSampleRate, 0, 256, nullptr, 96000.0f), 1);
    EXPECT_EQ(effect.getBlockSize(), 256);
    EXPECT_EQ(effect.getSampleRate(), 96000.0f);
}

// Every capability string the framework defines, for both host and plug, is answered 0 by default,
// so nothing is claimed until a subclass overrides canDo.
TEST(SecondVersionDefaults, CanDoAnswersZeroToWholeVocabulary) {
    PlainEffectX effect;
    // canDo takes char*, so the string constants are cast, not copied; the default does not write
    // to them.
    for (const char* text : AudioEffectX::plugCanDos)
        EXPECT_EQ(effect.dispatcher(effCanDo, 0, 0, const_cast<char*>(text), 0), 0) << text;
    for (const char* text : AudioEffectX::hostCanDos)
        EXPECT_EQ(effect.dispatcher(effCanDo, 0, 0, const_cast<char*>(text), 0), 0) << text;
}

// The default category is driven by the synth flag set through isSynth and follows it in both
// directions on one effect.
TEST(SecondVersionDefaults, PlugCategoryFollowsSynthFlag) {
    PlainEffectX effect;
    effect.isSynth(true);
    EXPECT_EQ(effect.dispatcher(effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategSynth);
    effect.isSynth(false);
    EXPECT_EQ(effect.dispatcher(effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategUnknown);
}

// Compares content and order exactly, so adding, removing or reordering any entry in either list
// fails this test.
TEST(SecondVersionDefaults, CapabilityVocabularies) {
    const std::vector<std::string> host(std::begin(AudioEffectX::hostCanDos), std::end(AudioEffectX::hostCanDos));
    const std::vector<std::string> plug(std::begin(AudioEffectX::plugCanDos), std::end(AudioEffectX::plugCanDos));
    EXPECT_EQ(host, (std::vector<std::string>{"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
                                              "receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo",
                                              "reportConnectionChanges", "acceptIOChanges", "sizeWindow",
                                              "asyncProcessing", "offline", "supplyIdle", "supportShell"}));
    EXPECT_EQ(plug, (std::vector<std::string>{"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
                                              "receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo",
                                              "offline", "plugAsChannelInsert", "plugAsSend", "mixDryWet",
                                              "noRealTime", "multipass", "metapass", "1in1out", "1in2out",
                                              "2in1out", "2in2out", "2in4out", "4in2out", "4in4out", "4in8out",
                                              "8in4out", "8in8out"}));
}

}  // namespace
