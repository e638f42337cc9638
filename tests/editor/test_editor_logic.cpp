// The editor's window-system-free arithmetic: knob pointer and drag, button frames and
// clicks, the about-box hotspot, index limiting and the control tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "editor/control_logic.h"
#include "editor/editor_model.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMaxFloat = std::numeric_limits<float>::max();

struct PointerCase {
    float value;
    int x;
    int y;
};

TEST(KnobPointer, EndPointFollowsTheValue) {
    const PointerCase cases[] = {
        {0.0f, 6, 24},    // lower left
        {1.0f, 24, 24},   // lower right
        {0.5f, 15, 3},    // straight up, one pixel short: the single-precision sine is just below 1
        {0.25f, 3, 11},   // left of the top
        {0.75f, 27, 11},  // right of the top
        {-1.0f, 6, 6},    // outside 0 to 1: the same formula, pointing to the upper left
        {2.0f, 24, 6},    // and to the upper right
        {kNaN, 15, 15},  // no direction: no pointer beyond the centre
        {kInf, 15, 15},
        {-kInf, 15, 15},
    };
    for (const PointerCase& c : cases) {
        const PixelPoint end = knobPointerEnd(c.value);
        EXPECT_EQ(end.x, c.x) << "value " << c.value;
        EXPECT_EQ(end.y, c.y) << "value " << c.value;
    }
}

TEST(KnobPointer, HugeValuesStayWithinTheKnob) {
    for (float v : {1e6f, -1e6f, 1e30f, kMaxFloat, -kMaxFloat, 1e-45f}) {
        const PixelPoint end = knobPointerEnd(v);
        EXPECT_GE(end.x, 15 - 13) << v;
        EXPECT_LE(end.x, 15 + 13) << v;
        EXPECT_GE(end.y, 15 - 13) << v;
        EXPECT_LE(end.y, 15 + 13) << v;
    }
}

TEST(KnobDrag, StepPerPixelByModifierKeys) {
    EXPECT_EQ(knobStepPerPixel(false, false), 0.001f);
    EXPECT_EQ(knobStepPerPixel(false, true), 0.01f);
    EXPECT_EQ(knobStepPerPixel(true, false), 0.0001f);
    EXPECT_EQ(knobStepPerPixel(true, true), 0.0001f);  // Control wins
}

struct DragCase {
    float value;
    int dy;
    bool control;
    bool shift;
    bool send;
    float expected;
};

TEST(KnobDrag, StepsHoldsAndSends) {
    const DragCase cases[] = {
        {0.5f, -10, false, false, true, 0.51f},   // ten pixels up
        {0.5f, -10, false, true, true, 0.6f},     // with Shift
        {0.5f, -10, true, false, true, 0.501f},   // with Control
        {0.5f, -10, true, true, true, 0.501f},    // Control and Shift: Control
        {0.5f, 10, false, false, true, 0.49f},    // ten pixels down
        {0.5f, 10, false, true, true, 0.4f},
        {0.5f, 10, true, false, true, 0.499f},
        {0.995f, -10, false, false, true, 1.0f},  // past the top: held at 1
        {1.0f, -1, false, false, true, 1.0f},     // at the top: the held value is sent again
        {0.005f, 10, false, false, true, 0.0f},   // past the bottom: held at 0
        {0.0f, 3, false, false, true, 0.0f},
        {0.5f, 0, false, false, false, 0.5f},     // horizontal move only: nothing sent
        {3.0f, 0, false, false, false, 1.0f},     // host value outside 0 to 1, no vertical move
        {3.0f, -1, false, false, true, 1.0f},     // first vertical step brings it into 0 to 1
        {-2.0f, 1, false, false, true, 0.0f},
        {kNaN, -10, false, false, true, 0.0f},    // NaN becomes 0
        {kInf, -1, false, false, true, 1.0f},
        {-kInf, -1, false, false, true, 0.0f},
        {0.5f, 2000000000, false, true, true, 0.0f},
        {0.5f, -2000000000, false, true, true, 1.0f},
    };
    for (const DragCase& c : cases) {
        const KnobDragResult r = knobDragStep(c.value, c.dy, c.control, c.shift);
        EXPECT_EQ(r.send, c.send) << c.value << " dy " << c.dy;
        EXPECT_NEAR(r.value, c.expected, 1e-6f) << c.value << " dy " << c.dy;
        EXPECT_GE(r.value, 0.0f);
        EXPECT_LE(r.value, 1.0f);
    }
}

