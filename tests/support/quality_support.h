// Helpers for the quality mode's tests: a core whose audio state is open, rendering in
// either mode, test signals, and the spectral measures the mode is held to.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "effect/fuzz_core.h"
#include "effect/fuzz_quality.h"

namespace qtest {

using Signal = std::vector<float>;

// The core with its network open, for running paths of our own on it.
class OpenCore : public FuzzCore {
public:
    using FuzzCore::bandState;
    using FuzzCore::network;
    using FuzzCore::toneEqState;
};

enum class Mode { standard, quality };

// The left output for a mono input (in1 null) in blocks of `block` frames. The quality mode
// runs the given kernel from silence.
inline Signal render(Mode mode, float rate, int program, const Signal& input,
                     fuzzfast::Isa isa = fuzzfast::Isa::scalar, int block = 512) {
    OpenCore core;
    core.setSampleRate(rate);
    core.loadProgram(program);
    fuzzq::QualityPath path(isa);
    path.request(mode == Mode::quality);
    path.clear();
    Signal left(input.size()), right(input.size());
    for (std::size_t start = 0; start < input.size(); start += block) {
        const int frames = static_cast<int>(std::min<std::size_t>(block, input.size() - start));
        if (mode == Mode::quality)
            path.run(core.network(), core.rate(), input.data() + start, nullptr, left.data() + start,
                     right.data() + start, frames, fuzzdsp::Output::replace);
        else
            core.run(input.data() + start, nullptr, left.data() + start, right.data() + start, frames,
                     fuzzdsp::Output::replace);
    }
    return left;
}

// ---------------------------------------------------------------------------------------
// Signals

inline Signal sine(std::size_t frames, double frequency, double rate, double amplitude) {
    Signal s(frames);
    for (std::size_t n = 0; n < frames; ++n)
        s[n] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(n) / rate));
    return s;
}

// Plucked strings (Karplus-Strong: a burst of noise circulating through a delay of one
// period with a two-point average), a note every quarter second over the six open strings
// and a few fretted notes, each ringing on under the next; peak near `peak`.
inline Signal guitar(double seconds, double rate, double peak = 0.3) {
    const double notes[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 220.0, 164.81, 392.0, 123.47, 293.66, 87.31};
    const std::size_t frames = static_cast<std::size_t>(seconds * rate);
    std::vector<double> mix(frames, 0.0);
    uint32_t state = 7;
    const std::size_t spacing = static_cast<std::size_t>(0.25 * rate);
    for (std::size_t start = 0, i = 0; start < frames; start += spacing, ++i) {
        const double f = notes[i % (sizeof notes / sizeof notes[0])];
        const std::size_t period = static_cast<std::size_t>(rate / f);
        std::vector<double> line(period);
        for (double& v : line) {
            state = state * 1664525u + 1013904223u;
            v = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        }
        const std::size_t ring = std::min(frames - start, static_cast<std::size_t>(1.5 * rate));
        for (std::size_t n = 0, p = 0; n < ring; ++n) {
            const std::size_t next = p + 1 == period ? 0 : p + 1;
            mix[start + n] += line[p];
            line[p] = 0.4985 * (line[p] + line[next]);
            p = next;
        }
    }
    double largest = 0.0;
    for (double v : mix) largest = std::max(largest, std::fabs(v));
    Signal s(frames);
    for (std::size_t n = 0; n < frames; ++n) s[n] = static_cast<float>(mix[n] * peak / largest);
    return s;
}

// ---------------------------------------------------------------------------------------
// Spectra

// In-place radix-2 FFT; the size is a power of two.
inline void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * M_PI / static_cast<double>(len);
        const std::complex<double> unit(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= unit;
            }
        }
    }
}

// Power spectrum (bins 0 .. n/2) of n samples from `start`, under a periodic window.
enum class Window { blackmanHarris, hann };

inline std::vector<double> powerSpectrum(const Signal& x, std::size_t start, std::size_t n, Window window) {
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        const double w = window == Window::hann
                             ? 0.5 - 0.5 * std::cos(t)
                             : 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[i] = w * static_cast<double>(x[start + i]);
    }
    fft(a);
    std::vector<double> p(n / 2 + 1);
    for (std::size_t b = 0; b < p.size(); ++b) p[b] = std::norm(a[b]);
    return p;
}

// Half the main lobe of the Blackman-Harris window, in bins.
constexpr int kLobe = 4;

inline double decibels(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }

// A sine on bin k of an n-point analysis: k odd and chosen near `frequency` so that no
// harmonic up to order 128 folds (at any multiple of the rate) to within 3 main lobes of
// another harmonic or of DC.
inline int sineBin(double frequency, double rate, int n) {
    int k = static_cast<int>(frequency * n / rate) | 1;
    const auto clear = [n](int bin) {
        for (int d = 1; d <= 128; ++d) {
            const int folded = static_cast<int>((static_cast<int64_t>(d) * bin) % n);
            if (std::min(folded, n - folded) <= 3 * kLobe) return false;
        }
        return true;
    };
    for (int step = 0;; step += 2) {
        if (clear(k + step)) return k + step;
        if (k - step > 1 && clear(k - step)) return k - step;
    }
}

