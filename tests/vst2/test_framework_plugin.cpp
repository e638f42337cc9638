// The built Linux plug-in as a host sees it: loaded with dlopen, instances made through
// both entry point names, the record, the identity answers and effClose.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/vst2/test_framework_support.h"

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer its own allocator serves the allocations, so its counter is read instead
// of glibc's mallinfo2.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Bytes the process holds from the allocator, to see whether an entry call constructed
// anything.
std::size_t bytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // uordblks counts bytes in use from the heap arenas and hblkhd bytes in separately mapped
    // blocks; together they cover small and large allocations.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A display name plus a pointer to the PluginLibrary member holding one resolved entry point, so
// one fixture runs every test through each exported name.
struct EntryName {
    const char* name;
    PluginLibrary::EntryPoint PluginLibrary::*entry;
};

std::ostream& operator<<(std::ostream& os, const EntryName& e) { return os << e.name; }

class PluginEntry : public ::testing::TestWithParam<EntryName> {
protected:
    // An ASSERT in SetUp ends the test when the library failed to load, and dlerror reports why.
    void SetUp() override {
        ASSERT_NE(PluginLibrary::instance().handle, nullptr) << dlerror();
        entry = PluginLibrary::instance().*GetParam().entry;
        ASSERT_NE(entry, nullptr) << GetParam().name << " is not exported";
    }

    // Closing goes through the instance's own dispatcher; every test expects it to answer 1.
    static VstIntPtr close(AEffect* e) { return e->dispatcher(e, effClose, 0, 0, nullptr, 0); }

    PluginLibrary::EntryPoint entry = nullptr;
};

// A null host callback must give a null instance.
TEST_P(PluginEntry, NullHostCallbackGivesNull) { EXPECT_EQ(entry(nullptr), nullptr); }

// Reserving first keeps the recorder from allocating while the one host call is logged. Otherwise
// that allocation would fall between the two byte counts and break the equality check.
TEST_P(PluginEntry, VersionZeroGivesNullAndConstructsNothing) {
    RecordingHost::reset(0);
    RecordingHost::calls().reserve(8);
    const std::size_t before = bytesInUse();
    AEffect* e = entry(RecordingHost::callback);
    const std::size_t after = bytesInUse();
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(after, before);
    ASSERT_EQ(RecordingHost::calls().size(), 1u);
    const HostCall& query = RecordingHost::calls()[0];
    // The version query happens before any record exists, so it carries a null effect and all-zero
    // arguments.
    EXPECT_EQ(query.effect, nullptr);
    EXPECT_EQ(query.opcode, audioMasterVersion);
    EXPECT_EQ(query.index, 0);
    EXPECT_EQ(query.value, 0);
    EXPECT_EQ(query.ptr, nullptr);
    EXPECT_EQ(query.opt, 0.0f);
}

// Creating an instance must raise the byte count by more than one AEffect. This shows bytesInUse
// can see a construction, which is what gives the equality check in the version-zero test its
// meaning.
TEST_P(PluginEntry, InstanceTakesMemoryAndCloseAnswersOne) {
    const std::size_t before = bytesInUse();
    AEffect* e = entry(versionHost);
    ASSERT_NE(e, nullptr);
    EXPECT_GT(bytesInUse(), before + sizeof(AEffect));  // the measure above can see an instance
    EXPECT_EQ(close(e), 1);
}

