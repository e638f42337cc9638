// The VST 3 editor view in a host of our own under a real X server with real input (XTEST):
// the views the controller makes, the platform type, the size before and while attached,
// the host's run loop as the editor's only clock (refused without it, a timer while
// attached, none after), the editor as a child of the host's window, the user's click and
// drag as beginEdit, performEdit and endEdit with the controller's values following, host
// changes shown, the host's scale, and repeated opening without leftovers on the server.
//
//   vst3_editor_test PLUGIN-BINARY
#include <poll.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/x11_test_support.h"
#include "tests/vst3/vst3_test_host.h"

using namespace x11test;
using namespace vst3test;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The host's frame around the editor, with its run loop: timers it fires on request.
class Frame : public HostObject<IPlugFrame> {
public:
    explicit Frame(bool offerRunLoop) : offerRunLoop_(offerRunLoop) {}

    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override {
        if (obj && offerRunLoop_ && sameUid(iid, kIRunLoopIid)) {
            *obj = &runLoop;
            runLoop.addRef();
            return kResultOk;
        }
        return HostObject<IPlugFrame>::queryInterface(iid, obj);
    }
    tresult VST3_CALL resizeView(IPlugView* view, ViewRect* size) override {
        if (!view || !size) return kInvalidArgument;
        resizes.push_back(*size);
        return view->onSize(size);
    }
    std::vector<ViewRect> resizes;

    class RunLoop : public HostObject<IRunLoop> {
    public:
        tresult VST3_CALL registerEventHandler(IEventHandler* handler, int fd) override {
            if (!handler || fd < 0) return kInvalidArgument;
            handler->addRef();
            handlers.push_back({handler, fd});
            return kResultOk;
        }
        tresult VST3_CALL unregisterEventHandler(IEventHandler* handler) override {
            for (std::size_t i = 0; i < handlers.size(); ++i) {
                if (handlers[i].handler != handler) continue;
                handlers.erase(handlers.begin() + static_cast<std::ptrdiff_t>(i));
                handler->release();
                return kResultOk;
            }
            return kResultFalse;
        }
        // The handlers whose descriptors are readable now, as a host's loop calls them.
        void fireEvents() {
            const std::vector<Watch> now = handlers;
            for (const Watch& w : now) {
                pollfd p = {w.fd, POLLIN, 0};
                if (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) w.handler->onFDIsSet(w.fd);
            }
        }
        tresult VST3_CALL registerTimer(ITimerHandler* handler, uint64 milliseconds) override {
            if (!handler) return kInvalidArgument;
            handler->addRef();
            timers.push_back(handler);
            periods.push_back(milliseconds);
            return kResultOk;
        }
        tresult VST3_CALL unregisterTimer(ITimerHandler* handler) override {
            for (std::size_t i = 0; i < timers.size(); ++i) {
                if (timers[i] != handler) continue;
                timers.erase(timers.begin() + static_cast<std::ptrdiff_t>(i));
                handler->release();
                return kResultOk;
            }
            return kResultFalse;
        }
        void fire() {
            fireEvents();
            const std::vector<ITimerHandler*> now = timers;
            for (ITimerHandler* t : now) t->onTimer();
        }
        struct Watch {
            IEventHandler* handler;
            int fd;
        };
        std::vector<Watch> handlers;
        std::vector<ITimerHandler*> timers;
        std::vector<uint64> periods;

    private:
        const Uid& interfaceId() const override { return kIRunLoopIid; }
    } runLoop;

private:
    const Uid& interfaceId() const override { return kIPlugFrameIid; }
    bool offerRunLoop_;
};

void pumpTimers(Frame& frame, int milliseconds = 80) { pump([&] { frame.runLoop.fire(); }, milliseconds); }
// Only the event handlers: what the editor does when its connection has events.
void pumpEvents(Frame& frame, int milliseconds = 80) { pump([&] { frame.runLoop.fireEvents(); }, milliseconds); }

uint32 referencesOf(FUnknown* object) {
    object->addRef();
    return object->release();
}

