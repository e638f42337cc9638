// The editor on X11: a child window of the host's window that shows the editor's picture,
// takes mouse input for the controls, and opens the about box as a window of its own. It
// keeps its own connection to the display, so it needs nothing of the host but the parent
// window's id and regular calls of idle() from the host's GUI thread.
#pragma once

#include <atomic>
#include <memory>

#include "editor/editor_model.h"

class X11EditorView {
public:
    explicit X11EditorView(EditorHost& host);
    ~X11EditorView();
    X11EditorView(const X11EditorView&) = delete;
    X11EditorView& operator=(const X11EditorView&) = delete;

    // The desktop's scale (editor/desktop_scale.h): GDK_SCALE, else the Xft.dpi resource of
    // the display DISPLAY names; 1 without either. GUI thread.
    static int desktopScale();

    // Opens the editor inside `parent` (a window of the display DISPLAY names) at a scale of
    // 1 or 2, or kDesktopScale: the desktop's, read through the editor's own connection. A
    // second open closes the first. False when the display, the window or the bitmaps are
    // not to be had.
    static constexpr int kDesktopScale = 0;
    bool open(unsigned long parent, int scale);
    void close();
    bool isOpen() const;
    // Unmaps or maps the open editor's window, keeping everything else; hiding ends a drag.
    void setVisible(bool visible);

    // Handles the events that arrived, and repaints what changed. GUI thread only.
    void idle();
    // Asks for a full repaint at the next idle; any thread.
    void invalidate() { invalidated_ = true; }

    unsigned long window() const;
    // The file descriptor of the open editor's display connection (events arrive there), or
    // -1 while closed: hosts with a run loop watch it and call idle() when it is readable.
    int connectionFd() const;
    // The scale the open editor draws at (1 when the bitmaps for 2 are missing).
    int scale() const;
    bool aboutBoxOpen() const;

private:
    struct Session;
    EditorModel model_;
    std::unique_ptr<Session> session_;
    std::atomic<bool> invalidated_{false};
};
