// A small CLAP host for the tests: loads a .clap library (dlopen or LoadLibrary), keeps the
// host record and the host extensions the plug-in asks for (params, timer support) with
// counters, event lists to feed and collect events, streams with chunk limits, and an
// instance wrapper that processes stereo float blocks. Standard C++ only, so the same code
// runs natively and under Wine.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "clap/clap_abi.h"

namespace claptest {

// Loads a CLAP module and wraps the calls a host makes, for tests. Library resolves clap_entry and
// pairs init with deinit. Host supplies the host record, whose callbacks count or record what the
// plug-in asks of it. InputEvents, OutputEvents and Stream adapt C++ containers to CLAP callback
// tables through ctx pointers. Instance creates a plug-in from the factory and drives activation,
// processing, parameter flushes and state. Use them in this order: open() for the factory, an
// Instance built with a Host that outlives it, activate before process, then every Instance
// destroyed before close() and before the Library unloads the module.
class Library {
public:
    // A null path becomes an empty string; the stored copy is what init receives later, so it
    // lives as long as the object.
    explicit Library(const char* path) : path_(path ? path : "") {
#ifdef _WIN32
        handle_ = LoadLibraryA(path_.c_str());
        // entry_ stays null when the module fails to load or has no clap_entry symbol, and open()
        // then returns null.
        if (handle_) entry_ = reinterpret_cast<const clap_plugin_entry_t*>(GetProcAddress(handle_, "clap_entry"));
#else
        // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps
        // the plug-in's symbols out of the global namespace of later loads.
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_) entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
#endif
    }
    // Unloads the module without calling deinit, so close() must come first when open() succeeded.
    ~Library() {
#ifdef _WIN32
        if (handle_) FreeLibrary(handle_);
#else
        if (handle_) dlclose(handle_);
#endif
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const clap_plugin_entry_t* entry() const { return entry_; }
    const std::string& path() const { return path_; }

    // init and the plug-in factory; null when either fails.
    const clap_plugin_factory_t* open() {
        // When init refuses, initialised_ stays false, so a later close() does not call deinit.
        if (!entry_ || !entry_->init(path_.c_str())) return nullptr;
        initialised_ = true;
        // The factory can still be null while initialised_ is true, so close() is needed either
        // way.
        return static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    }
    void close() {
        // Calls deinit only after a successful init, and a second close() does nothing.
        if (initialised_) entry_->deinit();
        initialised_ = false;
    }

private:
    std::string path_;
#ifdef _WIN32
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    const clap_plugin_entry_t* entry_ = nullptr;
    bool initialised_ = false;
};

// Input events: parameter values at sample offsets, in time order.
class InputEvents {
public:
    // The callbacks find the events through ctx, which holds this object's address, so a copy of
    // an InputEvents would still point at the original.
    InputEvents() {
        list_.ctx = this;
        list_.size = [](const clap_input_events_t* l) { return static_cast<uint32_t>(self(l)->events_.size()); };
        list_.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
            const auto& e = self(l)->events_;
            // An index past the end yields null rather than reading outside the vector.
            return i < e.size() ? &e[i].header : nullptr;
        };
    }
    void add(uint32_t time, clap_id param, double value, uint16_t space = CLAP_CORE_EVENT_SPACE_ID) {
        clap_event_param_value_t e = {};
        // The declared size is the full parameter-value record, so the plug-in may read every
        // field below.
        e.header = {sizeof e, time, space, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = param;
        e.note_id = -1;
        // -1 is CLAP's wildcard for note id, port, channel and key, so the value applies to all of
        // them.
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        // Events are kept in call order; callers add them in non-decreasing time, since CLAP lists
        // must be time-ordered.
        events_.push_back(e);
    }
    // A record with a wrong size, as a broken host might send.
    void addRaw(const clap_event_param_value_t& e) { events_.push_back(e); }
    void clear() { events_.clear(); }
    const clap_input_events_t* list() const { return &list_; }

private:
    static const InputEvents* self(const clap_input_events_t* l) { return static_cast<const InputEvents*>(l->ctx); }
    clap_input_events_t list_;
    std::vector<clap_event_param_value_t> events_;
};

struct OutputEvent {
    uint16_t type;
    uint32_t time;
    clap_id param;
    double value;
};

class OutputEvents {
public:
    OutputEvents() {
        list_.ctx = this;
        // Rejects null or headers smaller than a header; any other type is still recorded, with
        // param CLAP_INVALID_ID and value 0.
        list_.try_push = [](const clap_output_events_t* l, const clap_event_header_t* h) {
            auto* me = static_cast<OutputEvents*>(l->ctx);
            if (!h || h->size < sizeof(clap_event_header_t)) return false;
            OutputEvent e = {h->type, h->time, CLAP_INVALID_ID, 0.0};
            // The record is copied only when its declared size covers the whole struct, so a short
            // record is never read past its declared end.
            if (h->type == CLAP_EVENT_PARAM_VALUE && h->size >= sizeof(clap_event_param_value_t)) {
                clap_event_param_value_t v;
                std::memcpy(&v, h, sizeof v);
                e.param = v.param_id;
                e.value = v.value;
            } else if ((h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                       h->size >= sizeof(clap_event_param_gesture_t)) {
                clap_event_param_gesture_t g;
                std::memcpy(&g, h, sizeof g);
                e.param = g.param_id;
            }
            // Every accepted event is appended in push order.
            me->events.push_back(e);
            return true;
        };
    }
    const clap_output_events_t* list() const { return &list_; }
    std::vector<OutputEvent> events;

private:
    clap_output_events_t list_;
};

// The host record and the host extensions, with what the plug-in asked of them.
class Host {
public:
    Host() {
        // host_data is this object, which is how every callback finds its Host through self().
        host_ = {{1, 2, 10}, this, "velquard test host", "Velquard Software", "", "1.0",
                 getExtension, requestRestart, requestProcess, requestCallback};
        // rescan records its flags once per call, clear is ignored, and request_flush is only
        // counted.
        params_ = {[](const clap_host_t* h, uint32_t flags) { self(h)->rescans.push_back(flags); },
                   [](const clap_host_t*, clap_id, uint32_t) {},
                   [](const clap_host_t* h) { ++self(h)->flushRequests; }};
        // register_timer refuses when offerTimers is false or id is null; otherwise ids start at
        // nextTimer's initial 7 and rise by one, so three registrations get 7, 8 and 9.
        timers_ = {[](const clap_host_t* h, uint32_t period, clap_id* id) {
                       Host* me = self(h);
                       if (!id || !me->offerTimers) return false;
                       *id = me->nextTimer++;
                       me->timerPeriods.push_back(period);
                       me->liveTimers.push_back(*id);
                       return true;
                   },
                   [](const clap_host_t* h, clap_id id) {
                       // Removes the first matching id; an unknown or already removed id returns
                       // false, so a double unregister shows up.
                       auto& live = self(h)->liveTimers;
                       for (std::size_t i = 0; i < live.size(); ++i) {
                           if (live[i] == id) {
                               live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
                               return true;
                           }
                       }
                       return false;
                   }};
        latency_ = {[](const clap_host_t* h) { ++self(h)->latencyChanges; }};
    }
    const clap_host_t* record() const { return &host_; }