void testViewBasics(Server& x, Instance& instance) {
    IEditController* c = instance.controller();
    CHECK(c->createView("other") == nullptr);
    CHECK(c->createView(nullptr) == nullptr);
    const uint32 controllerRefs = referencesOf(c);
    IPlugView* view = c->createView("editor");
    IPlugView* second = c->createView("editor");
    CHECK(view && second && view != second);
    if (!view || !second) return;
    CHECK(referencesOf(c) == controllerRefs + 2);  // each view keeps the controller
    second->release();

    CHECK(view->isPlatformTypeSupported("X11EmbedWindowID") == kResultTrue);
    CHECK(view->isPlatformTypeSupported("HWND") == kResultFalse);
    CHECK(view->isPlatformTypeSupported(nullptr) == kResultFalse);
    ViewRect size = {1, 2, 3, 4};
    CHECK(view->getSize(&size) == kResultOk);
    CHECK(size.left == 0 && size.top == 0 && size.right == kEditorWidth && size.bottom == kEditorHeight);
    CHECK(view->getSize(nullptr) != kResultOk);
    CHECK(view->canResize() == kResultFalse);
    ViewRect proposed = {0, 0, 999, 999};
    CHECK(view->checkSizeConstraint(&proposed) == kResultTrue);
    CHECK(proposed.right == kEditorWidth && proposed.bottom == kEditorHeight);
    CHECK(view->onKeyDown(u'a', 0, 0) == kResultFalse && view->onKeyUp(u'a', 0, 0) == kResultFalse);
    CHECK(view->onWheel(1.0f) == kResultFalse);

    // Without a frame, or a frame without a run loop, the editor is refused and makes nothing.
    const Window parent = x.hostWindow(10, 10, 400, 400);
    void* parentId = reinterpret_cast<void*>(static_cast<uintptr_t>(parent));
    CHECK(view->attached(parentId, "X11EmbedWindowID") == kResultFalse);
    Frame bare(false);
    CHECK(view->setFrame(&bare) == kResultOk && bare.refs == 2);
    CHECK(view->attached(parentId, "X11EmbedWindowID") == kResultFalse);
    CHECK(view->attached(parentId, "HWND") == kResultFalse);
    CHECK(view->attached(nullptr, "X11EmbedWindowID") == kResultFalse);
    XSync(x.display(), False);
    CHECK(x.children(parent).empty());
    CHECK(view->setFrame(nullptr) == kResultOk && bare.refs == 1);
    CHECK(view->removed() == kResultOk);  // nothing attached: harmless
    view->release();
    CHECK(referencesOf(c) == controllerRefs);
    XDestroyWindow(x.display(), parent);
    XSync(x.display(), False);
}

