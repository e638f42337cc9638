// The editor's arithmetic, kept to the exact precision the controls have always drawn and
// stepped with.
#include "control_logic.h"

#include <cmath>

namespace {

// pi as the controls use it: 3.141593 held in single precision (3.14159298).
constexpr float kPi = 3.141593f;

constexpr float kStepPlain = 0.001f;
constexpr float kStepShift = 0.01f;
constexpr float kStepControl = 0.0001f;

constexpr float kClickMargin = 0.001f;
constexpr float kClickWrapLimit = 0.998f;

constexpr double kTwoPow31 = 2147483648.0;

// Truncation toward zero that stays defined: NaN and magnitudes an int cannot hold give 0.
int truncateOrZero(double x) {
    if (!(std::fabs(x) < kTwoPow31)) return 0;
    return static_cast<int>(x);
}

}  // namespace

PixelPoint knobPointerEnd(float value) {
    const double pi = kPi;
    const double angle = (3.0 * pi / 2.0) * static_cast<double>(value) - pi / 4.0;
    // The cosine takes the angle in double precision, the sine the angle rounded to single
    // precision: at 0.5 the sine falls just below 1 and the pointer is 12 pixels long.
    const float angleSingle = static_cast<float>(angle);
    const int dx = truncateOrZero(std::cos(angle) * kKnobPointerLength);
    const int dy = truncateOrZero(std::sin(static_cast<double>(angleSingle)) * kKnobPointerLength);
    return {kKnobPointerCentre.x - dx, kKnobPointerCentre.y - dy};
}

float knobStepPerPixel(bool control, bool shift) {
    if (control) return kStepControl;
    if (shift) return kStepShift;
    return kStepPlain;
}

KnobDragResult knobDragStep(float value, int dy, bool control, bool shift) {
    const float step = knobStepPerPixel(control, shift);
    float next = value - static_cast<float>(dy) * step;
    if (next > 1.0f) next = 1.0f;
    if (next < 0.0f || std::isnan(next)) next = 0.0f;
    return {dy != 0, next};
}

unsigned buttonFrame(float value, int lastFrame) {
    const int frames = lastFrame + 1;
    const float product = static_cast<float>(frames) * value;
    const unsigned frame = static_cast<unsigned>(truncateOrZero(product)) & 0xFFu;
    const unsigned last = lastFrame > 0 ? static_cast<unsigned>(lastFrame) : 0u;
    return frame > last ? last : frame;
}

float buttonClickValue(float value, int frames) {
    if (frames < 1) frames = 1;
    const float next = (1.0f / static_cast<float>(frames) + kClickMargin) + value;
    if (next > kClickWrapLimit || !std::isfinite(next)) return 0.0f;
    return next;
}

bool aboutHotspotHit(std::uint64_t packedPosition) {
    const unsigned x = static_cast<unsigned>(packedPosition & 0xFFFFu);
    const unsigned y = static_cast<unsigned>((packedPosition >> 16) & 0xFFFFu);
    return x < 100u && y > 220u && y < 270u;
}

std::uint64_t unscaledPosition(std::uint64_t packedPosition, int scale) {
    if (scale != 2) return packedPosition;
    const std::uint64_t x = (packedPosition & 0xFFFFu) / 2u;
    const std::uint64_t y = ((packedPosition >> 16) & 0xFFFFu) / 2u;
    return x | y << 16;
}

int scaledPenCoordinate(int coordinate, int scale) {
    if (scale != 2) return coordinate;
    return coordinate * 2 + 1;
}

int limitControlIndex(std::int64_t index, int count) {
    if (index < 0 || count < 1) return 0;
    if (index > count - 1) return count - 1;
    return static_cast<int>(index);
}

int parameterIndexFromMessage(std::uint64_t wParam) {
    return wParam <= 0x7FFFFFFFull ? static_cast<int>(wParam) : -1;
}