TEST(KnobDrag, NewValueIsComputedInSinglePrecision) {
    const float v = 0.35f;
    const float expected = v - static_cast<float>(-7) * 0.001f;
    EXPECT_EQ(knobDragStep(v, -7, false, false).value, expected);
}

struct FrameCase {
    float value;
    int lastFrame;
    unsigned frame;
};

TEST(ButtonFrame, TruncatesKeepsLowBitsAndLimits) {
    const FrameCase cases[] = {
        {0.0f, 1, 0},   {0.49f, 1, 0},   {0.5f, 1, 1},     {0.501f, 1, 1},   {1.0f, 1, 1},
        {0.0f, 2, 0},   {0.333f, 2, 0},  {0.334333f, 2, 1}, {0.668667f, 2, 2}, {1.0f, 2, 2},
        {-0.6f, 1, 1},  // product -1.2, truncated -1, low 8 bits 255, limited to 1
        {-0.3f, 1, 0},  // truncated 0
        {-0.3f, 2, 0},
        {-0.6f, 2, 2},
        {128.0f, 1, 0},   // product 256: low 8 bits 0
        {128.5f, 1, 1},   // product 257: low 8 bits 1
        {1e9f, 1, 0},     // product 2e9: a multiple of 256
        {1e30f, 1, 0},    // beyond any integer: whole multiples of 256, low bits 0
        {-1e30f, 1, 0},
        {kNaN, 1, 0},
        {kInf, 1, 0},
        {-kInf, 2, 0},
    };
    for (const FrameCase& c : cases) {
        EXPECT_EQ(buttonFrame(c.value, c.lastFrame), c.frame) << c.value << " last " << c.lastFrame;
    }
}

struct ClickCase {
    float value;
    int frames;
    float expected;
};

TEST(ButtonClick, StepsWithMarginAndWraps) {
    const ClickCase cases[] = {
        {0.0f, 2, 0.501f},
        {0.501f, 2, 0.0f},      // 1.002 is past 0.998
        {0.0f, 3, 0.33433333f},
        {0.33433333f, 3, 0.66866666f},
        {0.66866666f, 3, 0.0f},
        {0.7f, 2, 0.0f},        // a host value: 1.201 wraps
        {0.4f, 2, 0.901f},
        {0.497f, 2, 0.998f},    // exactly at the limit: kept
        {-0.6f, 2, 0.501f + -0.6f},  // host value below 0: counts up from there (-0.099)
        {kNaN, 2, 0.0f},        // not finite: back to the first step
        {kInf, 3, 0.0f},
        {-kInf, 2, 0.0f},
    };
    for (const ClickCase& c : cases) {
        EXPECT_FLOAT_EQ(buttonClickValue(c.value, c.frames), c.expected) << c.value << " frames " << c.frames;
    }
}

TEST(ButtonClick, ClickedValuesShowTheNextFrame) {
    for (int lastFrame : {1, 2}) {
        const int frames = lastFrame + 1;
        float v = 0.0f;
        for (int click = 1; click <= 2 * frames; ++click) {
            v = buttonClickValue(v, frames);
            EXPECT_EQ(buttonFrame(v, lastFrame), static_cast<unsigned>(click % frames)) << "click " << click;
        }
    }
    EXPECT_EQ(buttonClickValue(0.4f, 2), 0.4f + (1.0f / 2.0f + 0.001f));
    EXPECT_EQ(buttonFrame(buttonClickValue(0.4f, 2), 1), 1u);
}

std::uint64_t packed(unsigned x, unsigned y) { return (static_cast<std::uint64_t>(y) << 16) | x; }

TEST(AboutHotspot, EdgesAndOutside) {
    struct {
        std::uint64_t position;
        bool hit;
    } const cases[] = {
        {packed(99, 221), true},    {packed(0, 269), true},     {packed(50, 245), true},
        {packed(100, 221), false},  {packed(0, 220), false},    {packed(0, 270), false},
        {packed(99, 270), false},   {packed(0xFFFF, 230), false},  // x -1 read unsigned
        {packed(10, 0xFFFF), false},
        {packed(10, 230) | (0xABCDull << 32), true},  // bits above the two 16-bit halves ignored
    };
    for (const auto& c : cases) EXPECT_EQ(aboutHotspotHit(c.position), c.hit) << std::hex << c.position;
}

