// The processor's state for VST 3 hosts: the plug-in's versioned state (effect/plugin_state.h,
// the bytes the CLAP plug-in saves too) with the quality mode, the bypass switch and the
// last chosen factory program as three more records. Reading is strict: a state is taken whole or not at all.
#pragma once

#include <cstdint>

#include "effect/plugin_state.h"
#include "vst3_abi.h"

namespace vst3state {

struct Values {
    double plain[kNumParams];
    bool quality;
    bool bypass;
    int32_t program;
};

// The values of a new instance.
Values defaults();

// Reads one state from the stream's position on, exactly as many bytes as it claims, so
// that whatever follows it in the host's stream stays unread; false, leaving `values`
// alone, for anything that is not a complete state.
bool read(vst3::IBStream* stream, Values& values);
// Writes the state at the stream's position.
bool write(vst3::IBStream* stream, const Values& values);

}  // namespace vst3state
