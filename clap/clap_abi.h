// The CLAP 1.2 binary interface as this plug-in uses it: plain C records of data and
// function pointers, declared here from the published layout. The static assertions at the
// end pin sizes and offsets for x86-64 (Linux and Windows) and 32-bit Windows, so a wrong
// declaration fails the build instead of a host.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows the function pointers in these records use the cdecl convention whatever the
// compiler's default, so host and plug-in agree on the call; x86-64 has one convention per
// platform, so the macro is empty there.
#define CLAP_ABI __cdecl
#else
#define CLAP_ABI
#endif

extern "C" {

// Ids for parameters, ports and timers are 32-bit; CLAP_INVALID_ID, all bits set (4294967295),
// stands for no id.
typedef uint32_t clap_id;
static const clap_id CLAP_INVALID_ID = UINT32_MAX;
// Capacities of the fixed char arrays in clap_audio_port_info_t and clap_param_info_t; text
// written there must fit with its terminating null, so at most 255 and 1023 characters.
enum { CLAP_NAME_SIZE = 256, CLAP_PATH_SIZE = 1024 };

// Three 32-bit fields and no padding: 12 bytes aligned to 4, so every record that starts with a
// version pads to 16 before its first pointer on x86-64.
typedef struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

// Braced initializer for a clap_version_t member, such as the entry's or a descriptor's
// clap_version.
#define CLAP_VERSION_INIT {1u, 2u, 10u}

// A version is compatible from 1.0 on; 0.x were drafts.
inline bool clap_version_is_compatible(clap_version_t v) { return v.major >= 1; }

// --- entry and factory ------------------------------------------------------------------

typedef struct clap_plugin_entry {
    // With these 12 bytes first, init lands at offset 16 on x86-64 and at 12 on 32-bit Windows, as
    // the layout checks require.
    clap_version_t clap_version;
    bool(CLAP_ABI* init)(const char* plugin_path);
    void(CLAP_ABI* deinit)(void);
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
} clap_plugin_entry_t;

// The id string a host passes to get_factory to ask for a clap_plugin_factory_t; it is matched by
// content, so the array's address does not matter.
static const char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

typedef struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // Null-terminated array of feature strings. Nine pointers after the version block give 16 + 9
    // × 8 = 88 bytes on x86-64 and 12 + 9 × 4 = 48 on 32-bit Windows.
    const char* const* features;
} clap_plugin_descriptor_t;

// Forward declarations let the factory and plug-in records name each other's types before their
// full definitions.
struct clap_host;
struct clap_plugin;
struct clap_process;

