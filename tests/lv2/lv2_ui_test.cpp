// The LV2 plug-in's UI in a small UI host of our own, under a real X server with real input
// (XTEST): the descriptor, instantiation with and without the features it needs, the editor
// as a child of the host's window with the size it reports through ui:resize, the picture
// for the port values the host sends (port_event), the user's drags and clicks as port
// writes in the ports' units with touch gestures around them, the scale factor option, and
// repeated instantiation without leftovers on the server. The host calls only the idle
// interface, from this one thread.
//
//   lv2_ui_test BUNDLE_DIR
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effect/plugin_info.h"
#include "lv2/lv2_ports.h"
#include "tests/support/x11_test_support.h"

using namespace x11test;

namespace {

// One call of the UI's write function as the host saw it; value is NaN whenever the write was not
// a single float in format 0, so a value check on such a write fails.
struct Write {
    uint32_t port;
    float value;
};
// One touch notification; the checks expect grabbed true when a drag starts and false when it
// ends, on the same port.
struct Touch {
    uint32_t port;
    bool grabbed;
};

// The URID table shared by every host in the process: a URI's URID is its index here plus one, so
// no URI gets 0.
std::vector<std::string> gUris;

// Searches the table first, then appends. The first URI mapped gets 1 and the second gets 2, and
// mapping the first again returns 1 without growing the table. The handle is never read, which
// lets the constructor call this with null to fill in its options.
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    for (std::size_t i = 0; i < gUris.size(); ++i)
        if (gUris[i] == uri) return static_cast<LV2_URID>(i + 1);
    gUris.push_back(uri);
    return static_cast<LV2_URID>(gUris.size());
}

// One UI instance in a host window, with the host's side of the ports.
struct UiHost : EditorHost {
    Server& x;
    const LV2UI_Descriptor* d;
    // The host's own 700 by 700 window, given to the UI as ui:parent; it is destroyed in the
    // destructor whether or not instantiation succeeded.
    Window host = 0;
    LV2UI_Handle handle = nullptr;
    // The X window id the UI returned through its widget out-parameter, carried in a pointer; it
    // stays 0 when instantiate refused.
    Window widget = 0;
    // Null when the UI has no idle interface; idle() then only pumps X events.
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    // The last size the UI reported through ui:resize; it stays 0 by 0 if the UI never called it.
    int resizedWidth = 0, resizedHeight = 0;
    std::vector<Write> writes;
    std::vector<Touch> touches;
    // The host's copy of each control in port units, indexed by parameter. send() and the UI's
    // writes both update it, so expectedPicture() follows both.
    float ports[kNumParams] = {};

    LV2_URID_Map map = {nullptr, mapUri};
    float scaleFactor = 1.0f;
    // The second entry stays zeroed as the list's terminator; at scale 0 the first stays zeroed
    // too, so the host offers no options.
    LV2_Options_Option options[2] = {};
    // The feature handles point at this object, and the callbacks cast them back; copying is
    // deleted below, so these pointers stay valid.
    LV2UI_Resize resize = {this, onResize};
    LV2UI_Touch touch = {this, onTouch};

