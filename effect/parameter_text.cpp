/*
 * Turns internal parameter values into the eight-character displays and the longer value texts,
 * and turns typed text back into plain values. formatParameterDisplay picks the form by parameter:
 * Gain in decibels, Method by name, toggles as on/off, and every other parameter as one decimal of
 * its unit value. formatParameterValueText trims that display and appends the unit from
 * parameterDisplayUnit. plainValueFromText trims the input, parses it by parameter kind with the
 * word and number helpers, and rejects anything outside the plain range. The quality modes have
 * their own pair of name and parse functions.
 */
#include "parameter_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text.h"

namespace {

const char kOutOfRangeText[] = "---";
const char kHugeText[] = " Huge!  ";
const char kMinusInfinityText[] = "  -oo   ";
const char kNotANumberText[] = "  NaN   ";

using DisplayText = char[kParameterDisplaySize];

// Copies at most eight characters, so a longer source is cut to the field.
void setText(DisplayText& text, const char* source) { copyText(text, source, kParameterDisplayChars); }

// "%.1f" of an unclamped value can run to dozens of characters; what does not fit the eight
// characters is shown as " Huge!  ". NaN gets its own text, since the C libraries disagree
// on how to print it ("-nan", "nan").
void formatOneDecimal(float value, DisplayText& text) {
    if (std::isnan(value)) {
        setText(text, kNotANumberText);
        return;
    }
    char formatted[64];
    const int length = std::snprintf(formatted, sizeof formatted, "%.1f", static_cast<double>(value));
    // Infinity prints as a short "inf", which would fit the length test, so the isfinite check is
    // what sends infinities to " Huge!  ".
    const bool fits = std::isfinite(value) && length >= 0 && length <= static_cast<int>(kParameterDisplayChars);
    setText(text, fits ? formatted : kHugeText);
}

}  // namespace

// Values whose integer part would not fit are shown as " Huge!  " rather than losing
// leading digits.
void formatFixedWidthNumber(float value, DisplayText& text) {
    double v = value;
    // Only NaN compares unequal to itself.
    if (v != v) {
        setText(text, kNotANumberText);
        return;
    }
    const bool negative = v < 0;
    int count = 0;
    double limit = 9999999.0;  // seven integer digits and the point fill the field
    // The minus sign takes one place, which leaves six integer digits; -999999.5 still fits, and
    // -1000000 shows " Huge!  ".
    if (negative) {
        v = -v;
        count = 1;
        limit = 999999.0;
    }
    // Compared against limit + 1 so that 9999999.9 is still accepted and shown truncated as
    // "9999999.".
    if (v >= limit + 1.0) {
        setText(text, kHugeText);
        return;
    }
    ++count;  // the decimal point

    char integerDigits[8];
    int numDigits = 0;
    double n = std::floor(v);
    // Digits are collected lowest first and written out in reverse below; count ends at 8 at most,
    // one for the point and one per digit and sign.
    do {
        integerDigits[numDigits++] = static_cast<char>('0' + static_cast<int>(std::fmod(n, 10.0)));
        n /= 10.0;
        ++count;
    } while (n >= 1.0 && count < 8);

    char out[kParameterDisplaySize];
    int pos = 0;
    if (negative) out[pos++] = '-';
    while (numDigits > 0) out[pos++] = integerDigits[--numDigits];
    out[pos++] = '.';

    // Whatever the sign, digits and point leave free is filled with fraction digits: 12.5 gives
    // count 3, so five of them, "12.50000"; -1.5 gives "-1.50000".
    const int fractionDigits = 8 - count;
    if (fractionDigits > 0) {
        // The fraction scaled to a whole number of fractionDigits digits, read off from the last
        // one: 0.5 with five digits is 50000, giving 5, 0, 0, 0, 0.
        double m = std::fmod(v, 1.0) * std::pow(10.0, fractionDigits);
        for (int i = fractionDigits - 1; i >= 0; --i) {
            int digit = 0;
            if (m > 0) {
                digit = static_cast<int>(std::fmod(m, 10.0));  // m < 10^7, so the conversion is in range
                m /= 10.0;
            }
            // Positions are filled right to left, so the last fraction digit is written first.
            out[pos + i] = static_cast<char>('0' + digit);
        }
        pos += fractionDigits;
    }
    out[pos] = '\0';
    setText(text, out);
}