    // Read at each get_extension call; clearing one later does not invalidate a pointer the
    // plug-in already holds.
    bool offerParams = true;
    bool offerTimers = true;
    std::vector<uint32_t> rescans;
    int flushRequests = 0;
    int processRequests = 0;
    int restartRequests = 0;
    int latencyChanges = 0;
    std::vector<uint32_t> timerPeriods;
    std::vector<clap_id> liveTimers;
    clap_id nextTimer = 7;

private:
    static Host* self(const clap_host_t* h) { return static_cast<Host*>(h->host_data); }
    static const void* CLAP_ABI getExtension(const clap_host_t* h, const char* id) {
        Host* me = self(h);
        // Latency is offered whatever the flags say; params and timer support only when their
        // flags are set.
        if (me->offerParams && !std::strcmp(id, CLAP_EXT_PARAMS)) return &me->params_;
        if (me->offerTimers && !std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &me->timers_;
        if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &me->latency_;
        return nullptr;
    }
    static void CLAP_ABI requestRestart(const clap_host_t* h) { ++self(h)->restartRequests; }
    static void CLAP_ABI requestProcess(const clap_host_t* h) { ++self(h)->processRequests; }
    // Callback requests are accepted and neither counted nor acted on.
    static void CLAP_ABI requestCallback(const clap_host_t*) {}

    clap_host_t host_;
    clap_host_params_t params_;
    clap_host_timer_support_t timers_;
    clap_host_latency_t latency_;
};

// A stream over bytes that moves at most `chunk` bytes per call, or fails at `failAt`.
struct Stream {
    std::vector<uint8_t> bytes;
    std::size_t position = 0;
    // SIZE_MAX in chunk or failAt means no limit.
    std::size_t chunk = SIZE_MAX;
    std::size_t failAt = SIZE_MAX;

