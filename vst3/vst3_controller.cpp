// The effect's VST 3 edit controller: parameter descriptions, texts and the controller's
// own copy of the normalized values (the processor keeps its own; the host syncs them),
// the factory programs as one program list of the root unit, and the editor's views, whose
// gestures reach the host as edits.
#include "vst3_controller.h"

#include <atomic>
#include <cstring>
#include <new>

#include "effect/plain_parameters.h"
#include "vst3_editor.h"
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
using vst3params::kProgramListId;
using vst3params::kQualityId;

// The capacity of a String128 in UTF-16 units, passed to every toUtf16 call that fills a String128
// or an info struct's name or title.
constexpr std::size_t kStringUnits = 128;

// Every parameter is automatable. Bypass also carries the bypass flag, the program carries the
// list and program-change flags, and kMethod and kQualityId are shown as lists of their steps.
int32 flagsOf(ParamID id) {
    using Info = vst3::ParameterInfo;
    if (id == kBypassId) return Info::kCanAutomate | Info::kIsBypass;
    if (id == kProgramId) return Info::kCanAutomate | Info::kIsList | Info::kIsProgramChange;
    if (id == kMethod || id == kQualityId) return Info::kCanAutomate | Info::kIsList;
    return Info::kCanAutomate;
}

class FuzzController final : public IEditController, public IUnitInfo, public IConnectionPoint, private EditorHost {
public:
    // Parameter ids equal the indices of values_, so each slot starts at its parameter's default
    // normalized value.
    FuzzController() {
        for (int i = 0; i < kParameterCount; ++i) values_[i].store(vst3params::defaultNormalized(ParamID(i)));
    }

