// The LV2 plug-in's ports, shared by the plug-in and the generator of its description:
// two audio inputs, two audio outputs, then the ten parameters in their usual order.
#pragma once

#include "effect/fuzz_params.h"

namespace lv2ports {

enum Port : unsigned { kInLeft = 0, kInRight, kOutLeft, kOutRight, kFirstControl, kNumPorts = kFirstControl + kNumParams };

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

constexpr int parameterOf(unsigned port) { return static_cast<int>(port) - static_cast<int>(kFirstControl); }

// The value a control port takes for an internal value: switches and the method are what
// their ports declare (0 or 1, a whole index), the others their unit value.
inline float portValue(int index, float internal) {
    if (kParameterInfo[index].kind == ParameterKind::continuous) return unitFromInternal(index, internal);
    return static_cast<float>(steppedValueFromInternal(index, internal));
}

}  // namespace lv2ports
