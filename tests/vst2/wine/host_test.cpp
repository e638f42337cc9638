// A minimal Windows host for the plug-in DLL, run under Wine: it loads the library, finds
// both entry points, and checks the record a host sees, null for a host that answers 0 to
// the version query, independent instances, identity, parameter texts and program names
// through the dispatcher (the same answers as the Linux plug-in), and effClose.
// argv[1]: the plug-in DLL.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "vst2/framework/vst2.h"
#include "tests/support/check.h"

namespace {

using Entry = AEffect*(VST_CALL*)(audioMasterCallback);

// Counts the version queries that arrive with every other argument zero. checkEntry resets both
// counters before an entry call and then expects exactly one such query and no other call.
int gVersionQueries = 0;
// Any other host call lands here, including a version query with a nonzero argument.
int gOtherHostCalls = 0;

// Answers 2400 only to a version query with a null effect and every other argument zero, and 0 to
// everything else.
VstIntPtr VST_CALL currentHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt) {
    if (opcode == audioMasterVersion && !effect && index == 0 && value == 0 && !ptr && opt == 0.0f) {
        ++gVersionQueries;
        return 2400;
    }
    ++gOtherHostCalls;
    return 0;
}

// Answers 0 to every opcode, so an entry point given this host must return null; each version
// query is still counted.
VstIntPtr VST_CALL refusingHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) ++gVersionQueries;
    return 0;
}

// Dispatches with opt 0 and the given defaults, so most checks name only the opcode and, where
// needed, index, value and ptr.
VstIntPtr call(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr) {
    return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
}

// A float returned through the interface, rounded to float before it is compared (32-bit
// code may otherwise compare x87 extended precision).
float parameter(AEffect* e, VstInt32 index) {
    volatile float value = e->getParameter(e, index);
    return value;
}

// Compares by content and, on a mismatch, prints both texts with the label and index, then counts
// one failure instead of stopping.
void checkText(const std::string& got, const char* expected, const char* what, long long index) {
    if (got != expected) {
        std::fprintf(stderr, "%s %lld: got \"%s\", expected \"%s\"\n", what, index, got.c_str(), expected);
        ++checkFailures();
    }
}

// A text the plug-in writes into a buffer of exactly Size bytes, followed by guard bytes.
template <std::size_t Size>
std::string queryText(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr* answer = nullptr) {
    // Sixteen guard bytes follow the Size bytes the plug-in may use.
    char buffer[Size + 16];
    // With every byte set to 0x5A, no terminator exists unless the plug-in writes one, and any
    // write past Size changes a guard byte.
    std::memset(buffer, 0x5A, sizeof buffer);
    const VstIntPtr result = call(e, opcode, index, 0, buffer);
    if (answer) *answer = result;
    // A guard byte that is no longer 0x5A means the plug-in wrote beyond Size bytes.
    for (std::size_t i = Size; i < sizeof buffer; ++i) CHECK(buffer[i] == 0x5A);
    // The terminator must fall within the first Size bytes; the conversion of buffer to
    // std::string below relies on it.
    if (!std::memchr(buffer, '\0', Size)) {
        ++checkFailures();
        std::fprintf(stderr, "opcode %d index %d: text not terminated\n", opcode, index);
        return "<unterminated>";
    }
    return buffer;
}

std::string paramText(AEffect* e, VstInt32 opcode, VstInt32 index) {
    // One byte more than kVstMaxParamStrLen leaves room for the terminator after a text of the
    // maximum length.
    return queryText<kVstMaxParamStrLen + 1>(e, opcode, index);
}

// The record's static layout on this target, read as raw bytes.
struct Layout {
    // Byte offsets of the named AEffect members plus the record's total size, fixed per target so
    // the header's offsetof values can be checked against them.
    std::size_t size, numPrograms, flags, ioRatio, object, uniqueID, version, processReplacing, future;
};
#if defined(_WIN64)
// 64-bit offsets: numParams, for example, is read at numPrograms + 4 = 44.
const Layout kLayout = {192, 40, 56, 92, 96, 112, 116, 120, 128};
#else
// 32-bit offsets, where pointers take 4 bytes; numParams sits at 20 + 4 = 24.
const Layout kLayout = {144, 20, 36, 60, 64, 72, 76, 80, 84};
#endif