// An editor opened in a host window, as the host's editor code does it; what the user does
// reaches the host as edits and the controller's values.
void testOpenAndGestures(Server& x, Instance& instance) {
    IEditController* c = instance.controller();
    const int clientsBefore = x.clients();
    IPlugView* view = c->createView("editor");
    CHECK(view != nullptr);
    if (!view) return;
    Frame frame(true);
    const Window parent = x.hostWindow(40, 30, 600, 500);
    CHECK(view->setFrame(&frame) == kResultOk);
    CHECK(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), "X11EmbedWindowID") == kResultOk);
    CHECK_EQ_INT(frame.runLoop.timers.size(), 1);
    CHECK_EQ_INT(frame.runLoop.handlers.size(), 1);
    CHECK(!frame.runLoop.periods.empty() && frame.runLoop.periods.back() <= 50);
    pumpTimers(frame, 150);
    const std::vector<Window> children = x.children(parent);
    CHECK_EQ_INT(children.size(), 1);
    if (children.size() == 1) {
        int cx = 0, cy = 0, cw = 0, ch = 0;
        CHECK(x.geometry(children[0], cx, cy, cw, ch));
        CHECK(cw == kEditorWidth && ch == kEditorHeight);
    }
    // The user's input reaches the editor through its connection's event handler alone.
    EditorUser user(x, [&] { return parent; }, [&](int ms) { pumpEvents(frame, ms); });

    // A click on the Dis. EQ switch: one gesture, the new value in the controller.
    ComponentHandler& host = instance.handler;
    host.edits.clear();
    const ButtonPlacement& button = kButtonPlacements[0];
    CHECK_EQ_INT(button.paramIndex, kDisEq);
    const double switched = 1.0 - c->getParamNormalized(kDisEq);
    user.click(button.x + 4, button.y + 4);
    CHECK_EQ_INT(host.edits.size(), 3);
    if (host.edits.size() == 3) {
        CHECK(host.edits[0].kind == 'b' && host.edits[1].kind == 'p' && host.edits[2].kind == 'e');
        for (const auto& e : host.edits) CHECK_EQ_INT(e.id, kDisEq);
        CHECK(host.edits[1].value == switched);
    }
    CHECK(c->getParamNormalized(kDisEq) == switched);

    // The method's button steps through its three values, each an exact step.
    const ButtonPlacement& method = kButtonPlacements[3];
    CHECK_EQ_INT(method.paramIndex, kMethod);
    for (double expected : {0.5, 1.0, 0.0}) {
        host.edits.clear();
        user.click(method.x + 4, method.y + 4);
        CHECK(host.edits.size() == 3 && host.edits[1].value == expected);
        CHECK(c->getParamNormalized(kMethod) == expected);
    }

    // A drag down on the Amplify knob: begin, values, end; the value went down.
    host.edits.clear();
    const double amplifyBefore = c->getParamNormalized(kAmplify);
    user.dragKnob(0, 30);
    CHECK(host.edits.size() >= 3);
    if (host.edits.size() >= 3) {
        CHECK(host.edits.front().kind == 'b' && host.edits.back().kind == 'e');
        for (std::size_t i = 1; i + 1 < host.edits.size(); ++i) CHECK(host.edits[i].kind == 'p');
        for (const auto& e : host.edits) CHECK_EQ_INT(e.id, kAmplify);
        CHECK(host.edits[host.edits.size() - 2].value == c->getParamNormalized(kAmplify));
    }
    CHECK(c->getParamNormalized(kAmplify) < amplifyBefore);

    // The host's changes are shown: the picture changes.
    const Image shown = x.capture(parent);
    CHECK(c->setParamNormalized(kAmplify, 1.0) == kResultOk);
    CHECK(c->setParamNormalized(kInvertRight, 0.0) == kResultOk);
    pumpTimers(frame, 150);
    CHECK(differingPixels(shown, x.capture(parent)) > 0);

    // Closed in the host's order: the frame first, then removed.
    CHECK(view->setFrame(nullptr) == kResultOk);
    CHECK(view->removed() == kResultOk);
    CHECK(frame.runLoop.timers.empty() && frame.runLoop.handlers.empty());
    CHECK(frame.refs == 1 && frame.runLoop.refs == 1);
    XSync(x.display(), False);
    CHECK(x.children(parent).empty());
    view->release();
    XDestroyWindow(x.display(), parent);
    XSync(x.display(), False);
    CHECK_EQ_INT(x.clients(), clientsBefore);
}

// The host's scale: 2x from 150 %, before attaching (the size the host asks first) and
// while attached (drawn again, the host asked to resize).
void testScale(Server& x, Instance& instance) {
    IPlugView* view = instance.controller()->createView("editor");
    CHECK(view != nullptr);
    if (!view) return;
    auto* scaling = query<IPlugViewContentScaleSupport>(view, kIPlugViewContentScaleSupportIid);
    CHECK(scaling != nullptr);
    if (!scaling) return;
    auto childSize = [&](Window parent, int& width, int& height) {
        const std::vector<Window> children = x.children(parent);
        int cx = 0, cy = 0;
        width = height = 0;
        return children.size() == 1 && x.geometry(children[0], cx, cy, width, height);
    };
    CHECK(scaling->setContentScaleFactor(float(kNaN)) == kResultFalse);
    CHECK(scaling->setContentScaleFactor(-1.0f) == kResultFalse);
    CHECK(scaling->setContentScaleFactor(2.0f) == kResultTrue);
    ViewRect size = {};
    CHECK(view->getSize(&size) == kResultOk && size.right == 2 * kEditorWidth && size.bottom == 2 * kEditorHeight);
    Frame frame(true);
    const Window parent = x.hostWindow(30, 30, 700, 700);
    CHECK(view->setFrame(&frame) == kResultOk);
    CHECK(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), "X11EmbedWindowID") == kResultOk);
    pumpTimers(frame, 100);
    int width = 0, height = 0;
    CHECK(childSize(parent, width, height) && width == 2 * kEditorWidth && height == 2 * kEditorHeight);
    CHECK(scaling->setContentScaleFactor(1.25f) == kResultTrue);
    pumpTimers(frame, 100);
    CHECK(childSize(parent, width, height) && width == kEditorWidth && height == kEditorHeight);
    CHECK_EQ_INT(frame.resizes.size(), 1);
    if (frame.resizes.size() == 1) CHECK(frame.resizes[0].right == kEditorWidth && frame.resizes[0].bottom == kEditorHeight);
    CHECK(scaling->setContentScaleFactor(1.0f) == kResultTrue);  // the same scale: nothing to do
    CHECK_EQ_INT(frame.resizes.size(), 1);
    scaling->release();
    CHECK(view->setFrame(nullptr) == kResultOk && view->removed() == kResultOk);
    view->release();
    XDestroyWindow(x.display(), parent);
    XSync(x.display(), False);
}

