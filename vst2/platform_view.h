// The editor view of the platform the VST 2.x editor is built for, behind the calls that
// differ between them: the desktop's scale, opening in the host's window, idle time and
// repainting.
#pragma once

#ifdef _WIN32

#include "editor/win32/win32_editor_view.h"

using PlatformEditorView = Win32EditorView;
// Windows hosts tell their scale; there is no desktop setting to follow.
inline int platformDesktopScale() { return 1; }
constexpr int kPlatformViewDesktopScale = 1;

// The editor window's user-data slot holds the effect, the owner the window procedure
// forwards the controls' messages for.
inline bool openPlatformView(Win32EditorView& view, void* parent, int scale, const void* effect) {
    return view.open(static_cast<HWND>(parent), effect, scale);
}
// The Win32 view lives in the host's message loop: idle time has nothing to do.
inline void idlePlatformView(Win32EditorView&) {}
// Repaints every control at once.
inline void repaintPlatformView(Win32EditorView& view) { view.update(); }

#else

#include <cstdint>

#include "editor/x11/x11_editor_view.h"

using PlatformEditorView = X11EditorView;
inline int platformDesktopScale() { return X11EditorView::desktopScale(); }
constexpr int kPlatformViewDesktopScale = X11EditorView::kDesktopScale;

inline bool openPlatformView(X11EditorView& view, void* parent, int scale, const void*) {
    return view.open(static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(parent)), scale);
}
inline void idlePlatformView(X11EditorView& view) { view.idle(); }
// Program changes may come from any thread: the repaint waits for the next idle.
inline void repaintPlatformView(X11EditorView& view) { view.invalidate(); }

#endif
