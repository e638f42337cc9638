// A small VST 3 host for the tests: loads the module (dlopen or LoadLibrary) with its entry
// and exit calls, and offers the host objects a plug-in meets (host context, component
// handler with counters, streams with chunk limits and failures, parameter changes at
// sample offsets) and an instance wrapper: processor and controller created, initialised
// and connected to the handler, stereo float blocks processed, states saved and loaded.
// Standard C++ only, so that the same code can run natively and under Wine.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vst3/vst3_abi.h"
#include "vst3/vst3_ids.h"

namespace vst3test {

using namespace vst3;

// Host objects live on the test's stack: references are counted, never freed.
template <class Interface>
class HostObject : public Interface {
public:
    // Answers for FUnknown and for the one id the subclass names, handing out this object with one
    // more reference for the caller; any other id nulls *obj and returns kNoInterface, and a null
    // obj returns kInvalidArgument without touching anything.
    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (sameUid(iid, kFUnknownIid) || sameUid(iid, interfaceId())) {
            *obj = static_cast<Interface*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // References are only counted: reaching zero deletes nothing, so a test can read refs to check
    // that the plug-in's addRef and release calls balance.
    uint32 VST3_CALL addRef() override { return static_cast<uint32>(++refs); }
    uint32 VST3_CALL release() override { return static_cast<uint32>(--refs); }
    // Starts at 1 for the owner's own reference, so a balanced plug-in leaves it at 1.
    int refs = 1;

protected:
    // Each subclass names the single interface id it answers besides FUnknown.
    virtual const Uid& interfaceId() const = 0;
};

// A message's attributes: whole numbers only, which is all the plug-in sends.
class AttributeList : public HostObject<IAttributeList> {
public:
    // A null id is rejected; the same id set twice keeps the last value, and the map holds its own
    // copy of the id's text.
    tresult VST3_CALL setInt(AttrID id, int64 value) override {
        if (!id) return kInvalidArgument;
        ints[id] = value;
        return kResultOk;
    }
    tresult VST3_CALL getInt(AttrID id, int64& value) override {
        // A null id counts as not found; on kResultFalse `value` keeps whatever the caller put in
        // it.
        const auto found = id ? ints.find(id) : ints.end();
        if (found == ints.end()) return kResultFalse;
        value = found->second;
        return kResultOk;
    }
    // Every other attribute kind reports kNotImplemented, so a plug-in that tries one sees the
    // call fail.
    tresult VST3_CALL setFloat(AttrID, double) override { return kNotImplemented; }
    tresult VST3_CALL getFloat(AttrID, double&) override { return kNotImplemented; }
    tresult VST3_CALL setString(AttrID, const TChar*) override { return kNotImplemented; }
    tresult VST3_CALL getString(AttrID, TChar*, uint32) override { return kNotImplemented; }
    tresult VST3_CALL setBinary(AttrID, const void*, uint32) override { return kNotImplemented; }
    tresult VST3_CALL getBinary(AttrID, const void*&, uint32&) override { return kNotImplemented; }
    std::map<std::string, int64> ints;

private:
    const Uid& interfaceId() const override { return kIAttributeListIid; }
};

// The id is copied into a std::string, so getMessageID's pointer stays valid until the next
// setMessageID or the message's destruction; the attributes are handed out by address with no
// reference added.
class Message : public HostObject<IMessage> {
public:
    FIDString VST3_CALL getMessageID() override { return id.c_str(); }
    // A null id is stored as an empty string.
    void VST3_CALL setMessageID(FIDString value) override { id = value ? value : ""; }
    IAttributeList* VST3_CALL getAttributes() override { return &attributes; }
    std::string id;
    AttributeList attributes;

private:
    const Uid& interfaceId() const override { return kIMessageIid; }
};

// The host application; makes messages when `makesMessages` (the context owns them).
class HostContext : public HostObject<IHostApplication> {
public:
    tresult VST3_CALL getName(String128 name) override {
        const char text[] = "velquard test host";
        // Copies the terminating null too, widening each char to char16; the text must fit the 128
        // units of String128.
        for (std::size_t i = 0; i < sizeof text; ++i) name[i] = static_cast<char16>(text[i]);
        return kResultOk;
    }
    // Only when makesMessages is set and both cid and iid are the IMessage id; anything else
    // returns kNotImplemented with *obj already null.
    tresult VST3_CALL createInstance(TUID cid, TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        if (!makesMessages || !cid || !iid || !sameUid(cid, kIMessageIid) || !sameUid(iid, kIMessageIid))
            return kNotImplemented;
        // Each message is kept in `messages` for the context's lifetime, so a test can inspect all
        // the plug-in created; the plug-in's release only lowers the count, and the unique_ptr
        // keeps each address fixed as the vector grows.
        messages.push_back(std::make_unique<Message>());
        *obj = static_cast<IMessage*>(messages.back().get());
        return kResultOk;
    }
    bool makesMessages = false;
    std::vector<std::unique_ptr<Message>> messages;

private:
    const Uid& interfaceId() const override { return kIHostApplicationIid; }
};

// Records every call in order so a test can check what the controller reported.
class ComponentHandler : public HostObject<IComponentHandler> {
public:
    tresult VST3_CALL beginEdit(ParamID id) override {
        // A one-change gesture shows as three entries of one id: 'b', then 'p' with the value,
        // then 'e'; 'b' and 'e' store 0.
        edits.push_back({'b', id, 0.0});
        return kResultOk;
    }
    tresult VST3_CALL performEdit(ParamID id, ParamValue v) override {
        edits.push_back({'p', id, v});
        return kResultOk;
    }
    tresult VST3_CALL endEdit(ParamID id) override {
        edits.push_back({'e', id, 0.0});
        return kResultOk;
    }
    tresult VST3_CALL restartComponent(int32 flags) override {
        // The flags are recorded before onRestart runs, so the callback already finds its own call
        // in `restarts`.
        restarts.push_back(flags);
        if (onRestart) onRestart(flags);
        return kResultOk;
    }
    // What the host does when asked to restart, as it is asked (some hosts read the latency
    // right there).
    std::function<void(int32)> onRestart;
    struct Edit {
        char kind;
        ParamID id;
        double value;
    };
    std::vector<Edit> edits;
    std::vector<int32> restarts;

private:
    const Uid& interfaceId() const override { return kIComponentHandlerIid; }
};

// Bytes with a position; each call moves at most `chunk` bytes and stops at `failAt`, from
// where every call fails. Reading past the end is a short read, as hosts' streams do it.
class Stream : public HostObject<IBStream> {
public:
    Stream() = default;
    explicit Stream(std::vector<uint8_t> content) : bytes(std::move(content)) {}

