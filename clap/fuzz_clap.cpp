// The effect as a CLAP plug-in: one instance record per plug-in, the format-neutral core
// behind it, parameters in display units (effect/plain_parameters.h), a versioned state
// (effect/plugin_state.h, shared with the VST 3 plug-in) and the shared editor.
//
// Threads: the core belongs to the main thread while the instance is inactive and to the
// audio side (process, and flush while active) once activated. The main thread keeps its
// own view of the plain values (plain_); the editor's gestures travel to the audio side
// through a lock-free queue, loaded states through pendingApply_.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "clap_abi.h"
#include "clap_editor.h"
#include "editor_queue.h"
#include "effect/fuzz_core.h"
#include "effect/parameter_text.h"
#include "effect/plain_parameters.h"
#include "effect/plugin_info.h"
#include "effect/plugin_state.h"

#ifndef VF_VERSION
#error "VF_VERSION (the project's version) comes from CMake"
#endif

namespace {

using namespace plainparams;

static_assert(std::atomic<double>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "the audio side shares values with the main thread without locks");

constexpr clap_id kMainPortId = 0;
constexpr uint32_t kEditorTimerMs = 33;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The effect's ten parameters, then the quality mode (ids as in the saved state).
constexpr clap_id kQualityId = pluginstate::extraId(pluginstate::kQuality);
constexpr int kClapParams = kNumParams + 1;
constexpr int kQualityIndex = kNumParams;
static_assert(kQualityId == static_cast<clap_id>(kQualityIndex), "ids are indexes");

bool isParamId(clap_id id) { return id < static_cast<clap_id>(kClapParams); }

// A plain value as the parameter takes it: the effect's as plainparams says, the quality's
// limited to 0 or 1 (truncated, as stepped values are).
double acceptedValue(int index, double plain) {
    if (index < kNumParams) return acceptedPlain(index, plain);
    return plain >= 1.0 ? 1.0 : 0.0;
}
bool qualityOn(double plain) { return plain >= 0.5; }

class FuzzClap : private EditorHost {
public:
    FuzzClap(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor);
    ~FuzzClap() override;

    const clap_plugin_t* plugin() const { return &plugin_; }
    static FuzzClap* from(const clap_plugin_t* p) {
        return p && p->plugin_data ? static_cast<FuzzClap*>(p->plugin_data) : nullptr;
    }

    bool init();
    bool activate(double rate);
    void deactivate();
    void reset() { core_.clearState(); }
    clap_process_status process(const clap_process_t& process);
    const void* extension(const char* id) const;

    // params, latency
    bool value(clap_id id, double* out) const;
    uint32_t latency() const;
    void flush(const clap_input_events_t* in, const clap_output_events_t* out);
    // state
    bool save(const clap_ostream_t& stream) const;
    bool load(const clap_istream_t& stream);
    // gui
    bool createEditor(const char* api, bool floating);
    void destroyEditor();
    ClapEditor* editor() { return editor_.get(); }
    void timer(clap_id id) {
        if (editor_ && id == timerId_) editor_->idle();
    }

private:
    // EditorHost: the editor's view of the parameters is the main thread's.
    float parameter(int index) override;
    void beginGesture(int index) override;
    void changeParameter(int index, float normalised) override;
    void endGesture(int index) override;
    void sendToAudio(const EditorEvent& event);
    void requestFlush();

    // Audio side (or main thread while inactive).
    void applyPlain(int index, double plain);
    void applyPending(const clap_output_events_t* out);
    void applyEvent(const clap_event_header_t* header);
    void runSpan(const float* in0, const float* in1, float* out0, float* out1, uint32_t begin, uint32_t end);

