// The processor object (IComponent, IAudioProcessor, IProcessContextRequirements).
#pragma once

#include "vst3_abi.h"

// A new processor with one reference for the caller; null when out of memory.
vst3::IComponent* createFuzzProcessor();
