// The VST 2.x editor: the effect behind the platform's editor view.
#include "fuzz_editor.h"

#include <cstdint>
#include <new>

#include "editor_factory.h"
#include "framework/audioeffect.h"

namespace {

// One rectangle for every editor of the process: hosts read it right after getRect.
ERect gEditorRect = {};

}  // namespace

AEffEditor* createFuzzEditor() { return new (std::nothrow) FuzzEditor; }

void setFuzzEditorScale(AEffEditor* editor, float scale) {
    if (auto* fuzzEditor = dynamic_cast<FuzzEditor*>(editor)) fuzzEditor->setScale(scale);
}

FuzzEditor::FuzzEditor() : view_(*this) {}

FuzzEditor::~FuzzEditor() { FuzzEditor::close(); }

void FuzzEditor::setScale(float hostScale) { scale_.setHostFactor(hostScale); }

int FuzzEditor::scale() { return scale_.value(); }

VstInt32 FuzzEditor::getRect(ERect** rect) {
    gEditorRect.top = 0;
    gEditorRect.left = 0;
    gEditorRect.bottom = static_cast<std::int16_t>(kEditorHeight * scale());
    gEditorRect.right = static_cast<std::int16_t>(kEditorWidth * scale());
    if (rect) *rect = &gEditorRect;
    return 1;
}

// A scale not settled yet (the host asked for no rectangle and told no factor) is the
// desktop's, which the view reads through its own connection.
VstInt32 FuzzEditor::open(void* ptr) {
    AEffEditor::open(ptr);
    return openPlatformView(view_, ptr, scale_.known() ? scale() : kPlatformViewDesktopScale, effect) ? 1 : 0;
}

void FuzzEditor::close() { view_.close(); }

void FuzzEditor::idle() {
    AEffEditor::idle();
    idlePlatformView(view_);
}

void FuzzEditor::update() { repaintPlatformView(view_); }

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