    clap_plugin_t plugin_;
    const clap_host_t* host_;
    const clap_host_params_t* hostParams_ = nullptr;
    const clap_host_timer_support_t* hostTimer_ = nullptr;
    FuzzCore core_;
    std::atomic<double> plain_[kClapParams];
    const clap_host_latency_t* hostLatency_ = nullptr;
    uint32_t reportedLatency_ = 0;  // main thread: what the host was told at the last activate
    std::atomic<uint32_t> pendingApply_{0};
    EditorQueue editorEvents_;
    bool active_ = false;
    std::unique_ptr<ClapEditor> editor_;
    clap_id timerId_ = CLAP_INVALID_ID;
};

// --- the instance record's functions ------------------------------------------------------

bool CLAP_ABI pluginInit(const clap_plugin_t* p) {
    FuzzClap* self = FuzzClap::from(p);
    return self && self->init();
}

void CLAP_ABI pluginDestroy(const clap_plugin_t* p) { delete FuzzClap::from(p); }

bool CLAP_ABI pluginActivate(const clap_plugin_t* p, double rate, uint32_t, uint32_t) {
    FuzzClap* self = FuzzClap::from(p);
    return self && self->activate(rate);
}

void CLAP_ABI pluginDeactivate(const clap_plugin_t* p) {
    if (FuzzClap* self = FuzzClap::from(p)) self->deactivate();
}

bool CLAP_ABI pluginStartProcessing(const clap_plugin_t* p) { return FuzzClap::from(p) != nullptr; }

void CLAP_ABI pluginStopProcessing(const clap_plugin_t*) {}

void CLAP_ABI pluginReset(const clap_plugin_t* p) {
    if (FuzzClap* self = FuzzClap::from(p)) self->reset();
}

clap_process_status CLAP_ABI pluginProcess(const clap_plugin_t* p, const clap_process_t* process) {
    FuzzClap* self = FuzzClap::from(p);
    return self && process ? self->process(*process) : CLAP_PROCESS_ERROR;
}

const void* CLAP_ABI pluginGetExtension(const clap_plugin_t* p, const char* id) {
    const FuzzClap* self = FuzzClap::from(p);
    return self && id ? self->extension(id) : nullptr;
}

void CLAP_ABI pluginOnMainThread(const clap_plugin_t*) {}

// --- audio ports ---------------------------------------------------------------------------

uint32_t CLAP_ABI portsCount(const clap_plugin_t*, bool) { return 1; }

bool CLAP_ABI portsGet(const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
    if (index != 0 || !info) return false;
    std::memset(info, 0, sizeof *info);
    info->id = kMainPortId;
    std::snprintf(info->name, sizeof info->name, "%s", isInput ? "Main In" : "Main Out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    info->in_place_pair = kMainPortId;
    return true;
}

const clap_plugin_audio_ports_t kAudioPorts = {portsCount, portsGet};

// --- params --------------------------------------------------------------------------------

uint32_t CLAP_ABI paramsCount(const clap_plugin_t*) { return kClapParams; }

// The VST 2.x name without its trailing blanks.
void trimmedName(int index, char (&out)[CLAP_NAME_SIZE]) {
    std::snprintf(out, sizeof out, "%s", kParameterTexts[index].name);
    std::size_t length = std::strlen(out);
    while (length > 0 && out[length - 1] == ' ') out[--length] = '\0';
}

// The quality mode: Standard (0, the sound of every other format) or High (1).
void qualityInfo(clap_param_info_t* info) {
    info->id = kQualityId;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
    std::snprintf(info->name, sizeof info->name, "%s", "Quality");
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = 0.0;
}

bool CLAP_ABI paramsGetInfo(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
    if (!info || index >= static_cast<uint32_t>(kClapParams)) return false;
    const int i = static_cast<int>(index);
    std::memset(info, 0, sizeof *info);
    if (i == kQualityIndex) {
        qualityInfo(info);
        return true;
    }
    info->id = index;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    if (isStepped(i)) info->flags |= CLAP_PARAM_IS_STEPPED;
    if (kParameterInfo[i].kind == ParameterKind::selector) info->flags |= CLAP_PARAM_IS_ENUM;
    trimmedName(i, info->name);
    info->min_value = plainMinimum(i);
    info->max_value = plainMaximum(i);
    info->default_value = defaultPlain(i);
    return true;
}

bool CLAP_ABI paramsGetValue(const clap_plugin_t* p, clap_id id, double* out) {
    const FuzzClap* self = FuzzClap::from(p);
    return self && self->value(id, out);
}

// The VST 2.x display of the value (as the effect would hear it) and its unit.
bool CLAP_ABI paramsValueToText(const clap_plugin_t*, clap_id id, double value, char* out, uint32_t capacity) {
    if (!out || capacity == 0 || !isParamId(id) || !std::isfinite(value)) return false;
    const int index = static_cast<int>(id);
    if (index == kQualityIndex) {
        const char* name = qualityModeName(qualityOn(acceptedValue(index, value)) ? 1 : 0);
        if (std::strlen(name) >= capacity) return false;
        std::memcpy(out, name, std::strlen(name) + 1);
        return true;
    }
    return formatParameterValueText(index, internalFromPlain(index, value), out, capacity);
}

bool CLAP_ABI paramsTextToValue(const clap_plugin_t*, clap_id id, const char* text, double* out) {
    if (!out || !isParamId(id)) return false;
    if (id == kQualityId) {
        int mode = 0;
        if (!qualityModeFromText(text, &mode)) return false;
        *out = mode;
        return true;
    }
    double plain = 0.0;
    if (!plainValueFromText(static_cast<int>(id), text, &plain)) return false;
    *out = plain;
    return true;
}

void CLAP_ABI paramsFlush(const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
    if (FuzzClap* self = FuzzClap::from(p)) self->flush(in, out);
}

const clap_plugin_params_t kParams = {paramsCount, paramsGetInfo, paramsGetValue, paramsValueToText, paramsTextToValue,
                                      paramsFlush};

// --- state, latency --------------------------------------------------------------------------

bool CLAP_ABI stateSave(const clap_plugin_t* p, const clap_ostream_t* stream) {
    const FuzzClap* self = FuzzClap::from(p);
    return self && stream && stream->write && self->save(*stream);
}

bool CLAP_ABI stateLoad(const clap_plugin_t* p, const clap_istream_t* stream) {
    FuzzClap* self = FuzzClap::from(p);
    return self && stream && stream->read && self->load(*stream);
}

const clap_plugin_state_t kState = {stateSave, stateLoad};

uint32_t CLAP_ABI latencyGet(const clap_plugin_t* p) {
    const FuzzClap* self = FuzzClap::from(p);
    return self ? self->latency() : 0;
}

const clap_plugin_latency_t kLatency = {latencyGet};

// --- gui ---------------------------------------------------------------------------------------

// The editor's window code allocates (X sessions, window lists); an exception never crosses
// into the host: the call fails instead.
template <class Call>
bool guarded(Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return false;
    }
}

bool isOurApi(const char* api, bool floating) {
    return api && !floating && ClapEditor::windowApi() && std::strcmp(api, ClapEditor::windowApi()) == 0;
}

bool CLAP_ABI guiIsApiSupported(const clap_plugin_t*, const char* api, bool floating) { return isOurApi(api, floating); }

bool CLAP_ABI guiGetPreferredApi(const clap_plugin_t*, const char** api, bool* floating) {
    if (!api || !floating || !ClapEditor::windowApi()) return false;
    *api = ClapEditor::windowApi();
    *floating = false;
    return true;
}

bool CLAP_ABI guiCreate(const clap_plugin_t* p, const char* api, bool floating) {
    FuzzClap* self = FuzzClap::from(p);
    return self && guarded([&] { return self->createEditor(api, floating); });
}

void CLAP_ABI guiDestroy(const clap_plugin_t* p) {
    if (FuzzClap* self = FuzzClap::from(p)) guarded([&] { self->destroyEditor(); return true; });
}

ClapEditor* editorOf(const clap_plugin_t* p) {
    FuzzClap* self = FuzzClap::from(p);
    return self ? self->editor() : nullptr;
}

bool CLAP_ABI guiSetScale(const clap_plugin_t* p, double scale) {
    ClapEditor* editor = editorOf(p);
    return editor && editor->setScale(scale);
}

bool CLAP_ABI guiGetSize(const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
    ClapEditor* editor = editorOf(p);
    if (!editor || !width || !height) return false;
    *width = editor->width();
    *height = editor->height();
    return true;
}

bool CLAP_ABI guiCanResize(const clap_plugin_t*) { return false; }

bool CLAP_ABI guiGetResizeHints(const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; }

// A fixed size: whatever the host proposes becomes the editor's.
bool CLAP_ABI guiAdjustSize(const clap_plugin_t* p, uint32_t* width, uint32_t* height) { return guiGetSize(p, width, height); }

bool CLAP_ABI guiSetSize(const clap_plugin_t* p, uint32_t width, uint32_t height) {
    ClapEditor* editor = editorOf(p);
    return editor && width == editor->width() && height == editor->height();
}

bool CLAP_ABI guiSetParent(const clap_plugin_t* p, const clap_window_t* window) {
    ClapEditor* editor = editorOf(p);
    return editor && window && guarded([&] { return editor->setParent(*window); });
}

bool CLAP_ABI guiSetTransient(const clap_plugin_t*, const clap_window_t*) { return false; }

void CLAP_ABI guiSuggestTitle(const clap_plugin_t*, const char*) {}

bool CLAP_ABI guiShow(const clap_plugin_t* p) {
    ClapEditor* editor = editorOf(p);
    return editor && guarded([&] { return editor->show(); });
}

bool CLAP_ABI guiHide(const clap_plugin_t* p) {
    ClapEditor* editor = editorOf(p);
    return editor && editor->hide();
}

const clap_plugin_gui_t kGui = {guiIsApiSupported, guiGetPreferredApi, guiCreate,      guiDestroy,   guiSetScale,
                                guiGetSize,        guiCanResize,       guiGetResizeHints, guiAdjustSize, guiSetSize,
                                guiSetParent,      guiSetTransient,    guiSuggestTitle, guiShow,      guiHide};

void CLAP_ABI timerOnTimer(const clap_plugin_t* p, clap_id id) {
    if (FuzzClap* self = FuzzClap::from(p)) guarded([&] { self->timer(id); return true; });
}

const clap_plugin_timer_support_t kTimerSupport = {timerOnTimer};

// --- FuzzClap ------------------------------------------------------------------------------------

FuzzClap::FuzzClap(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor) : host_(host) {
    plugin_ = {descriptor,         this,          pluginInit,         pluginDestroy,      pluginActivate,
               pluginDeactivate,   pluginStartProcessing, pluginStopProcessing, pluginReset, pluginProcess,
               pluginGetExtension, pluginOnMainThread};
    for (int i = 0; i < kNumParams; ++i) plain_[i].store(defaultPlain(i));
    plain_[kQualityIndex].store(0.0);
}

FuzzClap::~FuzzClap() { destroyEditor(); }

bool FuzzClap::init() {
    if (host_ && host_->get_extension) {
        hostParams_ = static_cast<const clap_host_params_t*>(host_->get_extension(host_, CLAP_EXT_PARAMS));
        hostTimer_ = static_cast<const clap_host_timer_support_t*>(host_->get_extension(host_, CLAP_EXT_TIMER_SUPPORT));
        hostLatency_ = static_cast<const clap_host_latency_t*>(host_->get_extension(host_, CLAP_EXT_LATENCY));
    }
    return true;
}

// The rate is fixed from here until deactivate. Whatever the main thread changed while
// inactive reaches the core now.
bool FuzzClap::activate(double rate) {
    if (active_) return false;
    core_.setSampleRate(static_cast<float>(fuzzdsp::usableSampleRate(rate)));
    for (int i = 0; i < kClapParams; ++i) applyPlain(i, plain_[i].load());
    core_.clearState();
    // Inside activate is where the latency may change, and the host hears of it.
    const uint32_t now = static_cast<uint32_t>(core_.latency());
    if (now != reportedLatency_ && hostLatency_ && hostLatency_->changed) hostLatency_->changed(host_);
    reportedLatency_ = now;
    active_ = true;
    return true;
}

// What the host compensates: fixed from one activate to the next. While inactive, what the
// next activate will bring.
uint32_t FuzzClap::latency() const {
    if (active_) return reportedLatency_;
    return qualityOn(plain_[kQualityIndex].load()) ? static_cast<uint32_t>(fuzzq::kLatency) : 0;
}

void FuzzClap::deactivate() { active_ = false; }

const void* FuzzClap::extension(const char* id) const {
    if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS)) return &kAudioPorts;
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &kParams;
    if (!std::strcmp(id, CLAP_EXT_STATE)) return &kState;
    if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &kLatency;
    if (!std::strcmp(id, CLAP_EXT_GUI) && ClapEditor::windowApi()) return &kGui;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) && ClapEditor::needsTimer()) return &kTimerSupport;
    return nullptr;
}

