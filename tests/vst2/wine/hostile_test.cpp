// The Windows DLL under a hostile host, run under Wine: the library loaded and unloaded many
// times (its window classes and editor resources come and go with it), every text query
// into buffers of exactly the interface's sizes at extreme parameter values (the Windows C
// runtime formats the numbers), in-place and odd blocks, and the editor opened into a host
// window and closed again many times without leaking windows or GDI objects.
// argv[1]: the plug-in DLL.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/hostile_host.h"
#include "tests/support/check.h"

namespace {

using Entry = AEffect*(VST_CALL*)(audioMasterCallback);

// Prefers VSTPluginMain and falls back to main; gives null when the module exports neither.
Entry entryOf(HMODULE module) {
    FARPROC proc = GetProcAddress(module, "VSTPluginMain");
    if (!proc) proc = GetProcAddress(module, "main");
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(proc));
}

// opt is always 0 here; the other arguments default to zero or null.
VstIntPtr call(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr) {
    return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
}

// Drains every queued message for this thread, so window creation, painting and destruction take
// effect before the next check.
void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Renders frames of the test signal in blocks of blockSize and returns left followed by right in
// one vector, so one comparison covers both channels.
std::vector<float> renderBlock(AEffect* effect, std::size_t frames, std::size_t blockSize) {
    std::vector<float> inLeft, inRight, outLeft, outRight;
    hostile::testSignal(inLeft, inRight, frames);
    hostile::renderReplacing(effect, inLeft, inRight, outLeft, outRight, blockSize);
    outLeft.insert(outLeft.end(), outRight.begin(), outRight.end());
    return outLeft;
}

// LoadLibrary, an instance, a block, effClose, FreeLibrary: 50 times, the same sound each time.
void loadsAndUnloadsManyTimes(const char* path) {
    // Holds the output of cycle 0. Each later cycle must equal it exactly, so nothing carried over
    // between loads may change the sound.
    std::vector<float> first;
    for (int cycle = 0; cycle < 50; ++cycle) {
        HMODULE module = LoadLibraryA(path);
        CHECK(module != nullptr);
        // A failed load ends the loop and skips the unload check below.
        if (!module) return;
        Entry entry = entryOf(module);
        CHECK(entry != nullptr);
        AEffect* effect = entry ? entry(hostile::versionOnlyHost) : nullptr;
        CHECK(effect != nullptr);
        if (effect) {
            const std::vector<float> out = renderBlock(effect, 512, 128);
            if (cycle == 0) first = out;
            if (out != first) {
                std::fprintf(stderr, "cycle %d sounds different from the first\n", cycle);
                CHECK(out == first);
            }
            CHECK_EQ_INT(call(effect, effClose), 1);
        }
        // Each load is paired with one FreeLibrary, so the module's reference count returns to
        // zero every cycle.
        CHECK(FreeLibrary(module));
    }
    CHECK(GetModuleHandleA(path) == nullptr);  // really unloaded
}

// The dispatcher's answer is ignored; what counts is whether the text stayed inside size bytes.
void checkText(AEffect* effect, VstInt32 opcode, VstInt32 index, std::size_t size) {
    hostile::GuardedText buffer(size);
    call(effect, opcode, index, 0, buffer.data());
    if (!buffer.valid()) std::fprintf(stderr, "opcode %d index %d: text past %u bytes\n", (int)opcode, (int)index,
                                      (unsigned)size);
    CHECK(buffer.valid());
}