namespace {

void formatDecibels(float factor, DisplayText& text) {
    // Written as a negation so that zero, negative factors and NaN all show as "-oo".
    if (!(factor > 0.0f)) {
        setText(text, kMinusInfinityText);
        return;
    }
    // A factor of 2 gives 6.0206 dB, shown truncated as "6.020599".
    formatFixedWidthNumber(static_cast<float>(20.0 * std::log10(static_cast<double>(factor))), text);
}


// Leading and trailing blanks off; false when nothing is left or it does not fit.
bool trimmed(const char* text, char* out, std::size_t capacity) {
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text))) ++text;
    std::size_t length = std::strlen(text);
    while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1]))) --length;
    // A text of capacity characters or more is rejected, since it would leave no room for the
    // terminator.
    if (length == 0 || length >= capacity) return false;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

bool sameWord(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    // Equal only when both texts end together, so a prefix never matches.
    return *a == *b;
}

// A finite number, optionally followed by blanks and `unit`; nothing else.
bool numberWithUnit(const char* text, const char* unit, double* number) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // end == text means strtod read no number; it accepts "inf" and "nan", which isfinite then
    // rejects.
    if (end == text || !std::isfinite(value)) return false;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    // After optional blanks, either nothing follows or the whole rest is the unit in any case:
    // "12dB" and "12 dB" pass, "12 dBx" fails, and an empty unit allows nothing after the number.
    if (*end != '\0' && !(unit[0] != '\0' && sameWord(end, unit))) return false;
    *number = value;
    return true;
}

// A method's name, or its first eight characters as the display shows them.
bool isMethodName(const char* word, const char* name) {
    if (sameWord(word, name)) return true;
    // Only names longer than eight characters can have a cut display, and only a word of exactly
    // eight characters can be that display.
    if (std::strlen(name) <= kParameterDisplayChars || std::strlen(word) != kParameterDisplayChars) return false;
    char shown[kParameterDisplaySize];
    std::memcpy(shown, name, kParameterDisplayChars);
    shown[kParameterDisplayChars] = '\0';
    return sameWord(word, shown);
}

// Decibels as the fixed-width display shows them, digits truncated towards zero: half a
// last digit away from zero is the middle of what the text stands for.
bool decibelsFromText(const char* word, double* decibels) {
    if (!numberWithUnit(word, "dB", decibels)) return false;
    std::size_t numberLength = 0;
    // Counts the number's characters up to the first blank or letter: "-12.3456 dB" gives 8.
    while (word[numberLength] != '\0' && !std::isspace(static_cast<unsigned char>(word[numberLength])) &&
           std::isalpha(static_cast<unsigned char>(word[numberLength])) == 0)
        ++numberLength;
    const char* point = std::strchr(word, '.');
    // Only full-width numbers with a point inside the number are shifted; every other text reads
    // as typed.
    if (numberLength != kParameterDisplayChars || !point || point > word + numberLength) return true;
    const long fractionDigits = static_cast<long>(word + numberLength - point - 1);
    const double halfDigit = 0.5 * std::pow(10.0, -static_cast<double>(fractionDigits));
    *decibels += *decibels < 0 ? -halfDigit : halfDigit;
    return true;
}

// The plain range is the internal range times the parameter's unitScale.
double plainMinimum(int index) { return double(kParameterInfo[index].minimum) * kParameterInfo[index].unitScale; }
double plainMaximum(int index) { return double(kParameterInfo[index].maximum) * kParameterInfo[index].unitScale; }

}  // namespace

