// What a hostile host does to a plug-in, shared by the native tests (test_hostile*.cpp,
// test_stress*.cpp) and the Windows ones (wine/hostile_test.cpp): host buffers of exactly
// the interface's sizes with guard bytes behind them, extreme parameter values, a test
// signal, and calls through the effect record as a host makes them. Only the standard
// library and the record's declaration: it builds with mingw as well.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vst2/framework/vst2.h"

namespace hostile {

// Text sizes hosts hand in, terminator included.
constexpr std::size_t kParamTextSize = 9;
constexpr std::size_t kProgramNameSize = 24;
constexpr std::size_t kEffectNameSize = 33;
constexpr std::size_t kVendorTextSize = 65;

constexpr std::size_t kGuardSize = 16;
constexpr unsigned char kGuardByte = 0xA5;

// A text buffer of exactly the size a host gives, followed by guard bytes. It starts as a
// terminated filler, so that an answer that leaves it alone is still a valid text.
class GuardedText {
public:
    explicit GuardedText(std::size_t size) : size_(size), bytes_(size + kGuardSize, kGuardByte) {
        std::memset(bytes_.data(), '#', size_);
        bytes_[size_ - 1] = '\0';
    }

    char* data() { return reinterpret_cast<char*>(bytes_.data()); }

    bool guardIntact() const {
        for (std::size_t i = size_; i < bytes_.size(); ++i)
            if (bytes_[i] != kGuardByte) return false;
        return true;
    }

    bool terminated() const { return std::memchr(bytes_.data(), '\0', size_) != nullptr; }

    // Whole and terminated within the buffer: what a host may safely read.
    bool valid() const { return guardIntact() && terminated(); }

    std::string text() const {
        return terminated() ? std::string(reinterpret_cast<const char*>(bytes_.data())) : std::string();
    }

private:
    std::size_t size_;
    std::vector<unsigned char> bytes_;
};

// Normalised values a host (or an automation curve gone wrong) may send.
inline std::vector<float> extremeValues() {
    return {0.0f,
            1.0f,
            -1.0f,
            0.5f,
            1e30f,
            -1e30f,
            std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max(),
            std::numeric_limits<float>::denorm_min()};
}

// Indexes outside the parameter and program ranges.
inline std::vector<VstInt32> hostileIndexes(VstInt32 count) {
    return {-1, count, count + 1, std::numeric_limits<VstInt32>::min(), std::numeric_limits<VstInt32>::max()};
}

inline VstIntPtr VST_CALL versionOnlyHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A deterministic stereo test signal of full-scale peaks: tones and noise.
inline void testSignal(std::vector<float>& left, std::vector<float>& right, std::size_t frames,
                       std::uint32_t seed = 1) {
    left.resize(frames);
    right.resize(frames);
    std::uint32_t state = seed;
    for (std::size_t n = 0; n < frames; ++n) {
        state = state * 1664525u + 1013904223u;
        const float noise = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
        const double t = static_cast<double>(n) / 44100.0;
        left[n] = static_cast<float>(0.6 * std::sin(2 * 3.141592653589793 * 110.0 * t) + 0.2 * noise);
        right[n] = static_cast<float>(0.5 * std::sin(2 * 3.141592653589793 * 330.0 * t) - 0.2 * noise);
    }
}

// One stereo block through the record's processReplacing, with separate buffers.
inline void renderReplacing(AEffect* effect, const std::vector<float>& inLeft, const std::vector<float>& inRight,
                            std::vector<float>& outLeft, std::vector<float>& outRight, std::size_t blockSize) {
    const std::size_t frames = inLeft.size();
    std::vector<float> a(inLeft), b(inRight);
    outLeft.assign(frames, 0.0f);
    outRight.assign(frames, 0.0f);
    for (std::size_t start = 0; start < frames; start += blockSize) {
        const std::size_t n = frames - start < blockSize ? frames - start : blockSize;
        float* inputs[2] = {a.data() + start, b.data() + start};
        float* outputs[2] = {outLeft.data() + start, outRight.data() + start};
        effect->processReplacing(effect, inputs, outputs, static_cast<VstInt32>(n));
    }
}

inline bool allFinite(const std::vector<float>& x) {
    for (float v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

inline float peak(const std::vector<float>& x) {
    float m = 0.0f;
    for (float v : x) m = std::fabs(v) > m ? std::fabs(v) : m;
    return m;
}

}  // namespace hostile
