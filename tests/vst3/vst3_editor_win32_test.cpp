// The VST 3 editor view on Windows (under Wine): the platform type, the size, the editor as
// a child of the host's window with its controls, a click on a switch and a knob gesture as
// beginEdit, performEdit and endEdit with the controller's values following, host changes
// reaching the controls, and closing in the host's order without leftovers, several times.
//
//   vst3_editor_win32_test PLUGIN.vst3
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/control_logic.h"
#include "tests/support/editor_host.h"
#include "tests/vst3/vst3_test_host.h"

using namespace vst3test;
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

class Frame : public HostObject<IPlugFrame> {
public:
    tresult VST3_CALL resizeView(IPlugView* view, ViewRect* size) override {
        if (!view || !size) return kInvalidArgument;
        resizes.push_back(*size);
        return kResultOk;
    }
    std::vector<ViewRect> resizes;

private:
    const Uid& interfaceId() const override { return kIPlugFrameIid; }
};

float editorParameter(HWND editor, int index) {
    return floatOf(static_cast<std::uint32_t>(SendMessageA(editor, kGetParamMessage, static_cast<WPARAM>(index), 0)));
}

// One gesture on `id` ending at `value`.
void checkGesture(const std::vector<ComponentHandler::Edit>& edits, ParamID id, double value) {
    CHECK(edits.size() >= 3);
    if (edits.size() < 3) return;
    CHECK(edits.front().kind == 'b' && edits.back().kind == 'e');
    for (std::size_t i = 1; i + 1 < edits.size(); ++i) CHECK(edits[i].kind == 'p');
    for (const auto& e : edits) CHECK_EQ_INT(e.id, id);
    CHECK(edits[edits.size() - 2].value == value);
}

void testEditor(Instance& instance) {
    IEditController* c = instance.controller();
    IPlugView* view = c->createView("editor");
    CHECK(view != nullptr);
    if (!view) return;
    CHECK(view->isPlatformTypeSupported("HWND") == kResultTrue);
    CHECK(view->isPlatformTypeSupported("X11EmbedWindowID") == kResultFalse);
    ViewRect size = {};
    CHECK(view->getSize(&size) == kResultOk && size.right == kEditorWidth && size.bottom == kEditorHeight);

    Frame frame;
    HWND parent = createHostWindow(40, 40);
    CHECK(view->setFrame(&frame) == kResultOk);
    CHECK(view->attached(parent, "X11EmbedWindowID") == kResultFalse);
    CHECK(view->attached(parent, "HWND") == kResultOk);
    pumpMessages(100);
    CHECK_EQ_INT(countChildren(parent), 1);
    HWND editor = firstChild(parent);
    CHECK(editor != nullptr);
    if (!editor) return;
    const RECT r = rectInParent(editor);
    CHECK(r.right - r.left == kEditorWidth && r.bottom - r.top == kEditorHeight);
    CHECK_EQ_INT(countChildren(editor), kNumButtons + kNumKnobs);

    // A click on the Dis. EQ switch: one gesture to the exact step.
    ComponentHandler& host = instance.handler;
    host.edits.clear();
    const double switched = 1.0 - c->getParamNormalized(kDisEq);
    HWND button = childAt(editor, kButtonPlacements[0].x, kButtonPlacements[0].y);
    CHECK(button != nullptr);
    if (button) SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    pumpMessages(50);
    checkGesture(host.edits, kDisEq, switched);
    CHECK(c->getParamNormalized(kDisEq) == switched);

    // A knob gesture through the controls' messages: begin, change, end.
    host.edits.clear();
    SendMessageA(editor, WM_USER + 102, kAmplify, 0);
    SendMessageA(editor, kSetParamMessage, kAmplify, static_cast<LPARAM>(bitsOf(0.25f)));
    SendMessageA(editor, WM_USER + 103, kAmplify, 0);
    checkGesture(host.edits, kAmplify, 0.25);
    CHECK(c->getParamNormalized(kAmplify) == 0.25);

    // The host's change reaches the controls.
    CHECK(c->setParamNormalized(kAmplify, 1.0) == kResultOk);
    pumpMessages(100);
    CHECK(editorParameter(editor, kAmplify) == 1.0f);

    // Closed in the host's order: the frame first, then removed.
    CHECK(view->setFrame(nullptr) == kResultOk && frame.refs == 1);
    CHECK(view->removed() == kResultOk);
    pumpMessages(50);
    CHECK(!IsWindow(editor));
    CHECK_EQ_INT(countChildren(parent), 0);
    view->release();
    DestroyWindow(parent);
}

// The host's content scale: 2x from 150 %, before attaching (the size the host asks first)
// and while attached (made again at the new size, the host asked to resize).
void testScale(Instance& instance) {
    IPlugView* view = instance.controller()->createView("editor");
    CHECK(view != nullptr);
    if (!view) return;
    auto* scaling = query<IPlugViewContentScaleSupport>(view, kIPlugViewContentScaleSupportIid);
    CHECK(scaling != nullptr);
    if (!scaling) {
        view->release();
        return;
    }
    CHECK(scaling->setContentScaleFactor(0.0f) == kResultFalse);
    CHECK(scaling->setContentScaleFactor(2.0f) == kResultTrue);
    ViewRect size = {};
    CHECK(view->getSize(&size) == kResultOk && size.right == 2 * kEditorWidth && size.bottom == 2 * kEditorHeight);
    Frame frame;
    HWND parent = createHostWindow(40, 40);
    CHECK(view->setFrame(&frame) == kResultOk && view->attached(parent, "HWND") == kResultOk);
    pumpMessages(50);
    RECT r = rectInParent(firstChild(parent));
    CHECK(r.right - r.left == 2 * kEditorWidth && r.bottom - r.top == 2 * kEditorHeight);
    CHECK(scaling->setContentScaleFactor(1.25f) == kResultTrue);
    pumpMessages(50);
    CHECK_EQ_INT(countChildren(parent), 1);
    r = rectInParent(firstChild(parent));
    CHECK(r.right - r.left == kEditorWidth && r.bottom - r.top == kEditorHeight);
    CHECK(!frame.resizes.empty() && frame.resizes.back().right == kEditorWidth);
    CHECK(view->setFrame(nullptr) == kResultOk && view->removed() == kResultOk);
    scaling->release();
    view->release();
    DestroyWindow(parent);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vst3_editor_win32_test PLUGIN.vst3\n");
        return 2;
    }
    Module module(argv[1]);
    for (int round = 0; round < 3; ++round) {
        Instance instance(module.open());
        CHECK(instance.ok());
        if (instance.ok()) testEditor(instance);
    }
    {
        Instance instance(module.open());
        if (instance.ok()) testScale(instance);
    }
    return checkSummary("vst3_editor_win32_test");
}
