// libFuzzer target: a hostile VST 3 host. The module's sources are linked in; its factory
// (GetPluginFactory) creates a processor and a controller as a host does
// (tests/vst3/vst3_test_host.h), which are then driven with calls decoded from the fuzzer's
// bytes: processing set-ups of any mode, sample size, block size and rate, bus
// arrangements and bus activation, setActive and setProcessing in any order, blocks of 0 to
// 8192 samples (and negative counts) over any bus and channel arrangement with any silence
// flags, parameter queues of any ids, offsets, values and counts, states of any bytes
// through streams that hand out a few bytes at a time or fail, and the controller's
// values, texts and descriptions.
//
// A failure is a crash or sanitizer report, a text written past the host's buffer, a
// value outside its range (normalized values, plain values, values reported back), a saved
// state that does not read, a block the effect cannot process left with other than silence,
// or output that stays non-finite although the input has been finite
// (fuzzinput::FiniteInputTracker).
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "effect/plugin_state.h"
#include "tests/core/fuzz/fuzz_input.h"
#include "tests/vst3/vst3_test_host.h"
#include "vst3/vst3_link.h"
#include "vst3/vst3_parameters.h"

namespace {

using namespace vst3;
using fuzzinput::ByteReader;
using fuzzinput::fail;
using vst3params::kParameterCount;

constexpr uint32_t kLatencyInHighQuality = 16;

bool isNormalized(double v) { return v >= 0.0 && v <= 1.0; }  // false for NaN

// A stream over bytes from the input: raw, or a well-formed header followed by fuzzed
// records, handed out `chunk` bytes at a time and failing from `failAt` on.
void readStream(ByteReader& in, vst3test::Stream& stream) {
    const uint8_t kind = in.byte();
    if (kind & 1) {
        stream.bytes = in.bytes(in.u16() % 1024);
    } else {
        const uint8_t count = in.byte() % 20;
        stream.bytes = {'V', 'Q', 'F', 'Z', 1, 0, 0, 0, count, 0, 0, 0};
        for (uint8_t r = 0; r < count; ++r) {
            const uint32_t id = in.id(kParameterCount + 2);
            const double value = in.anyDouble();
            uint8_t record[12];
            std::memcpy(record, &id, 4);  // little-endian, as x86-64 is
            std::memcpy(record + 4, &value, 8);
            stream.bytes.insert(stream.bytes.end(), record, record + 12);
        }
        if (kind & 2) stream.bytes.resize(stream.bytes.size() - std::min<size_t>(stream.bytes.size(), in.byte() % 13));
    }
    const uint8_t chunk = in.byte(), failure = in.byte();
    if (chunk) stream.chunk = chunk;
    if (failure < 0x10) stream.failAt = size_t(failure) * 16;
}

// One block's audio buses, in memory of exactly the block's size in the declared sample size.
class Buses {
public:
    Buses(ByteReader& in, int32 frames, bool doubles) : frames_(frames > 0 ? frames : 0), doubles_(doubles) {
        for (AudioBusBuffers& bus : buses_) read(in, bus);
    }

    AudioBusBuffers* buses() { return buses_; }
    // Channel `c` of bus 0 as floats; null where there is none.
    float* channel(int32 c) {
        const AudioBusBuffers& bus = buses_[0];
        if (bus.numChannels <= c || !bus.channelBuffers32) return nullptr;
        return bus.channelBuffers32[c];
    }
    // Every sample of every channel of bus 0 is zero, in samples of `sampleBytes` bytes (a
    // sample size the interface does not define has no size; the plug-in takes 4 bytes).
    bool silent(size_t sampleBytes) const {
        const AudioBusBuffers& bus = buses_[0];
        if (!bus.channelBuffers32) return true;
        const size_t bytes = size_t(frames_) * sampleBytes;
        for (int32 c = 0; c < bus.numChannels; ++c) {
            const auto* p = reinterpret_cast<const uint8_t*>(bus.channelBuffers32[c]);
            for (size_t i = 0; p && i < bytes; ++i)
                if (p[i] != 0) return false;
        }
        return true;
    }
    void fill(ByteReader& in) {
        for (int32 c = 0; c < buses_[0].numChannels; ++c)
            if (float* x = channel(c)) fuzzinput::fillSignal(in, x, doubles_ ? 2 * size_t(frames_) : size_t(frames_));
    }
    void fillGarbage() {
        for (int32 c = 0; c < buses_[0].numChannels; ++c)
            if (float* x = channel(c)) fuzzinput::fillGarbage(x, doubles_ ? 2 * size_t(frames_) : size_t(frames_));
    }
    // Bus 0's channels become `other`'s (in-place processing).
    void share(Buses& other) {
        for (int32 c = 0; c < kMaxChannels; ++c) pointers_[0][c] = other.pointers_[0][c];
    }

private:
    static constexpr int32 kMaxChannels = 3;

