// The CLAP plug-in's GUI in a host of our own under a real X server with real input (XTEST):
// the window API it offers, the timer it registers and removes, the size at 1x and 2x, the
// editor as a child of the host's window, the user's clicks and drags as gesture begin,
// values and end pushed from flush (after a request_flush) with the values taking effect,
// host changes shown, and repeated opening without leftovers on the server.
//
//   clap_gui_test PLUGIN.clap
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/clap/clap_test_host.h"
#include "tests/support/x11_test_support.h"

using namespace x11test;
using claptest::Host;
using claptest::InputEvents;
using claptest::Instance;
using claptest::OutputEvents;

namespace {

const char kId[] = "com.velquard.fuzz";

struct Gui {
    Instance& instance;
    const clap_plugin_gui_t* gui;
    const clap_plugin_timer_support_t* timer;

    explicit Gui(Instance& i)
        : instance(i),
          gui(static_cast<const clap_plugin_gui_t*>(i.plugin()->get_extension(i.plugin(), CLAP_EXT_GUI))),
          timer(static_cast<const clap_plugin_timer_support_t*>(
              i.plugin()->get_extension(i.plugin(), CLAP_EXT_TIMER_SUPPORT))) {}

    // The host's timers firing for a while.
    void pumpTimers(int milliseconds = 80) {
        pump([&] {
            for (clap_id id : instance.host().liveTimers) timer->on_timer(instance.plugin(), id);
        }, milliseconds);
    }
};

void testApi(Instance& instance) {
    Gui g(instance);
    CHECK(g.gui != nullptr && g.timer != nullptr);
    if (!g.gui) return;
    const clap_plugin_t* p = instance.plugin();
    CHECK(g.gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
    CHECK(!g.gui->is_api_supported(p, CLAP_WINDOW_API_X11, true));
    CHECK(!g.gui->is_api_supported(p, CLAP_WINDOW_API_WIN32, false));
    CHECK(!g.gui->is_api_supported(p, nullptr, false));
    const char* api = nullptr;
    bool floating = true;
    CHECK(g.gui->get_preferred_api(p, &api, &floating));
    CHECK(api && !std::strcmp(api, CLAP_WINDOW_API_X11) && !floating);
    CHECK(!g.gui->create(p, CLAP_WINDOW_API_WIN32, false));
    CHECK(!g.gui->create(p, CLAP_WINDOW_API_X11, true));
    uint32_t w = 0, h = 0;
    CHECK(!g.gui->get_size(p, &w, &h));  // nothing created
    g.gui->destroy(p);                    // nothing to destroy: harmless
    CHECK(instance.host().liveTimers.empty());
}

// An editor opened at `scale` in a host window; checks what the host sees.
void testOpenAndGestures(Server& x, Instance& instance, double scale) {
    Gui g(instance);
    const clap_plugin_t* p = instance.plugin();
    Host& host = instance.host();
    const int before = x.clients();
    CHECK(g.gui->create(p, CLAP_WINDOW_API_X11, false));
    CHECK_EQ_INT(host.liveTimers.size(), 1);
    CHECK(!host.timerPeriods.empty() && host.timerPeriods.back() <= 50);
    CHECK(g.gui->set_scale(p, scale));
    CHECK(!g.gui->can_resize(p));
    uint32_t width = 0, height = 0;
    CHECK(g.gui->get_size(p, &width, &height));
    const int factor = scale >= 1.5 ? 2 : 1;
    CHECK_EQ_INT(width, kEditorWidth * factor);
    CHECK_EQ_INT(height, kEditorHeight * factor);
    const Window parent = x.hostWindow(40, 30, 900, 700);
    clap_window_t window = {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    CHECK(g.gui->set_parent(p, &window));
    CHECK(g.gui->show(p));
    g.pumpTimers(150);
    const std::vector<Window> children = x.children(parent);
    CHECK_EQ_INT(children.size(), 1);
    if (children.size() == 1) {
        int cx = 0, cy = 0, cw = 0, ch = 0;
        CHECK(x.geometry(children[0], cx, cy, cw, ch));
        CHECK_EQ_INT(cw, static_cast<int>(width));
        CHECK_EQ_INT(ch, static_cast<int>(height));
    }
    int ox, oy;
    x.origin(parent, ox, oy);

    // A click on the Dis. EQ switch: begin, value, end, after the host was asked to flush.
    const ButtonPlacement& button = kButtonPlacements[0];
    CHECK_EQ_INT(button.paramIndex, kDisEq);
    const int flushesBefore = host.flushRequests;
    const double switched = 1.0 - instance.value(kDisEq);
    x.moveTo(ox + (button.x + 4) * factor, oy + (button.y + 4) * factor);
    x.button(1, true);
    x.button(1, false);
    g.pumpTimers(150);
    CHECK(host.flushRequests > flushesBefore);
    InputEvents none;
    OutputEvents out;
    instance.flush(none, &out);
    CHECK_EQ_INT(out.events.size(), 3);
    if (out.events.size() == 3) {
        CHECK_EQ_INT(out.events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        CHECK_EQ_INT(out.events[1].type, CLAP_EVENT_PARAM_VALUE);
        CHECK_EQ_INT(out.events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
        for (const auto& e : out.events) CHECK_EQ_INT(e.param, kDisEq);
        CHECK(out.events[1].value == switched);
    }
    CHECK(instance.value(kDisEq) == switched);

    // A drag on the Amplify knob: begin, values, end; the value went down.
    const double amplifyBefore = instance.value(kAmplify);
    const int kx = ox + (kKnobPlacements[0].x + kKnobSize / 2) * factor;
    const int ky = oy + (kKnobPlacements[0].y + kKnobSize / 2) * factor;
    x.moveTo(kx, ky);
    x.button(1, true);
    g.pumpTimers(60);
    for (int step = 1; step <= 5; ++step) {
        x.moveTo(kx, ky + 6 * step);
        g.pumpTimers(40);
    }
    x.button(1, false);
    g.pumpTimers(100);
    OutputEvents drag;
    instance.flush(none, &drag);
    CHECK(drag.events.size() >= 3);
    if (drag.events.size() >= 3) {
        CHECK_EQ_INT(drag.events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        CHECK_EQ_INT(drag.events.back().type, CLAP_EVENT_PARAM_GESTURE_END);
        for (std::size_t i = 1; i + 1 < drag.events.size(); ++i) CHECK_EQ_INT(drag.events[i].type, CLAP_EVENT_PARAM_VALUE);
        for (const auto& e : drag.events) CHECK_EQ_INT(e.param, kAmplify);
        CHECK(drag.events[drag.events.size() - 2].value == instance.value(kAmplify));
    }
    CHECK(instance.value(kAmplify) < amplifyBefore);

    // The host's change is shown: the picture changes.
    const Image shown = x.capture(parent);
    InputEvents change;
    change.add(0, kAmplify, 100.0);
    change.add(0, kInvertRight, 0.0);
    instance.flush(change);
    g.pumpTimers(150);
    CHECK(differingPixels(shown, x.capture(parent)) > 0);

    // Hidden, the editor's window stays, unmapped; shown, it is mapped again.
    auto mapState = [&] {
        const std::vector<Window> now = x.children(parent);
        XWindowAttributes a = {};
        return now.size() == 1 && XGetWindowAttributes(x.display(), now[0], &a) ? a.map_state : -1;
    };
    CHECK(g.gui->hide(p));
    g.pumpTimers(40);
    CHECK_EQ_INT(mapState(), IsUnmapped);
    CHECK(g.gui->show(p));
    g.pumpTimers(60);
    CHECK_EQ_INT(mapState(), IsViewable);
    g.gui->destroy(p);
    CHECK(host.liveTimers.empty());
    XSync(x.display(), False);
    CHECK(x.children(parent).empty());
    XDestroyWindow(x.display(), parent);
    XSync(x.display(), False);
    CHECK_EQ_INT(x.clients(), before);
}

// While the instance processes, the editor's gesture comes out of the next block, at its
// start, and the block already sounds with the new value.
void testGesturesReachProcess(Server& x, Instance& instance) {
    Gui g(instance);
    const clap_plugin_t* p = instance.plugin();
    CHECK(instance.activate(44100.0));
    CHECK(g.gui->create(p, CLAP_WINDOW_API_X11, false));
    const Window parent = x.hostWindow(60, 50, 600, 500);
    clap_window_t window = {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    CHECK(g.gui->set_parent(p, &window) && g.gui->show(p));
    g.pumpTimers(150);
    int ox, oy;
    x.origin(parent, ox, oy);
    const ButtonPlacement& method = kButtonPlacements[3];
    CHECK_EQ_INT(method.paramIndex, kMethod);
    x.moveTo(ox + method.x + 4, oy + method.y + 4);
    x.button(1, true);
    x.button(1, false);
    g.pumpTimers(150);

    std::vector<float> in(64, 0.25f), l(64), r(64);
    OutputEvents out;
    CHECK_EQ_INT(instance.process(in.data(), in.data(), l.data(), r.data(), 64, nullptr, &out), CLAP_PROCESS_CONTINUE);
    CHECK_EQ_INT(out.events.size(), 3);
    if (out.events.size() == 3) {
        CHECK_EQ_INT(out.events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        CHECK(out.events[1].type == CLAP_EVENT_PARAM_VALUE && out.events[1].value == 1.0);
        CHECK_EQ_INT(out.events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
        for (const auto& e : out.events) CHECK(e.param == kMethod && e.time == 0);
    }
    CHECK(instance.value(kMethod) == 1.0);
    OutputEvents after;
    instance.process(in.data(), in.data(), l.data(), r.data(), 64, nullptr, &after);
    CHECK(after.events.empty());  // reported once
    g.gui->destroy(p);
    XDestroyWindow(x.display(), parent);
    XSync(x.display(), False);
}

// A host that never calls set_scale: the editor follows the desktop's scale; set_scale wins.
void testDesktopScale(Server& x, Instance& instance) {
    const clap_plugin_t* p = instance.plugin();
    for (const DesktopScaleCase& c : kDesktopScaleCases) {
        DesktopSettings desktop(x, c.gdkScale, c.resources);
        for (double hostScale : {0.0, 1.0, 2.0}) {
            Gui g(instance);
            CHECK(g.gui->create(p, CLAP_WINDOW_API_X11, false));
            if (hostScale != 0.0) CHECK(g.gui->set_scale(p, hostScale));
            const int expected = hostScale == 0.0 ? c.scale : static_cast<int>(hostScale);
            uint32_t width = 0, height = 0;
            CHECK(g.gui->get_size(p, &width, &height));
            CHECK_EQ_INT(width, expected * kEditorWidth);
            CHECK_EQ_INT(height, expected * kEditorHeight);
            const Window parent = x.hostWindow(40, 30, 900, 700);
            clap_window_t window = {};
            window.api = CLAP_WINDOW_API_X11;
            window.x11 = parent;
            CHECK(g.gui->set_parent(p, &window));
            const std::vector<Window> children = x.children(parent);
            int cx = 0, cy = 0, cw = 0, ch = 0;
            CHECK(children.size() == 1 && x.geometry(children[0], cx, cy, cw, ch));
            CHECK_EQ_INT(cw, expected * kEditorWidth);
            g.gui->destroy(p);
            XDestroyWindow(x.display(), parent);
            XSync(x.display(), False);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: clap_gui_test PLUGIN.clap\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::printf("clap_gui_test: no DISPLAY, skipped\n");
        return kSkipped;
    }
    unsetenv("GDK_SCALE");  // the editors follow the test's settings, not the desktop's
    Server x;
    if (!x.display() || !x.hasXTest()) {
        std::printf("clap_gui_test: no X server with XTEST, skipped\n");
        return kSkipped;
    }
    claptest::Library library(argv[1]);
    const clap_plugin_factory_t* factory = library.open();
    CHECK(factory != nullptr);
    if (!factory) return checkSummary("clap_gui_test");
    {
        Host host;
        Instance instance(factory, host, kId);
        testApi(instance);
        for (double scale : {1.0, 2.0, 1.0}) testOpenAndGestures(x, instance, scale);
        testDesktopScale(x, instance);
    }
    {
        Host host;
        Instance instance(factory, host, kId);
        testGesturesReachProcess(x, instance);
    }
    {
        // Without the host's timers the editor could never run: it is refused.
        Host host;
        host.offerTimers = false;
        Instance instance(factory, host, kId);
        const auto* gui = static_cast<const clap_plugin_gui_t*>(instance.plugin()->get_extension(instance.plugin(), CLAP_EXT_GUI));
        CHECK(gui && !gui->create(instance.plugin(), CLAP_WINDOW_API_X11, false));
    }
    library.close();
    return checkSummary("clap_gui_test");
}
