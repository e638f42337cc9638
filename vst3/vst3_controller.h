// The edit controller object (IEditController, IUnitInfo).
#pragma once

#include "vst3_abi.h"

// A new controller with one reference for the caller; null when out of memory.
vst3::IEditController* createFuzzController();
