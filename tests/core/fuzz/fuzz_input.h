// What the libFuzzer targets of the formats share: reading calls from the fuzzer's bytes
// (front to back, missing bytes read as zero, so that hand-made seeds are easy to write),
// failing loudly, buffers with guard bytes, test signals and the rule for finite output.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace fuzzinput {

[[noreturn]] inline void fail(const char* what, long long detail = 0) {
    std::fprintf(stderr, "fuzz target: %s (%lld)\n", what, detail);
    std::abort();
}

// With VF_FUZZ_TRACE set, the targets print every call: replaying a finding shows what led to it.
inline bool tracing() {
    static const bool enabled = std::getenv("VF_FUZZ_TRACE") != nullptr;
    return enabled;
}

#define FUZZ_TRACE(...)                                                          \
    do {                                                                         \
        if (fuzzinput::tracing()) std::fprintf(stderr, "call: " __VA_ARGS__);    \
    } while (0)

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool done() const { return pos_ >= size_; }

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }

    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }

    uint64_t u64() { return u32() | (static_cast<uint64_t>(u32()) << 32); }

    float rawFloat() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    double rawDouble() {
        const uint64_t bits = u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    // The next `count` bytes (fewer at the end of the input).
    std::vector<uint8_t> bytes(size_t count) {
        const size_t n = std::min(count, size_ - std::min(pos_, size_));
        std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }

    // Small numbers mostly (0 to 0xEF, as `small % range`), sometimes any 32-bit value.
    uint32_t id(uint32_t range) {
        const uint8_t b = byte();
        if (b < 0xF0) return b % range;
        return u32();
    }

    // Floats: the special values hosts get wrong, values from 0 to 1.05, or any bit pattern.
    float anyFloat() {
        const uint8_t b = byte();
        if (b < kNumSpecials) return static_cast<float>(special(b));
        if (b < 0xC0) return static_cast<float>(b - kNumSpecials) / 160.0f;
        return rawFloat();
    }

    // Doubles: the same specials, values from 0 to 1.05, whole numbers around the
    // parameter ranges, or any bit pattern.
    double anyDouble() {
        const uint8_t b = byte();
        if (b < kNumSpecials) return special(b);
        if (b < 0xB0) return static_cast<double>(b - kNumSpecials) / 160.0;
        if (b < 0xE0) return static_cast<double>(static_cast<int8_t>(byte()));
        return rawDouble();
    }

    // Sample rates: the common ones, the edges of what the effect accepts, or any bits.
    double sampleRate() {
        static const double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 8000.0, 1000.0,
                                        200.0,   199.0,   1.0,     0.0,      -1.0,    1e6,    1e9, 384000.0, 1e-300};
        const uint8_t b = byte();
        if (b < 16) return kRates[b];
        if (b < 0x80) return anyDouble();
        return rawDouble();
    }

    // Block lengths from 0 to 8192.
    uint32_t frames() { return u16() % 8193u; }

private:
    static constexpr uint8_t kNumSpecials = 18;
    static double special(uint8_t index) {
        static const double kSpecial[kNumSpecials] = {
            0.0,
            -0.0,
            1.0,
            -1.0,
            0.5,
            1e30,
            -1e30,
            std::numeric_limits<double>::max(),
            -std::numeric_limits<double>::max(),
            std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::quiet_NaN(),
            std::numeric_limits<double>::denorm_min(),
            std::numeric_limits<float>::min(),
            1e-30,
            2.0,
            std::numeric_limits<float>::max(),
            1e300,
        };
        return kSpecial[index];
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A buffer of exactly the size a host hands in, followed by guard bytes that must survive
// every call. The content starts as filler without a terminator.
template <class Char>
class GuardedText {
public:
    explicit GuardedText(size_t size) : size_(size), units_(new Char[size + kGuardUnits]) {
        std::fill(units_.get(), units_.get() + size_, static_cast<Char>('x'));
        std::fill(units_.get() + size_, units_.get() + size_ + kGuardUnits, kGuard);
    }

    // Never null, even for a size of 0: a write of even a terminator lands on the guard.
    Char* data() { return units_.get(); }

    void checkGuard(const char* call) const {
        for (size_t i = 0; i < kGuardUnits; ++i)
            if (units_[size_ + i] != kGuard) {
                std::fprintf(stderr, "fuzz target: %s wrote past the host's buffer of %zu units\n", call, size_);
                std::abort();
            }
    }

    // A text answer must end inside the buffer, or the host reads past it.
    size_t terminatedLength(const char* call) const {
        checkGuard(call);
        for (size_t i = 0; i < size_; ++i)
            if (units_[i] == 0) return i;
        std::fprintf(stderr, "fuzz target: %s left a text without terminator\n", call);
        std::abort();
    }

private:
    static constexpr size_t kGuardUnits = 32;
    static constexpr Char kGuard = static_cast<Char>(0xA5);
    size_t size_;
    std::unique_ptr<Char[]> units_;
};

// ---------------------------------------------------------------------------------------
// Audio

// Largest input sample magnitude that counts as ordinary audio (see FiniteInputTracker).
constexpr float kBoundedInput = 1e3f;

inline bool isOrdinaryAudio(const float* x, size_t n) {
    if (!x) return true;  // a missing input is silence
    for (size_t i = 0; i < n; ++i)
        if (!(std::fabs(x[i]) <= kBoundedInput)) return false;  // also false for NaN
    return true;
}

inline bool allFinite(const float* x, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i])) return false;
    return true;
}