void formatParameterDisplay(int index, float internal, char (&text)[kParameterDisplaySize]) {
    if (!isParameterIndex(index)) {
        setText(text, kOutOfRangeText);
        return;
    }
    switch (index) {
        case kGain: formatDecibels(internal, text); return;
        // The method's name goes through setText, so names longer than eight characters are cut.
        case kMethod: setText(text, kMethodNames[methodDisplayIndexOf(internal)]); return;
        default: break;
    }
    if (kParameterInfo[index].kind == ParameterKind::toggle) setText(text, isSwitchOn(internal) ? "on" : "off");
    else formatOneDecimal(unitFromInternal(index, internal), text);
}

bool formatParameterValueText(int index, float internal, char* out, std::size_t capacity) {
    if (!out || capacity == 0) return false;
    char display[kParameterDisplaySize];
    formatParameterDisplay(index, internal, display);
    // The Method text uses the whole name instead of the cut display.
    const char* text = index == kMethod ? kMethodNames[methodDisplayIndexOf(internal)] : display;
    while (*text == ' ') ++text;
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    const char* unit = parameterDisplayUnit(index);
    const int written =
        std::snprintf(out, capacity, "%.*s%s%s", static_cast<int>(length), text, *unit ? " " : "", unit);
    // snprintf returns the length it would have written, so a value at or above capacity means the
    // text was cut; capacity is above 0 here because of the check at the top.
    if (written >= 0 && static_cast<std::size_t>(written) < capacity) return true;
    out[0] = '\0';
    return false;
}

const char* parameterDisplayUnit(int index) {
    if (!isParameterIndex(index)) return "";
    switch (kParameterInfo[index].unit) {
        case ParameterUnit::decibel:
        case ParameterUnit::factor: return "dB";  // Gain's factor is shown in decibels
        case ParameterUnit::percent: return "%";
        case ParameterUnit::none: break;
    }
    return "";
}

bool plainValueFromText(int index, const char* text, double* plain) {
    char word[64];
    // Typed texts longer than the 64-byte word buffer are rejected by trimmed.
    if (!isParameterIndex(index) || !text || !plain || !trimmed(text, word, sizeof word)) return false;
    double value = 0.0;
    switch (kParameterInfo[index].kind) {
        case ParameterKind::toggle:
            if (sameWord(word, "on") || sameWord(word, "1")) value = 1.0;
            else if (sameWord(word, "off") || sameWord(word, "0")) value = 0.0;
            else return false;
            break;
        case ParameterKind::selector: {
            int found = -1;
            for (int m = 0; m < kNumMethods; ++m) {
                // When several names match, the last one wins.
                if (isMethodName(word, kMethodNames[m])) found = m;
            }
            // A number is accepted only when no name matched, and it must be a whole number; the
            // range check below rejects method numbers past the last.
            if (found < 0 && !numberWithUnit(word, "", &value)) return false;
            if (found >= 0) value = found;
            else if (value != std::floor(value)) return false;
            break;
        }
        case ParameterKind::continuous:
            if (index == kGain) {
                double decibels = 0.0;
                // These compare the whole trimmed word, so "-oo dB" matches only with exactly one
                // blank.
                if (sameWord(word, "-oo") || sameWord(word, "-oo dB") || sameWord(word, "-inf") || sameWord(word, "-inf dB"))
                    value = 0.0;
                else if (decibelsFromText(word, &decibels)) value = std::pow(10.0, decibels / 20.0);
                else return false;
            } else if (!numberWithUnit(word, parameterDisplayUnit(index), &value)) {
                return false;
            }
            break;
    }
    if (!(value >= plainMinimum(index) && value <= plainMaximum(index))) return false;
    *plain = value;
    return true;
}

// Any mode other than 1 is named Standard.
const char* qualityModeName(int mode) { return mode == 1 ? "High" : "Standard"; }

bool qualityModeFromText(const char* text, int* mode) {
    char word[64];
    if (!text || !mode || !trimmed(text, word, sizeof word)) return false;
    for (int m = 0; m < kNumQualityModes; ++m) {
        // The number text is a single digit, which covers modes 0 to 9.
        char number[2] = {static_cast<char>('0' + m), '\0'};
        if (sameWord(word, qualityModeName(m)) || sameWord(word, number)) {
            *mode = m;
            return true;
        }
    }
    return false;
}
