// What the editor shows and what the user's gestures do, free of any window system: which
// control lies under a point, the knob drag and button click as gestures the host can
// record (begin, changes, end), and when the controls need repainting. The Win32 and X11
// layers draw and deliver input; this decides.
#pragma once

#include "control_logic.h"

// The effect as the editor reaches it, in normalised values.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    virtual float parameter(int index) = 0;
    // A user's change of one parameter: begin, any number of changes, end.
    virtual void beginGesture(int index) = 0;
    virtual void changeParameter(int index, float value) = 0;
    virtual void endGesture(int index) = 0;
};

// The size of one frame of a button's strip, in unscaled pixels.
struct FrameSize {
    int width;
    int height;
};

enum class ControlKind { none, knob, button, logo };

struct ControlHit {
    ControlKind kind;
    int index;  // knob or button number; 0 for none and logo
};

// The control under a point of the editor (unscaled pixels). Buttons and knobs lie above
// the background's logo hotspot.
ControlHit controlAt(int x, int y, const FrameSize (&buttonFrames)[kNumButtons]);

// The parameter a knob changes: knob i changes parameter i.
inline int knobParameter(int knob) { return knob; }

class EditorModel {
public:
    explicit EditorModel(EditorHost& host) : host_(host) {}

    // A press on a knob starts its gesture; a drag step changes the value by the vertical
    // movement in pixels (down is positive) and says whether it changed; the release ends
    // the gesture. A press while another knob's gesture is open ends that one first.
    void pressKnob(int knob);
    bool dragKnob(int dy, bool control, bool shift);
    void releaseKnob();
    bool dragging() const { return draggedKnob_ >= 0; }

    // One click on a button: the next frame's value from the value shown, then begin, that
    // one change, end.
    void clickButton(int button);

    PixelPoint knobPointer(int knob) const;
    unsigned buttonFrameShown(int button) const;

    // Whether any parameter differs from what the last call saw (host automation, program
    // changes): the view repaints then. The first call answers true.
    bool parametersChanged();

private:
    EditorHost& host_;
    int draggedKnob_ = -1;
    bool seen_ = false;
    float shown_[kNumParams] = {};
};
