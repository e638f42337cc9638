// The effect record a host receives, the setters that fill it and the thunks through which
// the host reaches the object, effClose included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "tests/vst2/test_framework_support.h"

namespace {

// Builds through the AudioEffectX base with a recording host, so any host call made during
// construction would show up in RecordingHost::calls(); reset(2400) empties that record first. The
// test pins every field the base constructor writes: the five thunk pointers, the program and
// parameter counts passed in (3 and 7), one input and two outputs, zeroed flags and reserved
// fields, an ioRatio of 1 and the object pointer.
TEST(EffectRecord, BaseConstructorFillsEveryField) {
    RecordingHost::reset(2400);
    PlainEffectX effect(RecordingHost::callback, 3, 7);
    const AEffect& e = *effect.getAeffect();
    EXPECT_EQ(e.magic, 0x56737450);
    EXPECT_EQ(e.dispatcher, &dispatchEffectClass);
    EXPECT_EQ(e.process, &processClass);
    EXPECT_EQ(e.setParameter, &setParameterClass);
    EXPECT_EQ(e.getParameter, &getParameterClass);
    EXPECT_EQ(e.processReplacing, &processClassReplacing);
    EXPECT_EQ(e.numPrograms, 3);
    EXPECT_EQ(e.numParams, 7);
    EXPECT_EQ(e.numInputs, 1);
    EXPECT_EQ(e.numOutputs, 2);
    EXPECT_EQ(e.flags, 0);
    EXPECT_EQ(e.resvd1, 0);
    EXPECT_EQ(e.resvd2, 0);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.realQualities, 0);
    EXPECT_EQ(e.offQualities, 0);
    EXPECT_EQ(e.ioRatio, 1.0f);
    // Compared through AudioEffect*, so object must hold the address of that base subobject, which
    // under multiple inheritance can differ from the derived object's address.
    EXPECT_EQ(e.object, static_cast<void*>(static_cast<AudioEffect*>(&effect)));
    EXPECT_EQ(e.user, nullptr);
    EXPECT_EQ(e.uniqueID, 0x4E6F4566);
    EXPECT_EQ(e.version, 1);
    // Every byte of the future array must be zero, not merely the first.
    for (char byte : e.future) EXPECT_EQ(byte, 0);
    // getAeffect returns the same record on each call, the one held inside the effect.
    EXPECT_EQ(effect.getAeffect(), &e);
    EXPECT_TRUE(RecordingHost::calls().empty()) << "the constructor must not call the host";
}

// The plain base starts at 44100 Hz, blocks of 1024 and program 0, and each setter must be read
// back exactly by its getter.
TEST(EffectRecord, BaseMembersStartAtDefaults) {
    PlainEffect effect;
    EXPECT_EQ(effect.getSampleRate(), 44100.0f);
    EXPECT_EQ(effect.getBlockSize(), 1024);
    EXPECT_EQ(effect.getProgram(), 0);
    effect.setSampleRate(48000.0f);
    effect.setBlockSize(64);
    effect.setProgram(2);
    EXPECT_EQ(effect.getSampleRate(), 48000.0f);
    EXPECT_EQ(effect.getBlockSize(), 64);
    EXPECT_EQ(effect.getProgram(), 2);
}

// One row per plain setter: a name for the test label, a lambda that calls the setter, and the
// AEffect member that setter should write.
struct FieldSetterCase {
    const char* name;
    std::function<void(AudioEffect&, VstInt32)> set;
    // A pointer to member, so the test can write the expected value into a copy of the record with
    // .* and then compare whole records.
    VstInt32 AEffect::*field;
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const FieldSetterCase& c) { return os << c.name; }

class FieldSetter : public ::testing::TestWithParam<FieldSetterCase> {};

