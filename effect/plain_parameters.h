// The parameters as plain values, as the CLAP and VST 3 plug-ins show them and their saved
// states hold them: in the display's unit (Amplify 30 to 100 dB, Damping 0 to 100 %, Gain
// factor 0 to 2, Low/Middle/High -24 to 24 dB, switches 0 or 1, Method 0 to 2), linear in
// the VST 2.x normalised value. The id of a parameter is its index and never changes.
#pragma once

#include <cmath>
#include <cstdint>

#include "effect/fuzz_params.h"

namespace plainparams {

inline bool isStepped(int index) { return kParameterInfo[index].kind != ParameterKind::continuous; }

// The unit range is what the normalised range 0 to 1 covers (the method: 0 to 2).
inline double plainMinimum(int index) { return unitMinimum(index); }
inline double plainMaximum(int index) { return unitMaximum(index); }

// The plain value of an internal one. Switches read as the effect hears them (on from 0.5),
// the method as the index it selects; programs may hold -1 or 0.9 there.
inline double plainFromInternal(int index, float internal) {
    if (isStepped(index)) return steppedValueFromInternal(index, internal);
    return double(internal) * kParameterInfo[index].unitScale;
}

// A host's plain value as the parameter takes it: limited to the range, stepped values
// truncated. NaN gives the range's minimum (callers drop non-finite values before this).
inline double acceptedPlain(int index, double plain) {
    const double low = plainMinimum(index), high = plainMaximum(index);
    const double v = !(plain >= low) ? low : plain > high ? high : plain;
    return isStepped(index) ? std::trunc(v) : v;
}

// The internal value of a plain one.
inline float internalFromPlain(int index, double plain) {
    const double scale = kParameterInfo[index].unitScale;
    const double v = acceptedPlain(index, plain);
    return static_cast<float>(scale == 1.0 ? v : v / scale);
}

inline double defaultPlain(int index) { return plainFromInternal(index, kFactoryPrograms[0].*kProgramFields[index]); }

}  // namespace plainparams