bool FuzzClap::value(clap_id id, double* out) const {
    if (!out || !isParamId(id)) return false;
    *out = plain_[id].load();
    return true;
}

// Unchanged values are not passed on again: Delay R. turned on clears the delay ring. The
// quality mode switches at once (the core crossfades); an active instance's latency is
// fixed until the host restarts it, so it asks for that.
void FuzzClap::applyPlain(int index, double plain) {
    if (index == kQualityIndex) {
        const bool on = qualityOn(plain);
        if (on == core_.qualityOn()) return;
        core_.setQuality(on);
        if (active_ && host_ && host_->request_restart) host_->request_restart(host_);
        return;
    }
    const float internal = internalFromPlain(index, plain);
    if (!sameBits(internal, core_.value(index))) core_.setValue(index, internal);
}

void pushGesture(const clap_output_events_t* out, uint16_t type, uint32_t param) {
    if (!out || !out->try_push) return;
    clap_event_param_gesture_t event = {};
    event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    event.param_id = param;
    out->try_push(out, &event.header);
}

void pushValue(const clap_output_events_t* out, uint32_t param, double value) {
    if (!out || !out->try_push) return;
    clap_event_param_value_t event = {};
    event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = param;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    out->try_push(out, &event.header);
}

// The editor's gestures in the user's order, reported to the host. The core then takes the
// main thread's latest values of what the editor or a loaded state changed, so that it
// always ends where get_value says, whichever came first.
void FuzzClap::applyPending(const clap_output_events_t* out) {
    uint32_t touched = 0;
    EditorEvent event;
    while (editorEvents_.pop(event)) {
        if (!isParamId(event.param)) continue;
        switch (event.kind) {
            case EditorEvent::begin: pushGesture(out, CLAP_EVENT_PARAM_GESTURE_BEGIN, event.param); break;
            case EditorEvent::value:
                touched |= 1u << event.param;
                pushValue(out, event.param, event.plain);
                break;
            case EditorEvent::end: pushGesture(out, CLAP_EVENT_PARAM_GESTURE_END, event.param); break;
        }
    }
    touched |= pendingApply_.exchange(0);
    for (int i = 0; i < kClapParams; ++i) {
        if (touched & (1u << i)) applyPlain(i, plain_[i].load());
    }
}

