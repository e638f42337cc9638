// Texts for VST 3 hosts: parameter displays and typed values by parameter id, and bounded
// conversions between the effect's ASCII texts and the interface's UTF-16 buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vst3_abi.h"

namespace vst3text {

// ASCII into a UTF-16 buffer of `capacity` units, always terminated; bytes beyond ASCII
// become '?'. Nothing for a null buffer or a capacity of 0.
void toUtf16(const char* text, vst3::char16* out, std::size_t capacity);

// A host's UTF-16 text as ASCII: false for anything beyond ASCII or longer than
// capacity - 1 characters, and for null pointers.
bool fromUtf16(const vst3::char16* text, char* out, std::size_t capacity);

// ASCII into an 8-bit buffer of `capacity` bytes, always terminated.
void toAscii(const char* text, char* out, std::size_t capacity);

// The title a host shows: the VST 2.x name without trailing blanks, "Bypass", "Program".
const char* parameterTitle(uint32_t id);
// The unit shown after the value ("dB", "%" or "").
const char* parameterUnits(uint32_t id);

// The display of a normalized value without its unit, as the VST 2.x display shows it
// (blanks trimmed, the method's whole name), "on"/"off" for bypass, a program's name.
// False for an unknown id.
bool displayText(uint32_t id, double normalized, char (&out)[64]);

// A typed text (with or without the unit; a program's name) as a normalized value; false
// when it is not understood or out of range.
bool normalizedFromText(uint32_t id, const char* text, double* normalized);

}  // namespace vst3text
