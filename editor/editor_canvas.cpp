/*
 * Decodes embedded BMP pictures into Image pixel arrays, loads the editor's set of pictures for
 * scale 1 or 2, and composes the editor window and the about box onto a canvas. loadEditorArt
 * fills an EditorArt that drawEditor and drawAboutBox then read. drawEditor takes each knob's
 * pointer end and each button's frame from the model and multiplies every unscaled placement by
 * art.scale. Pixels are packed 0xRRGGBB values.
 */
#include "editor_canvas.h"

#include <cmath>
#include <cstring>
#include <string>

#include "embedded_bitmaps.h"

namespace {

// Little-endian, the byte order of BMP header fields.
std::uint32_t read32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t rgb(unsigned char r, unsigned char g, unsigned char b) {
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

// Copies pixel by pixel and skips any pixel outside either image, so a rectangle placed partly off
// the canvas is clipped.
void blit(const Image& source, int sx, int sy, int width, int height, Image& target, int tx, int ty) {
    for (int y = 0; y < height; ++y) {
        const int ry = ty + y;
        if (ry < 0 || ry >= target.height || sy + y < 0 || sy + y >= source.height) continue;
        for (int x = 0; x < width; ++x) {
            const int rx = tx + x;
            if (rx < 0 || rx >= target.width || sx + x < 0 || sx + x >= source.width) continue;
            target.pixels[static_cast<std::size_t>(ry) * target.width + rx] = source.at(sx + x, sy + y);
        }
    }
}

// A line of the given width between two points in pixel coordinates (pixel centres at
// n + 0.5): every pixel whose centre lies within half the width of the segment.
void drawThickLine(Image& image, float x0, float y0, float x1, float y1, float width, std::uint32_t colour, int clipX,
                   int clipY, int clipWidth, int clipHeight) {
    const float half = width / 2.0f;
    const float dx = x1 - x0, dy = y1 - y0;
    const float lengthSquared = dx * dx + dy * dy;
    // Only the clip rectangle is scanned, and pixels of it outside the image are skipped.
    for (int y = clipY; y < clipY + clipHeight; ++y) {
        for (int x = clipX; x < clipX + clipWidth; ++x) {
            if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
            const float px = x + 0.5f - x0, py = y + 0.5f - y0;
            // t is the pixel centre's projection onto the segment, clamped to 0 to 1 so that
            // beyond the ends the nearest end point counts. A zero-length segment uses t = 0 and
            // draws a disc around the start.
            float t = lengthSquared > 0 ? (px * dx + py * dy) / lengthSquared : 0.0f;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            const float ex = px - t * dx, ey = py - t * dy;
            if (ex * ex + ey * ey <= half * half) image.pixels[static_cast<std::size_t>(y) * image.width + x] = colour;
        }
    }
}

// False when no embedded file has that name or when it does not decode.
bool decodeNamed(const char* name, Image& image) {
    const EmbeddedFile* file = findEmbeddedFile(name);
    return file && decodeBmp(file->data, file->size, image);
}

// Glyphs of the OK button's caption, 5 x 7, one row per byte, high bit on the left.
const unsigned char kGlyphO[7] = {0x70, 0x88, 0x88, 0x88, 0x88, 0x88, 0x70};
const unsigned char kGlyphK[7] = {0x88, 0x90, 0xA0, 0xC0, 0xA0, 0x90, 0x88};

// Each set bit fills a scale x scale block with no bounds test, so the whole glyph must lie inside
// the image.
void drawGlyph(Image& image, const unsigned char (&glyph)[7], int left, int top, int scale, std::uint32_t colour) {
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 5; ++column)
            if (glyph[row] & (0x80 >> column))
                for (int y = 0; y < scale; ++y)
                    for (int x = 0; x < scale; ++x)
                        image.pixels[static_cast<std::size_t>(top + row * scale + y) * image.width + left +
                                     column * scale + x] = colour;
}

void fillRect(Image& image, int left, int top, int width, int height, std::uint32_t colour) {
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            if (x >= 0 && y >= 0 && x < image.width && y < image.height)
                image.pixels[static_cast<std::size_t>(y) * image.width + x] = colour;
}

}  // namespace