// Snapshots the record, applies the setter, then writes the same value into the snapshot through
// the member pointer; the memcmp over the whole struct then fails if the setter changed any other
// byte of the record.
TEST_P(FieldSetter, StoresIntoRecordOnly) {
    PlainEffect effect;
    const AEffect before = *effect.getAeffect();
    // -12345 is negative and odd, so it cannot match a zero or count default by accident.
    GetParam().set(effect, -12345);
    AEffect expected = before;
    expected.*GetParam().field = -12345;
    EXPECT_EQ(std::memcmp(effect.getAeffect(), &expected, sizeof expected), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Setters, FieldSetter,
    ::testing::Values(
        FieldSetterCase{"UniqueID", [](AudioEffect& e, VstInt32 v) { e.setUniqueID(v); }, &AEffect::uniqueID},
        FieldSetterCase{"NumInputs", [](AudioEffect& e, VstInt32 v) { e.setNumInputs(v); }, &AEffect::numInputs},
        FieldSetterCase{"NumOutputs", [](AudioEffect& e, VstInt32 v) { e.setNumOutputs(v); }, &AEffect::numOutputs},
        FieldSetterCase{"RealtimeQualities", [](AudioEffect& e, VstInt32 v) { e.setRealtimeQualities(v); },
                        &AEffect::realQualities},
        FieldSetterCase{"OfflineQualities", [](AudioEffect& e, VstInt32 v) { e.setOfflineQualities(v); },
                        &AEffect::offQualities},
        FieldSetterCase{"InitialDelay", [](AudioEffect& e, VstInt32 v) { e.setInitialDelay(v); },
                        &AEffect::initialDelay}),
    [](const auto& info) { return std::string(info.param.name); });

// A row for an AudioEffectX flag setter: the bool setter and the single flag bit it owns.
struct FlagSetterCase {
    const char* name;
    std::function<void(AudioEffectX&, bool)> set;
    VstInt32 bit;
};

std::ostream& operator<<(std::ostream& os, const FlagSetterCase& c) { return os << c.name; }

class FlagSetter : public ::testing::TestWithParam<FlagSetterCase> {};

// Checks both directions against both backgrounds. From 0, true yields exactly the bit and false
// returns to 0; from all bits set (-1), false clears only that bit, so for bit 2 flags become ~2,
// and true restores -1.
TEST_P(FlagSetter, ChangesOnlyItsBit) {
    const FlagSetterCase& c = GetParam();
    PlainEffectX effect;
    VstInt32& flags = effect.getAeffect()->flags;
    c.set(effect, true);
    EXPECT_EQ(flags, c.bit);
    c.set(effect, false);
    EXPECT_EQ(flags, 0);
    // Writes the record directly through the reference, so the setter must read, modify and write
    // flags rather than assign a fresh value.
    flags = -1;
    c.set(effect, false);
    EXPECT_EQ(flags, ~c.bit);
    c.set(effect, true);
    EXPECT_EQ(flags, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Setters, FlagSetter,
    ::testing::Values(
        FlagSetterCase{"HasClip", [](AudioEffectX& e, bool s) { e.hasClip(s); }, 2},
        FlagSetterCase{"HasVu", [](AudioEffectX& e, bool s) { e.hasVu(s); }, 4},
        FlagSetterCase{"CanMono", [](AudioEffectX& e, bool s) { e.canMono(s); }, 8},
        FlagSetterCase{"CanProcessReplacing", [](AudioEffectX& e, bool s) { e.canProcessReplacing(s); }, 16},
        FlagSetterCase{"ProgramsAreChunks", [](AudioEffectX& e, bool s) { e.programsAreChunks(s); }, 32},
        FlagSetterCase{"IsSynth", [](AudioEffectX& e, bool s) { e.isSynth(s); }, 256},
        FlagSetterCase{"NoTail", [](AudioEffectX& e, bool s) { e.noTail(s); }, 512},
        FlagSetterCase{"WantAsyncOperation", [](AudioEffectX& e, bool s) { e.wantAsyncOperation(s); }, 1024},
        FlagSetterCase{"HasExternalBuffer", [](AudioEffectX& e, bool s) { e.hasExternalBuffer(s); }, 2048}),
    [](const auto& info) { return std::string(info.param.name); });

// setEditor with a null editor clears effFlagsHasEditor and leaves every other bit of an all-ones
// flags word set.
TEST(FlagSetter, EditorFlagChangesOnlyItsBit) {
    PlainEffect effect;
    effect.getAeffect()->flags = -1;
    effect.setEditor(nullptr);
    EXPECT_EQ(effect.getAeffect()->flags, ~effFlagsHasEditor);
}

// Records the arguments each thunk hands to the object.
struct ThunkSpy : PlainEffectX {
    // Stores all five arguments; the effect slot stays null because the member function never
    // receives the record.
    VstIntPtr dispatcher(VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override {
        seen = {nullptr, opCode, index, value, ptr, opt};
        return dispatcherAnswer;
    }
    // Both process overrides go through record, so one set of fields holds buffers and frame
    // count, while the counters tell which thunk arrived.
    void process(float** in, float** out, VstInt32 frames) override { record(in, out, frames, false); }
    void processReplacing(float** in, float** out, VstInt32 frames) override { record(in, out, frames, true); }
    void setParameter(VstInt32 index, float value) override {
        setIndex = index;
        setValue = value;
    }
    float getParameter(VstInt32 index) override {
        getIndex = index;
        return parameterAnswer;
    }
    void record(float** in, float** out, VstInt32 frames, bool replacing) {
        inputs = in;
        outputs = out;
        sampleFrames = frames;
        // A bool converts to 0 or 1, so exactly one of the two counters rises on each call.
        replacingCalls += replacing;
        accumulatingCalls += !replacing;
    }

    HostCall seen = {};
    VstIntPtr dispatcherAnswer = 0;
    float** inputs = nullptr;
    float** outputs = nullptr;
    VstInt32 sampleFrames = 0;
    int replacingCalls = 0;
    int accumulatingCalls = 0;
    VstInt32 setIndex = 0;
    float setValue = 0;
    VstInt32 getIndex = 0;
    float parameterAnswer = 0;
};

// The value needs more than 32 bits and the answer is its negation, so the dispatcher thunk must
// forward and return pointer-sized values without truncating them, along with every other
// argument.
TEST(Thunks, DispatcherPassesArgumentsAndResultUnchanged) {
    ThunkSpy spy;
    AEffect* e = spy.getAeffect();
    char buffer[4];
    const VstIntPtr wide = static_cast<VstIntPtr>(INT64_C(0x123456789));
    spy.dispatcherAnswer = -wide;
    EXPECT_EQ(e->dispatcher(e, 1234, -5, wide, buffer, 0.25f), -wide);
    EXPECT_EQ(spy.seen.opcode, 1234);
    EXPECT_EQ(spy.seen.index, -5);
    EXPECT_EQ(spy.seen.value, wide);
    EXPECT_EQ(spy.seen.ptr, buffer);
    EXPECT_EQ(spy.seen.opt, 0.25f);
}

TEST(Thunks, ProcessCallsPassBuffersUnchanged) {
    ThunkSpy spy;
    AEffect* e = spy.getAeffect();
    float* in[2] = {};
    float* out[2] = {};
    // Arbitrary buffer arrays and 17 frames; the thunk must pass them on without inspecting them.
    e->process(e, in, out, 17);
    EXPECT_EQ(spy.accumulatingCalls, 1);
    EXPECT_EQ(spy.inputs, in);
    EXPECT_EQ(spy.outputs, out);
    EXPECT_EQ(spy.sampleFrames, 17);
    // Arrays swapped and a negative frame count: the replacing thunk must also forward them as
    // given, and its own counter shows that processReplacing was reached rather than process.
    e->processReplacing(e, out, in, -3);
    EXPECT_EQ(spy.replacingCalls, 1);
    EXPECT_EQ(spy.inputs, out);
    EXPECT_EQ(spy.outputs, in);
    EXPECT_EQ(spy.sampleFrames, -3);
}

// A negative index and a huge negative value reach setParameter unchanged, so the thunk neither
// range-checks nor clamps.
TEST(Thunks, ParametersPassUncheckedAndExact) {
    ThunkSpy spy;
    AEffect* e = spy.getAeffect();
    e->setParameter(e, -7, -1e30f);
    EXPECT_EQ(spy.setIndex, -7);
    EXPECT_EQ(spy.setValue, -1e30f);

    // Each bit pattern is copied into the float and must come back identical; comparing through
    // memcpy checks the exact bits, which a float comparison could not do.
    for (uint32_t bits : {0x3DCCCCCDu, 0x80000000u, 0x7FC12345u, 0xFF800000u}) {
        std::memcpy(&spy.parameterAnswer, &bits, sizeof bits);
        const float returned = e->getParameter(e, 99);
        uint32_t returnedBits;
        std::memcpy(&returnedBits, &returned, sizeof returned);
        EXPECT_EQ(returnedBits, bits);
        EXPECT_EQ(spy.getIndex, 99);
    }
}

// effClose: the dispatcher runs (and so close), the object is destroyed, the host gets 1.
struct ClosingEffect : PlainEffectX {
    // The counters live in caller-owned ints because the object is deleted inside the dispatcher
    // and cannot be inspected afterwards.
    ClosingEffect(int* closes, int* destructions) : closes(closes), destructions(destructions) {}
    ~ClosingEffect() override { ++*destructions; }
    void close() override { ++*closes; }
    int* closes;
    int* destructions;
};

struct ClosingEffectAnswering : ClosingEffect {
    using ClosingEffect::ClosingEffect;
    // Runs the base dispatcher, so effClose still reaches close, but returns 77 to show that the
    // thunk's answer of 1 wins over it.
    VstIntPtr dispatcher(VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override {
        ClosingEffect::dispatcher(opCode, index, value, ptr, opt);
        return 77;
    }
};

// Heap-allocated because effClose deletes the object, so the test never deletes it. The editor
// handed to setEditor must be destroyed along with the effect, as editorsDestroyed counts.
TEST(Thunks, CloseDestroysObjectAndAnswersOne) {
    int closes = 0, destructions = 0, editorsDestroyed = 0;
    auto* effect = new ClosingEffect(&closes, &destructions);
    effect->setEditor(new CountingEditor(&editorsDestroyed));
    AEffect* e = effect->getAeffect();
    // Neither effect nor e may be used after this call.
    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(editorsDestroyed, 1);
}

TEST(Thunks, CloseAnswersOneWhateverDispatcherSays) {
    int closes = 0, destructions = 0;
    auto* effect = new ClosingEffectAnswering(&closes, &destructions);
    AEffect* e = effect->getAeffect();
    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(destructions, 1);
}

// effOpen answers 0 and effIdentify a fixed constant; neither may close or destroy the object, so
// the test deletes it itself.
TEST(Thunks, OtherOpcodesKeepObjectAlive) {
    int closes = 0, destructions = 0;
    auto* effect = new ClosingEffect(&closes, &destructions);
    AEffect* e = effect->getAeffect();
    EXPECT_EQ(e->dispatcher(e, effOpen, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(e->dispatcher(e, effIdentify, 0, 0, nullptr, 0), 0x4E764566);
    EXPECT_EQ(destructions, 0);
    EXPECT_EQ(closes, 0);
    delete effect;
}

}  // namespace
