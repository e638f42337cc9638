// The CLAP plug-in (argv[1]) in a host of our own, natively and under Wine, with the VST 2.x
// build of the same effect (argv[2]) as the reference for its sound: the entry and factory
// rules, descriptor, audio ports, parameters and their texts, events at sample offsets,
// state round trips and hostile state data, rates, reset, non-finite audio, empty and
// in-place blocks, many instances and repeated loading.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <atomic>
#include <thread>

#include "tests/support/stress_support.h"
#endif

#include "tests/clap/clap_test_host.h"
#include "tests/support/vst_reference.h"
#include "effect/fuzz_params.h"
#include "effect/plugin_state.h"
#include "tests/support/golden_render.h"
#include "tests/support/state_bytes.h"
#include "tests/support/check.h"

namespace {

using claptest::Host;
using claptest::InputEvents;
using claptest::Instance;
using claptest::OutputEvents;
using claptest::Stereo;

// Set from argv in main before any test runs; each test opens its own library from it.
const char* gClapPath = nullptr;
// The reference build's path; every VstReference in the tests loads it afresh.
const char* gVstPath = nullptr;
// The one id the factory knows; testEntryAndFactory checks that near misses of it are refused.
const char kId[] = "com.velquard.fuzz";
// The quality mode's parameter, after the effect's ten; ids from there on are nobody's.
constexpr clap_id kQuality = kNumParams;
constexpr clap_id kFirstUnknownId = kNumParams + 1;
// Grows with every call to difference across all tests; main prints it once at the end.
double gLargestDifference = 0.0;

// The plain value (unit value) a VST 2.x normalised value stands for.
double plainOf(int index, float normalised) {
    // The VST 2.x build's own conversion gives the internal value; each kind then maps it to what
    // CLAP calls the plain value.
    const float internal = internalFromNormalised(index, normalised);
    switch (kParameterInfo[index].kind) {
        case ParameterKind::toggle: return internal >= 0.5f ? 1.0 : 0.0;
        // A negative index means the internal value names no method, and is taken as method 0.
        case ParameterKind::selector: return methodIndexOf(internal) < 0 ? 0.0 : methodIndexOf(internal);
        case ParameterKind::continuous: break;
    }
    // Continuous parameters differ from their internal value only by unitScale, so CLAP values
    // follow the VST 2.x build's arithmetic.
    return double(internal) * kParameterInfo[index].unitScale;
}

double plainOfProgram(int program, int index) {
    // The factory program's field is read through the member pointer, turned into a normalised
    // value and back through plainOf, so switches and the method arrive as the 0/1 and index
    // values CLAP takes.
    const float internal = kFactoryPrograms[program].*kProgramFields[index];
    return plainOf(index, normalisedFromInternal(index, internal));
}

// Largest difference between two renderings; bit-identical expected, so it is also recorded.
double difference(const Stereo& a, const Stereo& b) {
    // Different lengths start from 1e30, so such renderings can never look equal.
    double largest = a.left.size() == b.left.size() ? 0.0 : 1e30;
    for (std::size_t i = 0; i < a.left.size() && i < b.left.size(); ++i) {
        const double d = std::fabs(double(a.left[i]) - b.left[i]) + 0.0;
        const double e = std::fabs(double(a.right[i]) - b.right[i]) + 0.0;
        // Written as !(d <= largest) so a NaN difference also replaces largest; a later finite
        // difference can replace it again.
        if (!(d <= largest)) largest = d;
        if (!(e <= largest)) largest = e;
    }
    if (largest > gLargestDifference) gLargestDifference = largest;
    return largest;
}

bool sameBits(const Stereo& a, const Stereo& b) {
    // A bit comparison, stricter than difference: +0 and -0 count as different here.
    return a.left.size() == b.left.size() &&
           std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)) == 0 &&
           std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)) == 0;
}

bool allFinite(const Stereo& s) {
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
    }
    return true;
}

struct Signal {
    std::vector<float> left, right;
};

Signal testSignal() {
    // The golden input's two channels, copied so the tests can index them as left and right.
    const golden::Input in = golden::makeInput();
    return {in.first, in.second};
}

// Renders in blocks of `block` frames, the last one shorter; program -1 is what the defaults test
// passes. The output stays all zeros when the reference does not load.
Stereo vstRender(float rate, int program, const Signal& in, int block) {
    reference::VstReference vst(gVstPath);
    Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.left.size())};
    CHECK(vst.loaded());
    if (!vst.loaded()) return out;
    vst.start(rate, program);
    for (std::size_t start = 0; start < in.left.size(); start += static_cast<std::size_t>(block)) {
        // With 1000 frames and blocks of 64 this gives fifteen blocks of 64 and a last one of 40.
        const int n = static_cast<int>(std::min<std::size_t>(block, in.left.size() - start));
        vst.process(&in.left[start], &in.right[start], &out.left[start], &out.right[start], n);
    }
    return out;
}

// --- entry, factory, descriptor ------------------------------------------------------------

void testEntryAndFactory() {
    claptest::Library library(gClapPath);
    const clap_plugin_entry_t* entry = library.entry();
    CHECK(entry != nullptr);
    if (!entry) return;
    CHECK(clap_version_is_compatible(entry->clap_version));
    // deinit before any init, then init twice: both must succeed and leave the entry usable.
    entry->deinit();  // without init: harmless
    CHECK(entry->init(gClapPath));
    CHECK(entry->init(gClapPath));  // twice
    // Ids next to the real factory id, and null, yield no factory.
    CHECK(entry->get_factory("clap.preset-discovery-factory/2") == nullptr);
    CHECK(entry->get_factory("clap.plugin-factory.") == nullptr);
    CHECK(entry->get_factory(nullptr) == nullptr);
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    CHECK(factory != nullptr);
    if (factory) {
        CHECK_EQ_INT(factory->get_plugin_count(factory), 1);
        // With a count of one, only index 0 has a descriptor; 1 and UINT32_MAX are past the end.
        CHECK(factory->get_plugin_descriptor(factory, 1) == nullptr);
        CHECK(factory->get_plugin_descriptor(factory, UINT32_MAX) == nullptr);
        Host host;
        // An extra letter, a prefix, an empty id and a change of case: the id match is exact.
        for (const char* wrong : {"com.velquard.fuzzz", "com.velquard.fu", "", "COM.VELQUARD.FUZZ"})
            CHECK(factory->create_plugin(factory, host.record(), wrong) == nullptr);
        CHECK(factory->create_plugin(factory, host.record(), nullptr) == nullptr);
        // A null host is refused like an unknown id.
        CHECK(factory->create_plugin(factory, nullptr, kId) == nullptr);
        Host draft;
        const_cast<clap_host_t*>(draft.record())->clap_version = {0, 26, 0};  // a draft version: incompatible
        CHECK(factory->create_plugin(factory, draft.record(), kId) == nullptr);
    }
    // Three deinits against two inits: the surplus one must do nothing.
    entry->deinit();
    entry->deinit();
    entry->deinit();  // one more than init: harmless
}

