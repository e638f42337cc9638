// Library load and unload: the editor's three window classes, the knob pen, the button
// image lists and the control tables, shared by every editor in the process.
#include "editor_win32.h"

HINSTANCE gModuleInstance = nullptr;
HPEN gKnobPen = nullptr;
ButtonControl gButtons[kNumButtons] = {};
KnobControl gKnobs[kNumKnobs] = {};

const char kEditorClassName[] = "QORVANTEDITORCLASS";
const char kKnobClassName[] = "QORVANTKNOBCLASS";
const char kButtonClassName[] = "QORVANTBUTTONCLASS";

namespace {

constexpr COLORREF kKnobPointerColour = RGB(255, 0, 0);
constexpr int kKnobPenWidth = 2;

// The background bitmaps and their pattern brushes, kept until unload, and which classes
// this module registered, so that unload (or a refused load) takes back exactly those.
struct ClassResources {
    HBITMAP editorBitmap;
    HBITMAP knobBitmap;
    HBRUSH editorBrush;
    HBRUSH knobBrush;
    bool editorRegistered;
    bool knobRegistered;
    bool buttonRegistered;
};
ClassResources gClassResources = {};

HBRUSH makePatternBrush(int bitmapId, HBITMAP& bitmap) {
    bitmap = LoadBitmapA(gModuleInstance, MAKEINTRESOURCEA(bitmapId));
    return bitmap ? CreatePatternBrush(bitmap) : nullptr;
}

bool registerClass(const char* name, UINT style, WNDPROC procedure, LPCSTR cursor, HBRUSH background) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = gModuleInstance;
    windowClass.hCursor = LoadCursorA(nullptr, cursor);
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    return RegisterClassExA(&windowClass) != 0;
}

// Registers the editor, knob and button classes in this order and stops at the first that
// fails.
bool registerWindowClasses() {
    ClassResources& r = gClassResources;
    r.editorBrush = makePatternBrush(IDB_BACKGROUND, r.editorBitmap);
    if (!r.editorBrush) return false;
    r.editorRegistered = registerClass(kEditorClassName, CS_HREDRAW | CS_VREDRAW, editorWndProc, IDC_ARROW,
                                       r.editorBrush);
    if (!r.editorRegistered) return false;
    r.knobBrush = makePatternBrush(IDB_KNOB, r.knobBitmap);
    if (!r.knobBrush) return false;
    r.knobRegistered = registerClass(kKnobClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, knobWndProc,
                                     IDC_SIZENS, r.knobBrush);
    if (!r.knobRegistered) return false;
    r.buttonRegistered = registerClass(kButtonClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, buttonWndProc,
                                       IDC_ARROW, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    return r.buttonRegistered;
}

// Unregisters what this module registered and frees the brushes and bitmaps, so that the
// library can be loaded again at the same address (a class left behind would make that
// registration fail) and leaves no GDI objects behind.
void unregisterWindowClasses() {
    ClassResources& r = gClassResources;
    if (r.buttonRegistered) UnregisterClassA(kButtonClassName, gModuleInstance);
    if (r.knobRegistered) UnregisterClassA(kKnobClassName, gModuleInstance);
    if (r.editorRegistered) UnregisterClassA(kEditorClassName, gModuleInstance);
    const HGDIOBJ objects[] = {r.editorBrush, r.knobBrush, r.editorBitmap, r.knobBitmap};
    for (HGDIOBJ object : objects) {
        if (object) DeleteObject(object);
    }
    r = {};
}

// Loads one button's strip of frames into its image list and fills its record.
bool initButton(ButtonControl& button, const ButtonPlacement& placement) {
    HBITMAP bitmap = LoadBitmapA(gModuleInstance, MAKEINTRESOURCEA(placement.bitmapId));
    if (!bitmap) return false;
    BITMAP description = {};
    if (GetObjectA(bitmap, sizeof description, &description) != static_cast<int>(sizeof description)) {
        DeleteObject(bitmap);
        return false;
    }
    const int frames = placement.lastFrame + 1;
    const int frameWidth = description.bmWidth / frames;
    button.imageList = ImageList_Create(frameWidth, description.bmHeight, ILC_COLOR24, frames, 0);
    const bool added = button.imageList && ImageList_Add(button.imageList, bitmap, nullptr) >= 0;
    DeleteObject(bitmap);  // the image list keeps its own copy
    if (!added) return false;
    button.frameWidth = frameWidth;
    button.height = description.bmHeight;
    button.paramIndex = placement.paramIndex;
    button.x = placement.x;
    button.y = placement.y;
    button.lastFrame = placement.lastFrame;
    return true;
}

}  // namespace

bool initControls() {
    for (ButtonControl& button : gButtons) button = {};
    for (KnobControl& knob : gKnobs) knob = {};
    gKnobPen = CreatePen(PS_SOLID, kKnobPenWidth, kKnobPointerColour);
    if (!gKnobPen) return false;
    for (int i = 0; i < kNumButtons; ++i) {
        if (!initButton(gButtons[i], kButtonPlacements[i])) return false;
    }
    for (int i = 0; i < kNumKnobs; ++i) {
        gKnobs[i].x = kKnobPlacements[i].x;
        gKnobs[i].y = kKnobPlacements[i].y;
        gKnobs[i].paramIndex = i;
    }
    return true;
}

// Safe after a partial initControls too: only what exists is released.
void exitControls() {
    if (gKnobPen) DeleteObject(gKnobPen);
    gKnobPen = nullptr;
    for (ButtonControl& button : gButtons) {
        if (button.imageList) ImageList_Destroy(button.imageList);
        button.imageList = nullptr;
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    gModuleInstance = instance;
    if (reason == DLL_PROCESS_ATTACH) {
        // A refused load releases what it made: the system may unload without a detach call.
        if (!registerWindowClasses() || !initControls()) {
            exitControls();
            unregisterWindowClasses();
            return FALSE;
        }
    } else if (reason == DLL_PROCESS_DETACH) {
        exitControls();
        unregisterWindowClasses();
    }
    return TRUE;
}