// out is emptied first, so every failing return leaves an empty image. The header is 14 file bytes
// plus a 40-byte info header, hence the 54 minimum.
bool decodeBmp(const unsigned char* data, std::size_t size, Image& out) {
    out = Image();
    if (!data || size < 54 || data[0] != 'B' || data[1] != 'M') return false;
    const std::uint32_t pixelOffset = read32(data + 10);
    const std::uint32_t headerSize = read32(data + 14);
    const std::int32_t width = static_cast<std::int32_t>(read32(data + 18));
    const std::int32_t rawHeight = static_cast<std::int32_t>(read32(data + 22));
    const unsigned bits = read16(data + 28);
    const std::uint32_t compression = read32(data + 30);
    std::uint32_t paletteSize = read32(data + 46);
    // Only uncompressed 8-bit palette and 24-bit pictures are read.
    if (headerSize < 40 || compression != 0 || (bits != 8 && bits != 24)) return false;
    // A negative height marks rows stored top to bottom.
    if (width <= 0 || width > 4096 || rawHeight == 0 || rawHeight < -4096 || rawHeight > 4096) return false;
    const bool bottomUp = rawHeight > 0;
    const int height = bottomUp ? rawHeight : -rawHeight;
    // A palette count of 0 in an 8-bit picture means the full 256 entries.
    if (bits == 8 && paletteSize == 0) paletteSize = 256;
    const std::size_t paletteOffset = 14 + static_cast<std::size_t>(headerSize);
    if (bits == 8 && (paletteSize > 256 || paletteOffset + 4 * static_cast<std::size_t>(paletteSize) > size)) return false;
    // Rows are padded to a multiple of 4 bytes: width 5 at 24 bits is 15 bytes, stride 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits / 8 + 3) & ~static_cast<std::size_t>(3);
    // Compared against size - pixelOffset, after checking pixelOffset, so the sum cannot overflow.
    if (pixelOffset > size || stride * static_cast<std::size_t>(height) > size - pixelOffset) return false;

    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        // Bottom-up pictures store the last row first, so output row y reads stored row height - 1
        // - y.
        const unsigned char* row = data + pixelOffset + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t colour;
            if (bits == 24) {
                // 24-bit pixels are stored blue, green, red.
                colour = rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            } else {
                const unsigned index = row[x];
                const unsigned char* entry = data + paletteOffset + 4 * static_cast<std::size_t>(index);
                // An index past the palette gives black and reads no entry.
                colour = index < paletteSize ? rgb(entry[2], entry[1], entry[0]) : 0;
            }
            out.pixels[static_cast<std::size_t>(y) * width + x] = colour;
        }
    }
    return true;
}

bool loadEditorArt(int scale, EditorArt& art) {
    art = EditorArt();
    if (scale != 1 && scale != 2) return false;
    art.scale = scale;
    const char* suffix = scale == 2 ? "@2x.bmp" : ".bmp";
    // The picture must be exactly the unscaled size times the scale.
    const auto load = [&](const char* stem, Image& image, int width, int height) {
        return decodeNamed((std::string(stem) + suffix).c_str(), image) && image.width == width * scale &&
               image.height == height * scale;
    };
    static const char* const kButtonStems[kNumButtons] = {"diseq", "delay", "invert", "method"};
    static_assert(kNumButtons == 4, "one bitmap per button");
    bool ok = load("background", art.background, kEditorWidth, kEditorHeight) &&
              load("knob", art.knob, kKnobSize, kKnobSize);
    // The about picture is accepted at any size; aboutLayout builds around it.
    ok = ok && decodeNamed((std::string("about") + suffix).c_str(), art.about);
    for (int i = 0; ok && i < kNumButtons; ++i) {
        ok = decodeNamed((std::string(kButtonStems[i]) + suffix).c_str(), art.buttons[i]);
        const int frames = kButtonPlacements[i].lastFrame + 1;
        // The strip must split into whole frames at whole unscaled pixels; the stored frame size
        // is unscaled. At scale 2, three frames and width 240 give a frame width of 40.
        ok = ok && art.buttons[i].width % (frames * scale) == 0 && art.buttons[i].height % scale == 0;
        if (ok) art.buttonFrames[i] = {art.buttons[i].width / frames / scale, art.buttons[i].height / scale};
    }
    // Any failure leaves art empty rather than partly loaded.
    if (!ok) art = EditorArt();
    return ok;
}

