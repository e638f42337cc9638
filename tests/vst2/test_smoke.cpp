/*
 * Builds a FuzzEffect without a host callback and checks it reports ten parameters.
 */
#include <gtest/gtest.h>

#include "vst2/fuzz_effect.h"

TEST(Smoke, Constructs) {
    FuzzEffect effect(nullptr);
    EXPECT_EQ(effect.getAeffect()->numParams, 10);
}
