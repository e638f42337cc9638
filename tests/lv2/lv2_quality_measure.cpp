// The measuring half of lv2_quality_test.py: writes its test signals, measures what lilv's
// lv2apply made of them with the quality mode's metrics (tests/support/quality_support.h)
// and holds the measurements to the mode's targets, and reads the plug-in's latency port.
// Each measuring command prints one row of the table and exits with 1 when a target is
// missed.
//
//   lv2_quality_measure sine-input RATE FREQUENCY AMPLITUDE OUT.wav   (prints the sine's bin)
//   lv2_quality_measure guitar-input RATE SECONDS OUT.wav
//   lv2_quality_measure sine RATE BIN PROGRAM AMPLITUDE STANDARD.wav QUALITY.wav
//   lv2_quality_measure bands RATE PROGRAM STANDARD.wav QUALITY.wav
//   lv2_quality_measure delay RATE PROGRAM PLUGIN.so STANDARD.wav QUALITY.wav
#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lv2/lv2_ports.h"
#include "tests/support/quality_support.h"

namespace {

using qtest::Signal;

constexpr std::size_t kAnalysis = 16384;
constexpr std::size_t kSettle = 4096;

// --- Files -------------------------------------------------------------------------------

// Stereo 32-bit float WAV: the signal on the left, silence on the right (the network hears
// the sum of both inputs).
bool writeInput(const char* path, int rate, const Signal& left) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) return false;
    std::vector<float> frames(2 * left.size(), 0.0f);
    for (std::size_t n = 0; n < left.size(); ++n) frames[2 * n] = left[n];
    const sf_count_t count = static_cast<sf_count_t>(left.size());
    const bool written = sf_writef_float(file, frames.data(), count) == count;
    return sf_close(file) == 0 && written;
}

// The left channel of a rendered file; empty if it cannot be read.
Signal readLeft(const char* path) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    if (read != info.frames || info.channels < 1) return {};
    Signal left(static_cast<std::size_t>(info.frames));
    for (std::size_t n = 0; n < left.size(); ++n) left[n] = frames[n * static_cast<std::size_t>(info.channels)];
    return left;
}

// --- Targets -----------------------------------------------------------------------------

// The limits are the core target test's (tests/support/quality_support.h).
using qtest::harmonicTolerance;
using qtest::nonHarmonicLimit;

// The nominal frequency (200 Hz, 1, 3, 5, 8 kHz) a bin was chosen near.
double nominalFrequency(int bin, double rate) {
    const double frequency = bin * rate / kAnalysis;
    for (double nominal : {200.0, 1000.0, 3000.0, 5000.0, 8000.0})
        if (std::fabs(frequency - nominal) < 0.02 * nominal) return nominal;
    return frequency;
}

bool sameLength(const Signal& a, const Signal& b, std::size_t least) {
    if (a.size() == b.size() && a.size() >= least) return true;
    std::fprintf(stderr, "lv2_quality_measure: renderings of %zu and %zu frames, at least %zu expected\n", a.size(),
                 b.size(), least);
    return false;
}

// --- Commands ----------------------------------------------------------------------------

int sineInput(double rate, double frequency, double amplitude, const char* path) {
    const int bin = qtest::sineBin(frequency, rate, kAnalysis);
    const Signal s = qtest::sine(kSettle + kAnalysis, bin * rate / kAnalysis, rate, amplitude);
    if (!writeInput(path, static_cast<int>(rate), s)) return 2;
    std::printf("%d\n", bin);
    return 0;
}

int guitarInput(double rate, double seconds, const char* path) {
    return writeInput(path, static_cast<int>(rate), qtest::guitar(seconds, rate)) ? 0 : 2;
}

int sine(double rate, int bin, int program, double amplitude, const Signal& standard, const Signal& quality) {
    if (!sameLength(standard, quality, kSettle + kAnalysis)) return 1;
    const double frequency = nominalFrequency(bin, rate);
    const auto pStandard = qtest::powerSpectrum(standard, kSettle, kAnalysis, qtest::Window::blackmanHarris);
    const auto pQuality = qtest::powerSpectrum(quality, kSettle, kAnalysis, qtest::Window::blackmanHarris);
    const double aliasStandard = qtest::nonHarmonicDb(pStandard, bin, rate, kAnalysis);
    const double aliasQuality = qtest::nonHarmonicDb(pQuality, bin, rate, kAnalysis);
    const double limit = nonHarmonicLimit(program, frequency, aliasStandard);
    bool ok = aliasQuality <= limit;

    const int below10k = static_cast<int>(10000.0 * kAnalysis / (bin * rate));
    double strongest = -300.0;
    for (int h = 1; h <= below10k; ++h) strongest = std::max(strongest, qtest::harmonicDb(pStandard, bin, h));
    double worst = 0.0;
    for (int h = 1; h <= below10k; ++h) {
        const double s = qtest::harmonicDb(pStandard, bin, h);
        if (s < strongest - 40.0) continue;
        const double difference = qtest::harmonicDb(pQuality, bin, h) - s;
        if (std::fabs(difference) > std::fabs(worst)) worst = difference;
    }
    ok = ok && std::fabs(worst) <= harmonicTolerance(program, frequency);
    std::printf("%s %6.0f Hz %5.0f Hz sine %4.0f dBFS program %d: non-harmonic %6.1f dB (limit %6.1f, standard %6.1f), "
                "worst harmonic %+5.2f dB\n",
                ok ? "ok  " : "FAIL", rate, frequency, 20.0 * std::log10(amplitude), program, aliasQuality, limit,
                aliasStandard, worst);
    return ok ? 0 : 1;
}

