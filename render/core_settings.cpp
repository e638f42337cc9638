#include "core_settings.h"

#include "effect/plain_parameters.h"
#include "effect/plugin_state.h"
#include "names.h"

std::vector<std::string> factoryProgramNames() {
    std::vector<std::string> names;
    for (const FuzzProgram& program : kFactoryPrograms) names.push_back(program.name);
    return names;
}

std::vector<std::string> coreParameterNames() {
    std::vector<std::string> names;
    for (const ParameterText& text : kParameterTexts) names.push_back(text.name);
    return names;
}

CoreSettings coreSettingsFor(const Options& options) {
    CoreSettings settings;
    if (!options.program.empty()) settings.program = findProgram(factoryProgramNames(), options.program);
    const FuzzProgram& program = kFactoryPrograms[settings.program];
    for (int i = 0; i < kNumParams; ++i) settings.internal[i] = program.*kProgramFields[i];
    const std::vector<std::string> names = coreParameterNames();
    for (const ParameterSetting& setting : options.settings) {
        const int index = findParameter(names, setting.name);
        settings.internal[index] = internalFromNormalised(index, setting.value);
    }
    return settings;
}

float normalisedValue(const CoreSettings& settings, int index) {
    return normalisedFromInternal(index, settings.internal[index]);
}

// The CLAP build's plain value for an internal one. The tone EQ runs only while Dis. EQ is
// exactly 0, so a VST 2.x value below 0.5 that is not 0 turns it off, though the display
// (and plainFromInternal, which follows it) says off; the CLAP switch must then be on.
double clapPlainFromInternal(int index, float internal) {
    if (index == kDisEq) return internal == 0.0f ? 0.0 : 1.0;
    return plainparams::plainFromInternal(index, internal);
}

clap_id qualityParameterId() { return pluginstate::extraId(pluginstate::kQuality); }

std::vector<std::pair<clap_id, double>> clapValues(const CoreSettings& settings, const Quality* quality) {
    std::vector<std::pair<clap_id, double>> values;
    for (int i = 0; i < kNumParams; ++i)
        values.emplace_back(static_cast<clap_id>(i), clapPlainFromInternal(i, settings.internal[i]));
    if (quality) values.emplace_back(qualityParameterId(), *quality == Quality::high ? 1.0 : 0.0);
    return values;
}