template <typename T>
T rawField(const AEffect* e, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(e) + offset, sizeof value);
    return value;
}

// Runs before the library loads and checks only the compiled header against kLayout, so a mismatch
// here points at the header and not at the plug-in.
void checkLayout() {
    CHECK_EQ_INT(sizeof(AEffect), kLayout.size);
    CHECK_EQ_INT(offsetof(AEffect, numPrograms), kLayout.numPrograms);
    CHECK_EQ_INT(offsetof(AEffect, flags), kLayout.flags);
    CHECK_EQ_INT(offsetof(AEffect, ioRatio), kLayout.ioRatio);
    CHECK_EQ_INT(offsetof(AEffect, object), kLayout.object);
    CHECK_EQ_INT(offsetof(AEffect, uniqueID), kLayout.uniqueID);
    CHECK_EQ_INT(offsetof(AEffect, version), kLayout.version);
    CHECK_EQ_INT(offsetof(AEffect, processReplacing), kLayout.processReplacing);
    CHECK_EQ_INT(offsetof(AEffect, future), kLayout.future);
}

void checkRecord(AEffect* e) {
    // The field at offset 0 must hold exactly this value.
    CHECK_EQ_INT(rawField<VstInt32>(e, 0), 0x56737450);
    // numParams, numInputs and numOutputs are taken as the three 4-byte fields that follow
    // numPrograms.
    CHECK_EQ_INT(rawField<VstInt32>(e, kLayout.numPrograms), 9);
    CHECK_EQ_INT(rawField<VstInt32>(e, kLayout.numPrograms + 4), 10);  // numParams
    CHECK_EQ_INT(rawField<VstInt32>(e, kLayout.numPrograms + 8), 2);   // numInputs
    CHECK_EQ_INT(rawField<VstInt32>(e, kLayout.numPrograms + 12), 2);  // numOutputs
    // Has editor, can mono, can replace.
    CHECK_EQ_INT(rawField<VstInt32>(e, kLayout.flags), 25);
    // These fields are read by name, so they rely on checkLayout having confirmed the header.
    CHECK_EQ_INT(e->resvd1, 0);
    CHECK_EQ_INT(e->resvd2, 0);
    CHECK_EQ_INT(e->initialDelay, 0);
    CHECK_EQ_INT(e->realQualities, 0);
    CHECK_EQ_INT(e->offQualities, 0);
    CHECK(rawField<float>(e, kLayout.ioRatio) == 1.0f);
    CHECK(rawField<void*>(e, kLayout.object) != nullptr);
    // The raw read and the named member must see the same pointer, which ties kLayout.object to
    // the header.
    CHECK(rawField<void*>(e, kLayout.object) == e->object);
    CHECK(e->user == nullptr);
    CHECK_EQ_INT(rawField<VstInt32>(e, kLayout.uniqueID), fourCharCode('Q', 'v', 'R', 'n'));
    CHECK_EQ_INT(rawField<VstInt32>(e, kLayout.version), 1);
    CHECK(rawField<void*>(e, kLayout.processReplacing) == reinterpret_cast<void*>(e->processReplacing));
    // Every element of the reserved future area must be zero.
    for (std::size_t i = 0; i < sizeof e->future; ++i) CHECK(e->future[i] == 0);
    CHECK(e->dispatcher != nullptr);
    CHECK(e->process != nullptr);
    CHECK(e->processReplacing != nullptr);
    CHECK(e->setParameter != nullptr);
    CHECK(e->getParameter != nullptr);
}

// One dispatcher query: opcode, index, value and an optional text passed as ptr, with the exact
// answer expected.
struct IdentityCase {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    const char* textIn;
    VstIntPtr expected;
};