void drawEditor(const EditorArt& art, const EditorModel& model, Image& canvas) {
    const int s = art.scale;
    // The canvas is a copy of the background and so takes its size.
    canvas = art.background;
    for (int i = 0; i < kNumKnobs; ++i) {
        const int left = kKnobPlacements[i].x * s, top = kKnobPlacements[i].y * s;
        blit(art.knob, 0, 0, art.knob.width, art.knob.height, canvas, left, top);
        // The end is in unscaled knob pixels; adding 0.5 before scaling aims the line at pixel
        // middles.
        const PixelPoint end = model.knobPointer(i);
        // From the centre pixel's middle to the end pixel's middle, scaled.
        drawThickLine(canvas, left + (kKnobPointerCentre.x + 0.5f) * s, top + (kKnobPointerCentre.y + 0.5f) * s,
                      left + (end.x + 0.5f) * s, top + (end.y + 0.5f) * s, kKnobPointerWidth * s, kKnobPointerRgb,
                      left, top, kKnobSize * s, kKnobSize * s);
    }
    for (int i = 0; i < kNumButtons; ++i) {
        const FrameSize frame = art.buttonFrames[i];
        // The frame index times the scaled frame width is the strip's horizontal offset.
        const int frameX = static_cast<int>(model.buttonFrameShown(i)) * frame.width * s;
        blit(art.buttons[i], frameX, 0, frame.width * s, frame.height * s, canvas, kButtonPlacements[i].x * s,
             kButtonPlacements[i].y * s);
    }
}

AboutLayout aboutLayout(const EditorArt& art) {
    const int s = art.scale;
    const int width = art.about.width, pictureHeight = art.about.height;
    // The OK button is 75 x 23 unscaled, centred, 2 below the picture, in a box 31 taller than the
    // picture. At scale 1 and width 250, okX is (250 - 75) / 2 = 87.
    const int okWidth = 75 * s, okHeight = 23 * s;
    return {width, pictureHeight + 31 * s, (width - okWidth) / 2, pictureHeight + 2 * s, okWidth, okHeight};
}

void drawAboutBox(const EditorArt& art, Image& canvas) {
    const AboutLayout layout = aboutLayout(art);
    const int s = art.scale;
    canvas.width = layout.width;
    canvas.height = layout.height;
    // Every pixel the picture and button do not cover stays light grey.
    canvas.pixels.assign(static_cast<std::size_t>(layout.width) * layout.height, 0xC0C0C0u);
    blit(art.about, 0, 0, art.about.width, art.about.height, canvas, 0, 0);
    // A raised button: dark frame, light top and left edges, the caption centred.
    fillRect(canvas, layout.okX, layout.okY, layout.okWidth, layout.okHeight, 0x000000u);
    // Inset by s, this leaves a black border of s around the white.
    fillRect(canvas, layout.okX + s, layout.okY + s, layout.okWidth - 2 * s, layout.okHeight - 2 * s, 0xFFFFFFu);
    // Starting 2s in and ending s before the black edge, the grey leaves white only along the top
    // and left.
    fillRect(canvas, layout.okX + 2 * s, layout.okY + 2 * s, layout.okWidth - 3 * s, layout.okHeight - 3 * s, 0x808080u);
    // The face, 2s narrower again, leaves a grey shadow of s on the right and bottom.
    fillRect(canvas, layout.okX + 2 * s, layout.okY + 2 * s, layout.okWidth - 4 * s, layout.okHeight - 4 * s, 0xC0C0C0u);
    // Two 5-wide glyphs with a gap of one give 11; K starts 6 columns after O.
    const int captionWidth = 11 * s, captionHeight = 7 * s;
    const int left = layout.okX + (layout.okWidth - captionWidth) / 2;
    const int top = layout.okY + (layout.okHeight - captionHeight) / 2;
    drawGlyph(canvas, kGlyphO, left, top, s, 0x000000u);
    drawGlyph(canvas, kGlyphK, left + 6 * s, top, s, 0x000000u);
}
