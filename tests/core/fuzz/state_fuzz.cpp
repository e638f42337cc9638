// libFuzzer target: the saved state that the CLAP and VST 3 plug-ins share
// (effect/plugin_state.h), read from arbitrary bytes three ways: by the core's decoder, by
// the VST 3 stream reader over a stream that hands out a few bytes at a time and may fail
// part way, and by the CLAP plug-in's state load. Each must refuse the bytes (leaving the
// values as they were) or load values within their ranges, agree with the others, and
// write back what it loaded.
//
// Input: byte 0 the stream's chunk size (0: any), byte 1 where the stream fails (0x10 and
// up: never; else after 8 x that many bytes), byte 2 bit 0: the CLAP instance is active
// while it loads; the rest is the state.
#include <cmath>
#include <cstring>

#include "clap/clap_abi.h"
#include "effect/plain_parameters.h"
#include "effect/plugin_state.h"
#include "tests/core/fuzz/fuzz_input.h"
#include "tests/vst3/vst3_test_host.h"
#include "vst3/vst3_state.h"

// The CLAP plug-in's entry point, linked into the target; the fuzzer drives it the way a host
// would.
extern "C" const clap_plugin_entry_t clap_entry;

namespace {

using fuzzinput::fail;

// A failure position that no stream position reaches, so the stream never fails; input byte 1 of
// 0x10 or more selects it.
constexpr size_t kNoFailure = SIZE_MAX;

// How a test stream hands out its bytes. The VST 3 stream and ClapStream both follow it, so every
// reader sees the same short reads and the same failure point.
struct StreamShape {
    size_t chunk;   // at most this many bytes per call
    size_t failAt;  // every call from this position on fails
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The program extra counts factory programs, from 0 to kNumFactoryPrograms - 1; every other extra
// is a flag of 0 or 1.
double extraMaximum(int extra) { return extra == pluginstate::kProgram ? kNumFactoryPrograms - 1 : 1.0; }

// A loaded state: every value finite and within its range, the extras whole numbers.
void checkInRange(const pluginstate::Values& v) {
    for (int i = 0; i < kNumParams; ++i) {
        if (!std::isfinite(v.plain[i]) || v.plain[i] < plainparams::plainMinimum(i) ||
            v.plain[i] > plainparams::plainMaximum(i))
            fail("loaded parameter out of range, id", i);
    }
    for (int e = 0; e < pluginstate::kNumExtras; ++e) {
        const double x = v.extra[e];
        // The negated test also rejects NaN. The trunc comparison rejects fractions: an extra of
        // 0.5 fails.
        if (!(x >= 0.0 && x <= extraMaximum(e)) || x != std::trunc(x))
            fail("loaded extra record out of range, id", pluginstate::kFirstExtraId + e);
    }
}

bool sameValues(const pluginstate::Values& a, const pluginstate::Values& b) {
    for (int i = 0; i < kNumParams; ++i)
        if (!sameBits(a.plain[i], b.plain[i])) return false;
    for (int e = 0; e < pluginstate::kNumExtras; ++e)
        if (!sameBits(a.extra[e], b.extra[e])) return false;
    return true;
}

// Values no decoder may produce: a refusal must leave them exactly so.
pluginstate::Values sentinel() {
    pluginstate::Values v;
    // Every byte is 0xEE. A refusal that writes any field then shows in sameValues' bit
    // comparison.
    std::memset(&v, 0xEE, sizeof v);
    return v;
}

// The state every record of which is listed once, in id order: what encode writes.
bool isCanonical(const uint8_t* data, size_t size) {
    // Only a state of kMaxSavedBytes can match encode's layout, since encode writes every extra.
    if (size != pluginstate::kMaxSavedBytes) return false;
    for (uint32_t id = 0; id < kNumParams + pluginstate::kNumExtras; ++id) {
        uint32_t stored = 0;
        for (int b = 0; b < 4; ++b)
            stored |= uint32_t(data[pluginstate::kHeaderBytes + id * pluginstate::kRecordBytes + b]) << (8 * b);
        // Each record starts with its id as four little-endian bytes, and in encode's layout the
        // id equals the record's index.
        if (stored != id) return false;
    }
    return true;
}

void checkHeader(const uint8_t* data, size_t size) {
    // Too short to hold a header, so there is no claimed size to check.
    if (size < pluginstate::kHeaderBytes) return;
    const size_t claimed = pluginstate::claimedSize(data);
    // A claim of 0 is let through. Any other claim must hold at least one record, fit within
    // kMaxStateBytes and end on a record boundary.
    if (claimed != 0 && (claimed < pluginstate::kHeaderBytes + pluginstate::kRecordBytes ||
                         claimed > pluginstate::kMaxStateBytes ||
                         (claimed - pluginstate::kHeaderBytes) % pluginstate::kRecordBytes != 0))
        fail("claimed size outside what a state can be", static_cast<long long>(claimed));
}

// The core's decoder; true with `out` set when it loads the bytes.
bool decodeChecked(const uint8_t* data, size_t size, pluginstate::Values& out) {
    checkHeader(data, size);
    // Starting from the sentinel lets a refusal be checked for writes.
    pluginstate::Values v = sentinel();
    if (!pluginstate::decode(data, size, v)) {
        if (!sameValues(v, sentinel())) fail("refused state changed the values");
        return false;
    }
    // A loaded state must use exactly the bytes it claims, no more and no fewer.
    if (pluginstate::claimedSize(data) != size) fail("loaded a state whose size is not the claimed one");
    checkInRange(v);

    const bool all[pluginstate::kNumExtras] = {true, true, true};
    uint8_t bytes[pluginstate::kMaxSavedBytes];
    // Writes every extra. Decoding the result must give the same bits that were loaded.
    const size_t written = pluginstate::encode(v, all, bytes);
    pluginstate::Values again = sentinel();
    if (!pluginstate::decode(bytes, written, again) || !sameValues(v, again))
        fail("encode did not write back what decode loaded");
    // Byte equality is required only for encode's own layout. A state with reordered or repeated
    // records may load the same values yet encode to other bytes.
    if (isCanonical(data, size) && (written != size || std::memcmp(bytes, data, size) != 0))
        fail("a state in encode's own layout did not encode to the same bytes");
    out = v;
    return true;
}

// --- VST 3 ----------------------------------------------------------------------------

vst3test::Stream streamOf(const uint8_t* data, size_t size, StreamShape shape) {
    vst3test::Stream s(std::vector<uint8_t>(data, data + size));
    s.chunk = shape.chunk;
    s.failAt = shape.failAt;
    return s;
}

void checkVst3Reader(const uint8_t* data, size_t size, StreamShape shape) {
    // Without a header the claim is 0, which makes the reader's expected answer a refusal.
    const size_t claimed = size >= pluginstate::kHeaderBytes ? pluginstate::claimedSize(data) : 0;
    pluginstate::Values shared;
    // The reader should load exactly when the claim fits within the bytes, the stream fails no
    // earlier than the claim, and the decoder accepts the first claimed bytes. Bytes past the
    // claim are not part of the state.
    const bool expected = claimed != 0 && claimed <= size && (shape.failAt == kNoFailure || shape.failAt >= claimed) &&
                          decodeChecked(data, claimed, shared);

    vst3test::Stream stream = streamOf(data, size, shape);
    vst3state::Values values = vst3state::defaults();
    // Kept so that a refusal can be shown to have left every value as it was.
    const vst3state::Values before = values;
    const bool loaded = vst3state::read(&stream, values);
    if (loaded != expected) fail("the VST 3 reader and the decoder disagree, reader said", loaded);
    if (!loaded) {
        if (std::memcmp(&values, &before, sizeof values) != 0) fail("refused VST 3 state changed the values");
        return;
    }
    // The reader must consume exactly the claimed bytes and no more of the stream.
    if (stream.position != claimed) fail("the VST 3 reader did not stop at the state's end", (long long)stream.position);
    for (int i = 0; i < kNumParams; ++i)
        if (!sameBits(values.plain[i], shared.plain[i])) fail("VST 3 reader loaded another value, id", i);
    // Quality and bypass are true only for an extra of exactly 1.0. The program is the extra
    // truncated to an integer.
    if (values.quality != (shared.extra[pluginstate::kQuality] == 1.0) ||
        values.bypass != (shared.extra[pluginstate::kBypass] == 1.0) ||
        values.program != static_cast<int32_t>(shared.extra[pluginstate::kProgram]))
        fail("VST 3 reader loaded other extras");

    vst3test::Stream out;
    out.chunk = shape.chunk;
    if (!vst3state::write(&out, values)) fail("VST 3 writer failed on a stream that takes everything");
    // Rewinding turns the written bytes into the input of a second read, with the same chunk size,
    // so short reads are exercised on the writer's own output.
    out.position = 0;
    out.chunk = shape.chunk;
    vst3state::Values again = vst3state::defaults();
    if (!vst3state::read(&out, again) || std::memcmp(&again.plain, &values.plain, sizeof values.plain) != 0 ||
        again.quality != values.quality || again.bypass != values.bypass || again.program != values.program)
        fail("VST 3 state did not read back as written");
}

// --- CLAP -----------------------------------------------------------------------------

struct ClapStream {
    // Must come first in the struct: clapRead gets back to the whole struct through the stream's
    // ctx.
    clap_istream_t stream;
    const uint8_t* data;
    size_t size;
    size_t position;
    StreamShape shape;
};

// Refuses with -1 from failAt on. Otherwise hands out the least of the request, what is left, the
// chunk size and the distance to failAt. With 100 bytes, a chunk of 7, failAt 16 and position 14,
// it returns 2; the next call returns -1. At the end of the data it returns 0.
int64_t CLAP_ABI clapRead(const clap_istream_t* s, void* buffer, uint64_t wanted) {
    ClapStream& self = *static_cast<ClapStream*>(s->ctx);
    if (self.position >= self.shape.failAt) return -1;
    size_t n = std::min<uint64_t>(wanted, self.size - self.position);
    n = std::min(n, self.shape.chunk);
    // With kNoFailure this distance is huge and limits nothing.
    n = std::min(n, self.shape.failAt - self.position);
    if (n > 0) std::memcpy(buffer, self.data + self.position, n);
    self.position += n;
    return static_cast<int64_t>(n);
}

struct ClapSink {
    clap_ostream_t stream;
    std::vector<uint8_t> bytes;
};

// Takes every byte it is offered, so a save never sees a short write.
int64_t CLAP_ABI clapWrite(const clap_ostream_t* s, const void* buffer, uint64_t size) {
    ClapSink& self = *static_cast<ClapSink*>(s->ctx);
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    if (size > 0) self.bytes.insert(self.bytes.end(), p, p + size);
    return static_cast<int64_t>(size);
}

// A host with no extensions whose requests do nothing. The loads and saves here need no host
// services.
const void* CLAP_ABI noHostExtension(const clap_host_t*, const char*) { return nullptr; }
void CLAP_ABI hostRequest(const clap_host_t*) {}

const clap_host_t kHost = {CLAP_VERSION_INIT, nullptr, "state fuzz", "velquard", "", "1",
                           noHostExtension,   hostRequest, hostRequest, hostRequest};

// Owns one plug-in from creation to destruction and pairs the entry's init with its deinit.
// Copying is deleted because the destructor destroys the plug-in.
class ClapInstance {
public:
    ClapInstance() {
        clap_entry.init("");
        const auto* factory = static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
        plugin_ = factory->create_plugin(factory, &kHost, factory->get_plugin_descriptor(factory, 0)->id);
        if (!plugin_ || !plugin_->init(plugin_)) fail("CLAP instance not created");
        params_ = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
        state_ = static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
    }
    ~ClapInstance() {
        // An active plug-in is deactivated before it is destroyed, as CLAP requires.
        if (active_) plugin_->deactivate(plugin_);
        plugin_->destroy(plugin_);
        clap_entry.deinit();
    }
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    // Runs at 48 kHz with blocks of 1 to 64 frames. active_ records whether activation succeeded,
    // so the destructor deactivates only then.
    void activate() { active_ = plugin_->activate(plugin_, 48000.0, 1, 64); }

