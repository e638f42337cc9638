// A small host for the editor tests: loads the plug-in DLL, creates instances through its
// entry point, gives the editor a visible host window, and observes windows and pixels.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vst2/framework/vst2.h"
#include "tests/support/check.h"

namespace editor_test {

constexpr UINT kSetParamMessage = WM_USER + 100;
constexpr UINT kGetParamMessage = WM_USER + 101;

// What the editor told the host: automation and the begin and end of each gesture.
struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    float value;
};

inline std::vector<HostCall>& hostCalls() {
    static std::vector<HostCall> calls;
    return calls;
}

inline VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
    if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
        hostCalls().push_back({opcode, index, opt});
    return opcode == audioMasterVersion ? 2400 : 0;
}

// One plug-in instance, driven through its record like a host does.
struct Instance {
    AEffect* effect = nullptr;

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr) {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }
    // Stored to a float, so no extra precision of a 32-bit return register survives.
    float get(int index) {
        volatile float value = effect->getParameter(effect, index);
        return value;
    }
    void set(int index, float value) { effect->setParameter(effect, index, value); }
    void close() {
        if (effect) dispatch(effClose);
        effect = nullptr;
    }
};

inline Instance createInstance(HMODULE module) {
    using Entry = AEffect*(VST_CALL*)(audioMasterCallback);
    Entry entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
    Instance instance;
    if (entry) instance.effect = entry(hostCallback);
    return instance;
}

inline std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
inline float floatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline bool closeTo(float a, float b, float tolerance = 1e-6f) { return std::fabs(a - b) <= tolerance; }

// Handles every message the test does not look at; bounded in time, because under Wine
// every SetCursorPos queues a mouse move that a drag answers with another SetCursorPos.
inline void pumpMessages(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    MSG message;
    while (GetTickCount() - start < milliseconds) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(5);
    }
}

inline LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// A visible top-level window with a client area big enough for the editor.
inline HWND createHostWindow(int x, int y) {
    static ATOM hostClass = 0;
    if (!hostClass) {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = hostWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = "EditorTestHost";
        hostClass = RegisterClassExA(&windowClass);
    }
    RECT frame = {0, 0, 300, 340};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExA(0, "EditorTestHost", "Editor test host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return window;
}

inline HWND firstChild(HWND parent) { return GetWindow(parent, GW_CHILD); }

inline RECT rectInParent(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The child of parent whose top left corner is at (x, y) in parent's client area.
inline HWND childAt(HWND parent, int x, int y) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const RECT rect = rectInParent(child);
        if (rect.left == x && rect.top == y) return child;
    }
    return nullptr;
}

inline int countChildren(HWND parent) {
    int count = 0;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) ++count;
    return count;
}

inline bool hasClass(HWND window, const char* name) {
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    return std::strcmp(className, name) == 0;
}

// Pixels as 0x00RRGGBB, row by row from the top.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> data;

    std::uint32_t at(int x, int y) const { return data[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const Pixels& other) const {
        return width == other.width && height == other.height && data == other.data;
    }
};

// Copies a rectangle of a device context into 32-bit top-down pixels.
inline Pixels copyPixels(HDC source, int x, int y, int width, int height) {
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(source);
    HBITMAP section = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, section);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    GdiFlush();
    const std::uint32_t* source32 = static_cast<const std::uint32_t*>(bits);
    pixels.data.assign(source32, source32 + static_cast<std::size_t>(width) * height);
    for (std::uint32_t& p : pixels.data) p &= 0x00FFFFFFu;
    SelectObject(memory, previous);
    DeleteObject(section);
    DeleteDC(memory);
    return pixels;
}

// What a window shows on the screen now.
inline Pixels capture(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    Pixels pixels = copyPixels(dc, 0, 0, client.right, client.bottom);
    ReleaseDC(window, dc);
    return pixels;
}

// A part of one of the plug-in's bitmaps, as the screen shows it.
inline Pixels bitmapPart(HMODULE module, int bitmapId, int x, int y, int width, int height) {
    HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(bitmapId));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    Pixels pixels = copyPixels(memory, x, y, width, height);
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    return pixels;
}

// Which frame of its bitmap strip a button window shows, or -1 for none.
inline int shownFrame(HMODULE module, HWND button, int bitmapId, int frames) {
    const Pixels shown = capture(button);
    for (int frame = 0; frame < frames; ++frame) {
        if (shown == bitmapPart(module, bitmapId, frame * shown.width, 0, shown.width, shown.height)) return frame;
    }
    return -1;
}

constexpr std::uint32_t kPointerRed = 0xFF0000u;

// Whether the knob pointer's pure red reaches within one pixel of (x, y).
inline bool redNear(const Pixels& pixels, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < pixels.width && py < pixels.height && pixels.at(px, py) == kPointerRed)
                return true;
        }
    }
    return false;
}

// Counts messages that reach a window, then hands them to its own procedure.
struct MessageCounter {
    HWND window = nullptr;
    WNDPROC original = nullptr;
    UINT message = 0;
    int count = 0;
};

inline std::vector<MessageCounter*>& messageCounters() {
    static std::vector<MessageCounter*> counters;
    return counters;
}

inline LRESULT CALLBACK countingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC original = nullptr;
    for (MessageCounter* counter : messageCounters()) {
        if (counter->window != window) continue;
        original = counter->original;
        if (counter->message == message) ++counter->count;
    }
    return CallWindowProcA(original, window, message, wParam, lParam);
}

// Counts one message kind on a window while it lives in scope.
class CountMessages {
public:
    CountMessages(HWND window, UINT message) {
        counter_.window = window;
        counter_.message = message;
        if (const MessageCounter* other = otherOnSameWindow()) {
            counter_.original = other->original;
        } else {
            counter_.original = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingProc));
        }
        messageCounters().push_back(&counter_);
    }
    ~CountMessages() {
        auto& counters = messageCounters();
        for (auto it = counters.begin(); it != counters.end(); ++it) {
            if (*it == &counter_) {
                counters.erase(it);
                break;
            }
        }
        if (IsWindow(counter_.window) && !otherOnSameWindow())
            SetWindowLongPtrA(counter_.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counter_.original));
    }
    CountMessages(const CountMessages&) = delete;
    CountMessages& operator=(const CountMessages&) = delete;

    int count() const { return counter_.count; }
    void reset() { counter_.count = 0; }

private:
    const MessageCounter* otherOnSameWindow() const {
        for (const MessageCounter* other : messageCounters()) {
            if (other != &counter_ && other->window == counter_.window) return other;
        }
        return nullptr;
    }
    MessageCounter counter_;
};

}  // namespace editor_test
