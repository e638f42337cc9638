// The band smoother keeps the formula's response wherever the formula is stable, and stays
// bounded where it is not, on the plain path and on every kernel.
#include <gtest/gtest.h>

#include "tests/support/smoother_check.h"

namespace {

using fuzzfast::Isa;

std::vector<Isa> runnableIsas() {
    std::vector<Isa> isas;
    for (Isa isa : fuzzfast::kIsas)
        if (fuzzfast::kernelFor(isa) && fuzzfast::cpuRuns(isa)) isas.push_back(isa);
    return isas;
}

// At 22.05 kHz seven factory programs have 1 < k < 1.5, where the old limit of 1 changed
// their sound; at 32 kHz all have k < 1.
TEST(Smoother, FactoryProgramsFollowTheUnlimitedFormulaAtLowRates) {
    for (Isa isa : runnableIsas()) {
        for (float rate : {22050.0f, 32000.0f}) {
            for (int program = 0; program < kNumFactoryPrograms; ++program) {
                SCOPED_TRACE(testing::Message() << fuzzfast::isaName(isa) << ", " << kFactoryPrograms[program].name
                                                << " at " << rate << " Hz");
                const smoother::Agreement a = smoother::agreement(isa, program, rate);
                EXPECT_LT(a.largestStep, fuzzdsp::kMaxSmoothStep);
                if (isa == Isa::scalar) {
                    EXPECT_EQ(a.deviation, 0.0);
                }
                EXPECT_TRUE(a.within()) << "deviation " << a.deviation << ", spread " << a.spread;
            }
        }
    }
    // The case that the old limit changed: k of "Normal Fuzz" at 22.05 kHz lies above 1.
    EXPECT_GT(smoother::agreement(Isa::scalar, 0, 22050.0f).largestStep, 1.2f);
}

TEST(Smoother, NoDampingAtLowRatesStaysBounded) {
    for (Isa isa : runnableIsas()) {
        for (float rate : {22050.0f, 16000.0f, 8000.0f}) {
            SCOPED_TRACE(testing::Message() << fuzzfast::isaName(isa) << " at " << rate << " Hz");
            EXPECT_LT(smoother::loudPeakWithoutDamping(isa, rate), smoother::kLoudOutputBound);
        }
    }
}

}  // namespace
