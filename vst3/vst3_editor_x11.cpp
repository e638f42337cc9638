// The VST 3 editor view on Linux: the shared X11 view embedded in the host's window. The
// view keeps its own display connection; the host's run loop (found on the frame) calls the
// timer that handles its events and repaints. Everything runs on the host's UI thread.
#include <cstdint>
#include <new>

#include "editor/x11/x11_editor_view.h"
#include "vst3_editor.h"
#include "vst3_plug_view.h"

namespace {

using namespace vst3;

constexpr uint64 kTimerMilliseconds = 33;

class X11PlugView final : public PlugViewBase, public ITimerHandler {
public:
    X11PlugView(EditorHost& host, FUnknown* owner) : PlugViewBase(owner, kPlatformTypeX11EmbedWindowID), view_(host) {}
    ~X11PlugView() override { detach(); }

    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override { return PlugViewBase::queryInterface(iid, obj); }
    uint32 VST3_CALL addRef() override { return PlugViewBase::addRef(); }
    uint32 VST3_CALL release() override { return PlugViewBase::release(); }

    // ITimerHandler: the editor's events and repaints. Never throws: the view catches.
    void VST3_CALL onTimer() override {
        try {
            if (view_.isOpen()) view_.idle();
        } catch (...) {
        }
    }

private:
    void* otherInterface(const TUID iid) override {
        return sameUid(iid, kITimerHandlerIid) ? static_cast<ITimerHandler*>(this) : nullptr;
    }

    // Without the host's run loop the editor would never see an event: it is refused.
    bool attachTo(void* parent) override {
        IRunLoop* runLoop = nullptr;
        if (!frame() || frame()->queryInterface(kIRunLoopIid.bytes, reinterpret_cast<void**>(&runLoop)) != kResultOk ||
            !runLoop)
            return false;
        if (!view_.open(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)), 1) ||
            runLoop->registerTimer(this, kTimerMilliseconds) != kResultOk) {
            view_.close();
            runLoop->release();
            return false;
        }
        runLoop_ = runLoop;
        return true;
    }

    void detach() override {
        if (runLoop_) {
            runLoop_->unregisterTimer(this);
            runLoop_->release();
            runLoop_ = nullptr;
        }
        view_.close();
    }

    X11EditorView view_;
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
