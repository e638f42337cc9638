// What the editor's Win32 parts share: the control messages, the control records and the
// process-wide tables, the window classes and procedures, and the user-data accessors.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <cstring>

#include "editor/control_logic.h"

// Control -> editor window: wParam the parameter index, lParam (set) the value's float bits.
// A user's change is a gesture: begin, one or more sets (automated), end.
constexpr UINT WM_FUZZ_SETPARAM = WM_USER + 100;
constexpr UINT WM_FUZZ_GETPARAM = WM_USER + 101;
constexpr UINT WM_FUZZ_BEGINEDIT = WM_USER + 102;
constexpr UINT WM_FUZZ_ENDEDIT = WM_USER + 103;

struct ButtonControl {
    HIMAGELIST imageList;
    int frameWidth;
    int height;
    int paramIndex;
    int x;
    int y;
    int lastFrame;
};

struct KnobControl {
    POINT pressPoint;
    bool dragging;
    int x;
    int y;
    int paramIndex;
};

extern HINSTANCE gModuleInstance;
extern HPEN gKnobPen;
extern ButtonControl gButtons[kNumButtons];
extern KnobControl gKnobs[kNumKnobs];
extern HWND gAboutDialog;

extern const char kEditorClassName[];
extern const char kKnobClassName[];
extern const char kButtonClassName[];

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
bool initControls();
void exitControls();

// The editor at scale 2 draws from the @2x bitmaps: the background and knob faces as pattern
// brushes (the 1x ones are the classes' own), the button strips as image lists, and the knob
// pointer with a pen of twice the width.
struct DoubleSizeArt {
    HBITMAP backgroundBitmap;
    HBRUSH backgroundBrush;
    HBITMAP knobBitmap;
    HBRUSH knobBrush;
    HPEN knobPen;
    HIMAGELIST buttonImages[kNumButtons];
};
// Made at the first call (not at load, so the 1x editor loads as before and hosts that never
// ask for scale 2 do not hold it) and kept until unload; any thread. False, with nothing
// kept, when a bitmap is missing or not exactly twice its 1x size: the editor then opens at
// 1x, and the next call tries again.
bool makeDoubleSizeArt();
// Null until made.
const DoubleSizeArt* doubleSizeArt();

LRESULT CALLBACK editorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK knobWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK buttonWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK aboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The user-data slot holds a whole pointer on 64-bit Windows too.
inline LONG_PTR windowUserData(HWND window) { return GetWindowLongPtrA(window, GWLP_USERDATA); }
inline void setWindowUserData(HWND window, LONG_PTR value) { SetWindowLongPtrA(window, GWLP_USERDATA, value); }

// Parameter values cross the control messages as the 32-bit pattern of a float.
inline std::uint32_t floatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
inline float floatFromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
