// Library load and unload of the plug-in DLL (argv[1]): the editor's window classes, a load
// that must be refused, the release of every GDI object at unload, and the art of the
// editor at scale 2, made at its first use.
//
// How the failures are provoked, without anything in the shipped DLL for tests:
// - A class left behind: the test registers "QORVANTKNOBCLASS" for the instance handle at
//   which the DLL loads (as an earlier load that never unregistered would have left it), so
//   the DLL's own registration of its knob class fails.
// - No GDI objects left: the test creates pens until GDI refuses more, so the DLL cannot load
//   its bitmaps.
// Releasing: GetGuiResources is a stub under Wine, so the test counts how many pens the
// process can still create (the free GDI handles) before loading and after unloading.
#include <vector>

#include "tests/support/editor_host.h"

using namespace editor_test;

namespace {

const char* gPluginPath = nullptr;

// Free GDI handles, measured by creating pens until GDI refuses.
int freeGdiHandles() {
    std::vector<HPEN> pens;
    for (;;) {
        HPEN pen = CreatePen(PS_SOLID, 1, 0);
        if (!pen) break;
        pens.push_back(pen);
        if (pens.size() > 1000000) break;
    }
    for (HPEN pen : pens) DeleteObject(pen);
    return static_cast<int>(pens.size());
}

bool procedureInModule(WNDPROC procedure, HMODULE module) {
    MEMORY_BASIC_INFORMATION memory = {};
    if (!VirtualQuery(reinterpret_cast<void*>(procedure), &memory, sizeof memory)) return false;
    return memory.AllocationBase == module;
}

bool isPatternBrush(HBRUSH brush) {
    LOGBRUSH description = {};
    return GetObjectType(brush) == OBJ_BRUSH && GetObjectA(brush, sizeof description, &description) == sizeof description &&
           description.lbStyle == BS_PATTERN;
}

void testClassesRegisteredAtLoad() {
    HMODULE module = LoadLibraryA(gPluginPath);
    CHECK(module != nullptr);
    if (!module) return;
    struct {
        const char* name;
        UINT style;
        LPCSTR cursor;
    } const classes[] = {
        {"QORVANTEDITORCLASS", CS_HREDRAW | CS_VREDRAW, IDC_ARROW},
        {"QORVANTKNOBCLASS", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, IDC_SIZENS},
        {"QORVANTBUTTONCLASS", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, IDC_ARROW},
    };
    WNDPROC procedures[3] = {};
    for (int i = 0; i < 3; ++i) {
        WNDCLASSEXA info = {};
        info.cbSize = sizeof info;
        CHECK(GetClassInfoExA(module, classes[i].name, &info));
        CHECK_EQ_INT(info.style, classes[i].style);
        CHECK(info.hCursor == LoadCursorA(nullptr, classes[i].cursor));
        CHECK(info.hInstance == module);  // the module handle was stored before registering
        CHECK(procedureInModule(info.lpfnWndProc, module));
        CHECK_EQ_INT(info.cbClsExtra, 0);
        CHECK_EQ_INT(info.cbWndExtra, 0);
        CHECK(info.hIcon == nullptr);
        CHECK(info.lpszMenuName == nullptr);
        if (i < 2) CHECK(isPatternBrush(info.hbrBackground));  // the background and knob bitmaps
        else CHECK(info.hbrBackground == reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
        procedures[i] = info.lpfnWndProc;
    }
    CHECK(procedures[0] != procedures[1] && procedures[1] != procedures[2] && procedures[0] != procedures[2]);
    FreeLibrary(module);

    // Unload takes the classes back, so the next load at the same address registers afresh.
    WNDCLASSEXA info = {};
    info.cbSize = sizeof info;
    CHECK(!GetClassInfoExA(module, "QORVANTEDITORCLASS", &info));
    HMODULE again = LoadLibraryA(gPluginPath);
    CHECK(again != nullptr);
    CHECK(GetClassInfoExA(again, "QORVANTBUTTONCLASS", &info));
    FreeLibrary(again);
}

LRESULT CALLBACK foreignProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

void testLoadRefusedWhenTheKnobClassCannotBeRegistered() {
    HMODULE module = LoadLibraryA(gPluginPath);
    CHECK(module != nullptr);
    FreeLibrary(module);  // the next load lands at the same address

    WNDCLASSEXA leftover = {};
    leftover.cbSize = sizeof leftover;
    leftover.lpfnWndProc = foreignProc;
    leftover.hInstance = module;
    leftover.lpszClassName = "QORVANTKNOBCLASS";
    CHECK(RegisterClassExA(&leftover) != 0);

    SetLastError(0);
    CHECK(LoadLibraryA(gPluginPath) == nullptr);
    WNDCLASSEXA info = {};
    info.cbSize = sizeof info;
    CHECK(!GetClassInfoExA(module, "QORVANTBUTTONCLASS", &info));  // never registered
    CHECK(!GetClassInfoExA(module, "QORVANTEDITORCLASS", &info));  // taken back by the refused load
    CHECK(GetClassInfoExA(module, "QORVANTKNOBCLASS", &info) && info.lpfnWndProc == foreignProc);

    CHECK(UnregisterClassA("QORVANTKNOBCLASS", module));
    HMODULE loaded = LoadLibraryA(gPluginPath);
    CHECK(loaded == module);
    FreeLibrary(loaded);
}

void testLoadRefusedWithoutGdiObjects() {
    std::vector<HPEN> pens;
    for (;;) {
        HPEN pen = CreatePen(PS_SOLID, 1, 0);
        if (!pen) break;
        pens.push_back(pen);
        if (pens.size() > 1000000) break;
    }
    HMODULE module = LoadLibraryA(gPluginPath);
    CHECK(module == nullptr);
    if (module) FreeLibrary(module);
    for (HPEN pen : pens) DeleteObject(pen);
    module = LoadLibraryA(gPluginPath);
    CHECK(module != nullptr);
    if (module) FreeLibrary(module);
}

VstIntPtr tellScale(Instance& instance, float scale) {
    return instance.effect->dispatcher(instance.effect, effVendorSpecific, fourCharCode('P', 'r', 'e', 'S'),
                                       fourCharCode('A', 'e', 'C', 's'), nullptr, scale);
}

BOOL CALLBACK closeAboutBox(HWND window, LPARAM) {
    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    if (std::strcmp(title, "About Velquard Fuzz") == 0) SendMessageA(GetDlgItem(window, IDOK), BM_CLICK, 0, 0);
    return TRUE;
}

// An editor opened at the host's scale (and its about box opened and closed, if asked), then
// closed; the window size the editor had.
SIZE openAndClose(Instance& instance, HWND host, float scale, bool aboutBox = false) {
    tellScale(instance, scale);
    instance.dispatch(effEditOpen, 0, 0, host);
    pumpMessages(50);
    HWND editor = firstChild(host);
    RECT rect = {};
    if (editor) GetClientRect(editor, &rect);
    const int shownScale = rect.right / 288;  // the logo's place at the scale shown
    if (editor && aboutBox) {
        SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10 * shownScale, 240 * shownScale));
        pumpMessages(20);
        EnumThreadWindows(GetCurrentThreadId(), closeAboutBox, 0);
    }
    instance.dispatch(effEditClose);
    return {rect.right, rect.bottom};
}