    clap_istream_t input() {
        return {this, [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                    Stream* me = static_cast<Stream*>(s->ctx);
                    // failAt is checked only before a read, so a read may cross it: with 40 bytes,
                    // chunk 10 and failAt 16, reads return 10, 10, then -1.
                    if (me->position >= me->failAt) return -1;
                    // At the end of the data n is 0, which the plug-in sees as end of stream.
                    std::size_t n = me->bytes.size() - me->position;
                    if (n > size) n = static_cast<std::size_t>(size);
                    if (n > me->chunk) n = me->chunk;
                    if (n > 0) std::memcpy(buffer, me->bytes.data() + me->position, n);
                    me->position += n;
                    return static_cast<int64_t>(n);
                }};
    }
    clap_ostream_t output() {
        return {this, [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
                    Stream* me = static_cast<Stream*>(s->ctx);
                    // Failure depends on bytes written so far, checked before each write, so the
                    // last successful write can pass failAt.
                    if (me->bytes.size() >= me->failAt) return -1;
                    std::size_t n = static_cast<std::size_t>(size);
                    // A short write reports how many bytes it took, so the plug-in must loop until
                    // its data is written.
                    if (n > me->chunk) n = me->chunk;
                    const auto* p = static_cast<const uint8_t*>(buffer);
                    me->bytes.insert(me->bytes.end(), p, p + n);
                    return static_cast<int64_t>(n);
                }};
    }
};

struct Stereo {
    std::vector<float> left, right;
};

// One plug-in instance: created, initialised, and destroyed (deactivated first) with it.
class Instance {
public:
    // A null factory, a refused create or a failed init all leave plugin_ null; the extension
    // pointers may also be null, while the other methods assume all three are set.
    Instance(const clap_plugin_factory_t* factory, Host& host, const char* id) : host_(host) {
        plugin_ = factory ? factory->create_plugin(factory, host.record(), id) : nullptr;
        if (plugin_ && !plugin_->init(plugin_)) {
            plugin_->destroy(plugin_);
            plugin_ = nullptr;
        }
        if (plugin_) params_ = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
        if (plugin_) state_ = static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
    }
    ~Instance() {
        if (!plugin_) return;
        // Stops processing and deactivates before destroy, the order CLAP requires.
        deactivate();
        plugin_->destroy(plugin_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin_t* plugin() const { return plugin_; }
    const clap_plugin_params_t* params() const { return params_; }
    const clap_plugin_state_t* state() const { return state_; }
    Host& host() { return host_; }

    bool activate(double rate, uint32_t maxFrames = 4096) {
        // The minimum frame count is 1; start_processing is tried only after a successful
        // activation.
        active_ = plugin_->activate(plugin_, rate, 1, maxFrames);
        if (active_) processing_ = plugin_->start_processing(plugin_);
        return active_ && processing_;
    }
    void deactivate() {
        // stop_processing must precede deactivate, and each is called only if it had succeeded.
        if (processing_) plugin_->stop_processing(plugin_);
        if (active_) plugin_->deactivate(plugin_);
        processing_ = active_ = false;
    }

    double value(clap_id id) {
        // The sentinel comes back unchanged when get_value writes nothing; its boolean answer is
        // ignored.
        double v = -12345.0;
        params_->get_value(plugin_, id, &v);
        return v;
    }

    void flush(InputEvents& in, OutputEvents* out = nullptr) {
        // A local sink takes the plug-in's output events when the caller does not want them.
        OutputEvents ignored;
        params_->flush(plugin_, in.list(), (out ? out : &ignored)->list());
    }

    // One block; in0/in1 null for no input port; the outputs may be the inputs.
    clap_process_status process(const float* in0, const float* in1, float* out0, float* out1, uint32_t frames,
                                const InputEvents* events = nullptr, OutputEvents* out = nullptr) {
        // clap_audio_buffer_t takes non-const channel pointers, so the inputs are cast.
        float* inputs[2] = {const_cast<float*>(in0), const_cast<float*>(in1)};
        float* outputs[2] = {out0, out1};
        // Two channels, no 64-bit data, zero latency, all channels marked non-constant.
        clap_audio_buffer_t input = {inputs, nullptr, 2, 0, 0};
        // Every bit set, so a plug-in that never writes constant_mask leaves the ones visible in
        // outputMask.
        clap_audio_buffer_t output = {outputs, nullptr, 2, 0, ~uint64_t(0)};  // stale, as a host may leave it
        InputEvents none;
        OutputEvents ignored;
        // steady_time is the running frame count; the input bus is present only when in0 is
        // non-null.
        clap_process_t p = {steady_, frames, nullptr, in0 ? &input : nullptr, &output, in0 ? 1u : 0u, 1u,
                            (events ? events : &none)->list(), (out ? out : &ignored)->list()};
        // Advanced after p captured it, so blocks of 256 frames get steady times 0, 256, 512.
        steady_ += frames;
        const clap_process_status status = plugin_->process(plugin_, &p);
        // Read back because the plug-in may set bits for channels it reports as constant.
        outputMask = output.constant_mask;
        return status;
    }
    // The output's constant_mask after the last process call.
    uint64_t outputMask = 0;

    // The whole signal in blocks of `block` frames.
    Stereo render(const std::vector<float>& left, const std::vector<float>& right, uint32_t block) {
        // Outputs are sized by left, and right must be at least as long.
        Stereo out{std::vector<float>(left.size()), std::vector<float>(left.size())};
        for (std::size_t start = 0; start < left.size(); start += block) {
            // The last block takes what is left: 1000 frames in blocks of 256 give 256, 256, 256
            // and 232.
            const uint32_t n = static_cast<uint32_t>(left.size() - start < block ? left.size() - start : block);
            process(&left[start], &right[start], &out.left[start], &out.right[start], n);
        }
        return out;
    }

    std::vector<uint8_t> save(std::size_t chunk = SIZE_MAX) {
        Stream s;
        s.chunk = chunk;
        clap_ostream_t o = s.output();
        // A refused save returns an empty vector, the same as a successful save of no bytes.
        return state_->save(plugin_, &o) ? s.bytes : std::vector<uint8_t>();
    }
    bool load(const std::vector<uint8_t>& bytes, std::size_t chunk = SIZE_MAX, std::size_t failAt = SIZE_MAX) {
        Stream s;
        s.bytes = bytes;
        s.chunk = chunk;
        s.failAt = failAt;
        clap_istream_t i = s.input();
        return state_->load(plugin_, &i);
    }

private:
    Host& host_;
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    bool active_ = false, processing_ = false;
    // Frames processed so far, used as the next block's steady_time.
    int64_t steady_ = 0;
};

}  // namespace claptest