void testDescriptor() {
    claptest::Library library(gClapPath);
    const clap_plugin_factory_t* factory = library.open();
    CHECK(factory != nullptr);
    if (!factory) return;
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    CHECK(d != nullptr);
    if (!d) return;
    CHECK(clap_version_is_compatible(d->clap_version));
    CHECK(d->id && !std::strcmp(d->id, kId));
    CHECK(d->name && !std::strcmp(d->name, "Velquard Fuzz"));
    CHECK(d->vendor && !std::strcmp(d->vendor, "Velquard Software"));
    // VF_VERSION comes from the build, so the descriptor and the test agree on one version text.
    CHECK(d->version && !std::strcmp(d->version, VF_VERSION));
    const char* expected[] = {"audio-effect", "distortion", "stereo"};
    int n = 0;
    // The n < 3 guard keeps expected from being read past its end if the list runs long; the count
    // check then asks for exactly three.
    for (; d->features && d->features[n]; ++n) CHECK(n < 3 && !std::strcmp(d->features[n], expected[n]));
    CHECK_EQ_INT(n, 3);
    Host host;
    Instance instance(factory, host, kId);
    // The instance's descriptor is the factory's record itself, not a copy with the same texts.
    CHECK(instance.plugin() && instance.plugin()->desc == d);
    const clap_plugin_t* p = instance.plugin();
    if (p) {
        // Extension ids next to real ones, and one the effect does not offer, give null.
        CHECK(p->get_extension(p, "clap.params.") == nullptr);
        CHECK(p->get_extension(p, "clap.note-ports") == nullptr);
        const auto* latency = static_cast<const clap_plugin_latency_t*>(p->get_extension(p, CLAP_EXT_LATENCY));
        CHECK(latency != nullptr);
        // Activated in its default quality mode, the effect reports no latency.
        instance.activate(48000.0);
        if (latency) CHECK_EQ_INT(latency->get(p), 0);
    }
    library.close();
}

void testAudioPorts() {
    claptest::Library library(gClapPath);
    Host host;
    Instance instance(library.open(), host, kId);
    const clap_plugin_t* p = instance.plugin();
    CHECK(p != nullptr);
    if (!p) return;
    const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(p->get_extension(p, CLAP_EXT_AUDIO_PORTS));
    CHECK(ports != nullptr);
    if (!ports) return;
    for (bool input : {true, false}) {
        CHECK_EQ_INT(ports->count(p, input), 1);
        clap_audio_port_info_t info;
        // The 0x5A fill makes any field the plug-in leaves unset show up as a wrong value instead
        // of a lucky zero.
        std::memset(&info, 0x5A, sizeof info);
        CHECK(ports->get(p, 0, input, &info));
        CHECK_EQ_INT(info.id, 0);
        CHECK(!std::strcmp(info.name, input ? "Main In" : "Main Out"));
        CHECK_EQ_INT(info.flags, CLAP_AUDIO_PORT_IS_MAIN);
        CHECK_EQ_INT(info.channel_count, 2);
        CHECK(info.port_type && !std::strcmp(info.port_type, "stereo"));
        CHECK_EQ_INT(info.in_place_pair, 0);  // the port on the other side
        // Port index 1 and a null info record are both refused.
        CHECK(!ports->get(p, 1, input, &info));
        CHECK(!ports->get(p, 0, input, nullptr));
    }
}

// --- parameters ------------------------------------------------------------------------------

struct ExpectedParam {
    const char* name;
    double min, max, def;
    bool stepped;
};

// One row per parameter id in order, ranges and defaults in CLAP's plain units; Gain's 0 to 2
// range with default 1 is a linear factor shown in dB.
const ExpectedParam kExpectedParams[kNumParams] = {
    {"Amplify", 30, 100, 65, false}, {"Damping", 0, 100, 35, false}, {"Gain", 0, 2, 1, false},
    {"Low", -24, 24, 1, false},      {"Middle", -24, 24, -3, false}, {"High", -24, 24, 6, false},
    {"Dis. EQ", 0, 1, 0, true},      {"Delay R.", 0, 1, 1, true},    {"Invert R", 0, 1, 1, true},
    {"Method", 0, 2, 0, true},
};