    bool load(const uint8_t* data, size_t size, StreamShape shape) {
        ClapStream s = {{nullptr, clapRead}, data, size, 0, shape};
        // ctx points at the stream's own struct, which lives only for this load call.
        s.stream.ctx = &s;
        return state_->load(plugin_, &s.stream);
    }

    std::vector<uint8_t> save() {
        ClapSink sink = {{nullptr, clapWrite}, {}};
        sink.stream.ctx = &sink;
        if (!state_->save(plugin_, &sink.stream)) fail("CLAP state save failed");
        return sink.bytes;
    }

    // Values as the host reads them: the ten parameters, then the quality mode.
    void values(double (&out)[kNumParams + 1]) const {
        // Ids 0 to kNumParams inclusive, kNumParams + 1 values in all; the last is the quality
        // mode.
        for (uint32_t id = 0; id <= kNumParams; ++id)
            if (!params_->get_value(plugin_, id, &out[id])) fail("CLAP get_value refused a parameter, id", id);
    }

private:
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    bool active_ = false;
};

void checkClapLoad(const uint8_t* data, size_t size, StreamShape shape, bool active) {
    pluginstate::Values decoded;
    // CLAP loads the whole input, so no trailing bytes are allowed. failAt must lie beyond the
    // end, because clapRead returns -1 at failAt before it checks for the end of the data. With 16
    // bytes and failAt 16, a read after the last byte gets -1, and the load is expected to refuse.
    const bool expected = size <= pluginstate::kMaxStateBytes && (shape.failAt == kNoFailure || shape.failAt > size) &&
                          decodeChecked(data, size, decoded);
    ClapInstance clap;
    if (active) clap.activate();
    double before[kNumParams + 1];
    // Read before the load, so that a refused load can be shown to change nothing.
    clap.values(before);
    const bool loaded = clap.load(data, size, shape);
    if (loaded != expected) fail("the CLAP load and the decoder disagree, load said", loaded);

    double after[kNumParams + 1];
    clap.values(after);
    for (int i = 0; i < kNumParams; ++i) {
        // A loaded value is expected as the plug-in accepts it, through acceptedPlain; after a
        // refusal each value stays as it was.
        const double want = loaded ? plainparams::acceptedPlain(i, decoded.plain[i]) : before[i];
        if (!sameBits(after[i], want)) fail("CLAP parameter after the load is not the state's, id", i);
    }
    // The quality mode shows as 0 or 1, whatever zero the state held.
    const double quality = loaded ? decoded.extra[pluginstate::kQuality] : before[kNumParams];
    if (after[kNumParams] != quality) fail("CLAP quality mode after the load is not the state's");

    const std::vector<uint8_t> saved = clap.save();
    pluginstate::Values written;
    // decodeChecked also checks the saved bytes for range and round trip.
    if (!decodeChecked(saved.data(), saved.size(), written)) fail("CLAP saved a state it cannot read");
    for (int i = 0; i < kNumParams; ++i)
        if (!sameBits(written.plain[i], after[i])) fail("CLAP saved another value than get_value shows, id", i);
    if (written.extra[pluginstate::kQuality] != after[kNumParams]) fail("CLAP saved another quality mode");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::ByteReader in(data, size);
    StreamShape shape;
    const uint8_t chunk = in.byte();
    // A chunk byte of 0 means reads are not limited.
    shape.chunk = chunk == 0 ? SIZE_MAX : chunk;
    const uint8_t failure = in.byte();
    // Fails after 8 bytes per unit: a byte of 3 fails from byte 24 on, and 0 fails the first read.
    shape.failAt = failure >= 0x10 ? kNoFailure : size_t(failure) * 8;
    const bool active = (in.byte() & 1) != 0;
    // Takes the rest of the input, which is fewer than size bytes once the three header bytes are
    // read.
    const std::vector<uint8_t> state = in.bytes(size);

    pluginstate::Values ignored;
    // Checks the whole input with the decoder, whatever the stream shape. The VST 3 check decodes
    // only the claimed prefix, and the CLAP check only when the stream would not fail.
    decodeChecked(state.data(), state.size(), ignored);
    checkVst3Reader(state.data(), state.size(), shape);
    checkClapLoad(state.data(), state.size(), shape, active);
    // Every failure aborts inside the checks, so each input that returns counts as passed.
    return 0;
}