    tresult VST3_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        if (numBytesRead) *numBytesRead = 0;
        // Once the position reaches failAt every call fails with a zero count, even before the
        // arguments are checked.
        if (position >= failAt) return kResultFalse;
        if (numBytes < 0 || !buffer) return kInvalidArgument;
        // n is the bytes left, clipped by the request, by chunk and by the distance to failAt.
        // With 10 bytes, position 4, chunk 3, failAt 6 and 8 asked: 6 left, then 6, then 3, then
        // 2, so 2 are read, position becomes 6 and the next call fails.
        std::size_t n = position < bytes.size() ? bytes.size() - position : 0;
        if (n > static_cast<std::size_t>(numBytes)) n = static_cast<std::size_t>(numBytes);
        if (n > chunk) n = chunk;
        if (n > failAt - position) n = failAt - position;
        // A position at or past the end gives n = 0 and still kResultOk, a zero-length read.
        if (n > 0) std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        if (numBytesRead) *numBytesRead = static_cast<int32>(n);
        return kResultOk;
    }
    tresult VST3_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
        if (numBytesWritten) *numBytesWritten = 0;
        if (position >= failAt) return kResultFalse;
        if (numBytes < 0 || !buffer) return kInvalidArgument;
        std::size_t n = static_cast<std::size_t>(numBytes);
        if (n > chunk) n = chunk;
        if (n > failAt - position) n = failAt - position;
        // Growing with resize zero-fills any gap left by a seek past the end before the new bytes
        // land.
        if (bytes.size() < position + n) bytes.resize(position + n);
        std::memcpy(bytes.data() + position, buffer, n);
        position += n;
        if (numBytesWritten) *numBytesWritten = static_cast<int32>(n);
        return kResultOk;
    }
    tresult VST3_CALL seek(int64 pos, int32 mode, int64* result) override {
        // Any mode other than set or current counts from the end: with 10 bytes, kIBSeekEnd and
        // pos -4 give position 6.
        int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? int64(position) : int64(bytes.size());
        // Only a negative target is rejected; a position past the end is allowed, and only
        // successful seeks are counted.
        if (base + pos < 0) return kInvalidArgument;
        position = static_cast<std::size_t>(base + pos);
        if (result) *result = int64(position);
        ++seeks;
        return kResultOk;
    }
    tresult VST3_CALL tell(int64* pos) override {
        if (pos) *pos = int64(position);
        return kResultOk;
    }

