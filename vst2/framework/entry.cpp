// The library's entry point: one call per instance the host wants.
#include "audioeffect.h"

VST_EXPORT AEffect* VST_CALL VSTPluginMain(audioMasterCallback audioMaster) {
    if (!audioMaster) return nullptr;
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    AudioEffect* effect = createEffectInstance(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}

#if !defined(_WIN32) && !defined(VF_NO_MAIN_ALIAS)
// Older hosts look for "main". On Windows the module definition file exports the same
// function under that name; here an assembler name gives the alias. (A program that links
// the entry point in, like the fuzz target, has a main of its own and leaves it out.)
VST_EXPORT AEffect* mainEntryAlias(audioMasterCallback audioMaster) __asm__("main");
VST_EXPORT AEffect* mainEntryAlias(audioMasterCallback audioMaster) { return VSTPluginMain(audioMaster); }
#endif
