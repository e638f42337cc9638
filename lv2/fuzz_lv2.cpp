// The effect as an LV2 plug-in: a thin wrapper that reads the control ports at the start of
// each run, passes changed values on to the core as parameter changes, runs the core over
// the audio ports and reports the core's latency on the latency port.
#include <lv2/core/lv2.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "effect/fuzz_core.h"
#include "effect/plugin_info.h"
#include "lv2_ports.h"

namespace {

struct FuzzLv2 {
    FuzzCore core;
    const float* inputs[2] = {};
    float* outputs[2] = {};
    const float* controls[kNumParams] = {};
    const float* quality = nullptr;
    float* latency = nullptr;
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    FuzzLv2* plugin = new (std::nothrow) FuzzLv2;
    if (plugin) plugin->core.setSampleRate(fuzzdsp::usableSampleRate(rate));
    return plugin;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    FuzzLv2* plugin = static_cast<FuzzLv2*>(handle);
    switch (port) {
        case lv2ports::kInLeft:
        case lv2ports::kInRight: plugin->inputs[port - lv2ports::kInLeft] = static_cast<const float*>(data); break;
        case lv2ports::kOutLeft:
        case lv2ports::kOutRight: plugin->outputs[port - lv2ports::kOutLeft] = static_cast<float*>(data); break;
        case lv2ports::kQuality: plugin->quality = static_cast<const float*>(data); break;
        case lv2ports::kLatency: plugin->latency = static_cast<float*>(data); break;
        default:
            if (lv2ports::isParameterPort(port))
                plugin->controls[lv2ports::parameterOf(port)] = static_cast<const float*>(data);
            break;
    }
}

void activate(LV2_Handle handle) { static_cast<FuzzLv2*>(handle)->core.clearState(); }

// A port whose value differs from the parameter's is a parameter change, made before the
// block as a host makes it between blocks. Unchanged values are not passed on again: a
// change of Delay R. to on clears the delay ring.
void applyControls(FuzzLv2& plugin) {
    for (int index = 0; index < kNumParams; ++index) {
        if (!plugin.controls[index]) continue;
        const float value = internalFromUnit(index, *plugin.controls[index]);
        if (!sameBits(value, plugin.core.value(index))) plugin.core.setValue(index, value);
    }
}

// An unconnected quality port leaves the mode as it was. The core fades between the modes.
void applyQuality(FuzzLv2& plugin) {
    if (plugin.quality) plugin.core.setQuality(lv2ports::qualityOn(*plugin.quality));
}

// After every run, empty ones included: hosts often run 0 frames to learn the latency.
void reportLatency(FuzzLv2& plugin) {
    if (plugin.latency) *plugin.latency = static_cast<float>(plugin.core.latency());
}

void process(FuzzLv2& plugin, uint32_t frames) {
    float* out0 = plugin.outputs[0];
    float* out1 = plugin.outputs[1];
    if (!out0 || !out1 || frames == 0) return;
    const int32_t count = frames > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames);
    const float* in0 = plugin.inputs[0];
    const float* in1 = plugin.inputs[1];
    if (!in0) std::swap(in0, in1);  // one connected input feeds the network alone
    if (!in0) {                     // none: silence, processed in place
        std::memset(out0, 0, sizeof(float) * static_cast<std::size_t>(count));
        in0 = out0;
    }
    plugin.core.run(in0, in1, out0, out1, count, fuzzdsp::Output::replace);
}

void run(LV2_Handle handle, uint32_t frames) {
    FuzzLv2& plugin = *static_cast<FuzzLv2*>(handle);
    applyControls(plugin);
    applyQuality(plugin);
    process(plugin, frames);
    reportLatency(plugin);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete static_cast<FuzzLv2*>(handle); }

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {plugininfo::kLv2Uri, instantiate, connectPort, activate,
                                    run,                 deactivate,  cleanup,     extensionData};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &kDescriptor : nullptr; }
