// The parameters as a VST 3 host sees them. Ids 0 to 9 are the effect's, in the VST 2.x
// order, and their normalized value is the VST 2.x parameter value; 10 is the quality mode
// (Standard or High), 11 the bypass switch, 12 the factory program selector. The ids are
// those of the saved state's records (effect/plugin_state.h). Plain values are in the display's unit (as the
// CLAP plug-in's), linear in the normalized value; discrete ones count steps the way hosts
// do: index = min(n, floor(v (n + 1))), v = index / n.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "effect/fuzz_params.h"
#include "effect/plain_parameters.h"
#include "effect/plugin_state.h"

namespace vst3params {

constexpr uint32_t kQualityId = pluginstate::extraId(pluginstate::kQuality);
constexpr uint32_t kBypassId = pluginstate::extraId(pluginstate::kBypass);
constexpr uint32_t kProgramId = pluginstate::extraId(pluginstate::kProgram);
constexpr int kParameterCount = kNumParams + pluginstate::kNumExtras;
static_assert(kProgramId + 1 == static_cast<uint32_t>(kParameterCount), "ids are indexes");
constexpr int32_t kProgramListId = 1;
constexpr int32_t kLastProgram = kNumFactoryPrograms - 1;

inline bool isEffectParam(uint32_t id) { return id < static_cast<uint32_t>(kNumParams); }
inline bool isKnownParam(uint32_t id) { return id < static_cast<uint32_t>(kParameterCount); }

// 0 for continuous parameters, else the number of steps (values - 1).
inline int32_t stepCount(uint32_t id) {
    if (id == kBypassId || id == kQualityId) return 1;
    if (id == kProgramId) return kLastProgram;
    if (!isEffectParam(id)) return 0;
    switch (kParameterInfo[id].kind) {
        case ParameterKind::toggle: return 1;
        case ParameterKind::selector: return kNumMethods - 1;
        case ParameterKind::continuous: break;
    }
    return 0;
}

// A host's value limited to 0 to 1; false for NaN, which changes nothing.
inline bool acceptedNormalized(double v, double* out) {
    if (v != v) return false;
    *out = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
    return true;
}

inline int32_t stepIndex(double normalized, int32_t steps) {
    double v = 0.0;
    if (!acceptedNormalized(normalized, &v)) return 0;
    const double index = std::floor(v * (steps + 1));
    return index >= steps ? steps : static_cast<int32_t>(index);
}

// The value the core takes, computed as the VST 2.x build computes it from the same value.
inline float internalFromNormalized(int index, double normalized) {
    return internalFromNormalised(index, static_cast<float>(normalized));
}

// The normalized value that shows an internal value (a program's, a state's): the VST 2.x
// value for continuous parameters, the step the effect hears for discrete ones.
inline double normalizedFromInternal(int index, float internal) {
    const int32_t steps = stepCount(static_cast<uint32_t>(index));
    double v = steps > 0 ? double(steppedValueFromInternal(index, internal)) / steps
                         : double(normalisedFromInternal(index, internal));
    acceptedNormalized(v, &v);
    return v;
}

inline double defaultNormalized(uint32_t id) {
    if (!isEffectParam(id)) return 0.0;
    const int index = static_cast<int>(id);
    return normalizedFromInternal(index, kFactoryPrograms[0].*kProgramFields[index]);
}

inline double plainMinimum(uint32_t id) { return isEffectParam(id) ? plainparams::plainMinimum(int(id)) : 0.0; }
inline double plainMaximum(uint32_t id) {
    if (isEffectParam(id)) return plainparams::plainMaximum(int(id));
    return id == kProgramId ? kLastProgram : 1.0;
}

inline double plainFromNormalized(uint32_t id, double normalized) {
    const int32_t steps = stepCount(id);
    if (steps > 0) return stepIndex(normalized, steps);
    double v = 0.0;
    if (!acceptedNormalized(normalized, &v)) return plainMinimum(id);
    return plainMinimum(id) + (plainMaximum(id) - plainMinimum(id)) * v;
}

// Plain values beyond the range give its ends; discrete ones are truncated to a step.
inline double normalizedFromPlain(uint32_t id, double plain) {
    const double low = plainMinimum(id), high = plainMaximum(id);
    const double p = !(plain >= low) ? low : plain > high ? high : plain;
    const int32_t steps = stepCount(id);
    if (steps > 0) return std::trunc(p) / steps;
    return high > low ? (p - low) / (high - low) : 0.0;
}

}  // namespace vst3params
