// The LV2 plug-in as a host drives it: the built shared object of the bundle, loaded with
// dlopen, ports connected to the host's memory. Control ports act like VST 2.x parameter
// changes between blocks, and a hostile host (odd rates, NaN and infinite audio and
// controls, unconnected ports, in-place buffers, empty runs, many instances, repeated
// loading) gets defined, harmless behaviour.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <limits>
#include <memory>
#include <vector>

#include "effect/plugin_info.h"
#include "lv2/lv2_ports.h"
#include "tests/support/test_sound_support.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class Lv2Library {
public:
    Lv2Library() : handle_(dlopen(VF_LV2_PATH, RTLD_NOW | RTLD_LOCAL)) {
        using Entry = const LV2_Descriptor* (*)(uint32_t);
        if (handle_) {
            if (const auto entry = reinterpret_cast<Entry>(dlsym(handle_, "lv2_descriptor"))) descriptor_ = entry(0);
        }
    }
    ~Lv2Library() {
        if (handle_) dlclose(handle_);
    }
    Lv2Library(const Lv2Library&) = delete;
    Lv2Library& operator=(const Lv2Library&) = delete;

    void* handle() const { return handle_; }
    const LV2_Descriptor* descriptor() const { return descriptor_; }

private:
    void* handle_;
    const LV2_Descriptor* descriptor_ = nullptr;
};

// A port's value for a program's internal value.
float portValueOf(int index, float internal) { return unitFromInternal(index, internal); }

// The VST 2.x effect with the core's quality switch in reach: the reference the quality
// port is held to.
class QualityProbe : public ProbeEffect {
public:
    using FuzzCore::latency;
    using FuzzCore::setQuality;
};

// One instance with its control ports in this object, set to "Normal Fuzz", Standard
// quality; the latency port starts at -1 so that a write shows.
class Instance {
public:
    Instance(const LV2_Descriptor* d, double rate) : d_(d) {
        const LV2_Feature* const features[] = {nullptr};
        handle_ = d_->instantiate(d_, rate, VF_LV2_BUNDLE, features);
        for (int i = 0; i < kNumParams; ++i) controls[i] = portValueOf(i, kFactoryPrograms[0].*kProgramFields[i]);
        if (handle_) {
            for (int i = 0; i < kNumParams; ++i) d_->connect_port(handle_, lv2ports::kFirstControl + i, &controls[i]);
            d_->connect_port(handle_, lv2ports::kQuality, &quality);
            d_->connect_port(handle_, lv2ports::kLatency, &latency);
            d_->activate(handle_);
        }
    }
    ~Instance() {
        if (handle_) {
            d_->deactivate(handle_);
            d_->cleanup(handle_);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    LV2_Handle handle() const { return handle_; }

    void connect(uint32_t port, const float* data) { d_->connect_port(handle_, port, const_cast<float*>(data)); }
    void runOnce(uint32_t frames) { d_->run(handle_, frames); }

    // in0 and in1 (null: unconnected) in blocks of `block` frames, into separate outputs.
    Stereo render(const Signal& in0, const Signal* in1, int block = 64) {
        Stereo out{Signal(in0.size()), Signal(in0.size())};
        for (std::size_t start = 0; start < in0.size(); start += block) {
            const uint32_t frames = static_cast<uint32_t>(std::min<std::size_t>(block, in0.size() - start));
            connect(lv2ports::kInLeft, in0.data() + start);
            connect(lv2ports::kInRight, in1 ? in1->data() + start : nullptr);
            connect(lv2ports::kOutLeft, out.left.data() + start);
            connect(lv2ports::kOutRight, out.right.data() + start);
            runOnce(frames);
        }
        return out;
    }

    float controls[kNumParams] = {};
    float quality = 0.0f;
    float latency = -1.0f;

private:
    const LV2_Descriptor* d_;
    LV2_Handle handle_ = nullptr;
};

class Lv2Plugin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library.handle(), nullptr) << dlerror();
        ASSERT_NE(descriptor(), nullptr);
    }
    const LV2_Descriptor* descriptor() const { return library.descriptor(); }

    Lv2Library library;
    const Signal left = noise(4096, 0.5f, 1), right = noise(4096, 0.25f, 2);
};

