// A progress bar on standard error, shown only for long renders to a terminal.
#pragma once

#include <sys/types.h>

class Progress {
public:
    Progress(long long totalFrames, int sampleRate);
    ~Progress();  // ends the bar's line when a render stops early
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(long long framesDone);
    void finish();

    // Files shorter than this render too fast for a bar to mean anything.
    static constexpr int kMinSeconds = 30;

private:
    void draw(int percent);

    long long total;
    bool shown;
    int lastPercent = -1;
};
