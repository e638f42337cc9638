/*
 * Maps unscaled points to controls and turns knob drags and button clicks into host gestures
 * (begin, changes, end). Values are read back from the EditorHost each time, except the snapshot
 * that parametersChanged compares against. Drag steps and releases act only between a knob press
 * and its release.
 */
#include "editor_model.h"

#include <cstring>

namespace {

// The box is half-open: left 10 with width 5 covers x 10 to 14.
bool inside(int x, int y, int left, int top, int width, int height) {
    return x >= left && y >= top && x < left + width && y < top + height;
}

}  // namespace

ControlHit controlAt(int x, int y, const FrameSize (&buttonFrames)[kNumButtons]) {
    // Knobs are tested first, then buttons, and the first match wins.
    for (int i = 0; i < kNumKnobs; ++i) {
        if (inside(x, y, kKnobPlacements[i].x, kKnobPlacements[i].y, kKnobSize, kKnobSize)) return {ControlKind::knob, i};
    }
    for (int i = 0; i < kNumButtons; ++i) {
        const ButtonPlacement& b = kButtonPlacements[i];
        if (inside(x, y, b.x, b.y, buttonFrames[i].width, buttonFrames[i].height)) return {ControlKind::button, i};
    }
    // Points outside 0..0xFFFF never reach the hotspot test; the key packs x into the low 16 bits
    // and y above it, so (3, 5) gives 0x50003.
    if (x >= 0 && y >= 0 && x <= 0xFFFF && y <= 0xFFFF &&
        aboutHotspotHit(static_cast<std::uint64_t>(x) | (static_cast<std::uint64_t>(y) << 16)))
        return {ControlKind::logo, 0};
    return {ControlKind::none, 0};
}

void EditorModel::pressKnob(int knob) {
    // An open gesture is ended first, so every begin gets its end.
    if (dragging()) releaseKnob();
    draggedKnob_ = limitControlIndex(knob, kNumKnobs);
    host_.beginGesture(knobParameter(draggedKnob_));
}

bool EditorModel::dragKnob(int dy, bool control, bool shift) {
    if (!dragging()) return false;
    const int index = knobParameter(draggedKnob_);
    // The step starts from the host's current value, so a change the host made during the drag is
    // carried on from.
    const KnobDragResult step = knobDragStep(host_.parameter(index), dy, control, shift);
    if (!step.send) return false;
    host_.changeParameter(index, step.value);
    return true;
}

void EditorModel::releaseKnob() {
    if (!dragging()) return;
    host_.endGesture(knobParameter(draggedKnob_));
    draggedKnob_ = -1;
}

void EditorModel::clickButton(int button) {
    const ButtonPlacement& b = kButtonPlacements[limitControlIndex(button, kNumButtons)];
    const float next = buttonClickValue(host_.parameter(b.paramIndex), b.lastFrame + 1);
    host_.beginGesture(b.paramIndex);
    host_.changeParameter(b.paramIndex, next);
    host_.endGesture(b.paramIndex);
}

PixelPoint EditorModel::knobPointer(int knob) const {
    return knobPointerEnd(host_.parameter(knobParameter(limitControlIndex(knob, kNumKnobs))));
}

unsigned EditorModel::buttonFrameShown(int button) const {
    const ButtonPlacement& b = kButtonPlacements[limitControlIndex(button, kNumButtons)];
    return buttonFrame(host_.parameter(b.paramIndex), b.lastFrame);
}

// Compared bit for bit, so that a NaN that stays NaN is no change.
bool EditorModel::parametersChanged() {
    float now[kNumParams];
    for (int i = 0; i < kNumParams; ++i) now[i] = host_.parameter(i);
    const bool changed = !seen_ || std::memcmp(now, shown_, sizeof now) != 0;
    std::memcpy(shown_, now, sizeof now);
    seen_ = true;
    return changed;
}
