// The fuzz effect's parameters and programs as a host reaches them: through the effect
// record of an instance made in this process and of one made by the built plug-in's entry
// point, which must give the same answers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "vst2/fuzz_effect.h"
#include "tests/vst2/test_framework_support.h"

namespace {

// Checks the fuzz effect's parameters and programs as a host sees them, on two instances that must
// answer alike: one built in this process and one from the built plug-in's entry point. HostView
// wraps one instance and sends every call through its effect record, closing the instance when the
// view is destroyed; most suites are parameterised on the Source and get a view from EffectTest.
// The tables kFactoryReadBack, kNameCases and kDisplayCases hold the expected answers, with worked
// values beside the display cases. The last tests reach inside through subclasses that expose
// protected members or replace the editor.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// Expected display texts for values that cannot be shown as numbers, each padded to exactly eight
// characters so that a display buffer's eight characters plus terminator hold it.
const char kHuge[] = " Huge!  ";
const char kMinusInfinity[] = "  -oo   ";
const char kNaNText[] = "  NaN   ";
// "Plastique" has nine characters; a host's display buffer holds eight.
const char kPlastique[] = "Plastiqu";

enum class Source { InProcess, SharedObject };

// Also serves as the test-name suffix, so each test name says which instance kind failed.
std::string sourceName(Source s) { return s == Source::InProcess ? "InProcess" : "SharedObject"; }

// InProcess returns the record of a new FuzzEffect; SharedObject calls the library's entry point,
// or returns null when none was found. Either result is closed only through effClose in ~HostView,
// and a null result makes HostView::valid false.
AEffect* createInstance(Source source) {
    if (source == Source::InProcess) return (new FuzzEffect(versionHost))->getAeffect();
    PluginLibrary::EntryPoint entry = PluginLibrary::instance().vstPluginMain;
    return entry ? entry(versionHost) : nullptr;
}

// A host's view of one instance: every call goes through the record.
class HostView {
public:
    explicit HostView(Source source) : e(createInstance(source)) {}
    // Closing here ties the instance's life to the view, so every test, passing or failing, closes
    // what it opened.
    ~HostView() {
        if (e) e->dispatcher(e, effClose, 0, 0, nullptr, 0);
    }
    // Copies are forbidden because each copy would send effClose to the same record in its
    // destructor.
    HostView(const HostView&) = delete;
    HostView& operator=(const HostView&) = delete;

    bool valid() const { return e != nullptr; }
    // Neither this nor the other calls check e, so callers must test valid() first, as
    // EffectTest::SetUp does.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr) {
        return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
    }
    void set(VstInt32 index, float value) { e->setParameter(e, index, value); }
    float get(VstInt32 index) { return e->getParameter(e, index); }
    void selectProgram(VstIntPtr program) { dispatch(effSetProgram, 0, program); }
    VstIntPtr program() { return dispatch(effGetProgram); }

    // Parameter texts, checked to stay inside 8 characters and the terminator.
    std::string paramText(VstInt32 opcode, VstInt32 index) {
        ParamText text;
        dispatch(opcode, index, 0, text.data());
        EXPECT_TRUE(text.guardIntact()) << "opcode " << opcode << " index " << index;
        return text.text();
    }
    std::string name(VstInt32 index) { return paramText(effGetParamName, index); }
    std::string label(VstInt32 index) { return paramText(effGetParamLabel, index); }
    std::string display(VstInt32 index) { return paramText(effGetParamDisplay, index); }

    // Program names, checked to stay inside the 24 bytes hosts pass.
    std::string programName() {
        ProgramNameText text;
        dispatch(effGetProgramName, 0, 0, text.data());
        EXPECT_TRUE(text.guardIntact());
        return text.text();
    }
    std::string indexedName(VstInt32 index, VstIntPtr category = 0) {
        ProgramNameText text;
        // The value argument carries the category; the answer 1 means the name was written.
        const VstIntPtr found = dispatch(effGetProgramNameIndexed, index, category, text.data());
        EXPECT_TRUE(text.guardIntact());
        // "<refused>" only when the call answered 0 and left the buffer as it was; any other
        // answer, or 0 with a changed buffer, gives "<bad answer>", so a test can tell a clean
        // refusal from a partial write.
        if (found != 1) return text.untouched() && found == 0 ? "<refused>" : "<bad answer>";
        return text.text();
    }
    // The cast is needed only because the dispatcher's pointer argument is non-const.
    void rename(const char* name) { dispatch(effSetProgramName, 0, 0, const_cast<char*>(name)); }