TEST_P(PluginEntry, RecordReadsAsHostExpects) {
    RecordingHost::reset(2400);
    AEffect* e = entry(RecordingHost::callback);
    ASSERT_NE(e, nullptr);
    // The host's version answer 2400 lets construction go ahead. Only that one query may reach the
    // host.
    EXPECT_EQ(RecordingHost::calls().size(), 1u) << "only the version query during construction";
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_EQ(e->numPrograms, 9);
    EXPECT_EQ(e->numParams, 10);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, effFlagsHasEditor | effFlagsCanMono | effFlagsCanReplacing);
    EXPECT_EQ(e->resvd1, 0);
    EXPECT_EQ(e->resvd2, 0);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(e->realQualities, 0);
    EXPECT_EQ(e->offQualities, 0);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_NE(e->object, nullptr);
    EXPECT_EQ(e->user, nullptr);
    EXPECT_EQ(e->uniqueID, fourCharCode('Q', 'v', 'R', 'n'));
    EXPECT_EQ(e->version, 1);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->setParameter, nullptr);
    EXPECT_NE(e->getParameter, nullptr);
    // Every byte of the future area must be zero.
    for (char byte : e->future) EXPECT_EQ(byte, 0);
    EXPECT_EQ(close(e), 1);
}

// Two instances from the same entry point must keep separate programs and parameters, and closing
// one must not affect the other.
TEST_P(PluginEntry, TwoCallsGiveIndependentInstances) {
    AEffect* a = entry(versionHost);
    AEffect* b = entry(versionHost);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->object, b->object);

    a->setParameter(a, 0, 0.9f);
    a->dispatcher(a, effSetProgram, 0, 4, nullptr, 0);
    b->dispatcher(b, effSetProgram, 0, 2, nullptr, 0);
    b->setParameter(b, 1, 0.1f);
    EXPECT_EQ(a->dispatcher(a, effGetProgram, 0, 0, nullptr, 0), 4);
    EXPECT_EQ(b->dispatcher(b, effGetProgram, 0, 0, nullptr, 0), 2);
    // Selecting program 4 after setting parameter 0 to 0.9 overwrote that edit with the program's
    // values, 45/70 (about 0.643) and 0.45. On b, program 2 gives parameter 0 the value 0.5, and
    // the later edit sets parameter 1 to 0.1.
    EXPECT_NEAR(a->getParameter(a, 0), 45.0f / 70.0f, 1e-6);  // program 4 replaced the edit
    EXPECT_NEAR(a->getParameter(a, 1), 0.45f, 1e-6);
    EXPECT_NEAR(b->getParameter(b, 0), 0.5f, 1e-6);
    EXPECT_NEAR(b->getParameter(b, 1), 0.1f, 1e-6);

    EXPECT_EQ(close(a), 1);
    EXPECT_EQ(b->dispatcher(b, effGetProgram, 0, 0, nullptr, 0), 2) << "closing one leaves the other";
    EXPECT_EQ(close(b), 1);
}

// Each test runs once per exported name, VSTPluginMain and main.
INSTANTIATE_TEST_SUITE_P(Names, PluginEntry,
                         ::testing::Values(EntryName{"VSTPluginMain", &PluginLibrary::vstPluginMain},
                                           EntryName{"main", &PluginLibrary::main}),
                         [](const auto& info) { return std::string(info.param.name); });

// Identity and fixed capability answers through the dispatcher of a real instance.
struct IdentityCase {
    const char* name;
    VstInt32 opcode;
    VstInt32 index;
    // Value argument of the dispatcher call; the connect cases use it as the on/off state.
    VstIntPtr value;
    const char* textIn;    // a text handed to the plug-in (canDo), or null
    VstIntPtr expected;
    const char* textOut;   // the text the plug-in writes, or null
};

std::ostream& operator<<(std::ostream& os, const IdentityCase& c) { return os << c.name; }

// A fresh instance per case, created through VSTPluginMain. TearDown closes it only if SetUp got
// that far.
class PluginIdentity : public ::testing::TestWithParam<IdentityCase> {
protected:
    void SetUp() override {
        ASSERT_NE(PluginLibrary::instance().vstPluginMain, nullptr);
        effect = PluginLibrary::instance().vstPluginMain(versionHost);
        ASSERT_NE(effect, nullptr);
    }
    void TearDown() override {
        if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
    }
    AEffect* effect = nullptr;
};

