// How parameter values read as text, in every format: the eight-character displays the
// VST 2.x host shows, the unit each display is in, and reading a typed text back. Plain
// standard C++, no plug-in framework.
#pragma once

#include <cstddef>

#include "fuzz_params.h"

// Eight characters and the terminator: the width of a VST 2.x display field.
constexpr std::size_t kParameterDisplayChars = 8;
constexpr std::size_t kParameterDisplaySize = kParameterDisplayChars + 1;

// The display of parameter `index` at internal value `internal`: "%.1f" of the unit value
// for dB and %, the Gain factor in decibels, on/off, the method's name; " Huge!  " and
// "  NaN   " for what does not fit, "---" outside the parameter range.
void formatParameterDisplay(int index, float internal, char (&text)[kParameterDisplaySize]);

// A number in the eight characters of a display, digits truncated ("1234.567",
// "-1.50000"); " Huge!  " where the integer part does not fit, "  NaN   " for NaN.
void formatFixedWidthNumber(float value, char (&text)[kParameterDisplaySize]);

// The display for hosts with room for more: blanks trimmed, the method's whole name, and
// the unit after a blank ("65.0 dB", "35.0 %", "-oo dB", "on", "Plastique"). False, with an
// empty text where there is room for one, when it does not fit `capacity` bytes.
bool formatParameterValueText(int index, float internal, char* out, std::size_t capacity);

// The unit the display is in: "dB", "%" or "" (switches and the method name themselves).
const char* parameterDisplayUnit(int index);

// A typed text as the parameter's plain value (unit value: dB, %, Gain factor, 0/1,
// method number): a number with or without the display's unit, "-oo" for no gain, "on" or
// "off", a method's name (or its eight-character display). False for anything else, or
// outside the parameter range. Gain's full-width displays are truncated decibels: they read
// as the middle of the span they stand for, so that the value shows the same text again.
bool plainValueFromText(int index, const char* text, double* plain);

// The quality mode, where a format offers it: 0 "Standard" (the sound of every format) and
// 1 "High" (the alias-suppressed mode). Other numbers name Standard.
constexpr int kNumQualityModes = 2;
const char* qualityModeName(int mode);
// A mode's name in any case, blanks around it allowed, or its number; false for anything else.
bool qualityModeFromText(const char* text, int* mode);
