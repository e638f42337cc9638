// What every platform's editor view shares: reference counting, the owner (the controller
// the view shows) kept alive, the host's frame, the fixed size, and attached/removed
// guarded so that no exception of the window code reaches the host. A platform adds the
// window itself (attachTo, detach) and its platform type.
#pragma once

#include "vst3_abi.h"
#include "vst3_object.h"

class PlugViewBase : public vst3::IPlugView {
public:
    PlugViewBase(vst3::FUnknown* owner, const char* platformType);
    virtual ~PlugViewBase();
    PlugViewBase(const PlugViewBase&) = delete;
    PlugViewBase& operator=(const PlugViewBase&) = delete;

    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_CALL addRef() override { return refs_.add(); }
    vst3::uint32 VST3_CALL release() override;

    vst3::tresult VST3_CALL isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult VST3_CALL attached(void* parent, vst3::FIDString type) override;
    vst3::tresult VST3_CALL removed() override;
    vst3::tresult VST3_CALL onWheel(float) override { return vst3::kResultFalse; }
    vst3::tresult VST3_CALL onKeyDown(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }
    vst3::tresult VST3_CALL onKeyUp(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }
    vst3::tresult VST3_CALL getSize(vst3::ViewRect* size) override;
    vst3::tresult VST3_CALL onSize(vst3::ViewRect* newSize) override;
    vst3::tresult VST3_CALL onFocus(vst3::TBool) override { return vst3::kResultOk; }
    vst3::tresult VST3_CALL setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult VST3_CALL canResize() override { return vst3::kResultFalse; }
    vst3::tresult VST3_CALL checkSizeConstraint(vst3::ViewRect* rect) override;

protected:
    // The interfaces a platform adds beyond IPlugView; null when none matches.
    virtual void* otherInterface(const vst3::TUID) { return nullptr; }
    // Opens the editor in the host's window; false leaves nothing open.
    virtual bool attachTo(void* parent) = 0;
    // Closes what attachTo opened; harmless when nothing is open. Each platform also calls
    // it from its own destructor, while its members still exist.
    virtual void detach() = 0;
    // The factor the editor draws at: its size is the unscaled one times this.
    virtual int scale() const { return 1; }

    vst3::IPlugFrame* frame() const { return frame_; }

private:
    bool isOurType(vst3::FIDString type) const;

    vst3obj::RefCount refs_;
    vst3::FUnknown* owner_;
    const char* platformType_;
    vst3::IPlugFrame* frame_ = nullptr;
    bool attached_ = false;
};
