// The plug-in's saved state, shared by the formats that save their own (CLAP and VST 3):
// little-endian bytes, versioned, holding values by id, so later versions can add some and
// still read old states.
//
//   offset 0   "VQFZ"                      magic
//          4   uint32 version              1
//          8   uint32 count N              1 to kMaxStateRecords
//         12   N records of 12 bytes:      uint32 id, float64 value
//
// Ids 0 to 9 are the effect's parameters, as plain values (effect/plain_parameters.h).
// Further ids hold what only some formats have: the quality mode (10), the bypass switch
// (11) and the chosen factory program (12). A state holds known ids only, each at most
// once, finite values within their ranges; what it does not list takes its default, and a
// format ignores the records it has no use for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz_params.h"

namespace pluginstate {

// The records beyond the effect's parameters, and their ids.
enum Extra { kQuality, kBypass, kProgram, kNumExtras };
constexpr uint32_t kFirstExtraId = kNumParams;
constexpr uint32_t extraId(Extra extra) { return kFirstExtraId + static_cast<uint32_t>(extra); }

struct Values {
    double plain[kNumParams];
    double extra[kNumExtras];  // quality 0 or 1, bypass 0 or 1, program 0 to 8
};

// The values of a new instance.
Values defaults();

constexpr uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kRecordBytes = 12;
constexpr uint32_t kMaxStateRecords = 64;
constexpr std::size_t kMaxStateBytes = kHeaderBytes + kMaxStateRecords * kRecordBytes;
constexpr std::size_t kMaxSavedBytes = kHeaderBytes + (kNumParams + kNumExtras) * kRecordBytes;

// Writes the parameters and the extras `saved` marks; returns the number of bytes.
std::size_t encode(const Values& values, const bool (&saved)[kNumExtras], uint8_t (&out)[kMaxSavedBytes]);

// The whole size a state claims in its first kHeaderBytes bytes; 0 when they do not begin a
// state this version can read.
std::size_t claimedSize(const uint8_t* header);

// Reads exactly `size` bytes of a state into `values`; false, leaving `values` alone, for
// anything that is not a complete version-1 state.
bool decode(const uint8_t* data, std::size_t size, Values& values);

}  // namespace pluginstate