    AEffect* e;
};

class EffectTest : public ::testing::TestWithParam<Source> {
protected:
    // The fixture builds host from GetParam() before SetUp runs; the assertion stops a test before
    // any call through a null record.
    void SetUp() override { ASSERT_TRUE(host.valid()) << "no instance from " << sourceName(GetParam()); }
    HostView host{GetParam()};
};

// Runs a suite once per Source, named by sourceName, so both instances face the same expectations.
#define INSTANTIATE_FOR_BOTH_SOURCES(suite)                                                                  \
    INSTANTIATE_TEST_SUITE_P(Sources, suite, ::testing::Values(Source::InProcess, Source::SharedObject), \
                             [](const auto& info) { return sourceName(info.param); })

// ---- Identity in the record --------------------------------------------------------------

using Identity = EffectTest;

TEST_P(Identity, RecordAfterConstruction) {
    const AEffect& e = *host.e;
    EXPECT_EQ(e.uniqueID, fourCharCode('Q', 'v', 'R', 'n'));
    EXPECT_NE(e.uniqueID, fourCharCode('N', 'o', 'E', 'f'));
    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    EXPECT_EQ(e.numPrograms, kNumFactoryPrograms);
    EXPECT_EQ(e.numParams, kNumParams);
    // Exact equality: any flag added or dropped fails, not only a missing one.
    EXPECT_EQ(e.flags, effFlagsHasEditor | effFlagsCanMono | effFlagsCanReplacing);
}

TEST_P(Identity, StartsWithFirstProgram) {
    EXPECT_EQ(host.program(), 0);
    EXPECT_EQ(host.programName(), "Normal Fuzz");
    // Amplify's normalised 0.5 is the first program's 65, since its display maps v to 30 + 70 v.
    EXPECT_EQ(host.get(kAmplify), 0.5f);
}

INSTANTIATE_FOR_BOTH_SOURCES(Identity);

// ---- Factory programs --------------------------------------------------------------------

struct FactoryProgram {
    const char* name;
    // Read back, not entered: Low 0.520833 is 25/48, and 48 x 25/48 - 24 gives the first program's
    // 1.0.
    float values[kNumParams];  // normalised, in parameter order
    const char* methodDisplay;
};

// The factory programs as getParameter returns them.
const FactoryProgram kFactoryReadBack[kNumFactoryPrograms] = {
    {"Normal Fuzz", {0.5, 0.35, 0.5, 0.520833, 0.4375, 0.625, 0, 1, 1, 0}, "Normal"},
    {"Bright Fuzz", {0.5, 0.35, 0.5, 0.520833, 0.4375, 0.625, 0, 1, 1, 0.5}, "Bright"},
    {"Plastic Fuzz", {0.5, 0.35, 0.5, 0.520833, 0.4375, 0.625, 0, 1, 1, 0.9}, kPlastique},
    {"Mono Fuzz", {0.5, 0.35, 0.5, 0.520833, 0.4375, 0.625, 0, 0, 0, 0}, "Normal"},
    {"Blackout", {0.642857, 0.45, 0.5, 0.5625, 0.145833, 0.75, 0, 1, 1, 0}, "Normal"},
    {"Smooth and clear", {0.385714, 0.5, 0.5, 0.5, 0.5625, 0.75, 0, 1, -1, 0}, "Normal"},
    {"X-Bass", {0.5, 0.4, 0.3, 0.666667, 0.5, 0.708333, 0, 1, -1, 0}, "Normal"},
    {"Trash", {0.5, 0.3, 0.5, 0.541667, 0.5, 0.791667, 0, 1, 1, 0}, "Normal"},
    {"Vintage combo", {0.285714, 0.37, 0.35, 0.5, 0.666667, 0.916667, 0, 1, 1, 0}, "Normal"},
};

