/*
 * Writes and reads the saved state as little-endian bytes. encode lays down the header, then one
 * record per parameter in id order; decode checks the magic, version, count and exact size, then
 * each record. decode fills a local copy seeded with defaults and copies it out only when every
 * record passes.
 */
#include "clap_state.h"

#include <cmath>
#include <cstring>

#include "clap_parameters.h"

namespace clapstate {
namespace {

const uint8_t kMagic[4] = {'V', 'Q', 'F', 'Z'};

// Low byte first: 1 becomes 01 00 00 00.
void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getU32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// memcpy carries the double's bits into an integer without aliasing the two types.
void putF64(uint8_t* p, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double getF64(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t(p[i]) << (8 * i);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

std::size_t encode(const double (&plain)[kNumParams], uint8_t (&out)[kSavedBytes]) {
    std::memcpy(out, kMagic, sizeof kMagic);
    putU32(out + 4, kVersion);
    putU32(out + 8, kNumParams);
    for (int i = 0; i < kNumParams; ++i) {
        // Record i starts at 12 + 12 * i; record 2 starts at byte 36.
        uint8_t* record = out + kHeaderBytes + i * kRecordBytes;
        putU32(record, static_cast<uint32_t>(i));
        putF64(record + 4, plain[i]);
    }
    return kSavedBytes;
}

bool decode(const uint8_t* data, std::size_t size, double (&plain)[kNumParams]) {
    if (!data || size < kHeaderBytes || std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
    if (getU32(data + 4) != kVersion) return false;
    const uint32_t count = getU32(data + 8);
    // Limiting count first keeps the product small; an exact size match refuses both truncated and
    // trailing bytes.
    if (count == 0 || count > kMaxStateRecords || size != kHeaderBytes + count * kRecordBytes) return false;

    double values[kNumParams];
    bool seen[kNumParams] = {};
    for (int i = 0; i < kNumParams; ++i) values[i] = clapparams::defaultPlain(i);
    for (uint32_t r = 0; r < count; ++r) {
        const uint8_t* record = data + kHeaderBytes + r * kRecordBytes;
        const uint32_t id = getU32(record);
        // An unknown or repeated id refuses the whole state.
        if (id >= static_cast<uint32_t>(kNumParams) || seen[id]) return false;
        const double value = getF64(record + 4);
        if (!std::isfinite(value) || value < clapparams::plainMinimum(int(id)) || value > clapparams::plainMaximum(int(id)))
            return false;
        seen[id] = true;
        values[id] = value;
    }
    // Reached only after every record passed, so a refused state leaves plain unchanged.
    std::memcpy(plain, values, sizeof values);
    return true;
}

}  // namespace clapstate
