// The Linux VST 2.x plug-in's editor in a small X11 host of our own, under a real X server
// with real input (XTEST): the editor opens as a child of the host's window with the
// editor's size, shows exactly the picture composed from the bitmaps, follows drags with
// and without modifiers, clicks and the logo, tells the host of each gesture (begin,
// automated changes, end), repaints on host changes, opens and closes repeatedly, runs in
// two instances at once and leaves nothing behind on the server. The host only calls
// effEditIdle, from this one thread.
//
//   vst_editor_test PLUGIN.so
//   vst_editor_test PLUGIN.so --screenshot OUTPUT.ppm [PROGRAM [SCALE]]
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vst2/framework/vst2.h"
#include "tests/support/x11_test_support.h"

using namespace x11test;

namespace {

struct HostCall {
    VstInt32 opcode, index;
    float opt;
};
std::vector<HostCall> gCalls;

VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
        gCalls.push_back({opcode, index, opt});
    return opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit ? 1 : 0;
}

using Entry = AEffect* (*)(audioMasterCallback);
Entry gEntry = nullptr;

// The effect as the editor model sees it, for the expected picture.
class RecordHost : public EditorHost {
public:
    explicit RecordHost(AEffect* e) : e_(e) {}
    float parameter(int index) override { return e_->getParameter(e_, index); }
    void beginGesture(int) override {}
    void changeParameter(int, float) override {}
    void endGesture(int) override {}

private:
    AEffect* e_;
};

// An instance with its editor open in a host window at (x, y).
struct OpenEditor {
    Server& x;
    AEffect* e = nullptr;
    Window host = 0;
    Window editor = 0;
    VstIntPtr opened = 0;

    // hostScale 0: the host tells no scale.
    OpenEditor(Server& server, int left, int top, float hostScale = 0.0f) : x(server) {
        e = gEntry(hostCallback);
        host = x.hostWindow(left, top, 700, 700);
        if (!e) return;
        if (hostScale != 0.0f)
            dispatch(effVendorSpecific, fourCharCode('P', 'r', 'e', 'S'), fourCharCode('A', 'e', 'C', 's'), nullptr,
                     hostScale);
        opened = dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(host)));
        idle(100);
        const std::vector<Window> kids = x.children(host);
        editor = kids.size() == 1 ? kids[0] : 0;
    }
    ~OpenEditor() {
        if (e) {
            dispatch(effEditClose);
            dispatch(effClose);
        }
        XDestroyWindow(x.display(), host);
        XSync(x.display(), False);
    }
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    void idle(int milliseconds = 60) {
        pump([&] { dispatch(effEditIdle); }, milliseconds);
    }
    float parameter(int index) { return e->getParameter(e, index); }

    EditorUser user{x, [this] { return editor; }, [this](int ms) { idle(ms); }};
    void screenPoint(int ex, int ey, int& sx, int& sy, int scale = 1) { user.screenPoint(ex, ey, sx, sy, scale); }
    void click(int ex, int ey, unsigned button = 1) { user.click(ex, ey, button); }
    void drag(int knob, int dy, int step = 5, int scale = 1) { user.dragKnob(knob, dy, step, scale); }

    Image expectedPicture(int scale = 1) {
        EditorArt art;
        Image canvas;
        RecordHost values(e);
        EditorModel model(values);
        if (loadEditorArt(scale, art)) drawEditor(art, model, canvas);
        return canvas;
    }
};

bool callsAre(const std::vector<HostCall>& calls, VstInt32 index, std::size_t minimumChanges) {
    if (calls.size() < 2 + minimumChanges) return false;
    if (calls.front().opcode != audioMasterBeginEdit || calls.back().opcode != audioMasterEndEdit) return false;
    for (const HostCall& c : calls) {
        if (c.index != index) return false;
        if (&c != &calls.front() && &c != &calls.back() && c.opcode != audioMasterAutomate) return false;
    }
    return true;
}

void checkWindowAndPicture(Server& x) {
    OpenEditor ed(x, 40, 40);
    CHECK(ed.opened == 1);
    CHECK(ed.editor != 0);
    int left = -1, top = -1, width = 0, height = 0;
    CHECK(x.geometry(ed.editor, left, top, width, height));
    CHECK(left == 0 && top == 0 && width == kEditorWidth && height == kEditorHeight);
    ERect* rect = nullptr;
    CHECK(ed.dispatch(effEditGetRect, 0, 0, &rect) == 1);
    CHECK(rect && rect->right - rect->left == kEditorWidth && rect->bottom - rect->top == kEditorHeight);
    const Image shown = x.capture(ed.editor);
    CHECK(differingPixels(shown, ed.expectedPicture()) == 0);
}

