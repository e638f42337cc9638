// The quality mode's sound against its targets, on the plain reference kernel: alias
// suppression on sines, harmonic levels and third-octave balance against the standard
// mode, and the reported latency. Each case prints its measurements.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/quality_support.h"

namespace {

using qtest::Mode;
using qtest::Signal;

constexpr std::size_t kAnalysis = 16384;
constexpr std::size_t kSettle = 4096;

struct SineCase {
    float rate;
    double frequency;
    double amplitude;
    int program;
};

double nonHarmonicLimit(const SineCase& c, double standard) {
    return qtest::nonHarmonicLimit(c.program, c.frequency, standard);
}

double harmonicTolerance(const SineCase& c) { return qtest::harmonicTolerance(c.program, c.frequency); }

std::vector<SineCase> sineCases() {
    std::vector<SineCase> cases;
    for (float rate : {44100.0f, 48000.0f})
        for (double frequency : {200.0, 1000.0, 3000.0, 5000.0, 8000.0})
            for (double amplitude : {0.5, 0.1})
                for (int program : {0, 1, 2, 4, 7, 8}) cases.push_back({rate, frequency, amplitude, program});
    return cases;
}

std::string describe(const SineCase& c) {
    char text[96];
    std::snprintf(text, sizeof text, "%.0f Hz, %.0f Hz sine at %.0f dBFS, program %d", c.rate, c.frequency,
                  20.0 * std::log10(c.amplitude), c.program);
    return text;
}

// Non-harmonic energy of the quality mode, and its harmonics (those below 10 kHz within
// 40 dB of the strongest) against the standard mode's.
TEST(QualityTargets, SinesAliasLittleAndKeepTheirHarmonics) {
    for (const SineCase& c : sineCases()) {
        SCOPED_TRACE(describe(c));
        const int k = qtest::sineBin(c.frequency, c.rate, kAnalysis);
        const double frequency = static_cast<double>(k) * c.rate / kAnalysis;
        const Signal input = qtest::sine(kSettle + kAnalysis, frequency, c.rate, c.amplitude);
        const Signal standard = qtest::render(Mode::standard, c.rate, c.program, input);
        const Signal quality = qtest::render(Mode::quality, c.rate, c.program, input);
        const auto pStandard = qtest::powerSpectrum(standard, kSettle, kAnalysis, qtest::Window::blackmanHarris);
        const auto pQuality = qtest::powerSpectrum(quality, kSettle, kAnalysis, qtest::Window::blackmanHarris);

        const double aliasStandard = qtest::nonHarmonicDb(pStandard, k, c.rate, kAnalysis);
        const double aliasQuality = qtest::nonHarmonicDb(pQuality, k, c.rate, kAnalysis);
        EXPECT_LE(aliasQuality, nonHarmonicLimit(c, aliasStandard));
        // The kernel this CPU runs as well (it follows the plain one to 1e-6, see
        // test_quality_kernel.cpp).
        const Signal shipped = qtest::render(Mode::quality, c.rate, c.program, input, fuzzfast::bestIsa());
        const auto pShipped = qtest::powerSpectrum(shipped, kSettle, kAnalysis, qtest::Window::blackmanHarris);
        EXPECT_LE(qtest::nonHarmonicDb(pShipped, k, c.rate, kAnalysis), nonHarmonicLimit(c, aliasStandard));

        const int below10k = static_cast<int>(10000.0 / frequency);
        double strongest = -300.0;
        for (int h = 1; h <= below10k; ++h) strongest = std::max(strongest, qtest::harmonicDb(pStandard, k, h));
        double worst = 0.0;
        for (int h = 1; h <= below10k; ++h) {
            const double s = qtest::harmonicDb(pStandard, k, h);
            if (s < strongest - 40.0) continue;
            const double difference = qtest::harmonicDb(pQuality, k, h) - s;
            if (std::fabs(difference) > std::fabs(worst)) worst = difference;
            EXPECT_LE(std::fabs(difference), harmonicTolerance(c)) << "harmonic " << h;
        }
        std::printf("[ sine     ] %-46s non-harmonic %7.1f dB (standard %6.1f), worst harmonic %+5.2f dB\n",
                    describe(c).c_str(), aliasQuality, aliasStandard, worst);
    }
}

// Third-octave levels of a plucked-string signal: 50 Hz to 5 kHz within 0.2 dB of the
// standard mode; 6.3 to 10 kHz at most 0.2 dB louder and 1 dB softer.
TEST(QualityTargets, ThirdOctaveBalanceOfAPluckedString) {
    constexpr std::size_t kSegment = 8192;
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (int program : {0, 2, 7, 8}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, program " + std::to_string(program));
            const Signal input = qtest::guitar(3.0, rate);
            const Signal standard = qtest::render(Mode::standard, rate, program, input);
            const Signal quality = qtest::render(Mode::quality, rate, program, input);
            const auto pStandard = qtest::averagedSpectrum(standard, kSettle, kSegment);
            const auto pQuality = qtest::averagedSpectrum(quality, kSettle, kSegment);
            double worstLow = 0.0, rise = -100.0, fall = 100.0;
            for (int band = -13; band <= 10; ++band) {  // 50 Hz .. 10 kHz around 1 kHz
                const double centre = 1000.0 * std::pow(2.0, band / 3.0);
                const double difference = qtest::thirdOctaveDb(pQuality, centre, rate, kSegment) -
                                          qtest::thirdOctaveDb(pStandard, centre, rate, kSegment);
                if (band <= 7) {
                    EXPECT_LE(std::fabs(difference), 0.2) << centre << " Hz";
                    if (std::fabs(difference) > std::fabs(worstLow)) worstLow = difference;
                } else {
                    EXPECT_LE(difference, 0.2) << centre << " Hz";
                    EXPECT_GE(difference, -1.0) << centre << " Hz";
                    rise = std::max(rise, difference);
                    fall = std::min(fall, difference);
                }
            }
            std::printf("[ bands    ] %6.0f Hz program %d: 50 Hz-5 kHz worst %+5.2f dB, 6.3-10 kHz %+5.2f .. %+5.2f dB\n",
                        rate, program, worstLow, fall, rise);
        }
    }
}

// The reported latency is the delay of the quality mode's output behind the standard
// mode's, found by cross-correlation, within one sample.
TEST(QualityTargets, LatencyIsTheMeasuredDelay) {
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f}) {
        for (int program : {0, 2}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, program " + std::to_string(program));
            const Signal input = qtest::guitar(1.0, rate);
            const Signal standard = qtest::render(Mode::standard, rate, program, input);
            const Signal quality = qtest::render(Mode::quality, rate, program, input);
            const double delay = qtest::delayByCorrelation(standard, quality, kSettle, 64);
            EXPECT_NEAR(delay, fuzzq::kLatency, 1.0);
            std::printf("[ latency  ] %6.0f Hz program %d: measured %.2f, reported %d\n", rate, program, delay,
                        fuzzq::kLatency);
        }
    }
}

}  // namespace
