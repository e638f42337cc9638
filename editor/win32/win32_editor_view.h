// The editor's Win32 window inside a host's window, with its ten controls, for any host of
// the editor (EditorHost): the VST 2.x effect and the CLAP plug-in. The window's user data
// holds the EditorHost the controls' messages reach.
#pragma once

#include "editor/editor_model.h"
#include "editor_win32.h"

class Win32EditorView {
public:
    explicit Win32EditorView(EditorHost& host) : host_(host) {}
    ~Win32EditorView() { close(); }
    Win32EditorView(const Win32EditorView&) = delete;
    Win32EditorView& operator=(const Win32EditorView&) = delete;

    // A second open closes the first: no window is orphaned. False (with a message box,
    // and nothing left open) when a control cannot be made.
    bool open(HWND parent);
    void close();
    // Repaints every control now, e.g. after a program change.
    void update();
    HWND window() const { return editorWindow_; }

private:
    HWND createButton(int index);
    HWND createKnob(int index);
    HWND createControl(const char* className, int x, int y, int width, int height, int index);

    EditorHost& host_;
    HWND editorWindow_ = nullptr;
};
