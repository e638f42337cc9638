/*
 * Turns parameter values into the short texts a VST 3 host shows, and parses typed texts back into
 * normalized values, by parameter id. Bypass, program and quality are handled here as switches or
 * lists, and the method is shown by name. Other effect parameters go through the shared effect
 * formatting and parsing after conversion to and from their internal values. Every display is
 * trimmed into a 64-byte buffer, and strings crossing the interface pass through bounded copies
 * that keep only ASCII.
 */
#include "vst3_text.h"

#include <cctype>
#include <cstring>

#include "effect/parameter_text.h"
#include "effect/text.h"
#include "vst3_parameters.h"

namespace vst3text {
namespace {

using namespace vst3params;

// Indexed directly by parameter id, so the order must follow the ids. parameterTitle indexes it
// only after isKnownParam.
const char* const kTitles[kParameterCount] = {"Amplify",  "Damping", "Gain",    "Low",    "Middle",
                                               "High",     "Dis. EQ", "Delay R.", "Invert R", "Method",
                                               "Quality", "Bypass",  "Program"};

// Blanks off both ends, into `out`.
void trimInto(const char* text, char (&out)[64]) {
    while (*text == ' ') ++text;
    // Only spaces are trimmed, not tabs, so " on " becomes "on". Anything past 63 characters is
    // cut off.
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    if (length >= sizeof out) length = sizeof out - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// Compares case-insensitively, and both ends must be reached together: "On" matches "on" but "onx"
// does not.
bool sameWord(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    return *a == *b;
}

bool switchFromText(const char* text, double* normalized) {
    char word[64];
    trimInto(text, word);
    if (sameWord(word, "on") || sameWord(word, "1")) *normalized = 1.0;
    else if (sameWord(word, "off") || sameWord(word, "0")) *normalized = 0.0;
    else return false;
    return true;
}

bool programFromText(const char* text, double* normalized) {
    char word[64];
    trimInto(text, word);
    for (int p = 0; p < kNumFactoryPrograms; ++p) {
        if (sameWord(word, kFactoryPrograms[p].name)) {
            *normalized = double(p) / kLastProgram;
            return true;
        }
    }
    return false;
}

}  // namespace

void toUtf16(const char* text, vst3::char16* out, std::size_t capacity) {
    if (!out || capacity == 0) return;
    std::size_t n = 0;
    // With capacity 4, "Gain" becomes "Gai". A null text yields an empty string.
    for (; text && text[n] != '\0' && n + 1 < capacity; ++n) {
        const auto c = static_cast<unsigned char>(text[n]);
        out[n] = c < 0x80 ? static_cast<vst3::char16>(c) : u'?';
    }
    out[n] = 0;
}

// The terminator must fall within `capacity` units. With capacity 4, "abc" succeeds but "abcd"
// fails. On failure `out` is left empty.
bool fromUtf16(const vst3::char16* text, char* out, std::size_t capacity) {
    if (!text || !out || capacity == 0) return false;
    for (std::size_t n = 0; n < capacity; ++n) {
        if (text[n] == 0) {
            out[n] = '\0';
            return true;
        }
        if (text[n] >= 0x80) break;
        out[n] = static_cast<char>(text[n]);
    }
    out[0] = '\0';
    return false;
}

void toAscii(const char* text, char* out, std::size_t capacity) {
    if (capacity > 0) copyText(out, text, capacity - 1);
}

const char* parameterTitle(uint32_t id) { return isKnownParam(id) ? kTitles[id] : ""; }

const char* parameterUnits(uint32_t id) { return isEffectParam(id) ? parameterDisplayUnit(int(id)) : ""; }

bool displayText(uint32_t id, double normalized, char (&out)[64]) {
    if (!isKnownParam(id)) return false;
    if (id == kBypassId) {
        // Bypass and quality take one step, so stepIndex picks between 0 and 1. The program
        // spreads over kLastProgram steps.
        trimInto(stepIndex(normalized, 1) ? "on" : "off", out);
        return true;
    }
    if (id == kProgramId) {
        trimInto(kFactoryPrograms[stepIndex(normalized, kLastProgram)].name, out);
        return true;
    }
    if (id == kQualityId) {
        trimInto(qualityModeName(stepIndex(normalized, 1)), out);
        return true;
    }
    const int index = static_cast<int>(id);
    double v = 0.0;
    // `v` stays 0.0 unless acceptedNormalized sets it.
    acceptedNormalized(normalized, &v);
    const float internal = internalFromNormalized(index, v);
    if (index == kMethod) {
        trimInto(kMethodNames[methodDisplayIndexOf(internal)], out);
        return true;
    }
    char display[kParameterDisplaySize];
    formatParameterDisplay(index, internal, display);
    trimInto(display, out);
    return true;
}

bool normalizedFromText(uint32_t id, const char* text, double* normalized) {
    if (!text || !normalized || !isKnownParam(id)) return false;
    if (id == kBypassId) return switchFromText(text, normalized);
    if (id == kProgramId) return programFromText(text, normalized);
    if (id == kQualityId) {
        int mode = 0;
        if (!qualityModeFromText(text, &mode)) return false;
        *normalized = mode;
        return true;
    }
    double plain = 0.0;
    // Effect parameters are parsed as plain values, then normalized by id.
    if (!plainValueFromText(static_cast<int>(id), text, &plain)) return false;
    *normalized = normalizedFromPlain(id, plain);
    return true;
}

}  // namespace vst3text
