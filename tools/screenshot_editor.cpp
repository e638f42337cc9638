// Opens the plug-in's editor in a host window and writes what it shows as a binary PPM file.
// Usage: screenshot_editor PLUGIN.dll OUTPUT.ppm [PROGRAM [SCALE]]
// PROGRAM (0 to 8) selects the factory program whose values the controls show; SCALE (1 or
// 2) is the host's scale, told through the vendor-specific call before the editor opens.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vst2/framework/vst2.h"

namespace {

// Answers only the version query, with 2400; every other opcode gets 0.
VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Prints the message and returns 1, which main passes on as its exit status.
int fail(const char* message) {
    std::fprintf(stderr, "screenshot_editor: %s\n", message);
    return 1;
}

// Dispatches pending messages every 5 ms until the time is up, so the editor can paint before the
// capture; the unsigned subtraction stays right when the tick count wraps.
void pumpMessages(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    MSG message;
    while (GetTickCount() - start < milliseconds) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(5);
    }
}

// A borderless popup at the screen's corner with the editor's size; DefWindowProcA gives it
// default handling only.
HWND createHostWindow(int width, int height) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = "ScreenshotHost";
    RegisterClassExA(&windowClass);
    HWND window = CreateWindowExA(0, "ScreenshotHost", "Velquard Fuzz", WS_POPUP | WS_CLIPCHILDREN, 0, 0, width, height,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return window;
}

// The window's pixels, top row first, as 0x00RRGGBB.
std::vector<std::uint32_t> capture(HWND window, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 is the top row.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    HBITMAP section = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, section);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // GDI may batch the BitBlt; flushing first makes the section's bits hold the copied pixels
    // before they are read.
    GdiFlush();
    const std::uint32_t* pixels = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> result(pixels, pixels + static_cast<std::size_t>(width) * height);
    SelectObject(memory, previous);
    DeleteObject(section);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return result;
}

bool writePpm(const char* path, const std::vector<std::uint32_t>& pixels, int width, int height) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    // The header gives width, height and 255 as the largest sample, then 3 bytes per pixel follow.
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (std::uint32_t p : pixels) {
        // Bits 16 to 23, 8 to 15 and 0 to 7 become red, green and blue; the top byte is dropped.
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, file);
    }
    // The fwrite results are not checked, so success rests on fclose alone.
    return std::fclose(file) == 0;
}

// A whole number from first to last, or -1.
long numberArgument(const char* text, long first, long last) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // Empty text, trailing characters or a value out of range give -1: "3x" and, for 0 to 8, "9"
    // both give -1.
    return *text && !*end && number >= first && number <= last ? number : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) return fail("usage: screenshot_editor PLUGIN.dll OUTPUT.ppm [PROGRAM 0-8 [SCALE 1-2]]");
    const long program = argc > 3 ? numberArgument(argv[3], 0, 8) : 0;
    if (program < 0) return fail("PROGRAM must be a number from 0 to 8");
    const long scale = argc > 4 ? numberArgument(argv[4], 1, 2) : 1;
    if (scale < 0) return fail("SCALE must be 1 or 2");
    HMODULE module = LoadLibraryA(argv[1]);
    if (!module) return fail("cannot load the plug-in");
    using Entry = AEffect*(VST_CALL*)(audioMasterCallback);
    Entry entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
    AEffect* effect = entry ? entry(hostCallback) : nullptr;
    if (!effect) return fail("the plug-in made no instance");

    // The scale is told before the editor's size is asked for, so the size can reflect it.
    if (scale != 1) {
        const VstInt32 vendor = fourCharCode('P', 'r', 'e', 'S'), call = fourCharCode('A', 'e', 'C', 's');
        effect->dispatcher(effect, effVendorSpecific, vendor, call, nullptr, static_cast<float>(scale));
    }
    ERect* rect = nullptr;
    // The plug-in fills in a pointer to its rectangle; still null means it has no editor.
    effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f);
    if (!rect) return fail("the plug-in has no editor");
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    HWND host = createHostWindow(width, height);
    // The program is chosen before the editor opens, so its controls show that program's values.
    effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
    if (!effect->dispatcher(effect, effEditOpen, 0, 0, host, 0.0f)) return fail("the editor did not open");
    pumpMessages(300);

    // The editor's child window of the host is captured, not the host itself.
    const std::vector<std::uint32_t> pixels = capture(GetWindow(host, GW_CHILD), width, height);
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    DestroyWindow(host);
    FreeLibrary(module);
    if (!writePpm(argv[2], pixels, width, height)) return fail("cannot write the output file");
    return 0;
}