// A host's parameter change: finite values of our parameters in the core event space.
void FuzzClap::applyEvent(const clap_event_header_t* header) {
    if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE ||
        header->size < sizeof(clap_event_param_value_t))
        return;
    clap_event_param_value_t event;
    std::memcpy(&event, header, sizeof event);
    if (!isParamId(event.param_id) || !std::isfinite(event.value)) return;
    const int index = static_cast<int>(event.param_id);
    applyPlain(index, event.value);
    plain_[index].store(acceptedValue(index, event.value));
}

void FuzzClap::flush(const clap_input_events_t* in, const clap_output_events_t* out) {
    applyPending(out);
    const uint32_t count = in && in->size && in->get ? in->size(in) : 0;
    for (uint32_t i = 0; i < count; ++i) applyEvent(in->get(in, i));
}

void FuzzClap::runSpan(const float* in0, const float* in1, float* out0, float* out1, uint32_t begin, uint32_t end) {
    while (begin < end) {
        const uint32_t frames = end - begin < (1u << 30) ? end - begin : (1u << 30);
        core_.run(in0 + begin, in1 ? in1 + begin : nullptr, out0 + begin, out1 + begin, static_cast<int32_t>(frames),
                  fuzzdsp::Output::replace);
        begin += frames;
    }
}