    UiHost(Server& server, const LV2UI_Descriptor* descriptor, int left, int top, float scale = 1.0f,
           bool withParent = true, const char* pluginUri = plugininfo::kLv2Uri)
        : x(server), d(descriptor), scaleFactor(scale) {
        // Created before instantiate so its id can go into the ui:parent feature.
        host = x.hostWindow(left, top, 700, 700);
        // A scale of 0: the host gives no ui:scaleFactor.
        if (scale != 0.0f)
            options[0] = {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_UI__scaleFactor), sizeof(float),
                          mapUri(nullptr, LV2_ATOM__Float), &scaleFactor};
        // For X11 the parent feature carries the window id itself in the data pointer. These
        // feature structs are locals, but the resize, touch, map and options data they point to
        // are members, so that data outlives the call.
        const LV2_Feature parent = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(host))};
        const LV2_Feature resizeFeature = {LV2_UI__resize, &resize};
        const LV2_Feature touchFeature = {LV2_UI__touch, &touch};
        const LV2_Feature mapFeature = {LV2_URID__map, &map};
        const LV2_Feature optionsFeature = {LV2_OPTIONS__options, options};
        // Announces idle support; this feature carries no data.
        const LV2_Feature idleFeature = {LV2_UI__idleInterface, nullptr};
        std::vector<const LV2_Feature*> features = {&resizeFeature, &touchFeature, &mapFeature, &optionsFeature,
                                                    &idleFeature};
        // Left out only by the refusal check, which expects instantiate to return null without a
        // parent.
        if (withParent) features.push_back(&parent);
        // The feature array must end in a null pointer.
        features.push_back(nullptr);
        LV2UI_Widget w = nullptr;
        // The plug-in URI is a parameter so the refusal check can offer a foreign one. A refusal
        // leaves handle null, and every later call checks for that.
        handle = d->instantiate(d, pluginUri, VF_BUNDLE_PATH, onWrite, this, &w, features.data());
        widget = static_cast<Window>(reinterpret_cast<std::uintptr_t>(w));
        // Queried even when instantiate refused; idle() checks both the handle and this pointer.
        idleInterface = static_cast<const LV2UI_Idle_Interface*>(d->extension_data(LV2_UI__idleInterface));
        // Every control starts at the first factory program's value, converted to port units and
        // sent as a port_event, as a host would when opening. This keeps ports, and so the
        // expected picture, in step with the UI from the start.
        for (int i = 0; i < kNumParams; ++i) {
            ports[i] = unitFromInternal(i, kFactoryPrograms[0].*kProgramFields[i]);
            send(i, ports[i]);
        }
        // Gives the UI time to map and draw before any check captures it.
        idle(100);
    }
    ~UiHost() {
        // cleanup runs only for a live instance. XSync then makes the window's destruction reach
        // the server, so a following client or window count is current.
        if (handle) d->cleanup(handle);
        XDestroyWindow(x.display(), host);
        XSync(x.display(), False);
    }
    UiHost(const UiHost&) = delete;
    UiHost& operator=(const UiHost&) = delete;

    void send(int index, float value) {
        // Stores first and then passes the address of the stored element, so the buffer the UI
        // reads stays valid after the call.
        ports[index] = value;
        if (handle) d->port_event(handle, lv2ports::kFirstControl + index, sizeof(float), 0, &ports[index]);
    }
    void idle(int milliseconds = 60) {
        pump([&] {
            // Runs inside pump for the given milliseconds; the idle callback's return value is not
            // looked at.
            if (handle && idleInterface) idleInterface->idle(handle);
        }, milliseconds);
    }

    static void onWrite(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        UiHost* self = static_cast<UiHost*>(controller);
        float value = NAN;
        if (size == sizeof(float) && format == 0) std::memcpy(&value, buffer, sizeof value);
        self->writes.push_back({port, value});
        // Only parameter ports are mirrored into ports; a write to any other port is still
        // recorded in writes.
        if (lv2ports::isParameterPort(port)) self->ports[lv2ports::parameterOf(port)] = value;
    }
    static int onResize(LV2UI_Feature_Handle h, int width, int height) {
        static_cast<UiHost*>(h)->resizedWidth = width;
        static_cast<UiHost*>(h)->resizedHeight = height;
        // Reports success for every size.
        return 0;
    }
    static void onTouch(LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
        static_cast<UiHost*>(h)->touches.push_back({port, grabbed});
    }

    // The editor model's view of the host's port values, for the expected picture.
    float parameter(int index) override { return normalisedFromInternal(index, internalFromUnit(index, ports[index])); }
    // No-ops: the model here is only drawn, so nothing reaches back into the host from it.
    void beginGesture(int) override {}
    void changeParameter(int, float) override {}
    void endGesture(int) override {}

    // Draws the editor from the host's current port values at the given scale. If the art fails to
    // load, the canvas is returned as it was constructed.
    Image expectedPicture(int scale = 1) {
        EditorArt art;
        Image canvas;
        EditorModel model(*this);
        if (loadEditorArt(scale, art)) drawEditor(art, model, canvas);
        return canvas;
    }

    // Declared after x, so x is initialised before this member uses it. The lambdas read widget
    // and run idle at call time, because widget is only set in the constructor body, after this
    // member is built.
    EditorUser user{x, [this] { return widget; }, [this](int ms) { idle(ms); }};
    // The signed dy gives the direction and its absolute value is passed alongside it.
    void dragKnob(int knob, int dy, int scale = 1) { user.dragKnob(knob, dy, std::abs(dy), scale); }
    void click(int ex, int ey) { user.click(ex, ey); }
};

void checkDescriptor(void* library, const LV2UI_Descriptor* d) {
    // Index 0 must be the UI with the published UI URI; index 1 and the largest index must return
    // null.
    CHECK(std::strcmp(d->URI, plugininfo::kLv2UiUri) == 0);
    using Entry = const LV2UI_Descriptor* (*)(uint32_t);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "lv2ui_descriptor"));
    CHECK(entry(1) == nullptr && entry(0xFFFFFFFFu) == nullptr);
    CHECK(d->extension_data("urn:no:such:interface") == nullptr);
}

