// The processor's state for VST 3 hosts: the effect's versioned state (clap/clap_state.h,
// the same bytes the CLAP plug-in saves) with two more records, bypass (id 10, 0 or 1) and
// the last chosen factory program (id 11, 0 to 8). Reading is strict like the effect's:
// a state is taken whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clap/clap_state.h"
#include "vst3_abi.h"

namespace vst3state {

struct Values {
    double plain[kNumParams];
    bool bypass;
    int32_t program;
};

// The values of a new instance.
Values defaults();

constexpr std::size_t kHeaderBytes = clapstate::kHeaderBytes;
constexpr std::size_t kSavedBytes = clapstate::kHeaderBytes + (kNumParams + 2) * clapstate::kRecordBytes;
constexpr std::size_t kMaxStateBytes = clapstate::kMaxStateBytes;

std::size_t encode(const Values& values, uint8_t (&out)[kSavedBytes]);

// The whole size a state claims in its first kHeaderBytes bytes; 0 when they do not begin
// a state this version can read.
std::size_t claimedSize(const uint8_t (&header)[kHeaderBytes]);

// Exactly `size` bytes of a state into `values`; false, leaving `values` alone, for
// anything that is not a complete state: unknown or repeated ids, values out of range.
bool decode(const uint8_t* data, std::size_t size, Values& values);

// Reads one state from the stream's position on, exactly as many bytes as it claims, so
// that whatever follows it in the host's stream stays unread.
bool read(vst3::IBStream* stream, Values& values);
// Writes the state at the stream's position.
bool write(vst3::IBStream* stream, const Values& values);

}  // namespace vst3state