    std::vector<uint8_t> bytes;
    std::size_t position = 0;
    // SIZE_MAX in chunk or failAt means no limit.
    std::size_t chunk = SIZE_MAX;
    std::size_t failAt = SIZE_MAX;
    int seeks = 0;

private:
    const Uid& interfaceId() const override { return kIBStreamIid; }
};

class ValueQueue : public HostObject<IParamValueQueue> {
public:
    explicit ValueQueue(ParamID id) : id_(id) {}
    ParamID VST3_CALL getParameterId() override { return id_; }
    int32 VST3_CALL getPointCount() override { return static_cast<int32>(points.size()); }
    // Each successful read is counted in `reads`, which ParameterChanges::unreadPoints compares
    // with the point count.
    tresult VST3_CALL getPoint(int32 index, int32& offset, ParamValue& value) override {
        if (index < 0 || static_cast<std::size_t>(index) >= points.size()) return kResultFalse;
        ++reads;
        offset = points[static_cast<std::size_t>(index)].first;
        value = points[static_cast<std::size_t>(index)].second;
        return kResultOk;
    }
    // Appends without checking time order; index is where the new point lands.
    tresult VST3_CALL addPoint(int32 offset, ParamValue value, int32& index) override {
        index = getPointCount();
        points.push_back({offset, value});
        return kResultOk;
    }
    ParamID id() const { return id_; }
    std::vector<std::pair<int32, double>> points;
    int reads = 0;

private:
    const Uid& interfaceId() const override { return kIParamValueQueueIid; }
    ParamID id_;
};

// One block's parameter changes: one queue per parameter, points in time order.
class ParameterChanges : public HostObject<IParameterChanges> {
public:
    // addParameterData hands out pointers into queues_; with this reserve they stay valid until a
    // 65th queue forces the vector to reallocate.
    ParameterChanges() { queues_.reserve(64); }
    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;

