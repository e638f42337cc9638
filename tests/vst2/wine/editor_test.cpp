// The editor of the plug-in DLL (argv[1]) with real windows and real messages: opened through
// the dispatcher inside a host window; its ten controls, the parameter messages, knob drags,
// button clicks, the about box, repaints on program changes, closing and reopening; and the
// editor at scale 2, which a host asks for through the vendor-specific call.
//
// Mouse input is sent to the controls directly (SendMessageA) after the cursor has been put
// where the message says: under Wine every SetCursorPos queues a mouse move of its own, so
// a pumped message loop would feed the drag. Message loops are bounded in time.
#include <vector>

#include "tests/support/editor_host.h"

using namespace editor_test;

namespace {

HMODULE gModule = nullptr;

struct KnobRow {
    int x, y;
};
const KnobRow kKnobs[6] = {{36, 50}, {126, 50}, {217, 51}, {38, 132}, {98, 132}, {159, 133}};

struct ButtonRow {
    int x, y, width, height, param, bitmap, frames;
};
const ButtonRow kButtons[4] = {
    {170, 216, 105, 26, 6, 111, 2},
    {170, 250, 105, 20, 7, 110, 2},
    {170, 270, 105, 16, 8, 112, 2},
    {210, 294, 61, 15, 9, 117, 3},
};

// The bitmaps at scale 2 have their 1x bitmap's id plus 100.
int bitmapAtScale(int bitmapId, int scale) { return scale == 2 ? bitmapId + 100 : bitmapId; }

// A host's scale, told the way hosts that draw at a higher resolution do.
VstIntPtr tellScale(Instance& instance, float scale) {
    return instance.effect->dispatcher(instance.effect, effVendorSpecific, fourCharCode('P', 'r', 'e', 'S'),
                                       fourCharCode('A', 'e', 'C', 's'), nullptr, scale);
}

// Room for the editor at scale 2 in the host window's client area.
void makeRoomForDoubleSize(HWND host) {
    RECT frame = {0, 0, 600, 670};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(host, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
}

// An instance with its editor open in a visible host window, at the host's scale.
struct OpenEditor {
    Instance instance;
    HWND host = nullptr;
    HWND editor = nullptr;
    VstIntPtr openResult = 0;
    int scale = 1;

    explicit OpenEditor(int x = 0, int y = 0, int hostScale = 1) : scale(hostScale) {
        instance = createInstance(gModule);
        host = createHostWindow(x, y);
        if (scale != 1) makeRoomForDoubleSize(host);
        if (instance.effect && scale != 1) tellScale(instance, static_cast<float>(scale));
        if (instance.effect) openResult = instance.dispatch(effEditOpen, 0, 0, host);
        editor = firstChild(host);
        pumpMessages(50);  // the first paint of the shown editor, as in a host's message loop
    }
    ~OpenEditor() {
        if (instance.effect) instance.dispatch(effEditClose);
        instance.close();
        DestroyWindow(host);
    }
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    HWND knob(int i) const { return childAt(editor, kKnobs[i].x * scale, kKnobs[i].y * scale); }
    HWND button(int i) const { return childAt(editor, kButtons[i].x * scale, kButtons[i].y * scale); }
    int buttonFrame(int i) const {
        return shownFrame(gModule, button(i), bitmapAtScale(kButtons[i].bitmap, scale), kButtons[i].frames);
    }
};

void repaint(HWND window) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

bool cursorShowing() {
    CURSORINFO info = {};
    info.cbSize = sizeof info;
    GetCursorInfo(&info);
    return (info.flags & CURSOR_SHOWING) != 0;
}

POINT cursorPosition() {
    POINT point;
    GetCursorPos(&point);
    return point;
}

POINT screenCentre(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

BOOL CALLBACK collectAboutBox(HWND window, LPARAM found) {
    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    if (IsWindowVisible(window) && std::strcmp(title, "About Velquard Fuzz") == 0)
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

std::vector<HWND> aboutBoxes() {
    std::vector<HWND> found;
    EnumThreadWindows(GetCurrentThreadId(), collectAboutBox, reinterpret_cast<LPARAM>(&found));
    return found;
}

void pressEditor(HWND editor, int x, int y) { SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }

// --- identity, size and layout -----------------------------------------------------------

void testFlagsAndRect() {
    Instance instance = createInstance(gModule);
    CHECK(instance.effect != nullptr);
    if (!instance.effect) return;
    CHECK_EQ_INT(instance.effect->flags, effFlagsHasEditor | effFlagsCanMono | effFlagsCanReplacing);  // 25
    ERect* rect = nullptr;
    CHECK_EQ_INT(instance.dispatch(effEditGetRect, 0, 0, &rect), 1);
    CHECK(rect != nullptr);
    if (rect) {
        CHECK_EQ_INT(rect->top, 0);
        CHECK_EQ_INT(rect->left, 0);
        CHECK_EQ_INT(rect->bottom, 325);
        CHECK_EQ_INT(rect->right, 288);
    }
    instance.dispatch(effSetProgram, 0, 3);  // update with the editor closed: nothing to repaint
    instance.close();
}

void testOpenBuildsTheWindowAndTenControls() {
    OpenEditor e;
    CHECK_EQ_INT(e.openResult, 1);
    CHECK(e.editor != nullptr);
    if (!e.editor) return;
    CHECK(hasClass(e.editor, "QORVANTEDITORCLASS"));
    CHECK(GetParent(e.editor) == e.host);
    CHECK(IsWindowVisible(e.editor));
    CHECK_EQ_INT(GetWindowLongPtrA(e.editor, GWL_STYLE) & ~WS_VISIBLE, WS_CHILD | WS_CLIPSIBLINGS);
    CHECK(reinterpret_cast<HMODULE>(GetWindowLongPtrA(e.editor, GWLP_HINSTANCE)) == gModule);
    const RECT editorRect = rectInParent(e.editor);
    CHECK(editorRect.left == 0 && editorRect.top == 0 && editorRect.right == 288 && editorRect.bottom == 325);
    CHECK_EQ_INT(countChildren(e.host), 1);
    CHECK_EQ_INT(countChildren(e.editor), 10);

    for (int i = 0; i < 6; ++i) {
        HWND knob = e.knob(i);
        CHECK(knob != nullptr);
        if (!knob) continue;
        CHECK(hasClass(knob, "QORVANTKNOBCLASS"));
        const RECT r = rectInParent(knob);
        CHECK_EQ_INT(r.right - r.left, 32);
        CHECK_EQ_INT(r.bottom - r.top, 32);
        CHECK(IsWindowVisible(knob));
        CHECK_EQ_INT(GetWindowLongPtrA(knob, GWL_STYLE), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    }
    for (int i = 0; i < 4; ++i) {
        HWND button = e.button(i);
        CHECK(button != nullptr);
        if (!button) continue;
        CHECK(hasClass(button, "QORVANTBUTTONCLASS"));
        const RECT r = rectInParent(button);
        CHECK_EQ_INT(r.right - r.left, kButtons[i].width);  // frame width: strip width / frames
        CHECK_EQ_INT(r.bottom - r.top, kButtons[i].height);
        CHECK(IsWindowVisible(button));
    }

    // The background bitmap fills the editor window; the strip above the knobs shows it bare.
    const Pixels shown = capture(e.editor);
    CHECK_EQ_INT(shown.width, 288);
    CHECK_EQ_INT(shown.height, 325);
    const Pixels background = bitmapPart(gModule, 108, 0, 0, 288, 325);
    bool topMatches = true;
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 288; ++x) topMatches = topMatches && shown.at(x, y) == background.at(x, y);
    CHECK(topMatches);
}

// --- the parameter messages ----------------------------------------------------------------

void testParameterMessagesReachTheEffect() {
    OpenEditor e;
    if (!e.editor) return;
    e.instance.set(0, 0.25f);
    CHECK_EQ_INT(static_cast<std::uint32_t>(SendMessageA(e.editor, kGetParamMessage, 0, 0)), bitsOf(e.instance.get(0)));
    CHECK_EQ_INT(SendMessageA(e.editor, kSetParamMessage, 2, static_cast<LPARAM>(bitsOf(0.25f))), 1);
    CHECK(e.instance.get(2) == 0.25f);
    CHECK_EQ_INT(SendMessageA(e.editor, kSetParamMessage, 1, static_cast<LPARAM>(bitsOf(0.8f))), 1);
    CHECK(e.instance.get(1) == 0.8f);
    CHECK_EQ_INT(static_cast<std::uint32_t>(SendMessageA(e.editor, kGetParamMessage, 1, 0)), bitsOf(0.8f));
    // Not a parameter: the effect ignores the write and reads 0.0.
    CHECK_EQ_INT(SendMessageA(e.editor, kSetParamMessage, 10, static_cast<LPARAM>(bitsOf(0.5f))), 1);
    CHECK_EQ_INT(SendMessageA(e.editor, kGetParamMessage, 10, 0), 0);
    CHECK_EQ_INT(SendMessageA(e.editor, kGetParamMessage, static_cast<WPARAM>(-1), 0), 0);

    // Without an effect in the window the messages answer harmlessly.
    const LONG_PTR effect = GetWindowLongPtrA(e.editor, GWLP_USERDATA);
    SetWindowLongPtrA(e.editor, GWLP_USERDATA, 0);
    CHECK_EQ_INT(SendMessageA(e.editor, kGetParamMessage, 1, 0), 0);
    CHECK_EQ_INT(SendMessageA(e.editor, kSetParamMessage, 1, static_cast<LPARAM>(bitsOf(0.1f))), 1);
    SetWindowLongPtrA(e.editor, GWLP_USERDATA, effect);
    CHECK(e.instance.get(1) == 0.8f);
}

// The editor window's user-data slot holds the effect itself (the AudioEffect behind the
// record's object field), so code that finds the effect through the window keeps working.
void testEditorWindowHoldsTheEffect() {
    OpenEditor e;
    if (!e.editor) return;
    CHECK(e.instance.effect->object != nullptr);
    CHECK(GetWindowLongPtrA(e.editor, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(e.instance.effect->object));
    // Knobs and buttons hold their table index, as before.
    CHECK_EQ_INT(GetWindowLongPtrA(e.knob(4), GWLP_USERDATA), 4);
    CHECK_EQ_INT(GetWindowLongPtrA(e.button(3), GWLP_USERDATA), 3);
}

// --- knobs ---------------------------------------------------------------------------------

struct KnobDrag {
    HWND knob;
    POINT press;

    void start() {
        press = screenCentre(knob);
        SetCursorPos(press.x, press.y);
        SendMessageA(knob, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 15));
    }
    // Moves the cursor by (dx, dy) from the press point and tells the knob.
    void move(int dx, int dy, WPARAM keys = 0) {
        SetCursorPos(press.x + dx, press.y + dy);
        SendMessageA(knob, WM_MOUSEMOVE, MK_LBUTTON | keys, MAKELPARAM(15 + dx, 15 + dy));
    }
    void release(int dx, int dy) {
        SetCursorPos(press.x + dx, press.y + dy);
        SendMessageA(knob, WM_LBUTTONUP, 0, MAKELPARAM(15 + dx, 15 + dy));
    }
};

// Steps of one drag from 0.5, in screen pixels at any scale.
struct DragStep {
    int dy;
    WPARAM keys;
    float expected;
};
const DragStep kDragSteps[] = {
    {-10, 0, 0.51f},                      // ten pixels up
    {-10, MK_SHIFT, 0.61f},               // Shift: ten times more
    {-10, MK_CONTROL, 0.611f},            // Control: ten times less
    {-10, MK_CONTROL | MK_SHIFT, 0.612f}, // Control wins
    {10, 0, 0.602f},                      // down lowers
    {10, MK_SHIFT, 0.502f},
};

void testKnobDrag() {
    OpenEditor e;
    if (!e.editor) return;
    const int param = 1;  // Damping: stored as written, so values compare exactly
    KnobDrag drag = {e.knob(param), {}};
    CHECK(drag.knob != nullptr);
    if (!drag.knob) return;
    CountMessages sent(e.editor, kSetParamMessage);
    CountMessages painted(drag.knob, WM_PAINT);

    e.instance.set(param, 0.5f);
    CHECK(cursorShowing());
    drag.start();
    CHECK(!cursorShowing());
    CHECK(GetCapture() == drag.knob);

    for (const DragStep& step : kDragSteps) {
        sent.reset();
        painted.reset();
        drag.move(0, step.dy, step.keys);
        CHECK(closeTo(e.instance.get(param), step.expected, 2e-6f));
        CHECK_EQ_INT(sent.count(), 1);
        CHECK(painted.count() >= 1);  // repainted at once
        const POINT back = cursorPosition();
        CHECK(back.x == drag.press.x && back.y == drag.press.y);  // the cursor stays at the press point
        CHECK(!cursorShowing());
    }

    // A horizontal move sends nothing and paints nothing.
    sent.reset();
    painted.reset();
    drag.move(7, 0);
    CHECK_EQ_INT(sent.count(), 0);
    CHECK_EQ_INT(painted.count(), 0);
    CHECK(closeTo(e.instance.get(param), 0.502f, 2e-6f));

    // Held at either end; a vertical step at the end sends the held value again.
    e.instance.set(param, 0.995f);
    drag.move(0, -10);
    CHECK(e.instance.get(param) == 1.0f);
    sent.reset();
    drag.move(0, -3);
    CHECK_EQ_INT(sent.count(), 1);
    CHECK(e.instance.get(param) == 1.0f);
    e.instance.set(param, 0.005f);
    drag.move(0, 10);
    CHECK(e.instance.get(param) == 0.0f);
    // A host value outside 0 to 1: the first vertical step brings it back into the range.
    e.instance.set(param, 3.0f);
    drag.move(0, -1);
    CHECK(e.instance.get(param) == 1.0f);

    // Release: the cursor comes back at the press point and shows again.
    drag.release(40, 25);
    const POINT after = cursorPosition();
    CHECK(after.x == drag.press.x && after.y == drag.press.y);
    CHECK(cursorShowing());
    CHECK(GetCapture() == nullptr);
    sent.reset();
    drag.move(0, -10);  // not dragging any more
    CHECK_EQ_INT(sent.count(), 0);

    // The second press of a double click starts no drag.
    SendMessageA(drag.knob, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(15, 15));
    CHECK(cursorShowing());
    CHECK(GetCapture() == nullptr);
    drag.move(0, -10);
    CHECK_EQ_INT(sent.count(), 0);
    pumpMessages(30);
}

void testKnobDragOfAmplify() {
    OpenEditor e;
    if (!e.editor) return;
    KnobDrag drag = {e.knob(0), {}};
    if (!drag.knob) return;
    e.instance.set(0, 0.5f);
    drag.start();
    drag.move(0, -10);
    CHECK(closeTo(e.instance.get(0), 0.51f, 1e-5f));
    drag.release(0, 0);
    CHECK(cursorShowing());
    pumpMessages(30);
}

// Losing the capture in the middle of a drag ends it: the cursor does not stay hidden.
void testKnobDragEndsWhenTheCaptureIsLost() {
    OpenEditor e;
    if (!e.editor) return;
    KnobDrag drag = {e.knob(2), {}};
    if (!drag.knob) return;
    drag.start();
    CHECK(!cursorShowing());
    SetCapture(e.host);
    CHECK(cursorShowing());
    ReleaseCapture();
    CountMessages sent(e.editor, kSetParamMessage);
    drag.move(0, -10);
    CHECK_EQ_INT(sent.count(), 0);
    pumpMessages(30);
}

// Each user change reaches the host as one gesture: begin, automated changes, end.
bool callIs(std::size_t i, VstInt32 opcode, VstInt32 index) {
    const std::vector<HostCall>& calls = hostCalls();
    return i < calls.size() && calls[i].opcode == opcode && calls[i].index == index;
}

void testGesturesReachTheHost() {
    OpenEditor e;
    if (!e.editor) return;
    KnobDrag drag = {e.knob(4), {}};
    if (!drag.knob) return;
    e.instance.set(4, 0.5f);
    hostCalls().clear();
    drag.start();
    CHECK(hostCalls().size() == 1 && callIs(0, audioMasterBeginEdit, 4));
    drag.move(0, -10);
    drag.move(0, -10, MK_SHIFT);
    CHECK(hostCalls().size() == 3 && callIs(1, audioMasterAutomate, 4) && callIs(2, audioMasterAutomate, 4));
    CHECK(hostCalls().size() == 3 && closeTo(hostCalls()[2].value, e.instance.get(4), 1e-6f));
    drag.release(0, 0);
    CHECK(hostCalls().size() == 4 && callIs(3, audioMasterEndEdit, 4));

    // A drag that loses the capture ends its gesture too.
    KnobDrag other = {e.knob(2), {}};
    hostCalls().clear();
    other.start();
    SetCapture(e.host);
    ReleaseCapture();
    CHECK(hostCalls().size() == 2 && callIs(0, audioMasterBeginEdit, 2) && callIs(1, audioMasterEndEdit, 2));

    hostCalls().clear();
    SendMessageA(e.button(3), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    CHECK(hostCalls().size() == 3 && callIs(0, audioMasterBeginEdit, 9) && callIs(1, audioMasterAutomate, 9) &&
          callIs(2, audioMasterEndEdit, 9));
    CHECK(hostCalls().size() == 3 && hostCalls()[1].value == e.instance.get(9));
    pumpMessages(30);
}

void testKnobPointerFollowsTheValue() {
    OpenEditor e;
    if (!e.editor) return;
    HWND knob = e.knob(1);
    if (!knob) return;
    struct {
        float value;
        int x, y;  // the pointer's end
    } const cases[] = {{0.0f, 6, 24}, {0.5f, 15, 3}, {1.0f, 24, 24}, {0.35f, 7, 6}};
    for (const auto& c : cases) {
        e.instance.set(1, c.value);
        repaint(knob);
        const Pixels shown = capture(knob);
        CHECK(redNear(shown, c.x, c.y));
        CHECK(redNear(shown, (15 + c.x) / 2, (15 + c.y) / 2));
        for (const auto& other : cases) {
            if (other.value != c.value) CHECK(!redNear(shown, other.x, other.y));
        }
    }
}

// --- buttons -------------------------------------------------------------------------------

// The Delay R. switch from off through a sequence of mouse messages, and the Method display
// through its three frames: the values and frames every scale shows.
void clickDelayAndMethod(OpenEditor& e, HWND delay, HWND method) {
    e.instance.set(7, 0.0f);
    repaint(delay);
    CHECK_EQ_INT(e.buttonFrame(1), 0);
    struct {
        UINT message;
        float expected;
        int frame;
    } const delayClicks[] = {
        {WM_LBUTTONDOWN, 0.501f, 1},  {WM_LBUTTONDOWN, 0.0f, 0},      // on, off
        {WM_LBUTTONDBLCLK, 0.501f, 1},                                // the second press of a double click counts
        {WM_LBUTTONUP, 0.501f, 1},                                    // a release does not
        {WM_RBUTTONDOWN, 0.0f, 0},                                    // the right button counts
        {WM_RBUTTONDBLCLK, 0.0f, 0},                                  // a right double click does not
        {WM_RBUTTONUP, 0.0f, 0},
    };
    for (const auto& click : delayClicks) {
        SendMessageA(delay, click.message, 0, MAKELPARAM(5, 5));
        CHECK(e.instance.get(7) == click.expected);
        CHECK_EQ_INT(e.buttonFrame(1), click.frame);  // repainted at once
    }

    e.instance.set(9, 0.0f);
    const float methodSteps[] = {0.33433333f, 0.66866666f, 0.0f, 0.33433333f};
    const int methodFrames[] = {1, 2, 0, 1};
    for (int i = 0; i < 4; ++i) {
        SendMessageA(method, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        CHECK(closeTo(e.instance.get(9), methodSteps[i], 1e-7f));
        CHECK_EQ_INT(e.buttonFrame(3), methodFrames[i]);
    }
}

void testButtonClicks() {
    OpenEditor e;
    if (!e.editor) return;
    HWND delay = e.button(1);
    HWND method = e.button(3);
    if (!delay || !method) return;

    clickDelayAndMethod(e, delay, method);

    // Values the host set: 0.7 wraps to 0 at the next click, 0.4 becomes 0.901.
    HWND disEq = e.button(0);
    e.instance.set(6, 0.7f);
    SendMessageA(disEq, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    CHECK(e.instance.get(6) == 0.0f);
    e.instance.set(6, 0.4f);
    SendMessageA(disEq, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    CHECK(closeTo(e.instance.get(6), 0.901f, 1e-7f));
    CHECK_EQ_INT(e.buttonFrame(0), 1);
}

void testButtonFrames() {
    OpenEditor e;
    if (!e.editor) return;
    struct {
        int button;
        float value;
        int frame;
    } const cases[] = {
        {2, 1.0f, 1}, {2, 0.5f, 1}, {2, 0.49f, 0}, {2, -0.6f, 1}, {2, -0.3f, 0}, {2, -1.0f, 1},
        {3, 1.0f, 2}, {3, 0.5f, 1}, {3, 0.9f, 2},  {3, 0.0f, 0},
        {0, std::nanf(""), 0},  // no step at all: the first frame
    };
    for (const auto& c : cases) {
        e.instance.set(kButtons[c.button].param, c.value);
        repaint(e.button(c.button));
        CHECK_EQ_INT(e.buttonFrame(c.button), c.frame);
    }
}

// --- about box -----------------------------------------------------------------------------

void testAboutBox() {
    OpenEditor e;
    if (!e.editor) return;
    CHECK(aboutBoxes().empty());

    pressEditor(e.editor, 99, 221);
    std::vector<HWND> boxes = aboutBoxes();
    CHECK_EQ_INT(boxes.size(), 1);
    if (boxes.size() != 1) return;
    HWND box = boxes[0];
    CHECK(GetWindow(box, GW_OWNER) == e.host);
    CHECK((GetWindowLongPtrA(box, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0);
    HWND ok = GetDlgItem(box, IDOK);
    char text[16] = {};
    GetWindowTextA(ok, text, sizeof text);
    CHECK(std::strcmp(text, "OK") == 0);
    // It opens over the editor's top left corner.
    RECT boxRect;
    GetWindowRect(box, &boxRect);
    POINT origin = {0, 0};
    ClientToScreen(e.editor, &origin);
    CHECK(boxRect.left >= origin.x - 8 && boxRect.left <= origin.x + 8);

    pressEditor(e.editor, 50, 240);  // only one box at a time
    CHECK_EQ_INT(aboutBoxes().size(), 1);
    CHECK(aboutBoxes()[0] == box);

    // Commands other than OK's click leave it open.
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, 1), 0);
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    CHECK(IsWindow(box));
    SendMessageA(ok, BM_CLICK, 0, 0);
    CHECK(!IsWindow(box));
    CHECK(aboutBoxes().empty());

    pressEditor(e.editor, 0, 269);  // the other corner; opens again after OK
    boxes = aboutBoxes();
    CHECK_EQ_INT(boxes.size(), 1);
    if (!boxes.empty()) {
        SendMessageA(boxes[0], WM_CLOSE, 0, 0);  // the caption's close box
        CHECK(!IsWindow(boxes[0]));
    }

    const POINT misses[] = {{100, 221}, {0, 220}, {0, 270}, {287, 324}, {150, 100}};
    for (const POINT& miss : misses) {
        pressEditor(e.editor, miss.x, miss.y);
        CHECK(aboutBoxes().empty());
    }

    // Closing the editor closes the box; so does destroying the editor window.
    pressEditor(e.editor, 10, 230);
    CHECK_EQ_INT(aboutBoxes().size(), 1);
    e.instance.dispatch(effEditClose);
    CHECK(aboutBoxes().empty());
    CHECK_EQ_INT(e.instance.dispatch(effEditOpen, 0, 0, e.host), 1);
    e.editor = firstChild(e.host);
    pressEditor(e.editor, 10, 230);
    CHECK_EQ_INT(aboutBoxes().size(), 1);
    DestroyWindow(e.editor);
    CHECK(aboutBoxes().empty());
    pumpMessages(30);
}

// Two editors share the one about box; a further instance's editor leaves it tracked.
void testTwoEditorsShareTheAboutBox() {
    OpenEditor first(0, 0);
    OpenEditor second(320, 0);
    if (!first.editor || !second.editor) return;
    pressEditor(first.editor, 20, 240);
    CHECK_EQ_INT(aboutBoxes().size(), 1);
    pressEditor(second.editor, 20, 240);
    CHECK_EQ_INT(aboutBoxes().size(), 1);

    Instance third = createInstance(gModule);  // constructs one more editor
    CHECK(third.effect != nullptr);
    second.instance.dispatch(effEditClose);  // closing either editor closes the box
    CHECK(aboutBoxes().empty());
    pressEditor(first.editor, 20, 240);
    CHECK_EQ_INT(aboutBoxes().size(), 1);
    first.instance.dispatch(effEditClose);
    CHECK(aboutBoxes().empty());
    third.close();
    pumpMessages(30);
}

// --- program changes, closing and reopening ------------------------------------------------

void testProgramChangeRepaints() {
    OpenEditor e;
    if (!e.editor) return;
    std::vector<HWND> controls;
    for (int i = 0; i < 4; ++i) controls.push_back(e.button(i));
    for (int i = 0; i < 6; ++i) controls.push_back(e.knob(i));
    std::vector<CountMessages*> paints;
    for (HWND control : controls) paints.push_back(new CountMessages(control, WM_PAINT));

    CHECK_EQ_INT(e.instance.dispatch(effGetProgram), 0);  // "Normal Fuzz": Delay R. and Invert R on
    CHECK_EQ_INT(e.buttonFrame(1), 1);
    CHECK_EQ_INT(e.buttonFrame(2), 1);
    CHECK(redNear(capture(e.knob(0)), 15, 3));  // Amplify 0.5: straight up

    e.instance.dispatch(effSetProgram, 0, 3);  // "Mono Fuzz": both off
    for (CountMessages* painted : paints) CHECK_EQ_INT(painted->count(), 1);
    CHECK_EQ_INT(e.buttonFrame(1), 0);
    CHECK_EQ_INT(e.buttonFrame(2), 0);

    e.instance.dispatch(effSetProgram, 0, 4);  // "Blackout": Amplify 0.642857, Middle 0.145833
    CHECK(redNear(capture(e.knob(0)), 23, 5));
    CHECK(!redNear(capture(e.knob(0)), 15, 3));
    CHECK(redNear(capture(e.knob(4)), 3, 16));
    CHECK_EQ_INT(e.buttonFrame(1), 1);

    e.instance.dispatch(effSetProgram, 0, 2);  // "Plastic Fuzz": the method display's last frame
    CHECK_EQ_INT(e.buttonFrame(3), 2);
    for (CountMessages* painted : paints) delete painted;
}

void testCloseAndReopen() {
    OpenEditor e;
    if (!e.editor) return;
    e.instance.dispatch(effEditClose);
    CHECK_EQ_INT(countChildren(e.host), 0);
    e.instance.dispatch(effEditClose);  // twice is harmless
    CHECK_EQ_INT(e.instance.dispatch(effEditOpen, 0, 0, e.host), 1);
    CHECK_EQ_INT(countChildren(e.host), 1);
    e.editor = firstChild(e.host);
    CHECK_EQ_INT(countChildren(e.editor), 10);
    // Opening again without closing replaces the window instead of leaving one behind.
    CHECK_EQ_INT(e.instance.dispatch(effEditOpen, 0, 0, e.host), 1);
    CHECK_EQ_INT(countChildren(e.host), 1);
    e.editor = firstChild(e.host);
    SendMessageA(e.button(1), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    CHECK(e.instance.get(7) == 0.0f);  // program 0 has it on: one click turns it off
    // The host's idle calls do nothing visible.
    e.instance.dispatch(effEditIdle);
    CHECK_EQ_INT(countChildren(e.editor), 10);
    // Without a parent window there is no editor.
    e.instance.dispatch(effEditClose);
    CHECK_EQ_INT(e.instance.dispatch(effEditOpen, 0, 0, nullptr), 0);
    CHECK_EQ_INT(countChildren(e.host), 0);
}

// --- the editor at scale 2 -----------------------------------------------------------------

// The size getRect reports after each scale a host tells; from 1.5 on the editor is doubled,
// and a factor without a direction leaves it at 1.
void testRectFollowsTheHostsScale() {
    Instance instance = createInstance(gModule);
    if (!instance.effect) return;
    struct {
        float scale;
        int width, height;
    } const cases[] = {
        {2.0f, 576, 650}, {1.0f, 288, 325}, {1.5f, 576, 650}, {1.49f, 288, 325},
        {3.0f, 576, 650}, {0.0f, 288, 325}, {std::nanf(""), 288, 325}, {-2.0f, 288, 325},
    };
    for (const auto& c : cases) {
        CHECK_EQ_INT(tellScale(instance, c.scale), 1);
        ERect* rect = nullptr;
        CHECK_EQ_INT(instance.dispatch(effEditGetRect, 0, 0, &rect), 1);
        CHECK(rect && rect->top == 0 && rect->left == 0);
        if (rect) {
            CHECK_EQ_INT(rect->right, c.width);
            CHECK_EQ_INT(rect->bottom, c.height);
        }
    }
    instance.close();
}

// Pixels of a window that are not the pointer's red and differ from a bitmap's.
int differingOutsidePointer(const Pixels& shown, const Pixels& bitmap) {
    int differing = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            if (shown.at(x, y) != kPointerRed && shown.at(x, y) != bitmap.at(x, y)) ++differing;
    return differing;
}

// The same window, classes, user data and controls as at scale 1, at doubled places and sizes,
// drawn from the @2x bitmaps.
void testOpenAtScaleTwo() {
    OpenEditor e(0, 0, 2);
    CHECK_EQ_INT(e.openResult, 1);
    if (!e.editor) return;
    CHECK(hasClass(e.editor, "QORVANTEDITORCLASS"));
    CHECK(GetWindowLongPtrA(e.editor, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(e.instance.effect->object));
    const RECT editorRect = rectInParent(e.editor);
    CHECK(editorRect.left == 0 && editorRect.top == 0 && editorRect.right == 576 && editorRect.bottom == 650);
    CHECK_EQ_INT(countChildren(e.editor), 10);

    for (int i = 0; i < 6; ++i) {
        HWND knob = e.knob(i);  // at twice the 1x place
        CHECK(knob != nullptr);
        if (!knob) continue;
        CHECK(hasClass(knob, "QORVANTKNOBCLASS"));
        CHECK_EQ_INT(GetWindowLongPtrA(knob, GWLP_USERDATA), i);
        const RECT r = rectInParent(knob);
        CHECK_EQ_INT(r.right - r.left, 64);
        CHECK_EQ_INT(r.bottom - r.top, 64);
        CHECK_EQ_INT(differingOutsidePointer(capture(knob), bitmapPart(gModule, 209, 0, 0, 64, 64)), 0);
    }
    for (int i = 0; i < 4; ++i) {
        HWND button = e.button(i);
        CHECK(button != nullptr);
        if (!button) continue;
        CHECK(hasClass(button, "QORVANTBUTTONCLASS"));
        CHECK_EQ_INT(GetWindowLongPtrA(button, GWLP_USERDATA), i);
        const RECT r = rectInParent(button);
        CHECK_EQ_INT(r.right - r.left, 2 * kButtons[i].width);
        CHECK_EQ_INT(r.bottom - r.top, 2 * kButtons[i].height);
        CHECK(e.buttonFrame(i) >= 0);  // a frame of the @2x strip
    }

    const Pixels shown = capture(e.editor);
    CHECK_EQ_INT(shown.width, 576);
    CHECK_EQ_INT(shown.height, 650);
    const Pixels background = bitmapPart(gModule, 208, 0, 0, 576, 650);
    bool topMatches = true;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 576; ++x) topMatches = topMatches && shown.at(x, y) == background.at(x, y);
    CHECK(topMatches);
}

int redPixelsInRow(const Pixels& pixels, int y) {
    int red = 0;
    for (int x = 0; x < pixels.width; ++x) red += pixels.at(x, y) == kPointerRed;
    return red;
}

// The pointer from the 1x arithmetic, doubled: its ends at the middle of the doubled end
// pixels, and a pen twice as wide.
void testKnobPointerAtScaleTwo() {
    OpenEditor e(0, 0, 2);
    HWND knob = e.knob(1);
    if (!knob) return;
    struct {
        float value;
        int x, y;  // the pointer's end at 1x
    } const cases[] = {{0.0f, 6, 24}, {0.5f, 15, 3}, {1.0f, 24, 24}, {0.35f, 7, 6}};
    for (const auto& c : cases) {
        e.instance.set(1, c.value);
        repaint(knob);
        const Pixels shown = capture(knob);
        CHECK(redNear(shown, 2 * c.x + 1, 2 * c.y + 1));
        CHECK(redNear(shown, c.x + 16, c.y + 16));  // half-way from the centre (31, 31)
        for (const auto& other : cases) {
            if (other.value != c.value) CHECK(!redNear(shown, 2 * other.x + 1, 2 * other.y + 1));
        }
    }
    // Straight up: the pen's width is the number of red pixels across the pointer.
    e.instance.set(1, 0.5f);
    repaint(knob);
    CHECK_EQ_INT(redPixelsInRow(capture(knob), 20), 4);
    OpenEditor single;
    if (!single.editor) return;
    single.instance.set(1, 0.5f);
    repaint(single.knob(1));
    CHECK_EQ_INT(redPixelsInRow(capture(single.knob(1)), 10), 2);
}

// A drag steps by screen pixels as at 1x (as the X11 editor does at any scale), and clicks
// give the values and frames of 1x.
void testDragAndClicksAtScaleTwo() {
    OpenEditor e(0, 0, 2);
    if (!e.editor) return;
    KnobDrag drag = {e.knob(1), {}};
    if (!drag.knob) return;
    e.instance.set(1, 0.5f);
    hostCalls().clear();
    drag.start();
    for (const DragStep& step : kDragSteps) {
        drag.move(0, step.dy, step.keys);
        CHECK(closeTo(e.instance.get(1), step.expected, 2e-6f));
    }
    drag.release(0, 0);
    CHECK(cursorShowing());
    CHECK(hostCalls().size() == 2 + std::size(kDragSteps) && callIs(0, audioMasterBeginEdit, 1) &&
          callIs(hostCalls().size() - 1, audioMasterEndEdit, 1));
    pumpMessages(30);

    HWND delay = e.button(1);
    HWND method = e.button(3);
    if (delay && method) clickDelayAndMethod(e, delay, method);
}

std::vector<HWND> pressForAboutBox(HWND editor, int x, int y) {
    pressEditor(editor, x, y);
    return aboutBoxes();
}

SIZE windowSize(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

SIZE clientSize(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    return {r.right, r.bottom};
}

// The hotspot is the doubled one; the box shows the @2x picture, its client area and OK
// button at twice their 1x size.
void testAboutBoxAtScaleTwo() {
    SIZE client1x = {}, ok1x = {};
    {
        OpenEditor single;
        const std::vector<HWND> boxes = pressForAboutBox(single.editor, 10, 230);
        CHECK_EQ_INT(boxes.size(), 1);
        if (boxes.size() != 1) return;
        client1x = clientSize(boxes[0]);
        ok1x = windowSize(GetDlgItem(boxes[0], IDOK));
    }
    OpenEditor e(0, 0, 2);
    if (!e.editor) return;
    const POINT misses[] = {{99, 221}, {200, 442}, {0, 441}, {0, 540}, {575, 649}};
    for (const POINT& miss : misses) CHECK(pressForAboutBox(e.editor, miss.x, miss.y).empty());
    const POINT hits[] = {{199, 442}, {0, 539}, {100, 500}};
    for (const POINT& hit : hits) {
        const std::vector<HWND> boxes = pressForAboutBox(e.editor, hit.x, hit.y);
        CHECK_EQ_INT(boxes.size(), 1);
        if (boxes.size() != 1) continue;
        HWND box = boxes[0];
        const SIZE client = clientSize(box);
        CHECK(client.cx == 2 * client1x.cx && client.cy == 2 * client1x.cy);
        HWND ok = GetDlgItem(box, IDOK);
        const SIZE okSize = windowSize(ok);
        CHECK(okSize.cx == 2 * ok1x.cx && okSize.cy == 2 * ok1x.cy);
        HWND picture = FindWindowExA(box, nullptr, "Static", nullptr);
        CHECK(picture != nullptr);
        if (picture) {
            UpdateWindow(picture);
            CHECK(capture(picture) == bitmapPart(gModule, 213, 0, 0, 572, 402));
        }
        SendMessageA(ok, BM_CLICK, 0, 0);
        CHECK(!IsWindow(box));
    }
    pressEditor(e.editor, 10, 480);
    CHECK_EQ_INT(aboutBoxes().size(), 1);
    e.instance.dispatch(effEditClose);  // closing the editor closes the box
    CHECK(aboutBoxes().empty());
    pumpMessages(30);
}

// Editors at either scale side by side, and one instance switching between them.
void testBothScalesInOneProcess() {
    OpenEditor single(0, 0);
    OpenEditor doubled(320, 0, 2);
    if (!single.editor || !doubled.editor) return;
    CHECK(capture(single.knob(0)).width == 32 && capture(doubled.knob(0)).width == 64);
    CHECK(capture(single.button(0)) == bitmapPart(gModule, 111, single.buttonFrame(0) * 105, 0, 105, 26));
    CHECK(capture(doubled.button(0)) == bitmapPart(gModule, 211, doubled.buttonFrame(0) * 210, 0, 210, 52));

    // The next open takes the scale told last.
    tellScale(doubled.instance, 1.0f);
    CHECK_EQ_INT(doubled.instance.dispatch(effEditOpen, 0, 0, doubled.host), 1);
    doubled.editor = firstChild(doubled.host);
    CHECK_EQ_INT(countChildren(doubled.host), 1);
    const RECT single1x = rectInParent(doubled.editor);
    CHECK(single1x.right == 288 && single1x.bottom == 325);
    tellScale(single.instance, 2.0f);
    makeRoomForDoubleSize(single.host);
    single.instance.dispatch(effEditClose);
    CHECK_EQ_INT(single.instance.dispatch(effEditOpen, 0, 0, single.host), 1);
    single.editor = firstChild(single.host);
    const RECT double2x = rectInParent(single.editor);
    CHECK(double2x.right == 576 && double2x.bottom == 650);
    pumpMessages(30);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: editor_test PLUGIN.dll\n");
        return 2;
    }
    gModule = LoadLibraryA(argv[1]);
    CHECK(gModule != nullptr);
    if (!gModule) return checkSummary("editor_test");
    testFlagsAndRect();
    testOpenBuildsTheWindowAndTenControls();
    testParameterMessagesReachTheEffect();
    testEditorWindowHoldsTheEffect();
    testKnobDrag();
    testKnobDragOfAmplify();
    testKnobDragEndsWhenTheCaptureIsLost();
    testGesturesReachTheHost();
    testKnobPointerFollowsTheValue();
    testButtonClicks();
    testButtonFrames();
    testAboutBox();
    testTwoEditorsShareTheAboutBox();
    testProgramChangeRepaints();
    testCloseAndReopen();
    testRectFollowsTheHostsScale();
    testOpenAtScaleTwo();
    testKnobPointerAtScaleTwo();
    testDragAndClicksAtScaleTwo();
    testAboutBoxAtScaleTwo();
    testBothScalesInOneProcess();
    FreeLibrary(gModule);
    return checkSummary("editor_test");
}
