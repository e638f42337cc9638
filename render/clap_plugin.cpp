/*
 * Hosts the first plug-in of a CLAP library for offline rendering. The constructor loads the
 * library, initialises its entry, creates and initialises the factory's first plug-in, and looks
 * up its parameter, latency and audio port extensions; the destructor undoes these in reverse.
 * resume must come before process, since it activates the plug-in and sizes the silence and input
 * buffers that process fills. Parameter values reach the plug-in through flush with a ValueEvents
 * list; process itself passes no events, and all output events are dropped.
 */
#include "clap_plugin.h"

#include <dlfcn.h>

#include <cstring>

#include "failure.h"

namespace {

// Events handed to the plug-in: parameter values at the start of a block.
struct ValueEvents {
    std::vector<clap_event_param_value_t> events;
    // The list's ctx is this object, so a ValueEvents is used where it was built and must not be
    // copied while the list is in use.
    clap_input_events_t list = {this, size, get};

    explicit ValueEvents(const std::vector<std::pair<clap_id, double>>& values) {
        for (const auto& value : values) {
            clap_event_param_value_t event = {};
            // Time 0 places each value at the start of the block; flags are 0.
            event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            event.param_id = value.first;
            event.note_id = -1;
            // -1 is CLAP's wildcard, so each value applies to the parameter as a whole, not to one
            // note, port, channel or key.
            event.port_index = event.channel = event.key = -1;
            event.value = value.second;
            events.push_back(event);
        }
    }
    static uint32_t CLAP_ABI size(const clap_input_events_t* list) {
        return static_cast<uint32_t>(static_cast<const ValueEvents*>(list->ctx)->events.size());
    }
    static const clap_event_header_t* CLAP_ABI get(const clap_input_events_t* list, uint32_t index) {
        const auto& events = static_cast<const ValueEvents*>(list->ctx)->events;
        // An index past the end gives null.
        return index < events.size() ? &events[index].header : nullptr;
    }
};

// The plug-in has nothing to tell this host; what it sends is dropped.
bool CLAP_ABI dropEvent(const clap_output_events_t*, const clap_event_header_t*) { return true; }
// ctx stays null, as dropEvent never reads it.
const clap_output_events_t kNoOutputEvents = {nullptr, dropEvent};

// A host that offers no extensions and ignores requests: a file is rendered start to end.
const void* CLAP_ABI noExtension(const clap_host_t*, const char*) { return nullptr; }
void CLAP_ABI ignoreRequest(const clap_host_t*) {}

const clap_plugin_entry_t* findEntry(void* library) {
    return static_cast<const clap_plugin_entry_t*>(dlsym(library, "clap_entry"));
}

}  // namespace

// The host struct carries this object as host_data, an empty URL and the program's version; its
// three request callbacks do nothing.
ClapPlugin::ClapPlugin(const std::string& path)
    : path(path),
      host{CLAP_VERSION_INIT, this, "velquard-render", "Velquard Software", "", VF_VERSION,
           noExtension, ignoreRequest, ignoreRequest, ignoreRequest} {
    // A bare file name means the file here, not a search of the library path.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than during a
    // render; RTLD_LOCAL keeps the library's symbols out of the global scope.
    library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        throw Failure("cannot load CLAP plug-in: " + std::string(reason ? reason : path));
    }
    entry = findEntry(library);
    if (!entry || !clap_version_is_compatible(entry->clap_version)) {
        unload();
        throw Failure("'" + path + "' is not a CLAP plug-in (no usable clap_entry)");
    }
    // entry is cleared before unload so that deinit is called only for an entry whose init
    // succeeded.
    if (!entry->init(path.c_str())) {
        entry = nullptr;  // nothing to deinit
        unload();
        throw Failure("CLAP plug-in '" + path + "' failed to initialise");
    }
    // Only the factory's first descriptor is used; with no factory or an empty one, plugin stays
    // null and the constructor throws below.
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_descriptor_t* descriptor =
        factory && factory->get_plugin_count(factory) > 0 ? factory->get_plugin_descriptor(factory, 0) : nullptr;
    plugin = descriptor ? factory->create_plugin(factory, &host, descriptor->id) : nullptr;
    if (plugin && !plugin->init(plugin)) {
        plugin->destroy(plugin);
        plugin = nullptr;
    }
    if (!plugin) {
        unload();
        throw Failure("CLAP plug-in '" + path + "' refused to create an instance");
    }
    // Either extension may be null; each use below checks for it.
    params = static_cast<const clap_plugin_params_t*>(extension(CLAP_EXT_PARAMS));
    latencyExtension = static_cast<const clap_plugin_latency_t*>(extension(CLAP_EXT_LATENCY));
    inputs = mainPortChannels(true);
    outputs = mainPortChannels(false);
}

