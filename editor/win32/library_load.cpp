// Library load and unload: the editor's three window classes, the knob pen, the button
// image lists and the control tables, shared by every editor in the process; and the art at
// scale 2, made at its first use and released at unload.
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

bool bitmapSize(HBITMAP bitmap, int& width, int& height) {
    BITMAP description = {};
    if (GetObjectA(bitmap, sizeof description, &description) != static_cast<int>(sizeof description)) return false;
    width = description.bmWidth;
    height = description.bmHeight;
    return true;
}

// Loads a strip of `frames` frames side by side into an image list of one frame's size.
// `images` is set as soon as the list exists, so the caller releases it also when adding the
// frames fails.
bool loadFrameStrip(int bitmapId, int frames, HIMAGELIST& images, int& frameWidth, int& height) {
    HBITMAP bitmap = LoadBitmapA(gModuleInstance, MAKEINTRESOURCEA(bitmapId));
    if (!bitmap) return false;
    int width = 0;
    if (!bitmapSize(bitmap, width, height)) {
        DeleteObject(bitmap);
        return false;
    }
    frameWidth = width / frames;
    images = ImageList_Create(frameWidth, height, ILC_COLOR24, frames, 0);
    const bool added = images && ImageList_Add(images, bitmap, nullptr) >= 0;
    DeleteObject(bitmap);  // the image list keeps its own copy
    return added;
}

// Loads one button's strip of frames into its image list and fills its record.
bool initButton(ButtonControl& button, const ButtonPlacement& placement) {
    int frameWidth = 0, height = 0;
    const int frames = placement.lastFrame + 1;
    if (!loadFrameStrip(placement.bitmapId, frames, button.imageList, frameWidth, height)) return false;
    button.frameWidth = frameWidth;
    button.height = height;
    button.paramIndex = placement.paramIndex;
    button.x = placement.x;
    button.y = placement.y;
    button.lastFrame = placement.lastFrame;
    return true;
}

// --- the art at scale 2 ----------------------------------------------------------------

DoubleSizeArt gDoubleSizeArt = {};
bool gDoubleSizeArtMade = false;
SRWLOCK gDoubleSizeArtLock = SRWLOCK_INIT;

int doubleSizeBitmapId(int bitmapId) { return bitmapId + IDB_DOUBLE_SIZE_OFFSET; }

bool hasSize(HBITMAP bitmap, int width, int height) {
    int w = 0, h = 0;
    return bitmapSize(bitmap, w, h) && w == width && h == height;
}

// Each strip at twice its 1x frame size, so a button at scale 2 covers exactly twice the area.
bool makeDoubleSizeButton(int index, HIMAGELIST& images) {
    const ButtonControl& button = gButtons[index];
    int frameWidth = 0, height = 0;
    return loadFrameStrip(doubleSizeBitmapId(kButtonPlacements[index].bitmapId), button.lastFrame + 1, images,
                          frameWidth, height) &&
           frameWidth == 2 * button.frameWidth && height == 2 * button.height;
}

bool makeDoubleSizeArtParts(DoubleSizeArt& art) {
    art.backgroundBrush = makePatternBrush(IDB_BACKGROUND_2X, art.backgroundBitmap);
    if (!art.backgroundBrush || !hasSize(art.backgroundBitmap, 2 * kEditorWidth, 2 * kEditorHeight)) return false;
    art.knobBrush = makePatternBrush(IDB_KNOB_2X, art.knobBitmap);
    if (!art.knobBrush || !hasSize(art.knobBitmap, 2 * kKnobSize, 2 * kKnobSize)) return false;
    art.knobPen = CreatePen(PS_SOLID, 2 * kKnobPenWidth, kKnobPointerColour);
    if (!art.knobPen) return false;
    for (int i = 0; i < kNumButtons; ++i) {
        if (!makeDoubleSizeButton(i, art.buttonImages[i])) return false;
    }
    return true;
}

void releaseDoubleSizeArtParts(DoubleSizeArt& art) {
    for (HIMAGELIST& images : art.buttonImages) {
        if (images) ImageList_Destroy(images);
    }
    const HGDIOBJ objects[] = {art.knobPen, art.backgroundBrush, art.knobBrush, art.backgroundBitmap, art.knobBitmap};
    for (HGDIOBJ object : objects) {
        if (object) DeleteObject(object);
    }
    art = {};
}

// At unload, when no editor window is left to draw with it.
void releaseDoubleSizeArt() {
    AcquireSRWLockExclusive(&gDoubleSizeArtLock);
    releaseDoubleSizeArtParts(gDoubleSizeArt);
    gDoubleSizeArtMade = false;
    ReleaseSRWLockExclusive(&gDoubleSizeArtLock);
}

}  // namespace

bool makeDoubleSizeArt() {
    AcquireSRWLockExclusive(&gDoubleSizeArtLock);
    if (!gDoubleSizeArtMade) {
        gDoubleSizeArtMade = makeDoubleSizeArtParts(gDoubleSizeArt);
        if (!gDoubleSizeArtMade) releaseDoubleSizeArtParts(gDoubleSizeArt);
    }
    const bool made = gDoubleSizeArtMade;
    ReleaseSRWLockExclusive(&gDoubleSizeArtLock);
    return made;
}

// Windows at scale 2 exist only after a successful make on their own thread, and the art
// changes only at unload: reading it needs no lock.
const DoubleSizeArt* doubleSizeArt() { return gDoubleSizeArtMade ? &gDoubleSizeArt : nullptr; }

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
    releaseDoubleSizeArt();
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
