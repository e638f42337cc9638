// The fuzz effect's VST 2.x editor on X11: the shared editor in the host's window, its
// gestures passed to the host as begin, automated changes and end.
#pragma once

#include "editor/x11/x11_editor_view.h"
#include "framework/aeffeditor.h"

class FuzzEditorX11 : public AEffEditor, private EditorHost {
public:
    FuzzEditorX11();
    ~FuzzEditorX11() override;

    VstInt32 getRect(ERect** rect) override;
    // ptr: the host's parent window, an X11 window id.
    VstInt32 open(void* ptr) override;
    void close() override;
    void idle() override;
    void update() override;

    void setScale(int newScale) { scale = newScale == 2 ? 2 : 1; }
    const X11EditorView& view() const { return editorView; }

private:
    float parameter(int index) override;
    void beginGesture(int index) override;
    void changeParameter(int index, float value) override;
    void endGesture(int index) override;

    X11EditorView editorView;
    ERect rect = {};
    int scale = 1;
};
