// The plug-in's saved state: little-endian bytes, versioned, holding the parameters' plain
// values by id, so later versions can add parameters and still read old states.
//
//   offset 0   "VQFZ"                      magic
//          4   uint32 version              1
//          8   uint32 count N              1 to kMaxStateRecords
//         12   N records of 12 bytes:      uint32 parameter id, float64 plain value
//
// Version 1 holds known ids only, each at most once, finite values within their ranges;
// parameters it does not list take their defaults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect/fuzz_params.h"

namespace clapstate {

constexpr uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kRecordBytes = 12;
constexpr uint32_t kMaxStateRecords = 64;
constexpr std::size_t kMaxStateBytes = kHeaderBytes + kMaxStateRecords * kRecordBytes;
constexpr std::size_t kSavedBytes = kHeaderBytes + kNumParams * kRecordBytes;

// Writes the state of all parameters; returns kSavedBytes.
std::size_t encode(const double (&plain)[kNumParams], uint8_t (&out)[kSavedBytes]);

// Reads exactly `size` bytes of a state into `plain`; false, leaving `plain` alone, for
// anything that is not a complete version-1 state.
bool decode(const uint8_t* data, std::size_t size, double (&plain)[kNumParams]);

}  // namespace clapstate
