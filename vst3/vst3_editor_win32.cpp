// The VST 3 editor view on Windows: the shared Win32 view in the host's window. Its window
// procedures run in the host's message loop; a window timer there compares the parameters
// with what the controls show and repaints on a change (host automation, a program, a
// loaded state). It draws at one scale.
#include <algorithm>
#include <new>
#include <vector>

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

class Win32PlugView final : public PlugViewBase {
public:
    Win32PlugView(EditorHost& host, FUnknown* owner) : PlugViewBase(owner, kPlatformTypeHWND), host_(host), view_(host) {}
    ~Win32PlugView() override { detach(); }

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
    bool attachTo(void* parent) override {
        if (!view_.open(static_cast<HWND>(parent), &host_)) return false;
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