TEST_F(Lv2Plugin, OneDescriptorWithThePublishedUri) {
    EXPECT_STREQ(descriptor()->URI, plugininfo::kLv2Uri);
    using Entry = const LV2_Descriptor* (*)(uint32_t);
    const auto entry = reinterpret_cast<Entry>(dlsym(library.handle(), "lv2_descriptor"));
    for (uint32_t index : {1u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(entry(index), nullptr);
    EXPECT_EQ(descriptor()->extension_data("http://lv2plug.in/ns/ext/state#interface"), nullptr);
}

// Program 0's values on the ports give what the VST 2.x effect gives for program 0, bit for
// bit (both run the same core with the same kernel).
TEST_F(Lv2Plugin, DefaultPortValuesSoundLikeTheFirstProgram) {
    for (double rate : {44100.0, 96000.0}) {
        Instance lv2(descriptor(), rate);
        ProbeEffect vst;
        vst.setSampleRate(static_cast<float>(rate));
        EXPECT_EQ(lv2.render(left, &right).left, render(vst, left, &right).left);
        EXPECT_EQ(lv2.render(left, &right).right, render(vst, left, &right).right);
    }
}

// A changed port before a run is the parameter change a VST 2.x host makes before a block;
// unchanged ports change nothing (Delay R. left on does not clear the ring again).
TEST_F(Lv2Plugin, PortChangesActLikeParameterChangesBetweenBlocks) {
    struct Change {
        int block, index;
        float normalised;
    };
    const Change changes[] = {{3, kAmplify, 0.75f}, {5, kMethod, 0.5f},  {9, kDamping, 0.25f}, {12, kLow, 0.25f},
                              {15, kMethod, 1.0f},  {20, kDisEq, 1.0f}, {24, kDelayRight, 0.0f}, {30, kGain, 0.25f},
                              {33, kDelayRight, 1.0f}, {40, kInvertRight, 0.0f}, {44, kHigh, 1.0f}, {50, kDisEq, 0.0f}};
    Instance lv2(descriptor(), 48000.0);
    ProbeEffect vst;
    vst.setSampleRate(48000.0f);
    Signal l0(left.size()), l1(left.size()), r0(left.size()), r1(left.size());
    const int block = 64;
    for (int b = 0; b * block < static_cast<int>(left.size()); ++b) {
        for (const Change& c : changes) {
            if (c.block != b) continue;
            vst.setParameter(c.index, c.normalised);
            lv2.controls[c.index] = portValueOf(c.index, internalFromNormalised(c.index, c.normalised));
        }
        const std::size_t at = static_cast<std::size_t>(b) * block;
        float* in[2] = {const_cast<float*>(left.data() + at), const_cast<float*>(right.data() + at)};
        float* out[2] = {l0.data() + at, r0.data() + at};
        vst.processReplacing(in, out, block);
        lv2.connect(lv2ports::kInLeft, in[0]);
        lv2.connect(lv2ports::kInRight, in[1]);
        lv2.connect(lv2ports::kOutLeft, l1.data() + at);
        lv2.connect(lv2ports::kOutRight, r1.data() + at);
        lv2.runOnce(block);
    }
    EXPECT_EQ(l1, l0);
    EXPECT_EQ(r1, r0);
}

TEST_F(Lv2Plugin, ActivateStartsFromClearedState) {
    Instance used(descriptor(), 44100.0), fresh(descriptor(), 44100.0);
    used.render(left, &right);
    descriptor()->deactivate(used.handle());
    descriptor()->activate(used.handle());
    EXPECT_EQ(used.render(right, &left).left, fresh.render(right, &left).left);
}

TEST_F(Lv2Plugin, InPlaceBuffersGiveTheSameResultAsSeparateOnes) {
    Instance separate(descriptor(), 44100.0), inPlace(descriptor(), 44100.0);
    const Stereo expected = separate.render(left, &right, 100);
    Signal a = left, b = right;
    for (std::size_t start = 0; start < a.size(); start += 100) {
        const uint32_t frames = static_cast<uint32_t>(std::min<std::size_t>(100, a.size() - start));
        inPlace.connect(lv2ports::kInLeft, a.data() + start);
        inPlace.connect(lv2ports::kInRight, b.data() + start);
        inPlace.connect(lv2ports::kOutLeft, a.data() + start);
        inPlace.connect(lv2ports::kOutRight, b.data() + start);
        inPlace.runOnce(frames);
    }
    EXPECT_EQ(a, expected.left);
    EXPECT_EQ(b, expected.right);
}

TEST_F(Lv2Plugin, EmptyRunsAndUnconnectedPortsAreHarmless) {
    Instance bare(descriptor(), 44100.0);
    for (uint32_t port = 0; port < lv2ports::kNumPorts; ++port) bare.connect(port, nullptr);
    bare.connect(lv2ports::kNumPorts, left.data());  // no such port: ignored
    bare.runOnce(0);
    bare.runOnce(64);  // nothing connected: nothing to write
    float quality = 1.0f;
    bare.connect(lv2ports::kQuality, &quality);
    bare.runOnce(64);  // the quality mode with no audio and nowhere to report the latency

    // Outputs only: silence goes in; an empty run writes nothing.
    Signal l(64, 7.0f), r(64, 7.0f);
    bare.connect(lv2ports::kOutLeft, l.data());
    bare.connect(lv2ports::kOutRight, r.data());
    bare.runOnce(0);
    EXPECT_EQ(l, Signal(64, 7.0f));
    bare.runOnce(64);
    EXPECT_TRUE(allFinite(l) && allFinite(r));
    EXPECT_LT(maxAbs(l), 0.5);

    // One input connected, whichever: the network is fed from it alone.
    Instance leftOnly(descriptor(), 44100.0), rightOnly(descriptor(), 44100.0);
    const Stereo a = leftOnly.render(left, nullptr);
    Stereo b{Signal(left.size()), Signal(left.size())};
    rightOnly.connect(lv2ports::kInLeft, nullptr);
    rightOnly.connect(lv2ports::kInRight, left.data());
    rightOnly.connect(lv2ports::kOutLeft, b.left.data());
    rightOnly.connect(lv2ports::kOutRight, b.right.data());
    rightOnly.runOnce(static_cast<uint32_t>(left.size()));
    EXPECT_EQ(a.left, b.left);
}

// Any rate: the same validation as the VST 2.x build's, and loud input at Damping 0 (the
// smoother's worst case) stays finite and within the hostile-host bound.
TEST_F(Lv2Plugin, AnySampleRateGivesAWorkingInstance) {
    const double rates[] = {0.0, -1.0, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, 1e12, 1e-300, 1.0, 100.0,
                            8000.0, 22050.0, 192000.0};
    const Signal loud = noise(8000, 1.0f, 3);
    for (double rate : rates) {
        SCOPED_TRACE(rate);
        Instance lv2(descriptor(), rate);
        ASSERT_NE(lv2.handle(), nullptr);
        lv2.controls[kDamping] = 0.0f;
        const Stereo out = lv2.render(loud, &loud, 256);
        EXPECT_TRUE(allFinite(out.left) && allFinite(out.right));
        EXPECT_LT(maxAbs(out.left), 12.0);
    }
}

TEST_F(Lv2Plugin, NonFiniteAudioIsForgottenAfterOneRun) {
    for (float bad : {kNaN, kInf, -kInf, 3e38f}) {
        SCOPED_TRACE(bad);
        Instance lv2(descriptor(), 44100.0);
        Signal poisoned = noise(64, 0.5f, 4);
        poisoned[10] = bad;
        lv2.render(poisoned, &poisoned);
        const Stereo after = lv2.render(left, &right);
        EXPECT_TRUE(allFinite(after.left) && allFinite(after.right));
    }
}

TEST_F(Lv2Plugin, NonFiniteAndOutOfRangeControlsKeepTheOutputFinite) {
    const float values[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, -100.0f, 1000.0f, 0.3f};
    const Signal loud = concat(noise(2000, 1.0f, 5), Signal(500, 0.0f));
    for (int index = 0; index < kNumParams; ++index) {
        for (float value : values) {
            SCOPED_TRACE(testing::Message() << kParameterInfo[index].symbol << " = " << value);
            Instance lv2(descriptor(), 44100.0);
            lv2.controls[index] = value;
            const Stereo out = lv2.render(loud, &loud);
            ASSERT_TRUE(allFinite(out.left) && allFinite(out.right));
            lv2.controls[index] = portValueOf(index, kFactoryPrograms[0].*kProgramFields[index]);
            EXPECT_TRUE(allFinite(lv2.render(left, &right).left));
        }
    }
}

// The quality port as hosts may set it: 1 (or what rounds to it) is the quality mode, every
// other value the standard mode; the latency port says which, after every run.
TEST_F(Lv2Plugin, QualityPortSelectsTheModeAndTheLatencyPortReportsIt) {
    const struct {
        float value;
        bool on;
    } cases[] = {{0.0f, false}, {1.0f, true},   {0.5f, true},    {0.49f, false}, {1.01f, false},
                 {2.0f, false}, {-1.0f, false}, {1e30f, false},  {-1e30f, false}, {kNaN, false},
                 {kInf, false}, {-kInf, false}, {std::numeric_limits<float>::denorm_min(), false}};
    const int expected[] = {0, fuzzq::kLatency};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Instance lv2(descriptor(), 48000.0);
        lv2.quality = c.value;
        lv2.runOnce(0);  // nothing connected but the controls: the latency is still written
        EXPECT_EQ(lv2.latency, expected[c.on]);
        QualityProbe vst;
        vst.setSampleRate(48000.0f);
        vst.setQuality(c.on);
        Stereo reference{Signal(left.size()), Signal(left.size())};
        for (std::size_t start = 0; start < left.size(); start += 64) {
            float* in[2] = {const_cast<float*>(left.data() + start), const_cast<float*>(right.data() + start)};
            float* out[2] = {reference.left.data() + start, reference.right.data() + start};
            vst.processReplacing(in, out, 64);
        }
        const Stereo out = lv2.render(left, &right);
        EXPECT_EQ(out.left, reference.left);
        EXPECT_EQ(out.right, reference.right);
        EXPECT_EQ(lv2.latency, expected[c.on]);
    }
}

// Switching while running: each run's latency is the mode just asked for, and the output
// fades between the modes as the core's own switch makes it (bit for bit the VST 2.x effect
// switched between the same blocks). Any value that reads as Standard switches High off; an
// unconnected quality port keeps the mode.
TEST_F(Lv2Plugin, QualitySwitchesWhileRunningAsTheCoreDoes) {
    const Signal in = noise(48000, 0.5f, 8);
    const int block = 100;
    const float kStandardValues[] = {0.0f, kNaN, -1.0f, 2.0f, kInf};  // switch a running High off
    for (double rate : {44100.0, 96000.0}) {
        SCOPED_TRACE(rate);
        Instance lv2(descriptor(), rate);
        QualityProbe vst;
        vst.setSampleRate(static_cast<float>(rate));
        Signal lv2Out(in.size()), vstOut(in.size()), right(in.size());
        bool on = false;
        for (std::size_t start = 0, b = 0; start < in.size(); start += block, ++b) {
            if (b % 37 == 5 || b % 37 == 30 || b == 200 || b == 201) on = !on;  // held; 201 undoes 200 mid-fade
            if (b == 100) lv2.connect(lv2ports::kQuality, nullptr);
            if (b == 150) lv2.connect(lv2ports::kQuality, &lv2.quality);
            if (b < 100 || b >= 150) lv2.quality = on ? 1.0f : kStandardValues[b % 5];
            else on = vst.latency() != 0;  // disconnected: the mode stays as it was
            vst.setQuality(on);
            float* vin[2] = {const_cast<float*>(in.data() + start), nullptr};
            float* vout[2] = {vstOut.data() + start, right.data() + start};
            vst.processReplacing(vin, vout, block);
            lv2.connect(lv2ports::kInLeft, in.data() + start);
            lv2.connect(lv2ports::kInRight, nullptr);
            lv2.connect(lv2ports::kOutLeft, lv2Out.data() + start);
            lv2.connect(lv2ports::kOutRight, right.data() + start);
            lv2.runOnce(block);
            ASSERT_EQ(lv2.latency, on ? fuzzq::kLatency : 0) << "block " << b;
        }
        EXPECT_EQ(lv2Out, vstOut);
        EXPECT_TRUE(allFinite(lv2Out));
        EXPECT_LT(maxAbs(lv2Out), 12.0);
    }
}

TEST_F(Lv2Plugin, ManyInstancesAtOnceAreIndependent) {
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < 64; ++i) instances.push_back(std::make_unique<Instance>(descriptor(), 44100.0 + i % 2));
    instances[5]->controls[kAmplify] = 100.0f;
    const Signal expected = Instance(descriptor(), 44100.0).render(left, &right).left;
    for (int i = 0; i < 64; ++i) {
        const Signal out = instances[i]->render(left, &right).left;
        if (i == 5) {
            EXPECT_NE(out, expected);
        } else if (i % 2 == 0) {
            EXPECT_EQ(out, expected) << "instance " << i;
        }
    }
}

TEST(Lv2Library, LoadsAndUnloadsRepeatedly) {
    for (int cycle = 0; cycle < 20; ++cycle) {
        Lv2Library library;
        ASSERT_NE(library.descriptor(), nullptr) << dlerror();
        Instance lv2(library.descriptor(), 48000.0);
        const Signal in = noise(256, 0.5f, 6);
        EXPECT_TRUE(allFinite(lv2.render(in, &in).left));
    }
    EXPECT_EQ(dlopen(VF_LV2_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
