// The VST 3 side of the shared state: its values as the shared records, and the host's
// streams, which may deliver and take fewer bytes than asked at a time.
#include "vst3_state.h"

#include <cstring>

namespace vst3state {
namespace {

using pluginstate::kBypass;
using pluginstate::kProgram;
using pluginstate::kQuality;

// Starts from the shared defaults, so any shared field not set below keeps its default. The two
// switches are stored as 1.0 or 0.0, and the program as a double.
pluginstate::Values sharedFrom(const Values& values) {
    pluginstate::Values shared = pluginstate::defaults();
    std::memcpy(shared.plain, values.plain, sizeof shared.plain);
    shared.extra[kQuality] = values.quality ? 1.0 : 0.0;
    shared.extra[kBypass] = values.bypass ? 1.0 : 0.0;
    shared.extra[kProgram] = static_cast<double>(values.program);
    return shared;
}

// A switch counts as on from 0.5 upward, so 0.7 reads as true. The cast truncates the program
// toward zero, so 2.9 becomes 2.
Values fromShared(const pluginstate::Values& shared) {
    Values values = {};
    std::memcpy(values.plain, shared.plain, sizeof values.plain);
    values.quality = shared.extra[kQuality] >= 0.5;
    values.bypass = shared.extra[kBypass] >= 0.5;
    values.program = static_cast<int32_t>(shared.extra[kProgram]);
    return values;
}

// IBStream::read reports short reads through its count: read until done or nothing comes.
bool readExactly(vst3::IBStream* stream, uint8_t* out, std::size_t size) {
    // Asking for 20 bytes and getting 8, then 12, succeeds. An error result or a count of zero or
    // less fails, as does a count above what was asked, so `done` never passes `size`.
    std::size_t done = 0;
    while (done < size) {
        vst3::int32 got = 0;
        const vst3::tresult result = stream->read(out + done, static_cast<vst3::int32>(size - done), &got);
        if (result != vst3::kResultOk || got <= 0 || static_cast<std::size_t>(got) > size - done) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

Values defaults() { return fromShared(pluginstate::defaults()); }

bool read(vst3::IBStream* stream, Values& values) {
    if (!stream) return false;
    // Only the header is read first, to learn the claimed size. Then just the rest of the state is
    // read, so bytes after it in the host's stream stay unread. A claimed size of 0 is treated as
    // failure.
    uint8_t bytes[pluginstate::kMaxStateBytes];
    if (!readExactly(stream, bytes, pluginstate::kHeaderBytes)) return false;
    const std::size_t size = pluginstate::claimedSize(bytes);
    if (size == 0 || !readExactly(stream, bytes + pluginstate::kHeaderBytes, size - pluginstate::kHeaderBytes))
        return false;
    pluginstate::Values shared;
    // `values` is assigned only after decoding succeeds, so every failure above leaves the
    // caller's values as they were.
    if (!pluginstate::decode(bytes, size, shared)) return false;
    values = fromShared(shared);
    return true;
}

bool write(vst3::IBStream* stream, const Values& values) {
    if (!stream) return false;
    // Marks each of the three extra records as saved, so the written state carries quality, bypass
    // and program.
    const bool saved[pluginstate::kNumExtras] = {true, true, true};
    uint8_t bytes[pluginstate::kMaxSavedBytes];
    const std::size_t size = pluginstate::encode(sharedFrom(values), saved, bytes);
    std::size_t done = 0;
    // Mirrors readExactly for short writes. A zero count is a failure rather than a retry, so a
    // stream that stops taking bytes cannot keep this loop spinning.
    while (done < size) {
        vst3::int32 wrote = 0;
        const vst3::tresult result = stream->write(bytes + done, static_cast<vst3::int32>(size - done), &wrote);
        if (result != vst3::kResultOk || wrote <= 0 || static_cast<std::size_t>(wrote) > size - done) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace vst3state
