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
// VST 3 class ids of the processor and the controller, as the four words hosts print.
constexpr uint32_t kVst3ProcessorId[4] = {0xF64054F8, 0xA5D949F3, 0x85596941, 0xE6234BFC};
constexpr uint32_t kVst3ControllerId[4] = {0x45E411AC, 0x4B214B06, 0xB7DC50FF, 0x6C0F8FE0};

// The version, from the build's project version (VF_VERSION...). VST 2.x hosts see the
// major number as the vendor version, LV2 hosts the minor and micro numbers.
constexpr char kVersion[] = VF_VERSION;
constexpr int32_t kVst2VendorVersion = VF_VERSION_MAJOR;
constexpr int kLv2MinorVersion = VF_VERSION_MINOR;
constexpr int kLv2MicroVersion = VF_VERSION_PATCH;

}  // namespace plugininfo
