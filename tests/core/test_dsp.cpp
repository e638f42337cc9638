// The fuzz network's arithmetic on its own: sample-rate handling, filter designs against sox
// (an independent implementation of the same cookbook formulas), stability at every rate,
// the clipper and the per-block values for any parameter a host may write.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

#include "tests/support/test_sound_support.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Non-finite, zero and negative requests fall back to 44100 Hz, anything above 1536000 Hz is held
// there, and small positive rates such as 1e-30 are kept. The ring length is the usable rate over
// 200, truncated but never below 1: 44100 gives 220.5, so 220; 401 gives 2.005, so 2; 100 and
// 199.9 both give 1.
TEST(DspSampleRate, UsableRateAndRingLength) {
    struct Case {
        float requested, usable;
        uint32_t ringLength;
    } cases[] = {
        {44100, 44100, 220},     {22050, 22050, 110},     {48000, 48000, 240},       {96000, 96000, 480},
        {0, 44100, 220},         {-1, 44100, 220},        {kNaN, 44100, 220},        {kInf, 44100, 220},
        {-kInf, 44100, 220},     {1e12f, 1536000, 7680},  {1536000, 1536000, 7680},  {100, 100, 1},
        {199.9f, 199.9f, 1},     {200, 200, 1},           {401, 401, 2},             {1e-30f, 1e-30f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(fuzzdsp::usableSampleRate(c.requested), c.usable);
        // The ring length is taken from the usable rate, as the effect would take it, so the NaN
        // and infinite requests are checked through both steps.
        EXPECT_EQ(fuzzdsp::delayLengthFor(fuzzdsp::usableSampleRate(c.requested)), c.ringLength);
    }
}

// Response of one section to an impulse, without the constant that the 1e-9 memory offsets
// add: the section is linear, so subtracting its response to silence leaves the impulse
// response alone.
template <typename Section, typename Step>
Signal impulseResponse(const Section& section, float amplitude, std::size_t length, Step step) {
    // Both states start zeroed and advance once per sample, so at each n the idle state holds
    // exactly the offset-driven part that the driven state also carries.
    FilterState driven{}, idle{};
    Signal out(length);
    for (std::size_t n = 0; n < length; ++n)
        out[n] = static_cast<float>(step(section, driven, n == 0 ? amplitude : 0.0) - step(section, idle, 0.0));
    return out;
}

// Our coefficients are floats (2^-24 relative), sox's are doubles; with poles close to z = 1
// (120 Hz at 192 kHz, r = 0.998) the difference shows as about 3e-6 of the impulse. sox's
// 32-bit integer samples add 2^-31. A wrong formula (another q, frequency or gain) differs
// by a sizeable fraction of the impulse.
constexpr double kSoxTolerance = 1e-5;

// The 3000 Hz case at 8000 Hz lies below the 0.45 × rate limit (3600 Hz), so it is compared where
// it is designed, not shifted; the 120 Hz case at 192 kHz is the near-z = 1 case that sets the
// tolerance.
TEST(DspDesign, BandPassStageMatchesSoxConstantSkirtGainBandPass) {
    struct Case {
        float frequency, q;
        float rate;
    } cases[] = {{120, 0.7f, 44100}, {1500, 3.0f, 44100}, {2000, 1.0f, 96000},
                 {500, 2.0f, 192000}, {120, 1.0f, 192000}, {3000, 1.0f, 8000}};
    for (const Case& c : cases) {
        BandSection section{};
        fuzzdsp::designBandPass(section, c.frequency, c.q, c.rate);
        const float amplitude = 0.5f;
        const Signal ours = impulseResponse(section, amplitude, 4096, [](const BandSection& b, FilterState& s, double x) {
            // Stage 0 of the section, run with double samples so that only the float coefficients
            // differ from sox.
            return fuzzdsp::bandPassStage<double>(b, s, 0, x);
        });
        Signal impulse(ours.size(), 0.0f);
        impulse[0] = amplitude;
        char effect[80];
        // The -c option selects sox's constant skirt gain band-pass, and the q suffix makes the
        // width a quality factor.
        std::snprintf(effect, sizeof effect, "bandpass -c %g %gq", c.frequency, c.q);
        const Signal reference = soxFilter(impulse, c.rate, effect);
        SCOPED_TRACE(std::string(effect) + " at " + std::to_string(c.rate));
        ASSERT_EQ(reference.size(), ours.size());
        // The filter is linear, so the allowed error scales with the impulse amplitude.
        EXPECT_LT(maxAbsDiff(ours, reference), kSoxTolerance * amplitude);
        // Keeps the first check meaningful: a near-silent reference would let almost any output
        // pass.
        EXPECT_GT(maxAbs(reference), 1e-3 * amplitude);
    }
}

TEST(DspDesign, PeakingSectionMatchesSoxEqualizer) {
    struct Case {
        float frequency, q, gainDb;
        float rate;
    } cases[] = {{350, 0.9f, 24, 44100}, {1500, 0.9f, -17, 44100}, {3000, 1.0f, 12, 96000},
                 {3000, 1.0f, -24, 22050}, {350, 0.9f, 6, 192000}, {1500, 0.9f, 1, 48000}};
    for (const Case& c : cases) {
        EqSection section{};
        // designPeaking takes only gain and rate and reads frequency and q from the section
        // itself, so they must be set first.
        section.frequency = c.frequency;
        section.q = c.q;
        fuzzdsp::designPeaking(section, c.gainDb, c.rate);
        const float amplitude = 0.1f;
        const Signal ours = impulseResponse(section, amplitude, 4096, [](const EqSection& e, FilterState& s, double x) {
            return fuzzdsp::peakingSection<double>(e, s, x);
        });
        Signal impulse(ours.size(), 0.0f);
        impulse[0] = amplitude;
        char effect[80];
        std::snprintf(effect, sizeof effect, "equalizer %g %gq %g", c.frequency, c.q, c.gainDb);
        const Signal reference = soxFilter(impulse, c.rate, effect);
        SCOPED_TRACE(std::string(effect) + " at " + std::to_string(c.rate));
        ASSERT_EQ(reference.size(), ours.size());
        EXPECT_LT(maxAbsDiff(ours, reference), kSoxTolerance * amplitude);
    }
}

// |H(e^jw)| of b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2, from the stored floats.
double magnitudeAt(double w, double b0, double b1, double b2, double a1, double a2) {
    // z1 is e^-jw and z2 is e^-2jw; the magnitude of the ratio is the gain at w radians per
    // sample.
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

TEST(DspDesign, CentreGainsAreQAndTheEqGain) {
    const float rate = 44100;
    // One row table per method, every row designed at 44.1 kHz.
    for (const fuzzdsp::BandRow* rows : {fuzzdsp::kMethodBands[0], fuzzdsp::kMethodBands[1], fuzzdsp::kMethodBands[2]}) {
        for (int k = 0; k < fuzzdsp::kNumBands; ++k) {
            BandSection b{};
            fuzzdsp::designBandPass(b, rows[k].frequency, rows[k].q, rate);
            const double w = rows[k].frequency * 6.283185307 / rate;
            // The band-pass numerator is b0 (1 - z^-2): there is no b1 term and b2 = -b0. This
            // puts a zero at w = 0, checked next, and the test requires a centre gain equal to q.
            EXPECT_NEAR(magnitudeAt(w, b.b0, 0, -b.b0, b.a1, b.a2), rows[k].q, 1e-5 * rows[k].q);
            EXPECT_NEAR(magnitudeAt(0, b.b0, 0, -b.b0, b.a1, b.a2), 0.0, 1e-12);
        }
    }
    for (float gainDb : {-24.0f, -3.0f, 1.0f, 24.0f}) {
        EqSection e{0, 0, 0, 0, 350, 0.9f};
        fuzzdsp::designPeaking(e, gainDb, rate);
        const double w = 350 * 6.283185307 / rate;
        // EqSection stores one coefficient for both b1 and a1, so b1 is passed twice. The gain at
        // 350 Hz must come out at the requested level within 1e-4 dB.
        EXPECT_NEAR(20 * std::log10(magnitudeAt(w, e.b0, e.b1, e.b2, e.b1, e.a2)), gainDb, 1e-4);
        // Near Nyquist (w ≈ π) the 350 Hz bell with q 0.9 must have almost no effect: the
        // magnitude stays within 2e-3 of 1 for each gain tried.
        EXPECT_NEAR(magnitudeAt(3.14159, e.b0, e.b1, e.b2, e.b1, e.a2), 1.0, 2e-3);
    }
}

TEST(DspDesign, ZeroDecibelSectionIsExactlyTheIdentity) {
    for (float rate : {8000.0f, 44100.0f, 192000.0f, 1536000.0f}) {
        for (const EqSection fixed : {EqSection{0, 0, 0, 0, 350, 0.9f}, EqSection{0, 0, 0, 0, 3000, 1.0f}}) {
            EqSection e = fixed;
            fuzzdsp::designPeaking(e, 0.0f, rate);
            // With b1 shared by numerator and denominator, b0 = 1 and b2 = a2 make both
            // polynomials equal, so H(z) = 1 exactly at every rate here, up to 1536000 Hz.
            EXPECT_EQ(e.b0, 1.0f);
            EXPECT_EQ(e.b2, e.a2);
        }
    }
}

TEST(DspDesign, SectionsAtOrAboveTheLimitAreDesignedAtTheLimit) {
    // 0.45 x 6000 Hz = 2700 Hz: the 3000 Hz sections of 6000 Hz are the 2700 Hz sections.
    BandSection high{}, atLimit{};
    fuzzdsp::designBandPass(high, 3000, 1.0f, 6000);
    fuzzdsp::designBandPass(atLimit, 2700, 1.0f, 6000);
    // Both sections start zeroed, so comparing raw bytes also covers fields the design leaves
    // alone and shows the two designs match bit for bit.
    EXPECT_EQ(std::memcmp(&high, &atLimit, sizeof high), 0);
    // At 8 kHz the 3000 Hz section is below the limit and designed where it is.
    BandSection ordinary{}, shifted{};
    fuzzdsp::designBandPass(ordinary, 3000, 1.0f, 8000);
    // 3600 Hz is 0.45 × 8000, the limit itself; a different a1 shows the 3000 Hz section was not
    // moved there.
    fuzzdsp::designBandPass(shifted, 3600, 1.0f, 8000);
    EXPECT_NE(ordinary.a1, shifted.a1);
}

// The stability triangle on the stored floats: |a2| < 1 and |a1| < 1 + a2, exact in double.
bool stable(float a1, float a2) {
    // A NaN coefficient fails both comparisons, so NaN counts as unstable.
    return std::fabs(static_cast<double>(a2)) < 1.0 && std::fabs(static_cast<double>(a1)) < 1.0 + a2;
}

TEST(DspDesign, EverySectionIsStableAtEveryRate) {
    // usableSampleRate keeps 1e-30 and 1 Hz as they are, so at those rates every section lies
    // above the 0.45 limit.
    std::vector<float> rates = {1e-30f, 1, 100, 4000, 6000, 6666, 8000, 11025, 22050, 44100, 1536000};
    // Steps of 7 % from 150 Hz add about 138 rates up to 1.6 MHz, past the 1536000 Hz cap.
    for (double r = 150; r < 1.6e6; r *= 1.07) rates.push_back(static_cast<float>(r));
    const float gains[] = {-kInf, -1e30f, -120, -24, 0, 24, 120, 1e30f, kInf, kNaN};
    for (float requested : rates) {
        const float rate = fuzzdsp::usableSampleRate(requested);
        SCOPED_TRACE(rate);
        for (int method = 0; method < kNumMethods; ++method) {
            BandSection bands[fuzzdsp::kNumBands] = {};
            // Each method's whole band table is designed, and each of its sections is checked.
            fuzzdsp::designBands(bands, method, rate);
            for (const BandSection& b : bands) EXPECT_TRUE(stable(b.a1, b.a2)) << b.a1 << " " << b.a2;
        }
        for (float gain : gains) {
            for (const EqSection fixed : {EqSection{0, 0, 0, 0, 350, 0.9f}, EqSection{0, 0, 0, 0, 3000, 1.0f}}) {
                EqSection e = fixed;
                fuzzdsp::designPeaking(e, gain, rate);
                // As above, b1 stands in for a1 in the peaking section.
                EXPECT_TRUE(stable(e.b1, e.a2)) << gain << ": " << e.b1 << " " << e.a2;
                // The feedforward terms must stay finite even for infinite and NaN gains.
                EXPECT_TRUE(std::isfinite(e.b0) && std::isfinite(e.b2));
            }
        }
    }
}

// The cases mix a set inside the triangle ({-1.9, 0.95}: 1.9 < 1.95) with sets on its edge ({-2,
// 1}, {-1, 0}), outside it, and NaN. Afterwards each must be inside, and one that was already
// inside must come back unchanged bit for bit.
TEST(DspDesign, KeepStableOnlyMovesCoefficientsOutsideTheTriangle) {
    struct Case {
        float a1, a2;
    } cases[] = {{-1.9f, 0.95f}, {-2.0f, 1.0f}, {2.5f, 0.5f}, {-1.0f, 0.0f}, {kNaN, 0.5f}, {0.3f, -1.5f}};
    for (const Case& c : cases) {
        float a1 = c.a1, a2 = c.a2;
        fuzzdsp::keepStable(a1, a2);
        EXPECT_TRUE(stable(a1, a2)) << c.a1 << " " << c.a2;
        if (stable(c.a1, c.a2)) {
            EXPECT_EQ(a1, c.a1);
            EXPECT_EQ(a2, c.a2);
        }
    }
}

TEST(DspDesign, EqSectionWithoutFixedSettingsPassesTheSignal) {
    // A zeroed section has frequency and q of 0, and for it the design must give a pass-through
    // (b0 = 1, the rest 0) whatever the gain.
    EqSection e{};
    fuzzdsp::designPeaking(e, 6.0f, 44100);
    EXPECT_EQ(e.b0, 1.0f);
    EXPECT_EQ(e.b1, 0.0f);
    EXPECT_EQ(e.b2, 0.0f);
    EXPECT_EQ(e.a2, 0.0f);
}

TEST(DspDesign, MethodIndexOutsideTheTableChangesNothing) {
    BandSection bands[fuzzdsp::kNumBands] = {};
    // The marked weight and the zero b0 show that neither index, one below and one past the table,
    // writes anything.
    bands[2].weight = 7.0f;
    fuzzdsp::designBands(bands, -1, 44100);
    fuzzdsp::designBands(bands, kNumMethods, 44100);
    EXPECT_EQ(bands[2].weight, 7.0f);
    EXPECT_EQ(bands[2].b0, 0.0f);
}

// The exact values listed fit u / (1 + |u|): 1 gives 0.5, 3 gives 0.75, and ±infinity gives ±1.
TEST(DspClipper, SoftClipIsBoundedOddAndZeroAtZero) {
    struct Case {
        float u, c;
    } cases[] = {{0.0f, 0.0f}, {-0.0f, 0.0f}, {1.0f, 0.5f}, {-1.0f, -0.5f}, {3.0f, 0.75f}, {-3.0f, -0.75f},
                 {kInf, 1.0f}, {-kInf, -1.0f}};
    for (const Case& c : cases) EXPECT_EQ(fuzzdsp::softClip(c.u), c.c) << c.u;
    for (float u : {1e3f, 1e6f}) {
        EXPECT_LT(fuzzdsp::softClip(u), 1.0f);
        // For large u the curve lies within 2/u of 1 (above 0.998 at u = 1000) while staying below
        // 1, and it stays odd.
        EXPECT_GT(fuzzdsp::softClip(u), 1.0f - 2.0f / u);
        EXPECT_EQ(fuzzdsp::softClip(-u), -fuzzdsp::softClip(u));
    }
    EXPECT_LT(fuzzdsp::softClip(1e12), 1.0);  // never reaches 1 in double
    // In float the result for 1e30 may round to 1, so only ≤ 1 is required.
    EXPECT_LE(fuzzdsp::softClip(1e30f), 1.0f);
    // NaN passes through rather than being clamped.
    EXPECT_TRUE(std::isnan(fuzzdsp::softClip(kNaN)));
}

// ---------------------------------------------------------------------------------------
// Per-block values

struct BlockFixture {
    // Starts from the first factory program; the tests overwrite single fields.
    FuzzProgram program = kFactoryPrograms[0];
    BandSection bands[fuzzdsp::kNumBands] = {};
    explicit BlockFixture(float rate = 44100, int method = kMethodNormal) {
        fuzzdsp::designBands(bands, method, rate);
        // blockValuesFor reads the rate factor from each band, so it is set here to match the rate
        // of the design.
        for (BandSection& b : bands) b.smoothScale = fuzzdsp::rateFactorFor(rate);
    }
    // The rate given here should be the one the fixture was built with; the tests pass the same
    // value to both.
    fuzzdsp::BlockValues values(float rate = 44100) const { return fuzzdsp::blockValuesFor(program, bands, rate); }
};

TEST(DspBlockValues, FactoryProgramFollowsTheFormulas) {
    BlockFixture f;
    const fuzzdsp::BlockValues v = f.values();
    // 0.6 × 0.65² + 0.1 = 0.3535 at 44.1 kHz, the same for every band.
    const float smoothCoef = static_cast<float>(0.65 * 0.65 * 0.6 + 0.1);
    for (int k = 0; k < fuzzdsp::kNumBands; ++k) {
        EXPECT_FLOAT_EQ(v.smoothStep[k], smoothCoef);
        // 65 dB of drive as a linear level, about 1778.
        EXPECT_FLOAT_EQ(v.bandLevel[k], static_cast<float>(std::pow(10.0, 65.0 / 20.0)));
        // 1.0 × 0.4 / 5 × 1.5 = 0.12 times each band's own weight.
        EXPECT_FLOAT_EQ(v.bandOut[k], 1.0f * 0.4f / 5 * f.bands[k].weight * 1.5f);
    }
    EXPECT_EQ(v.rightSign, -1.0f);
    EXPECT_FALSE(v.chained);

    BlockFixture plastique(44100, kMethodPlastique);
    // With the Plastique tables and the method value at 0.9, the bands run chained, and bands 3
    // and 4 get 75 and 85 dB.
    plastique.program.method = 0.9f;
    const fuzzdsp::BlockValues p = plastique.values();
    EXPECT_TRUE(p.chained);
    EXPECT_FLOAT_EQ(p.bandLevel[3], static_cast<float>(std::pow(10.0, 75.0 / 20.0)));
    EXPECT_FLOAT_EQ(p.bandLevel[4], static_cast<float>(std::pow(10.0, 85.0 / 20.0)));
}

// The expected steps fit (0.6 (1 - d)² r + 0.1) r with r = 44100 / rate and d the damping: at
// 22050 Hz and d = 0 this is (1.2 + 0.1) × 2 = 2.6, held at 1.5; at 8000 Hz and d = 0.5, r =
// 5.5125 gives 5.1, also held; at 96000 Hz, r = 0.459375.
TEST(DspBlockValues, SmootherStepIsLimitedToOneAndAHalf) {
    const float normalFuzzAtHalfRate = static_cast<float>(0.65 * 0.65 * 0.6 * 2 + 0.1) * 2.0f;  // 1.21
    struct Case {
        float rate, damping, step;
    } cases[] = {
        {22050, 0.0f, 1.5f},                                    // 2.6 unlimited
        {22050, 0.35f, normalFuzzAtHalfRate},                   // stable: unchanged
        {8000, 0.5f, 1.5f},                                     // 5.1 unlimited
        {44100, 0.0f, 0.7f},                                    // ordinary: unchanged
        {96000, 0.0f, static_cast<float>((0.6 * 0.459375 + 0.1) * 0.459375)},
        {44100, kNaN, 0.0f},
        {44100, kInf, 1.5f},
        {44100, 1e30f, 1.5f},
        {1e-30f, 0.0f, 1.5f},
        {1e-40f, 1.0f, 0.0f},                                   // inf x 0: NaN, taken as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, damping " << c.damping);
        // The fixture's design and the block values are both made at the case's rate.
        BlockFixture f(c.rate);
        f.program.damping = c.damping;
        const fuzzdsp::BlockValues v = f.values(c.rate);
        for (float step : v.smoothStep) EXPECT_FLOAT_EQ(step, c.step);
    }
}

TEST(DspBlockValues, ExtremeParametersGiveFiniteBoundedValues) {
    const float extremes[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 3.4e38f, -3.4e38f};
    // Fields 0, 1 and 2 are amplify, damping and gain, picked through the pointer table below.
    for (int field = 0; field < 3; ++field) {
        for (float value : extremes) {
            BlockFixture f;
            float* target[] = {&f.program.amplify, &f.program.damping, &f.program.gain};
            *target[field] = value;
            const fuzzdsp::BlockValues v = f.values();
            SCOPED_TRACE(testing::Message() << "field " << field << " = " << value);
            for (int k = 0; k < fuzzdsp::kNumBands; ++k) {
                EXPECT_TRUE(v.smoothStep[k] >= 0.0f && v.smoothStep[k] <= 1.5f);
                // The level stays positive and capped near 1e20 even for infinite drive.
                EXPECT_TRUE(v.bandLevel[k] > 0.0f && v.bandLevel[k] <= 1e20f * 1.0001f);
                EXPECT_TRUE(std::fabs(v.bandOut[k]) <= 1000 * 0.08 * 4 * 1.5 * 1.0001);
            }
        }
    }
    BlockFixture f;
    f.program.amplify = kNaN;
    EXPECT_EQ(f.values().bandLevel[0], 1.0f);  // NaN drive counts as 0 dB
    f.program.gain = kNaN;
    EXPECT_EQ(f.values().bandOut[0], 0.0f);    // NaN gain counts as silence
    // Invert R: NaN and -1 leave the right channel as it is, while 0.5 already inverts it.
    f.program.invertRight = kNaN;
    EXPECT_EQ(f.values().rightSign, 1.0f);
    f.program.invertRight = 0.5f;
    EXPECT_EQ(f.values().rightSign, -1.0f);
    f.program.invertRight = -1.0f;
    EXPECT_EQ(f.values().rightSign, 1.0f);
}

}  // namespace
