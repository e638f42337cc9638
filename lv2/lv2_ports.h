// The LV2 plug-in's ports, shared by the plug-in and the generator of its description:
// two audio inputs, two audio outputs, the ten parameters in their usual order, then the
// quality mode's switch and the latency the plug-in reports (after the parameters, so that
// the parameters' indexes stay as they were before these two existed).
#pragma once

#include "effect/fuzz_params.h"
#include "effect/fuzz_quality.h"

namespace lv2ports {

enum Port : unsigned {
    kInLeft = 0,
    kInRight,
    kOutLeft,
    kOutRight,
    kFirstControl,
    kEndParameters = kFirstControl + kNumParams,  // one past the last parameter's port
    kQuality = kEndParameters,
    kLatency,
    kNumPorts
};

struct AudioPort {
    const char* symbol;
    const char* name;
    bool input;
};

inline const AudioPort kAudioPorts[kFirstControl] = {
    {"in_l", "Input L", true},
    {"in_r", "Input R", true},
    {"out_l", "Output L", false},
    {"out_r", "Output R", false},
};

constexpr bool isParameterPort(unsigned port) { return port >= kFirstControl && port < kEndParameters; }
constexpr int parameterOf(unsigned port) { return static_cast<int>(port) - static_cast<int>(kFirstControl); }

// The value a control port takes for an internal value: switches and the method are what
// their ports declare (0 or 1, a whole index), the others their unit value.
inline float portValue(int index, float internal) {
    if (kParameterInfo[index].kind == ParameterKind::continuous) return unitFromInternal(index, internal);
    return static_cast<float>(steppedValueFromInternal(index, internal));
}

// The quality port: an enumeration of the core's two modes.
struct QualityPort {
    const char* symbol;
    const char* name;
    const char* labels[2];  // of the values 0 and 1
};
inline constexpr QualityPort kQualityPort = {"quality", "Quality", {"Standard", "High"}};

// The mode a quality port value selects: High for values that round to 1, Standard for
// anything else a host may send (NaN, infinities, values outside 0 to 1).
constexpr bool qualityOn(float value) { return value >= 0.5f && value <= 1.0f; }

// The latency port: an integer output in frames, 0 to the quality mode's latency.
constexpr const char* kLatencySymbol = "latency";
constexpr const char* kLatencyName = "Latency";
constexpr int kMaximumLatency = fuzzq::kLatency;

}  // namespace lv2ports
