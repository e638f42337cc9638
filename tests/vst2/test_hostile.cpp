// The plug-in binary under a hostile host: every text query into buffers of exactly the
// interface's sizes at extreme parameter values, odd and empty blocks, in-place buffers, a
// missing second input, many instances at once, and the library loaded and unloaded many
// times. Everything goes through the built shared object and its entry point.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/hostile_host.h"

namespace {

using hostile::GuardedText;

// The exported entry point takes the host callback and returns the new effect's record.
typedef AEffect* (*EntryPoint)(audioMasterCallback);

// The built plug-in, loaded as a host loads it.
class PluginLibrary {
public:
    // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps the
    // plug-in's symbols out of the global namespace. Only VSTPluginMain is looked up.
    PluginLibrary() : handle_(dlopen(VF_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_) entry_ = reinterpret_cast<EntryPoint>(dlsym(handle_, "VSTPluginMain"));
    }
    // Unloads the library; every effect opened through it must already be closed.
    ~PluginLibrary() {
        if (handle_) dlclose(handle_);
    }
    // Not copyable, so two objects can never dlclose the same handle.
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool loaded() const { return entry_ != nullptr; }
    // Each call creates a new instance with versionOnlyHost as its host; it returns null when the
    // entry point was not found.
    AEffect* open() const { return entry_ ? entry_(hostile::versionOnlyHost) : nullptr; }

private:
    void* handle_;
    EntryPoint entry_ = nullptr;
};

// Fills in the dispatcher arguments that most queries leave at zero.
VstIntPtr call(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
               float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// effClose must answer 1; after it the record may no longer be used.
void closeEffect(AEffect* e) { EXPECT_EQ(call(e, effClose), 1); }

class HostileHost : public ::testing::Test {
protected:
    // Each test gets its own load of the library and a fresh instance; an ASSERT failing here
    // keeps the test body from running, and dlerror tells why loading failed.
    void SetUp() override {
        ASSERT_TRUE(library.loaded()) << dlerror();
        effect = library.open();
        ASSERT_NE(effect, nullptr);
    }
    // Closes only when SetUp got as far as opening an instance.
    void TearDown() override {
        if (effect) closeEffect(effect);
    }

    // Hands the plug-in a guarded buffer of exactly size bytes, checks that it wrote nothing past
    // size and left a terminator, and returns the text for content checks.
    std::string text(VstInt32 opcode, VstInt32 index, std::size_t size) {
        GuardedText buffer(size);
        call(effect, opcode, index, 0, buffer.data());
        EXPECT_TRUE(buffer.guardIntact()) << "opcode " << opcode << " index " << index << " wrote past " << size;
        EXPECT_TRUE(buffer.terminated()) << "opcode " << opcode << " index " << index << " left no terminator";
        return buffer.text();
    }

    PluginLibrary library;
    AEffect* effect = nullptr;
};

// --- Texts -------------------------------------------------------------------------------

TEST_F(HostileHost, ParameterTextsFitTheirBuffersAtEveryExtremeValue) {
    // Every parameter at every value from extremeValues, with all three texts queried after each
    // set; names and displays must not be empty, while labels may be.
    for (VstInt32 index = 0; index < effect->numParams; ++index) {
        for (float value : hostile::extremeValues()) {
            effect->setParameter(effect, index, value);
            SCOPED_TRACE("parameter " + std::to_string(index) + " = " + std::to_string(value));
            EXPECT_FALSE(text(effGetParamName, index, hostile::kParamTextSize).empty());
            text(effGetParamLabel, index, hostile::kParamTextSize);
            EXPECT_FALSE(text(effGetParamDisplay, index, hostile::kParamTextSize).empty());
        }
    }
}

// For each index from hostileIndexes, every text must read "---", a set must be ignored and a get
// must answer 0.
TEST_F(HostileHost, ParameterTextsOfIndexesOutOfRangeFit) {
    for (VstInt32 index : hostile::hostileIndexes(effect->numParams)) {
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay})
            EXPECT_EQ(text(opcode, index, hostile::kParamTextSize), "---") << "opcode " << opcode;
        effect->setParameter(effect, index, 1.0f);
        EXPECT_EQ(effect->getParameter(effect, index), 0.0f);
    }
}

