// The CLAP editor on Linux: the shared X11 view in the host's window. The view keeps its own
// display connection; the host's timer calls idle().
#include <cstring>
#include <new>

#include "clap_editor.h"
#include "editor/control_logic.h"
#include "editor/desktop_scale.h"
#include "editor/x11/x11_editor_view.h"

namespace {

class X11ClapEditor : public ClapEditor {
public:
    explicit X11ClapEditor(EditorHost& host) : view_(host) {}

    bool setScale(double scale) override {
        if (!(scale > 0.0)) return false;
        scale_.setHostFactor(scale);
        return true;
    }
    uint32_t width() const override { return static_cast<uint32_t>(kEditorWidth * shownScale()); }
    uint32_t height() const override { return static_cast<uint32_t>(kEditorHeight * shownScale()); }

    bool setParent(const clap_window_t& window) override {
        if (!window.api || std::strcmp(window.api, CLAP_WINDOW_API_X11) != 0 || window.x11 == 0) return false;
        parent_ = window.x11;
        return view_.open(parent_, openingScale());
    }
    bool show() override {
        if (!view_.isOpen()) return parent_ != 0 && view_.open(parent_, openingScale());
        view_.setVisible(true);
        return true;
    }
    bool hide() override {
        view_.setVisible(false);
        return true;
    }
    void idle() override { view_.idle(); }

private:
    // Not settled yet (no set_scale, no size asked): the desktop's, read by the view itself.
    int openingScale() const { return scale_.known() ? scale_.value() : X11EditorView::kDesktopScale; }
    // The open view's scale (1 when the 2x art is missing), else the one it will open at.
    int shownScale() const { return view_.isOpen() ? view_.scale() : scale_.value(); }

    X11EditorView view_;
    unsigned long parent_ = 0;
    // The host's set_scale, else the desktop's scale.
    mutable EditorScale scale_{X11EditorView::desktopScale};  // read lazily, also from the const size queries
};

}  // namespace

const char* ClapEditor::windowApi() { return CLAP_WINDOW_API_X11; }

std::unique_ptr<ClapEditor> ClapEditor::create(EditorHost& host) {
    return std::unique_ptr<ClapEditor>(new (std::nothrow) X11ClapEditor(host));
}

bool ClapEditor::needsTimer() { return true; }
