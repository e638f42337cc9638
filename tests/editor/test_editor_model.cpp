// The editor's model and picture, free of any window system: hit tests, the gestures a drag
// or a click makes (as the host sees them), repaints on host changes, the bitmaps compiled
// into the binary and the picture composed from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_canvas.h"
#include "editor/editor_model.h"
#include "editor/embedded_bitmaps.h"

namespace {

// Records what the editor tells the host.
class RecordingEditorHost : public EditorHost {
public:
    float values[kNumParams] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f};
    std::vector<std::string> calls;

    float parameter(int index) override { return index >= 0 && index < kNumParams ? values[index] : 0.0f; }
    void beginGesture(int index) override { calls.push_back("begin " + std::to_string(index)); }
    void changeParameter(int index, float value) override {
        values[index] = value;
        calls.push_back("set " + std::to_string(index) + " " + std::to_string(value));
    }
    void endGesture(int index) override { calls.push_back("end " + std::to_string(index)); }
};

const FrameSize kFrames[kNumButtons] = {{105, 26}, {105, 20}, {105, 16}, {61, 15}};

TEST(EditorHitTest, ControlsAndLogoUnderPoints) {
    struct Case {
        int x, y;
        ControlKind kind;
        int index;
    } cases[] = {
        {36, 50, ControlKind::knob, 0},     {67, 81, ControlKind::knob, 0},   {68, 81, ControlKind::none, 0},
        {159 + 31, 133 + 31, ControlKind::knob, 5}, {170, 216, ControlKind::button, 0},
        {274, 241, ControlKind::button, 0}, {275, 241, ControlKind::none, 0}, {170, 269, ControlKind::button, 1},
        {170, 270, ControlKind::button, 2}, {210, 294, ControlKind::button, 3}, {270, 308, ControlKind::button, 3},
        {0, 221, ControlKind::logo, 0},     {99, 269, ControlKind::logo, 0},  {100, 240, ControlKind::none, 0},
        {50, 220, ControlKind::none, 0},    {-1, 240, ControlKind::none, 0},  {5000, 70000, ControlKind::none, 0},
    };
    for (const Case& c : cases) {
        const ControlHit hit = controlAt(c.x, c.y, kFrames);
        EXPECT_EQ(hit.kind, c.kind) << c.x << "," << c.y;
        EXPECT_EQ(hit.index, c.index) << c.x << "," << c.y;
    }
}

TEST(EditorModelGestures, KnobDragIsOneGestureOfAutomatedSteps) {
    RecordingEditorHost host;
    EditorModel model(host);
    model.pressKnob(1);
    EXPECT_TRUE(model.dragging());
    EXPECT_TRUE(model.dragKnob(-10, false, false));   // up 10 pixels: +0.01
    EXPECT_FALSE(model.dragKnob(0, false, false));    // no vertical movement: nothing sent
    EXPECT_TRUE(model.dragKnob(2, false, true));      // Shift: coarse, down
    EXPECT_TRUE(model.dragKnob(-100, true, true));    // Control wins: fine
    model.releaseKnob();
    model.releaseKnob();  // a second release sends nothing
    EXPECT_FALSE(model.dragging());
    const std::vector<std::string> expected = {"begin 1", "set 1 0.510000", "set 1 0.490000", "set 1 0.500000",
                                               "end 1"};
    EXPECT_EQ(host.calls, expected);
    EXPECT_FALSE(model.dragKnob(5, false, false));    // not pressed: no change
}

TEST(EditorModelGestures, PressOnAnotherKnobEndsTheOpenGesture) {
    RecordingEditorHost host;
    EditorModel model(host);
    model.pressKnob(0);
    model.pressKnob(4);
    model.releaseKnob();
    const std::vector<std::string> expected = {"begin 0", "end 0", "begin 4", "end 4"};
    EXPECT_EQ(host.calls, expected);
}

TEST(EditorModelGestures, ButtonClickIsBeginOneChangeEnd) {
    RecordingEditorHost host;
    EditorModel model(host);
    model.clickButton(0);  // Dis. EQ 0 -> on
    model.clickButton(3);  // Method Normal -> Bright
    model.clickButton(3);  // -> Plastique
    model.clickButton(3);  // -> wraps to Normal
    const std::vector<std::string> expected = {
        "begin 6", "set 6 0.501000", "end 6", "begin 9", "set 9 0.334333", "end 9",
        "begin 9", "set 9 0.668667", "end 9", "begin 9", "set 9 0.000000", "end 9"};
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(model.buttonFrameShown(0), 1u);
    EXPECT_EQ(model.buttonFrameShown(3), 0u);
}

TEST(EditorModelRepaint, HostChangesAreNoticedOnce) {
    RecordingEditorHost host;
    EditorModel model(host);
    EXPECT_TRUE(model.parametersChanged());  // first paint
    EXPECT_FALSE(model.parametersChanged());
    host.values[kHigh] = 0.9f;               // automation from the host
    EXPECT_TRUE(model.parametersChanged());
    EXPECT_FALSE(model.parametersChanged());
    host.values[kGain] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(model.parametersChanged());
    EXPECT_FALSE(model.parametersChanged());  // NaN that stays NaN is no change
}