// Opened and closed again and again, on one view and on new ones: nothing stays behind.
void testReopening(Server& x, Instance& instance) {
    const int clientsBefore = x.clients();
    const Window parent = x.hostWindow(20, 20, 500, 500);
    void* parentId = reinterpret_cast<void*>(static_cast<uintptr_t>(parent));
    Frame frame(true);
    IPlugView* kept = instance.controller()->createView("editor");
    CHECK(kept != nullptr);
    if (!kept) return;
    for (int round = 0; round < 4; ++round) {
        IPlugView* fresh = instance.controller()->createView("editor");
        for (IPlugView* view : {kept, fresh}) {
            CHECK(view->setFrame(&frame) == kResultOk);
            CHECK(view->attached(parentId, "X11EmbedWindowID") == kResultOk);
            CHECK(view->attached(parentId, "X11EmbedWindowID") == kResultFalse);  // already attached
            pumpTimers(frame, 40);
            CHECK_EQ_INT(x.children(parent).size(), 1);
            CHECK(view->setFrame(nullptr) == kResultOk && view->removed() == kResultOk);
        }
        fresh->release();
    }
    kept->release();
    CHECK(frame.runLoop.timers.empty() && frame.runLoop.handlers.empty() && frame.refs == 1 &&
          frame.runLoop.refs == 1);
    XSync(x.display(), False);
    CHECK(x.children(parent).empty());
    XDestroyWindow(x.display(), parent);
    XSync(x.display(), False);
    CHECK_EQ_INT(x.clients(), clientsBefore);
}

// A host that never tells its scale: the editor follows the desktop's; the host's wins.
void testDesktopScale(Server& x, Instance& instance) {
    for (const DesktopScaleCase& c : kDesktopScaleCases) {
        DesktopSettings desktop(x, c.gdkScale, c.resources);
        for (float hostScale : {0.0f, 1.0f, 2.0f}) {
            IPlugView* view = instance.controller()->createView("editor");
            CHECK(view != nullptr);
            if (!view) continue;
            auto* scaling = query<IPlugViewContentScaleSupport>(view, kIPlugViewContentScaleSupportIid);
            if (scaling && hostScale != 0.0f) CHECK(scaling->setContentScaleFactor(hostScale) == kResultTrue);
            const int expected = hostScale == 0.0f ? c.scale : static_cast<int>(hostScale);
            ViewRect size = {};
            CHECK(view->getSize(&size) == kResultOk);
            CHECK(size.right == expected * kEditorWidth && size.bottom == expected * kEditorHeight);
            if (scaling) scaling->release();
            view->release();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vst3_editor_test PLUGIN-BINARY\n");
        return 2;
    }
    unsetenv("GDK_SCALE");  // the editors follow the test's settings, not the desktop's
    if (!std::getenv("DISPLAY")) {
        std::printf("vst3_editor_test: no DISPLAY, skipped\n");
        return kSkipped;
    }
    Server x;
    if (!x.display() || !x.hasXTest()) {
        std::printf("vst3_editor_test: no X server with XTEST, skipped\n");
        return kSkipped;
    }
    Module module(argv[1]);
    {
        Instance instance(module.open());
        CHECK(instance.ok());
        if (!instance.ok()) return checkSummary("vst3_editor_test");
        testViewBasics(x, instance);
        testOpenAndGestures(x, instance);
        testScale(x, instance);
        testDesktopScale(x, instance);
        testReopening(x, instance);
    }
    return checkSummary("vst3_editor_test");
}
