// The golden outputs in tests/golden: the effect in this process and the Linux library
// through its entry point render the same scenarios as the committed files (the Windows
// DLLs are compared with them by tests/vst2/wine/sound_test.cpp), and the tolerance between
// builds is checked against the spread it is derived from. With VF_WRITE_GOLDEN set, the
// in-process test writes the files instead of comparing.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

#include "tests/support/golden_render.h"
#include "tests/support/test_sound_support.h"

namespace {

std::string goldenPath(float rate) { return std::string(VF_SOURCE_DIR) + "/tests/golden/" + golden::fileName(rate); }

AEffect* createInProcess() { return (new ProbeEffect)->getAeffect(); }

AEffect* createDoublePrecision() {
    ProbeEffect* effect = new ProbeEffect;
    effect->doublePrecision = true;
    return effect->getAeffect();
}

// The plain scalar path with single-precision intermediates (the effect itself runs a
// vector kernel): the path whose spread against double precision the tolerances come from.
class ScalarSingleEffect : public ProbeEffect {
public:
    void process(float** inputs, float** outputs, VstInt32 frames) override {
        if (frames > 0) performRequestedClears();  // as the start of a block does
        fuzzdsp::runBlock<float, fuzzdsp::Output::add>(network(), sampleRate, inputs[0], inputs[1], outputs[0],
                                                       outputs[1], frames);
    }
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override {
        if (frames > 0) performRequestedClears();  // as the start of a block does
        fuzzdsp::runBlock<float, fuzzdsp::Output::replace>(network(), sampleRate, inputs[0], inputs[1], outputs[0],
                                                           outputs[1], frames);
    }
};

AEffect* createScalarSingle() { return (new ScalarSingleEffect)->getAeffect(); }

void expectMatchesGolden(const std::vector<float>& rendered, int rateIndex) {
    const float rate = golden::kRates[rateIndex];
    SCOPED_TRACE(golden::fileName(rate));
    const std::vector<float> expected = golden::readFile(goldenPath(rate));
    ASSERT_EQ(expected.size(), golden::fullSize()) << "missing or short golden file " << goldenPath(rate);
    ASSERT_EQ(rendered.size(), golden::fullSize());
    for (int scenario = 0; scenario < golden::kScenarios; ++scenario) {
        const golden::Comparison c = golden::compareScenario(rendered, expected, scenario);
        EXPECT_TRUE(c.finite) << "scenario " << scenario;
        EXPECT_LE(c.maxDiff, golden::toleranceFor(rateIndex, scenario))
            << "scenario " << scenario << ", frame " << c.worstFrame;
    }
}

TEST(SoundGolden, InProcessEffectMatchesTheGoldenFiles) {
    const bool write = std::getenv("VF_WRITE_GOLDEN") != nullptr;
    for (int r = 0; r < golden::kNumRates; ++r) {
        const std::vector<float> rendered = golden::renderAll(createInProcess, golden::kRates[r]);
        ASSERT_EQ(rendered.size(), golden::fullSize());
        EXPECT_TRUE(allFinite(rendered));
        EXPECT_GT(maxAbs(rendered), 0.1);
        const std::string path = goldenPath(golden::kRates[r]);
        if (write) ASSERT_TRUE(golden::writeFile(path, rendered)) << path;
        else expectMatchesGolden(rendered, r);
    }
}

TEST(SoundGolden, LinuxLibraryMatchesTheGoldenFiles) {
    void* library = dlopen(VF_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Entry = AEffect* (*)(audioMasterCallback);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "main"));
    ASSERT_NE(entry, nullptr);
    for (int r = 0; r < golden::kNumRates; ++r)
        expectMatchesGolden(golden::renderAll([&] { return entry(golden::hostCallback); }, golden::kRates[r]), r);
    dlclose(library);
}

// Single against double-precision intermediates of the scalar path, over the golden scenarios:
// the spread that justifies the tolerance between builds. The tolerance covers it and is at
// most four times larger.
TEST(SoundGolden, ToleranceIsTheMeasuredSpread) {
    for (int r = 0; r < golden::kNumRates; ++r) {
        const std::vector<float> single = golden::renderAll(createScalarSingle, golden::kRates[r]);
        const std::vector<float> reference = golden::renderAll(createDoublePrecision, golden::kRates[r]);
        ASSERT_EQ(single.size(), golden::fullSize());
        ASSERT_EQ(reference.size(), golden::fullSize());
        for (int scenario = 0; scenario < golden::kScenarios; ++scenario) {
            SCOPED_TRACE(testing::Message() << golden::kRates[r] << " Hz, scenario " << scenario);
            const golden::Comparison spread = golden::compareScenario(single, reference, scenario);
            EXPECT_TRUE(spread.finite);
            EXPECT_LE(spread.maxDiff, golden::toleranceFor(r, scenario));
            EXPECT_GE(spread.maxDiff, golden::toleranceFor(r, scenario) / 4);
        }
    }
}

}  // namespace