class FactoryPrograms : public ::testing::TestWithParam<std::tuple<Source, int>> {};

// Each slot gets a fresh instance; the tolerance 1e-6 covers the six-digit rounding in the table,
// e.g. 0.520833 against 25/48.
TEST_P(FactoryPrograms, ReadBackThroughGetParameter) {
    const auto [source, slot] = GetParam();
    const FactoryProgram& expected = kFactoryReadBack[slot];
    HostView host(source);
    ASSERT_TRUE(host.valid());
    // Without this edit a program change that skipped Amplify would still pass, since the instance
    // starts at 0.5.
    host.set(kAmplify, 0.123f);  // an edit the program change must replace
    host.selectProgram(slot);
    EXPECT_EQ(host.program(), slot);
    EXPECT_EQ(host.programName(), expected.name);
    EXPECT_EQ(host.indexedName(slot), expected.name);
    for (int index = 0; index < kNumParams; ++index)
        EXPECT_NEAR(host.get(index), expected.values[index], 1e-6) << "parameter " << index;
    EXPECT_EQ(host.display(kMethod), expected.methodDisplay);
    // Every factory program has Dis. EQ at 0, so its display is always "off".
    EXPECT_EQ(host.display(kDisEq), "off");
}

INSTANTIATE_TEST_SUITE_P(Slots, FactoryPrograms,
                         ::testing::Combine(::testing::Values(Source::InProcess, Source::SharedObject),
                                            ::testing::Range(0, kNumFactoryPrograms)),
                         [](const auto& info) {
                             return sourceName(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// ---- Names and labels --------------------------------------------------------------------

struct NameCase {
    VstInt32 index;
    const char* name;
    const char* label;
};

// Names and labels must match exactly, trailing spaces included; any index outside 0..9, down to
// INT_MIN and up to INT_MAX, gives "---" for both.
const NameCase kNameCases[] = {
    {kAmplify, "Amplify", "dB"},   {kDamping, "Damping ", "%"},   {kGain, "Gain", "dB"},
    {kLow, "Low     ", "Hz"},      {kMiddle, "Middle  ", "Hz"},   {kHigh, "High    ", "Hz"},
    {kDisEq, "Dis. EQ", "---"},    {kDelayRight, "Delay R.", "---"}, {kInvertRight, "Invert R", "---"},
    {kMethod, "Method", "---"},    {-1, "---", "---"},            {10, "---", "---"},
    {INT_MIN, "---", "---"},       {INT_MAX, "---", "---"},
};

using ParameterNames = EffectTest;

TEST_P(ParameterNames, NamesAndLabelsExact) {
    for (const NameCase& c : kNameCases) {
        EXPECT_EQ(host.name(c.index), c.name) << "index " << c.index;
        EXPECT_EQ(host.label(c.index), c.label) << "index " << c.index;
    }
}

// Records all ten values first, so a write to a bad index that lands in a real parameter is caught
// at the end.
TEST_P(ParameterNames, OutOfRangeIndexesAreHarmless) {
    float before[kNumParams];
    for (int i = 0; i < kNumParams; ++i) before[i] = host.get(i);
    for (VstInt32 index : {-1, 10, INT_MIN, INT_MAX}) {
        host.set(index, 0.77f);
        EXPECT_EQ(host.get(index), 0.0f);
        EXPECT_EQ(host.display(index), "---");
    }
    for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(host.get(i), before[i]) << "parameter " << i;
}

TEST_P(ParameterNames, NullTextPointersAreIgnored) {
    for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay})
        for (VstInt32 index : {0, 6, 9, 10}) EXPECT_EQ(host.dispatch(opcode, index, 0, nullptr), 0);
    // With no pointer the program-name query answers 0, and the rename that follows must not
    // change the working name.
    EXPECT_EQ(host.dispatch(effGetProgramName), 0);
    host.dispatch(effSetProgramName);  // a null name leaves the name as it was
    EXPECT_EQ(host.programName(), "Normal Fuzz");
    EXPECT_EQ(host.dispatch(effGetEffectName), 1);
}

INSTANTIATE_FOR_BOTH_SOURCES(ParameterNames);

// ---- Mapping between normalised and internal values ---------------------------------------

using ParameterMapping = EffectTest;

// -0.5 and 1.5 must come back within 1e-6, so normalised values are not clamped to 0..1 on the
// round trip.
TEST_P(ParameterMapping, ReadsBackWhatWasWritten) {
    for (int index = 0; index < kNumParams; ++index) {
        for (float v : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, -0.5f, 1.5f}) {
            host.set(index, v);
            EXPECT_NEAR(host.get(index), v, 1e-6) << "parameter " << index << " value " << v;
        }
    }
}

