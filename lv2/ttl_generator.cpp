// Writes the LV2 bundle's description from the effect's own tables, so that names, ranges,
// defaults and presets cannot drift from the code: manifest.ttl, the plug-in's description
// and its presets.
//   velquard-lv2-ttl OUTPUT_DIR BINARY_FILE_NAME [UI_BINARY_FILE_NAME]
// Each file is written beside its final name and renamed into place when complete.
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "effect/fuzz_params.h"
#include "effect/plugin_info.h"
#include "lv2_ports.h"

namespace {

// Named by the manifest's rdfs:seeAlso for both the plug-in and its UI, and written by main under
// this same name, so the two always agree.
const char kPluginFile[] = "velquard_fuzz.ttl";
// Every preset in the manifest points here, so hosts can list presets from the manifest and load
// their values from this file.
const char kPresetsFile[] = "presets.ttl";

// Each of the three files starts with this block, because Turtle needs a prefix declared before
// its first use; the LV2 *_PREFIX macros are string literals that join their neighbours at compile
// time.
std::string prefixes() {
    return std::string("@prefix doap: <http://usefulinc.com/ns/doap#> .\n") +
           "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n" + "@prefix lv2: <" LV2_CORE_PREFIX "> .\n" +
           "@prefix opts: <" LV2_OPTIONS_PREFIX "> .\n" + "@prefix pset: <" LV2_PRESETS_PREFIX "> .\n" + "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n" +
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n" + "@prefix ui: <" LV2_UI_PREFIX "> .\n" +
           "@prefix units: <" LV2_UNITS_PREFIX "> .\n\n";
}

// A decimal that reads back as the same float, with as few digits as that needs: fixed
// notation where it can, else exponent notation (both are Turtle numbers).
std::string number(float value) {
    char text[64];
    // Tries 1 to 9 decimals and returns the first text that strtof reads back as exactly the same
    // float: 0.5f stops at "0.5", and 0.0f gives "0.0", which is still a Turtle decimal.
    for (int decimals = 1; decimals <= 9; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) return text;
    }
    // Reached only when nine fixed decimals are not enough, as for very small magnitudes; ten
    // significant digits in exponent form are more than a float needs to read back unchanged.
    std::snprintf(text, sizeof text, "%.9e", static_cast<double>(value));
    return text;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Removes trailing spaces only; leading and inner spaces stay in the port's name.
std::string trimmed(const char* text) {
    std::string s = text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string uri(const std::string& u) { return "<" + u + ">"; }

std::string presetUri(int program) {
    // Lower-case letters and digits are kept, capitals are lowered, and every other run of
    // characters becomes one hyphen, never a leading one; "Big Muff 2!" gives "big-muff-2-", since
    // a trailing hyphen is not removed.
    std::string slug;
    for (const char* c = kFactoryPrograms[program].name; *c; ++c) {
        const char ch = *c;
        if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) slug += ch;
        else if (ch >= 'A' && ch <= 'Z') slug += static_cast<char>(ch - 'A' + 'a');
        else if (!slug.empty() && slug.back() != '-') slug += '-';
    }
    return std::string(plugininfo::kLv2Uri) + ":preset:" + slug;
}

// A program's value of a parameter as a port value (a switch stored as -1 is off, as 0 is;
// the method is the index it selects).
float portValue(const FuzzProgram& program, int index) { return lv2ports::portValue(index, program.*kProgramFields[index]); }

// Whether a port value makes the effect sound as the program's own value does: the same
// internal value, or for switches and the method the same choice.
bool soundsAlike(const FuzzProgram& program, int index) {
    // The program's internal value is taken to its port value and back through internalFromUnit,
    // which is what a host that loads the preset will do; main refuses to write the bundle when
    // any program fails this.
    const float internal = program.*kProgramFields[index];
    const float fromPort = internalFromUnit(index, portValue(program, index));
    switch (kParameterInfo[index].kind) {
        case ParameterKind::continuous: return fromPort == internal;
        case ParameterKind::toggle:  // Dis. EQ keeps the tone EQ only at exactly 0
            // Two values that are both off can still differ for Dis. EQ, so for that switch only,
            // whether the value is exactly 0 must match as well.
            return isSwitchOn(fromPort) == isSwitchOn(internal) && (index != kDisEq || (fromPort == 0) == (internal == 0));
        case ParameterKind::selector: return methodIndexOf(fromPort) == methodIndexOf(internal);
    }
    // Reached only for a kind outside the three cases above.
    return false;
}

// The full URI of the parameter's unit, or null for a unitless one, which controlPort then writes
// without a units:unit line.
const char* unitUri(ParameterUnit unit) {
    switch (unit) {
        case ParameterUnit::decibel: return LV2_UNITS__db;
        case ParameterUnit::percent: return LV2_UNITS__pc;
        case ParameterUnit::factor: return LV2_UNITS__coef;
        case ParameterUnit::none: break;
    }
    return nullptr;
}

std::string audioPort(unsigned index) {
    const lv2ports::AudioPort& p = lv2ports::kAudioPorts[index];
    return std::string("[\n        a lv2:AudioPort , ") + (p.input ? "lv2:InputPort" : "lv2:OutputPort") +
           " ;\n        lv2:index " + std::to_string(index) + " ;\n        lv2:symbol " + quoted(p.symbol) +
           " ;\n        lv2:name " + quoted(p.name) + "\n    ]";
}

std::string controlPort(int index) {
    const ParameterInfo& p = kParameterInfo[index];
    // Parameter n sits at port kFirstControl + n, after the four audio ports; its default is
    // factory program 0's value, so a fresh instance sounds like the first program.
    std::string s = "[\n        a lv2:ControlPort , lv2:InputPort ;\n        lv2:index " +
                    std::to_string(lv2ports::kFirstControl + index) + " ;\n        lv2:symbol " + quoted(p.symbol) +
                    " ;\n        lv2:name " + quoted(trimmed(kParameterTexts[index].name)) + " ;\n        lv2:default " +
                    number(portValue(kFactoryPrograms[0], index)) + " ;\n        lv2:minimum " +
                    number(unitMinimum(index)) + " ;\n        lv2:maximum " + number(unitMaximum(index));
    // Cuts LV2_UNITS_PREFIX from the full URI to write a prefixed name such as units:db; each URI
    // returned by unitUri begins with that prefix.
    if (const char* unit = unitUri(p.unit)) s += " ;\n        units:unit units:" + std::string(unit + std::strlen(LV2_UNITS_PREFIX));
    if (p.kind == ParameterKind::toggle) s += " ;\n        lv2:portProperty lv2:toggled";
    // The selector's scale points run from 0 to kNumMethods - 1, the whole index that portValue
    // gives a selector, each labelled with its method's name.
    if (p.kind == ParameterKind::selector) {
        s += " ;\n        lv2:portProperty lv2:integer , lv2:enumeration ;\n        lv2:scalePoint ";
        for (int m = 0; m < kNumMethods; ++m) {
            if (m > 0) s += " , ";
            s += "[\n            rdfs:label " + quoted(kMethodNames[m]) + " ;\n            rdf:value " +
                 std::to_string(m) + "\n        ]";
        }
    }
    return s + "\n    ]";
}

// Not part of the programs (so presets leave it alone): which mode the core runs is a
// choice of cost and latency, not of sound design.
std::string qualityPort() {
    const lv2ports::QualityPort& q = lv2ports::kQualityPort;
    // Default 0 is Standard; qualityOn reads 0 as Standard and 1 as High, matching the two scale
    // points written below.
    std::string s = "[\n        a lv2:ControlPort , lv2:InputPort ;\n        lv2:index " +
                    std::to_string(lv2ports::kQuality) + " ;\n        lv2:symbol " + quoted(q.symbol) +
                    " ;\n        lv2:name " + quoted(q.name) +
                    " ;\n        lv2:default 0 ;\n        lv2:minimum 0 ;\n        lv2:maximum 1" +
                    " ;\n        lv2:portProperty lv2:integer , lv2:enumeration ;\n        lv2:scalePoint ";
    for (int value = 0; value < 2; ++value) {
        if (value > 0) s += " , ";
        s += "[\n            rdfs:label " + quoted(q.labels[value]) + " ;\n            rdf:value " +
             std::to_string(value) + "\n        ]";
    }
    return s + "\n    ]";
}

std::string latencyPort() {
    // The lv2:latency designation together with reportsLatency lets a host compensate for the
    // delay; the maximum is kMaximumLatency, and the value itself is reported by the plug-in at
    // run time.
    return "[\n        a lv2:ControlPort , lv2:OutputPort ;\n        lv2:index " + std::to_string(lv2ports::kLatency) +
           " ;\n        lv2:symbol " + quoted(lv2ports::kLatencySymbol) + " ;\n        lv2:name " +
           quoted(lv2ports::kLatencyName) + " ;\n        lv2:designation lv2:latency" +
           " ;\n        lv2:minimum 0 ;\n        lv2:maximum " + std::to_string(lv2ports::kMaximumLatency) +
           " ;\n        units:unit units:frame" +
           " ;\n        lv2:portProperty lv2:reportsLatency , lv2:integer\n    ]";
}

std::string manifest(const std::string& binary, const std::string& uiBinary) {
    // The plug-in and its binary are always declared; the UI only when a UI binary was given; then
    // one preset per factory program, whose URIs must equal those in presets(), which is why both
    // call presetUri.
    std::string s = prefixes() + uri(plugininfo::kLv2Uri) + "\n    a lv2:Plugin ;\n    lv2:binary " + uri(binary) +
                    " ;\n    rdfs:seeAlso " + uri(kPluginFile) + " .\n";
    if (!uiBinary.empty())
        s += "\n" + uri(plugininfo::kLv2UiUri) + "\n    a ui:X11UI ;\n    ui:binary " + uri(uiBinary) +
             " ;\n    rdfs:seeAlso " + uri(kPluginFile) + " .\n";
    for (int program = 0; program < kNumFactoryPrograms; ++program)
        s += "\n" + uri(presetUri(program)) + "\n    a pset:Preset ;\n    lv2:appliesTo " + uri(plugininfo::kLv2Uri) +
             " ;\n    rdfs:seeAlso " + uri(kPresetsFile) + " .\n";
    return s;
}

// The UI: an X11 editor inside the host's window, idle calls from the host, the scale
// factor where the host gives it.
std::string uiDescription() {
    // Appended to the plug-in's file after the plug-in's statement, so it has no prefix block of
    // its own; the prefixes at the top of the file already apply.
    return "\n" + uri(plugininfo::kLv2UiUri) +
           "\n    a ui:X11UI ;\n    lv2:requiredFeature ui:idleInterface , ui:parent ;\n"
           "    lv2:optionalFeature ui:resize , ui:touch , opts:options ;\n"
           "    lv2:extensionData ui:idleInterface ;\n    opts:supportedOption ui:scaleFactor .\n";
}

std::string pluginDescription(bool withUi) {
    // The ui:ui link is written only when withUi; the ports follow in the order of lv2ports::Port,
    // and each port but the latency ends with " , " so that the latency closes the list with " .".
    std::string s = prefixes() + uri(plugininfo::kLv2Uri) + "\n    a lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n" +
                    "    doap:name " + quoted(plugininfo::kName) + " ;\n    doap:maintainer [\n        foaf:name " +
                    quoted(plugininfo::kVendor) + "\n    ] ;\n    rdfs:comment " +
                    quoted("A stereo fuzz: five driven bands, a three-band tone EQ and a delayed, optionally "
                           "inverted right channel.") +
                    " ;\n    lv2:minorVersion " + std::to_string(plugininfo::kLv2MinorVersion) +
                    " ;\n    lv2:microVersion " + std::to_string(plugininfo::kLv2MicroVersion) +
                    " ;\n    lv2:optionalFeature lv2:hardRTCapable ;\n" +
                    (withUi ? "    ui:ui " + uri(plugininfo::kLv2UiUri) + " ;\n" : std::string()) + "    lv2:port ";
    for (unsigned port = 0; port < lv2ports::kFirstControl; ++port) s += audioPort(port) + " , ";
    for (int index = 0; index < kNumParams; ++index) s += controlPort(index) + " , ";
    s += qualityPort() + " , " + latencyPort() + " .\n";
    return withUi ? s + uiDescription() : s;
}

std::string presets() {
    // One preset per factory program, with a value for each parameter by symbol; quality and
    // latency have no entry, so loading a preset leaves them as they are.
    std::string s = prefixes();
    for (int program = 0; program < kNumFactoryPrograms; ++program) {
        s += uri(presetUri(program)) + "\n    a pset:Preset ;\n    lv2:appliesTo " + uri(plugininfo::kLv2Uri) +
             " ;\n    rdfs:label " + quoted(kFactoryPrograms[program].name) + " ;\n    lv2:port ";
        for (int index = 0; index < kNumParams; ++index) {
            s += "[\n        lv2:symbol " + quoted(kParameterInfo[index].symbol) + " ;\n        pset:value " +
                 number(portValue(kFactoryPrograms[program], index)) + "\n    ]";
            s += index + 1 < kNumParams ? " , " : " .\n";
        }
        // A blank line separates presets, with none after the last.
        if (program + 1 < kNumFactoryPrograms) s += "\n";
    }
    return s;
}

// The text goes to path.partial and is renamed over path only after a full write and a clean
// close, so a file already under the final name stays intact until then; on failure the partial is
// removed and false returned.
bool writeFile(const std::string& path, const std::string& text) {
    const std::string partial = path + ".partial";
    FILE* f = std::fopen(partial.c_str(), "wb");
    // fopen failed, so there is no partial file to remove.
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 for bad usage, 1 for the failures below. A fourth argument that is empty
    // counts as no UI.
    if (argc < 3 || argc > 4 || argv[1][0] == '\0' || argv[2][0] == '\0') {
        std::fprintf(stderr, "usage: velquard-lv2-ttl OUTPUT_DIR BINARY_FILE_NAME [UI_BINARY_FILE_NAME]\n");
        return 2;
    }
    // Every program is checked before any file is written, so a program with no exact port value
    // leaves the bundle as it was.
    for (int program = 0; program < kNumFactoryPrograms; ++program) {
        for (int index = 0; index < kNumParams; ++index) {
            if (!soundsAlike(kFactoryPrograms[program], index)) {
                std::fprintf(stderr, "velquard-lv2-ttl: program %d, parameter %s has no exact port value\n", program,
                             kParameterInfo[index].symbol);
                return 1;
            }
        }
    }
    // A directory given with a trailing slash yields "//", which POSIX paths accept.
    const std::string dir = std::string(argv[1]) + "/";
    const std::string uiBinary = argc == 4 ? argv[3] : "";
    // All three texts are built before the first write; a failing write stops there, so files
    // earlier in this list may already have been replaced.
    const struct {
        const char* name;
        std::string text;
    } files[] = {{"manifest.ttl", manifest(argv[2], uiBinary)},
                 {kPluginFile, pluginDescription(!uiBinary.empty())},
                 {kPresetsFile, presets()}};
    for (const auto& file : files) {
        if (!writeFile(dir + file.name, file.text)) {
            std::fprintf(stderr, "velquard-lv2-ttl: cannot write %s%s\n", dir.c_str(), file.name);
            return 1;
        }
    }
    return 0;
}
