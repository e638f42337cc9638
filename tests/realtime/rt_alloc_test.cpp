// Every audio call of every format, watched by rt_guard: no allocation, no lock, no blocking
// system call inside VST 2.x processReplacing and process (and setParameter made on the
// audio thread between blocks, as hosts do for automation), LV2 run (and connect_port,
// which LV2 places in the audio class), CLAP process with parameter events inside the block
// (the quality mode switched on and off among them), and VST 3 process with parameter
// changes inside the block (the quality mode, bypass and program among them). Blocks of 1
// to 4096 frames at 44.1 and 96 kHz, NaN and infinite input bursts.
//
// Usage: rt_alloc_test VST2.so LV2_BUNDLE_DIR PLUGIN.clap VST3-BINARY
#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "clap/clap_abi.h"
#include "lv2/lv2_ports.h"
#include "rt_guard.h"
#include "tests/support/check.h"
#include "tests/vst3/vst3_test_host.h"
#include "vst2/framework/vst2.h"

namespace {

// Sizes of 1 to 4096 frames, with odd sizes and sizes on both sides of 512; none may exceed
// kMaxBlock, which sizes the buffers.
const int kBlockSizes[] = {1, 2, 3, 7, 16, 64, 100, 511, 512, 1000, 4096};
const double kRates[] = {44100.0, 96000.0};
// Sizes the buffers and is given to each format as its maximum block.
constexpr int kMaxBlock = 4096;
// With 24 blocks per size, bursts come at blocks 3, 10 and 17, and VST 2.x program changes at
// blocks 5, 13 and 21.
constexpr int kBlocksPerSize = 24;

// Stereo input with a NaN and infinity burst now and then, and output buffers; all made
// before any audio call.
struct Buffers {
    // Allocated when Buffers is built, before any AudioCall, so neither fill nor the audio calls
    // allocate.
    std::vector<float> in0 = std::vector<float>(kMaxBlock), in1 = std::vector<float>(kMaxBlock);
    std::vector<float> out0 = std::vector<float>(kMaxBlock), out1 = std::vector<float>(kMaxBlock);