float* channel(const clap_audio_buffer_t* buffers, uint32_t count, uint32_t index) {
    if (!buffers || count == 0 || !buffers[0].data32 || buffers[0].channel_count <= index) return nullptr;
    return buffers[0].data32[index];
}

// Events take effect at their sample offsets: the block is run in spans between them.
// Without an input the output's own memory, cleared, is the input.
clap_process_status FuzzClap::process(const clap_process_t& p) {
    applyPending(p.out_events);
    const uint32_t frames = p.frames_count;
    const uint32_t count = p.in_events && p.in_events->size && p.in_events->get ? p.in_events->size(p.in_events) : 0;
    float* out0 = channel(p.audio_outputs, p.audio_outputs_count, 0);
    float* out1 = channel(p.audio_outputs, p.audio_outputs_count, 1);
    const float* in0 = channel(p.audio_inputs, p.audio_inputs_count, 0);
    const float* in1 = channel(p.audio_inputs, p.audio_inputs_count, 1);
    const bool canRun = out0 && out1;
    if (canRun && !in0) {
        std::memset(out0, 0, sizeof(float) * frames);
        in0 = out0;
        in1 = nullptr;
    }

    uint32_t done = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const clap_event_header_t* header = p.in_events->get(p.in_events, i);
        if (!header) continue;
        const uint32_t at = header->time < frames ? header->time : frames;
        if (canRun && at > done) {
            runSpan(in0, in1, out0, out1, done, at);
            done = at;
        }
        applyEvent(header);
    }
    if (!canRun) return frames == 0 ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR;
    runSpan(in0, in1, out0, out1, done, frames);
    p.audio_outputs[0].constant_mask = 0;  // whatever the host left there, the output varies
    return CLAP_PROCESS_CONTINUE;
}