void checkRefusals(Server& x, const LV2UI_Descriptor* d) {
    // Each refused host still builds and destroys its window, so the destructors run only the
    // window cleanup.
    UiHost noParent(x, d, 40, 40, 1.0f, false);
    CHECK(noParent.handle == nullptr);
    UiHost otherPlugin(x, d, 40, 40, 1.0f, true, "urn:some:other:plugin");
    CHECK(otherPlugin.handle == nullptr);
}

void checkWindowPictureAndPortEvents(Server& x, const LV2UI_Descriptor* d) {
    UiHost ui(x, d, 40, 40);
    CHECK(ui.handle != nullptr && ui.idleInterface != nullptr);
    // The editor must be the host window's only child, not a window of its own.
    const std::vector<Window> kids = x.children(ui.host);
    CHECK(kids.size() == 1 && kids[0] == ui.widget);
    int left = -1, top = -1, width = 0, height = 0;
    CHECK(x.geometry(ui.widget, left, top, width, height));
    CHECK(width == kEditorWidth && height == kEditorHeight);
    // The UI reported its size through ui:resize during instantiation.
    CHECK(ui.resizedWidth == kEditorWidth && ui.resizedHeight == kEditorHeight);
    // The capture must match the model's drawing pixel for pixel.
    CHECK(differingPixels(x.capture(ui.widget), ui.expectedPicture()) == 0);
    // The host's values, as automation or a preset would send them.
    ui.send(kAmplify, 100.0f);
    ui.send(kMethod, 2.0f);
    ui.send(kInvertRight, 0.0f);
    ui.idle();
    CHECK(differingPixels(x.capture(ui.widget), ui.expectedPicture()) == 0);
    // Events for other ports (the quality and latency ports among them) or in other formats
    // change nothing.
    const float junk = 12345.0f;
    // Sent straight through the descriptor, so ports is not changed and the expected picture keeps
    // the earlier values.
    ui.d->port_event(ui.handle, 0, sizeof junk, 0, &junk);
    ui.d->port_event(ui.handle, lv2ports::kQuality, sizeof junk, 0, &junk);
    ui.d->port_event(ui.handle, lv2ports::kLatency, sizeof junk, 0, &junk);
    // kNumPorts is one past the last port.
    ui.d->port_event(ui.handle, lv2ports::kNumPorts, sizeof junk, 0, &junk);
    // A size of 2 bytes instead of a float's 4.
    ui.d->port_event(ui.handle, lv2ports::kFirstControl, 2, 0, &junk);
    // Format 7 instead of 0.
    ui.d->port_event(ui.handle, lv2ports::kFirstControl, sizeof junk, 7, &junk);
    ui.idle();
    CHECK(differingPixels(x.capture(ui.widget), ui.expectedPicture()) == 0);
    // port_event must not cause the UI to write back to the host.
    CHECK(ui.writes.empty());
}

void checkUserChanges(Server& x, const LV2UI_Descriptor* d) {
    UiHost ui(x, d, 40, 40);
    ui.dragKnob(0, -10);  // Amplify 65 dB: +0.01 of 70 dB
    CHECK(!ui.writes.empty() && ui.writes.back().port == lv2ports::kFirstControl + kAmplify);
    // One step is 0.01 of the 70 dB range, 0.7 dB, so 65 becomes 65.7.
    CHECK(!ui.writes.empty() && std::fabs(ui.writes.back().value - 65.7f) < 1e-4f);
    // Exactly one grab and one release, with the grab on the Amplify port.
    CHECK(ui.touches.size() == 2 && ui.touches[0].grabbed && !ui.touches[1].grabbed &&
          ui.touches[0].port == lv2ports::kFirstControl + kAmplify);
    // Cleared so the next check sees only the Damping drag.
    ui.writes.clear();
    ui.dragKnob(1, 10);  // Damping 35 %: -1 %
    // 35 % minus one step of 1 % gives 34.
    CHECK(!ui.writes.empty() && std::fabs(ui.writes.back().value - 34.0f) < 1e-4f);

    // Switches and the method write what their ports declare: 0 or 1, a whole index.
    const struct {
        int button, index;
        float value;
    } clicks[] = {{0, kDisEq, 1.0f}, {0, kDisEq, 0.0f}, {1, kDelayRight, 0.0f}, {3, kMethod, 1.0f}, {3, kMethod, 2.0f},
                  {3, kMethod, 0.0f}};
    for (const auto& c : clicks) {
        ui.writes.clear();
        // Clicks 10 pixels right of and 5 below the button's placed corner.
        ui.click(kButtonPlacements[c.button].x + 10, kButtonPlacements[c.button].y + 5);
        CHECK(ui.writes.size() == 1 && ui.writes[0].port == lv2ports::kFirstControl + c.index &&
              ui.writes[0].value == c.value);
    }
    // The writes updated ports, so the model drawn from ports must still match the screen after
    // all the clicks.
    CHECK(differingPixels(x.capture(ui.widget), ui.expectedPicture()) == 0);

    ui.click(50, 245);  // the about box
    // The about box is found as a top-level window by its title.
    CHECK(x.findTopLevel("About Velquard Fuzz") != 0);
}