    // FUnknown
    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override {
        // The static_casts matter because each interface base has its own FUnknown, and each lives
        // at a different address inside the object. FUnknown and IPluginBase are answered with the
        // IEditController pointer.
        if (!obj) return kInvalidArgument;
        if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPluginBaseIid) || sameUid(iid, kIEditControllerIid))
            return vst3obj::handOut(static_cast<IEditController*>(this), obj);
        if (sameUid(iid, kIUnitInfoIid)) return vst3obj::handOut(static_cast<IUnitInfo*>(this), obj);
        if (sameUid(iid, kIConnectionPointIid)) return vst3obj::handOut(static_cast<IConnectionPoint*>(this), obj);
        return vst3obj::noInterface(obj);
    }
    uint32 VST3_CALL addRef() override { return refs_.add(); }
    // The object deletes itself when the last reference goes, and it returns the count that is
    // left.
    uint32 VST3_CALL release() override {
        const uint32 left = refs_.drop();
        if (left == 0) delete this;
        return left;
    }

    // IPluginBase
    tresult VST3_CALL initialize(FUnknown* context) override {
        // A second initialize without a terminate in between is refused, so host_ is never
        // overwritten while it is held.
        if (initialized_) return kResultFalse;
        initialized_ = true;
        host_ = vst3link::hostApplication(context);
        return kResultOk;
    }
    // Handler, peer and host reference are all given up here, and initialized_ is cleared, so a
    // later initialize is accepted again.
    tresult VST3_CALL terminate() override {
        setComponentHandler(nullptr);
        peer_.drop();
        if (host_) host_->release();
        host_ = nullptr;
        initialized_ = false;
        return kResultOk;
    }

    // IConnectionPoint: the processor, told of quality switches (vst3_link.h); it sends
    // nothing back.
    tresult VST3_CALL connect(IConnectionPoint* other) override { return peer_.connect(other); }
    tresult VST3_CALL disconnect(IConnectionPoint* other) override { return peer_.disconnect(other); }
    // The processor sends nothing, so every incoming message is declined.
    tresult VST3_CALL notify(IMessage*) override { return kResultFalse; }

    // IEditController
    tresult VST3_CALL setComponentState(IBStream* state) override;
    // The controller has no state of its own.
    tresult VST3_CALL setState(IBStream*) override { return kResultOk; }
    tresult VST3_CALL getState(IBStream*) override { return kResultOk; }
    int32 VST3_CALL getParameterCount() override { return kParameterCount; }
    tresult VST3_CALL getParameterInfo(int32 paramIndex, vst3::ParameterInfo& info) override;
    tresult VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override {
        char text[64];
        // Unknown ids and values that displayText cannot format fail here, before anything is
        // written into string.
        if (!string || !vst3text::displayText(id, valueNormalized, text)) return kResultFalse;
        vst3text::toUtf16(text, string, kStringUnits);
        return kResultOk;
    }
    tresult VST3_CALL getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override {
        char text[64];
        double v = 0.0;
        // The UTF-16 text is narrowed into a 64-byte buffer first. A conversion failure or an
        // unparsable text leaves valueNormalized untouched.
        if (!vst3text::fromUtf16(string, text, sizeof text) || !vst3text::normalizedFromText(id, text, &v))
            return kResultFalse;
        valueNormalized = v;
        return kResultOk;
    }
    ParamValue VST3_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override {
        // An unknown id gives 0.0 instead of failing, because the interface has no way to return
        // an error.
        return vst3params::isKnownParam(id) ? vst3params::plainFromNormalized(id, valueNormalized) : 0.0;
    }
    ParamValue VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) override {
        return vst3params::isKnownParam(id) ? vst3params::normalizedFromPlain(id, plainValue) : 0.0;
    }
    ParamValue VST3_CALL getParamNormalized(ParamID id) override {
        // The isKnownParam check is what keeps id inside values_.
        return vst3params::isKnownParam(id) ? values_[id].load() : 0.0;
    }
    tresult VST3_CALL setParamNormalized(ParamID id, ParamValue value) override;
    tresult VST3_CALL setComponentHandler(IComponentHandler* handler) override {
        // Setting the same handler again returns early, so its reference count is unchanged. The
        // new handler is referenced before the old one is released.
        if (handler == handler_) return kResultOk;
        if (handler) handler->addRef();
        if (handler_) handler_->release();
        handler_ = handler;
        return kResultOk;
    }
    IPlugView* VST3_CALL createView(FIDString name) override {
        if (!name || std::strcmp(name, kEditorViewType) != 0) return nullptr;
        // The controller serves as the view's EditorHost, and it is also passed as the owner the
        // view keeps referenced while it lives.
        return createFuzzEditorView(*this, static_cast<IEditController*>(this));
    }

    // IUnitInfo: the root unit and its factory programs.
    int32 VST3_CALL getUnitCount() override { return 1; }
    tresult VST3_CALL getUnitInfo(int32 unitIndex, UnitInfo& info) override {
        if (unitIndex != 0) return kInvalidArgument;
        // Zeroing first leaves every field not set below, including the rest of each name, empty.
        std::memset(&info, 0, sizeof info);
        info.id = kRootUnitId;
        info.parentUnitId = kNoParentUnitId;
        vst3text::toUtf16("Root", info.name, kStringUnits);
        // This ties the root unit to the single program list below.
        info.programListId = kProgramListId;
        return kResultOk;
    }
    int32 VST3_CALL getProgramListCount() override { return 1; }
    tresult VST3_CALL getProgramListInfo(int32 listIndex, ProgramListInfo& info) override {
        if (listIndex != 0) return kInvalidArgument;
        std::memset(&info, 0, sizeof info);
        info.id = kProgramListId;
        vst3text::toUtf16("Factory Presets", info.name, kStringUnits);
        info.programCount = kNumFactoryPrograms;
        return kResultOk;
    }
    tresult VST3_CALL getProgramName(ProgramListID listId, int32 programIndex, String128 name) override {
        // Valid indices run from 0 to kLastProgram inclusive, and they index kFactoryPrograms
        // directly.
        if (listId != kProgramListId || programIndex < 0 || programIndex > kLastProgram || !name)
            return kInvalidArgument;
        vst3text::toUtf16(kFactoryPrograms[programIndex].name, name, kStringUnits);
        return kResultOk;
    }
    // Programs have no attributes or pitch names, and units are not bound to buses or program
    // data.
    tresult VST3_CALL getProgramInfo(ProgramListID, int32, CString, String128) override { return kResultFalse; }
    tresult VST3_CALL hasProgramPitchNames(ProgramListID, int32) override { return kResultFalse; }
    tresult VST3_CALL getProgramPitchName(ProgramListID, int32, int16, String128) override { return kResultFalse; }
    UnitID VST3_CALL getSelectedUnit() override { return kRootUnitId; }
    // Any unit may be selected, but getSelectedUnit still reports the root.
    tresult VST3_CALL selectUnit(UnitID) override { return kResultOk; }
    tresult VST3_CALL getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) override { return kResultFalse; }
    tresult VST3_CALL setUnitProgramData(int32, int32, IBStream*) override { return kResultFalse; }

private:
    void showProgram(int32 program);
    void setQualityValue(double v);

    // EditorHost: the editor shows and changes the controller's values (UI thread).
    float parameter(int index) override {
        // The editor works in floats, so the double is narrowed. Indices outside the parameters
        // read as 0.
        return isParameterIndex(index) ? static_cast<float>(values_[index].load()) : 0.0f;
    }
    void beginGesture(int index) override {
        if (handler_ && isParameterIndex(index)) handler_->beginEdit(static_cast<ParamID>(index));
    }
    // Switches and the method reach the host as exact steps, as hosts send them.
    void changeParameter(int index, float normalized) override {
        double v = 0.0;
        // Values that acceptedNormalized rejects are dropped, with no store and no edit sent.
        if (!isParameterIndex(index) || !vst3params::acceptedNormalized(normalized, &v)) return;
        const int32 steps = vst3params::stepCount(static_cast<ParamID>(index));
        // Stepped values are snapped to index divided by steps; with 2 steps only 0, 0.5 and 1 can
        // be sent. The snapped value is stored before performEdit, so the editor's next read shows
        // what the host received.
        if (steps > 0) v = double(vst3params::stepIndex(v, steps)) / steps;
        values_[index].store(v);
        if (handler_) handler_->performEdit(static_cast<ParamID>(index), v);
    }
    void endGesture(int index) override {
        if (handler_ && isParameterIndex(index)) handler_->endEdit(static_cast<ParamID>(index));
    }

    vst3obj::RefCount refs_;
    bool initialized_ = false;
    // This holds one reference from setComponentHandler until it is replaced or terminate clears
    // it.
    IComponentHandler* handler_ = nullptr;
    IHostApplication* host_ = nullptr;
    vst3link::Peer peer_;
    // Each value is atomic, so a store on one thread is never seen half-written by a read on
    // another.
    std::atomic<double> values_[kParameterCount];
};