// Exact equality, even for 1e30 and minus infinity, and NaN must stay NaN: these four parameters
// keep the written float as it is.
TEST_P(ParameterMapping, SwitchesAndMethodReturnExactlyTheStoredValue) {
    for (int index : {kDisEq, kDelayRight, kInvertRight, kMethod}) {
        for (float v : {0.3f, -1.0f, 1e30f, -kInf}) {
            host.set(index, v);
            EXPECT_EQ(host.get(index), v) << "parameter " << index;
        }
        host.set(index, kNaN);
        EXPECT_TRUE(std::isnan(host.get(index)));
    }
}

TEST_P(ParameterMapping, WritesChangeOnlyTheirParameter) {
    for (int index = 0; index < kNumParams; ++index) {
        // Reloading program 0 before each write gives every other parameter the known value in
        // kFactoryReadBack[0].
        host.selectProgram(0);
        host.set(index, 0.8125f);
        for (int other = 0; other < kNumParams; ++other) {
            if (other == index) continue;
            EXPECT_NEAR(host.get(other), kFactoryReadBack[0].values[other], 1e-6)
                << "writing " << index << " changed " << other;
        }
    }
}

INSTANTIATE_FOR_BOTH_SOURCES(ParameterMapping);

// ---- Displays ----------------------------------------------------------------------------

struct DisplayCase {
    const char* name;
    int program;  // loaded first
    VstInt32 index;
    bool write;   // write value before reading the display
    float value;
    const char* expected;  // null: only the 8-character bound is checked
};

// Lets the test framework print a case by its name.
std::ostream& operator<<(std::ostream& os, const DisplayCase& c) { return os << c.name; }

