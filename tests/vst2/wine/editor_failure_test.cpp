// The editor of the plug-in DLL (argv[1]) when its windows cannot be created.
//
// How the failures are provoked, without anything in the shipped DLL for tests: a WH_CBT
// hook of this thread refuses the creation of one chosen window (a nonzero answer to
// HCBT_CREATEWND makes CreateWindowExA fail), exactly as a system out of window resources
// would. The modal message box that follows is watched and dismissed by a second thread,
// which also records what the box and the editor looked like while it was up; if no box
// shows, the watcher only waits, so the test never hangs.
#include <string>

#include "tests/support/editor_host.h"

using namespace editor_test;

namespace {

HMODULE gModule = nullptr;
HWND gHost = nullptr;

// The window the hook refuses: the first of this class with this left edge in its parent.
struct Refusal {
    const char* className = nullptr;
    int x = -1;
    int refused = 0;
};
Refusal gRefusal;

LRESULT CALLBACK refuseOneWindow(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && gRefusal.className && gRefusal.refused == 0) {
        const CBT_CREATEWNDA* creation = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
        if (hasClass(reinterpret_cast<HWND>(wParam), gRefusal.className) && creation->lpcs->x == gRefusal.x) {
            ++gRefusal.refused;
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// What the watcher saw of the message box and of the editor behind it.
struct BoxSighting {
    int boxes = 0;
    std::string text;
    bool handIcon = false;
    bool ownedByHost = false;
    bool editorVisible = false;
    int editorChildren = -1;
};
BoxSighting gSighting;
volatile LONG gWatching = 0;

BOOL CALLBACK inspectBoxChild(HWND child, LPARAM) {
    if (!hasClass(child, "Static")) return TRUE;
    const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
    if ((style & SS_TYPEMASK) == SS_ICON) {
        gSighting.handIcon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0)) == LoadIconA(nullptr, IDI_HAND);
    } else {
        char text[128] = {};
        GetWindowTextA(child, text, sizeof text);
        if (text[0]) gSighting.text = text;
    }
    return TRUE;
}

DWORD WINAPI watchForMessageBox(LPVOID) {
    while (InterlockedCompareExchange(&gWatching, 0, 0)) {
        HWND box = FindWindowA("#32770", "Velquard Fuzz VST");
        if (box && IsWindowVisible(box)) {
            ++gSighting.boxes;
            gSighting.ownedByHost = GetWindow(box, GW_OWNER) == gHost;
            HWND editor = GetWindow(gHost, GW_CHILD);
            gSighting.editorVisible = editor && IsWindowVisible(editor);
            gSighting.editorChildren = editor ? countChildren(editor) : -1;
            EnumChildWindows(box, inspectBoxChild, 0);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            for (int i = 0; i < 500 && IsWindow(box); ++i) Sleep(10);
        }
        Sleep(10);
    }
    return 0;
}

// Opens an editor while the hook refuses one window; returns open's answer.
VstIntPtr openRefusing(Instance& instance, const char* className, int x) {
    gRefusal = {};
    gRefusal.className = className;
    gRefusal.x = x;
    gSighting = {};
    HHOOK hook = SetWindowsHookExA(WH_CBT, refuseOneWindow, nullptr, GetCurrentThreadId());
    CHECK(hook != nullptr);
    InterlockedExchange(&gWatching, 1);
    HANDLE watcher = CreateThread(nullptr, 0, watchForMessageBox, nullptr, 0, nullptr);
    const VstIntPtr result = instance.dispatch(effEditOpen, 0, 0, gHost);
    InterlockedExchange(&gWatching, 0);
    WaitForSingleObject(watcher, 10000);
    CloseHandle(watcher);
    UnhookWindowsHookEx(hook);
    gRefusal.className = nullptr;
    CHECK_EQ_INT(gRefusal.refused, 1);
    return result;
}

void checkMessageShownAndEditorGone(const char* what) {
    std::printf("%s: %d box(es), text \"%s\", children behind it %d\n", what, gSighting.boxes, gSighting.text.c_str(),
                gSighting.editorChildren);
    CHECK_EQ_INT(gSighting.boxes, 1);
    CHECK(gSighting.text == "An error occured when creating plug-in's editor");
    CHECK(gSighting.handIcon);
    CHECK(gSighting.ownedByHost);     // the editor window's top-level window
    CHECK(gSighting.editorVisible);   // shown before the message
    CHECK_EQ_INT(gSighting.editorChildren, 9);  // every other control was still created
    CHECK_EQ_INT(countChildren(gHost), 0);      // closed after the message
}

void testControlThatCannotBeCreated() {
    struct {
        const char* className;
        int x;
        const char* what;
    } const cases[] = {
        {"QORVANTBUTTONCLASS", 170, "first button"},  // the first control created
        {"QORVANTKNOBCLASS", 98, "knob 4"},
        {"QORVANTKNOBCLASS", 159, "last knob"},
    };
    for (const auto& c : cases) {
        Instance instance = createInstance(gModule);
        CHECK(instance.effect != nullptr);
        if (!instance.effect) continue;
        CHECK_EQ_INT(openRefusing(instance, c.className, c.x), 0);
        checkMessageShownAndEditorGone(c.what);
        // Nothing is left half-open: the next open works.
        CHECK_EQ_INT(instance.dispatch(effEditOpen, 0, 0, gHost), 1);
        HWND editor = firstChild(gHost);
        CHECK(editor && countChildren(editor) == 10);
        instance.dispatch(effEditClose);
        instance.close();
    }
}

void testEditorWindowThatCannotBeCreated() {
    Instance instance = createInstance(gModule);
    if (!instance.effect) return;
    CHECK_EQ_INT(openRefusing(instance, "QORVANTEDITORCLASS", 0), 0);
    CHECK_EQ_INT(gSighting.boxes, 0);  // silently
    CHECK_EQ_INT(countChildren(gHost), 0);
    instance.dispatch(effEditClose);
    instance.close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: editor_failure_test PLUGIN.dll\n");
        return 2;
    }
    gModule = LoadLibraryA(argv[1]);
    CHECK(gModule != nullptr);
    if (!gModule) return checkSummary("editor_failure_test");
    gHost = createHostWindow(0, 0);
    testControlThatCannotBeCreated();
    testEditorWindowThatCannotBeCreated();
    DestroyWindow(gHost);
    pumpMessages(30);
    FreeLibrary(gModule);
    return checkSummary("editor_failure_test");
}
