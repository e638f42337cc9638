// The editor's Win32 window inside a host's window, with its ten controls, for any host of
// the editor (EditorHost). The controls' gestures come from an EditorModel whose changes
// travel as the control messages to the editor window, which passes them to the EditorHost.
// The window's user-data slot holds the owner the caller names (the VST 2.x editor names the
// effect); the messages reach the EditorHost only while the slot is not null.
#pragma once

#include "editor/editor_model.h"
#include "editor_win32.h"

// The editor window as the model's host: every read, change and gesture is a control
// message to the editor window.
class ControlMessageHost : public EditorHost {
public:
    void setEditorWindow(HWND window) { editorWindow_ = window; }

    float parameter(int index) override;
    void beginGesture(int index) override;
    void changeParameter(int index, float value) override;
    void endGesture(int index) override;

private:
    HWND editorWindow_ = nullptr;
    int scale_ = 1;
};

class Win32EditorView {
public:
    explicit Win32EditorView(EditorHost& host) : host_(host), model_(controlMessages_) {}
    ~Win32EditorView() { close(); }
    Win32EditorView(const Win32EditorView&) = delete;
    Win32EditorView& operator=(const Win32EditorView&) = delete;

    // A second open closes the first: no window is orphaned. False (with a message box,
    // and nothing left open) when a control cannot be made. `owner` goes into the editor
    // window's user-data slot. At scale 2 the window, the controls and their art are twice
    // the size; any other scale, or scale 2 without its art, opens at 1.
    bool open(HWND parent, const void* owner, int scale = 1);
    void close();
    // Repaints every control now, e.g. after a program change.
    void update();
    HWND window() const { return editorWindow_; }
    // The scale the editor was last opened at.
    int scale() const { return scale_; }

    EditorHost& host() { return host_; }
    EditorModel& model() { return model_; }

private:
    HWND createButton(int index);
    HWND createKnob(int index);
    HWND createControl(const char* className, int x, int y, int width, int height, int index);

    EditorHost& host_;
    ControlMessageHost controlMessages_;
    EditorModel model_;
    HWND editorWindow_ = nullptr;
    int scale_ = 1;
};

// The view of an editor window (a window property), or null for a window no view made.
Win32EditorView* viewOfEditorWindow(HWND editorWindow);
void forgetEditorWindowView(HWND editorWindow);