tresult FuzzController::getParameterInfo(int32 paramIndex, vst3::ParameterInfo& info) {
    if (paramIndex < 0 || paramIndex >= kParameterCount) return kInvalidArgument;
    const ParamID id = static_cast<ParamID>(paramIndex);
    // The title serves as the short title too. The zeroed struct leaves every field not set below
    // at zero.
    std::memset(&info, 0, sizeof info);
    info.id = id;
    vst3text::toUtf16(vst3text::parameterTitle(id), info.title, kStringUnits);
    vst3text::toUtf16(vst3text::parameterTitle(id), info.shortTitle, kStringUnits);
    vst3text::toUtf16(vst3text::parameterUnits(id), info.units, kStringUnits);
    info.stepCount = vst3params::stepCount(id);
    info.defaultNormalizedValue = vst3params::defaultNormalized(id);
    info.unitId = kRootUnitId;
    info.flags = flagsOf(id);
    return kResultOk;
}

// The processor's bytes: every value follows, bypass and program included.
tresult FuzzController::setComponentState(IBStream* state) {
    vst3state::Values values;
    if (!vst3state::read(state, values)) return kResultFalse;
    // Stored plain values pass through the effect's internal form to reach the normalized scale
    // the host uses.
    for (int i = 0; i < kNumParams; ++i) {
        const float internal = plainparams::internalFromPlain(i, values.plain[i]);
        values_[i].store(vst3params::normalizedFromInternal(i, internal));
    }
    // This goes through setQualityValue, so a loaded state that switches quality also informs the
    // processor and triggers the latency restart.
    setQualityValue(values.quality ? 1.0 : 0.0);
    values_[kBypassId].store(values.bypass ? 1.0 : 0.0);
    // The program is stored directly, without showProgram, because the state already carries the
    // values. If kLastProgram were 4, program 2 would be stored as 0.5.
    values_[kProgramId].store(double(values.program) / kLastProgram);
    return kResultOk;
}

// The quality mode brings its latency: the processor hears of the switch at once, then the
// host hears that the latency changed and asks the processor again.
void FuzzController::setQualityValue(double v) {
    // A single step splits the range into off and on. The new and old modes are compared before
    // the store, so an unchanged mode sends nothing.
    const bool on = vst3params::stepIndex(v, 1) == 1;
    const bool changed = on != (vst3params::stepIndex(values_[kQualityId].load(), 1) == 1);
    values_[kQualityId].store(v);
    if (!changed) return;
    vst3link::sendQuality(host_, peer_.get(), on);
    if (handler_) handler_->restartComponent(kLatencyChanged);
}

// A host's value, never reported back. A different program brings its values, as the
// VST 2.x program change does; the host learns them from the processor, which reports them
// as its own changes (a restartComponent from in here stalls hosts that hold their audio
// lock while they set the program).
tresult FuzzController::setParamNormalized(ParamID id, ParamValue value) {
    double v = 0.0;
    if (!vst3params::isKnownParam(id) || !vst3params::acceptedNormalized(value, &v)) return kInvalidArgument;
    if (id == kProgramId) {
        // Programs are compared by step index, so two normalized values that snap to the same
        // program do not reload its values.
        const int32 program = vst3params::stepIndex(v, kLastProgram);
        const bool changed = program != vst3params::stepIndex(values_[kProgramId].load(), kLastProgram);
        values_[kProgramId].store(v);
        if (changed) showProgram(program);
        return kResultOk;
    }
    if (id == kQualityId) {
        setQualityValue(v);
        return kResultOk;
    }
    // Every other known id, bypass included, is only stored.
    values_[id].store(v);
    return kResultOk;
}

void FuzzController::showProgram(int32 program) {
    // Only the first kNumParams values are overwritten, read through the per-parameter member
    // pointers in kProgramFields. The program's own slot keeps the value that was just stored.
    const FuzzProgram& p = kFactoryPrograms[program];
    for (int i = 0; i < kNumParams; ++i) values_[i].store(vst3params::normalizedFromInternal(i, p.*kProgramFields[i]));
}

}  // namespace

// The nothrow new returns null on allocation failure instead of throwing across the plugin
// boundary.
IEditController* createFuzzController() { return new (std::nothrow) FuzzController(); }
