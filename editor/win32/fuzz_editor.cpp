// The editor window inside the host's window, its ten controls, closing and repainting.
#include "fuzz_editor.h"

#include <new>

#include "effect/editor_factory.h"

HWND gAboutDialog = nullptr;

namespace {

ERect gEditorRect = {};

const char kCreationErrorText[] = "An error occured when creating plug-in's editor";
const char kCreationErrorCaption[] = "Velquard Fuzz VST";

constexpr DWORD kControlStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

BOOL CALLBACK repaintControl(HWND control, LPARAM) {
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
    return TRUE;
}

}  // namespace

AEffEditor* createFuzzEditor() { return new (std::nothrow) FuzzEditor; }

// This editor draws at one scale.
void setFuzzEditorScale(AEffEditor*, float) {}

// gAboutDialog is left alone here: an about box that another editor opened stays tracked,
// so closing that editor still closes it.
FuzzEditor::FuzzEditor() = default;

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
    if (editorWindow) close();  // a second open without a close must not orphan the first window
    AEffEditor::open(ptr);
    ERect* rect = nullptr;
    getRect(&rect);
    if (!rect) return 0;
    editorWindow = CreateWindowExA(0, kEditorClassName, nullptr, WS_CHILD | WS_CLIPSIBLINGS, rect->left, rect->top,
                                   rect->right - rect->left, rect->bottom - rect->top, static_cast<HWND>(ptr), nullptr,
                                   gModuleInstance, nullptr);
    if (!editorWindow) return 0;
    setWindowUserData(editorWindow, reinterpret_cast<LONG_PTR>(effect));

    bool allCreated = true;
    for (int i = 0; i < kNumButtons; ++i) allCreated = createButton(i) && allCreated;
    for (int i = 0; i < kNumKnobs; ++i) allCreated = createKnob(i) && allCreated;
    ShowWindow(editorWindow, SW_SHOW);
    if (!allCreated) {
        MessageBoxA(editorWindow, kCreationErrorText, kCreationErrorCaption, MB_ICONHAND);
        close();
        return 0;
    }
    return 1;
}

void FuzzEditor::close() {
    if (gAboutDialog) DestroyWindow(gAboutDialog);
    gAboutDialog = nullptr;
    if (editorWindow) DestroyWindow(editorWindow);
    editorWindow = nullptr;
}

void FuzzEditor::update() {
    if (editorWindow) EnumChildWindows(editorWindow, repaintControl, 0);
}

HWND FuzzEditor::createButton(int index) {
    const ButtonControl& button = gButtons[limitControlIndex(index, kNumButtons)];
    return createControl(kButtonClassName, button.x, button.y, button.frameWidth, button.height, index);
}

HWND FuzzEditor::createKnob(int index) {
    const KnobControl& knob = gKnobs[limitControlIndex(index, kNumKnobs)];
    return createControl(kKnobClassName, knob.x, knob.y, kKnobSize, kKnobSize, index);
}

// Created empty, then sized, given its table index and painted: the first paint already
// finds its record.
HWND FuzzEditor::createControl(const char* className, int x, int y, int width, int height, int index) {
    HWND control = CreateWindowExA(0, className, nullptr, kControlStyle, x, y, 0, 0, editorWindow, nullptr,
                                   gModuleInstance, nullptr);
    if (!control) return nullptr;
    SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    setWindowUserData(control, index);
    UpdateWindow(control);
    return control;
}
