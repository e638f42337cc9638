// The editor window inside the host's window at scale 1 or 2, its ten controls, closing and
// repainting.
#include "win32_editor_view.h"

HWND gAboutDialog = nullptr;

namespace {

const char kCreationErrorText[] = "An error occured when creating plug-in's editor";
const char kCreationErrorCaption[] = "Velquard Fuzz VST";

constexpr DWORD kControlStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
// The view pointer lives in a window property, because the user-data slot holds the owner.
const char kViewProperty[] = "VelquardFuzzEditorView";

// Erases and repaints each child at once rather than waiting for the next paint; returning TRUE
// keeps the enumeration going.
BOOL CALLBACK repaintControl(HWND control, LPARAM) {
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
    return TRUE;
}

}  // namespace

// Null for a window whose view was never set or has been forgotten.
Win32EditorView* viewOfEditorWindow(HWND editorWindow) {
    return static_cast<Win32EditorView*>(GetPropA(editorWindow, kViewProperty));
}

void forgetEditorWindowView(HWND editorWindow) { RemovePropA(editorWindow, kViewProperty); }

float ControlMessageHost::parameter(int index) {
    // The editor window answers synchronously, with the float's bits in the low 32 bits of its
    // result.
    const LRESULT bits = SendMessageA(editorWindow_, WM_FUZZ_GETPARAM, static_cast<WPARAM>(index), 0);
    return floatFromBits(static_cast<std::uint32_t>(bits));
}

void ControlMessageHost::beginGesture(int index) {
    SendMessageA(editorWindow_, WM_FUZZ_BEGINEDIT, static_cast<WPARAM>(index), 0);
}

void ControlMessageHost::changeParameter(int index, float value) {
    SendMessageA(editorWindow_, WM_FUZZ_SETPARAM, static_cast<WPARAM>(index), static_cast<LPARAM>(floatBits(value)));
}

void ControlMessageHost::endGesture(int index) {
    SendMessageA(editorWindow_, WM_FUZZ_ENDEDIT, static_cast<WPARAM>(index), 0);
}

bool Win32EditorView::open(HWND parent, const void* owner, int scale) {
    if (editorWindow_) close();  // a second open without a close must not orphan the first window
    // Any scale other than 2, or scale-2 art that cannot be made, gives scale 1.
    scale_ = scale == 2 && makeDoubleSizeArt() ? 2 : 1;
    // Created without WS_VISIBLE and shown only after its controls exist.
    editorWindow_ = CreateWindowExA(0, kEditorClassName, nullptr, WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                                    kEditorWidth * scale_, kEditorHeight * scale_, parent, nullptr, gModuleInstance,
                                    nullptr);
    if (!editorWindow_) return false;
    // The property, the message host's window and the owner are set before any control exists, so
    // the controls' first messages find them.
    SetPropA(editorWindow_, kViewProperty, this);
    controlMessages_.setEditorWindow(editorWindow_);
    setWindowUserData(editorWindow_, reinterpret_cast<LONG_PTR>(owner));

    bool allCreated = true;
    // The create call comes before &&, so every control is still attempted after one fails.
    for (int i = 0; i < kNumButtons; ++i) allCreated = createButton(i) && allCreated;
    for (int i = 0; i < kNumKnobs; ++i) allCreated = createKnob(i) && allCreated;
    ShowWindow(editorWindow_, SW_SHOW);
    if (!allCreated) {
        MessageBoxA(editorWindow_, kCreationErrorText, kCreationErrorCaption, MB_ICONHAND);
        close();
        return false;
    }
    return true;
}

// gAboutDialog is process-wide: an about box that another editor opened stays tracked, so
// closing that editor still closes it.
void Win32EditorView::close() {
    // Both handles are cleared even when already null, so close can be called twice.
    if (gAboutDialog) DestroyWindow(gAboutDialog);
    gAboutDialog = nullptr;
    if (editorWindow_) DestroyWindow(editorWindow_);
    editorWindow_ = nullptr;
    controlMessages_.setEditorWindow(nullptr);
}

void Win32EditorView::update() {
    // Nothing is repainted once closed; otherwise every control repaints synchronously.
    if (editorWindow_) EnumChildWindows(editorWindow_, repaintControl, 0);
}

HWND Win32EditorView::createButton(int index) {
    const ButtonControl& button = gButtons[limitControlIndex(index, kNumButtons)];
    const int s = scale_;
    // Unscaled table positions and sizes are multiplied by the scale: a button at x 40 with frames
    // 30 wide lands at x 80 and is 60 wide at scale 2.
    return createControl(kButtonClassName, button.x * s, button.y * s, button.frameWidth * s, button.height * s, index);
}

HWND Win32EditorView::createKnob(int index) {
    const KnobControl& knob = gKnobs[limitControlIndex(index, kNumKnobs)];
    const int s = scale_;
    return createControl(kKnobClassName, knob.x * s, knob.y * s, kKnobSize * s, kKnobSize * s, index);
}

// Created empty, then sized, given its table index and painted: the first paint already
// finds its record.
HWND Win32EditorView::createControl(const char* className, int x, int y, int width, int height, int index) {
    HWND control = CreateWindowExA(0, className, nullptr, kControlStyle, x, y, 0, 0, editorWindow_, nullptr,
                                   gModuleInstance, nullptr);
    if (!control) return nullptr;
    SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    // Controls keep their table index, not a pointer, in the user-data slot.
    setWindowUserData(control, index);
    UpdateWindow(control);
    return control;
}
