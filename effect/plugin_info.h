// Who the plug-in is, in every format: one place for its identity.
#pragma once

#include <cstdint>

namespace plugininfo {

constexpr char kName[] = "Velquard Fuzz";
constexpr char kVendor[] = "Velquard Software";
constexpr int kNumInputs = 2;
constexpr int kNumOutputs = 2;

// Published identifiers: they never change, or hosts lose the plug-in in saved projects.
constexpr char kVst2UniqueId[4] = {'Q', 'v', 'R', 'n'};
constexpr char kLv2Uri[] = "urn:velquard:fuzz";
constexpr char kLv2UiUri[] = "urn:velquard:fuzz:ui";
constexpr char kClapId[] = "com.velquard.fuzz";

// The version hosts see: 1.0 for VST 2.x (vendor version 1), LV2 minor and micro version.
// The CLAP build shows the project's version from CMake (VF_VERSION).
constexpr int32_t kVst2VendorVersion = 1;
constexpr int kLv2MinorVersion = 0;
constexpr int kLv2MicroVersion = 0;

}  // namespace plugininfo
