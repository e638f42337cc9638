// The Windows DLL (argv[1]) renders the golden scenarios through its exported "main" and
// must match the golden files that the native build made, within the tolerance that
// tests/support/golden_render.h derives for each rate and scenario.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/support/check.h"
#include "tests/support/golden_render.h"

namespace {

// The source tree's Unix path, as Wine sees it.
std::string goldenPath(float rate) {
    const std::string dir = std::string(VF_SOURCE_DIR) + "/tests/golden/";
    return (dir[0] == '/' ? "Z:" + dir : dir) + golden::fileName(rate);
}

using Entry = AEffect*(VST_CALL*)(audioMasterCallback);

void checkRate(Entry entry, int rateIndex) {
    const float rate = golden::kRates[rateIndex];
    const std::vector<float> expected = golden::readFile(goldenPath(rate));
    CHECK(expected.size() == golden::fullSize());
    const std::vector<float> rendered = golden::renderAll([&] { return entry(golden::hostCallback); }, rate);
    CHECK(rendered.size() == golden::fullSize());
    if (expected.size() != golden::fullSize() || rendered.size() != golden::fullSize()) return;

    double largest = 0;
    for (int scenario = 0; scenario < golden::kScenarios; ++scenario) {
        const golden::Comparison c = golden::compareScenario(rendered, expected, scenario);
        CHECK(c.finite);
        CHECK(c.maxDiff <= golden::toleranceFor(rateIndex, scenario));
        if (c.maxDiff > golden::toleranceFor(rateIndex, scenario))
            std::fprintf(stderr, "%s scenario %d frame %d: difference %g\n", golden::fileName(rate).c_str(), scenario,
                         c.worstFrame, c.maxDiff);
        if (c.maxDiff > largest) largest = c.maxDiff;
    }
    std::printf("%s: largest difference %g\n", golden::fileName(rate).c_str(), largest);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sound_test PLUGIN.dll\n");
        return 2;
    }
    HMODULE module = LoadLibraryA(argv[1]);
    CHECK(module != nullptr);
    if (!module) return checkSummary("sound_test");
    const Entry entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "main")));
    CHECK(entry != nullptr);
    if (entry) {
        for (int r = 0; r < golden::kNumRates; ++r) checkRate(entry, r);
    }
    FreeLibrary(module);
    return checkSummary("sound_test");
}