    void read(ByteReader& in, AudioBusBuffers& bus) {
        const size_t index = static_cast<size_t>(&bus - buses_);
        const uint8_t shape = in.byte();
        bus.numChannels = (shape & 0x80) ? -1 : shape % (kMaxChannels + 1);
        bus.silenceFlags = (shape & 0x40) ? in.u64() : 0;
        bus.channelBuffers32 = (shape & 0x20) ? nullptr : pointers_[index];
        const uint8_t holes = (shape & 0x10) ? in.byte() : 0;  // bit c: channel pointer c is null
        for (int32 c = 0; c < kMaxChannels; ++c) {
            if (holes & (1u << c)) continue;
            memory_.emplace_back(new float[(doubles_ ? 2 : 1) * size_t(frames_) + 1]);
            pointers_[index][c] = memory_.back().get();
        }
    }

    int32 frames_;
    bool doubles_;
    AudioBusBuffers buses_[2] = {};
    float* pointers_[2][kMaxChannels] = {};
    std::vector<std::unique_ptr<float[]>> memory_;
};

class Host {
public:
    explicit Host(IPluginFactory* factory) : instance_(factory) {
        if (!instance_.ok()) fail("processor and controller not created");
        units_ = vst3test::query<IUnitInfo>(instance_.controller(), kIUnitInfoIid);
        if (!units_) fail("controller without IUnitInfo");
    }
    ~Host() {
        units_->release();
        if (processing_) instance_.processor()->setProcessing(0);
        if (active_) instance_.component()->setActive(0);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void step(ByteReader& in, size_t& framesLeft);

private:
    IComponent* component() { return instance_.component(); }
    IAudioProcessor* processor() { return instance_.processor(); }
    IEditController* controller() { return instance_.controller(); }

    void setup(ByteReader& in);
    void arrangements(ByteReader& in);
    void process(ByteReader& in, size_t& framesLeft);
    void readChanges(ByteReader& in, vst3test::ParameterChanges& changes, int32 frames);
    void loadState(ByteReader& in);
    void checkSavedState();
    void setParameter(ByteReader& in);
    void texts(ByteReader& in);
    void conversions(ByteReader& in);
    void queries(ByteReader& in);
    void message(ByteReader& in);
    void checkControllerValues();

    vst3test::Instance instance_;
    IUnitInfo* units_ = nullptr;
    bool active_ = false;
    bool processing_ = false;
    fuzzinput::FiniteInputTracker tracker_;
};

void Host::setup(ByteReader& in) {
    ProcessSetup s = {};
    s.processMode = in.byte() % 4;
    const uint8_t size = in.byte();
    s.symbolicSampleSize = size < 0xF0 ? size % 2 : static_cast<int32>(in.u32());
    s.maxSamplesPerBlock = static_cast<int32>(in.u32());
    s.sampleRate = in.sampleRate();
    FUZZ_TRACE("setupProcessing mode %d, size %d, max %d, rate %g\n", s.processMode, s.symbolicSampleSize,
               s.maxSamplesPerBlock, s.sampleRate);
    processor()->setupProcessing(s);
}

void Host::arrangements(ByteReader& in) {
    static const SpeakerArrangement kArrangements[] = {kSpeakerArrStereo, kSpeakerArrMono, kSpeakerArrEmpty, 7,
                                                       ~SpeakerArrangement(0)};
    SpeakerArrangement inputs[2], outputs[2];
    for (auto& a : inputs) a = kArrangements[in.byte() % 5];
    for (auto& a : outputs) a = kArrangements[in.byte() % 5];
    const uint8_t counts = in.byte();
    const int32 numIns = counts % 3, numOuts = (counts >> 2) % 3;
    const bool nullIns = counts & 0x10, nullOuts = counts & 0x20;
    const tresult r = processor()->setBusArrangements(nullIns ? nullptr : inputs, numIns, nullOuts ? nullptr : outputs,
                                                      numOuts);
    const bool stereo = !nullIns && !nullOuts && numIns == 1 && numOuts == 1 && inputs[0] == kSpeakerArrStereo &&
                        outputs[0] == kSpeakerArrStereo;
    if ((r == kResultTrue) != stereo) fail("setBusArrangements answered wrongly", r);
    for (int32 dir = 0; dir < 2; ++dir) {
        SpeakerArrangement arr = 0;
        if (processor()->getBusArrangement(dir, 0, arr) == kResultTrue && arr != kSpeakerArrStereo)
            fail("bus arrangement is not stereo", static_cast<long long>(arr));
    }
}

void Host::readChanges(ByteReader& in, vst3test::ParameterChanges& changes, int32 frames) {
    const uint8_t queues = in.byte() % 9;
    for (uint8_t q = 0; q < queues; ++q) {
        const ParamID id = in.id(kParameterCount + 3);
        const bool separate = (in.byte() & 1) != 0;
        const uint8_t points = in.byte() % 9;
        for (uint8_t p = 0; p < points; ++p) {
            const uint8_t timing = in.byte();
            const int32 offset = timing < 0xF0 ? static_cast<int32>((int64_t(timing) * (frames + 1)) / 0xF0)
                                               : static_cast<int32>(in.u32());
            changes.add(id, offset, in.anyDouble(), separate && p == 0);
        }
        int32 index = 0;
        if (points == 0) changes.addParameterData(id, index);  // a queue without points
    }
}

// One process call. Only a block of 32-bit samples with two output channels is processed;
// any other leaves the outputs silent.
void Host::process(ByteReader& in, size_t& framesLeft) {
    const uint8_t shape = in.byte();
    int32 frames = static_cast<int32>(fuzzinput::takeFrames(in.frames(), framesLeft));
    if (shape & 0x80) frames = (shape & 0x40) ? INT32_MIN : -static_cast<int32>(in.byte());
    const int32 sampleSize = (shape & 0x20) ? (shape & 0x10 ? static_cast<int32>(in.u32()) : kSample64) : kSample32;
    const bool doubles = sampleSize != kSample32;

    Buses inputs(in, frames, doubles), outputs(in, frames, doubles);
    const uint8_t layout = in.byte();
    if (layout & 1) outputs.share(inputs);
    inputs.fill(in);
    if (!(layout & 1)) outputs.fillGarbage();

    vst3test::ParameterChanges changes, reported;
    readChanges(in, changes, frames);
    ProcessData data = {};
    data.processMode = kRealtime;
    data.symbolicSampleSize = sampleSize;
    data.numSamples = frames;
    data.numInputs = (layout >> 1) % 3;
    data.numOutputs = (layout >> 3) % 3;
    data.inputs = (layout & 0x20) ? nullptr : inputs.buses();
    data.outputs = (layout & 0x40) ? nullptr : outputs.buses();
    data.inputParameterChanges = (layout & 0x80) ? nullptr : &changes;
    data.outputParameterChanges = (shape & 0x08) ? nullptr : &reported;

    const int32 n = frames > 0 ? frames : 0;
    const bool hasInput = data.inputs && data.numInputs > 0;
    const float* in0 = hasInput ? inputs.channel(0) : nullptr;
    const float* in1 = in0 ? inputs.channel(1) : nullptr;
    const bool ordinary = doubles || (fuzzinput::isOrdinaryAudio(in0, size_t(n)) && fuzzinput::isOrdinaryAudio(in1, size_t(n)));
    const bool hasOutput = data.outputs && data.numOutputs > 0;
    const bool canRun = !doubles && n > 0 && hasOutput && outputs.channel(0) && outputs.channel(1);
    FUZZ_TRACE("process %d samples, size %d, shape 0x%02x, layout 0x%02x\n", frames, sampleSize, shape, layout);

    if (processor()->process(data) != kResultOk) fail("process failed");
    if (canRun) tracker_.blockDone(ordinary, outputs.channel(0), outputs.channel(1), size_t(n));
    else if (hasOutput && n > 0 && !outputs.silent(sampleSize == kSample64 ? 8 : 4)) fail("a block the effect cannot process is not silent", frames);

    for (int32 q = 0; q < reported.getParameterCount(); ++q) {
        IParamValueQueue* queue = reported.getParameterData(q);
        if (queue->getParameterId() >= static_cast<ParamID>(kNumParams)) fail("reported a value of another parameter");
        for (int32 p = 0; p < queue->getPointCount(); ++p) {
            int32 offset = 0;
            double value = 0.0;
            queue->getPoint(p, offset, value);
            if (!isNormalized(value) || offset < 0 || (n > 0 && offset >= n)) fail("reported point out of range", offset);
        }
    }
}

void Host::loadState(ByteReader& in) {
    const uint8_t where = in.byte() % 3;
    vst3test::Stream stream;
    readStream(in, stream);
    FUZZ_TRACE("state of %zu bytes into %d\n", stream.bytes.size(), where);
    if (where == 0) component()->setState(&stream);
    else if (where == 1) controller()->setComponentState(&stream);
    else controller()->setState(&stream);
    checkControllerValues();
    checkSavedState();
}

// The processor's state always reads back, with every value in its range.
void Host::checkSavedState() {
    vst3test::Stream out;
    out.chunk = 7;
    if (component()->getState(&out) != kResultOk) fail("getState failed");
    pluginstate::Values values;
    if (!pluginstate::decode(out.bytes.data(), out.bytes.size(), values)) fail("saved state does not decode");
    controller()->getState(&out);
}

void Host::checkControllerValues() {
    for (ParamID id = 0; id < static_cast<ParamID>(kParameterCount); ++id)
        if (!isNormalized(controller()->getParamNormalized(id))) fail("controller value out of range, id", id);
}

void Host::setParameter(ByteReader& in) {
    const ParamID id = in.id(kParameterCount + 3);
    const double value = in.anyDouble();
    const double before = controller()->getParamNormalized(id);
    const tresult r = controller()->setParamNormalized(id, value);
    FUZZ_TRACE("setParamNormalized %u = %g: %d\n", id, value, r);
    if (r != kResultOk && controller()->getParamNormalized(id) != before) fail("refused value changed it, id", id);
    if (r == kResultOk && id >= static_cast<ParamID>(kParameterCount)) fail("accepted an unknown id", id);
    checkControllerValues();
}

void Host::texts(ByteReader& in) {
    const ParamID id = in.id(kParameterCount + 3);
    fuzzinput::GuardedText<char16> shown(128);
    if (controller()->getParamStringByValue(id, in.anyDouble(), shown.data()) == kResultOk)
        shown.terminatedLength("getParamStringByValue");
    else
        shown.checkGuard("getParamStringByValue");

    const uint8_t length = in.byte() % 80;
    std::vector<char16> typed(length + 1u, 0);
    for (uint8_t i = 0; i < length; ++i) {
        const uint8_t b = in.byte();
        typed[i] = static_cast<char16>(b < 0xF8 ? b : in.u16());  // mostly ASCII, sometimes any unit
    }
    double v = -1.0;
    if (controller()->getParamValueByString(id, typed.data(), v) == kResultOk && !isNormalized(v))
        fail("typed text read as a value out of range, id", id);
}

void Host::conversions(ByteReader& in) {
    const ParamID id = in.id(kParameterCount + 3);
    const double value = in.anyDouble();
    const double plain = controller()->normalizedParamToPlain(id, value);
    const double normalized = controller()->plainParamToNormalized(id, value);
    if (!vst3params::isKnownParam(id)) return;
    if (!(plain >= vst3params::plainMinimum(id) && plain <= vst3params::plainMaximum(id)))
        fail("plain value out of range, id", id);
    if (!isNormalized(normalized)) fail("normalized value out of range, id", id);
}

void Host::queries(ByteReader& in) {
    const int32 index = static_cast<int32>(in.id(kParameterCount + 3) - 1u);
    const uint32 latency = processor()->getLatencySamples();
    if (latency != 0 && latency != kLatencyInHighQuality) fail("latency neither 0 nor the quality mode's", latency);
    processor()->getTailSamples();
    processor()->canProcessSampleSize(index);
    BusInfo bus;
    component()->getBusInfo(index % 3, (index >> 2) % 3, index % 2, bus);
    component()->activateBus(index % 3, index % 2, index / 4, index & 8);
    vst3::ParameterInfo info;
    if (controller()->getParameterInfo(index, info) == kResultOk) {
        if (!isNormalized(info.defaultNormalizedValue)) fail("default out of range, index", index);
        for (const String128* text : {&info.title, &info.shortTitle, &info.units})
            if (std::find(*text, *text + 128, char16(0)) == *text + 128) fail("parameter text without end", index);
    }
    fuzzinput::GuardedText<char16> name(128);
    if (units_->getProgramName(in.byte() % 3, index, name.data()) == kResultOk) name.terminatedLength("getProgramName");
    else name.checkGuard("getProgramName");
}

// A message to the processor, as a host's proxy may deliver any: the quality message or
// another id, with the attribute or without it, any number, or none at all. The latency
// stays one of the two modes'.
void Host::message(ByteReader& in) {
    IConnectionPoint* point = vst3test::query<IConnectionPoint>(component(), kIConnectionPointIid);
    if (!point) fail("the processor offers no connection point");
    static const char* const kIds[] = {vst3link::kQualityMessage, "", "VelquardFuzzQualit", "Other"};
    const uint8_t kind = in.byte();
    vst3test::Message m;
    m.setMessageID(kIds[kind % 4]);
    if (kind & 4) m.attributes.setInt(vst3link::kQualityOn, static_cast<int64>(in.u16()) - 32768);
    const tresult r = point->notify(kind & 8 ? nullptr : &m);
    FUZZ_TRACE("notify kind %u: %d\n", kind, r);
    point->release();
    const uint32 latency = processor()->getLatencySamples();
    if (latency != 0 && latency != kLatencyInHighQuality) fail("latency neither 0 nor the quality mode's", latency);
}

enum CallKind {
    kSetup,
    kArrangements,
    kActive,
    kProcessing,
    kProcess,
    kProcessAgain,  // processing is what most inputs should mostly do
    kLoadState,
    kSaveState,
    kSetParameter,
    kTexts,
    kConversions,
    kQueries,
    kReinitialize,
    kMessage,
    kNumCallKinds
};

void Host::step(ByteReader& in, size_t& framesLeft) {
    switch (static_cast<CallKind>(in.byte() % kNumCallKinds)) {
        case kSetup: setup(in); break;
        case kArrangements: arrangements(in); break;
        case kActive:
            active_ = (in.byte() & 1) != 0;
            FUZZ_TRACE("setActive %d\n", active_);
            if (component()->setActive(active_) != kResultOk) fail("setActive failed");
            break;
        case kProcessing:
            processing_ = (in.byte() & 1) != 0;
            FUZZ_TRACE("setProcessing %d\n", processing_);
            processor()->setProcessing(processing_);
            break;
        case kProcess:
        case kProcessAgain: process(in, framesLeft); break;
        case kLoadState: loadState(in); break;
        case kSaveState: checkSavedState(); break;
        case kSetParameter: setParameter(in); break;
        case kTexts: texts(in); break;
        case kConversions: conversions(in); break;
        case kQueries: queries(in); break;
        case kReinitialize:
            FUZZ_TRACE("terminate, initialize\n");
            component()->terminate();
            component()->initialize(&instance_.context);
            active_ = false;
            break;
        case kMessage: message(in); break;
        default: break;
    }
}

}  // namespace

extern "C" vst3::IPluginFactory* VST3_CALL GetPluginFactory();
extern "C" bool ModuleEntry(void*);
extern "C" bool ModuleExit();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    if (!ModuleEntry(nullptr)) fail("module entry failed");
    vst3::IPluginFactory* factory = GetPluginFactory();
    {
        Host host(factory);
        size_t framesLeft = fuzzinput::kFrameBudget;
        for (int calls = 0; !in.done() && calls < 256; ++calls) host.step(in, framesLeft);
    }
    factory->release();
    if (!ModuleExit()) fail("module exit failed");
    return 0;
}