void textsFitTheirBuffers(AEffect* effect) {
    // Runs from one below the first parameter to one past the last, so out-of-range indexes get
    // the same writes and queries.
    for (VstInt32 index = -1; index <= effect->numParams; ++index) {
        for (float value : hostile::extremeValues()) {
            // Each extreme value stays written while the three texts of that index are read.
            effect->setParameter(effect, index, value);
            for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay})
                checkText(effect, opcode, index, hostile::kParamTextSize);
        }
    }
    // Includes -1 and numPrograms, both out of range; the current name and the indexed name must
    // fit either way.
    for (VstInt32 program = -1; program <= effect->numPrograms; ++program) {
        call(effect, effSetProgram, 0, program);
        checkText(effect, effGetProgramName, 0, hostile::kProgramNameSize);
        checkText(effect, effGetProgramNameIndexed, program, hostile::kProgramNameSize);
    }
    // A 100-character name must still fit kProgramNameSize when read back.
    std::string longName(100, 'N');
    call(effect, effSetProgramName, 0, 0, &longName[0]);
    checkText(effect, effGetProgramName, 0, hostile::kProgramNameSize);
    checkText(effect, effGetEffectName, 0, hostile::kEffectNameSize);
    checkText(effect, effGetVendorString, 0, hostile::kVendorTextSize);
    // The product text is checked against kVendorTextSize, the same size as the vendor text.
    checkText(effect, effGetProductString, 0, hostile::kVendorTextSize);
}

// Odd block sizes and in-place buffers give the output of one block in separate buffers.
void blocksAndBuffersAgree(Entry entry) {
    // Three fresh instances start from the same state, so all three must produce the same samples
    // for the same input.
    AEffect* a = entry(hostile::versionOnlyHost);
    AEffect* b = entry(hostile::versionOnlyHost);
    AEffect* c = entry(hostile::versionOnlyHost);
    const std::vector<float> whole = renderBlock(a, 2048, 2048);
    CHECK(hostile::allFinite(whole));
    // A peak above 0.01 rules out an all-silent render that would match trivially.
    CHECK(hostile::peak(whole) > 0.01f);
    // 2048 = 292 × 7 + 4, so splitting by 7 cannot end on a whole block, and the result must still
    // match the single block.
    CHECK(renderBlock(b, 2048, 7) == whole);

    std::vector<float> left, right, unused;
    hostile::testSignal(left, right, 2048);
    float* channels[2] = {left.data(), right.data()};
    // Inputs and outputs are the same arrays, so the result must not change when each output
    // overwrites its input.
    c->processReplacing(c, channels, channels, 2048);
    // Appending right to left gives the same left-then-right order as renderBlock.
    left.insert(left.end(), right.begin(), right.end());
    CHECK(left == whole);
    for (AEffect* e : {a, b, c}) CHECK_EQ_INT(call(e, effClose), 1);
}

// The host window needs no handling of its own; every message goes to the default procedure.
LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND createHostWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "HostileHostWindow";
    // When this is called again, RegisterClassA fails because the class already exists.
    // CreateWindowA below still finds the class, so this function can run more than once.
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("HostileHostWindow", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 400,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
    // Lets the new window handle its creation and first paint messages before the editor opens
    // into it.
    pumpMessages();
    return window;
}

