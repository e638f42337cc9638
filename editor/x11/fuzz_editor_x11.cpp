/*
 * Bridges the VST 2.x editor calls to the X11 view: open, close, idle and update go to the view,
 * and the view's gestures come back through the EditorHost methods as the effect's beginEdit,
 * automated changes and endEdit. With no effect attached, reads give 0 and gestures are dropped.
 */
#include "fuzz_editor_x11.h"

#include <cstdint>
#include <new>

#include "editor/control_logic.h"
#include "effect/editor_factory.h"
#include "framework/audioeffect.h"

AEffEditor* createFuzzEditor() { return new (std::nothrow) FuzzEditorX11; }

void setFuzzEditorScale(AEffEditor* editor, float scale) {
    // Scales of 1.5 and above open at 2, so 1.25 opens at 1 and 1.75 at 2; an editor of another
    // type is left as it is.
    if (auto* x11 = dynamic_cast<FuzzEditorX11*>(editor)) x11->setScale(scale >= 1.5f ? 2 : 1);
}

FuzzEditorX11::FuzzEditorX11() : editorView(*this) {}

FuzzEditorX11::~FuzzEditorX11() { FuzzEditorX11::close(); }

VstInt32 FuzzEditorX11::getRect(ERect** result) {
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<std::int16_t>(kEditorHeight * scale);
    rect.right = static_cast<std::int16_t>(kEditorWidth * scale);
    // The rectangle is a member, so the pointer handed out stays valid after the call.
    if (result) *result = &rect;
    return 1;
}

VstInt32 FuzzEditorX11::open(void* ptr) {
    AEffEditor::open(ptr);
    return editorView.open(static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(ptr)), scale) ? 1 : 0;
}

void FuzzEditorX11::close() { editorView.close(); }

void FuzzEditorX11::idle() {
    AEffEditor::idle();
    editorView.idle();
}

// Program changes may come from any thread: the repaint waits for the next idle.
void FuzzEditorX11::update() { editorView.invalidate(); }

float FuzzEditorX11::parameter(int index) { return effect ? effect->getParameter(index) : 0.0f; }

void FuzzEditorX11::beginGesture(int index) {
    if (effect) effect->beginEdit(index);
}

void FuzzEditorX11::changeParameter(int index, float value) {
    if (effect) effect->setParameterAutomated(index, value);
}

void FuzzEditorX11::endGesture(int index) {
    if (effect) effect->endEdit(index);
}
