// libFuzzer target: a hostile CLAP host. The plug-in's sources are linked in; its entry
// record clap_entry gives the factory, which creates one instance at a time, driven with
// calls decoded from the fuzzer's bytes: activation at any rate, processing start and
// stop, resets, audio blocks of 0 to 8192 frames over any buffer arrangement (missing
// buses, channels or pointers, in place), events of every type, space, size and time,
// parameter flushes, state loads of any bytes, saves, parameter values and texts, and
// destroying the instance for a new one.
//
// A failure is a crash or sanitizer report, a text written past the host's buffer, a
// parameter value or loaded value outside its declared range, a save that does not read
// back, an event pushed to the host that is not a well-formed parameter event, or output
// that stays non-finite although the input has been finite (fuzzinput::FiniteInputTracker).
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "clap/clap_abi.h"
#include "effect/plugin_state.h"
#include "tests/core/fuzz/fuzz_input.h"

// Drives the plug-in's entry, factory and instance with calls chosen by fuzz bytes, and stops
// through fuzzinput::fail whenever the plug-in breaks a rule checked here. LLVMFuzzerTestOneInput
// reads host flags into gHost, builds a host record, initialises the entry, and passes each call
// byte to Instance::step, which dispatches to activation, processing, flushes, state loads and
// saves, and parameter checks. Instance keeps its own active_ and processing_ view, so its
// destructor can unwind, and after each process, flush and load it rechecks every parameter
// against the ranges get_info gave at construction. The host callbacks read gHost, so it is set
// before the host record and instance exist. clap_entry is the entry record defined by the linked
// plug-in sources.
extern "C" const clap_plugin_entry_t clap_entry;

namespace {

using fuzzinput::ByteReader;
using fuzzinput::fail;

// The constructor and checks rely on parameter ids equal to their indices 0 to kParamCount-1.
constexpr uint32_t kParamCount = kNumParams + 1;  // the effect's ten, then the quality mode
// The only non-zero latency checkLatency accepts.
constexpr uint32_t kLatencyInHighQuality = 16;

// --- host -------------------------------------------------------------------------------

struct HostFlags {
    bool params;   // offers the params extension (rescan, clear, request_flush)
    bool latency;  // offers the latency extension
    bool callbacks;  // fills in request_restart, request_process, request_callback
};
// Global because makeHost leaves host_data null, so the callbacks have no other context.
HostFlags gHost;

// No-op callbacks: only whether each table is offered matters to the plug-in.
void CLAP_ABI hostRescan(const clap_host_t*, uint32_t) {}
void CLAP_ABI hostClear(const clap_host_t*, clap_id, uint32_t) {}
void CLAP_ABI hostRequest(const clap_host_t*) {}
void CLAP_ABI hostLatencyChanged(const clap_host_t*) {}

const clap_host_params_t kHostParams = {hostRescan, hostClear, hostRequest};
const clap_host_latency_t kHostLatency = {hostLatencyChanged};

const void* CLAP_ABI hostExtension(const clap_host_t*, const char* id) {
    // A null name is a failure here rather than an answer of null.
    if (!id) fail("plug-in asked for a host extension without a name");
    if (gHost.params && !std::strcmp(id, CLAP_EXT_PARAMS)) return &kHostParams;
    if (gHost.latency && !std::strcmp(id, CLAP_EXT_LATENCY)) return &kHostLatency;
    return nullptr;
}

// Major version 0 marks a draft host. The request callbacks stay null unless the callbacks flag is
// set, so the plug-in must cope with null function pointers.
clap_host_t makeHost(uint32_t major) {
    clap_host_t host = {{major, 2, 0}, nullptr, "hostile host", "velquard", "", "0", hostExtension,
                        nullptr,       nullptr, nullptr};
    if (gHost.callbacks) host.request_restart = host.request_process = host.request_callback = hostRequest;
    return host;
}

// --- events ---------------------------------------------------------------------------------

// Events as a host lays them out, each in memory of exactly its declared size (at least a
// header), some entries null.
class EventList {
public:
    void read(ByteReader& in, uint32_t frames) {
        // Between 0 and 16 events per list.
        const uint8_t count = in.byte() % 17;
        for (uint8_t i = 0; i < count; ++i) add(in, frames);
        // ctx is this object's address, so the list must not be copied or moved once handed out.
        list_ = {this, size, get};
    }
    const clap_input_events_t* list() const { return &list_; }

private:
    static uint32_t declaredSize(ByteReader& in) {
        // Below 0xF0 the byte picks from the table by b % 9, so three of nine picks are the full
        // record size and b = 4 gives 16; 0xF0 and above give any size from 0 to 511.
        static const uint32_t kSizes[] = {sizeof(clap_event_param_value_t), sizeof(clap_event_param_value_t),
                                          sizeof(clap_event_param_value_t), 0, 16, 20, 55, 57, 64};
        const uint8_t b = in.byte();
        if (b < 0xF0) return kSizes[b % 9];
        return in.u16() % 512;
    }