// Out-of-range indexes come first, then every valid one; even after effSetProgram with a bad
// index, the current program's name must not be empty.
TEST_F(HostileHost, ProgramNamesFitForEveryIndex) {
    std::vector<VstInt32> indexes = hostile::hostileIndexes(effect->numPrograms);
    for (VstInt32 p = 0; p < effect->numPrograms; ++p) indexes.push_back(p);
    for (VstInt32 index : indexes) {
        SCOPED_TRACE("program " + std::to_string(index));
        call(effect, effSetProgram, 0, index);
        EXPECT_FALSE(text(effGetProgramName, 0, hostile::kProgramNameSize).empty());

        GuardedText indexed(hostile::kProgramNameSize);
        // The indexed query answers 1 only for valid indexes; for the others the buffer must keep
        // its fill, which the test reads as kProgramNameSize - 1 '#' characters.
        const VstIntPtr found = call(effect, effGetProgramNameIndexed, index, 0, indexed.data());
        EXPECT_TRUE(indexed.valid());
        const bool inRange = index >= 0 && index < effect->numPrograms;
        EXPECT_EQ(found, inRange ? 1 : 0);
        if (!inRange) {
            EXPECT_EQ(indexed.text(), std::string(hostile::kProgramNameSize - 1, '#')) << "touched";
        }
    }
}

// A 200-character name must be stored cut to kProgramNameSize - 1 characters, the longest that
// leaves room for the terminator.
TEST_F(HostileHost, OverlongProgramNameIsCutToTheInterfaceLimit) {
    std::string name(200, 'N');
    call(effect, effSetProgramName, 0, 0, &name[0]);
    EXPECT_EQ(text(effGetProgramName, 0, hostile::kProgramNameSize), std::string(hostile::kProgramNameSize - 1, 'N'));
}

// Each identity query gets a buffer of the size the interface gives it.
TEST_F(HostileHost, IdentityTextsFitTheirBuffers) {
    EXPECT_EQ(text(effGetEffectName, 0, hostile::kEffectNameSize), "Velquard Fuzz");
    EXPECT_EQ(text(effGetVendorString, 0, hostile::kVendorTextSize), "Velquard Software");
    EXPECT_EQ(text(effGetProductString, 0, hostile::kVendorTextSize), "Velquard Fuzz");
}

// --- Blocks and buffers ------------------------------------------------------------------

constexpr std::size_t kSignalFrames = 4096;
// The method parameter, set after the absurd block in the test further below.
constexpr VstInt32 kMethodIndex = 9;

// The two output channels of one rendering.
struct Render {
    std::vector<float> left, right;
};

class HostileAudio : public HostileHost, public ::testing::WithParamInterface<int> {
protected:
    // Each test runs on the program given as its parameter, with a fresh test signal of
    // kSignalFrames frames.
    void SetUp() override {
        HostileHost::SetUp();
        call(effect, effSetProgram, 0, GetParam());
        hostile::testSignal(inLeft, inRight, kSignalFrames);
    }

    // A fresh instance with the same program, rendered in one block: the reference.
    Render reference(std::size_t blockSize = kSignalFrames) {
        // A separate instance, so the reference cannot be affected by whatever the test has done
        // to effect; blockSize goes to renderReplacing as the block length.
        AEffect* other = library.open();
        call(other, effSetProgram, 0, GetParam());
        Render r;
        hostile::renderReplacing(other, inLeft, inRight, r.left, r.right, blockSize);
        closeEffect(other);
        return r;
    }

    std::vector<float> inLeft, inRight;
};

// Normal Fuzz, Plastic Fuzz (chained bands), Mono Fuzz (no delay, no inversion), Blackout.
INSTANTIATE_TEST_SUITE_P(Programs, HostileAudio, ::testing::Values(0, 2, 3, 4));

// Block sizes of 1, 7 and 513 do not divide 4096, so block ends fall at odd frames, and the
// outputs must match bit for bit, with no state lost or reset between blocks. The reference must
// be finite and audible first, or equality would prove nothing.
TEST_P(HostileAudio, OddAndSingleFrameBlocksGiveTheSameOutputAsOneBlock) {
    const Render whole = reference();
    ASSERT_TRUE(hostile::allFinite(whole.left) && hostile::allFinite(whole.right));
    ASSERT_GT(hostile::peak(whole.left), 0.01f) << "the reference is silent";
    for (std::size_t blockSize : {std::size_t{1}, std::size_t{7}, std::size_t{513}}) {
        const Render chunked = reference(blockSize);
        EXPECT_EQ(chunked.left, whole.left) << "block size " << blockSize;
        EXPECT_EQ(chunked.right, whole.right) << "block size " << blockSize;
    }
}

