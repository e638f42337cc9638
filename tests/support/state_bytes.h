// A saved state of the CLAP and VST 3 plug-ins written byte by byte, independently of the
// plug-ins' own writer: "VQFZ", version, record count, then (id, value) records, all
// little-endian. The count may disagree with the records, for tests of the reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

inline std::vector<uint8_t> stateBytes(uint32_t version, uint32_t count, const std::vector<std::pair<uint32_t, double>>& records) {
    std::vector<uint8_t> b = {'V', 'Q', 'F', 'Z'};
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(version);
    u32(count);
    for (const auto& r : records) {
        u32(r.first);
        uint64_t bits;
        std::memcpy(&bits, &r.second, sizeof bits);
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    return b;
}
