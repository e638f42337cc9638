// What --program, --set and --quality ask of the CLAP build: the values the VST 2.x build
// holds after the same options, which is what makes the two render alike.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "clap/clap_abi.h"
#include "effect/fuzz_params.h"
#include "options.h"

struct CoreSettings {
    int program = 0;                 // the VST 2.x build starts on program 0
    float internal[kNumParams] = {};  // in the core's units, as a program stores them
};

std::vector<std::string> factoryProgramNames();
std::vector<std::string> coreParameterNames();

// The program, then the settings in order, each normalised value taken as the VST 2.x
// build takes it. Throws Failure for unknown names.
CoreSettings coreSettingsFor(const Options& options);

// The VST 2.x normalised value of a parameter.
float normalisedValue(const CoreSettings& settings, int index);

// The CLAP build's parameter that selects the quality.
clap_id qualityParameterId();

// Plain values by CLAP parameter id: the ten parameters, and the quality when asked for.
std::vector<std::pair<clap_id, double>> clapValues(const CoreSettings& settings, const Quality* quality);
