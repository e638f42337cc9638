// The effect's VST 3 processor: IComponent, IAudioProcessor and IProcessContextRequirements
// on one object, the format-neutral core behind them.
//
// Threads: the core belongs to the UI thread while the component is inactive (setActive)
// and to process once active. The values a host can read back (getState) live in atomics
// that process updates; a loaded state reaches the core through pendingApply_, taken at
// the start of the next block (or at activation), so setState never touches the core.
#include "vst3_processor.h"

#include <atomic>
#include <cstring>
#include <new>

#include "effect/plain_parameters.h"
#include "effect/fuzz_core.h"
#include "vst3_ids.h"
#include "vst3_link.h"
#include "vst3_object.h"
#include "vst3_parameters.h"
#include "vst3_state.h"
#include "vst3_text.h"

namespace {

using namespace vst3;
using vst3params::kBypassId;
using vst3params::kLastProgram;
using vst3params::kParameterCount;
using vst3params::kProgramId;
using vst3params::kQualityId;

static_assert(std::atomic<double>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "process shares values with the UI thread without locks");

constexpr uint32_t kBypassBit = 1u << kBypassId;
constexpr uint32_t kProgramBit = 1u << kProgramId;
constexpr uint32_t kQualityBit = 1u << kQualityId;
constexpr uint32_t kAllBits = (1u << kParameterCount) - 1;
// A host sends one queue per changed parameter and a few points per sample at most; beyond
// these counts a block's changes are not looked at.
constexpr int32 kMaxQueues = 4096;
constexpr int32 kMaxPoints = 1 << 16;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The block's stereo channels; null where the host gave none.
struct Channels {
    const float* in0 = nullptr;
    const float* in1 = nullptr;
    float* out0 = nullptr;
    float* out1 = nullptr;
};

float* const* buffers32(const AudioBusBuffers* buses, int32 count, int32 minChannels) {
    if (!buses || count < 1 || buses[0].numChannels < minChannels || !buses[0].channelBuffers32) return nullptr;
    return buses[0].channelBuffers32;
}

Channels channelsOf(const ProcessData& data) {
    Channels c;
    if (float* const* out = buffers32(data.outputs, data.numOutputs, 2)) {
        c.out0 = out[0];
        c.out1 = out[1];
    }
    if (float* const* in = buffers32(data.inputs, data.numInputs, 1)) {
        c.in0 = in[0];
        c.in1 = data.inputs[0].numChannels >= 2 ? in[1] : nullptr;
    }
    return c;
}

// The parameter queues of one block, read in time order across parameters. Each
// parameter's first queue counts; points that cannot be read are skipped.
class ChangeReader {
public:
    explicit ChangeReader(IParameterChanges* changes) {
        const int32 count = changes ? changes->getParameterCount() : 0;
        for (int32 q = 0; q < count && q < kMaxQueues; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (!queue) continue;
            const ParamID id = queue->getParameterId();
            if (!vst3params::isKnownParam(id) || cursors_[id].queue) continue;
            const int32 points = queue->getPointCount();
            cursors_[id] = {queue, points < kMaxPoints ? points : kMaxPoints, 0, 0, 0.0};
            advance(cursors_[id]);
        }
    }

    // The earliest point left; false when none is.
    bool next(ParamID& id, int32& offset, double& value) {
        int best = -1;
        for (int i = 0; i < kParameterCount; ++i) {
            if (cursors_[i].queue && (best < 0 || cursors_[i].offset < cursors_[best].offset)) best = i;
        }
        if (best < 0) return false;
        Cursor& c = cursors_[best];
        id = static_cast<ParamID>(best);
        offset = c.offset;
        value = c.value;
        advance(c);
        return true;
    }

private:
    struct Cursor {
        IParamValueQueue* queue;
        int32 count;
        int32 nextPoint;
        int32 offset;
        double value;
    };

    static void advance(Cursor& c) {
        while (c.nextPoint < c.count) {
            const int32 index = c.nextPoint++;
            if (c.queue->getPoint(index, c.offset, c.value) == kResultOk) return;
        }
        c.queue = nullptr;
    }

