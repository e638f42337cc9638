// The fuzz effect's VST 2.x editor: the platform's editor view (Win32 on Windows, X11
// elsewhere) in the host's window, its gestures passed to the effect as begin, automated
// changes and end.
#pragma once

#include "editor/desktop_scale.h"
#include "framework/aeffeditor.h"
#include "platform_view.h"

class FuzzEditor : public AEffEditor, private EditorHost {
public:
    FuzzEditor();
    ~FuzzEditor() override;

    VstInt32 getRect(ERect** rect) override;
    // ptr: the host's parent window (an HWND, or an X11 window id).
    VstInt32 open(void* ptr) override;
    void close() override;
    void idle() override;
    void update() override;

    // The host's scale factor: the editor draws at 1 or 2 from the next getRect and open on.
    // Until a host tells its factor, the editor follows the desktop's scale.
    void setScale(float hostScale);
    const PlatformEditorView& view() const { return view_; }

private:
    float parameter(int index) override;
    void beginGesture(int index) override;
    void changeParameter(int index, float value) override;
    void endGesture(int index) override;

    int scale();

    PlatformEditorView view_;
    EditorScale scale_{platformDesktopScale};
};