void checkScale(Server& x, const LV2UI_Descriptor* d) {
    UiHost ui(x, d, 40, 40, 2.0f);
    // At a host scale of 2 the reported size is twice the editor's base size.
    CHECK(ui.resizedWidth == 2 * kEditorWidth && ui.resizedHeight == 2 * kEditorHeight);
    CHECK(differingPixels(x.capture(ui.widget), ui.expectedPicture(2)) == 0);
    // Gain's step is 0.01 of its range of 2, 0.02, so 1.0 becomes 1.02; the drag passes scale 2 to
    // match the doubled widget.
    ui.dragKnob(2, -10, 2);  // Gain 1.0: +0.01 of 2
    CHECK(!ui.writes.empty() && std::fabs(ui.writes.back().value - 1.02f) < 1e-5f);
}

// A host that gives no ui:scaleFactor: the UI follows the desktop's scale; a host's own
// factor wins.
void checkDesktopScale(Server& x, const LV2UI_Descriptor* d) {
    // Each case sets the desktop's scale for its own scope. A host scale of 0 offers no option, so
    // the case's own scale is expected; for example, a host scale of 2 expects twice the size on
    // every desktop.
    for (const DesktopScaleCase& c : kDesktopScaleCases) {
        DesktopSettings desktop(x, c.gdkScale, c.resources);
        for (float hostScale : {0.0f, 1.0f, 2.0f}) {
            UiHost ui(x, d, 40, 40, hostScale);
            const int expected = hostScale == 0.0f ? c.scale : static_cast<int>(hostScale);
            CHECK_EQ_INT(ui.resizedWidth, expected * kEditorWidth);
            CHECK_EQ_INT(ui.resizedHeight, expected * kEditorHeight);
        }
    }
}

void checkCycles(Server& x, const LV2UI_Descriptor* d) {
    XSync(x.display(), False);
    // The baseline, taken after XSync so that earlier hosts' windows and connections are gone.
    const int clients = x.clients();
    const std::size_t topLevels = x.children(x.root()).size();
    for (int cycle = 0; cycle < 10; ++cycle) {
        UiHost ui(x, d, 40, 40);
        // Runs in cycles 0, 3, 6 and 9, so the instance is destroyed with its about box open.
        if (cycle % 3 == 0) ui.click(50, 245);  // closed with its about box open
        // While an instance lives the server has exactly one client more than the baseline, so the
        // previous cycle's connection must already be closed.
        CHECK(x.clients() == clients + 1);
    }
    {
        // Two instances side by side; a drag in one must write only to its own host.
        UiHost a(x, d, 20, 20), b(x, d, 330, 20);
        a.dragKnob(3, -10);
        CHECK(!a.writes.empty() && b.writes.empty());
    }
    XSync(x.display(), False);
    // After all hosts are gone, the client count and the number of root children must be back at
    // the baseline, so no about box or connection is left behind.
    CHECK(x.clients() == clients);
    CHECK(x.children(x.root()).size() == topLevels);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lv2_ui_test BUNDLE_DIR\n");
        return 2;
    }
    unsetenv("GDK_SCALE");  // the UIs follow the test's settings, not the desktop's
    Server x;
    // The checks synthesise real input with XTEST, so without it the whole test is skipped.
    if (!x.display() || !x.hasXTest()) {
        std::fprintf(stderr, "lv2_ui_test: skipped: no X display with XTEST (DISPLAY)\n");
        return kSkipped;
    }
    // The UI is a separate shared object inside the bundle.
    const std::string path = std::string(argv[1]) + "/velquard_fuzz_ui.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Entry = const LV2UI_Descriptor* (*)(uint32_t);
    // Each step is taken only if the one before succeeded, so any failure ends in the single
    // message below.
    const auto entry = library ? reinterpret_cast<Entry>(dlsym(library, "lv2ui_descriptor")) : nullptr;
    const LV2UI_Descriptor* d = entry ? entry(0) : nullptr;
    if (!d) {
        std::fprintf(stderr, "lv2_ui_test: cannot load %s: %s\n", path.c_str(), dlerror());
        return 1;
    }
    // Each check builds and destroys its own hosts, so all UI instances are gone before dlclose.
    checkDescriptor(library, d);
    checkRefusals(x, d);
    checkWindowPictureAndPortEvents(x, d);
    checkUserChanges(x, d);
    checkScale(x, d);
    checkDesktopScale(x, d);
    checkCycles(x, d);
    dlclose(library);
    return checkSummary("lv2_ui_test");
}