// Cases that load a program whose value already matches the expected text write another program
// first: MethodZero loads "Bright Fuzz", DelayHalf loads "Mono Fuzz", and MethodNaN loads "Plastic
// Fuzz", so the shown text proves the write took effect.
const DisplayCase kDisplayCases[] = {
    // The first program as loaded.
    {"AmplifyOfProgram0", 0, kAmplify, false, 0, "65.0"},
    {"DampingOfProgram0", 0, kDamping, false, 0, "35.0"},
    {"GainOfProgram0", 0, kGain, false, 0, "0.000000"},
    {"LowOfProgram0", 0, kLow, false, 0, "1.0"},
    {"MiddleOfProgram0", 0, kMiddle, false, 0, "-3.0"},
    {"HighOfProgram0", 0, kHigh, false, 0, "6.0"},
    {"DisEqOfProgram0", 0, kDisEq, false, 0, "off"},
    {"DelayOfProgram0", 0, kDelayRight, false, 0, "on"},
    {"InvertOfProgram0", 0, kInvertRight, false, 0, "on"},
    {"MethodOfProgram0", 0, kMethod, false, 0, "Normal"},
    {"AmplifyOfProgram8", 8, kAmplify, false, 0, "50.0"},
    {"GainOfProgram6", 6, kGain, false, 0, "-4.43697"},
    {"MiddleOfProgram4", 4, kMiddle, false, 0, "-17.0"},
    // Invert R of -1.0 in "Smooth and clear" and "X-Bass" reads as off.
    {"InvertOfProgram5", 5, kInvertRight, false, 0, "off"},
    {"InvertOfProgram6", 6, kInvertRight, false, 0, "off"},
    {"InvertOfProgram3", 3, kInvertRight, false, 0, "off"},
    {"DelayOfProgram3", 3, kDelayRight, false, 0, "off"},
    {"MethodOfProgram2", 2, kMethod, false, 0, kPlastique},
    // Amplify, "%.1f" of 30 + 70 v.
    {"AmplifyHalf", 0, kAmplify, true, 0.5f, "65.0"},
    {"AmplifyZero", 0, kAmplify, true, 0.0f, "30.0"},
    {"AmplifyOne", 0, kAmplify, true, 1.0f, "100.0"},
    {"AmplifyHuge", 0, kAmplify, true, 1e30f, kHuge},
    {"AmplifyMinusHuge", 0, kAmplify, true, -1e30f, kHuge},
    {"AmplifyNaN", 0, kAmplify, true, kNaN, kNaNText},
    {"AmplifyNegativeNaN", 0, kAmplify, true, -kNaN, kNaNText},
    {"AmplifyInfinity", 0, kAmplify, true, kInf, kHuge},
    {"AmplifyMinusInfinity", 0, kAmplify, true, -kInf, kHuge},
    // Damping, "%.1f" of 100 v.
    {"DampingZero", 0, kDamping, true, 0.0f, "0.0"},
    {"DampingOne", 0, kDamping, true, 1.0f, "100.0"},
    {"DampingNegative", 0, kDamping, true, -0.5f, "-50.0"},
    {"DampingHuge", 0, kDamping, true, 1e30f, kHuge},
    {"DampingNaN", 0, kDamping, true, kNaN, kNaNText},
    {"DampingNegativeNaN", 0, kDamping, true, -kNaN, kNaNText},
    // Gain in decibels of 2 v.
    {"GainZero", 0, kGain, true, 0.0f, kMinusInfinity},
    {"GainQuarter", 0, kGain, true, 0.25f, "-6.02059"},
    {"GainHalf", 0, kGain, true, 0.5f, "0.000000"},
    {"GainOne", 0, kGain, true, 1.0f, "6.020599"},
    {"GainNegative", 0, kGain, true, -1.0f, kMinusInfinity},
    {"GainNaN", 0, kGain, true, kNaN, kMinusInfinity},
    {"GainInfinity", 0, kGain, true, kInf, kHuge},
    {"GainHuge", 0, kGain, true, 1e30f, nullptr},
    // Band gains, "%.1f" of 48 v - 24; the limits of what fits 8 characters.
    {"LowZero", 0, kLow, true, 0.0f, "-24.0"},
    {"LowOne", 0, kLow, true, 1.0f, "24.0"},
    {"MiddleHalf", 0, kMiddle, true, 0.5f, "0.0"},
    {"HighLargestFitting", 0, kHigh, true, 20833.8125f, "999999.0"},    // 999999
    {"HighFirstNotFitting", 0, kHigh, true, 20834.8125f, kHuge},         // 1000023
    {"LowLowestFitting", 0, kLow, true, -2082.8125f, "-99999.0"},        // -99999
    {"LowFirstNotFitting", 0, kLow, true, -20832.8125f, kHuge},          // -999999
    {"MiddleHuge", 0, kMiddle, true, 1e30f, kHuge},
    {"MiddleMinusHuge", 0, kMiddle, true, -1e30f, kHuge},
    {"HighNaN", 0, kHigh, true, kNaN, kNaNText},
    {"HighMinusInfinity", 0, kHigh, true, -kInf, kHuge},
    // Switches: on from 0.5 upward.
    {"DisEqJustBelowHalf", 0, kDisEq, true, 0.49f, "off"},
    {"DisEqHalf", 0, kDisEq, true, 0.5f, "on"},
    {"DisEqPointThree", 0, kDisEq, true, 0.3f, "off"},
    {"DisEqHuge", 0, kDisEq, true, 1e30f, "on"},
    {"DisEqNaN", 0, kDisEq, true, kNaN, "off"},
    {"DelayJustBelowHalf", 0, kDelayRight, true, 0.49f, "off"},
    {"DelayHalf", 3, kDelayRight, true, 0.5f, "on"},
    {"DelayInfinity", 3, kDelayRight, true, kInf, "on"},
    {"InvertJustBelowHalf", 0, kInvertRight, true, 0.49f, "off"},
    {"InvertHalf", 3, kInvertRight, true, 0.5f, "on"},
    {"InvertMinusOne", 0, kInvertRight, true, -1.0f, "off"},
    // Method: whole part of 3 v, low 8 bits, 3 and above Plastique.
    {"MethodZero", 1, kMethod, true, 0.0f, "Normal"},
    {"MethodPoint33", 0, kMethod, true, 0.33f, "Normal"},
    {"MethodOneThird", 0, kMethod, true, 1.0f / 3.0f, "Bright"},
    {"MethodPoint34", 0, kMethod, true, 0.34f, "Bright"},
    {"MethodHalf", 0, kMethod, true, 0.5f, "Bright"},
    {"MethodPoint66", 0, kMethod, true, 0.66f, "Bright"},
    {"MethodTwoThirds", 0, kMethod, true, 2.0f / 3.0f, kPlastique},
    {"MethodPoint67", 0, kMethod, true, 0.67f, kPlastique},
    {"MethodOne", 0, kMethod, true, 1.0f, kPlastique},
    {"MethodOneAndAHalf", 0, kMethod, true, 1.5f, kPlastique},
    {"MethodSmallNegative", 0, kMethod, true, -0.1f, "Normal"},
    {"MethodNegativeWraps", 0, kMethod, true, -0.34f, kPlastique},
    {"MethodMinusOne", 0, kMethod, true, -1.0f, kPlastique},
    {"MethodWrapsTo0", 0, kMethod, true, 85.34f, "Normal"},     // 256
    {"MethodWrapsTo1", 0, kMethod, true, 85.67f, "Bright"},     // 257
    {"MethodLargeWrapsTo0", 0, kMethod, true, 1e10f, "Normal"},  // 3e10 = 256 x 117187500
    {"MethodHuge", 0, kMethod, true, 1e30f, kPlastique},
    {"MethodMinusHuge", 0, kMethod, true, -1e30f, kPlastique},
    {"MethodInfinity", 0, kMethod, true, kInf, kPlastique},
    {"MethodMinusInfinity", 0, kMethod, true, -kInf, kPlastique},
    {"MethodNaN", 2, kMethod, true, kNaN, "Normal"},
};

