// The fuzz effect's parameters and factory programs, as data.
#pragma once

#include <cstdint>

enum FuzzParameter {
    kAmplify = 0,
    kDamping,
    kGain,
    kLow,
    kMiddle,
    kHigh,
    kDisEq,
    kDelayRight,
    kInvertRight,
    kMethod,
    kNumParams
};

enum FuzzMethod { kMethodNormal = 0, kMethodBright, kMethodPlastique, kNumMethods };

constexpr int kNumPrograms = 32;
constexpr int kNumFactoryPrograms = 9;
constexpr int kProgramNameSize = 32;

// One program: ten values in internal units, then the name. The record's order differs
// from the parameter order (Invert R and Dis. EQ trade places).
struct FuzzProgram {
    float amplify;      // dB, 30 to 100
    float damping;      // 0 to 1
    float gain;         // linear, 0 to 2
    float low;          // dB, -24 to +24
    float middle;       // dB
    float high;         // dB
    float invertRight;  // normalised switch value
    float delayRight;   // normalised switch value
    float disEq;        // normalised switch value
    float method;       // normalised selector value
    char name[kProgramNameSize];
};

struct ParameterText {
    const char* name;
    const char* label;
};

// Names are exact, trailing blanks included; none is longer than eight characters.
inline const ParameterText kParameterTexts[kNumParams] = {
    {"Amplify", "dB"}, {"Damping ", "%"}, {"Gain", "dB"},       {"Low     ", "Hz"}, {"Middle  ", "Hz"},
    {"High    ", "Hz"}, {"Dis. EQ", "---"}, {"Delay R.", "---"}, {"Invert R", "---"}, {"Method", "---"},
};

inline const char* const kMethodNames[kNumMethods] = {"Normal", "Bright", "Plastique"};

inline const FuzzProgram kFactoryPrograms[kNumFactoryPrograms] = {
    // amplify damping gain low middle high invertR delayR disEq method name
    {65, 0.35f, 1.0f, 1, -3, 6, 1.0f, 1.0f, 0.0f, 0.0f, "Normal Fuzz"},
    {65, 0.35f, 1.0f, 1, -3, 6, 1.0f, 1.0f, 0.0f, 0.5f, "Bright Fuzz"},
    {65, 0.35f, 1.0f, 1, -3, 6, 1.0f, 1.0f, 0.0f, 0.9f, "Plastic Fuzz"},
    {65, 0.35f, 1.0f, 1, -3, 6, 0.0f, 0.0f, 0.0f, 0.0f, "Mono Fuzz"},
    {75, 0.45f, 1.0f, 3, -17, 12, 1.0f, 1.0f, 0.0f, 0.0f, "Blackout"},
    {57, 0.5f, 1.0f, 0, 3, 12, -1.0f, 1.0f, 0.0f, 0.0f, "Smooth and clear"},
    {65, 0.4f, 0.6f, 8, 0, 10, -1.0f, 1.0f, 0.0f, 0.0f, "X-Bass"},
    {65, 0.3f, 1.0f, 2, 0, 14, 1.0f, 1.0f, 0.0f, 0.0f, "Trash"},
    {50, 0.37f, 0.7f, 0, 8, 20, 1.0f, 1.0f, 0.0f, 0.0f, "Vintage combo"},
};

// Method selection from the stored normalised value: whole part of value x 3, 3 and above
// select Plastique. Returns -1 for values of -1/3 and below, which select no method.
// NaN selects Normal; the comparisons come before any conversion, so every float is defined.
inline int methodIndexOf(float method) {
    const double scaled = static_cast<double>(method) * 3.0;
    if (scaled != scaled) return kMethodNormal;
    if (scaled >= 3.0) return kMethodPlastique;
    if (scaled <= -1.0) return -1;
    return static_cast<int>(scaled);  // in (-1, 3): truncates to 0, 1 or 2
}

// The display keeps only the low 8 bits of the truncated product, as an unsigned number, so
// negative values wrap to high numbers (shown as Plastique). Products beyond the 64-bit range
// and infinities also show Plastique; NaN shows Normal.
inline int methodDisplayIndexOf(float method) {
    const double scaled = static_cast<double>(method) * 3.0;
    if (scaled != scaled) return kMethodNormal;
    if (!(scaled > -9.0e18 && scaled < 9.0e18)) return kMethodPlastique;
    const auto low8 = static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(scaled)) & 0xFFu);
    return low8 >= kNumMethods ? static_cast<int>(kMethodPlastique) : static_cast<int>(low8);
}