// Bins of DC and of the harmonics of bin k (within a main lobe), up to bin `last`.
inline std::vector<bool> harmonicBins(int k, std::size_t bins, std::size_t last) {
    std::vector<bool> mask(bins, false);
    for (std::size_t b = 0; b <= static_cast<std::size_t>(kLobe); ++b) mask[b] = true;
    for (std::size_t centre = k; centre <= last + kLobe; centre += k)
        for (std::size_t b = centre - kLobe; b <= centre + kLobe && b < bins; ++b) mask[b] = true;
    return mask;
}

// Energy from DC to `top` Hz that is neither DC nor a harmonic of bin k, relative to all of
// it, in dB.
inline double nonHarmonicDb(const std::vector<double>& power, int k, double rate, std::size_t n, double top = 20000.0) {
    const std::size_t last = std::min(static_cast<std::size_t>(top * n / rate), power.size() - 1);
    const std::vector<bool> mask = harmonicBins(k, power.size(), last);
    double all = 0.0, other = 0.0;
    for (std::size_t b = 0; b <= last; ++b) {
        all += power[b];
        if (!mask[b]) other += power[b];
    }
    return decibels(other / all);
}

// Level of harmonic h of bin k (its main lobe), in dB.
inline double harmonicDb(const std::vector<double>& power, int k, int h) {
    double sum = 0.0;
    const std::size_t centre = static_cast<std::size_t>(k) * h;
    for (std::size_t b = centre - kLobe; b <= centre + kLobe && b < power.size(); ++b) sum += power[b];
    return decibels(sum);
}

// Welch-averaged Hann spectrum of everything from `start` on, segments of n, half overlap.
inline std::vector<double> averagedSpectrum(const Signal& x, std::size_t start, std::size_t n) {
    std::vector<double> sum(n / 2 + 1, 0.0);
    for (std::size_t s = start; s + n <= x.size(); s += n / 2) {
        const std::vector<double> p = powerSpectrum(x, s, n, Window::hann);
        for (std::size_t b = 0; b < p.size(); ++b) sum[b] += p[b];
    }
    return sum;
}

// Energy of the third-octave band around centre frequency `centre` (edges centre x 2^+-1/6).
inline double thirdOctaveDb(const std::vector<double>& power, double centre, double rate, std::size_t n) {
    const double low = centre * std::pow(2.0, -1.0 / 6.0), high = centre * std::pow(2.0, 1.0 / 6.0);
    double sum = 0.0;
    for (std::size_t b = 0; b < power.size(); ++b) {
        const double f = static_cast<double>(b) * rate / static_cast<double>(n);
        if (f >= low && f < high) sum += power[b];
    }
    return decibels(sum);
}

// The lag (0 .. maxLag, with parabolic refinement) at which `delayed` best matches
// `reference`.
inline double delayByCorrelation(const Signal& reference, const Signal& delayed, std::size_t start, int maxLag) {
    std::vector<double> r(maxLag + 1, 0.0);
    for (int lag = 0; lag <= maxLag; ++lag)
        for (std::size_t n = start; n + lag < delayed.size(); ++n)
            r[lag] += static_cast<double>(reference[n]) * static_cast<double>(delayed[n + lag]);
    const int best = static_cast<int>(std::max_element(r.begin(), r.end()) - r.begin());
    if (best == 0 || best == maxLag) return best;
    const double a = r[best - 1], b = r[best], c = r[best + 1];
    const double denominator = a - 2.0 * b + c;
    return denominator != 0.0 ? best + 0.5 * (a - c) / denominator : best;
}

// --- Targets -----------------------------------------------------------------------------

constexpr int kPlastique = 2;

inline bool plastiqueTarget(int program, double frequency) {
    return program == kPlastique && (frequency == 1000.0 || frequency == 3000.0);
}

// -70 dB for 3 kHz, -60 dB elsewhere from 200 Hz to 8 kHz; Plastique -55 dB at 1 and
// 3 kHz. Plastique's other sines have no limit of their own: its chained first stages
// take an 8 kHz sine down by some 100 dB before bands 3 and 4 drive it up by 75 and 85 dB,
// so the rounding noise of the base-rate band filters, which both modes share, is what
// remains (-45 dB; -52 dB even with double-precision intermediates). There the quality
// mode only has to stay near the standard mode (the two differ in how they round, so their
// noise differs by a few dB). The same bands run in the clippers' soft range, where ADAA2
// droops like the 3-tap mean rather than like the triangle that the droop filter undoes
// (see kDroop): their harmonics near 8 kHz lie up to 0.7 dB low.
inline double nonHarmonicLimit(int program, double frequency, double standard) {
    if (plastiqueTarget(program, frequency)) return -55.0;
    if (program == kPlastique) return std::max(-60.0, standard + 6.0);
    return frequency == 3000.0 ? -70.0 : -60.0;
}

inline double harmonicTolerance(int program, double frequency) {
    return program == kPlastique && !plastiqueTarget(program, frequency) ? 1.0 : 0.5;
}

}  // namespace qtest
