/*
 * The VST 2 entry point: a new effect for the host, or null if allocation fails.
 */
#include <new>

#include "fuzz_effect.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new (std::nothrow) FuzzEffect(audioMaster);
}