    int32 VST3_CALL getParameterCount() override { return static_cast<int32>(queues_.size()); }
    // An index out of range gives null.
    IParamValueQueue* VST3_CALL getParameterData(int32 index) override {
        return index >= 0 && index < getParameterCount() ? &queues_[static_cast<std::size_t>(index)] : nullptr;
    }
    // Returns the first queue with this id, or appends a new one; index is set either way.
    IParamValueQueue* VST3_CALL addParameterData(const ParamID& id, int32& index) override {
        for (std::size_t i = 0; i < queues_.size(); ++i) {
            if (queues_[i].getParameterId() == id) {
                index = static_cast<int32>(i);
                return &queues_[i];
            }
        }
        index = static_cast<int32>(queues_.size());
        queues_.emplace_back(id);
        return &queues_.back();
    }
    // A point for `id`, in its own queue (a second queue for the same id when `separate`).
    void add(ParamID id, int32 offset, double value, bool separate = false) {
        // A separate queue is appended even when one for the id exists; addParameterData and
        // pointsOf then only find the first. add(5, 0, 0.1) then add(5, 10, 0.2, true) gives
        // queueCount() 2 and pointsOf(5) {(0, 0.1)}.
        if (separate) {
            queues_.emplace_back(id);
            queues_.back().points.push_back({offset, value});
            return;
        }
        int32 index = 0;
        addParameterData(id, index);
        queues_[static_cast<std::size_t>(index)].points.push_back({offset, value});
    }
    bool empty() const { return queues_.empty(); }
    // The points of `id`'s queue; empty when there is none.
    std::vector<std::pair<int32, double>> pointsOf(ParamID id) const {
        for (const ValueQueue& q : queues_) {
            if (q.id() == id) return q.points;
        }
        return {};
    }
    std::size_t queueCount() const { return queues_.size(); }
    int unreadPoints() const {
        int unread = 0;
        // Counts points minus reads per queue, so a point read twice counts twice and the sum can
        // go negative: a queue with 2 points read 3 times gives -1.
        for (const ValueQueue& q : queues_) unread += static_cast<int>(q.points.size()) - q.reads;
        return unread;
    }

private:
    const Uid& interfaceId() const override { return kIParameterChangesIid; }
    std::vector<ValueQueue> queues_;
};