    void add(ByteReader& in, uint32_t frames) {
        const uint8_t shape = in.byte();
        // Stored as an empty vector, which get turns into a null pointer.
        if (shape == 0xFF) {  // a null entry
            events_.emplace_back();
            return;
        }
        clap_event_param_value_t e = {};
        e.header.size = declaredSize(in);
        const uint8_t timing = in.byte();
        // Below 0xF0 the time is scaled into 0..frames: for 100 frames, timing 120 gives
        // 120*101/240 = 50 and timing 239 gives 100; otherwise any 32-bit time, usually past the
        // block.
        e.header.time = timing < 0xF0 ? static_cast<uint32_t>((uint64_t(timing) * (frames + 1)) / 0xF0) : in.u32();
        // Shapes below 0xC0 are core-space parameter values, up to 0xDF any type in core space,
        // and from 0xE0 any type in any space.
        e.header.space_id = shape < 0xE0 ? CLAP_CORE_EVENT_SPACE_ID : in.u16();
        e.header.type = shape < 0xC0 ? static_cast<uint16_t>(CLAP_EVENT_PARAM_VALUE) : static_cast<uint16_t>(in.id(14));
        e.header.flags = in.byte();
        e.param_id = in.id(kParamCount + 3);
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = in.anyDouble();
        // The memory is exactly the declared size, but never less than a header; larger sizes are
        // zero-padded, so a plug-in that trusts the type over the size reads outside the
        // allocation, where a sanitizer catches it.
        const size_t bytes = std::max<size_t>(e.header.size, sizeof(clap_event_header_t));
        std::vector<uint8_t> memory(bytes, 0);
        std::memcpy(memory.data(), &e, std::min(bytes, sizeof e));
        events_.push_back(std::move(memory));
    }

    static uint32_t CLAP_ABI size(const clap_input_events_t* list) {
        return static_cast<uint32_t>(static_cast<const EventList*>(list->ctx)->events_.size());
    }
    static const clap_event_header_t* CLAP_ABI get(const clap_input_events_t* list, uint32_t index) {
        const auto& events = static_cast<const EventList*>(list->ctx)->events_;
        // Asking past size() is a failure, not an answer of null.
        if (index >= events.size()) fail("plug-in asked for an event beyond the list", index);
        if (events[index].empty()) return nullptr;
        return reinterpret_cast<const clap_event_header_t*>(events[index].data());
    }

