// The VST 3 editor view on Linux: the shared X11 view embedded in the host's window. The
// view keeps its own display connection; the host's run loop (found on the frame) watches
// that connection and calls the event handler when events arrive, and a timer repaints
// what the host changed. It draws at 1x or 2x, as the host's scale asks, or where the host
// asks nothing, as the desktop's does. Everything runs on the host's UI thread.
#include <cstdint>
#include <new>

#include "editor/desktop_scale.h"
#include "editor/x11/x11_editor_view.h"
#include "vst3_editor.h"
#include "vst3_plug_view.h"

namespace {

using namespace vst3;

constexpr uint64 kTimerMilliseconds = 33;

class X11PlugView final : public PlugViewBase,
                          public ITimerHandler,
                          public IEventHandler,
                          public IPlugViewContentScaleSupport {
public:
    X11PlugView(EditorHost& host, FUnknown* owner) : PlugViewBase(owner, kPlatformTypeX11EmbedWindowID), view_(host) {}
    ~X11PlugView() override { detach(); }

    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override { return PlugViewBase::queryInterface(iid, obj); }
    uint32 VST3_CALL addRef() override { return PlugViewBase::addRef(); }
    uint32 VST3_CALL release() override { return PlugViewBase::release(); }

    // ITimerHandler and IEventHandler: the editor's events and repaints. Never throw.
    void VST3_CALL onTimer() override { idle(); }
    void VST3_CALL onFDIsSet(int) override { idle(); }

    // IPlugViewContentScaleSupport: 2x from 150 % on. An open editor is drawn again at the
    // new scale and the host asked for the new size.
    tresult VST3_CALL setContentScaleFactor(float factor) override {
        if (!(factor > 0.0f) || factor > 100.0f) return kResultFalse;
        const int before = scale_.value();
        scale_.setHostFactor(factor);
        if (scale_.value() == before || !view_.isOpen()) return kResultTrue;
        try {
            if (!reopen()) return kResultFalse;
        } catch (...) {
            return kResultFalse;
        }
        ViewRect size;
        getSize(&size);
        if (frame()) frame()->resizeView(this, &size);
        return kResultTrue;
    }

private:
    void idle() {
        try {
            if (view_.isOpen()) view_.idle();
        } catch (...) {
        }
    }

    void* otherInterface(const TUID iid) override {
        if (sameUid(iid, kITimerHandlerIid)) return static_cast<ITimerHandler*>(this);
        if (sameUid(iid, kIEventHandlerIid)) return static_cast<IEventHandler*>(this);
        if (sameUid(iid, kIPlugViewContentScaleSupportIid)) return static_cast<IPlugViewContentScaleSupport*>(this);
        return nullptr;
    }

    // Not settled yet (no content scale, no size asked): the desktop's, read by the view itself.
    int openingScale() const { return scale_.known() ? scale_.value() : X11EditorView::kDesktopScale; }
    // The open view's scale (1 when the 2x art is missing), else the one it will open at.
    int scale() const override { return view_.isOpen() ? view_.scale() : scale_.value(); }

    // Opens the view at the current scale, watching its new connection.
    bool reopen() {
        if (runLoop_) runLoop_->unregisterEventHandler(this);
        if (!view_.open(parent_, openingScale())) return false;
        return !runLoop_ || runLoop_->registerEventHandler(this, view_.connectionFd()) == kResultOk;
    }

    // Without the host's run loop the editor would never see an event: it is refused.
    bool attachTo(void* parent) override {
        IRunLoop* runLoop = nullptr;
        if (!frame() || frame()->queryInterface(kIRunLoopIid.bytes, reinterpret_cast<void**>(&runLoop)) != kResultOk ||
            !runLoop)
            return false;
        parent_ = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent));
        if (!view_.open(parent_, openingScale()) ||
            runLoop->registerEventHandler(this, view_.connectionFd()) != kResultOk) {
            view_.close();
            runLoop->release();
            return false;
        }
        if (runLoop->registerTimer(this, kTimerMilliseconds) != kResultOk) {
            runLoop->unregisterEventHandler(this);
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
            runLoop_->unregisterEventHandler(this);
            runLoop_->release();
            runLoop_ = nullptr;
        }
        view_.close();
    }

    X11EditorView view_;
    IRunLoop* runLoop_ = nullptr;
    unsigned long parent_ = 0;
    // The host's content scale, else the desktop's; read lazily, also from the const size query.
    mutable EditorScale scale_{X11EditorView::desktopScale};
};

}  // namespace

IPlugView* createFuzzEditorView(EditorHost& host, FUnknown* owner) {
    try {
        return new X11PlugView(host, owner);
    } catch (...) {
        return nullptr;
    }
}