// --- Bitmaps and picture -------------------------------------------------------------------

TEST(EditorBitmaps, DecodeRejectsWhatItCannotRead) {
    Image image;
    const unsigned char tooShort[] = {'B', 'M', 0, 0};
    EXPECT_FALSE(decodeBmp(tooShort, sizeof tooShort, image));
    EXPECT_FALSE(decodeBmp(nullptr, 100, image));
    const EmbeddedFile* knob = findEmbeddedFile("knob.bmp");
    ASSERT_NE(knob, nullptr);
    std::vector<unsigned char> cut(knob->data, knob->data + knob->size - 1);  // one byte short
    EXPECT_FALSE(decodeBmp(cut.data(), cut.size(), image));
    EXPECT_TRUE(image.pixels.empty());
    std::vector<unsigned char> rle(knob->data, knob->data + knob->size);
    rle[30] = 1;  // run-length compressed
    EXPECT_FALSE(decodeBmp(rle.data(), rle.size(), image));
    EXPECT_EQ(findEmbeddedFile("missing.bmp"), nullptr);
    EXPECT_EQ(findEmbeddedFile(nullptr), nullptr);
}

TEST(EditorBitmaps, ArtLoadsWithTheLayoutsSizes) {
    EditorArt art;
    ASSERT_TRUE(loadEditorArt(1, art));
    EXPECT_EQ(art.background.width, kEditorWidth);
    EXPECT_EQ(art.background.height, kEditorHeight);
    EXPECT_EQ(art.knob.width, kKnobSize);
    for (int i = 0; i < kNumButtons; ++i) {
        EXPECT_EQ(art.buttonFrames[i].width, kFrames[i].width) << i;
        EXPECT_EQ(art.buttonFrames[i].height, kFrames[i].height) << i;
    }
    EXPECT_FALSE(loadEditorArt(3, art));
    EditorArt twice;
    if (findEmbeddedFile("background@2x.bmp")) {
        ASSERT_TRUE(loadEditorArt(2, twice));
        EXPECT_EQ(twice.background.width, 2 * kEditorWidth);
        for (int i = 0; i < kNumButtons; ++i) EXPECT_EQ(twice.buttonFrames[i].width, kFrames[i].width) << i;
    }
}

// The picture: background everywhere but the controls, the knob face with a red pointer
// towards the value, and each button's frame for its value.
TEST(EditorPicture, ControlsShowTheirValues) {
    EditorArt art;
    ASSERT_TRUE(loadEditorArt(1, art));
    RecordingEditorHost host;
    host.values[kAmplify] = 0.0f;  // pointer to the lower left
    EditorModel model(host);
    Image canvas;
    drawEditor(art, model, canvas);
    ASSERT_EQ(canvas.width, kEditorWidth);
    ASSERT_EQ(canvas.height, kEditorHeight);
    EXPECT_EQ(canvas.at(5, 5), art.background.at(5, 5));
    const int kx = kKnobPlacements[0].x, ky = kKnobPlacements[0].y;
    EXPECT_EQ(canvas.at(kx + 15, ky + 15), kKnobPointerRgb);  // centre
    EXPECT_EQ(canvas.at(kx + 8, ky + 22), kKnobPointerRgb);   // on the way to (6, 24)
    EXPECT_EQ(canvas.at(kx + 24, ky + 22), art.knob.at(24, 22));  // not towards the right
    int red = 0;
    for (int y = 0; y < kKnobSize; ++y)
        for (int x = 0; x < kKnobSize; ++x) red += canvas.at(kx + x, ky + y) == kKnobPointerRgb;
    EXPECT_GT(red, 18);
    EXPECT_LT(red, 40);
    // Dis. EQ off: frame 0; Delay R. on: frame 1.
    const ButtonPlacement& dis = kButtonPlacements[0];
    const ButtonPlacement& delay = kButtonPlacements[1];
    EXPECT_EQ(canvas.at(dis.x + 10, dis.y + 10), art.buttons[0].at(10, 10));
    EXPECT_EQ(canvas.at(delay.x + 10, delay.y + 10), art.buttons[1].at(art.buttonFrames[1].width + 10, 10));
}

TEST(EditorPicture, AboutBoxHasItsPictureAndButton) {
    EditorArt art;
    ASSERT_TRUE(loadEditorArt(1, art));
    Image box;
    drawAboutBox(art, box);
    const AboutLayout layout = aboutLayout(art);
    EXPECT_EQ(box.width, art.about.width);
    EXPECT_GT(box.height, art.about.height);
    EXPECT_EQ(box.at(10, 10), art.about.at(10, 10));
    EXPECT_EQ(box.at(layout.okX, layout.okY), 0x000000u);  // the button's frame
    EXPECT_LE(layout.okX + layout.okWidth, box.width);
    EXPECT_LE(layout.okY + layout.okHeight, box.height);
}

}  // namespace
