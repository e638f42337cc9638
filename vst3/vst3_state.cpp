// The VST 3 records around the shared codec: bypass and program are split off before the
// effect's parameters are decoded, and appended after they are encoded.
#include "vst3_state.h"

#include <cmath>
#include <cstring>

#include "clap/clap_parameters.h"
#include "vst3_parameters.h"

namespace vst3state {
namespace {

using vst3params::kBypassId;
using vst3params::kLastProgram;
using vst3params::kProgramId;

const uint8_t kMagic[4] = {'V', 'Q', 'F', 'Z'};

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getU32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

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

// A record of the VST 3 ids: finite, in range, at most once.
bool takeOwnRecord(uint32_t id, double value, bool (&seen)[2], Values& out) {
    const double high = id == kProgramId ? kLastProgram : 1.0;
    const int slot = id == kProgramId ? 1 : 0;
    if (seen[slot] || !std::isfinite(value) || value < 0.0 || value > high) return false;
    seen[slot] = true;
    if (id == kBypassId) out.bypass = value >= 0.5;
    else out.program = static_cast<int32_t>(value);
    return true;
}

}  // namespace

Values defaults() {
    Values v = {};
    for (int i = 0; i < kNumParams; ++i) v.plain[i] = clapparams::defaultPlain(i);
    return v;
}

std::size_t encode(const Values& values, uint8_t (&out)[kSavedBytes]) {
    uint8_t effect[clapstate::kSavedBytes];
    clapstate::encode(values.plain, effect);
    std::memcpy(out, effect, sizeof effect);
    putU32(out + 8, kNumParams + 2);
    uint8_t* record = out + sizeof effect;
    putU32(record, kBypassId);
    putF64(record + 4, values.bypass ? 1.0 : 0.0);
    record += clapstate::kRecordBytes;
    putU32(record, kProgramId);
    putF64(record + 4, double(values.program));
    return kSavedBytes;
}

std::size_t claimedSize(const uint8_t (&header)[kHeaderBytes]) {
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || getU32(header + 4) != clapstate::kVersion) return 0;
    const uint32_t count = getU32(header + 8);
    if (count == 0 || count > clapstate::kMaxStateRecords) return 0;
    return kHeaderBytes + count * clapstate::kRecordBytes;
}

// The effect's records are copied into a state of their own for the shared decoder.
bool decode(const uint8_t* data, std::size_t size, Values& values) {
    if (!data || size < kHeaderBytes || size > kMaxStateBytes) return false;
    uint8_t header[kHeaderBytes];
    std::memcpy(header, data, sizeof header);
    if (claimedSize(header) != size) return false;

    Values decoded = defaults();
    bool seen[2] = {};
    uint8_t effect[kMaxStateBytes];
    std::memcpy(effect, data, kHeaderBytes);
    uint32_t effectRecords = 0;
    for (std::size_t at = kHeaderBytes; at < size; at += clapstate::kRecordBytes) {
        const uint32_t id = getU32(data + at);
        if (id == kBypassId || id == kProgramId) {
            if (!takeOwnRecord(id, getF64(data + at + 4), seen, decoded)) return false;
            continue;
        }
        std::memcpy(effect + kHeaderBytes + effectRecords * clapstate::kRecordBytes, data + at, clapstate::kRecordBytes);
        ++effectRecords;
    }
    putU32(effect + 8, effectRecords);
    if (effectRecords > 0 &&
        !clapstate::decode(effect, kHeaderBytes + effectRecords * clapstate::kRecordBytes, decoded.plain))
        return false;
    values = decoded;
    return true;
}

namespace {

// IBStream::read reports short reads through its count: read until done or nothing comes.
bool readExactly(vst3::IBStream* stream, uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        vst3::int32 got = 0;
        const vst3::tresult result =
            stream->read(out + done, static_cast<vst3::int32>(size - done), &got);
        if (result != vst3::kResultOk || got <= 0 || static_cast<std::size_t>(got) > size - done) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

bool read(vst3::IBStream* stream, Values& values) {
    if (!stream) return false;
    uint8_t bytes[kMaxStateBytes];
    uint8_t header[kHeaderBytes];
    if (!readExactly(stream, header, sizeof header)) return false;
    const std::size_t size = claimedSize(header);
    if (size == 0) return false;
    std::memcpy(bytes, header, sizeof header);
    if (!readExactly(stream, bytes + kHeaderBytes, size - kHeaderBytes)) return false;
    return decode(bytes, size, values);
}

bool write(vst3::IBStream* stream, const Values& values) {
    if (!stream) return false;
    uint8_t bytes[kSavedBytes];
    const std::size_t size = encode(values, bytes);
    std::size_t done = 0;
    while (done < size) {
        vst3::int32 wrote = 0;
        const vst3::tresult result =
            stream->write(bytes + done, static_cast<vst3::int32>(size - done), &wrote);
        if (result != vst3::kResultOk || wrote <= 0 || static_cast<std::size_t>(wrote) > size - done) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace vst3state
