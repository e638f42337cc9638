/*
 * Encodes and decodes the saved state: a magic and version header, a record count, and then
 * id/value records, all in little-endian order. encode writes every parameter and the marked
 * extras in id order, and fills in the count last. decode requires the size claimedSize reads from
 * the header to equal the given size exactly. It then checks each record with takeRecord against a
 * table of ids already seen, starting from defaults so that unlisted ids keep their defaults, and
 * copies the result into the caller's values only when every record passes.
 */
#include "plugin_state.h"

#include <cmath>
#include <cstring>

#include "plain_parameters.h"

namespace pluginstate {
namespace {

const uint8_t kMagic[4] = {'V', 'Q', 'F', 'Z'};

void putU32(uint8_t* p, uint32_t v) {
    // Byte i holds bits 8i to 8i + 7, the lowest byte first.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getU32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

void putF64(uint8_t* p, double value) {
    uint64_t bits;
    // memcpy moves the double's bit pattern into an integer without breaking aliasing rules.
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

// The range of an extra record's value: whole numbers from 0 to this.
double extraMaximum(int extra) { return extra == kProgram ? kNumFactoryPrograms - 1 : 1.0; }

bool takeRecord(uint32_t id, double value, bool (&seen)[kNumParams + kNumExtras], Values& out) {
    // An unknown id, a repeated id or a non-finite value fails the record, and with it the whole
    // state.
    if (id >= static_cast<uint32_t>(kNumParams + kNumExtras) || seen[id] || !std::isfinite(value)) return false;
    seen[id] = true;
    if (id < static_cast<uint32_t>(kNumParams)) {
        const int index = static_cast<int>(id);
        if (value < plainparams::plainMinimum(index) || value > plainparams::plainMaximum(index)) return false;
        out.plain[index] = value;
        return true;
    }
    // Extras follow the parameters, so the extra index is the id minus kNumParams.
    const int extra = static_cast<int>(id - kFirstExtraId);
    // Extras are whole numbers only.
    if (value < 0.0 || value > extraMaximum(extra) || value != std::trunc(value)) return false;
    out.extra[extra] = value;
    return true;
}

}  // namespace

Values defaults() {
    Values v = {};
    for (int i = 0; i < kNumParams; ++i) v.plain[i] = plainparams::defaultPlain(i);
    return v;
}

std::size_t encode(const Values& values, const bool (&saved)[kNumExtras], uint8_t (&out)[kMaxSavedBytes]) {
    std::memcpy(out, kMagic, sizeof kMagic);
    putU32(out + 4, kVersion);
    uint32_t count = 0;
    auto put = [&](uint32_t id, double value) {
        uint8_t* record = out + kHeaderBytes + count * kRecordBytes;
        putU32(record, id);
        putF64(record + 4, value);
        ++count;
    };
    for (int i = 0; i < kNumParams; ++i) put(static_cast<uint32_t>(i), values.plain[i]);
    for (int e = 0; e < kNumExtras; ++e) {
        if (saved[e]) put(extraId(static_cast<Extra>(e)), values.extra[e]);
    }
    // The count is known only after the optional extras, so it is written last.
    putU32(out + 8, count);
    return kHeaderBytes + count * kRecordBytes;
}

std::size_t claimedSize(const uint8_t* header) {
    if (!header || std::memcmp(header, kMagic, sizeof kMagic) != 0 || getU32(header + 4) != kVersion) return 0;
    const uint32_t count = getU32(header + 8);
    // A count of 0 is refused, and the upper limit keeps the claimed size at most kMaxStateBytes.
    if (count == 0 || count > kMaxStateRecords) return 0;
    return kHeaderBytes + count * kRecordBytes;
}

bool decode(const uint8_t* data, std::size_t size, Values& values) {
    // The size is checked against kHeaderBytes first because claimedSize reads twelve header
    // bytes.
    if (!data || size < kHeaderBytes || claimedSize(data) != size) return false;
    Values decoded = defaults();
    bool seen[kNumParams + kNumExtras] = {};
    for (std::size_t at = kHeaderBytes; at < size; at += kRecordBytes) {
        if (!takeRecord(getU32(data + at), getF64(data + at + 4), seen, decoded)) return false;
    }
    values = decoded;
    return true;
}

}  // namespace pluginstate
