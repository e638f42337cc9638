// libFuzzer target: the parameter texts of every format, written and read back. The core's
// readers and writers (effect/parameter_text.h), the CLAP plug-in's value_to_text and
// text_to_value (through its params extension) and the VST 3 controller's
// getParamStringByValue and getParamValueByString, and the VST 3 text conversions, with
// texts of any bytes or UTF-16 units, any value, any id and buffers of any size. (The VST
// 2.x displays are the VST 2.x target's: it asks for every display into buffers of the
// interface's size; that plug-in reads no typed texts.)
//
// A failure is a crash or sanitizer report, a write past the buffer the host gave (guard
// units follow every buffer), a text answer without terminator, a typed text read as a value
// outside the parameter's range, or a display of a value within the range that its own
// format does not read back.
#include <cmath>
#include <cstring>
#include <vector>

#include "clap/clap_abi.h"
#include "effect/parameter_text.h"
#include "effect/plain_parameters.h"
#include "tests/core/fuzz/fuzz_input.h"
#include "tests/vst3/vst3_test_host.h"
#include "vst3/vst3_parameters.h"
#include "vst3/vst3_text.h"

extern "C" const clap_plugin_entry_t clap_entry;
extern "C" vst3::IPluginFactory* VST3_CALL GetPluginFactory();

namespace {

using fuzzinput::ByteReader;
using fuzzinput::fail;
using fuzzinput::GuardedText;

constexpr uint32_t kClapParams = kNumParams + 1;  // the effect's ten, then the quality mode

// A typed text: any bytes, or characters that numbers, units and names are made of.
std::vector<char> typedText(ByteReader& in) {
    static const char kAlphabet[] = "0123456789.-+eE dB%onfONFxXinaINApPlLhHgsStTrR\t,";
    const uint8_t shape = in.byte();
    const size_t length = shape % 72;
    std::vector<char> text(length + 1, '\0');
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = in.byte();
        text[i] = shape & 0x80 ? static_cast<char>(b) : kAlphabet[b % (sizeof kAlphabet - 1)];
    }
    return text;
}

// Indexes around the parameter range, sometimes any.
int anyIndex(ByteReader& in) { return static_cast<int>(in.id(kNumParams + 4) - 2u); }

size_t anyCapacity(ByteReader& in) {
    const uint8_t b = in.byte();
    return b < 0xF0 ? b % 72 : in.u16() % 1024;
}

// --- the core --------------------------------------------------------------------------

void checkPlainReader(ByteReader& in) {
    const int index = anyIndex(in);
    const std::vector<char> text = typedText(in);
    double plain = -12345.0;
    if (plainValueFromText(index, text.data(), &plain)) {
        if (!isParameterIndex(index)) fail("read a text for an unknown parameter", index);
        if (!(plain >= plainparams::plainMinimum(index) && plain <= plainparams::plainMaximum(index)))
            fail("typed text read as a value outside the range, index", index);
        if (plainparams::isStepped(index) && plain != std::trunc(plain)) fail("stepped value not whole", index);
    } else if (plain != -12345.0) {
        fail("refused text changed the value, index", index);
    }
    int mode = -1;
    if (qualityModeFromText(text.data(), &mode) && mode != 0 && mode != 1) fail("quality mode out of range", mode);
}

struct DisplayField {
    char text[kParameterDisplaySize];
    unsigned char guard[32];
};

void checkDisplayField(const DisplayField& field, const char* call) {
    for (unsigned char g : field.guard)
        if (g != 0xA5) fail(call);
    if (!std::memchr(field.text, '\0', sizeof field.text)) fail("display field without terminator");
}

// The display of a value within the range reads back as a value within the range.
void checkReadsBack(int index, const char* text) {
    double plain = 0.0;
    if (!plainValueFromText(index, text, &plain)) {
        std::fprintf(stderr, "fuzz target: display \"%s\" of parameter %d does not read back\n", text, index);
        std::abort();
    }
}

void checkCoreWriters(ByteReader& in) {
    const int index = anyIndex(in);
    const float internal = in.anyFloat();
    DisplayField field;
    std::memset(field.guard, 0xA5, sizeof field.guard);
    formatParameterDisplay(index, internal, field.text);
    checkDisplayField(field, "formatParameterDisplay wrote past its field");
    formatFixedWidthNumber(internal, field.text);
    checkDisplayField(field, "formatFixedWidthNumber wrote past its field");

    const size_t capacity = anyCapacity(in);
    GuardedText<char> out(capacity);
    if (formatParameterValueText(index, internal, out.data(), capacity)) out.terminatedLength("formatParameterValueText");
    else if (capacity > 0 && out.data()[0] != '\0') fail("refused value text not emptied");
    out.checkGuard("formatParameterValueText");

    if (!isParameterIndex(index) || !(internal >= kParameterInfo[index].minimum && internal <= kParameterInfo[index].maximum))
        return;
    char text[64];
    if (!formatParameterValueText(index, internal, text, sizeof text)) fail("value text does not fit 64 bytes", index);
    checkReadsBack(index, text);
}

// --- CLAP ------------------------------------------------------------------------------

const void* CLAP_ABI noHostExtension(const clap_host_t*, const char*) { return nullptr; }
void CLAP_ABI hostRequest(const clap_host_t*) {}
const clap_host_t kClapHost = {CLAP_VERSION_INIT, nullptr, "text fuzz", "velquard", "", "1",
                               noHostExtension,   hostRequest, hostRequest, hostRequest};

// One instance for the whole run: the texts do not depend on its state.
struct Clap {
    const clap_plugin_t* plugin;
    const clap_plugin_params_t* params;
    clap_param_info_t info[kClapParams];

