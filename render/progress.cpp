/*
 * Shows a text bar on standard error in whole percent: the constructor decides once whether it
 * appears, update redraws only when the percent changes, and finish or the destructor ends its
 * line.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr int kBarWidth = 40;
}

Progress::Progress(long long totalFrames, int sampleRate)
    : total(totalFrames),
      shown(isatty(STDERR_FILENO) && sampleRate > 0 &&
            totalFrames / sampleRate >= kMinSeconds) {}

Progress::~Progress() {
    if (shown && lastPercent >= 0) std::fputc('\n', stderr);
}

void Progress::update(long long framesDone) {
    if (!shown) return;
    long long clamped = framesDone < total ? framesDone : total;
    // Being shown needs totalFrames / sampleRate of at least kMinSeconds with a positive rate, so
    // total is at least 30 here and never zero.
    int percent = static_cast<int>(clamped * 100 / total);
    if (percent != lastPercent) draw(percent);
}

void Progress::finish() {
    if (!shown) return;
    if (lastPercent != 100) draw(100);
    std::fputc('\n', stderr);
    // Clearing shown keeps the destructor from writing a second newline.
    shown = false;
}

void Progress::draw(int percent) {
    char bar[kBarWidth + 1];
    int filled = percent * kBarWidth / 100;
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\rrendering [%s] %3d%%", bar, percent);
    std::fflush(stderr);
    lastPercent = percent;
}
