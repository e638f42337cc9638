// The editor as a VST 3 view, one per platform build: the shared X11 view on Linux, driven
// by the host's run loop, and the shared Win32 view on Windows.
#pragma once

#include "editor/editor_model.h"
#include "vst3_abi.h"

// A new view for `host` with one reference for the caller, or null when this build has no
// editor. The view keeps a reference to `owner` (the controller that is `host`) while it
// lives.
vst3::IPlugView* createFuzzEditorView(EditorHost& host, vst3::FUnknown* owner);