// Opens and closes an editor in one instance, so the check also covers what the editor's
// windows use.
void loadOpenCloseUnload(float scale = 1.0f) {
    HMODULE module = LoadLibraryA(gPluginPath);
    if (!module) return;
    Instance instance = createInstance(module);
    HWND host = createHostWindow(0, 0);
    if (instance.effect) {
        openAndClose(instance, host, scale);
        instance.close();
    }
    DestroyWindow(host);
    pumpMessages(20);
    FreeLibrary(module);
}

void testUnloadReleasesGdiObjects() {
    loadOpenCloseUnload();  // first-use allocations of the system (cursors, DC caches) happen here
    const int before = freeGdiHandles();

    HMODULE module = LoadLibraryA(gPluginPath);
    CHECK(module != nullptr);
    const int whileLoaded = freeGdiHandles();
    // The pen, four image lists and the two background brushes with their bitmaps at least.
    CHECK(before - whileLoaded >= 9);
    FreeLibrary(module);
    CHECK_EQ_INT(freeGdiHandles(), before);

    for (int i = 0; i < 3; ++i) loadOpenCloseUnload();
    CHECK_EQ_INT(freeGdiHandles(), before);
    for (int i = 0; i < 3; ++i) loadOpenCloseUnload(2.0f);  // and the art at scale 2
    CHECK_EQ_INT(freeGdiHandles(), before);
}

