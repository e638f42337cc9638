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

// The program field that holds each parameter, in parameter order.
inline constexpr float FuzzProgram::*kProgramFields[kNumParams] = {
    &FuzzProgram::amplify, &FuzzProgram::damping, &FuzzProgram::gain,       &FuzzProgram::low,
    &FuzzProgram::middle,  &FuzzProgram::high,    &FuzzProgram::disEq,      &FuzzProgram::delayRight,
    &FuzzProgram::invertRight, &FuzzProgram::method,
};

enum class ParameterKind { continuous, toggle, selector };
enum class ParameterUnit { decibel, percent, factor, none };

// How each parameter maps between the host's normalised value v, the internal value the
// program stores, and the value in the unit its display shows. Internal = minimum +
// (maximum - minimum) v; unit value = internal x unitScale. Every mapping is linear, so the
// unit range (minimum to maximum, times unitScale) is exactly what v covers from 0 to 1.
struct ParameterInfo {
    const char* symbol;  // lower case, a C identifier
    float minimum;       // internal value at v = 0
    float maximum;       // internal value at v = 1
    float unitScale;     // unit value per internal value
    ParameterUnit unit;
    ParameterKind kind;
};

inline const ParameterInfo kParameterInfo[kNumParams] = {
    {"amplify", 30.0f, 100.0f, 1.0f, ParameterUnit::decibel, ParameterKind::continuous},
    {"damping", 0.0f, 1.0f, 100.0f, ParameterUnit::percent, ParameterKind::continuous},
    {"gain", 0.0f, 2.0f, 1.0f, ParameterUnit::factor, ParameterKind::continuous},
    {"low", -24.0f, 24.0f, 1.0f, ParameterUnit::decibel, ParameterKind::continuous},
    {"middle", -24.0f, 24.0f, 1.0f, ParameterUnit::decibel, ParameterKind::continuous},
    {"high", -24.0f, 24.0f, 1.0f, ParameterUnit::decibel, ParameterKind::continuous},
    {"dis_eq", 0.0f, 1.0f, 1.0f, ParameterUnit::none, ParameterKind::toggle},
    {"delay_r", 0.0f, 1.0f, 1.0f, ParameterUnit::none, ParameterKind::toggle},
    {"invert_r", 0.0f, 1.0f, 1.0f, ParameterUnit::none, ParameterKind::toggle},
    {"method", 0.0f, 1.0f, 2.0f, ParameterUnit::none, ParameterKind::selector},
};

inline bool isParameterIndex(int index) { return index >= 0 && index < kNumParams; }

// Internal value from a normalised one. A parameter whose internal range is 0 to 1 stores
// v itself, bit for bit; the others compute min + span v in float, as they always have.
inline float internalFromNormalised(int index, float v) {
    const ParameterInfo& p = kParameterInfo[index];
    if (p.minimum == 0.0f && p.maximum == 1.0f) return v;
    if (p.minimum == 0.0f) return p.maximum * v;
    return p.minimum + (p.maximum - p.minimum) * v;
}

inline float normalisedFromInternal(int index, float value) {
    const ParameterInfo& p = kParameterInfo[index];
    if (p.minimum == 0.0f && p.maximum == 1.0f) return value;
    if (p.minimum == 0.0f) return value / p.maximum;
    return (value - p.minimum) / (p.maximum - p.minimum);
}

inline float unitFromInternal(int index, float value) { return value * kParameterInfo[index].unitScale; }

inline float internalFromUnit(int index, float unitValue) {
    const float scale = kParameterInfo[index].unitScale;
    return scale == 1.0f ? unitValue : unitValue / scale;
}

// The unit range: what normalised values from 0 to 1 cover.
inline float unitMinimum(int index) { return unitFromInternal(index, kParameterInfo[index].minimum); }
inline float unitMaximum(int index) { return unitFromInternal(index, kParameterInfo[index].maximum); }

// A switch is on from 0.5.
inline bool isSwitchOn(float value) { return value >= 0.5f; }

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

// The whole number a host's control shows for a switch (0 or 1, as the effect hears it:
// a stored -1 or 0.3 is off, 0.501 on) or for the method (the index it selects, 0 for
// values that select none). Only for parameters whose kind is not continuous.
inline int steppedValueFromInternal(int index, float internal) {
    if (kParameterInfo[index].kind == ParameterKind::toggle) return isSwitchOn(internal) ? 1 : 0;
    const int method = methodIndexOf(internal);
    return method < 0 ? 0 : method;
}
