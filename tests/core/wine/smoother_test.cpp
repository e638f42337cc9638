// The band smoother at low rates in the Windows builds, on the plain path and on every
// kernel this CPU runs (the checks of tests/support/smoother_check.h): the factory programs follow
// the unlimited formula at 22.05 and 32 kHz, and Damping 0 stays bounded at 22.05, 16 and
// 8 kHz. Linked with the effect's code; the plug-in DLL (argv[1]) is not used.
#include <cstdio>

#include "tests/support/check.h"
#include "tests/support/smoother_check.h"

int main() {
    for (fuzzfast::Isa isa : fuzzfast::kIsas) {
        if (!fuzzfast::kernelFor(isa) || !fuzzfast::cpuRuns(isa)) continue;
        double worstRatio = 0;
        for (float rate : {22050.0f, 32000.0f}) {
            for (int program = 0; program < kNumFactoryPrograms; ++program) {
                const smoother::Agreement a = smoother::agreement(isa, program, rate);
                CHECK(a.largestStep < fuzzdsp::kMaxSmoothStep);
                CHECK(a.within());
                if (isa == fuzzfast::Isa::scalar) CHECK(a.deviation == 0.0);
                if (!a.within())
                    std::fprintf(stderr, "%s, %s at %g Hz: deviation %g, spread %g\n", fuzzfast::isaName(isa),
                                 kFactoryPrograms[program].name, rate, a.deviation, a.spread);
                if (a.spread > 0 && a.deviation / a.spread > worstRatio) worstRatio = a.deviation / a.spread;
            }
        }
        double peak = 0;
        for (float rate : {22050.0f, 16000.0f, 8000.0f}) {
            const double p = smoother::loudPeakWithoutDamping(isa, rate);
            CHECK(p < smoother::kLoudOutputBound);
            if (!(p <= peak)) peak = p;
        }
        std::printf("%s: largest deviation %.2f spreads, loudest output %.2f\n", fuzzfast::isaName(isa), worstRatio,
                    peak);
    }
    return checkSummary("smoother_test");
}
