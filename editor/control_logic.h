// The editor's arithmetic and layout, free of any window system: knob pointer and drag,
// button frames and clicks, the about-box hotspot and the control tables. The Win32 window
// procedures call these; native tests cover them.
#pragma once

#include <cstdint>

#include "../effect/fuzz_params.h"
#include "../resources/resource.h"

// The editor window: the size of the background bitmap.
constexpr int kEditorWidth = 288;
constexpr int kEditorHeight = 325;

constexpr int kNumKnobs = 6;
constexpr int kNumButtons = 4;
constexpr int kKnobSize = 32;

// Where a knob sits in the editor window; each knob changes the parameter of its own index.
struct KnobPlacement {
    int x;
    int y;
};

// Where a button sits, which strip of frames it shows and which parameter it switches. The
// frame width and height come from the bitmap when the library loads.
struct ButtonPlacement {
    int bitmapId;
    int paramIndex;
    int lastFrame;  // frames - 1
    int x;
    int y;
};

inline constexpr KnobPlacement kKnobPlacements[kNumKnobs] = {
    {36, 50}, {126, 50}, {217, 51}, {38, 132}, {98, 132}, {159, 133},
};

inline constexpr ButtonPlacement kButtonPlacements[kNumButtons] = {
    {IDB_DISEQ_SWITCH, kDisEq, 1, 170, 216},
    {IDB_DELAY_SWITCH, kDelayRight, 1, 170, 250},
    {IDB_INVERT_SWITCH, kInvertRight, 1, 170, 270},
    {IDB_METHOD, kMethod, 2, 210, 294},
};

struct PixelPoint {
    int x;
    int y;
};

// Knob pointer geometry in the knob's client pixels.
constexpr PixelPoint kKnobPointerCentre = {15, 15};
constexpr int kKnobPointerLength = 13;

// End point of the pointer line from the centre for value v: the lower left at 0, straight
// up at 0.5, the lower right at 1, turning clockwise. Values outside 0 to 1 follow the same
// formula; a value without a direction (NaN, infinities) draws no pointer beyond the centre.
PixelPoint knobPointerEnd(float value);

// Value change per pixel of vertical mouse movement; Control wins over Shift.
float knobStepPerPixel(bool control, bool shift);

// One drag step: the value after moving the mouse by dy pixels (down is positive), held to
// 0 to 1 (NaN becomes 0). send is false when there was no vertical movement.
struct KnobDragResult {
    bool send;
    float value;
};
KnobDragResult knobDragStep(float value, int dy, bool control, bool shift);

// Frame shown for value v on a button with lastFrame + 1 frames: the truncated product
// frames * v keeps its low 8 bits, then is limited to lastFrame. So -0.6 on two frames
// (product -1.2, truncated -1, low bits 255) shows the last frame. Products whose magnitude
// reaches 2^31 are whole multiples of 256, so their low 8 bits are 0: they, NaN and the
// infinities show frame 0.
unsigned buttonFrame(float value, int lastFrame);

// Value that one click sends: one step of 1 / frames plus a small margin, so that the
// truncation of frames * value lands safely on the next frame; past 0.998 it wraps to 0,
// and so does a sum that is not finite (a NaN or infinite value would otherwise stay stuck).
float buttonClickValue(float value, int frames);

// About-box hotspot over the logo lettering: x 0 to 99, y 221 to 269, from a mouse
// message's packed position (low 16 bits x, next 16 bits y, each unsigned).
bool aboutHotspotHit(std::uint64_t packedPosition);

// A mouse message's packed position in the unscaled editor's pixels, packed the same way:
// each coordinate divided by the editor's scale (2; anything else leaves it), as the X11
// view finds the control under the pointer. So the hotspot at scale 2 is exactly the
// doubled one.
std::uint64_t unscaledPosition(std::uint64_t packedPosition, int scale);

// Where GDI's pen goes for a pixel of the unscaled knob at the editor's scale. At scale 2 the
// pixel is a 2 x 2 block whose middle lies between two pixels, where the X11 editor draws;
// GDI takes whole pixels only, so the pen goes on the block's second pixel (of the two, the
// one whose picture differs less from the X11 editor's). At scale 1 the pixel itself.
int scaledPenCoordinate(int coordinate, int scale);

// A control's table index as stored in its window, limited to 0 to count - 1.
int limitControlIndex(std::int64_t index, int count);

// The parameter index a control message carries. Anything above the largest 32-bit index
// becomes -1, which the effect ignores, instead of wrapping onto a real parameter.
int parameterIndexFromMessage(std::uint64_t wParam);