typedef struct clap_plugin_factory {
    uint32_t(CLAP_ABI* get_plugin_count)(const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t*(CLAP_ABI* get_plugin_descriptor)(const struct clap_plugin_factory* factory,
                                                                      uint32_t index);
    const struct clap_plugin*(CLAP_ABI* create_plugin)(const struct clap_plugin_factory* factory,
                                                        const struct clap_host* host, const char* plugin_id);
} clap_plugin_factory_t;

// --- plug-in and host -------------------------------------------------------------------

typedef int32_t clap_process_status;
// Return values of clap_plugin_t::process; the numbers cross the binary boundary, so each one is
// spelled out.
enum {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    // plugin_data is the plug-in's own pointer; each callback gets the clap_plugin_t and reaches
    // the instance's state through it.
    void* plugin_data;
    bool(CLAP_ABI* init)(const struct clap_plugin* plugin);
    void(CLAP_ABI* destroy)(const struct clap_plugin* plugin);
    bool(CLAP_ABI* activate)(const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                             uint32_t max_frames_count);
    void(CLAP_ABI* deactivate)(const struct clap_plugin* plugin);
    bool(CLAP_ABI* start_processing)(const struct clap_plugin* plugin);
    void(CLAP_ABI* stop_processing)(const struct clap_plugin* plugin);
    void(CLAP_ABI* reset)(const struct clap_plugin* plugin);
    // process is the tenth of twelve pointers, so it sits at 9 × 8 = 72 on x86-64; the record is
    // 96 bytes there and 48 on 32-bit Windows.
    clap_process_status(CLAP_ABI* process)(const struct clap_plugin* plugin, const struct clap_process* process);
    const void*(CLAP_ABI* get_extension)(const struct clap_plugin* plugin, const char* id);
    void(CLAP_ABI* on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

typedef struct clap_host {
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Returns null for an extension the host lacks, so each host extension must be checked before
    // use.
    const void*(CLAP_ABI* get_extension)(const struct clap_host* host, const char* extension_id);
    void(CLAP_ABI* request_restart)(const struct clap_host* host);
    void(CLAP_ABI* request_process)(const struct clap_host* host);
    void(CLAP_ABI* request_callback)(const struct clap_host* host);
} clap_host_t;

// --- events -----------------------------------------------------------------------------

typedef struct clap_event_header {
    // size counts the whole event with its header, for example 56 for a parameter value on x86-64;
    // time is the frame offset inside the current block.
    uint32_t size;
    uint32_t time;
    // Two 16-bit fields after two 32-bit ones: space_id at 8, type at 10, flags at 12, 16 bytes in
    // all on every target.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

// The event types below apply only to headers whose space_id is this value.
static const uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;
enum {
    CLAP_EVENT_IS_LIVE = 1 << 0,
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};
// Type numbers in the core space; only the parameter value and gesture records are declared here,
// so other types are known by number alone.
enum {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// A header may be cast to this record only when its space_id is the core space and its type is
// CLAP_EVENT_PARAM_VALUE.
typedef struct clap_event_param_value {
    clap_event_header_t header;
    clap_id param_id;
    // On x86-64, param_id ends at 20 and the 8-byte cookie pads up to 24; on 32-bit Windows the
    // 4-byte cookie fits at 20 directly.
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // key ends at 42 on x86-64 or 34 on 32-bit Windows, and the double rounds up to 48 or 40,
    // giving records of 56 and 48 bytes.
    double value;
} clap_event_param_value_t;

typedef struct clap_event_param_gesture {
    clap_event_header_t header;
    clap_id param_id;
} clap_event_param_gesture_t;

// A host-owned list read by index from 0 to size - 1; ctx belongs to the host and reaches it
// through the list pointer.
typedef struct clap_input_events {
    void* ctx;
    uint32_t(CLAP_ABI* size)(const struct clap_input_events* list);
    const clap_event_header_t*(CLAP_ABI* get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events {
    void* ctx;
    // try_push returns false when the host does not take the event.
    bool(CLAP_ABI* try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

// --- processing -------------------------------------------------------------------------

typedef struct clap_audio_buffer {
    // One sample array per channel, channel_count of them.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // Bit i set says channel i holds one value for the whole block; with 64 bits, channels past 63
    // cannot be flagged.
    uint64_t constant_mask;
} clap_audio_buffer_t;

struct clap_event_transport;

// steady_time is 64-bit, so frames_count sits at 8 on both targets; on x86-64 the pointer after it
// pads up to 16.
typedef struct clap_process {
    int64_t steady_time;
    uint32_t frames_count;
    const struct clap_event_transport* transport;
    // Each points to an array of buffers, one per port, audio_inputs_count and audio_outputs_count
    // long.
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

// --- extensions -------------------------------------------------------------------------

static const char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
// Extension ids, matched by string content in get_extension on either side.
static const char CLAP_EXT_PARAMS[] = "clap.params";
static const char CLAP_EXT_STATE[] = "clap.state";
static const char CLAP_EXT_LATENCY[] = "clap.latency";
static const char CLAP_EXT_GUI[] = "clap.gui";
static const char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";
static const char CLAP_EXT_LOG[] = "clap.log";

static const char CLAP_PORT_MONO[] = "mono";
static const char CLAP_PORT_STEREO[] = "stereo";
enum {
    // Bits for clap_audio_port_info_t::flags, combined with bitwise or.
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

// The 256-byte name after the 4-byte id puts flags at 260; on x86-64 port_type pads 268 up to 272,
// in_place_pair follows at 280, and 284 rounds up to 288; on 32-bit Windows nothing pads and the
// record is 276.
typedef struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // The id of the port on the other side that may share buffers, or CLAP_INVALID_ID.
    clap_id in_place_pair;
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports {
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

// Bits for clap_param_info_t::flags; the values jump from 5 to 10, 15 and 16 and are read as they
// stand, so they must keep these numbers.
enum {
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16,
};

// On 32-bit Windows name starts at 12 and module ends at 268 + 1024 = 1292, so the shared check of
// min_value at 1296 holds only if the double is padded to 8 there too, as on x86-64.
typedef struct clap_param_info {
    clap_id id;
    uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params {
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get_info)(const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool(CLAP_ABI* get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool(CLAP_ABI* value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                                  uint32_t out_buffer_capacity);
    bool(CLAP_ABI* text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                                  double* out_value);
    void(CLAP_ABI* flush)(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
} clap_plugin_params_t;

// Bits for the flags argument of clap_host_params_t::rescan.
enum {
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    CLAP_PARAM_RESCAN_ALL = 1 << 3,
};

typedef struct clap_host_params {
    void(CLAP_ABI* rescan)(const clap_host_t* host, uint32_t flags);
    void(CLAP_ABI* clear)(const clap_host_t* host, clap_id param_id, uint32_t flags);
    void(CLAP_ABI* request_flush)(const clap_host_t* host);
} clap_host_params_t;

typedef struct clap_istream {
    void* ctx;
    // Returns the bytes moved, 0 at the end of the stream and a negative value on error; it may
    // move fewer than size bytes, so callers loop.
    int64_t(CLAP_ABI* read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
    void* ctx;
    int64_t(CLAP_ABI* write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

typedef struct clap_plugin_state {
    bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_plugin_latency {
    // Latency in frames.
    uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
} clap_plugin_latency_t;

// Main thread, only inside the plug-in's activate; an active plug-in asks for a restart.
typedef struct clap_host_latency {
    void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_latency_t;

static const char CLAP_WINDOW_API_X11[] = "x11";
static const char CLAP_WINDOW_API_WIN32[] = "win32";

// The union holds the one handle that api names: x11 is an integer window id, the others pointers.
// After the 8-byte api pointer it lands at 8, 16 bytes in all on x86-64; on 32-bit Windows it is 4
// + 4 = 8.
typedef struct clap_window {
    const char* api;
    union {
        void* cocoa;
        void* uikit;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
} clap_window_t;

// Three one-byte bools fill bytes 0 to 2, one byte pads to 4, and the two 32-bit values follow at
// 4 and 8, 12 bytes in all.
typedef struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

// Fifteen function pointers: 120 bytes on x86-64 and 60 on 32-bit Windows.
typedef struct clap_plugin_gui {
    bool(CLAP_ABI* is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool(CLAP_ABI* get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool(CLAP_ABI* create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void(CLAP_ABI* destroy)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* set_scale)(const clap_plugin_t* plugin, double scale);
    bool(CLAP_ABI* get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool(CLAP_ABI* can_resize)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    bool(CLAP_ABI* adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool(CLAP_ABI* set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool(CLAP_ABI* set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool(CLAP_ABI* set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void(CLAP_ABI* suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool(CLAP_ABI* show)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui {
    void(CLAP_ABI* resize_hints_changed)(const clap_host_t* host);
    bool(CLAP_ABI* request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    bool(CLAP_ABI* request_show)(const clap_host_t* host);
    bool(CLAP_ABI* request_hide)(const clap_host_t* host);
    void(CLAP_ABI* closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

typedef struct clap_plugin_timer_support {
    void(CLAP_ABI* on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support {
    // register_timer writes the new id through timer_id; on_timer later receives that id.
    bool(CLAP_ABI* register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool(CLAP_ABI* unregister_timer)(const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

}  // extern "C"

// --- layout checks ----------------------------------------------------------------------

static_assert(sizeof(bool) == 1, "bool is one byte");
// The checks before the pointer-width test hold on every target; the two blocks after it pin
// layouts that depend on pointer size.
static_assert(sizeof(clap_version_t) == 12 && alignof(clap_version_t) == 4, "version");
static_assert(sizeof(clap_event_header_t) == 16 && offsetof(clap_event_header_t, type) == 10, "event header");
static_assert(sizeof(clap_event_param_gesture_t) == 20, "gesture event");
static_assert(sizeof(clap_gui_resize_hints_t) == 12 && offsetof(clap_gui_resize_hints_t, aspect_ratio_height) == 8,
              "resize hints");
static_assert(sizeof(clap_param_info_t) == 1320 && offsetof(clap_param_info_t, min_value) == 1296 &&
                  offsetof(clap_param_info_t, default_value) == 1312,
              "param info");
static_assert(offsetof(clap_audio_port_info_t, flags) == 260 && offsetof(clap_audio_port_info_t, channel_count) == 264,
              "audio port info");

#if UINTPTR_MAX == UINT64_MAX  // x86-64: Linux and 64-bit Windows
// On x86-64 the 12-byte version pads to 16, and init, deinit and get_factory follow at 16, 24 and
// 32.
static_assert(sizeof(clap_plugin_entry_t) == 40 && offsetof(clap_plugin_entry_t, init) == 16 &&
                  offsetof(clap_plugin_entry_t, get_factory) == 32,
              "entry");
static_assert(sizeof(clap_plugin_factory_t) == 24 && offsetof(clap_plugin_factory_t, create_plugin) == 16, "factory");
// version is the seventh pointer: 16 + 6 × 8 = 64.
static_assert(sizeof(clap_plugin_descriptor_t) == 88 && offsetof(clap_plugin_descriptor_t, id) == 16 &&
                  offsetof(clap_plugin_descriptor_t, version) == 64 && offsetof(clap_plugin_descriptor_t, features) == 80,
              "descriptor");
static_assert(sizeof(clap_plugin_t) == 96 && offsetof(clap_plugin_t, init) == 16 && offsetof(clap_plugin_t, process) == 72 &&
                  offsetof(clap_plugin_t, on_main_thread) == 88,
              "plugin");
// host_data follows the padded version at 16; get_extension is the sixth pointer, 16 + 5 × 8 = 56.
static_assert(sizeof(clap_host_t) == 88 && offsetof(clap_host_t, host_data) == 16 &&
                  offsetof(clap_host_t, get_extension) == 56 && offsetof(clap_host_t, request_callback) == 80,
              "host");
// frames_count at 8, four bytes of padding, then transport at 16, the buffers at 24 and 32, the
// counts at 40 and 44 and the event lists at 48 and 56.
static_assert(sizeof(clap_process_t) == 64 && offsetof(clap_process_t, frames_count) == 8 &&
                  offsetof(clap_process_t, audio_inputs) == 24 && offsetof(clap_process_t, audio_outputs_count) == 44 &&
                  offsetof(clap_process_t, out_events) == 56,
              "process");
static_assert(sizeof(clap_audio_buffer_t) == 32 && offsetof(clap_audio_buffer_t, channel_count) == 16 &&
                  offsetof(clap_audio_buffer_t, constant_mask) == 24,
              "audio buffer");
static_assert(sizeof(clap_input_events_t) == 24 && offsetof(clap_input_events_t, get) == 16, "input events");
static_assert(sizeof(clap_output_events_t) == 16 && offsetof(clap_output_events_t, try_push) == 8, "output events");
static_assert(sizeof(clap_event_param_value_t) == 56 && offsetof(clap_event_param_value_t, param_id) == 16 &&
                  offsetof(clap_event_param_value_t, cookie) == 24 && offsetof(clap_event_param_value_t, key) == 40 &&
                  offsetof(clap_event_param_value_t, value) == 48,
              "param value event");
static_assert(sizeof(clap_audio_port_info_t) == 288 && offsetof(clap_audio_port_info_t, port_type) == 272 &&
                  offsetof(clap_audio_port_info_t, in_place_pair) == 280,
              "audio port info");
static_assert(offsetof(clap_param_info_t, cookie) == 8 && offsetof(clap_param_info_t, name) == 16 &&
                  offsetof(clap_param_info_t, module) == 272,
              "param info");
// Six pointers for params (48), three for host params (24), one context and one pointer per stream
// (16).
static_assert(sizeof(clap_plugin_params_t) == 48 && sizeof(clap_host_params_t) == 24, "params");
static_assert(sizeof(clap_plugin_state_t) == 16 && sizeof(clap_istream_t) == 16 && sizeof(clap_ostream_t) == 16,
              "state");
static_assert(sizeof(clap_plugin_gui_t) == 120 && sizeof(clap_host_gui_t) == 40 && sizeof(clap_window_t) == 16 &&
                  offsetof(clap_window_t, x11) == 8,
              "gui");
static_assert(sizeof(clap_host_timer_support_t) == 16 && sizeof(clap_plugin_timer_support_t) == 8, "timer");
#elif defined(_WIN32)  // 32-bit Windows
// On 32-bit Windows pointers are 4 bytes and nothing pads after the 12-byte version: get_factory
// is third, at 12 + 2 × 4 = 20.
static_assert(sizeof(clap_plugin_entry_t) == 24 && offsetof(clap_plugin_entry_t, get_factory) == 20, "entry");
static_assert(sizeof(clap_plugin_descriptor_t) == 48 && offsetof(clap_plugin_descriptor_t, features) == 44, "descriptor");
static_assert(sizeof(clap_plugin_t) == 48 && offsetof(clap_plugin_t, on_main_thread) == 44, "plugin");
static_assert(sizeof(clap_host_t) == 48 && offsetof(clap_host_t, request_callback) == 44, "host");
// steady_time keeps 8-byte alignment, frames_count sits at 8, and seven 4-byte fields follow to
// out_events at 36, 40 bytes in all.
static_assert(sizeof(clap_process_t) == 40 && offsetof(clap_process_t, out_events) == 36, "process");
// Two pointers and two 32-bit counts fill 16 bytes, so the 64-bit mask needs no padding.
static_assert(sizeof(clap_audio_buffer_t) == 24 && offsetof(clap_audio_buffer_t, constant_mask) == 16, "audio buffer");
static_assert(sizeof(clap_event_param_value_t) == 48 && offsetof(clap_event_param_value_t, value) == 40,
              "param value event");
static_assert(sizeof(clap_audio_port_info_t) == 276 && offsetof(clap_audio_port_info_t, in_place_pair) == 272,
              "audio port info");
// The cookie is 4 bytes here, so name moves from 16 to 12 and module from 272 to 268.
static_assert(offsetof(clap_param_info_t, name) == 12 && offsetof(clap_param_info_t, module) == 268, "param info");
static_assert(sizeof(clap_plugin_gui_t) == 60 && sizeof(clap_window_t) == 8, "gui");
#endif