// Zero and negative frame counts through both process entries must write nothing, and a full block
// afterwards must equal a fresh instance's output, which shows the filter state was left
// unchanged.
TEST_P(HostileAudio, EmptyAndNegativeBlocksTouchNothing) {
    const Render expected = reference();
    std::vector<float> a(inLeft), b(inRight), outLeft(kSignalFrames, 7.0f), outRight(kSignalFrames, 7.0f);
    float* inputs[2] = {a.data(), b.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    for (VstInt32 frames : {0, -1, -4096}) {
        effect->processReplacing(effect, inputs, outputs, frames);
        effect->process(effect, inputs, outputs, frames);
    }
    EXPECT_EQ(outLeft, std::vector<float>(kSignalFrames, 7.0f));
    EXPECT_EQ(outRight, std::vector<float>(kSignalFrames, 7.0f));
    effect->processReplacing(effect, inputs, outputs, static_cast<VstInt32>(kSignalFrames));
    EXPECT_EQ(outLeft, expected.left) << "empty blocks changed the state";
    EXPECT_EQ(outRight, expected.right);
}

// The same arrays serve as inputs and outputs, so each input sample must be read before it is
// overwritten.
TEST_P(HostileAudio, InPlaceReplacingEqualsSeparateBuffers) {
    const Render expected = reference();
    std::vector<float> left(inLeft), right(inRight);
    float* channels[2] = {left.data(), right.data()};
    effect->processReplacing(effect, channels, channels, static_cast<VstInt32>(kSignalFrames));
    EXPECT_EQ(left, expected.left);
    EXPECT_EQ(right, expected.right);
}

// The accumulating call adds its output to what the buffer already holds, so in place every frame
// must equal the input plus a fresh instance's replacing output, compared exactly.
TEST_P(HostileAudio, InPlaceAccumulatingAddsToTheInput) {
    const Render effectOnly = reference();
    std::vector<float> left(inLeft), right(inRight);
    float* channels[2] = {left.data(), right.data()};
    effect->process(effect, channels, channels, static_cast<VstInt32>(kSignalFrames));
    for (std::size_t n = 0; n < kSignalFrames; ++n) {
        ASSERT_EQ(left[n], inLeft[n] + effectOnly.left[n]) << "frame " << n;
        ASSERT_EQ(right[n], inRight[n] + effectOnly.right[n]) << "frame " << n;
    }
}

// The reference is rendered with a silent right channel, and a null second input pointer must give
// the same output as those zeros.
TEST_P(HostileAudio, MissingSecondInputEqualsSilentSecondInput) {
    inRight.assign(kSignalFrames, 0.0f);
    const Render expected = reference();
    std::vector<float> a(inLeft), outLeft(kSignalFrames), outRight(kSignalFrames);
    float* inputs[2] = {a.data(), nullptr};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    effect->processReplacing(effect, inputs, outputs, static_cast<VstInt32>(kSignalFrames));
    EXPECT_EQ(outLeft, expected.left);
    EXPECT_EQ(outRight, expected.right);

    // In place on the one input there is.
    AEffect* other = library.open();
    // A fresh instance, where left is both the only input and the first output.
    call(other, effSetProgram, 0, GetParam());
    std::vector<float> left(inLeft), right(kSignalFrames);
    float* inPlaceInputs[2] = {left.data(), nullptr};
    float* inPlaceOutputs[2] = {left.data(), right.data()};
    other->processReplacing(other, inPlaceInputs, inPlaceOutputs, static_cast<VstInt32>(kSignalFrames));
    EXPECT_EQ(left, expected.left);
    EXPECT_EQ(right, expected.right);
    closeEffect(other);
}

// A block of absurd but finite input (samples near the float limit) may leave the filter
// memory finite but huge; ordinary input afterwards must not turn into NaN output later
// (found by the fuzz target). One block of grace, as the effect recovers at block end.
TEST_P(HostileAudio, AbsurdFiniteInputDoesNotPoisonLaterBlocks) {
    // Left and right pairs at or near the float limit, with opposite signs, and some whose sums
    // overflow.
    const float max = std::numeric_limits<float>::max();
    const struct {
        float first, second;
    } absurd[] = {{2.0f, -max}, {max, max}, {-max, 0.0f}, {1e30f, -1e30f}, {max / 4, max / 4}};
    // -1.0 keeps the program's own method, and 1.0 sets the method parameter after the absurd
    // block.
    for (float methodAfter : {-1.0f, 1.0f}) {  // the program's own method, or Plastique (chained)
        for (const auto& a : absurd) {
            SCOPED_TRACE("input " + std::to_string(a.first) + " + " + std::to_string(a.second) +
                         ", method after " + std::to_string(methodAfter));
            // The program is reset before each case, and the 476-frame absurd block is processed
            // in place.
            call(effect, effSetProgram, 0, GetParam());
            std::vector<float> left(476, a.first), right(476, a.second);
            float* channels[2] = {left.data(), right.data()};
            effect->processReplacing(effect, channels, channels, 476);
            if (methodAfter >= 0.0f) effect->setParameter(effect, kMethodIndex, methodAfter);

            std::vector<float> one = {0.25f}, silent = {0.0f};
            float* graceIn[2] = {one.data(), silent.data()};
            // One accumulating frame, in place, is the grace allowed before the ordinary signal.
            effect->process(effect, graceIn, graceIn, 1);

            std::vector<float> outLeft(1795), outRight(1795), inLeft2, inRight2;
            hostile::testSignal(inLeft2, inRight2, 1795);
            float* inputs[2] = {inLeft2.data(), inRight2.data()};
            float* outputs[2] = {outLeft.data(), outRight.data()};
            // 1795 frames of ordinary signal must then give only finite samples.
            effect->processReplacing(effect, inputs, outputs, 1795);
            EXPECT_TRUE(hostile::allFinite(outLeft) && hostile::allFinite(outRight));
        }
    }
}

// --- Instances and the library -----------------------------------------------------------

TEST(HostileInstances, SixtyFourInstancesAtOnceRunIndependently) {
    // One library load shared by all 64 instances, and each instance must get an object of its
    // own.
    PluginLibrary library;
    ASSERT_TRUE(library.loaded()) << dlerror();
    constexpr int kInstances = 64;
    constexpr std::size_t kFrames = 1024, kBlock = 256;
    std::vector<float> inLeft, inRight;
    hostile::testSignal(inLeft, inRight, kFrames);

    std::vector<AEffect*> effects;
    for (int i = 0; i < kInstances; ++i) {
        effects.push_back(library.open());
        ASSERT_NE(effects.back(), nullptr) << "instance " << i;
        // Instance i gets program i modulo the program count.
        call(effects.back(), effSetProgram, 0, i % effects.back()->numPrograms);
    }
    // Every pair is compared, so no two records may share an object.
    for (int i = 0; i < kInstances; ++i)
        for (int j = 0; j < i; ++j) ASSERT_NE(effects[i]->object, effects[j]->object);

    // Interleaved blocks, as a host runs many tracks.
    std::vector<Render> outputs(kInstances, Render{std::vector<float>(kFrames), std::vector<float>(kFrames)});
    // Blocks of 256 frames, with all instances interleaved within each block and each one writing
    // at its offset into its own output.
    for (std::size_t start = 0; start < kFrames; start += kBlock) {
        for (int i = 0; i < kInstances; ++i) {
            std::vector<float> a(inLeft.begin() + start, inLeft.begin() + start + kBlock);
            std::vector<float> b(inRight.begin() + start, inRight.begin() + start + kBlock);
            float* inputs[2] = {a.data(), b.data()};
            float* out[2] = {outputs[i].left.data() + start, outputs[i].right.data() + start};
            effects[i]->processReplacing(effects[i], inputs, out, static_cast<VstInt32>(kBlock));
        }
    }
    for (int i = 0; i < kInstances; ++i) closeEffect(effects[i]);

    // Pairs instance i with program i % 9, which matches the setup when numPrograms is 9; one lone
    // instance per program, rendered in the same 256-frame blocks, must match every instance that
    // ran that program.
    for (int program = 0; program < 9; ++program) {  // each against an instance of its own
        AEffect* alone = library.open();
        call(alone, effSetProgram, 0, program);
        Render expected;
        hostile::renderReplacing(alone, inLeft, inRight, expected.left, expected.right, kBlock);
        closeEffect(alone);
        for (int i = program; i < kInstances; i += 9) {
            EXPECT_EQ(outputs[i].left, expected.left) << "instance " << i;
            EXPECT_EQ(outputs[i].right, expected.right) << "instance " << i;
        }
    }
}

// Each of the 100 cycles loads the library, opens an instance, renders 512 frames in blocks of
// 128, closes and unloads; every render must equal the first, so no state may survive an unload.
TEST(HostileLibrary, LoadsAndUnloadsManyTimes) {
    constexpr int kCycles = 100;
    std::vector<float> inLeft, inRight;
    hostile::testSignal(inLeft, inRight, 512);
    Render first;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        void* handle = dlopen(VF_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << "cycle " << cycle << ": " << dlerror();
        auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        AEffect* effect = entry(hostile::versionOnlyHost);
        ASSERT_NE(effect, nullptr) << "cycle " << cycle;
        Render r;
        hostile::renderReplacing(effect, inLeft, inRight, r.left, r.right, 128);
        closeEffect(effect);
        // dlclose returns 0 on success.
        ASSERT_EQ(dlclose(handle), 0) << dlerror();
        if (cycle == 0) first = r;
        ASSERT_EQ(r.left, first.left) << "cycle " << cycle << " sounds different: state outlived the library";
        ASSERT_EQ(r.right, first.right) << "cycle " << cycle;
    }
    // Unloaded for real: nothing in the library keeps itself loaded.
    EXPECT_EQ(dlopen(VF_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
