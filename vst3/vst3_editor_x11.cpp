// The VST 3 editor view on Linux: the shared X11 view embedded in the host's window. The
// view keeps its own display connection; the host's run loop (found on the frame) calls the
// timer that handles its events and repaints. Everything runs on the host's UI thread.
#include <cstdint>
#include <cstring>
#include <new>

#include "editor/control_logic.h"
#include "editor/x11/x11_editor_view.h"
#include "vst3_editor.h"
#include "vst3_object.h"

namespace {

using namespace vst3;

constexpr uint64 kTimerMilliseconds = 33;

bool isX11(FIDString type) { return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0; }

// The window code allocates (X sessions, window lists); an exception never reaches the host.
template <class Call>
tresult guarded(Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return kResultFalse;
    }
}

class X11PlugView final : public IPlugView, public ITimerHandler {
public:
    X11PlugView(EditorHost& host, FUnknown* owner) : owner_(owner), view_(host) {
        if (owner_) owner_->addRef();
    }
    ~X11PlugView() {
        detach();
        setFrame(nullptr);
        if (owner_) owner_->release();
    }

    // FUnknown
    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPlugViewIid))
            return vst3obj::handOut(static_cast<IPlugView*>(this), obj);
        if (sameUid(iid, kITimerHandlerIid)) return vst3obj::handOut(static_cast<ITimerHandler*>(this), obj);
        return vst3obj::noInterface(obj);
    }
    uint32 VST3_CALL addRef() override { return refs_.add(); }
    uint32 VST3_CALL release() override {
        const uint32 left = refs_.drop();
        if (left == 0) delete this;
        return left;
    }

    // IPlugView
    tresult VST3_CALL isPlatformTypeSupported(FIDString type) override { return isX11(type) ? kResultTrue : kResultFalse; }
    tresult VST3_CALL attached(void* parent, FIDString type) override {
        return guarded([&] { return attach(parent, type); });
    }
    tresult VST3_CALL removed() override {
        return guarded([&] {
            detach();
            return kResultOk;
        });
    }
    tresult VST3_CALL onWheel(float) override { return kResultFalse; }
    tresult VST3_CALL onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult VST3_CALL onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult VST3_CALL getSize(ViewRect* size) override {
        if (!size) return kInvalidArgument;
        *size = {0, 0, kEditorWidth, kEditorHeight};
        return kResultOk;
    }
    // A fixed size: the host's window is what it is; the editor keeps its own.
    tresult VST3_CALL onSize(ViewRect* newSize) override { return newSize ? kResultOk : kInvalidArgument; }
    tresult VST3_CALL onFocus(TBool) override { return kResultOk; }
    tresult VST3_CALL setFrame(IPlugFrame* frame) override {
        if (frame) frame->addRef();
        if (frame_) frame_->release();
        frame_ = frame;
        return kResultOk;
    }
    tresult VST3_CALL canResize() override { return kResultFalse; }
    tresult VST3_CALL checkSizeConstraint(ViewRect* rect) override { return getSize(rect) == kResultOk ? kResultTrue : kInvalidArgument; }

    // ITimerHandler
    void VST3_CALL onTimer() override {
        guarded([&] {
            if (view_.isOpen()) view_.idle();
            return kResultOk;
        });
    }

private:
    // Without the host's run loop the editor would never see an event: it is refused.
    tresult attach(void* parent, FIDString type) {
        if (!isX11(type) || !parent || runLoop_ || !frame_) return kResultFalse;
        IRunLoop* runLoop = nullptr;
        if (frame_->queryInterface(kIRunLoopIid.bytes, reinterpret_cast<void**>(&runLoop)) != kResultOk || !runLoop)
            return kResultFalse;
        if (!view_.open(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)), 1) ||
            runLoop->registerTimer(this, kTimerMilliseconds) != kResultOk) {
            view_.close();
            runLoop->release();
            return kResultFalse;
        }
        runLoop_ = runLoop;
        return kResultOk;
    }

    void detach() {
        if (runLoop_) {
            runLoop_->unregisterTimer(this);
            runLoop_->release();
            runLoop_ = nullptr;
        }
        view_.close();
    }

    vst3obj::RefCount refs_;
    FUnknown* owner_;
    X11EditorView view_;
    IPlugFrame* frame_ = nullptr;
    IRunLoop* runLoop_ = nullptr;
};

}  // namespace

IPlugView* createFuzzEditorView(EditorHost& host, FUnknown* owner) {
    try {
        return new X11PlugView(host, owner);
    } catch (...) {
        return nullptr;
    }
}
