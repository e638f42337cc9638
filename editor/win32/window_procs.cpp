// The editor window, knob, button and about-box procedures, at scale 1 or 2. The controls
// keep no values: they ask the editor window, which forwards to its EditorHost, at every
// paint and every step. Their gestures (begin, changes, end; a click's single change) come from the view's
// EditorModel, whose host is the editor window; the procedures make only the Win32 calls.
#include <climits>

#include "editor/editor_model.h"
#include "editor_win32.h"
#include "win32_editor_view.h"

namespace {

// The EditorHost of an editor window, while the window's owner (its user-data slot) is set.
EditorHost* windowHost(HWND editorWindow) {
    if (!windowUserData(editorWindow)) return nullptr;
    Win32EditorView* view = viewOfEditorWindow(editorWindow);
    return view ? &view->host() : nullptr;
}

// The gestures of a control's editor; null for a control outside any view's editor window.
EditorModel* controlModel(HWND control) {
    Win32EditorView* view = viewOfEditorWindow(GetParent(control));
    return view ? &view->model() : nullptr;
}

// The art of an editor window opened at scale 2; null at scale 1 and for a window no view made.
const DoubleSizeArt* doubleSizeArtOf(HWND editorWindow) {
    const Win32EditorView* view = viewOfEditorWindow(editorWindow);
    return view && view->scale() == 2 ? doubleSizeArt() : nullptr;
}

int scaleOf(HWND editorWindow) { return doubleSizeArtOf(editorWindow) ? 2 : 1; }

// At scale 2 the background comes from the @2x brush, not the class's own; at scale 1 the
// default handling paints the class brush as before.
bool eraseWithBrush(HWND window, WPARAM dc, HBRUSH brush) {
    RECT client;
    GetClientRect(window, &client);
    return FillRect(reinterpret_cast<HDC>(dc), &client, brush) != 0;
}

float askParameter(HWND control, int paramIndex) {
    const LRESULT bits = SendMessageA(GetParent(control), WM_FUZZ_GETPARAM, static_cast<WPARAM>(paramIndex), 0);
    return floatFromBits(static_cast<std::uint32_t>(bits));
}

void repaintNow(HWND window, bool eraseBackground) {
    InvalidateRect(window, nullptr, eraseBackground ? TRUE : FALSE);
    UpdateWindow(window);
}

int knobIndexOf(HWND knob) { return limitControlIndex(windowUserData(knob), kNumKnobs); }
KnobControl& knobOf(HWND knob) { return gKnobs[knobIndexOf(knob)]; }
int buttonIndexOf(HWND button) { return limitControlIndex(windowUserData(button), kNumButtons); }
const ButtonControl& buttonOf(HWND button) { return gButtons[buttonIndexOf(button)]; }

int verticalDistance(LONG from, LONG to) {
    const long long distance = static_cast<long long>(to) - static_cast<long long>(from);
    if (distance > INT_MAX) return INT_MAX;
    if (distance < INT_MIN) return INT_MIN;
    return static_cast<int>(distance);
}

// --- editor window -------------------------------------------------------------------

LRESULT getParameterBits(HWND window, WPARAM wParam) {
    EditorHost* host = windowHost(window);
    if (!host) return 0;
    return static_cast<LRESULT>(floatBits(host->parameter(parameterIndexFromMessage(wParam))));
}

// Changes from the controls are the user's: the host hears of them as automation.
void setParameterFromBits(HWND window, WPARAM wParam, LPARAM lParam) {
    EditorHost* host = windowHost(window);
    if (host) host->changeParameter(parameterIndexFromMessage(wParam), floatFromBits(static_cast<std::uint32_t>(lParam)));
}

void tellHost(HWND window, UINT message, WPARAM wParam) {
    EditorHost* host = windowHost(window);
    if (!host) return;
    const int index = parameterIndexFromMessage(wParam);
    if (message == WM_FUZZ_BEGINEDIT) host->beginGesture(index);
    else host->endGesture(index);
}

// The box learns the editor's scale through its creation parameter.
void openAboutBoxOnHit(HWND window, LPARAM lParam) {
    const int scale = scaleOf(window);
    if (gAboutDialog || !aboutHotspotHit(unscaledPosition(static_cast<std::uint64_t>(lParam), scale))) return;
    gAboutDialog = CreateDialogParamA(gModuleInstance, MAKEINTRESOURCEA(IDD_ABOUT), window, aboutDlgProc, scale);
}

bool eraseEditor(HWND window, WPARAM dc) {
    const DoubleSizeArt* art = doubleSizeArtOf(window);
    return art && eraseWithBrush(window, dc, art->backgroundBrush);
}

void closeAboutBox() {
    if (gAboutDialog) DestroyWindow(gAboutDialog);
    gAboutDialog = nullptr;
}

// --- knob --------------------------------------------------------------------------------

// The pointer from the same arithmetic at either scale; at 2 with the pen of twice the width.
void paintKnob(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const DoubleSizeArt* art = doubleSizeArtOf(GetParent(window));
    const int s = art ? 2 : 1;
    const PixelPoint end = knobPointerEnd(askParameter(window, knobOf(window).paramIndex));
    HGDIOBJ previousPen = SelectObject(dc, art ? art->knobPen : gKnobPen);
    MoveToEx(dc, scaledPenCoordinate(kKnobPointerCentre.x, s), scaledPenCoordinate(kKnobPointerCentre.y, s), nullptr);
    LineTo(dc, scaledPenCoordinate(end.x, s), scaledPenCoordinate(end.y, s));
    SelectObject(dc, previousPen);
    EndPaint(window, &paint);
}

bool eraseKnob(HWND window, WPARAM dc) {
    const DoubleSizeArt* art = doubleSizeArtOf(GetParent(window));
    return art && eraseWithBrush(window, dc, art->knobBrush);
}

void startKnobDrag(HWND window) {
    KnobControl& knob = knobOf(window);
    SetCapture(window);
    if (!knob.dragging) {
        ShowCursor(FALSE);  // one hide per drag, matched by the show at its end
        if (EditorModel* model = controlModel(window)) model->pressKnob(knobIndexOf(window));
    }
    knob.dragging = true;
    GetCursorPos(&knob.pressPoint);
}

// The cursor goes back to the press point after every step, so each step measures the
// movement since the previous message and the drag never meets the screen's edge.
void dragKnob(HWND window, WPARAM keys) {
    KnobControl& knob = knobOf(window);
    POINT cursor;
    GetCursorPos(&cursor);
    SetCursorPos(knob.pressPoint.x, knob.pressPoint.y);
    EditorModel* model = controlModel(window);
    if (!model || !model->dragKnob(verticalDistance(knob.pressPoint.y, cursor.y), (keys & MK_CONTROL) != 0,
                                   (keys & MK_SHIFT) != 0))
        return;
    repaintNow(window, true);
}

void endKnobGesture(HWND window) {
    if (EditorModel* model = controlModel(window)) model->releaseKnob();
}

void endKnobDrag(HWND window) {
    KnobControl& knob = knobOf(window);
    SetCursorPos(knob.pressPoint.x, knob.pressPoint.y);
    knob.dragging = false;
    ShowCursor(TRUE);
    endKnobGesture(window);
    ReleaseCapture();
}

// Losing the capture (another window took it) ends the drag, so the cursor does not stay
// hidden. After a normal release the drag has already ended.
void abandonKnobDrag(HWND window) {
    KnobControl& knob = knobOf(window);
    if (!knob.dragging) return;
    knob.dragging = false;
    ShowCursor(TRUE);
    endKnobGesture(window);
}

// --- button ------------------------------------------------------------------------------

void paintButton(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const ButtonControl& button = buttonOf(window);
    const DoubleSizeArt* art = doubleSizeArtOf(GetParent(window));
    HIMAGELIST images = art ? art->buttonImages[buttonIndexOf(window)] : button.imageList;
    const unsigned frame = buttonFrame(askParameter(window, button.paramIndex), button.lastFrame);
    ImageList_Draw(images, static_cast<int>(frame), dc, 0, 0, ILD_NORMAL);
    EndPaint(window, &paint);
}

void clickButton(HWND window) {
    EditorModel* model = controlModel(window);
    if (model) model->clickButton(buttonIndexOf(window));
    repaintNow(window, false);
}

// --- about box at scale 2 --------------------------------------------------------------

// While the box shows the @2x picture: that bitmap, the picture it replaced and the OK
// button's font of twice the size, all released when the box goes.
const char kAboutDoublePictureProperty[] = "VelquardFuzzAboutDoublePicture";
const char kAboutPictureProperty[] = "VelquardFuzzAboutPicture";
const char kAboutFontProperty[] = "VelquardFuzzAboutFont";

HWND aboutPicture(HWND dialog) { return FindWindowExA(dialog, nullptr, "Static", nullptr); }

void doubleClientArea(HWND dialog) {
    RECT window, client;
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    const int width = window.right - window.left + client.right;
    const int height = window.bottom - window.top + client.bottom;
    SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void doubleControlRect(HWND dialog, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(control, nullptr, 2 * r.left, 2 * r.top, 2 * (r.right - r.left), 2 * (r.bottom - r.top),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void doubleFont(HWND dialog, HWND control) {
    LOGFONTA description = {};
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    if (!font || GetObjectA(font, sizeof description, &description) != static_cast<int>(sizeof description)) return;
    description.lfHeight *= 2;
    description.lfWidth *= 2;
    HFONT doubled = CreateFontIndirectA(&description);
    if (!doubled) return;
    SetPropA(dialog, kAboutFontProperty, doubled);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(doubled), FALSE);
}

// The 1x box doubled: client area, picture (from the @2x bitmap), OK button and caption.
// Without the @2x bitmap the box stays as it is.
void enlargeAboutBox(HWND dialog) {
    HWND picture = aboutPicture(dialog);
    HBITMAP doubled = picture ? LoadBitmapA(gModuleInstance, MAKEINTRESOURCEA(IDB_ABOUT_2X)) : nullptr;
    if (!doubled) return;
    doubleClientArea(dialog);
    doubleControlRect(dialog, picture);
    const LRESULT replaced = SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(doubled));
    SetPropA(dialog, kAboutDoublePictureProperty, doubled);
    SetPropA(dialog, kAboutPictureProperty, reinterpret_cast<HANDLE>(replaced));
    if (HWND ok = GetDlgItem(dialog, IDOK)) {
        doubleControlRect(dialog, ok);
        doubleFont(dialog, ok);
    }
}

// The controls get back what they had at 1x before this module's objects are deleted.
void releaseAboutBoxArt(HWND dialog) {
    if (HANDLE doubled = RemovePropA(dialog, kAboutDoublePictureProperty)) {
        HANDLE replaced = RemovePropA(dialog, kAboutPictureProperty);
        SendMessageA(aboutPicture(dialog), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(replaced));
        DeleteObject(doubled);
    }
    if (HANDLE font = RemovePropA(dialog, kAboutFontProperty)) {
        SendMessageA(GetDlgItem(dialog, IDOK), WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
        DeleteObject(font);
    }
}

}  // namespace

LRESULT CALLBACK editorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_FUZZ_SETPARAM:
            setParameterFromBits(window, wParam, lParam);
            return 1;
        case WM_FUZZ_GETPARAM:
            return getParameterBits(window, wParam);
        case WM_FUZZ_BEGINEDIT:
        case WM_FUZZ_ENDEDIT:
            tellHost(window, message, wParam);
            return 1;
        case WM_ERASEBKGND:
            if (eraseEditor(window, wParam)) return 1;
            break;
        case WM_LBUTTONDOWN:
            openAboutBoxOnHit(window, lParam);
            break;
        case WM_DESTROY:
            closeAboutBox();
            forgetEditorWindowView(window);
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK knobWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            if (eraseKnob(window, wParam)) return 1;
            break;
        case WM_PAINT:
            paintKnob(window);
            return 1;
        case WM_LBUTTONDOWN:
            startKnobDrag(window);
            break;
        case WM_MOUSEMOVE:
            if (knobOf(window).dragging) dragKnob(window, wParam);
            break;
        case WM_LBUTTONUP:
            if (knobOf(window).dragging) endKnobDrag(window);
            break;
        case WM_CAPTURECHANGED:
            abandonKnobDrag(window);
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK buttonWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paintButton(window);
            return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
            clickButton(window);
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

INT_PTR CALLBACK aboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            if (lParam == 2) enlargeAboutBox(dialog);
            return FALSE;
        case WM_CLOSE:
            DestroyWindow(dialog);
            return TRUE;
        case WM_COMMAND:
            if (wParam != IDOK) return FALSE;  // only OK itself, with notification code 0
            DestroyWindow(dialog);
            return TRUE;
        case WM_DESTROY:
            releaseAboutBoxArt(dialog);
            gAboutDialog = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}