BOOL CALLBACK countWindow(HWND, LPARAM counter) {
    // Counts every window EnumChildWindows reports, which includes children of children.
    ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

int countChildWindows(HWND parent) {
    int count = 0;
    EnumChildWindows(parent, countWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

// One open-idle-close round of the editor in the host window.
void editorRound(AEffect* effect, HWND host, int round) {
    // effEditGetRect stores a pointer to the plug-in's rectangle through ptr; if rect is still
    // null afterwards, no size was given.
    ERect* rect = nullptr;
    call(effect, effEditGetRect, 0, 0, &rect);
    CHECK(rect != nullptr);
    CHECK(call(effect, effEditOpen, 0, 0, host) != 0);
    // Opening must create at least one window inside the host.
    CHECK(countChildWindows(host) > 0);
    for (int i = 0; i < 3; ++i) {
        call(effect, effEditIdle);
        pumpMessages();
    }
    call(effect, effSetProgram, 0, round % effect->numPrograms);  // the editor repaints every control
    // Parameter 0 alternates between +1e30 and -1e30 from round to round, and the open editor must
    // draw either extreme.
    effect->setParameter(effect, 0, round % 2 ? 1e30f : -1e30f);
    call(effect, effEditIdle);
    pumpMessages();
    call(effect, effEditClose);
    pumpMessages();
    // Closing must remove every window the editor made under the host.
    CHECK_EQ_INT(countChildWindows(host), 0);
}

void editorOpensAndClosesManyTimes(AEffect* effect) {
    // Skips only when the plug-in's flags declare no editor.
    if ((effect->flags & effFlagsHasEditor) == 0) {
        std::printf("hostile_test: this build has no editor; editor checks skipped\n");
        return;
    }
    HWND host = createHostWindow();
    CHECK(host != nullptr);
    editorRound(effect, host, 0);  // first use may create lasting resources
    // The baseline is taken after round 0, so resources kept from first use do not count as a
    // leak.
    const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    for (int round = 1; round <= 50; ++round) editorRound(effect, host, round);
    const DWORD gdiAfter = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userAfter = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    // Zero on both sides gives no usable GDI count, so a comparison would prove nothing.
    if (gdiBefore == 0 && gdiAfter == 0) {
        std::printf("hostile_test: GetGuiResources reports no GDI objects here; leak check by count skipped\n");
    } else {
        std::printf("hostile_test: GDI objects %lu -> %lu, USER objects %lu -> %lu over 50 rounds\n", gdiBefore,
                    gdiAfter, userBefore, userAfter);
        // The 50 later rounds may not leave more GDI or USER objects than the baseline.
        CHECK(gdiAfter <= gdiBefore);
        CHECK(userAfter <= userBefore);
    }
    DestroyWindow(host);
    pumpMessages();
}

// A host that closes the instance without closing its editor first: the editor's windows
// must go with it, leaving nothing behind that points at the deleted effect.
void closingWithTheEditorOpen(Entry entry) {
    // Uses an instance of its own, so the editor that is still open at effClose cannot affect
    // other checks.
    AEffect* effect = entry(hostile::versionOnlyHost);
    // Without an instance or an editor there is nothing to check, but an instance that exists is
    // still closed.
    if (!effect || (effect->flags & effFlagsHasEditor) == 0) {
        if (effect) call(effect, effClose);
        return;
    }
    HWND host = createHostWindow();
    CHECK(call(effect, effEditOpen, 0, 0, host) != 0);
    pumpMessages();
    // effClose arrives while the editor is open, with no effEditClose before it.
    CHECK_EQ_INT(call(effect, effClose), 1);
    pumpMessages();
    // No window may remain under the host once the instance is gone.
    CHECK_EQ_INT(countChildWindows(host), 0);
    InvalidateRect(host, nullptr, TRUE);  // any window left would now paint for a dead effect
    UpdateWindow(host);
    pumpMessages();
    DestroyWindow(host);
    pumpMessages();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: hostile_test PLUGIN.dll\n");
        return 2;
    }
    // Runs first, with its own loads, before the module is loaded for the remaining checks.
    loadsAndUnloadsManyTimes(argv[1]);

    HMODULE module = LoadLibraryA(argv[1]);
    CHECK(module != nullptr);
    Entry entry = module ? entryOf(module) : nullptr;
    CHECK(entry != nullptr);
    if (entry) {
        // This one instance serves the text and editor checks. blocksAndBuffersAgree and
        // closingWithTheEditorOpen create their own from the same entry.
        AEffect* effect = entry(hostile::versionOnlyHost);
        CHECK(effect != nullptr);
        if (effect) {
            textsFitTheirBuffers(effect);
            editorOpensAndClosesManyTimes(effect);
            CHECK_EQ_INT(call(effect, effClose), 1);
        }
        blocksAndBuffersAgree(entry);
        closingWithTheEditorOpen(entry);
    }
    // The module stays loaded until every instance above is closed.
    if (module) FreeLibrary(module);
    return checkSummary("hostile_test");
}