    Cursor cursors_[kParameterCount] = {};
};

class FuzzProcessor final : public IComponent,
                            public IAudioProcessor,
                            public IProcessContextRequirements,
                            public IConnectionPoint {
public:
    FuzzProcessor() {
        const vst3state::Values values = vst3state::defaults();
        for (int i = 0; i < kNumParams; ++i) plain_[i].store(values.plain[i]);
    }

    // FUnknown
    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPluginBaseIid) || sameUid(iid, kIComponentIid))
            return vst3obj::handOut(static_cast<IComponent*>(this), obj);
        if (sameUid(iid, kIAudioProcessorIid)) return vst3obj::handOut(static_cast<IAudioProcessor*>(this), obj);
        if (sameUid(iid, kIProcessContextRequirementsIid))
            return vst3obj::handOut(static_cast<IProcessContextRequirements*>(this), obj);
        if (sameUid(iid, kIConnectionPointIid)) return vst3obj::handOut(static_cast<IConnectionPoint*>(this), obj);
        return vst3obj::noInterface(obj);
    }
    uint32 VST3_CALL addRef() override { return refs_.add(); }
    uint32 VST3_CALL release() override {
        const uint32 left = refs_.drop();
        if (left == 0) delete this;
        return left;
    }

    // IPluginBase: nothing to acquire; the core exists from construction on.
    tresult VST3_CALL initialize(FUnknown*) override {
        if (initialized_) return kResultFalse;
        initialized_ = true;
        return kResultOk;
    }
    tresult VST3_CALL terminate() override {
        peer_.drop();
        active_ = false;
        initialized_ = false;
        return kResultOk;
    }

    // IConnectionPoint: the controller's word of a quality switch (UI thread), so that
    // getLatencySamples answers for the new mode before the change arrives in process.
    tresult VST3_CALL connect(IConnectionPoint* other) override { return peer_.connect(other); }
    tresult VST3_CALL disconnect(IConnectionPoint* other) override { return peer_.disconnect(other); }
    tresult VST3_CALL notify(IMessage* message) override {
        bool on = false;
        if (!vst3link::readQuality(message, &on)) return kResultFalse;
        setQuality(on);
        return kResultOk;
    }

    // IComponent
    tresult VST3_CALL getControllerClassId(TUID classId) override {
        if (!classId) return kInvalidArgument;
        std::memcpy(classId, vst3ids::kControllerCid.bytes, sizeof(TUID));
        return kResultOk;
    }
    tresult VST3_CALL setIoMode(IoMode) override { return kResultOk; }
    int32 VST3_CALL getBusCount(MediaType type, BusDirection dir) override {
        return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
    }
    tresult VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult VST3_CALL getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult VST3_CALL activateBus(MediaType type, BusDirection dir, int32 index, TBool) override {
        return isOurBus(type, dir, index) ? kResultOk : kInvalidArgument;
    }
    tresult VST3_CALL setActive(TBool state) override;
    tresult VST3_CALL setState(IBStream* state) override;
    tresult VST3_CALL getState(IBStream* state) override;

    // IAudioProcessor
    tresult VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                         int32 numOuts) override {
        const bool stereo = inputs && outputs && numIns == 1 && numOuts == 1 && inputs[0] == kSpeakerArrStereo &&
                            outputs[0] == kSpeakerArrStereo;
        return stereo ? kResultTrue : kResultFalse;
    }
    tresult VST3_CALL getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override {
        if (!isOurBus(kAudio, dir, index)) return kResultFalse;
        arr = kSpeakerArrStereo;
        return kResultTrue;
    }
    tresult VST3_CALL canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultTrue : kResultFalse; }
    // 16 samples in the quality mode, none in the standard mode; the controller tells the
    // host when it changes (restartComponent with kLatencyChanged).
    uint32 VST3_CALL getLatencySamples() override { return static_cast<uint32>(core_.latency()); }
    tresult VST3_CALL setupProcessing(ProcessSetup& setup) override {
        sampleRate_ = setup.sampleRate;
        return kResultOk;
    }
    tresult VST3_CALL setProcessing(TBool) override { return kResultOk; }
    tresult VST3_CALL process(ProcessData& data) override;
    // The right channel's delay still sounds for its length after the input ends.
    uint32 VST3_CALL getTailSamples() override { return fuzzdsp::delayLengthFor(core_.rate()); }

    // IProcessContextRequirements: the effect needs no transport.
    uint32 VST3_CALL getProcessContextRequirements() override { return 0; }

