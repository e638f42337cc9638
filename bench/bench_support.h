// What the benchmarks share: their input and their clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

namespace benchsupport {

// Uniform noise in [-amplitude, amplitude), the same for the same seed.
inline std::vector<float> noise(std::size_t frames, float amplitude, uint32_t seed = 12345) {
    std::vector<float> s(frames);
    for (float& v : s) {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

// CPU time of the calling thread: what other processes do costs it nothing.
inline double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace benchsupport
