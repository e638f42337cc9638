// The editor inside a CLAP host's window, one per platform: X11 on Linux (driven by the
// host's timer through idle()), Win32 on Windows (driven by the host's message loop).
#pragma once

#include <cstdint>
#include <memory>

#include "clap_abi.h"
#include "editor/editor_model.h"

class ClapEditor {
public:
    virtual ~ClapEditor() = default;

    // The window API this build embeds into ("x11" or "win32"); null without an editor.
    static const char* windowApi();
    // Null when this build has no editor.
    static std::unique_ptr<ClapEditor> create(EditorHost& host);
    // Whether the editor needs idle() calls from a host timer.
    static bool needsTimer();

    // True when the factor is honoured (from the next set_parent on).
    virtual bool setScale(double scale) = 0;
    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;
    virtual bool setParent(const clap_window_t& window) = 0;
    virtual bool show() = 0;
    virtual bool hide() = 0;
    // Handles the window's events and repaints what changed; parameter changes from the
    // host are found by comparing with what is shown, so no other thread touches the editor.
    virtual void idle() = 0;
};
