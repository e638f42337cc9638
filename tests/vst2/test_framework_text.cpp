// The number-to-text operations of the base effect: exact texts, and never more than 8
// characters and the terminator in the host's buffer.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/vst2/test_framework_support.h"

namespace {

// NaN and infinity inputs shared by several tables.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// The fixed 8-character texts expected for values too large to show, for minus infinity in
// decibels and for NaN.
const char kHuge[] = " Huge!  ";
const char kMinusInfinity[] = "  -oo   ";
const char kNaNText[] = "  NaN   ";

// Selects which formatting member runTextOp calls, so one test body covers all four tables.
enum class TextOp { Float, DB, Hz, Ms };

struct FloatTextCase {
    const char* name;
    TextOp op;
    float input;
    // Only the Hz and ms conversions depend on the rate, but every row sets it.
    float sampleRate;
    const char* expected;  // null: only the bounds are checked
};

std::ostream& operator<<(std::ostream& os, const FloatTextCase& c) { return os << c.name; }

// Calls the member chosen by op; each one writes into text, which must hold kVstMaxParamStrLen + 1
// bytes.
void runTextOp(AudioEffect& effect, TextOp op, float input, char* text) {
    switch (op) {
        case TextOp::Float: effect.float2string(input, text); break;
        case TextOp::DB: effect.dB2string(input, text); break;
        case TextOp::Hz: effect.Hz2string(input, text); break;
        case TextOp::Ms: effect.ms2string(input, text); break;
    }
}

class FloatText : public ::testing::TestWithParam<FloatTextCase> {};

// The sample rate is set first because Hz2string and ms2string convert sample counts with it.
// Termination is asserted before the text is compared, and guardIntact catches any write past the
// nine bytes.
TEST_P(FloatText, WritesExactTextWithinNineBytes) {
    const FloatTextCase& c = GetParam();
    PlainEffect effect;
    effect.setSampleRate(c.sampleRate);
    ParamText text;
    runTextOp(effect, c.op, c.input, text.data());
    ASSERT_TRUE(text.terminated());
    EXPECT_TRUE(text.guardIntact());
    if (c.expected) {
        EXPECT_EQ(text.text(), c.expected);
    }
}

// Values are truncated, not rounded (0.7f shows 0.699999, 99.99f shows 99.98999), within 8
// characters. A minus sign takes one of them, so negatives keep one digit fewer: anything from
// 10000000 up, or from -1000000 down, gives the Huge text.
const FloatTextCase kFloat2StringCases[] = {
    {"Zero", TextOp::Float, 0.0f, 44100, "0.000000"},
    {"NegativeZero", TextOp::Float, -0.0f, 44100, "0.000000"},
    {"OneAndAHalf", TextOp::Float, 1.5f, 44100, "1.500000"},
    {"MinusOneAndAHalf", TextOp::Float, -1.5f, 44100, "-1.50000"},
    {"FourIntegerDigits", TextOp::Float, 1234.5678f, 44100, "1234.567"},
    {"PointSevenTruncated", TextOp::Float, 0.7f, 44100, "0.699999"},
    {"PointOne", TextOp::Float, 0.1f, 44100, "0.100000"},
    {"TruncatedNotRounded", TextOp::Float, 99.99f, 44100, "99.98999"},
    {"FractionZeroPadded", TextOp::Float, 123.456f, 44100, "123.4560"},
    {"TinyPositive", TextOp::Float, 5e-7f, 44100, "0.000000"},
    {"TinyNegative", TextOp::Float, -5e-7f, 44100, "-0.00000"},
    {"Denormal", TextOp::Float, 1e-45f, 44100, "0.000000"},
    {"SevenIntegerDigits", TextOp::Float, 7654321.0f, 44100, "7654321."},
    {"LargestPositiveShown", TextOp::Float, 9999999.0f, 44100, "9999999."},
    // 9999999.9 is not a float: it rounds to 10000000.
    {"NinesRoundToTenMillion", TextOp::Float, 9999999.9f, 44100, kHuge},
    {"TenMillion", TextOp::Float, 10000000.0f, 44100, kHuge},
    {"EightDigitsNotCut", TextOp::Float, 12345678.0f, 44100, kHuge},
    {"HundredMillion", TextOp::Float, 100000000.0f, 44100, kHuge},
    {"LargestFloat", TextOp::Float, FLT_MAX, 44100, kHuge},
    {"SixDigitNegative", TextOp::Float, -123456.7f, 44100, "-123456."},
    {"LargestNegativeShown", TextOp::Float, -999999.0f, 44100, "-999999."},
    {"LargestNegativeTruncated", TextOp::Float, -999999.5f, 44100, "-999999."},
    {"MinusOneMillion", TextOp::Float, -1000000.0f, 44100, kHuge},
    {"MinusTenMillion", TextOp::Float, -10000000.0f, 44100, kHuge},
    {"LowestFloat", TextOp::Float, -FLT_MAX, 44100, kHuge},
    {"PlusInfinity", TextOp::Float, kInf, 44100, kHuge},
    {"MinusInfinity", TextOp::Float, -kInf, 44100, kHuge},
    {"NaN", TextOp::Float, kNaN, 44100, kNaNText},
    {"NegativeNaN", TextOp::Float, -kNaN, 44100, kNaNText},
};
// Each table instantiates the same FloatText body under its own prefix.
INSTANTIATE_TEST_SUITE_P(Float2String, FloatText, ::testing::ValuesIn(kFloat2StringCases),
                         [](const auto& info) { return std::string(info.param.name); });

// dB2string shows 20 times the base-10 logarithm of the gain: 0.5 gives -6.02059 and 10 gives
// 20.00000. Zero, negative and NaN gains give the minus-infinity text; rows with a null expected
// text check only termination and the guard.
const FloatTextCase kDB2StringCases[] = {
    {"Unity", TextOp::DB, 1.0f, 44100, "0.000000"},
    {"Half", TextOp::DB, 0.5f, 44100, "-6.02059"},
    {"Double", TextOp::DB, 2.0f, 44100, "6.020599"},
    {"Ten", TextOp::DB, 10.0f, 44100, "20.00000"},
    {"Tiny", TextOp::DB, 1e-30f, 44100, "-600.000"},
    {"Zero", TextOp::DB, 0.0f, 44100, kMinusInfinity},
    {"NegativeZero", TextOp::DB, -0.0f, 44100, kMinusInfinity},
    {"MinusOne", TextOp::DB, -1.0f, 44100, kMinusInfinity},
    {"NaN", TextOp::DB, kNaN, 44100, kMinusInfinity},
    {"MinusInfinity", TextOp::DB, -kInf, 44100, kMinusInfinity},
    {"PlusInfinity", TextOp::DB, kInf, 44100, kHuge},
    {"LargestFloat", TextOp::DB, FLT_MAX, 44100, nullptr},
    {"Denormal", TextOp::DB, 1e-45f, 44100, nullptr},
};
INSTANTIATE_TEST_SUITE_P(DB2String, FloatText, ::testing::ValuesIn(kDB2StringCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Hz2string divides the sample rate by the sample count, so 100 samples at 44100 give 441 Hz. Zero
// and NaN counts print 0.000000, while infinite counts and a zero rate reach zero through the
// division; 0.001 samples gives 44100000 Hz, which needs more than eight characters.
const FloatTextCase kHz2StringCases[] = {
    {"ZeroSamples", TextOp::Hz, 0.0f, 44100, "0.000000"},
    {"NegativeZeroSamples", TextOp::Hz, -0.0f, 44100, "0.000000"},
    {"NaNSamples", TextOp::Hz, kNaN, 44100, "0.000000"},
    {"HundredSamples", TextOp::Hz, 100.0f, 44100, "441.0000"},
    {"OneSecond", TextOp::Hz, 44100.0f, 44100, "1.000000"},
    {"OneSample", TextOp::Hz, 1.0f, 44100, "44100.00"},
    {"NegativeSamples", TextOp::Hz, -100.0f, 44100, "-441.000"},
    {"InfiniteSamples", TextOp::Hz, kInf, 44100, "0.000000"},
    {"FractionOfASample", TextOp::Hz, 0.001f, 44100, kHuge},
    {"OtherSampleRate", TextOp::Hz, 480.0f, 48000, "100.0000"},
    {"ZeroSampleRate", TextOp::Hz, 100.0f, 0, "0.000000"},
};
INSTANTIATE_TEST_SUITE_P(Hz2String, FloatText, ::testing::ValuesIn(kHz2StringCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ms2string turns samples into milliseconds: 441 samples at 44100 are 10 ms. A zero rate makes
// nonzero counts of either sign infinite, shown as Huge, and zero samples over a zero rate give
// NaN.
const FloatTextCase kMs2StringCases[] = {
    {"TenMilliseconds", TextOp::Ms, 441.0f, 44100, "10.00000"},
    {"ZeroSamples", TextOp::Ms, 0.0f, 44100, "0.000000"},
    {"OneSecond", TextOp::Ms, 44100.0f, 44100, "1000.000"},
    {"OneSample", TextOp::Ms, 1.0f, 44100, "0.022675"},
    {"NegativeSamples", TextOp::Ms, -441.0f, 44100, "-10.0000"},
    {"NaNSamples", TextOp::Ms, kNaN, 44100, kNaNText},
    {"InfiniteSamples", TextOp::Ms, kInf, 44100, kHuge},
    {"OtherSampleRate", TextOp::Ms, 480.0f, 48000, "10.00000"},
    {"ZeroRateGivesInfinity", TextOp::Ms, 441.0f, 0, kHuge},
    {"ZeroRateNegativeSamples", TextOp::Ms, -441.0f, 0, kHuge},
    {"ZeroRateZeroSamples", TextOp::Ms, 0.0f, 0, kNaNText},
};
INSTANTIATE_TEST_SUITE_P(Ms2String, FloatText, ::testing::ValuesIn(kMs2StringCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LongTextCase {
    const char* name;
    VstInt32 input;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const LongTextCase& c) { return os << c.name; }

class LongText : public ::testing::TestWithParam<LongTextCase> {};

// The integer counterpart of the same bounds check; every row gives an exact text.
TEST_P(LongText, WritesExactTextWithinNineBytes) {
    const LongTextCase& c = GetParam();
    PlainEffect effect;
    ParamText text;
    effect.long2string(c.input, text.data());
    ASSERT_TRUE(text.terminated());
    EXPECT_TRUE(text.guardIntact());
    EXPECT_EQ(text.text(), c.expected);
}

// long2string right-aligns in seven columns and widens to eight; any number that needs more than
// eight characters gives Huge rather than a cut text.
const LongTextCase kLong2StringCases[] = {
    {"Five", 5, "      5"},
    {"Zero", 0, "      0"},
    {"MinusOne", -1, "     -1"},
    {"SevenDigits", 1234567, "1234567"},
    {"NegativeSixDigits", -123456, "-123456"},
    {"EightDigits", 12345678, "12345678"},
    {"LargestShown", 99999999, "99999999"},
    {"HundredMillion", 100000000, kHuge},
    {"LargestInt", INT_MAX, kHuge},
    {"LowestNegativeShown", -9999999, "-9999999"},
    // Cutting "-10000000" after eight characters would show a wrong number.
    {"MinusTenMillion", -10000000, kHuge},
    {"LowestInt", INT_MIN, kHuge},
};
INSTANTIATE_TEST_SUITE_P(Long2String, LongText, ::testing::ValuesIn(kLong2StringCases),
                         [](const auto& info) { return std::string(info.param.name); });

// dB2string, Hz2string and ms2string format through the virtual float2string.
struct Float2StringSpy : PlainEffect {
    // Logs each value and then formats it normally, so a test can see which numbers the derived
    // operations hand on.
    void float2string(float value, char* text) override {
        formatted.push_back(value);
        PlainEffect::float2string(value, text);
    }
    std::vector<float> formatted;
};

// Expected values: 20 dB for a gain of 10, 441 Hz for 100 samples, 0 for zero samples (compared
// exactly, as no division result is involved) and 10 ms for 441 samples. EXPECT_FLOAT_EQ lets the
// computed values differ in their last bits.
TEST(TextOperations, DerivedUnitsGoThroughVirtualFloat2String) {
    Float2StringSpy effect;
    char text[kVstMaxParamStrLen + 1];
    effect.dB2string(10.0f, text);
    effect.Hz2string(100.0f, text);
    effect.Hz2string(0.0f, text);
    effect.ms2string(441.0f, text);
    ASSERT_EQ(effect.formatted.size(), 4u);
    EXPECT_FLOAT_EQ(effect.formatted[0], 20.0f);
    EXPECT_FLOAT_EQ(effect.formatted[1], 441.0f);
    EXPECT_EQ(effect.formatted[2], 0.0f);
    EXPECT_FLOAT_EQ(effect.formatted[3], 10.0f);
}

// A zero gain writes the minus-infinity text directly and never calls float2string.
TEST(TextOperations, MinusInfinityDecibelsNeedNoFloat2String) {
    Float2StringSpy effect;
    char text[kVstMaxParamStrLen + 1];
    effect.dB2string(0.0f, text);
    EXPECT_TRUE(effect.formatted.empty());
    EXPECT_STREQ(text, kMinusInfinity);
}

}  // namespace
