// The editor's picture as plain pixels: the bitmaps decoded from their BMP files and the
// whole editor composed from them (background, knob faces with their pointers, the button
// frames), at a scale of 1 or 2. Window systems without bitmap controls of their own (X11)
// show this picture; the native tests cover it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor_model.h"

// Pixels as 0x00RRGGBB, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Decodes an uncompressed BMP of 8 (palette) or 24 bits per pixel, rows bottom-up or
// top-down. Returns false, leaving `out` empty, for anything else or a short file.
bool decodeBmp(const unsigned char* data, std::size_t size, Image& out);

// The editor's bitmaps at one scale.
struct EditorArt {
    int scale = 1;
    Image background;
    Image knob;
    Image buttons[kNumButtons];  // strips of lastFrame + 1 frames side by side
    Image about;
    // One frame of each button, in unscaled pixels.
    FrameSize buttonFrames[kNumButtons] = {};
};

// Decodes the bitmaps compiled into the binary for scale 1 or 2. False when a bitmap is
// missing or its size does not fit the layout (then the editor does not open).
bool loadEditorArt(int scale, EditorArt& art);

// The knob pointer's colour and width in unscaled pixels.
constexpr std::uint32_t kKnobPointerRgb = 0xFF0000u;
constexpr float kKnobPointerWidth = 2.0f;

// The editor with the controls showing `model`'s values, into `canvas` (resized to the
// background's size).
void drawEditor(const EditorArt& art, const EditorModel& model, Image& canvas);

// The about box's picture: the about bitmap above a strip with the OK button, and where
// the button lies (in the box's pixels).
struct AboutLayout {
    int width, height;
    int okX, okY, okWidth, okHeight;
};
AboutLayout aboutLayout(const EditorArt& art);
void drawAboutBox(const EditorArt& art, Image& canvas);