// Runs before checkPrograms changes the program, so the effGetProgram case that expects 0 holds
// only in this order.
void checkIdentity(AEffect* e) {
    VstIntPtr answer = 0;
    checkText(queryText<kVstMaxEffectNameLen>(e, effGetEffectName, 0, &answer), "Velquard Fuzz", "effect name", 0);
    CHECK_EQ_INT(answer, 1);
    checkText(queryText<kVstMaxVendorStrLen>(e, effGetVendorString, 0, &answer), "Velquard Software", "vendor", 0);
    CHECK_EQ_INT(answer, 1);
    checkText(queryText<kVstMaxProductStrLen>(e, effGetProductString, 0, &answer), "Velquard Fuzz", "product", 0);
    CHECK_EQ_INT(answer, 1);

    // Opcodes 59 and -1 are entries the plug-in must answer with 0.
    const IdentityCase cases[] = {
        {effGetVendorVersion, 0, 0, nullptr, 1},
        {effGetPlugCategory, 0, 0, nullptr, 1},
        {effGetVstVersion, 0, 0, nullptr, 2},
        {effIdentify, 0, 0, nullptr, 0x4E764566},
        {effCanDo, 0, 0, "receiveVstEvents", 0},
        {effCanDo, 0, 0, "2in2out", 0},
        {effCanBeAutomated, 0, 0, nullptr, 1},
        {effCanBeAutomated, 10, 0, nullptr, 1},
        {effGetNumProgramCategories, 0, 0, nullptr, 1},
        {effKeysRequired, 0, 0, nullptr, 1},
        {effGetTailSize, 0, 0, nullptr, 0},
        {effConnectInput, 0, 1, nullptr, 1},
        {effGetProgram, 0, 0, nullptr, 0},
        {59, 0, 0, nullptr, 0},
        {-1, 0, 0, nullptr, 0},
    };
    for (const IdentityCase& c : cases) {
        // The const_cast only fits the dispatcher's void* parameter; the effCanDo texts are string
        // literals, meant only to be read.
        const VstIntPtr got = call(e, c.opcode, c.index, c.value, const_cast<char*>(c.textIn));
        if (got != c.expected) {
            std::fprintf(stderr, "opcode %d: got %lld, expected %lld\n", c.opcode, static_cast<long long>(got),
                         static_cast<long long>(c.expected));
            ++checkFailures();
        }
    }
}

// checkDisplays writes NaN and infinity into parameters to check the texts shown for values
// outside the normal range.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Names, labels, displays and values of program 0, "Normal Fuzz".
struct ParameterText {
    const char* name;
    const char* label;
    const char* display;
    float value;
};

// Index i holds parameter i's expected texts and value. Some names carry trailing spaces, such as
// "Low     ", and must match exactly.
const ParameterText kProgram0[10] = {
    {"Amplify", "dB", "65.0", 0.5f},         {"Damping ", "%", "35.0", 0.35f},
    {"Gain", "dB", "0.000000", 0.5f},        {"Low     ", "Hz", "1.0", 25.0f / 48.0f},
    {"Middle  ", "Hz", "-3.0", 0.4375f},     {"High    ", "Hz", "6.0", 0.625f},
    {"Dis. EQ", "---", "off", 0.0f},         {"Delay R.", "---", "on", 1.0f},
    {"Invert R", "---", "on", 1.0f},         {"Method", "---", "Normal", 0.0f},
};

// Must run right after creation, before checkDisplays writes parameters, because it expects the
// values of program 0.
void checkProgram0(AEffect* e) {
    for (VstInt32 i = 0; i < 10; ++i) {
        checkText(paramText(e, effGetParamName, i), kProgram0[i].name, "name", i);
        checkText(paramText(e, effGetParamLabel, i), kProgram0[i].label, "label", i);
        checkText(paramText(e, effGetParamDisplay, i), kProgram0[i].display, "display", i);
        // Values match within 1e-6; for example, Low is compared against 25/48.
        CHECK(std::fabs(parameter(e, i) - kProgram0[i].value) <= 1e-6f);
    }
    // One index below the ten parameters and one past them: every text must be "---" and the value
    // 0.
    for (VstInt32 i : {-1, 10}) {
        checkText(paramText(e, effGetParamName, i), "---", "name", i);
        checkText(paramText(e, effGetParamLabel, i), "---", "label", i);
        checkText(paramText(e, effGetParamDisplay, i), "---", "display", i);
        CHECK(parameter(e, i) == 0.0f);
    }
}