    Clap() {
        clap_entry.init("");
        const auto* factory = static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
        plugin = factory->create_plugin(factory, &kClapHost, factory->get_plugin_descriptor(factory, 0)->id);
        if (!plugin || !plugin->init(plugin)) fail("CLAP instance not created");
        params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        for (uint32_t i = 0; i < kClapParams; ++i) params->get_info(plugin, i, &info[i]);
    }
    bool inRange(clap_id id, double v) const { return v >= info[id].min_value && v <= info[id].max_value; }
};

Clap& clap() {
    static Clap instance;
    return instance;
}

void checkClapTexts(ByteReader& in) {
    Clap& c = clap();
    const clap_id id = in.id(kClapParams + 3);
    const double value = in.anyDouble();
    const size_t capacity = anyCapacity(in);
    GuardedText<char> out(capacity);
    const bool shown = c.params->value_to_text(c.plugin, id, value, out.data(), static_cast<uint32_t>(capacity));
    if (shown) out.terminatedLength("value_to_text");
    else out.checkGuard("value_to_text");
    if (shown && id >= kClapParams) fail("value_to_text answered for an unknown id", id);

    const std::vector<char> text = typedText(in);
    double parsed = 0.0;
    if (c.params->text_to_value(c.plugin, id, text.data(), &parsed) && (id >= kClapParams || !c.inRange(id, parsed)))
        fail("text_to_value gave a value outside the range, id", id);

    if (id >= kClapParams || !c.inRange(id, value)) return;
    char display[256];
    if (!c.params->value_to_text(c.plugin, id, value, display, sizeof display)) fail("no text for a value in range", id);
    if (!c.params->text_to_value(c.plugin, id, display, &parsed) || !c.inRange(id, parsed)) {
        std::fprintf(stderr, "fuzz target: CLAP text \"%s\" of parameter %u does not read back\n", display, id);
        std::abort();
    }
}

// --- VST 3 -----------------------------------------------------------------------------

// One controller for the whole run, as a host creates it.
vst3::IEditController* vst3Controller() {
    static vst3::IEditController* controller = [] {
        vst3::IPluginFactory* factory = GetPluginFactory();
        void* obj = nullptr;
        if (factory->createInstance(vst3ids::kControllerCid.bytes, vst3::kIEditControllerIid.bytes, &obj) != vst3::kResultOk)
            fail("VST 3 controller not created");
        auto* c = static_cast<vst3::IEditController*>(obj);
        c->initialize(nullptr);
        return c;
    }();
    return controller;
}

std::vector<vst3::char16> typedUtf16(ByteReader& in) {
    const uint8_t shape = in.byte();
    if (!(shape & 0x40)) {
        const std::vector<char> ascii = typedText(in);
        return std::vector<vst3::char16>(ascii.begin(), ascii.end());
    }
    std::vector<vst3::char16> text(shape % 160 + 1u, 0);
    for (size_t i = 0; i + 1 < text.size(); ++i) text[i] = in.u16();
    return text;
}

void checkVst3Texts(ByteReader& in) {
    vst3::IEditController* controller = vst3Controller();
    const vst3::ParamID id = in.id(vst3params::kParameterCount + 3);
    const double normalized = in.anyDouble();
    GuardedText<vst3::char16> shown(128);
    const bool ok = controller->getParamStringByValue(id, normalized, shown.data()) == vst3::kResultOk;
    if (ok) shown.terminatedLength("getParamStringByValue");
    else shown.checkGuard("getParamStringByValue");
    if (ok != vst3params::isKnownParam(id)) fail("getParamStringByValue answered wrongly, id", id);

    std::vector<vst3::char16> typed = typedUtf16(in);
    double v = -1.0;
    if (controller->getParamValueByString(id, typed.data(), v) == vst3::kResultOk && !(v >= 0.0 && v <= 1.0))
        fail("typed text read as a normalized value out of range, id", id);

    if (!ok || !(normalized >= 0.0 && normalized <= 1.0)) return;
    if (controller->getParamValueByString(id, shown.data(), v) != vst3::kResultOk || !(v >= 0.0 && v <= 1.0)) {
        char ascii[129] = {};
        for (size_t i = 0; i < 128 && shown.data()[i]; ++i) ascii[i] = static_cast<char>(shown.data()[i]);
        std::fprintf(stderr, "fuzz target: VST 3 text \"%s\" of parameter %u does not read back\n", ascii, id);
        std::abort();
    }
}

// The bounded conversions between the host's UTF-16 and the effect's ASCII.
void checkVst3Conversions(ByteReader& in) {
    const std::vector<vst3::char16> wide = typedUtf16(in);
    const size_t capacity = anyCapacity(in);
    GuardedText<char> ascii(capacity);
    // The reader looks at no more than `capacity` units, so a shorter text must end in time.
    if (vst3text::fromUtf16(wide.data(), ascii.data(), capacity)) ascii.terminatedLength("fromUtf16");
    else ascii.checkGuard("fromUtf16");

    const std::vector<char> narrow = typedText(in);
    GuardedText<vst3::char16> out(capacity);
    vst3text::toUtf16(narrow.data(), out.data(), capacity);
    if (capacity > 0) out.terminatedLength("toUtf16");
    else out.checkGuard("toUtf16");
    GuardedText<char> copy(capacity);
    vst3text::toAscii(narrow.data(), copy.data(), capacity);
    if (capacity > 0) copy.terminatedLength("toAscii");
    else copy.checkGuard("toAscii");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    for (int calls = 0; !in.done() && calls < 64; ++calls) {
        switch (in.byte() % 5) {
            case 0: checkPlainReader(in); break;
            case 1: checkCoreWriters(in); break;
            case 2: checkClapTexts(in); break;
            case 3: checkVst3Texts(in); break;
            default: checkVst3Conversions(in); break;
        }
    }
    return 0;
}
