// The CLAP editor on Windows: the shared Win32 view in the host's window. Its window
// procedures run in the host's message loop; a window timer there compares the parameters
// with what the controls show and repaints on a change (host automation, a loaded state),
// so the audio thread never touches a window. It draws at 1x or 2x, as the host's set_scale
// asks, from the next set_parent on.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "clap_editor.h"
#include "editor/win32/win32_editor_view.h"

namespace {

constexpr UINT_PTR kRepaintTimer = 1;
constexpr UINT kRepaintPeriodMs = 33;

class Win32ClapEditor;

// The open editors, for the timer procedure; main thread only.
std::vector<Win32ClapEditor*>& openEditors() {
    static std::vector<Win32ClapEditor*> editors;
    return editors;
}

void CALLBACK repaintTimer(HWND window, UINT, UINT_PTR, DWORD);

class Win32ClapEditor : public ClapEditor {
public:
    explicit Win32ClapEditor(EditorHost& host) : host_(host), view_(host) {}
    ~Win32ClapEditor() override {
        auto& editors = openEditors();
        editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end());
    }

    bool setScale(double scale) override {
        if (!(scale > 0.0)) return false;
        scale_ = scale >= 1.5 ? 2 : 1;
        return true;
    }
    uint32_t width() const override { return static_cast<uint32_t>(kEditorWidth * shownScale()); }
    uint32_t height() const override { return static_cast<uint32_t>(kEditorHeight * shownScale()); }

    bool setParent(const clap_window_t& window) override {
        if (!window.api || std::strcmp(window.api, CLAP_WINDOW_API_WIN32) != 0 || !window.win32) return false;
        parent_ = static_cast<HWND>(window.win32);
        return open();
    }
    bool show() override {
        if (!view_.window() && !open()) return false;
        ShowWindow(view_.window(), SW_SHOW);
        return true;
    }
    bool hide() override {
        if (view_.window()) ShowWindow(view_.window(), SW_HIDE);
        return true;
    }
    void idle() override {
        bool changed = false;
        for (int i = 0; i < kNumParams; ++i) {
            const float value = host_.parameter(i);
            changed = changed || value != shown_[i];
            shown_[i] = value;
        }
        if (changed) view_.update();
    }
    HWND window() const { return view_.window(); }

private:
    // The open view's scale (1 when the 2x art could not be made), else the one asked for.
    int shownScale() const { return view_.window() ? view_.scale() : scale_; }

    bool open() {
        if (!parent_ || !view_.open(parent_, &host_, scale_)) return false;
        for (int i = 0; i < kNumParams; ++i) shown_[i] = host_.parameter(i);
        SetTimer(view_.window(), kRepaintTimer, kRepaintPeriodMs, repaintTimer);
        auto& editors = openEditors();
        if (std::find(editors.begin(), editors.end(), this) == editors.end()) editors.push_back(this);
        return true;
    }

    EditorHost& host_;
    Win32EditorView view_;
    HWND parent_ = nullptr;
    int scale_ = 1;
    float shown_[kNumParams] = {};
};

void CALLBACK repaintTimer(HWND window, UINT, UINT_PTR, DWORD) {
    for (Win32ClapEditor* editor : openEditors()) {
        if (editor->window() == window) editor->idle();
    }
}

}  // namespace

const char* ClapEditor::windowApi() { return CLAP_WINDOW_API_WIN32; }

std::unique_ptr<ClapEditor> ClapEditor::create(EditorHost& host) {
    return std::unique_ptr<ClapEditor>(new (std::nothrow) Win32ClapEditor(host));
}

bool ClapEditor::needsTimer() { return false; }