// At scale 2 the Win32 editor finds the logo in the doubled area, exactly where the X11
// editor does (the model's hit test on the pointer's unscaled position).
TEST(AboutHotspot, AtScaleTwoTheDoubledArea) {
    struct {
        std::uint64_t position;
        bool hit;
    } const cases[] = {
        {packed(199, 442), true},   {packed(0, 539), true},     {packed(100, 480), true},
        {packed(200, 442), false},  {packed(0, 441), false},    {packed(0, 540), false},
        {packed(99, 221), false},   // the 1x corner
        {packed(0xFFFF, 480), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aboutHotspotHit(unscaledPosition(c.position, 2)), c.hit) << std::hex << c.position;

    const FrameSize frames[kNumButtons] = {{105, 26}, {105, 20}, {105, 16}, {61, 15}};
    for (unsigned y = 0; y < 2u * kEditorHeight; ++y) {
        for (unsigned x = 0; x < 2u * kEditorWidth; ++x) {
            const ControlHit hit = controlAt(static_cast<int>(x / 2), static_cast<int>(y / 2), frames);
            const bool logo = hit.kind == ControlKind::logo;
            ASSERT_EQ(aboutHotspotHit(unscaledPosition(packed(x, y), 2)), logo) << x << ", " << y;
        }
    }
}

TEST(AboutHotspot, OtherScalesLeaveThePosition) {
    const std::uint64_t position = packed(99, 221) | (0xABCDull << 32);
    for (int scale : {1, 0, -2, 3}) EXPECT_EQ(unscaledPosition(position, scale), position) << scale;
}

// The knob pointer at scale 2 runs between the doubled pixels' blocks, each on its second
// pixel: GDI has no half pixels for the blocks' middles.
TEST(KnobPointer, PenCoordinatesAtEachScale) {
    struct {
        int coordinate, scale, expected;
    } const cases[] = {
        {15, 1, 15}, {0, 1, 0}, {24, 1, 24},
        {15, 2, 31}, {0, 2, 1}, {24, 2, 49}, {3, 2, 7},
        {15, 0, 15}, {15, 3, 15},  // not a scale of the editor: as at 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaledPenCoordinate(c.coordinate, c.scale), c.expected) << c.coordinate << " at " << c.scale;
}

TEST(ControlIndex, LimitedToTheTable) {
    struct {
        std::int64_t index;
        int count;
        int expected;
    } const cases[] = {
        {0, 6, 0},  {5, 6, 5},  {6, 6, 5},  {-1, 6, 0}, {3, 4, 3}, {4, 4, 3},
        {INT64_MIN, 4, 0},  {INT64_MAX, 4, 3},  {0x100000000ll, 6, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(limitControlIndex(c.index, c.count), c.expected) << c.index;
}

TEST(ControlIndex, ParameterIndexFromAMessage) {
    EXPECT_EQ(parameterIndexFromMessage(0), 0);
    EXPECT_EQ(parameterIndexFromMessage(9), 9);
    EXPECT_EQ(parameterIndexFromMessage(10), 10);  // passed on: the effect ignores it
    EXPECT_EQ(parameterIndexFromMessage(0x7FFFFFFF), 0x7FFFFFFF);
    EXPECT_EQ(parameterIndexFromMessage(0x80000000u), -1);
    EXPECT_EQ(parameterIndexFromMessage(0x100000002ull), -1);  // not parameter 2
    EXPECT_EQ(parameterIndexFromMessage(UINT64_MAX), -1);
}

TEST(ControlTables, KnobsAndButtonsWhereTheEditorShowsThem) {
    const int knobs[kNumKnobs][2] = {{36, 50}, {126, 50}, {217, 51}, {38, 132}, {98, 132}, {159, 133}};
    for (int i = 0; i < kNumKnobs; ++i) {
        EXPECT_EQ(kKnobPlacements[i].x, knobs[i][0]) << i;
        EXPECT_EQ(kKnobPlacements[i].y, knobs[i][1]) << i;
    }
    const ButtonPlacement buttons[kNumButtons] = {
        {111, 6, 1, 170, 216}, {110, 7, 1, 170, 250}, {112, 8, 1, 170, 270}, {117, 9, 2, 210, 294}};
    for (int i = 0; i < kNumButtons; ++i) {
        EXPECT_EQ(kButtonPlacements[i].bitmapId, buttons[i].bitmapId) << i;
        EXPECT_EQ(kButtonPlacements[i].paramIndex, buttons[i].paramIndex) << i;
        EXPECT_EQ(kButtonPlacements[i].lastFrame, buttons[i].lastFrame) << i;
        EXPECT_EQ(kButtonPlacements[i].x, buttons[i].x) << i;
        EXPECT_EQ(kButtonPlacements[i].y, buttons[i].y) << i;
    }
}

}  // namespace
