// The VST 2.x editor: the effect behind the shared Win32 view.
#include "fuzz_editor.h"

#include <new>

#include "effect/editor_factory.h"
#include "framework/audioeffect.h"

namespace {

ERect gEditorRect = {};

}  // namespace

AEffEditor* createFuzzEditor() { return new (std::nothrow) FuzzEditor; }

// This editor draws at one scale.
void setFuzzEditorScale(AEffEditor*, float) {}

FuzzEditor::FuzzEditor() : view_(*this) {}

FuzzEditor::~FuzzEditor() { FuzzEditor::close(); }

VstInt32 FuzzEditor::getRect(ERect** rect) {
    gEditorRect.top = 0;
    gEditorRect.left = 0;
    gEditorRect.bottom = kEditorHeight;
    gEditorRect.right = kEditorWidth;
    if (rect) *rect = &gEditorRect;
    return 1;
}

VstInt32 FuzzEditor::open(void* ptr) {
    AEffEditor::open(ptr);
    return view_.open(static_cast<HWND>(ptr)) ? 1 : 0;
}

void FuzzEditor::close() { view_.close(); }

void FuzzEditor::update() { view_.update(); }

float FuzzEditor::parameter(int index) { return effect ? effect->getParameter(index) : 0.0f; }

void FuzzEditor::beginGesture(int index) {
    if (effect) effect->beginEdit(index);
}

// Changes from the controls are the user's: the host hears of them as automation.
void FuzzEditor::changeParameter(int index, float value) {
    if (effect) effect->setParameterAutomated(index, value);
}

void FuzzEditor::endGesture(int index) {
    if (effect) effect->endEdit(index);
}