void checkDrags(Server& x) {
    OpenEditor ed(x, 40, 40);
    struct Case {
        int knob, dy;
        KeySym modifier;
        float change;
    } cases[] = {
        {0, -10, 0, 0.01f}, {1, 20, 0, -0.02f}, {2, -10, XK_Shift_L, 0.1f}, {5, -10, XK_Control_L, 0.001f},
    };
    for (const Case& c : cases) {
        const float before = ed.parameter(c.knob);
        gCalls.clear();
        int px, py, sx, sy;
        ed.screenPoint(kKnobPlacements[c.knob].x + 16, kKnobPlacements[c.knob].y + 16, sx, sy);
        if (c.modifier) x.key(c.modifier, true);
        ed.drag(c.knob, c.dy);
        if (c.modifier) x.key(c.modifier, false);
        ed.idle(30);
        const float after = ed.parameter(c.knob);
        CHECK(std::fabs(after - before - c.change) < 1e-5f);
        if (std::fabs(after - before - c.change) >= 1e-5f)
            std::fprintf(stderr, "knob %d: %g -> %g, wanted a change of %g\n", c.knob, before, after, c.change);
        CHECK(callsAre(gCalls, c.knob, 1));
        CHECK(gCalls.size() >= 2 && std::fabs(gCalls[gCalls.size() - 2].opt - after) < 1e-6f);
        x.pointer(px, py);
        CHECK(px == sx && py == sy);  // back where the drag began
        CHECK(differingPixels(x.capture(ed.editor), ed.expectedPicture()) == 0);
    }
}

void checkClicks(Server& x) {
    OpenEditor ed(x, 40, 40);
    gCalls.clear();
    ed.click(kButtonPlacements[0].x + 20, kButtonPlacements[0].y + 5);  // Dis. EQ: off -> on
    CHECK(ed.parameter(kDisEq) >= 0.5f);
    CHECK(callsAre(gCalls, kDisEq, 1) && gCalls.size() == 3);
    gCalls.clear();
    ed.click(kButtonPlacements[3].x + 5, kButtonPlacements[3].y + 5, 3);  // Method, right button: Bright
    CHECK(std::fabs(ed.parameter(kMethod) - (1.0f / 3 + 0.001f)) < 1e-6f);
    CHECK(callsAre(gCalls, kMethod, 1) && gCalls.size() == 3);
    CHECK(differingPixels(x.capture(ed.editor), ed.expectedPicture()) == 0);
    gCalls.clear();
    ed.click(150, 20);  // background: nothing
    CHECK(gCalls.empty());

    // The logo opens the about box; its OK button closes it.
    ed.click(50, 245);
    const Window about = x.findTopLevel("About Velquard Fuzz");
    CHECK(about != 0);
    if (about) {
        const AboutLayout layout = [] {
            EditorArt art;
            loadEditorArt(1, art);
            return aboutLayout(art);
        }();
        int ax, ay;
        x.origin(about, ax, ay);
        x.moveTo(ax + layout.okX + layout.okWidth / 2, ay + layout.okY + layout.okHeight / 2);
        ed.idle(30);
        x.button(1, true);
        x.button(1, false);
        ed.idle(60);
        CHECK(x.findTopLevel("About Velquard Fuzz") == 0);
    }
}

void checkHostChangesRepaint(Server& x) {
    OpenEditor ed(x, 40, 40);
    const Image before = x.capture(ed.editor);
    ed.e->setParameter(ed.e, kHigh, 1.0f);  // automation from the host
    ed.idle();
    const Image automated = x.capture(ed.editor);
    CHECK(differingPixels(automated, before) > 0);
    CHECK(differingPixels(automated, ed.expectedPicture()) == 0);
    ed.dispatch(effSetProgram, 0, 4);  // Blackout
    ed.idle();
    CHECK(differingPixels(x.capture(ed.editor), ed.expectedPicture()) == 0);
    CHECK(differingPixels(x.capture(ed.editor), automated) > 0);
}

void checkTwoInstances(Server& x) {
    OpenEditor a(x, 20, 20), b(x, 330, 20);
    const float bBefore = b.parameter(kAmplify);
    a.drag(0, -20);
    b.idle();
    CHECK(std::fabs(a.parameter(kAmplify) - (bBefore + 0.02f)) < 1e-5f);
    CHECK(b.parameter(kAmplify) == bBefore);
    b.click(kButtonPlacements[1].x + 20, kButtonPlacements[1].y + 5);  // Delay R.: on -> off
    CHECK(b.parameter(kDelayRight) < 0.5f && a.parameter(kDelayRight) >= 0.5f);
    CHECK(differingPixels(x.capture(a.editor), a.expectedPicture()) == 0);
    CHECK(differingPixels(x.capture(b.editor), b.expectedPicture()) == 0);
}