// The art at scale 2 is made at the first editor that needs it, not at load, and then kept
// for every later one until unload. The about box at scale 2 releases the picture and font
// it made: it costs what the box at scale 1 costs.
void testDoubleSizeArtMadeOnceAtFirstUse() {
    loadOpenCloseUnload(2.0f);
    HMODULE module = LoadLibraryA(gPluginPath);
    CHECK(module != nullptr);
    if (!module) return;
    Instance instance = createInstance(module);
    HWND host = createHostWindow(0, 0);
    const int loaded = freeGdiHandles();
    openAndClose(instance, host, 1.0f);
    CHECK_EQ_INT(freeGdiHandles(), loaded);
    const SIZE doubled = openAndClose(instance, host, 2.0f);
    CHECK(doubled.cx == 576 && doubled.cy == 650);
    const int withArt = freeGdiHandles();
    // The pen, four image lists and the two brushes with their bitmaps at least.
    CHECK(loaded - withArt >= 9);
    for (int i = 0; i < 3; ++i) openAndClose(instance, host, 2.0f);
    CHECK_EQ_INT(freeGdiHandles(), withArt);

    openAndClose(instance, host, 1.0f, true);  // first-use allocations of the system (fonts, caches)
    openAndClose(instance, host, 2.0f, true);
    int start = freeGdiHandles();
    for (int i = 0; i < 3; ++i) openAndClose(instance, host, 1.0f, true);
    const int aboutBoxesAtOne = start - freeGdiHandles();
    start = freeGdiHandles();
    for (int i = 0; i < 3; ++i) openAndClose(instance, host, 2.0f, true);
    CHECK_EQ_INT(start - freeGdiHandles(), aboutBoxesAtOne);
    instance.close();
    DestroyWindow(host);
    pumpMessages(20);
    FreeLibrary(module);
}

// Without the GDI objects for the art at scale 2 the editor opens at 1x; once they are to be
// had, the next editor at scale 2 makes them.
void testScaleTwoFallsBackToOneWithoutGdiObjects() {
    HMODULE module = LoadLibraryA(gPluginPath);
    CHECK(module != nullptr);
    if (!module) return;
    Instance instance = createInstance(module);
    HWND host = createHostWindow(0, 0);
    std::vector<HPEN> pens;
    for (;;) {
        HPEN pen = CreatePen(PS_SOLID, 1, 0);
        if (!pen) break;
        pens.push_back(pen);
        if (pens.size() > 1000000) break;
    }
    const SIZE fallback = openAndClose(instance, host, 2.0f);
    for (HPEN pen : pens) DeleteObject(pen);
    CHECK(fallback.cx == 288 && fallback.cy == 325);
    const SIZE doubled = openAndClose(instance, host, 2.0f);
    CHECK(doubled.cx == 576 && doubled.cy == 650);
    instance.close();
    DestroyWindow(host);
    pumpMessages(20);
    FreeLibrary(module);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: editor_library_test PLUGIN.dll\n");
        return 2;
    }
    gPluginPath = argv[1];
    LoadLibraryA("comctl32.dll");  // stays loaded, so the GDI counts do not see it come and go
    testClassesRegisteredAtLoad();
    testLoadRefusedWhenTheKnobClassCannotBeRegistered();
    testLoadRefusedWithoutGdiObjects();
    testUnloadReleasesGdiObjects();
    testDoubleSizeArtMadeOnceAtFirstUse();
    testScaleTwoFallsBackToOneWithoutGdiObjects();
    return checkSummary("editor_library_test");
}