void testParameterInfo(Instance& instance) {
    const clap_plugin_params_t* params = instance.params();
    const clap_plugin_t* p = instance.plugin();
    CHECK_EQ_INT(params->count(p), kNumParams + 1);  // and the quality mode, testQualityMode
    for (int i = 0; i < kNumParams; ++i) {
        clap_param_info_t info;
        // Prefilled again so the name and module must really be written.
        std::memset(&info, 0x5A, sizeof info);
        CHECK(params->get_info(p, static_cast<uint32_t>(i), &info));
        const ExpectedParam& e = kExpectedParams[i];
        CHECK_EQ_INT(info.id, i);
        CHECK(!std::strcmp(info.name, e.name));
        CHECK(info.module[0] == '\0');
        CHECK(std::fabs(info.min_value - e.min) < 1e-9 && std::fabs(info.max_value - e.max) < 1e-9);
        CHECK(std::fabs(info.default_value - e.def) < 1e-5);
        CHECK((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0);
        CHECK(((info.flags & CLAP_PARAM_IS_STEPPED) != 0) == e.stepped);
        // Of the ten only the Method is an enum; the switches are stepped but not enums.
        CHECK(((info.flags & CLAP_PARAM_IS_ENUM) != 0) == (i == kMethod));
        // A fresh instance reports each default as its current value.
        CHECK(std::fabs(instance.value(static_cast<clap_id>(i)) - info.default_value) < 1e-12);
    }
    clap_param_info_t info;
    // Unknown ids and null output pointers are refused by both get_info and get_value.
    CHECK(!params->get_info(p, kFirstUnknownId, &info));
    CHECK(!params->get_info(p, UINT32_MAX, &info));
    CHECK(!params->get_info(p, 0, nullptr));
    double v = 0;
    CHECK(!params->get_value(p, kFirstUnknownId, &v));
    CHECK(!params->get_value(p, 0, nullptr));
}

// Strips spaces only, at both ends: "  12.5 " gives "12.5", and a text of spaces alone gives an
// empty string.
std::string trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Units CLAP appends after a space; an empty unit appends nothing.
const char* const kUnits[kNumParams] = {"dB", "%", "dB", "dB", "dB", "dB", "", "", "", ""};

std::string clapText(Instance& instance, clap_id id, double value) {
    char text[256] = {};
    // A refusal gives "<false>", which no expected display text equals, so it shows as a failed
    // check.
    if (!instance.params()->value_to_text(instance.plugin(), id, value, text, sizeof text)) return "<false>";
    return text;
}

// value_to_text shows what the VST 2.x display shows, with the unit; text_to_value reads
// every such text back to a value with the same text.
void testParameterTexts(Instance& instance) {
    const clap_plugin_params_t* params = instance.params();
    const clap_plugin_t* p = instance.plugin();
    reference::VstReference vst(gVstPath);
    CHECK(vst.loaded());
    if (!vst.loaded()) return;
    // Includes values between switch and method steps, which the loop below skips for those kinds.
    const float normalisedValues[] = {0.0f, 0.1f, 0.25f, 1.0f / 3.0f, 0.5f, 0.77f, 0.9f, 1.0f};
    for (int i = 0; i < kNumParams; ++i) {
        for (float v : normalisedValues) {
            vst.setParameter(i, v);
            const double plain = plainOf(i, v);
            // Switches keep only normalised 0 and 1; the Method keeps values whose doubled value
            // is its index, so 0.5 gives index 1 and 0.25, doubling to 0.5, is skipped.
            if (kParameterInfo[i].kind != ParameterKind::continuous && plain != double(v) * (i == kMethod ? 2 : 1))
                continue;  // switches and the method: only the values they take
            // The VST 2.x display comes padded with spaces; trimmed and given the unit, it is the
            // text CLAP must show.
            std::string expected = trim(vst.display(i));
            if (*kUnits[i]) expected += std::string(" ") + kUnits[i];
            const std::string shown = clapText(instance, static_cast<clap_id>(i), plain);
            if (i == kMethod) {  // the whole name, which the VST 2.x field cuts at eight characters
                CHECK(shown == kMethodNames[static_cast<int>(plain)]);
                // The VST 2.x field holds only the first eight characters of the Method's name.
                CHECK(shown.substr(0, 8) == expected);
            } else {
                CHECK(shown == expected);
                if (shown != expected) std::fprintf(stderr, "param %d at %g: '%s', VST '%s'\n", i, plain, shown.c_str(), expected.c_str());
            }
            double back = -1;
            // The round trip compares texts, not values, so rounding in the display does not need
            // to map back to the exact value.
            CHECK(params->text_to_value(p, static_cast<clap_id>(i), shown.c_str(), &back));
            const std::string again = clapText(instance, static_cast<clap_id>(i), back);
            CHECK(again == shown);
            if (again != shown) std::fprintf(stderr, "param %d: '%s' reads back as %.9g, '%s'\n", i, shown.c_str(), back, again.c_str());
        }
    }

    struct TextCase {
        int param;
        const char* text;
        bool accepted;
        double value;
    };
    // "65 %" has the wrong unit; "-oo dB" and "0.000000 dB" on Gain give 0 and 1, since Gain is
    // linear; "Plastiqu", the cut name, still reads as method 2 while "Plast" does not.
    const TextCase cases[] = {
        {kAmplify, "65 dB", true, 65},      {kAmplify, " 65.0 ", true, 65},    {kAmplify, "200 dB", false, 0},
        {kAmplify, "65 %", false, 0},       {kAmplify, "loud", false, 0},      {kAmplify, "", false, 0},
        {kAmplify, "nan", false, 0},        {kAmplify, "inf dB", false, 0},    {kDamping, "35.0 %", true, 35},
        {kDamping, "101", false, 0},        {kGain, "-oo dB", true, 0},        {kGain, "0.000000 dB", true, 1},
        {kGain, "20 dB", false, 0},         {kLow, "-24.0 dB", true, -24},     {kHigh, "24.5", false, 0},
        {kDisEq, "on", true, 1},            {kDisEq, "OFF", true, 0},          {kDelayRight, "maybe", false, 0},
        {kMethod, "Plastique", true, 2},    {kMethod, "bright", true, 1},      {kMethod, "1", true, 1},
        {kMethod, "Plastiqu", true, 2},     {kMethod, "Plast", false, 0},      {kMethod, "1.5", false, 0},         {kMethod, "3", false, 0},          {kInvertRight, "2", false, 0},
    };
    for (const TextCase& c : cases) {
        double value = -1;
        const bool accepted = params->text_to_value(p, static_cast<clap_id>(c.param), c.text, &value);
        CHECK(accepted == c.accepted);
        if (accepted != c.accepted) std::fprintf(stderr, "text '%s' for %d\n", c.text, c.param);
        // Values are compared only where both sides agree a text is accepted.
        if (accepted && c.accepted) CHECK(std::fabs(value - c.value) < 1e-6);
    }
    double value = 0;
    // An unknown id, a null text and a null output are each refused.
    CHECK(!params->text_to_value(p, kFirstUnknownId, "1", &value));
    CHECK(!params->text_to_value(p, 0, nullptr, &value));
    CHECK(!params->text_to_value(p, 0, "65", nullptr));

    // Extreme and non-finite values, and every buffer size: never past the capacity.
    CHECK(!params->value_to_text(p, 0, std::numeric_limits<double>::quiet_NaN(), nullptr, 0));
    for (int i = 0; i < kNumParams; ++i) {
        // Extremes may be refused; when accepted, the text must end inside the 64 bytes.
        for (double v : {-1e300, 1e300, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
            char text[64];
            if (params->value_to_text(p, static_cast<clap_id>(i), v, text, sizeof text)) CHECK(std::strlen(text) < sizeof text);
        }
        // Bytes from capacity on must keep their '#' fill, and an accepted text must end inside
        // capacity; capacity 0 holds no terminator, so it can only be refused.
        for (uint32_t capacity = 0; capacity <= 16; ++capacity) {
            char buffer[32];
            std::memset(buffer, '#', sizeof buffer);
            const bool ok = params->value_to_text(p, static_cast<clap_id>(i), kExpectedParams[i].def, buffer, capacity);
            for (uint32_t k = capacity; k < sizeof buffer; ++k) CHECK(buffer[k] == '#');
            if (ok) CHECK(std::memchr(buffer, '\0', capacity) != nullptr);
        }
    }
    char text[8];
    // kNumParams is the quality mode's id; at 0.0 its text is "Standard", nine bytes with the
    // terminator, one more than this buffer.
    CHECK(!params->value_to_text(p, kNumParams, 0.0, text, sizeof text));
}

// Host changes: through flush (inactive), clamped, stepped values truncated, NaN, foreign
// event spaces, unknown ids and short records ignored.
void testParameterEvents(Instance& instance) {
    InputEvents in;
    in.add(0, kAmplify, 80.0);
    in.add(0, kDamping, 250.0);                  // above the range
    in.add(0, kLow, -1e9);                       // below
    in.add(0, kMethod, 1.9);                     // stepped: truncated
    in.add(0, kMiddle, 3.3);                     // kept as given, not as the float the effect uses
    in.add(0, kGain, std::numeric_limits<double>::quiet_NaN());
    in.add(0, kHigh, 10.0, 1);                   // another event space
    in.add(0, kNumParams, 1.0);                  // no such parameter
    // Its size covers the header alone, shorter than a parameter value event, so the plug-in must
    // not read the value from it.
    clap_event_param_value_t shortRecord = {};
    shortRecord.header = {sizeof(clap_event_header_t), 0, 0, CLAP_EVENT_PARAM_VALUE, 0};
    in.addRaw(shortRecord);
    instance.flush(in);
    CHECK(instance.value(kAmplify) == 80.0);
    // 250 is clamped to Damping's maximum of 100 and -1e9 to Low's minimum of -24.
    CHECK(instance.value(kDamping) == 100.0);
    CHECK(instance.value(kLow) == -24.0);
    // 1.9 on the stepped Method truncates to 1, not rounds to 2.
    CHECK(instance.value(kMethod) == 1.0);
    // The NaN is dropped, leaving Gain at its default of 1; High keeps its default 6, since its
    // event came in another space.
    CHECK(instance.value(kGain) == 1.0);
    CHECK(instance.value(kHigh) == 6.0);
    // Compared exactly: the plain value is kept as a double, while the effect uses a float.
    CHECK(instance.value(kMiddle) == 3.3);
}

void testParameters() {
    claptest::Library library(gClapPath);
    Host host;
    Instance instance(library.open(), host, kId);
    CHECK(instance.plugin() && instance.params());
    if (!instance.plugin() || !instance.params()) return;
    // The info checks read the defaults, so they run before the events test changes values;
    // value_to_text and text_to_value change nothing in between.
    testParameterInfo(instance);
    testParameterTexts(instance);
    testParameterEvents(instance);
}

// --- sound against the VST 2.x build ---------------------------------------------------------

struct Change {
    // An absolute frame in the whole signal; CLAP gets it as an offset within its block.
    uint32_t frame;
    int param;
    // In the VST 2.x form; plainOf gives the CLAP value at the time of sending.
    float normalised;
};

// A change every 37 frames, through every parameter and the values each takes.
std::vector<Change> automation(std::size_t frames) {
    static const float continuous[] = {0.8f, 0.1f, 0.55f, 1.0f, 0.0f, 0.3f};
    static const float switches[] = {1.0f, 0.0f};
    static const float methods[] = {0.5f, 1.0f, 0.0f};
    std::vector<Change> changes;
    int step = 0;
    // Step 13, for example, falls at frame 5 + 13 * 37 = 486, on parameter 3 in round 1, where a
    // continuous parameter takes continuous[1], 0.1.
    for (uint32_t frame = 5; frame < frames; frame += 37, ++step) {
        const int param = step % kNumParams;
        float v;
        switch (kParameterInfo[param].kind) {
            case ParameterKind::toggle: v = switches[(step / kNumParams) % 2]; break;
            case ParameterKind::selector: v = methods[(step / kNumParams) % 3]; break;
            default: v = continuous[(step / kNumParams) % 6]; break;
        }
        changes.push_back({frame, param, v});
        // Steps 3, 10, 17 and on add a second change three parameters later, at the same frame;
        // 0.0 is a valid value for every kind.
        if (step % 7 == 3) changes.push_back({frame, (param + 3) % kNumParams, 0.0f});  // two at one offset
    }
    return changes;
}

// CLAP: events inside blocks of `block` frames. VST 2.x: the same changes between blocks
// cut at the block boundaries and at the changes.
void testAutomationAtOffsets(uint32_t block) {
    const Signal in = testSignal();
    const std::vector<Change> changes = automation(in.left.size());

    claptest::Library library(gClapPath);
    Host host;
    Instance instance(library.open(), host, kId);
    // The block size is also the largest block the instance is activated for.
    CHECK(instance.plugin() && instance.activate(44100.0, block));
    if (!instance.plugin()) return;
    Stereo clap{std::vector<float>(in.left.size()), std::vector<float>(in.left.size())};
    std::size_t next = 0;
    for (uint32_t start = 0; start < in.left.size(); start += block) {
        const uint32_t n = std::min<uint32_t>(block, static_cast<uint32_t>(in.left.size()) - start);
        InputEvents events;
        // All changes before the block's end go in, at offsets from its start, in the order of the
        // list, so two at one frame keep their order.
        for (; next < changes.size() && changes[next].frame < start + n; ++next)
            events.add(changes[next].frame - start, static_cast<clap_id>(changes[next].param),
                       plainOf(changes[next].param, changes[next].normalised));
        CHECK_EQ_INT(instance.process(&in.left[start], &in.right[start], &clap.left[start], &clap.right[start], n, &events),
                     CLAP_PROCESS_CONTINUE);
    }

    reference::VstReference vst(gVstPath);
    CHECK(vst.loaded());
    if (!vst.loaded()) return;
    vst.start(44100.0f);
    // A host passes on changes only: Delay R. set to on again would clear the delay ring.
    float sent[kNumParams];
    // sent starts from factory program 0's normalised values, so a first change equal to one of
    // them is not passed on.
    for (int i = 0; i < kNumParams; ++i) sent[i] = normalisedFromInternal(i, kFactoryPrograms[0].*kProgramFields[i]);
    Stereo ref{std::vector<float>(in.left.size()), std::vector<float>(in.left.size())};
    next = 0;
    for (uint32_t start = 0; start < in.left.size(); start += block) {
        const uint32_t end = std::min<uint32_t>(start + block, static_cast<uint32_t>(in.left.size()));
        uint32_t at = start;
        while (at < end) {
            // Changes at or before the current frame are applied before any audio from that frame.
            for (; next < changes.size() && changes[next].frame <= at; ++next) {
                const Change& c = changes[next];
                if (c.normalised != sent[c.param]) vst.setParameter(c.param, c.normalised);
                sent[c.param] = c.normalised;
            }
            // Each block is cut at the next change inside it: for blocks of 64 with changes at 5
            // and 42, the first block runs as 0 to 5, 5 to 42 and 42 to 64.
            const uint32_t stop = next < changes.size() && changes[next].frame < end ? changes[next].frame : end;
            vst.process(&in.left[at], &in.right[at], &ref.left[at], &ref.right[at], static_cast<int>(stop - at));
            at = stop;
        }
    }
    // The difference is recorded and printed, but only bit-identical output passes.
    const double d = difference(clap, ref);
    CHECK(sameBits(clap, ref));
    std::printf("automation in blocks of %u: largest difference from the VST 2.x build %g\n", block, d);

    // The changes matter: without them the output differs.
    Instance still(library.open(), host, kId);
    still.activate(44100.0, block);
    // A second instance with no events must sound different, so the match above depends on the
    // changes taking effect.
    CHECK(!sameBits(still.render(in.left, in.right, block), clap));
}

// Defaults and each factory program (as parameter values) sound like the VST 2.x build.
void testProgramsAndRates() {
    const Signal in = testSignal();
    claptest::Library library(gClapPath);
    const clap_plugin_factory_t* factory = library.open();
    for (double rate : {44100.0, 96000.0}) {
        {
            Host host;
            Instance instance(factory, host, kId);
            CHECK(instance.activate(rate));
            // Program -1 gives the reference its defaults; both sides use blocks of 64.
            const double d = difference(instance.render(in.left, in.right, 64), vstRender(float(rate), -1, in, 64));
            CHECK(d == 0.0);
            std::printf("defaults at %g Hz: largest difference %g\n", rate, d);
        }
        for (int program = 0; program < kNumFactoryPrograms; ++program) {
            Host host;
            Instance instance(factory, host, kId);
            InputEvents values;
            // Every parameter goes in at offset 0 through flush while inactive, before activate.
            for (int i = 0; i < kNumParams; ++i) values.add(0, static_cast<clap_id>(i), plainOfProgram(program, i));
            instance.flush(values);
            CHECK(instance.activate(rate));
            // Blocks of 100, not a power of two, for the programs.
            const double d = difference(instance.render(in.left, in.right, 100), vstRender(float(rate), program, in, 100));
            CHECK(d == 0.0);
            if (d != 0.0) std::printf("program %d at %g Hz: largest difference %g\n", program, rate, d);
        }
    }
}

// --- state -------------------------------------------------------------------------------------

void testState() {
    const Signal in = testSignal();
    claptest::Library library(gClapPath);
    const clap_plugin_factory_t* factory = library.open();
    Host hostA, hostB;
    Instance a(factory, hostA, kId), b(factory, hostB, kId);
    CHECK(a.state() && b.state());
    if (!a.state() || !b.state()) return;
    InputEvents values;
    // Values off the steps of continuous parameters, both switch positions and the last method.
    const double chosen[kNumParams] = {72.5, 12.25, 0.6, -7.5, 9.0, 13.0, 1.0, 0.0, 0.0, 2.0};
    for (int i = 0; i < kNumParams; ++i) values.add(0, static_cast<clap_id>(i), chosen[i]);
    a.flush(values);

    // Written in small pieces, read in others: a host may move any amount per call. The
    // quality mode is the last record.
    const std::vector<uint8_t> saved = a.save(3);
    // For the ten parameters and the quality record this is 12 + 12 * 11 = 144 bytes.
    CHECK_EQ_INT(saved.size(), 12 + 12 * (kNumParams + 1));
    // Saving in one call gives the same bytes as in pieces.
    CHECK(saved == a.save());
    std::vector<std::pair<uint32_t, double>> records;
    for (int i = 0; i < kNumParams; ++i) records.push_back({static_cast<uint32_t>(i), a.value(static_cast<clap_id>(i))});
    records.push_back({kQuality, 0.0});
    // Version 1, eleven records, the quality mode last at its default 0.
    CHECK(saved == stateBytes(1, kNumParams + 1, records));
    // Saving leaves the values exactly as set, not rounded to the effect's floats.
    for (int i = 0; i < kNumParams; ++i) CHECK(a.value(static_cast<clap_id>(i)) == chosen[i]);  // as the host set them
    // Cleared so that only the load's own rescan is counted.
    hostB.rescans.clear();
    CHECK(b.load(saved, 5));
    // One rescan of values and no other kind of rescan.
    CHECK(hostB.rescans.size() == 1 && hostB.rescans[0] == CLAP_PARAM_RESCAN_VALUES);
    for (int i = 0; i < kNumParams; ++i) CHECK(b.value(static_cast<clap_id>(i)) == a.value(static_cast<clap_id>(i)));
    // Read back and saved again in other piece sizes, the state is unchanged.
    CHECK(b.save(7) == saved);
    a.activate(48000.0);
    b.activate(48000.0);
    // With the same values both instances must render identical bits.
    CHECK(sameBits(a.render(in.left, in.right, 64), b.render(in.left, in.right, 64)));

    // Hostile data: refused, nothing changed.
    std::vector<std::vector<uint8_t>> hostile = {
        {},
        {'V', 'Q', 'F'},
        stateBytes(2, kNumParams, {}),
        stateBytes(1, 0, {}),
        stateBytes(1, 1, {{kAmplify, std::numeric_limits<double>::quiet_NaN()}}),
        stateBytes(1, 1, {{kAmplify, std::numeric_limits<double>::infinity()}}),
        stateBytes(1, 1, {{kAmplify, 29.0}}),
        stateBytes(1, 1, {{kMethod, 3.0}}),
        stateBytes(1, 1, {{kNumParams + pluginstate::kNumExtras, 1.0}}),  // an id no version knows
        stateBytes(1, 1, {{pluginstate::extraId(pluginstate::kBypass), 2.0}}),
        stateBytes(1, 2, {{kAmplify, 40.0}, {kAmplify, 50.0}}),
        stateBytes(1, 0xFFFFFFFFu, {{kAmplify, 40.0}}),
        stateBytes(1, 2, {{kAmplify, 40.0}}),  // fewer records than counted
    };
    // A valid state with one byte too many is refused too.
    std::vector<uint8_t> longer = saved;
    longer.push_back(0);
    hostile.push_back(longer);
    std::vector<uint8_t> garbage(4096);
    uint32_t seed = 99;
    // Bytes from a fixed seed of 99, the top byte of each step, so each run loads the same
    // garbage.
    for (uint8_t& byte : garbage) byte = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    hostile.push_back(garbage);
    std::vector<uint8_t> badMagic = saved;
    // Only the first header byte changed: refused while the records stay intact.
    badMagic[0] = 'X';
    hostile.push_back(badMagic);
    // Every cut at 1, 6, 11 and on, up to one byte short of the whole.
    for (std::size_t cut = 1; cut < saved.size(); cut += 5) hostile.emplace_back(saved.begin(), saved.begin() + cut);

    Host hostC;
    Instance c(factory, hostC, kId);
    double before[kNumParams];
    for (int i = 0; i < kNumParams; ++i) before[i] = c.value(static_cast<clap_id>(i));
    for (const auto& bytes : hostile) {
        // Each refusal must also leave every value as it was, not half loaded.
        CHECK(!c.load(bytes));
        for (int i = 0; i < kNumParams; ++i) CHECK(c.value(static_cast<clap_id>(i)) == before[i]);
    }
    // Even a valid state is refused when the stream fails part way.
    CHECK(!c.load(saved, SIZE_MAX, 20));  // the stream fails part way
    // No refused load tells the host to rescan.
    CHECK(hostC.rescans.empty());
    // Amplify keeps its default 65 after all the refusals.
    CHECK(c.value(kAmplify) == 65.0);

    // A state of fewer parameters: the rest take their defaults.
    CHECK(c.load(stateBytes(1, 1, {{kHigh, -2.0}})));
    // Amplify goes back to its default of 65 while High takes the record's value.
    CHECK(c.value(kHigh) == -2.0 && c.value(kAmplify) == 65.0);
    // A VST 3 state: its bypass and program records mean nothing here.
    CHECK(c.load(stateBytes(1, 3, {{kHigh, -3.0}, {pluginstate::extraId(pluginstate::kBypass), 1.0},
                                   {pluginstate::extraId(pluginstate::kProgram), 4.0}})));
    CHECK(c.value(kHigh) == -3.0 && c.value(kAmplify) == 65.0);

    // Loading while active reaches the sound through the next block.
    Host hostD;
    // This instance loads while active, so the values reach the sound through the audio side.
    Instance d(factory, hostD, kId);
    d.activate(48000.0);
    CHECK(d.load(saved));
    // Active, the plug-in asks the host to flush so the new values get applied.
    CHECK(hostD.flushRequests > 0);
    for (int i = 0; i < kNumParams; ++i) CHECK(d.value(static_cast<clap_id>(i)) == a.value(static_cast<clap_id>(i)));
    // b already rendered once; reset clears that history so both start from the same point.
    b.plugin()->reset(b.plugin());
    CHECK(sameBits(d.render(in.left, in.right, 64), b.render(in.left, in.right, 64)));

    // A host without the params extension is asked to process instead of to flush.
    Host bare;
    // A host without the params extension cannot be asked to flush.
    bare.offerParams = false;
    Instance e(factory, bare, kId);
    e.activate(48000.0);
    CHECK(e.load(saved));
    CHECK(bare.processRequests > 0);
    // The value reads as loaded, though no block has processed it yet.
    CHECK(e.value(kAmplify) == a.value(kAmplify));
}

// --- processing rules -------------------------------------------------------------------------

void testProcessing() {
    const Signal in = testSignal();
    claptest::Library library(gClapPath);
    const clap_plugin_factory_t* factory = library.open();
    Host host;

    // reset: the same as a fresh instance.
    {
        // Both share one host; only used has processed before its reset.
        Instance used(factory, host, kId), fresh(factory, host, kId);
        used.activate(44100.0);
        fresh.activate(44100.0);
        used.render(in.left, in.right, 64);
        used.plugin()->reset(used.plugin());
        CHECK(sameBits(used.render(in.left, in.right, 64), fresh.render(in.left, in.right, 64)));
    }
    // Non-finite input: finite again from the next block, and after a change inside the block.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -3e38f}) {
        Instance instance(factory, host, kId);
        instance.activate(44100.0);
        std::vector<float> poisoned(in.left.begin(), in.left.begin() + 64);
        // The same buffer feeds both channels, so both inputs carry the bad sample at frame 3.
        poisoned[3] = bad;
        std::vector<float> l(64), r(64);
        InputEvents change;
        // A change at 32, after the bad sample, within the same block.
        change.add(32, kAmplify, 70.0);
        instance.process(poisoned.data(), poisoned.data(), l.data(), r.data(), 64, &change);
        // Only the half after the change is checked; the first half may still carry the bad value.
        for (int n = 32; n < 64; ++n) CHECK(std::isfinite(l[n]) && std::isfinite(r[n]));
        CHECK(allFinite(instance.render(in.left, in.right, 64)));
    }
    // Empty blocks and missing buffers: nothing happens, nothing breaks.
    {
        Instance instance(factory, host, kId);
        instance.activate(44100.0);
        InputEvents change;
        change.add(0, kAmplify, 90.0);
        // A block of no frames with null buffers still applies its event.
        CHECK_EQ_INT(instance.process(nullptr, nullptr, nullptr, nullptr, 0, &change), CLAP_PROCESS_CONTINUE);
        CHECK(instance.value(kAmplify) == 90.0);
        std::vector<float> l(16, 7.0f), r(16, 7.0f);
        // Frames to write but no left output buffer: an error, not a crash.
        CHECK_EQ_INT(instance.process(in.left.data(), in.right.data(), nullptr, r.data(), 16), CLAP_PROCESS_ERROR);
        // Null inputs with outputs present are accepted, and the output stays finite.
        CHECK_EQ_INT(instance.process(nullptr, nullptr, l.data(), r.data(), 16), CLAP_PROCESS_CONTINUE);
        CHECK(std::isfinite(l[15]) && std::isfinite(r[15]));
        change.clear();
        change.add(1000, kAmplify, 60.0);  // beyond the block: applied at its end
        CHECK_EQ_INT(instance.process(in.left.data(), in.right.data(), l.data(), r.data(), 16, &change), CLAP_PROCESS_CONTINUE);
        // An event past the block is applied rather than dropped.
        CHECK(instance.value(kAmplify) == 60.0);
    }
    // In place: the same result as separate buffers.
    {
        Instance separate(factory, host, kId), inPlace(factory, host, kId);
        separate.activate(44100.0);
        inPlace.activate(44100.0);
        const Stereo expected = separate.render(in.left, in.right, 512);
        Stereo buffers{in.left, in.right};
        for (std::size_t start = 0; start < in.left.size(); start += 512)
            inPlace.process(&buffers.left[start], &buffers.right[start], &buffers.left[start], &buffers.right[start], 512);
        CHECK(sameBits(buffers, expected));
        CHECK(inPlace.outputMask == 0);  // no channel claimed constant
    }
    // Many instances at once are independent.
    {
        std::vector<std::unique_ptr<Instance>> many;
        for (int i = 0; i < 48; ++i) {
            many.push_back(std::make_unique<Instance>(factory, host, kId));
            // Odd indices run at 44100 Hz and even ones at 96000 Hz, instance 0 among them.
            CHECK(many.back()->plugin() && many.back()->activate(i % 2 ? 44100.0 : 96000.0));
            InputEvents change;
            change.add(0, kAmplify, 30.0 + i);
            // Amplify set to 30 + i, so instance 47 gets 77; each must keep its own.
            many.back()->flush(change);
        }
        for (int i = 0; i < 48; ++i) CHECK(many[static_cast<std::size_t>(i)]->value(kAmplify) == 30.0 + i);
        const Stereo first = many[0]->render(in.left, in.right, 256);
        for (int i = 2; i < 48; i += 2) {
            InputEvents change;
            change.add(0, kAmplify, 30.0);
            many[static_cast<std::size_t>(i)]->flush(change);
            // Even instances share instance 0's rate; set to its Amplify of 30, they must render
            // its bits, so nothing leaks between instances.
            CHECK(sameBits(many[static_cast<std::size_t>(i)]->render(in.left, in.right, 256), first));
        }
    }
    // Odd rates still give a working instance; activate again at another rate.
    for (double rate : {1.0, 8000.0, 22050.0, 192000.0, 1e9, 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN()}) {
        Instance instance(factory, host, kId);
        CHECK(instance.activate(rate));
        CHECK(allFinite(instance.render(in.left, in.right, 128)));
        instance.deactivate();
        CHECK(instance.activate(44100.0));
    }
}

#ifndef _WIN32
// The main thread loads states and reads values while the audio thread processes with
// automation: nothing breaks, the output stays finite, and the last state is what sounds
// and what get_value reports once the audio side has caught up.
void testMainThreadBesideProcessing() {
    const Signal in = testSignal();
    claptest::Library library(gClapPath);
    Host host;
    Instance instance(library.open(), host, kId);
    // Blocks of 64 here match the audio thread's block size below.
    CHECK(instance.activate(44100.0, 64));
    std::vector<std::vector<uint8_t>> states;
    // Two states that differ only in Amplify, saved from separate instances.
    for (double amplify : {40.0, 90.0}) {
        InputEvents change;
        change.add(0, kAmplify, amplify);
        Host h;
        Instance source(library.open(), h, kId);
        source.flush(change);
        states.push_back(source.save());
    }
    std::atomic<bool> finite{true}, done{false};
    std::thread audio([&] {
        std::vector<float> l(64), r(64);
        for (int block = 0; block < 3000; ++block) {
            InputEvents events;
            // Each block moves High at offset block % 64 to block % 48 - 24: block 50 sets -22 at
            // offset 50.
            events.add(static_cast<uint32_t>(block % 64), kHigh, double(block % 48) - 24.0);
            // Input starts cycle through the first 32 * 64 = 2048 frames of the signal.
            const std::size_t at = static_cast<std::size_t>(block % 32) * 64;
            instance.process(&in.left[at], &in.right[at], l.data(), r.data(), 64, &events);
            for (int n = 0; n < 64; ++n) {
                if (!std::isfinite(l[n]) || !std::isfinite(r[n])) finite = false;
            }
        }
        done = true;
    });
    std::size_t last = 0;
    // Loads alternate until the audio thread is done and at least two have run; last holds the
    // index of the final one.
    for (int i = 0; !done || i < 2; ++i) {
        last = static_cast<std::size_t>(i % 2);
        CHECK(instance.load(states[last]));
        const double amplify = instance.value(kAmplify);
        // A concurrent read must give one state's value or the other, never a mixture.
        CHECK(amplify == 40.0 || amplify == 90.0);
    }
    audio.join();
    CHECK(finite);
    // Once both threads are done, the value is the last state's.
    CHECK(instance.value(kAmplify) == (last == 0 ? 40.0 : 90.0));

    Host referenceHost;
    Instance reference(library.open(), referenceHost, kId);
    CHECK(reference.load(states[last]));
    InputEvents high;
    // The last state's values, plus the High value the audio thread's automation left.
    high.add(0, kHigh, instance.value(kHigh));
    reference.flush(high);
    reference.activate(44100.0, 64);
    // Reset clears what the audio thread left behind, so both renders start the same.
    instance.plugin()->reset(instance.plugin());
    CHECK(sameBits(instance.render(in.left, in.right, 64), reference.render(in.left, in.right, 64)));
}
#endif

#ifndef _WIN32
// States loaded on the main thread as fast as it can beside the audio thread sound like the
// same loads between blocks on one thread (see stress_support.h): each block reads one
// consistent set. The states come from a pool of sixteen (stresstest::parameterSets),
// loaded in turn.
void testStateLoadsBesideProcessingSoundLikeLoadsBetweenBlocks() {
    constexpr int kBlocks = 2000;
    constexpr uint32_t kBlock = 512;
    std::vector<std::vector<uint8_t>> pool;
    // Sixteen parameter sets from seed 777, each written as a version 1 state of the ten
    // parameters.
    for (const auto& records : stresstest::parameterSets(16, 777)) pool.push_back(stateBytes(1, kNumParams, records));
    const golden::Input in = golden::makeInput();
    claptest::Library library(gClapPath);
    const auto peakOf = [&](const std::vector<long>& counts, stresstest::PeakRun* run) {
        Host host;
        Instance instance(library.open(), host, kId);
        CHECK(instance.activate(44100.0, kBlock));
        std::vector<float> l(kBlock), r(kBlock);
        bool loaded = true;
        // Loads cycle through the pool; a single refused load leaves loaded false.
        const auto change = [&](long i) { loaded = instance.load(pool[static_cast<std::size_t>(i) % pool.size()]) && loaded; };
        const auto block = [&](int b) {
            // Input starts cycle through four blocks of the signal.
            const std::size_t at = static_cast<std::size_t>(b % 4) * kBlock;
            instance.process(&in.first[at], &in.second[at], l.data(), r.data(), kBlock);
            return stresstest::blockPeak(l.data(), r.data(), kBlock);
        };
        const float peak = stresstest::peakOfRun(kBlocks, counts, run, change, block);
        CHECK(loaded);
        instance.deactivate();
        return peak;
    };
    const stresstest::Comparison c = stresstest::compare("state loads", kBlocks, peakOf);
    if (!c.beside.pinned) return;
    CHECK(std::isfinite(c.beside.peak) && c.between > 0.0f);
    // The peak with loads beside processing may not exceed kPeakRatio times the peak with loads
    // between blocks.
    CHECK(c.beside.peak <= stresstest::kPeakRatio * c.between);
}
#endif

// Load, create, process, destroy, unload: again and again.
void testLoadCycles() {
    const Signal in = testSignal();
    // Twenty rounds of loading, creating, processing, destroying and unloading the library.
    for (int cycle = 0; cycle < 20; ++cycle) {
        claptest::Library library(gClapPath);
        const clap_plugin_factory_t* factory = library.open();
        CHECK(factory != nullptr);
        if (!factory) return;
        Host host;
        {
            // Its own scope ends the instance before the library is closed.
            Instance instance(factory, host, kId);
            CHECK(instance.activate(44100.0));
            instance.render(in.left, in.right, 512);
        }
        library.close();
    }
}


// The quality mode: a stepped parameter (Standard 0, High 1), in the state, and its latency
// as CLAP's rules have it: fixed from one activate to the next, the host told inside
// activate, an active instance asking for a restart when it changes.
void testQualityMode() {
    claptest::Library library(gClapPath);
    const clap_plugin_factory_t* factory = library.open();
    Host host;
    Instance instance(factory, host, kId);
    const clap_plugin_t* p = instance.plugin();
    const auto* params = instance.params();
    const auto* latency = p ? static_cast<const clap_plugin_latency_t*>(p->get_extension(p, CLAP_EXT_LATENCY)) : nullptr;
    CHECK(params && latency);
    if (!params || !latency) return;

    CHECK_EQ_INT(params->count(p), kNumParams + 1);
    clap_param_info_t info;
    CHECK(params->get_info(p, kQuality, &info));
    CHECK_EQ_INT(info.id, kQuality);
    CHECK(!std::strcmp(info.name, "Quality"));
    CHECK(info.min_value == 0.0 && info.max_value == 1.0 && info.default_value == 0.0);
    CHECK((info.flags & CLAP_PARAM_IS_STEPPED) && (info.flags & CLAP_PARAM_IS_ENUM) &&
          (info.flags & CLAP_PARAM_IS_AUTOMATABLE));
    CHECK(instance.value(kQuality) == 0.0);
    struct {
        double value;
        const char* text;
    } const names[] = {{0.0, "Standard"}, {1.0, "High"}, {0.4, "Standard"}, {7.0, "High"}};
    for (const auto& n : names) {
        char text[32];
        CHECK(params->value_to_text(p, kQuality, n.value, text, sizeof text) && !std::strcmp(text, n.text));
    }
    char tiny[4];
    CHECK(!params->value_to_text(p, kQuality, 0.0, tiny, sizeof tiny));  // "Standard" does not fit
    struct {
        const char* text;
        bool accepted;
        double value;
    } const texts[] = {{"High", true, 1.0}, {" standard ", true, 0.0}, {"1", true, 1.0}, {"0", true, 0.0},
                       {"2", false, 0}, {"Hi", false, 0}, {"", false, 0}};
    for (const auto& t : texts) {
        double value = -1;
        CHECK(params->text_to_value(p, kQuality, t.text, &value) == t.accepted);
        if (t.accepted) CHECK(value == t.value);
    }

    // Inactive: the latency the next activate brings. Activating tells the host once.
    CHECK_EQ_INT(latency->get(p), 0);
    InputEvents high;
    high.add(0, kQuality, 1.0);
    instance.flush(high);
    CHECK(instance.value(kQuality) == 1.0);
    // Set to High while inactive, the latency reported is the 16 frames the next activate brings;
    // no restart is asked.
    CHECK_EQ_INT(latency->get(p), 16);
    CHECK_EQ_INT(host.restartRequests, 0);
    instance.activate(48000.0);
    // Activating reports the latency change to the host exactly once.
    CHECK_EQ_INT(host.latencyChanges, 1);
    CHECK_EQ_INT(latency->get(p), 16);

    // Active: switching back asks for a restart; the latency holds until then.
    const Signal in = testSignal();
    InputEvents standard;
    // Back to Standard at offset 100 of an active block.
    standard.add(100, kQuality, 0.0);
    Stereo out{std::vector<float>(512), std::vector<float>(512)};
    instance.process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), 512, &standard);
    CHECK(instance.value(kQuality) == 0.0);
    CHECK_EQ_INT(host.restartRequests, 1);
    // Active, the latency stays 16 until the restart the host was asked for.
    CHECK_EQ_INT(latency->get(p), 16);
    instance.deactivate();
    instance.activate(48000.0);
    CHECK_EQ_INT(latency->get(p), 0);
    // Reactivated in Standard: latency 0, and a second change reported.
    CHECK_EQ_INT(host.latencyChanges, 2);
    instance.deactivate();
    instance.activate(48000.0);
    CHECK_EQ_INT(host.latencyChanges, 2);  // unchanged: nothing to tell

    // The state carries the mode; a state without it (an older one) loads as Standard.
    instance.flush(high);
    const std::vector<uint8_t> saved = instance.save();
    Host otherHost;
    Instance other(factory, otherHost, kId);
    CHECK(other.load(saved) && other.value(kQuality) == 1.0);
    // Loading a state with no quality record sets Standard, though other was High before.
    CHECK(other.load(stateBytes(1, 1, {{kHigh, -2.0}})) && other.value(kQuality) == 0.0);
    // A state holding 0.5 for the stepped mode is refused, where an event with 1.9 was truncated.
    CHECK(!other.load(stateBytes(1, 1, {{kQuality, 0.5}})));
    library.close();
}

}  // namespace