// Displays after a write: the Windows C runtime formats the numbers here.
struct DisplayCase {
    VstInt32 index;
    float value;
    const char* expected;
};

// Every case writes to the same instance in turn, so each write stays in effect for the later
// cases and for checkPrograms.
void checkDisplays(AEffect* e) {
    const DisplayCase cases[] = {
        {0, 1.0f, "100.0"},         {0, 1e30f, " Huge!  "},     {0, -1e30f, " Huge!  "},
        {0, kNaN, "  NaN   "},      {0, -kNaN, "  NaN   "},     {0, kInf, " Huge!  "},
        {1, -0.5f, "-50.0"},        {2, 0.0f, "  -oo   "},     {2, 0.25f, "-6.02059"},
        {2, 0.5f, "0.000000"},      {2, 1.0f, "6.020599"},     {2, kNaN, "  -oo   "},
        {2, kInf, " Huge!  "},      {3, 0.0f, "-24.0"},        {5, 20833.8125f, "999999.0"},
        {5, 20834.8125f, " Huge!  "}, {3, -2082.8125f, "-99999.0"}, {3, -20832.8125f, " Huge!  "},
        {6, 0.49f, "off"},          {6, 0.5f, "on"},           {7, 0.49f, "off"},
        {8, 0.5f, "on"},            {8, -1.0f, "off"},         {9, 0.33f, "Normal"},
        {9, 0.34f, "Bright"},       {9, 0.67f, "Plastiqu"},    {9, 1.0f, "Plastiqu"},
        {9, 85.34f, "Normal"},      {9, kNaN, "Normal"},       {9, -kInf, "Plastiqu"},
    };
    for (const DisplayCase& c : cases) {
        // The test writes each value as it stands. The expected text shows what the plug-in makes
        // of out-of-range, NaN and infinite input.
        e->setParameter(e, c.index, c.value);
        checkText(paramText(e, effGetParamDisplay, c.index), c.expected, "display after write", c.index);
    }
}

// Slot i's expected name as effGetProgramNameIndexed reports it.
const char* const kProgramNames[9] = {"Normal Fuzz", "Bright Fuzz", "Plastic Fuzz", "Mono Fuzz",    "Blackout",
                                      "Smooth and clear", "X-Bass", "Trash", "Vintage combo"};

void checkPrograms(AEffect* e) {
    for (VstInt32 slot = 0; slot < 9; ++slot) {
        VstIntPtr found = 0;
        checkText(queryText<kVstMaxProgNameLen>(e, effGetProgramNameIndexed, slot, &found), kProgramNames[slot],
                  "indexed program name", slot);
        CHECK_EQ_INT(found, 1);
    }
    // Slots 9 and -1 are out of range and must answer 0 even with a null buffer, so the plug-in
    // must reject the index before it writes anything.
    for (VstInt32 slot : {9, -1}) CHECK_EQ_INT(call(e, effGetProgramNameIndexed, slot, 0, nullptr), 0);

    // Program 5 is chosen through value, not index. Its parameter 8 then reads -1.0 but displays
    // "off".
    call(e, effSetProgram, 0, 5);
    CHECK_EQ_INT(call(e, effGetProgram), 5);
    checkText(queryText<kVstMaxProgNameLen>(e, effGetProgramName, 0), "Smooth and clear", "program name", 5);
    CHECK(parameter(e, 8) == -1.0f);
    checkText(paramText(e, effGetParamDisplay, 8), "off", "display", 8);

    // Both out-of-range selections must be ignored, which leaves program 5 current.
    call(e, effSetProgram, 0, 9);
    call(e, effSetProgram, 0, -1);
    CHECK_EQ_INT(call(e, effGetProgram), 5);

    // The name is longer than the program-name buffer, so effSetProgramName must cut it; the
    // expected result is its first 23 characters.
    char longName[] = "A program name far longer than any host buffer";
    call(e, effSetProgramName, 0, 0, longName);
    checkText(queryText<kVstMaxProgNameLen>(e, effGetProgramName, 0), "A program name far long", "renamed", 5);
    // The rename changes only the current name. The indexed name of slot 5 stays the same, and
    // selecting slot 5 again restores it.
    checkText(queryText<kVstMaxProgNameLen>(e, effGetProgramNameIndexed, 5), "Smooth and clear", "slot", 5);
    call(e, effSetProgram, 0, 5);
    checkText(queryText<kVstMaxProgNameLen>(e, effGetProgramName, 0), "Smooth and clear", "restored", 5);
}

