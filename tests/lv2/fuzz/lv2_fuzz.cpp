// libFuzzer target: an LV2 host. The plug-in's source is linked in; its descriptor
// (lv2_descriptor) instantiates the plug-in at any sample rate, and the fuzzer's bytes
// become calls: ports connected to memory or disconnected (null) between runs, control
// ports of any bit pattern, runs of 0 to 65536 frames (and of any length while an output is
// disconnected), in place or not, activate and deactivate in any order, and new instances.
// The ports are the ones lv2/lv2_ports.h declares: audio ports first, then controls (the
// parameters and whatever else the plug-in declares there), each given a float of its own.
//
// A failure is a crash or sanitizer report, or output that stays non-finite although the
// input has been finite (fuzzinput::FiniteInputTracker).
#include <lv2/core/lv2.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lv2/lv2_ports.h"
#include "tests/core/fuzz/fuzz_input.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

using fuzzinput::ByteReader;
using fuzzinput::fail;

constexpr uint32_t kAudioPorts = lv2ports::kFirstControl;
constexpr uint32_t kPorts = lv2ports::kNumPorts;

bool isInput(uint32_t audioPort) { return lv2ports::kAudioPorts[audioPort].input; }

enum class Connection { none, own, inPlace };

class Host {
public:
    explicit Host(ByteReader& in) : descriptor_(lv2_descriptor(0)) {
        if (!descriptor_ || lv2_descriptor(1)) fail("not exactly one descriptor");
        for (Connection& c : audio_) c = Connection::own;
        for (uint32_t p = kAudioPorts; p < kPorts; ++p) controls_[p] = 0.0f;
        instantiate(in);
    }
    ~Host() { cleanup(); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void step(ByteReader& in, size_t& framesLeft);

private:
    void instantiate(ByteReader& in);
    void cleanup();
    void connect(ByteReader& in);
    void setControl(ByteReader& in);
    void run(ByteReader& in, size_t& framesLeft);
    void runWithoutOutput(ByteReader& in);

    const LV2_Descriptor* descriptor_;
    LV2_Handle handle_ = nullptr;
    bool active_ = false;
    Connection audio_[kAudioPorts];
    float controls_[kPorts];  // the control ports' memory (audio entries unused)
    fuzzinput::FiniteInputTracker tracker_;
};

void Host::instantiate(ByteReader& in) {
    const double rate = in.sampleRate();
    const LV2_Feature* const noFeatures[] = {nullptr};
    FUZZ_TRACE("instantiate at %g\n", rate);
    handle_ = descriptor_->instantiate(descriptor_, rate, "/hostile/VelquardFuzz.lv2/",
                                       (in.byte() & 1) ? noFeatures : nullptr);
    if (!handle_) fail("instantiate failed");
    // A host connects every control port before the first run.
    for (uint32_t p = kAudioPorts; p < kPorts; ++p) descriptor_->connect_port(handle_, p, &controls_[p]);
    tracker_ = fuzzinput::FiniteInputTracker();
}

void Host::cleanup() {
    if (!handle_) return;
    if (active_ && descriptor_->deactivate) descriptor_->deactivate(handle_);
    descriptor_->cleanup(handle_);
    handle_ = nullptr;
    active_ = false;
}

// A port connected to its memory or disconnected; ports beyond the declared ones too.
void Host::connect(ByteReader& in) {
    const uint32_t port = in.id(kPorts + 2);
    const uint8_t how = in.byte() % 3;
    FUZZ_TRACE("connect port %u: %d\n", port, how);
    if (port < kAudioPorts) {
        audio_[port] = how == 0 ? Connection::none : how == 1 || isInput(port) ? Connection::own : Connection::inPlace;
        if (audio_[port] == Connection::none) descriptor_->connect_port(handle_, port, nullptr);
    } else if (port < kPorts) {
        descriptor_->connect_port(handle_, port, how ? &controls_[port] : nullptr);
    } else {
        descriptor_->connect_port(handle_, port, how ? &controls_[kAudioPorts] : nullptr);
    }
}

void Host::setControl(ByteReader& in) {
    if (kPorts == kAudioPorts) return;
    const uint32_t port = kAudioPorts + in.byte() % (kPorts - kAudioPorts);
    const uint8_t kind = in.byte();
    controls_[port] = kind & 1 ? in.anyFloat() : static_cast<float>(in.anyDouble());
    FUZZ_TRACE("control port %u = %g\n", port, static_cast<double>(controls_[port]));
}

// One run over memory of exactly the run's length. Audio ports are connected anew before
// it, as a host does whose buffers move; disconnected ones stay null.
void Host::run(ByteReader& in, size_t& framesLeft) {
    // Mostly up to 8192 frames; now and then up to the whole budget, which one run then takes.
    const uint8_t length = in.byte();
    const uint32_t wanted = length >= 0xF0 ? in.u32() % (fuzzinput::kFrameBudget + 1) : in.frames();
    const uint32_t frames = fuzzinput::takeFrames(wanted, framesLeft);

    std::vector<std::unique_ptr<float[]>> memory;
    float* buffers[kAudioPorts] = {};
    for (uint32_t p = 0; p < kAudioPorts; ++p) {
        if (!isInput(p) || audio_[p] == Connection::none) continue;
        memory.emplace_back(new float[frames + 1]);
        buffers[p] = memory.back().get();
        fuzzinput::fillSignal(in, buffers[p], frames);
    }
    // An in-place output takes the memory of the input in the same place among the inputs.
    uint32_t nextInput = 0;
    for (uint32_t p = 0; p < kAudioPorts; ++p) {
        if (isInput(p) || audio_[p] == Connection::none) continue;
        while (nextInput < kAudioPorts && !isInput(nextInput)) ++nextInput;
        float* shared = nextInput < kAudioPorts ? buffers[nextInput] : nullptr;
        ++nextInput;
        if (audio_[p] == Connection::inPlace && shared) {
            buffers[p] = shared;
            continue;
        }
        memory.emplace_back(new float[frames + 1]);
        buffers[p] = memory.back().get();
        fuzzinput::fillGarbage(buffers[p], frames);
    }
    bool ordinary = true;
    std::vector<float*> outputs;
    for (uint32_t p = 0; p < kAudioPorts; ++p) {
        if (audio_[p] != Connection::none) descriptor_->connect_port(handle_, p, buffers[p]);
        if (isInput(p)) ordinary = ordinary && fuzzinput::isOrdinaryAudio(buffers[p], frames);
        else outputs.push_back(buffers[p]);
    }
    FUZZ_TRACE("run %u frames\n", frames);
    descriptor_->run(handle_, frames);
    if (outputs.size() == 2 && outputs[0] && outputs[1]) tracker_.blockDone(ordinary, outputs[0], outputs[1], frames);
}

// Any length at all, while an output is disconnected: nothing may be read or written.
void Host::runWithoutOutput(ByteReader& in) {
    for (uint32_t p = 0; p < kAudioPorts; ++p) {
        if (isInput(p)) continue;
        const uint32_t frames = in.u32();
        audio_[p] = Connection::none;
        descriptor_->connect_port(handle_, p, nullptr);
        FUZZ_TRACE("run %u frames without output port %u\n", frames, p);
        descriptor_->run(handle_, frames);
        return;
    }
}

enum CallKind { kConnect, kControl, kRun, kRunAgain, kActivate, kDeactivate, kReinstantiate, kRunWithoutOutput, kNumCallKinds };

void Host::step(ByteReader& in, size_t& framesLeft) {
    switch (static_cast<CallKind>(in.byte() % kNumCallKinds)) {
        case kConnect: connect(in); break;
        case kControl: setControl(in); break;
        case kRun:
        case kRunAgain: run(in, framesLeft); break;
        case kActivate:
            FUZZ_TRACE("activate\n");
            if (descriptor_->activate) descriptor_->activate(handle_);
            active_ = true;
            break;
        case kDeactivate:
            FUZZ_TRACE("deactivate\n");
            if (descriptor_->deactivate) descriptor_->deactivate(handle_);
            active_ = false;
            break;
        case kReinstantiate:
            cleanup();
            instantiate(in);
            break;
        case kRunWithoutOutput: runWithoutOutput(in); break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    Host host(in);
    size_t framesLeft = fuzzinput::kFrameBudget;
    for (int calls = 0; !in.done() && calls < 256; ++calls) host.step(in, framesLeft);
    return 0;
}