int main(int argc, char** argv) {
    // Both the CLAP build and the VST 2.x reference are needed; otherwise exit with 2.
    if (argc < 3) {
        std::fprintf(stderr, "usage: clap_host_test PLUGIN.clap VST2-PLUGIN\n");
        return 2;
    }
    gClapPath = argv[1];
    gVstPath = argv[2];
#ifndef _WIN32
    // The ThreadSanitizer build runs the test of the threads alone.
    if (std::getenv("VF_THREADED_ONLY")) {
        testMainThreadBesideProcessing();
        testStateLoadsBesideProcessingSoundLikeLoadsBetweenBlocks();
        return checkSummary("clap_host_test (threads)");
    }
#endif
    testEntryAndFactory();
    testDescriptor();
    testAudioPorts();
    testParameters();
    // With blocks of 1 every change lands at offset 0; with 7, 64 and 512 the changes, 37 frames
    // apart, land at varied offsets.
    for (uint32_t block : {1u, 7u, 64u, 512u}) testAutomationAtOffsets(block);
    testProgramsAndRates();
    testState();
    testQualityMode();
    testProcessing();
#ifndef _WIN32
    testMainThreadBesideProcessing();
    testStateLoadsBesideProcessingSoundLikeLoadsBetweenBlocks();
#endif
    testLoadCycles();
    // The largest over every comparison in the run.
    std::printf("largest difference from the VST 2.x build: %g\n", gLargestDifference);
    return checkSummary("clap_host_test");
}
