// The VST 3 editor view on Windows: the shared Win32 view in the host's window. Its window
// procedures run in the host's message loop; a window timer there compares the parameters
// with what the controls show and repaints on a change (host automation, a program, a
// loaded state). It draws at 1x or 2x, as the host's content scale asks.
#include <algorithm>
#include <new>
#include <vector>

#include "editor/desktop_scale.h"
#include "editor/win32/win32_editor_view.h"
#include "vst3_editor.h"
#include "vst3_plug_view.h"

namespace {

using namespace vst3;

constexpr UINT_PTR kRepaintTimer = 1;
constexpr UINT kRepaintPeriodMs = 33;

class Win32PlugView;

// The attached views, for the timer procedure; UI thread only.
std::vector<Win32PlugView*>& attachedViews() {
    static std::vector<Win32PlugView*> views;
    return views;
}

void CALLBACK repaintTimer(HWND window, UINT, UINT_PTR, DWORD);

class Win32PlugView final : public PlugViewBase, public IPlugViewContentScaleSupport {
public:
    Win32PlugView(EditorHost& host, FUnknown* owner) : PlugViewBase(owner, kPlatformTypeHWND), host_(host), view_(host) {}
    ~Win32PlugView() override { detach(); }

    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override { return PlugViewBase::queryInterface(iid, obj); }
    uint32 VST3_CALL addRef() override { return PlugViewBase::addRef(); }
    uint32 VST3_CALL release() override { return PlugViewBase::release(); }

    // IPlugViewContentScaleSupport: 2x from 150 % on. An open editor is made again at the
    // new scale and the host asked for the new size.
    tresult VST3_CALL setContentScaleFactor(float factor) override {
        if (!(factor > 0.0f) || factor > 100.0f) return kResultFalse;
        const int wanted = scaleFromFactor(factor);
        if (wanted == scale_) return kResultTrue;
        scale_ = wanted;
        if (!view_.window()) return kResultTrue;
        if (!view_.open(parent_, &host_, scale_)) return kResultFalse;
        SetTimer(view_.window(), kRepaintTimer, kRepaintPeriodMs, repaintTimer);
        ViewRect size;
        getSize(&size);
        if (frame()) frame()->resizeView(this, &size);
        return kResultTrue;
    }

    HWND window() const { return view_.window(); }
    void repaintIfChanged() {
        bool changed = false;
        for (int i = 0; i < kNumParams; ++i) {
            const float value = host_.parameter(i);
            changed = changed || value != shown_[i];
            shown_[i] = value;
        }
        if (changed) view_.update();
    }

private:
    void* otherInterface(const TUID iid) override {
        if (sameUid(iid, kIPlugViewContentScaleSupportIid)) return static_cast<IPlugViewContentScaleSupport*>(this);
        return nullptr;
    }

    // The open view's scale (1 when the 2x art could not be made), else the one asked for.
    int scale() const override { return view_.window() ? view_.scale() : scale_; }

    bool attachTo(void* parent) override {
        parent_ = static_cast<HWND>(parent);
        if (!view_.open(parent_, &host_, scale_)) return false;
        for (int i = 0; i < kNumParams; ++i) shown_[i] = host_.parameter(i);
        SetTimer(view_.window(), kRepaintTimer, kRepaintPeriodMs, repaintTimer);
        attachedViews().push_back(this);
        return true;
    }

    void detach() override {
        auto& views = attachedViews();
        views.erase(std::remove(views.begin(), views.end(), this), views.end());
        view_.close();
    }

    EditorHost& host_;
    Win32EditorView view_;
    HWND parent_ = nullptr;
    int scale_ = 1;
    float shown_[kNumParams] = {};
};

void CALLBACK repaintTimer(HWND window, UINT, UINT_PTR, DWORD) {
    for (Win32PlugView* view : attachedViews()) {
        if (view->window() == window) view->repaintIfChanged();
    }
}

}  // namespace

IPlugView* createFuzzEditorView(EditorHost& host, FUnknown* owner) {
    try {
        return new Win32PlugView(host, owner);
    } catch (...) {
        return nullptr;
    }
}