class ParameterDisplay : public ::testing::TestWithParam<std::tuple<Source, DisplayCase>> {};

// A fresh instance per case, so earlier writes never leak into a display.
TEST_P(ParameterDisplay, ShowsValueWithinEightCharacters) {
    const auto& [source, c] = GetParam();
    HostView host(source);
    ASSERT_TRUE(host.valid());
    host.selectProgram(c.program);
    if (c.write) host.set(c.index, c.value);
    const std::string shown = host.display(c.index);
    EXPECT_LE(shown.size(), 8u);
    if (c.expected) {
        EXPECT_EQ(shown, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParameterDisplay,
                         ::testing::Combine(::testing::Values(Source::InProcess, Source::SharedObject),
                                            ::testing::ValuesIn(kDisplayCases)),
                         [](const auto& info) {
                             return sourceName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// ---- Program selection and names ---------------------------------------------------------

using Programs = EffectTest;

// Program 3's own Amplify is 0.5, so reading 0.9 after each refused selection shows that nothing
// was reloaded.
TEST_P(Programs, OutOfRangeSelectionIsIgnored) {
    host.selectProgram(3);
    host.set(kAmplify, 0.9f);
    for (VstIntPtr program : {VstIntPtr(9), VstIntPtr(-1), VstIntPtr(32), VstIntPtr(INT_MAX)}) {
        host.selectProgram(program);
        EXPECT_EQ(host.program(), 3);
        EXPECT_EQ(host.programName(), "Mono Fuzz");
        EXPECT_NEAR(host.get(kAmplify), 0.9f, 1e-6);
    }
}

// The rename reaches the working copy only: the indexed query still reads the stored slot's name.
TEST_P(Programs, RenameChangesWorkingCopyOnly) {
    host.selectProgram(4);
    host.rename("My Sound");
    EXPECT_EQ(host.programName(), "My Sound");
    EXPECT_EQ(host.indexedName(4), "Blackout");
    EXPECT_EQ(host.program(), 4);
}

// Selecting the program already current reloads it from its slot, discarding the rename and both
// edits; "Trash" has Method 0.
TEST_P(Programs, SelectingCurrentProgramRestoresNameAndValues) {
    host.selectProgram(7);
    host.rename("Edited");
    host.set(kAmplify, 0.1f);
    host.set(kMethod, 0.9f);
    host.selectProgram(7);
    EXPECT_EQ(host.programName(), "Trash");
    EXPECT_NEAR(host.get(kAmplify), 0.5f, 1e-6);
    EXPECT_EQ(host.get(kMethod), 0.0f);
}

TEST_P(Programs, RenameSurvivesParameterEditsUntilProgramChange) {
    host.rename("Keep");
    host.set(kGain, 0.1f);
    EXPECT_EQ(host.programName(), "Keep");
    host.selectProgram(1);
    EXPECT_EQ(host.programName(), "Bright Fuzz");
    host.selectProgram(0);
    EXPECT_EQ(host.programName(), "Normal Fuzz");
}

// The host-side text holds 23 characters plus the terminator; an empty name is accepted and stored
// as empty.
TEST_P(Programs, LongNameIsCutToHostBuffer) {
    const std::string longName = "A program name far longer than any host buffer";
    host.rename(longName.c_str());
    EXPECT_EQ(host.programName(), longName.substr(0, 23));
    host.rename("");
    EXPECT_EQ(host.programName(), "");
}

TEST_P(Programs, IndexedNamesIgnoreCategory) {
    for (int slot = 0; slot < kNumFactoryPrograms; ++slot)
        for (VstIntPtr category : {VstIntPtr(0), VstIntPtr(1), VstIntPtr(-1), VstIntPtr(99), VstIntPtr(INT_MAX)})
            EXPECT_EQ(host.indexedName(slot, category), kFactoryReadBack[slot].name) << "category " << category;
}

TEST_P(Programs, IndexedNameOutOfRangeRefusedAndBufferUntouched) {
    // Index 9 is one past the nine factory programs; every case must be refused with the buffer
    // left as it was.
    for (VstInt32 index : {9, 31, 32, -1, INT_MIN}) EXPECT_EQ(host.indexedName(index), "<refused>") << index;
}

INSTANTIATE_FOR_BOTH_SOURCES(Programs);

// ---- Inside the object -------------------------------------------------------------------

// Exposes the program slots and the working copy, which no host can see.
struct InspectableFuzz : FuzzEffect {
    // The null host is never called by these tests. The using declarations below only make
    // protected members public.
    InspectableFuzz() : FuzzEffect(nullptr) {}
    using FuzzEffect::current;
    using FuzzEffect::editor;
    using FuzzEffect::programs;
};

// 'L' at index 30 and 'Z' at 31 show exactly where the cut falls: the 31st character kept, the
// 32nd dropped. Slot 0 keeps its factory name.
TEST(FuzzEffectInside, StoresThirtyOneCharactersOfLongName) {
    InspectableFuzz effect;
    std::string longName(40, 'x');
    longName[30] = 'L';
    longName[31] = 'Z';
    effect.setProgramName(longName.data());
    EXPECT_EQ(std::string(effect.current.name), longName.substr(0, 31));
    EXPECT_EQ(std::string(effect.programs[0].name), "Normal Fuzz");
}

TEST(FuzzEffectInside, UnusedSlotsHoldZeros) {
    InspectableFuzz effect;
    for (int slot = kNumFactoryPrograms; slot < kNumPrograms; ++slot) {
        const FuzzProgram& p = effect.programs[slot];
        // Listed in record order, where invertRight and disEq change places against the parameter
        // order.
        const float values[] = {p.amplify, p.damping, p.gain,        p.low,        p.middle,
                                p.high,    p.invertRight, p.delayRight, p.disEq, p.method};
        for (float v : values) EXPECT_EQ(v, 0.0f) << "slot " << slot;
        EXPECT_STREQ(p.name, "") << "slot " << slot;
    }
}

// The switches are stored as written, while the ranged parameters are converted: Amplify 0.5 gives
// 30 + 70 x 0.5 = 65, Low 0 gives -24, High 1 gives 24, and Gain 0.5 gives 2 x 0.5 = 1.
TEST(FuzzEffectInside, RecordOrderSwapsInvertAndDisEq) {
    InspectableFuzz effect;
    effect.setParameter(kDisEq, 0.25f);
    effect.setParameter(kInvertRight, 0.75f);
    EXPECT_EQ(effect.current.disEq, 0.25f);
    EXPECT_EQ(effect.current.invertRight, 0.75f);
    effect.setParameter(kAmplify, 0.5f);
    effect.setParameter(kLow, 0.0f);
    effect.setParameter(kHigh, 1.0f);
    effect.setParameter(kGain, 0.5f);
    EXPECT_EQ(effect.current.amplify, 65.0f);
    EXPECT_EQ(effect.current.low, -24.0f);
    EXPECT_EQ(effect.current.high, 24.0f);
    EXPECT_EQ(effect.current.gain, 1.0f);
}

TEST(FuzzEffectInside, DirectSetProgramOutOfRangeIgnored) {
    InspectableFuzz effect;
    effect.setProgram(2);
    // Out-of-range numbers, including the int extremes, keep the selection and the working name.
    for (VstInt32 program : {9, -1, INT_MIN, INT_MAX}) {
        effect.setProgram(program);
        EXPECT_EQ(effect.getProgram(), 2);
        EXPECT_STREQ(effect.current.name, "Plastic Fuzz");
    }
}

// Expects one editor update per accepted program change, the same program chosen twice included;
// refused numbers, whether direct or through the dispatcher, parameter writes and renames add
// none, and the update flag stays 0.
void expectUpdatesOncePerAcceptedProgramChange(FuzzEffect& effect, CountingEditor& editor) {
    effect.setProgram(3);
    EXPECT_EQ(editor.updateCalls, 1);
    effect.setProgram(3);
    EXPECT_EQ(editor.updateCalls, 2);
    effect.setProgram(9);
    effect.setProgram(-1);
    effect.dispatcher(effSetProgram, 0, 9, nullptr, 0);
    EXPECT_EQ(editor.updateCalls, 2);
    for (int index = 0; index < kNumParams; ++index) effect.setParameter(index, 0.6f);
    effect.setProgramName(const_cast<char*>("x"));
    EXPECT_EQ(editor.updateCalls, 2);
    EXPECT_EQ(editor.updateFlag, 0);
}

// The effect with its own editor replaced by a test's (the one it made is deleted).
class EditorSwapEffect : public FuzzEffect {
public:
    EditorSwapEffect() : FuzzEffect(nullptr) {}
    // Deletes the editor the effect built before installing the replacement, which the effect then
    // owns and deletes with itself.
    void replaceEditor(AEffEditor* replacement) {
        delete editor;
        setEditor(replacement);
    }
};

TEST(FuzzEffectInside, ProgramChangeUpdatesEditorOncePerAcceptedCall) {
    int editorsDestroyed = 0;
    // Made with new and deleted explicitly, so the check of the editor count runs after the
    // effect's destructor.
    auto* effect = new EditorSwapEffect;
    auto* editor = new CountingEditor(&editorsDestroyed);
    effect->replaceEditor(editor);
    editor->effect = effect;
    expectUpdatesOncePerAcceptedProgramChange(*effect, *editor);
    delete effect;
    EXPECT_EQ(editorsDestroyed, 1) << "the effect deletes its editor once";
}

TEST(FuzzEffectInside, IdentityOperations) {
    FuzzEffect effect(nullptr);
    // Each buffer has its interface maximum plus one for the terminator.
    char name[kVstMaxEffectNameLen + 1];
    char vendor[kVstMaxVendorStrLen + 1];
    char product[kVstMaxProductStrLen + 1];
    EXPECT_TRUE(effect.getEffectName(name));
    EXPECT_TRUE(effect.getVendorString(vendor));
    EXPECT_TRUE(effect.getProductString(product));
    EXPECT_STREQ(name, "Velquard Fuzz");
    EXPECT_STREQ(vendor, "Velquard Software");
    // The product string must equal the effect name.
    EXPECT_STREQ(product, name);
    EXPECT_EQ(effect.getVendorVersion(), 1);
    EXPECT_EQ(effect.getPlugCategory(), kPlugCategEffect);
}

}  // namespace