TEST_P(PluginIdentity, Answers) {
    const IdentityCase& c = GetParam();
    // GuardedText holds kVstMaxVendorStrLen characters. After every call the test expects
    // guardIntact, and when no text is expected it also expects untouched.
    GuardedText<kVstMaxVendorStrLen> text;
    // A case with textIn passes its own string, so the buffer is not handed over and its untouched
    // state is not checked.
    void* ptr = c.textIn ? const_cast<char*>(c.textIn) : text.data();
    // A copy of the whole record is taken before the call, to compare byte for byte afterwards: no
    // opcode here may change any field.
    const AEffect before = *effect;
    EXPECT_EQ(effect->dispatcher(effect, c.opcode, c.index, c.value, ptr, 0), c.expected);
    EXPECT_EQ(std::memcmp(&before, effect, sizeof before), 0) << "the record must not change";
    EXPECT_TRUE(text.guardIntact());
    if (c.textOut) {
        EXPECT_EQ(text.text(), c.textOut);
    } else if (!c.textIn) {
        EXPECT_TRUE(text.untouched());
    }
}

// canDo answers 0 for every string, the empty one included. canBeAutomated answers 1 even for
// indices 10 and -1, outside the ten parameters. Unknown opcode 59 and negative opcode -1 answer
// 0. effEditOpen with the text buffer as window answers 0.
const IdentityCase kIdentityCases[] = {
    {"EffectName", effGetEffectName, 0, 0, nullptr, 1, "Velquard Fuzz"},
    {"VendorString", effGetVendorString, 0, 0, nullptr, 1, "Velquard Software"},
    {"ProductString", effGetProductString, 0, 0, nullptr, 1, "Velquard Fuzz"},
    {"VendorVersion", effGetVendorVersion, 0, 0, nullptr, 1, nullptr},
    {"PlugCategory", effGetPlugCategory, 0, 0, nullptr, kPlugCategEffect, nullptr},
    {"VstVersion", effGetVstVersion, 0, 0, nullptr, 2, nullptr},
    {"Identify", effIdentify, 0, 0, nullptr, 0x4E764566, nullptr},
    {"CanDoReceiveVstEvents", effCanDo, 0, 0, "receiveVstEvents", 0, nullptr},
    {"CanDo2in2out", effCanDo, 0, 0, "2in2out", 0, nullptr},
    {"CanDoPlugAsChannelInsert", effCanDo, 0, 0, "plugAsChannelInsert", 0, nullptr},
    {"CanDoEmpty", effCanDo, 0, 0, "", 0, nullptr},
    {"CanBeAutomatedFirst", effCanBeAutomated, 0, 0, nullptr, 1, nullptr},
    {"CanBeAutomatedLast", effCanBeAutomated, 9, 0, nullptr, 1, nullptr},
    {"CanBeAutomatedBeyond", effCanBeAutomated, 10, 0, nullptr, 1, nullptr},
    {"CanBeAutomatedNegative", effCanBeAutomated, -1, 0, nullptr, 1, nullptr},
    {"NumProgramCategories", effGetNumProgramCategories, 0, 0, nullptr, 1, nullptr},
    {"KeysRequired", effKeysRequired, 0, 0, nullptr, 1, nullptr},
    {"TailSize", effGetTailSize, 0, 0, nullptr, 0, nullptr},
    {"ConnectInput", effConnectInput, 0, 1, nullptr, 1, nullptr},
    {"ConnectOutputOff", effConnectOutput, 1, 0, nullptr, 1, nullptr},
    {"CurrentProgram", effGetProgram, 0, 0, nullptr, 0, nullptr},
    {"Vu", effGetVu, 0, 0, nullptr, 0, nullptr},
    {"EditOpenWithoutAWindow", effEditOpen, 0, 0, nullptr, 0, nullptr},  // the text buffer is no window id
    {"UnknownOpcode", 59, 0, 0, nullptr, 0, nullptr},
    {"NegativeOpcode", -1, 0, 0, nullptr, 0, nullptr},
};

// Each row becomes one test named after its name field.
INSTANTIATE_TEST_SUITE_P(Dispatcher, PluginIdentity, ::testing::ValuesIn(kIdentityCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