bool FuzzClap::save(const clap_ostream_t& stream) const {
    pluginstate::Values values = pluginstate::defaults();
    for (int i = 0; i < kNumParams; ++i) values.plain[i] = plain_[i].load();
    values.extra[pluginstate::kQuality] = plain_[kQualityIndex].load();
    const bool extras[pluginstate::kNumExtras] = {true, false, false};  // the quality; bypass and program are VST 3's
    uint8_t bytes[pluginstate::kMaxSavedBytes];
    const std::size_t size = pluginstate::encode(values, extras, bytes);
    std::size_t written = 0;
    while (written < size) {
        const int64_t n = stream.write(&stream, bytes + written, size - written);
        if (n <= 0 || static_cast<uint64_t>(n) > size - written) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one byte past the largest state there can be, so that longer data is refused.
bool FuzzClap::load(const clap_istream_t& stream) {
    uint8_t bytes[pluginstate::kMaxStateBytes + 1];
    std::size_t size = 0;
    while (size < sizeof bytes) {
        const int64_t n = stream.read(&stream, bytes + size, sizeof bytes - size);
        if (n < 0 || static_cast<uint64_t>(n) > sizeof bytes - size) return false;
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    pluginstate::Values values;
    if (size > pluginstate::kMaxStateBytes || !pluginstate::decode(bytes, size, values)) return false;
    // A state without the quality record (an older one) loads as Standard.
    uint32_t changed = 0;
    for (int i = 0; i < kNumParams; ++i) {
        plain_[i].store(acceptedPlain(i, values.plain[i]));
        changed |= 1u << i;
    }
    plain_[kQualityIndex].store(acceptedValue(kQualityIndex, values.extra[pluginstate::kQuality]));
    changed |= 1u << kQualityIndex;
    if (active_) {
        pendingApply_.fetch_or(changed);
        requestFlush();
    } else {
        for (int i = 0; i < kClapParams; ++i) applyPlain(i, plain_[i].load());
    }
    if (hostParams_ && hostParams_->rescan) hostParams_->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

bool FuzzClap::createEditor(const char* api, bool floating) {
    if (editor_ || !isOurApi(api, floating)) return false;
    if (ClapEditor::needsTimer()) {
        if (!hostTimer_ || !hostTimer_->register_timer || !hostTimer_->unregister_timer) return false;
        clap_id id = CLAP_INVALID_ID;
        if (!hostTimer_->register_timer(host_, kEditorTimerMs, &id)) return false;
        timerId_ = id;
    }
    editor_ = ClapEditor::create(*this);
    if (!editor_) destroyEditor();
    return editor_ != nullptr;
}

void FuzzClap::destroyEditor() {
    editor_.reset();
    if (timerId_ != CLAP_INVALID_ID && hostTimer_ && hostTimer_->unregister_timer)
        hostTimer_->unregister_timer(host_, timerId_);
    timerId_ = CLAP_INVALID_ID;
}

float FuzzClap::parameter(int index) {
    if (!isParameterIndex(index)) return 0.0f;
    return normalisedFromInternal(index, internalFromPlain(index, plain_[index].load()));
}

void FuzzClap::beginGesture(int index) {
    if (isParameterIndex(index)) sendToAudio({EditorEvent::begin, static_cast<uint32_t>(index), 0.0});
}

void FuzzClap::changeParameter(int index, float normalised) {
    if (!isParameterIndex(index)) return;
    const double plain = plainFromInternal(index, internalFromNormalised(index, normalised));
    plain_[index].store(plain);
    sendToAudio({EditorEvent::value, static_cast<uint32_t>(index), plain});
}

void FuzzClap::endGesture(int index) {
    if (isParameterIndex(index)) sendToAudio({EditorEvent::end, static_cast<uint32_t>(index), 0.0});
}

// A full queue (a host that never flushes) loses the host's report, not the value.
void FuzzClap::sendToAudio(const EditorEvent& event) {
    if (!editorEvents_.push(event) && event.kind == EditorEvent::value) pendingApply_.fetch_or(1u << event.param);
    requestFlush();
}

void FuzzClap::requestFlush() {
    if (hostParams_ && hostParams_->request_flush) hostParams_->request_flush(host_);
    else if (host_ && host_->request_process) host_->request_process(host_);
}

// --- entry and factory ------------------------------------------------------------------------

const char* const kFeatures[] = {"audio-effect", "distortion", "stereo", nullptr};

const clap_plugin_descriptor_t kDescriptor = {CLAP_VERSION_INIT,
                                              plugininfo::kClapId,
                                              plugininfo::kName,
                                              plugininfo::kVendor,
                                              "",
                                              "",
                                              "",
                                              VF_VERSION,
                                              "Stereo fuzz distortion",
                                              kFeatures};

uint32_t CLAP_ABI factoryCount(const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* CLAP_ABI factoryDescriptor(const clap_plugin_factory_t*, uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}

// No host calls here: they begin in the instance's init.
const clap_plugin_t* CLAP_ABI factoryCreate(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
    if (!host || !id || std::strcmp(id, plugininfo::kClapId) != 0) return nullptr;
    if (!clap_version_is_compatible(host->clap_version)) return nullptr;
    FuzzClap* instance = new (std::nothrow) FuzzClap(host, &kDescriptor);
    return instance ? instance->plugin() : nullptr;
}

const clap_plugin_factory_t kFactory = {factoryCount, factoryDescriptor, factoryCreate};

// Hosts pair init and deinit, but a library loaded twice in one process sees more than one
// pair, and a careless host may deinit without init: the count never drops below zero.
// The library holds nothing process-wide beyond constant data (the Windows editor's classes
// come with the library's load), so the count is all init and deinit keep.
std::atomic<int> gEntryUsers{0};

bool CLAP_ABI entryInit(const char*) {
    gEntryUsers.fetch_add(1);
    return true;
}

void CLAP_ABI entryDeinit() {
    int users = gEntryUsers.load();
    while (users > 0 && !gEntryUsers.compare_exchange_weak(users, users - 1)) {
    }
}

const void* CLAP_ABI entryGetFactory(const char* id) {
    return id && !std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) ? &kFactory : nullptr;
}

}  // namespace

#ifdef _WIN32
#define VF_CLAP_EXPORT __declspec(dllexport)
#else
#define VF_CLAP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VF_CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, entryInit, entryDeinit,
                                                                 entryGetFactory};