// Fills a channel with one of a few signal shapes, whose parameters come from the input.
inline void fillSignal(ByteReader& in, float* x, size_t n) {
    const uint8_t kind = in.byte() % 6;
    switch (kind) {
        case 0: std::fill(x, x + n, 0.0f); break;
        case 1: std::fill(x, x + n, in.anyFloat()); break;
        case 2: {  // sine
            const float amplitude = in.anyFloat();
            const double period = 2.0 + in.byte();
            for (size_t i = 0; i < n; ++i)
                x[i] = amplitude * static_cast<float>(std::sin(6.283185307179586 * static_cast<double>(i) / period));
            break;
        }
        case 3:
        case 4: {  // noise of a chosen amplitude, with one chosen sample replaced in case 4
            const float amplitude = in.anyFloat();
            uint32_t state = in.byte() * 2654435761u + 1u;
            for (size_t i = 0; i < n; ++i) {
                state = state * 1664525u + 1013904223u;
                x[i] = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
            }
            const uint16_t position = in.u16();
            const float special = in.anyFloat();
            if (kind == 4 && n > 0) x[position % n] = special;
            break;
        }
        default: {  // raw bit patterns from the input, repeated
            const uint8_t count = static_cast<uint8_t>(1 + in.byte() % 32);
            float pattern[32];
            for (uint8_t i = 0; i < count; ++i) pattern[i] = in.rawFloat();
            for (size_t i = 0; i < n; ++i) x[i] = pattern[i % count];
            break;
        }
    }
}

// Quiet NaNs with a payload: what a careless host leaves in an output buffer.
inline void fillGarbage(float* x, size_t n) {
    const uint32_t nanBits = 0x7FC0DEADu;
    for (size_t i = 0; i < n; ++i) std::memcpy(&x[i], &nanBits, sizeof nanBits);
}

// "Finite input" means: every sample the effect reads in a block is finite with a magnitude
// of at most kBoundedInput. The effect recovers from non-finite state at the end of a
// block, so the first block after bad input may still carry it; from the second
// consecutive block of finite input on, every output sample must be finite, whatever the
// parameters, the quality mode and the sample rate are. Empty blocks neither count nor
// break the run.
class FiniteInputTracker {
public:
    void blockDone(bool ordinaryInput, const float* out0, const float* out1, size_t frames) {
        if (frames == 0) return;
        run_ = ordinaryInput ? run_ + 1 : 0;
        if (run_ >= 2 && !(allFinite(out0, frames) && allFinite(out1, frames)))
            fail("non-finite output after finite input, block frames", static_cast<long long>(frames));
    }

private:
    int run_ = 0;
};

// Frames processed per fuzz input; keeps every input fast.
constexpr size_t kFrameBudget = 1 << 16;

// A block length within what is left of the budget, which it then uses up.
inline uint32_t takeFrames(uint32_t wanted, size_t& framesLeft) {
    const uint32_t n = wanted > framesLeft ? static_cast<uint32_t>(framesLeft) : wanted;
    framesLeft -= n;
    return n;
}

}  // namespace fuzzinput