private:
    static bool isOurBus(MediaType type, BusDirection dir, int32 index) {
        return type == kAudio && (dir == kInput || dir == kOutput) && index == 0;
    }

    // Audio side (or the UI thread while inactive).
    void applyPending();
    bool applyChange(ParamID id, double normalized);
    void reportEffectValues(IParameterChanges* out, int32 offset);
    void applyEffectValue(int index, float internal);
    void selectProgram(int32 program);
    void setBypassed(bool on);
    void setQuality(bool on);
    bool runSpan(const Channels& c, int32 begin, int32 end);
    void passSpan(const Channels& c, int32 begin, int32 end);

    vst3obj::RefCount refs_;
    vst3link::Peer peer_;
    FuzzCore core_;
    bool initialized_ = false;
    bool active_ = false;
    double sampleRate_ = fuzzdsp::kDefaultSampleRate;
    // What getState saves; process and setState write them.
    std::atomic<double> plain_[kNumParams];
    std::atomic<bool> quality_{false};
    std::atomic<bool> bypass_{false};
    std::atomic<int32_t> program_{0};
    std::atomic<uint32_t> pendingApply_{0};
    // The audio side's own view.
    bool bypassed_ = false;
    int32_t currentProgram_ = 0;
};

tresult FuzzProcessor::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    if (!isOurBus(type, dir, index)) return kInvalidArgument;
    std::memset(&bus, 0, sizeof bus);
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = 2;
    vst3text::toUtf16(dir == kInput ? "Stereo In" : "Stereo Out", bus.name, 128);
    bus.busType = kMain;
    bus.flags = kDefaultActive;
    return kResultOk;
}

// The rate is fixed from here on; what a state changed while inactive reaches the core now.
tresult FuzzProcessor::setActive(TBool state) {
    if (!state) {
        active_ = false;
        return kResultOk;
    }
    if (active_) return kResultOk;
    const float rate = fuzzdsp::usableSampleRate(sampleRate_);
    if (rate != core_.rate()) core_.setSampleRate(rate);
    applyPending();
    core_.clearState();
    active_ = true;
    return kResultOk;
}

tresult FuzzProcessor::setState(IBStream* state) {
    vst3state::Values values;
    if (!vst3state::read(state, values)) return kResultFalse;
    for (int i = 0; i < kNumParams; ++i) plain_[i].store(plainparams::acceptedPlain(i, values.plain[i]));
    quality_.store(values.quality);
    bypass_.store(values.bypass);
    program_.store(values.program);
    pendingApply_.fetch_or(kAllBits);
    return kResultOk;
}

tresult FuzzProcessor::getState(IBStream* state) {
    vst3state::Values values;
    for (int i = 0; i < kNumParams; ++i) values.plain[i] = plain_[i].load();
    values.quality = quality_.load();
    values.bypass = bypass_.load();
    values.program = program_.load();
    return vst3state::write(state, values) ? kResultOk : kResultFalse;
}

// Unchanged values are not passed on again: Delay R. turned on clears the delay ring.
void FuzzProcessor::applyEffectValue(int index, float internal) {
    if (!sameBits(internal, core_.value(index))) core_.setValue(index, internal);
    plain_[index].store(plainparams::plainFromInternal(index, internal));
}

void FuzzProcessor::applyPending() {
    const uint32_t bits = pendingApply_.exchange(0);
    for (int i = 0; i < kNumParams; ++i) {
        if (bits & (1u << i)) applyEffectValue(i, plainparams::internalFromPlain(i, plain_[i].load()));
    }
    if (bits & kQualityBit) setQuality(quality_.load());
    if (bits & kBypassBit) setBypassed(bypass_.load());
    if (bits & kProgramBit) currentProgram_ = program_.load();
}

// Leaving bypass starts from silence, not from what the filters held when it began.
void FuzzProcessor::setBypassed(bool on) {
    if (bypassed_ && !on) core_.clearState();
    bypassed_ = on;
    bypass_.store(on);
}

// The core crossfades between the modes.
void FuzzProcessor::setQuality(bool on) {
    core_.setQuality(on);
    quality_.store(on);
}

// As the VST 2.x build's program change: the slot's values, the audio state cleared.
void FuzzProcessor::selectProgram(int32 program) {
    currentProgram_ = program;
    program_.store(program);
    if (!core_.loadProgram(program)) return;
    for (int i = 0; i < kNumParams; ++i) plain_[i].store(plainparams::plainFromInternal(i, core_.value(i)));
}

// True when a program was loaded.
bool FuzzProcessor::applyChange(ParamID id, double normalized) {
    double v = 0.0;
    if (!vst3params::acceptedNormalized(normalized, &v)) return false;
    if (vst3params::isEffectParam(id)) {
        const int index = static_cast<int>(id);
        applyEffectValue(index, vst3params::internalFromNormalized(index, v));
    } else if (id == kBypassId) {
        setBypassed(vst3params::stepIndex(v, 1) == 1);
    } else if (id == kQualityId) {
        setQuality(vst3params::stepIndex(v, 1) == 1);
    } else if (id == kProgramId) {
        const int32 program = vst3params::stepIndex(v, kLastProgram);
        if (program == currentProgram_) return false;
        selectProgram(program);
        return true;
    }
    return false;
}

