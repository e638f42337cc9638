// Builds without a window system offer no editor view.
#include "vst3_editor.h"

vst3::IPlugView* createFuzzEditorView(EditorHost&, vst3::FUnknown*) { return nullptr; }
