// The CLAP plug-in's GUI on Windows (under Wine): the window API it offers, no timer asked
// of the host, the scales it takes, the editor as a child of the host's window at its size
// (at 1x and 2x), a click on a switch and a knob drag as gesture begin, values and end pushed
// from flush (after a request_flush) with the values taking effect, host changes reaching the
// controls, and closing without leftovers.
//
//   clap_gui_win32_test PLUGIN.clap
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tests/clap/clap_test_host.h"
#include "editor/control_logic.h"
#include "tests/support/editor_host.h"

using claptest::Host;
using claptest::InputEvents;
using claptest::Instance;
using claptest::OutputEvents;
using editor_test::bitsOf;
using editor_test::childAt;
using editor_test::countChildren;
using editor_test::createHostWindow;
using editor_test::firstChild;
using editor_test::floatOf;
using editor_test::kGetParamMessage;
using editor_test::kSetParamMessage;
using editor_test::pumpMessages;
using editor_test::rectInParent;

namespace {

const char kId[] = "com.velquard.fuzz";

float editorParameter(HWND editor, int index) {
    return floatOf(static_cast<std::uint32_t>(SendMessageA(editor, kGetParamMessage, static_cast<WPARAM>(index), 0)));
}

void checkGesture(const OutputEvents& out, int param) {
    CHECK(out.events.size() >= 3);
    if (out.events.size() < 3) return;
    CHECK_EQ_INT(out.events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    CHECK_EQ_INT(out.events.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    for (std::size_t i = 1; i + 1 < out.events.size(); ++i) CHECK_EQ_INT(out.events[i].type, CLAP_EVENT_PARAM_VALUE);
    for (const auto& e : out.events) CHECK_EQ_INT(e.param, param);
}

// set_scale takes any factor with a direction, 1.5 and more for the editor at 2x, and
// get_size reports the size it gives; a refused factor leaves the last one.
void checkScaleFactors(const clap_plugin_t* p, const clap_plugin_gui_t* gui) {
    struct {
        double factor;
        bool accepted;
        int scale;
    } const cases[] = {
        {2.0, true, 2}, {1.0, true, 1}, {1.5, true, 2},  {1.49, true, 1},
        {3.0, true, 2}, {0.0, false, 2}, {-1.0, false, 2}, {std::nan(""), false, 2},
    };
    for (const auto& c : cases) {
        CHECK(gui->set_scale(p, c.factor) == c.accepted);
        uint32_t width = 0, height = 0;
        CHECK(gui->get_size(p, &width, &height));
        CHECK_EQ_INT(width, kEditorWidth * c.scale);
        CHECK_EQ_INT(height, kEditorHeight * c.scale);
    }
}

// Room for the editor at scale 2 in the host window's client area.
void makeRoomForDoubleSize(HWND host) {
    RECT frame = {0, 0, 600, 670};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(host, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
}

void testGui(Instance& instance, int scale) {
    const clap_plugin_t* p = instance.plugin();
    const auto* gui = static_cast<const clap_plugin_gui_t*>(p->get_extension(p, CLAP_EXT_GUI));
    CHECK(gui != nullptr);
    if (!gui) return;
    CHECK(p->get_extension(p, CLAP_EXT_TIMER_SUPPORT) == nullptr);
    CHECK(gui->is_api_supported(p, CLAP_WINDOW_API_WIN32, false));
    CHECK(!gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
    CHECK(!gui->is_api_supported(p, CLAP_WINDOW_API_WIN32, true));
    const char* api = nullptr;
    bool floating = true;
    CHECK(gui->get_preferred_api(p, &api, &floating) && api && !std::strcmp(api, CLAP_WINDOW_API_WIN32) && !floating);

    Host& host = instance.host();
    CHECK(gui->create(p, CLAP_WINDOW_API_WIN32, false));
    checkScaleFactors(p, gui);
    CHECK(gui->set_scale(p, static_cast<double>(scale)));
    uint32_t width = 0, height = 0;
    CHECK(gui->get_size(p, &width, &height));
    CHECK_EQ_INT(width, kEditorWidth * scale);
    CHECK_EQ_INT(height, kEditorHeight * scale);
    HWND parent = createHostWindow(40, 40);
    makeRoomForDoubleSize(parent);
    clap_window_t window = {};
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = parent;
    CHECK(gui->set_parent(p, &window));
    CHECK(gui->show(p));
    pumpMessages(100);
    CHECK_EQ_INT(countChildren(parent), 1);
    HWND editor = firstChild(parent);
    CHECK(editor != nullptr);
    if (!editor) return;
    const RECT r = rectInParent(editor);
    CHECK_EQ_INT(r.right - r.left, kEditorWidth * scale);
    CHECK_EQ_INT(r.bottom - r.top, kEditorHeight * scale);
    CHECK(gui->get_size(p, &width, &height));  // the size shown
    CHECK_EQ_INT(width, kEditorWidth * scale);
    CHECK_EQ_INT(height, kEditorHeight * scale);
    CHECK_EQ_INT(countChildren(editor), kNumButtons + kNumKnobs);
    HWND knob = childAt(editor, kKnobPlacements[5].x * scale, kKnobPlacements[5].y * scale);
    CHECK(knob && rectInParent(knob).right - rectInParent(knob).left == kKnobSize * scale);

    // A click on the Dis. EQ switch.
    HWND button = childAt(editor, kButtonPlacements[0].x * scale, kButtonPlacements[0].y * scale);
    CHECK(button != nullptr);
    const int flushes = host.flushRequests;
    if (button) SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    pumpMessages(50);
    CHECK(host.flushRequests > flushes);
    InputEvents none;
    OutputEvents click;
    instance.flush(none, &click);
    checkGesture(click, kDisEq);
    CHECK_EQ_INT(click.events.size(), 3);
    CHECK(instance.value(kDisEq) == 1.0);

    // A drag on the Amplify knob through the controls' messages: begin, change, end.
    const double before = instance.value(kAmplify);
    SendMessageA(editor, WM_USER + 102, kAmplify, 0);
    SendMessageA(editor, kSetParamMessage, kAmplify, static_cast<LPARAM>(bitsOf(0.25f)));
    SendMessageA(editor, WM_USER + 103, kAmplify, 0);
    OutputEvents drag;
    instance.flush(none, &drag);
    checkGesture(drag, kAmplify);
    CHECK(instance.value(kAmplify) == 47.5 && instance.value(kAmplify) != before);

    // The host's change reaches the controls.
    InputEvents change;
    change.add(0, kAmplify, 100.0);
    instance.flush(change);
    pumpMessages(100);
    CHECK(editorParameter(editor, kAmplify) == 1.0f);

    CHECK(gui->hide(p));
    CHECK(gui->show(p));
    gui->destroy(p);
    pumpMessages(50);
    CHECK(!IsWindow(editor));
    CHECK_EQ_INT(countChildren(parent), 0);
    DestroyWindow(parent);
    CHECK(host.liveTimers.empty());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: clap_gui_win32_test PLUGIN.clap\n");
        return 2;
    }
    claptest::Library library(argv[1]);
    const clap_plugin_factory_t* factory = library.open();
    CHECK(factory != nullptr);
    if (factory) {
        const int scales[] = {1, 2, 1};
        for (int scale : scales) {
            Host host;
            Instance instance(factory, host, kId);
            CHECK(instance.plugin() != nullptr);
            if (instance.plugin()) testGui(instance, scale);
        }
    }
    library.close();
    return checkSummary("clap_gui_win32_test");
}