    std::vector<std::vector<uint8_t>> events_;
    clap_input_events_t list_ = {this, size, get};
};

// What the plug-in tells the host must be well-formed parameter events of its own ids.
bool CLAP_ABI checkPushed(const clap_output_events_t*, const clap_event_header_t* header) {
    // Only header fields are checked: presence, size, space and type.
    if (!header || header->size < sizeof(clap_event_header_t) || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
        fail("plug-in pushed a malformed event");
    if (header->type != CLAP_EVENT_PARAM_VALUE && header->type != CLAP_EVENT_PARAM_GESTURE_BEGIN &&
        header->type != CLAP_EVENT_PARAM_GESTURE_END)
        fail("plug-in pushed an event of an unexpected type", header->type);
    return true;
}

// ctx is null since checkPushed keeps no state.
const clap_output_events_t kOutEvents = {nullptr, checkPushed};

// --- the instance ------------------------------------------------------------------------

class Instance {
public:
    Instance(const clap_plugin_factory_t* factory, const clap_host_t* host) {
        // Uses the first descriptor's id; a null result leaves created() false, and the rest of
        // the setup is skipped.
        plugin_ = factory->create_plugin(factory, host, factory->get_plugin_descriptor(factory, 0)->id);
        if (!plugin_) return;
        if (!plugin_->init(plugin_)) fail("init failed");
        params_ = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
        state_ = static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
        latency_ = static_cast<const clap_plugin_latency_t*>(plugin_->get_extension(plugin_, CLAP_EXT_LATENCY));
        if (!params_ || !state_ || !latency_) fail("plug-in lacks an extension it offers");
        // Each index must report its own id and min <= default <= max; the negated comparisons
        // also fail on NaN.
        for (uint32_t i = 0; i < kParamCount; ++i) {
            if (!params_->get_info(plugin_, i, &info_[i])) fail("get_info refused a parameter", i);
            if (info_[i].id != i || !(info_[i].min_value <= info_[i].default_value) ||
                !(info_[i].default_value <= info_[i].max_value))
                fail("parameter info inconsistent, index", i);
        }
    }
    ~Instance() {
        if (!plugin_) return;
        // Unwinds in reverse order of setup before destroy.
        if (processing_) plugin_->stop_processing(plugin_);
        if (active_) plugin_->deactivate(plugin_);
        plugin_->destroy(plugin_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool created() const { return plugin_ != nullptr; }

    void step(uint8_t kind, ByteReader& in, size_t& framesLeft);

private:
    void activate(ByteReader& in);
    void process(ByteReader& in, size_t& framesLeft);
    void flush(ByteReader& in);
    void load(ByteReader& in);
    void save();
    void checkValues();
    void valueTexts(ByteReader& in);
    void checkParamInfo(ByteReader& in);
    void checkLatency();

    // NaN and infinities are out of range whatever the bounds.
    bool inRange(uint32_t id, double v) const {
        return std::isfinite(v) && v >= info_[id].min_value && v <= info_[id].max_value;
    }

    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    const clap_plugin_latency_t* latency_ = nullptr;
    clap_param_info_t info_[kParamCount] = {};
    bool active_ = false;
    bool processing_ = false;
    fuzzinput::FiniteInputTracker tracker_;
};

void Instance::activate(ByteReader& in) {
    const double rate = in.sampleRate();
    // Both come straight from the bytes, so min may exceed max and either may be 0.
    const uint32_t minFrames = in.u16(), maxFrames = in.u32();
    FUZZ_TRACE("activate %g, %u..%u\n", rate, minFrames, maxFrames);
    const bool ok = plugin_->activate(plugin_, rate, minFrames, maxFrames);
    // Activation must succeed exactly when the instance is inactive and fail when already active;
    // active_ is true afterwards either way.
    if (ok == active_) fail("activate answered wrongly, active before", active_);
    active_ = true;
}

// One process call. The buffers' memory holds exactly the block; the arrangement may lack
// buses, channels or channel pointers, or share the input's memory.
void Instance::process(ByteReader& in, size_t& framesLeft) {
    const uint32_t frames = fuzzinput::takeFrames(in.frames(), framesLeft);
    const uint8_t layout = in.byte();
    // Bits 0-1 give input channels and bits 2-3 output channels (0 to 3 each), 0x10 in place, 0x20
    // null input array, 0x40 null output array. For example, 0x9E gives 2 inputs, 3 outputs, in
    // place, and a holes byte.
    const uint32_t inChannels = layout % 4, outChannels = (layout >> 2) % 4;
    const bool inPlace = (layout & 0x10) != 0, nullInputs = (layout & 0x20) != 0, nullOutputs = (layout & 0x40) != 0;
    // Bits 0-3 null input channel pointers and bits 4-7 output ones.
    const uint8_t holes = (layout & 0x80) ? in.byte() : 0;  // bit c: channel pointer c is null

    std::vector<std::unique_ptr<float[]>> memory;
    auto channel = [&](uint32_t c, bool output) -> float* {
        if (holes & (1u << (c + (output ? 4 : 0)))) return nullptr;
        // At least one float, so a zero-frame block still gets a real pointer; memory owns every
        // buffer until the function returns.
        memory.emplace_back(new float[frames ? frames : 1]);
        float* x = memory.back().get();
        // Outputs start as garbage, so output the plug-in fails to write shows up.
        if (output) fuzzinput::fillGarbage(x, frames);
        else fuzzinput::fillSignal(in, x, frames);
        return x;
    };
    float* inputs[3] = {}, *outputs[3] = {};
    for (uint32_t c = 0; c < inChannels; ++c) inputs[c] = channel(c, false);
    // In place, the first min(in, out) outputs share the inputs' memory, including a null input
    // pointer.
    for (uint32_t c = 0; c < outChannels; ++c) outputs[c] = inPlace && c < inChannels ? inputs[c] : channel(c, true);

    clap_audio_buffer_t inBus = {nullInputs ? nullptr : inputs, nullptr, inChannels, 0, 0};
    clap_audio_buffer_t outBus = {nullOutputs ? nullptr : outputs, nullptr, outChannels, 0, ~0ull};
    EventList events;
    // Events are read with this block's frame count, so scaled times fall inside it.
    events.read(in, frames);

    clap_process_t p = {};
    // -1 is CLAP's value for an unknown steady time.
    p.steady_time = -1;
    p.frames_count = frames;
    p.audio_inputs = &inBus;
    // The bus counts are independent of the layout byte; three of four byte values give one bus.
    p.audio_inputs_count = in.byte() % 4 ? 1 : 0;
    p.audio_outputs = &outBus;
    p.audio_outputs_count = in.byte() % 4 ? 1 : 0;
    p.in_events = events.list();
    p.out_events = &kOutEvents;

    // in0 is set only when the plug-in can see input data, and is used only for the finiteness
    // check.
    const float* in0 = p.audio_inputs_count && inBus.data32 && inChannels > 0 ? inputs[0] : nullptr;
    const float* in1 = in0 && inChannels > 1 ? inputs[1] : nullptr;
    const bool ordinary = fuzzinput::isOrdinaryAudio(in0, frames) && fuzzinput::isOrdinaryAudio(in1, frames);
    // A block is usable when an output bus is visible with at least two channels and non-null
    // first two pointers.
    const bool canRun = p.audio_outputs_count && outBus.data32 && outChannels >= 2 && outputs[0] && outputs[1];
    FUZZ_TRACE("process %u frames, layout 0x%02x, in buses %u, out buses %u\n", frames, layout,
               p.audio_inputs_count, p.audio_outputs_count);

    const clap_process_status status = plugin_->process(plugin_, &p);
    if (canRun && status != CLAP_PROCESS_CONTINUE) fail("process refused a usable block, status", status);
    // A zero-frame block without usable outputs may answer any status.
    if (!canRun && frames > 0 && status != CLAP_PROCESS_ERROR) fail("process without outputs did not fail", status);
    // Only usable blocks feed the tracker, since only then are both output pointers real.
    if (canRun) tracker_.blockDone(ordinary, outputs[0], outputs[1], frames);
    checkValues();
}

void Instance::flush(ByteReader& in) {
    EventList events;
    // Zero frames, so scaled event times are all 0; only directly read times differ.
    events.read(in, 0);
    const bool withOutput = (in.byte() & 1) != 0;
    FUZZ_TRACE("flush\n");
    // Half the time out_events is null, which the plug-in must accept.
    params_->flush(plugin_, events.list(), withOutput ? &kOutEvents : nullptr);
    checkValues();
}

// A stream that hands out at most `chunk` bytes per read and fails from `failAt` on.
struct ChunkedStream {
    clap_istream_t stream;
    std::vector<uint8_t> bytes;
    size_t position = 0, chunk = SIZE_MAX, failAt = SIZE_MAX;

    static int64_t CLAP_ABI read(const clap_istream_t* s, void* buffer, uint64_t wanted) {
        ChunkedStream& self = *static_cast<ChunkedStream*>(s->ctx);
        if (!buffer) fail("plug-in read a stream into no buffer");
        // Reads never cross failAt and the next read returns -1: with failAt 32 and chunk 20,
        // reads return 20, 12, then -1.
        if (self.position >= self.failAt) return -1;
        // Returns 0 once the data is exhausted.
        size_t n = std::min<uint64_t>(wanted, self.bytes.size() - self.position);
        n = std::min(n, std::min(self.chunk, self.failAt - self.position));
        if (n > 0) std::memcpy(buffer, self.bytes.data() + self.position, n);
        self.position += n;
        return static_cast<int64_t>(n);
    }
};

// Either raw bytes or a well-formed header followed by fuzzed records, so that the loads
// reach the values as often as the refusals.
std::vector<uint8_t> stateBytes(ByteReader& in) {
    const uint8_t kind = in.byte();
    // An odd kind byte gives raw bytes of 0 to 1023; otherwise a well-formed header and records
    // follow.
    if (kind & 1) return in.bytes(in.u16() % 1024);
    const uint32_t count = in.byte() % 20;
    // A 12-byte header: four tag bytes, a 32-bit 1, then the record count as a 32-bit
    // little-endian value.
    std::vector<uint8_t> out = {'V', 'Q', 'F', 'Z', 1, 0, 0, 0, static_cast<uint8_t>(count), 0, 0, 0};
    for (uint32_t r = 0; r < count; ++r) {
        const uint32_t id = in.id(pluginstate::kFirstExtraId + pluginstate::kNumExtras + 2);
        const double value = in.anyDouble();
        uint8_t record[12];
        std::memcpy(record, &id, 4);  // little-endian, as x86-64 is
        // Each record is a 4-byte id and an 8-byte double, 12 bytes in all.
        std::memcpy(record + 4, &value, 8);
        out.insert(out.end(), record, record + 12);
    }
    // Cuts 0 to 12 bytes, so the last record may be partial; the min keeps the cut from going past
    // the start.
    if (kind & 2) out.resize(out.size() - std::min<size_t>(out.size(), in.byte() % 13));  // truncated
    return out;
}

void Instance::load(ByteReader& in) {
    ChunkedStream s;
    s.stream = {&s, ChunkedStream::read};
    s.bytes = stateBytes(in);
    const uint8_t chunk = in.byte(), failure = in.byte();
    // A chunk byte of 0 leaves reads unlimited.
    if (chunk) s.chunk = chunk;
    // Bytes below 0x10 make the stream fail at 0 to 240 in steps of 16; 3 fails at byte 48 and 0
    // fails on the first read.
    if (failure < 0x10) s.failAt = size_t(failure) * 16;
    double before[kParamCount];
    for (uint32_t id = 0; id < kParamCount; ++id) params_->get_value(plugin_, id, &before[id]);
    const bool loaded = state_->load(plugin_, &s.stream);
    FUZZ_TRACE("state load of %zu bytes: %d\n", s.bytes.size(), loaded);
    if (!loaded) {
        for (uint32_t id = 0; id < kParamCount; ++id) {
            double v = 0.0;
            params_->get_value(plugin_, id, &v);
            // Compared bit for bit, so a NaN or a sign change of zero also counts as a change.
            if (std::memcmp(&v, &before[id], sizeof v) != 0) fail("refused state changed a parameter, id", id);
        }
    }
    checkValues();
}

struct Sink {
    clap_ostream_t stream;
    std::vector<uint8_t> bytes;
    static int64_t CLAP_ABI write(const clap_ostream_t* s, const void* buffer, uint64_t size) {
        Sink& self = *static_cast<Sink*>(s->ctx);
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        // At most 5 bytes per write, so the plug-in must loop over short writes.
        const size_t n = std::min<uint64_t>(size, 5);  // a stream that takes little at a time
        if (n > 0) self.bytes.insert(self.bytes.end(), p, p + n);
        return static_cast<int64_t>(n);
    }
};

// A save reads back as the values get_value shows.
void Instance::save() {
    Sink sink;
    sink.stream = {&sink, Sink::write};
    if (!state_->save(plugin_, &sink.stream)) fail("state save failed");
    pluginstate::Values saved;
    if (!pluginstate::decode(sink.bytes.data(), sink.bytes.size(), saved)) fail("saved state does not decode");
    for (uint32_t id = 0; id < kParamCount; ++id) {
        double v = 0.0;
        params_->get_value(plugin_, id, &v);
        // The first kNumParams ids map to plain values and the last one to the quality extra.
        const double s = id < kNumParams ? saved.plain[id] : saved.extra[pluginstate::kQuality];
        // Bitwise, so the saved double must match get_value exactly.
        if (std::memcmp(&v, &s, sizeof v) != 0) fail("saved value differs from get_value, id", id);
    }
}

void Instance::checkValues() {
    for (uint32_t id = 0; id < kParamCount; ++id) {
        double v = 0.0;
        if (!params_->get_value(plugin_, id, &v)) fail("get_value refused a parameter, id", id);
        if (!inRange(id, v)) fail("parameter value outside its range, id", id);
    }
}

// Texts through the params extension, into buffers of the host's size with guard bytes.
void Instance::valueTexts(ByteReader& in) {
    const clap_id id = in.id(kParamCount + 3);
    const double value = in.anyDouble();
    const uint8_t c = in.byte();
    // Mostly 0 to 79 bytes, 0 included, and up to 1023 when the byte is 0xF0 or above.
    const uint32_t capacity = c < 0xF0 ? c % 80 : in.u16() % 1024;
    fuzzinput::GuardedText<char> text(capacity);
    // An answer for an unknown id fails; success must leave terminated text, and a refusal must
    // leave the guard intact.
    if (params_->value_to_text(plugin_, id, value, text.data(), capacity)) {
        if (id >= kParamCount) fail("value_to_text answered for an unknown id", id);
        text.terminatedLength("value_to_text");
    } else {
        text.checkGuard("value_to_text");
    }

    const uint8_t length = in.byte() % 64;
    // One extra zero byte terminates the typed text, whatever bytes it holds.
    std::vector<char> typed(length + 1u, '\0');
    for (uint8_t i = 0; i < length; ++i) typed[i] = static_cast<char>(in.byte());
    double parsed = 0.0;
    // A parse that succeeds must be for a known id and give an in-range value.
    if (params_->text_to_value(plugin_, id, typed.data(), &parsed) && (id >= kParamCount || !inRange(id, parsed)))
        fail("text_to_value gave a value outside the range, id", id);
    double v = 0.0;
    // get_value must succeed exactly for the known ids.
    if (params_->get_value(plugin_, id, &v) != (id < kParamCount)) fail("get_value answered wrongly, id", id);
}

void Instance::checkParamInfo(ByteReader& in) {
    const uint32_t index = in.id(kParamCount + 3);
    clap_param_info_t info;
    // get_info must answer exactly for the known indices, and the count must never change.
    if (params_->get_info(plugin_, index, &info) != (index < kParamCount)) fail("get_info answered wrongly", index);
    if (params_->count(plugin_) != kParamCount) fail("parameter count changed");
}

// No latency but the quality mode's, and none at all while inactive in Standard mode.
void Instance::checkLatency() {
    const uint32_t latency = latency_->get(plugin_);
    if (latency != 0 && latency != kLatencyInHighQuality) fail("latency neither 0 nor the quality mode's", latency);
}

enum CallKind {
    kActivate,
    kDeactivate,
    kStartProcessing,
    kStopProcessing,
    kReset,
    kProcess,
    kFlush,
    kLoad,
    kSave,
    kValueTexts,
    kParamInfo,
    kLatency,
    kExtension,
    // Two of the fourteen kinds run process, so call bytes mostly produce audio blocks.
    kProcessAgain,  // processing is what most inputs should mostly do
    kNumCallKinds
};
// The call byte that destroys the instance and creates a new one.
constexpr uint8_t kNewInstance = 0xFE;

void Instance::step(uint8_t kind, ByteReader& in, size_t& framesLeft) {
    // Only the byte's remainder by 14 matters; the caller has already handled kNewInstance.
    switch (static_cast<CallKind>(kind % kNumCallKinds)) {
        case kActivate: activate(in); break;
        case kDeactivate:
            FUZZ_TRACE("deactivate\n");
            // Called whether or not the instance is active.
            plugin_->deactivate(plugin_);
            active_ = false;
            break;
        case kStartProcessing:
            FUZZ_TRACE("start processing\n");
            // processing_ follows the plug-in's answer, so the destructor stops only what started.
            processing_ = plugin_->start_processing(plugin_);
            break;
        case kStopProcessing:
            FUZZ_TRACE("stop processing\n");
            plugin_->stop_processing(plugin_);
            processing_ = false;
            break;
        case kReset: plugin_->reset(plugin_); break;
        case kProcess:
        case kProcessAgain: process(in, framesLeft); break;
        case kFlush: flush(in); break;
        case kLoad: load(in); break;
        case kSave: save(); break;
        case kValueTexts: valueTexts(in); break;
        case kParamInfo: checkParamInfo(in); break;
        case kLatency: checkLatency(); break;
        case kExtension: {
            static const char* const kNames[] = {"clap.gui", "clap.timer-support", "clap.note-ports", "", "clap.params"};
            const uint8_t b = in.byte();
            // b % 6 picks one of the five names, one of them empty, or a null id when it is 5.
            plugin_->get_extension(plugin_, b % 6 == 5 ? nullptr : kNames[b % 6]);
            break;
        }
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    // Bit 0 offers params, bit 1 latency, bit 2 fills in the callbacks, and bit 7 makes a draft
    // host of major 0.
    const uint8_t flags = in.byte();
    gHost = {(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
    const clap_host_t host = makeHost((flags & 0x80) ? 0 : 1);

    // The path is only a string passed to init; nothing is loaded from it.
    if (!clap_entry.init("/hostile/VelquardFuzz.clap")) fail("entry init failed");
    const auto* factory = static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory || factory->get_plugin_count(factory) != 1) fail("no factory with one plug-in");
    // Unknown factory ids and a null id must both give null.
    if (clap_entry.get_factory("clap.preset-discovery-factory/2") || clap_entry.get_factory(nullptr))
        fail("factory for an unknown id");

    // One frame budget covers every instance created for this input.
    size_t framesLeft = fuzzinput::kFrameBudget;
    auto instance = std::make_unique<Instance>(factory, &host);
    // A draft host must be refused at create, and no calls follow.
    if (host.clap_version.major == 0) {
        if (instance->created()) fail("instance created for a host of a draft version");
    } else {
        // At most 256 calls per input.
        for (int calls = 0; !in.done() && calls < 256; ++calls) {
            const uint8_t kind = in.byte();
            // The new instance is built before the old one is destroyed on assignment, so two
            // exist briefly.
            if (kind == kNewInstance) instance = std::make_unique<Instance>(factory, &host);  // the old one destroyed
            else instance->step(kind, in, framesLeft);
        }
    }
    // Every instance is destroyed before deinit, as the entry requires.
    instance.reset();
    clap_entry.deinit();
    return 0;
}