// Open and close many times, also with the about box open: afterwards the server holds the
// same clients and top-level windows as before, and the host window has no children.
void checkOpenCloseCycles(Server& x) {
    XSync(x.display(), False);
    const int clients = x.clients();
    const std::size_t topLevels = x.children(x.root()).size();
    {
        OpenEditor ed(x, 40, 40);
        CHECK(x.clients() == clients + 1);  // the editor's own connection
        for (int cycle = 0; cycle < 20; ++cycle) {
            ed.dispatch(effEditClose);
            CHECK(x.children(ed.host).empty());
            CHECK(ed.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(ed.host))) == 1);
            ed.idle(10);
            CHECK(x.children(ed.host).size() == 1);
        }
        ed.editor = x.children(ed.host).at(0);
        ed.click(50, 245);  // about box open ...
        CHECK(x.findTopLevel("About Velquard Fuzz") != 0);
        ed.dispatch(effEditClose);  // ... and closed with the editor
        XSync(x.display(), False);
        CHECK(x.findTopLevel("About Velquard Fuzz") == 0);
        CHECK(x.clients() == clients);
        ed.dispatch(effEditClose);  // a second close is harmless
    }
    XSync(x.display(), False);
    CHECK(x.clients() == clients);
    CHECK(x.children(x.root()).size() == topLevels);
}

// A host that sends its scale: the editor at twice the size, drawn from the 2x bitmaps.
void checkScale(Server& x) {
    OpenEditor ed(x, 40, 40, 2.0f);
    ERect* rect = nullptr;
    ed.dispatch(effEditGetRect, 0, 0, &rect);
    CHECK(rect && rect->right == 2 * kEditorWidth && rect->bottom == 2 * kEditorHeight);
    int left = -1, top = -1, width = 0, height = 0;
    CHECK(ed.editor && x.geometry(ed.editor, left, top, width, height));
    CHECK(width == 2 * kEditorWidth && height == 2 * kEditorHeight);
    CHECK(differingPixels(x.capture(ed.editor), ed.expectedPicture(2)) == 0);
    const float before = ed.parameter(kGain);
    ed.drag(2, -10, 5, 2);
    CHECK(std::fabs(ed.parameter(kGain) - before - 0.01f) < 1e-5f);
    CHECK(ed.dispatch(effVendorSpecific, 1, 2, nullptr, 2.0f) == 0);  // other vendor calls: not ours
}

// A host that tells no scale: the editor follows the desktop's; a host's own factor wins.
void checkDesktopScale(Server& x) {
    for (const DesktopScaleCase& c : kDesktopScaleCases) {
        DesktopSettings desktop(x, c.gdkScale, c.resources);
        for (float hostScale : {0.0f, 1.0f, 2.0f}) {
            OpenEditor ed(x, 40, 40, hostScale);
            const int expected = hostScale == 0.0f ? c.scale : static_cast<int>(hostScale);
            ERect* rect = nullptr;
            ed.dispatch(effEditGetRect, 0, 0, &rect);
            CHECK(rect && rect->right == expected * kEditorWidth && rect->bottom == expected * kEditorHeight);
            int left = -1, top = -1, width = 0, height = 0;
            CHECK(ed.editor && x.geometry(ed.editor, left, top, width, height));
            CHECK_EQ_INT(width, expected * kEditorWidth);
        }
    }
}

// An editor whose parent is no window: open answers 0, and the process goes on.
void checkBadParent(Server& x) {
    AEffect* e = gEntry(hostCallback);
    CHECK(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x7FFFFFF)), 0) == 0);
    CHECK(e->dispatcher(e, effEditOpen, 0, 0, nullptr, 0) == 0);
    e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0);
    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0);
    XSync(x.display(), False);
}

// SCALE reaches the editor as a host's vendor-specific scale call.
int screenshot(Server& x, const char* path, int program, int scale) {
    OpenEditor ed(x, 0, 0, static_cast<float>(scale));
    ed.dispatch(effSetProgram, 0, program);
    ed.idle(100);
    if (!ed.editor || !writePpm(x.capture(ed.editor), path)) {
        std::fprintf(stderr, "vst_editor_test: cannot capture the editor into %s\n", path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vst_editor_test PLUGIN.so [--screenshot OUTPUT.ppm [PROGRAM [SCALE]]]\n");
        return 2;
    }
    unsetenv("GDK_SCALE");  // the editors follow the test's settings, not the desktop's
    Server x;
    if (!x.display()) {
        std::fprintf(stderr, "vst_editor_test: skipped: no X display (DISPLAY is not set)\n");
        return kSkipped;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library) gEntry = reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
    if (!gEntry) {
        std::fprintf(stderr, "vst_editor_test: cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    if (argc >= 4 && std::strcmp(argv[2], "--screenshot") == 0)
        return screenshot(x, argv[3], argc > 4 ? std::atoi(argv[4]) : 0, argc > 5 ? std::atoi(argv[5]) : 1);
    if (!x.hasXTest()) {
        std::fprintf(stderr, "vst_editor_test: skipped: the X server has no XTEST\n");
        return kSkipped;
    }
    checkWindowAndPicture(x);
    checkDrags(x);
    checkClicks(x);
    checkHostChangesRepaint(x);
    checkTwoInstances(x);
    checkOpenCloseCycles(x);
    checkScale(x);
    checkDesktopScale(x);
    checkBadParent(x);
    dlclose(library);
    return checkSummary("vst_editor_test");
}