// Two instances from one entry point must have separate records and objects. A change to one must
// not reach the other, and closing one must leave the other usable.
void checkIndependentInstances(Entry entry) {
    AEffect* a = entry(currentHost);
    AEffect* b = entry(currentHost);
    CHECK(a != nullptr && b != nullptr);
    if (!a || !b) return;
    CHECK(a != b);
    CHECK(a->object != b->object);
    a->setParameter(a, 0, 0.9f);
    call(b, effSetProgram, 0, 4);
    CHECK(std::fabs(parameter(a, 0) - 0.9f) <= 1e-6f);
    // Program 4 sets b's parameter 0 to 45/70, while a keeps the 0.9 written to it.
    CHECK(std::fabs(parameter(b, 0) - 45.0f / 70.0f) <= 1e-6f);
    CHECK_EQ_INT(call(a, effGetProgram), 0);
    CHECK_EQ_INT(call(a, effClose), 1);
    CHECK_EQ_INT(call(b, effGetProgram), 4);
    CHECK_EQ_INT(call(b, effClose), 1);
}

// Runs once for each exported entry point, each time with fresh instances.
void checkEntry(Entry entry) {
    gVersionQueries = 0;
    // A host that answers 0 to the version query must get null after exactly one query.
    CHECK(entry(refusingHost) == nullptr);
    CHECK_EQ_INT(gVersionQueries, 1);
    // A null host callback must also give null.
    CHECK(entry(nullptr) == nullptr);

    gVersionQueries = 0;
    gOtherHostCalls = 0;
    // Creating the instance against currentHost must take exactly one version query and no other
    // host call.
    AEffect* e = entry(currentHost);
    CHECK(e != nullptr);
    if (!e) return;
    CHECK_EQ_INT(gVersionQueries, 1);
    CHECK_EQ_INT(gOtherHostCalls, 0);
    checkRecord(e);
    checkIdentity(e);
    checkProgram0(e);
    checkDisplays(e);
    checkPrograms(e);
    // effClose must answer 1; e is not used after it.
    CHECK_EQ_INT(call(e, effClose), 1);
    checkIndependentInstances(entry);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: host_test PLUGIN.dll\n");
        return 2;
    }
    // Checks the header before anything is loaded.
    checkLayout();
    HMODULE module = LoadLibraryA(argv[1]);
    CHECK(module != nullptr);
    if (!module) return checkSummary("host_test");

    FARPROC mainProc = GetProcAddress(module, "main");
    FARPROC pluginMainProc = GetProcAddress(module, "VSTPluginMain");
    CHECK(mainProc != nullptr);
    CHECK(pluginMainProc != nullptr);
    // Both exports must be the same function, yet each still runs through checkEntry.
    CHECK(mainProc == pluginMainProc);
    for (FARPROC proc : {mainProc, pluginMainProc})
        if (proc) checkEntry(reinterpret_cast<Entry>(reinterpret_cast<void*>(proc)));

    // FreeLibrary returns nonzero on success; every instance was closed before this.
    CHECK(FreeLibrary(module) != 0);
    return checkSummary("host_test");
}