// The reverse of construction: stop and deactivate if running, destroy the instance, then deinit
// the entry and close the library.
ClapPlugin::~ClapPlugin() {
    if (active) suspend();
    plugin->destroy(plugin);
    unload();
}

void ClapPlugin::unload() {
    if (entry) entry->deinit();
    dlclose(library);
}

const void* ClapPlugin::extension(const char* id) const { return plugin->get_extension(plugin, id); }

// The channels of the first port, which the renderer feeds; 0 without one.
int ClapPlugin::mainPortChannels(bool isInput) const {
    // 0 when the plug-in has no audio ports extension, no port on that side, or fails to describe
    // port 0.
    const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(extension(CLAP_EXT_AUDIO_PORTS));
    clap_audio_port_info_t info = {};
    if (!ports || ports->count(plugin, isInput) == 0 || !ports->get(plugin, 0, isInput, &info)) return 0;
    return static_cast<int>(info.channel_count);
}

std::string ClapPlugin::effectName() const { return plugin->desc && plugin->desc->name ? plugin->desc->name : ""; }
std::string ClapPlugin::vendorName() const { return plugin->desc && plugin->desc->vendor ? plugin->desc->vendor : ""; }

bool ClapPlugin::hasParameter(clap_id id) const {
    if (!params) return false;
    // A linear search over every parameter's info; false without the params extension.
    for (uint32_t i = 0, count = params->count(plugin); i < count; ++i) {
        clap_param_info_t info = {};
        if (params->get_info(plugin, i, &info) && info.id == id) return true;
    }
    return false;
}

std::string ClapPlugin::valueText(clap_id id, double plain) const {
    char text[CLAP_NAME_SIZE] = {};
    if (!params || !params->value_to_text(plugin, id, plain, text, sizeof text)) return "";
    // Forces a terminator in case the plug-in filled every byte.
    text[sizeof text - 1] = '\0';
    return text;
}

void ClapPlugin::setValues(const std::vector<std::pair<clap_id, double>>& values) {
    if (!params) throw Failure("CLAP plug-in '" + path + "' has no parameters to set");
    ValueEvents events(values);
    // flush delivers the values outside process; the events live only for this call.
    params->flush(plugin, &events.list, &kNoOutputEvents);
}

void ClapPlugin::resume(double sampleRate, int maxBlockSize) {
    const auto frames = static_cast<uint32_t>(maxBlockSize);
    // The minimum block is 1 and the maximum maxBlockSize, so process must never be given more
    // frames than that.
    if (!plugin->activate(plugin, sampleRate, 1, frames))
        throw Failure("CLAP plug-in '" + path + "' refused to start at " + std::to_string(sampleRate) + " Hz");
    // active is set before start_processing so that, if starting fails, suspend in the destructor
    // still deactivates.
    active = true;
    processing = plugin->start_processing(plugin);
    if (!processing) throw Failure("CLAP plug-in '" + path + "' refused to start processing");
    silence.assign(frames, 0.0f);
    inputChannels.assign(static_cast<std::size_t>(inputs), nullptr);
}

// 0 for a plug-in without the latency extension.
int ClapPlugin::latency() const { return latencyExtension ? static_cast<int>(latencyExtension->get(plugin)) : 0; }

void ClapPlugin::process(float** in, float** out, int frames) {
    // A null input channel reads from silence, which holds maxBlockSize zeros.
    for (int c = 0; c < inputs; ++c) inputChannels[c] = in[c] ? in[c] : silence.data();
    clap_audio_buffer_t input = {inputChannels.data(), nullptr, static_cast<uint32_t>(inputs), 0, 0};
    clap_audio_buffer_t output = {out, nullptr, static_cast<uint32_t>(outputs), 0, 0};
    const ValueEvents none({});
    clap_process_t call = {steadyTime, static_cast<uint32_t>(frames), nullptr, &input, &output, 1, 1,
                           &none.list, &kNoOutputEvents};
    // The steady time advances by the frames of each block, so it counts frames across the whole
    // render.
    steadyTime += frames;
    if (plugin->process(plugin, &call) == CLAP_PROCESS_ERROR)
        throw Failure("CLAP plug-in '" + path + "' failed to process");
}

void ClapPlugin::suspend() {
    // stop_processing only when start_processing succeeded; deactivate follows in either case, and
    // both flags end false.
    if (processing) plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    processing = active = false;
}