    void fill(int block, int frames) {
        for (int i = 0; i < frames; ++i) {
            // t runs on across blocks of one size: block 3 of 64 frames starts at t = 192, so each
            // size hears a continuous sine.
            const float t = static_cast<float>(block * frames + i);
            in0[i] = 0.5f * std::sin(0.05f * t);
            in1[i] = 0.5f * std::sin(0.031f * t);
        }
        // In the burst blocks the left channel gets NaN at its first frame and the right channel
        // gets infinity at its last; in blocks of one frame both land on frame 0.
        if (block % 7 == 3) {
            in0[0] = std::numeric_limits<float>::quiet_NaN();
            in1[frames - 1] = std::numeric_limits<float>::infinity();
        }
    }
};

// A parameter value for change number n: sweeps, both ends and beyond.
float normalisedValue(int n) {
    const float values[] = {0.0f, 1.0f, 0.37f, 0.5f, 0.99f, 0.01f, 0.75f, 0.25f};
    // Cycles through eight normalised values, all within 0 to 1, with both ends among them.
    return values[n % 8];
}

struct Tally {
    // Counts the calls watched, for the report only.
    long calls = 0;
    void check(const char* format, const char* what) {
        const long forbidden = rtguard::forbiddenCalls();
        // The guard's count is cumulative, so it is reset after a failure is reported; a later
        // block size is then reported on its own.
        if (forbidden) {
            std::fprintf(stderr, "rt_alloc_test: %s %s: %s\n", format, what, rtguard::forbiddenSummary().c_str());
            CHECK(forbidden == 0);
            rtguard::reset();
        }
    }
};

// --- VST 2.x -----------------------------------------------------------------------------

VstIntPtr VST_CALL vstHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    // Answers the version query with 2400 and every other opcode with 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

void checkVst2(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    using Entry = AEffect*(VST_CALL*)(audioMasterCallback);
    Entry entry = library ? reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain")) : nullptr;
    CHECK(entry != nullptr);
    if (!entry) return;
    Buffers b;
    Tally tally;
    for (double rate : kRates) {
        // A new effect for each rate, opened, set up and switched on before any block, then
        // switched off and closed before the next rate.
        AEffect* e = entry(vstHost);
        CHECK(e != nullptr);
        if (!e) continue;
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        e->dispatcher(e, effSetBlockSize, 0, kMaxBlock, nullptr, 0.0f);
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
        int change = 0;
        for (int frames : kBlockSizes) {
            for (int block = 0; block < kBlocksPerSize; ++block) {
                b.fill(block, frames);
                // Program changes at blocks 5, 13 and 21 come before the AudioCall below and so
                // are not watched.
                if (block % 8 == 5) e->dispatcher(e, effSetProgram, 0, block % 9, nullptr, 0.0f);
                float* inputs[2] = {b.in0.data(), b.in1.data()};
                float* outputs[2] = {b.out0.data(), b.out1.data()};
                // Everything up to the end of this loop iteration is watched: the three
                // setParameter calls and the process call.
                rtguard::AudioCall audio;
                // The change counter runs on over the whole rate; changes 0, 1 and 2 set
                // parameters 0, 3 and 6, each to a different one of the eight values.
                for (int i = 0; i < 3; ++i, ++change) e->setParameter(e, (change * 3) % kNumParams, normalisedValue(change));
                // Odd blocks use processReplacing and even ones the accumulating process, so both
                // paths are watched for every size.
                if (block % 2) e->processReplacing(e, inputs, outputs, frames);
                else e->process(e, inputs, outputs, frames);
                // Three setParameter calls and one process call.
                tally.calls += 4;
            }
            tally.check("VST 2.x", ("blocks of " + std::to_string(frames)).c_str());
        }
        e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
    dlclose(library);
    std::printf("VST 2.x: %ld audio calls (processReplacing, process, setParameter) checked\n", tally.calls);
}

// --- LV2 ---------------------------------------------------------------------------------

void checkLv2(const char* bundle) {
    // The DSP object inside the bundle.
    const std::string path = std::string(bundle) + "/velquard_fuzz.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Entry = const LV2_Descriptor* (*)(uint32_t);
    Entry entry = library ? reinterpret_cast<Entry>(dlsym(library, "lv2_descriptor")) : nullptr;
    const LV2_Descriptor* d = entry ? entry(0) : nullptr;
    CHECK(d != nullptr);
    if (!d) return;
    Buffers b;
    Tally tally;
    // Declared outside the rate loop, so the memory the ports point to stays valid until each
    // instance is cleaned up.
    float controls[kNumParams];
    for (double rate : kRates) {
        LV2_Handle h = d->instantiate(d, rate, bundle, nullptr);
        CHECK(h != nullptr);
        if (!h) continue;
        for (int i = 0; i < kNumParams; ++i) {
            // Each instance starts from the first factory program in port units, connected once
            // before activate.
            controls[i] = lv2ports::portValue(i, kFactoryPrograms[0].*kProgramFields[i]);
            d->connect_port(h, lv2ports::kFirstControl + static_cast<uint32_t>(i), &controls[i]);
        }
        d->activate(h);
        int change = 0;
        for (int frames : kBlockSizes) {
            for (int block = 0; block < kBlocksPerSize; ++block) {
                b.fill(block, frames);
                for (int i = 0; i < 3; ++i, ++change) {
                    const int index = (change * 3) % kNumParams;
                    // The host's control memory is written before the AudioCall; the plug-in reads
                    // it during run.
                    controls[index] = unitFromInternal(index, internalFromNormalised(index, normalisedValue(change)));
                }
                rtguard::AudioCall audio;
                // connect_port is called inside the AudioCall, because LV2 counts it as an audio
                // call.
                d->connect_port(h, lv2ports::kInLeft, b.in0.data());
                // In blocks 4, 9, 14 and 19 the right input is left unconnected.
                d->connect_port(h, lv2ports::kInRight, block % 5 == 4 ? nullptr : b.in1.data());
                d->connect_port(h, lv2ports::kOutLeft, b.out0.data());
                d->connect_port(h, lv2ports::kOutRight, b.out1.data());
                d->run(h, static_cast<uint32_t>(frames));
                // Four connect_port calls and one run.
                tally.calls += 5;
            }
            tally.check("LV2", ("runs of " + std::to_string(frames)).c_str());
        }
        d->deactivate(h);
        d->cleanup(h);
    }
    dlclose(library);
    std::printf("LV2: %ld audio calls (run, connect_port) checked\n", tally.calls);
}

// --- CLAP --------------------------------------------------------------------------------

// Parameter events at offsets inside the block, from a fixed array.
struct ClapEvents {
    // At most four changes plus one quality switch are ever added, within the eight slots.
    static constexpr int kMax = 8;
    clap_event_param_value_t events[kMax] = {};
    uint32_t count = 0;
    // The list's context is this object; size and get cast it back.
    clap_input_events_t list = {this, size, get};

    // Four parameter changes (one in blocks of one frame) and, every third block, a switch
    // of the quality mode (parameter 10) at the last frame, in time order.
    void set(int frames, int& change) {
        // Decided from the counter before the loop below advances it.
        const bool switchQuality = change % 3 == 0;
        // Offsets are frames times i divided by the number of changes, in time order: 0, 16, 32
        // and 48 for 64 frames, and 0, 1, 3 and 5 for 7 frames. A one-frame block has one change
        // at offset 0.
        const uint32_t changes = frames > 1 ? 4 : 1;
        count = 0;
        for (uint32_t i = 0; i < changes; ++i, ++change) {
            const clap_id id = static_cast<clap_id>((change * 3) % kNumParams);
            const double value =
                unitFromInternal(static_cast<int>(id), internalFromNormalised(static_cast<int>(id), normalisedValue(change)));
            add(static_cast<uint32_t>(frames) * i / changes, id, value);
        }
        // Placed last, at the block's final frame, so the events stay in time order.
        if (switchQuality) add(static_cast<uint32_t>(frames - 1), kNumParams, (change / 3) % 2);
    }
    void add(uint32_t time, clap_id id, double value) {
        clap_event_param_value_t& e = events[count++];
        // Clears the whole event first, so flags and any padding are zero.
        e = {};
        e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.note_id = -1;
        // In CLAP, -1 in these fields means the event is not bound to any note, port, channel or
        // key.
        e.port_index = e.channel = e.key = -1;
        e.value = value;
    }
    static uint32_t CLAP_ABI size(const clap_input_events_t* l) { return static_cast<const ClapEvents*>(l->ctx)->count; }
    static const clap_event_header_t* CLAP_ABI get(const clap_input_events_t* l, uint32_t i) {
        const auto* me = static_cast<const ClapEvents*>(l->ctx);
        // An index past count gives null.
        return i < me->count ? &me->events[i].header : nullptr;
    }
};

// Accepts and discards every output event.
bool CLAP_ABI dropEvent(const clap_output_events_t*, const clap_event_header_t*) { return true; }

// The host offers no extensions and ignores the plug-in's requests.
const void* CLAP_ABI noExtension(const clap_host_t*, const char*) { return nullptr; }
void CLAP_ABI noRequest(const clap_host_t*) {}

void checkClap(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    const auto* entry = library ? static_cast<const clap_plugin_entry_t*>(dlsym(library, "clap_entry")) : nullptr;
    CHECK(entry && entry->init(path));
    if (!entry) return;
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_host_t host = {CLAP_VERSION_INIT, nullptr, "rt_alloc_test", "Velquard", "", "1",
                              noExtension,       noRequest, noRequest,      noRequest};
    Buffers b;
    Tally tally;
    ClapEvents events;
    clap_output_events_t out = {nullptr, dropEvent};
    for (double rate : kRates) {
        const clap_plugin_t* p = nullptr;
        {
            // Making an instance allocates inside the plug-in, with its own C++ runtime: the
            // guard must see that, or it could not see an allocation in process either.
            rtguard::AudioCall notAnAudioCall;
            p = factory ? factory->create_plugin(factory, &host, "com.velquard.fuzz") : nullptr;
        }
        // The guard must have counted the instance's allocations. The reset clears that count, so
        // the process checks start from zero.
        CHECK(rtguard::forbiddenCalls() > 0);
        rtguard::reset();
        CHECK(p && p->init(p));
        if (!p) continue;
        // Activated for blocks of 1 to kMaxBlock frames.
        CHECK(p->activate(p, rate, 1, kMaxBlock));
        p->start_processing(p);
        int change = 0;
        // The steady time in frames since processing started; each block gets its own start, and
        // the counter is advanced after the struct is built.
        uint64_t steady = 0;
        for (int frames : kBlockSizes) {
            for (int block = 0; block < kBlocksPerSize; ++block) {
                b.fill(block, frames);
                events.set(frames, change);
                float* inputs[2] = {b.in0.data(), b.in1.data()};
                float* outputs[2] = {b.out0.data(), b.out1.data()};
                // Two 32-bit channels with no 64-bit data, no latency and no constant channels.
                clap_audio_buffer_t input = {inputs, nullptr, 2, 0, 0};
                clap_audio_buffer_t output = {outputs, nullptr, 2, 0, 0};
                // No transport, with one input buffer, one output buffer and the prebuilt event
                // lists.
                clap_process_t process = {static_cast<int64_t>(steady), static_cast<uint32_t>(frames), nullptr, &input,
                                          &output, 1, 1, &events.list, &out};
                steady += static_cast<uint64_t>(frames);
                // Only process is watched; its events were built by set before this point.
                rtguard::AudioCall audio;
                p->process(p, &process);
                tally.calls += 1;
            }
            tally.check("CLAP", ("blocks of " + std::to_string(frames)).c_str());
        }
        p->stop_processing(p);
        p->deactivate(p);
        p->destroy(p);
    }
    entry->deinit();
    dlclose(library);
    std::printf("CLAP: %ld audio calls (process, with parameter and quality events inside the block) checked\n",
                tally.calls);
}


// --- VST 3 -------------------------------------------------------------------------------

// Four parameter changes inside each block, and every third block one more of the quality
// mode, the bypass or the program (ids 10, 11, 12). Built before the audio call.
void fillVst3Changes(vst3test::ParameterChanges& changes, int frames, int& change) {
    // One point in blocks of one frame, otherwise four at offsets frames times i divided by four.
    const vst3::int32 points = frames > 1 ? 4 : 1;
    for (vst3::int32 i = 0; i < points; ++i, ++change) {
        const int index = (change * 3) % kNumParams;
        changes.add(static_cast<vst3::ParamID>(index), frames * i / points, normalisedValue(change), true);
    }
    if (change % 3 == 0) {
        // ids kNumParams, kNumParams + 1 and kNumParams + 2 in turn, set to 1.0 or 0.25 as (change
        // / 9) % 2 selects.
        const vst3::ParamID extra = static_cast<vst3::ParamID>(kNumParams + (change / 3) % 3);
        changes.add(extra, frames - 1, (change / 9) % 2 ? 1.0 : 0.25, true);
    }
}

// One module and one instance serve both rates; start and stop bracket each rate.
void checkVst3(const char* path) {
    vst3test::Module module(path);
    vst3test::Instance instance(module.open());
    CHECK(instance.ok());
    if (!instance.ok()) return;
    Buffers b;
    Tally tally;
    for (double rate : kRates) {
        CHECK(instance.start(rate, kMaxBlock));
        int change = 0;
        for (int frames : kBlockSizes) {
            for (int block = 0; block < kBlocksPerSize; ++block) {
                b.fill(block, frames);
                // Built anew for each block, outside the AudioCall, so its construction is not
                // watched.
                vst3test::ParameterChanges changes;
                fillVst3Changes(changes, frames, change);
                rtguard::AudioCall audio;
                instance.process(b.in0.data(), b.in1.data(), b.out0.data(), b.out1.data(), frames, &changes);
                tally.calls += 1;
            }
            tally.check("VST 3", ("blocks of " + std::to_string(frames)).c_str());
        }
        instance.stop();
    }
    std::printf("VST 3: %ld audio calls (process, with parameter, quality, bypass and program changes inside the "
                "block) checked\n", tally.calls);
}

// The guard itself: an allocation inside an audio call is seen, one outside is not.
void checkTheGuardCounts() {
    // Made before the guard is entered, so this allocation is not counted.
    std::vector<int>* outside = new std::vector<int>(3);
    // No forbidden call may be counted before the guard is entered.
    CHECK(rtguard::forbiddenCalls() == 0);
    {
        rtguard::AudioCall audio;
        outside->push_back(1);  // grows: a reallocation
    }
    CHECK(rtguard::forbiddenCalls() > 0);
    rtguard::reset();
    // Freed outside any AudioCall, so the count stays 0 after the reset.
    delete outside;
    CHECK(rtguard::forbiddenCalls() == 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: rt_alloc_test VST2.so LV2_BUNDLE_DIR PLUGIN.clap VST3-BINARY\n");
        return 2;
    }
    // Without the guard's own allocator nothing would be counted, and every check would pass.
    if (!rtguard::active()) {
        std::fprintf(stderr, "rt_alloc_test: the allocator is not ours (a sanitizer build?)\n");
        return 1;
    }
    // The guard checks itself first, so a guard that counts nothing fails here instead of letting
    // the plug-in checks pass.
    checkTheGuardCounts();
    checkVst2(argv[1]);
    checkLv2(argv[2]);
    checkClap(argv[3]);
    checkVst3(argv[4]);
    return checkSummary("rt_alloc_test");
}