// 50 Hz to 5 kHz within 0.2 dB of the standard mode; 6.3 to 10 kHz at most 0.2 dB louder
// and 1 dB softer.
int bands(double rate, int program, const Signal& standard, const Signal& quality) {
    constexpr std::size_t kSegment = 8192;
    if (!sameLength(standard, quality, kSettle + kSegment)) return 1;
    const auto pStandard = qtest::averagedSpectrum(standard, kSettle, kSegment);
    const auto pQuality = qtest::averagedSpectrum(quality, kSettle, kSegment);
    double worstLow = 0.0, rise = -100.0, fall = 100.0;
    for (int band = -13; band <= 10; ++band) {  // 50 Hz .. 10 kHz around 1 kHz
        const double centre = 1000.0 * std::pow(2.0, band / 3.0);
        const double difference = qtest::thirdOctaveDb(pQuality, centre, rate, kSegment) -
                                  qtest::thirdOctaveDb(pStandard, centre, rate, kSegment);
        if (band <= 7) {
            if (std::fabs(difference) > std::fabs(worstLow)) worstLow = difference;
        } else {
            rise = std::max(rise, difference);
            fall = std::min(fall, difference);
        }
    }
    const bool ok = std::fabs(worstLow) <= 0.2 && rise <= 0.2 && fall >= -1.0;
    std::printf("%s %6.0f Hz guitar program %d: 50 Hz-5 kHz worst %+5.2f dB, 6.3-10 kHz %+5.2f .. %+5.2f dB\n",
                ok ? "ok  " : "FAIL", rate, program, worstLow, fall, rise);
    return ok ? 0 : 1;
}

// The latency port's value after an empty run at `rate` with the quality port at `quality`;
// NaN if the plug-in cannot be run.
float latencyPortValue(const char* plugin, double rate, float quality) {
    void* library = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
    using Entry = const LV2_Descriptor* (*)(uint32_t);
    const Entry entry = library ? reinterpret_cast<Entry>(dlsym(library, "lv2_descriptor")) : nullptr;
    const LV2_Descriptor* d = entry ? entry(0) : nullptr;
    float latency = std::nanf("");
    const LV2_Feature* const features[] = {nullptr};
    if (LV2_Handle h = d ? d->instantiate(d, rate, "", features) : nullptr) {
        d->connect_port(h, lv2ports::kQuality, &quality);
        d->connect_port(h, lv2ports::kLatency, &latency);
        d->activate(h);
        d->run(h, 0);
        d->deactivate(h);
        d->cleanup(h);
    }
    if (library) dlclose(library);
    return latency;
}

// The delay of the quality mode's output behind the standard mode's within one sample of
// what the latency port reports; the standard mode reports none.
int delay(double rate, int program, const char* plugin, const Signal& standard, const Signal& quality) {
    if (!sameLength(standard, quality, kSettle + 1024)) return 1;
    const double measured = qtest::delayByCorrelation(standard, quality, kSettle, 64);
    const float reported = latencyPortValue(plugin, rate, 1.0f);
    const float standardReported = latencyPortValue(plugin, rate, 0.0f);
    const bool ok = std::fabs(measured - reported) <= 1.0 && standardReported == 0.0f;
    std::printf("%s %6.0f Hz guitar program %d: delay measured %.2f, latency port %.0f (standard %.0f)\n",
                ok ? "ok  " : "FAIL", rate, program, measured, static_cast<double>(reported),
                static_cast<double>(standardReported));
    return ok ? 0 : 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: lv2_quality_measure sine-input RATE FREQUENCY AMPLITUDE OUT.wav\n"
                 "       lv2_quality_measure guitar-input RATE SECONDS OUT.wav\n"
                 "       lv2_quality_measure sine RATE BIN PROGRAM AMPLITUDE STANDARD.wav QUALITY.wav\n"
                 "       lv2_quality_measure bands RATE PROGRAM STANDARD.wav QUALITY.wav\n"
                 "       lv2_quality_measure delay RATE PROGRAM PLUGIN.so STANDARD.wav QUALITY.wav\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    const auto number = [argv](int i) { return std::atof(argv[i]); };
    if (command == "sine-input" && argc == 6) return sineInput(number(2), number(3), number(4), argv[5]);
    if (command == "guitar-input" && argc == 5) return guitarInput(number(2), number(3), argv[4]);
    if (command == "sine" && argc == 8)
        return sine(number(2), std::atoi(argv[3]), std::atoi(argv[4]), number(5), readLeft(argv[6]), readLeft(argv[7]));
    if (command == "bands" && argc == 6)
        return bands(number(2), std::atoi(argv[3]), readLeft(argv[4]), readLeft(argv[5]));
    if (command == "delay" && argc == 7)
        return delay(number(2), std::atoi(argv[3]), argv[4], readLeft(argv[5]), readLeft(argv[6]));
    return usage();
}