// The module: loaded, entered, its factory; left and unloaded on destruction.
class Module {
public:
    // A failed load leaves every pointer null, so entryPointsFound is false; the cast through
    // void* turns the loader's symbol type into the function pointer type.
    explicit Module(const char* path) {
#ifdef _WIN32
        handle_ = LoadLibraryA(path);
        if (!handle_) return;
        getFactory_ = reinterpret_cast<GetFactory>(reinterpret_cast<void*>(GetProcAddress(handle_, "GetPluginFactory")));
        enter_ = reinterpret_cast<InitDllProc>(reinterpret_cast<void*>(GetProcAddress(handle_, "InitDll")));
        exit_ = reinterpret_cast<ExitProc>(reinterpret_cast<void*>(GetProcAddress(handle_, "ExitDll")));
#else
        handle_ = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
        if (!handle_) return;
        getFactory_ = reinterpret_cast<GetFactory>(dlsym(handle_, "GetPluginFactory"));
        entry_ = reinterpret_cast<EntryProc>(dlsym(handle_, "ModuleEntry"));
        exit_ = reinterpret_cast<ExitProc>(dlsym(handle_, "ModuleExit"));
#endif
    }
    ~Module() {
        // close runs first so the factory is released and the exit call made while the module's
        // code is still loaded.
        close();
#ifdef _WIN32
        if (handle_) FreeLibrary(handle_);
#else
        if (handle_) dlclose(handle_);
#endif
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool entryPointsFound() const {
#ifdef _WIN32
        return getFactory_ && enter_ && exit_;
#else
        return getFactory_ && entry_ && exit_;
#endif
    }
    bool enter() {
#ifdef _WIN32
        return enter_ && enter_();
#else
        // ModuleEntry is given the library handle.
        return entry_ && entry_(handle_);
#endif
    }
    bool leave() { return exit_ && exit_(); }
    IPluginFactory* getFactory() { return getFactory_ ? getFactory_() : nullptr; }

    // Entry and the factory, as a host's loader does it; null when either fails.
    IPluginFactory* open() {
        // Later calls return the cached factory without entering again.
        if (factory_) return factory_;
        if (!entryPointsFound() || !enter()) return nullptr;
        // Set before the factory is fetched, so close still makes the exit call when the factory
        // comes back null.
        entered_ = true;
        factory_ = getFactory();
        return factory_;
    }
    void close() {
        // The factory is released before the module's exit call.
        if (factory_) factory_->release();
        factory_ = nullptr;
        if (entered_) leave();
        entered_ = false;
    }

private:
    using GetFactory = IPluginFactory*(VST3_CALL*)();
    using EntryProc = bool (*)(void*);
    using InitDllProc = bool (*)();
    using ExitProc = bool (*)();
#ifdef _WIN32
    HMODULE handle_ = nullptr;
    InitDllProc enter_ = nullptr;
#else
    void* handle_ = nullptr;
    EntryProc entry_ = nullptr;
#endif
    GetFactory getFactory_ = nullptr;
    ExitProc exit_ = nullptr;
    IPluginFactory* factory_ = nullptr;
    bool entered_ = false;
};

template <class Interface>
Interface* query(FUnknown* object, const Uid& iid) {
    void* obj = nullptr;
    // On success the pointer carries the reference queryInterface added; the caller must release
    // it.
    if (!object || object->queryInterface(iid.bytes, &obj) != kResultOk) return nullptr;
    return static_cast<Interface*>(obj);
}

struct Stereo {
    std::vector<float> left, right;
};

// One effect as a host holds it: processor and controller initialised with the host's
// context, the controller given the handler; torn down in the host's order. A `connected`
// instance's host makes messages and connects the two through IConnectionPoint, as most
// hosts do.
class Instance {
public:
    explicit Instance(IPluginFactory* factory, bool connected = false) {
        // A failure at any step leaves the later pointers null and ok() false; the destructor
        // releases whatever was made.
        if (!factory) return;
        context.makesMessages = connected;
        void* obj = nullptr;
        if (factory->createInstance(vst3ids::kProcessorCid.bytes, kIComponentIid.bytes, &obj) != kResultOk) return;
        component_ = static_cast<IComponent*>(obj);
        // The processor is a second reference on the same object, released on its own in the
        // destructor.
        processor_ = query<IAudioProcessor>(component_, kIAudioProcessorIid);
        TUID controllerId = {};
        obj = nullptr;
        // The controller is made only after the component initialises and names its controller
        // class, then gets the same context and the handler.
        if (component_->initialize(&context) == kResultOk && component_->getControllerClassId(controllerId) == kResultOk &&
            factory->createInstance(controllerId, kIEditControllerIid.bytes, &obj) == kResultOk) {
            controller_ = static_cast<IEditController*>(obj);
            controller_->initialize(&context);
            controller_->setComponentHandler(&handler);
        }
        // Each point is connected to the other, both directions, only when both interfaces exist.
        if (connected && controller_) {
            componentPoint_ = query<IConnectionPoint>(component_, kIConnectionPointIid);
            controllerPoint_ = query<IConnectionPoint>(controller_, kIConnectionPointIid);
            if (componentPoint_ && controllerPoint_) {
                componentPoint_->connect(controllerPoint_);
                controllerPoint_->connect(componentPoint_);
            }
        }
    }
    ~Instance() {
        // Teardown runs disconnection, the points' references, stop and the processor, then the
        // component's and the controller's terminate and release; context and handler are members,
        // so they outlive all of it.
        if (componentPoint_ && controllerPoint_) {
            componentPoint_->disconnect(controllerPoint_);
            controllerPoint_->disconnect(componentPoint_);
        }
        if (componentPoint_) componentPoint_->release();
        if (controllerPoint_) controllerPoint_->release();
        if (processor_) {
            stop();
            processor_->release();
        }
        if (component_) {
            component_->terminate();
            component_->release();
        }
        if (controller_) {
            controller_->terminate();
            controller_->release();
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ok() const { return component_ && processor_ && controller_; }
    IComponent* component() { return component_; }
    IAudioProcessor* processor() { return processor_; }
    IEditController* controller() { return controller_; }

    // The host's set-up and start: stereo buses, 32-bit samples, the rate, active, processing.
    bool start(double rate, int32 maxBlock = 4096) {
        SpeakerArrangement stereo = kSpeakerArrStereo, stereoOut = kSpeakerArrStereo;
        ProcessSetup setup = {kRealtime, kSample32, maxBlock, rate};
        const bool ok = component_->activateBus(kAudio, kInput, 0, 1) == kResultOk &&
                        component_->activateBus(kAudio, kOutput, 0, 1) == kResultOk &&
                        processor_->setBusArrangements(&stereo, 1, &stereoOut, 1) == kResultTrue &&
                        processor_->setupProcessing(setup) == kResultOk && component_->setActive(1) == kResultOk &&
                        processor_->setProcessing(1) == kResultOk;
        // Set even when a step failed, so stop and the destructor still call setProcessing(0) and
        // setActive(0).
        active_ = true;
        return ok;
    }
    void stop() {
        if (!active_) return;
        processor_->setProcessing(0);
        component_->setActive(0);
        active_ = false;
    }

    // One block; in0 null for no input bus; the outputs may be the inputs.
    tresult process(const float* in0, const float* in1, float* out0, float* out1, int32 frames,
                    ParameterChanges* changes = nullptr, uint64 inputSilence = 0, ParameterChanges* reported = nullptr) {
        // The inputs become non-const only to fit channelBuffers32.
        float* inputs[2] = {const_cast<float*>(in0), const_cast<float*>(in1)};
        float* outputs[2] = {out0, out1};
        AudioBusBuffers input = {};
        input.numChannels = 2;
        input.silenceFlags = inputSilence;
        input.channelBuffers32 = inputs;
        AudioBusBuffers output = {};
        output.numChannels = 2;
        output.silenceFlags = 3;  // stale, as a host may leave it
        output.channelBuffers32 = outputs;
        ProcessData data = {};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        // With in0 null there is no input bus and in1 is not used.
        data.numInputs = in0 ? 1 : 0;
        data.numOutputs = 1;
        data.inputs = in0 ? &input : nullptr;
        data.outputs = &output;
        data.inputParameterChanges = changes;
        data.outputParameterChanges = reported;
        const tresult result = processor_->process(data);
        // Whatever flags the plug-in left, so a test can check it replaced the stale 3.
        outputSilence = output.silenceFlags;
        return result;
    }
    uint64 outputSilence = 0;

    // A parameter flush: no samples, no buffers.
    tresult flush(ParameterChanges& changes, ParameterChanges* reported = nullptr) {
        // Zero samples, no buses, and processMode 0 from the zero fill.
        ProcessData data = {};
        data.symbolicSampleSize = kSample32;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = reported;
        return processor_->process(data);
    }

    // The whole signal in blocks of `block` frames.
    Stereo render(const std::vector<float>& left, const std::vector<float>& right, int32 block) {
        // right must be at least as long as left, and block must be positive or the loop never
        // advances; 1000 frames in blocks of 256 are processed as 256, 256, 256 and 232, each
        // result ignored.
        Stereo out{std::vector<float>(left.size()), std::vector<float>(left.size())};
        for (std::size_t start = 0; start < left.size(); start += static_cast<std::size_t>(block)) {
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(block), left.size() - start);
            process(&left[start], &right[start], &out.left[start], &out.right[start], static_cast<int32>(n));
        }
        return out;
    }

    std::vector<uint8_t> save(std::size_t chunk = SIZE_MAX) {
        Stream s;
        // A small chunk makes the plug-in write its state in pieces; on failure the empty result
        // looks the same as an empty state.
        s.chunk = chunk;
        return component_->getState(&s) == kResultOk ? s.bytes : std::vector<uint8_t>();
    }
    // The component's load, then the controller's, as a host loads a project.
    bool load(const std::vector<uint8_t>& bytes, std::size_t chunk = SIZE_MAX) {
        // Each side reads its own stream from position 0, so the controller sees the whole state
        // however far the component read; both calls are made even when the first fails.
        Stream a(bytes), b(bytes);
        a.chunk = b.chunk = chunk;
        const bool component = component_->setState(&a) == kResultOk;
        const bool controller = controller_->setComponentState(&b) == kResultOk;
        return component && controller;
    }

    // Public so tests can set onRestart and makesMessages or read edits, restarts and messages.
    HostContext context;
    ComponentHandler handler;

private:
    IComponent* component_ = nullptr;
    IAudioProcessor* processor_ = nullptr;
    IEditController* controller_ = nullptr;
    IConnectionPoint* componentPoint_ = nullptr;
    IConnectionPoint* controllerPoint_ = nullptr;
    bool active_ = false;
};

}  // namespace vst3test