// A program changes all ten values at once: the host hears of them as the processor's own
// changes, at the sample where the program took effect, and passes them on to the
// controller and its displays. (Asking the host to re-read them from inside
// setParamNormalized stalls hosts that hold their audio lock around that call.)
void FuzzProcessor::reportEffectValues(IParameterChanges* out, int32 offset) {
    if (!out) return;
    for (int i = 0; i < kNumParams; ++i) {
        int32 queueIndex = 0, pointIndex = 0;
        IParamValueQueue* queue = out->addParameterData(static_cast<ParamID>(i), queueIndex);
        if (queue) queue->addPoint(offset, vst3params::normalizedFromInternal(i, core_.value(i)), pointIndex);
    }
}

// True when the effect (not the bypass) made the span.
bool FuzzProcessor::runSpan(const Channels& c, int32 begin, int32 end) {
    if (end <= begin) return false;
    if (bypassed_) {
        passSpan(c, begin, end);
        return false;
    }
    core_.run(c.in0 + begin, c.in1 ? c.in1 + begin : nullptr, c.out0 + begin, c.out1 + begin, end - begin,
              fuzzdsp::Output::replace);
    return true;
}

// The input unchanged; memmove, since the host may pass the same memory both ways.
void FuzzProcessor::passSpan(const Channels& c, int32 begin, int32 end) {
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(end - begin);
    const float* right = c.in1 ? c.in1 : c.in0;
    if (c.in0 != c.out0) std::memmove(c.out0 + begin, c.in0 + begin, bytes);
    if (right != c.out1) std::memmove(c.out1 + begin, right + begin, bytes);
}

void clearChannels(AudioBusBuffers* buses, int32 count, int32 frames, int32 sampleSize) {
    if (!buses || count < 1 || !buses[0].channelBuffers32 || frames <= 0) return;
    const std::size_t bytes = static_cast<std::size_t>(frames) * (sampleSize == kSample64 ? 8 : 4);
    for (int32 ch = 0; ch < buses[0].numChannels; ++ch) {
        if (buses[0].channelBuffers32[ch]) std::memset(buses[0].channelBuffers32[ch], 0, bytes);
    }
}

bool allZero(const float* samples, int32 frames) {
    for (int32 i = 0; i < frames; ++i) {
        if (samples[i] != 0.0f) return false;
    }
    return true;
}

// The effect's own output is never exact silence (the filters' resting points are
// amplified), so only a block passed through unchanged can have silent channels.
uint64 outputSilence(const Channels& c, int32 frames, bool effectRan) {
    if (effectRan) return 0;
    return (allZero(c.out0, frames) ? 1u : 0u) | (allZero(c.out1, frames) ? 2u : 0u);
}

// Changes take effect at their sample offsets: the block runs in spans between them. Without
// usable stereo float buffers only the changes are applied (a flush, or a sample size the
// effect does not process: then the output is silent). Without an input the cleared output
// is the input.
tresult FuzzProcessor::process(ProcessData& data) {
    applyPending();
    const int32 frames = data.numSamples > 0 ? data.numSamples : 0;
    Channels c = data.symbolicSampleSize == kSample32 ? channelsOf(data) : Channels{};
    const bool canRun = frames > 0 && c.out0 && c.out1;
    if (!canRun) clearChannels(data.outputs, data.numOutputs, frames, data.symbolicSampleSize);
    if (canRun && !c.in0) {
        std::memset(c.out0, 0, sizeof(float) * static_cast<std::size_t>(frames));
        c.in0 = c.out0;
        c.in1 = nullptr;
    }

    ChangeReader changes(data.inputParameterChanges);
    bool effectRan = false;
    int32 done = 0;
    ParamID id = 0;
    int32 offset = 0;
    double value = 0.0;
    while (changes.next(id, offset, value)) {
        const int32 at = offset < done ? done : offset > frames ? frames : offset;
        if (canRun) effectRan |= runSpan(c, done, at);
        done = at;
        if (applyChange(id, value)) reportEffectValues(data.outputParameterChanges, at < frames ? at : frames > 0 ? frames - 1 : 0);
    }
    if (canRun) effectRan |= runSpan(c, done, frames);
    if (data.outputs && data.numOutputs > 0)
        data.outputs[0].silenceFlags = canRun ? outputSilence(c, frames, effectRan) : 0;
    return kResultOk;
}

}  // namespace

IComponent* createFuzzProcessor() { return new (std::nothrow) FuzzProcessor(); }
