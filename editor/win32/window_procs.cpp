// The editor window, knob, button and about-box procedures. The controls keep no values:
// they ask the editor window, which forwards to its EditorHost, at every paint and every
// step. Their gestures (begin, changes, end; a click's single change) come from the view's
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
const ButtonControl& buttonOf(HWND button) { return gButtons[limitControlIndex(windowUserData(button), kNumButtons)]; }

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

void openAboutBoxOnHit(HWND window, LPARAM lParam) {
    if (gAboutDialog || !aboutHotspotHit(static_cast<std::uint64_t>(lParam))) return;
    gAboutDialog = CreateDialogParamA(gModuleInstance, MAKEINTRESOURCEA(IDD_ABOUT), window, aboutDlgProc, 0);
}

void closeAboutBox() {
    if (gAboutDialog) DestroyWindow(gAboutDialog);
    gAboutDialog = nullptr;
}

// --- knob --------------------------------------------------------------------------------

void paintKnob(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const PixelPoint end = knobPointerEnd(askParameter(window, knobOf(window).paramIndex));
    HGDIOBJ previousPen = SelectObject(dc, gKnobPen);
    MoveToEx(dc, kKnobPointerCentre.x, kKnobPointerCentre.y, nullptr);
    LineTo(dc, end.x, end.y);
    SelectObject(dc, previousPen);
    EndPaint(window, &paint);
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
    const unsigned frame = buttonFrame(askParameter(window, button.paramIndex), button.lastFrame);
    ImageList_Draw(button.imageList, static_cast<int>(frame), dc, 0, 0, ILD_NORMAL);
    EndPaint(window, &paint);
}

void clickButton(HWND window) {
    EditorModel* model = controlModel(window);
    if (model) model->clickButton(limitControlIndex(windowUserData(window), kNumButtons));
    repaintNow(window, false);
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

INT_PTR CALLBACK aboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(dialog);
            return TRUE;
        case WM_COMMAND:
            if (wParam != IDOK) return FALSE;  // only OK itself, with notification code 0
            DestroyWindow(dialog);
            return TRUE;
        case WM_DESTROY:
            gAboutDialog = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}
